#include "shares/ksharepool.h"

#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

#include <sys/resource.h>
#include <unistd.h>

namespace {
// Once per pool thread. Linux keeps a nice value for each thread, and the pool's
// setThreadPriority() cannot say it: below normal it ignores everything but the idle class.
// Work that a waiting thread takes over (a future waited for before it started) runs at
// that thread's priority: the GUI thread is never lowered.
void lowerThisThread(const QThreadPool *pool)
{
    thread_local bool lowered = false;
    if (lowered || !pool->contains(QThread::currentThread()))
        return;
    lowered = true;
    setpriority(PRIO_PROCESS, id_t(gettid()), 19);
}

// work as a pool thread runs it.
std::function<void()> lowered(QThreadPool *pool, std::function<void()> work)
{
    return [pool, work = std::move(work)] {
        lowerThisThread(pool);
        work();
    };
}
} // namespace

Q_GLOBAL_STATIC(QThreadPool, sharePool)

QThreadPool *KSharePool::instance()
{
    return sharePool();
}

QFuture<void> KSharePool::run(std::function<void()> work)
{
    QThreadPool *pool = instance();
    return QtConcurrent::run(pool, lowered(pool, std::move(work)));
}

bool KSharePool::tryRun(std::function<void()> work)
{
    QThreadPool *pool = instance();
    return pool->tryStart(lowered(pool, std::move(work)));
}
