/*
 * Fills the gallery with pictures of the header, list and tree views and of the pixmap shown under
 * a drag. Builders make a widget over a small standard model filled from one fixed table, and the
 * model is a child of that widget, so both go together. Where a picture needs the mouse, the entry
 * carries a second function that receives the built widget and sends it made-up hover, press or
 * drag events. Those functions find their target by position, so they depend on the sizes and row
 * counts chosen in the builders.
 */
#include "kgallery.h"

#include "core/kitemroles.h"
#include "widgets/kviewdelegate.h"
#include "widgets/wheaderview.h"
#include "widgets/wlistview.h"
#include "widgets/wtreeview.h"
#include "widgets/wview.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QHBoxLayout>
#include <QHoverEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {
// Plain pointers to string literals, so nothing is owned or freed. The picture field is the last
// part of a resource path under :/avatars/, not a full path.
struct TRow
{
    const char *name;
    const char *picture;
    const char *size;
    const char *when;
};

// Row numbers used further down refer to this order until a model is sorted. Rows 0, 3 and 6 are
// the ones that get children in the tree.
const TRow rows[] = {
    {"Alice", "femaleuser", "2.1 GB", "Today"},          {"Bob", "maleuser", "640 MB", "Yesterday"},
    {"Holidays 2026", "group", "12.4 GB", "2 days ago"}, {"Carol", "femaleuser", "80 KB", "Last week"},
    {"Dave", "maleuser", "1.2 GB", "Last month"},        {"Friends", "group", "5 MB", "Last month"},
    {"Eve", "femaleuser", "300 MB", "Last year"},        {"Frank", "maleuser", "17 GB", "Last year"},
};

// Rows as the browser's models give them: name, picture, size and date columns.
QStandardItemModel *makeModel(QObject *parent, int count, bool children = false)
{
    // Three columns, not four: the picture has none of its own and travels with the name cell.
    auto *model = new QStandardItemModel(0, 3, parent);
    model->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Modified")});
    for (int i = 0; i < count; ++i) {
        // The table repeats when more rows are asked for than it has: with 24 rows, row 9 takes
        // entry 9 % 8 = 1, Bob again.
        const TRow &row = rows[i % int(std::size(rows))];
        const QPixmap picture(QStringLiteral(":/avatars/") + QLatin1String(row.picture));
        auto *name = new QStandardItem(QIcon(picture), QString::fromLatin1(row.name));
        // The same pixmap is kept twice, as the icon of the cell and under ThumbnailRole, so it is
        // found by whichever role is asked for.
        name->setData(picture, ThumbnailRole);
        QList<QStandardItem *> cells{name, new QStandardItem(QString::fromLatin1(row.size)),
                                     new QStandardItem(QString::fromLatin1(row.when))};
        // With eight rows this gives Alice, Carol and Eve two children each, of 40 MB and 80 MB;
        // the rows between stay without children.
        if (children && i % 3 == 0) {
            for (int c = 0; c < 2; ++c)
                name->appendRow({new QStandardItem(QStringLiteral("Folder %1").arg(c + 1)),
                                 new QStandardItem(QStringLiteral("%1 MB").arg(40 * (c + 1))),
                                 new QStandardItem(QStringLiteral("Today"))});
        }
        model->appendRow(cells);
    }
    return model;
}

// Shows a header alone, without a view around it. The model has no rows because the header takes
// its sections from the columns and their labels. The first two sections end at x = 160 and x =
// 250, and the hover and press positions used by the entries count on that.
QWidget *headerPicture()
{
    auto *panel = new QWidget;
    panel->resize(360, 24);
    auto *model = makeModel(panel, 0);
    auto *header = new WHeaderView(Qt::Horizontal, panel);
    header->setObjectName(QStringLiteral("header"));
    // The model goes in before the sizes are set: without it there are no sections, and
    // resizeSection would have nothing to act on.
    header->setModel(model);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(1, Qt::AscendingOrder);
    header->resizeSection(0, 160);
    header->resizeSection(1, 90);
    header->setGeometry(0, 0, 360, header->sizeHint().height());
    return panel;
}

// Puts the header in a known hover state. A leave is sent first in every case, which clears what
// the real mouse may have caused; an enter follows only when x is zero or more, so -1 means no
// hover at all. The height of 12 is the middle of the 24 pixel panel.
void hoverHeader(QWidget *panel, int x)
{
    auto *header = panel->findChild<WHeaderView *>();
    const QPoint at(x, 12);
    QHoverEvent leave(QEvent::HoverLeave, QPoint(-1, -1), QPoint(-1, -1), QPoint(0, 0));
    QApplication::sendEvent(header, &leave);
    if (x >= 0) {
        QHoverEvent enter(QEvent::HoverEnter, at, header->mapToGlobal(at), QPoint(-1, -1));
        QApplication::sendEvent(header, &enter);
    }
}

// A drag of the first row held over a later row: the view's drop highlight.
void holdDragOver(QAbstractItemView *view, int row)
{
    auto *model = view->model();
    // The layout is forced now because views put it off until they need it, and visualRect below
    // must give the final place of the row.
    view->doItemsLayout();
    const QPoint at = view->visualRect(model->index(row, 0)).center();
    // The real cursor is moved to the spot the events name, so code that asks for either gets the
    // same answer.
    QCursor::setPos(view->viewport()->mapToGlobal(at));
    QMimeData *data = model->mimeData({model->index(0, 0)});
    // The caller owns what mimeData returns. As a child of the view it outlives these events and
    // is freed with the view.
    data->setParent(view);
    // The enter has to come before the move, since Qt hands a move to the widget that accepted the
    // enter. No leave or drop is sent afterwards, so the view stays as it is during a drag.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    view->viewport()->update();
}

// Builds the list in one of its two looks, large icons or small rows running in columns. The order
// matters: mode first, then drag and drop, then the model, then the selection.
QWidget *listPicture(bool icons)
{
    auto *list = new WListView;
    // The base delegate paints with the toolkit, which takes the view's focus state, given
    // to every item for the program's delegates, as a focus frame on each: no focus here.
    list->setFocusPolicy(Qt::NoFocus);
    // Eight icons are the table once; 24 rows are the table three times over, enough to have the
    // row 9 that the drag is held on.
    auto *model = makeModel(list, icons ? 8 : 24);
    list->setItemDelegate(new KViewDelegate(list));
    list->setFrameStyle(0);
    list->setResizeMode(QListView::Adjust);
    list->setWrapping(true);
    if (icons) {
        list->setViewMode(QListView::IconMode);
        list->setMovement(QListView::Static);
        list->setWordWrap(true);
        list->setUniformItemSizes(true);
        list->setIconSize(QSize(81, 81));
        list->setSpacing(8);
        list->resize(540, 300);
    } else {
        list->setViewMode(QListView::ListMode);
        list->setFlow(QListView::TopToBottom);
        list->setIconSize(QSize(16, 16));
        list->setSelectionRectVisible(true);
        list->resize(460, 150);
    }
    // After the mode: a static movement turns dragging and drops off.
    list->setDragDropMode(QAbstractItemView::DragDrop);
    list->setAcceptDrops(true);
    // Drag events are sent to the viewport, and Qt passes them only to widgets that accept drops,
    // so the viewport needs the flag as well as the list.
    list->viewport()->setAcceptDrops(true);
    list->setModel(model);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The selection model exists only once a model is set. Row 0 is chosen because it is the row
    // holdDragOver pretends to drag.
    list->selectionModel()->select(model->index(0, 0), QItemSelectionModel::Select);
    return list;
}

// Builds the details view with one row open and another selected. Its header must be in place
// before the model and the section sizes, as replacing it later would lose them.
QWidget *treePicture()
{
    auto *tree = new WTreeView;
    tree->setFocusPolicy(Qt::NoFocus);
    auto *model = makeModel(tree, 8, true);
    tree->setHeader(new WHeaderView(Qt::Horizontal, tree));
    tree->setItemDelegate(new KViewDelegate(tree));
    tree->setFrameStyle(0);
    tree->setIconSize(QSize(16, 16));
    tree->setModel(model);
    tree->setSortingEnabled(true);
    tree->header()->setSortIndicatorShown(true);
    // Sorting is on by now, so this also reorders the model: Alice, Bob, Carol, Dave, Eve, Frank,
    // Friends, Holidays 2026.
    tree->header()->setSortIndicator(0, Qt::AscendingOrder);
    tree->header()->resizeSection(0, 200);
    tree->header()->resizeSection(1, 90);
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Taken after the sort, row 0 is Alice, who has children to show, and row 1 below is Bob. A
    // change to the names in the table can move a row without children here.
    tree->expand(model->index(0, 0));
    tree->selectionModel()->select(model->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    tree->resize(420, 260);
    return tree;
}

QWidget *dragPictures()
{
    auto *panel = new QWidget;
    panel->setAutoFillBackground(true);
    // A fixed grey, so the background does not follow the colours of the system the gallery runs
    // on.
    panel->setPalette(QColor(236, 236, 236));
    auto *model = makeModel(panel, 3);
    auto *layout = new QHBoxLayout(panel);
    // One label for a drag of a single item and one for a drag of three. The indexes reach row 2,
    // so the model above needs at least three rows.
    for (const QModelIndexList &indexes :
         {QModelIndexList{model->index(2, 0)},
          QModelIndexList{model->index(0, 0), model->index(1, 0), model->index(2, 0)}}) {
        auto *label = new QLabel(panel);
        label->setPixmap(WView::dragPixmap(indexes, panel));
        layout->addWidget(label);
    }
    return panel;
}
} // namespace

void addViewPictures(KGallery &gallery)
{
    // With -1 only the leave is sent, which keeps a mouse resting over the window from spoiling
    // the plain picture.
    gallery.add(QStringLiteral("wheaderview-sorted"), headerPicture, 100,
                [](QWidget *panel) { hoverHeader(panel, -1); });
    gallery.add(QStringLiteral("wheaderview-hovered"), headerPicture, 100,
                [](QWidget *panel) { hoverHeader(panel, 60); });
    // The position 300 lies beyond the first two sections, away from the sorted one. The hover
    // comes first as with a real mouse, and no release follows, so the button stays down for the
    // picture.
    gallery.add(QStringLiteral("wheaderview-pressed"), headerPicture, 100, [](QWidget *panel) {
        hoverHeader(panel, 300);
        auto *header = panel->findChild<WHeaderView *>();
        const QPoint at(300, 12);
        QMouseEvent press(QEvent::MouseButtonPress, at, header->viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(header->viewport(), &press);
    });
    // The cast is unchecked and holds because listPicture returns a list view; a builder and its
    // second function have to be changed together. Row 2 is a group, Holidays 2026.
    gallery.add(
        QStringLiteral("wlistview-icons-drop"), [] { return listPicture(true); }, 200,
        [](QWidget *list) { holdDragOver(static_cast<QAbstractItemView *>(list), 2); });
    gallery.add(
        QStringLiteral("wlistview-list-drop"), [] { return listPicture(false); }, 200,
        [](QWidget *list) { holdDragOver(static_cast<QAbstractItemView *>(list), 9); });
    gallery.add(QStringLiteral("wtreeview-details"), treePicture, 200);
    gallery.add(QStringLiteral("wview-dragpixmap"), dragPictures, 100);
}
