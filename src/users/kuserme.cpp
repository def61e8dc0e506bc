#include "users/kuserme.h"

#include "core/klog.h"
#include "core/kmain.h"
#include "network/kcnxmsgout.h"
#include "network/knetwork.h"
#include "shares/kusershare.h"
#include "users/kcontactmessages.h"
#include "users/kuseraccepted.h"
#include "users/kuseraddress.h"
#include "users/kuserlist.h"

#include <QDomElement>

KUserMe::KUserMe(KNetwork *network, int id)
    : KUserMore(network, UserMe, id)
{
    // The stored presence status, idle tracking and my blog are set up here with
    // presence and blogs.
    setShare(new KUserShare(this));
    setMine(true);
    setVersionNumber(versionFromText(programVersion()));
}

KUserMe *KUserMe::create(KNetwork *network, int id)
{
    return new KUserMe(network, id);
}

KUserMe *KUserMe::me()
{
    KMain *app = KMain::instance();
    KNetwork *network = app ? app->network() : nullptr;
    KUserList *users = network ? network->users() : nullptr;
    return users ? users->me() : nullptr;
}

QIcon KUserMe::icon() const
{
    return userIcon(0, status() != StatusAvailable ? 4 : 0, gender());
}

void KUserMe::updateFromXml(const QDomElement &element)
{
    KUserMore::updateFromXml(element);
    KUserAddress fresh;
    const QDomElement address = element.firstChildElement(QStringLiteral("address"));
    if (!address.isNull())
        fresh.readFromXml(address);
    if (fresh == *this->address())
        return;
    if (this->address()->isEmpty()) {
        *this->address() = fresh;
        return;
    }
    // My address changed while signed in: the network cannot go on with it.
    qCWarning(lcUsers) << "my address changed while signed in";
    if (KNetwork *net = network())
        QMetaObject::invokeMethod(net, [net] { net->abort(); }, Qt::QueuedConnection);
}

TContactGreeting KUserMe::greeting() const
{
    TContactGreeting g;
    g.clientVersion = version();
    g.gender = gender();
    g.avatarVersion = avatarVersion();
    g.status = status();
    g.statusText = statusText();
    const KUserAddress *a = address();
    g.relayIp = a->relayIp();
    g.publicIp = a->publicIp();
    g.privateIp = a->privateIp();
    g.port = a->port();
    g.key = a->key();
    return g;
}

void KUserMe::sendHello(KUserAccepted *contact)
{
    KCnxMsgOut out(contact, contact->version());
    // The relay tunnel names its servers by id (KNetworkTunnel::tunnelId) once it exists;
    // until then no id matches.
    KContactMessages::writeHello(out, id(), greeting(), nullptr);
    contact->send(&out, 0);
}

void KUserMe::sendProfile(KUserAccepted *contact)
{
    KCnxMsgOut out(contact, contact->version());
    KContactMessages::writeProfile(out, greeting());
    contact->send(&out, 0);
}
