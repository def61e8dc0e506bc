/*
 * Extends the standard tree with its own painting, selection and drag behaviour. Most overrides
 * let the base class do its work and then add to it, while painting switches the standard drop
 * indicator off for the duration of the base call. Hover, drag and option handling goes through
 * the shared itemviews helpers.
 */
#include "widgets/wtreeview.h"

#include "widgets/itempainting.h"
#include "widgets/itemviews_p.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyleOptionViewItem>

WTreeView::WTreeView(QWidget *parent)
    : QTreeView(parent)
{
    viewport()->setAttribute(Qt::WA_Hover);
    connect(this, &QTreeView::collapsed, this, &WTreeView::deselectAllChildren);
}

void WTreeView::deselectAllChildren(const QModelIndex &parent)
{
    QAbstractItemModel *m = model();
    QItemSelectionModel *selection = selectionModel();
    if (!m || !selection)
        return;
    // Depth first without recursion: a deep tree cannot run the stack out.
    QList<QModelIndex> pending{parent};
    while (!pending.isEmpty()) {
        const QModelIndex branch = pending.takeLast();
        const int rows = m->rowCount(branch);
        const int columns = m->columnCount(branch);
        if (rows <= 0 || columns <= 0)
            continue;
        // One rectangle over all columns deselects the whole level at once, instead of one
        // selection change per row.
        selection->select(QItemSelection(m->index(0, 0, branch), m->index(rows - 1, columns - 1, branch)),
                          QItemSelectionModel::Deselect);
        // Pushed in reverse, because takeLast fetches from the end: the branches are then visited
        // from top to bottom. Children without rows of their own are not queued.
        for (int row = rows - 1; row >= 0; --row) {
            const QModelIndex child = m->index(row, 0, branch);
            if (m->rowCount(child) > 0)
                pending.append(child);
        }
    }
}

void WTreeView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    QTreeView::rowsAboutToBeRemoved(parent, start, end);
    // The rows shift under a pointer that may be resting, so the hover helper is called for it,
    // here and after inserting and scrolling.
    itemviews::postHoverMove(viewport());
}

void WTreeView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    QTreeView::rowsInserted(parent, start, end);
    itemviews::postHoverMove(viewport());
}

void WTreeView::scrollContentsBy(int dx, int dy)
{
    // A tree without rows still shows its column separators, which move with horizontal scrolling.
    // They are repainted in full, since there are no items whose scrolling would do it.
    if (model() && model()->rowCount(rootIndex()) == 0)
        viewport()->update();
    QTreeView::scrollContentsBy(dx, dy);
    itemviews::postHoverMove(viewport());
}

void WTreeView::paintEvent(QPaintEvent *event)
{
    const bool indicator = showDropIndicator();
    // The base class would draw its own indicator around a single cell. It is switched off for
    // this call and put back at once, because the setting is also read below and by later paints.
    setDropIndicatorShown(false);
    QTreeView::paintEvent(event);
    setDropIndicatorShown(indicator);

    QPainter painter(viewport());
    if (state() == DraggingState && indicator && dropIndicatorPosition() == OnItem && model()) {
        // The target is looked up from the pointer's present position, and an item that takes no
        // drops gets no highlight.
        const QModelIndex index = indexAt(viewport()->mapFromGlobal(QCursor::pos()));
        if (index.isValid() && (model()->flags(index) & Qt::ItemIsDropEnabled)) {
            // The whole row, from its first shown column to its last.
            QRect row;
            for (int visual = 0; visual < header()->count(); ++visual) {
                const int column = header()->logicalIndex(visual);
                if (!header()->isSectionHidden(column))
                    row |= visualRect(index.siblingAtColumn(column));
            }
            QStyleOptionViewItem option;
            option.initFrom(this);
            option.rect = row;
            paintDropHighlight(&painter, option);
        }
    }

    // Five percent of the pen's colour, so the lines stay faint on light and dark palettes alike.
    // They are drawn after the rows, over their backgrounds, and reach down to the viewport's
    // bottom below the last row.
    QColor separator = painter.pen().color();
    separator.setAlphaF(0.05f);
    painter.setPen(separator);
    const int bottom = viewport()->height();
    for (int column = 0; column < header()->count(); ++column) {
        if (header()->isSectionHidden(column))
            continue;
        // The last pixel inside the column: a column at 0 that is 100 wide gets its line at x =
        // 99.
        const int x = header()->sectionViewportPosition(column) + header()->sectionSize(column) - 1;
        painter.drawLine(x, 0, x, bottom);
    }
}

void WTreeView::dragEnterEvent(QDragEnterEvent *event)
{
    QTreeView::dragEnterEvent(event);
    itemviews::checkDragEnter(this, event);
}

bool WTreeView::viewportEvent(QEvent *event)
{
    // The selection is cleared before the base class handles the press, so a rubber band begun
    // there starts from nothing. In single selection mode the chosen item stays.
    if (selectionMode() != SingleSelection && itemviews::isPressOnEmptySpace(this, event))
        clearSelection();
    return QTreeView::viewportEvent(event);
}

void WTreeView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags flags)
{
    QRect band = rect;
    if (selectionMode() == ExtendedSelection && selectionModel() && !band.isNull()) {
        // Whatever columns the band spans, it selects the rows it crosses.
        const int x = (columnViewportPosition(0) + columnWidth(0)) / 2;
        // Both edges get the same x, which leaves a band one pixel wide with its height unchanged.
        // For a first column at 0 and 200 wide that is x = 100.
        band.setLeft(x);
        band.setRight(x);
    }
    QTreeView::setSelection(band, flags);
}

void WTreeView::startDrag(Qt::DropActions supportedActions)
{
    itemviews::startDrag(this, selectedIndexes(), supportedActions);
}

void WTreeView::initViewItemOption(QStyleOptionViewItem *option) const
{
    // The base class must fill the option first, since the helper adds its states to it.
    QTreeView::initViewItemOption(option);
    itemviews::addViewStates(this, state() == DraggingState, option);
}
