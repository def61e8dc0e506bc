#pragma once
#include "transfers/ktrafficitem.h"

#include <QBasicTimer>
#include <QDateTime>
#include <QFile>
#include <QMap>
#include <QPointer>

#include <memory>

class KTrafficDownloadBlocks;
class KTrafficDownloadDirectory;
class KTrafficDownloadSource;
class QIODevice;

// What a ".downloading.state" record holds, as its reader found it.
struct TDownloadState
{
    QString remotePath;
    qint64 size = -1;
    QDateTime date;
    quint32 crc = 0;
    // Only older records carry it; newer ones leave it to the secret store.
    QString password;
    bool paused = false;
    QMap<qint64, qint64> ranges;
    // The 576-byte record of older clients.
    bool legacy = false;
};

// One file downloaded into a local path from one or more contacts (its sources). The data
// goes into the path followed by ".downloading", at the offsets it belongs to, and the
// received ranges into the path followed by ".downloading.state", so that the download
// can resume; the data file takes the final name only once every byte has arrived.
class KTrafficDownloadFile : public KTrafficItem
{
    Q_OBJECT
public:
    static constexpr int SaveDelayMs = 32000;
    static constexpr qint32 StateVersion = 1;
    static constexpr qint32 StateEndMark = 0x12345678;
    static constexpr int LegacyRecordSize = 576;
    // The length of ".downloading.state".
    static constexpr int StateSuffixLength = 18;
    // Files below this size carry no CRC.
    static constexpr qint64 CrcMinimumSize = 524288;
    // Numbered names tried when a completed file may not replace one that is there.
    static constexpr int MaxNumberedNames = 999;
    // Contiguous blocks gather up to this many bytes before they reach the data file in
    // one write.
    static constexpr int WriteBufferBytes = 256 * 1024;

    // A download is made and registered in one step, and only so: a top-level one with its
    // manager (userStarted when the local path is not empty); a file of a folder download
    // (always userStarted) by its folder, which counts it first and then registers it.
    static KTrafficDownloadFile *create(const QString &localPath, const QString &remotePath, KUserAccepted *user,
                                        qint64 size, const QDateTime &date, const QString &password,
                                        KNetworkTraffic *manager);
    static KTrafficDownloadFile *create(const QString &localPath, const QString &remotePath, KUserAccepted *user,
                                        qint64 size, const QDateTime &date, const QString &password,
                                        KTrafficDownloadDirectory *directory);
    ~KTrafficDownloadFile() override;

    // Reads a full record, version 1 or the legacy one; false when it is not one (another
    // version, a bad end mark, a short file). Ranges outside [0, size), overlapping an
    // earlier one, or more than the bytes left can hold are not taken.
    static bool readStateRecord(QIODevice *device, TDownloadState *state);
    // The ranges kept from pairs a record gave, in any order.
    static QMap<qint64, qint64> boundedRanges(const QList<QPair<qint64, qint64>> &pairs, qint64 size);

    KTrafficDownloadDirectory *directory() const { return mDirectory; }
    // Sets the password on the file and its sources.
    void setDownloadPassword(const QString &password);
    // After a restore: the password comes back from the secret store, then the download
    // resumes unless it was paused.
    void resumeRestored(bool paused);
    // The secret store's key of this download's password.
    QString secretKey() const;

    bool isCrcRequested() const { return mCrcRequested; }
    bool isSearchInAllPending() const { return mSearchInAllPending; }
    QList<KUserAccepted *> crcSearchUsers() const { return mCrcSearchUsers; }
    // Sends the CRC search to the contacts it is due to; the manager runs it.
    void searchCrc();
    // A contact reports a file of the same size and CRC at path.
    void receiveCrcFound(KUserAccepted *from, const QString &path);
    // A source whose contact reported the file missing, protected or forbidden.
    static bool isLost(const KTrafficItem *source);

    void setLocalPath(const QString &path);
    // The final path the download completes into.
    QString localPath() const { return mLocalPath; }
    // The native path of the partial data file: the local path followed by ".downloading";
    // empty while the download has no local path.
    QString partialFilePath() const;
    QString stateFilePath() const { return mStateFilePath; }

    void addSource(KTrafficDownloadSource *source);
    void removeSource(KTrafficDownloadSource *source);
    void deleteSource(KTrafficDownloadSource *source);
    KTrafficDownloadSource *sourceForUser(const KUserAccepted *user) const;
    QList<KTrafficDownloadSource *> sources() const { return mSources; }

    KTrafficDownloadBlocks *blocks() const { return mBlocks.get(); }
    quint32 crc() const { return mCrc; }
    void setCrc(quint32 crc) { mCrc = crc; }
    void setSize(qint64 size);
    void setBlocks(const QMap<qint64, qint64> &ranges);

    // One accepted block of a source.
    void writeData(qint64 offset, const QByteArray &bytes);
    // For the media server: empty unless every byte asked for is there (the blocks still
    // gathered for the data file included).
    QByteArray readPartialData(qint64 offset, qint64 length);
    void saveStateNow();
    void saveStateLater();
    bool isStateWritePending() const { return mWriteTimer.isActive() || mSaveDelayTimer.isActive(); }

    // KTrafficItem
    qint64 size() const override { return mSize; }
    qint64 doneBytes() const override;
    QString userName() const override;
    QString stateText() const override;
    void setWaiting() override;
    void setAborted(qint32 reason) override;
    void requeue() override;
    void abort(qint32 reason) override;
    void onMessage(qint16 code, KCnxMsgIn *message) override;
    QString localOpenPath() const override;
    QString problemText() const override;
    // Why the last write failed (kept after a requeue); empty before any failure.
    QString writeProblem() const { return mWriteProblem; }

    // Why writing into folder failed, from the system's error number: no space left, not
    // writable, or the system's own words.
    static QString writeProblemText(int errorNumber, const QString &folder);

    // The version-1 state record.
    virtual void streamState(QDataStream &stream) const;

    // path with " (n)" before its extension: "a (2).txt".
    static QString numberedName(const QString &path, int n);
    // Moves from to to unless something is at to: 0, or the errno of the failure (EEXIST
    // when the name is taken).
    static int renameNoReplace(const QString &from, const QString &to);

signals:
    void sourceAboutToBeAdded(KTrafficDownloadSource *source);
    void sourceAdded(KTrafficDownloadSource *source);
    void sourceAboutToBeRemoved(KTrafficDownloadSource *source);
    void sourceRemoved(KTrafficDownloadSource *source);
    void blockAdded(qint64 bytes);

public slots:
    void deleteByUser() override;
    virtual void verifyDestination() { }
    virtual void sourceStateChanged(KTrafficItem *source, qint32 oldState);
    void writeState();
    void requestCrc();
    void cancelRequestCrc();
    void scheduleSearchCrcInAll();
    void scheduleSearchCrcInUser(KUserAccepted *user);
    void removeSenderFromSearchCrc();

protected:
    // Made only through create() (or a kind's own): what a kind sets up after this part
    // (a push's name) is in place before the manager indexes the download.
    KTrafficDownloadFile(const QString &localPath, const QString &remotePath, KUserAccepted *user, qint64 size,
                         const QDateTime &date, const QString &password, KNetworkTraffic *manager);
    KTrafficDownloadFile(const QString &localPath, const QString &remotePath, KUserAccepted *user, qint64 size,
                         const QDateTime &date, const QString &password, KTrafficDownloadDirectory *directory);
    // Whether the data and state files stay for a later resume; an aborted download the
    // contact deleted keeps none.
    virtual bool keepsFiles() const;
    // Whether writing may make the data file; otherwise it must be there already.
    virtual bool createsDataFile() const { return true; }
    // Whether the completed file takes its name over a file that is there; otherwise it
    // takes the first free numbered name beside it.
    virtual bool mayReplaceFinalName() const { return true; }
    // Removes the data and state files and forgets what they held; no record is written
    // after it until filesMadeAgain.
    void dropFiles();
    bool filesDropped() const { return mFilesDropped; }
    void timerEvent(QTimerEvent *event) override;
    void filesMadeAgain() { mFilesDropped = false; }

private:
    void complete();
    // Aborts with WriteError, keeping why (read from errno, which the failed call set).
    void abortWrite();
    // The gathered blocks into the data file. On failure they are no longer counted as
    // received, so no record claims them; errno tells why.
    bool flushPending();
    // Flushes, unless the files are about to go, and closes the data file.
    void closeFiles(bool keepPending = true);
    void init(const QString &localPath, const QString &remotePath, KUserAccepted *user, const QString &password);
    void storeSecret();
    void forgetSecret();

    KTrafficDownloadDirectory *mDirectory = nullptr;
    QList<KTrafficDownloadSource *> mSources;
    std::unique_ptr<KTrafficDownloadBlocks> mBlocks;
    QString mLocalPath;
    QFile mDataFile;
    // Received blocks not in the data file yet: contiguous, from mPendingOffset on. Every
    // state record is written after them, so a crash loses only bytes no record claims.
    QByteArray mPending;
    qint64 mPendingOffset = 0;
    QString mStateFilePath;
    // The record last written to the state file, empty when none is known there: one that
    // says the same is not written again.
    QByteArray mWrittenRecord;
    qint64 mSize;
    quint32 mCrc = 0;
    // Plain timers, not timer objects: a folder download holds thousands of files.
    QBasicTimer mWriteTimer;
    QBasicTimer mSaveDelayTimer;
    // The password the secret store holds for this download.
    QString mStoredPassword;
    // Why the last write failed, shown with the aborted row.
    QString mWriteProblem;
    bool mSearchInAllPending = false;
    QList<KUserAccepted *> mCrcSearchUsers;
    bool mCrcRequested = false;
    bool mFilesDropped = false;
    // The contacts a CRC search went to: only their answers count.
    QList<QPointer<KUserAccepted>> mSearchedUsers;
};
