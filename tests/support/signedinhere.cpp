/*
 * Points this process's one network object at a test server, then opens or closes it. The settings
 * and the port go in first; opening and closing only start the work, so each then turns the event
 * loop until the network's state shows the result.
 */
#include "signedinhere.h"

#include "appnetwork.h"
#include "clientlauncher.h"
#include "network/knetwork.h"
#include "network/upnp/knetworkupnp.h"
#include "serverlauncher.h"
#include "spin.h"

#include <QSettings>

namespace SignedInHere {

using AppNetwork::network;

void useServer(const ServerLauncher &server, bool withWebsite)
{
    QSettings().setValue(QStringLiteral("Network/CommandServer"), server.url());
    if (withWebsite)
        QSettings().setValue(QStringLiteral("Network/Website"), server.url());
    QSettings().setValue(QStringLiteral("Network/Port"), ClientLauncher::freePort());
    QSettings().setValue(QStringLiteral("Network/PrivateAddress"), QStringLiteral("127.0.0.1"));
    KNetworkUPnP::setEnabledSetting(false);
    network()->setPort(KNetwork::portSetting());
}

bool open(const QString &name, const QString &password)
{
    network()->open(name, password);
    // Only the Opened state ends the wait, so a sign-in that never gets there takes the whole
    // ceiling before giving false.
    return TestWait::spin([] { return network()->state() == KNetwork::Opened; }, TestWait::ceiling());
}

bool close()
{
    if (network()->isClosed())
        return true;
    network()->close();
    return TestWait::spin([] { return network()->isClosed(); }, TestWait::ceiling());
}

} // namespace SignedInHere
