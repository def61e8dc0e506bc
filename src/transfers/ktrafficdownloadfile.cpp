#include "transfers/ktrafficdownloadfile.h"

#include "core/klog.h"
#include "core/kmainservices.h"
#include "transfers/knetworktraffic.h"
#include "transfers/ktrafficdownloadblocks.h"
#include "transfers/ktrafficdownloadsource.h"
#include "users/kuseraccepted.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {
const QString kDataSuffix = QStringLiteral(".downloading");
const QString kStateSuffix = QStringLiteral(".downloading.state");
} // namespace

KTrafficDownloadFile::KTrafficDownloadFile(const QString &localPath, const QString &remotePath, KUserAccepted *user,
                                           qint64 size, const QDateTime &date, const QString &password,
                                           KNetworkTraffic *manager)
    : KTrafficItem(DownloadFile, !localPath.isEmpty(), remotePath, user, manager)
    , mBlocks(std::make_unique<KTrafficDownloadBlocks>(this))
    , mSize(size)
{
    setDate(date);
    setPassword(password);
    // TODO(KTrafficCrcRequest): ask the owner for the file's CRC when the contact connects, and
    // search other contacts' shares by it when a source is lost.
    addSource(new KTrafficDownloadSource(remotePath, user, date, password, this));
    mWriteTimer.setSingleShot(true);
    mWriteTimer.setInterval(0);
    mSaveDelayTimer.setSingleShot(true);
    mSaveDelayTimer.setInterval(SaveDelayMs);
    connect(&mWriteTimer, &QTimer::timeout, this, &KTrafficDownloadFile::writeState);
    connect(&mSaveDelayTimer, &QTimer::timeout, &mWriteTimer, qOverload<>(&QTimer::start));
    setLocalPath(localPath);
}

KTrafficDownloadFile::~KTrafficDownloadFile()
{
    if (isStateWritePending())
        writeState();
}

void KTrafficDownloadFile::setLocalPath(const QString &path)
{
    const QString native = QDir::toNativeSeparators(path);
    if (!path.isEmpty() && mDataFile.fileName() == native + kDataSuffix)
        return;
    const bool hadPath = !mDataFile.fileName().isEmpty();
    closeFiles();
    mDataFile.setFileName(QString());
    mStateFilePath.clear();
    mLocalPath = native;
    if (path.isEmpty())
        return;
    QDir().mkpath(QFileInfo(native).absolutePath());
    mDataFile.setFileName(native + kDataSuffix);
    mStateFilePath = native + kStateSuffix;
    if (!QFileInfo::exists(mStateFilePath) || hadPath)
        saveStateNow();
}

void KTrafficDownloadFile::closeFiles()
{
    if (mDataFile.isOpen())
        mDataFile.close();
}

void KTrafficDownloadFile::addSource(KTrafficDownloadSource *source)
{
    connect(source, &KTrafficItem::stateChanged, this, &KTrafficDownloadFile::sourceStateChanged);
    emit sourceAboutToBeAdded(source);
    mSources.append(source);
    emit sourceAdded(source);
    if (KNetworkTraffic *traffic = manager())
        traffic->addTrafficItem(source);
    emit modified(this);
}

void KTrafficDownloadFile::removeSource(KTrafficDownloadSource *source)
{
    if (!mSources.contains(source))
        return;
    if (KNetworkTraffic *traffic = manager())
        traffic->removeTrafficItem(source);
    emit sourceAboutToBeRemoved(source);
    mSources.removeOne(source);
    disconnect(source, &KTrafficItem::stateChanged, this, &KTrafficDownloadFile::sourceStateChanged);
    emit sourceRemoved(source);
    emit modified(this);
}

void KTrafficDownloadFile::deleteSource(KTrafficDownloadSource *source)
{
    removeSource(source);
    emit source->aboutToBeDeleted(source);
    delete source;
}

KTrafficDownloadSource *KTrafficDownloadFile::sourceForUser(const KUserAccepted *user) const
{
    for (KTrafficDownloadSource *source : mSources) {
        if (source->user() == user)
            return source;
    }
    return nullptr;
}

void KTrafficDownloadFile::setSize(qint64 size)
{
    mSize = size;
    emit modified(this);
}

void KTrafficDownloadFile::setBlocks(const QMap<qint64, qint64> &ranges)
{
    mBlocks->setRanges(ranges);
    if (!mSources.isEmpty())
        mSources.first()->setReceived(mBlocks->total());
    emit blockAdded(mBlocks->total());
}

qint64 KTrafficDownloadFile::doneBytes() const
{
    return mBlocks->total();
}

QString KTrafficDownloadFile::userName() const
{
    if (mSources.size() == 1)
        return mSources.first()->userName();
    int running = 0;
    if (!isCompleted()) {
        for (const KTrafficDownloadSource *source : mSources)
            running += source->isActive() && source->user() ? 1 : 0;
    }
    return tr("%1/%2 users").arg(running).arg(mSources.size());
}

QString KTrafficDownloadFile::stateText() const
{
    if (mSources.size() == 1)
        return mSources.first()->stateText();
    return stateTextFor(nullptr, state(), error());
}

void KTrafficDownloadFile::setWaiting()
{
    for (KTrafficDownloadSource *source : mSources)
        source->setWaiting();
}

void KTrafficDownloadFile::setAborted(qint32 reason)
{
    for (KTrafficDownloadSource *source : mSources)
        source->setAborted(reason);
}

void KTrafficDownloadFile::abort(qint32 reason)
{
    for (KTrafficDownloadSource *source : mSources)
        source->abort(reason);
}

void KTrafficDownloadFile::requeue()
{
    if (mSize >= 0 && mBlocks->total() == mSize) {
        complete();
        return;
    }
    for (KTrafficDownloadSource *source : mSources)
        source->requeue();
}

void KTrafficDownloadFile::onMessage(qint16 code, KCnxMsgIn *message)
{
    // TODO(KTrafficCrcRequest): TrafficCrcFound and TrafficCrc.
    KTrafficItem::onMessage(code, message);
}

QString KTrafficDownloadFile::localOpenPath() const
{
    return isCompleted() ? mLocalPath : mDataFile.fileName();
}

void KTrafficDownloadFile::writeData(qint64 offset, const QByteArray &bytes)
{
    if (isCompleted())
        return;
    if (!mDataFile.isOpen()) {
        const bool existed = mDataFile.exists();
        if (mDataFile.fileName().isEmpty() || !mDataFile.open(QIODevice::ReadWrite)) {
            abort(WriteError);
            return;
        }
        KNetworkTraffic *traffic = manager();
        if (!existed && traffic && traffic->preAllocate() && mSize > 0 && !mDataFile.resize(mSize)) {
            abort(WriteError);
            return;
        }
    }
    if (mDataFile.pos() != offset && !mDataFile.seek(offset)) {
        abort(WriteError);
        return;
    }
    if (!bytes.isEmpty()) {
        if (mDataFile.write(bytes) != bytes.size()) {
            abort(WriteError);
            return;
        }
        mBlocks->addRange(offset, offset + bytes.size(), false);
        addBytes(bytes.size());
        emit blockAdded(bytes.size());
    }
    if (mBlocks->total() == mSize)
        complete();
    else
        saveStateLater();
}

void KTrafficDownloadFile::complete()
{
    if (isCompleted() || mLocalPath.isEmpty())
        return;
    const QString finalPath = mLocalPath;
    if (mDataFile.isOpen() && !mDataFile.flush()) {
        abort(WriteError);
        return;
    }
    closeFiles();
    if (!mDataFile.exists() && mSize == 0) {
        if (!mDataFile.open(QIODevice::WriteOnly)) {
            abort(WriteError);
            return;
        }
        mDataFile.close();
    }
    if (QFileInfo::exists(finalPath))
        QFile::remove(finalPath);
    if (!mDataFile.rename(finalPath)) {
        abort(FileAlreadyExists);
        return;
    }
    if (QFileInfo::exists(mStateFilePath) && !QFile::remove(mStateFilePath)) {
        abort(WriteError);
        return;
    }
    mWriteTimer.stop();
    mSaveDelayTimer.stop();
    KNetworkTraffic *traffic = manager();
    if (traffic && traffic->downloadSound()) {
        if (KMainServices *app = KMainServices::instance())
            app->playSound(QStringLiteral("downloadcompleted"));
    }
    qCDebug(lcTransfers) << "download complete" << finalPath;
    const QList<KTrafficDownloadSource *> sources = mSources;
    for (KTrafficDownloadSource *source : sources)
        source->setState(Completed);
}

void KTrafficDownloadFile::sourceStateChanged(KTrafficItem *source, qint32 oldState)
{
    Q_UNUSED(oldState);
    if (source->isCompleted()) {
        setState(Completed);
        return;
    }
    if (source->isAborted()) {
        const qint32 reason = source->error();
        // TODO(KTrafficCrcRequest): reasons 0x81, 0x86 and 0x8A search that contact's shares by CRC.
        if (reason == (Deleted | ByPeer) && !userStarted()) {
            closeFiles();
            QFile::remove(mDataFile.fileName());
            QFile::remove(mStateFilePath);
        }
    }
    saveStateNow();
    if (mSources.size() == 1) {
        const KTrafficDownloadSource *only = mSources.first();
        setState(only->state(), only->isAborted() ? only->error() : NoError);
        return;
    }
    bool same = true;
    for (const KTrafficDownloadSource *s : mSources)
        same = same && s->state() == mSources.first()->state();
    if (same && mSources.first()->state() != Aborted) {
        setState(mSources.first()->state());
        return;
    }
    const auto any = [this](qint32 st) {
        return std::any_of(mSources.cbegin(), mSources.cend(),
                           [st](const KTrafficDownloadSource *s) { return s->state() == st; });
    };
    for (qint32 st : {qint32(Downloading), qint32(Requesting), qint32(QueuedByRemote), qint32(QueuedByMe)}) {
        if (any(st)) {
            setState(st);
            return;
        }
    }
    if (any(Aborted)) {
        qint32 reason = -1;
        for (const KTrafficDownloadSource *s : mSources) {
            if (!s->isAborted() || (reason != -1 && reason != s->error())) {
                reason = 0;
                break;
            }
            reason = s->error();
        }
        setState(Aborted, qMax(0, reason));
        return;
    }
    setState(WaitingForUser);
}

void KTrafficDownloadFile::saveStateNow()
{
    mSaveDelayTimer.stop();
    if (!mWriteTimer.isActive())
        mWriteTimer.start();
}

void KTrafficDownloadFile::saveStateLater()
{
    if (!mWriteTimer.isActive() && !mSaveDelayTimer.isActive())
        mSaveDelayTimer.start();
}

void KTrafficDownloadFile::writeState()
{
    mWriteTimer.stop();
    mSaveDelayTimer.stop();
    if (isCompleted() || (isAborted() && (error() & ~ByPeer) == Deleted) || mStateFilePath.isEmpty())
        return;
    // Written whole beside the old record and swapped in, so a crash keeps the last good one.
    QSaveFile file(mStateFilePath);
    if (!file.open(QIODevice::WriteOnly)) {
        abort(WriteError);
        return;
    }
    QDataStream stream(&file);
    streamState(stream);
    if (!file.commit()) {
        abort(WriteError);
        return;
    }
    if (!isActive())
        closeFiles();
}

void KTrafficDownloadFile::streamState(QDataStream &stream) const
{
    stream.setVersion(QDataStream::Qt_4_6);
    stream.setByteOrder(QDataStream::BigEndian);
    stream << StateVersion << filePath() << mSize << date() << mCrc << password() << isPaused();
    // The ranges from the highest start down, as older clients wrote their maps.
    const QMap<qint64, qint64> &ranges = mBlocks->ranges();
    stream << quint32(ranges.size());
    for (auto it = ranges.cend(); it != ranges.cbegin();) {
        --it;
        stream << it.key() << it.value();
    }
    stream << StateEndMark;
}

QByteArray KTrafficDownloadFile::readPartialData(qint64 offset, qint64 length)
{
    if (mDataFile.fileName().isEmpty() || length <= 0 || mBlocks->contiguousBytes(offset, offset + length) < length)
        return QByteArray();
    const bool wasOpen = mDataFile.isOpen();
    if (!wasOpen && !mDataFile.open(QIODevice::ReadWrite))
        return QByteArray();
    QByteArray data;
    if (mDataFile.seek(offset))
        data = mDataFile.read(length);
    if (!wasOpen)
        mDataFile.close();
    return data.size() == length ? data : QByteArray();
}

void KTrafficDownloadFile::deleteByUser()
{
    if (!(isAborted() && error() == (Deleted | ByPeer)))
        abort(Deleted);
    mWriteTimer.stop();
    mSaveDelayTimer.stop();
    closeFiles();
    QFile::remove(mDataFile.fileName());
    QFile::remove(mStateFilePath);
    if (KNetworkTraffic *traffic = manager())
        traffic->deleteTrafficItem(this);
}
