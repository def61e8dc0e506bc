/*
 * Decides which rows of the source tree are shown, and by which roles they are sorted and
 * searched. Each flag setter stores a changed value and makes the filter run again.
 * filterAcceptsRow then judges a row by the level and row number of its source parent: first the
 * sets under the network root, then the users inside a set or group. The user name format is kept
 * in the source model, so it is available only while that is a KNetworkViewModel.
 */
#include "mainwindow/knetworkviewproxymodel.h"

#include "core/kitemroles.h"
#include "mainwindow/knetworkviewmodel.h"
#include "users/kgroup.h"
#include "users/kuseraccepted.h"
#include "users/kuserinvited.h"

KNetworkViewProxyModel::KNetworkViewProxyModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
    // Rows are filtered and placed again when the source reports changed data, but ordering starts
    // only once sort() has been called with a column.
    setDynamicSortFilter(true);
    setSortLocaleAware(true);
    setSortRole(SortByNameRole);
    setSortCaseSensitivity(Qt::CaseInsensitive);
    setFilterCaseSensitivity(Qt::CaseInsensitive);
    setFilterRole(FilterRole);
    setFilterKeyColumn(0);
}

KNetworkViewModel *KNetworkViewProxyModel::networkModel() const
{
    return qobject_cast<KNetworkViewModel *>(sourceModel());
}

void KNetworkViewProxyModel::setShowUnconnectedUsers(bool show)
{
    if (show == mShowUnconnectedUsers)
        return;
    mShowUnconnectedUsers = show;
    invalidateFilter();
}

void KNetworkViewProxyModel::setShowInvitedUsers(bool show)
{
    if (show == mShowInvitedUsers)
        return;
    mShowInvitedUsers = show;
    invalidateFilter();
}

void KNetworkViewProxyModel::setShowBannedUsers(bool show)
{
    if (show == mShowBannedUsers)
        return;
    mShowBannedUsers = show;
    invalidateFilter();
}

void KNetworkViewProxyModel::setGroupUnconnectedUsers(bool group)
{
    if (group == mGroupUnconnectedUsers)
        return;
    mGroupUnconnectedUsers = group;
    invalidateFilter();
}

int KNetworkViewProxyModel::userNameType() const
{
    KNetworkViewModel *model = networkModel();
    return model ? model->userNameType() : 0;
}

void KNetworkViewProxyModel::setUserNameType(int type)
{
    KNetworkViewModel *model = networkModel();
    if (!model || model->userNameType() == type)
        return;
    model->setUserNameType(type);
    // Names, sort keys and filter texts all change with the format.
    invalidate();
}

bool KNetworkViewProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (!sourceParent.isValid())
        return true;
    const qint64 level = sourceParent.data(LevelRole).toLongLong();
    // A set hidden here takes its users with it, even during a search. The invitations set and the
    // groups, from row 3 on, pass.
    if (level == KNetworkViewModel::LevelTop) {
        if (sourceRow == KNetworkViewModel::unconnectedRow())
            return mGroupUnconnectedUsers;
        if (sourceRow == KNetworkViewModel::bannedRow())
            return mShowBannedUsers;
        return true;
    }
    if (level != KNetworkViewModel::LevelSet)
        return true;
    // With a search text the text alone decides about a user, and the flags below are skipped.
    if (!filterRegularExpression().pattern().isEmpty())
        return QSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent);
    const int parentRow = sourceParent.row();
    if (parentRow == KNetworkViewModel::unconnectedRow())
        return mShowUnconnectedUsers && mGroupUnconnectedUsers;
    if (parentRow == KNetworkViewModel::bannedRow())
        return mShowBannedUsers;
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    auto *object = index.data(ObjectRole).value<KObject *>();
    if (!object || object->kind() != KObject::USER)
        return true;
    auto *user = static_cast<KUser *>(object);
    // A refused invitation stays visible even when invited users are hidden.
    if (user->isInvited())
        return mShowInvitedUsers || static_cast<KUserInvited *>(user)->isRefused();
    // With both unconnected flags on, a disconnected user is hidden in the group and listed under
    // row 1 instead. With grouping off, the group shows the user and row 1 is hidden.
    if (user->isAccepted())
        return static_cast<KUserAccepted *>(user)->isConnected() || (mShowUnconnectedUsers && !mGroupUnconnectedUsers);
    return true;
}
