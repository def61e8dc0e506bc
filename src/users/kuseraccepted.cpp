#include "users/kuseraccepted.h"

#include "core/kactionid.h"

#include "core/kclock.h"
#include "core/klinkopener.h"
#include "core/klog.h"
#include "core/ktranslator.h"
#include "network/commands/kcmdchangestatustext.h"
#include "network/commands/kcmddeleteobjects.h"
#include "network/commands/kcmdrenameobject.h"
#include "network/wire/kcnxmsgin.h"
#include "network/wire/kcnxmsgout.h"
#include "network/wire/kcnxvpn.h"
#include "network/knetwork.h"
#include "network/relay/knetworktunnel.h"
#include "network/knetworkupdate.h"
#include "network/wire/ktcpsocket.h"
#include "network/relay/ktunnelsocket.h"
#include "users/kcontactmessages.h"
#include "users/kuseracceptedlist.h"
#include "users/kuseraddress.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"

#include <QCoreApplication>
#include <QDomElement>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace {
KUserAccepted::TSocketFactory &socketFactory()
{
    static KUserAccepted::TSocketFactory factory;
    return factory;
}
} // namespace

static void registerAcceptedMetaType()
{
    qRegisterMetaType<KUserAccepted *>("KUserAcceptedStar");
}
Q_COREAPP_STARTUP_FUNCTION(registerAcceptedMetaType)

KUserAccepted::KUserAccepted(KNetwork *network, int id)
    : KUserMore(network, UserAccepted, id)
{
    // The private chat first, then the share root; the blog comes after them.
    mChat = KUserParts::contactChat(this);
    setShare(KUserParts::share(this));
    setBlog(KUserParts::contactBlog(this));
}

KUserAccepted::~KUserAccepted()
{
    // The chat tells the contact of its last change while the contact is still whole.
    mChat.reset();
    if (KCnxVpn *held = mHeldCall.data()) {
        held->disconnect(this);
        delete held;
    }
    // The user list aborts a contact's connection before deleting it; this is the last
    // guard, without closing steps (nothing may follow a dying contact).
    if (mCnx) {
        mCnx->disconnect(this);
        delete mCnx;
        mCnx = nullptr;
    }
}

void KUserAccepted::setSocketFactory(const TSocketFactory &factory)
{
    socketFactory() = factory;
}

KSocket *KUserAccepted::defaultSocket(KUserAccepted *contact, bool relayed)
{
    if (!relayed)
        return new KTcpSocket(new QTcpSocket);
    // A channel carries the contact's id; only a tunnel the relay has accepted opens one.
    KNetwork *net = contact->network();
    KNetworkTunnel *tunnel = net ? net->tunnel() : nullptr;
    if (!tunnel || tunnel->state() != KNetworkTunnel::Accepted)
        return nullptr;
    return tunnel->createSocket(contact->id(), false);
}

const KUserAddress &KUserAccepted::myAddress() const
{
    static const KUserAddress none;
    KNetwork *net = network();
    KUserMe *me = net ? net->me() : nullptr;
    return me ? *me->address() : none;
}

static KUserAcceptedList *contactList(KNetwork *network)
{
    return network && network->users() ? network->users()->acceptedList() : nullptr;
}

void KUserAccepted::send(KCnxMsgOut *message, int background)
{
    if (mCnx && message)
        mCnx->send(message, background);
}

void KUserAccepted::adoptConnection(KCnxVpn *connection)
{
    mAnnouncedVersion = 0;
    mOwnCall = false;
    mCnx = connection;
    mCnx->setParent(this);
    connect(mCnx, &KCnx::stateChanged, this, &KUserAccepted::on_mCnx_stateChanged);
    connect(mCnx, &KCnxVpn::readyRead, this, &KUserAccepted::on_mCnx_readyRead);
    connect(mCnx, &KCnxVpn::readyWrite, this, &KUserAccepted::readyWrite);
}

void KUserAccepted::connectToUser()
{
    if (mCnx)
        return;
    bool relayed = false;
    const QString target = address()->dialTarget(myAddress(), &relayed);
    KSocket *socket = socketFactory() ? socketFactory()(this, relayed) : defaultSocket(this, relayed);
    if (!socket) {
        // No accepted tunnel: the contact waits until the tunnel is accepted, which
        // queues it again.
        qCDebug(lcContacts) << "no relay channel for contact" << id();
        return;
    }
    // Connections I open are keyed with the key of the side dialled: the contact's.
    adoptConnection(new KCnxVpn(address()->key(), socket));
    mOwnCall = true;
    mDialledHost = target;
    mDialledPort = address()->port();
    // Searching before the attempt, so that a socket failing at once finds the state to
    // close from.
    setState(StateSearching, 0);
    mCnx->connectToHost(target, address()->port());
}

void KUserAccepted::on_mCnx_stateChanged()
{
    if (!mCnx)
        return;
    switch (mCnx->state()) {
    case KSocket::Connected:
        if (mState == StateSearching)
            onConnected();
        break;
    case KSocket::Unconnected: onConnectionClosed(); break;
    default: break;
    }
}

void KUserAccepted::onConnected()
{
    setState(StateConnecting, 0);
    if (KUserMe *me = network() ? network()->me() : nullptr)
        me->sendHello(this);
    if (mCnx)
        mCnx->setTimeout(GreetingTimeout);
}

bool KUserAccepted::isKnownCaller(KCnxVpn *connection) const
{
    KSocket *socket = connection->socket();
    // A relay channel is the caller the relay admitted, whoever its greeting names.
    if (auto *channel = qobject_cast<KTunnelSocket *>(socket))
        return channel->callerId() != 0 && channel->callerId() == id();
    if (!qobject_cast<KTcpSocket *>(socket))
        return false;
    const QHostAddress caller(socket->peerAddress());
    if (caller.isNull())
        return false;
    const KUserAddress *known = mServerAddress.get();
    if (!known)
        return false;
    for (const QString &text : {known->publicIp(), known->privateIp(), known->relayIp()}) {
        const QHostAddress candidate(text);
        if (!candidate.isNull() && candidate.isEqual(caller, QHostAddress::ConvertV4MappedToIPv4))
            return true;
    }
    return false;
}

void KUserAccepted::setConnection(KCnxVpn *connection, KCnxMsgIn *message)
{
    if (!connection || !message)
        return;
    // Checked before the current connection is touched: a caller posing as this
    // contact neither gets in nor throws the real one out.
    if (!isKnownCaller(connection)) {
        qCWarning(lcContacts) << "hello for contact" << id() << "from a caller that is not that contact";
        connection->disconnect(this);
        connection->abort();
        connection->deleteLater();
        // Perhaps the contact has moved and the server knows it: the next dial finds it.
        requestRefresh();
        return;
    }
    // A newer call of his replaces one still waiting.
    dropHeldCall();
    // Both of us dialled at once. Where my call has reached him, he takes it and drops his
    // own as he does (or did), so the call of the smaller id is the one both keep: his
    // waits unanswered meanwhile. Where mine reached nobody yet, his is taken at once.
    KUserMe *me = network() ? network()->me() : nullptr;
    if (me && me->id() < id() && myCallReached(*message)) {
        holdCall(connection, *message);
        return;
    }
    takeCall(connection, message);
}

void KUserAccepted::takeCall(KCnxVpn *connection, KCnxMsgIn *message)
{
    message->setPeer(this);
    // The greeting's own forms follow the contact's version: what my earlier greeting
    // announced belonged to the connection this one replaces.
    message->setPeerVersion(version());
    if (mState != StateUnconnected)
        abortConnection();
    if (mQueued) {
        if (KUserAcceptedList *list = contactList(network()))
            list->unqueueUser(this);
    }
    adoptConnection(connection);
    TContactGreeting greeting;
    KNetworkTunnel *tunnel = network() ? network()->tunnel() : nullptr;
    const auto layout = KContactMessages::readHello(
        *message, [tunnel](int tunnelId) { return tunnel ? tunnel->tunnelAddress(tunnelId) : QString(); }, &greeting);
    applyGreeting(greeting, layout);
    if (KUserMe *me = network() ? network()->me() : nullptr)
        me->sendProfile(this);
    setState(StateConnected, 0);
    // Messages that came in behind the hello.
    if (mCnx && mCnx->messagesAvailable() > 0)
        QMetaObject::invokeMethod(this, &KUserAccepted::on_mCnx_readyRead, Qt::QueuedConnection);
}

bool KUserAccepted::myCallReached(const KCnxMsgIn &hello) const
{
    if (!mCnx || !mOwnCall)
        return false;
    if (mState == StateConnected)
        return true;
    if (mState != StateConnecting)
        return false;
    // Greeted, at the address where his own greeting says he listens.
    KCnxMsgIn copy(hello.payload());
    qint16 code = 0;
    qint32 sender = 0;
    copy >> code >> sender;
    copy.setPeerVersion(version());
    TContactGreeting greeting;
    KContactMessages::readHello(copy, {}, &greeting);
    if (copy.isBad() || greeting.port == 0 || greeting.port != mDialledPort)
        return false;
    const QHostAddress dialled(mDialledHost);
    for (const QString &text : {greeting.privateIp, greeting.publicIp}) {
        const QHostAddress listening(text);
        if (!listening.isNull() && listening.isEqual(dialled, QHostAddress::ConvertV4MappedToIPv4))
            return true;
    }
    return false;
}

void KUserAccepted::holdCall(KCnxVpn *connection, const KCnxMsgIn &hello)
{
    qCDebug(lcContacts) << "contact" << id() << "called while my call to him waits for his answer: his waits";
    connection->setParent(this);
    mHeldCall = connection;
    mHeldHello = hello.payload();
    connect(connection, &KCnx::stateChanged, this, [this, connection] {
        if (connection == mHeldCall && connection->state() == KSocket::Unconnected)
            dropHeldCall();
    });
    connection->setTimeout(GreetingTimeout);
    // He never took mine (a restarted client calling while my call went stale): his is
    // answered after all.
    QTimer::singleShot(CrossedCallWait * 1000, connection, [this, connection] {
        if (connection == mHeldCall)
            takeHeldCall();
    });
}

void KUserAccepted::dropHeldCall()
{
    KCnxVpn *held = mHeldCall.data();
    mHeldCall = nullptr;
    mHeldHello.clear();
    if (!held)
        return;
    held->disconnect(this);
    held->abort();
    held->deleteLater();
}

void KUserAccepted::takeHeldCall()
{
    KCnxVpn *held = mHeldCall.data();
    const QByteArray hello = std::exchange(mHeldHello, QByteArray());
    mHeldCall = nullptr;
    if (!held)
        return;
    held->disconnect(this);
    if (!held->isConnected()) {
        held->deleteLater();
        return;
    }
    qCDebug(lcContacts) << "contact" << id() << "call that waited taken";
    KCnxMsgIn message(hello);
    qint16 code = 0;
    qint32 sender = 0;
    message >> code >> sender;
    takeCall(held, &message);
}

void KUserAccepted::applyGreeting(const TContactGreeting &g, int layout)
{
    if (layout == KContactMessages::Version3) {
        setVersionNumber(g.clientVersion);
        setGender(EUserGender(g.gender));
        setAvatarVersion(g.avatarVersion);
        setStatus(g.status);
        setStatusText(g.statusText);
    } else if (layout == KContactMessages::OlderHello) {
        setStatus(g.status);
    }
    // The key, relay and public address are the server's, also when a goodbye cleared
    // the record since: a greeting only fills in the private address and a port the
    // server did not give.
    KUserAddress *a = address();
    const KUserAddress &server = mServerAddress ? *mServerAddress : *a;
    const quint16 port = server.port() != 0 ? server.port() : g.port;
    a->set(server.relayIp(), server.publicIp(), g.privateIp, port, server.key());
    if (layout != KContactMessages::Version3) {
        setGender(EUserGender(g.gender));
        setVersionNumber(g.clientVersion);
        if (layout == KContactMessages::OlderProfile)
            setStatus(g.status);
    }
}

void KUserAccepted::readContactProfile(KCnxMsgIn *message)
{
    TContactGreeting greeting;
    const auto layout = KContactMessages::readProfile(*message, &greeting);
    applyGreeting(greeting, layout);
    setState(StateConnected, 0);
}

void KUserAccepted::on_mCnx_readyRead()
{
    if (mState == StateDisconnecting)
        return;
    for (int handled = 0; handled < MessagesPerPass; ++handled) {
        if (!mCnx || mCnx->messagesAvailable() == 0)
            return;
        std::unique_ptr<KCnxMsgIn> message(mCnx->read());
        if (!message)
            return;
        message->setPeer(this);
        dispatchMessage(message.get());
    }
    // Others get their turn before the rest of this contact's messages.
    if (mCnx && mCnx->messagesAvailable() > 0)
        QMetaObject::invokeMethod(this, &KUserAccepted::on_mCnx_readyRead, Qt::QueuedConnection);
}

void KUserAccepted::dispatchMessage(KCnxMsgIn *message)
{
    qint16 code = 0;
    *message >> code;
    // A service not made (yet) takes nothing: its codes fall through to the next.
    const KUserAcceptedList *list = contactList(network());
    const auto offer = [&](EMessageService service) {
        return list && list->offerMessage(service, code, message, this);
    };
    for (EMessageService service :
         {ServiceThumbnails, ServiceTraffic, ServiceSearch, ServiceCache, ServiceShare, ServiceBlog}) {
        if (offer(service))
            return;
    }
    if ((quint16(code) >> 8) == 0x02) {
        if (!offer(ServicePublicChat))
            offer(ServicePrivateChat);
        return;
    }
    switch (code) {
    case ContactProfile: readContactProfile(message); break;
    case ContactDisconnecting: setState(StateDisconnecting, 0); break;
    case ContactStatus: setStatus(KContactMessages::readStatus(*message)); break;
    case ContactRefreshRequest: requestRefresh(); break;
    case ContactGender: setGender(EUserGender(KContactMessages::readGender(*message))); break;
    case ContactStatusText: setStatusText(KContactMessages::readStatusText(*message)); break;
    case ContactAvatarVersion: setAvatarVersion(KContactMessages::readNumber(*message)); break;
    case ContactBlogVersion:
        // Taken as news that the blog changed: the version it names is never held, or the
        // next request for changes would skip every ticket in between.
        KContactMessages::readNumber(*message);
        if (KUserBlog *copy = blog())
            KUserParts::blogModified(copy);
        break;
    case VersionRequest: {
        KCnxMsgOut answer(this);
        KContactMessages::answerVersionRequest(*message, answer);
        send(&answer, 0);
        break;
    }
    default:
        // ContactHello again, ContactStillAlive, VersionAnswer and unknown codes.
        break;
    }
}

void KUserAccepted::disconnectFromUser()
{
    dropHeldCall();
    if (!mCnx)
        return;
    KCnxMsgOut goodbye(this);
    KContactMessages::writeBare(goodbye, ContactDisconnecting);
    send(&goodbye, 0);
    setState(StateDisconnecting, 0);
    if (!mCnx)
        return;
    if (mCnx->messagesToWrite() == 0) {
        mCnx->disconnectFromHost();
        return;
    }
    // The connection only writes while connected: close once the goodbye is in the
    // socket, which sends what it holds before it closes.
    KCnxVpn *cnx = mCnx;
    connect(
        cnx, &KCnxVpn::readyWrite, this,
        [this, cnx] {
            if (mCnx == cnx && mCnx->messagesToWrite() == 0)
                mCnx->disconnectFromHost();
        },
        Qt::QueuedConnection);
}

void KUserAccepted::abortConnection()
{
    dropHeldCall();
    if (!mCnx)
        return;
    mCnx->abort();
    // Aborting closes at once; make sure the closing steps ran in any case.
    if (mCnx)
        onConnectionClosed();
}

void KUserAccepted::onConnectionClosed()
{
    if (!mCnx)
        return;
    int reason = 2;
    switch (mState) {
    case StateConnecting: reason = 3; break;
    case StateConnected:
        reason = 1;
        setLastConnection(KClock::today());
        break;
    case StateDisconnecting:
        reason = 0;
        setLastConnection(KClock::today());
        address()->clear();
        break;
    default: break;
    }
    mCnx->disconnect(this);
    mCnx->deleteLater();
    mCnx = nullptr;
    setStatus(StatusAvailable);
    setState(StateUnconnected, reason);
    // My call failed while his waited: his is the one left.
    if (mHeldCall) {
        takeHeldCall();
        if (mCnx)
            return;
    }
    if (reason == 0)
        return;
    if (address()->isReachable(myAddress())) {
        if (KUserAcceptedList *list = contactList(network()))
            list->queueUser(this, true);
    }
    if (reason == 1)
        requestRefresh();
}

void KUserAccepted::requestRefresh()
{
    // The contact's own network, which is the application's one outside tests.
    if (KNetwork *net = network(); net && net->updater())
        net->updater()->addObjectToUpdate(this);
}

void KUserAccepted::setState(EUserState state, int reason)
{
    if (state == mState) {
        if (reason == mCloseReason)
            return;
        mCloseReason = reason;
        emit modified();
        return;
    }
    const qint32 old = mState;
    mState = state;
    mCloseReason = reason;
    static const char *const names[] = {"Unconnected", "Searching", "Connecting", "Connected", "Disconnecting"};
    if (state >= StateUnconnected && state <= StateDisconnecting)
        qCDebug(lcContacts).nospace() << "contact " << id() << " " << names[state] << " (reason " << reason << ")";
    emit stateChanged(old);
    if (old == StateConnected)
        emit disconnected();
    else if (state == StateConnected)
        emit connected();
    emit modified();
}

QString KUserAccepted::stateText() const
{
    switch (mState) {
    case StateUnconnected:
        // A contact never seen connected has no day to tell.
        if (lastConnection().isNull())
            return QCoreApplication::translate("KUserAccepted", "Unconnected");
        return QCoreApplication::translate("KUserAccepted", "Unconnected")
            + QStringLiteral(" (%1)").arg(KTranslator::daysAgoText(lastConnection()));
    case StateSearching: return QCoreApplication::translate("KUserAccepted", "Searching...");
    case StateConnecting: return QCoreApplication::translate("KUserAccepted", "Connecting...");
    case StateConnected:
        return QCoreApplication::translate("KUserAccepted", "Connected") + QLatin1String(" (") + statusDisplayName()
            + QLatin1Char(')');
    case StateDisconnecting: return QCoreApplication::translate("KUserAccepted", "Disconnecting...");
    default: return QString();
    }
}

void KUserAccepted::setQueued(bool queued)
{
    if (queued == mQueued)
        return;
    mQueued = queued;
    emit modified();
}

QIcon KUserAccepted::icon() const
{
    const int code = !isConnected() ? 8 : (status() != StatusAvailable ? 4 : 0);
    return userIcon(16, code, gender());
}

QVariant KUserAccepted::data(int role) const
{
    if (role == ConnectionStateRole)
        return stateText();
    if (role == UserCommentsRole)
        return comments();
    return KUserMore::data(role);
}

QList<qint32> KUserAccepted::actions() const
{
    if (isBusy())
        return {};
    return {ActionRenameUser, ActionEditNote, ActionShareOnFacebook, ActionDeleteUser};
}

bool KUserAccepted::execAction(int id, QWidget *view)
{
    switch (id) {
    case ActionShareOnFacebook: {
        // The website's sharing page takes the contact's item link as one encoded value.
        const QByteArray link = QUrl(QStringLiteral("tessaloom://") + name()).toEncoded();
        KLinkOpener::open(QUrl(KTranslator::websiteUrl(QStringLiteral("share_facebook!") + QString::fromLatin1(link))));
        return true;
    }
    case ActionRenameUser: KCmdRenameObject::editSurname(this, view); return true;
    case ActionEditNote: KCmdChangeStatusText::editComments(this, view); return true;
    case ActionDeleteUser: KCmdDeleteObjects::confirmAndDelete(this, view, false); return true;
    default: KUserMore::execAction(id, view); return true;
    }
}

QString KUserAccepted::subTitle() const
{
    if (isConnected())
        return stateText();
    if (lastConnection().isNull())
        return QCoreApplication::translate("KUserAccepted", "Never seen connected");
    return QCoreApplication::translate("KUserAccepted", "Last connection %1")
        .arg(KTranslator::relativeDayText(lastConnection()).toLower());
}

void KUserAccepted::setVersion(const QString &text)
{
    // While connected the version comes from the contact's greeting.
    if (isConnected())
        return;
    KUserMore::setVersion(text);
}

void KUserAccepted::updateFromXml(const QDomElement &element)
{
    KUserMore::updateFromXml(element);
    for (QDomElement child = element.firstChildElement(QStringLiteral("address")); !child.isNull();
         child = child.nextSiblingElement(QStringLiteral("address"))) {
        KUserAddress fresh;
        fresh.readFromXml(child);
        const bool serverRepeats = mServerAddress && *mServerAddress == fresh;
        mServerAddress = std::make_unique<KUserAddress>(fresh);
        if (fresh == *address())
            continue;
        // The server says what it said before: what differs came from the contact's own
        // greeting on the call we hold or are making, which stays. Hanging up here would
        // dial again and ask the server again, round and round, after every greeting.
        if (serverRepeats && mState != StateUnconnected)
            continue;
        // Hang up and dial again at the new address.
        if (mState != StateUnconnected)
            abortConnection();
        KUserAcceptedList *list = contactList(network());
        if (mQueued && list)
            list->unqueueUser(this);
        *address() = fresh;
        if (list && address()->isReachable(myAddress()))
            list->queueUser(this, false);
    }
}

bool KUserAccepted::chatHasUnread() const
{
    return KUserParts::chatHasUnread(mChat.get());
}
