#pragma once
#include <QAtomicInt>
#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QFutureWatcher>
#include <QImage>
#include <QObject>
#include <QSharedPointer>
#include <QSize>
#include <QString>

#include <atomic>

enum EThumbnailState {
    Created = 0,
    WaitingForCreation = 1,
    Requested = 2,
    None = 3
};

// What a creation on a worker gives back: the renditions of one picture.
struct TThumbnailPicture
{
    QSize sourceSize;
    QDateTime sourceDate;
    QByteArray format;
    QByteArray thumbnailData;
    QByteArray previewData;
    QImage image;
};

// A thumbnail of a local file or of a contact's shared item. Items with one key share it
// through the network's thumbnail registry; the item that made it deletes it, and the
// others learn of that through aboutToBeDeleted().
class KThumbnail : public QObject
{
    Q_OBJECT
public:
    // path: a share path or "*" and a local path, the registry's key; password: the
    // folder password a request carries; localFile: what one of my items is made from.
    KThumbnail(int mode, const QString &path, const QString &password = QString(), const QString &localFile = QString(),
               QObject *parent = nullptr);
    // Cancels a running creation and waits for it to end.
    ~KThumbnail() override;

    EThumbnailState state() const { return EThumbnailState(mState.loadAcquire()); }
    void setState(EThumbnailState state);
    bool isCreated() const { return state() == Created; }
    bool isWaitingForCreation() const { return state() == WaitingForCreation; }

    // Frame style with which items fit the picture: 1 files, 2 folders.
    int mode() const { return mMode; }
    QString path() const { return mPath; }
    QString password() const { return mPassword; }
    QString localFile() const { return mLocalFile; }
    // Null unless created.
    QImage image() const { return isCreated() ? mImage : QImage(); }
    QString format() const { return QString::fromLatin1(mFormat); }
    QByteArray thumbnailData() const { return mThumbnailData; }
    QByteArray previewData() const { return mPreviewData; }
    QDateTime sourceDate() const { return mSourceDate; }
    QSize sourceSize() const { return mSourceSize; }
    // The date item records carry for the picture: the source's.
    QDateTime pictureDate() const { return mSourceDate; }

    // A creation is running on a worker.
    bool isCreating() const { return mWatcher.isRunning(); }
    // What a worker checks between steps; set when the thumbnail goes.
    QSharedPointer<const std::atomic_bool> cancelFlag() const { return mCancel; }
    // Follows a creation started on a worker, which fills result; createFinished() takes
    // it in this thread once the worker is done.
    void watchCreation(const QFuture<void> &future, QSharedPointer<TThumbnailPicture> result);
    // A picture received from the owner: Created.
    void setReceived(const TThumbnailPicture &picture);

signals:
    void thumbnailCreated(KThumbnail *thumbnail);
    void aboutToBeDeleted(KThumbnail *thumbnail);
    void stateChanged();

public slots:
    void createFinished();

private:
    void apply(const TThumbnailPicture &picture);

    QAtomicInt mState;
    int mMode;
    QString mPath;
    QString mPassword;
    QString mLocalFile;
    QByteArray mFormat;
    QByteArray mThumbnailData;
    QByteArray mPreviewData;
    QDateTime mSourceDate;
    QSize mSourceSize;
    QImage mImage;
    QFutureWatcher<void> mWatcher;
    // Shared with the worker; not std::shared_ptr, whose control block the sanitizer's
    // type check takes for another type when it is made in two libraries.
    QSharedPointer<TThumbnailPicture> mResult;
    QSharedPointer<std::atomic_bool> mCancel;
};
