/*
 * Runs a share walk in steps: start() lists the folders and posts startNextFolder(), which picks
 * the next folder the asker may see and hands runFolder() to the pool; folderFinishedPrivate()
 * comes back through the watcher, asks afterFolder(), and goes on or ends the task. The worker and
 * the controlling thread share the paused flag: pause() sets it and waits, so that results can be
 * cleared or the object destroyed with no worker still using them.
 */
#include "shares/ksharetask.h"

#include "network/kcurrentnetwork.h"
#include "shares/ksharedfolderme.h"
#include "shares/ksharepool.h"
#include "shares/kusershare.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"

#include <utility>
#include <vector>

KShareTask::KShareTask(KUser *asker, qint32 requestId, qint32 requiredAccess)
    : mAskerId(asker ? asker->id() : 0)
    , mRequestId(requestId)
    , mRequiredAccess(requiredAccess)
{
    // A contact's task goes when the connection goes; a task of mine is not tied to one.
    if (auto *contact = qobject_cast<KUserAccepted *>(asker))
        connect(contact, &KUserAccepted::disconnected, this, &QObject::deleteLater);
}

KShareTask::~KShareTask()
{
    pause();
}

KUserMore *KShareTask::askingUser() const
{
    KUserList *users = KCurrentNetwork::users();
    // Looked up by id, so an asker deleted while the walk ran gives null instead of a dangling
    // pointer.
    KUser *user = users ? users->userById(mAskerId) : nullptr;
    if (!user)
        return nullptr;
    if (user->isMe())
        return qobject_cast<KUserMore *>(user);
    auto *contact = user->isAccepted() ? qobject_cast<KUserAccepted *>(user) : nullptr;
    return contact && contact->isConnected() ? contact : nullptr;
}

void KShareTask::walkItems(KSharedItem *folder, const std::function<bool(KSharedItem *)> &visit) const
{
    std::vector<std::pair<QList<KSharedItem *>, qsizetype>> stack;
    stack.emplace_back(folder->children(), 0);
    while (!stack.empty()) {
        // References into the top entry: emplace_back() below may move the stack's storage, so
        // child is copied out and next advanced before it.
        auto &[children, next] = stack.back();
        if (next >= children.size()) {
            stack.pop_back();
            continue;
        }
        if (isPaused())
            return;
        KSharedItem *child = children.at(next++);
        if (!visit(child))
            return;
        if (child->isFolderOrDirectory())
            stack.emplace_back(child->children(), 0);
    }
}

void KShareTask::start()
{
    // A watcher of a run stopped by a pause goes, and with it any finished() still posted.
    if (mFolderWatcher) {
        mFolderWatcher->waitForFinished();
        delete mFolderWatcher;
    }
    mPendingFolders.clear();
    KUserMe *me = KUserMe::me();

    if (KUserShare *root = me ? me->share() : nullptr) {
        const QList<KSharedItem *> folders = root->children();
        for (KSharedItem *folder : folders)
            mPendingFolders.append(folder);
    }
    mCurrentFolder = nullptr;
    // Cleared after the wait above: a worker of the earlier run that saw the flag drop would go on
    // walking.
    mPaused.storeRelease(0);
    clearResults();
    // With two starts before the event loop runs, the steps carry 1 and 2 while mWalk is 2, so the
    // first does nothing.
    const quint32 walk = ++mWalk;
    QMetaObject::invokeMethod(
        this,
        [this, walk] {
            if (walk == mWalk)
                startNextFolder();
        },
        Qt::QueuedConnection);
}

void KShareTask::startNextFolder()
{
    mCurrentFolder = nullptr;
    if (isPaused() || mEnded)
        return;
    KUserMore *asker = askingUser();
    if (asker) {
        while (!mPendingFolders.isEmpty() && !mCurrentFolder) {
            KSharedItem *folder = mPendingFolders.takeFirst();
            if (!folder)
                continue;
            if (asker->isMe()) {
                mCurrentFolder = folder;
                break;
            }
            auto *mine = qobject_cast<KSharedFolderMe *>(folder);
            // With 3 required, a folder giving access 2 is passed over, and one with a password is
            // passed over whatever its access.
            if (mine && mine->accessFor(asker) >= mRequiredAccess && !mine->hasPassword())
                mCurrentFolder = folder;
        }
    }
    if (!mCurrentFolder) {
        mEnded = true;
        sendResults();
        deleteLater();
        return;
    }
    auto *watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, &KShareTask::folderFinishedPrivate);
    mFolderWatcher = watcher;
    KSharedItem *folder = mCurrentFolder;
    watcher->setFuture(KSharePool::run([this, folder] { runFolderPrivate(folder); }));
}

void KShareTask::runFolderPrivate(KSharedItem *folder)
{
    // The pool's threads already run at the lowest priority.
    runFolder(folder);
}

void KShareTask::folderFinishedPrivate()
{
    QFutureWatcher<void> *watcher = mFolderWatcher;
    if (!watcher || sender() != watcher)
        return;
    mFolderWatcher = nullptr;
    watcher->deleteLater();
    // The queue starts a paused task again.
    if (isPaused())
        return;
    if (afterFolder()) {
        startNextFolder();
    } else {
        mEnded = true;
        deleteLater();
    }
}

void KShareTask::pause()
{
    // A repeated pause, such as the base destructor's after a derived one's, returns here: the
    // first call has already waited.
    if (mPaused.fetchAndStoreOrdered(1) != 0)
        return;
    if (mFolderWatcher)
        mFolderWatcher->waitForFinished();
}
