/*
 * Runs an upload as a small state machine on top of KTrafficItem. sendAccept announces the file
 * and enters Preparing; a range request then sets the position, opens the file and enters
 * Uploading. From there the connection's readyWrite calls sendNextDataBlock again and again, and
 * when the budget runs out the manager's one-second tick takes over to restart it. Sending the
 * last byte does not end the upload: it stays in Uploading until the downloader reports completion
 * or asks for another range.
 */
#include "transfers/ktrafficuploadabstract.h"

#include "network/wire/kcnxmsgin.h"
#include "network/wire/kcnxmsgout.h"
#include "platform/kfilename.h"
#include "transfers/knetworktraffic.h"
#include "transfers/ktrafficmessages.h"
#include "users/kuseraccepted.h"

KTrafficUploadAbstract::KTrafficUploadAbstract(bool userStarted, const QString &name, KUserAccepted *user,
                                               KNetworkTraffic *manager)
    : KTrafficItem(Upload, userStarted, name, user, manager)
{
    connect(this, &KTrafficItem::userConnected, this, &KTrafficUploadAbstract::onUserConnected);
    connect(this, &KTrafficItem::userDisconnected, this, &KTrafficUploadAbstract::onUserDisconnected);
}

KTrafficUploadAbstract::~KTrafficUploadAbstract() = default;

void KTrafficUploadAbstract::request(const QString &path, qint32 remoteId, const QString &password)
{
    Q_UNUSED(path);
    Q_UNUSED(remoteId);
    Q_UNUSED(password);
}

// Must come before any range request is served, because receiveRequestRange drops requests in
// states other than Preparing and Uploading.
void KTrafficUploadAbstract::sendAccept()
{
    if (user()) {
        KCnxMsgOut out(user());
        KTrafficMessages::writeAcceptFile(out, remoteId(), {id(), size(), date()});
        sendToUser(&out);
    }
    setState(Preparing);
}

void KTrafficUploadAbstract::onMessage(qint16 code, KCnxMsgIn *message)
{
    switch (code) {
    case TrafficRequestRange: receiveRequestRange(message); break;
    case TrafficCompleted: setState(Completed); break;
    default: KTrafficItem::onMessage(code, message); break;
    }
}

void KTrafficUploadAbstract::receiveRequestRange(KCnxMsgIn *message)
{
    // Uploading is allowed too: a repeated request moves the position while the file and the
    // connections stay as they are.
    if (state() != Preparing && state() != Uploading)
        return;
    TTrafficRequestRange range;
    if (!KTrafficMessages::readRequestRange(*message, &range))
        return;
    mPosition = range.offset;
    mDone = range.received;
    // Read from the file again: what was read ahead may be older than the request.
    mReadAhead.resize(0);
    if (state() != Uploading) {
        // Unbuffered: the file is read ahead here already.
        if (!mFile.isOpen() && !KFileName::openForReading(mFile, mLocalPath, QIODevice::Unbuffered)) {
            abort(ReadError);
            return;
        }
        if (user())
            connect(user(), &KUserAccepted::readyWrite, this, &KTrafficUploadAbstract::sendNextDataBlock,
                    Qt::UniqueConnection);
        setState(Uploading);
    }
    // No offset before the file's start is readable.
    if (mPosition < 0 || !mFile.seek(qMin(mPosition, mFile.size()))) {
        abort(ReadError);
        return;
    }
    // Sends the first block directly; later ones come from readyWrite or the tick. An offset past
    // the end got through the clamped seek above and is aborted in here.
    sendNextDataBlock();
}

void KTrafficUploadAbstract::sendNextDataBlock()
{
    if (state() != Uploading || mPosition == size())
        return;
    if (mPosition > size()) {
        abort(ReadError);
        return;
    }
    KNetworkTraffic *traffic = manager();
    // The smallest of three limits counts: with 1000 bytes left and blocks of 8192, n is 1000. The
    // budget may then cut it further.
    qint64 n = qMin(size() - mPosition, traffic ? traffic->uploadBlockSize() : qint64(8192));
    n = qMin<qint64>(n, KTrafficMessages::MaxBlockData);
    if (traffic)
        n = traffic->takeUploadBudget(n, user());
    // The flag lets startNewSecond tell a pump that ran dry from one still paced by readyWrite,
    // which a tick must not push along.
    if (n <= 0) {
        mWaitingForBudget = true;
        return;
    }
    // Where the block starts inside the read-ahead. With 262144 bytes read from offset 0 and
    // blocks of 8192, position 253952 still fits exactly; at 262144 the sum is 270336, so the next
    // stretch is read.
    const qint64 skip = mPosition - mReadAheadOffset;
    if (skip < 0 || skip + n > mReadAhead.size()) {
        // The next stretch of the file in one read; the blocks are cut from it.
        const qint64 want = qMax(n, qMin<qint64>(ReadAheadBytes, size() - mPosition));
        mReadAhead.resize(want);
        mReadAheadOffset = mPosition;
        const qint64 got =
            (mFile.pos() == mPosition || mFile.seek(mPosition)) ? mFile.read(mReadAhead.data(), want) : -1;
        mReadAhead.resize(qMax<qint64>(got, 0));
        // A read shorter than wanted is fine as long as it covers this block; less means the file
        // has shrunk or cannot be read.
        if (got < n) {
            abort(ReadError);
            return;
        }
    }
    TTrafficDataBlock block;
    block.offset = mPosition;
    // Not copied: the message takes the bytes from the read-ahead before this returns.
    block.data = QByteArray::fromRawData(mReadAhead.constData() + (mPosition - mReadAheadOffset), n);
    if (user()) {
        KCnxMsgOut out(user());
        KTrafficMessages::writeDataBlock(out, remoteId(), block);
        sendToUser(&out);
    }
    mPosition += n;
    mDone += n;
    addBytes(n);
}

void KTrafficUploadAbstract::startNewSecond()
{
    if (mWaitingForBudget && state() == Uploading) {
        // Cleared first, since sendNextDataBlock sets it again when the new second grants nothing.
        mWaitingForBudget = false;
        sendNextDataBlock();
    }
}

// Ties the tick, the open file and the read-ahead to the Uploading state, so every way out of it
// cleans up here. An override has to call this one.
void KTrafficUploadAbstract::onStateChanged(qint32 oldState)
{
    KNetworkTraffic *traffic = manager();
    if (state() == Uploading && oldState != Uploading) {
        if (traffic)
            connect(traffic, &KNetworkTraffic::newSecondStarted, this, &KTrafficUploadAbstract::startNewSecond,
                    Qt::UniqueConnection);
    } else if (oldState == Uploading && state() != Uploading) {
        if (traffic)
            disconnect(traffic, &KNetworkTraffic::newSecondStarted, this, &KTrafficUploadAbstract::startNewSecond);
        mFile.close();
        mReadAhead = QByteArray();
        mWaitingForBudget = false;
        if (user())
            disconnect(user(), &KUserAccepted::readyWrite, this, &KTrafficUploadAbstract::sendNextDataBlock);
    }
}

void KTrafficUploadAbstract::onUserConnected()
{
    if (isPaused() || isCompleted())
        return;
    // An upload the contact asked for is not queued here.
    if (userStarted())
        queue();
}

void KTrafficUploadAbstract::onUserDisconnected()
{
    if (!isPaused() && !isCompleted())
        setWaiting();
}
