#include "shares/ksharepool.h"

#include <QThread>
#include <QThreadPool>

namespace {
struct IdlePool : QThreadPool
{
    IdlePool() { setThreadPriority(QThread::IdlePriority); }
};
} // namespace

Q_GLOBAL_STATIC(IdlePool, sharePool)

QThreadPool *KSharePool::instance()
{
    return sharePool();
}
