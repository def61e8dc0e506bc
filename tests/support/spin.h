#pragma once
#include <QCoreApplication>
#include <QDeadlineTimer>

namespace TestWait {

// Runs the event loop until done() holds; false when ms milliseconds pass first.
// Sockets and timers under test need the loop turning while a test waits for them.
template <typename Pred> bool spin(Pred done, int ms = 5000, int sliceMs = 10)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, sliceMs);
    }
    return true;
}

} // namespace TestWait
