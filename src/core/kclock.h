#pragma once
#include <QDateTime>

#include <functional>

// The one clock of the program: every time stamp and every time comparison reads it,
// so tests can set the time instead of waiting for it. Safe from any thread.
class KClock
{
public:
    using TSource = std::function<QDateTime()>;

    // Now, in local time.
    static QDateTime now();
    // Now, in UTC.
    static QDateTime nowUtc();
    // Today's date, in local time.
    static QDate today();
    // Replaces the system clock; an empty source gives it back.
    static void set(TSource source);
};
