#pragma once
#include "shares/kshareditem.h"
#include "shares/kshareguard.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>

class KCnxMsgIn;
class KSharedFolderMe;
class KShareListingQueue;
class KShareTask;
class KShareTaskQueue;
class KUser;
class KUserAccepted;
class KUserMore;

// The root of one user's share tree: my shared folders, or a contact's as the contact
// lists them. Made with the user, deleted with it (and its tree with it). A contact's
// root asks for the contact's folders when it connects, applies the answers and is
// emptied when it disconnects.
class KUserShare : public KSharedItem
{
    Q_OBJECT
public:
    // The share messages between contacts.
    enum EShareMessage : qint16 {
        ShareListRequest = 0x301,
        ShareFolderChanged = 0x302,
        ShareItemsChanged = 0x303,
        ShareListing = 0x304,
        SharePasswordRequired = 0x305,
        ShareNotFound = 0x306,
        ShareDeleteRequest = 0x307,
        ShareRenameRequest = 0x308,
        ShareRenameAnswer = 0x309,
        ShareNewFolderRequest = 0x30A,
        ShareNewFolderAnswer = 0x30B,
        ShareDeleteAnswer = 0x310,
        ShareAncestorChain = 0x311
    };

    explicit KUserShare(KUserMore *user);
    ~KUserShare() override;

    KUserMore *user() const { return mUser; }

    QIcon icon() const override;
    // The definition files found by the last reading, in the order read.
    QStringList definitionFiles() const { return mDefinitionFiles; }

    // At sign-in, for me: makes the definitions folder and its "dbs" folder, reads the
    // definition files one after another (each folder joins this root when its first scan
    // is over), then emits sharedFoldersRead(). Without definitions the signal comes before
    // this returns.
    void readSharedFolders();

    // My root's share tasks (a contact's root has no queue: a task given to it is dropped).
    void addTask(KShareTask *task);
    // Counted: whatever changes my tree pauses first (waiting for the running worker).
    void pauseTasks();
    void resumeTasks();
    // Tasks waiting, the running one not counted.
    int taskCount() const;
    // A contact's look-up of a file of mine by size and head-and-tail CRC: queued as a task
    // unless no file of mine has that size (or it is too small to have a CRC), or the contact
    // has MaxCrcLookupsPerContact waiting already. A look-up not queued is not answered,
    // which the contact reads as not found. True when queued.
    bool addCrcLookup(KUserAccepted *contact, qint32 requestId, qint64 size, quint32 crc);
    static constexpr int MaxCrcLookupsPerContact = 4;
    // Whether a file of mine has this size, from an index made when first asked after my tree
    // changed (each change ends with resumeTasks()).
    bool hasFileOfSize(qint64 size);
    KShareTaskQueue *taskQueue() const { return mTaskQueue; }

    // The one password check of every request a contact makes about my folders: wrong
    // passwords are counted per contact and folder by my root's guard.
    static bool checkFolderPassword(const KSharedFolderMe *folder, const KUser *user, const QString &password);

    // A contact's root: queues a listing of one of my containers to the contact, paced by
    // its connection (see KShareListingQueue::add).
    bool queueListing(const KSharedItem *container, quint32 since, bool recursive, std::function<void()> done);
    // Listings still going to the contact.
    int listingCount() const;

    // Takes every code 0x300-0x3FF; the sender is the contact of this root.
    bool dispatchMessage(qint16 code, KCnxMsgIn *message);

    // Asks a connected contact for the content of a container since the revision known;
    // nothing goes to a contact who is not connected, nor for a file.
    static void sendListRequest(const QString &path, const QString &password, qint32 value);
    // Makes a connected contact's path reachable before its listings come: placeholders
    // (id -1) stand for the components not listed yet. Null for a path with an empty
    // component or of no connected contact.
    static KSharedItem *ensurePath(const QString &path);

    // Removes from disk what lies below one of my directories, as my tree knows it, never
    // through a symbolic link: a link found in its place is removed itself.
    static void removeTreeFiles(KSharedItem *directory);
    // Whether a contact's new name for one of my items can be used as it is: one component
    // of at most 200 characters and 255 UTF-8 bytes, none of \ / : * ? " < > |, NUL or
    // control characters, not "." or "..".
    static bool isAcceptableNewName(const QString &name);

signals:
    // One of the contact's shared folders changed: views showing it ask again.
    void rootChildNeedRequest(KSharedItem *folder);
    void sharedFoldersRead();

public slots:
    void requestSharedFolders();
    // Empties the tree and forgets the revision: the next connection asks for everything.
    void reset();

private slots:
    void nextSharedFolderReadFinished();

private:
    void readNextSharedFolder();
    // The item of a path in this root's tree; answers about anyone else's are ignored.
    KSharedItem *ownItem(const QString &path) const;
    // The contact's requests about my folders; the contact is the one tested and answered.
    void handleListRequest(KCnxMsgIn *message);
    void handleRenameRequest(KCnxMsgIn *message);
    void handleNewFolderRequest(KCnxMsgIn *message);
    void handleDeleteRequest(KCnxMsgIn *message);
    void handleFolderChanged(KCnxMsgIn *message);
    void handleItemsChanged(KCnxMsgIn *message);
    void handleListing(KCnxMsgIn *message);
    void handlePasswordRequired(KCnxMsgIn *message);
    void handleNotFound(KCnxMsgIn *message);
    void handleRenameAnswer(KCnxMsgIn *message);
    void handleNewFolderAnswer(KCnxMsgIn *message);
    void handleDeleteAnswer(KCnxMsgIn *message);
    void handleAncestorChain(KCnxMsgIn *message);

    KUserMore *mUser;
    QStringList mDefinitionFiles;
    // The definitions still to read, and the folder whose first scan runs (not in the tree yet).
    QStringList mDefinitionsLeft;
    KSharedFolderMe *mFolderBeingRead = nullptr;
    KShareTaskQueue *mTaskQueue = nullptr;
    KShareGuard mGuard;
    // Sizes of my files, made when first asked after a change of my tree.
    QSet<qint64> mFileSizes;
    bool mFileSizesValid = false;
    QHash<qint32, int> mCrcLookupsByContact;
    std::unique_ptr<KShareListingQueue> mListings;
};
