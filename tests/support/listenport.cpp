#include "listenport.h"

#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>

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

} // namespace

quint16 freeListenPort()
{
    const int high = ephemeralLow();
    const int low = qMax(1024, high - 12000);
    for (int attempt = 0; attempt < 200; ++attempt) {
        const auto port = quint16(QRandomGenerator::global()->bounded(low, high));
        // Free on every address, as the program's listener binds them all.
        QTcpServer probe;
        if (probe.listen(QHostAddress::AnyIPv4, port))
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
