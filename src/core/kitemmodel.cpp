#include "core/kitemmodel.h"

#include "core/kactionlist.h"
#include "core/kitem.h"
#include "core/kmainservices.h"
#include "core/kobject.h"
#include "network/knetwork.h"
#include "shares/kshareditem.h"
#include "users/kgroup.h"
#include "users/kuserlist.h"
#include "users/kusermore.h"

namespace {
const QLatin1String foldersPrefix("folders://");

QString objectSegment(const KObject *object)
{
    return QString::number(object->id()) + u':' + object->title();
}
} // namespace

KItemModel::KItemModel(QObject *parent)
    : QAbstractItemModel(parent)
{ }

KItemModel::~KItemModel() = default;

QVariant KItemModel::data(const QModelIndex &index, int role) const
{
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
    emit dataChanged(QModelIndex(), QModelIndex());
}

void KItemModel::emit_actionsChanged(KItem *item)
{
    if (!item)
        return;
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
    return createIndex(row, column, pointer);
}

QString KItemModel::networkPath(const QString &folderPath)
{
    if (!folderPath.startsWith(foldersPrefix))
        return QString();
    QStringList parts = folderPath.mid(foldersPrefix.size()).split(u'/');
    if (parts.size() < 3)
        return QString();
    const QString userPart = parts.at(2);
    const qsizetype colon = userPart.indexOf(u':');
    const int id = (colon < 0 ? userPart : userPart.left(colon)).toInt();
    KNetwork *network = KMainServices::currentNetwork();
    KUser *user = network && network->users() ? network->users()->userById(id) : nullptr;
    if (!user)
        return QString();
    QString result = QStringLiteral("\\\\") + user->name();
    parts = parts.mid(3);
    if (!parts.isEmpty())
        result += u'\\' + parts.join(u'\\');
    return result;
}

QString KItemModel::folderPath(const QString &networkPath) const
{
    KUserMore *user = KSharedItem::userFromPath(networkPath);
    if (!user)
        return QString();
    const QString userPart = objectSegment(user);
    // The name as the path spells it, whatever its letter case.
    const qsizetype nameEnd = networkPath.indexOf(u'\\', 2);
    QString rest = nameEnd < 0 ? QString() : networkPath.mid(nameEnd);
    rest.replace(u'\\', u'/');
    if (user->isMe())
        return foldersPrefix + QLatin1String("?/?/") + userPart + rest;
    const QList<KGroup *> groups = user->groups();
    if (groups.isEmpty())
        return QString();

    QString prefix;
    bool hasGroup = false;
    if (mCurrentPath.startsWith(foldersPrefix)) {
        const qsizetype first = mCurrentPath.indexOf(u'/', foldersPrefix.size());
        if (first < 0) {
            prefix = mCurrentPath;
        } else {
            const qsizetype second = mCurrentPath.indexOf(u'/', first + 1);
            prefix = second < 0 ? mCurrentPath : mCurrentPath.left(second);
            hasGroup = true;
        }
    } else {
        KNetwork *network = KMainServices::currentNetwork();
        KObject *all = network ? network->rootObject(-1) : nullptr;
        // Without the network tree there is no set of all users: the resolver goes by the
        // user segment anyway.
        prefix = foldersPrefix + (all ? objectSegment(all) : QStringLiteral("?"));
    }
    prefix += u'/';
    if (!hasGroup)
        prefix += objectSegment(groups.first()) + u'/';
    return prefix + userPart + rest;
}
