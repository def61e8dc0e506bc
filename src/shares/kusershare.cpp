/*
 * Builds the root of one user's share tree and handles the share messages that contacts exchange.
 * My own root reads definition files one at a time, adds each folder with the task queue paused,
 * and queues look-ups by file size and CRC. On a contact's root, dispatchMessage() hands each
 * message to its handler: requests find an item of mine by path, test access and password and work
 * on the disk through directory descriptors, while answers update the contact's tree. Changes made
 * here to my tree stand between pauseTasks() and resumeTasks(), which also marks the size index
 * stale. Renames, new folders and deletions asked for by a contact touch the disk and not the
 * tree, and are answered when they fail.
 */
#include "shares/kusershare.h"
#include "core/kimportv2.h"
#include "core/klog.h"
#include "core/suffixentries.h"
#include "network/knetworkservices.h"
#include "network/wire/kcnxmsgin.h"
#include "network/wire/kcnxmsgout.h"
#include "platform/kfilename.h"
#include "shares/ksharedcustom.h"
#include "shares/kshareddirectory.h"
#include "shares/ksharedfolder.h"
#include "shares/ksharedfile.h"
#include "shares/ksharedfolderme.h"
#include "shares/ksharelistingqueue.h"
#include "shares/ksharetask.h"
#include "shares/ksharetasksearchcrc.h"
#include "shares/ksharetaskqueue.h"
#include "users/kuseraccepted.h"
#include "users/kusermore.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QSettings>
#include <QSignalBlocker>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>

namespace {
// Longer share paths name nothing of mine: the disk's own paths stop at 4,096 bytes.
constexpr qsizetype maxRequestPath = 8192;

// A descriptor of one of my containers on disk, reached from its folder's source one name
// at a time without following a link: a directory swapped for a link leads nowhere. -1 on
// failure.
int openContainer(const KSharedItem *container)
{
    // A user root has no folder() and so no place on disk; it is refused here along with files and
    // null.
    if (!container || !container->isFolderOrDirectory() || !container->folder())
        return -1;
    QStringList names;
    // Climbs from the container to its shared folder, prepending so that the names end in
    // descending order. For Live/Disc1 inside the shared folder Music the list is Live, Disc1;
    // Music itself is left out because the source path stands for it.
    for (const KSharedItem *item = container; item && !item->isSharedFolder(); item = item->parentItem())
        names.prepend(item->name());
    const QString source = container->folder()->source();
    if (source.isEmpty())
        return -1;
    // The source is the user's own choice, links included.
    int fd = ::open(KFileName::encode(source).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The next directory is opened relative to the current one, which is then closed, so one
    // descriptor is held between passes. A failed step leaves fd at -1, the loop stops and -1 is
    // returned with nothing left open.
    for (const QString &name : std::as_const(names)) {
        if (fd < 0)
            break;
        const int next =
            ::openat(fd, KFileName::encode(name).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    return fd;
}

// Removes one entry of a directory; a directory item's content first. A link in the place
// of a directory is removed as a link.
bool removeEntry(int dirFd, const KSharedItem *item)
{
    const QByteArray name = KFileName::encode(item->name());
    struct stat st;
    // What the disk holds now decides, not what the tree remembers. An entry already gone fails
    // here and counts as not removed.
    if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (!S_ISDIR(st.st_mode))
        return ::unlinkat(dirFd, name.constData(), 0) == 0;
    // The tree has something other than a directory where the disk has a directory: the tree
    // cannot tell what is inside, so it stays.
    if (!item->isDirectory())
        return false;
    const int fd = ::openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        const QList<KSharedItem *> children = item->children();
        // Results below are ignored because they show at the end: the system refuses to remove a
        // directory that is not empty. A file the tree does not know, or one that could not be
        // removed, thus keeps the directory and makes this call return false.
        for (const KSharedItem *child : children)
            removeEntry(fd, child);
        ::close(fd);
    }
    return ::unlinkat(dirFd, name.constData(), AT_REMOVEDIR) == 0;
}

// The contact a path names, when its connection is up.
KUserAccepted *connectedContact(const QString &path)
{
    auto *contact = qobject_cast<KUserAccepted *>(KSharedItem::userFromPath(path));
    return contact && contact->isConnected() ? contact : nullptr;
}
} // namespace

KUserShare::KUserShare(KUserMore *user)
    // My root has a counter id; a contact's is named by the contact's first listing.
    : KSharedItem(UserRootType, QString(), user && user->isMe() ? 0 : -1)
    , mUser(user)
{
    if (auto *contact = qobject_cast<KUserAccepted *>(user)) {
        connect(contact, &KUserAccepted::connected, this, &KUserShare::requestSharedFolders);
        connect(contact, &KUserAccepted::disconnected, this, &KUserShare::reset);
    }
    // A root without a queue drops the tasks given to it, refuses CRC look-ups and has nothing to
    // pause, so callers need not ask whose root they hold.
    if (user && user->isMe())
        mTaskQueue = new KShareTaskQueue(this);
}

KUserShare::~KUserShare()
{
    // No worker may read the tree while it goes.
    pauseTasks();
    // The member is cleared before the cancel, so a readFinished sent meanwhile finds no folder in
    // nextSharedFolderReadFinished() and is ignored. The folder has not joined the tree yet, so
    // reset() would not delete it.
    if (KSharedFolderMe *folder = std::exchange(mFolderBeingRead, nullptr)) {
        folder->cancelRead();
        delete folder;
    }
    delete mTaskQueue;
    // Cleared because reset() below calls pauseTasks() and resumeTasks(), which would otherwise
    // use the deleted queue.
    mTaskQueue = nullptr;
    // The items still tell their views they go; the root itself, half gone, says nothing.
    const QSignalBlocker quiet(this);
    reset();
}

QIcon KUserShare::icon() const
{
    static const QIcon rootIcon(QStringLiteral(":/icons/folders.ico"));
    return rootIcon;
}

void KUserShare::readSharedFolders()
{
    const QString path = KSharedFolderMe::definitionsPath(mUser ? mUser->network() : nullptr);
    // A reading still under way (a sign-in again) gives way to this one.
    if (KSharedFolderMe *folder = std::exchange(mFolderBeingRead, nullptr)) {
        folder->cancelRead();
        delete folder;
    }
    mDefinitionFiles.clear();
    // An empty path leaves both lists empty, and readNextSharedFolder() then goes straight to its
    // closing signal.
    if (!path.isEmpty()) {
        QDir dir;
        dir.mkpath(path + QDir::separator() + QStringLiteral("dbs"));
        // Version 2's shared folders become definitions once, before the definitions are read.
        if (QSettings *settings = KNetworkServices::settings(mUser->network())) {
            KImportV2 import;
            import.importShares(*settings, mUser->name(), path, &KSharedFolderMe::nameError);
        }
        dir.setPath(path);
        const QStringList names = entriesEndingWith(dir, u".xml", QDir::Files, QDir::Name);
        for (const QString &name : names)
            mDefinitionFiles.append(dir.filePath(name));
    }
    // Two lists: the first keeps the whole reading for definitionFiles(), the second is consumed
    // from the front as the files are read.
    mDefinitionsLeft = mDefinitionFiles;
    readNextSharedFolder();
}

void KUserShare::readNextSharedFolder()
{
    // A definition is a few hundred bytes; anything much larger is not one.
    constexpr qint64 maxDefinitionSize = 1 << 20;
    // Files that cannot be opened, are too large or do not parse are skipped. The method returns
    // as soon as one folder has started, and nextSharedFolderReadFinished() calls it again, so the
    // lines after the loop run when no file is left.
    while (!mDefinitionsLeft.isEmpty()) {
        QFile file(mDefinitionsLeft.takeFirst());
        if (!file.open(QIODevice::ReadOnly) || file.size() > maxDefinitionSize)
            continue;
        QDomDocument doc;
        // The read is capped as well as the size tested, since the file may grow between the two.
        if (!doc.setContent(file.read(maxDefinitionSize)))
            continue;
        mFolderBeingRead = new KSharedFolderMe(doc.documentElement());
        connect(mFolderBeingRead, &KSharedFolderMe::readFinished, this, &KUserShare::nextSharedFolderReadFinished);
        return;
    }
    KSharedCustom::loadAll();
    emit sharedFoldersRead();
}

void KUserShare::nextSharedFolderReadFinished()
{
    KSharedFolderMe *folder = mFolderBeingRead;
    // A signal from a folder that a newer reading has replaced is dropped. Called directly,
    // without a signal, the slot has no sender and does nothing.
    if (!folder || sender() != folder)
        return;
    // Cleared before readNextSharedFolder() puts the next folder here; from addChild() on, this
    // one belongs to the tree, and the destructor must not delete it a second time.
    mFolderBeingRead = nullptr;
    disconnect(folder, &KSharedFolderMe::readFinished, this, &KUserShare::nextSharedFolderReadFinished);
    pauseTasks();
    addChild(folder);
    resumeTasks();
    readNextSharedFolder();
}

void KUserShare::addTask(KShareTask *task)
{
    if (!task)
        return;
    if (mTaskQueue)
        mTaskQueue->addTask(task);
    else
        task->deleteLater();
}

void KUserShare::pauseTasks()
{
    if (mTaskQueue)
        mTaskQueue->pause();
}

void KUserShare::resumeTasks()
{
    // Whatever changed my tree paused the tasks for it: the sizes known may have changed.
    mFileSizesValid = false;
    if (mTaskQueue)
        mTaskQueue->resume();
}

bool KUserShare::queueListing(const KSharedItem *container, quint32 since, bool recursive, std::function<void()> done)
{
    auto *contact = qobject_cast<KUserAccepted *>(mUser);
    if (!contact)
        return false;
    // Made at first use: until then listingCount() gives 0 and reset() has nothing to clear.
    if (!mListings)
        mListings = std::make_unique<KShareListingQueue>(contact);
    return mListings->add(container, since, recursive, std::move(done));
}

int KUserShare::listingCount() const
{
    return mListings ? mListings->count() : 0;
}

bool KUserShare::hasFileOfSize(qint64 size)
{
    if (!mFileSizesValid) {
        mFileSizes.clear();
        // Walks the tree with a list of its own rather than by recursion, so a deep tree costs no
        // call stack. Containers are put back on the list and files add their size; equal sizes
        // fall together in the set. Later questions cost one hash look-up until resumeTasks()
        // marks the set stale.
        QList<const KSharedItem *> todo{this};
        while (!todo.isEmpty()) {
            const KSharedItem *item = todo.takeLast();
            for (const KSharedItem *child : item->children()) {
                if (child->isFolderOrDirectory())
                    todo.append(child);
                else if (const auto *file = qobject_cast<const KSharedFile *>(child))
                    mFileSizes.insert(file->size());
            }
        }
        mFileSizesValid = true;
    }
    return mFileSizes.contains(size);
}

bool KUserShare::addCrcLookup(KUserAccepted *contact, qint32 requestId, qint64 size, quint32 crc)
{
    // Files under 512 KiB have no CRC and are never found.
    constexpr qint64 smallestWithCrc = 512 * 1024;
    // A size of 524,287 is refused and 524,288 passes; a CRC of 0 is refused whatever the size.
    if (!mTaskQueue || !contact || size < smallestWithCrc || crc == 0)
        return false;
    const qint32 askerId = contact->id();
    // value() reads without inserting, so asking leaves no entry behind. With four tasks alive the
    // fifth is refused. The count is tested before hasFileOfSize(), which may have to walk the
    // whole tree.
    if (mCrcLookupsByContact.value(askerId) >= MaxCrcLookupsPerContact || !hasFileOfSize(size))
        return false;
    auto *task = new KShareTaskSearchCrc(contact, requestId, size, crc);
    ++mCrcLookupsByContact[askerId];
    // The count falls when the task object is destroyed, however the task ended. The lambda holds
    // the id and not the contact, so it does not depend on the contact still existing. Entries
    // that reach zero are removed, or the table would keep one for each contact that ever asked.
    connect(task, &QObject::destroyed, this, [this, askerId] {
        if (--mCrcLookupsByContact[askerId] <= 0)
            mCrcLookupsByContact.remove(askerId);
    });
    addTask(task);
    return true;
}

int KUserShare::taskCount() const
{
    return mTaskQueue ? mTaskQueue->count() : 0;
}

bool KUserShare::dispatchMessage(qint16 code, KCnxMsgIn *message)
{
    // The result says whether the code belongs to shares, not whether the message did anything:
    // 0x30C lies in the range, matches no case and still gives true with its content unread.
    if (code < 0x300 || code > 0x3FF)
        return false;
    switch (code) {
    case ShareListRequest: handleListRequest(message); break;
    case ShareDeleteRequest: handleDeleteRequest(message); break;
    case ShareRenameRequest: handleRenameRequest(message); break;
    case ShareNewFolderRequest: handleNewFolderRequest(message); break;
    case ShareFolderChanged: handleFolderChanged(message); break;
    case ShareItemsChanged: handleItemsChanged(message); break;
    case ShareListing: handleListing(message); break;
    case SharePasswordRequired: handlePasswordRequired(message); break;
    case ShareNotFound: handleNotFound(message); break;
    case ShareRenameAnswer: handleRenameAnswer(message); break;
    case ShareNewFolderAnswer: handleNewFolderAnswer(message); break;
    case ShareDeleteAnswer: handleDeleteAnswer(message); break;
    case ShareAncestorChain: handleAncestorChain(message); break;
    default: break;
    }
    return true;
}

bool KUserShare::isAcceptableNewName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.size() > 200)
        return false;
    // The limits measure different things: size() counts UTF-16 units, this one encoded bytes. A
    // name of 86 three-byte characters passes the first and fails here with 258 bytes; 85 of them
    // make exactly 255 and pass.
    if (name.toUtf8().size() > 255)
        return false;
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    for (QChar c : name) {
        if (forbidden.contains(c) || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    return true;
}

void KUserShare::removeTreeFiles(KSharedItem *directory)
{
    const int fd = openContainer(directory);
    if (fd < 0)
        return;
    const QList<KSharedItem *> children = directory->children();
    // The directory itself stays. Results are ignored, so whatever cannot be removed is left on
    // disk without a report.
    for (const KSharedItem *child : children)
        removeEntry(fd, child);
    ::close(fd);
}

void KUserShare::handleListRequest(KCnxMsgIn *message)
{
    quint32 revision = 0;
    QString path;
    QString password;
    qint32 value = 0;
    *message >> revision >> path >> password >> value;
    auto *contact = qobject_cast<KUserAccepted *>(mUser);
    if (message->isBad() || !contact)
        return;
    // One answer serves a path that is too long, unknown, not mine, a file's or closed to this
    // contact, so the contact cannot tell these cases apart.
    const auto notFound = [&] {
        KCnxMsgOut answer(contact);
        answer << qint16(ShareNotFound) << path;
        contact->send(&answer, 0);
    };
    KSharedItem *item = path.size() > maxRequestPath ? nullptr : findByPath(path);
    if (!item || !item->isMine() || item->isFile()) {
        notFound();
        return;
    }
    if (!item->folder()) {
        // My root: the listing keeps out the folders the contact may not see.
        item->sendListing(contact, revision, false);
        return;
    }
    auto *folder = qobject_cast<KSharedFolderMe *>(item->folder());
    // Access first: a stranger learns nothing of a protected folder, not even that it exists.
    if (!folder || folder->accessFor(contact) == 0) {
        notFound();
        return;
    }
    if (!checkFolderPassword(folder, contact, password)) {
        qCInfo(lcShares) << "contact" << contact->id() << "asked for a protected folder without the right password";
        KCnxMsgOut answer(contact);
        // The value goes back as it came: the asker's handlePasswordRequired() passes it on with
        // childrenProtected().
        answer << qint16(SharePasswordRequired) << path << value;
        contact->send(&answer, 0);
        return;
    }
    item->sendListing(contact, revision, false);
}

void KUserShare::handleRenameRequest(KCnxMsgIn *message)
{
    QString path;
    QString password;
    QString newName;
    *message >> path >> password >> newName;
    auto *contact = qobject_cast<KUserAccepted *>(mUser);
    if (message->isBad() || !contact)
        return;
    bool renamed = false;
    KSharedItem *item = path.size() > maxRequestPath ? nullptr : findByPathForUser(path, contact, 7, password, nullptr);
    // The new name comes from the contact and is tested before it reaches the disk: a separator in
    // it would lead out of the directory.
    if (item && (item->isFile() || item->isDirectory()) && isAcceptableNewName(newName)) {
        // Both names in the item's own directory, and never over an entry that exists.
        const int fd = openContainer(item->parentItem());
        if (fd >= 0) {
            renamed = ::renameat2(fd, KFileName::encode(item->name()).constData(), fd,
                                  KFileName::encode(newName).constData(), RENAME_NOREPLACE)
                == 0;
            ::close(fd);
        }
    }
    // Success is silent. The answer to a failure lets the asker's handleRenameAnswer() clear its
    // Renaming flag.
    if (renamed)
        return;
    KCnxMsgOut answer(contact);
    answer << qint16(ShareRenameAnswer) << path << newName;
    contact->send(&answer, 0);
}

void KUserShare::handleNewFolderRequest(KCnxMsgIn *message)
{
    QString path;
    QString password;
    *message >> path >> password;
    auto *contact = qobject_cast<KUserAccepted *>(mUser);
    if (message->isBad() || !contact)
        return;
    bool made = false;
    KSharedItem *item = path.size() > maxRequestPath
        ? nullptr
        : findByPathForUser(path + QStringLiteral("\\."), contact, 5, password, nullptr);
    auto *folder = item ? qobject_cast<KSharedFolderMe *>(item->folder()) : nullptr;
    // The guard that counts is that of my root, which holds the folder, not that of this root, the
    // contact's. takeNewFolder() stands last in the condition, so a request that fails an earlier
    // test is not counted.
    auto *mine = folder ? qobject_cast<KUserShare *>(folder->parentItem()) : nullptr;
    // Each new folder costs the user a watch of the system's: a contact's are counted.
    if (item && item->isFolderOrDirectory() && folder && folder->isRecursive() && mine
        && mine->mGuard.takeNewFolder(contact)) {
        const int fd = openContainer(item);
        if (fd >= 0) {
            const QString base = tr("New folder");
            QString name = base;
            // mkdir never replaces: a name taken meanwhile is simply the next try.
            for (int n = 2; n < 10000; ++n) {
                // The first pass tries "New folder", the pass with n = 3 tries "New folder (2)"
                // and the last, with n = 9999, tries "New folder (9998)".
                if (::mkdirat(fd, KFileName::encode(name).constData(), 0777) == 0) {
                    made = true;
                    break;
                }
                // Another error, such as a full disk or missing rights, would meet the other names
                // too, so the search ends.
                if (errno != EEXIST)
                    break;
                name = QStringLiteral("%1 (%2)").arg(base).arg(n);
            }
            ::close(fd);
        }
    }
    if (made)
        return;
    KCnxMsgOut answer(contact);
    answer << qint16(ShareNewFolderAnswer) << path;
    contact->send(&answer, 0);
}

void KUserShare::handleDeleteRequest(KCnxMsgIn *message)
{
    QString path;
    QString password;
    qint32 count = 0;
    *message >> path >> password >> count;
    auto *contact = qobject_cast<KUserAccepted *>(mUser);
    // Each id takes four bytes: a count that the message cannot hold is a lie.
    if (message->isBad() || !contact || count < 0 || count > (message->payload().size() - message->position()) / 4)
        return;
    QList<qint32> ids;
    // The count is bounded by now: with 20 bytes left after it, at most 5 ids fit, and a count of
    // 6 has already dropped the request. The memory reserved thus stays within the size of the
    // message.
    ids.reserve(count);
    for (qint32 i = 0; i < count; ++i) {
        qint32 id = 0;
        *message >> id;
        ids.append(id);
    }
    if (message->isBad())
        return;
    KSharedItem *container = path.size() > maxRequestPath
        ? nullptr
        : findByPathForUser(path + QStringLiteral("\\."), contact, 7, password, nullptr);
    // When the container is not found or cannot be opened, ids stays as it came and each id is
    // reported as failed. Otherwise it shrinks to those that failed, and an empty list sends
    // nothing.
    const int fd = container && container->isFolderOrDirectory() ? openContainer(container) : -1;
    if (fd >= 0) {
        QList<qint32> failed;
        for (qint32 id : std::as_const(ids)) {
            KSharedItem *child = container->childById(id);
            if (!child || !removeEntry(fd, child))
                failed.append(id);
        }
        ::close(fd);
        ids = failed;
    }
    if (ids.isEmpty())
        return;
    KCnxMsgOut answer(contact);
    // Newer peers get the failed ids with the container's path. Older ones get them as negative
    // entries of ShareItemsChanged: id 12 goes out as -12, which handleItemsChanged() reads as a
    // deletion of item 12 that failed.
    if (KCnxMsgOut::isVersion3OrLater(answer.peerVersion())) {
        answer << qint16(ShareDeleteAnswer) << path << qint32(ids.size());
        for (qint32 id : std::as_const(ids))
            answer << id;
    } else {
        answer << qint16(ShareItemsChanged) << qint16(ids.size());
        // The ids are the contact's own: negated in 32 bits, as older peers read them, without
        // overflowing on the lowest one.
        for (qint32 id : std::as_const(ids))
            answer << qint32(0u - quint32(id));
    }
    contact->send(&answer, 0);
}

bool KUserShare::checkFolderPassword(const KSharedFolderMe *folder, const KUser *user, const QString &password)
{
    // A null folder, or one whose parent is not a user root, fails the check like a wrong
    // password.
    auto *root = folder ? qobject_cast<KUserShare *>(folder->parentItem()) : nullptr;
    // Only a folder in my tree is asked about; a check without its guard would count nothing.
    return root && root->mGuard.checkPassword(folder, user, password);
}

KSharedItem *KUserShare::ownItem(const QString &path) const
{
    KSharedItem *item = findByPath(path);
    return item && mUser && item->owner() == mUser ? item : nullptr;
}

void KUserShare::sendListRequest(const QString &path, const QString &password, qint32 value)
{
    KUserAccepted *contact = connectedContact(path);
    if (!contact)
        return;
    KSharedItem *item = findByPath(path);
    if (item && item->isFile())
        return;
    // Later requests about the folder carry the password typed for it.
    if (item && item->folder() && !password.isEmpty())
        item->folder()->setPassword(password);
    // Stays 0 for a path not in the tree yet, which has no earlier listing to compare with.
    quint32 revision = 0;
    if (item) {
        item->setFlags(UpdatingContent);
        revision = item->revision();
    }
    KCnxMsgOut message(contact);
    // For a known item the password is asked of the item, after a typed one has been stored in its
    // folder; an empty argument therefore leaves the earlier password in use. The argument itself
    // goes out when there is no item to hold it.
    message << qint16(ShareListRequest) << revision << path << (item ? item->folderPassword() : password) << value;
    contact->send(&message, 0);
}

void KUserShare::requestSharedFolders()
{
    sendListRequest(filePath(), QString(), 0);
}

void KUserShare::reset()
{
    if (mListings)
        mListings->clear();
    // My tasks read the tree on the pool: none runs while it is emptied.
    pauseTasks();
    // A list of its own, because deleteChild() changes the children while the loop runs.
    const QList<KSharedItem *> all = children();
    // deleteChild stops a folder of mine's rescans before it goes.
    for (KSharedItem *child : all)
        deleteChild(child);
    resumeTasks();
    resetRevision();
    // -1 has every bit set, so all flags go, among them an UpdatingContent whose answer can no
    // longer come after a disconnection.
    clearFlags(-1);
}

KSharedItem *KUserShare::ensurePath(const QString &path)
{
    if (!path.startsWith(QLatin1String("\\\\")))
        return nullptr;
    const QStringList components = path.mid(2).split(u'\\');
    for (const QString &component : components) {
        if (component.isEmpty())
            return nullptr;
    }
    KUserAccepted *contact = connectedContact(path);
    KSharedItem *item = contact ? contact->share() : nullptr;
    // Component 0 is the contact, already resolved, so the walk starts at 1. In the example Music
    // becomes a shared folder directly under the root and Live a directory below it; components
    // already in the tree are reused.
    for (qsizetype i = 1; item && i < components.size(); ++i) {
        // Nothing is below a file.
        if (item->isFile())
            return nullptr;
        KSharedItem *child = item->childByName(components.at(i));
        if (!child) {
            if (item->isUserRoot())
                child = new KSharedFolder(components.at(i), -1);
            else
                child = new KSharedDirectory(components.at(i), -1);
            item->addChild(child);
        }
        item = child;
    }
    return item;
}

void KUserShare::handleFolderChanged(KCnxMsgIn *message)
{
    qint32 id = 0;
    *message >> id;
    if (message->isBad())
        return;
    // An id not in the tree, such as that of a folder just added, emits nothing; the root's
    // listing is asked for either way.
    if (KSharedItem *folder = childById(id))
        emit rootChildNeedRequest(folder);
    requestSharedFolders();
}

void KUserShare::handleItemsChanged(KCnxMsgIn *message)
{
    qint16 count = 0;
    *message >> count;
    for (qint16 i = 0; i < count; ++i) {
        qint32 value = 0;
        *message >> value;
        // The count cannot take more than the message holds.
        if (message->isBad())
            return;
        // The sign carries the meaning: 57 removes item 57, while -57 clears its Deleting flag. An
        // item without a parent is not removed. The lowest 32-bit value is skipped, since its
        // negation does not fit in 32 bits.
        if (value > 0) {
            KSharedItem *gone = descendantById(value);
            if (gone && gone->parentItem())
                gone->parentItem()->deleteChild(gone);
        } else if (value != std::numeric_limits<qint32>::min()) {
            // A deletion that failed: the item stays.
            if (KSharedItem *kept = descendantById(-value))
                kept->clearFlags(Deleting);
        }
    }
}

void KUserShare::handleListing(KCnxMsgIn *message)
{
    quint32 revision = 0;
    QString path;
    *message >> revision >> path;
    if (message->isBad())
        return;
    // The revision and path are consumed here; readListing() goes on in the same message from that
    // point.
    if (KSharedItem *item = ownItem(path))
        item->readListing(message, revision);
}

void KUserShare::handlePasswordRequired(KCnxMsgIn *message)
{
    QString path;
    qint32 value = 0;
    *message >> path >> value;
    if (message->isBad())
        return;
    if (KSharedItem *item = ownItem(path)) {
        item->clearFlags(UpdatingContent);
        // The password it was asked with is refused: later requests, downloads and pushes
        // must not go on carrying it.
        if (KSharedFolder *folder = item->folder())
            folder->setPassword(KSharedFolder::protectionText());
        emit item->childrenProtected(value);
    }
}

void KUserShare::handleNotFound(KCnxMsgIn *message)
{
    QString path;
    *message >> path;
    if (message->isBad())
        return;
    // The root has no parent and stays, even when the answer names it.
    KSharedItem *item = ownItem(path);
    if (item && item->parentItem())
        item->parentItem()->deleteChild(item);
}

void KUserShare::handleRenameAnswer(KCnxMsgIn *message)
{
    QString path;
    *message >> path;
    if (message->isBad())
        return;
    // The refused name that follows the path is left unread, as clearing the flag does not need
    // it.
    if (KSharedItem *item = ownItem(path))
        item->clearFlags(Renaming);
}

void KUserShare::handleNewFolderAnswer(KCnxMsgIn *message)
{
    QString path;
    *message >> path;
    if (message->isBad())
        return;
    if (KSharedItem *item = ownItem(path))
        item->clearFlags(CreatingFolder);
}

void KUserShare::handleDeleteAnswer(KCnxMsgIn *message)
{
    QString path;
    qint32 count = 0;
    *message >> path >> count;
    KSharedItem *item = message->isBad() ? nullptr : ownItem(path);
    if (!item)
        return;
    // The count just bounds the loop: the first read past the end turns the message bad and stops
    // it. Ids no longer in the tree are passed over.
    for (qint32 i = 0; i < count; ++i) {
        qint32 id = 0;
        *message >> id;
        if (message->isBad())
            return;
        if (KSharedItem *child = item->childById(id))
            child->clearFlags(Deleting);
    }
}

void KUserShare::handleAncestorChain(KCnxMsgIn *message)
{
    qint32 count = 0;
    *message >> count;
    // Each record is read as a child of the item the previous one gave, so three records lead from
    // the root three levels down. A null result ends the walk, since the records after it would
    // have no parent to join.
    KSharedItem *current = this;
    for (qint32 i = 0; i < count && current && !message->isBad(); ++i)
        current = current->readChildRecord(message);
}
