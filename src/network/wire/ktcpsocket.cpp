#include "network/wire/ktcpsocket.h"

#include <QHostAddress>
#include <QTcpSocket>

KTcpSocket::KTcpSocket(QTcpSocket *socket, QObject *parent)
    : KSocket(parent)
{
    adopt(socket);
    if (state() == Connected)
        QMetaObject::invokeMethod(this, &KTcpSocket::emitFirst, Qt::QueuedConnection);
}

KTcpSocket::~KTcpSocket()
{
    release();
}

void KTcpSocket::adopt(QTcpSocket *socket)
{
    mSocket = socket;
    mSocket->setParent(nullptr);
    // Kept on every socket, the fresh one after abort() too: what the reader leaves
    // unread stays in the system's buffers and pushes back on the peer.
    mSocket->setReadBufferSize(ReadBufferSize);
    connect(mSocket, &QAbstractSocket::stateChanged, this, &KTcpSocket::on_stateChanged);
    connect(mSocket, &QIODevice::readyRead, this, &KSocket::readyRead);
    connect(mSocket, &QIODevice::bytesWritten, this, &KSocket::bytesWritten);
    on_stateChanged(mSocket->state());
}

void KTcpSocket::release()
{
    if (!mSocket)
        return;
    mSocket->disconnect(this);
    mSocket->abort();
    // Deferred: we may be inside one of the socket's own signals.
    mSocket->deleteLater();
    mSocket = nullptr;
}

void KTcpSocket::emitFirst()
{
    if (state() != Connected)
        return;
    emit readyRead();
    emit bytesWritten(0);
}

void KTcpSocket::on_stateChanged(QAbstractSocket::SocketState s)
{
    switch (s) {
    case QAbstractSocket::HostLookupState:
    case QAbstractSocket::ConnectingState: setState(Connecting); break;
    case QAbstractSocket::ConnectedState:
        // Every writer over this socket gathers what it has into one write, so nothing is
        // gained by holding a small one back until the last is acknowledged: a short
        // answer would wait for the receiver's delayed acknowledgement.
        mSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        setState(Connected);
        break;
    case QAbstractSocket::ClosingState: setState(Closing); break;
    default: setState(Unconnected); break;
    }
}

void KTcpSocket::connectToHost(const QString &host, quint16 port)
{
    mSocket->connectToHost(host, port, QIODevice::ReadWrite);
}

void KTcpSocket::disconnectFromHost()
{
    mSocket->disconnectFromHost();
}

void KTcpSocket::abort()
{
    release();
    adopt(new QTcpSocket);
}

QString KTcpSocket::peerAddress() const
{
    return mSocket->peerAddress().toString();
}

qint64 KTcpSocket::bytesAvailable() const
{
    return mSocket->bytesAvailable();
}

qint64 KTcpSocket::bytesToWrite() const
{
    return mSocket->bytesToWrite();
}

bool KTcpSocket::canReadLine() const
{
    return mSocket->canReadLine();
}

QByteArray KTcpSocket::readLine()
{
    return mSocket->readLine();
}

qint64 KTcpSocket::read(char *data, qint64 maxSize)
{
    return mSocket->read(data, maxSize);
}

qint64 KTcpSocket::write(const char *data, qint64 size)
{
    return mSocket->write(data, size);
}

qint64 KTcpSocket::write(const QByteArray &data)
{
    return mSocket->write(data);
}
