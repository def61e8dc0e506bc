#pragma once
#include "core/kitem.h"

#include <QAtomicPointer>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QUrl>

#include <functional>
#include <memory>

class KCnxMsgIn;
class QAbstractFileIconProvider;
class KCnxMsgOut;
class KSharedCustom;
class KSharedFolder;
class KSharedFolderMe;
class KTrafficItem;
class KUser;
class KUserMore;
class KUserAccepted;
class KUserShare;

// An item of a user's share tree (user root, shared folder, directory, file). A share path
// is two backslashes, the owner's name, then the names from the shared folder down.
// Items are not object-tree children of each other: a container owns its children through
// deleteChild(), and listings and scans keep the tree in step.
class KSharedItem : public KItem
{
    Q_OBJECT
public:
    enum ESharedItemType : qint32 {
        UserRootType = 0,
        SharedFolderType = 1,
        DirectoryType = 2,
        FileType = 3
    };

    // The state of a pending request to the item's owner.
    enum ESharedItemFlag : qint32 {
        Renaming = 1,
        Deleting = 2,
        CreatingFolder = 4,
        UpdatingContent = 8,
        Incomplete = 16
    };

    // An id of 0 takes the next value of the program-wide item counter.
    KSharedItem(ESharedItemType type, const QString &name, qint32 id);
    ~KSharedItem() override;

    ESharedItemType type() const { return ESharedItemType(mType); }
    bool isUserRoot() const { return mType == UserRootType; }
    bool isSharedFolder() const { return mType == SharedFolderType; }
    bool isDirectory() const { return mType == DirectoryType; }
    bool isFile() const { return mType == FileType; }
    bool isFolderOrDirectory() const { return mType == SharedFolderType || mType == DirectoryType; }

    KSharedItem *parentItem() const { return mParent; }
    KSharedFolder *folder() const;
    QList<KSharedItem *> children() const { return childList(); }
    int childCount() const { return int(childList().size()); }
    KSharedItem *childByName(const QString &name) const;
    KSharedItem *childById(qint32 id) const;
    KSharedItem *descendantById(qint32 id) const;
    bool isAncestorOf(const KSharedItem *item) const;

    KUserMore *owner() const;
    KUserShare *shareRoot() const;
    bool isMine() const;

    void setName(const QString &name);
    // Keeps the parent's look-up by id in step (a placeholder takes its id from a listing).
    void setId(qint32 id);

    qint64 size() const { return mSize; }
    void setSize(qint64 size) { mSize = size; }
    // A file counts as one, and as one new file or none.
    qint32 fileCount() const { return isFile() ? 1 : container()->fileCount; }
    // Of a container.
    void setFileCount(qint32 count);
    qint32 newFileCount() const;
    QDateTime creationDate() const { return mDate; }
    void setCreationDate(const QDateTime &date) { mDate = date; }

    // Of a container; a file has none (0).
    quint32 revision() const { return isFile() ? 0 : container()->revision; }
    quint32 changeRevision() const { return mChangeRevision; }
    // Each ancestor's revision goes up by one; the item below it takes the new value as the
    // revision at which it last changed.
    void markModified();
    // Asks for everything with the next listing.
    void resetRevision()
    {
        if (TChildren *children = container())
            children->revision = 0;
    }

    bool scanMark() const { return mScanMark; }
    void setScanMark(bool mark) { mScanMark = mark; }

    qint32 flags() const { return mState & kFlagBits; }
    void setFlags(qint32 mask);
    void clearFlags(qint32 mask);
    bool testFlags(qint32 mask) const { return (flags() & mask) == mask; }

    // A file holds none: a child given to one is left alone.
    void addChild(KSharedItem *child);
    // The first children of an item that no tree holds yet and nobody listens to (a
    // directory a scan has just made), all at once, in their order: no signal, one list
    // of the right size. Items that have a parent already are left out.
    void adoptChildren(const QList<KSharedItem *> &children);
    void removeChild(KSharedItem *child, bool silent = false);
    void deleteChild(KSharedItem *child, bool silent = false);

    QString displayName() const;
    virtual QString sizeText() const;
    QString filePath() const override;
    QUrl url() const;
    QString localPath() const;
    QString folderPassword() const;

    QList<qint32> actions() const override;
    // Folders and directories fit their picture as folders do (mode 2), the rest as files.
    // Mine made from thumbnailFile(), a contact's asked of him with the folder password.
    KThumbnail *createThumbnail() override;
    // What one of my items' thumbnail is made from: its chosen picture, else the file, or a
    // folder's or directory's "folder.jpg"; empty when it is not on disk.
    QString thumbnailFile() const;
    bool execAction(int id, QWidget *view) override;

    // The transfers of this item, which show their progress on it; not owned.
    void addTrafficItem(KTrafficItem *item);
    QList<KTrafficItem *> trafficItems() const { return mMore ? mMore->trafficItems : QList<KTrafficItem *>(); }

    virtual bool isBrowsable() const { return false; }
    // The kind's part of an item record; the base has none.
    virtual bool readFromMessage(KCnxMsgIn *message);
    virtual void writeToMessage(KCnxMsgOut *message) const;

    // Rating, tags and comments: of my items as I chose them, of a contact's as received.
    KSharedCustom *custom() const { return mMore ? mMore->custom.get() : nullptr; }
    // Applies a custom fragment to one of my items; its folder's contacts hear of it.
    void setCustomXml(const QString &xml);
    // The tags of the item's custom data, from any thread.
    QString customTags() const;

    // The record of the item as a peer of the writer's version reads it.
    void writeRecord(KCnxMsgOut *message) const;
    // The record's fields after the name, into this item.
    void readRecord(KCnxMsgIn *message);
    // One whole record on a contact's container: the child it names, updated or new; null
    // for a record that stops the message (an unknown kind, a name that cannot be a file
    // name, a record cut short).
    KSharedItem *readChildRecord(KCnxMsgIn *message);
    // A listing's revision was read already: its records, or the closing message.
    void readListing(KCnxMsgIn *message, quint32 revision);
    // Requests to a contact about its items; the answers only tell failures.
    void sendRenameRequest(const QString &newName);
    void sendNewFolderRequest();
    // On the container of the items.
    void sendDeleteRequest(const QList<KSharedItem *> &items);
    // A name a record may carry: one component that stays where it is put.
    static bool isSafeName(const QString &name);

    // My container's children changed since a revision, to a contact: records 16 a
    // message, then a closing message with none; shared folders only when the contact has
    // access and they are available. Recursive: then each child container's whole listing.
    // Queued behind the contact's other listings and paced by its connection; done runs
    // once the last message is queued. False when the contact has too many waiting.
    bool sendListing(KUserAccepted *contact, quint32 since, bool recursive, std::function<void()> done = {}) const;
    // One of my items and its containers from its shared folder down, in one message.
    void sendAncestorChain(KUserAccepted *contact) const;

    static KSharedItem *findByPath(const QString &path);
    // The user a share path names: me or an accepted contact, looked up by the path's
    // first component without case; null for a path without the two backslashes, for a
    // name that no such user has and outside a signed-in network.
    static KUserMore *userFromPath(const QString &path);
    static KSharedItem *findById(KUserMore *user, qint32 id);
    // One of my items on behalf of a contact, behind the folder's access gate: result 0
    // found, 1 not found or no access at all, 2 wrong password, 3 access lower than asked.
    // A path that ends at a folder returns it untested; "\\." after it asks for the tests.
    static KSharedItem *findByPathForUser(const QString &path, KUser *user, qint32 minimumAccess,
                                          const QString &password, qint32 *result);
    // Where one of my share paths is on disk; empty when it names no place inside one of my
    // folders (a component that is empty, ".", ".." or holds a separator), null without
    // the two backslashes.
    static QString localPathFromPath(const QString &path);
    static KSharedItem *findByLocalPath(const QString &localPath);
    // The link of a shared file, for chat; empty when it is not shared.
    static QUrl urlForLocalPath(const QString &localPath);
    // My shared folder named by the second component of a path whose first names me.
    static KSharedFolderMe *myFolderByPath(const QString &path);
    // The list without the items that have an ancestor in it, in the same order.
    static QList<KSharedItem *> topLevelItems(const QList<KSharedItem *> &items);

signals:
    void modified();
    void newFileCountModified();
    void aboutToBeDeleted(KSharedItem *item);
    void childAdded(KSharedItem *child);
    void childModified(KSharedItem *child);
    void childAboutToBeRemoved(KSharedItem *child);
    void childrenProtected(qint32 value);
    void childrenUpdated();

public slots:
    void emit_modified() override;
    void emit_newFileCountModified();
    void emit_aboutToBeDeleted();
    void removeTrafficItem(KTrafficItem *item);
    void emit_childModified();

    // The application's icons of plain files and folders, for what the desktop does not know.
    static QAbstractFileIconProvider *fileIconProvider();

protected:
    // Work of this item that runs on the pool and walks its items (my folder's scans) ends
    // here, before they are deleted.
    virtual void endBackgroundWork() { }
    void setNewFileCount(qint32 count);

private:
    // Look-ups of a long list of children by name and by id (defined with the item).
    struct TLookups;
    // What few items have: their rating and tags, their transfers. A file's is made with
    // the first of either, under the custom-data lock (a search reads the tags on the pool).
    struct TExtras
    {
        virtual ~TExtras() = default;
        std::unique_ptr<KSharedCustom> custom;
        QList<KTrafficItem *> trafficItems;
    };
    // A container's children and counts, made with it: a file has none, and a share holds
    // many thousands of files. Beside the ordered list, look-ups that stay fast in folders
    // of many thousands, made the first time a long list is asked (a scan asks none): the
    // item is read on the pool and on the window thread at once, so they are made and
    // kept in step with the list under the lock, and published complete.
    struct TChildren : TExtras
    {
        ~TChildren() override;
        QList<KSharedItem *> list;
        QAtomicPointer<TLookups> lookups;
        QMutex lock;
        quint32 revision = 0;
        qint32 fileCount = 0;
        qint32 newFileCount = 0;
    };
    // The request flags in the low bits of the state; the file's "new" mark above them.
    static constexpr quint8 kFlagBits = 0x1f;
    static constexpr quint8 kNewFile = 0x80;

    void setParentItem(KSharedItem *parent) { mParent = parent; }
    bool countsCarryUp(const KSharedItem *child) const;
    static const QList<KSharedItem *> &noChildren();
    TChildren *container() const { return isFile() ? nullptr : static_cast<TChildren *>(mMore.get()); }
    const QList<KSharedItem *> &childList() const { return isFile() ? noChildren() : container()->list; }
    // The look-ups of the children, made when missing for a long list; null for a short
    // one, which is looked along.
    const TLookups *lookups() const;
    TExtras &extras();

    // The small fields first: they fill the byte the base leaves after its own. The folder
    // an item sits in is found upwards, not kept: one pointer less on every file.
    quint8 mType;
    bool mScanMark = false;
    quint8 mState = 0;
    KSharedItem *mParent = nullptr;
    std::unique_ptr<TExtras> mMore;
    QDateTime mDate;
    qint64 mSize = 0;
    quint32 mChangeRevision = 0;
};
