/*
 * Finds the IPv4 address by which this computer is known in its private network. An address set by
 * the user wins; otherwise the first private one in the order of the interfaces is taken, and
 * without one the result is empty.
 */
#include "platform/knetworkinterfaces.h"

#include "platform/knetworkinterfaceslinux.h"

#include <QSettings>

KNetworkInterfaces::~KNetworkInterfaces() = default;

const KNetworkInterfaces &KNetworkInterfaces::system()
{
    static const KNetworkInterfacesLinux interfaces;
    return interfaces;
}

QString localPrivateAddress()
{
    return localPrivateAddress(KNetworkInterfaces::system(),
                               QSettings().value(QStringLiteral("Network/PrivateAddress")).toString());
}

QString localPrivateAddress(const KNetworkInterfaces &interfaces, const QString &chosen)
{
    // Only a literal is taken: a name would have to be resolved.
    const QHostAddress literal(chosen.trimmed());
    // The chosen address is not compared with the interfaces or the private ranges.
    if (literal.protocol() == QAbstractSocket::IPv4Protocol)
        return literal.toString();
    const QList<QHostAddress> addresses = interfaces.allAddresses();
    for (const QHostAddress &address : addresses) {
        if (address.protocol() != QAbstractSocket::IPv4Protocol || address == QHostAddress::LocalHost)
            continue;
        const QString text = address.toString();
        if (text.startsWith(QLatin1String("192.168.")) || text.startsWith(QLatin1String("10.")))
            return text;
        if (text.startsWith(QLatin1String("172."))) {
            // Only part of 172 is private, so the second number decides: 0xAC14 in the upper half
            // gives 0x14, which is 20 and accepted, while 32 is passed over.
            const quint32 second = (address.toIPv4Address() >> 16) & 0xFF;
            if (second >= 16 && second <= 31)
                return text;
        }
    }
    return QString();
}
