/*
 * Runs one contact's part in a file download. The source goes from the local queue through a file
 * request to downloading, driven by start(), by the contact's messages in onMessage() and by the
 * contact coming and going. Offsets are chosen from the block map of the file, which its sources
 * share, and each accepted block is handed back to that file. mOffset holds the position the next
 * block must have, so it decides both whether a new range is asked for and whether an incoming
 * block is still wanted.
 */
#include "transfers/ktrafficdownloadsource.h"

#include "network/wire/kcnxmsgin.h"
#include "network/wire/kcnxmsgout.h"
#include "transfers/knetworktraffic.h"
#include "transfers/ktrafficdownloadblocks.h"
#include "transfers/ktrafficdownloadfile.h"
#include "transfers/ktrafficmessages.h"
#include "users/kuseraccepted.h"

#include <QTimerEvent>

KTrafficDownloadSource::KTrafficDownloadSource(const QString &remotePath, KUserAccepted *user, const QDateTime &date,
                                               const QString &password, KTrafficDownloadFile *file)
    : KTrafficItem(DownloadSource, file->userStarted(), remotePath, user, file->manager())
    , mFile(file)
{
    setDate(date);
    setPassword(password);
    connect(this, &KTrafficItem::userConnected, this, &KTrafficDownloadSource::onUserConnected);
    connect(this, &KTrafficItem::userDisconnected, this, &KTrafficDownloadSource::onUserDisconnected);
}

KTrafficDownloadSource::~KTrafficDownloadSource() = default;

bool KTrafficDownloadSource::isFirstSource() const
{
    return !mFile->sources().isEmpty() && mFile->sources().first() == this;
}

void KTrafficDownloadSource::syncWithFile()
{
    if (mFile->isCompleted())
        setState(Completed);
    else if (mFile->isPaused())
        setState(Aborted, Paused);
    else if (mFile->isAborted() && (mFile->error() == WriteError || mFile->error() == FileAlreadyExists))
        setState(Aborted, mFile->error());
}

QString KTrafficDownloadSource::problemText() const
{
    return isAborted() && (error() & ~ByPeer) == WriteError ? mFile->writeProblem() : QString();
}

qint64 KTrafficDownloadSource::size() const
{
    return mFile->size();
}

void KTrafficDownloadSource::requeue()
{
    // Asking, running or in a queue already: a late call (the keychain answering a restored
    // download's password after its contact connected) must not knock it back.
    if (isActive() || isQueued())
        return;
    if (user() && user()->isConnected())
        queue();
}

void KTrafficDownloadSource::onUserConnected()
{
    // queue() leaves an aborted source as it is, but onUserDisconnected() has turned one that is
    // not paused into a waiting one, so a reconnect gives it a new try.
    if (userStarted() && !isPaused() && !isCompleted())
        queue();
}

void KTrafficDownloadSource::onUserDisconnected()
{
    if (!isPaused() && !isCompleted())
        setWaiting();
}

bool KTrafficDownloadSource::start()
{
    KNetworkTraffic *traffic = manager();
    if (!traffic || !user() || !traffic->canStartDownload(user()))
        return false;
    // The state is read after the destination check, so a source that the check took out of the
    // queue sends no request.
    mFile->verifyDestination();
    if (state() != QueuedByMe)
        return false;
    KCnxMsgOut out(user());
    KTrafficMessages::writeRequestFile(out, {remoteId(), id(), filePath(), password()});
    sendToUser(&out);
    setState(Requesting);
    return true;
}

void KTrafficDownloadSource::onMessage(qint16 code, KCnxMsgIn *message)
{
    switch (code) {
    case TrafficAcceptFile: receiveAcceptFile(message); break;
    case TrafficStartFile: receiveStartFile(message); break;
    case TrafficDataBlock: receiveDataBlock(message); break;
    default: KTrafficItem::onMessage(code, message); break;
    }
}

void KTrafficDownloadSource::receiveAcceptFile(KCnxMsgIn *message)
{
    TTrafficAcceptFile accept;
    if (!KTrafficMessages::readAcceptFile(*message, &accept))
        return;
    if (state() != Requesting) {
        sendStateTo(accept.uploadId);
        return;
    }
    // Set before the checks below, because abort() tells the contact only when the remote id is
    // not 0.
    setRemoteId(accept.uploadId);
    // A size no file has: the contact's side is broken, the data would be nonsense.
    if (accept.size < 0) {
        abort(FileModified);
        return;
    }
    // A file size of -1 is not known yet and is set by the first accept; after that a source with
    // another size is aborted, as its blocks would not fit the same file.
    if (accept.size != mFile->size()) {
        if (mFile->size() != -1) {
            abort(FileModified);
            return;
        }
        mFile->setSize(accept.size);
    }
    // A new date is taken only while this source has received nothing; later it means that the
    // contact's file changed under data already stored.
    if (accept.date != date()) {
        if (mReceived > 0) {
            abort(FileModified);
            return;
        }
        setDate(accept.date);
        if (isFirstSource())
            mFile->setDate(accept.date);
    }
    setState(Downloading);
    // changeOffset() acts only in Downloading and skips an offset equal to mOffset. So the state
    // is set first, and -1 clears the position of an earlier run, which could otherwise suppress
    // the first request.
    mOffset = -1;
    changeOffset();
}

void KTrafficDownloadSource::receiveStartFile(KCnxMsgIn *message)
{
    qint32 uploadId = 0;
    if (!KTrafficMessages::readSenderId(*message, &uploadId))
        return;
    if (state() != QueuedByRemote) {
        sendStateTo(uploadId);
        return;
    }
    setRemoteId(uploadId);
    // start() refuses any state but QueuedByMe. When it gets through, the state is Requesting
    // afterwards and no queue message follows.
    setState(QueuedByMe);
    start();
    if (state() == QueuedByMe && user()) {
        // This side's limits are full: the contact learns that it waits here.
        KCnxMsgOut out(user());
        KTrafficMessages::writeQueued(out, uploadId, id());
        sendToUser(&out);
    }
}

void KTrafficDownloadSource::receiveDataBlock(KCnxMsgIn *message)
{
    if (state() != Downloading)
        return;
    TTrafficDataBlock block;
    if (!KTrafficMessages::readDataBlock(*message, &block))
        return;
    // A stale block, sent before the last range request.
    if (block.offset != mOffset)
        return;
    mRangeTimer.mTimer.stop();
    // With a file of 1000 bytes, a block of 200 at offset 900 has its end cut from 1100 to 1000.
    // If the block map takes all of that, accepted is 1000, the first 100 bytes are written,
    // mOffset becomes 1000 and, the end of the file being reached, a new offset is chosen.
    qint64 end = block.offset + block.data.size();
    const qint64 fileSize = mFile->size();
    // Only the bytes the file has room for: past its size nothing is taken.
    if (fileSize >= 0 && end > fileSize)
        end = qMax(block.offset, fileSize);
    const qint64 accepted = mFile->blocks()->addRange(block.offset, end, true);
    if (accepted <= block.offset) {
        changeOffsetLater();
        return;
    }
    if (accepted < block.offset + block.data.size() || accepted == fileSize)
        changeOffsetLater();
    const QByteArray data = block.data.left(accepted - block.offset);
    mOffset += data.size();
    mReceived += data.size();
    addBytes(data.size());
    mFile->writeData(block.offset, data);
}

void KTrafficDownloadSource::changeOffsetLater()
{
    // Queued, so that nextRange() runs from the event loop, after receiveDataBlock() has advanced
    // mOffset and handed over the data.
    QMetaObject::invokeMethod(this, &KTrafficDownloadSource::changeOffset, Qt::QueuedConnection);
}

void KTrafficDownloadSource::changeOffset()
{
    if (state() != Downloading)
        return;
    const qint64 next = mFile->blocks()->nextRange(this);
    if (next == mOffset)
        return;
    mOffset = next;
    KCnxMsgOut out(user());
    KTrafficMessages::writeRequestRange(out, remoteId(), {mOffset, mReceived});
    sendToUser(&out);
    mRangeTimer.mTimer.start(RangeTimeoutMs, this);
}

void KTrafficDownloadSource::onStateChanged(qint32 oldState)
{
    Q_UNUSED(oldState);
    if (state() != Downloading)
        mRangeTimer.mTimer.stop();
    // The remote id can still be used here, as setState() clears it only after this hook.
    if (state() == Completed && remoteId() != 0 && user()) {
        KCnxMsgOut out(user());
        KTrafficMessages::writeCompleted(out, remoteId());
        sendToUser(&out);
    }
}

void KTrafficDownloadSource::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != mRangeTimer.mTimer.timerId()) {
        KTrafficItem::timerEvent(event);
        return;
    }
    // Once, as a single shot: changeOffset starts it again when it asks anew.
    mRangeTimer.mTimer.stop();
    changeOffset();
}

void KTrafficDownloadSource::deleteByUser()
{
    mFile->deleteByUser();
}

KTrafficItem *KTrafficDownloadSource::shareRowItem()
{
    if (isFirstSource() && mFile)
        return mFile;
    return this;
}

KTrafficItem *KTrafficDownloadSource::shutdownTarget()
{
    return mFile;
}

const KTrafficItem *KTrafficDownloadSource::previewFile() const
{
    return mFile;
}
