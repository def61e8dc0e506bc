#pragma once
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include "shares/trequestpasswordfile.h"

class KCnxMsgIn;
class KNetwork;
class KTrafficDownloadDirectory;
class KSharedFolderMe;
class KTrafficDownloadFile;
class KTrafficDownloadFileFromUpload;
class KTrafficDownloadSource;
class KTrafficItem;
class KTrafficUserUpload;
class KUserAccepted;

// The transfer settings as the options page shows them.
struct TTrafficOptions
{
    qint32 maxUploads = 4;
    qint32 maxUploadsPerUser = 1;
    bool limitUploadSpeed = false;
    qint32 uploadSpeedLimitKB = 0;
    bool limitWhileIdle = false;
    qint32 maxDownloads = 32767;
    qint32 maxDownloadsPerUser = 1;
    QString downloadPath;
    bool preAllocate = false;
    bool downloadSound = true;
};

// The transfer manager of one signed-in network. Made with the network's services at
// sign-in, deleted with them at close. It reads the "Traffic" settings of the user, owns
// every transfer, runs the waiting queue against the limits, meters uploads per second,
// measures the total speeds and routes the transfer messages of the contacts.
class KNetworkTraffic : public QObject
{
    Q_OBJECT
public:
    // Look-ups of my files by CRC beyond this many waiting share tasks are dropped.
    static constexpr int MaxWaitingShareTasks = 16384;
    static constexpr int SecondMs = 1000;
    // The timed pass of the queue runner, for what could not start; a slot that frees runs
    // a pass at once.
    static constexpr int QueueRunnerMs = 100;
    static constexpr int AnimationMs = 500;
    // The longest a pass of the queue runner works before it yields.
    static constexpr int QueuePassMs = 10;
    // Uploads a contact's requests keep at once; past them the oldest one that is over
    // makes room, or the request waits as an owed start.
    static constexpr int MaxUploadItemsPerContact = 256;
    // Requests of one contact waiting for room, answered "queued" and started in turn;
    // past them a request is refused.
    static constexpr int MaxOwedStartsPerContact = 4096;

    explicit KNetworkTraffic(KNetwork *network);
    ~KNetworkTraffic() override;

    KNetwork *network() const { return mNetwork; }
    QString downloadPath() const { return mDownloadPath; }
    // The folder "uploads" in the user's data folder.
    QString pushPath() const { return mPushPath; }
    QString uploadsPath() const { return mPushPath; }
    int maxDownloads() const { return mMaxDownloads; }
    int maxUploads() const { return mMaxUploads; }
    int maxDownloadsPerUser() const { return mMaxDownloadsPerUser; }
    int maxUploadsPerUser() const { return mMaxUploadsPerUser; }
    bool downloadSound() const { return mDownloadSound; }
    bool preAllocate() const { return mPreAllocate; }
    bool limitUploadSpeed() const { return mLimitUploadSpeed; }
    bool limitWhileIdle() const { return mLimitWhileIdle; }
    qint64 uploadSpeedLimit() const { return mUploadSpeedLimit; }
    qint64 uploadBlockSize() const { return mUploadBlockSize; }
    qint64 uploadBudget() const { return mUploadBudget; }
    qint32 animationCounter() const { return mAnimationCounter; }

    qreal downloadSpeed() const { return mDownloadSpeed; }
    qreal uploadSpeed() const { return mUploadSpeed; }

    TTrafficOptions options() const;
    void setOptions(const TTrafficOptions &options);
    // Queues the transfers that run beyond the limits, the latest started first.
    void applyLimits();

    // The download folder the user gets unless they chose one.
    static QString defaultDownloadPath(const QString &userName);
    // The user component of a share path ("\\user\..."), empty when the path has none.
    static QString userNameOfPath(const QString &sharePath);
    // The accepted contact a share path names, or null.
    KUserAccepted *contactOfPath(const QString &sharePath) const;
    // A name a peer gave, fit to stand as one file name inside a local folder; empty when
    // it cannot be one.
    static QString plainLocalName(const QString &name);
    // Whether path lies inside folder: every component after it a plain name, and the part
    // of it that exists, links resolved, still under the folder.
    static bool isInsideFolder(const QString &folder, const QString &path);

    // Registration and look-ups.
    void addTrafficItem(KTrafficItem *item);
    void deleteTrafficItem(KTrafficItem *item);
    KTrafficItem *trafficItem(qint32 id) const { return mItems.value(id); }
    QList<KTrafficItem *> trafficItems() const { return mItems.values(); }
    KTrafficDownloadSource *findDownloadSource(const QString &remotePath) const;
    KTrafficDownloadDirectory *findDownloadDirectory(const QString &remotePath) const;
    // The file download whose local target path is this one (case kept), or null.
    KTrafficDownloadFile *fileDownloadByLocalPath(const QString &localPath) const;
    // The push of a temporary push path when exactly one upload has that path, else null.
    KTrafficUserUpload *findPush(const QString &path) const;
    // The push of a file into a contact's folder, by the file's path there.
    KTrafficUserUpload *findUserUpload(const QString &remotePath) const;
    // What a contact's shared item of this path shows: its file's download source, or else
    // its folder's download, then a push into it.
    QList<KTrafficItem *> transfersOfSharePath(const QString &remotePath) const;
    // fileDownloadByLocalPath as a plain transfer.
    KTrafficItem *downloadOfLocalFile(const QString &localPath) const;
    // The bytes of my folder's quota that the pushes into it hold: each from its offer until
    // an abort takes its files away, or once complete until the folder's tree shows it;
    // except's own not counted.
    qint64 roomHeldIn(const KSharedFolderMe *folder, const KTrafficDownloadFileFromUpload *except = nullptr) const;
    // Whether a pending push has this number (its file or a registered push).
    bool isPushNumberInUse(qint32 number) const;
    void renewItemId(KTrafficItem *item);
    void moveSource(KTrafficDownloadSource *source, const QString &path);

    QList<KTrafficItem *> waitingQueue() const { return mWaitingQueue.toList(); }
    QList<KTrafficItem *> activeItems() const { return mActiveItems.toList(); }
    // Uploads made by the contact's requests, oldest first.
    QList<KTrafficItem *> requestedUploads(const KUserAccepted *contact) const;
    // The contact's requests that wait for room, by their source ids.
    QList<qint32> owedStarts(const KUserAccepted *contact) const;
    const QTimer &queueTimer() const { return mQueueTimer; }
    // The per-second tick; tests stop it and tick by hand.
    QTimer &secondTimer() { return mSecondTimer; }

    // Limits.
    int activeDownloadCount(const KUserAccepted *contact) const;
    int activeUploadCount(const KUserAccepted *contact) const;
    bool canStartAnyDownload() const;
    bool canStartDownload(const KUserAccepted *contact) const;
    bool canStartAnyUpload() const;
    bool canStartUpload(const KUserAccepted *contact) const;

    // Bytes an upload to the contact may send now, at most wanted; 0 means wait for the
    // next second. Contacts behind my own router are never metered.
    qint64 takeUploadBudget(qint64 wanted, const KUserAccepted *contact = nullptr);

    // New downloads.
    void downloadFile(const QString &sharePath);
    void downloadFromLink(const QString &sharePath);
    // One push of each file into the first file's contact's folder.
    void uploadFiles(const QList<TRequestPasswordFile> &files, const QString &password);
    // A contact's folder: its listing is asked for at once. Null when the path names no
    // folder of a contact or is downloaded already.
    KTrafficDownloadDirectory *downloadDirectory(const QString &sharePath);
    // One ".downloading.state" record back as a download; folderPath is empty for a single
    // one. Returns the folder download the file joined, for the next file of that folder.
    KTrafficDownloadDirectory *restoreDownload(const QString &statePath, const QString &folderPath,
                                               KTrafficDownloadDirectory *folder);

    void uploadNow(KTrafficItem *item);
    void removeFinished();
    static QList<KTrafficItem *> reduceSelection(const QList<KTrafficItem *> &items);
    void setShutdownWhenCompleted(KTrafficItem *item);
    void cancelShutdown(KTrafficItem *item);
    void cancelAllShutdowns();
    QList<KTrafficItem *> shutdownList() const { return mShutdownList; }

    // A file download waits once in the list of CRC searches; one a second sends them.
    void scheduleSearchCrc(KTrafficDownloadFile *file);
    QList<KTrafficDownloadFile *> crcSearchList() const { return mCrcSearchList; }
    const QTimer &crcSearchTimer() const { return mCrcSearchTimer; }

    // Takes every code 0x400-0x4FF.
    bool dispatchMessage(qint16 code, KCnxMsgIn *message, KUserAccepted *contact);
    void sendAbort(KUserAccepted *contact, qint32 receiverId, qint32 reason);

public slots:
    // At sign-in: the unfinished downloads and pending pushes come back.
    void restoreTransfers();
    void removeTrafficItem(KTrafficItem *item);
    void trafficItemStateChanged(KTrafficItem *item, qint32 oldState);
    void checkShutdown();
    void startNewSecond();
    void startNextQueuedItem();
    void animateBusyItems();
    void nextNeedSearchCrc();

signals:
    void newSecondStarted();
    void trafficSpeedChanged(qreal download, qreal upload);
    void trafficItemAboutToBeAdded(KTrafficItem *item);
    void trafficItemAdded(KTrafficItem *item);
    void trafficItemAboutToBeRemoved(KTrafficItem *item);
    void trafficItemRemoved(KTrafficItem *item);
    void trafficItemModified(KTrafficItem *item);
    // Every transfer marked for it has completed: the count-down to shutting down starts.
    void shutdownRequested();

private:
    void readSettings();
    void receiveRequestCrc(KUserAccepted *contact, KCnxMsgIn *message);
    void receiveRequestDirectory(KUserAccepted *contact, KCnxMsgIn *message);
    void receiveOfferUpload(KUserAccepted *contact, KCnxMsgIn *message);
    void attachToShare(KTrafficItem *item, bool attach);
    void deactivate(KTrafficItem *item);
    void recomputeBlockSize();
    void startQueueTimer();
    // The waiting queue with its lanes: one a contact and direction, each in the queue's order.
    void enqueue(KTrafficItem *item, bool atFront = false);
    void dequeue(const KTrafficItem *item);
    // Whether the limits leave room for the item now.
    bool roomToStart(const KTrafficItem *item) const;
    // A contact asks for one of my files (or a push's).
    void receiveRequestFile(KCnxMsgIn *message, KUserAccepted *contact);
    void restorePushes();
    // A completed push is known by its final path in the contact's folder.
    void rekeyCompletedPush(KTrafficItem *item, qint32 oldState);
    // Whether one more upload may be made for the contact's request, the oldest one of its
    // that is over deleted to make room if need be.
    bool makeRoomForUpload(KUserAccepted *contact);
    void oweStart(KUserAccepted *contact, qint32 sourceId);
    // The contact's oldest owed request is told to ask again.
    void payOwedStart(qint32 contactId);
    void newDownload(const QString &localName, const QString &sharePath, KUserAccepted *contact, qint64 size,
                     const QDateTime &date, const QString &password);

    KNetwork *mNetwork;
    QString mDownloadPath;
    QString mPushPath;
    int mMaxDownloads = 32767;
    int mMaxUploads = 4;
    int mMaxDownloadsPerUser = 1;
    int mMaxUploadsPerUser = 1;
    bool mDownloadSound = true;
    bool mPreAllocate = false;
    bool mLimitUploadSpeed = false;
    bool mLimitWhileIdle = false;
    qint64 mUploadSpeedLimit = 50;
    qint64 mUploadBudget = 0;
    qint64 mUploadBlockSize = 8192;

    // Transfers in the order they came, each once, found and taken out without a walk.
    class TItemOrder
    {
    public:
        void append(KTrafficItem *item);
        void prepend(KTrafficItem *item);
        bool remove(const KTrafficItem *item);
        bool contains(const KTrafficItem *item) const { return mKeys.contains(item); }
        KTrafficItem *takeFirst();
        // The place of an item.
        qint64 keyOf(const KTrafficItem *item) const { return mKeys.value(item); }
        bool isEmpty() const { return mItems.isEmpty(); }
        QList<KTrafficItem *> toList() const { return mItems.values(); }

    private:
        QMap<qint64, KTrafficItem *> mItems;
        QHash<const KTrafficItem *, qint64> mKeys;
        qint64 mFront = 0;
        qint64 mBack = 0;
    };
    struct TOwedStarts
    {
        QPointer<KUserAccepted> contact;
        QList<qint32> sources;
        QMetaObject::Connection disconnected;
    };

    QMap<qint32, KTrafficItem *> mItems;
    QHash<QString, KTrafficDownloadSource *> mSources;
    QHash<QString, KTrafficDownloadDirectory *> mDirectories;
    QHash<QString, KTrafficDownloadFile *> mFileDownloads;
    QSet<KTrafficDownloadFileFromUpload *> mReceptions;
    QMultiHash<QString, KTrafficItem *> mUploads;
    QHash<QString, KTrafficUserUpload *> mPushes;
    TItemOrder mWaitingQueue;
    // The waiting queue's items by lane, each by its place in the queue: a pass looks at the
    // first of each lane, never at every item behind a contact whose limit is reached.
    QHash<qint64, QMap<qint64, KTrafficItem *>> mLanes;
    QHash<const KTrafficItem *, qint64> mLaneOf;
    TItemOrder mActiveItems;
    int mActiveUploads = 0;
    int mActiveSources = 0;
    // Running uploads and sources by contact id, and the id each was counted under.
    QHash<qint32, int> mActiveUploadsOf;
    QHash<qint32, int> mActiveSourcesOf;
    QHash<const KTrafficItem *, qint32> mActiveContact;
    QHash<qint32, QList<KTrafficItem *>> mRequestedUploads;
    QHash<const KTrafficItem *, qint32> mRequestedUploadContact;
    QHash<qint32, TOwedStarts> mOwedStarts;
    QTimer mSecondTimer;
    QTimer mQueueTimer;
    QTimer mAnimationTimer;
    qint32 mAnimationCounter = 0;
    qreal mDownloadSpeed = 0;
    qreal mUploadSpeed = 0;
    QList<KTrafficItem *> mShutdownList;
    QList<KTrafficDownloadFile *> mCrcSearchList;
    QTimer mCrcSearchTimer;
};
