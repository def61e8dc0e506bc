#include "core/kclock.h"

#include <QAtomicInteger>
#include <QMutex>

namespace {
// Whether a source is set: the system clock is read without the lock (a scan reads the
// clock for every file it makes).
QAtomicInteger<int> gHasSource(0);

QMutex &sourceMutex()
{
    static QMutex mutex;
    return mutex;
}

KClock::TSource &source()
{
    static KClock::TSource value;
    return value;
}
}

QDateTime KClock::now()
{
    if (gHasSource.loadAcquire() == 0)
        return QDateTime::currentDateTime();
    QMutexLocker lock(&sourceMutex());
    return source() ? source()() : QDateTime::currentDateTime();
}

QDateTime KClock::nowUtc()
{
    if (gHasSource.loadAcquire() == 0)
        return QDateTime::currentDateTimeUtc();
    QMutexLocker lock(&sourceMutex());
    return source() ? source()().toUTC() : QDateTime::currentDateTimeUtc();
}

QDate KClock::today()
{
    return now().date();
}

void KClock::set(TSource value)
{
    QMutexLocker lock(&sourceMutex());
    source() = std::move(value);
    gHasSource.storeRelease(source() ? 1 : 0);
}
