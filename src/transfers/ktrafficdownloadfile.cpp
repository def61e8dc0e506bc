/*
 * Receives one file from one or more contacts into a partial file beside the target, and gives it
 * its final name once every byte is in. Blocks enter through writeData, which gathers neighbouring
 * ones in mPending and counts them in mBlocks at once; flushPending brings them to disk. State
 * changes start timers that end in writeState, which flushes the data before it saves the record.
 * The file's own state follows its sources through sourceStateChanged. Once a checksum is known,
 * connected contacts are searched for the same content, and their answers become further sources.
 * Failing steps leave their cause in errno for abortWrite.
 */
#include "transfers/ktrafficdownloadfile.h"

#include "core/klog.h"
#include "core/kmainservices.h"
#include "network/knetwork.h"
#include "platform/ksecretstore.h"
#include "transfers/knetworktraffic.h"
#include "transfers/ktrafficdownloaddirectory.h"
#include "transfers/ktrafficdownloadblocks.h"
#include "transfers/ktrafficdownloadsource.h"
#include "network/wire/kcnxmsgin.h"
#include "network/wire/kcnxmsgout.h"
#include "transfers/ktrafficmessages.h"
#include "users/kuseraccepted.h"
#include "users/kuseracceptedlist.h"
#include "users/kuserlist.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QTimerEvent>
#include <QtEndian>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace {
// Null as soon as one link of the chain is missing, so callers test the result before they use it.
KUserAcceptedList *acceptedList(const KNetworkTraffic *traffic)
{
    KNetwork *network = traffic ? traffic->network() : nullptr;
    KUserList *users = network ? network->users() : nullptr;
    return users ? users->acceptedList() : nullptr;
}

// Both are appended to the whole local path, extension included: "a.zip" is received as
// "a.zip.downloading" with its record in "a.zip.downloading.state".
const QString kDataSuffix = QStringLiteral(".downloading");
const QString kStateSuffix = QStringLiteral(".downloading.state");
} // namespace

KTrafficDownloadFile *KTrafficDownloadFile::create(const QString &localPath, const QString &remotePath,
                                                   KUserAccepted *user, qint64 size, const QDateTime &date,
                                                   const QString &password, KNetworkTraffic *manager)
{
    // The constructor already registers the first source with the manager, through addSource; the
    // file itself follows only when it is fully built.
    auto *file = new KTrafficDownloadFile(localPath, remotePath, user, size, date, password, manager);
    if (manager)
        manager->addTrafficItem(file);
    return file;
}

KTrafficDownloadFile *KTrafficDownloadFile::create(const QString &localPath, const QString &remotePath,
                                                   KUserAccepted *user, qint64 size, const QDateTime &date,
                                                   const QString &password, KTrafficDownloadDirectory *directory)
{
    // The directory must not be null: the constructor takes the manager from it, and here it takes
    // the file into its list.
    auto *file = new KTrafficDownloadFile(localPath, remotePath, user, size, date, password, directory);
    directory->appendFile(file);
    return file;
}

KTrafficDownloadFile::KTrafficDownloadFile(const QString &localPath, const QString &remotePath, KUserAccepted *user,
                                           qint64 size, const QDateTime &date, const QString &password,
                                           KNetworkTraffic *manager)
    : KTrafficItem(DownloadFile, !localPath.isEmpty(), remotePath, user, manager)
    , mBlocks(std::make_unique<KTrafficDownloadBlocks>(this))
    , mSize(size)
{
    // Must come before init, which reads date() for the first source.
    setDate(date);
    init(localPath, remotePath, user, password);
}

KTrafficDownloadFile::KTrafficDownloadFile(const QString &localPath, const QString &remotePath, KUserAccepted *user,
                                           qint64 size, const QDateTime &date, const QString &password,
                                           KTrafficDownloadDirectory *directory)
    : KTrafficItem(DownloadFile, true, remotePath, user, directory->manager())
    , mDirectory(directory)
    , mBlocks(std::make_unique<KTrafficDownloadBlocks>(this))
    , mSize(size)
{
    setDate(date);
    init(localPath, remotePath, user, password);
}

void KTrafficDownloadFile::init(const QString &localPath, const QString &remotePath, KUserAccepted *user,
                                const QString &password)
{
    setPassword(password);
    connect(this, &KTrafficItem::userConnected, this, &KTrafficDownloadFile::requestCrc);
    connect(this, &KTrafficItem::userDisconnected, this, &KTrafficDownloadFile::cancelRequestCrc);
    // A contact that comes online or changes its share may now hold the same content, so each of
    // these events can lead to a search there.
    if (KUserAcceptedList *contacts = acceptedList(manager())) {
        connect(contacts, &KUserAcceptedList::userConnected, this, &KTrafficDownloadFile::scheduleSearchCrcInUser);
        connect(contacts, &KUserAcceptedList::userShareModified, this, &KTrafficDownloadFile::scheduleSearchCrcInUser);
    }
    // This first source is the contact the download was asked from; those found by checksum are
    // appended behind it, and setBlocks relies on that order.
    addSource(new KTrafficDownloadSource(remotePath, user, date(), password, this));
    setLocalPath(localPath);
}

KTrafficDownloadFile::~KTrafficDownloadFile()
{
    // The timers end with the object, so a state write still waiting for one is done here.
    if (isStateWritePending())
        writeState();
    closeFiles();
}

QString KTrafficDownloadFile::partialFilePath() const
{
    return mLocalPath.isEmpty() ? QString() : mLocalPath + kDataSuffix;
}

// Points the download at a new target. Old names are let go in a fixed order: files closed, secret
// forgotten while mStateFilePath still forms its key, and only then the paths cleared. The emptied
// mWrittenRecord makes the next writeState write a record even if its content is unchanged.
void KTrafficDownloadFile::setLocalPath(const QString &path)
{
    const QString native = QDir::toNativeSeparators(path);
    if (!path.isEmpty() && mDataFile.fileName() == native + kDataSuffix)
        return;
    const bool hadPath = !mDataFile.fileName().isEmpty();
    closeFiles();
    // The secret is kept under the record's name: a new name keeps it anew.
    if (hadPath)
        forgetSecret();
    mDataFile.setFileName(QString());
    mStateFilePath.clear();
    mWrittenRecord.clear();
    mLocalPath = native;
    if (path.isEmpty())
        return;
    QDir().mkpath(QFileInfo(native).absolutePath());
    mDataFile.setFileName(native + kDataSuffix);
    mStateFilePath = native + kStateSuffix;
    // On the first naming, a record already on disk is not scheduled for rewriting here: this
    // object has no ranges yet, while that record may hold some.
    if (!QFileInfo::exists(mStateFilePath) || hadPath)
        saveStateNow();
}

// With keepPending false the gathered bytes are thrown away although mBlocks still counts them, so
// the caller must clear the ranges too, as dropFiles does, or give up the download, as
// deleteByUser does.
void KTrafficDownloadFile::closeFiles(bool keepPending)
{
    if (keepPending && !flushPending())
        qCWarning(lcTransfers) << "download data lost at close:" << strerror(errno);
    mPending = QByteArray();
    if (mDataFile.isOpen())
        mDataFile.close();
}

// Writes the gathered run in one go. On failure the bytes are gone from memory, so their span is
// cut out of the ranges and will be fetched again; callers then go to abortWrite, or log the loss
// as closeFiles does.
bool KTrafficDownloadFile::flushPending()
{
    if (mPending.isEmpty())
        return true;
    const qint64 start = mPendingOffset;
    const qint64 end = start + mPending.size();
    // Runs that follow each other find the position already right and skip the seek. A data file
    // that is not open counts as a failed write.
    bool written = mDataFile.isOpen() && (mDataFile.pos() == start || mDataFile.seek(start));
    written = written && mDataFile.write(mPending) == mPending.size();
    // Emptied, not freed: the next blocks gather in the same array.
    mPending.resize(0);
    if (written)
        return true;
    // Kept over the work on the ranges, because abortWrite makes its message from errno.
    const int errorNumber = errno;
    // Those bytes are to come again: the ranges lose [start, end).
    QMap<qint64, qint64> ranges;
    const QMap<qint64, qint64> &had = mBlocks->ranges();
    // A range that spans the lost run is split in two. With [100, 200) lost, 0-300 becomes 0-100
    // and 200-300, while 0-50 and 250-300 stay as they are.
    for (auto it = had.cbegin(); it != had.cend(); ++it) {
        if (it.key() < start)
            ranges.insert(it.key(), qMin(it.value(), start));
        if (it.value() > end)
            ranges.insert(qMax(it.key(), end), it.value());
    }
    mBlocks->setRanges(ranges);
    errno = errorNumber;
    return false;
}

void KTrafficDownloadFile::addSource(KTrafficDownloadSource *source)
{
    // Connected before the source is registered, so a state change during registration already
    // reaches this file.
    connect(source, &KTrafficItem::stateChanged, this, &KTrafficDownloadFile::sourceStateChanged);
    emit sourceAboutToBeAdded(source);
    // The list changes strictly between the two signals: a listener sees the old list in the first
    // and the new one in the second.
    mSources.append(source);
    emit sourceAdded(source);
    if (KNetworkTraffic *traffic = manager())
        traffic->addTrafficItem(source);
    emit modified(this);
}

// Takes the source out of the manager and the list but does not delete it; the caller has it from
// then on. A source that is not in the list is left alone.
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
    // The last moment at which listeners may still use the pointer.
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
    // The ranges do not say who sent which bytes, so the first source is credited with all of
    // them.
    if (!mSources.isEmpty())
        mSources.first()->setReceived(mBlocks->total());
    emit blockAdded(mBlocks->total());
}

qint64 KTrafficDownloadFile::doneBytes() const
{
    return mBlocks->total();
}

// A single source shows its contact's name. With several it is a count of those at work: two
// active among three gives "2/3 users", and a completed file gives "0/3 users".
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

// Only the sources are changed, here and in setAborted and abort; this file's own state follows
// when their stateChanged signals reach sourceStateChanged.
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

void KTrafficDownloadFile::abortWrite()
{
    // Read before anything else can overwrite it. Every caller must arrive with errno still set by
    // the step that failed.
    const int errorNumber = errno;
    // Set before the abort, so whoever reacts to the new state already finds the text through
    // problemText.
    mWriteProblem = writeProblemText(
        errorNumber, QFileInfo(mLocalPath.isEmpty() ? mDataFile.fileName() : mLocalPath).absolutePath());
    qCWarning(lcTransfers).noquote() << "download write failed:" << mWriteProblem;
    abort(WriteError);
}

QString KTrafficDownloadFile::writeProblemText(int errorNumber, const QString &folder)
{
    const QString shown = QDir::toNativeSeparators(folder);
    switch (errorNumber) {
    case ENOSPC:
    case EDQUOT: return tr("No space left on the disk of %1").arg(shown);
    case EACCES:
    case EPERM:
    case EROFS: return tr("The folder %1 is not writable").arg(shown);
    default:
        // Zero means that the failing step left no system error, so there is no cause to add to
        // the text.
        if (errorNumber == 0)
            return tr("Cannot write in %1").arg(shown);
        return tr("Cannot write in %1: %2").arg(shown, QString::fromLocal8Bit(std::strerror(errorNumber)));
    }
}

QString KTrafficDownloadFile::problemText() const
{
    // ByPeer is a flag on top of the reason; masked out, a write error is recognised with or
    // without it.
    return isAborted() && (error() & ~ByPeer) == WriteError ? mWriteProblem : QString();
}

void KTrafficDownloadFile::requeue()
{
    // All bytes may be here without the file being complete, for instance after a failed rename:
    // with 500 of 500 received only complete() is tried again and no contact is asked. A file of
    // size 0 ends here at once too.
    if (mSize >= 0 && mBlocks->total() == mSize) {
        complete();
        return;
    }
    if (user() && user()->isConnected())
        requestCrc();
    // A copy, as requeuing a source may lead back into code that changes mSources.
    const QList<KTrafficDownloadSource *> sources = mSources;
    for (KTrafficDownloadSource *source : sources)
        source->requeue();
}

void KTrafficDownloadFile::onMessage(qint16 code, KCnxMsgIn *message)
{
    if (code == TrafficCrcFound) {
        QString path;
        if (KTrafficMessages::readCrcFound(*message, &path))
            receiveCrcFound(user(), path);
        return;
    }
    if (code != TrafficCrc) {
        KTrafficItem::onMessage(code, message);
        return;
    }
    quint32 crc = 0;
    // Zero stands for "not known" in mCrc and is never taken as a checksum. Such an answer leaves
    // mCrcRequested set, so the contact is not asked again until it has disconnected and returned.
    if (!KTrafficMessages::readCrc(*message, &crc) || crc == 0 || crc == mCrc)
        return;
    mCrcRequested = false;
    mCrc = crc;
    saveStateNow();
    scheduleSearchCrcInAll();
}

// True when the contact itself refused this path: not there, protected or access denied. The
// comparison includes ByPeer, so the same reason raised on this side does not count. A lost source
// may be pointed at another path of the same contact.
bool KTrafficDownloadFile::isLost(const KTrafficItem *source)
{
    const qint32 reason = source->error();
    return source->isAborted()
        && (reason == (FileNotFound | ByPeer) || reason == (Protected | ByPeer) || reason == (AccessDenied | ByPeer));
}

void KTrafficDownloadFile::requestCrc()
{
    // One request at a time, and none once the checksum is known or when the file is below
    // CrcMinimumSize.
    if (mCrcRequested || mCrc != 0 || mSize < CrcMinimumSize || !user() || !user()->isConnected())
        return;
    mCrcRequested = true;
    KCnxMsgOut out(user());
    KTrafficMessages::writeRequestCrc(out, {id(), filePath()});
    sendToUser(&out);
}

void KTrafficDownloadFile::cancelRequestCrc()
{
    // The answer cannot come over a closed connection; without this reset requestCrc would return
    // early when the contact connects again.
    mCrcRequested = false;
}

// Asks for a search among all connected contacts. It covers the single contacts collected so far,
// so their list and their disconnect watches are dropped, and scheduleSearchCrcInUser adds none
// while it is pending.
void KTrafficDownloadFile::scheduleSearchCrcInAll()
{
    if (!userStarted() || isCompleted() || mSearchInAllPending)
        return;
    for (KUserAccepted *contact : std::as_const(mCrcSearchUsers))
        disconnect(contact, &KUserAccepted::disconnected, this, &KTrafficDownloadFile::removeSenderFromSearchCrc);
    mCrcSearchUsers.clear();
    mSearchInAllPending = true;
    if (KNetworkTraffic *traffic = manager())
        traffic->scheduleSearchCrc(this);
}

void KTrafficDownloadFile::scheduleSearchCrcInUser(KUserAccepted *contact)
{
    if (!contact || !contact->isConnected() || !userStarted() || isCompleted() || mSearchInAllPending)
        return;
    if (mCrcSearchUsers.contains(contact))
        return;
    // A contact that already serves the file needs no search. One whose source is lost is
    // searched, since it may hold the same content under another path.
    for (const KTrafficDownloadSource *source : std::as_const(mSources)) {
        if (source->user() == contact && !isLost(source))
            return;
    }
    mCrcSearchUsers.append(contact);
    connect(contact, &KUserAccepted::disconnected, this, &KTrafficDownloadFile::removeSenderFromSearchCrc);
    if (KNetworkTraffic *traffic = manager())
        traffic->scheduleSearchCrc(this);
}

// Works only as a slot, because it learns the contact from sender(). A contact that leaves before
// the search is taken off the list; it is scheduled afresh when the contact list reports it
// connected.
void KTrafficDownloadFile::removeSenderFromSearchCrc()
{
    if (mSearchInAllPending)
        return;
    auto *contact = qobject_cast<KUserAccepted *>(sender());
    if (!contact)
        return;
    disconnect(contact, &KUserAccepted::disconnected, this, &KTrafficDownloadFile::removeSenderFromSearchCrc);
    mCrcSearchUsers.removeAll(contact);
}

// Sends the scheduled search. The pending flag or list is used up even when no checksum is known
// yet; nothing is lost by that, as onMessage schedules a full search once the checksum arrives.
void KTrafficDownloadFile::searchCrc()
{
    QList<KUserAccepted *> targets;
    if (mSearchInAllPending) {
        if (KUserAcceptedList *contacts = acceptedList(manager()))
            targets = contacts->connectedUsers();
        mSearchInAllPending = false;
    } else {
        targets = mCrcSearchUsers;
        for (KUserAccepted *contact : std::as_const(mCrcSearchUsers))
            disconnect(contact, &KUserAccepted::disconnected, this, &KTrafficDownloadFile::removeSenderFromSearchCrc);
        mCrcSearchUsers.clear();
    }
    if (mCrc == 0)
        return;
    for (KUserAccepted *contact : std::as_const(targets)) {
        if (!contact->isConnected())
            continue;
        KCnxMsgOut out(contact);
        KTrafficMessages::writeSearchCrc(out, {id(), mSize, mCrc});
        contact->send(&out, 0);
        // Remembered because receiveCrcFound accepts answers only from contacts that were asked;
        // each is kept once, however often it is searched.
        if (!mSearchedUsers.contains(contact))
            mSearchedUsers.append(contact);
    }
}

void KTrafficDownloadFile::receiveCrcFound(KUserAccepted *from, const QString &path)
{
    KNetworkTraffic *traffic = manager();
    // Only an answer to a search, naming a file of the contact that answers.
    if (!traffic || !from || !mSearchedUsers.contains(from)
        || KNetworkTraffic::userNameOfPath(path).compare(from->name(), Qt::CaseInsensitive) != 0)
        return;
    // A path that is registered already is never added a second time. If it is a lost source of
    // this file it gets another try; one that is running, or that belongs to another download, is
    // left as it is.
    KTrafficDownloadSource *registered = traffic->findDownloadSource(path);
    if (registered) {
        if (mSources.contains(registered) && isLost(registered)) {
            registered->setWaiting();
            registered->requeue();
        }
        return;
    }
    KUserAccepted *contact = traffic->contactOfPath(path);
    if (!contact)
        return;
    // At most one source comes about per contact here: a new contact gets a source, a lost one
    // moves to the found path, and one that still works keeps its path.
    KTrafficDownloadSource *existing = sourceForUser(contact);
    if (!existing) {
        // The answer carries only a path, so the source starts without date and password.
        auto *source = new KTrafficDownloadSource(path, contact, QDateTime(), QString(), this);
        addSource(source);
        source->syncWithFile();
        if (source->state() == WaitingForUser)
            source->requeue();
    } else if (isLost(existing)) {
        existing->setWaiting();
        // Moved before the requeue, which has to ask for the new path rather than the refused one.
        traffic->moveSource(existing, path);
        existing->requeue();
    }
}

QString KTrafficDownloadFile::localOpenPath() const
{
    return isCompleted() ? mLocalPath : partialFilePath();
}

// Takes a block at any offset, in any order. With a size of 1000, 100 bytes at 900 are taken and
// 101 are ignored without an error; a negative size sets no upper bound. An empty block writes
// nothing but still opens the data file and lets a file of size 0 complete.
void KTrafficDownloadFile::writeData(qint64 offset, const QByteArray &bytes)
{
    // Nothing lands outside the file the owner announced.
    if (isCompleted() || offset < 0 || (mSize >= 0 && offset + bytes.size() > mSize))
        return;
    if (!mDataFile.isOpen()) {
        // Found out before the open, which may create the file.
        const bool empty = !mDataFile.exists() || mDataFile.size() == 0;
        // Unbuffered: the blocks are gathered here already.
        const QIODevice::OpenMode mode = createsDataFile()
            ? QIODevice::ReadWrite | QIODevice::Unbuffered
            : QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered;
        if (mDataFile.fileName().isEmpty() || !mDataFile.open(mode)) {
            abortWrite();
            return;
        }
        KNetworkTraffic *traffic = manager();
        if (empty && traffic && traffic->preAllocate() && mSize > 0 && !mDataFile.resize(mSize)) {
            abortWrite();
            return;
        }
    }
    // A block that leaves a gap, goes back or would overfill the buffer first sends the gathered
    // run to disk, so mPending is one unbroken span starting at mPendingOffset.
    if (!bytes.isEmpty()) {
        // Gathered while the blocks follow each other: one write for many blocks.
        if (!mPending.isEmpty()
            && (offset != mPendingOffset + mPending.size() || mPending.size() + bytes.size() > WriteBufferBytes)
            && !flushPending()) {
            abortWrite();
            return;
        }
        if (mPending.isEmpty()) {
            mPendingOffset = offset;
            mPending.reserve(qMax<qsizetype>(WriteBufferBytes, bytes.size()));
        }
        mPending.append(bytes);
        // Counted before the bytes are on disk, so the total is ahead of the file by up to
        // mPending.size(). flushPending takes the span back if the write fails, and writeState
        // flushes before it records the ranges.
        mBlocks->addRange(offset, offset + bytes.size(), false);
        if (mPending.size() >= WriteBufferBytes && !flushPending()) {
            abortWrite();
            return;
        }
        addBytes(bytes.size());
        emit blockAdded(bytes.size());
    }
    if (mBlocks->total() == mSize)
        complete();
    else
        saveStateLater();
}

// Finishes in an order that matters: gathered bytes to disk, file closed, final name taken, record
// removed, and only then the sources set to Completed. A failure on the way aborts and returns
// before the later steps.
void KTrafficDownloadFile::complete()
{
    if (isCompleted() || mLocalPath.isEmpty())
        return;
    QString finalPath = mLocalPath;
    // Done apart from closeFiles, which only logs lost data; here a failed write must stop the
    // completion.
    if (!flushPending()) {
        abortWrite();
        return;
    }
    closeFiles();
    // A file of size 0 may complete without a block having opened it, so an empty one is made for
    // the rename to act on.
    if (!mDataFile.exists() && mSize == 0) {
        if (!mDataFile.open(QIODevice::WriteOnly)) {
            abortWrite();
            return;
        }
        mDataFile.close();
    }
    if (mayReplaceFinalName()) {
        // One step that replaces what was there: no moment without a file at the final
        // path, and nothing deleted when the rename cannot happen.
        std::error_code failed;
        std::filesystem::rename(QFile::encodeName(mDataFile.fileName()).toStdString(),
                                QFile::encodeName(finalPath).toStdString(), failed);
        if (failed) {
            qCWarning(lcTransfers) << "a completed download could not take its name:" << failed.message().c_str();
            // The rename reports through the error code, while abortWrite reads errno.
            errno = failed.value();
            abortWrite();
            return;
        }
    } else {
        // Never over a file that is there: beside it, under the first free numbered name.
        int failed = renameNoReplace(mDataFile.fileName(), finalPath);
        // With "a.zip" taken, "a (2).zip" is tried, then "a (3).zip", up to MaxNumberedNames. Any
        // error other than a taken name ends the search, as another number would not help.
        for (int n = 2; failed == EEXIST && n <= MaxNumberedNames; ++n) {
            finalPath = numberedName(mLocalPath, n);
            failed = renameNoReplace(mDataFile.fileName(), finalPath);
        }
        if (failed) {
            qCWarning(lcTransfers) << "a completed download found no free name:" << strerror(failed);
            if (failed == EEXIST) {
                abort(FileAlreadyExists);
            } else {
                errno = failed;
                abortWrite();
            }
            return;
        }
        if (finalPath != mLocalPath)
            qCInfo(lcTransfers) << "a completed download kept beside a file of its name:" << finalPath;
        // From now on localPath and localOpenPath name the file that really exists.
        mLocalPath = finalPath;
    }
    mDataFile.setFileName(finalPath);
    // One call: a record that is not there is no failure.
    if (!QFile::remove(mStateFilePath) && QFileInfo::exists(mStateFilePath)) {
        abortWrite();
        return;
    }
    mWrittenRecord.clear();
    // Otherwise a timer still running could write the record again after its removal.
    mWriteTimer.stop();
    mSaveDelayTimer.stop();
    forgetSecret();
    // A folder's files sound once, when the folder completes.
    KNetworkTraffic *traffic = manager();
    if (traffic && traffic->downloadSound() && !mDirectory) {
        if (KMainServices *app = KMainServices::instance())
            app->playSound(QStringLiteral("downloadcompleted"));
    }
    // A folder's files are told once, by the folder: not a line for each of thousands.
    if (!mDirectory)
        qCDebug(lcTransfers) << "download complete" << finalPath;
    // The first source to become Completed already completes this file through sourceStateChanged;
    // the copy keeps the loop independent of what listeners do to mSources.
    const QList<KTrafficDownloadSource *> sources = mSources;
    for (KTrafficDownloadSource *source : sources)
        source->setState(Completed);
}

// Makes the file's state from its sources'. One completed source completes the file, and that way
// returns before saveStateNow, so no new record follows the one complete() removed.
void KTrafficDownloadFile::sourceStateChanged(KTrafficItem *source, qint32 oldState)
{
    Q_UNUSED(oldState);
    if (source->isCompleted()) {
        setState(Completed);
        return;
    }
    if (source->isAborted()) {
        const qint32 reason = source->error();
        if (isLost(source))
            scheduleSearchCrcInUser(source->user());
        // When the contact deletes a transfer that the user did not start, the partial data goes
        // too; a download the user started keeps its bytes for another try.
        if (reason == (Deleted | ByPeer) && !userStarted())
            dropFiles();
    }
    saveStateNow();
    setStateFromParts({mSources.cbegin(), mSources.cend()});
}

// The zero timer fires from the event loop, so several changes in a row share one write and no
// caller runs into file errors in the middle of its work.
void KTrafficDownloadFile::saveStateNow()
{
    mSaveDelayTimer.stop();
    if (!mWriteTimer.isActive())
        mWriteTimer.start(0, this);
}

// A running delay is not restarted: under a steady stream of blocks a restart would put the record
// off again and again, while this way one is due after each SaveDelayMs.
void KTrafficDownloadFile::saveStateLater()
{
    if (!mWriteTimer.isActive() && !mSaveDelayTimer.isActive())
        mSaveDelayTimer.start(SaveDelayMs, this);
}

void KTrafficDownloadFile::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == mWriteTimer.timerId()) {
        writeState();
    } else if (event->timerId() == mSaveDelayTimer.timerId()) {
        // A basic timer repeats until it is stopped; writeState does the same for its own timer
        // before it can return.
        mSaveDelayTimer.stop();
        mWriteTimer.start(0, this);
    } else {
        KTrafficItem::timerEvent(event);
    }
}

void KTrafficDownloadFile::writeState()
{
    mWriteTimer.stop();
    mSaveDelayTimer.stop();
    // A record must not come back after its download is completed, deleted or dropped.
    if (isCompleted() || mFilesDropped || !keepsFiles() || mStateFilePath.isEmpty())
        return;
    // The bytes a record counts reach the data file before the record does, so a kill at
    // any moment leaves a record that promises no more than the file holds.
    if (!flushPending()) {
        abortWrite();
        return;
    }
    storeSecret();
    QByteArray record;
    {
        QDataStream stream(&record, QIODevice::WriteOnly);
        streamState(stream);
        if (stream.status() != QDataStream::Ok) {
            abortWrite();
            return;
        }
    }
    // The state changes far more often than what its record says (a file of one block
    // asks, runs and completes): the same record is not written again.
    if (record != mWrittenRecord) {
        // The first record has no earlier one to keep: made new in one write, it is either
        // whole or, after a crash between open and write, empty and not taken at restore.
        QFile first(mStateFilePath);
        // NewOnly refuses when a record is already on disk, as it may be while mWrittenRecord is
        // still empty in a new object; the write then takes the swap below.
        if (mWrittenRecord.isEmpty() && first.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            const bool written = first.write(record) == record.size();
            first.close();
            // Checked after the close, which pushes out buffered bytes and may be where a full
            // disk shows.
            if (!written || first.error() != QFileDevice::NoError) {
                abortWrite();
                return;
            }
        } else {
            // Written whole beside the old record and swapped in, so a crash keeps the last
            // good one.
            QSaveFile file(mStateFilePath);
            if (!file.open(QIODevice::WriteOnly) || file.write(record) != record.size() || !file.commit()) {
                abortWrite();
                return;
            }
        }
        mWrittenRecord = record;
    }
    // An idle download holds no file open; writeData and readPartialData open it again when
    // needed.
    if (!isActive())
        closeFiles();
}

// Writes the fields in the order in which readStateRecord takes them, with the stream version and
// byte order fixed on both sides; a change here needs the same change there. The password's field
// keeps its place, because the reader expects it between the checksum and the paused flag.
void KTrafficDownloadFile::streamState(QDataStream &stream) const
{
    stream.setVersion(QDataStream::Qt_4_8);
    stream.setByteOrder(QDataStream::BigEndian);
    // The password lives in the secret store, never in the record.
    stream << StateVersion << filePath() << mSize << date() << mCrc << QString(QLatin1String("")) << isPaused();
    // The ranges from the highest start down, as older clients wrote their maps.
    const QMap<qint64, qint64> &ranges = mBlocks->ranges();
    stream << quint32(ranges.size());
    for (auto it = ranges.cend(); it != ranges.cbegin();) {
        --it;
        stream << it.key() << it.value();
    }
    // A record cut short lacks this mark, and the reader then rejects it.
    stream << StateEndMark;
}

// Reads either of two layouts, told apart by the first four bytes. The state is filled as the
// reading goes on, so after false it may be half set and must not be used.
bool KTrafficDownloadFile::readStateRecord(QIODevice *device, TDownloadState *state)
{
    QDataStream in(device);
    in.setVersion(QDataStream::Qt_4_8);
    in.setByteOrder(QDataStream::BigEndian);
    qint32 first = 0;
    in >> first;
    if (in.status() != QDataStream::Ok)
        return false;
    QList<QPair<qint64, qint64>> pairs;
    qint32 endMark = 0;
    if (first == StateVersion) {
        quint32 count = 0;
        in >> state->remotePath >> state->size >> state->date >> state->crc >> state->password >> state->paused
            >> count;
        // Every range takes 16 bytes, and the end mark 4 after them.
        if (in.status() != QDataStream::Ok || qint64(count) > (device->bytesAvailable() - 4) / 16)
            return false;
        // The count was checked against the bytes left, so a damaged one cannot ask for a huge
        // list: three ranges need 3 * 16 + 4 = 52 bytes, and with 51 left only (51 - 4) / 16 = 2
        // would be allowed.
        pairs.reserve(count);
        for (quint32 i = 0; i < count; ++i) {
            qint64 start = 0;
            qint64 end = 0;
            in >> start >> end;
            pairs.append({start, end});
        }
        in >> endMark;
        if (in.status() != QDataStream::Ok)
            return false;
    } else if (qbswap(quint32(first)) == LegacyRecordSize) {
        // This layout is little-endian and starts with its own size, hence the swapped comparison
        // above. Those four bytes are already read, so the offsets below count from the one after
        // them.
        const QByteArray record = device->read(LegacyRecordSize - 4);
        if (record.size() != LegacyRecordSize - 4)
            return false;
        const char *d = record.constData();
        // The texts sit in fixed-width fields that may be filled without a terminating zero, so
        // the length is bounded by the field.
        const auto latin1 = [](const char *at, int length) {
            return QString::fromLatin1(at, qsizetype(qstrnlen(at, uint(length))));
        };
        state->remotePath = latin1(d, 512);
        state->size = qFromLittleEndian<qint64>(d + 512);
        // Counted in 100-nanosecond steps since 1601. Dividing gives seconds, and the subtraction
        // moves the start to 1970: 116444736000000000 / 10000000 - 11644473600 = 0, the start of
        // 1970. Zero or less means no date.
        const qint64 fileTime = qFromLittleEndian<qint64>(d + 520);
        state->date =
            fileTime > 0 ? QDateTime::fromSecsSinceEpoch(fileTime / 10000000 - 11644473600LL, Qt::UTC) : QDateTime();
        state->crc = qFromLittleEndian<quint32>(d + 528);
        state->password = latin1(d + 532, 32);
        state->paused = qFromLittleEndian<qint32>(d + 564) != 0;
        endMark = qFromLittleEndian<qint32>(d + 568);
        const QByteArray countBytes = device->read(4);
        if (countBytes.size() != 4)
            return false;
        // The ranges follow the fixed part, which already held the end mark. The count is signed
        // here, so a negative one is refused before it sizes a read.
        const qint32 count = qFromLittleEndian<qint32>(countBytes.constData());
        if (count < 0 || qint64(count) > device->bytesAvailable() / 16)
            return false;
        const QByteArray rangeBytes = device->read(qint64(count) * 16);
        if (rangeBytes.size() != qsizetype(count) * 16)
            return false;
        for (qint32 i = 0; i < count; ++i) {
            const char *r = rangeBytes.constData() + qsizetype(i) * 16;
            pairs.append({qFromLittleEndian<qint64>(r), qFromLittleEndian<qint64>(r + 8)});
        }
        state->legacy = true;
    } else {
        return false;
    }
    if (endMark != StateEndMark)
        return false;
    state->ranges = boundedRanges(pairs, state->size);
    return true;
}

// Keeps only ranges that are ordered, apart and inside the file; an overlapping one is dropped
// whole, and its bytes are fetched again. With size 100, the pairs 0-40, 30-60, 60-100 and 100-120
// leave 0-40 and 60-100. Of two with the same start the shorter sorts first and stays. A negative
// start or size lets nothing through.
QMap<qint64, qint64> KTrafficDownloadFile::boundedRanges(const QList<QPair<qint64, qint64>> &pairs, qint64 size)
{
    QList<QPair<qint64, qint64>> sorted = pairs;
    std::sort(sorted.begin(), sorted.end());
    QMap<qint64, qint64> ranges;
    qint64 reached = 0;
    for (const auto &[start, end] : std::as_const(sorted)) {
        if (start < reached || end <= start || end > size)
            continue;
        ranges.insert(start, end);
        reached = end;
    }
    return ranges;
}

// The key contains mStateFilePath, so a secret can be found or removed only while the path it was
// stored under is still set.
QString KTrafficDownloadFile::secretKey() const
{
    // Remembered secrets belong to the signed-in user, as that user's settings group does.
    const KNetworkTraffic *traffic = manager();
    const QSettings *settings = traffic && traffic->network() ? traffic->network()->settings() : nullptr;
    const QString key = QStringLiteral("Downloads/") + mStateFilePath;
    return settings && !settings->group().isEmpty() ? settings->group() + u'/' + key : key;
}

void KTrafficDownloadFile::storeSecret()
{
    // writeState calls this each time; the comparison keeps the secret store out of it unless the
    // password has changed.
    if (password() == mStoredPassword || mStateFilePath.isEmpty())
        return;
    if (password().isEmpty())
        KSecretStore::instance()->removeSecret(secretKey());
    else
        KSecretStore::instance()->writeSecret(secretKey(), password());
    mStoredPassword = password();
}

void KTrafficDownloadFile::forgetSecret()
{
    // Nothing is removed unless a secret was stored or read back by this object.
    if (!mStoredPassword.isEmpty() && !mStateFilePath.isEmpty())
        KSecretStore::instance()->removeSecret(secretKey());
    mStoredPassword.clear();
}

// Each source carries its own copy, so all of them are changed along with the file's. The secret
// store follows at the next writeState.
void KTrafficDownloadFile::setDownloadPassword(const QString &password)
{
    setPassword(password);
    for (KTrafficDownloadSource *source : std::as_const(mSources))
        source->setPassword(password);
}

// Continues a download taken up from its record. A paused one is aborted at once; any other is
// requeued only after the secret has been read, so that its requests can carry the password.
void KTrafficDownloadFile::resumeRestored(bool paused)
{
    if (paused)
        abort(Paused);
    KSecretStore::instance()->readSecret(secretKey(), this, [this, paused](const QString &secret) {
        if (!secret.isEmpty()) {
            // Marks the secret as already stored, so storeSecret does not write the same one back.
            // A password set before the answer is kept.
            mStoredPassword = secret;
            if (password().isEmpty())
                setDownloadPassword(secret);
        }
        if (!paused)
            requeue();
    });
}

// Gives exactly the asked bytes or none: the whole span must have been received without a gap, and
// a short read also counts as nothing.
QByteArray KTrafficDownloadFile::readPartialData(qint64 offset, qint64 length)
{
    if (mDataFile.fileName().isEmpty() || length <= 0 || mBlocks->contiguousBytes(offset, offset + length) < length)
        return QByteArray();
    // The gathered blocks first, so they are read where they belong.
    if (!flushPending()) {
        abortWrite();
        return QByteArray();
    }
    const bool wasOpen = mDataFile.isOpen();
    if (!wasOpen && !mDataFile.open(QIODevice::ReadWrite))
        return QByteArray();
    QByteArray data;
    // This moves the file position; flushPending compares it with its own offset and seeks back
    // before the next write.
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
    // Stopped after the abort, since the state change it causes goes through sourceStateChanged,
    // which schedules another record.
    mWriteTimer.stop();
    mSaveDelayTimer.stop();
    // The files go: what is gathered for them goes too.
    closeFiles(false);
    QFile::remove(mDataFile.fileName());
    QFile::remove(mStateFilePath);
    mWrittenRecord.clear();
    forgetSecret();
    // Comes last, because the object may not outlive this call.
    if (KNetworkTraffic *traffic = manager())
        traffic->deleteTrafficItem(this);
}

bool KTrafficDownloadFile::keepsFiles() const
{
    return !(isAborted() && (error() & ~ByPeer) == Deleted);
}

void KTrafficDownloadFile::dropFiles()
{
    // Needed besides keepsFiles: sourceStateChanged calls this before the file's own state shows
    // the delete and schedules a record right after, which writeState must then skip.
    mFilesDropped = true;
    mWriteTimer.stop();
    mSaveDelayTimer.stop();
    // The files go: what is gathered for them goes too.
    closeFiles(false);
    QFile::remove(mDataFile.fileName());
    QFile::remove(mStateFilePath);
    mWrittenRecord.clear();
    forgetSecret();
    // The bytes are gone from disk, so the ranges must not promise them any longer.
    if (mBlocks->total() != 0)
        setBlocks({});
}

// Puts the number before the last extension: "/d/x.tar.gz" gives "/d/x.tar (2).gz". A dot in a
// folder's name does not count, so "/d/a.b/file" gives "/d/a.b/file (2)", and "/d/.profile" gives
// "/d/.profile (2)".
QString KTrafficDownloadFile::numberedName(const QString &path, int n)
{
    const qsizetype slash = qMax(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    const qsizetype dot = path.lastIndexOf(u'.');
    // A leading dot names the file, it starts no extension.
    const qsizetype cut = dot > slash + 1 ? dot : path.size();
    return path.left(cut) + QStringLiteral(" (%1)").arg(n) + path.mid(cut);
}

// Returns 0 or the error number, EEXIST for a taken name, which drives the loop in complete(). The
// kernel checks and renames in one step, so a file that appears at the last moment is not
// overwritten, as it could be after a separate test for existence.
int KTrafficDownloadFile::renameNoReplace(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the flag: a second link never replaces either.
    if (::link(source.constData(), target.constData()) != 0)
        return errno;
    ::unlink(source.constData());
    return 0;
}
