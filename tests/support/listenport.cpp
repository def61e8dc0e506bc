#include "listenport.h"

#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>

#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The first port the kernel hands out on its own; the usual default where it cannot be read.
int ephemeralLow()
{
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (range.open(QIODevice::ReadOnly)) {
        bool ok = false;
        const int low = range.readAll().simplified().split(' ').value(0).toInt(&ok);
        if (ok && low > 2048)
            return low;
    }
    return 32768;
}

// Claims the port among test processes: a name in the abstract socket namespace, which
// only one socket holds at a time and which the system frees when this process ends (no
// file is left behind). The socket stays open until then. True when claimed here.
bool claimAmongTests(quint16 port)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return true; // nothing to claim with: the probe alone decides, as it always could
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = "tessaloom-test-port-" + QByteArray::number(port);
    std::memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()));
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), length) != 0) {
        ::close(fd);
        return false;
    }
    return true;
}

} // namespace

quint16 freeListenPort()
{
    const int high = ephemeralLow();
    const int low = qMax(1024, high - 12000);
    for (int attempt = 0; attempt < 200; ++attempt) {
        const auto port = quint16(QRandomGenerator::global()->bounded(low, high));
        // Free on every address, as the program's listener binds them all.
        QTcpServer probe;
        if (probe.listen(QHostAddress::AnyIPv4, port) && claimAmongTests(port))
            return port;
    }
    return 0;
}

quint16 closedLoopbackPort()
{
    QTcpServer closed;
    if (!closed.listen(QHostAddress::LocalHost))
        return 0;
    return closed.serverPort();
}
