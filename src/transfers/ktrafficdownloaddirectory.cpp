/*
 * Downloads a contact's folder as one transfer made of file downloads. requestListing asks for the
 * listing, onMessage announces its arrival, and files join through appendFile. With files in it,
 * the folder takes its state from them: a file's state change moves its entry in the counts, and
 * stateFromCounts turns the counts into one state. Sizes and received bytes are kept as running
 * sums.
 */
#include "transfers/ktrafficdownloaddirectory.h"

#include "core/kitemroles.h"
#include "core/klog.h"
#include "core/kmainservices.h"
#include "network/wire/kcnxmsgout.h"
#include "shares/kshareddirectory.h"
#include "transfers/knetworktraffic.h"
#include "transfers/ktrafficdownloadfile.h"
#include "transfers/ktrafficdownloadsource.h"
#include "transfers/ktrafficmessages.h"
#include "users/kuseraccepted.h"

#include <QDir>

#include <algorithm>

KTrafficDownloadDirectory::KTrafficDownloadDirectory(const QString &localPath, const QString &remotePath,
                                                     KUserAccepted *user, const QString &password,
                                                     KNetworkTraffic *manager)
    : KTrafficItem(DownloadDirectory, true, remotePath, user, manager)
    , mLocalPath(QDir::toNativeSeparators(localPath))
{
    setPassword(password);
}

KTrafficDownloadDirectory::~KTrafficDownloadDirectory() = default;

void KTrafficDownloadDirectory::requestListing()
{
    // Without a connection nothing is sent and the state stays; onMessage takes the answer only
    // while Requesting.
    if (!user() || !user()->isConnected())
        return;
    KCnxMsgOut out(user());
    KTrafficMessages::writeRequestDirectory(out, {id(), filePath(), password()});
    sendToUser(&out);
    setState(Requesting);
}

KTrafficDownloadFile *KTrafficDownloadDirectory::addFile(const QString &localPath, const QString &remotePath,
                                                         qint64 size, const QDateTime &date)
{
    KNetworkTraffic *traffic = manager();
    // A remote path that already has a download source is not taken twice.
    if (!traffic || traffic->findDownloadSource(remotePath))
        return nullptr;
    // The names come from the contact's listing: none of them may lead out of the folder.
    if (!KNetworkTraffic::isInsideFolder(mLocalPath, localPath)) {
        qCWarning(lcTransfers) << "a file of a folder download that would leave its folder is skipped";
        return nullptr;
    }
    KTrafficDownloadFile *file =
        KTrafficDownloadFile::create(localPath, remotePath, user(), size, date, password(), this);
    file->requeue();
    return file;
}

void KTrafficDownloadDirectory::appendFile(KTrafficDownloadFile *file)
{
    emit downloadAboutToBeAdded(file);
    mFiles.append(file);
    // Numbers only grow, so mOrder stays sorted beside mFiles and rowOf can search it by halves.
    mNumbers.insert(file, mNextNumber);
    mOrder.append(mNextNumber++);
    count(file, 1);
    connect(file, &KTrafficItem::stateChanged, this, &KTrafficDownloadDirectory::fileStateChanged);
    connect(file, &KTrafficDownloadFile::blockAdded, this, &KTrafficDownloadDirectory::downloadBlockAdded);
    mTotalSize += qMax<qint64>(0, file->size());
    mDoneTotal += file->doneBytes();
    emit downloadAdded(file);
    if (KNetworkTraffic *traffic = manager())
        traffic->addTrafficItem(file);
    emit modified(this);
}

// Takes the file out of the lists, counts and sums without deleting it; deleteFile does that. The
// row must be found before mNumbers loses the file.
void KTrafficDownloadDirectory::removeFile(KTrafficDownloadFile *file)
{
    const int row = rowOf(file);
    if (row < 0)
        return;
    emit downloadAboutToBeRemoved(file);
    if (KNetworkTraffic *traffic = manager())
        traffic->removeTrafficItem(file);
    disconnect(file, &KTrafficItem::stateChanged, this, &KTrafficDownloadDirectory::fileStateChanged);
    disconnect(file, &KTrafficDownloadFile::blockAdded, this, &KTrafficDownloadDirectory::downloadBlockAdded);
    count(file, -1);
    mFiles.removeAt(row);
    mOrder.removeAt(row);
    mNumbers.remove(file);
    mTotalSize -= qMax<qint64>(0, file->size());
    mDoneTotal -= file->doneBytes();
    emit downloadRemoved(file);
    stateFromCounts();
    emit modified(this);
}

// Finds the row without walking mFiles. If files numbered 5, 6 and 7 lose the second, mOrder holds
// 5 and 7, and 7 is found at row 1.
int KTrafficDownloadDirectory::rowOf(const KTrafficDownloadFile *file) const
{
    const auto number = mNumbers.constFind(file);
    if (number == mNumbers.cend())
        return -1;
    const auto at = std::lower_bound(mOrder.cbegin(), mOrder.cend(), *number);
    return at != mOrder.cend() && *at == *number ? int(at - mOrder.cbegin()) : -1;
}

void KTrafficDownloadDirectory::deleteFile(KTrafficDownloadFile *file)
{
    removeFile(file);
    // Told after the file has left the folder but while the object still exists.
    emit file->aboutToBeDeleted(file);
    delete file;
}

QIcon KTrafficDownloadDirectory::icon() const
{
    return KSharedDirectory::folderIcon();
}

QVariant KTrafficDownloadDirectory::data(int role) const
{
    if (role == DescriptionRole)
        return KSharedDirectory::typeText();
    return KTrafficItem::data(role);
}

QString KTrafficDownloadDirectory::fileName() const
{
    const QString name = KTrafficItem::fileName();
    if (mFiles.size() == 1)
        return tr("%1 (1 file)").arg(name);
    return tr("%1 (%n files)", nullptr, int(mFiles.size())).arg(name);
}

// An empty folder changes its own state; otherwise the files change theirs and the folder follows
// through fileStateChanged. setAborted and abort work the same way.
void KTrafficDownloadDirectory::setWaiting()
{
    if (mFiles.isEmpty()) {
        KTrafficItem::setWaiting();
        return;
    }
    for (KTrafficDownloadFile *file : mFiles)
        file->setWaiting();
}

void KTrafficDownloadDirectory::setAborted(qint32 reason)
{
    if (mFiles.isEmpty()) {
        KTrafficItem::setAborted(reason);
        return;
    }
    for (KTrafficDownloadFile *file : mFiles)
        file->setAborted(reason);
}

void KTrafficDownloadDirectory::abort(qint32 reason)
{
    if (mFiles.isEmpty()) {
        KTrafficItem::abort(reason);
        return;
    }
    for (KTrafficDownloadFile *file : mFiles)
        file->abort(reason);
}

void KTrafficDownloadDirectory::requeue()
{
    // A copy, so the loop holds even if a requeue changes mFiles. A folder without files stays as
    // it is.
    const QList<KTrafficDownloadFile *> files = mFiles;
    for (KTrafficDownloadFile *file : files)
        file->requeue();
}

void KTrafficDownloadDirectory::onMessage(qint16 code, KCnxMsgIn *message)
{
    if (code != TrafficDirectoryDone) {
        KTrafficItem::onMessage(code, message);
        return;
    }
    // A late or repeated answer is ignored.
    if (state() != Requesting)
        return;
    // The listing is looked for among the shared items under the remote path; if no folder is
    // there, the download aborts with FileNotFound.
    const KSharedItem *folder = KSharedItem::findByPath(filePath());
    if (folder && folder->isFolderOrDirectory()) {
        // Told while still requesting, so the downloads dialog takes the listing before the
        // state changes; then back to waiting: the files it adds bring their own states.
        emit directoryReceived(this);
        setState(WaitingForUser);
    } else {
        abort(FileNotFound);
    }
}

void KTrafficDownloadDirectory::deleteByUser()
{
    // From the last: a file that goes from the end moves no other's row.
    const QList<KTrafficDownloadFile *> files = mFiles;
    for (auto it = files.crbegin(); it != files.crend(); ++it) {
        // A file may have left along with an earlier one; rowOf uses the pointer only as a key, so
        // it needs no living object.
        if (rowOf(*it) >= 0)
            (*it)->deleteByUser();
    }
    if (KNetworkTraffic *traffic = manager())
        traffic->deleteTrafficItem(this);
}

// Subtracts what was recorded when the file was counted, not its present state, since by the time
// fileStateChanged runs the file already has the new one.
void KTrafficDownloadDirectory::count(const KTrafficDownloadFile *file, int sign)
{
    const auto bump = [sign](QHash<qint32, int> &counts, qint32 key) {
        int &n = counts[key];
        n += sign;
        // Keys at 0 are dropped, because stateFromCounts reads a single key as one state shared by
        // all files.
        if (n <= 0)
            counts.remove(key);
    };
    TCounted counted;
    if (sign > 0) {
        counted = {file->state(), file->error()};
        mCounted.insert(file, counted);
    } else {
        counted = mCounted.take(file);
    }
    bump(mStateCounts, counted.state);
    if (counted.state == Aborted)
        bump(mAbortCounts, counted.error);
}

void KTrafficDownloadDirectory::fileStateChanged(KTrafficItem *file)
{
    const auto *download = static_cast<const KTrafficDownloadFile *>(file);
    if (mCounted.contains(download)) {
        count(download, -1);
        count(download, 1);
    }
    // The sound belongs to the change into Completed, so further signals from a folder already
    // complete play nothing.
    const bool wasCompleted = isCompleted();
    stateFromCounts();
    if (isCompleted() && !wasCompleted) {
        qCDebug(lcTransfers) << "folder download complete:" << mFiles.size() << "files in" << mLocalPath;
        KNetworkTraffic *traffic = manager();
        if (traffic && traffic->downloadSound()) {
            if (KMainServices *app = KMainServices::instance())
                app->playSound(QStringLiteral("downloadcompleted"));
        }
    }
}

void KTrafficDownloadDirectory::downloadStateChanged()
{
    // Counted again from the files themselves, then the state.
    mStateCounts.clear();
    mAbortCounts.clear();
    mCounted.clear();
    for (const KTrafficDownloadFile *file : std::as_const(mFiles))
        count(file, 1);
    stateFromCounts();
}

// The order of the tests decides. Two files Completed, one QueuedByMe and one Aborted give
// QueuedByMe. With none of the four states in the loop, a single Aborted file makes the folder
// Aborted, with reason 0 unless all files share one. An empty folder counts as Completed, also
// after its last file was removed.
void KTrafficDownloadDirectory::stateFromCounts()
{
    const int n = int(mFiles.size());
    if (n == 0) {
        setState(Completed);
        return;
    }
    if (n == 1) {
        const KTrafficDownloadFile *only = mFiles.first();
        setState(only->state(), only->isAborted() ? only->error() : NoError);
        return;
    }
    // Aborted is left to the code below, which also works out the reason.
    if (mStateCounts.size() == 1 && mStateCounts.cbegin().key() != Aborted) {
        setState(mStateCounts.cbegin().key());
        return;
    }
    for (qint32 st : {qint32(Downloading), qint32(Requesting), qint32(QueuedByRemote), qint32(QueuedByMe)}) {
        if (mStateCounts.value(st) > 0) {
            setState(st);
            return;
        }
    }
    if (const int aborted = mStateCounts.value(Aborted); aborted > 0) {
        // One reason when every file is aborted for the same one.
        const qint32 reason = aborted == n && mAbortCounts.size() == 1 ? mAbortCounts.cbegin().key() : 0;
        setState(Aborted, qMax(0, reason));
        return;
    }
    // Left over are mixes such as Completed with WaitingForUser.
    setState(WaitingForUser);
}

void KTrafficDownloadDirectory::downloadBlockAdded(qint64 bytes)
{
    // Carries on the sum that appendFile began with the file's doneBytes, so removeFile can
    // subtract the present value.
    mDoneTotal += bytes;
    addBytes(bytes);
}
