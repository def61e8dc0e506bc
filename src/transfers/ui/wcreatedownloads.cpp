/*
 * Turns a selection of shared items into downloads in three stages. Folders are first requested
 * from the contact, with a password prompt where one is refused, and their listings are walked
 * into a flat list of planned files. The list then goes once through the overwrite question, and
 * what comes back is turned into downloads. Long work is cut into time slices that return to the
 * event loop. Folder downloads belong to the dialog until a file is added to them; those still
 * held when it closes are deleted.
 */
#include "transfers/ui/wcreatedownloads.h"

#include "core/pngpicture.h"
#include "network/kcurrentnetwork.h"
#include "shares/ksharedfile.h"
#include "shares/kshareditem.h"
#include "transfers/knetworktraffic.h"
#include "transfers/ktrafficdownloaddirectory.h"
#include "transfers/ui/woverwrite.h"
#include "widgets/wrequestpassword.h"

#include <QDir>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QTimer>

namespace {

// An item that is not a file keeps an invalid date. For a path without a backslash lastIndexOf
// gives -1, so the name is the whole path.
TOverwriteFile plannedFile(KSharedItem *item, const QString &destination, qint32 itemId)
{
    TOverwriteFile file;
    const QString remote = item->filePath();
    file.name = remote.mid(remote.lastIndexOf(u'\\') + 1);
    file.remotePath = remote;
    file.size = item->size();
    if (item->isFile())
        file.date = static_cast<KSharedFile *>(item)->lastModified();
    file.itemId = itemId;
    file.destination = destination;
    return file;
}
} // namespace

WCreateDownloads *WCreateDownloads::createDownloads(const QList<KSharedItem *> &items, QWidget *parent)
{
    return new WCreateDownloads(items, parent);
}

WCreateDownloads::WCreateDownloads(const QList<KSharedItem *> &items, QWidget *parent)
    : WDialog(QDialogButtonBox::Abort, parent, DELETE_ON_CLOSE | MODAL | NO_WAIT_SUBTITLE)
{
    KNetworkTraffic *manager = KCurrentNetwork::traffic();
    const QString downloadPath = manager ? manager->downloadPath() : QString();
    qint64 total = 0;
    for (KSharedItem *item : items) {
        if (!item || !manager)
            continue;
        // Counts the files inside folders as well; the sum only decides whether the window is
        // worth showing.
        total += item->fileCount();
        if (item->isFolderOrDirectory()) {
            KTrafficDownloadDirectory *directory = manager->downloadDirectory(item->filePath());
            if (!directory)
                continue;
            connect(directory, &KTrafficDownloadDirectory::directoryReceived, this,
                    &WCreateDownloads::addDirectoryFiles);
            // Both a refusal and a failure arrive as state changes, while a listing that succeeds
            // arrives through directoryReceived.
            connect(directory, &KTrafficItem::stateChanged, this, &WCreateDownloads::directoryStateChanged);
            connect(directory, &KTrafficItem::aboutToBeDeleted, this, &WCreateDownloads::removeDirectory);
            mPendingDirectories.append(directory);
        } else if (item->isFile()) {
            // A contact's name becomes a local one only as one plain component.
            const QString name = KNetworkTraffic::plainLocalName(item->name());
            if (name.isEmpty() || downloadPath.isEmpty())
                continue;
            mFiles.append(plannedFile(item, QDir(downloadPath).filePath(name), 0));
        }
    }

    setFixedSize(320, 240);
    setTitle(tr("Directories request"));
    // Files picked one by one are counted already; a folder's come with its listing.
    setSubTitle(mFiles.isEmpty() ? tr("No files") : tr("%n files", nullptr, int(mFiles.size())));
    setPixmap(pngPixmap(QStringLiteral(":/wdialog/requestfiles")));
    startProgress(tr("Requesting directories..."), QDialogButtonBox::Cancel);
    connect(buttonBox(), &QDialogButtonBox::rejected, this, &WCreateDownloads::reject);

    // A small pick of single files stays hidden here, and downloadsCreated then closes the dialog
    // without delay.
    if (!mPendingDirectories.isEmpty() || total >= ShowFromFiles)
        show();
    // Queued, so that the caller gets the new dialog back before the overwrite question opens.
    if (mPendingDirectories.isEmpty())
        QMetaObject::invokeMethod(this, &WCreateDownloads::askForOverwrite, Qt::QueuedConnection);
}

WCreateDownloads::~WCreateDownloads()
{
    // The folder downloads started for this dialog and not handed over go with it.
    KNetworkTraffic *manager = KCurrentNetwork::traffic();
    // Works on a copy with the members already cleared and the signals cut, as deleting a folder
    // download announces itself through aboutToBeDeleted and must not reach a dialog being
    // destroyed.
    const QList<KTrafficDownloadDirectory *> held = mPendingDirectories + mListedDirectories;
    mPendingDirectories.clear();
    mListedDirectories.clear();
    for (KTrafficDownloadDirectory *directory : held) {
        disconnect(directory, nullptr, this, nullptr);
        if (manager)
            manager->deleteTrafficItem(directory);
    }
}

// Ends the dialog's hold on a folder download without deleting it. A caller that wants it gone has
// to tell the manager as well.
void WCreateDownloads::forget(KTrafficDownloadDirectory *directory)
{
    disconnect(directory, nullptr, this, nullptr);
    mPendingDirectories.removeAll(directory);
    mListedDirectories.removeAll(directory);
}

// The download is about to be destroyed elsewhere, so its pointer has to leave the lists before
// the destructor or a prompt uses it.
void WCreateDownloads::removeDirectory(KTrafficItem *item)
{
    if (auto *directory = qobject_cast<KTrafficDownloadDirectory *>(item))
        forget(directory);
}

void WCreateDownloads::collectFiles()
{
    // A folder of many files is planned in slices, between the window's events.
    QElapsedTimer slice;
    slice.start();
    // A stack of the folders being walked: the last one is looked at, its subfolders
    // above it.
    while (!mToCollect.isEmpty() && slice.elapsed() < SliceMs) {
        TToCollect &top = mToCollect.last();
        // A null container counts as an empty folder and is taken off the stack.
        const QList<KSharedItem *> children = top.container ? top.container->children() : QList<KSharedItem *>();
        if (top.next >= children.size()) {
            mToCollect.removeLast();
            continue;
        }
        // Copied out of top because the append below can move the stack's memory and leave the
        // reference dangling. For the same reason the inner loop breaks right after it.
        const QString localPath = top.localPath;
        const qint32 itemId = top.itemId;
        // A stretch of this folder's children, up to its next subfolder.
        while (top.next < children.size()) {
            // The index moves on before the child is handled, so the walk resumes behind a
            // subfolder. With a.txt, sub and b.txt, next is 2 when sub is pushed, and b.txt
            // follows once sub is done.
            KSharedItem *child = children.at(top.next++);
            const QString name = KNetworkTraffic::plainLocalName(child->name());
            if (name.isEmpty())
                continue;
            const QString local = localPath + QLatin1Char('/') + name;
            if (child->isFile()) {
                // What the contact is still downloading is not there to take.
                if (!child->testFlags(KSharedItem::Incomplete))
                    mFiles.append(plannedFile(child, local, itemId));
            } else if (child->isFolderOrDirectory()) {
                mToCollect.append({child, local, itemId, 0});
                break;
            }
        }
    }
    setSubTitle(tr("%n files", nullptr, int(mFiles.size())));
    if (!mToCollect.isEmpty()) {
        QTimer::singleShot(0, this, &WCreateDownloads::collectFiles);
        return;
    }
    // Has to be cleared first, since askForOverwrite turns back while collecting is under way.
    mCollecting = false;
    continueRequests();
}

void WCreateDownloads::addDirectoryFiles(KTrafficDownloadDirectory *directory)
{
    if (!mPendingDirectories.contains(directory))
        return;
    if (KSharedItem *folder = KSharedItem::findByPath(directory->filePath()))
        // Below the folders being walked: each folder's files stay together.
        mToCollect.prepend({folder, QDir::fromNativeSeparators(directory->localPath()), directory->id(), 0});
    // The first listing is enough, so later listings and state changes are ignored.
    // aboutToBeDeleted stays connected, as the dialog still holds the pointer in
    // mListedDirectories.
    disconnect(directory, &KTrafficDownloadDirectory::directoryReceived, this, &WCreateDownloads::addDirectoryFiles);
    disconnect(directory, &KTrafficItem::stateChanged, this, &WCreateDownloads::directoryStateChanged);
    mPendingDirectories.removeAll(directory);
    mListedDirectories.append(directory);
    // A walk already under way finds the new folder on its stack. One is started even if the
    // folder was not found: it ends at once and still leads on to continueRequests.
    if (!mCollecting) {
        mCollecting = true;
        collectFiles();
    }
}

void WCreateDownloads::directoryStateChanged(KTrafficItem *item)
{
    auto *directory = qobject_cast<KTrafficDownloadDirectory *>(item);
    // Requesting means the listing is still on its way, also after a password was sent.
    if (!directory || directory->state() == KTrafficItem::Requesting)
        return;
    // Refused for its password: it waits for the prompt.
    const bool protectedFolder =
        directory->isAborted() && directory->error() == (KTrafficItem::Protected | KTrafficItem::ByPeer);
    if (!protectedFolder)
        forget(directory);
    continueRequests();
}

// Called whenever a folder is settled. It moves on to the overwrite question when none is pending,
// and otherwise looks for a folder refused for its password.
void WCreateDownloads::continueRequests()
{
    if (mPendingDirectories.isEmpty()) {
        askForOverwrite();
        return;
    }
    // One prompt at a time: other protected folders stay in the pending list until a later call
    // finds them.
    if (mPrompting)
        return;
    for (KTrafficDownloadDirectory *directory : std::as_const(mPendingDirectories)) {
        if (!directory->isAborted() || directory->error() != (KTrafficItem::Protected | KTrafficItem::ByPeer))
            continue;
        mPrompting = true;
        WRequestPassword *prompt = WRequestPassword::showRequest(directory->filePath(), 0, this);
        connect(prompt, qOverload<const QString &, const QString &, qint32>(&WRequestPassword::passwordAccepted), this,
                [this](const QString &path, const QString &password, qint32) { passwordAccepted(path, password); });
        connect(prompt, &WRequestPassword::passwordRejected, this, &WCreateDownloads::passwordRejected);
        return;
    }
}

// The next prompt is not opened from here. It comes when this folder's new request ends and
// continueRequests runs again.
void WCreateDownloads::passwordAccepted(const QString &path, const QString &password)
{
    mPrompting = false;
    for (KTrafficDownloadDirectory *directory : std::as_const(mPendingDirectories)) {
        if (directory->filePath() == path) {
            directory->setPassword(password);
            directory->requestListing();
            // Leaves the loop at once, because the request can lead to changes in the list being
            // walked.
            return;
        }
    }
}

void WCreateDownloads::passwordRejected(const QString &path)
{
    mPrompting = false;
    for (KTrafficDownloadDirectory *directory : std::as_const(mPendingDirectories)) {
        if (directory->filePath() != path)
            continue;
        // Forgotten before it is deleted, so the deletion does not come back through
        // removeDirectory. The list has changed by then, and the loop is left by the return below.
        forget(directory);
        if (KNetworkTraffic *manager = KCurrentNetwork::traffic())
            manager->deleteTrafficItem(directory);
        continueRequests();
        return;
    }
}

void WCreateDownloads::askForOverwrite()
{
    // Several paths lead here, and the last pending folder may be settled while an earlier one is
    // still being walked; asking then would leave files out.
    if (mOverwriteAsked || !mPendingDirectories.isEmpty() || mCollecting)
        return;
    // Asked once: the overwrite question answers only once.
    mOverwriteAsked = true;
    setProgressText(tr("Creating downloads..."));
    WOverwrite *overwrite = WOverwrite::create(mFiles, this);
    connect(overwrite, &WOverwrite::overwriteAccepted, this, &WCreateDownloads::overwriteAccepted);
}

void WCreateDownloads::overwriteAccepted(const QList<TOverwriteFile> &files)
{
    // The answer replaces the plan, so from here on the list holds what the user agreed to.
    mFiles = files;
    mNext = 0;
    setProgressRange(0, int(mFiles.size()));
    setProgressValue(0);
    if (mFiles.isEmpty()) {
        // Queued, so that the overwrite question's signal has returned before this dialog, its
        // parent, closes.
        QMetaObject::invokeMethod(this, &WCreateDownloads::reject, Qt::QueuedConnection);
        return;
    }
    QMetaObject::invokeMethod(this, &WCreateDownloads::createNextDownload, Qt::QueuedConnection);
}

void WCreateDownloads::createNextDownload()
{
    KNetworkTraffic *manager = KCurrentNetwork::traffic();
    // Downloads made for a slice of time, then the window's events: a folder of many files
    // never holds the window, and Abort and the bar answer between slices.
    QElapsedTimer slice;
    slice.start();
    KTrafficDownloadDirectory *lastFolder = nullptr;
    qint32 lastFolderId = 0;
    while (manager && mNext < mFiles.size() && slice.elapsed() < SliceMs) {
        const TOverwriteFile &file = mFiles.at(mNext++);
        // An existing destination stays until the download completes and replaces it.
        if (file.itemId <= 0) {
            // A file picked directly goes by its remote path alone; the planned destination is not
            // passed on.
            manager->downloadFile(file.remotePath);
            continue;
        }
        // Files of one folder stand together in the plan, so the manager is asked once for a run
        // of them. The pointer is local to the slice, because the folder download can be deleted
        // between slices; its remaining files are then passed over.
        if (file.itemId != lastFolderId) {
            lastFolderId = file.itemId;
            lastFolder = qobject_cast<KTrafficDownloadDirectory *>(manager->trafficItem(file.itemId));
        }
        if (lastFolder) {
            lastFolder->addFile(file.destination, file.remotePath, file.size, file.date);
            // Handed over: it outlives the dialog.
            if (mListedDirectories.contains(lastFolder) || mPendingDirectories.contains(lastFolder))
                forget(lastFolder);
        }
    }
    setProgressValue(mNext);
    // Without a manager the work also ends here, even with files left.
    if (manager && mNext < mFiles.size())
        QTimer::singleShot(0, this, &WCreateDownloads::createNextDownload);
    else
        downloadsCreated();
}

void WCreateDownloads::downloadsCreated()
{
    finishProgress(tr("Downloads created"), QDialogButtonBox::Close);
    // A hidden dialog has nothing to show and closes at once; a visible one leaves its final
    // message up for two seconds.
    if (!isVisible())
        accept();
    else
        QTimer::singleShot(2000, this, &WCreateDownloads::accept);
}
