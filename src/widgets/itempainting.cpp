/*
 * Paints row backgrounds, a drop box, a field frame and a progress bar from style option states or
 * plain values, and loads the images of an icon file. The two row painters return early for a row
 * that is neither selected, sunken nor hovered, then take their rectangle from one helper that
 * lets neighbouring cells share an outline. Each painter sets its pens, brushes, hints and clips
 * between save() and restore(), so they end with the call. The antialiased shapes are shifted by
 * half a pixel so that one-pixel lines fall on whole pixels.
 */
#include "widgets/itempainting.h"

#include <QIcon>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionViewItem>

namespace {
// Every background of a row reads as one shape: the cells' rectangles run into their
// neighbours and each cell clips back to its own.
QRect widenedByPosition(const QStyleOption &option, bool *widened)
{
    QRect rect = option.rect;
    *widened = false;
    const auto *item = qstyleoption_cast<const QStyleOptionViewItem *>(&option);
    // A plain QStyleOption carries no position in a row, so it is painted as a shape of its own.
    if (!item)
        return rect;
    // The 4 pixels exceed the largest corner radius used on these shapes, 3.5, so the rounding at
    // an inner edge falls outside the cell and is clipped away. A middle cell at x 50 and 100 wide
    // becomes x 46 and 108 wide.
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
    default: break;
    }
    return rect;
}
} // namespace

void paintItemBackground(QPainter *painter, const QStyleOption &option, bool rounded)
{
    const QStyle::State state = option.state;
    // Selected and sunken count alike and win over hover; the focus then picks between the yellow
    // and the grey colours.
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
    // The clip must be the cell's own rectangle, not the widened one, or the extra 4 pixels would
    // paint over the neighbours.
    if (widened)
        painter->setClipRect(option.rect);
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    painter->setPen(border);
    painter->setBrush(gradient);
    // The outline reaches one pixel past the shape's width and height: for a rectangle 100 wide
    // the shape is 99 wide, and its lines take columns 0 and 99.
    const QRect shape = rect.adjusted(0, 0, -1, -1);
    if (rounded) {
        painter->drawRoundedRect(shape, 3.5, 3.5);
    } else {
        painter->drawRect(shape);
    }
    painter->restore();
}

void paintGlossyItemBackground(QPainter *painter, const QStyleOption &option)
{
    const QStyle::State state = option.state;
    const bool pressed = state & (QStyle::State_Selected | QStyle::State_Sunken);
    if (!pressed && !(state & QStyle::State_MouseOver))
        return;
    bool widened = false;
    // Half a pixel puts the lines on pixel centres; on whole coordinates antialiasing would smear
    // each over two rows or columns.
    const QRectF rect = QRectF(widenedByPosition(option, &widened)).translated(0.5, 0.5);
    QColor border;
    QColor stops[4];
    if (pressed) {
        border = QColor(140, 140, 140);
        stops[0] = QColor(250, 244, 233);
        stops[1] = QColor(252, 228, 165);
        stops[2] = QColor(247, 168, 15);
        stops[3] = QColor(251, 237, 119);
    } else {
        border = QColor(166, 166, 166);
        stops[0] = QColor(250, 244, 233);
        stops[1] = QColor(252, 232, 188);
        stops[2] = QColor(251, 215, 140);
        stops[3] = QColor(253, 245, 186);
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (widened)
        painter->setClipRect(option.rect);
    const QRectF outer = rect.adjusted(0, 0, -1, -1);
    painter->setPen(border);
    painter->drawRoundedRect(outer, 3, 3);
    // The stops at 0.43 and 0.44 make the glossy break: in a row 50 high the colour jumps between
    // 21.5 and 22 pixels from the top.
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, stops[0]);
    gradient.setColorAt(0.43, stops[1]);
    gradient.setColorAt(0.44, stops[2]);
    gradient.setColorAt(1, stops[3]);
    painter->setBrush(gradient);
    painter->setPen(Qt::white);
    // The filled shape lies one pixel inside the border, so its white outline reads as a light
    // line within the darker one.
    painter->drawRoundedRect(outer.adjusted(1, 1, -1, -1), 3, 3);
    painter->restore();
}

void paintDropHighlight(QPainter *painter, const QStyleOption &option)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF rect = QRectF(option.rect).translated(0.5, 0.5).adjusted(0, 0, -1, -1);
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    // The alpha of 96 out of 255 leaves the item under the box readable, so this is meant to be
    // painted after the item.
    gradient.setColorAt(0, QColor(249, 240, 234, 96));
    gradient.setColorAt(1, QColor(255, 210, 193, 96));
    painter->setPen(QColor(255, 0, 0, 96));
    painter->setBrush(gradient);
    painter->drawRoundedRect(rect, 2.5, 2.5);
    painter->restore();
}

void paintFieldFrame(QPainter *painter, const QStyleOption &option)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF rect = QRectF(option.rect).translated(0.5, 0.5).adjusted(0, 0, -1, -1);
    const int grey = (option.state & QStyle::State_On) ? 100 : 160;
    painter->setPen(QColor(grey, grey, grey));
    painter->setBrush(Qt::white);
    painter->drawRoundedRect(rect, 3.5, 3.5);
    // Without a brush the two inner rings add only their lines to the white field.
    painter->setBrush(Qt::NoBrush);
    for (int i = 1; i <= 2; ++i) {
        QColor shade(grey, grey, grey);
        // The rings fade inwards: the first has an alpha of 0.13, the second 0.06.
        shade.setAlphaF(float(20 - 7 * i) / 100.0f);
        painter->setPen(shade);
        painter->drawRoundedRect(rect.adjusted(i, i, -i, -i), 3.5, 3.5);
    }
    painter->restore();
}

void paintProgressBar(QPainter *painter, const QRect &rect, double fraction, const QColor &colour)
{
    const QRectF r = QRectF(rect).translated(0.5, 0.5).adjusted(0, 0, -1, -1);
    QRectF fill = r.adjusted(1, 0, 0, 0);
    // Taken before the fill is cut to the fraction, so the light inner outlines span the whole
    // bar.
    const QRectF inner = fill.adjusted(0, 1, -1, -1);
    // The fraction is held between 0 and 1 and the width is cut to whole pixels. With a rectangle
    // 102 wide the full fill is 100: a fraction of 0.339 gives 33, 1.7 gives 100 and 0 gives 1.
    fill.setWidth(int(qMax(1.0, fill.width() * qBound(0.0, fraction, 1.0))));

    QLinearGradient gradient(fill.topLeft(), fill.bottomLeft());
    // The colours are compared exactly, so a mere shade of blue matches no branch; the gradient
    // then has no stops and Qt paints it from black to white.
    if (colour == QColor(Qt::blue)) {
        gradient.setColorAt(0, QColor(218, 239, 245));
        gradient.setColorAt(0.5, QColor(139, 211, 232));
        gradient.setColorAt(0.51, QColor(0, 156, 204));
        gradient.setColorAt(1, QColor(115, 216, 245));
    } else if (colour == QColor(Qt::red)) {
        gradient.setColorAt(0, QColor(250, 219, 210));
        gradient.setColorAt(0.5, QColor(240, 120, 120));
        gradient.setColorAt(0.51, QColor(184, 11, 11));
        gradient.setColorAt(1, QColor(249, 72, 72));
    } else if (colour == QColor(Qt::green)) {
        gradient.setColorAt(0, QColor(219, 240, 213));
        gradient.setColorAt(0.5, QColor(138, 217, 113));
        gradient.setColorAt(0.51, QColor(40, 161, 0));
        gradient.setColorAt(1, QColor(74, 222, 24));
    }

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The order matters: the fill covers the light inner outlines where it has reached, and the
    // grey border comes last so that the fill cannot cover it.
    painter->fillRect(r, Qt::white);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QColor(218, 218, 218));
    painter->drawRoundedRect(inner, 2, 2);
    painter->setPen(QColor(240, 240, 240));
    painter->drawRoundedRect(inner.adjusted(1, 1, -1, -1), 2, 2);
    painter->fillRect(fill, gradient);
    painter->setPen(QColor(128, 128, 128));
    painter->drawRoundedRect(r, 2, 2);
    painter->restore();
}

void addIconImages(QIcon &icon, const QString &fileName)
{
    QImageReader reader(fileName);
    // The content picks the format, so a file with a wrong suffix can still be read.
    reader.setDecideFormatFromContent(true);
    // A damaged file may claim any count; the reader's own end is what counts.
    const int count = qMin(reader.imageCount(), 64);
    for (int i = 0; i < count; ++i) {
        // Icon files stay on one image until told to move; animations move by themselves.
        reader.jumpToImage(i);
        const QImage image = reader.read();
        // The first unreadable image ends the loop, and the images added before it stay in the
        // icon.
        if (image.isNull())
            break;
        icon.addPixmap(QPixmap::fromImage(image), QIcon::Normal, QIcon::Off);
    }
}
