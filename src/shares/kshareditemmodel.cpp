/*
 * Shows the children of one container of a share tree as a flat table, and answers for the
 * container itself through the invalid index. setPath() picks the container, connects its signals,
 * and then either queues the filling or lets the first listing do it. insertAllSharedItems() makes
 * the rows and connects the signals that add, refresh and remove single ones afterwards. Two
 * look-ups, item to row and row to item, hold the rows and must change together. A password
 * refusal empties the table and cuts those signals until the next childrenUpdated, when
 * unprotect() fills it again.
 */
#include "shares/kshareditemmodel.h"

#include "core/kactionlist.h"
#include "core/kmainservices.h"
#include "core/kprompts.h"
#include "core/kobject.h"
#include "core/pngpicture.h"
#include "core/ktranslator.h"
#include "network/kcurrentnetwork.h"
#include "shares/ksharedcustom.h"
#include "shares/kshareddirectory.h"
#include "shares/ksharedfile.h"
#include "shares/ksharedfolder.h"
#include "shares/ksharedfolderme.h"
#include "shares/kusershare.h"
#include "users/kuseraccepted.h"
#include "users/kusermore.h"

#include <QFileInfo>
#include <QIcon>
#include <QMimeData>
#include <QPixmap>
#include <QUrl>

namespace {
// Starts an argument of setPath() that names the row to select once the rows are there:
// "selectitem:Music" selects "Music". Going to the parent folder sends it, so that the place just
// left is marked in the list above.
const QLatin1String kSelectItem("selectitem:");

int ratingOfItem(const KSharedItem *item)
{
    // An item without custom data counts as rated 0, so it sorts with the unrated ones.
    return item->custom() ? item->custom()->rating() : 0;
}
} // namespace

KSharedItemModel::KSharedItemModel(QObject *parent)
    : KAbstractSharedItemModel(parent)
{ }

KSharedItemModel::~KSharedItemModel()
{
    // The container is not owned. rootDestroyed() sets mRoot to null when the item goes first, so
    // a pointer still set here can be used.
    disconnectRoot();
}

QModelIndex KSharedItemModel::index(int row, int column, const QModelIndex &parent) const
{
    // No item pointer is passed for the index to carry: sharedItem() finds the item by its row
    // number, through mItemOfRow.
    return checkedIndex(row, column, parent, nullptr);
}

QModelIndex KSharedItemModel::parent(const QModelIndex &) const
{
    return QModelIndex();
}

int KSharedItemModel::rowCount(const QModelIndex &parent) const
{
    // A row has no children of its own, even a directory: going into one means a new setPath().
    return parent.isValid() ? 0 : int(mItemOfRow.size());
}

int KSharedItemModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(ColumnCount);
}

KSharedItem *KSharedItemModel::sharedItem(const QModelIndex &index) const
{
    // The invalid index stands for the container itself, which is how data() answers for the
    // folder as a whole. The result is null without a container, and for a row that mItemOfRow
    // does not hold.
    if (!index.isValid())
        return mRoot;
    return mItemOfRow.value(index.row(), nullptr);
}

KSharedItemModel::EPlace KSharedItemModel::place() const
{
    // Shared folders and the directories in them, mine or a contact's, all count as Folder. Only
    // the two lists of shared folders are told apart by owner.
    if (!mRoot)
        return NoPlace;
    if (mRoot->isUserRoot())
        return mRoot->isMine() ? MyRoot : ContactRoot;
    return Folder;
}

QVariant KSharedItemModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    // The number of columns is the same everywhere, so a column that means nothing in the place
    // shown gets an empty title instead of being left out. In a contact's list, for example,
    // Access has a title but Groups and Source have none.
    const EPlace shown = place();
    if (shown == NoPlace)
        return QVariant();
    const bool listOfFolders = shown == MyRoot || shown == ContactRoot;
    switch (section) {
    case NameColumn: return tr("Name");
    case SizeColumn: return tr("Size");
    case TypeColumn: return tr("Type");
    case DateColumn: return shown == Folder ? tr("Modification date") : QString();
    case RatingColumn: return tr("Rating");
    case AccessColumn: return listOfFolders ? tr("Access") : QString();
    case QuotaColumn: return listOfFolders ? tr("Quota") : QString();
    case GroupsColumn: return shown == MyRoot ? tr("Groups") : QString();
    case SourceColumn: return shown == MyRoot ? tr("Source") : QString();
    default: return QVariant();
    }
}

QVariant KSharedItemModel::columnText(const KSharedItem *item, int column) const
{
    // Null for everything but my own shared folders, which leaves Groups and Source empty for the
    // other items.
    auto *myFolder = item->isSharedFolder() && item->isMine() ? qobject_cast<const KSharedFolderMe *>(item) : nullptr;
    switch (column) {
    case NameColumn: return item->displayName();
    case SizeColumn: return item->isDirectory() ? QString() : item->sizeText();
    case TypeColumn: return item->data(TypeTextRole);
    case DateColumn:
        if (auto *file = qobject_cast<const KSharedFile *>(item))
            return KTranslator::dateTimeText(file->lastModified());
        if (auto *directory = qobject_cast<const KSharedDirectory *>(item))
            return KTranslator::dateTimeText(directory->lastModified());
        return QString();
    case RatingColumn: return ratingOfItem(item);
    case AccessColumn: return item->data(AccessTextRole);
    case QuotaColumn: return item->data(QuotaTextRole);
    case GroupsColumn: return myFolder ? myFolder->groupsText() : QString();
    case SourceColumn: return myFolder ? myFolder->source() : QString();
    default: return QVariant();
    }
}

QVariant KSharedItemModel::sortValue(const KSharedItem *item, int column) const
{
    // Sort values are numbers and dates where the column has them, not the text shown: as text, a
    // size of 10 would come before one of 9. Each column keeps to one value type, with 0 or an
    // empty date for items that have none, so that two rows can always be compared.
    const KSharedFolder *folder = item->isSharedFolder() ? qobject_cast<const KSharedFolder *>(item) : nullptr;
    switch (column) {
    // The type number goes first, so ascending order keeps the kinds apart: the directory "2_zoo"
    // comes before the file "3_abc". The types are single digits, which is what lets them compare
    // rightly as text.
    case NameColumn: return QString(QString::number(item->type()) + u'_' + item->name());
    case SizeColumn: return item->isFile() || item->isSharedFolder() ? item->size() : qint64(0);
    case TypeColumn: return QString(item->data(TypeTextRole).toString() + u'_' + item->name());
    case DateColumn:
        if (auto *file = qobject_cast<const KSharedFile *>(item))
            return file->lastModified();
        if (auto *directory = qobject_cast<const KSharedDirectory *>(item))
            return directory->lastModified();
        return QDateTime();
    case RatingColumn: return ratingOfItem(item);
    case AccessColumn: return folder ? folder->accessLevel() : 0;
    // A quota only counts where the folder can be written to, from access level 5; below that it
    // sorts as 0.
    case QuotaColumn: return folder && folder->accessLevel() >= 5 ? folder->quota() : qint64(0);
    case GroupsColumn:
    case SourceColumn: return columnText(item, column);
    default: return QVariant();
    }
}

QVariant KSharedItemModel::statusLine() const
{
    // The first test that holds gives the line, so the order is a ranking: a request under way
    // hides the password notice, and that hides what the folder's access would say. The word in
    // brackets at the front gives the kind of message.
    if (!mRoot)
        return QString(QLatin1String("[WARNING]") + tr("The path doesn't exist"));
    if (mRoot->testFlags(KSharedItem::UpdatingContent))
        return QString(QLatin1String("[UPDATING]") + tr("Updating content..."));
    if (mRoot->testFlags(KSharedItem::CreatingFolder))
        return QString(QLatin1String("[UPDATING]") + tr("Creating new directory..."));
    if (mProtected)
        return QString(QLatin1String("[WARNING]")
                       + tr("This folder is protected by a password: its content shows once the right one is given"));
    // The access is that of the shared folder the container sits in, so a directory deep inside
    // shows the same line as the folder. Level 1 gives "only visible" and level 5 "can be written
    // to", with the quota if there is one; levels 2 to 4 match no test here and normally end with
    // an empty line.
    if (const KSharedFolder *folder = mRoot->folder()) {
        if (!folder->isAvailable())
            return QString(QLatin1String("[WARNING]") + tr("The source path doesn't exist"));
        if (folder->accessLevel() >= 5 && folder->hasQuota())
            return QString(
                QLatin1String("[INFO]")
                + tr("This folder can be written to but is limited at %1").arg(folder->data(QuotaTextRole).toString()));
        if (folder->accessLevel() >= 5)
            return QString(QLatin1String("[INFO]") + tr("This folder can be written to"));
        if (folder->accessLevel() <= 1)
            return QString(QLatin1String("[WARNING]") + tr("This folder is only visible"));
    }
    if (mRoot->isUserRoot()) {
        auto *contact = qobject_cast<KUserAccepted *>(mRoot->owner());
        if (contact && !contact->isConnected())
            return QString(QLatin1String("[WARNING]") + tr("This user is not connected"));
    }
    return QString();
}

QVariant KSharedItemModel::data(const QModelIndex &index, int role) const
{
    // The invalid index asks about the container. Without one, only the summary, the title while
    // protected, and a grey picture have an answer. With one, the other roles go on below as for a
    // row, with column 0.
    if (!index.isValid()) {
        if (role == SummaryRole)
            return statusLine();
        // A refused folder is no empty one: the details name it for what it is.
        if (role == TitleRole && mProtected)
            return tr("Protected by password");
        if (!mRoot) {
            if (role != PictureRole)
                return QVariant();
            const QIcon icon(QStringLiteral(":/icons/sharedfolder.ico"));
            // The icon file holds no picture that large: the largest one is scaled.
            return greyedPixmap(icon.pixmap(QSize(32, 32)))
                .scaled(KItem::thumbnailSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
    }
    const KSharedItem *item = sharedItem(index);
    if (!item)
        return QVariant();
    const int column = index.isValid() ? index.column() : 0;
    switch (role) {
    case Qt::DisplayRole: return columnText(item, column);
    case SortRole: return sortValue(item, column);
    case Qt::TextAlignmentRole:
        // Alignment belongs to cells, so for the container the question goes to the base class.
        if (!index.isValid())
            break;
        return column == SizeColumn || column == QuotaColumn ? int(Qt::AlignRight | Qt::AlignVCenter)
                                                             : int(Qt::AlignLeft | Qt::AlignVCenter);
    default: break;
    }
    return KAbstractSharedItemModel::data(index, role);
}

Qt::ItemFlags KSharedItemModel::flags(const QModelIndex &index) const
{
    // Each row starts from the flags of the container, which updateRootFlags() worked out, and the
    // item's own state and kind then add to them or take away.
    Qt::ItemFlags result = mRootFlags;
    // The background takes drops or not; it is no cell to select or edit.
    if (!index.isValid())
        return result & Qt::ItemIsDropEnabled;
    const KSharedItem *item = sharedItem(index);
    if (!item)
        return result;
    // Only the name column can be edited, and not while the item is incomplete.
    if (index.column() != 0 || item->testFlags(KSharedItem::Incomplete))
        result &= ~Qt::ItemIsEditable;
    // Either bit is enough here, while testFlags() would ask for both. The row stays visible but
    // dead until the pending rename or deletion clears its flag, so no second request can start
    // from it.
    if (item->flags() & (KSharedItem::Renaming | KSharedItem::Deleting))
        return result & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemIsDropEnabled);
    const auto *folder = item->isSharedFolder() ? qobject_cast<const KSharedFolder *>(item) : nullptr;
    // Three cases decide about drops. My items take them, except files that are images. A
    // contact's shared folder takes them from access level 5. A contact's plain file never does,
    // even where the container would. A contact's directory matches none of the three and keeps
    // what the container allows.
    if (item->isMine()) {
        const auto *file = item->isFile() ? qobject_cast<const KSharedFile *>(item) : nullptr;
        // The pointer is null for folders and directories too, so they take drops by the first
        // half of the test.
        if (!file || !file->isImage())
            result |= Qt::ItemIsDropEnabled;
    } else if (folder && qobject_cast<KUserAccepted *>(item->owner())) {
        if (folder->accessLevel() >= 5)
            result |= Qt::ItemIsDropEnabled;
    } else if (!item->isFolderOrDirectory()) {
        result &= ~Qt::ItemIsDropEnabled;
    }
    return result;
}

// Works out what the container allows its rows and its background, and returns whether that
// changed, so that updateFather() resets the views only when needed. It must run after each change
// of mRoot, because flags() and rootActions() read the stored result.
bool KSharedItemModel::updateRootFlags()
{
    Qt::ItemFlags result = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (mRoot && mRoot->isUserRoot() && mRoot->isMine()) {
        result |= Qt::ItemIsEditable | Qt::ItemIsDropEnabled;
    } else if (mRoot && mRoot->isFolderOrDirectory() && mRoot->folder()
               && qobject_cast<KUserAccepted *>(mRoot->owner())) {
        // Writing and changing are separate rights: a contact's folder of level 6 takes drops, but
        // its items cannot be renamed in place; level 7 allows both.
        const qint32 level = mRoot->folder()->accessLevel();
        if (level >= 5)
            result |= Qt::ItemIsDropEnabled;
        if (level >= 7)
            result |= Qt::ItemIsEditable;
    }
    const bool changed = result != mRootFlags;
    mRootFlags = result;
    return changed;
}

QList<QAction *> KSharedItemModel::rootActions()
{
    QList<qint32> ids;
    if (mRoot) {
        const bool mine = mRoot->isMine();
        // A contact's top level has no parent item, yet there is a way up, to the page that lists
        // the contact. My own top level has none.
        if (mRoot->parentItem() || !mine)
            ids.append(ActionParentFolder);
        if (mine && mRoot->isUserRoot())
            ids.append(ActionShareNewFolder);
        // Goes by the stored drop flag and not by the access level, so these two actions show
        // exactly where the background takes drops.
        if (!mine && !mRoot->isUserRoot() && (mRootFlags & Qt::ItemIsDropEnabled)) {
            ids.append(ActionCreateNewDirectory);
            ids.append(ActionUploadFiles);
        }
    }
    QList<QAction *> result;
    KActionList *list = KActionList::instance();
    for (qint32 id : std::as_const(ids)) {
        // An action that nobody has connected would do nothing when chosen, so it is not offered.
        if (!isActionConnected(id))
            continue;
        if (QAction *action = list ? list->action(id) : nullptr)
            result.append(action);
    }
    return result;
}

bool KSharedItemModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                    const QModelIndex &parent)
{
    // A folder of the disk dropped on the background of my list asks to share it. Drops on a row,
    // and drops in any other place, go to the base class.
    if (place() == MyRoot && !parent.isValid() && action != Qt::IgnoreAction) {
        const QList<QUrl> urls = data ? data->urls() : QList<QUrl>();
        // One folder at a time: two dropped together are refused as a whole, and neither is
        // shared.
        if (urls.size() != 1 || !urls.first().isLocalFile())
            return false;
        const QString path = urls.first().toLocalFile();
        if (!QFileInfo(path).isDir() || !KMainServices::prompts().offers(EShareWindow::ShareFolder))
            return false;
        KMainServices::prompts().shareFolder(path);
        return true;
    }
    return KAbstractSharedItemModel::dropMimeData(data, action, row, column, parent);
}

bool KSharedItemModel::execAction(int id, const QModelIndexList &selected, QWidget *view)
{
    // True means the action was dealt with, even if there was no container to act on. False is for
    // an action that nobody has connected.
    switch (id) {
    case ActionShareNewFolder:
        if (!isActionConnected(id))
            return false;
        KMainServices::prompts().shareNewFolder(view);
        return true;
    case ActionCreateNewDirectory:
        if (mRoot)
            mRoot->sendNewFolderRequest();
        return true;
    case ActionUploadFiles:
        if (!isActionConnected(id))
            return false;
        if (mRoot)
            KMainServices::prompts().uploadFiles(mRoot, view);
        return true;
    case ActionParentFolder:
        if (!mRoot)
            return true;
        if (KSharedItem *parent = mRoot->parentItem()) {
            emit pathRequested(folderPath(parent->filePath()), QString(kSelectItem + mRoot->name()));
        } else if (!mRoot->isMine()) {
            // The contact's list of folders: back to the page that lists the contact.
            const QString path = currentPath();
            // The cut is at the last slash: "x/y" leads to "x". A path without a slash stays
            // whole, since left() returns the entire string for a negative length. The contact's
            // name goes along to be selected on that page.
            const KUserMore *owner = mRoot->owner();
            emit pathRequested(path.left(path.lastIndexOf(u'/')),
                               QString(kSelectItem + (owner ? owner->name() : QString())));
        }
        return true;
    default: return KAbstractSharedItemModel::execAction(id, selected, view);
    }
}

// Must run while mRoot still points to the old container. The share root is a second sender, apart
// from the container unless the container is the root itself, so it needs its own disconnect;
// otherwise requests of the old user would still arrive here.
void KSharedItemModel::disconnectRoot()
{
    if (!mRoot)
        return;
    KSharedItem *shareRoot = mRoot->isUserRoot() ? mRoot : mRoot->shareRoot();
    if (auto *userShare = qobject_cast<KUserShare *>(shareRoot))
        disconnect(userShare, &KUserShare::rootChildNeedRequest, this, &KSharedItemModel::rootChildNeedRequest);
    disconnect(mRoot, nullptr, this, nullptr);
}

void KSharedItemModel::setPath(const QString &path, const QVariant &argument)
{
    // Rows, container and flags all change inside one reset, so a view cannot ask for old rows of
    // the new container.
    beginResetModel();
    disconnectRoot();
    mRowOfItem.clear();
    mItemOfRow.clear();
    // Makes a filling still queued for the previous place do nothing, see insertAllLater().
    ++mGeneration;
    mProtected = false;
    setCurrentPath(path);
    mNameToSelect.clear();

    const QString sharePath = networkPath(path);
    KSharedItem *found = sharePath.isEmpty() ? nullptr : KSharedItem::findByPath(sharePath);
    // A path that ends at a file shows the container the file is in.
    if (found && found->isFile())
        found = found->parentItem();
    // Only a path that names a share but was not found in the tree gets here; ensurePath() may
    // still return null.
    if (!found && !sharePath.isEmpty())
        found = KUserShare::ensurePath(sharePath);
    mRoot = found;
    updateRootFlags();
    endResetModel();

    if (!mRoot) {
        QMetaObject::invokeMethod(this, &KSharedItemModel::cdRoot, Qt::QueuedConnection);
        return;
    }
    const QString text = argument.toString();
    if (text.startsWith(kSelectItem))
        mNameToSelect = text.mid(kSelectItem.size());

    KSharedItem *shareRoot = mRoot->isUserRoot() ? mRoot : mRoot->shareRoot();
    if (auto *userShare = qobject_cast<KUserShare *>(shareRoot))
        connect(userShare, &KUserShare::rootChildNeedRequest, this, &KSharedItemModel::rootChildNeedRequest);
    connect(mRoot, &KSharedItem::modified, this, &KSharedItemModel::updateFather);
    connect(mRoot, &KSharedItem::aboutToBeDeleted, this, &KSharedItemModel::cdRoot);
    connect(mRoot, &KSharedItem::childrenProtected, this, &KSharedItemModel::emit_passwordRequested);
    connect(mRoot, &QObject::destroyed, this, &KSharedItemModel::rootDestroyed);

    KUserMore *owner = mRoot->owner();
    if (owner && owner->isMe()) {
        insertAllLater();
    } else if (auto *contact = qobject_cast<KUserAccepted *>(owner)) {
        // A container with a revision already has children to show, so they appear at once, even
        // when the contact is away. Revision 0 means the next listing brings everything, so the
        // rows wait for childrenUpdated.
        if (mRoot->revision() != 0) {
            connect(mRoot, &KSharedItem::childrenUpdated, this, &KSharedItemModel::testNameToSelect);
            insertAllLater();
        } else {
            connect(mRoot, &KSharedItem::childrenUpdated, this, &KSharedItemModel::insertAllSharedItems);
        }
        // Asked for a known container too: the rows shown may be old, and the answer brings what
        // changed since.
        if (contact->isConnected())
            KUserShare::sendListRequest(sharePath, QString(), 0);
    }
}

void KSharedItemModel::insertAllLater()
{
    // The number is taken now and compared when the call runs. If setPath() queues a filling as
    // generation 4 and is called again before the event loop gets to it, the filling finds 5 and
    // does nothing. Passing the model as context also drops the call when the model is deleted
    // first.
    const quint32 generation = mGeneration;
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (generation == mGeneration)
                insertAllSharedItems();
        },
        Qt::QueuedConnection);
}

void KSharedItemModel::cdRoot()
{
    // When the path names a user whose share is there, the view is sent on to the share, with the
    // path it came from in the "removepath:" argument. Otherwise only a missing container or a
    // user's top level is left for the empty path.
    KObject *object = KCurrentNetwork::objectFromPath(currentPath());
    if (object && object->kind() == KObject::USER) {
        if (auto *user = qobject_cast<KUserMore *>(object); user && user->share()) {
            emit pathRequested(folderPath(user->share()->filePath()),
                               QString(QStringLiteral("removepath:%1").arg(currentPath())));
            return;
        }
    }
    if (!mRoot || mRoot->isUserRoot())
        setPath(QString(), QVariant());
}

void KSharedItemModel::rootDestroyed()
{
    // Gone without telling its rows (a whole tree dropped with its user): nothing is left.
    beginResetModel();
    // Set to null before updateRootFlags(), which would otherwise call methods of an item whose
    // own part is already destroyed.
    mRoot = nullptr;
    mRowOfItem.clear();
    mItemOfRow.clear();
    ++mGeneration;
    updateRootFlags();
    endResetModel();
}

void KSharedItemModel::setPassword(const QString &path, const QString &password, qint32 value)
{
    // A password typed for a folder that is no longer the one shown is dropped. A value of 0 is
    // replaced by the one for typed passwords; any other is passed on as it is.
    if (mRoot && path == mRoot->filePath())
        KUserShare::sendListRequest(path, password, value != 0 ? value : TypedPasswordValue);
}

void KSharedItemModel::unprotect()
{
    if (!mRoot)
        return;
    // Connected by emit_passwordRequested() and run by the first listing that arrives after it. It
    // disconnects itself, so later listings only go through the signals of single children.
    disconnect(mRoot, &KSharedItem::childrenUpdated, this, &KSharedItemModel::unprotect);
    // Has to be cleared before the filling, which returns at once while it is set.
    mProtected = false;
    insertAllSharedItems();
    updateRoot();
}

void KSharedItemModel::insertAllSharedItems()
{
    if (!mRoot || mProtected)
        return;
    // Existing rows are left alone, so a second call only makes sure of the connections.
    if (mItemOfRow.isEmpty()) {
        const QList<KSharedItem *> children = mRoot->children();
        if (!children.isEmpty()) {
            // The last row is inclusive: three children are rows 0 to 2. An empty container is
            // kept out above, as its last row would be -1.
            beginInsertRows(QModelIndex(), 0, int(children.size()) - 1);
            for (int i = 0; i < children.size(); ++i) {
                mRowOfItem.insert(children.at(i), i);
                mItemOfRow.insert(i, children.at(i));
            }
            endInsertRows();
        }
    }
    // Listings fill the table only once. From here the signals of single children keep it in step;
    // those added before this point were already in the list just read.
    disconnect(mRoot, &KSharedItem::childrenUpdated, this, &KSharedItemModel::insertAllSharedItems);
    // Unique: a second filling of the same place must not double the rows.
    connect(mRoot, &KSharedItem::childAdded, this, &KSharedItemModel::insertSharedItem, Qt::UniqueConnection);
    connect(mRoot, &KSharedItem::childAboutToBeRemoved, this, &KSharedItemModel::removeSharedItem,
            Qt::UniqueConnection);
    connect(mRoot, &KSharedItem::childModified, this, &KSharedItemModel::updateSharedItem, Qt::UniqueConnection);
    testNameToSelect();
}

void KSharedItemModel::testNameToSelect()
{
    if (!mRoot)
        return;
    // Runs for one listing only, so that later ones do not pull the selection back after the user
    // has moved it.
    disconnect(mRoot, &KSharedItem::childrenUpdated, this, &KSharedItemModel::testNameToSelect);
    if (!mNameToSelect.isEmpty() && mRoot->childByName(mNameToSelect))
        emit selectRequested(mNameToSelect);
}

void KSharedItemModel::rootChildNeedRequest(KSharedItem *item)
{
    if (!mRoot || !item)
        return;
    // The listing is asked again only when the item touches what is shown: the container, a direct
    // child of it, or something above it. With the directory "Jazz" of the folder "Music" shown, a
    // signal for "Music" asks again and one for "Films" does not.
    if (item == mRoot || item->parentItem() == mRoot || item->isAncestorOf(mRoot))
        KUserShare::sendListRequest(mRoot->filePath(), QString(), 0);
}

void KSharedItemModel::updateFather()
{
    // The flags of every row build on those of the container, so a change of access touches them
    // all; the empty reset makes the views read them again. It also costs them their selection,
    // hence the test first.
    if (updateRootFlags()) {
        beginResetModel();
        endResetModel();
    }
    updateRoot();
}

void KSharedItemModel::insertSharedItem(KSharedItem *item)
{
    if (!item)
        return;
    // An item that has a row already is refreshed instead, since a second row would leave the two
    // look-ups disagreeing.
    if (mRowOfItem.contains(item)) {
        updateSharedItem(item);
        return;
    }
    // New rows go at the end, whatever their name; SortRole has the values to order them by.
    const int row = int(mItemOfRow.size());
    beginInsertRows(QModelIndex(), row, row);
    mRowOfItem.insert(item, row);
    mItemOfRow.insert(row, item);
    endInsertRows();
}

void KSharedItemModel::updateSharedItem(KSharedItem *item)
{
    const auto it = mRowOfItem.constFind(item);
    // Items without a row, such as those signalled while the table is empty, are passed over.
    if (it == mRowOfItem.constEnd())
        return;
    emit dataChanged(index(it.value(), 0), index(it.value(), ColumnCount - 1));
}

void KSharedItemModel::removeSharedItem(KSharedItem *item)
{
    const auto it = mRowOfItem.constFind(item);
    if (it == mRowOfItem.constEnd())
        return;
    // Copied because the iterator is no longer valid once the item is removed from the look-up.
    const int row = it.value();
    beginRemoveRows(QModelIndex(), row, row);
    mRowOfItem.remove(item);
    // Rebuilt from the other look-up, which closes the gap: when row 1 of rows 0 to 3 goes, 2
    // becomes 1 and 3 becomes 2. Each removal walks all the remaining rows.
    mItemOfRow.clear();
    for (auto r = mRowOfItem.begin(); r != mRowOfItem.end(); ++r) {
        if (r.value() > row)
            --r.value();
        mItemOfRow.insert(r.value(), r.key());
    }
    endRemoveRows();
}

void KSharedItemModel::emit_passwordRequested(qint32 value)
{
    if (mRoot && !mProtected) {
        // Rows of an earlier listing are no content of a folder that refuses us now.
        mProtected = true;
        // No signal of the container may bring rows back while it refuses. A filling still queued
        // needs no disconnect, because it stops at mProtected.
        disconnect(mRoot, &KSharedItem::childrenUpdated, this, &KSharedItemModel::insertAllSharedItems);
        disconnect(mRoot, &KSharedItem::childrenUpdated, this, &KSharedItemModel::testNameToSelect);
        disconnect(mRoot, &KSharedItem::childAdded, this, &KSharedItemModel::insertSharedItem);
        disconnect(mRoot, &KSharedItem::childAboutToBeRemoved, this, &KSharedItemModel::removeSharedItem);
        disconnect(mRoot, &KSharedItem::childModified, this, &KSharedItemModel::updateSharedItem);
        connect(mRoot, &KSharedItem::childrenUpdated, this, &KSharedItemModel::unprotect, Qt::UniqueConnection);
        if (!mItemOfRow.isEmpty()) {
            beginResetModel();
            mRowOfItem.clear();
            mItemOfRow.clear();
            endResetModel();
        }
        updateRoot();
    }
    // Sent for each refusal, also when the folder is already marked as protected, so a second
    // wrong password leads to a new question.
    emit passwordRequested(networkPath(currentPath()), value);
}
