/*
 * Gives item models their common ground: the actions of a single selected row, bounds-checked
 * indexes and share path translation. Action calls reach the row's KItem through data(), so a
 * subclass has to answer ItemRole for them to do anything. Path translation goes through one pair
 * of function pointers shared by every model.
 */
#include "core/kitemmodel.h"

#include "core/kactionlist.h"
#include "core/kitem.h"
#include "core/kobject.h"

KItemModel::TPathTranslation KItemModel::sPathTranslation;

KItemModel::KItemModel(QObject *parent)
    : QAbstractItemModel(parent)
{ }

KItemModel::~KItemModel() = default;

QVariant KItemModel::data(const QModelIndex &index, int role) const
{
    // Asked again through the virtual data(), so a subclass that answers DisplayRole and passes
    // other roles down gets its own text for these two.
    if (role == Qt::ToolTipRole || role == NameRole)
        return data(index, Qt::DisplayRole);
    return QVariant();
}

QList<QAction *> KItemModel::rootActions()
{
    return {};
}

QList<QAction *> KItemModel::actions(const QModelIndexList &selected)
{
    QList<QAction *> result;
    if (selected.size() != 1)
        return result;
    KItem *item = itemOf(selected.first());
    if (!item)
        return result;
    KActionList *list = KActionList::instance();
    if (!list)
        return result;
    for (qint32 id : item->actions()) {
        if (QAction *action = list->action(id))
            result.append(action);
    }
    return result;
}

bool KItemModel::execAction(int id, const QModelIndexList &selected, QWidget *view)
{
    if (selected.size() != 1)
        return false;
    KItem *item = itemOf(selected.first());
    // hasAction asks the item afresh, so an action withdrawn since it was listed is refused.
    if (!item || !item->hasAction(id))
        return false;
    return item->execAction(id, view);
}

QModelIndex KItemModel::indexOfObject(QObject *) const
{
    return QModelIndex();
}

void KItemModel::setPath(const QString &path, const QVariant &)
{
    setCurrentPath(path);
}

void KItemModel::updateRoot()
{
    emit rootChanged();
}

void KItemModel::emit_actionsChanged(KItem *item)
{
    if (!item)
        return;
    // The base indexOfObject finds nothing, so a model that does not override it emits no signal
    // here.
    const QModelIndex index = indexOfObject(item);
    if (index.isValid())
        emit actionsChanged(index);
}

KItem *KItemModel::itemOf(const QModelIndex &index)
{
    return index.data(ItemRole).value<KItem *>();
}

QModelIndex KItemModel::checkedIndex(int row, int column, const QModelIndex &parent, void *pointer) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    // The index carries the pointer without owning it; the model has to keep what it points to
    // alive.
    return createIndex(row, column, pointer);
}

QString KItemModel::networkPath(const QString &folderPath)
{
    return sPathTranslation.networkPath ? sPathTranslation.networkPath(folderPath) : QString();
}

QString KItemModel::folderPath(const QString &networkPath) const
{
    return sPathTranslation.folderPath ? sPathTranslation.folderPath(networkPath, mCurrentPath) : QString();
}

void KItemModel::setPathTranslation(const TPathTranslation &translation)
{
    sPathTranslation = translation;
}
