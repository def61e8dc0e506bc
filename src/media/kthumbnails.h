#pragma once
#include <QHash>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

class KCnxMsgIn;
class KNetwork;
class KThumbnail;
class KUserAccepted;

// The thumbnail registry of the signed-in network: items with the same key (a share path,
// or "*" and a local path) share one thumbnail. Mine are made one at a time, in order, on
// the shares' pool; a contact's are asked of him. It answers contacts' requests for mine.
// It owns none of them: the item that made one deletes it.
class KThumbnails : public QObject
{
    Q_OBJECT
public:
    enum EThumbnailMessage : qint16 {
        ThumbnailRequest = 0x601,
        ThumbnailData = 0x602,
        ThumbnailNone = 0x603
    };
    // A contact's request for a thumbnail still to be made is answered None while this
    // many wait in the queue.
    static constexpr int MaxQueuedForContacts = 1000;

    explicit KThumbnails(KNetwork *network);
    ~KThumbnails() override;

    KNetwork *network() const { return mNetwork; }
    // The thumbnail registered under the key; null when there is none.
    KThumbnail *thumbnail(const QString &key) const { return mThumbnails.value(key); }
    // Registers a new thumbnail under its path (replacing the entry of an older one), then
    // queues it for creation when it is mine or asks its owner when he is a contact.
    void add(KThumbnail *thumbnail);
    int count() const { return int(mThumbnails.size()); }
    int queuedCount() const { return int(mQueue.size()); }
    // The thumbnail being made on a worker; null when none is.
    KThumbnail *creating() const { return mCreating; }
    // Contacts waiting for an answer about one of mine.
    QList<KUserAccepted *> requesters(KThumbnail *thumbnail) const;
    // C waits for the thumbnail (once however often he asks); answered at once unless it is
    // still to be made.
    void addRequester(KThumbnail *thumbnail, KUserAccepted *contact);

    // Takes every code 0x600-0x6FF.
    bool dispatchMessage(qint16 code, KCnxMsgIn *message, KUserAccepted *contact);

public slots:
    void thumbnailCreated(KThumbnail *thumbnail);
    void removeThumbnail(KThumbnail *thumbnail);
    void createNextThumbnail();
    // Asks the owner of a contact's thumbnail for it, once.
    void request(KThumbnail *thumbnail);

private:
    void readRequest(KCnxMsgIn *message, KUserAccepted *contact);
    void readData(KCnxMsgIn *message, KUserAccepted *contact);
    void readNone(KCnxMsgIn *message, KUserAccepted *contact);
    // The registered thumbnail of a path, only while it waits for an answer from contact,
    // who must own the path.
    KThumbnail *awaitedFrom(const QString &path, KUserAccepted *contact) const;
    void answerRequesters(KThumbnail *thumbnail);
    static void sendNone(KUserAccepted *contact, const QString &path);

    KNetwork *mNetwork;
    QMap<QString, KThumbnail *> mThumbnails;
    QList<KThumbnail *> mQueue;
    KThumbnail *mCreating = nullptr;
    QHash<KThumbnail *, QList<QPointer<KUserAccepted>>> mRequesters;
    QHash<KThumbnail *, QMetaObject::Connection> mWaitingForOwner;
};
