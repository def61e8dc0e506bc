#pragma once
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>

// Tells when a directory has changed on disk, once a burst of changes has settled: a
// change is reported after the directory has been quiet for quietMs, and during an
// unbroken stream of changes once for a change that comes more than burstMs after the
// first change of its burst. Without subtree only directories made, deleted or renamed
// in the directory count; with subtree any name, size or write-time change below it.
// Below the watched directory symbolic links are never followed. A watcher sets itself up
// on its own thread (a large tree takes seconds to walk) and says so with ready().
// Built by create(): the kernel's notifications by default, a stand-in in tests.
class KFileSystemWatcher : public QObject
{
    Q_OBJECT
public:
    // Directories one watcher with subtree watches at most: the system's watches are shared
    // by every program of the user. Past it the watcher falls back to a rescan now and then.
    static constexpr int WatchBudget = 8192;
    // How often a watcher past its budget (or the system's limit) reports a change anyway.
    static constexpr int FallbackRescanMs = 5 * 60 * 1000;

    struct TIntervals
    {
        int quietMs = 3000;
        int burstMs = 10000;
        int watchBudget = WatchBudget;
        int fallbackMs = FallbackRescanMs;
    };
    using TFactory = std::function<KFileSystemWatcher *(const QString &path, bool watchSubtree)>;

    using QObject::QObject;

    // Ends the watching for good; the thread leaves at its next wake (at once when waiting
    // or setting up). A watcher stopped before it was ready may never become ready.
    virtual void stop() = 0;

    // Whether the set-up is over: every change from then on counts. Also true once a watcher
    // that can watch nothing (a missing directory) has given up, so nobody waits for it.
    bool isReady() const { return mReady.load(std::memory_order_acquire); }
    // Directories watched now; past the budget, whether some directory below goes unwatched
    // and rescans stand in for its watch.
    virtual int watchCount() const { return 0; }
    virtual bool isFallingBack() const { return false; }

    // A watcher of path, already setting itself up. The caller owns it.
    static KFileSystemWatcher *create(const QString &path, bool watchSubtree);
    // Replaces what create() builds; an empty factory brings back the kernel's.
    static void setFactory(TFactory factory);
    // The intervals of the watchers made from now on (tests shorten them).
    static TIntervals intervals();
    static void setIntervals(TIntervals intervals);

signals:
    // Emitted on the watcher's own thread.
    void directoryChanged();
    // isReady() became true; emitted once, on the watcher's own thread. Connect to it before
    // reading isReady(), or the signal may come between the two.
    void ready();

protected:
    // Sets the ready state, then emits ready(); only the first call does anything.
    void setReady();

private:
    std::atomic_bool mReady{false};
};
