#include "transfers/ktrafficdownloadfilefromupload.h"

#include "core/kitemroles.h"
#include "core/ktranslator.h"
#include "shares/ksharedfolderme.h"
#include "transfers/knetworktraffic.h"
#include "transfers/ktrafficdownloadblocks.h"
#include "transfers/ktrafficdownloadsource.h"
#include "users/kuseraccepted.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>

KTrafficDownloadFileFromUpload::KTrafficDownloadFileFromUpload(const QString &destination, const QString &temporaryPath,
                                                               KUserAccepted *sender, qint64 size,
                                                               const QDateTime &date, const QString &password,
                                                               KNetworkTraffic *manager)
    : KTrafficDownloadFile(QString(), temporaryPath, sender, size, date, password, manager)
    , mDestination(destination)
{
    const QString target = localTarget(destination, temporaryPath);
    if (!target.isEmpty()) {
        setLocalPath(target);
        readState();
    }
}

KTrafficDownloadFileFromUpload::~KTrafficDownloadFileFromUpload() = default;

QString KTrafficDownloadFileFromUpload::localTarget(const QString &destination, const QString &temporaryPath)
{
    const QString name = KNetworkTraffic::plainLocalName(temporaryPath.mid(temporaryPath.lastIndexOf(u'\\') + 1));
    KSharedFolderMe *folder = KSharedItem::myFolderByPath(destination);
    const QString local = KSharedItem::localPathFromPath(destination);
    if (name.isEmpty() || !folder || local.isEmpty() || folder->source().isEmpty())
        return QString();
    const QString target = QDir::toNativeSeparators(local + QDir::separator() + name);
    // The folder itself may be the destination; then the name alone stands after it.
    const QString base = folder->source();
    if (!KNetworkTraffic::isInsideFolder(base, target))
        return QString();
    return target;
}

QString KTrafficDownloadFileFromUpload::sharePath() const
{
    const QString path = mDestination + u'\\' + fileName();
    return isCompleted() ? path : path + QStringLiteral(".downloading.state");
}

QVariant KTrafficDownloadFileFromUpload::data(int role) const
{
    if (role == LocationRole)
        return KTranslator::formatLocation(mDestination + QStringLiteral("\\."));
    return KTrafficDownloadFile::data(role);
}

void KTrafficDownloadFileFromUpload::streamState(QDataStream &stream) const
{
    stream.setVersion(QDataStream::Qt_4_8);
    stream.setByteOrder(QDataStream::BigEndian);
    stream << StateVersion << size() << date();
    const QMap<qint64, qint64> &ranges = blocks()->ranges();
    stream << quint32(ranges.size());
    for (auto it = ranges.cend(); it != ranges.cbegin();) {
        --it;
        stream << it.key() << it.value();
    }
    stream << StateEndMark;
}

void KTrafficDownloadFileFromUpload::readState()
{
    QFile file(stateFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return;
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_4_8);
    in.setByteOrder(QDataStream::BigEndian);
    qint32 version = 0;
    qint64 storedSize = 0;
    QDateTime storedDate;
    quint32 count = 0;
    in >> version;
    if (version != StateVersion)
        return;
    in >> storedSize >> storedDate >> count;
    if (in.status() != QDataStream::Ok || qint64(count) > (file.bytesAvailable() - 4) / 16)
        return;
    QList<QPair<qint64, qint64>> pairs;
    for (quint32 i = 0; i < count; ++i) {
        qint64 start = 0;
        qint64 end = 0;
        in >> start >> end;
        pairs.append({start, end});
    }
    qint32 endMark = 0;
    in >> endMark;
    // Another file under the same name, or its data gone: the reception starts over.
    if (in.status() != QDataStream::Ok || endMark != StateEndMark || !QFileInfo::exists(dataFilePath())
        || storedSize != size() || storedDate != date())
        return;
    const qint64 dataSize = QFileInfo(dataFilePath()).size();
    QMap<qint64, qint64> ranges;
    const QMap<qint64, qint64> bounded = boundedRanges(pairs, size());
    for (auto it = bounded.cbegin(); it != bounded.cend(); ++it) {
        if (it.key() < dataSize)
            ranges.insert(it.key(), qMin(it.value(), dataSize));
    }
    setBlocks(ranges);
}

void KTrafficDownloadFileFromUpload::verifyDestination()
{
    if (isCompleted())
        return;
    KSharedFolderMe *folder = KSharedItem::myFolderByPath(mDestination);
    if (!folder || localPath().isEmpty()) {
        abort(DestinationNotFound);
        return;
    }
    qint32 result = 0;
    KSharedItem *item =
        KSharedItem::findByPathForUser(mDestination + QStringLiteral("\\."), user(), 5, password(), &result);
    if (!item) {
        abort(result == 2 ? Protected : result == 3 ? AccessDenied : DestinationNotFound);
        return;
    }
    if (mWatched != item) {
        if (mWatched)
            disconnect(mWatched, nullptr, this, nullptr);
        mWatched = item;
        connect(item, &KSharedItem::aboutToBeDeleted, this, &KTrafficDownloadFileFromUpload::verifyDestination);
        connect(item, &KSharedItem::modified, this, &KTrafficDownloadFileFromUpload::verifyDestination);
    }
    if (folder->hasQuota() && folder->size() + size() > folder->quota())
        abort(QuotaOverflow);
}

void KTrafficDownloadFileFromUpload::sourceStateChanged(KTrafficItem *source, qint32 oldState)
{
    if (source->isAborted() && source->error() == (Deleted | ByPeer)) {
        // The pusher deleted its push: so goes the reception, after this signal.
        QMetaObject::invokeMethod(this, &KTrafficDownloadFile::deleteByUser, Qt::QueuedConnection);
    }
    KTrafficDownloadFile::sourceStateChanged(source, oldState);
}
