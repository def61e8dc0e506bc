#pragma once
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <QtGlobal>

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

// Runs the event loop until done() holds; false when ms milliseconds pass first.
// Sockets and timers under test need the loop turning while a test waits for them.
// Between events the thread sleeps, woken at least every sliceMs to look at done()
// again: a loop that only polled would hold a whole processor, which the work waited
// for may need (the share pool runs at the lowest priority).
template <typename Pred> bool spin(Pred done, int ms = 5000, int sliceMs = 10)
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
