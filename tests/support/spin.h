#pragma once
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <QtGlobal>
#include <QtTest/qtestcase.h>
#include <QtTest/qtestsystem.h>

namespace TestWait {

// The one ceiling of the waits for an event that must come (whole-program tests, and
// unit tests whose work runs on the lowest-priority share pool). Each wait ends at the
// event it waits for, so the ceiling only bounds a wait for something that never comes: generous,
// above the contacts' 60 s redial tick twice over. TL_TEST_WAIT_SCALE (a factor, 1 by
// default) stretches it on a slow or loaded machine.
inline int ceiling()
{
    bool ok = false;
    const double scale = qEnvironmentVariable("TL_TEST_WAIT_SCALE").toDouble(&ok);
    return int(qMin(150000.0 * (ok && scale > 0 ? scale : 1.0), 2e9));
}

// Runs the event loop until done() holds; false when ms milliseconds pass first. Every
// wait is for something that must come, so by default only the ceiling bounds it: a
// fixed few seconds ran out on a busy machine while the work was still going. A test that
// checks that nothing comes within a while says how long.
// Sockets and timers under test need the loop turning while a test waits for them.
// Between events the thread sleeps, woken at least every sliceMs to look at done()
// again: a loop that only polled would hold a whole processor, which the work waited
// for may need (the share pool runs at the lowest priority).
template <typename Pred> bool spin(Pred done, int ms = ceiling(), int sliceMs = 10)
{
    QDeadlineTimer deadline(ms);
    QTimer wake;
    wake.start(sliceMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // Then whatever became ready meanwhile, as a loop that polled would have: a message
        // written on one side of a loopback pair is read on the other before done() looks.
        QCoreApplication::processEvents(QEventLoop::AllEvents, sliceMs);
    }
    return true;
}

} // namespace TestWait

namespace TestWait {
// Turns the loop as QTest::qWait does (deferred deletions too) until done() holds or ms
// milliseconds pass.
template <typename Pred> void tryFor(Pred done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QTest::qWait(10);
}
} // namespace TestWait

// Qt Test's QTRY_ waits give up after 5 s unless told otherwise, which a busy machine
// outlasts; here they wait up to the ceiling, and one given a time gives up at that
// time, not at twice it as Qt Test's do to say whether more time would have helped.
#undef QTRY_VERIFY_WITH_TIMEOUT
#undef QTRY_VERIFY
#undef QTRY_VERIFY2_WITH_TIMEOUT
#undef QTRY_VERIFY2
#undef QTRY_COMPARE_WITH_TIMEOUT
#undef QTRY_COMPARE
#define QTRY_VERIFY_WITH_TIMEOUT(expr, timeout)                                                                        \
    do {                                                                                                               \
        TestWait::tryFor([&] { return bool(expr); }, (timeout));                                                       \
        QVERIFY(expr);                                                                                                 \
    } while (false)
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, TestWait::ceiling())
#define QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, timeout)                                                    \
    do {                                                                                                               \
        TestWait::tryFor([&] { return bool(expr); }, (timeout));                                                       \
        QVERIFY2(expr, messageExpression);                                                                             \
    } while (false)
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, TestWait::ceiling())
#define QTRY_COMPARE_WITH_TIMEOUT(expr, expected, timeout)                                                             \
    do {                                                                                                               \
        TestWait::tryFor([&] { return bool((expr) == (expected)); }, (timeout));                                       \
        QCOMPARE(expr, expected);                                                                                      \
    } while (false)
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, TestWait::ceiling())
#undef QTRY_COMPARE_EQ_WITH_TIMEOUT
#undef QTRY_COMPARE_EQ
#define QTRY_COMPARE_EQ_WITH_TIMEOUT(left, right, timeout)                                                             \
    do {                                                                                                               \
        TestWait::tryFor([&] { return bool((left) == (right)); }, (timeout));                                          \
        QCOMPARE_EQ(left, right);                                                                                      \
    } while (false)
#define QTRY_COMPARE_EQ(left, right) QTRY_COMPARE_EQ_WITH_TIMEOUT(left, right, TestWait::ceiling())
#undef QTRY_COMPARE_NE_WITH_TIMEOUT
#undef QTRY_COMPARE_NE
#define QTRY_COMPARE_NE_WITH_TIMEOUT(left, right, timeout)                                                             \
    do {                                                                                                               \
        TestWait::tryFor([&] { return bool((left) != (right)); }, (timeout));                                          \
        QCOMPARE_NE(left, right);                                                                                      \
    } while (false)
#define QTRY_COMPARE_NE(left, right) QTRY_COMPARE_NE_WITH_TIMEOUT(left, right, TestWait::ceiling())
#undef QTRY_COMPARE_LT_WITH_TIMEOUT
#undef QTRY_COMPARE_LT
#define QTRY_COMPARE_LT_WITH_TIMEOUT(left, right, timeout)                                                             \
    do {                                                                                                               \
        TestWait::tryFor([&] { return bool((left) < (right)); }, (timeout));                                           \
        QCOMPARE_LT(left, right);                                                                                      \
    } while (false)
#define QTRY_COMPARE_LT(left, right) QTRY_COMPARE_LT_WITH_TIMEOUT(left, right, TestWait::ceiling())
#undef QTRY_COMPARE_LE_WITH_TIMEOUT
#undef QTRY_COMPARE_LE
#define QTRY_COMPARE_LE_WITH_TIMEOUT(left, right, timeout)                                                             \
    do {                                                                                                               \
        TestWait::tryFor([&] { return bool((left) <= (right)); }, (timeout));                                          \
        QCOMPARE_LE(left, right);                                                                                      \
    } while (false)
#define QTRY_COMPARE_LE(left, right) QTRY_COMPARE_LE_WITH_TIMEOUT(left, right, TestWait::ceiling())
#undef QTRY_COMPARE_GT_WITH_TIMEOUT
#undef QTRY_COMPARE_GT
#define QTRY_COMPARE_GT_WITH_TIMEOUT(left, right, timeout)                                                             \
    do {                                                                                                               \
        TestWait::tryFor([&] { return bool((left) > (right)); }, (timeout));                                           \
        QCOMPARE_GT(left, right);                                                                                      \
    } while (false)
#define QTRY_COMPARE_GT(left, right) QTRY_COMPARE_GT_WITH_TIMEOUT(left, right, TestWait::ceiling())
#undef QTRY_COMPARE_GE_WITH_TIMEOUT
#undef QTRY_COMPARE_GE
#define QTRY_COMPARE_GE_WITH_TIMEOUT(left, right, timeout)                                                             \
    do {                                                                                                               \
        TestWait::tryFor([&] { return bool((left) >= (right)); }, (timeout));                                          \
        QCOMPARE_GE(left, right);                                                                                      \
    } while (false)
#define QTRY_COMPARE_GE(left, right) QTRY_COMPARE_GE_WITH_TIMEOUT(left, right, TestWait::ceiling())
