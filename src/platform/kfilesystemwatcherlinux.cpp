/*
 * Watches a directory, or a whole tree, through inotify on a thread of its own. That thread first
 * places the watches, then announces readiness, then sleeps in poll() until events, a stop or a
 * deadline wake it. Events only mark a change as pending; timers in run() decide when
 * directoryChanged() goes out. inotify does not descend into subfolders, so each one needs its own
 * watch, and mWatches maps watch descriptors to paths as folders come and go. Where watches run
 * out, periodic rescans take over.
 */
#include "platform/kfilesystemwatcherlinux.h"

#include "core/klog.h"
#include "platform/kfilename.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// IN_ATTRIB catches a write time that is set without any content being written.
constexpr uint32_t SubtreeMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB;
constexpr uint32_t DirectoryNameMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

// The kernel's limit of watches is per user: said once, not for every folder that hits it.
std::atomic_bool sLimitLogged{false};

// Following these two would walk the same folder again or climb out of the tree; names such as
// ".git" pass.
bool isDotName(const char *name)
{
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}
} // namespace

KFileSystemWatcherLinux::KFileSystemWatcherLinux(const QString &path, bool watchSubtree, TIntervals intervals)
    : mPath(KFileName::encode(path))
    , mWatchSubtree(watchSubtree)
    , mIntervals(intervals)
{
    // Both descriptors exist before the thread starts, so stop() can wake it from the first
    // moment. A failure here does not fail the construction: run() sees the negative descriptor
    // and gives up.
    mStopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    mNotifyFd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (mNotifyFd < 0)
        qCWarning(lcPlatform) << "folder watcher: no inotify instance:" << qt_error_string(errno);
    // The walk of the tree is the thread's first work: on a cold disk it takes seconds, which
    // the window's thread cannot spare.
    mThread.reset(QThread::create([this] { run(); }));
    mThread->setObjectName(QStringLiteral("KFileSystemWatcher"));
    mThread->start(QThread::LowestPriority);
}

KFileSystemWatcherLinux::~KFileSystemWatcherLinux()
{
    // The order matters: the thread polls and reads these descriptors until it ends, so they are
    // closed only after wait().
    stop();
    mThread->wait();
    if (mNotifyFd >= 0)
        ::close(mNotifyFd);
    if (mStopFd >= 0)
        ::close(mStopFd);
}

void KFileSystemWatcherLinux::stop()
{
    // The flag ends a walk of the tree between two folders; the eventfd ends a poll(). Nothing
    // reads the eventfd back, so it stays readable and a stop that comes before the poll is not
    // missed.
    mStopping.store(true, std::memory_order_relaxed);
    if (mStopFd < 0)
        return;
    const uint64_t one = 1;
    while (::write(mStopFd, &one, sizeof one) < 0 && errno == EINTR) { }
}

void KFileSystemWatcherLinux::run()
{
    // Nothing to watch is ready as well: an owner waiting for the watches must not wait forever.
    if (mStopFd < 0 || mNotifyFd < 0 || !addWatch(mPath, true)) {
        setReady();
        return;
    }
    // Whatever changes in a folder once its watch is in place is in the queue; whatever
    // changed before is for the owner to read after ready().
    if (mWatchSubtree)
        watchBelow(mPath);
    // A walk cut short by stop() has not placed all its watches, so ready() is not announced.
    if (mStopping.load(std::memory_order_relaxed))
        return;
    setReady();

    QElapsedTimer burst;
    QElapsedTimer quiet;
    QElapsedTimer fallback;
    fallback.start();
    bool pending = false;
    for (;;) {
        int timeout = mIntervals.quietMs;
        // Sleeps just as long as the quiet time still lacks: 1200 ms after the last change, with
        // quietMs 3000, that is 1800. The floor of 0 matters because a negative timeout makes
        // poll() wait forever.
        if (pending)
            timeout = int(qMax<qint64>(0, mIntervals.quietMs - quiet.elapsed()));
        if (mFallingBack.load(std::memory_order_relaxed))
            timeout = int(qMin<qint64>(timeout, qMax<qint64>(0, mIntervals.fallbackMs - fallback.elapsed())));
        pollfd fds[2] = {{mStopFd, POLLIN, 0}, {mNotifyFd, POLLIN, 0}};
        const int ready = ::poll(fds, 2, timeout);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            // One last report, so that the owner looks once more.
            emit directoryChanged();
            return;
        }
        // Looked at before anything else, so a stop wins over waiting events and a pending change
        // is dropped.
        if (fds[0].revents)
            return;
        if (mFallingBack.load(std::memory_order_relaxed) && fallback.elapsed() >= mIntervals.fallbackMs) {
            fallback.restart();
            // Room may have come back (directories gone): what can be watched again is.
            mFallingBack.store(false, std::memory_order_relaxed);
            watchBelow(mPath);
            if (mLimitReached)
                mFallingBack.store(true, std::memory_order_relaxed);
            if (mStopping.load(std::memory_order_relaxed))
                return;
            // Sent without knowing of a change: folders without a watch raise no events, so the
            // owner has to look for itself.
            emit directoryChanged();
        }
        if (ready == 0 || !(fds[1].revents)) {
            if (pending && quiet.elapsed() >= mIntervals.quietMs) {
                pending = false;
                emit directoryChanged();
            }
            continue;
        }
        bool changed = false;
        const bool readable = readEvents(&changed);
        // Each change restarts the quiet time, but the burst time runs from the first. With the
        // defaults and a change every 2.4 s, the quiet time never completes; the change at 12.0 s
        // is the first past 10 s and is reported at once. The next change then opens a new burst.
        if (changed) {
            quiet.restart();
            if (!pending) {
                pending = true;
                burst.restart();
            } else if (burst.elapsed() > mIntervals.burstMs) {
                pending = false;
                emit directoryChanged();
            }
        } else if (pending && quiet.elapsed() >= mIntervals.quietMs) {
            pending = false;
            emit directoryChanged();
        }
        // The queue can no longer be read: what is pending is reported now, as no later round will
        // do it.
        if (!readable) {
            if (pending)
                emit directoryChanged();
            return;
        }
    }
}

// Empties the event queue, sets changed when an event counts and keeps the watches in step with
// the tree. Returns true once the queue is drained, false when the descriptor fails.
bool KFileSystemWatcherLinux::readEvents(bool *changed)
{
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t length = ::read(mNotifyFd, buffer, sizeof buffer);
        if (length < 0) {
            if (errno == EINTR)
                continue;
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        if (length == 0)
            return false;
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            // Moved on before the event is handled, so each continue below goes to the next one.
            // The name's length varies and includes its padding.
            at += ssize_t(sizeof(inotify_event)) + event->len;
            if (event->mask & IN_Q_OVERFLOW) {
                *changed = true;
                // Directories made meanwhile may have no watch yet.
                if (mWatchSubtree)
                    watchBelow(mPath);
                continue;
            }
            // The kernel has dropped this watch, for instance because the folder was deleted.
            // After unwatchTree() the entry is already gone and the removal does nothing.
            if (event->mask & IN_IGNORED) {
                mWatches.remove(event->wd);
                mWatchCount.store(int(mWatches.size()), std::memory_order_relaxed);
                continue;
            }
            const bool isDir = event->mask & IN_ISDIR;
            if (!mWatchSubtree) {
                if (isDir && (event->mask & DirectoryNameMask))
                    *changed = true;
                continue;
            }
            if (!(event->mask & SubtreeMask))
                continue;
            *changed = true;
            // Only a named directory alters the set of watches; an event without a name is about
            // the watched folder itself.
            if (!isDir || event->len == 0)
                continue;
            // Events queued before a watch was removed still arrive afterwards, and their path is
            // no longer known.
            const auto where = mWatches.constFind(event->wd);
            if (where == mWatches.constEnd())
                continue;
            const QByteArray child = *where + '/' + QByteArray(event->name);
            if (event->mask & (IN_CREATE | IN_MOVED_TO)) {
                // Watch first, list second: a subfolder made in between shows up in the listing or
                // as an event. The other way round it could be missed.
                if (addWatch(child, false))
                    watchBelow(child);
            } else if (event->mask & IN_MOVED_FROM)
                // Moved away: its watch would follow it out of the tree.
                unwatchTree(child);
        }
    }
}

// Places a watch on one directory, and returns false when it gets none. Only a used-up budget or
// system limit sets mLimitReached; a folder that has vanished or may not be read is just skipped.
bool KFileSystemWatcherLinux::addWatch(const QByteArray &directory, bool isRoot)
{
    // The root is exempt but counted: a budget of 8192 leaves 8191 for folders below it.
    if (!isRoot && mWatches.size() >= qMax(1, mIntervals.watchBudget)) {
        mLimitReached = true;
        mFallingBack.store(true, std::memory_order_relaxed);
        if (!mBudgetLogged) {
            mBudgetLogged = true;
            qCWarning(lcPlatform).noquote()
                << QStringLiteral("folder watcher: %1 holds more than %2 folders; changes below the ones "
                                  "without a watch are found by a rescan every %3 s")
                       .arg(KFileName::decode(mPath))
                       .arg(mIntervals.watchBudget)
                       .arg(mIntervals.fallbackMs / 1000);
        }
        return false;
    }
    const uint32_t mask = (mWatchSubtree ? SubtreeMask : DirectoryNameMask) | IN_ONLYDIR | IN_EXCL_UNLINK;
    // The chosen folder may be a link; below it links lead out of the tree or in loops.
    const int wd = inotify_add_watch(mNotifyFd, directory.constData(), isRoot ? mask : mask | IN_DONT_FOLLOW);
    if (wd < 0) {
        if (errno == ENOSPC) {
            mLimitReached = true;
            mFallingBack.store(true, std::memory_order_relaxed);
            if (!sLimitLogged.exchange(true))
                qCWarning(lcPlatform) << "folder watcher: the system's limit of inotify watches is reached "
                                         "(fs.inotify.max_user_watches); changes in further folders are "
                                         "found by a rescan every few minutes";
        }
        return false;
    }
    // inotify returns the same descriptor for a folder that is already watched, so walking a tree
    // again renews its path instead of adding an entry.
    mWatches.insert(wd, directory);
    mWatchCount.store(int(mWatches.size()), std::memory_order_relaxed);
    return true;
}

// Watches everything below a directory, whose own watch is the caller's business. An explicit list
// replaces recursion, so a deep tree cannot exhaust the stack, and only folders that got a watch
// are entered.
void KFileSystemWatcherLinux::watchBelow(const QByteArray &directory)
{
    // Each walk tries afresh; a limit met by an earlier one would otherwise end it before its
    // first folder.
    mLimitReached = false;
    QList<QByteArray> todo{directory};
    while (!todo.isEmpty() && !mLimitReached && !mStopping.load(std::memory_order_relaxed)) {
        const QByteArray path = todo.takeLast();
        DIR *dir = ::opendir(path.constData());
        if (!dir)
            continue;
        while (const dirent *entry = ::readdir(dir)) {
            if (isDotName(entry->d_name))
                continue;
            const QByteArray child = path + '/' + QByteArray(entry->d_name);
            bool isDir = entry->d_type == DT_DIR;
            // Some file systems do not give the type in the listing. lstat() then decides, without
            // following a link.
            if (entry->d_type == DT_UNKNOWN) {
                struct stat info;
                isDir = ::lstat(child.constData(), &info) == 0 && S_ISDIR(info.st_mode);
            }
            if (isDir && addWatch(child, false))
                todo.append(child);
            if (mLimitReached)
                break;
        }
        ::closedir(dir);
    }
}

void KFileSystemWatcherLinux::unwatchTree(const QByteArray &directory)
{
    // The slash keeps siblings apart: for "/a/b", "/a/b/c" matches but "/a/bc" does not.
    const QByteArray below = directory + '/';
    for (auto it = mWatches.begin(); it != mWatches.end();) {
        if (it.value() == directory || it.value().startsWith(below)) {
            inotify_rm_watch(mNotifyFd, it.key());
            it = mWatches.erase(it);
            mWatchCount.store(int(mWatches.size()), std::memory_order_relaxed);
        } else {
            ++it;
        }
    }
}
