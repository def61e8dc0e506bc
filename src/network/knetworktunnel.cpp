/*
 * Keeps the table of tunnel servers that setTunnels() fills from the sign-in XML and tunnelId()
 * searches by address.
 */
#include "network/knetworktunnel.h"

#include "network/knetwork.h"

#include <QDomElement>

KNetworkTunnel::KNetworkTunnel(KNetwork *network)
    : QObject(network)
    , mNetwork(network)
{
}

KNetworkTunnel::~KNetworkTunnel() = default;

void KNetworkTunnel::setTunnels(const QDomElement &tunnels)
{
    // The new list replaces the old one, so an element without tunnels leaves nothing to find.
    mTunnelList.clear();
    for (QDomElement t = tunnels.firstChildElement(QStringLiteral("tunnel")); !t.isNull();
         t = t.nextSiblingElement(QStringLiteral("tunnel"))) {
        bool ok = false;
        const int id = t.firstChildElement(QStringLiteral("id")).text().toInt(&ok);
        // An entry whose id is not a number is skipped; of two with the same id the later one
        // stays.
        if (ok)
            mTunnelList.insert(id, t.firstChildElement(QStringLiteral("ip")).text());
    }
}

int KNetworkTunnel::tunnelId(const QString &address) const
{
    // The map is sorted by id, so the first match is the lowest.
    for (auto it = mTunnelList.cbegin(); it != mTunnelList.cend(); ++it) {
        if (it.value() == address)
            return it.key();
    }
    return 0;
}
