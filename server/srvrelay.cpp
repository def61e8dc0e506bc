/*
 * Joins users' tunnels to one another, and HTTP callers to a user's tunnel, over one listening
 * port. The first two bytes of a connection decide its kind. A tunnel must say Hello first, and
 * its frames then go from readFrames() to handle(); an HTTP caller's lines go through readLines().
 * Both paths end in deliver() on the connection at the far end of the channel. While that receiver
 * has too much unsent, confirmations and HTTP reading wait, and onBytesWritten() resumes them.
 * SrvRelay keeps the accepted tunnels by user id and the set of connections not yet destroyed.
 */
#include "srvrelay.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

namespace {

enum : quint16 {
    Hello = 0xF000,
    NewChannel = 0xF001,
    ChannelOpened = 0xF002,
    ChannelWritten = 0xF003,
    CloseChannel = 0xF004,
    // Has no case in handle(): like any other frame of an accepted tunnel, it serves by restarting
    // the idle timer.
    StillAlive = 0xF007,
    Accepted = 0xF008,
    OpenChannel = 0xF100,
    ChannelDataOut = 0xF101,
    ChannelDataIn = 0xF102,
};

// Fields of one received body; a field past the end reads as zero and marks it bad.
struct Reader
{
    // A reference, so the body must outlive the reader.
    const QByteArray &body;
    qsizetype pos = 0;
    bool bad = false;

    template <typename T> T number()
    {
        // Once bad, later reads give zero too, so a caller can read all its fields and test the
        // flag once at the end.
        if (bad || pos + qsizetype(sizeof(T)) > body.size()) {
            bad = true;
            return T(0);
        }
        const T value = qFromLittleEndian<T>(body.constData() + pos);
        pos += sizeof(T);
        return value;
    }
    QByteArray bytes()
    {
        const quint16 size = number<quint16>();
        // The size comes from the frame itself and is held against what is left of the body before
        // anything is copied.
        if (bad || pos + size > body.size()) {
            bad = true;
            return QByteArray();
        }
        const QByteArray value = body.mid(pos, size);
        pos += size;
        return value;
    }
};

// Builds one body: a code and little-endian fields.
struct Writer
{
    QByteArray body;
    explicit Writer(quint16 code) { add<quint16>(code); }
    // The type sets the field's width on the wire, which is why callers name it: add<qint32>(0)
    // writes four bytes.
    template <typename T> Writer &add(T value)
    {
        char raw[sizeof(T)];
        qToLittleEndian(value, raw);
        body.append(raw, sizeof(T));
        return *this;
    }
    Writer &bytes(const QByteArray &value)
    {
        // A value over 65535 bytes would wrap here, but the body is then too long for a frame and
        // send() turns it down.
        add<quint16>(quint16(value.size()));
        body.append(value);
        return *this;
    }
};

} // namespace

// One connection to the relay: a client's tunnel or an HTTP caller.
class SrvRelayConnection : public QObject
{
public:
    enum EKind {
        Unknown,
        Tunnel,
        Http
    };

    // The far side of a channel: the connection there and the id it uses for the same channel,
    // which may differ from ours. The pointer turns null when that connection is destroyed.
    struct TEnd
    {
        QPointer<SrvRelayConnection> other;
        qint32 otherId = 0;
    };

    SrvRelayConnection(SrvRelay *relay, QTcpSocket *socket)
        : QObject(relay)
        , mRelay(relay)
        , mSocket(socket)
    {
        // The socket starts as a child of the server, which listen() deletes when called again;
        // owned here, it lives on.
        mSocket->setParent(this);
        // What is not read stays with the caller's TCP stack, not in our memory.
        mSocket->setReadBufferSize(SrvRelay::readBufferBytes);
        // Frames are passed on whole as they come: a short one must not wait for the
        // receiver's delayed acknowledgement of the last.
        mSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        mTimer.setSingleShot(true);
        connect(&mTimer, &QTimer::timeout, this, [this] { close(); });
        // One timer serves twice: it first limits the wait for a hello or a first HTTP line, and
        // is later restarted with the idle timeout.
        mTimer.start(mRelay->helloTimeoutMs);
        connect(mSocket, &QTcpSocket::readyRead, this, &SrvRelayConnection::onReadyRead);
        connect(mSocket, &QTcpSocket::bytesWritten, this, &SrvRelayConnection::onBytesWritten);
        connect(mSocket, &QTcpSocket::disconnected, this, [this] { close(); });
    }

    // The socket is a child and dies after this class's own members, so its last signals must not
    // reach them.
    ~SrvRelayConnection() override { mSocket->disconnect(this); }

    // Gracefully, unless the caller does not read: then what waits for it goes at once.
    void close(bool abort = false)
    {
        if (mClosed)
            return;
        // Set before the other ends are told, because they may call back into this connection.
        mClosed = true;
        mTimer.stop();
        // The table is emptied before the loop: an HTTP caller told of the end closes and calls
        // channelGone() here, which then finds nothing to remove and sends nothing.
        const auto channels = mChannels;
        mChannels.clear();
        for (auto it = channels.cbegin(); it != channels.cend(); ++it)
            endOther(it.value());
        if (mKind == Http && mTarget)
            mTarget->channelGone(mChannelId, true);
        mRelay->forget(this);
        // From here the socket's signals no longer reach our handlers; the one connected below
        // only deletes this object once the last bytes are out.
        mSocket->disconnect(this);
        if (abort)
            mSocket->abort();
        if (mSocket->state() == QAbstractSocket::ConnectedState) {
            connect(mSocket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
            mSocket->disconnectFromHost();
            if (mSocket->state() != QAbstractSocket::UnconnectedState) {
                // The last bytes get a few seconds to go, not for ever.
                QTimer::singleShot(5000, mSocket, &QTcpSocket::abort);
                return;
            }
        }
        // Deferred, since close() is often reached from inside this object's own methods, which go
        // on to test mClosed.
        deleteLater();
    }

    // False when the message does not fit a frame: a length is never wrapped.
    bool send(const Writer &writer)
    {
        if (mClosed)
            return true;
        QByteArray body = writer.body;
        // Bodies are padded with zeros to a multiple of 8: 10 bytes get 6 more, and the outer
        // remainder keeps 16 from getting another 8.
        body.append((8 - body.size() % 8) % 8, '\0');
        if (body.size() + 2 > 0xFFFF)
            return false;
        char length[2];
        // The length counts its own two bytes: a bare Accepted is 2 bytes, padded to 8, and is
        // sent with length 10.
        qToLittleEndian(quint16(body.size() + 2), length);
        mSocket->write(length, 2);
        mSocket->write(body);
        holdOrClose();
        return true;
    }

    // Data for one of this connection's channels, from the channel's other end. False
    // when the channel cannot carry it: more than one frame holds, or the sender wrote
    // again before its last write was confirmed.
    bool deliver(qint32 channelId, const QByteArray &data, SrvRelayConnection *from, qint32 fromId)
    {
        if (mClosed)
            return true;
        // A sender still listed in mOwed has written without waiting for its ChannelWritten; the
        // false makes handle() end the channel.
        if (from && owes(from, fromId))
            return false;
        if (mKind == Tunnel) {
            // Negative ids belong to HTTP callers, whose data gets a second length inside the
            // field: "GET / HTTP/1.1" is 14 characters, so the inner length is 16 with the line
            // end.
            if (channelId < 0) {
                // Lines of an HTTP caller: length, the line, its line end.
                QByteArray line(2, '\0');
                qToLittleEndian(quint16(data.size() + 2), line.data());
                line += data + "\r\n";
                if (!send(Writer(ChannelDataIn).add<qint32>(channelId).bytes(line)))
                    return false;
            } else {
                if (data.size() > SrvRelay::maxChannelData
                    || !send(Writer(ChannelDataIn).add<qint32>(channelId).bytes(data)))
                    return false;
            }
        } else if (mKind == Http) {
            mSocket->write(data);
            holdOrClose();
        }
        // HTTP callers pass no sender, as they are held back in readLines() instead. If the write
        // has just closed this connection, the sender was already told the channel is gone.
        if (!from || mClosed)
            return true;
        // The sender writes again when confirmed: confirmations wait while this receiver
        // is behind, which keeps what the relay holds for it bounded.
        if (!isBehind())
            from->send(Writer(ChannelWritten).add<qint32>(fromId));
        else
            mOwed.append({QPointer<SrvRelayConnection>(from), fromId});
        return true;
    }

    bool isBehind() const { return mSocket->bytesToWrite() > SrvRelay::highWater; }

    // An HTTP caller waits for this receiver to catch up before more of its lines are read.
    void waitForMe(SrvRelayConnection *caller)
    {
        // Listed once however often it asks, so it is woken once.
        if (!mWaiting.contains(caller))
            mWaiting.append(QPointer<SrvRelayConnection>(caller));
    }

    // Counts bytes waiting to go out, bytes the socket has read but we have not taken, and the
    // frames not yet handled in mBuffer.
    qint64 heldBytes() const { return mSocket->bytesToWrite() + mSocket->bytesAvailable() + mBuffer.size(); }

    // The other end of one of this connection's channels has gone.
    void channelGone(qint32 channelId, bool tell)
    {
        // An HTTP caller has a single channel, so losing it ends the whole connection.
        if (mKind == Http) {
            if (channelId == mChannelId)
                close();
            return;
        }
        // A channel already removed is not announced again, which stops two ends from telling each
        // other in turn.
        if (mChannels.remove(channelId) && tell)
            send(Writer(CloseChannel).add<qint32>(channelId).add<qint32>(0));
    }

    EKind mKind = Unknown;
    qint32 mUserId = 0;
    QByteArray mSid;
    bool mAccepted = false;
    // Keyed by this side's channel id: the called user's id for channels it opened, an id from
    // mNextIncoming for those opened to it, a negative id for HTTP callers.
    QHash<qint32, TEnd> mChannels;
    qint32 mNextIncoming = SrvRelay::firstIncomingId;

private:
    void endOther(const TEnd &end)
    {
        if (end.other)
            end.other->channelGone(end.otherId, true);
    }

    bool owes(SrvRelayConnection *from, qint32 fromId) const
    {
        for (const auto &pair : mOwed)
            if (pair.first == from && pair.second == fromId)
                return true;
        return false;
    }

    // A receiver that lets this much pile up does not read.
    void holdOrClose()
    {
        // May close this connection in the middle of send() or deliver(), so code after those
        // calls must not take it to be still open.
        if (mSocket->bytesToWrite() > SrvRelay::maxHeldBytes)
            close(true);
    }

    void onBytesWritten()
    {
        if (isBehind())
            return;
        // The list is taken over and cleared first; whatever is owed from now on waits for the
        // next drain.
        const auto owed = mOwed;
        mOwed.clear();
        for (const auto &pair : owed) {
            // A channel ended in the meantime gets no confirmation.
            if (pair.first && pair.first->mChannels.contains(pair.second))
                pair.first->send(Writer(ChannelWritten).add<qint32>(pair.second));
        }
        const auto waiting = mWaiting;
        mWaiting.clear();
        for (const auto &caller : waiting) {
            // Resumed through the event loop, not from inside this handler. The caller may be
            // destroyed before its turn, hence the second test; if this receiver is behind again,
            // readLines() puts it back on the list.
            if (caller)
                QMetaObject::invokeMethod(
                    caller.data(),
                    [caller] {
                        if (caller)
                            caller->onReadyRead();
                    },
                    Qt::QueuedConnection);
        }
    }

    void onReadyRead()
    {
        if (mClosed)
            return;
        if (mKind == Unknown) {
            if (mSocket->bytesAvailable() < 2)
                return;
            const QByteArray head = mSocket->peek(2);
            const quint16 selector = qFromLittleEndian<quint16>(head.constData());
            // Read as little-endian, "GE" of a GET is 0x4547 and so HTTP. A tunnel's first two
            // bytes are a frame length, so its first frame must be shorter than 0x2000 (8192)
            // bytes.
            mKind = selector >= 0x2000 ? Http : Tunnel;
        }
        if (mKind == Tunnel)
            readFrames();
        else
            readLines();
    }

    void readFrames()
    {
        while (!mClosed) {
            // At most one frame's worth is held beyond what the socket keeps.
            if (mBuffer.size() < 0x10000 + 2 && mSocket->bytesAvailable() > 0)
                mBuffer += mSocket->read(0x10000 + 2 - mBuffer.size());
            if (mBuffer.size() < 2)
                return;
            const quint16 total = qFromLittleEndian<quint16>(mBuffer.constData());
            // A length must cover its own two bytes; a 0 would take nothing off the buffer and the
            // loop would never end.
            if (total < 2) {
                close();
                return;
            }
            if (mBuffer.size() < total) {
                // The buffer can hold more than the longest frame, so an unfinished one always
                // leaves room for the next read to add to it.
                if (mSocket->bytesAvailable() > 0)
                    continue;
                return;
            }
            const QByteArray body = mBuffer.mid(2, total - 2);
            mBuffer.remove(0, total);
            handle(body);
            // Frames before acceptance do not extend the hello timeout. The accepted hello itself
            // passes here and switches to the idle timeout.
            if (mAccepted && !mClosed)
                mTimer.start(mRelay->idleTimeoutMs);
        }
    }

    void handle(const QByteArray &body)
    {
        Reader in{body};
        const quint16 code = in.number<quint16>();
        // Before acceptance only a whole Hello is let through. Afterwards another Hello falls to
        // the default case and changes nothing.
        if (!mAccepted) {
            if (code != Hello) {
                close();
                return;
            }
            const qint32 id = in.number<qint32>();
            const QByteArray sid = in.bytes();
            if (in.bad) {
                close();
                return;
            }
            mRelay->helloFrom(this, id, sid);
            return;
        }
        switch (code) {
        case OpenChannel: {
            const qint32 id = in.number<qint32>();
            // These two fields are not used, but a frame too short to hold them is ignored.
            in.bytes();
            in.number<qint32>();
            if (!in.bad)
                openChannel(id);
            return;
        }
        case ChannelDataOut: {
            const qint32 id = in.number<qint32>();
            // Data for an HTTP caller carries one more 16-bit number ahead of its bytes; it is
            // read only to step over it.
            if (id < 0)
                in.number<quint16>();
            const QByteArray data = in.bytes();
            const auto it = mChannels.constFind(id);
            if (in.bad || it == mChannels.cend() || !it->other)
                return;
            // A copy, because deliver() can close connections and change mChannels, which would
            // leave the iterator invalid.
            const TEnd end = *it;
            if (end.other->deliver(end.otherId, data, this, id))
                return;
            // What the channel cannot carry ends it at both ends, rather than being cut
            // into pieces the far end would take for whole frames.
            if (mChannels.remove(id)) {
                endOther(end);
                send(Writer(CloseChannel).add<qint32>(id).add<qint32>(0));
            }
            return;
        }
        case CloseChannel: {
            const qint32 id = in.number<qint32>();
            if (in.bad)
                return;
            // An unknown id yields an empty end, which endOther() ignores. The client that asked
            // for the close gets no answer.
            const TEnd end = mChannels.take(id);
            endOther(end);
            return;
        }
        default:
            // Still-alive and anything unknown.
            return;
        }
    }

    void openChannel(qint32 id)
    {
        // The called user's id is also the channel id on the caller's side, so opening it again
        // first ends the channel now under that id.
        if (const auto old = mChannels.constFind(id); old != mChannels.cend()) {
            const TEnd end = *old;
            mChannels.remove(id);
            endOther(end);
        }
        SrvRelayConnection *target = mRelay->client(id);
        // The target must be another connected user, both ends need room for one more channel, and
        // the check, if one is set, must agree. Any refusal looks the same to the caller:
        // CloseChannel for the id it asked for.
        const bool allowed = target && target != this && target->mAccepted
            && mChannels.size() < SrvRelay::maxChannelsPerClient
            && target->mChannels.size() < SrvRelay::maxChannelsPerClient
            && (!mRelay->mChannelCheck || mRelay->mChannelCheck(mUserId, id));
        if (!allowed) {
            send(Writer(CloseChannel).add<qint32>(id).add<qint32>(0));
            return;
        }
        qint32 theirs = target->mNextIncoming;
        // Ids still in use are stepped over, so a long-lived channel is not overwritten.
        while (target->mChannels.contains(theirs))
            ++theirs;
        target->mNextIncoming = theirs + 1 > 0 ? theirs + 1 : SrvRelay::firstIncomingId;
        // The two entries mirror each other. If user 7 calls user 9 and gets id N there, 9 holds N
        // -> (7's tunnel, 9) and 7 holds 9 -> (9's tunnel, N).
        target->mChannels.insert(theirs, TEnd{QPointer<SrvRelayConnection>(this), id});
        mChannels.insert(id, TEnd{QPointer<SrvRelayConnection>(target), theirs});
        // The callee learns who calls: a greeting over this channel must name that user.
        target->send(Writer(NewChannel).add<qint32>(theirs).add<qint32>(mUserId));
        send(Writer(ChannelOpened).add<qint32>(id));
    }

    void readLines()
    {
        while (!mClosed && mSocket->canReadLine()) {
            if (mTarget && mTarget->isBehind()) {
                // Back-pressure: the rest stays in the caller's socket until the client
                // has taken what it was sent.
                mTarget->waitForMe(this);
                return;
            }
            const QByteArray raw = mSocket->readLine(SrvRelay::maxLineBytes + 2);
            // canReadLine() saw a line end, so its absence here means the line is longer than the
            // limit.
            if (!raw.endsWith('\n')) {
                close();
                return;
            }
            // Only whole lines restart the timer; a caller sending bytes without a line end runs
            // into the timeout.
            mTimer.start(mRelay->idleTimeoutMs);
            QByteArray line = raw;
            while (line.endsWith('\n') || line.endsWith('\r'))
                line.chop(1);
            if (mExpectRequestLine) {
                if (!startRequest(line))
                    return;
            } else if (line.isEmpty()) {
                // A blank line ends the request, and what follows on the connection is read as a
                // new request line. The blank line itself is still delivered below.
                mExpectRequestLine = true;
                mLines = 0;
            } else if (++mLines > SrvRelay::maxHttpLines) {
                close();
                return;
            }
            if (mTarget)
                mTarget->deliver(mChannelId, line, nullptr, 0);
        }
        // No line end yet, and already more bytes than a line may have.
        if (!mClosed && mSocket->bytesAvailable() > SrvRelay::maxLineBytes)
            close();
    }

    // "METHOD /<user id>/rest VERSION": the caller is joined to that user's tunnel and
    // the line goes on without the id.
    bool startRequest(QByteArray &line)
    {
        // The line is changed in place for readLines() to deliver: "GET /42/info HTTP/1.1" goes to
        // user 42 as "GET /info HTTP/1.1", and "/42?x=1" becomes "/?x=1".
        const QList<QByteArray> words = line.split(' ');
        const QByteArray target = words.value(1);
        qsizetype end = 1;
        while (end < target.size() && target.at(end) >= '0' && target.at(end) <= '9')
            ++end;
        bool ok = false;
        const qint32 id = target.startsWith('/') ? target.mid(1, end - 1).toInt(&ok) : 0;
        // Also catches an id with no digits or one too large for 32 bits, as toInt() fails on
        // both.
        if (!ok || words.size() != 3) {
            refuse("400 Bad Request");
            return false;
        }
        QByteArray rest = target.mid(end);
        if (rest.isEmpty() || rest.startsWith('?'))
            rest.prepend('/');
        line = words.at(0) + ' ' + rest + ' ' + words.at(2);
        mExpectRequestLine = false;
        mLines = 0;
        // Later requests on a kept connection reuse its channel, so they must name the same user.
        if (mTarget) {
            if (mTarget->mUserId == id)
                return true;
            refuse("400 Bad Request");
            return false;
        }
        SrvRelayConnection *client = mRelay->client(id);
        if (!client || !client->mAccepted || client->mChannels.size() >= SrvRelay::maxChannelsPerClient) {
            refuse("404 Not Found");
            return false;
        }
        mTarget = client;
        mChannelId = mRelay->nextHttpId();
        // Both sides use the same negative id here. The caller keeps no table of its own, only
        // mTarget and mChannelId.
        client->mChannels.insert(mChannelId, TEnd{QPointer<SrvRelayConnection>(this), mChannelId});
        client->send(Writer(NewChannel).add<qint32>(mChannelId));
        return true;
    }

    void refuse(const char *status)
    {
        mSocket->write(QByteArray("HTTP/1.1 ") + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        // A graceful close, so the status line just written still gets its chance to go out.
        close();
    }

    SrvRelay *mRelay;
    QTcpSocket *mSocket;
    QTimer mTimer;
    QByteArray mBuffer;
    bool mClosed = false;
    // Senders with their own channel ids whose last write here is still unconfirmed because this
    // connection was behind.
    QList<QPair<QPointer<SrvRelayConnection>, qint32>> mOwed;
    QList<QPointer<SrvRelayConnection>> mWaiting;
    // HTTP caller: the client it reaches and the channel id there.
    QPointer<SrvRelayConnection> mTarget;
    qint32 mChannelId = 0;
    bool mExpectRequestLine = true;
    int mLines = 0;
};

SrvRelay::SrvRelay(QObject *parent)
    : QObject(parent)
    , mRecheck(new QTimer(this))
{
    connect(mRecheck, &QTimer::timeout, this, [this] { recheck(); });
}

SrvRelay::~SrvRelay() = default;

bool SrvRelay::listen(const QHostAddress &address, quint16 port)
{
    delete mServer;
    mServer = new QTcpServer(this);
    mServer->setMaxPendingConnections(maxConnections);
    connect(mServer, &QTcpServer::pendingConnectionAvailable, this, &SrvRelay::onNewConnection);
    mRecheck->start(recheckMs);
    return mServer->listen(address, port);
}

void SrvRelay::recheck(qint32 user)
{
    if (!mHelloCheck)
        return;
    // A copy, since close() takes the client out of mClients through forget(). The pointers stay
    // valid because connections are deleted later, not at once.
    const QList<SrvRelayConnection *> clients = mClients.values();
    for (SrvRelayConnection *client : clients) {
        // User 0 stands for all clients; any other value limits the check to that user's tunnel.
        if ((user == 0 || client->mUserId == user) && !mHelloCheck(client->mUserId, client->mSid))
            client->close();
    }
}

qint64 SrvRelay::heldBytes() const
{
    qint64 total = 0;
    for (const SrvRelayConnection *connection : mAll)
        total += connection->heldBytes();
    return total;
}

quint16 SrvRelay::port() const
{
    return mServer ? mServer->serverPort() : 0;
}

QString SrvRelay::errorString() const
{
    return mServer ? mServer->errorString() : QString();
}

void SrvRelay::onNewConnection()
{
    while (QTcpSocket *socket = mServer->nextPendingConnection()) {
        // Connections still sending their last bytes count too, as they leave mAll only when
        // destroyed.
        if (mAll.size() >= maxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto *connection = new SrvRelayConnection(this, socket);
        mAll.insert(connection);
        // The pointer serves only as a key: by the time this signal comes, the derived object is
        // already gone.
        connect(connection, &QObject::destroyed, this, [this, connection] { mAll.remove(connection); });
    }
}

void SrvRelay::helloFrom(SrvRelayConnection *connection, qint32 id, const QByteArray &sid)
{
    if (id <= 0 || sid.isEmpty() || (mHelloCheck && !mHelloCheck(id, sid))) {
        connection->close();
        return;
    }
    // A new hello under the same id replaces the older tunnel.
    if (SrvRelayConnection *old = mClients.value(id); old && old != connection)
        old->close();
    connection->mUserId = id;
    connection->mSid = sid;
    connection->mAccepted = true;
    mClients.insert(id, connection);
    connection->send(Writer(Accepted));
}

void SrvRelay::forget(SrvRelayConnection *connection)
{
    // The entry must still point to this connection; a tunnel that was replaced must not remove
    // its successor.
    if (connection->mAccepted && mClients.value(connection->mUserId) == connection)
        mClients.remove(connection->mUserId);
}

qint32 SrvRelay::nextHttpId()
{
    const qint32 id = mNextHttpId;
    // Counts down through negative numbers, apart from user ids, which are positive; after
    // -0x3FFFFFFF it goes back to -1.
    mNextHttpId = id > -0x3FFFFFFF ? id - 1 : -1;
    return id;
}
