#include "shares/kusershare.h"

#include "core/klog.h"
#include "network/wire/kcnxmsgin.h"
#include "network/wire/kcnxmsgout.h"
#include "shares/kshareddirectory.h"
#include "shares/ksharedfolder.h"
#include "shares/ksharedfolderme.h"
#include "shares/ksharetask.h"
#include "shares/ksharetaskqueue.h"
#include "users/kuseraccepted.h"
#include "users/kusermore.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QSignalBlocker>

#include <limits>

namespace {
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
    if (user && user->isMe())
        mTaskQueue = new KShareTaskQueue(this);
}

KUserShare::~KUserShare()
{
    // No worker may read the tree while it goes.
    pauseTasks();
    if (KSharedFolderMe *folder = std::exchange(mFolderBeingRead, nullptr)) {
        folder->cancelRead();
        delete folder;
    }
    delete mTaskQueue;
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
    mDefinitionFiles.clear();
    if (!path.isEmpty()) {
        QDir dir;
        dir.mkpath(path + QDir::separator() + QStringLiteral("dbs"));
        // TODO(KImportV2): the one-time import of the shares of version 2 may write definitions here.
        dir.setPath(path);
        const QStringList names = dir.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
        for (const QString &name : names)
            mDefinitionFiles.append(dir.filePath(name));
    }
    mDefinitionsLeft = mDefinitionFiles;
    readNextSharedFolder();
}

void KUserShare::readNextSharedFolder()
{
    // A definition is a few hundred bytes; anything much larger is not one.
    constexpr qint64 maxDefinitionSize = 1 << 20;
    while (!mDefinitionsLeft.isEmpty()) {
        QFile file(mDefinitionsLeft.takeFirst());
        if (!file.open(QIODevice::ReadOnly) || file.size() > maxDefinitionSize)
            continue;
        QDomDocument doc;
        if (!doc.setContent(file.read(maxDefinitionSize)))
            continue;
        mFolderBeingRead = new KSharedFolderMe(doc.documentElement());
        connect(mFolderBeingRead, &KSharedFolderMe::readFinished, this, &KUserShare::nextSharedFolderReadFinished);
        return;
    }
    // TODO(KSharedCustom): the custom data of my items is loaded here (loadAll).
    emit sharedFoldersRead();
}

void KUserShare::nextSharedFolderReadFinished()
{
    KSharedFolderMe *folder = mFolderBeingRead;
    if (!folder || sender() != folder)
        return;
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
    if (mTaskQueue)
        mTaskQueue->resume();
}

int KUserShare::taskCount() const
{
    return mTaskQueue ? mTaskQueue->count() : 0;
}

bool KUserShare::dispatchMessage(qint16 code, KCnxMsgIn *message)
{
    if (code < 0x300 || code > 0x3FF)
        return false;
    switch (code) {
    case ShareFolderChanged: handleFolderChanged(message); break;
    case ShareItemsChanged: handleItemsChanged(message); break;
    case ShareListing: handleListing(message); break;
    case SharePasswordRequired: handlePasswordRequired(message); break;
    case ShareNotFound: handleNotFound(message); break;
    case ShareRenameAnswer: handleRenameAnswer(message); break;
    case ShareNewFolderAnswer: handleNewFolderAnswer(message); break;
    case ShareDeleteAnswer: handleDeleteAnswer(message); break;
    case ShareAncestorChain: handleAncestorChain(message); break;
    // TODO(KUserShare): The contact's requests about my folders (list, delete, rename, new folder) are
    // answered from my tree; until then they are taken unanswered.
    default: break;
    }
    return true;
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
    quint32 revision = 0;
    if (item) {
        item->setFlags(UpdatingContent);
        revision = item->revision();
    }
    KCnxMsgOut message(contact);
    message << qint16(ShareListRequest) << revision << path << (item ? item->folderPassword() : password) << value;
    contact->send(&message, 0);
}

void KUserShare::requestSharedFolders()
{
    sendListRequest(filePath(), QString(), 0);
}

void KUserShare::reset()
{
    // My tasks read the tree on the pool: none runs while it is emptied.
    pauseTasks();
    const QList<KSharedItem *> all = children();
    for (KSharedItem *child : all) {
        // TODO(KSharedFolderMe): One of my folders stops its rescans before it goes.
        deleteChild(child);
    }
    resumeTasks();
    resetRevision();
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
    for (qsizetype i = 1; item && i < components.size(); ++i) {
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
        emit item->childrenProtected(value);
    }
}

void KUserShare::handleNotFound(KCnxMsgIn *message)
{
    QString path;
    *message >> path;
    if (message->isBad())
        return;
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
    KSharedItem *current = this;
    for (qint32 i = 0; i < count && current && !message->isBad(); ++i)
        current = current->readChildRecord(message);
}
