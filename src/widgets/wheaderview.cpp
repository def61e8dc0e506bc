/*
 * Draws a header's sections itself and keeps track of the hovered and the pressed one to colour
 * them. Both are logical indexes, -1 meaning none: event maintains the hovered one, the mouse
 * handlers and onSectionEntered the pressed one, and each change schedules a repaint. paintEvent
 * then fills the strip, walks the exposed sections in visual order and hands each to paintSection,
 * which reads the two indexes.
 */
#include "widgets/wheaderview.h"

#include <QHoverEvent>
#include <QStyle>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionHeader>

namespace {
const QColor stripColour(249, 249, 249);
const QColor lineColour(230, 230, 230);
const QColor sortedFill(254, 250, 216);
const QColor sortedLine(244, 190, 144);
} // namespace

WHeaderView::WHeaderView(Qt::Orientation orientation, QWidget *parent)
    : QHeaderView(orientation, parent)
{
    // Qt emits sectionEntered while a mouse button is held, so the pressed look follows the
    // pointer from section to section during a drag.
    connect(this, &QHeaderView::sectionEntered, this, &WHeaderView::onSectionEntered);
    // Asks Qt for the hover events that event() turns into mHoveredSection.
    setAttribute(Qt::WA_Hover);
}

QSize WHeaderView::sizeHint() const
{
    QSize size = QHeaderView::sizeHint();
    if (orientation() == Qt::Horizontal)
        size.setHeight(24);
    return size;
}

void WHeaderView::onSectionEntered(int section)
{
    setPressedSection(section);
}

void WHeaderView::setPressedSection(qint32 section)
{
    if (section == mPressedSection)
        return;
    mPressedSection = section;
    // The whole viewport is repainted, as the section losing the pressed look changes as well as
    // the one gaining it.
    viewport()->update();
}

bool WHeaderView::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::HoverEnter: {
        // The result is -1 when the pointer is beyond the last section.
        mHoveredSection = logicalIndexAt(static_cast<QHoverEvent *>(event)->position().toPoint());
        if (mHoveredSection != -1)
            updateSection(mHoveredSection);
        break;
    }
    case QEvent::HoverMove: {
        const qint32 section = logicalIndexAt(static_cast<QHoverEvent *>(event)->position().toPoint());
        // Moves within one section cost no repaint; a crossing repaints just the section left and
        // the one entered.
        if (section != mHoveredSection) {
            const qint32 old = mHoveredSection;
            mHoveredSection = section;
            if (old != -1)
                updateSection(old);
            if (section != -1)
                updateSection(section);
        }
        break;
    }
    // Whichever of the two comes first resets the index, and the other then finds nothing to do.
    case QEvent::Leave:
    case QEvent::HoverLeave:
        if (mHoveredSection != -1) {
            const qint32 old = mHoveredSection;
            mHoveredSection = -1;
            updateSection(old);
        }
        break;
    default: break;
    }
    return QHeaderView::event(event);
}

void WHeaderView::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // logicalIndexAt wants the coordinate along the header's own direction. A press beyond the
    // sections gives -1 and clears the highlight.
    setPressedSection(logicalIndexAt(orientation() == Qt::Horizontal ? pos.x() : pos.y()));
    QHeaderView::mousePressEvent(event);
}

void WHeaderView::mouseMoveEvent(QMouseEvent *event)
{
    // A move with no button down means the press is over, even if its release never reached this
    // widget; without this the section would stay highlighted.
    if (event->buttons() == Qt::NoButton)
        setPressedSection(-1);
    QHeaderView::mouseMoveEvent(event);
}

void WHeaderView::mouseReleaseEvent(QMouseEvent *event)
{
    setPressedSection(-1);
    QHeaderView::mouseReleaseEvent(event);
}

void WHeaderView::paintEvent(QPaintEvent *event)
{
    // An empty header paints nothing at all, not even the strip.
    if (count() == 0)
        return;
    QPainter painter(viewport());
    const QRect area = viewport()->rect();
    painter.fillRect(area, stripColour);
    const QPen pen = painter.pen();
    painter.setPen(lineColour);
    painter.drawLine(area.bottomLeft(), area.bottomRight());
    // The sections' texts take the painter's own pen.
    painter.setPen(pen);

    const QRect exposed = event->rect();
    const bool horizontal = orientation() == Qt::Horizontal;
    // An edge beyond the last section gives -1 and is replaced by an end of the range. With three
    // sections filling 200 of 300 pixels, a full repaint asks at 0 and 299, gets 0 and -1, and
    // paints visual indexes 0 to 2.
    int first = visualIndexAt(horizontal ? exposed.left() : exposed.top());
    int last = visualIndexAt(horizontal ? exposed.right() : exposed.bottom());
    if (first == -1)
        first = 0;
    if (last == -1)
        last = count() - 1;
    // In a right-to-left layout the left edge can have the higher visual index, and the loop
    // counts upwards.
    if (first > last)
        std::swap(first, last);
    for (int visual = first; visual <= last; ++visual) {
        const int section = logicalIndex(visual);
        if (section < 0 || isSectionHidden(section))
            continue;
        // Saving for each section keeps a font from the model, or a pen left by paintSection, from
        // reaching the next one.
        painter.save();
        const QRect rect = horizontal ? QRect(sectionViewportPosition(section), 0, sectionSize(section), area.height())
                                      : QRect(0, sectionViewportPosition(section), area.width(), sectionSize(section));
        if (model()) {
            const QVariant font = model()->headerData(section, orientation(), Qt::FontRole);
            if (font.isValid() && font.canConvert<QFont>())
                painter.setFont(font.value<QFont>());
        }
        paintSection(&painter, rect, section);
        painter.restore();
    }
}

void WHeaderView::fitSectionsToTitles(const QHash<int, QString> &samples)
{
    if (!model())
        return;
    // The title stands 4 pixels in; the cells' text has the item margins on both sides.
    const int cellMargins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 8;
    // The indexes here are logical, so the skipped section is the model's first wherever it has
    // been moved. With a focus margin of 2, cellMargins is 14: a 50-pixel title wants 62, a
    // 70-pixel sample 84, and a 60-pixel section grows to 84.
    for (int i = 1; i < count(); ++i) {
        if (isSectionHidden(i))
            continue;
        const QString title = model()->headerData(i, orientation(), Qt::DisplayRole).toString();
        int wanted = fontMetrics().horizontalAdvance(title) + 4 + 8;
        const auto sample = samples.constFind(i);
        if (sample != samples.constEnd())
            wanted = qMax(wanted, fontMetrics().horizontalAdvance(*sample) + cellMargins);
        if (wanted > sectionSize(i))
            resizeSection(i, wanted);
    }
}

void WHeaderView::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.state = QStyle::State_None;
    if (isEnabled())
        option.state |= QStyle::State_Enabled;
    if (window()->isActiveWindow())
        option.state |= QStyle::State_Active;
    // The indexes are tracked in any case, but highlights show only while the sections are
    // clickable.
    const bool hovered = sectionsClickable() && logicalIndex == mHoveredSection;
    const bool pressed = sectionsClickable() && logicalIndex == mPressedSection;
    if (hovered)
        option.state |= QStyle::State_MouseOver;
    if (pressed)
        option.state |= QStyle::State_Sunken;
    const bool sorted = isSortIndicatorShown() && sortIndicatorSection() == logicalIndex;
    const bool ascending = sortIndicatorOrder() == Qt::AscendingOrder;
    if (sorted)
        option.sortIndicator = ascending ? QStyleOptionHeader::SortUp : QStyleOptionHeader::SortDown;

    QString text;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    if (model()) {
        text = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
        const QVariant align = model()->headerData(logicalIndex, orientation(), Qt::TextAlignmentRole);
        if (align.isValid())
            alignment = Qt::Alignment(align.toInt());
    }
    // The 4 pixels are the text's left inset in drawText below.
    text = painter->fontMetrics().elidedText(text, Qt::ElideRight, rect.width() - 4);

    const QPen pen = painter->pen();
    // A pressed section skips the sorted colours. The pen chosen here also colours the two side
    // lines, so a sorted section gets orange sides.
    if (sorted && !pressed) {
        painter->fillRect(rect, sortedFill);
        painter->setPen(sortedLine);
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    } else {
        painter->setPen(lineColour);
    }
    painter->drawLine(rect.topLeft(), rect.bottomLeft());
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->setPen(pen);

    if (hovered || pressed) {
        // An outline covers one pixel more than its rectangle's size: a section 100 wide gives a
        // box of 99, whose outline fills exactly 100.
        const QRect box = rect.adjusted(0, 0, -1, -1);
        QLinearGradient gradient(box.topLeft(), box.bottomLeft());
        if (pressed) {
            gradient.setColorAt(0, QColor(254, 250, 157));
            gradient.setColorAt(1, QColor(255, 229, 92));
            painter->setPen(QColor(244, 159, 88));
        } else {
            gradient.setColorAt(0, QColor(254, 250, 197));
            gradient.setColorAt(1, QColor(255, 246, 152));
            painter->setPen(sortedLine);
        }
        painter->setBrush(gradient);
        painter->drawRect(box);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(pen);
    }

    // The text comes after the gradient, which would otherwise cover it.
    painter->drawText(rect.adjusted(4, 0, 0, 0), int(alignment), text);

    if (sorted) {
        // Lines of 6, 4 and 2 pixels and a point, the widest at the arrow's base; the
        // end of each line (x0 + 8 - 2i) is not painted.
        for (int i = 1; i <= 4; ++i) {
            // With left 0 and width 100, x0 runs 46, 47, 48, 49 and the widths 6, 4, 2, 1.
            // Ascending puts them at y 4, 3, 2, 1, so the arrow points up, darkening towards its
            // tip; descending mirrors it.
            const int x0 = rect.left() + (rect.width() - 9) / 2 + i;
            const int y = ascending ? 5 - i : i;
            painter->fillRect(x0, y, qMax(1, 8 - 2 * i), 1, QColor(157 - 20 * i, 159 - 20 * i, 161 - 20 * i));
        }
    }
}
