#include "signedinhere.h"

#include "appnetwork.h"
#include "clientlauncher.h"
#include "network/knetwork.h"
#include "network/upnp/knetworkupnp.h"
#include "serverlauncher.h"

#include <QSettings>
#include <QTest>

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

bool open(const QString &name, const QString &password, int timeoutMs)
{
    network()->open(name, password);
    return QTest::qWaitFor([] { return network()->state() == KNetwork::Opened; }, timeoutMs);
}

bool close(int timeoutMs)
{
    if (network()->isClosed())
        return true;
    network()->close();
    return QTest::qWaitFor([] { return network()->isClosed(); }, timeoutMs);
}

} // namespace SignedInHere
