#include "widgets/itempainting.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionViewItem>

namespace {
QRect widenedByPosition(const QStyleOption &option, bool *widened)
{
    QRect rect = option.rect;
    *widened = false;
    const auto *item = qstyleoption_cast<const QStyleOptionViewItem *>(&option);
    if (!item)
        return rect;
    switch (item->viewItemPosition) {
    case QStyleOptionViewItem::Beginning:
        rect.adjust(0, 0, 4, 0);
        *widened = true;
        break;
    case QStyleOptionViewItem::Middle:
        rect.adjust(-4, 0, 4, 0);
        *widened = true;
        break;
    case QStyleOptionViewItem::End:
        rect.adjust(-4, 0, 0, 0);
        *widened = true;
        break;
    default:
        break;
    }
    return rect;
}
} // namespace

void paintItemBackground(QPainter *painter, const QStyleOption &option, bool rounded)
{
    const QStyle::State state = option.state;
    const bool pressed = state & (QStyle::State_Selected | QStyle::State_Sunken);
    if (!pressed && !(state & QStyle::State_MouseOver))
        return;
    bool widened = false;
    const QRect rect = widenedByPosition(option, &widened);
    QColor border, top, bottom;
    if (pressed && (state & QStyle::State_HasFocus)) {
        border = QColor(244, 190, 144);
        top = QColor(252, 248, 200);
        bottom = QColor(253, 244, 152);
    } else if (pressed) {
        border = QColor(190, 190, 190);
        top = QColor(248, 248, 248);
        bottom = QColor(244, 244, 244);
    } else {
        border = QColor(244, 225, 207);
        top = QColor(255, 254, 244);
        bottom = QColor(254, 250, 214);
    }
    painter->save();
    if (widened)
        painter->setClipRect(option.rect);
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    painter->setPen(border);
    painter->setBrush(gradient);
    const QRect shape = rect.adjusted(0, 0, -1, -1);
    if (rounded) {
        painter->setRenderHint(QPainter::Antialiasing);
        painter->drawRoundedRect(shape, 3.5, 3.5);
    } else {
        painter->drawRect(shape);
    }
    painter->restore();
}
