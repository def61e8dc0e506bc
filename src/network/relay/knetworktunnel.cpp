/*
 * Keeps one connection to the relay and carries many channels over it, each a KTunnelSocket found
 * by its number in a shared map. Once connected it sends Hello and waits a limited time for an
 * answer; TunnelAccepted then starts the keep-alive timer and clears the failure count. Messages
 * about a channel go to its socket, while NewChannel makes a socket and passes it to the media
 * server or the peer listener. A loss aborts the channels and schedules a retry, until too many
 * losses without an acceptance between them close the network.
 */
#include "network/relay/knetworktunnel.h"

#include "core/klog.h"
#include "core/kobject.h"
#include "network/listener/kmediaservice.h"
#include "network/listener/kcnxhttp.h"
#include "network/wire/kcnxmsgin.h"
#include "network/wire/kcnxmsgout.h"
#include "network/wire/kcnxvpn.h"
#include "network/knetwork.h"
#include "network/listener/knetworkserver.h"
#include "network/knetworkupdate.h"
#include "network/wire/ktcpsocket.h"
#include "network/relay/ktunnelsocket.h"

#include <QDomElement>
#include <QHostAddress>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpSocket>

namespace {
const char kTunnelPortKey[] = "Network/TunnelPort";
}

KNetworkTunnel::KNetworkTunnel(KNetwork *network)
    : QObject(network)
    , mNetwork(network)
    , mCnx(new KCnxVpn(QString(), new KTcpSocket(new QTcpSocket), this))
{
    // Retry and hello fire once per start, whereas the keep-alive timer repeats until onLost stops
    // it.
    mTimerRetry.setSingleShot(true);
    mTimerHello.setSingleShot(true);
    connect(&mTimerRetry, &QTimer::timeout, this, &KNetworkTunnel::on_mTimerRetry_timeout);
    connect(&mTimerStillAlive, &QTimer::timeout, this, &KNetworkTunnel::on_mTimerStillAlive_timeout);
    connect(&mTimerHello, &QTimer::timeout, this, &KNetworkTunnel::onHelloTimeout);
    if (network)
        connect(network, &KNetwork::opened, this, &KNetworkTunnel::start);
    connect(mCnx, &KCnx::stateChanged, this, &KNetworkTunnel::onCnxStateChanged);
    connect(mCnx, &KCnxVpn::readyRead, this, &KNetworkTunnel::on_mCnx_readyRead);
    connect(mCnx, &KCnxVpn::readyWrite, this, &KNetworkTunnel::readyWrite);
}

KNetworkTunnel::~KNetworkTunnel()
{
    // Going away is no loss to count: the link is cut without a word.
    mCnx->disconnect(this);
    // The channels are copied and their signals cut first, so that no socket ending now calls
    // onSocketDestroyed on a tunnel that is being torn down.
    const QList<KTunnelSocket *> channels = mChannels.values();
    mChannels.clear();
    for (KTunnelSocket *channel : channels) {
        channel->disconnect(this);
        channel->detach();
    }
}

quint16 KNetworkTunnel::portSetting()
{
    bool ok = false;
    const uint value = QSettings().value(QLatin1String(kTunnelPortKey), defaultPort()).toUInt(&ok);
    // Text that is no number, zero and anything above 65535 fall back to the default. Without the
    // upper bound, 70000 would be cut to port 4464 by the 16-bit cast.
    return ok && value > 0 && value <= 0xFFFF ? quint16(value) : defaultPort();
}

TTunnelTimeouts &KNetworkTunnel::timeouts()
{
    static TTunnelTimeouts values;
    return values;
}

void KNetworkTunnel::setTunnels(const QDomElement &tunnels)
{
    mTunnelList.clear();
    for (QDomElement t = tunnels.firstChildElement(QStringLiteral("tunnel")); !t.isNull();
         t = t.nextSiblingElement(QStringLiteral("tunnel"))) {
        bool ok = false;
        const int id = t.firstChildElement(QStringLiteral("id")).text().trimmed().toInt(&ok);
        if (ok)
            mTunnelList.insert(id, t.firstChildElement(QStringLiteral("ip")).text().trimmed());
    }
}

int KNetworkTunnel::tunnelId(const QString &address) const
{
    // The map is ordered by id, so the first match is the lowest.
    for (auto it = mTunnelList.cbegin(); it != mTunnelList.cend(); ++it) {
        if (it.value() == address)
            return it.key();
    }
    return 0;
}

QString KNetworkTunnel::tunnelAddress(int id) const
{
    // An unknown id gives an empty string, just as an entry without an ip element does.
    return mTunnelList.value(id);
}

bool KNetworkTunnel::isConnected() const
{
    return mCnx->isConnected();
}

int KNetworkTunnel::messagesToWrite() const
{
    return mCnx->messagesToWrite();
}

void KNetworkTunnel::send(const KCnxMsgOut *message)
{
    mCnx->send(message, 0);
}

KNetworkServer *KNetworkTunnel::server() const
{
    if (mServerOverride)
        return mServerOverride;
    return mNetwork ? mNetwork->server() : nullptr;
}

void KNetworkTunnel::setState(int state)
{
    if (state == mState)
        return;
    mState = state;
    emit stateChanged();
}

void KNetworkTunnel::start()
{
    // Both the network's opened signal and the retry timer lead here, so a link that is up or
    // being made is left alone. An empty relay address ends the attempt without scheduling
    // another.
    if (mCnx->state() != KSocket::Unconnected)
        return;
    const QString relay = mNetwork ? mNetwork->myRelayIp() : QString();
    if (relay.isEmpty())
        return;
    // Under test nothing may leave this computer, whatever relay a fixture names.
    if (QStandardPaths::isTestModeEnabled() && !QHostAddress(relay).isLoopback()) {
        qCWarning(lcNetwork) << "test mode: no tunnel to a relay beyond this computer";
        return;
    }
    setState(Connecting);
    mCnx->connectToHost(relay, portSetting());
}

void KNetworkTunnel::on_mTimerRetry_timeout()
{
    start();
}

void KNetworkTunnel::on_mTimerStillAlive_timeout()
{
    // While messages still wait to go out, a StillAlive would only lengthen the queue.
    if (mCnx->messagesToWrite() > 0)
        return;
    KCnxMsgOut out;
    out << quint16(StillAlive);
    send(&out);
}

void KNetworkTunnel::onHelloTimeout()
{
    if (mCnx->isConnected()) {
        qCInfo(lcNetwork) << "tunnel server did not answer, closing the tunnel";
        mCnx->disconnectFromHost();
    } else {
        mCnx->abort();
    }
}

void KNetworkTunnel::onCnxStateChanged()
{
    switch (mCnx->state()) {
    case KSocket::Connected: {
        KCnxMsgOut out;
        // The casts fix the widths streamed, a 16-bit code and a 32-bit id, whatever types the
        // enum and myId have.
        out << quint16(Hello) << qint32(mNetwork ? mNetwork->myId() : 0)
            << (mNetwork ? mNetwork->sessionId() : QString()).toLatin1();
        send(&out);
        mTimerHello.start(timeouts().helloMs);
        break;
    }
    case KSocket::Unconnected: onLost(); break;
    // In the states between, no answer to Hello can be expected, so its time limit must not run
    // on.
    default: mTimerHello.stop(); break;
    }
}

void KNetworkTunnel::onLost()
{
    mTimerHello.stop();
    setState(Unconnected);
    // Aborting a channel may lead to its removal from mChannels, so the loop walks a copy.
    const QList<KTunnelSocket *> channels = mChannels.values();
    for (KTunnelSocket *channel : channels)
        channel->abort();
    // With the network closed, a loss is neither counted nor retried; the next opened signal
    // starts the tunnel again.
    if (!mNetwork || !mNetwork->isOpened())
        return;
    mTimerStillAlive.stop();
    // Only TunnelAccepted resets this count, so a relay that takes the connection but never
    // accepts the Hello reaches the limit as well.
    ++mFailures;
    if (mFailures >= MaxFailures) {
        qCWarning(lcNetwork) << "tunnel lost" << mFailures << "times in a row, closing the network";
        // Posted: closing the network deletes this tunnel, and we are inside a signal
        // of its connection.
        const QPointer<KNetwork> network(mNetwork);
        QMetaObject::invokeMethod(
            mNetwork,
            [network] {
                if (!network || !network->isOpened())
                    return;
                // Told first, so that a hidden sign-in dialog made now sees the failure
                // and signs in again by itself.
                emit network->tunnelLostForGood();
                network->abort(EServerCommandError::DOES_NOT_RESPOND);
            },
            Qt::QueuedConnection);
        return;
    }
    mTimerRetry.start(timeouts().retryMs);
}

void KNetworkTunnel::on_mCnx_readyRead()
{
    mTimerHello.stop();
    // Handling a message can end in the deletion of this tunnel, so the pointer is tested before
    // mCnx is touched again.
    const QPointer<KNetworkTunnel> alive(this);
    while (alive && mCnx->messagesAvailable() > 0) {
        std::unique_ptr<KCnxMsgIn> message(mCnx->read());
        if (message)
            handle(*message);
    }
}

void KNetworkTunnel::handle(KCnxMsgIn &message)
{
    quint16 code = 0;
    message >> code;
    switch (code) {
    case TunnelAccepted:
        setState(Accepted);
        mTimerStillAlive.start(timeouts().stillAliveMs);
        mFailures = 0;
        // Notices may have been missed while the tunnel was down.
        if (mNetwork && mNetwork->updater())
            mNetwork->updater()->addAllToUpdate();
        return;
    case UpdateUser: {
        qint32 id = 0;
        message >> id;
        KNetworkUpdate *updater = mNetwork ? mNetwork->updater() : nullptr;
        if (message.isBad() || !updater)
            return;
        // An id of zero or less means everything: 0 asks for a full update, 7 only for user 7.
        if (id <= 0)
            updater->addAllFromOutside();
        else
            updater->addObjectFromOutside(KObject::USER, id);
        return;
    }
    case NewChannel: {
        qint32 id = 0;
        message >> id;
        if (message.isBad())
            return;
        // Our relay adds who opens the channel; a relay that does not leaves only padding.
        qint32 caller = 0;
        // The caller is read only if four bytes are left. With three left, reading would turn the
        // message bad, so the caller stays 0 and the channel is opened all the same.
        if (message.payload().size() - message.position() >= qsizetype(sizeof caller))
            message >> caller;
        newChannel(id, message.isBad() ? 0 : caller);
        return;
    }
    case ChannelOpened:
    case ChannelWritten:
    case CloseChannel:
    case ChannelDataIn: {
        qint32 id = 0;
        message >> id;
        // A channel that is already gone yields null, so late messages for it are dropped.
        KTunnelSocket *channel = mChannels.value(id);
        if (message.isBad() || !channel)
            return;
        if (code == ChannelOpened) {
            channel->onOpened();
        } else if (code == ChannelWritten) {
            channel->onWritten();
        } else if (code == CloseChannel) {
            channel->onClosed();
        } else {
            QByteArray bytes;
            message >> bytes;
            // Data that cannot be read whole is dropped rather than passed on in part.
            if (!message.isBad())
                channel->onData(bytes);
        }
        return;
    }
    default: return;
    }
}

// The sign of the channel number picks the service: -5 becomes an HTTP connection for the media
// server, 5 a peer connection, and 0 counts as a peer too. The socket is registered before the
// receiver is known, so each branch without a receiver has to dispose of it.
void KNetworkTunnel::newChannel(int channelId, qint32 callerId)
{
    KNetworkServer *server = this->server();
    KTunnelSocket *socket = createSocket(channelId, true);
    // Set before the hand-over, so that the receiver finds the caller from the start.
    socket->setCallerId(callerId);
    if (channelId < 0) {
        auto *http = new KCnxHttp(socket);
        KMediaService *media = server ? server->mediaServer() : nullptr;
        if (!media) {
            delete http;
            return;
        }
        media->serveTunnelClient(http);
        return;
    }
    if (!server) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    server->createPeerClient(socket);
}

KTunnelSocket *KNetworkTunnel::createSocket(int channelId, bool accepted)
{
    // The relay may use a number again while its old socket still exists. The old one is aborted
    // before the new one takes over the map entry; otherwise two live sockets would share one
    // channel number.
    if (KTunnelSocket *old = mChannels.value(channelId))
        old->abort();
    auto *socket = new KTunnelSocket(channelId, accepted, this);
    connect(socket, &QObject::destroyed, this, &KNetworkTunnel::onSocketDestroyed);
    mChannels.insert(channelId, socket);
    return socket;
}

// When destroyed is emitted, the KTunnelSocket part of the object is already gone, so the pointer
// serves only for comparing addresses and must not be cast back or used. That is also why the map
// is searched by value instead of asking the socket for its number.
void KNetworkTunnel::onSocketDestroyed(QObject *socket)
{
    // Only the entry that still names this very channel: a newer one may hold the id.
    for (auto it = mChannels.begin(); it != mChannels.end(); ++it) {
        if (it.value() == socket) {
            mChannels.erase(it);
            return;
        }
    }
}
