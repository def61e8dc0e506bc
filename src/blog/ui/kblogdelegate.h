#pragma once
#include <QStyledItemDelegate>

// The blog list's rows: the program's own rounded background for a selected or hovered
// row, without the style's selection and focus marks over it.
class KBlogDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
