#include "network/listener/kadminserverclient.h"

#include "network/listener/kadminserver.h"
#include "network/listener/knetworkserver.h"

#include <QTcpSocket>
#include <QTimer>

KAdminServerClient::KAdminServerClient(KAdminServer *server, QTcpSocket *socket)
    : QObject(server)
    , mServer(server)
    , mSocket(socket)
    , mIdle(new QTimer(this))
{
    mSocket->setParent(this);
    connect(mSocket, &QTcpSocket::readyRead, this, &KAdminServerClient::on_mSocket_readyRead);
    connect(mSocket, &QTcpSocket::disconnected, this, &QObject::deleteLater);

    // A connection that stops talking must not hold its socket for ever.
    mIdle->setSingleShot(true);
    mIdle->setInterval(KNetworkServer::timeouts().adminIdleMs);
    connect(mIdle, &QTimer::timeout, this, &KAdminServerClient::end);
    mIdle->start();
    // Busy or not, an admin connection is short: the central server asks and goes.
    auto *lifetime = new QTimer(this);
    lifetime->setSingleShot(true);
    connect(lifetime, &QTimer::timeout, this, &KAdminServerClient::end);
    lifetime->start(KNetworkServer::timeouts().adminLifetimeMs);

    mSocket->read(2);
    if (mSocket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &KAdminServerClient::on_mSocket_readyRead, Qt::QueuedConnection);
    if (mSocket->state() == QAbstractSocket::UnconnectedState)
        deleteLater();
}

KAdminServerClient::~KAdminServerClient() = default;

void KAdminServerClient::end()
{
    if (mEnded)
        return;
    mEnded = true;
    mIdle->stop();
    mSocket->disconnectFromHost();
    if (mSocket->state() == QAbstractSocket::UnconnectedState)
        deleteLater();
    else
        QTimer::singleShot(KNetworkServer::timeouts().adminIdleMs, mSocket, &QTcpSocket::abort);
}

void KAdminServerClient::on_mSocket_readyRead()
{
    if (mEnded)
        return;
    mIdle->start();
    while (mSocket->canReadLine()) {
        const QByteArray raw = mSocket->readLine(maxLineLength + 2);
        if (!raw.endsWith('\n')) {
            mEnded = true;
            mSocket->abort();
            deleteLater();
            return;
        }
        const QByteArray line = raw.trimmed();
        if (line == "END") {
            mEnded = true;
            mSocket->disconnectFromHost();
            if (mSocket->state() == QAbstractSocket::UnconnectedState)
                deleteLater();
            return;
        }
        // A caller that does not read its replies is not given an ever longer queue of them.
        if (mSocket->bytesToWrite() > maxLineLength * 16) {
            mEnded = true;
            mSocket->abort();
            deleteLater();
            return;
        }
        mSocket->write(mServer->execute(line) ? QByteArrayLiteral("OK") : QByteArrayLiteral("ERROR"));
    }
    // A line that never ends is not buffered without limit.
    if (mSocket->bytesAvailable() > maxLineLength) {
        mEnded = true;
        mSocket->abort();
        deleteLater();
    }
}
