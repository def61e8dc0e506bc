#pragma once
#include "core/kitem.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

class KCnxMsgIn;
class KCnxMsgOut;
class KNetworkTraffic;
class KUser;
class KUserAccepted;

// The base of every transfer: folder and file downloads, the sources of a file download,
// uploads to contacts and the requests the media server serves. The manager is its parent
// and registers it; the subclasses give each kind its behaviour. Its state changes only
// through setState.
class KTrafficItem : public KItem
{
    Q_OBJECT
public:
    enum TrafficKind : qint32 {
        DownloadDirectory = 0,
        DownloadFile = 1,
        DownloadSource = 2,
        Upload = 3,
        HttpUpload = 4
    };

    // Bit 0x10 marks the queued states, bit 0x20 the running ones.
    enum TrafficState : qint32 {
        Completed = 1,
        WaitingForUser = 2,
        Aborted = 3,
        QueuedByMe = 20,
        QueuedByRemote = 21,
        Requesting = 38,
        Preparing = 39,
        Uploading = 40,
        Downloading = 41
    };
    static constexpr qint32 QueuedBit = 0x10;
    static constexpr qint32 ActiveBit = 0x20;

    // Abort reasons; ByPeer is set on a reason the contact gave.
    enum TrafficError : qint32 {
        NoError = 0,
        FileNotFound = 1,
        FileModified = 2,
        FileAlreadyExists = 3,
        ReadError = 4,
        WriteError = 5,
        Protected = 6,
        Deleted = 7,
        UnknownUser = 8,
        DestinationNotFound = 9,
        AccessDenied = 10,
        QuotaOverflow = 11,
        DiskFull = 13,
        Paused = 16,
        ByPeer = 0x80
    };

    KTrafficItem(TrafficKind kind, bool userStarted, const QString &name, KUserAccepted *user,
                 KNetworkTraffic *manager);
    ~KTrafficItem() override;

    // Every new transfer takes the next id of one counter for the program's run.
    static qint32 nextId();
    void renewId();

    TrafficKind kind() const { return mKind; }
    bool userStarted() const { return mUserStarted; }
    KUserAccepted *user() const { return mUser; }
    qint32 remoteId() const { return mRemoteId; }
    void setRemoteId(qint32 id) { mRemoteId = id; }
    QString password() const { return mPassword; }
    void setPassword(const QString &password) { mPassword = password; }
    qint32 state() const { return mState; }
    qint32 error() const { return mError; }
    QDateTime date() const { return mDate; }
    void setDate(const QDateTime &date) { mDate = date; }
    double speed() const { return mSpeed; }
    qint32 remainingTime() const { return mRemainingTime; }
    bool shutdownWhenCompleted() const { return mShutdownWhenCompleted; }
    void setShutdownWhenCompleted(bool on);
    KNetworkTraffic *manager() const;

    bool isDownloadDirectory() const { return mKind == DownloadDirectory; }
    bool isDownloadFile() const { return mKind == DownloadFile; }
    bool isDownloadSource() const { return mKind == DownloadSource; }
    bool isUpload() const { return mKind == Upload; }
    bool isHttpUpload() const { return mKind == HttpUpload; }
    bool isAnyUpload() const { return mKind == Upload || mKind == HttpUpload; }
    bool isCompleted() const { return mState == Completed; }
    bool isWaiting() const { return mState == WaitingForUser; }
    bool isAborted() const { return mState == Aborted; }
    bool isPaused() const { return mState == Aborted && mError == Paused; }
    bool isQueued() const { return (mState & QueuedBit) != 0; }
    bool isActive() const { return (mState & ActiveBit) != 0; }

    void setState(qint32 state, qint32 error = NoError);
    void setFilePath(const QString &path);

    // Answers a contact's message about a transfer this side no longer runs.
    void sendStateTo(qint32 peerItemId);

    // KItem
    QIcon icon() const override;
    QString filePath() const override;
    QVariant data(int role) const override;
    QList<qint32> actions() const override;
    bool execAction(int id, QWidget *view) override;
    KThumbnail *createThumbnail() override;

    virtual qint64 size() const = 0;
    virtual qint64 doneBytes() const = 0;
    virtual QColor stateColor() const;
    virtual QString fileName() const;
    virtual QString userName() const;
    virtual QString stateText() const;
    virtual void setWaiting();
    virtual void setAborted(qint32 reason);
    virtual void requeue() { }
    virtual bool start() { return false; }
    virtual void abort(qint32 reason);
    // The stream stands after the receiver's id.
    virtual void onMessage(qint16 code, KCnxMsgIn *message);

    // Display.
    double progress() const;
    QString sizeText() const;
    QString speedText() const;
    QString remainingTimeText() const;
    QIcon stateIcon() const;
    // 0: cannot be played while it arrives; 1: in an external player; 2: in the video window.
    int previewType() const;
    // The local file or folder the action "Open with shell" opens; empty for none.
    virtual QString localOpenPath() const { return QString(); }
    // What stopped the transfer, beyond its state text (a full or read-only download
    // folder); empty when there is nothing more to say.
    virtual QString problemText() const { return QString(); }
    // The transfer a shared item's row shows for this one: a file's first source shows
    // its file.
    virtual KTrafficItem *shareRowItem() { return this; }

    static QString stateTextFor(const KUserAccepted *user, qint32 state, qint32 error);
    static QString errorText(const KUserAccepted *user, qint32 error);

    // Speed measurement: every block moved, and once a second.
    void addBytes(qint64 bytes);
    void updateSpeed();

    // Opens a local file with the desktop's handler; tests replace it.
    using TOpener = std::function<bool(const QString &localPath)>;
    static void setOpener(const TOpener &opener);

signals:
    void modified(KTrafficItem *item);
    void stateChanged(KTrafficItem *item, qint32 oldState);
    void aboutToBeDeleted(KTrafficItem *item);
    void completed();
    void userConnected();
    void userDisconnected();

public slots:
    void emit_modified() override;
    void queue();
    virtual void deleteByUser() { }
    void clearUser();
    void testAddedUser(KUser *user);
    void setUser(KUserAccepted *user);

protected:
    virtual void onStateChanged(qint32 oldState) { Q_UNUSED(oldState); }
    void receiveQueued(KCnxMsgIn *message);
    void receiveAbort(KCnxMsgIn *message);
    // The item whose shutdown flag and preview count for this one (a source's file).
    virtual KTrafficItem *shutdownTarget() { return this; }
    virtual const KTrafficItem *previewFile() const { return this; }
    // Sends one message to the contact; nothing without one.
    void sendToUser(KCnxMsgOut *message);
    // A download made of parts (a folder of files, a file of sources) shows one state: the
    // only part's, the state all share, the busiest one any part is in, or an abort with the
    // reason all aborted parts agree on.
    void setStateFromParts(const QList<const KTrafficItem *> &parts);

private:
    void resetSpeed();
    void hookUserAdded(bool on);

    TrafficKind mKind;
    bool mUserStarted;
    KUserAccepted *mUser = nullptr;
    qint32 mRemoteId = 0;
    QString mPassword;
    qint32 mState = WaitingForUser;
    qint32 mError = NoError;
    QDateTime mDate;
    QList<qint64> mSamples;
    qint64 mWindowBytes = 0;
    double mSpeed = -1.0;
    // Seconds left; -1 while unknown (not measured yet, or nothing arrives).
    qint32 mRemainingTime = -1;
    bool mShutdownWhenCompleted = false;
    bool mHookedUserAdded = false;
};
