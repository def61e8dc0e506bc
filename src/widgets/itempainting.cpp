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

QImage frameImage(const QImage &picture, qint32 style, const QSize &maximumSize)
{
    if (picture.isNull())
        return picture;
    if (style == 2 || style == 3) {
        QImage background;
        background.load(QStringLiteral(":/avatars/background"), style == 3 ? "PNG" : nullptr);
        if (background.isNull())
            return picture;
        background = background.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QImage scaled = picture.scaled(background.size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QImage mask(scaled.size(), QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        {
            QPainter p(&mask);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawRoundedRect(QRectF(0.5, 0.5, 79.5, 79.5), 5.5, 5.5);
        }
        {
            QPainter p(&scaled);
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            p.drawImage(0, 0, mask);
        }
        QPainter p(&background);
        p.drawImage(0, 0, scaled);
        p.end();
        return background;
    }

    const QSize extra = style == 1 ? QSize(8, 8) : QSize(0, 0);
    const QPoint offset = style == 1 ? QPoint(3, 3) : QPoint(0, 0);
    QImage image = picture;
    if (maximumSize.isValid()) {
        const QSize room = maximumSize - extra;
        if (image.width() > room.width() || image.height() > room.height())
            image = image.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    QImage result(image.size() + extra, QImage::Format_ARGB32);
    result.fill(Qt::transparent);
    QPainter p(&result);
    if (style == 1) {
        const int w = result.width();
        const int h = result.height();
        p.setPen(QColor(140, 140, 140));
        p.setBrush(Qt::white);
        p.drawRect(0, 0, w - 3, h - 3);
        p.setPen(QColor(0, 0, 0, 64));
        p.drawLine(2, h - 2, w - 2, h - 2);
        p.drawLine(w - 2, 2, w - 2, h - 3);
        p.setPen(QColor(0, 0, 0, 32));
        p.drawLine(3, h - 1, w - 3, h - 1);
        p.drawLine(w - 1, 3, w - 1, h - 3);
    }
    p.drawImage(offset, image);
    p.end();
    return result;
}
