#pragma once
#include "network/wire/kblowfish.h"
#include "network/wire/kcipherlane.h"
#include "network/wire/kcnx.h"

#include <QByteArray>
#include <QList>

class KCnxMsgIn;
class KCnxMsgOut;

// A message connection between two clients: length-prefixed frames, padded and
// enciphered, two send queues and a paced list of received messages.
class KCnxVpn : public KCnx
{
    Q_OBJECT
public:
    // A body this long or longer is never sent.
    static constexpr int MaxBody = 65000;
    // A send queue this long means the peer no longer reads: the connection is dropped.
    static constexpr int MaxQueued = 2048;
    // With this many messages waiting, reading stops until the consumer takes one.
    static constexpr int MaxWaiting = 1024;
    // Frames queued together go to the socket in one write of at most this many bytes
    // (or one frame, when that alone is longer); the next write waits until the socket
    // has sent it, so a normal message still overtakes waiting background ones soon.
    static constexpr int MaxWriteBytes = 64 * 1024;
    // Under a key, bodies of at least this many bytes are deciphered on a worker thread
    // while this one hands on the messages before them (and every body behind one of
    // those takes the same way, so the order stays).
    static constexpr int LaneBody = 4096;
    // Bytes at most on their way through the decipher lane; reading waits beyond that.
    static constexpr int MaxDeciphering = 256 * 1024;
    // Under a key, while the socket still sends a write, up to this many further writes
    // of normal messages are gathered and enciphered on a worker thread. Thumbnails are
    // only taken when the socket is free and nothing waits ahead, so a normal message
    // still overtakes them at the next write.
    static constexpr int MaxAhead = 2;

    KCnxVpn(const QString &key, KSocket *socket, QObject *parent = nullptr);
    ~KCnxVpn() override;

    void send(const KCnxMsgOut *message, int background);
    KCnxMsgIn *read();
    // Closes gracefully once the frames already taken for writing (readyWrite() told of
    // them) and the writes gathered ahead are in the socket too.
    void disconnectFromHost() override;
    int messagesAvailable() const { return int(mReceived.size()); }
    int messagesToWrite() const { return int(mNormalQueue.size() + mBackgroundQueue.size()); }

signals:
    void readyRead();
    void readyWrite();

public slots:
    void onDisconnected();

protected:
    void readBytes() override;
    void writeBytes() override;
    // Bodies on their way through the decipher lane and whole frames still in the
    // socket are handed on, as they would have been had the stream stayed.
    void finishReading() override;

private:
    QByteArray encodeNextFrame();
    // The next queued body as a whole frame (length, padded enciphered body) at the end
    // of mOutgoing.
    void appendNextFrame();
    // Takes the body the next frame carries (the normal queue first); enciphered tells
    // whether it was already padded and enciphered ahead.
    QByteArray takeNextBody(bool *enciphered);
    // While the socket still sends the last write: the bodies the next write will take,
    // padded and enciphered where they wait. Each body is enciphered on its own, so the
    // bytes and the order in which the queues are taken stay as they are.
    void prepareNextWrite();
    // The next queued body as a whole frame at the end of `into`, padded but not
    // enciphered unless it already was; the stretch still to encipher joins `stretches`.
    // Returns that stretch's length (0 when there is none).
    qsizetype appendNextFrameForLane(QByteArray &into, QList<KCipherLane::Stretch> &stretches);
    // While the socket sends: the next writes of normal messages, gathered and handed
    // to the encipher lane.
    void gatherAhead();
    void scheduleGatherAhead();
    // The writes the encipher lane has done, in their places among those gathered.
    void takeEnciphered();
    // The whole frames the socket holds, each handed on or gathered for the decipher lane.
    void readFrames();
    // Whether the next body goes the decipher lane's way too, so the order stays.
    bool toLane() const { return mDecipherLane.pending() > 0 || !mBatch.isEmpty(); }
    void decodeFrame();
    // The bodies the decipher lane has done, handed on in their order.
    void takeDeciphered();
    void scheduleRead();
    void scheduleAbort();

    bool mWriteScheduled = false;
    bool mReadScheduled = false;
    // Reading stopped because enough messages waited; taking one starts it again.
    bool mReadWaits = false;
    bool mAbortScheduled = false;
    QByteArray mPartial;
    int mExpected = 0;
    QList<QByteArray> mBackgroundQueue;
    QList<QByteArray> mNormalQueue;
    // How many bodies at the head of each queue are already padded and enciphered.
    int mBackgroundReady = 0;
    int mNormalReady = 0;
    QList<KCnxMsgIn *> mReceived;
    // The last body handed to a message: once that message is gone the array is ours
    // alone again, and the next body of about its size is deciphered into it.
    QByteArray mLastBody;
    // Shared with the socket while it sends it; filled again once the socket let it go.
    QByteArray mOutgoing;
    KBlowFish mCipher;
    KCipherLane mDecipherLane{false};
    KCipherLane mEncipherLane{true};
    // Writes gathered ahead, in their order; each leaves once ready (enciphered).
    struct Ahead
    {
        QByteArray bytes;
        bool ready = false;
    };
    QList<Ahead> mAhead;
    bool mGatherScheduled = false;
    // A graceful close asked for while writes still waited ahead, or while frames were
    // being taken into a write: those leave first, nothing queued after them does.
    bool mCloseWhenWritten = false;
    // Frames are being taken into a write (readyWrite() may be emitted meanwhile).
    bool mTaking = false;
    // Bodies of this read gathered for the decipher lane, handed over when it ends.
    QList<QByteArray> mBatch;
    // Bytes handed to the decipher lane (or gathered for it) and not back yet.
    qsizetype mDeciphering = 0;
    // Set while finishReading() runs: every body is deciphered here.
    bool mReadingHere = false;
};
