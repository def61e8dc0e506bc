#pragma once
#include "transfers/ktrafficitem.h"

#include <QFile>

// The data pump of every upload over a contact's connection: it answers the downloader's
// range requests with one block at a time, each when the connection has drained the last
// one and the second's upload budget allows it, and ends when the downloader says the
// file is complete.
class KTrafficUploadAbstract : public KTrafficItem
{
    Q_OBJECT
public:
    // The file is read this many bytes at a time and the blocks are cut from them.
    static constexpr int ReadAheadBytes = 256 * 1024;

    KTrafficUploadAbstract(bool userStarted, const QString &name, KUserAccepted *user, KNetworkTraffic *manager);
    ~KTrafficUploadAbstract() override;

    // A contact's request for the file: accept, queue or refuse.
    virtual void request(const QString &path, qint32 remoteId, const QString &password);

    QString localFilePath() const { return mLocalPath; }
    qint64 position() const { return mPosition; }
    bool isFileOpen() const { return mFile.isOpen(); }
    bool isWaitingForBudget() const { return mWaitingForBudget; }

    // KTrafficItem
    qint64 size() const override { return mSize; }
    qint64 doneBytes() const override { return mDone; }
    void onMessage(qint16 code, KCnxMsgIn *message) override;

public slots:
    void onUserConnected();
    void onUserDisconnected();
    void startNewSecond();
    // Sends at most one block.
    void sendNextDataBlock();

protected:
    void onStateChanged(qint32 oldState) override;
    void setFileName(const QString &localPath) { mLocalPath = localPath; }
    void setSize(qint64 size) { mSize = size; }
    // TrafficAcceptFile to the contact, then Preparing.
    void sendAccept();

private:
    void receiveRequestRange(KCnxMsgIn *message);

    QString mLocalPath;
    QFile mFile;
    // Read from the file and not sent yet, from mReadAheadOffset on.
    QByteArray mReadAhead;
    qint64 mReadAheadOffset = 0;
    qint64 mPosition = 0;
    qint64 mDone = 0;
    qint64 mSize = -1;
    bool mWaitingForBudget = false;
};
