#pragma once
#include <QAbstractItemView>
#include <QModelIndexList>

class QDragEnterEvent;
class QPainter;
class QStyleOptionViewItem;

// What the list and tree views share.
namespace itemviews {

// Lets the hover highlight follow the item now under a still pointer.
void postHoverMove(QWidget *viewport);
// Keeps an accepted drag only when the model would take its data.
void checkDragEnter(QAbstractItemView *view, QDragEnterEvent *event);
// Drags the drag-enabled rows among the selected ones with the browser's drag picture.
void startDrag(QAbstractItemView *view, const QModelIndexList &selected, Qt::DropActions supportedActions);
// AutoRaise while something is dragged over the view, HasFocus while it has the focus.
void addViewStates(const QAbstractItemView *view, bool dragging, QStyleOptionViewItem *option);
// Whether a press clears the selection: the left button alone, on no item.
bool isPressOnEmptySpace(const QAbstractItemView *view, QEvent *event);

} // namespace itemviews
