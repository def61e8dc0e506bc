#pragma once
#include "network/wire/ksocket.h"

#include <QPointer>

class KNetworkTunnel;

// One numbered channel inside the relay tunnel, seen by its connection as an ordinary
// byte stream. Channels to contacts carry the contact's user id; channels that the
// tunnel server opens carry its id: 0 or more for peers, negative for HTTP callers.
class KTunnelSocket : public KSocket
{
    Q_OBJECT
public:
    // Received bytes that nobody has read yet; a channel whose reader falls this far
    // behind is closed rather than left to grow.
    static constexpr qint64 MaxBuffered = 4 * 1024 * 1024;
    // Largest piece of HTTP output that one channel-data message carries.
    static constexpr qint64 MaxWrite = 64 * 1024 - 1024;
    // Largest peer frame body: with the message's code, channel id and length in front
    // it must stay under the tunnel connection's own limit.
    static qint64 maxPeerWrite();

    KTunnelSocket(int channelId, bool accepted, KNetworkTunnel *tunnel);
    ~KTunnelSocket() override;

    int channelId() const { return mChannelId; }
    // The user the relay says opened this channel; 0 when it did not say.
    qint32 callerId() const { return mCallerId; }
    void setCallerId(qint32 id) { mCallerId = id; }
    bool isHttp() const { return mChannelId < 0; }
    qint64 unacknowledged() const { return mUnacknowledged; }

    using KSocket::read;
    void connectToHost(const QString &host, quint16 port) override;
    void disconnectFromHost() override;
    void abort() override;
    QString peerAddress() const override { return QString(); }
    qint64 bytesAvailable() const override { return mBuffer.size(); }
    qint64 bytesToWrite() const override;
    bool canReadLine() const override { return mBuffer.contains('\n'); }
    QByteArray readLine() override;
    qint64 read(char *data, qint64 maxSize) override;
    qint64 write(const char *data, qint64 size) override;

    // What the tunnel passes on from the tunnel server.
    void onOpened();
    void onWritten();
    void onClosed();
    void onData(const QByteArray &bytes);
    // The tunnel is going away: the channel ends without a word to the server.
    void detach();

private slots:
    void abortFromConnectToHost();
    void onTunnelReadyWrite();

private:
    QPointer<KNetworkTunnel> mTunnel;
    int mChannelId;
    qint32 mCallerId = 0;
    QByteArray mBuffer;
    qint64 mUnacknowledged = 0;
};
