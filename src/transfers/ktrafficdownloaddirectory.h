#pragma once
#include "transfers/ktrafficitem.h"

#include <QHash>
#include <QList>

class KTrafficDownloadFile;

// A contact's folder downloaded into a local folder: it asks the contact for the folder's
// listing, then holds one file download per file to fetch and shows their sum and a
// state made of theirs.
class KTrafficDownloadDirectory : public KTrafficItem
{
    Q_OBJECT
public:
    KTrafficDownloadDirectory(const QString &localPath, const QString &remotePath, KUserAccepted *user,
                              const QString &password, KNetworkTraffic *manager);
    ~KTrafficDownloadDirectory() override;

    QString localPath() const { return mLocalPath; }
    QList<KTrafficDownloadFile *> files() const { return mFiles; }
    int fileCount() const { return int(mFiles.size()); }
    KTrafficDownloadFile *fileAt(int row) const { return mFiles.value(row); }
    // The row of one of its files, -1 for another; without a walk over the files.
    int rowOf(const KTrafficDownloadFile *file) const;

    // Asks the contact for the folder's listing while it is connected.
    void requestListing();
    // A file of the received listing; nothing when its remote path is downloaded already,
    // or when the local path does not lie inside the local folder.
    KTrafficDownloadFile *addFile(const QString &localPath, const QString &remotePath, qint64 size,
                                  const QDateTime &date);
    void appendFile(KTrafficDownloadFile *file);
    void removeFile(KTrafficDownloadFile *file);
    void deleteFile(KTrafficDownloadFile *file);

    // KTrafficItem
    QIcon icon() const override;
    QVariant data(int role) const override;
    QString fileName() const override;
    qint64 size() const override { return mTotalSize; }
    qint64 doneBytes() const override { return mDoneTotal; }
    void setWaiting() override;
    void setAborted(qint32 reason) override;
    void abort(qint32 reason) override;
    void requeue() override;
    void onMessage(qint16 code, KCnxMsgIn *message) override;
    QString localOpenPath() const override { return mLocalPath; }

signals:
    void directoryReceived(KTrafficDownloadDirectory *directory);
    void downloadAboutToBeAdded(KTrafficDownloadFile *file);
    void downloadAdded(KTrafficDownloadFile *file);
    void downloadAboutToBeRemoved(KTrafficDownloadFile *file);
    void downloadRemoved(KTrafficDownloadFile *file);

public slots:
    void deleteByUser() override;
    void downloadStateChanged();
    void fileStateChanged(KTrafficItem *file);
    void downloadBlockAdded(qint64 bytes);

private:
    // A file's state as the sum last counted it.
    struct TCounted
    {
        qint32 state = 0;
        qint32 error = 0;
    };
    void count(const KTrafficDownloadFile *file, int sign);
    // The state made of the files' from the counts: the same as a walk over every file.
    void stateFromCounts();

    QString mLocalPath;
    qint64 mTotalSize = 0;
    qint64 mDoneTotal = 0;
    QList<KTrafficDownloadFile *> mFiles;
    // Each file's number in the order it came, and the numbers in the files' order: a row
    // is found by a binary search, whatever rows went before.
    QHash<const KTrafficDownloadFile *, qint64> mNumbers;
    QList<qint64> mOrder;
    qint64 mNextNumber = 0;
    // Files by state, the aborted ones by reason, and what each was counted as.
    QHash<qint32, int> mStateCounts;
    QHash<qint32, int> mAbortCounts;
    QHash<const KTrafficDownloadFile *, TCounted> mCounted;
};
