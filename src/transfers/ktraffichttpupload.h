#pragma once
#include "transfers/ktrafficitem.h"

// A request the media server serves, shown among the transfers: a stream to a player or a
// file or zipped folder sent to a browser. The media server makes it, tells it the bytes
// sent and deletes it through the manager when the request ends; it has no contact and
// never counts against the upload limits.
class KTrafficHttpUpload : public KTrafficItem
{
    Q_OBJECT
public:
    // Registers itself with the manager and runs at once.
    KTrafficHttpUpload(const QString &name, const QString &clientAddress, qint64 size, KNetworkTraffic *manager);
    ~KTrafficHttpUpload() override;

    QString clientAddress() const { return mClientAddress; }
    bool isStreaming() const { return mStreaming; }
    QString zipName() const { return mZipName; }
    void setTransferred(qint64 bytes);
    void setStreaming(bool streaming) { mStreaming = streaming; }
    void setZipName(const QString &name);
    bool isLocalClient() const;

    // KTrafficItem
    qint64 size() const override { return mSize; }
    qint64 doneBytes() const override { return mTransferred; }
    QString fileName() const override;
    QString userName() const override;
    QString stateText() const override;
    QVariant data(int role) const override;

private:
    QString mClientAddress;
    qint64 mTransferred = 0;
    qint64 mSize;
    bool mStreaming = false;
    QString mZipName;
};
