#pragma once
#include "network/wire/kblowfish.h"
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

    KCnxVpn(const QString &key, KSocket *socket, QObject *parent = nullptr);
    ~KCnxVpn() override;

    void send(const KCnxMsgOut *message, int background);
    KCnxMsgIn *read();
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
    void decodeFrame();
    void scheduleRead();
    void scheduleAbort();

    bool mWriteScheduled = false;
    bool mReadScheduled = false;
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
};
