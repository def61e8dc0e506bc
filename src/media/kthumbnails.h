#pragma once
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class KCnxMsgIn;
class KNetwork;
class KThumbnail;
class KUserAccepted;

// The thumbnail manager of the signed-in network: items with the same key (a share
// path, or "*" and a local path) share one thumbnail, made one at a time in a queue.
class KThumbnails : public QObject
{
    Q_OBJECT
public:
    explicit KThumbnails(KNetwork *network);
    ~KThumbnails() override;

    KNetwork *network() const { return mNetwork; }
    // The thumbnail kept under the key; null when there is none.
    KThumbnail *thumbnail(const QString &key) const { return mThumbnails.value(key); }
    // Takes the thumbnail and keeps it under its key until it is deleted.
    void insert(const QString &key, KThumbnail *thumbnail);
    int count() const { return int(mThumbnails.size()); }
    int queuedCount() const { return int(mQueue.size()); }

    // Takes every code 0x600-0x6FF.
    bool dispatchMessage(qint16 code, KCnxMsgIn *message, KUserAccepted *contact);

private slots:
    void onThumbnailDeleted(KThumbnail *thumbnail);

private:
    KNetwork *mNetwork;
    QHash<QString, KThumbnail *> mThumbnails;
    QList<KThumbnail *> mQueue;
};
