/*
 * Keeps a user's shared folders, directories and files as a tree and passes it to and from
 * contacts as message records. A container owns its children, and its look-ups by name and id are
 * kept in step with the child list under the container's lock. Adding or removing a child carries
 * counts and sizes up through the ancestors, and signals tell listeners of it. Records read from a
 * contact are matched to children by name, then update them or add new ones, while requests to
 * rename, create or delete only send a message and set a flag here. Share paths, links and disk
 * paths come from climbing or descending this same tree.
 */
#include "shares/kshareditem.h"

#include "core/klinkopener.h"
#include "core/kmainservices.h"
#include "core/ktranslator.h"
#include "core/kthumbnail.h"
#include "network/kcurrentnetwork.h"
#include "network/wire/kcnxmsgin.h"
#include "network/wire/kcnxmsgout.h"
#include "shares/ksharedcustom.h"
#include "shares/kshareddirectory.h"
#include "shares/ksharedfile.h"
#include "shares/ksharedfolder.h"
#include "shares/ksharedfolderme.h"
#include "shares/ksharetransfers.h"
#include "shares/kusershare.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"
#include "users/kusermore.h"

#include <QAbstractFileIconProvider>
#include <QAtomicInteger>
#include <QDir>
#include <QFileInfo>
#include <QReadWriteLock>
#include <QSet>

#include <type_traits>

namespace {
// Ids of my items: unique within one run, whichever thread a scan makes them on.
QAtomicInteger<qint32> gNextItemId(1);

// displayName() cuts this many characters, 18, off the name of an incomplete item:
// "song.mp3.downloading.state" is shown as "song.mp3" and the word for incomplete.
const QLatin1String kIncompleteNameSuffix(".downloading.state");

// The components of a share path after its two backslashes, empty ones kept (a doubled or
// trailing backslash matches no item); empty without the backslashes.
QStringList pathComponents(const QString &path)
{
    // "\\bob\Music\a.mp3" gives bob, Music and a.mp3, so component 0 is the user and component 1
    // the shared folder. "\\bob\Music\" gives a third, empty component, which the callers turn
    // into "not found".
    if (!path.startsWith(QLatin1String("\\\\")))
        return {};
    return path.mid(2).split(u'\\');
}

// A sum of counts that a contact's listing gave: they may be anything, so the sum wraps
// (and taking the child away again gives the same value back) instead of overflowing.
template <typename T> T wrapped(T total, T part, int sign)
{
    using U = std::make_unsigned_t<T>;
    // Unsigned arithmetic wraps by definition where signed overflow is undefined. With qint32,
    // 2147483647 plus 1 becomes -2147483648, and taking the 1 away again gives 2147483647 back.
    return T(sign > 0 ? U(total) + U(part) : U(total) - U(part));
}

// Custom data of items: written on the GUI thread, tags read by searches on the pool.
Q_GLOBAL_STATIC(QReadWriteLock, gCustomLock)

QString nameOf(const KSharedItem *item)
{
    return item->name();
}
qint32 idOf(const KSharedItem *item)
{
    return item->id();
}

// A list shorter than this is looked along: as fast as a hash, and a share holds
// thousands of such directories.
constexpr qsizetype kChildLookupsFrom = 16;

// Of several children under one key, the first in the order of insertion.
template <typename Key>
KSharedItem *firstIndexed(const QHash<Key, KSharedItem *> &index, const QHash<Key, int> &repeats, const Key &key,
                          const QList<KSharedItem *> &children, Key (*keyOf)(const KSharedItem *))
{
    // The hash answers alone only for a key that one child has. A repeated key may point at a
    // later child, for example when an earlier one in the list was renamed to a name already
    // indexed, so the list decides.
    if (repeats.isEmpty() || !repeats.contains(key))
        return index.value(key);
    for (KSharedItem *child : children) {
        if (keyOf(child) == key)
            return child;
    }
    return nullptr;
}

// The first child to bring a key takes it and later ones are only counted: three children named
// "a" leave one entry in the index and a repeat count of 2.
template <typename Key>
void addIndexed(QHash<Key, KSharedItem *> &index, QHash<Key, int> &repeats, const Key &key, KSharedItem *child)
{
    auto it = index.find(key);
    if (it == index.end())
        index.insert(key, child);
    else
        ++repeats[key];
}

// The child has left the list already.
template <typename Key>
void removeIndexed(QHash<Key, KSharedItem *> &index, QHash<Key, int> &repeats, const Key &key, KSharedItem *child,
                   const QList<KSharedItem *> &children, Key (*keyOf)(const KSharedItem *))
{
    // Precondition: the child is out of the list, or already shows its new key there as in
    // setName(). Otherwise the walk at the end could find it again and leave the index pointing at
    // an item that no longer has this key.
    auto repeat = repeats.find(key);
    if (repeat == repeats.end()) {
        // Without repeats the key belongs to one child at most; it is removed only if that is the
        // child leaving, so another holder is not lost.
        if (index.value(key) == child)
            index.remove(key);
        return;
    }
    // A count of 0 must be erased and not kept, because firstIndexed() takes the mere presence of
    // a key as a sign to walk the list. Of three children named "a", the first removal leaves a
    // count of 1 and the second erases it.
    if (--*repeat == 0)
        repeats.erase(repeat);
    // The key stays; it names a child still there.
    for (KSharedItem *other : children) {
        if (keyOf(other) == key) {
            index.insert(key, other);
            return;
        }
    }
}
} // namespace

// Each key names its first child; a key that several children share (a contact's listing
// may repeat one) is counted in the repeats, and looked up along the list.
struct KSharedItem::TLookups
{
    QHash<QString, KSharedItem *> byName;
    QHash<qint32, KSharedItem *> byId;
    // Only keys shared by two or more children are in the repeats, with the number of children
    // beyond the first.
    QHash<QString, int> nameRepeats;
    QHash<qint32, int> idRepeats;
};

// Defined here because TLookups is complete only in this file, and deleting an incomplete type
// would not run its destructor. The pointer is null when no look-up was ever built, which delete
// accepts.
KSharedItem::TChildren::~TChildren()
{
    delete lookups.loadRelaxed();
}

// An id of 0 asks for the next number of the run's counter; any other id, such as one from a
// contact's listing or the placeholder -1, is kept as given. Every type but a file gets its
// TChildren here, and the methods below rely on container() being there for them.
KSharedItem::KSharedItem(ESharedItemType type, const QString &name, qint32 id)
    : KItem(id == 0 ? gNextItemId.fetchAndAddRelaxed(1) : id)
    , mType(type)
{
    setItemName(name);
    if (type != FileType)
        mMore = std::make_unique<TChildren>();
    // Items numbered here start at revision 1, both as containers and as changed children; items
    // made with an id keep the revision they are initialised with until a listing sets it.
    if (id == 0) {
        if (TChildren *children = container())
            children->revision = 1;
        mChangeRevision = 1;
    }
}

KSharedItem::~KSharedItem()
{
    // A tree dropped whole (a root going with its user) takes its items with it.
    if (TChildren *children = container()) {
        // The list is emptied first and each child loses its parent before it is deleted, so the
        // child's own destructor skips the part below and does not search or change a list that is
        // being walked.
        for (KSharedItem *child : std::exchange(children->list, {})) {
            child->mParent = nullptr;
            delete child;
        }
    }
    // Deleted behind its container's back: the container must not keep a dangling pointer.
    if (mParent) {
        TChildren &siblings = *mParent->container();
        QMutexLocker locker(&siblings.lock);
        // The list comes before the look-ups because removeIndexed() re-points a repeated key at a
        // child still in the list. The ancestors' counts are not touched here and no signal is
        // sent: removeChild() does both, so an item should normally leave through it.
        siblings.list.removeOne(this);
        if (TLookups *index = siblings.lookups.loadRelaxed()) {
            removeIndexed(index->byName, index->nameRepeats, name(), this, siblings.list, nameOf);
            removeIndexed(index->byId, index->idRepeats, id(), this, siblings.list, idOf);
        }
    }
}

// One shared empty list, so that a reference can be returned for an item that has no container.
const QList<KSharedItem *> &KSharedItem::noChildren()
{
    static const QList<KSharedItem *> none;
    return none;
}

// Null means "walk the list": for a file, and for a container with fewer than 16 children whose
// look-ups were never built. Once built they stay, even when the list shrinks, and addChild(),
// removeChild(), setName(), setId() and the destructor keep them up to date.
const KSharedItem::TLookups *KSharedItem::lookups() const
{
    if (isFile())
        return nullptr;
    TChildren &children = *container();
    // The acquire pairs with the release store at the end: a thread that sees the pointer also
    // sees the filled hashes, and needs no lock for it.
    if (const TLookups *made = children.lookups.loadAcquire())
        return made;
    if (children.list.size() < kChildLookupsFrom)
        return nullptr;
    // Made once, by whichever thread asks first; the others wait for it here, and a change
    // of the list waits too.
    QMutexLocker locker(&children.lock);
    // Asked again under the lock, since another thread may have built the look-ups between the
    // first test and this one; without it that set would be leaked and replaced while in use.
    TLookups *made = children.lookups.loadRelaxed();
    if (made)
        return made;
    made = new TLookups;
    made->byName.reserve(children.list.size());
    made->byId.reserve(children.list.size());
    // Walked in list order, so the first of several children with one key is the one the index
    // names.
    for (KSharedItem *child : std::as_const(children.list)) {
        addIndexed(made->byName, made->nameRepeats, child->name(), child);
        addIndexed(made->byId, made->idRepeats, child->id(), child);
    }
    // Published only when complete: a reader that skips the lock must not meet a half-filled hash.
    children.lookups.storeRelease(made);
    return made;
}

KSharedItem *KSharedItem::childByName(const QString &name) const
{
    if (const TLookups *index = lookups())
        return firstIndexed(index->byName, index->nameRepeats, name, container()->list, nameOf);
    // The plain walk also returns the first match in list order, so the answer for a repeated name
    // does not depend on whether the look-ups exist.
    for (KSharedItem *child : childList()) {
        if (child->name() == name)
            return child;
    }
    return nullptr;
}

KSharedItem *KSharedItem::childById(qint32 id) const
{
    if (const TLookups *index = lookups())
        return firstIndexed(index->byId, index->idRepeats, id, container()->list, idOf);
    for (KSharedItem *child : childList()) {
        if (child->id() == id)
            return child;
    }
    return nullptr;
}

// Tests the direct children first and then goes down each branch in turn, so a direct child wins
// over a deeper item with the same id. The item itself is never the answer.
KSharedItem *KSharedItem::descendantById(qint32 id) const
{
    if (KSharedItem *child = childById(id))
        return child;
    for (KSharedItem *child : childList()) {
        // Files and empty containers are skipped before the recursive call, which matters in a
        // share made mostly of files.
        if (child->childCount() == 0)
            continue;
        if (KSharedItem *hit = child->descendantById(id))
            return hit;
    }
    return nullptr;
}

// An item does not count as its own ancestor, and null has none.
bool KSharedItem::isAncestorOf(const KSharedItem *item) const
{
    for (const KSharedItem *p = item ? item->mParent : nullptr; p; p = p->mParent) {
        if (p == this)
            return true;
    }
    return false;
}

// The nearest shared folder at or above the item. Null for a user's root, and for a branch that is
// not hung below a shared folder yet.
KSharedFolder *KSharedItem::folder() const
{
    for (const KSharedItem *item = this; item; item = item->mParent) {
        if (item->isSharedFolder())
            return static_cast<KSharedFolder *>(const_cast<KSharedItem *>(item));
        if (item->isUserRoot())
            break;
    }
    return nullptr;
}

KUserShare *KSharedItem::shareRoot() const
{
    if (isUserRoot())
        return static_cast<KUserShare *>(const_cast<KSharedItem *>(this));
    // A shared folder counts only once it hangs directly under a user's root. Until then
    // shareRoot() and with it owner() are null, as for a tree that is still being put together.
    const KSharedFolder *folder = this->folder();
    if (!folder || !folder->parentItem() || !folder->parentItem()->isUserRoot())
        return nullptr;
    return static_cast<KUserShare *>(folder->parentItem());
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
    if (name == KItem::name())
        return;
    // Copied before the rename, as the look-ups still hold the item under the old name and must be
    // cleaned by it.
    const QString old = KItem::name();
    // Without a parent there is no list or look-up that knows the name, so nothing needs locking.
    if (!mParent) {
        setItemName(name);
        return;
    }
    TChildren &siblings = *mParent->container();
    // Named under the lock: look-ups made meanwhile read the names.
    QMutexLocker locker(&siblings.lock);
    setItemName(name);
    if (TLookups *index = siblings.lookups.loadRelaxed()) {
        // Looked for under the old name while the list shows the new one: this item is
        // not the one a repeated old name is left to.
        removeIndexed(index->byName, index->nameRepeats, old, this, siblings.list, nameOf);
        addIndexed(index->byName, index->nameRepeats, name, this);
    }
}

// Works as setName() does, for the id: the new id is set under the siblings' lock first, then the
// old key is taken out of the look-ups and the new one put in.
void KSharedItem::setId(qint32 id)
{
    if (id == KItem::id())
        return;
    const qint32 old = KItem::id();
    if (!mParent) {
        KItem::setId(id);
        return;
    }
    TChildren &siblings = *mParent->container();
    QMutexLocker locker(&siblings.lock);
    KItem::setId(id);
    if (TLookups *index = siblings.lookups.loadRelaxed()) {
        removeIndexed(index->byId, index->idRepeats, old, this, siblings.list, idOf);
        addIndexed(index->byId, index->idRepeats, id, this);
    }
}

// Raises the revision of each container above the item and stamps the child on the way with the
// new value. For a file in Music, Music going from 4 to 5 gives the file change revision 5, and
// the root going from 9 to 10 gives Music 10. The item's own revision as a container stays.
void KSharedItem::markModified()
{
    KSharedItem *item = this;
    for (KSharedItem *p = mParent; p; item = p, p = p->mParent) {
        TChildren &children = *p->container();
        ++children.revision;
        item->mChangeRevision = children.revision;
    }
}

void KSharedItem::setFileCount(qint32 count)
{
    if (TChildren *children = container())
        children->fileCount = count;
}

// A file has no counter, only the kNewFile bit, which reads as 1 or 0.
qint32 KSharedItem::newFileCount() const
{
    if (const TChildren *children = container())
        return children->newFileCount;
    return (mState & kNewFile) ? 1 : 0;
}

// A file keeps just whether the count was zero: set to 5, it reads back as 1. Neither the
// ancestors' sums nor the signals are handled here; that is up to the caller.
void KSharedItem::setNewFileCount(qint32 count)
{
    if (TChildren *children = container())
        children->newFileCount = count;
    else
        mState = quint8(count != 0 ? mState | kNewFile : mState & ~kNewFile);
}

void KSharedItem::setFlags(qint32 mask)
{
    // mState holds more than the flags, the new-file mark among it, so a mask is cut to the flag
    // bits before it is used.
    mask &= kFlagBits;
    if (flags() & mask)
        return;
    mState = quint8(mState | mask);
    emit actionsChanged(this);
    emit_modified();
}

void KSharedItem::clearFlags(qint32 mask)
{
    mask &= kFlagBits;
    // Nothing of the mask is set, so nothing changes and listeners are not told.
    if (!(flags() & mask))
        return;
    mState = quint8(mState & ~mask);
    emit actionsChanged(this);
    emit_modified();
}

// Says whether adding or removing this child changes the sums of this container and those above
// it. If a contact's folder is listed with 120 files, reading those file records one by one must
// not raise it to 240. An unknown owner, as in a tree still being built, counts like me.
bool KSharedItem::countsCarryUp(const KSharedItem *child) const
{
    // A contact's containers carry the counts of its listing; only its root sums.
    if (isUserRoot())
        return true;
    const KUserMore *user = child->owner();
    return !user || user->isMe();
}

// On success the container owns the child. A null or already parented child, or a file as
// container, is refused silently and stays with whoever holds it.
void KSharedItem::addChild(KSharedItem *child)
{
    if (!child || child->mParent || isFile())
        return;
    TChildren &children = *container();
    {
        // Held for the list and look-ups only. The lock must be free before childAdded() is
        // emitted, because a slot that asks for a child may need it in lookups(), and a QMutex
        // cannot be locked twice by one thread.
        QMutexLocker locker(&children.lock);
        children.list.append(child);
        if (TLookups *index = children.lookups.loadRelaxed()) {
            addIndexed(index->byName, index->nameRepeats, child->name(), child);
            addIndexed(index->byId, index->idRepeats, child->id(), child);
        }
    }
    // Comes before countsCarryUp(), which finds the child's owner by climbing its parents. The
    // signal below goes out before the sums are updated, so its slots still see the old totals.
    child->setParentItem(this);
    emit childAdded(child);

    if (!countsCarryUp(child))
        return;
    const qint32 files = child->fileCount();
    const qint32 newFiles = child->newFileCount();
    // A directory with 3 files, 1 of them new, added to Live inside Music raises the counts of
    // Live, Music and the root by 3 and 1 each.
    for (KSharedItem *p = this; p; p = p->mParent) {
        TChildren &counts = *p->container();
        counts.fileCount = wrapped(counts.fileCount, files, 1);
        p->mSize = wrapped(p->mSize, child->mSize, 1);
        counts.newFileCount = wrapped(counts.newFileCount, newFiles, 1);
        p->emit_modified();
        if (newFiles != 0)
            emit p->newFileCountModified();
    }
}

void KSharedItem::adoptChildren(const QList<KSharedItem *> &children)
{
    // The item must be detached and empty: there is then no ancestor to sum into, and the list can
    // be filled without lock, look-up upkeep or signals. Q_ASSERT vanishes in release builds, so
    // the caller has to keep to this.
    Q_ASSERT(!mParent && childCount() == 0);
    if (children.isEmpty() || isFile())
        return;
    TChildren &counts = *container();
    QList<KSharedItem *> &list = counts.list;
    list.reserve(children.size());
    for (KSharedItem *child : children) {
        // Null entries and children that belong to another container are passed over and not taken
        // along.
        if (!child || child->mParent)
            continue;
        list.append(child);
        child->setParentItem(this);
        if (!countsCarryUp(child))
            continue;
        counts.fileCount = wrapped(counts.fileCount, child->fileCount(), 1);
        mSize = wrapped(mSize, child->mSize, 1);
        counts.newFileCount = wrapped(counts.newFileCount, child->newFileCount(), 1);
    }
}

// Takes the child out without deleting it; the caller owns it afterwards. With silent set the sums
// are still corrected, but the ancestors do not emit their change signals. childAboutToBeRemoved()
// is sent either way, while the child still has its place and path.
void KSharedItem::removeChild(KSharedItem *child, bool silent)
{
    if (!child || child->mParent != this)
        return;
    emit childAboutToBeRemoved(child);
    // Decided before the child leaves: its owner is known only through this tree.
    const bool carry = countsCarryUp(child);
    child->mParent = nullptr;
    {
        TChildren &children = *container();
        QMutexLocker locker(&children.lock);
        children.list.removeOne(child);
        if (TLookups *index = children.lookups.loadRelaxed()) {
            removeIndexed(index->byName, index->nameRepeats, child->name(), child, children.list, nameOf);
            removeIndexed(index->byId, index->idRepeats, child->id(), child, children.list, idOf);
        }
    }

    if (!carry)
        return;
    const qint32 files = child->fileCount();
    const qint32 newFiles = child->newFileCount();
    // The child keeps its own totals after leaving, and exactly these are taken from each
    // ancestor, the reverse of what addChild() did.
    for (KSharedItem *p = this; p; p = p->mParent) {
        TChildren &counts = *p->container();
        counts.fileCount = wrapped(counts.fileCount, files, -1);
        p->mSize = wrapped(p->mSize, child->mSize, -1);
        counts.newFileCount = wrapped(counts.newFileCount, newFiles, -1);
        if (silent)
            continue;
        p->emit_modified();
        if (newFiles != 0)
            emit p->newFileCountModified();
    }
}

void KSharedItem::deleteChild(KSharedItem *child, bool silent)
{
    if (!child || child->mParent != this)
        return;
    // A sign-out clears my root while a rescan may still walk a folder's items.
    child->endBackgroundWork();
    // A copy, because each deleteChild() below changes the child's list. The descendants go first
    // and silently, so a large branch does not make every ancestor signal once per file.
    const QList<KSharedItem *> grandChildren = child->children();
    for (KSharedItem *grandChild : grandChildren)
        child->deleteChild(grandChild, true);
    // Sent while the child still has its parent, so listeners can still work out its path; its own
    // children are gone by then.
    emit child->aboutToBeDeleted(child);
    removeChild(child, silent);
    delete child;
}

// The states are tested in order of weight: an item being renamed or deleted shows only that,
// whatever else is set.
QString KSharedItem::displayName() const
{
    if (flags() & Renaming)
        return tr("Renaming...");
    if (flags() & Deleting)
        return tr("Deleting...");
    // The qMin keeps the cut within a name that is shorter than the suffix.
    if (flags() & Incomplete)
        return name().chopped(qMin<int>(name().size(), kIncompleteNameSuffix.size())) + u' ' + tr("(Incomplete)");
    if (isUserRoot()) {
        const KUserMore *user = owner();
        const QString title = user ? user->title() : QString();
        const QString state = (flags() & UpdatingContent) ? tr("Updating content...") : QString::number(childCount());
        // Both arguments go in with one arg() call, so a "%2" inside a user's title is not taken
        // for a placeholder.
        return QStringLiteral("%1 (%2)").arg(title, state);
    }
    return name();
}

QString KSharedItem::sizeText() const
{
    if (!isFile())
        return KTranslator::formatSizeAndFileCount(fileCount(), mSize);
    if (!(flags() & Incomplete))
        return KTranslator::formatSize(mSize);
    // Only a single transfer can speak for the file's progress. With none or several, -1 is handed
    // to the formatter in place of mSize.
    if (mMore && mMore->trafficItems.size() == 1)
        return KShareTransfers::sizeText(mMore->trafficItems.first());
    return KTranslator::formatSize(-1);
}

// Climbs up to but not including the root, whose place the user's name takes:
// "\\bob\Music\Live\a.mp3". Without an owner the user part is empty, so the result does not lead
// back to the item through findByPath().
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
    // DecodedMode takes the text literally: a file named "a%20b" keeps its percent sign instead of
    // being read as "a b".
    link.setPath(path, QUrl::DecodedMode);
    return link;
}

// The disk path, or empty when the item is in no folder with a source. The climb stops at the
// shared folder because its source replaces its name: in a folder shared as Music from
// /home/me/Songs, Live/a.mp3 becomes /home/me/Songs/Live/a.mp3.
QString KSharedItem::localPath() const
{
    const KSharedFolder *folder = this->folder();
    const QString source = folder ? folder->source() : QString();
    if (source.isEmpty())
        return QString();
    QString path;
    for (const KSharedItem *item = this; item && !item->isSharedFolder(); item = item->mParent)
        path.prepend(QDir::separator() + item->name());
    return source + path;
}

// Filled only for items in a contact's folder; my own items and a user's root give an empty one.
QString KSharedItem::folderPassword() const
{
    const KSharedFolder *folder = this->folder();
    if (isUserRoot() || !folder || isMine())
        return QString();
    return folder->password();
}

// Builds the list in the order the actions are shown, and execAction() refuses whatever is not in
// it, so a condition changed here changes what can be run. An item being renamed or deleted offers
// nothing.
QList<qint32> KSharedItem::actions() const
{
    if (flags() & (Renaming | Deleting))
        return {};
    const bool mine = isMine();
    const KSharedFolder *folder = this->folder();
    const qint32 level = folder ? folder->accessLevel() : 0;
    // The access level only counts on a contact's folder: 3 and up allows downloads, 7 and up also
    // renaming and deleting. For my own items both stay false.
    const bool fullAccess = !mine && level >= 7;
    const bool readable = !mine && level >= 3;
    const bool hasTransfers = mMore && !mMore->trafficItems.isEmpty();
    // With exactly one transfer its actions lead the list, and the lambda below keeps an id they
    // already brought from appearing twice.
    QList<qint32> ids;
    if (mMore && mMore->trafficItems.size() == 1)
        ids = KShareTransfers::actions(mMore->trafficItems.first());
    const auto append = [&ids](qint32 id) {
        if (!ids.contains(id))
            ids.append(id);
    };
    // An unfinished item can at most be deleted, besides what its transfer offers; opening or
    // sharing it makes no sense yet.
    if (flags() & Incomplete) {
        if (fullAccess && !isSharedFolder())
            append(ActionDelete);
        return ids;
    }
    if (!hasTransfers && readable)
        append(ActionStartDownload);
    if (mine && (!isSharedFolder() || (folder && folder->isAvailable())))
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
    // Asked anew when the action is run, since the item's state may have changed after the menu
    // was filled.
    if (!actions().contains(id))
        return false;
    if (mMore && mMore->trafficItems.size() == 1 && KShareTransfers::execAction(mMore->trafficItems.first(), id, view))
        return true;
    // Ids that actions() offers but that have no case here, such as ActionRename and
    // ActionCustomize, return false, so the caller can tell that they were not carried out.
    switch (id) {
    case ActionOpenWithShell: {
        const QString path = localPath();
        if (!path.isEmpty())
            KLinkOpener::openLocal(path);
        return true;
    }
    case ActionShareOnFacebook: {
        // The encoded form is plain ASCII, so reading it as Latin-1 loses nothing.
        const QByteArray link = url().toEncoded();
        KLinkOpener::open(QUrl(KTranslator::websiteUrl(QStringLiteral("share_facebook!") + QString::fromLatin1(link))));
        return true;
    }
    case ActionDelete:
        // The request is sent by the container, as it names the container's path and the item's
        // id.
        if (mParent)
            mParent->sendDeleteRequest({this});
        return true;
    default: return false;
    }
}

// The result says whether the item changed, and readRecord() signals on it. The base has no fields
// of its own and reads nothing.
bool KSharedItem::readFromMessage(KCnxMsgIn *message)
{
    Q_UNUSED(message);
    return false;
}

// An override must write exactly what the same kind's readFromMessage() takes: records carry no
// length, so a difference would shift all that follows.
void KSharedItem::writeToMessage(KCnxMsgOut *message) const
{
    Q_UNUSED(message);
}

// The order is the contract with the reading side: readChildRecord() takes id, type and name, and
// readRecord() takes the rest. A new field has to be added on both sides at the same place.
void KSharedItem::writeRecord(KCnxMsgOut *message) const
{
    *message << qint32(id()) << qint32(mType) << name();
    writeToMessage(message);
    // For an older peer the record ends with the kind's part; readRecord() makes the same test
    // before it reads on.
    if (!KCnxMsgOut::isVersion3OrLater(message->peerVersion()))
        return;
    *message << newFileCount() << mDate << quint32(hasThumbnail() ? 1 : 0);
    // A made picture's date lets the contact drop a copy that is out of date.
    const KThumbnail *thumbnail = thumbnailObject();
    if (thumbnail && thumbnail->isCreated())
        *message << qint32(1) << thumbnail->pictureDate();
    else
        *message << qint32(0);
    const KSharedCustom *customData = custom();
    if (!customData) {
        *message << qint32(0);
        return;
    }
    *message << qint32(1);
    customData->writeToMessage(message);
}

KThumbnail *KSharedItem::createThumbnail()
{
    const int mode = isFolderOrDirectory() ? 2 : 1;
    // My own thumbnails are made from a file on this disk. Those of a contact are asked for by
    // share path, along with the folder's password.
    if (qobject_cast<KUserMe *>(owner()))
        return new KThumbnail(mode, filePath(), QString(), thumbnailFile());
    return new KThumbnail(mode, filePath(), folderPassword());
}

// A picture chosen in the custom data wins. Otherwise a file is its own picture and a folder uses
// its folder.jpg, whether or not that exists; an item without a disk path gives an empty name.
QString KSharedItem::thumbnailFile() const
{
    if (const KSharedCustom *customData = custom(); customData && customData->hasThumbnail())
        return customData->thumbnail();
    const QString local = localPath();
    if (local.isEmpty())
        return QString();
    return isFolderOrDirectory() ? local + QStringLiteral("/folder.jpg") : local;
}

// The listing is queued at the share root of the contact who receives it, not at the root of this
// item's owner. Without a contact or its root the result is false and done is never called.
bool KSharedItem::sendListing(KUserAccepted *contact, quint32 since, bool recursive, std::function<void()> done) const
{
    KUserShare *root = contact ? contact->share() : nullptr;
    return root && root->queueListing(this, since, recursive, std::move(done));
}

// Sends the records from the shared folder down to this item, so a container always comes before
// what it holds. The root is left out; called on a root, the message has a count of 0.
void KSharedItem::sendAncestorChain(KUserAccepted *contact) const
{
    if (!contact)
        return;
    QList<const KSharedItem *> chain;
    for (const KSharedItem *item = this; item && !item->isUserRoot(); item = item->mParent)
        chain.prepend(item);
    KCnxMsgOut message(contact);
    message << qint16(KUserShare::ShareAncestorChain) << qint32(chain.size());
    for (const KSharedItem *item : std::as_const(chain))
        item->writeRecord(&message);
    contact->send(&message, 0);
}

// Only asks: the name stays until the contact's side answers. The Renaming flag meanwhile changes
// the shown name and empties actions().
void KSharedItem::sendRenameRequest(const QString &newName)
{
    auto *contact = qobject_cast<KUserAccepted *>(owner());
    if (!contact)
        return;
    KCnxMsgOut message(contact);
    message << qint16(KUserShare::ShareRenameRequest) << filePath() << folderPassword() << newName;
    contact->send(&message, 0);
    setFlags(Renaming);
}

void KSharedItem::sendNewFolderRequest()
{
    auto *contact = qobject_cast<KUserAccepted *>(owner());
    if (!contact || !isFolderOrDirectory())
        return;
    KCnxMsgOut message(contact);
    message << qint16(KUserShare::ShareNewFolderRequest) << filePath() << folderPassword();
    contact->send(&message, 0);
    // Cleared by readListing() when the closing message of a listing for this container arrives.
    setFlags(CreatingFolder);
}

// The message gives the path of this container once and the items by id alone. They stay in the
// tree, marked Deleting, and nothing is removed here.
void KSharedItem::sendDeleteRequest(const QList<KSharedItem *> &items)
{
    auto *contact = qobject_cast<KUserAccepted *>(owner());
    if (!contact || items.isEmpty())
        return;
    KCnxMsgOut message(contact);
    message << qint16(KUserShare::ShareDeleteRequest) << filePath() << folderPassword() << qint32(items.size());
    for (KSharedItem *item : items) {
        message << qint32(item->id());
        item->setFlags(Deleting);
    }
    contact->send(&message, 0);
}

// Reads what follows id, type and name. Changes are gathered first and signalled once through
// finish(), on every way out, so that listeners do not see a half-read record.
void KSharedItem::readRecord(KCnxMsgIn *message)
{
    bool changed = readFromMessage(message);
    bool newCountChanged = false;
    const auto finish = [&] {
        if (changed)
            emit_modified();
        if (newCountChanged)
            emit newFileCountModified();
    };
    if (!KCnxMsgOut::isVersion3OrLater(message->peerVersion()) || message->isBad()) {
        finish();
        return;
    }
    qint32 newFileCount = 0;
    QDateTime date;
    quint32 thumbnailFlag = 0;
    qint32 hasThumbnailDate = 0;
    QDateTime thumbnailDate;
    *message >> newFileCount >> date >> thumbnailFlag >> hasThumbnailDate;
    if (hasThumbnailDate != 0)
        *message >> thumbnailDate;
    // A record cut short leaves the item as the kind's part made it.
    if (message->isBad()) {
        finish();
        return;
    }
    // A file is new or not: its mark is what it keeps of the count.
    const qint32 kept = isFile() ? qint32(newFileCount != 0) : newFileCount;
    // Compared in the form the item keeps. A file sent with a count of 5 stores 1, and comparing 5
    // with 1 would report a change on each listing.
    if (kept != this->newFileCount()) {
        setNewFileCount(newFileCount);
        changed = newCountChanged = true;
    }
    if (date != mDate || (thumbnailFlag != 0) != hasThumbnail()) {
        mDate = date;
        setHasThumbnail(thumbnailFlag != 0);
        changed = true;
    }
    // A copy of an older picture goes; the next look asks for the new one.
    if (hasThumbnailDate != 0) {
        KThumbnail *thumbnail = thumbnailObject();
        if (thumbnail && thumbnail->isCreated() && thumbnail->pictureDate() != thumbnailDate) {
            delete thumbnail;
            changed = true;
        }
    } else if (!thumbnailObject()) {
        changed = true;
    }
    qint32 hasCustom = 0;
    *message >> hasCustom;
    if (hasCustom != 0 && !message->isBad()) {
        // Called before the lock below is taken, because extras() may take gCustomLock for writing
        // itself and the lock is not recursive.
        TExtras &more = extras();
        if (!more.custom) {
            QWriteLocker locker(gCustomLock());
            more.custom = std::make_unique<KSharedCustom>(this);
        }
        if (more.custom->readFromMessage(message))
            changed = true;
    }
    finish();
}

// For a single name, not a path: "..", "a/b" and "a\b" are refused on all platforms, as are
// control characters, while ".hidden" and "a..b" pass.
bool KSharedItem::isSafeName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (QChar c : name) {
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    return true;
}

// Reads one record and returns its item. Null means that the rest of the message cannot be used: a
// record has no length, so a refused one cannot be skipped to reach the next.
KSharedItem *KSharedItem::readChildRecord(KCnxMsgIn *message)
{
    qint32 childId = 0;
    qint32 childType = 0;
    QString childName;
    *message >> childId >> childType >> childName;
    // Downloads make file and folder names of these: one that could climb out of the
    // download folder or hide in it stops the message here.
    if (message->isBad() || !isSafeName(childName) || isFile())
        return nullptr;
    if (childType < SharedFolderType || childType > FileType)
        return nullptr;
    // Children are matched by name and type, so an item the user has open or is downloading
    // survives a new listing instead of being made again.
    KSharedItem *child = childByName(childName);
    if (child && child->type() == childType) {
        // An id of -1 marks a placeholder made before the contact listed it; the first record with
        // its name gives it the real id.
        if (child->id() == -1)
            child->setId(childId);
        child->readRecord(message);
        return message->isBad() ? nullptr : child;
    }
    // The same name with another type is another item: the old one goes with all it holds.
    if (child)
        deleteChild(child);
    switch (childType) {
    case SharedFolderType: child = new KSharedFolder(childName, childId); break;
    case DirectoryType: child = new KSharedDirectory(childName, childId); break;
    default: child = new KSharedFile(childName, childId); break;
    }
    // Read while the child has no parent yet, so its signals reach no container, and addChild()
    // then carries up the finished counts in one step.
    child->readRecord(message);
    // Half a record makes no item.
    if (message->isBad()) {
        delete child;
        return nullptr;
    }
    addChild(child);
    // The transfers of its path that were there before it show on it.
    for (KTrafficItem *transfer : KCurrentNetwork::transfersOfSharePath(child->filePath()))
        child->addTrafficItem(transfer);
    return child;
}

// Takes one message of a listing. A count above 0 brings records; a count of 0 closes the listing,
// which may have come in several messages before it.
void KSharedItem::readListing(KCnxMsgIn *message, quint32 revision)
{
    // A listing of a file lists nothing.
    if (isFile())
        return;
    container()->revision = revision;
    qint32 count = 0;
    *message >> count;
    if (message->isBad())
        return;
    if (count == 0) {
        // The closing message: placeholders that no record named were never there.
        const QList<KSharedItem *> children = this->children();
        for (KSharedItem *child : children) {
            if (child->mParent == this && child->id() == -1)
                deleteChild(child);
        }
        clearFlags(CreatingFolder | UpdatingContent);
        emit childrenUpdated();
        return;
    }
    // Each record takes bytes: a count beyond what is left ends with the message.
    for (qint32 i = 0; i < count && !message->isBad() && message->position() < message->payload().size(); ++i) {
        // After a refused record the read position is of no use, so the rest is left; children
        // already read stay.
        if (!readChildRecord(message))
            break;
    }
}

// Goes one level up only: the parent emits childModified() but not its own modified(). That is why
// addChild() and removeChild() call this for each ancestor themselves.
void KSharedItem::emit_modified()
{
    emit modified();
    // Told by the child itself: a connection per item would cost every file of a scan one.
    if (mParent)
        emit mParent->childModified(this);
}

void KSharedItem::emit_newFileCountModified()
{
    emit newFileCountModified();
}

void KSharedItem::emit_aboutToBeDeleted()
{
    emit aboutToBeDeleted(this);
}

KSharedItem::TExtras &KSharedItem::extras()
{
    // Only a file can still lack this, as the constructor gives the other types their TChildren.
    // Callers must not hold gCustomLock here.
    if (!mMore) {
        // Made under the custom-data lock: a search on the pool reads the custom data
        // through it.
        QWriteLocker locker(gCustomLock());
        mMore = std::make_unique<TExtras>();
    }
    return *mMore;
}

void KSharedItem::addTrafficItem(KTrafficItem *item)
{
    // A transfer is listed once at most, so follow() here and unfollow() in removeTrafficItem()
    // are called in pairs.
    if (!item || (mMore && mMore->trafficItems.contains(item)))
        return;
    extras().trafficItems.append(item);
    KShareTransfers::follow(this, item);
    emit actionsChanged(this);
    emit_modified();
}

void KSharedItem::removeTrafficItem(KTrafficItem *item)
{
    if (!mMore || !mMore->trafficItems.removeOne(item))
        return;
    KShareTransfers::unfollow(this, item);
    emit actionsChanged(this);
    emit_modified();
}

// For a modified() connected by hand: a child's own change reaches its container without one.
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

// Only my own user and accepted contacts have shares to look in; another kind of user, an unknown
// name or a path without the two backslashes gives null.
KUserMore *KSharedItem::userFromPath(const QString &path)
{
    const QStringList components = pathComponents(path);
    if (components.isEmpty())
        return nullptr;
    KUserList *users = KCurrentNetwork::users();
    if (!users)
        return nullptr;
    KUser *user = users->userByName(components.first());
    if (!user || (user->type() != UserMe && user->type() != UserAccepted))
        return nullptr;
    return qobject_cast<KUserMore *>(user);
}

KSharedItem *KSharedItem::findByPath(const QString &path)
{
    KUserMore *user = userFromPath(path);
    KSharedItem *item = user ? user->share() : nullptr;
    const QStringList components = pathComponents(path);
    // Starts at 1, after the user: "\\bob" is the root itself. An empty component ends the search
    // with null, so "\\bob\Music\" finds nothing.
    for (qsizetype i = 1; item && i < components.size(); ++i)
        item = components.at(i).isEmpty() ? nullptr : item->childByName(components.at(i));
    return item;
}

KSharedItem *KSharedItem::findById(KUserMore *user, qint32 id)
{
    KUserShare *root = user ? user->share() : nullptr;
    return root ? root->descendantById(id) : nullptr;
}

// Keeps, in the given order, the items that have no ancestor in the list: of Music, Music\Live and
// Pics\a.jpg, the first and the last remain. The set makes each step of a climb one hash look-up.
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

// Looks at the first two components only, so a path to an item deep inside gives the shared folder
// that holds it.
KSharedFolderMe *KSharedItem::myFolderByPath(const QString &path)
{
    const QStringList components = pathComponents(path);
    if (components.size() < 2)
        return nullptr;
    KUserMore *user = userFromPath(path);
    if (!user || !user->isMe() || !user->share())
        return nullptr;
    return qobject_cast<KSharedFolderMe *>(user->share()->childByName(components.at(1)));
}

// The code tells why null came back: 1 for not found or no access at all, 2 for a wrong password,
// 3 for access below the minimum, and 0 along with an item. Below a folder the password is tested
// before the level, so 3 means that the password was accepted.
KSharedItem *KSharedItem::findByPathForUser(const QString &path, KUser *user, qint32 minimumAccess,
                                            const QString &password, qint32 *result)
{
    qint32 ignored = 0;
    qint32 &code = result ? *result : ignored;
    code = 0;
    KSharedFolderMe *folder = myFolderByPath(path);
    if (!folder) {
        code = 1;
        return nullptr;
    }
    const QStringList components = pathComponents(path);
    if (components.size() == 2)
        return folder;
    const qint32 access = folder->accessFor(user);
    if (access == 0) {
        code = 1;
        return nullptr;
    }
    if (!KUserShare::checkFolderPassword(folder, user, password)) {
        code = 2;
        return nullptr;
    }
    if (access < minimumAccess) {
        code = 3;
        return nullptr;
    }
    KSharedItem *item = folder;
    for (qsizetype i = 2; i < components.size(); ++i) {
        if (components.at(i) == QLatin1String("."))
            continue;
        item = components.at(i).isEmpty() ? nullptr : item->childByName(components.at(i));
        if (!item) {
            code = 1;
            return nullptr;
        }
    }
    return item;
}

// Works on the text alone: below the folder, the item need not be in the tree or on the disk. In a
// folder Music with source /home/me/Songs, "\\me\Music\Live\a.mp3" becomes
// /home/me/Songs/Live/a.mp3.
QString KSharedItem::localPathFromPath(const QString &path)
{
    if (!path.startsWith(QLatin1String("\\\\")))
        return QString();
    const QString refused = QStringLiteral("");
    KSharedFolderMe *folder = myFolderByPath(path);
    if (!folder || folder->source().isEmpty())
        return refused;
    const QStringList components = pathComponents(path);
    // Cleaned first so that the comparison at the end is made between two paths of the same form.
    const QString source = QDir::cleanPath(folder->source());
    QString local = source;
    for (qsizetype i = 2; i < components.size(); ++i) {
        const QString &part = components.at(i);
        // A contact's words never lead out of the folder.
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..") || part.contains(u'/')
            || part.contains(QChar(0)))
            return refused;
        local += u'/' + part;
    }
    const QString cleaned = QDir::cleanPath(local);
    // The slash keeps /a/Musical from passing as something under /a/Music. A source that ends with
    // one, such as "/", must not get a second, which no clean path would start with.
    const QString under = source.endsWith(u'/') ? source : source + u'/';
    if (cleaned != source && !cleaned.startsWith(under))
        return refused;
    return cleaned;
}

KSharedItem *KSharedItem::findByLocalPath(const QString &localPath)
{
    KUserMe *me = KUserMe::me();

    KUserShare *root = me ? me->share() : nullptr;
    if (!root)
        return nullptr;
    const QList<KSharedItem *> folders = root->children();
    for (KSharedItem *child : folders) {
        auto *folder = qobject_cast<KSharedFolderMe *>(child);
        if (!folder || folder->source().isEmpty())
            continue;
        // In the test below equality comes first: a path that starts with the source and differs
        // from it is longer, so at(source.size()) stays in range.
        const QString source = folder->source();
        // Only on a separator: /a/Music does not hold /a/Musical/x.
        const bool holds = localPath == source
            || (localPath.startsWith(source) && (source.endsWith(u'/') || localPath.at(source.size()) == u'/'));
        if (holds)
            return folder->itemByLocalPath(localPath);
    }
    return nullptr;
}

QUrl KSharedItem::urlForLocalPath(const QString &localPath)
{
    const KSharedItem *item = findByLocalPath(localPath);
    return item ? item->url() : QUrl();
}

// Replaces the item's custom data, then brings the thumbnail flag and the shown picture in line
// with it.
void KSharedItem::setCustomXml(const QString &xml)
{
    gCustomLock()->lockForWrite();
    // Made here directly and not through extras(), which would wait for the write lock this thread
    // already holds.
    if (!mMore)
        mMore = std::make_unique<TExtras>();
    if (!mMore->custom)
        mMore->custom = std::make_unique<KSharedCustom>(this);
    KSharedCustom *custom = mMore->custom.get();
    const bool hadPicture = custom->hasThumbnail();
    custom->readXml(xml);
    const bool hasPicture = custom->hasThumbnail();
    // The flag needs care only when a chosen picture came or went; swapping one picture for
    // another leaves it set.
    if (hasPicture != hadPicture) {
        // Without a chosen picture the item shows what its kind gives.
        bool own = false;
        if (hasPicture) {
            own = true;
        } else if (isFile()) {
            // Besides images, the comic archives .cbr and .cbz count as files that have a picture
            // of their own.
            const QString lower = name().toLower();
            own = KSharedFile::isImageFile(name()) || lower.endsWith(QLatin1String(".cbr"))
                || lower.endsWith(QLatin1String(".cbz"));
        } else if (isFolderOrDirectory()) {
            const QString local = localPath();
            own = !local.isEmpty() && QFileInfo::exists(local + QDir::separator() + QStringLiteral("folder.jpg"));
        }
        setHasThumbnail(own);
    }
    // Released before the signals and the notification, as a slot that calls customTags() would
    // otherwise wait for a lock its own thread holds.
    gCustomLock()->unlock();
    // A new thumbnail is made on demand, from the chosen picture when there is one.
    if (KThumbnail *thumbnail = thumbnailObject())
        delete thumbnail;
    else
        emit_modified();
    KSharedFolderMe::notifyItemChanged(this);
}

// Can be called from pool threads: the tags are copied into the result while the read lock is
// held, so a later setCustomXml() does not change what the caller has. Without custom data the
// result is empty.
QString KSharedItem::customTags() const
{
    QReadLocker locker(gCustomLock());
    return mMore && mMore->custom ? mMore->custom->tags() : QString();
}
