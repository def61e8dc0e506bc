#pragma once
#include "transfers/ktrafficitem.h"

#include <QBasicTimer>

class KTrafficDownloadFile;

// One contact serving one file download: it asks the contact for the file, waits in the
// queues of both sides, asks for data at the offsets its file chooses and hands every
// accepted block to the file.
class KTrafficDownloadSource : public KTrafficItem
{
    Q_OBJECT
public:
    static constexpr int RangeTimeoutMs = 8000;

    // The range time-out: a plain timer, not a timer object, as a folder download holds
    // thousands of sources.
    class TRangeTimer
    {
    public:
        bool isActive() const { return mTimer.isActive(); }
        int interval() const { return RangeTimeoutMs; }

    private:
        friend class KTrafficDownloadSource;
        QBasicTimer mTimer;
    };

    KTrafficDownloadSource(const QString &remotePath, KUserAccepted *user, const QDateTime &date,
                           const QString &password, KTrafficDownloadFile *file);
    ~KTrafficDownloadSource() override;

    KTrafficDownloadFile *file() const { return mFile; }
    qint64 offset() const { return mOffset; }
    bool isFirstSource() const;
    // Takes over the state of a file that already has one.
    void syncWithFile();
    const TRangeTimer &rangeTimer() const { return mRangeTimer; }

    // KTrafficItem
    qint64 size() const override;
    qint64 doneBytes() const override { return mReceived; }
    void setReceived(qint64 bytes) { mReceived = bytes; }
    void requeue() override;
    bool start() override;
    void onMessage(qint16 code, KCnxMsgIn *message) override;
    QString problemText() const override;

public slots:
    void onUserConnected();
    void onUserDisconnected();
    // Chooses the offset to ask for; the range time-out runs it too.
    void changeOffset();
    void deleteByUser() override;

protected:
    void onStateChanged(qint32 oldState) override;
    void timerEvent(QTimerEvent *event) override;
    KTrafficItem *shareRowItem() override;
    KTrafficItem *shutdownTarget() override;
    const KTrafficItem *previewFile() const override;

private:
    void receiveAcceptFile(KCnxMsgIn *message);
    void receiveStartFile(KCnxMsgIn *message);
    void receiveDataBlock(KCnxMsgIn *message);
    void changeOffsetLater();

    KTrafficDownloadFile *mFile;
    qint64 mOffset = -1;
    qint64 mReceived = 0;
    TRangeTimer mRangeTimer;
};
