/*
 * Presents the hits of one search as a flat table. setPath() finds the search that a path names
 * and connects to its signals, after which the search drives the model: its signals before and
 * after a change open and close the matching row insertion or removal. The model keeps no copy of
 * the hits, so rows are read from the search's own list and a row number is that list's index. An
 * invalid index stands for the root, whose summary tells the progress of the search.
 */
#include "shares/ksearchitemmodel.h"

#include "core/kactionid.h"
#include "core/kactionlist.h"
#include "core/ktranslator.h"
#include "core/pngpicture.h"
#include "network/kcurrentnetwork.h"
#include "shares/knetworksearch.h"
#include "shares/ksearch.h"
#include "shares/ksharedcustom.h"
#include "shares/kshareddirectory.h"
#include "shares/ksharedfile.h"
#include "shares/ksharedfolder.h"
#include "shares/kshareditem.h"
#include "users/kuseraccepted.h"
#include "users/kusermore.h"

#include <QtGui/QAction>
#include <QPixmap>

namespace {
QDateTime modificationDate(const KSharedItem *item)
{
    // Only files and directories carry a date. Other items get an invalid one, which columnText()
    // shows as an empty text.
    if (auto *file = item->isFile() ? qobject_cast<const KSharedFile *>(item) : nullptr)
        return file->lastModified();
    if (auto *directory = item->isDirectory() ? qobject_cast<const KSharedDirectory *>(item) : nullptr)
        return directory->lastModified();
    return QDateTime();
}

int ratingOf(const KSharedItem *item)
{
    return item->custom() ? item->custom()->rating() : 0;
}
} // namespace

KSearchItemModel::KSearchItemModel(QObject *parent)
    : KAbstractSharedItemModel(parent)
    , mSearchService(KCurrentNetwork::search())
{ }

KSearchItemModel::~KSearchItemModel() = default;

void KSearchItemModel::setPath(const QString &path, const QVariant &)
{
    beginResetModel();
    // Without this the former search would go on inserting rows, and setting the same path twice
    // would connect its signals twice and open two insertions for one hit.
    if (mSearch)
        disconnect(mSearch, nullptr, this, nullptr);
    mSearch = mSearchService ? mSearchService->searchFromPath(path) : nullptr;
    setCurrentPath(path);
    if (KSearch *search = mSearch) {
        connect(search, &KSearch::searchFinished, this, &KSearchItemModel::updateSearch);
        connect(search, &KSearch::userRemoved, this, &KSearchItemModel::updateSearch);
        connect(search, &KSearch::itemAboutToBeAdded, this, &KSearchItemModel::beginInsertItem);
        connect(search, &KSearch::itemAdded, this, &KSearchItemModel::endInsertItem);
        connect(search, &KSearch::itemAboutToBeRemoved, this, &KSearchItemModel::beginRemoveItem);
        connect(search, &KSearch::itemRemoved, this, &KSearchItemModel::endRemoveItem);
        connect(search, &KSearch::itemModified, this, &KSearchItemModel::updateItem);
    }
    // A removal announced before the reset must not be closed after it.
    mRemoving = false;
    endResetModel();
}

void KSearchItemModel::updateSearch()
{
    updateRoot();
}

void KSearchItemModel::updateItem(KSharedItem *item)
{
    // An item that is not among the hits gives -1 and is passed over.
    const int row = mSearch ? int(mSearch->items().indexOf(item)) : -1;
    if (row >= 0)
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void KSearchItemModel::beginInsertItem(KSharedItem *)
{
    // The search signals before it appends, so the present count is the new row: with 3 hits the
    // next one becomes row 3.
    const int row = rowCount();
    beginInsertRows(QModelIndex(), row, row);
}

void KSearchItemModel::endInsertItem(KSharedItem *)
{
    endInsertRows();
}

void KSearchItemModel::beginRemoveItem(KSharedItem *item)
{
    // The row must be found now, while the item is still in the list. endRemoveItem() comes too
    // late to look it up and relies on mRemoving to know whether a removal was opened.
    const int row = mSearch ? int(mSearch->items().indexOf(item)) : -1;
    mRemoving = row >= 0;
    if (mRemoving)
        beginRemoveRows(QModelIndex(), row, row);
}

void KSearchItemModel::endRemoveItem(KSharedItem *)
{
    if (mRemoving)
        endRemoveRows();
    mRemoving = false;
}

KSharedItem *KSearchItemModel::sharedItem(const QModelIndex &index) const
{
    // An index of another model, such as a sorting proxy, must be mapped to this one first; here
    // it yields null.
    if (!index.isValid() || !mSearch || index.model() != this)
        return nullptr;
    const QList<KSharedItem *> items = mSearch->items();
    // The item is found by row, not through the pointer kept in the index, so an outdated index
    // never leads to a deleted item.
    return index.row() < items.size() ? items.at(index.row()) : nullptr;
}

QModelIndex KSearchItemModel::index(int row, int column, const QModelIndex &parent) const
{
    // rowCount() is 0 without a search, so past this test mSearch is set.
    if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= ColumnCount)
        return QModelIndex();
    return createIndex(row, column, mSearch->items().at(row));
}

QModelIndex KSearchItemModel::parent(const QModelIndex &) const
{
    return QModelIndex();
}

int KSearchItemModel::rowCount(const QModelIndex &parent) const
{
    // Hits have no children, hence 0 rows below a valid parent.
    return parent.isValid() || !mSearch ? 0 : int(mSearch->items().size());
}

int KSearchItemModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

QVariant KSearchItemModel::statusLine() const
{
    if (!mSearch)
        return QVariant();
    if (mSearch->isFinished())
        return tr("The search is completed");
    const QList<KUserAccepted *> users = mSearch->users();
    QString text;
    // Three awaited contacts show their number, a single one its title. Nobody is awaited while my
    // own folders are searched, or in the moment before an empty scope is reported as finished.
    if (users.size() >= 2)
        text = tr("Searching... (Waiting for %1 users result)").arg(users.size());
    else if (users.size() == 1)
        text = tr("Searching...(Waiting for %1's result)").arg(users.first()->title());
    else
        text = tr("Searching...");
    // The marker stays outside tr(), so it is the same in every language.
    return QString(QLatin1String("[UPDATING]") + text);
}

QVariant KSearchItemModel::columnText(const KSharedItem *item, int column) const
{
    switch (column) {
    case NameColumn: return item->displayName();
    case SizeColumn: return item->sizeText();
    case TypeColumn: return item->data(TypeTextRole);
    case DateColumn: {
        const QDateTime when = modificationDate(item);
        return when.isValid() ? KTranslator::dateTimeText(when) : QString();
    }
    case RatingColumn: return ratingOf(item);
    case LocationColumn: return item->data(LocationRole);
    default: return QVariant();
    }
}

QVariant KSearchItemModel::sortValue(const KSharedItem *item, int column) const
{
    switch (column) {
    // The type number in front groups the items by type before their names count: "2_zeta" comes
    // before "5_alpha".
    case NameColumn: return QString(QString::number(item->type()) + u'_' + item->displayName());
    // Sorting takes the number, not the text shown, since "10 KB" would come before "9 KB" as
    // text. Anything but a file sorts as 0.
    case SizeColumn: return item->isFile() ? item->size() : qint64(0);
    case TypeColumn: return item->data(TypeTextRole);
    case DateColumn: return modificationDate(item);
    case RatingColumn: return ratingOf(item);
    case LocationColumn: return item->data(LocationRole);
    default: return QVariant();
    }
}

QVariant KSearchItemModel::data(const QModelIndex &index, int role) const
{
    // The root has no item behind it, so its two roles are answered before an item is looked up.
    if (!index.isValid()) {
        switch (role) {
        case SummaryRole: return statusLine();
        case PictureRole: return pngPixmap(QStringLiteral(":/largeicons/search.png"));
        default: return QVariant();
        }
    }
    const KSharedItem *item = sharedItem(index);
    if (!item)
        return QVariant();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        if (column < ColumnCount)
            return columnText(item, column);
        break;
    case Qt::TextAlignmentRole:
        return column == SizeColumn ? int(Qt::AlignRight | Qt::AlignVCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
    case SortRole:
        if (column < ColumnCount)
            return sortValue(item, column);
        break;
    // Answered alike for every column of the row, not just the location column.
    case LocationRole: return item->data(LocationRole);
    default: break;
    }
    return KAbstractSharedItemModel::data(index, role);
}

QVariant KSearchItemModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case NameColumn: return tr("Name");
    case SizeColumn: return tr("Size");
    case TypeColumn: return tr("Type");
    case DateColumn: return tr("Modification date");
    case RatingColumn: return tr("Rating");
    case LocationColumn: return tr("Location");
    default: return QVariant();
    }
}

Qt::ItemFlags KSearchItemModel::flags(const QModelIndex &index) const
{
    const KSharedItem *item = sharedItem(index);
    // An item that is being renamed or deleted can be neither selected nor used until that is
    // over.
    if (!item || (item->flags() & (KSharedItem::Renaming | KSharedItem::Deleting)))
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    const KSharedFolder *folder = item->folder();
    const KUserMore *owner = item->owner();
    // A contact's folder grants what its access level says; my own items take neither.
    if (folder && owner && owner->isAccepted()) {
        // The two rights are separate. At level 6 a folder of a contact with version 3 or later
        // takes drops, but its name cannot be edited; from level 7 both are possible.
        if (index.column() == NameColumn && folder->accessLevel() >= 7)
            result |= Qt::ItemIsEditable;
        if (item->isFolderOrDirectory() && folder->accessLevel() >= 5 && owner->isVersion3OrLater())
            result |= Qt::ItemIsDropEnabled;
    }
    return result;
}

QList<QAction *> KSearchItemModel::actions(const QModelIndexList &selected)
{
    QList<QAction *> result = KAbstractSharedItemModel::actions(selected);
    if (selected.size() == 1) {
        KActionList *list = KActionList::instance();
        // The action is offered for exactly one selected index, and is not added again when the
        // base has listed it.
        if (QAction *go = list ? list->action(ActionGoToLocation) : nullptr; go && !result.contains(go))
            result.append(go);
    }
    return result;
}
