#include "network/wire/ktcpsocket.h"

#include <QHostAddress>
#include <QTcpSocket>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/socket.h>
#endif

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

qintptr KTcpSocket::descriptor() const
{
    return mSocket->socketDescriptor();
}

qint64 KTcpSocket::write(const char *data, qint64 size)
{
    return mSocket->write(data, size);
}

qint64 KTcpSocket::write(const QByteArray &data)
{
    return mSocket->write(data);
}

qint64 KTcpSocket::writeNow(const QByteArray &data)
{
#ifdef Q_OS_UNIX
    // Straight to the system while Qt holds nothing back, which would go first: Qt's own
    // write waits for the socket to be reported writable, a pass of the event loop and two
    // wake-ups of it for every write.
    if (!data.isEmpty() && mSocket->state() == QAbstractSocket::ConnectedState && mSocket->bytesToWrite() == 0) {
        const int fd = int(mSocket->socketDescriptor());
        ssize_t sent = -1;
        do
            sent = ::send(fd, data.constData(), size_t(data.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        while (sent < 0 && errno == EINTR);
        if (sent == data.size())
            return sent;
        // What the system did not take waits in Qt's buffer; an error is left for Qt to
        // meet and report as it reports its own.
        if (sent > 0)
            return sent + mSocket->write(data.constData() + sent, data.size() - sent);
    }
#endif
    return mSocket->write(data);
}
