#pragma once
#include <QObject>
#include <QString>

#include <functional>

// Tells when a directory has changed on disk, once a burst of changes has settled: a
// change is reported after the directory has been quiet for quietMs, and during an
// unbroken stream of changes once for a change that comes more than burstMs after the
// first change of its burst. Without subtree only directories made, deleted or renamed
// in the directory count; with subtree any name, size or write-time change below it.
// Below the watched directory symbolic links are never followed.
// Built by create(): the kernel's notifications by default, a stand-in in tests.
class KFileSystemWatcher : public QObject
{
    Q_OBJECT
public:
    struct TIntervals
    {
        int quietMs = 3000;
        int burstMs = 10000;
    };
    using TFactory = std::function<KFileSystemWatcher *(const QString &path, bool watchSubtree)>;

    using QObject::QObject;

    // Ends the watching for good; the thread leaves at its next wake (at once when waiting).
    virtual void stop() = 0;

    // A watcher of path, already running: every change from its return on counts. The caller
    // owns it.
    static KFileSystemWatcher *create(const QString &path, bool watchSubtree);
    // Replaces what create() builds; an empty factory brings back the kernel's.
    static void setFactory(TFactory factory);
    // The intervals of the watchers made from now on (tests shorten them).
    static TIntervals intervals();
    static void setIntervals(TIntervals intervals);

signals:
    // Emitted on the watcher's own thread.
    void directoryChanged();
};
