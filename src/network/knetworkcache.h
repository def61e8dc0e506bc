#pragma once
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>

class KCnxMsgIn;
class KNetwork;
class KUser;
class KUserAccepted;
class QImage;

// What one contact and I exchange of resources: the names I send him, in the order he
// asked, and the bytes collected so far of the names I asked him for.
struct TRessourceQueue
{
    QStringList sendList;
    QMap<QString, qint32> sendOffsets;
    QMap<QString, QByteArray> requested;
    // The total the first chunk of each asked name announced.
    QMap<QString, qint32> totals;
    // The contact object whose signals are linked.
    QPointer<KUserAccepted> contact;
    bool writing = false;
};

// The shared image cache of the signed-in network: pictures put into texts travel
// between peers as named resources, kept in memory and under the user's data folder.
class KNetworkCache : public QObject
{
    Q_OBJECT
public:
    enum ERessourceMessage : qint16 {
        RessourceRequest = 0x901,
        RessourceChunk = 0x902,
        RessourceUnavailable = 0x903
    };
    // Bytes of one chunk at most.
    static constexpr int ChunkSize = 2048;
    // A contact's resource is taken up to this size, and an animation of mine too.
    static constexpr qint32 MaxRessourceBytes = 1024 * 1024;
    // A still of mine is refused beyond this many pixels a side.
    static constexpr int MaxAddedSide = 8192;
    // A contact's picture is refused beyond this many pixels a side.
    static constexpr int MaxReceivedSide = 4096;
    // A still of mine is scaled down to this many pixels on its longer side.
    static constexpr int StillSide = 256;
    // Beyond this many bytes in memory the oldest copies are dropped (read again from
    // their files when asked).
    static constexpr qint64 MemoryBudget = 32 * 1024 * 1024;
    // Names held in memory at most, those without bytes included; beyond it the oldest
    // name without bytes goes first (looked up again from its file when asked).
    static constexpr int MaxNamesRemembered = 4096;
    // A longer audience file is not ours and is read as empty.
    static constexpr qint64 MaxAudienceFileBytes = 16 * 1024 * 1024;

    explicit KNetworkCache(KNetwork *network);
    ~KNetworkCache() override;

    KNetwork *network() const { return mNetwork; }
    // The sequence number of the next resource I add.
    int nextId() const { return mNextId; }
    // The folder "ressources" under the user's data folder.
    QString folder() const { return mFolder; }

    static bool isRessource(const QString &name);
    static bool isAnimation(const QString &name);
    // Whether a name has the form this cache gives names: only such names are looked
    // up, asked for, read or written.
    static bool isValidName(const QString &name);
    // The user a resource name says made it: null when no user of the network has that
    // id, or when it is me but the picture was made on another installation. Without a
    // network, the application's.
    static KUser *ressourceOwner(const QString &name, KNetwork *network = nullptr);
    // The file of a valid name, inside the folder; empty for any other name.
    QString filePath(const QString &name) const;

    // Adds a picture of mine; returns its new name, empty when the data is no picture
    // (or too large). size receives the stored picture's size.
    QString addRessource(const QByteArray &bytes, QSize *size = nullptr);
    QString addRessourceFromFile(const QString &path, QSize *size = nullptr);
    QString addRessourceFromImage(const QImage &image, QSize *size = nullptr);
    // The bytes of a name, empty while they are not (yet) here; may ask the owner.
    QByteArray ressource(const QString &name);
    // Whether a name's bytes are held in memory (empty ones included).
    bool isInMemory(const QString &name) const { return mMemory.contains(name); }
    qint64 memoryBytes() const { return mMemoryBytes; }
    int namesRemembered() const { return int(mMemory.size()); }
    // The queue of a contact, null when none was made.
    const TRessourceQueue *queue(qint32 userId) const;

    // The contacts a text holding pictures of mine was sent to: from now on those
    // pictures are served to them (and, among the contacts, only to those who were sent
    // one of them in a chat). Kept across sign-ins in AudienceFile.
    void grantRessources(const QString &text, const QList<qint32> &contactIds);
    // Whether a contact may fetch a picture of mine: it was sent to him, or it was never
    // sent to anyone in a chat (pictures of blogs and shared items' comments, and those
    // from before audiences were kept, go to every contact as they always did).
    bool isServedTo(const QString &name, qint32 contactId) const;
    // "audience.dat" in the folder; no picture name has this form.
    QString audiencePath() const;

    // Takes every code in which both bits of 0x900 are set.
    bool dispatchMessage(int code, KCnxMsgIn *message, KUserAccepted *contact);

signals:
    void ressourceModified(const QString &name);

public slots:
    void continueToSendRessources();
    void userConnected();
    void userDisconnected();

private:
    TRessourceQueue *queueFor(KUserAccepted *contact);
    void requestRessource(const QString &name, KUserAccepted *contact);
    void sendRequest(KUserAccepted *contact, const QString &name, qint32 offset);
    void sendUnavailable(KUserAccepted *contact, const QString &name);
    void sendNextChunk(KUserAccepted *contact);
    void linkWrites(TRessourceQueue *queue, bool on);
    void readRequest(KCnxMsgIn *message, KUserAccepted *contact);
    void readChunk(KCnxMsgIn *message, KUserAccepted *contact);
    void readUnavailable(KCnxMsgIn *message, KUserAccepted *contact);
    // Memory, signal, file (empty bytes: the name is not available).
    void store(const QString &name, const QByteArray &bytes);
    void remember(const QString &name, const QByteArray &bytes);
    QByteArray readFile(const QString &name) const;
    // The bytes of a picture of mine, from memory or its file, without remembering.
    QByteArray heldOrOnDisk(const QString &name) const;
    void loadAudiences();
    void saveAudiences() const;

    KNetwork *mNetwork;
    std::map<qint32, std::unique_ptr<TRessourceQueue>> mQueues;
    int mNextId = 1;
    QString mFolder;
    QMap<QString, QByteArray> mMemory;
    // Names holding bytes, oldest first, and their bytes in all.
    QList<QString> mMemoryOrder;
    // Names held without bytes, oldest first.
    QList<QString> mEmptyOrder;
    // For each picture of mine sent in a chat, the contacts it was sent to.
    QMap<QString, QList<qint32>> mAudiences;
    qint64 mMemoryBytes = 0;
};
