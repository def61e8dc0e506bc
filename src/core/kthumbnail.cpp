#include "core/kthumbnail.h"

KThumbnail::KThumbnail(int mode, const QString &path, const QString &password, const QString &localFile,
                       QObject *parent)
    : QObject(parent)
    , mState(None)
    , mMode(mode)
    , mPath(path)
    , mPassword(password)
    , mLocalFile(localFile)
    , mCancel(QSharedPointer<std::atomic_bool>::create(false))
{ }

KThumbnail::~KThumbnail()
{
    emit aboutToBeDeleted(this);
    mCancel->store(true);
    disconnect(&mWatcher, nullptr, this, nullptr);
    // A worker still reading the file holds nothing of ours but the result and the
    // flag it shares; waiting keeps "one creation at a time" true for the next one.
    mWatcher.waitForFinished();
}

void KThumbnail::setState(EThumbnailState state)
{
    if (mState.fetchAndStoreOrdered(int(state)) == int(state))
        return;
    emit stateChanged();
}

void KThumbnail::watchCreation(const QFuture<void> &future, QSharedPointer<TThumbnailPicture> result)
{
    mResult = std::move(result);
    connect(&mWatcher, &QFutureWatcher<void>::finished, this, &KThumbnail::createFinished, Qt::UniqueConnection);
    mWatcher.setFuture(future);
}

void KThumbnail::createFinished()
{
    disconnect(&mWatcher, nullptr, this, nullptr);
    const QSharedPointer<TThumbnailPicture> result = std::exchange(mResult, {});
    if (mCancel->load())
        return;
    if (result && !result->thumbnailData.isEmpty()) {
        apply(*result);
        setState(Created);
    } else {
        setState(None);
    }
    // The state first: the registry answers the waiting contacts and goes on with its queue.
    emit thumbnailCreated(this);
}

void KThumbnail::setReceived(const TThumbnailPicture &picture)
{
    apply(picture);
    setState(Created);
}

void KThumbnail::apply(const TThumbnailPicture &picture)
{
    mSourceSize = picture.sourceSize;
    mSourceDate = picture.sourceDate;
    mFormat = picture.format;
    mThumbnailData = picture.thumbnailData;
    mPreviewData = picture.previewData;
    mImage = picture.image;
}
