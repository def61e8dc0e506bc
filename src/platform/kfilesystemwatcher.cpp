/*
 * Chooses which watcher create() builds and holds the process-wide factory and intervals, both
 * guarded by one mutex so that any thread may set or read them.
 */
#include "platform/kfilesystemwatcher.h"

#include "platform/kfilesystemwatcherlinux.h"

#include <QMutex>

namespace {
QMutex sMutex;
KFileSystemWatcher::TFactory sFactory;
KFileSystemWatcher::TIntervals sIntervals;
} // namespace

KFileSystemWatcher *KFileSystemWatcher::create(const QString &path, bool watchSubtree)
{
    TFactory factory;
    TIntervals settle;
    {
        // Only the copying is locked: a factory that calls intervals() itself would otherwise
        // deadlock.
        QMutexLocker lock(&sMutex);
        factory = sFactory;
        settle = sIntervals;
    }
    if (factory)
        return factory(path, watchSubtree);
    return new KFileSystemWatcherLinux(path, watchSubtree, settle);
}

void KFileSystemWatcher::setReady()
{
    // The exchange lets one caller alone see false, so ready() cannot be emitted twice.
    if (!mReady.exchange(true, std::memory_order_acq_rel))
        emit ready();
}

void KFileSystemWatcher::setFactory(TFactory factory)
{
    QMutexLocker lock(&sMutex);
    sFactory = std::move(factory);
}

KFileSystemWatcher::TIntervals KFileSystemWatcher::intervals()
{
    QMutexLocker lock(&sMutex);
    return sIntervals;
}

void KFileSystemWatcher::setIntervals(TIntervals intervals)
{
    QMutexLocker lock(&sMutex);
    sIntervals = intervals;
}
