#pragma once
#include <QAtomicInt>
#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class KSharedItem;
class KUser;
class KUserMore;

// Work that a contact (or I) asks of my shares: it walks my shared folders one at a time,
// each on a pool thread, visiting only the folders the asker may see, and answers when no
// folder is left or as soon as afterFolder() says it has what it looked for. It runs in my
// share root's queue, which pauses it while my tree changes; a paused task starts again
// from the first folder.
class KShareTask : public QObject
{
    Q_OBJECT
public:
    KShareTask(KUser *asker, qint32 requestId, qint32 requiredAccess);
    // A kind's destructor calls pause() first, so that no worker outlives the kind's members.
    ~KShareTask() override;

    // The asker when it is me or a connected contact, looked up again each time.
    KUserMore *askingUser() const;
    qint32 requestId() const { return mRequestId; }
    // The id of the user who asked, whether or not still connected.
    qint32 askerId() const { return mAskerId; }
    qint32 requiredAccess() const { return mRequiredAccess; }
    // Read by workers between two items.
    bool isPaused() const { return mPaused.loadAcquire() != 0; }

protected:
    virtual void clearResults() = 0;
    // Once, when no folder is left (also when the asker is gone).
    virtual void sendResults() = 0;
    // On a pool thread: one folder and what lies below it; returns early when paused.
    virtual void runFolder(KSharedItem *folder) = 0;
    // The walk of runFolder: every item below the folder, depth first, each before what
    // lies below it, without recursion (a deep tree must not run the worker's stack out).
    // It ends when the task is paused or visit returns false.
    void walkItems(KSharedItem *folder, const std::function<bool(KSharedItem *item)> &visit) const;

    // On the GUI thread after each folder: false ends the task.
    virtual bool afterFolder() = 0;

public slots:
    void start();
    void pause();

private slots:
    void startNextFolder();
    void runFolderPrivate(KSharedItem *folder);
    void folderFinishedPrivate();

private:
    // One watcher per folder run: a finished() left over from a run stopped by a pause
    // must not move a restarted task on.
    QPointer<QFutureWatcher<void>> mFolderWatcher;
    QAtomicInt mPaused;
    qint32 mAskerId;
    qint32 mRequestId;
    QList<QPointer<KSharedItem>> mPendingFolders;
    // Each start() begins a new walk: a step queued by an earlier one is dropped.
    quint32 mWalk = 0;
    bool mEnded = false;
    QPointer<KSharedItem> mCurrentFolder;
    qint32 mRequiredAccess;
};
