/*
 * Serves one shared file of mine to a contact. A request attaches the file, checks the contact's
 * access and then aborts, accepts or queues; start() later moves the upload on once the manager
 * has room. While a file is attached, its signals and its folder's lead back here, and a change
 * that matters ends the upload. Attaching and detaching are strict pairs: whatever one connects or
 * registers, the other takes back.
 */
#include "transfers/ktrafficupload.h"

#include "network/wire/kcnxmsgout.h"
#include "shares/ksharedfile.h"
#include "shares/ksharedfolder.h"
#include "transfers/knetworktraffic.h"
#include "transfers/ktrafficmessages.h"
#include "users/kuseraccepted.h"

KTrafficUpload::KTrafficUpload(const QString &path, KUserAccepted *user, KNetworkTraffic *manager)
    : KTrafficUploadAbstract(false, path, user, manager)
{ }

KTrafficUpload::~KTrafficUpload()
{
    // Takes this upload off the file's list, which would otherwise keep a pointer to a deleted
    // object.
    detachSharedFile();
}

// May be called again on the same upload. With the same path and a file still attached the look-up
// is skipped, but access is checked anew each time.
void KTrafficUpload::request(const QString &path, qint32 remoteId, const QString &password)
{
    setWaiting();
    setRemoteId(remoteId);
    // Kept because sharedFolderModified repeats the access check with it.
    setPassword(password);
    const bool changed = !mSharedFile || path != filePath();
    if (changed) {
        detachSharedFile();
        // Also without a file attached: a request reusing this upload under another
        // spelling is looked up as asked, not as the refused one was.
        if (path != filePath())
            setFilePath(path);
        KSharedItem *item = KSharedItem::findByPath(filePath());
        if (!item) {
            setHasThumbnail(false);
        } else if (item->isFile() && item->isMine()) {
            // Only my own files: a contact's tree as I see it is no file of mine to serve.
            attachSharedFile(static_cast<KSharedFile *>(item));
        }
    }
    // Starts as 1, not found: with no file attached the access look-up is skipped and reasonFor(1)
    // gives FileNotFound.
    qint32 error = 1;
    if (mSharedFile)
        KSharedItem::findByPathForUser(path, user(), 3, password, &error);
    KNetworkTraffic *traffic = manager();
    if (const qint32 reason = reasonFor(error)) {
        abort(reason);
        return;
    }
    if (traffic && traffic->canStartUpload(user())) {
        sendAccept();
    } else {
        // A completed upload asked again waits like any other, so that its
        // downloader hears of it.
        if (isCompleted())
            setState(WaitingForUser);
        queue();
    }
}

// Turns a look-up's error into an abort reason. NoError has to be 0, since request() takes any
// other value as a refusal.
qint32 KTrafficUpload::reasonFor(qint32 lookUpError)
{
    switch (lookUpError) {
    case 0: return NoError;
    case 2: return Protected;
    case 3: return AccessDenied;
    default: return FileNotFound;
    }
}

// Needs no upload and changes none. A path that exists but is not mine keeps error 1, so the
// contact gets the same FileNotFound as for a missing one.
qint32 KTrafficUpload::refusalFor(const QString &path, KUserAccepted *contact, const QString &password)
{
    // The same look-ups as a request makes: only my own files, then the contact's access.
    KSharedItem *item = KSharedItem::findByPath(path);
    qint32 error = 1;
    if (item && item->isFile() && item->isMine())
        KSharedItem::findByPathForUser(path, contact, 3, password, &error);
    return reasonFor(error);
}

// False leaves the state untouched, so the start can be tried again later.
bool KTrafficUpload::start()
{
    KNetworkTraffic *traffic = manager();
    if (!traffic || !traffic->canStartUpload(user()))
        return false;
    // The contact gets its own id to find its item by, and this upload's id as the sender.
    if (user()) {
        KCnxMsgOut out(user());
        KTrafficMessages::writeStartFile(out, remoteId(), id());
        sendToUser(&out);
    }
    setState(Preparing);
    return true;
}

// Expects no file to be attached: a second one would overwrite the folder connection, and the
// first could no longer be detached.
void KTrafficUpload::attachSharedFile(KSharedFile *file)
{
    mSharedFile = file;
    connect(file, &KSharedItem::modified, this, &KTrafficUpload::sharedFileModified);
    connect(file, &KSharedItem::aboutToBeDeleted, this, &KTrafficUpload::sharedFileDeleted);
    if (KSharedFolder *folder = file->folder())
        mFolderConnection = connect(folder, &KSharedItem::modified, this, &KTrafficUpload::sharedFolderModified);
    setFileName(file->localPath());
    setSize(file->size());
    setDate(file->lastModified());
    setHasThumbnail(file->hasThumbnail());
    file->addTrafficItem(this);
}

// Does nothing without a file, so callers need not check first.
void KTrafficUpload::detachSharedFile()
{
    if (!mSharedFile)
        return;
    mSharedFile->removeTrafficItem(this);
    disconnect(mSharedFile, &KSharedItem::modified, this, &KTrafficUpload::sharedFileModified);
    disconnect(mSharedFile, &KSharedItem::aboutToBeDeleted, this, &KTrafficUpload::sharedFileDeleted);
    // The stored handle is enough, without asking the file for its folder; for a file that had
    // none this has no effect.
    disconnect(mFolderConnection);
    mSharedFile = nullptr;
}

void KTrafficUpload::sharedFileModified()
{
    if (!mSharedFile)
        return;
    // The date decides only when the size is unchanged; with both the same, the signal was about
    // something else and is ignored.
    const bool sizeChanged = mSharedFile->size() != size();
    if (!sizeChanged && mSharedFile->lastModified() == date())
        return;
    setSize(mSharedFile->size());
    setDate(mSharedFile->lastModified());
    // With no remote id the new size and date are taken over and the upload goes on; otherwise the
    // contact was dealing with the old content.
    if (remoteId() != 0)
        abort(FileModified);
}

void KTrafficUpload::sharedFileDeleted()
{
    // Detached before the abort, so a later request for the same path looks the file up again.
    detachSharedFile();
    abort(FileNotFound);
}

void KTrafficUpload::sharedFolderModified()
{
    if (!mSharedFile)
        return;
    qint32 error = 1;
    // Both have to hold: the contact still has access, and the path still leads to the attached
    // file.
    KSharedItem *found = KSharedItem::findByPathForUser(filePath(), user(), 3, password(), &error);
    if (error == 0 && found == mSharedFile)
        return;
    detachSharedFile();
    // reasonFor would not do here: error 0 with another file found would come out as NoError,
    // while here it ends as FileNotFound.
    abort(error == 2 ? Protected : FileNotFound);
}
