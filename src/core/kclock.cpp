#include "core/kclock.h"

#include <QMutex>

namespace {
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
    QMutexLocker lock(&sourceMutex());
    return source() ? source()() : QDateTime::currentDateTime();
}

QDateTime KClock::nowUtc()
{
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
}
