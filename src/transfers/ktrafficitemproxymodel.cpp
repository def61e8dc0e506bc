#include "transfers/ktrafficitemproxymodel.h"

KTrafficItemProxyModel::KTrafficItemProxyModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{ }

bool KTrafficItemProxyModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    // A descending sort reverses every comparison: the categories' own is turned back.
    if (!left.parent().isValid() && sortOrder() == Qt::DescendingOrder)
        return QSortFilterProxyModel::lessThan(right, left);
    return QSortFilterProxyModel::lessThan(left, right);
}
