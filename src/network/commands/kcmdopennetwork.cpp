#include "network/commands/kcmdopennetwork.h"

#include "network/knetwork.h"
#include "network/upnp/knetworkupnp.h"
#include "platform/knetworkinterfaces.h"

KCmdOpenNetwork::KCmdOpenNetwork(KNetwork *network)
    : mNetwork(network)
{ }

KCmdOpenNetwork::~KCmdOpenNetwork()
{
    // The thread may still be waiting for the mapping: it must end while this part of
    // the object is still there.
    QObject::disconnect(mUpnpConnection);
    abort(false);
    wait();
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
        wake();
        return;
    }
    QObject::disconnect(mUpnpConnection);
    if (!mUpnp) {
        wake();
        return;
    }
    mUpnpConnection = connect(mUpnp, &KNetworkUPnP::endAddPort, this, &KCmdOpenNetwork::runThread);
    mUpnp->addPort(localPrivateAddress(), mPort, this);
}

void KCmdOpenNetwork::runThread()
{
    QObject::disconnect(mUpnpConnection);
    wake();
}

void KCmdOpenNetwork::wake()
{
    mWaiting.storeRelease(0);
    // Taken so that the wake cannot fall between the thread's look at the flags and its
    // wait.
    QMutexLocker locker(&mWaitLock);
    mWaitDone.wakeAll();
}

void KCmdOpenNetwork::abortRequested()
{
    QMutexLocker locker(&mWaitLock);
    mWaitDone.wakeAll();
}

void KCmdOpenNetwork::run()
{
    // The GUI thread and this one share the two flags; this side sleeps until either
    // changes and goes on at once, never blocking the GUI thread.
    {
        QMutexLocker locker(&mWaitLock);
        while (mWaiting.loadAcquire() == 1) {
            if (isAbortRequested())
                mWaiting.storeRelease(0);
            else
                mWaitDone.wait(&mWaitLock);
        }
    }
    // The request itself checks the abort flag first: an aborted wait sends nothing.
    KServerCommand::run();
}
