#include "transfers/ktrafficdownloaddirectory.h"

#include "core/kitemroles.h"
#include "core/klog.h"
#include "network/wire/kcnxmsgout.h"
#include "shares/kshareddirectory.h"
#include "transfers/knetworktraffic.h"
#include "transfers/ktrafficdownloadfile.h"
#include "transfers/ktrafficdownloadsource.h"
#include "transfers/ktrafficmessages.h"
#include "users/kuseraccepted.h"

#include <QDir>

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
    connect(file, &KTrafficItem::stateChanged, this, &KTrafficDownloadDirectory::downloadStateChanged);
    connect(file, &KTrafficDownloadFile::blockAdded, this, &KTrafficDownloadDirectory::downloadBlockAdded);
    mTotalSize += qMax<qint64>(0, file->size());
    mDoneTotal += file->doneBytes();
    emit downloadAdded(file);
    if (KNetworkTraffic *traffic = manager())
        traffic->addTrafficItem(file);
    emit modified(this);
}

void KTrafficDownloadDirectory::removeFile(KTrafficDownloadFile *file)
{
    if (!mFiles.contains(file))
        return;
    emit downloadAboutToBeRemoved(file);
    if (KNetworkTraffic *traffic = manager())
        traffic->removeTrafficItem(file);
    disconnect(file, &KTrafficItem::stateChanged, this, &KTrafficDownloadDirectory::downloadStateChanged);
    disconnect(file, &KTrafficDownloadFile::blockAdded, this, &KTrafficDownloadDirectory::downloadBlockAdded);
    mFiles.removeOne(file);
    mTotalSize -= qMax<qint64>(0, file->size());
    mDoneTotal -= file->doneBytes();
    emit downloadRemoved(file);
    downloadStateChanged();
    emit modified(this);
}

void KTrafficDownloadDirectory::deleteFile(KTrafficDownloadFile *file)
{
    removeFile(file);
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
    return tr("%1 (%2 files)").arg(name).arg(mFiles.size());
}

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
    if (state() != Requesting)
        return;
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
    const QList<KTrafficDownloadFile *> files = mFiles;
    for (KTrafficDownloadFile *file : files) {
        if (mFiles.contains(file))
            file->deleteByUser();
    }
    if (KNetworkTraffic *traffic = manager())
        traffic->deleteTrafficItem(this);
}

void KTrafficDownloadDirectory::downloadStateChanged()
{
    if (mFiles.isEmpty()) {
        setState(Completed);
        return;
    }
    setStateFromParts({mFiles.cbegin(), mFiles.cend()});
}

void KTrafficDownloadDirectory::downloadBlockAdded(qint64 bytes)
{
    mDoneTotal += bytes;
    addBytes(bytes);
}
