#include "network/wire/kcnxvpn.h"

#include "core/klog.h"
#include "network/wire/kcnxmsgin.h"
#include "network/wire/kcnxmsgout.h"
#include "network/wire/ksocket.h"

#include <QPointer>
#include <QtEndian>

#include <cstring>
#include <utility>

KCnxVpn::KCnxVpn(const QString &key, KSocket *socket, QObject *parent)
    : KCnx(socket, parent)
{
    connect(this, &KCnx::disconnected, this, &KCnxVpn::onDisconnected);
    mCipher.setKey(key);
    mDecipherLane.setCipher(mCipher);
    mEncipherLane.setCipher(mCipher);
    connect(&mDecipherLane, &KCipherLane::done, this, &KCnxVpn::takeDeciphered);
    connect(&mEncipherLane, &KCipherLane::done, this, &KCnxVpn::takeEnciphered);
}

KCnxVpn::~KCnxVpn()
{
    onDisconnected();
}

void KCnxVpn::onDisconnected()
{
    mBackgroundQueue.clear();
    mNormalQueue.clear();
    mBackgroundReady = 0;
    mNormalReady = 0;
    qDeleteAll(mReceived);
    mReceived.clear();
    mPartial.clear();
    mLastBody.clear();
    mOutgoing.clear();
    mExpected = 0;
    mDecipherLane.clear();
    mBatch.clear();
    mDeciphering = 0;
    mEncipherLane.clear();
    mAhead.clear();
    mCloseWhenWritten = false;
    mTaking = false;
    mWriteScheduled = false;
    mReadScheduled = false;
    mReadWaits = false;
}

void KCnxVpn::send(const KCnxMsgOut *message, int background)
{
    if (!isConnected() || message->body().size() >= MaxBody)
        return;
    QList<QByteArray> &queue = background == 1 ? mBackgroundQueue : mNormalQueue;
    // Once the abort is on its way nothing more is queued, so no sender can grow the
    // queue while it waits; nor once a close waits for the frames already taken.
    if (mAbortScheduled || mCloseWhenWritten)
        return;
    queue.append(message->body());
    if (mNormalQueue.size() >= MaxQueued || mBackgroundQueue.size() >= MaxQueued) {
        qCWarning(lcNetwork) << "send queue full, dropping the connection";
        scheduleAbort();
        return;
    }
    if (!mWriteScheduled) {
        mWriteScheduled = true;
        QMetaObject::invokeMethod(this, &KCnx::writeBytesIfConnected, Qt::QueuedConnection);
    }
}

KCnxMsgIn *KCnxVpn::read()
{
    if (mReceived.isEmpty())
        return nullptr;
    KCnxMsgIn *message = mReceived.takeFirst();
    // Only reading that stopped for the waiting messages needs a new start: a pass of
    // the event loop for every message taken would cost more than the message.
    if (mReadWaits) {
        mReadWaits = false;
        scheduleRead();
    }
    return message;
}

void KCnxVpn::disconnectFromHost()
{
    // Asked from readyWrite() the frames just taken are not in the socket yet: they go
    // first, and the socket sends what it holds before it closes.
    if ((mTaking || !mAhead.isEmpty()) && isConnected()) {
        mCloseWhenWritten = true;
        return;
    }
    KCnx::disconnectFromHost();
}

void KCnxVpn::scheduleRead()
{
    if (mReadScheduled)
        return;
    mReadScheduled = true;
    QMetaObject::invokeMethod(this, &KCnx::readBytesIfConnected, Qt::QueuedConnection);
}

void KCnxVpn::scheduleAbort()
{
    if (mAbortScheduled)
        return;
    mAbortScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            mAbortScheduled = false;
            abort();
        },
        Qt::QueuedConnection);
}

QByteArray KCnxVpn::takeNextBody(bool *enciphered)
{
    const bool normal = !mNormalQueue.isEmpty();
    int &ready = normal ? mNormalReady : mBackgroundReady;
    *enciphered = ready > 0;
    if (*enciphered)
        --ready;
    return (normal ? mNormalQueue : mBackgroundQueue).takeFirst();
}

QByteArray KCnxVpn::encodeNextFrame()
{
    bool enciphered = false;
    QByteArray body = takeNextBody(&enciphered);
    if (enciphered)
        return body;
    const qsizetype padding = (8 - body.size() % 8) % 8;
    body.append(padding, '\0');
    mCipher.encrypt(body);
    return body;
}

void KCnxVpn::appendNextFrame()
{
    bool enciphered = false;
    const QByteArray body = takeNextBody(&enciphered);
    // Padded and enciphered straight into the write: one pass over the body per frame.
    const qsizetype padded = (body.size() + 7) / 8 * 8;
    const qsizetype at = mOutgoing.size();
    mOutgoing.resize(at + 2 + padded);
    char *frame = mOutgoing.data() + at;
    qToLittleEndian(quint16(padded + 2), frame);
    if (enciphered) {
        std::memcpy(frame + 2, body.constData(), size_t(body.size()));
        return;
    }
    const qsizetype whole = body.size() / 8 * 8;
    mCipher.encrypt(body.constData(), frame + 2, whole);
    if (whole == padded)
        return;
    char *last = frame + 2 + whole;
    std::memcpy(last, body.constData() + whole, size_t(body.size() - whole));
    std::memset(last + body.size() - whole, 0, size_t(padded - body.size()));
    mCipher.encrypt(last, 8);
}

void KCnxVpn::prepareNextWrite()
{
    qsizetype budget = MaxWriteBytes;
    const auto prepare = [this, &budget](QList<QByteArray> &queue, int &ready) {
        for (int i = 0; i < ready && budget > 0; ++i)
            budget -= queue.at(i).size();
        while (ready < queue.size() && budget > 0) {
            QByteArray &body = queue[ready];
            body.append((8 - body.size() % 8) % 8, '\0');
            mCipher.encrypt(body);
            budget -= body.size();
            ++ready;
        }
    };
    // The order the next write takes them in: the normal queue first.
    prepare(mNormalQueue, mNormalReady);
    prepare(mBackgroundQueue, mBackgroundReady);
}

void KCnxVpn::writeBytes()
{
    mWriteScheduled = false;
    // Writes gathered ahead leave first, in their order, each once it is enciphered.
    if (!mAhead.isEmpty()) {
        if (mSocket->bytesToWrite() == 0 && mAhead.first().ready) {
            mSocket->write(mAhead.takeFirst().bytes);
            if (mAhead.isEmpty() && mCloseWhenWritten) {
                mCloseWhenWritten = false;
                KCnx::disconnectFromHost();
                return;
            }
        }
        scheduleGatherAhead();
        return;
    }
    if (mNormalQueue.isEmpty() && mBackgroundQueue.isEmpty())
        return;
    // One write at a time in the socket: the queues hold the backlog, so a normal
    // message overtakes waiting background ones at the next write. Meanwhile the next
    // writes of normal messages are gathered and enciphered on a worker thread, or else
    // the cipher works ahead here, so the next write is ready the moment the socket has
    // sent this one.
    if (mSocket->bytesToWrite() > 0) {
        gatherAhead();
        if (mAhead.isEmpty())
            prepareNextWrite();
        return;
    }
    // Tunnel channels put the length back in front of each body themselves, so each body
    // is a write of its own there.
    const bool tunnel = mSocket->inherits("KTunnelSocket");
    const QPointer<KCnxVpn> alive(this);
    mOutgoing.resize(0);
    qsizetype tunnelBytes = 0;
    mTaking = true;
    for (;;) {
        if (mNormalQueue.isEmpty() && mBackgroundQueue.isEmpty()) {
            // The frame just taken was the last one queued. readyWrite() tells that the
            // queues were emptied, not that the socket sent the bytes: what its receivers
            // send now (a sender that keeps one block queued sends the next) goes into
            // this same write while it has room, so such a stream does not pay a socket
            // write and a pass of the event loop for every frame.
            emit readyWrite();
            if (!alive)
                return;
            if (!isConnected()) {
                mTaking = false;
                return;
            }
            if (mCloseWhenWritten || (mNormalQueue.isEmpty() && mBackgroundQueue.isEmpty()))
                break;
        }
        const QList<QByteArray> &queue = !mNormalQueue.isEmpty() ? mNormalQueue : mBackgroundQueue;
        // Each body counts with its length field, written or not, so that even empty
        // bodies fill a write.
        const qsizetype next = (queue.first().size() + 7) / 8 * 8 + 2;
        const qsizetype written = tunnel ? tunnelBytes : mOutgoing.size();
        if (written > 0 && written + next > MaxWriteBytes)
            break;
        if (tunnel) {
            const QByteArray body = encodeNextFrame();
            mSocket->write(body.constData(), body.size());
            tunnelBytes += body.size() + 2;
            if (!alive)
                return;
            if (!isConnected()) {
                mTaking = false;
                return;
            }
        } else {
            appendNextFrame();
        }
    }
    mTaking = false;
    // Handed over as the array: the socket keeps it until it is sent rather than copying
    // it, and lets it go before it asks for the next write.
    if (!tunnel) {
        // Nothing waits behind this write: it goes to the system at once.
        if (mNormalQueue.isEmpty() && mBackgroundQueue.isEmpty())
            mSocket->writeNow(mOutgoing);
        else
            mSocket->write(mOutgoing);
        // Not now: the senders woken by readyWrite() filled this write; the next one is
        // gathered once the event loop has run. Nothing to gather, or a write already
        // on its way (which gathers while the socket sends): no pass of the loop.
        if (!mNormalQueue.isEmpty() && !mWriteScheduled && !mCloseWhenWritten)
            scheduleGatherAhead();
    }
    if (mCloseWhenWritten && mAhead.isEmpty()) {
        mCloseWhenWritten = false;
        KCnx::disconnectFromHost();
    }
}

qsizetype KCnxVpn::appendNextFrameForLane(QByteArray &into, QList<KCipherLane::Stretch> &stretches)
{
    bool enciphered = false;
    const QByteArray body = takeNextBody(&enciphered);
    const qsizetype padded = (body.size() + 7) / 8 * 8;
    const qsizetype at = into.size();
    into.resize(at + 2 + padded);
    char *frame = into.data() + at;
    qToLittleEndian(quint16(padded + 2), frame);
    std::memcpy(frame + 2, body.constData(), size_t(body.size()));
    std::memset(frame + 2 + body.size(), 0, size_t(padded - body.size()));
    if (enciphered)
        return 0;
    stretches.append({at + 2, padded});
    return padded;
}

void KCnxVpn::scheduleGatherAhead()
{
    if (mGatherScheduled || !mCipher.isOn())
        return;
    mGatherScheduled = true;
    QMetaObject::invokeMethod(
        &mEncipherLane, [this] { gatherAhead(); }, Qt::QueuedConnection);
}

void KCnxVpn::gatherAhead()
{
    mGatherScheduled = false;
    if (!isConnected() || !mCipher.isOn() || mCloseWhenWritten || mSocket->inherits("KTunnelSocket"))
        return;
    const QPointer<KCnxVpn> alive(this);
    while (mAhead.size() < MaxAhead && !mNormalQueue.isEmpty() && !mCloseWhenWritten) {
        QByteArray bytes;
        bytes.reserve(MaxWriteBytes + 8);
        QList<KCipherLane::Stretch> stretches;
        qsizetype toCipher = 0;
        mTaking = true;
        for (;;) {
            if (mNormalQueue.isEmpty()) {
                // As in a write: the frame just taken was the last one queued, and what
                // its receivers send now joins this write while it has room.
                if (mBackgroundQueue.isEmpty()) {
                    emit readyWrite();
                    if (!alive)
                        return;
                    if (!isConnected()) {
                        mTaking = false;
                        return;
                    }
                }
                if (mCloseWhenWritten || mNormalQueue.isEmpty())
                    break;
            }
            const qsizetype next = (mNormalQueue.first().size() + 7) / 8 * 8 + 2;
            if (!bytes.isEmpty() && bytes.size() + next > MaxWriteBytes)
                break;
            toCipher += appendNextFrameForLane(bytes, stretches);
        }
        mTaking = false;
        if (toCipher >= LaneBody) {
            mAhead.append({QByteArray(), false});
            mEncipherLane.submit(std::move(bytes), std::move(stretches));
        } else {
            for (const KCipherLane::Stretch &stretch : std::as_const(stretches))
                mCipher.encrypt(bytes.data() + stretch.first, stretch.second);
            mAhead.append({std::move(bytes), true});
        }
    }
    if (!mAhead.isEmpty() && mAhead.first().ready && mSocket->bytesToWrite() == 0)
        writeBytes();
}

void KCnxVpn::takeEnciphered()
{
    QByteArray bytes;
    for (Ahead &ahead : mAhead) {
        if (ahead.ready)
            continue;
        if (!mEncipherLane.take(&bytes))
            break;
        ahead.bytes = std::move(bytes);
        ahead.ready = true;
    }
    if (isConnected())
        writeBytes();
}

void KCnxVpn::readBytes()
{
    const QPointer<KCnxVpn> alive(this);
    readFrames();
    // The bodies of one read go to the decipher lane together: one wake-up for all.
    if (alive && !mBatch.isEmpty())
        mDecipherLane.submitAll(std::exchange(mBatch, {}));
}

void KCnxVpn::readFrames()
{
    mReadScheduled = false;
    if (mReceived.size() + mDecipherLane.pending() + mBatch.size() >= MaxWaiting) {
        mReadWaits = true;
        return;
    }
    const QPointer<KCnxVpn> alive(this);
    while (mSocket->bytesAvailable() > 0) {
        if (mExpected != 0) {
            const qint64 want = qMin<qint64>(mExpected - mPartial.size(), mSocket->bytesAvailable());
            const qsizetype had = mPartial.size();
            mPartial.resize(had + want);
            const qint64 got = mSocket->read(mPartial.data() + had, want);
            mPartial.resize(had + qMax<qint64>(got, 0));
            if (got <= 0)
                return;
            if (mPartial.size() == mExpected) {
                mExpected = 0;
                const qsizetype size = mPartial.size();
                if (!mReadingHere && (toLane() || (mCipher.isOn() && size >= LaneBody && size % 8 == 0))) {
                    // The array goes with the body and becomes its message's.
                    mDeciphering += size;
                    mBatch.append(std::exchange(mPartial, QByteArray()));
                    stopTimeout();
                    continue;
                }
                decodeFrame();
                if (!alive || !isConnected())
                    return;
            }
        } else {
            // Enough is on its way through the lane: the rest waits in the socket.
            if (mDeciphering >= MaxDeciphering && !mReadingHere)
                return;
            if (mSocket->bytesAvailable() < 2)
                return;
            uchar length[2] = {0, 0};
            if (mSocket->read(reinterpret_cast<char *>(length), 2) != 2)
                return;
            const int total = qFromLittleEndian<quint16>(length);
            if (total < 2) {
                // No sender writes this; waiting for a negative body would stall the
                // stream for good.
                qCWarning(lcNetwork) << "frame length" << total << "from peer, dropping the connection";
                abort();
                return;
            }
            mExpected = total - 2;
            // Emptied, not freed: the next frame fills the same buffer. A body bound for
            // the lane takes the buffer with it, so one of its size is made at once.
            mPartial.resize(0);
            if (mCipher.isOn() && (mExpected >= LaneBody || toLane()))
                mPartial.reserve(mExpected);
        }
    }
}

void KCnxVpn::finishReading()
{
    if (!toLane() && mSocket->bytesAvailable() == 0)
        return;
    // A read that ends the stream may still hold bodies gathered for the lane.
    if (!mBatch.isEmpty())
        mDecipherLane.submitAll(std::exchange(mBatch, {}));
    const QPointer<KCnxVpn> alive(this);
    mDecipherLane.finishHere();
    takeDeciphered();
    if (!alive || !isConnected())
        return;
    mReadingHere = true;
    readBytes();
    if (alive)
        mReadingHere = false;
}

void KCnxVpn::takeDeciphered()
{
    const QPointer<KCnxVpn> alive(this);
    QByteArray body;
    while (isConnected() && mDecipherLane.take(&body)) {
        mDeciphering -= body.size();
        mReceived.append(new KCnxMsgIn(body));
        emit readyRead();
        if (!alive)
            return;
    }
    // Reading may have waited for the lane.
    if (isConnected())
        scheduleRead();
}

void KCnxVpn::decodeFrame()
{
    // Each body gets an array of its own, so the receive buffer keeps its capacity for
    // the next frame. (Handing a large body over in the buffer it arrived in was tried:
    // one thread carrying messages both ways then ran about a tenth slower, a fresh
    // buffer taken for every frame.) The array of the last body is taken again once its
    // message is gone: with three arrays of 64 KiB taken and freed a frame, the allocator
    // handed pages back to the system and faulted them in again in runs where the arrays
    // lay at the top of the heap. An array is never kept for a body under half its size,
    // so no message holds much more memory than its body.
    const qsizetype size = mPartial.size();
    if (!mLastBody.isDetached() || size > mLastBody.capacity() || size < mLastBody.capacity() / 2)
        mLastBody = QByteArray(size, Qt::Uninitialized);
    else
        mLastBody.resize(size);
    mCipher.decrypt(mPartial.constData(), mLastBody.data(), size);
    mPartial.resize(0);
    mReceived.append(new KCnxMsgIn(mLastBody));
    stopTimeout();
    emit readyRead();
}
