#pragma once
#include <QList>
#include <QPixmap>
#include <QString>
#include <QVariant>

class KSharedItem;
class KTrafficItem;
class QWidget;

// What a shared item and the share views ask of the transfers that show on an item. The
// transfers stand above the shares, so shares declares these and the network object's
// files, which may include every subsystem, answer them (network/knetworkparts.cpp).
namespace KShareTransfers {
// The item follows the transfer's changes, actions and end (KSharedItem::removeTrafficItem);
// unfollow undoes it.
void follow(KSharedItem *item, KTrafficItem *transfer);
void unfollow(KSharedItem *item, KTrafficItem *transfer);
QString sizeText(const KTrafficItem *transfer);
QList<qint32> actions(const KTrafficItem *transfer);
bool execAction(KTrafficItem *transfer, int id, QWidget *view);
// The transfer whose state a share row shows for this one.
KTrafficItem *rowItem(KTrafficItem *transfer);
QPixmap thumbnailPixmap(KTrafficItem *transfer);
// A share row's value of one of the transfer roles (TransferIconRole to TransferShutdownRole).
QVariant rowData(const KTrafficItem *transfer, int role);
} // namespace KShareTransfers
