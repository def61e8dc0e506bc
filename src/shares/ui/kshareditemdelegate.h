#pragma once
#include "widgets/kviewdelegate.h"

// Draws the rows of the share models in the browser's modes: in the icon modes the picture
// or icon with the type icon, the access overlay, the "New" badge and a transfer's state
// icon beside or over it, the small stars above the name; in the list modes the icon with
// its overlays and the name, and the stars of the "Rating" column. New items are named in
// orange. The name editor takes the shared-item name validator and 200 characters.
class KSharedItemDelegate : public KViewDelegate
{
    Q_OBJECT
public:
    explicit KSharedItemDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The "New" badge of the icon modes and the mark of the list modes, made once.
    static QPixmap newBadgePixmap();
    static QPixmap newMarkPixmap();

private:
    void paintIconRating(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void paintIconPicture(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void paintIconText(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void paintListIcon(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void paintListText(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void paintRatingColumn(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
};
