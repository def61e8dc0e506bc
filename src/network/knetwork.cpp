#include "network/knetwork.h"

#include "core/kobject.h"
#include "network/knetworkserver.h"
#include "network/knetworktunnel.h"
#include "network/knetworkupdate.h"
#include "network/knetworkupnp.h"
#include "users/kgrouplist.h"
#include "users/kuserlist.h"

#include <QSettings>

namespace {
const char kPortKey[] = "Network/Port";
}

KNetwork::KNetwork()
    : mSettings(new QSettings)
    , mPort(portSetting())
    , mUpnp(new KNetworkUPnP)
{
}

KNetwork::~KNetwork()
{
    if (!isClosed())
        setState(Closed, 0);
    deleteServices();
    delete mServer;
    mServer = nullptr;
    // Its destructor takes the port mapping off the router.
    delete mUpnp;
    mUpnp = nullptr;
    delete mSettings;
    mSettings = nullptr;
}

quint16 KNetwork::portSetting()
{
    bool ok = false;
    const uint value = QSettings().value(QLatin1String(kPortKey), defaultPort()).toUInt(&ok);
    return ok && value > 0 && value <= 0xFFFF ? quint16(value) : defaultPort();
}

void KNetwork::setPort(quint16 port)
{
    QSettings().setValue(QLatin1String(kPortKey), port);
    mPort = port;
}

void KNetwork::setState(int newState, int code)
{
    mLastError = code;
    if (newState == mState)
        return;
    const int old = mState;
    mState = newState;
    emit stateChanged();
    if (old == Opened) {
        emit openedChanged(false);
    } else if (newState == Opened) {
        emit openedChanged(true);
        emit opened();
    }
    if (newState != Closed)
        return;
    emit closed();
    if (old == Opening && mStep != 2)
        return;
    deleteServices();
}

void KNetwork::deleteServices()
{
    // The services of the signed-in network go in their fixed order: search and
    // transfers (once they exist), users, groups, the listener, then thumbnails, image
    // cache and chat manager (once they exist), the refresher and the relay tunnel.
    delete mUsers;
    mUsers = nullptr;
    delete mGroups;
    mGroups = nullptr;
    delete mServer;
    mServer = nullptr;
    delete mUpdater;
    mUpdater = nullptr;
    delete mTunnel;
    mTunnel = nullptr;
}

void KNetwork::applyOpenAnswer(const QDomElement &answer)
{
    mSessionId = answer.firstChildElement(QStringLiteral("sid")).text();
    // The user id, branding, latest version, the per-user settings group and the data
    // folder are taken from the answer here with the rest of the sign-in.

    // The image cache, chat manager and thumbnail manager come after the refresher,
    // once they exist.
    mTunnel = new KNetworkTunnel(this);
    mTunnel->setTunnels(answer.firstChildElement(QStringLiteral("tunnels")));
    mUpdater = new KNetworkUpdate(this);
    mUsers = new KUserList(this);
    mGroups = new KGroupList(this);
    mUsers->createUser(answer.firstChildElement(QStringLiteral("me")));
    // The transfer and search managers are made here once they exist.
    const QDomElement groups = answer.firstChildElement(QStringLiteral("groups"));
    for (QDomElement g = groups.firstChildElement(QStringLiteral("group")); !g.isNull();
         g = g.nextSiblingElement(QStringLiteral("group")))
        mGroups->createGroup(g);
    mStep = 2;
    // Reading my shared folders follows here; the network opens when they are read.
}

void KNetwork::onModified()
{
    if (KObject *object = qobject_cast<KObject *>(sender()))
        emit objectModified(object);
}

void KNetwork::abort(EServerCommandError code, const QString &text)
{
    if (mState == Closed)
        return;
    // The sign-in and sign-out commands are stopped here once the network sends them.
    if (mServer)
        mServer->close();
    // An abort while closing always records no error.
    if (mState == Closing)
        code = EServerCommandError::OK;
    mLastErrorText = text;
    setState(Closed, int(code));
}

void KNetwork::updateObjectFromXml(const QDomElement &element)
{
    if (mGroups && mGroups->updateGroup(element))
        return;
    if (mUsers && mUsers->updateUser(element))
        return;
    // The chat manager takes the remaining elements once it exists.
}
