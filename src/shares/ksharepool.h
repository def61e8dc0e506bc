#pragma once

class QThreadPool;

// The pool of the work my shares do in the background (first scans, rescans, share tasks):
// its threads run at idle priority, which Linux honours (it ignores the lowest normal one),
// so that contacts' requests never take time from the user's own work.
namespace KSharePool {
QThreadPool *instance();
}
