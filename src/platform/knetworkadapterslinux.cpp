/*
 * Builds the adapter list from three sources: Qt's interfaces for names and IPv4 addresses, the
 * kernel's routing table for gateways, and NetworkManager for DHCP. adapters() reads the table
 * once and passes it with an interface name to gatewaysOf(), which only parses text. The DHCP
 * question goes over D-Bus for one adapter at a time, and a failure on the way counts as no DHCP,
 * so the list is complete without that service.
 */
#include "platform/knetworkadapterslinux.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QFile>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QtEndian>

namespace {
const char *const nmService = "org.freedesktop.NetworkManager";
// The answers are small and local: a bus that does not answer at once is taken as none.
constexpr int busTimeoutMs = 500;
// The routing table of a computer with many routes still fits well below this.
constexpr qint64 maxRouteTableBytes = 1 << 20;
// Set on routes that pass through a gateway; a directly attached network lacks it.
constexpr uint routeGatewayFlag = 0x2;

QByteArray readRouteTable()
{
    QFile file(QStringLiteral("/proc/net/route"));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    // Files under /proc report a size of zero, so the read goes by a limit and not by the file's
    // size.
    return file.read(maxRouteTableBytes);
}
}

QList<TNetworkAdapter> KNetworkAdaptersLinux::adapters() const
{
    const QByteArray routes = readRouteTable();
    QList<TNetworkAdapter> list;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        if (iface.flags().testFlag(QNetworkInterface::IsLoopBack))
            continue;
        TNetworkAdapter adapter;
        adapter.name = iface.name();
        const QList<QNetworkAddressEntry> entries = iface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                adapter.addresses << entry.ip().toString();
        }
        // Dropping adapters without IPv4 here also spares them the D-Bus calls, each of which may
        // have to wait.
        if (adapter.addresses.isEmpty())
            continue;
        adapter.gateways = gatewaysOf(routes, adapter.name);
        adapter.dhcp = isDhcpByNetworkManager(adapter.name);
        list << adapter;
    }
    return list;
}

QStringList KNetworkAdaptersLinux::gatewaysOf(const QByteArray &routeTable, const QString &interfaceName)
{
    // Iface Destination Gateway Flags RefCnt Use Metric Mask ...; addresses are hexadecimal
    // in the kernel's (little-endian) byte order.
    QStringList defaults;
    QStringList others;
    const QList<QByteArray> lines = routeTable.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i).simplified().split(' ');
        // The mask, at index 7, is the last column used, hence at least eight fields. This also
        // passes over the empty piece after the final line break.
        if (fields.size() < 8 || QString::fromLatin1(fields.at(0)) != interfaceName)
            continue;
        bool ok = false;
        const uint flags = fields.at(3).toUInt(&ok, 16);
        if (!ok || !(flags & routeGatewayFlag))
            continue;
        const quint32 gateway = fields.at(2).toUInt(&ok, 16);
        if (!ok || gateway == 0)
            continue;
        const quint32 destination = fields.at(1).toUInt(&ok, 16);
        const quint32 mask = fields.at(7).toUInt(&ok, 16);
        // On a little-endian machine the text 0101A8C0 parses to 0x0101A8C0, and the swap gives
        // 0xC0A80101, whose first part is 192 as QHostAddress expects. On a big-endian one the
        // number is already in order and stays unchanged.
        const QString text = QHostAddress(qFromBigEndian(gateway)).toString();
        // A default route matches every destination, so both its destination and its mask are
        // zero.
        QStringList &into = (destination == 0 && mask == 0) ? defaults : others;
        // Several routes often share one gateway; it is listed once.
        if (!defaults.contains(text) && !others.contains(text))
            into << text;
    }
    return defaults + others;
}

bool KNetworkAdaptersLinux::isDhcpByNetworkManager(const QString &interfaceName)
{
    return isDhcpByNetworkManager(interfaceName, QDBusConnection::systemBus());
}

bool KNetworkAdaptersLinux::isDhcpByNetworkManager(const QString &interfaceName, const QDBusConnection &bus)
{
    if (!bus.isConnected() || !bus.interface())
        return false;
    // The bus itself is asked first, because a call sent straight to an absent service could make
    // the bus try to start it.
    const QDBusReply<bool> running = bus.interface()->isServiceRegistered(QLatin1String(nmService));
    if (!running.isValid() || !running.value())
        return false;

    QDBusInterface manager(QLatin1String(nmService), QStringLiteral("/org/freedesktop/NetworkManager"),
                           QStringLiteral("org.freedesktop.NetworkManager"), bus);
    // The limit applies to each call separately, so the two calls below can take up to a second
    // together for one adapter.
    manager.setTimeout(busTimeoutMs);
    // The device's object path is needed to read its properties; an interface NetworkManager does
    // not know gives an error and so false.
    const QDBusReply<QDBusObjectPath> device = manager.call(QStringLiteral("GetDeviceByIpIface"), interfaceName);
    if (!device.isValid())
        return false;

    QDBusInterface properties(QLatin1String(nmService), device.value().path(),
                              QStringLiteral("org.freedesktop.DBus.Properties"), bus);
    properties.setTimeout(busTimeoutMs);
    const QDBusReply<QVariant> config = properties.call(
        QStringLiteral("Get"), QStringLiteral("org.freedesktop.NetworkManager.Device"), QStringLiteral("Dhcp4Config"));
    if (!config.isValid())
        return false;
    // The device names its DHCP lease object; "/" means the address did not come by DHCP.
    const QString path = config.value().value<QDBusObjectPath>().path();
    // A reply of another type converts to an empty path, which also counts as no DHCP.
    return !path.isEmpty() && path != QLatin1String("/");
}
