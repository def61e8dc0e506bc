/*
 * Holds the drag, hover and press handling that item views call with themselves as an argument, so
 * no state is kept between calls. A drag entering a view is tested against the model, and a drag
 * leaving it is built from the model's own data. The model thus decides on both sides, and a view
 * without one neither refuses nor starts a drag here.
 */
#include "widgets/itemviews_p.h"

#include "core/ui/kmain.h"
#include "widgets/wview.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QHoverEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyleOptionViewItem>

namespace itemviews {

void postHoverMove(QWidget *viewport)
{
    KMain::postHoverMove(viewport);
}

void checkDragEnter(QAbstractItemView *view, QDragEnterEvent *event)
{
    // An event already ignored stays ignored: this can only withdraw an acceptance, so the view
    // must have judged the event before.
    if (!event->isAccepted() || !view->model())
        return;
    // Qt::IgnoreAction makes this a question, asked while the drag is still under way. The model
    // must answer it without changing anything; the row and column of -1 name no place.
    if (!view->model()->dropMimeData(event->mimeData(), Qt::IgnoreAction, -1, -1, QModelIndex()))
        event->ignore();
}

void startDrag(QAbstractItemView *view, const QModelIndexList &selected, Qt::DropActions supportedActions)
{
    QAbstractItemModel *model = view->model();
    if (!model)
        return;
    QModelIndexList indexes;
    for (const QModelIndex &index : selected) {
        if (model->flags(index) & Qt::ItemIsDragEnabled)
            indexes.append(index);
    }
    if (indexes.isEmpty())
        return;
    QMimeData *data = model->mimeData(indexes);
    if (!data)
        return;
    auto *drag = new QDrag(view);
    // The drag takes ownership of the data.
    drag->setMimeData(data);
    // A tree selects every cell of a row: the picture counts rows, not cells.
    QModelIndexList rows;
    for (const QModelIndex &index : std::as_const(indexes)) {
        if (index.column() == 0)
            rows.append(index);
    }
    // Two selected rows of three columns give six indexes but two in the picture. If no dragged
    // cell is in column 0, all the dragged cells are used.
    const QPixmap picture = WView::dragPixmap(rows.isEmpty() ? indexes : rows, view);
    drag->setPixmap(picture);
    // The pointer holds the picture at its bottom centre: for one of 100 by 40 that is (50, 36).
    drag->setHotSpot(QPoint(picture.width() / 2, picture.height() - 4));
    // The rows stay: a move is the model's to carry out when it takes the drop.
    drag->exec(supportedActions, Qt::MoveAction);
}

void addViewStates(const QAbstractItemView *view, bool dragging, QStyleOptionViewItem *option)
{
    if (dragging)
        option->state |= QStyle::State_AutoRaise;
    if (view->hasFocus())
        option->state |= QStyle::State_HasFocus;
}

bool isPressOnEmptySpace(const QAbstractItemView *view, QEvent *event)
{
    if (event->type() != QEvent::MouseButtonPress)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    // indexAt() expects viewport coordinates, so the event must be one sent to the viewport.
    return mouse->button() == Qt::LeftButton && mouse->modifiers() == Qt::NoModifier
        && !view->indexAt(mouse->position().toPoint()).isValid();
}

} // namespace itemviews
