#pragma once
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSet>

#include <functional>

class QTcpServer;
class QTcpSocket;
class QTimer;
class SrvRelayConnection;

// The stand-in relay (tunnel server). Clients keep one connection to it, say hello with
// their user id and session id, and are accepted. A client opens a channel to another
// connected client by that client's user id; the client called is told who calls (the
// caller's user id after the channel id of its new-channel message, which an older
// client passes over). HTTP callers reach a client with the path "/<user id>/..." and
// arrive there as channels with negative ids. Everything a caller sends is bounded in
// size, count, time and in what the relay holds for it.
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
    // confirmed and HTTP callers stop being read.
    static constexpr qint64 highWater = 256 * 1024;
    // A receiver this far behind does not read: its connection is closed.
    static constexpr qint64 maxHeldBytes = 4 * 1024 * 1024;
    // What the relay takes from one socket before it has handled it.
    static constexpr qint64 readBufferBytes = 64 * 1024;
    // Most data bytes that one channel-data message to a client can carry: the frame's
    // 16-bit length must hold them with the code, channel id, field length and padding
    // (2 + 65528 = 65530; one byte more pads to 65536 + 2).
    static constexpr int maxChannelData = 65520;
    int helloTimeoutMs = 30000;
    int idleTimeoutMs = 600000;
    // How often every tunnel's session is checked again (a suspension made by another
    // process reaches the relay this way).
    int recheckMs = 2000;

    // Checks the sessions of the user's tunnel (0: every tunnel) again and closes a
    // tunnel whose session has ended.
    void recheck(qint32 user = 0);
    // Bytes held for callers: what waits to be written to them and what was read from
    // them and not yet handled.
    qint64 heldBytes() const;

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
    QTimer *mRecheck = nullptr;
    QHash<qint32, SrvRelayConnection *> mClients;
    QSet<SrvRelayConnection *> mAll;
    qint32 mNextHttpId = -1;
    HelloCheck mHelloCheck;
    ChannelCheck mChannelCheck;
};
