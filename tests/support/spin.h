#pragma once
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace TestWait {

// Runs the event loop until done() holds; false when ms milliseconds pass first.
// Sockets and timers under test need the loop turning while a test waits for them.
// Between events the thread sleeps, woken at least every sliceMs to look at done()
// again: a wait that polled instead would hold a whole processor, and the work it
// waits for on the idle-priority share pool would get none while the other cores
// are busy.
template <typename Pred> bool spin(Pred done, int ms = 5000, int sliceMs = 10)
{
    QDeadlineTimer deadline(ms);
    QTimer wake;
    wake.start(sliceMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace TestWait
