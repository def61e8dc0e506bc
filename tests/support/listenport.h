#pragma once
#include <QtGlobal>

// A TCP port for a listener that a test opens, closes and opens again. It lies below the
// kernel's ephemeral range, so no socket anywhere on the machine is given it by a bind to
// port 0 or by an outgoing connection while the test's listener is closed; only an
// explicit bind to the same number could take it. Tests running side by side draw from
// the same range, so each port handed out is claimed for the life of this process and
// never handed to another test process meanwhile. 0 when none is free.
quint16 freeListenPort();

// A loopback port that nothing listened on a moment ago: a connection to it is refused.
// 0 when no listener could be opened to find one.
quint16 closedLoopbackPort();
