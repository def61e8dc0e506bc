/*
 * Adapts the toolkit's list view to two layouts, told apart by flow(): icons running left to
 * right, and a list running down and wrapping into columns. Keyboard moves go through moveCursor,
 * which steps by row along the flow and leaves moves across it to the toolkit. Painting, wheel
 * turns and presses are handled around the base class's own work. Hovering, drags and item states
 * go through helpers in itemviews.
 */
#include "widgets/wlistview.h"

#include "widgets/itempainting.h"
#include "widgets/itemviews_p.h"

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QWheelEvent>

WListView::WListView(QWidget *parent)
    : QListView(parent)
{
    // Asks the toolkit for hover events on the viewport, where the items are drawn.
    viewport()->setAttribute(Qt::WA_Hover);
}

void WListView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    // One item per row: a change across the columns of a row is a change of its item.
    if (topLeft.row() == bottomRight.row() && topLeft.parent() == bottomRight.parent())
        QListView::dataChanged(topLeft, topLeft, roles);
    else
        QListView::dataChanged(topLeft, bottomRight, roles);
}

void WListView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    QListView::rowsAboutToBeRemoved(parent, start, end);
    // Rows shift under a mouse that stays still and so sends no move of its own; insertions and
    // scrolling make the same call.
    itemviews::postHoverMove(viewport());
}

void WListView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    QListView::rowsInserted(parent, start, end);
    itemviews::postHoverMove(viewport());
}

void WListView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    itemviews::postHoverMove(viewport());
}

void WListView::paintEvent(QPaintEvent *event)
{
    // The toolkit's drop indicator gives way to the program's highlight.
    const bool indicator = showDropIndicator();
    // Switched off only for the base painting and then restored, because the saved value also
    // decides whether the highlight below is drawn.
    setDropIndicatorShown(false);
    QListView::paintEvent(event);
    setDropIndicatorShown(indicator);
    // The highlight marks a drop onto an item, not one between items, and only while a drag is
    // over the view.
    if (state() != DraggingState || !indicator || dropIndicatorPosition() != OnItem || !model())
        return;
    const QModelIndex index = indexAt(viewport()->mapFromGlobal(QCursor::pos()));
    if (!index.isValid() || !(model()->flags(index) & Qt::ItemIsDropEnabled))
        return;
    // Opened only after the base class has finished, since a widget can have just one active
    // painter at a time.
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    option.initFrom(this);
    option.rect = visualRect(index);
    paintDropHighlight(&painter, option);
}

void WListView::dragEnterEvent(QDragEnterEvent *event)
{
    QListView::dragEnterEvent(event);
    itemviews::checkDragEnter(this, event);
}

bool WListView::viewportEvent(QEvent *event)
{
    // The press still goes on to the base class after the selection is cleared.
    if (itemviews::isPressOnEmptySpace(this, event))
        clearSelection();
    if (event->type() == QEvent::Wheel && flow() == TopToBottom) {
        // List mode wraps into columns: the wheel scrolls across them.
        const auto *wheel = static_cast<QWheelEvent *>(event);
        const QPoint angle = wheel->angleDelta();
        // A turn that is at least as much vertical as horizontal is swapped: an angle of (0, 120)
        // reaches the horizontal bar as (120, 0). Sideways turns keep the base handling.
        if (angle.y() != 0 && qAbs(angle.y()) >= qAbs(angle.x())) {
            QWheelEvent sideways(wheel->position(), wheel->globalPosition(), wheel->pixelDelta().transposed(),
                                 angle.transposed(), wheel->buttons(), wheel->modifiers(), wheel->phase(),
                                 wheel->inverted(), wheel->source());
            QApplication::sendEvent(horizontalScrollBar(), &sideways);
            return true;
        }
    }
    return QListView::viewportEvent(event);
}

QModelIndex WListView::nextSelectable(int row) const
{
    QAbstractItemModel *m = model();
    if (!m)
        return QModelIndex();
    const int rows = m->rowCount(rootIndex());
    // Starts after the given row, so -1 searches from the top. If row 2 can't be selected, a
    // search from 1 gives 3; an invalid index means nothing was found.
    for (int r = qMax(row + 1, 0); r < rows; ++r) {
        const QModelIndex index = m->index(r, 0, rootIndex());
        if ((m->flags(index) & Qt::ItemIsSelectable) && !isRowHidden(r))
            return index;
    }
    return QModelIndex();
}

QModelIndex WListView::previousSelectable(int row) const
{
    QAbstractItemModel *m = model();
    if (!m)
        return QModelIndex();
    const int rows = m->rowCount(rootIndex());
    // The mirror of nextSelectable: passing the row count starts at the last row, and -1 finds
    // nothing.
    for (int r = qMin(row - 1, rows - 1); r >= 0; --r) {
        const QModelIndex index = m->index(r, 0, rootIndex());
        if ((m->flags(index) & Qt::ItemIsSelectable) && !isRowHidden(r))
            return index;
    }
    return QModelIndex();
}

QModelIndex WListView::toolkitMove(CursorAction action, Qt::KeyboardModifiers modifiers, CursorAction fallback)
{
    const QModelIndex current = currentIndex();
    const QModelIndex moved = QListView::moveCursor(action, modifiers);
    // The toolkit answers with the current item when it can't go further; the fallback then
    // applies. The callers pass only MoveHome or MoveEnd, which moveCursor settles by a row
    // search, so this goes round once at most.
    if (moved == current && fallback != action)
        return moveCursor(fallback, modifiers);
    return moved;
}

QModelIndex WListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = currentIndex();
    // With no current item, row -1 makes a forward step land on the first selectable row.
    const int row = current.isValid() ? current.row() : -1;
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    const bool icons = flow() == LeftToRight;
    switch (action) {
    case MoveUp: return icons ? QListView::moveCursor(MoveUp, modifiers) : previousSelectable(row);
    // In the icon layout, Down with nothing below jumps to the last selectable item instead of
    // staying put.
    case MoveDown: return icons ? toolkitMove(MoveDown, modifiers, MoveEnd) : nextSelectable(row);
    case MoveLeft: return icons ? previousSelectable(row) : QListView::moveCursor(MoveLeft, modifiers);
    case MoveRight: return icons ? nextSelectable(row) : toolkitMove(MoveRight, modifiers, MoveEnd);
    case MoveHome: return nextSelectable(-1);
    case MoveEnd: return previousSelectable(rows);
    case MovePageUp:
        // In the list layout a page is one column, so the page keys act as Left and Right; from
        // the first column, Page Up goes to the first selectable row.
        return icons ? toolkitMove(MovePageUp, modifiers, MoveHome) : toolkitMove(MoveLeft, modifiers, MoveHome);
    case MovePageDown:
        return icons ? toolkitMove(MovePageDown, modifiers, MoveEnd) : toolkitMove(MoveRight, modifiers, MoveEnd);
    case MoveNext: return nextSelectable(row);
    case MovePrevious: return previousSelectable(row);
    }
    return current;
}

void WListView::startDrag(Qt::DropActions supportedActions)
{
    itemviews::startDrag(this, selectedIndexes(), supportedActions);
}

void WListView::initViewItemOption(QStyleOptionViewItem *option) const
{
    QListView::initViewItemOption(option);
    // The helper adds to what the base class has filled in, so it must come second.
    itemviews::addViewStates(this, state() == DraggingState, option);
}
