#include "users/kuseracceptedlist.h"

#include "network/wire/kcnxmsgout.h"
#include "network/wire/kcnxvpn.h"
#include "network/knetwork.h"
#include "network/relay/knetworktunnel.h"
#include "users/kcontactmessages.h"
#include "users/kuseraccepted.h"
#include "users/kuseraddress.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"

KUserAcceptedList::TIntervals &KUserAcceptedList::intervals()
{
    static TIntervals values;
    return values;
}

KUserAcceptedList::KUserAcceptedList(KNetwork *network)
    : QObject(network)
    , mNetwork(network)
{
    if (mNetwork)
        connect(mNetwork, &KNetwork::stateChanged, this, &KUserAcceptedList::on_mNetwork_stateChanged);
    // The network makes its tunnel before its user list.
    if (KNetworkTunnel *tunnel = mNetwork ? mNetwork->tunnel() : nullptr)
        connect(tunnel, &KNetworkTunnel::stateChanged, this, &KUserAcceptedList::on_mNetworkTunnel_stateChanged);
    connect(&mConnectLaterTimer, &QTimer::timeout, this, &KUserAcceptedList::connectUsersToConnectLater);
    connect(&mStillAliveTimer, &QTimer::timeout, this, &KUserAcceptedList::sendStillAlive);
    // Made while the network opens; a list made later starts where the network is.
    if (mNetwork && mNetwork->isOpened()) {
        mConnectLaterTimer.start(intervals().connectLaterMs);
        mStillAliveTimer.start(intervals().stillAliveMs);
    }
}

KUserAcceptedList::~KUserAcceptedList() = default;

const KUserAddress &KUserAcceptedList::myAddress() const
{
    static const KUserAddress none;
    KUserMe *me = mNetwork ? mNetwork->me() : nullptr;
    return me ? *me->address() : none;
}

KUserAccepted *KUserAcceptedList::createUser(int id)
{
    auto *contact = new KUserAccepted(mNetwork, id);
    mContacts.append(contact);
    connect(contact, &KUserAccepted::stateChanged, this, &KUserAcceptedList::onUserStateChanged);
    if (contact->share()) {
        connect(contact, &KUserMore::shareNewFileCountModified, this,
                &KUserAcceptedList::emit_userShareNewFileCountModified);
        connect(contact, &KUserMore::shareModified, this, &KUserAcceptedList::emit_userShareModified);
    }
    emit userAdded(contact);
    return contact;
}

void KUserAcceptedList::emit_userShareModified()
{
    if (auto *contact = qobject_cast<KUserAccepted *>(sender()))
        emit userShareModified(contact);
}

void KUserAcceptedList::emit_userShareNewFileCountModified()
{
    if (auto *contact = qobject_cast<KUserAccepted *>(sender()))
        emit userShareNewFileCountModified(contact);
}

void KUserAcceptedList::removeUser(KUserAccepted *contact)
{
    if (contact->isQueued())
        unqueueUser(contact);
    emit userAboutToBeDeleted(contact);
    mContacts.removeOne(contact);
    // Counted while it searched; a contact deleted mid-search stops counting here.
    contact->disconnect(this);
    if (contact->state() == StateSearching) {
        --mSearching;
        dialQueued();
    }
    if (mConnected.indexOf(contact) >= 0) {
        mConnected.remove(contact);
        emit userDisconnected(contact);
    }
}

void KUserAcceptedList::setMessageService(EMessageService service, const TMessageTaker &taker)
{
    if (service >= 0 && service < ServiceCount)
        mServices[service] = taker;
}

bool KUserAcceptedList::offerMessage(EMessageService service, qint16 code, KCnxMsgIn *message,
                                     KUserAccepted *contact) const
{
    if (service < 0 || service >= ServiceCount || !mServices[service])
        return false;
    return mServices[service](code, message, contact);
}

void KUserAcceptedList::queueUser(KUserAccepted *contact, bool later)
{
    contact->setQueued(true);
    if (later) {
        mLater.append(contact);
        return;
    }
    mQueue.append(contact);
    if (mNetwork && mNetwork->isOpened())
        dialQueued();
}

void KUserAcceptedList::unqueueUser(KUserAccepted *contact)
{
    contact->setQueued(false);
    if (!mQueue.removeOne(contact))
        mLater.removeOne(contact);
}

void KUserAcceptedList::dialQueued()
{
    // A contact leaving Searching while the network opens or closes dials nobody: the
    // queue waits for the network to be open.
    if (!mNetwork || !mNetwork->isOpened())
        return;
    while (!mQueue.isEmpty() && mSearching < MaxSearching) {
        KUserAccepted *contact = mQueue.takeFirst();
        contact->setQueued(false);
        contact->connectToUser();
    }
}

void KUserAcceptedList::onUserStateChanged(qint32 oldState)
{
    auto *contact = qobject_cast<KUserAccepted *>(sender());
    if (!contact)
        return;
    if (contact->state() == StateConnected) {
        mConnected.add(contact);
        emit userConnected(contact);
    } else if (oldState == StateConnected) {
        mConnected.remove(contact);
        emit userDisconnected(contact);
    }
    if (contact->state() == StateSearching) {
        ++mSearching;
    } else if (oldState == StateSearching) {
        --mSearching;
        dialQueued();
    }
}

void KUserAcceptedList::connectUsersToConnectLater()
{
    if (mLater.isEmpty())
        return;
    mQueue.append(mLater);
    mLater.clear();
    dialQueued();
}

void KUserAcceptedList::sendStillAlive()
{
    const QList<KUserAccepted *> connected = connectedUsers();
    for (KUserAccepted *contact : connected) {
        KCnxVpn *cnx = contact->connection();
        // A contact with output on its way hears from us anyway.
        if (!cnx || cnx->messagesToWrite() != 0)
            continue;
        KCnxMsgOut out(contact);
        KContactMessages::writeBare(out, ContactStillAlive);
        contact->send(&out, 0);
    }
}

void KUserAcceptedList::on_mNetwork_stateChanged()
{
    switch (mNetwork->state()) {
    case KNetwork::Closed:
        mConnectLaterTimer.stop();
        mStillAliveTimer.stop();
        break;
    case KNetwork::Opened:
        mConnectLaterTimer.start(intervals().connectLaterMs);
        mStillAliveTimer.start(intervals().stillAliveMs);
        dialQueued();
        break;
    case KNetwork::Closing: {
        const QList<KUserAccepted *> connected = connectedUsers();
        for (KUserAccepted *contact : connected)
            contact->disconnectFromUser();
        break;
    }
    default: break;
    }
}

void KUserAcceptedList::on_mNetworkTunnel_stateChanged()
{
    // Relayed contacts can be dialled only once the tunnel server has accepted us.
    KNetworkTunnel *tunnel = mNetwork ? mNetwork->tunnel() : nullptr;
    if (!tunnel || tunnel->state() != KNetworkTunnel::Accepted)
        return;
    for (KUserAccepted *contact : std::as_const(mContacts)) {
        if (contact->state() != StateUnconnected)
            continue;
        const KUserAddress &mine = myAddress();
        bool relayed = false;
        contact->address()->dialTarget(mine, &relayed);
        if (!relayed || !contact->address()->isReachable(mine))
            continue;
        // Reached through the tunnel: dialled now rather than at the next tick.
        if (contact->isQueued())
            unqueueUser(contact);
        queueUser(contact, false);
    }
}
