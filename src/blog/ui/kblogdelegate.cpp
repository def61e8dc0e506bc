/*
 * Paints a list row in two layers: background, then the standard content.
 */
#include "blog/ui/kblogdelegate.h"

#include "widgets/itempainting.h"

#include <QDateTime>
#include <QLocale>

void KBlogDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem copy = option;
    paintItemBackground(painter, copy, true);
    // Cleared only after the background call, which needs the selected and hover flags.
    copy.state &= ~(QStyle::State_Selected | QStyle::State_MouseOver | QStyle::State_HasFocus);
    QStyledItemDelegate::paint(painter, copy, index);
}
