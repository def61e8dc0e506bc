#include "shares/kshareditem.h"

#include "core/kmainservices.h"
#include "core/ktranslator.h"
#include "network/knetwork.h"
#include "shares/ksharedfile.h"
#include "shares/ksharedfolder.h"
#include "shares/kusershare.h"
#include "transfers/ktrafficitem.h"
#include "users/kuserlist.h"
#include "users/kusermore.h"

#include <QAbstractFileIconProvider>
#include <QAtomicInteger>
#include <QDesktopServices>
#include <QDir>
#include <QSet>

namespace {
// Ids of my items: unique within one run, whichever thread a scan makes them on.
QAtomicInteger<qint32> gNextItemId(1);

const QLatin1String kIncompleteSuffix(".downloading.state");

// The components of a share path after its two backslashes, empty ones kept (a doubled or
// trailing backslash matches no item); empty without the backslashes.
QStringList pathComponents(const QString &path)
{
    if (!path.startsWith(QLatin1String("\\\\")))
        return {};
    return path.mid(2).split(u'\\');
}

// Of several children under one key, the first in the order of insertion.
template <typename Key>
KSharedItem *firstIndexed(const QMultiHash<Key, KSharedItem *> &index, const Key &key,
                          const QList<KSharedItem *> &children)
{
    auto it = index.constFind(key);
    if (it == index.constEnd())
        return nullptr;
    if (index.count(key) == 1)
        return it.value();
    const QList<KSharedItem *> same = index.values(key);
    for (KSharedItem *child : children) {
        if (same.contains(child))
            return child;
    }
    return nullptr;
}
} // namespace

KSharedItem::KSharedItem(ESharedItemType type, const QString &name, qint32 id)
    : KItem(id == 0 ? gNextItemId.fetchAndAddRelaxed(1) : id)
    , mType(type)
{
    setObjectName(name);
    if (id == 0) {
        mRevision = 1;
        mChangeRevision = 1;
    }
}

KSharedItem::~KSharedItem()
{
    // A tree dropped whole (a root going with its user) takes its items with it.
    const QList<KSharedItem *> children = mChildren;
    mChildren.clear();
    mByName.clear();
    mById.clear();
    for (KSharedItem *child : children) {
        child->mParent = nullptr;
        delete child;
    }
    // Deleted behind its container's back: the container must not keep a dangling pointer.
    if (mParent) {
        mParent->mChildren.removeOne(this);
        mParent->mByName.remove(name(), this);
        mParent->mById.remove(id(), this);
    }
}

KSharedItem *KSharedItem::childByName(const QString &name) const
{
    return firstIndexed(mByName, name, mChildren);
}

KSharedItem *KSharedItem::childById(qint32 id) const
{
    return firstIndexed(mById, id, mChildren);
}

KSharedItem *KSharedItem::descendantById(qint32 id) const
{
    if (KSharedItem *child = childById(id))
        return child;
    for (KSharedItem *child : mChildren) {
        if (child->mChildren.isEmpty())
            continue;
        if (KSharedItem *hit = child->descendantById(id))
            return hit;
    }
    return nullptr;
}

bool KSharedItem::isAncestorOf(const KSharedItem *item) const
{
    for (const KSharedItem *p = item ? item->mParent : nullptr; p; p = p->mParent) {
        if (p == this)
            return true;
    }
    return false;
}

KUserShare *KSharedItem::shareRoot() const
{
    if (isUserRoot())
        return static_cast<KUserShare *>(const_cast<KSharedItem *>(this));
    if (!mFolder || !mFolder->parentItem() || !mFolder->parentItem()->isUserRoot())
        return nullptr;
    return static_cast<KUserShare *>(mFolder->parentItem());
}

KUserMore *KSharedItem::owner() const
{
    KUserShare *root = shareRoot();
    return root ? root->user() : nullptr;
}

bool KSharedItem::isMine() const
{
    const KUserMore *user = owner();
    return user && user->isMe();
}

void KSharedItem::setName(const QString &name)
{
    if (name == objectName())
        return;
    if (mParent) {
        mParent->mByName.remove(objectName(), this);
        mParent->mByName.insert(name, this);
    }
    setObjectName(name);
}

void KSharedItem::setId(qint32 id)
{
    if (id == KItem::id())
        return;
    if (mParent) {
        mParent->mById.remove(KItem::id(), this);
        mParent->mById.insert(id, this);
    }
    KItem::setId(id);
}

void KSharedItem::markModified()
{
    KSharedItem *item = this;
    for (KSharedItem *p = mParent; p; item = p, p = p->mParent) {
        ++p->mRevision;
        item->mChangeRevision = p->mRevision;
    }
}

void KSharedItem::setFlags(qint32 mask)
{
    if (mFlags & mask)
        return;
    mFlags |= mask;
    emit actionsChanged(this);
    emit_modified();
}

void KSharedItem::clearFlags(qint32 mask)
{
    if (!(mFlags & mask))
        return;
    mFlags &= ~mask;
    emit actionsChanged(this);
    emit_modified();
}

void KSharedItem::setParentItem(KSharedItem *parent)
{
    mParent = parent;
    if (!parent || isSharedFolder() || isUserRoot())
        return;
    // The items below take the folder they now sit in (a scan attaches whole subtrees).
    KSharedFolder *folder = parent->mFolder;
    QList<KSharedItem *> pending{this};
    while (!pending.isEmpty()) {
        KSharedItem *item = pending.takeLast();
        if (item->mFolder == folder && item != this)
            continue;
        item->mFolder = folder;
        pending.append(item->mChildren);
    }
}

bool KSharedItem::countsCarryUp(const KSharedItem *child) const
{
    // A contact's containers carry the counts of its listing; only its root sums.
    if (isUserRoot())
        return true;
    const KUserMore *user = child->owner();
    return !user || user->isMe();
}

void KSharedItem::addChild(KSharedItem *child)
{
    if (!child || child->mParent)
        return;
    mChildren.append(child);
    mByName.insert(child->name(), child);
    mById.insert(child->id(), child);
    connect(child, &KSharedItem::modified, this, &KSharedItem::emit_childModified);
    child->setParentItem(this);
    emit childAdded(child);

    if (!countsCarryUp(child))
        return;
    for (KSharedItem *p = this; p; p = p->mParent) {
        p->mFileCount += child->mFileCount;
        p->mSize += child->mSize;
        p->mNewFileCount += child->mNewFileCount;
        p->emit_modified();
        if (child->mNewFileCount != 0)
            emit p->newFileCountModified();
    }
}

void KSharedItem::removeChild(KSharedItem *child, bool silent)
{
    if (!child || child->mParent != this)
        return;
    emit childAboutToBeRemoved(child);
    // Decided before the child leaves: its owner is known only through this tree.
    const bool carry = countsCarryUp(child);
    child->mParent = nullptr;
    mChildren.removeOne(child);
    mByName.remove(child->name(), child);
    mById.remove(child->id(), child);
    disconnect(child, &KSharedItem::modified, this, &KSharedItem::emit_childModified);

    if (!carry)
        return;
    for (KSharedItem *p = this; p; p = p->mParent) {
        p->mFileCount -= child->mFileCount;
        p->mSize -= child->mSize;
        p->mNewFileCount -= child->mNewFileCount;
        if (silent)
            continue;
        p->emit_modified();
        if (child->mNewFileCount != 0)
            emit p->newFileCountModified();
    }
}

void KSharedItem::deleteChild(KSharedItem *child, bool silent)
{
    if (!child || child->mParent != this)
        return;
    const QList<KSharedItem *> grandChildren = child->mChildren;
    for (KSharedItem *grandChild : grandChildren)
        child->deleteChild(grandChild, true);
    emit child->aboutToBeDeleted(child);
    removeChild(child, silent);
    delete child;
}

QString KSharedItem::displayName() const
{
    if (mFlags & Renaming)
        return tr("Renaming...");
    if (mFlags & Deleting)
        return tr("Deleting...");
    if (mFlags & Incomplete)
        return name().chopped(qMin<int>(name().size(), kIncompleteSuffix.size())) + u' ' + tr("(Incomplete)");
    if (isUserRoot()) {
        const KUserMore *user = owner();
        const QString title = user ? user->title() : QString();
        const QString state =
            (mFlags & UpdatingContent) ? tr("Updating content...") : QString::number(mChildren.size());
        return QStringLiteral("%1 (%2)").arg(title, state);
    }
    return name();
}

QString KSharedItem::sizeText() const
{
    if (!isFile())
        return KTranslator::formatSizeAndFileCount(mFileCount, mSize);
    if (!(mFlags & Incomplete))
        return KTranslator::formatSize(mSize);
    if (mTrafficItems.size() == 1)
        return mTrafficItems.first()->sizeText();
    return KTranslator::formatSize(-1);
}

QString KSharedItem::filePath() const
{
    QString path;
    for (const KSharedItem *item = this; item && item->mParent; item = item->mParent)
        path.prepend(u'\\' + item->name());
    const KUserMore *user = owner();
    return QLatin1String("\\\\") + (user ? user->name() : QString()) + path;
}

QUrl KSharedItem::url() const
{
    // Built by parts so that a name holding "#", "?" or "%" stays a name.
    QString path;
    for (const KSharedItem *item = this; item && item->mParent; item = item->mParent)
        path.prepend(u'/' + item->name());
    if (isFolderOrDirectory())
        path += u'/';
    const KUserMore *user = owner();
    QUrl link;
    link.setScheme(QStringLiteral("tessaloom"));
    link.setHost(user ? user->name() : QString());
    link.setPath(path, QUrl::DecodedMode);
    return link;
}

QString KSharedItem::localPath() const
{
    // TODO(KSharedFolderMe): My folders give their source folder; until then no item has a local path.
    const QString source = mFolder ? mFolder->source() : QString();
    if (source.isEmpty())
        return QString();
    QString path;
    for (const KSharedItem *item = this; item && !item->isSharedFolder(); item = item->mParent)
        path.prepend(QDir::separator() + item->name());
    return source + path;
}

QString KSharedItem::folderPassword() const
{
    if (isUserRoot() || isMine() || !mFolder)
        return QString();
    return mFolder->password();
}

QList<qint32> KSharedItem::actions() const
{
    if (mFlags & (Renaming | Deleting))
        return {};
    const bool mine = isMine();
    const qint32 level = mFolder ? mFolder->accessLevel() : 0;
    const bool fullAccess = !mine && level >= 7;
    const bool readable = !mine && level >= 3;
    const bool hasTransfers = !mTrafficItems.isEmpty();
    QList<qint32> ids;
    if (mTrafficItems.size() == 1)
        ids = mTrafficItems.first()->actions();
    const auto append = [&ids](qint32 id) {
        if (!ids.contains(id))
            ids.append(id);
    };
    if (mFlags & Incomplete) {
        if (fullAccess && !isSharedFolder())
            append(ActionDelete);
        return ids;
    }
    if (!hasTransfers && readable)
        append(ActionStartDownload);
    if (mine && (!isSharedFolder() || (mFolder && mFolder->isAvailable())))
        append(ActionOpenWithShell);
    if (fullAccess && !isSharedFolder())
        append(ActionRename);
    if (mine && !isSharedFolder())
        append(ActionCustomize);
    if (mine && isFile() && static_cast<const KSharedFile *>(this)->isImage())
        append(ActionSetAsFolderThumbnail);
    if (mine && isSharedFolder())
        append(ActionModifySharedFolder);
    if (mine)
        append(ActionShareOnFacebook);
    if (mine && isSharedFolder())
        append(ActionUnshareFolder);
    if (fullAccess && !isSharedFolder())
        append(ActionDelete);
    return ids;
}

bool KSharedItem::execAction(int id, QWidget *view)
{
    Q_UNUSED(view);
    if (!actions().contains(id))
        return false;
    if (mTrafficItems.size() == 1 && mTrafficItems.first()->execAction(id, view))
        return true;
    switch (id) {
    case ActionOpenWithShell: {
        const QString path = localPath();
        if (!path.isEmpty())
            QDesktopServices::openUrl(QUrl::fromLocalFile(path));
        return true;
    }
    case ActionShareOnFacebook: {
        const QByteArray link = url().toEncoded();
        QDesktopServices::openUrl(
            QUrl(KTranslator::websiteUrl(QStringLiteral("share_facebook!") + QString::fromLatin1(link))));
        return true;
    }
    case ActionDelete:
        // TODO(KUserShare): The parent sends a delete request for this one item.
        return false;
    default: return false;
    }
}

bool KSharedItem::readFromMessage(KCnxMsgIn *message)
{
    Q_UNUSED(message);
    return false;
}

void KSharedItem::writeToMessage(KCnxMsgOut *message) const
{
    Q_UNUSED(message);
}

void KSharedItem::emit_modified()
{
    emit modified();
}

void KSharedItem::emit_newFileCountModified()
{
    emit newFileCountModified();
}

void KSharedItem::emit_aboutToBeDeleted()
{
    emit aboutToBeDeleted(this);
}

void KSharedItem::addTrafficItem(KTrafficItem *item)
{
    if (!item || mTrafficItems.contains(item))
        return;
    mTrafficItems.append(item);
    connect(item, &KTrafficItem::modified, this, &KSharedItem::emit_modified);
    connect(item, &KItem::actionsChanged, this, &KItem::actionsChanged);
    connect(item, &KTrafficItem::aboutToBeDeleted, this, &KSharedItem::removeTrafficItem);
    emit actionsChanged(this);
    emit_modified();
}

void KSharedItem::removeTrafficItem(KTrafficItem *item)
{
    if (!mTrafficItems.removeOne(item))
        return;
    disconnect(item, &KTrafficItem::modified, this, &KSharedItem::emit_modified);
    disconnect(item, &KItem::actionsChanged, this, &KItem::actionsChanged);
    disconnect(item, &KTrafficItem::aboutToBeDeleted, this, &KSharedItem::removeTrafficItem);
    emit actionsChanged(this);
    emit_modified();
}

void KSharedItem::emit_childModified()
{
    if (auto *child = qobject_cast<KSharedItem *>(sender()))
        emit childModified(child);
}

QAbstractFileIconProvider *KSharedItem::fileIconProvider()
{
    if (KMainServices *app = KMainServices::instance()) {
        if (QAbstractFileIconProvider *provider = app->fileIconProvider())
            return provider;
    }
    // Without an application object (tools, tests): the toolkit's theme-only provider.
    static QAbstractFileIconProvider plain;
    return &plain;
}

KUserMore *KSharedItem::userFromPath(const QString &path)
{
    const QStringList components = pathComponents(path);
    if (components.isEmpty())
        return nullptr;
    KNetwork *network = KMainServices::currentNetwork();
    if (!network || !network->users())
        return nullptr;
    KUser *user = network->users()->userByName(components.first());
    if (!user || (user->type() != UserMe && user->type() != UserAccepted))
        return nullptr;
    return qobject_cast<KUserMore *>(user);
}

KSharedItem *KSharedItem::findByPath(const QString &path)
{
    KUserMore *user = userFromPath(path);
    KSharedItem *item = user ? user->share() : nullptr;
    const QStringList components = pathComponents(path);
    for (qsizetype i = 1; item && i < components.size(); ++i)
        item = components.at(i).isEmpty() ? nullptr : item->childByName(components.at(i));
    return item;
}

KSharedItem *KSharedItem::findById(KUserMore *user, qint32 id)
{
    KUserShare *root = user ? user->share() : nullptr;
    return root ? root->descendantById(id) : nullptr;
}

QList<KSharedItem *> KSharedItem::topLevelItems(const QList<KSharedItem *> &items)
{
    const QSet<const KSharedItem *> all(items.cbegin(), items.cend());
    QList<KSharedItem *> top;
    for (KSharedItem *x : items) {
        bool covered = false;
        for (const KSharedItem *p = x ? x->mParent : nullptr; p && !covered; p = p->mParent)
            covered = all.contains(p);
        if (!covered)
            top.append(x);
    }
    return top;
}
