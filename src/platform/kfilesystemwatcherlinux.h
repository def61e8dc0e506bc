#pragma once
#include "platform/kfilesystemwatcher.h"

#include <QByteArray>
#include <QHash>

#include <atomic>
#include <memory>

class QThread;

// A watcher on inotify, on a thread of its own at the lowest priority. With subtree every
// directory below gets a watch of its own: the thread walks the tree first and is ready
// once all of them are in place (the walk never runs on the constructing thread), and new
// ones follow as they appear; a full event queue counts as a change. Past its budget of
// watches (or the system's limit) it reports a change every fallbackMs, so that the owner's
// rescan finds what no watch saw, and takes watches again as room comes back. The directory itself
// may be a symbolic link, nothing below it is followed. A directory that cannot be watched
// ends the thread at once, ready but without any other signal.
class KFileSystemWatcherLinux : public KFileSystemWatcher
{
    Q_OBJECT
public:
    KFileSystemWatcherLinux(const QString &path, bool watchSubtree, TIntervals intervals = TIntervals());
    // Stops and waits for the thread, however long that takes.
    ~KFileSystemWatcherLinux() override;

    void stop() override;
    int watchCount() const override { return mWatchCount.load(std::memory_order_relaxed); }
    bool isFallingBack() const override { return mFallingBack.load(std::memory_order_relaxed); }

private:
    void run();
    // Reads the waiting events; false when the queue cannot be read any more.
    bool readEvents(bool *changed);
    bool addWatch(const QByteArray &directory, bool isRoot);
    // A watch on every directory below directory; leaves early when the watcher stops.
    void watchBelow(const QByteArray &directory);
    void unwatchTree(const QByteArray &directory);

    const QByteArray mPath;
    const bool mWatchSubtree;
    const TIntervals mIntervals;
    int mStopFd = -1;
    int mNotifyFd = -1;
    // Read by the walk, which does not look at mStopFd between directories.
    std::atomic_bool mStopping{false};
    // Touched by the watcher's thread only.
    QHash<int, QByteArray> mWatches;
    // No room for one more watch (the budget, or the system's limit): stops a walk.
    bool mLimitReached = false;
    // Some directory went without a watch: rescans every fallbackMs stand in for it.
    std::atomic_bool mFallingBack{false};
    std::atomic_int mWatchCount{0};
    bool mBudgetLogged = false;
    std::unique_ptr<QThread> mThread;
};
