#pragma once
#include "platform/knetworkadapters.h"

#include <QByteArray>

class QDBusConnection;

// Adapters as Linux knows them: addresses from the kernel's interfaces, gateways from its
// IPv4 routing table (/proc/net/route), DHCP from NetworkManager over the system D-Bus
// when it runs (without it, no adapter counts as DHCP).
class KNetworkAdaptersLinux : public KNetworkAdapters
{
public:
    QList<TNetworkAdapter> adapters() const override;

    // The gateways of an interface in a routing table in the form of /proc/net/route,
    // default routes first.
    static QStringList gatewaysOf(const QByteArray &routeTable, const QString &interfaceName);
    // Whether NetworkManager, on the bus given (the system bus by default), got the
    // interface's IPv4 address by DHCP. No NetworkManager: false.
    static bool isDhcpByNetworkManager(const QString &interfaceName);
    static bool isDhcpByNetworkManager(const QString &interfaceName, const QDBusConnection &bus);
};
