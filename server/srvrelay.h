#pragma once
#include <QHash>
#include <QHostAddress>
#include <QObject>

#include <functional>

class QTcpServer;
class QTcpSocket;
class SrvRelayConnection;

// The stand-in relay (tunnel server). Clients keep one connection to it, say hello with
// their user id and session id, and are accepted. A client opens a channel to another
// connected client by that client's user id; HTTP callers reach a client with the path
// "/<user id>/..." and arrive there as channels with negative ids. Everything a caller
// sends is bounded in size, count and time.
//
// Tunnel messages are frames: u16 total length (little-endian, field included), then the
// body padded with zero bytes to a multiple of 8, without cipher; each body starts with
// a u16 code.
class SrvRelay : public QObject
{
    Q_OBJECT
public:
    // Whether a hello (user id, session id) may be accepted.
    using HelloCheck = std::function<bool(qint32 id, const QByteArray &sid)>;
    // Whether the first user may open a channel to the second.
    using ChannelCheck = std::function<bool(qint32 from, qint32 to)>;

    explicit SrvRelay(QObject *parent = nullptr);
    ~SrvRelay() override;

    bool listen(const QHostAddress &address, quint16 port);
    quint16 port() const;
    QString errorString() const;

    void setHelloCheck(HelloCheck check) { mHelloCheck = std::move(check); }
    void setChannelCheck(ChannelCheck check) { mChannelCheck = std::move(check); }

    // Limits; tests may shorten the times.
    static constexpr int maxConnections = 256;
    static constexpr int maxChannelsPerClient = 256;
    static constexpr int maxLineBytes = 8192;
    static constexpr int maxHttpLines = 100;
    // Bytes waiting to go out to one receiver before the senders' writes stop being
    // confirmed.
    static constexpr qint64 highWater = 256 * 1024;
    int helloTimeoutMs = 30000;
    int idleTimeoutMs = 600000;

    // First channel id handed to a client for a peer calling it: far above user ids, so
    // it never meets the ids of the channels the client opens itself.
    static constexpr qint32 firstIncomingId = 0x40000000;

private:
    friend class SrvRelayConnection;

    void onNewConnection();
    void helloFrom(SrvRelayConnection *connection, qint32 id, const QByteArray &sid);
    void forget(SrvRelayConnection *connection);
    SrvRelayConnection *client(qint32 id) const { return mClients.value(id); }
    qint32 nextHttpId();

    QTcpServer *mServer = nullptr;
    QHash<qint32, SrvRelayConnection *> mClients;
    int mConnections = 0;
    qint32 mNextHttpId = -1;
    HelloCheck mHelloCheck;
    ChannelCheck mChannelCheck;
};
