/*
 * Flattens the addresses of the interfaces Qt reports into one list, keeping the order of the
 * interfaces and of the entries within each.
 */
#include "platform/knetworkinterfaceslinux.h"

#include <QNetworkInterface>

QList<QHostAddress> KNetworkInterfacesLinux::allAddresses() const
{
    QList<QHostAddress> addresses;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        const QList<QNetworkAddressEntry> entries = iface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries)
            addresses.append(entry.ip());
    }
    return addresses;
}
