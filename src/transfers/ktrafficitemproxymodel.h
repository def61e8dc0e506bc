#pragma once
#include <QSortFilterProxyModel>

// The sorting proxy of the transfers page: the category rows keep their order whatever
// the sort order, while the transfers inside them follow it.
class KTrafficItemProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit KTrafficItemProxyModel(QObject *parent = nullptr);

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;
};
