#pragma once
#include <QFuture>

#include <functional>

class QThreadPool;

// The pool of the work my shares do in the background (first scans, rescans, share tasks).
// Its threads run at the lowest priority Linux honours for ordinary threads (nice 19), so
// that contacts' requests stay behind the user's own work. Not the idle class: the GUI
// thread waits for these threads (a pause of the rescans, a folder that goes), and a thread
// that runs only on an idle processor would hold it for as long as the machine is busy.
namespace KSharePool {
QThreadPool *instance();
// Runs work on the pool at that priority.
QFuture<void> run(std::function<void()> work);
// Runs work at once on a pool thread that is free, at that priority; false, and nothing
// run, when none is. Never queued: a caller may wait for it without holding up the pool.
bool tryRun(std::function<void()> work);
} // namespace KSharePool
