#include "network/commands/kcmdopennetwork.h"

#include "network/knetwork.h"
#include "network/upnp/knetworkupnp.h"
#include "users/kuseraddress.h"

KCmdOpenNetwork::KCmdOpenNetwork(KNetwork *network)
    : mNetwork(network)
{
}

KCmdOpenNetwork::~KCmdOpenNetwork()
{
    // The thread may still be waiting for the mapping: it must end while this part of
    // the object is still there.
    QObject::disconnect(mUpnpConnection);
    abort(false);
    wait();
}

int &KCmdOpenNetwork::pollIntervalMs()
{
    static int interval = 1000;
    return interval;
}

void KCmdOpenNetwork::start(const QString &user, quint16 port, KNetworkUPnP *upnp)
{
    mUpnp = upnp;
    mPort = port;
    addParam(QStringLiteral("u"), user);
    setReferer(user);
    mWaiting.storeRelease(upnp ? 1 : 0);
    QObject::disconnect(mUpnpConnection);
    if (upnp) {
        mUpnpConnection = connect(upnp, &KNetworkUPnP::initialized, this, &KCmdOpenNetwork::addPort);
        if (mNetwork)
            emit mNetwork->initializeUPnP(this);
    }
    startCommand(QStringLiteral("OpenNetwork"));
}

void KCmdOpenNetwork::addPort()
{
    if (isAbortRequested()) {
        mWaiting.storeRelease(0);
        return;
    }
    QObject::disconnect(mUpnpConnection);
    if (!mUpnp) {
        mWaiting.storeRelease(0);
        return;
    }
    mUpnpConnection = connect(mUpnp, &KNetworkUPnP::endAddPort, this, &KCmdOpenNetwork::runThread);
    mUpnp->addPort(localPrivateAddress(), mPort, this);
}

void KCmdOpenNetwork::runThread()
{
    QObject::disconnect(mUpnpConnection);
    mWaiting.storeRelease(0);
}

void KCmdOpenNetwork::run()
{
    // The GUI thread and this one share only the two flags; this side only polls.
    while (mWaiting.loadAcquire() == 1) {
        if (isAbortRequested())
            mWaiting.storeRelease(0);
        else
            msleep(ulong(pollIntervalMs()));
    }
    // The request itself checks the abort flag first: an aborted wait sends nothing.
    KServerCommand::run();
}
