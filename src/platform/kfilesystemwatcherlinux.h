#pragma once
#include "platform/kfilesystemwatcher.h"

#include <QByteArray>
#include <QHash>

#include <memory>

class QThread;

// A watcher on inotify, on a thread of its own at the lowest priority. With subtree every
// directory below gets a watch of its own, all of them before the constructor returns and
// new ones as they appear; a full event queue counts as a change. The directory itself may be a symbolic link, nothing below it is
// followed. A directory that cannot be watched ends the thread at once, without a signal.
class KFileSystemWatcherLinux : public KFileSystemWatcher
{
    Q_OBJECT
public:
    KFileSystemWatcherLinux(const QString &path, bool watchSubtree, TIntervals intervals = TIntervals());
    // Stops and waits for the thread, however long that takes.
    ~KFileSystemWatcherLinux() override;

    void stop() override;

private:
    void run();
    // Reads the waiting events; false when the queue cannot be read any more.
    bool readEvents(bool *changed);
    bool addWatch(const QByteArray &directory, bool isRoot);
    // A watch on every directory below directory.
    void watchBelow(const QByteArray &directory);
    void unwatchTree(const QByteArray &directory);

    const QByteArray mPath;
    const bool mWatchSubtree;
    const TIntervals mIntervals;
    int mStopFd = -1;
    int mNotifyFd = -1;
    // Filled by the constructor, then touched by the watcher's thread only.
    QHash<int, QByteArray> mWatches;
    bool mLimitReached = false;
    std::unique_ptr<QThread> mThread;
};
