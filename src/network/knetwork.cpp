#include "network/knetwork.h"

#include "network/knetworkserver.h"
#include "network/knetworkupnp.h"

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
    // The services of the signed-in network go, in their fixed order; each one that is
    // built so far is deleted here.
    delete mServer;
    mServer = nullptr;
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
    // The group list, the user list and the chat manager take these elements in turn
    // once the signed-in network makes them.
    Q_UNUSED(element);
}
