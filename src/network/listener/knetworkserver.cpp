#include "network/listener/knetworkserver.h"

#include "core/klog.h"
#include "network/listener/kmediaservice.h"
#include "network/listener/kadminserver.h"
#include "network/wire/kcnxvpn.h"
#include "network/knetwork.h"
#include "network/listener/knetworkserverclient.h"
#include "network/wire/ktcpsocket.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {
const char kSelectorTimerProperty[] = "tl_selectorTimer";
}

KNetworkServer::KNetworkServer(KNetwork *network)
    : QObject(network)
    , mNetwork(network)
    , mServer(new QTcpServer(this))
    , mAcceptRetry(new QTimer(this))
{
    connect(mServer, &QTcpServer::newConnection, this, &KNetworkServer::onNewConnection);
    connect(mServer, &QTcpServer::acceptError, this, &KNetworkServer::onAcceptError);
    mAcceptRetry->setSingleShot(true);
    connect(mAcceptRetry, &QTimer::timeout, this, [this] {
        if (mServer->isListening())
            mServer->resumeAccepting();
    });
}

KNetworkServer::~KNetworkServer()
{
    close();
}

TListenerTimeouts &KNetworkServer::timeouts()
{
    static TListenerTimeouts values;
    return values;
}

bool KNetworkServer::isListening() const
{
    return mServer->isListening();
}

quint16 KNetworkServer::serverPort() const
{
    return mServer->serverPort();
}

void KNetworkServer::listen(quint16 port)
{
    if (mServer->isListening())
        return;
    // IPv4 only: callers are told apart and checked by their IPv4 address text.
    // A burst of callers waits in the system's queue rather than being dropped and
    // retried a second later.
    mServer->setListenBacklogSize(ListenBacklog);
    if (!mServer->listen(QHostAddress::AnyIPv4, port)) {
        qCWarning(lcNetwork) << "cannot listen on port" << port << mServer->errorString();
        return;
    }
    mAdminServer = std::make_unique<KAdminServer>(this);
    mMediaServer = mNetwork ? mNetwork->createMediaService(this) : nullptr;
    mRefused = 0;
    // The token proves to the command server that it reached us; it is drawn from the
    // system's generator so that nobody can guess it from the start time.
    const QByteArray number = QByteArray::number(QRandomGenerator::system()->generate64());
    mAuthToken = tokenFromDigest(QCryptographicHash::hash(number, QCryptographicHash::Md5));
}

void KNetworkServer::close()
{
    if (!mServer->isListening())
        return;
    mServer->close();
    mAcceptRetry->stop();
    mAdminServer.reset();
    delete mMediaServer;
    mMediaServer = nullptr;
}

QString KNetworkServer::tokenFromDigest(const QByteArray &digest)
{
    QString token;
    for (char byte : digest)
        token += QString::number(static_cast<uchar>(byte), 16);
    return token;
}

int KNetworkServer::unprovenCount()
{
    mUnproven.removeAll(QPointer<QObject>());
    return int(mUnproven.size());
}

void KNetworkServer::track(QObject *caller)
{
    if (unprovenCount() >= MaxUnproven)
        moveOnWaiting();
    if (unprovenCount() >= MaxUnproven && pushOutOldest())
        ++mRefused;
    mUnproven.append(QPointer<QObject>(caller));
}

void KNetworkServer::moveOnWaiting()
{
    // In a burst, callers are accepted one after another before any of them is read: one
    // whose selector (or whole request) already waits in the system goes on now instead
    // of being pushed out by the silent ones accepted after it.
    const QList<QPointer<QObject>> callers = mUnproven;
    for (const QPointer<QObject> &caller : callers) {
        auto *socket = qobject_cast<QTcpSocket *>(caller.data());
        if (!socket || !socket->property(kSelectorTimerProperty).isValid())
            continue; // handed over already (the admin channel)
        if (socket->bytesAvailable() < 2)
            socket->waitForReadyRead(0); // reads what waits, without waiting; readyRead dispatches
        if (caller && socket->bytesAvailable() >= 2)
            dispatch(socket);
    }
}

bool KNetworkServer::pushOutOldest()
{
    while (!mUnproven.isEmpty()) {
        const QPointer<QObject> oldest = mUnproven.takeFirst();
        if (!oldest)
            continue;
        if (auto *socket = qobject_cast<QTcpSocket *>(oldest.data()))
            socket->abort(); // its owner deletes it on disconnected
        else
            oldest->deleteLater();
        return true;
    }
    return false;
}

void KNetworkServer::onAcceptError()
{
    // Out of descriptors: the listening socket stays readable, so accepting pauses (no
    // busy loop) and comes back after a while; an unproven caller makes room meanwhile.
    mServer->pauseAccepting();
    ++mRefused;
    qCWarning(lcNetwork) << "cannot accept a caller:" << mServer->errorString();
    pushOutOldest();
    mAcceptRetry->start(timeouts().acceptRetryMs);
}

void KNetworkServer::onNewConnection()
{
    while (QTcpSocket *socket = mServer->nextPendingConnection()) {
        track(socket);
        connect(socket, &QTcpSocket::disconnected, this, &KNetworkServer::onSocketDisconnected);
        connect(socket, &QTcpSocket::readyRead, this, &KNetworkServer::onSocketReadyRead);
        // A caller that never sends its two bytes is not kept for ever.
        auto *timer = new QTimer(socket);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, socket, [socket] { socket->abort(); });
        timer->start(timeouts().selectorMs);
        socket->setProperty(kSelectorTimerProperty, QVariant::fromValue<QObject *>(timer));
        if (socket->bytesAvailable() >= 2)
            QMetaObject::invokeMethod(
                this, [this, socket] { dispatch(socket); }, Qt::QueuedConnection);
    }
}

void KNetworkServer::onSocketReadyRead()
{
    if (auto *socket = qobject_cast<QTcpSocket *>(sender()))
        dispatch(socket);
}

void KNetworkServer::onSocketDisconnected()
{
    if (QObject *socket = sender())
        socket->deleteLater();
}

void KNetworkServer::dispatch(QTcpSocket *socket)
{
    if (socket->bytesAvailable() < 2)
        return;
    // A queued dispatch may find the socket already handed over.
    if (!disconnect(socket, &QTcpSocket::readyRead, this, &KNetworkServer::onSocketReadyRead))
        return;
    disconnect(socket, nullptr, this, nullptr);
    delete socket->property(kSelectorTimerProperty).value<QObject *>();
    socket->setProperty(kSelectorTimerProperty, QVariant());

    const QByteArray head = socket->peek(2);
    const quint16 selector = quint16(uchar(head.at(0))) | quint16(uchar(head.at(1))) << 8;
    const bool opened = mNetwork && mNetwork->isOpened();

    if (selector == 0) {
        if (mAdminServer) {
            // Still tracked: the admin channel proves nothing.
            mAdminServer->addClient(socket);
            return;
        }
    } else if (selector >= 0x2000) {
        if (opened && mMediaServer) {
            mUnproven.removeAll(QPointer<QObject>(socket));
            mMediaServer->serveClient(socket);
            return;
        }
    } else if (opened) {
        // The greeting's wait is tracked in its stead.
        mUnproven.removeAll(QPointer<QObject>(socket));
        createPeerClient(new KTcpSocket(socket));
        return;
    }
    closeGracefully(socket);
}

void KNetworkServer::createPeerClient(KSocket *socket)
{
    if (!mNetwork || !mNetwork->me()) {
        // Without my own key nothing the caller says could be read.
        socket->abort();
        socket->deleteLater();
        return;
    }
    auto *connection = new KCnxVpn(mNetwork->myKey(), socket);
    track(new KNetworkServerClient(this, connection));
}

void KNetworkServer::closeGracefully(QTcpSocket *socket)
{
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->disconnectFromHost();
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
}
