#include "network/relay/ktunnelsocket.h"

#include "core/klog.h"
#include "network/wire/kcnxmsgout.h"
#include "network/wire/kcnxvpn.h"
#include "network/relay/knetworktunnel.h"

#include <QtEndian>

KTunnelSocket::KTunnelSocket(int channelId, bool accepted, KNetworkTunnel *tunnel)
    : mTunnel(tunnel)
    , mChannelId(channelId)
{
    if (tunnel)
        connect(tunnel, &KNetworkTunnel::readyWrite, this, &KTunnelSocket::onTunnelReadyWrite);
    if (accepted)
        setState(Connected);
}

KTunnelSocket::~KTunnelSocket() = default;

void KTunnelSocket::connectToHost(const QString &host, quint16 port)
{
    setState(Connecting);
    if (mTunnel && mTunnel->isConnected()) {
        KCnxMsgOut out;
        out << quint16(KNetworkTunnel::OpenChannel) << qint32(mChannelId) << host.toLatin1() << qint32(port);
        mTunnel->send(&out);
        return;
    }
    // Failing later lets the caller finish its own call before it hears of it.
    QMetaObject::invokeMethod(this, &KTunnelSocket::abortFromConnectToHost, Qt::QueuedConnection);
}

void KTunnelSocket::abortFromConnectToHost()
{
    abort();
}

void KTunnelSocket::disconnectFromHost()
{
    if (state() == Connected)
        setState(Closing);
    abort();
}

void KTunnelSocket::abort()
{
    if (state() == Unconnected)
        return;
    if (mTunnel && mTunnel->isConnected()) {
        KCnxMsgOut out;
        out << quint16(KNetworkTunnel::CloseChannel) << qint32(mChannelId) << qint32(1);
        mTunnel->send(&out);
    }
    mUnacknowledged = 0;
    setState(Unconnected);
}

void KTunnelSocket::detach()
{
    if (mTunnel)
        mTunnel->disconnect(this);
    mTunnel = nullptr;
    mUnacknowledged = 0;
    setState(Unconnected);
}

qint64 KTunnelSocket::bytesToWrite() const
{
    if (mUnacknowledged != 0)
        return mUnacknowledged;
    return mTunnel ? mTunnel->messagesToWrite() : 0;
}

QByteArray KTunnelSocket::readLine()
{
    const qsizetype end = mBuffer.indexOf('\n');
    if (end < 0)
        return QByteArray();
    const QByteArray line = mBuffer.left(end + 1);
    mBuffer.remove(0, end + 1);
    return line;
}

qint64 KTunnelSocket::read(char *data, qint64 maxSize)
{
    const qint64 size = qMin<qint64>(qMax<qint64>(maxSize, 0), mBuffer.size());
    if (size == 0)
        return 0;
    memcpy(data, mBuffer.constData(), size_t(size));
    mBuffer.remove(0, size);
    return size;
}

qint64 KTunnelSocket::maxPeerWrite()
{
    return KCnxVpn::MaxBody - 1 - 8;
}

qint64 KTunnelSocket::write(const char *data, qint64 size)
{
    if (!mTunnel || !mTunnel->isConnected() || size < 0)
        return -1;
    // A peer frame body must travel whole: the far end puts the frame length back in
    // front of each piece it receives. HTTP output may be cut, and the caller writes
    // the rest when this piece is confirmed.
    if (!isHttp() && size > maxPeerWrite())
        return -1;
    if (isHttp() && size > MaxWrite)
        size = MaxWrite;
    const QByteArray bytes(data, size);
    KCnxMsgOut out;
    out << quint16(KNetworkTunnel::ChannelDataOut) << qint32(mChannelId);
    if (isHttp())
        out << quint16(size + 2);
    out << bytes;
    mTunnel->send(&out);
    mUnacknowledged += size;
    return size;
}

void KTunnelSocket::onOpened()
{
    if (state() == Connecting) {
        mUnacknowledged = 0;
        setState(Connected);
        return;
    }
    // The server opened a channel that is not waiting for it: close it again.
    if (mTunnel && mTunnel->isConnected()) {
        KCnxMsgOut out;
        out << quint16(KNetworkTunnel::CloseChannel) << qint32(mChannelId) << qint32(1);
        mTunnel->send(&out);
    }
}

void KTunnelSocket::onWritten()
{
    if (mUnacknowledged == 0)
        return;
    const qint64 written = mUnacknowledged;
    mUnacknowledged = 0;
    emit bytesWritten(written);
}

void KTunnelSocket::onClosed()
{
    if (state() == Unconnected)
        return;
    mUnacknowledged = 0;
    setState(Unconnected);
}

void KTunnelSocket::onData(const QByteArray &bytes)
{
    if (state() == Unconnected)
        return;
    QByteArray piece;
    if (!isHttp()) {
        // The length in front of each peer frame is left out on the way; put it back.
        if (bytes.size() > 0xFFFF - 2) {
            qCWarning(lcNetwork) << "tunnel channel" << mChannelId << "received an oversized frame, closing it";
            abort();
            return;
        }
        piece.resize(2);
        qToLittleEndian(quint16(bytes.size() + 2), piece.data());
        piece += bytes;
    } else {
        // One line of the HTTP caller: two leading bytes, the line, its CR LF.
        piece = bytes.mid(2, qMax<qsizetype>(bytes.size() - 4, 0));
        piece.append('\n');
    }
    if (mBuffer.size() + piece.size() > MaxBuffered) {
        qCWarning(lcNetwork) << "tunnel channel" << mChannelId << "is not read, closing it";
        abort();
        return;
    }
    mBuffer += piece;
    emit readyRead();
}

void KTunnelSocket::onTunnelReadyWrite()
{
    if (state() == Connected && mUnacknowledged == 0)
        emit bytesWritten(0);
}
