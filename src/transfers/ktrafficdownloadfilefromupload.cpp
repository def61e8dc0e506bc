/*
 * Takes in a file that a contact pushes, from the check of its target name to the quota test and
 * the cleanup after an abort. claimNames makes the data and state files or finds a resumable pair.
 * The constructor then works out the local path through localTarget and loads the ranges of a
 * matching record, before create registers the object. streamState and readShortRecord are two
 * halves of one format and must change together. verifyDestination repeats its checks whenever the
 * watched share item changes. After sourceStateChanged has dropped the files, reclaimNames must
 * succeed before records are written again.
 */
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

KTrafficDownloadFileFromUpload *KTrafficDownloadFileFromUpload::create(const QString &destination,
                                                                       const QString &temporaryPath,
                                                                       KUserAccepted *sender, qint64 size,
                                                                       const QDateTime &date, const QString &password,
                                                                       KNetworkTraffic *manager)
{
    auto *file = new KTrafficDownloadFileFromUpload(destination, temporaryPath, sender, size, date, password, manager);
    // Registration waits until the constructor has returned, so the manager meets an object whose
    // destination, local path and resumed ranges are set. Without a manager the object is returned
    // unregistered.
    if (manager)
        manager->addTrafficItem(file);
    return file;
}

// The base gets an empty local path because the target is worked out here. If localTarget finds
// none, the object still exists without a path, and verifyDestination aborts it with
// DestinationNotFound. setLocalPath must precede readState, which looks for the files beside that
// path.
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
    // The name is what follows the last backslash: "x\y\a.txt" gives "a.txt". With no backslash
    // lastIndexOf returns -1, so mid(0) takes the whole string.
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
    // A completed file may have taken a numbered name beside one that was there.
    if (isCompleted())
        return mDestination + u'\\' + QFileInfo(localPath()).fileName();
    // Until completion the entry is the state file, so a.txt is found as
    // "a.txt.downloading.state".
    return mDestination + u'\\' + fileName() + QStringLiteral(".downloading.state");
}

KTrafficDownloadFileFromUpload::EClaim KTrafficDownloadFileFromUpload::claimNames(const QString &target, qint64 size,
                                                                                  const QDateTime &date)
{
    const QString data = target + QStringLiteral(".downloading");
    const QString state = target + QStringLiteral(".downloading.state");
    const QFileInfo dataInfo(data);
    const QFileInfo stateInfo(state);
    // exists() follows links and is false for a dangling one, so isSymLink() is asked as well;
    // otherwise such a name would look free.
    const bool dataThere = dataInfo.exists() || dataInfo.isSymLink();
    const bool stateThere = stateInfo.exists() || stateInfo.isSymLink();
    if (dataThere || stateThere) {
        QList<QPair<qint64, qint64>> pairs;
        // Both files must be there as plain files before the record is read. The ranges read here
        // are discarded, as readState loads them again. A freshly claimed state file is empty and
        // fails this test, so a second claim gives Taken until a record is written.
        const bool ownRecord = dataThere && stateThere && !dataInfo.isSymLink() && !stateInfo.isSymLink()
            && dataInfo.isFile() && stateInfo.isFile() && readShortRecord(state, size, date, &pairs);
        return ownRecord ? Resumable : Taken;
    }
    // Made exclusively: a name taken meanwhile, even by a dangling link, fails here.
    QFile dataFile(data);
    if (!dataFile.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return Taken;
    dataFile.close();
    QFile stateFile(state);
    if (!stateFile.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        // Removes the data file made just above, so a half-finished claim doesn't leave a name
        // that later claims would find taken.
        QFile::remove(data);
        return Taken;
    }
    return Claimed;
}

bool KTrafficDownloadFileFromUpload::reclaimNames()
{
    if (!filesDropped())
        return true;
    // Resumable counts as failure too: dropFiles has forgotten the received ranges, so this
    // download needs a new, empty pair.
    if (localPath().isEmpty() || claimNames(localPath(), size(), date()) != Claimed)
        return false;
    filesMadeAgain();
    return true;
}

bool KTrafficDownloadFileFromUpload::holdsRoom() const
{
    if (filesDropped())
        return false;
    return !isCompleted() || !KSharedItem::findByPath(sharePath());
}

bool KTrafficDownloadFileFromUpload::mayReplaceFinalName() const
{
    // Looked up at each call, so a change of rights during the transfer counts. With no folder or
    // no user the answer is false, and the file takes a numbered name if its own is in use.
    KSharedFolderMe *folder = KSharedItem::myFolderByPath(mDestination);
    return folder && user() && folder->accessFor(user()) >= 7;
}

QVariant KTrafficDownloadFileFromUpload::data(int role) const
{
    if (role == LocationRole)
        return KTranslator::formatLocation(mDestination + QStringLiteral("\\."));
    return KTrafficDownloadFile::data(role);
}

void KTrafficDownloadFileFromUpload::streamState(QDataStream &stream) const
{
    // The fixed stream version and byte order keep the date's encoding the same whichever Qt
    // writes it; readShortRecord sets the same two.
    stream.setVersion(QDataStream::Qt_4_8);
    stream.setByteOrder(QDataStream::BigEndian);
    stream << StateVersion << size() << date();
    const QMap<qint64, qint64> &ranges = blocks()->ranges();
    stream << quint32(ranges.size());
    // Ranges go out from the highest start to the lowest. The reader doesn't depend on this, since
    // boundedRanges takes pairs in any order.
    for (auto it = ranges.cend(); it != ranges.cbegin();) {
        --it;
        stream << it.key() << it.value();
    }
    stream << StateEndMark;
}

void KTrafficDownloadFileFromUpload::readState()
{
    QList<QPair<qint64, qint64>> pairs;
    if (!readShortRecord(stateFilePath(), size(), date(), &pairs) || !QFileInfo::exists(partialFilePath()))
        return;
    const qint64 dataSize = QFileInfo(partialFilePath()).size();
    QMap<qint64, qint64> ranges;
    const QMap<qint64, qint64> bounded = boundedRanges(pairs, size());
    for (auto it = bounded.cbegin(); it != bounded.cend(); ++it) {
        // Bytes past the end of the data file can't have been received, whatever the record
        // claims. With 1000 bytes on disk, a range 800 to 1500 becomes 800 to 1000, and one
        // starting at 1000 is dropped.
        if (it.key() < dataSize)
            ranges.insert(it.key(), qMin(it.value(), dataSize));
    }
    setBlocks(ranges);
}

bool KTrafficDownloadFileFromUpload::readShortRecord(const QString &statePath, qint64 size, const QDateTime &date,
                                                     QList<QPair<qint64, qint64>> *pairs)
{
    QFile file(statePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_4_8);
    in.setByteOrder(QDataStream::BigEndian);
    qint32 version = 0;
    qint64 storedSize = 0;
    QDateTime storedDate;
    quint32 count = 0;
    in >> version;
    if (version != StateVersion)
        return false;
    in >> storedSize >> storedDate >> count;
    // Each pair takes 16 bytes and the end mark 4, so a damaged count is refused before the loop
    // runs on it. With 35 bytes left, (35 - 4) / 16 allows one range, and a count of 2 fails.
    if (in.status() != QDataStream::Ok || qint64(count) > (file.bytesAvailable() - 4) / 16)
        return false;
    // A refusal after this point leaves pairs filled, so they mean something only when the result
    // is true.
    pairs->clear();
    for (quint32 i = 0; i < count; ++i) {
        qint64 start = 0;
        qint64 end = 0;
        in >> start >> end;
        pairs->append({start, end});
    }
    qint32 endMark = 0;
    in >> endMark;
    // Another file under the same name is not this push's.
    return in.status() == QDataStream::Ok && endMark == StateEndMark && storedSize == size && storedDate == date;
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
    // Connecting only when the item differs keeps repeated checks from stacking connections, which
    // would run this slot several times per change. mWatched becomes null by itself when its item
    // is destroyed.
    if (mWatched != item) {
        if (mWatched)
            disconnect(mWatched, nullptr, this, nullptr);
        mWatched = item;
        connect(item, &KSharedItem::aboutToBeDeleted, this, &KTrafficDownloadFileFromUpload::verifyDestination);
        connect(item, &KSharedItem::modified, this, &KTrafficDownloadFileFromUpload::verifyDestination);
    }
    // The pushes into the folder that run beside it count as well.
    KNetworkTraffic *traffic = manager();
    const qint64 others = traffic ? traffic->roomHeldIn(folder, this) : 0;
    // The full size counts, not just the bytes still to come. With a quota of 100, a folder size
    // of 60 and 30 held by others, a push of 10 fits exactly and one of 11 aborts.
    if (folder->hasQuota() && folder->size() + others + size() > folder->quota())
        abort(QuotaOverflow);
}

void KTrafficDownloadFileFromUpload::sourceStateChanged(KTrafficItem *source, qint32 oldState)
{
    // An aborted push leaves nothing behind in my folder; a paused one keeps its files to
    // resume (and its room in the quota).
    if (source->isAborted() && (source->error() & ~ByPeer) != Paused && !filesDropped()) {
        dropFiles();
    }
    // Compared without the mask, so a deletion that lacks the ByPeer flag doesn't remove the
    // reception here.
    if (source->isAborted() && source->error() == (Deleted | ByPeer)) {
        // The pusher deleted its push: so goes the reception, after this signal.
        QMetaObject::invokeMethod(this, &KTrafficDownloadFile::deleteByUser, Qt::QueuedConnection);
    }
    KTrafficDownloadFile::sourceStateChanged(source, oldState);
}
