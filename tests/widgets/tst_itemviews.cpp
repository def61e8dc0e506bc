/*
 * Builds small models and views, drives them with selection calls, synthetic events and grabbed
 * images, and compares the outcome with rows, sizes and colours worked out beforehand. The helpers
 * at the top open protected members of the views, supply a name check for the editor and compare
 * pixels. A slot with a _data twin runs once for each row of that twin's table and fetches the
 * columns by name. Models and views are locals of a slot, so they do not carry over; the beep
 * replaced in initTestCase() does. Slots that read geometry or painting first show the widget and
 * wait for exposure.
 */
#include "itemmodelfixture.h"
#include "widgets/kvalidator.h"
#include "widgets/kviewdelegate.h"
#include "widgets/wdialog.h"
#include "widgets/werror.h"
#include "widgets/wheaderview.h"
#include "widgets/wlistview.h"
#include "widgets/wtreeview.h"
#include "widgets/wview.h"
#include "spin.h"

#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QtTest>

namespace {
using TNode = ItemModelFixture::TNode;

// The toolkit's cursor moves, whose names the views keep to themselves.
enum ECursor {
    // The order has to be the toolkit's, because the table in moveCursor_data() holds these as
    // plain ints and moveCursor() casts them to CursorAction.
    MoveUp,
    MoveDown,
    MoveLeft,
    MoveRight,
    MoveHome,
    MoveEnd,
    MovePageUp,
    MovePageDown,
    MoveNext,
    MovePrevious
};

// The views with their protected moves and drags reachable.
class TestListView : public WListView
{
    // Inside the class the unqualified names are the ones inherited from the view, so this
    // compares the two enums: MoveEnd must be 5 and MovePrevious 9 in both. A name added or
    // dropped before them stops the build instead of testing the wrong move.
    static_assert(int(MovePrevious) == int(ECursor::MovePrevious) && int(MoveEnd) == int(ECursor::MoveEnd));

public:
    using WListView::CursorAction;
    using WListView::moveCursor;
    // The view's state() is protected, so the editing state is handed out as a bool. It tells
    // whether a refused name has left the editor open.
    bool isEditing() const { return state() == EditingState; }
    using WListView::startDrag;
};

// Opens setSelection(), so that a band can be given as a rectangle without simulating a mouse
// drag, and startDrag(), which otherwise needs a pressed and moved mouse.
class TestTreeView : public WTreeView
{
public:
    using WTreeView::setSelection;
    using WTreeView::startDrag;
};

// A name check as the users' and folders' validators make one: "taken" is refused when
// committed, digits are refused as they are typed.
class TestValidator : public KValidator
{
public:
    // The pattern takes letters and spaces, and also no text at all; a single digit makes it fail.
    // The parent must be the line edit being checked, since invalidText() reads the text from it.
    explicit TestValidator(QObject *parent)
        : KValidator(QRegularExpression(QStringLiteral("[A-Za-z ]*")), parent)
    { }
    // Gives the reason for a refusal. An Invalid state comes from the pattern, as for "7"; in
    // other states the text itself is looked at, so "taken" gets a message although it fits the
    // pattern, and "Summer" gets an empty string, meaning no objection.
    QString invalidText(QValidator::State state) const override
    {
        if (state == Invalid)
            return QStringLiteral("Letters only");
        // With a parent that is not a line edit the cast gives null and no name is objected to.
        auto *edit = qobject_cast<QLineEdit *>(parent());
        return edit && edit->text() == QLatin1String("taken") ? QStringLiteral("That name is taken") : QString();
    }
};

// The base delegate with its editor's validator replaced, so that the tests choose which names are
// refused while the rest of the editing stays the base's.
class TestDelegate : public KViewDelegate
{
public:
    using KViewDelegate::KViewDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The base makes the editor first, and the validator is set afterwards so that it replaces
        // one the base may have set.
        QWidget *editor = KViewDelegate::createEditor(parent, option, index);
        // A null editor or one that is not a line edit fails the cast and is returned as it came.
        if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
            // Parented to the edit for two reasons: setValidator() does not take ownership, so the
            // parent is what deletes it, and invalidText() finds the edit through parent().
            auto *validator = new TestValidator(edit);
            // Without this connection a refusal by the replaced validator would not reach the
            // delegate's nameInvalid.
            connect(validator, &KValidator::invalid, this, &KViewDelegate::nameInvalid);
            edit->setValidator(validator);
        }
        return editor;
    }
};

// Names count from zero, so a name's number is also its row: rowNames(3) gives row0, row1, row2. A
// count of zero gives an empty list.
QStringList rowNames(int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral("row%1").arg(i);
    return names;
}

// Compares channel by channel with the tolerance included, and ignores alpha. With the default of
// 6, a red of 244 passes for 249 (5 apart), while 242 does not (7 apart).
bool near(QRgb pixel, const QColor &expected, int tolerance = 6)
{
    return qAbs(qRed(pixel) - expected.red()) <= tolerance && qAbs(qGreen(pixel) - expected.green()) <= tolerance
        && qAbs(qBlue(pixel) - expected.blue()) <= tolerance;
}

// Formats a pixel for failure messages, leaving out alpha just as near() does.
QString describe(QRgb pixel)
{
    return QStringLiteral("(%1,%2,%3)").arg(qRed(pixel)).arg(qGreen(pixel)).arg(qBlue(pixel));
}

// A macro and not a function, because QVERIFY2 leaves the enclosing function on failure and so has
// to stand in the test slot itself. The pixel and colour expressions appear twice in it, so they
// must not have side effects.
#define QVERIFY_NEAR_TOL(pixel, colour, tolerance)                                                                     \
    QVERIFY2(near(pixel, colour, tolerance),                                                                           \
             qPrintable(describe(pixel) + QStringLiteral(" instead of ") + describe((colour).rgb())))
#define QVERIFY_NEAR(pixel, colour) QVERIFY_NEAR_TOL(pixel, colour, 6)

// Searches the whole window from its top-level widget down, so the balloon is found wherever it is
// parented there. Gives null when there is none and just one of them when there are several, so
// delete an old balloon before looking for a new one.
WError *balloonOf(QWidget *widget)
{
    return widget->window()->findChild<WError *>();
}
// One row, "Holiday", its name in the editor of the test delegate.
struct EditedRow
{
    // The view takes ownership of neither model nor delegate, so they are kept beside it here and
    // last as long as the test's EditedRow.
    ItemModelFixture model;
    TestListView view;
    TestDelegate delegate;
    // Null until start() has run. It belongs to the view's viewport and goes away when editing
    // ends, so do not use it long after a commit.
    QLineEdit *editor = nullptr;

    // Shows the view and opens the editor on the row. False means that the window was not exposed
    // in time or that no line edit appeared, and callers check it before touching the editor.
    bool start()
    {
        model.addRow(QStringLiteral("Holiday"));
        // Set before edit() is called, since the view asks its delegate of that moment for the
        // editor.
        view.setItemDelegate(&delegate);
        view.setModel(&model);
        view.resize(300, 200);
        view.show();
        if (!QTest::qWaitForWindowExposed(&view))
            return false;
        view.edit(model.index(0, 0));
        // Editors are created as children of the viewport, not of the view itself, and this one is
        // the only line edit there.
        editor = view.viewport()->findChild<QLineEdit *>();
        return editor;
    }
};

} // namespace

// The program's list, tree and header views and the base delegate, offscreen over the
// item model fixture: keyboard moves, clicks on empty space, collapsing, dragging, drops
// refused, the name editor and its balloon, and the header's painted looks.
class tst_ItemViews : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void moveCursor_data();
    void moveCursor();
    void clickOnEmptySpace_data();
    void clickOnEmptySpace();
    void wheelScrollsSidewaysInListMode();
    void collapsingDeselectsDescendants();
    void rubberBandSelectsRowsItCrosses();
    void dragCarriesOnlyDragEnabledRows_data();
    void dragCarriesOnlyDragEnabledRows();
    void refusedDataIsNotAcceptedOnEntering_data();
    void refusedDataIsNotAcceptedOnEntering();
    void iconItemSize_data();
    void iconItemSize();
    void iconEditorUnderTheIcon_data();
    void iconEditorUnderTheIcon();
    void refusedNameKeepsEditorOpen();
    void refusedKeystrokeShowsBalloon();
    void dragPicture();
    void headerSortedSection();
    void headerHoverAndPressed();
    void columnSeparators();
    void hoverFollowsContentUnderStillPointer_data();
    void hoverFollowsContentUnderStillPointer();
};

void tst_ItemViews::initTestCase()
{
    // An empty function takes the place of the beep, so that refused names make no sound. The
    // setting is static and holds for the slots that follow, as initTestCase() runs before them.
    KValidator::setBeep([] {});
}

void tst_ItemViews::moveCursor_data()
{
    // The column "to" is the expected row, or -1 when the move should give an invalid index.
    QTest::addColumn<bool>("iconMode");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("to");
    // Icon modes: lines of three, 0-2, 3-5, 6-8, 9; row 7 cannot be selected.
    QTest::newRow("icons: right leaves the line") << true << 2 << int(MoveRight) << 3;
    QTest::newRow("icons: left goes back a line") << true << 3 << int(MoveLeft) << 2;
    // One to the right of 6 is row 7, which cannot be selected, so the move goes on to 8.
    QTest::newRow("icons: right skips unselectable") << true << 6 << int(MoveRight) << 8;
    QTest::newRow("icons: down") << true << 1 << int(MoveDown) << 4;
    // A line down from 8 would be 8 + 3 = 11, past the last row, so the move is expected to stop
    // at 9.
    QTest::newRow("icons: down on last line ends") << true << 8 << int(MoveDown) << 9;
    QTest::newRow("icons: up") << true << 4 << int(MoveUp) << 1;
    QTest::newRow("icons: home") << true << 5 << int(MoveHome) << 0;
    QTest::newRow("icons: end") << true << 5 << int(MoveEnd) << 9;
    QTest::newRow("icons: next") << true << 6 << int(MoveNext) << 8;
    QTest::newRow("icons: previous") << true << 8 << int(MovePrevious) << 6;
    QTest::newRow("icons: right at the end stays") << true << 9 << int(MoveRight) << -1;
    // List mode: columns of four, 0-3, 4-7, 8-9.
    QTest::newRow("list: down leaves the column") << false << 3 << int(MoveDown) << 4;
    QTest::newRow("list: up goes back a column") << false << 4 << int(MoveUp) << 3;
    // Row 7 is skipped again, and with it the end of the second column: 8 is the first row of the
    // third.
    QTest::newRow("list: down skips unselectable") << false << 6 << int(MoveDown) << 8;
    QTest::newRow("list: right") << false << 1 << int(MoveRight) << 5;
    // A column to the right of 8 would be 8 + 4 = 12, which does not exist, so the last row is
    // expected.
    QTest::newRow("list: right in last column ends") << false << 8 << int(MoveRight) << 9;
    QTest::newRow("list: left") << false << 5 << int(MoveLeft) << 1;
    // A page is one column here: 5 - 4 = 1. From row 2 in the next line the same step would give
    // -2, so row 0 is expected.
    QTest::newRow("list: page up is left") << false << 5 << int(MovePageUp) << 1;
    QTest::newRow("list: page up in first column is home") << false << 2 << int(MovePageUp) << 0;
    QTest::newRow("list: page down is right") << false << 2 << int(MovePageDown) << 6;
    QTest::newRow("list: home") << false << 6 << int(MoveHome) << 0;
    QTest::newRow("list: end") << false << 2 << int(MoveEnd) << 9;
}

// Lays ten rows out in the lines the table assumes, proves that layout, and then asks the view
// where one move from the given row would lead.
void tst_ItemViews::moveCursor()
{
    QFETCH(bool, iconMode);
    QFETCH(int, from);
    QFETCH(int, action);
    QFETCH(int, to);
    ItemModelFixture model;
    for (const QString &name : rowNames(10))
        model.addRow(name, nullptr,
                     name == QLatin1String("row7") ? Qt::ItemIsEnabled : Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    TestListView view;
    view.setUniformItemSizes(true);
    view.setWrapping(true);
    view.setResizeMode(QListView::Adjust);
    view.setMovement(QListView::Static);
    // The fixed cell makes the number of cells in a line depend on the view's size and not on the
    // font: 380 pixels hold three cells of 100 but not four.
    view.setGridSize(QSize(100, 30));
    if (iconMode) {
        view.setViewMode(QListView::IconMode);
        view.setFlow(QListView::LeftToRight);
        view.resize(380, 200);
    } else {
        view.setViewMode(QListView::ListMode);
        view.setFlow(QListView::TopToBottom);
        view.resize(500, 166);
    }
    view.setModel(&model);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // List views put their layout off to a later event; doing it at once makes the rectangles read
    // next final.
    view.doItemsLayout();
    // The layout the table is written for.
    const int perLine = iconMode ? 3 : 4;
    // Guards the table. With three to a line, row 2 shares row 0's top and row 3 does not; with
    // columns of four, row 3 lies below row 0 and row 4 is back at its top. If the style leaves
    // room for another number of cells, the test fails here and not with a puzzling move.
    QCOMPARE(view.visualRect(model.index(perLine - 1, 0)).top() == view.visualRect(model.index(0, 0)).top(), iconMode);
    QCOMPARE(view.visualRect(model.index(perLine, 0)).top() == view.visualRect(model.index(0, 0)).top(), !iconMode);
    // moveCursor() starts from the current index and only returns the target; it is called
    // directly, so no key event is involved.
    view.setCurrentIndex(model.index(from, 0));
    const QModelIndex moved = view.moveCursor(TestListView::CursorAction(action), Qt::NoModifier);
    QCOMPARE(moved.isValid() ? moved.row() : -1, to);
    QVERIFY(!moved.isValid() || moved.column() == 0);
}

void tst_ItemViews::clickOnEmptySpace_data()
{
    // "kept" tells whether the selected row is still selected after the click. Modifiers are
    // stored as ints and cast back on use.
    QTest::addColumn<bool>("tree");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("kept");
    QTest::newRow("list, plain click clears") << false << int(Qt::NoModifier) << false;
    QTest::newRow("list, ctrl-click keeps") << false << int(Qt::ControlModifier) << true;
    QTest::newRow("tree, plain click clears") << true << int(Qt::NoModifier) << false;
    QTest::newRow("tree, ctrl-click keeps") << true << int(Qt::ControlModifier) << true;
}

void tst_ItemViews::clickOnEmptySpace()
{
    QFETCH(bool, tree);
    QFETCH(int, modifiers);
    QFETCH(bool, kept);
    ItemModelFixture model;
    for (const QString &name : rowNames(3))
        model.addRow(name);
    std::unique_ptr<QAbstractItemView> view;
    if (tree)
        view = std::make_unique<WTreeView>();
    else
        view = std::make_unique<WListView>();
    // The modifier matters in this mode: a plain click replaces the selection, while Ctrl adds to
    // it or takes from it.
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setModel(&model);
    view->resize(300, 300);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    // Selected through the selection model, so that the click below is the only mouse input in the
    // test.
    view->selectionModel()->select(model.index(1, 0), QItemSelectionModel::Select);
    // Three rows end far above y = 280 in a view 300 high; the check makes sure that no item is
    // there.
    const QPoint empty(250, 280);
    QVERIFY(!view->indexAt(empty).isValid());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::KeyboardModifiers(modifiers), empty);
    QCOMPARE(view->selectionModel()->isSelected(model.index(1, 0)), kept);
}

void tst_ItemViews::wheelScrollsSidewaysInListMode()
{
    // Two hundred rows wrapped into columns 150 pixels high need far more than the 200 pixels of
    // width, so there is something to scroll sideways.
    ItemModelFixture model;
    for (const QString &name : rowNames(200))
        model.addRow(name);
    WListView view;
    view.setViewMode(QListView::ListMode);
    view.setFlow(QListView::TopToBottom);
    view.setWrapping(true);
    view.setResizeMode(QListView::Adjust);
    view.setModel(&model);
    view.resize(200, 150);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.doItemsLayout();
    QVERIFY(view.horizontalScrollBar()->maximum() > 0);
    const QPoint at(50, 50);
    // A turn of one notch on an ordinary vertical wheel: the angle is -120 in y and 0 in x. The
    // horizontal bar can therefore move only if the view turns the direction round.
    QWheelEvent wheel(at, view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &wheel);
    QVERIFY(view.horizontalScrollBar()->value() > 0);
    QCOMPARE(view.verticalScrollBar()->value(), 0);
}

// Builds a with children a1 and a2, a11 under a1 and a111 under a11, with b beside a, and selects
// the lot. Collapsing must deselect what it hides at any depth, but neither the collapsed row nor
// its neighbours.
void tst_ItemViews::collapsingDeselectsDescendants()
{
    ItemModelFixture model;
    TNode *a = model.addRow(QStringLiteral("a"));
    TNode *b = model.addRow(QStringLiteral("b"));
    TNode *a1 = model.addRow(QStringLiteral("a1"), a);
    TNode *a2 = model.addRow(QStringLiteral("a2"), a);
    TNode *a11 = model.addRow(QStringLiteral("a11"), a1);
    TNode *a111 = model.addRow(QStringLiteral("a111"), a11);
    WTreeView view;
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setModel(&model);
    // Collapsing a row that is not expanded does nothing, so the rows are opened first.
    view.expandAll();
    QItemSelectionModel *selection = view.selectionModel();
    const auto select = [&](TNode *node) {
        selection->select(model.indexOf(node), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    };
    for (TNode *node : {a, b, a1, a2, a11, a111})
        select(node);

    view.collapse(model.indexOf(a11));
    QVERIFY(!selection->isSelected(model.indexOf(a111)));
    QVERIFY(selection->isSelected(model.indexOf(a11)));

    // The row is hidden by now, but the selection model does not mind. Selecting it again makes
    // the next collapse reach three levels down, through a11, which is already collapsed.
    select(a111);
    view.collapse(model.indexOf(a));
    for (TNode *node : {a1, a2, a11, a111}) {
        QVERIFY2(!selection->isSelected(model.indexOf(node)), qPrintable(node->name));
        // Whole rows were selected, so the second column has to be cleared as well as the first.
        QVERIFY(!selection->isSelected(model.indexOf(node, 1)));
    }
    QVERIFY(selection->isSelected(model.indexOf(a)));
    QVERIFY(selection->isSelected(model.indexOf(b)));
}

void tst_ItemViews::rubberBandSelectsRowsItCrosses()
{
    ItemModelFixture model;
    for (const QString &name : rowNames(4))
        model.addRow(name);
    TestTreeView view;
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setModel(&model);
    // A stretched last section would fill the view and lie under the band. Without it the columns
    // end at 80 + 60 = 140, well left of the band's x of 250 to 300.
    view.header()->setStretchLastSection(false);
    view.header()->resizeSection(0, 80);
    view.header()->resizeSection(1, 60);
    view.resize(400, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // A band right of every column, over rows 1 and 2.
    const QRect r1 = view.visualRect(model.index(1, 0));
    const QRect r2 = view.visualRect(model.index(2, 0));
    // From the middle of row 1 to the middle of row 2: it touches both without reaching row 0 or
    // row 3.
    view.setSelection(QRect(QPoint(250, r1.center().y()), QPoint(300, r2.center().y())),
                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const QModelIndexList rows = view.selectionModel()->selectedRows();
    QCOMPARE(rows.size(), 2);
    QVERIFY(view.selectionModel()->isRowSelected(1, QModelIndex()));
    QVERIFY(view.selectionModel()->isRowSelected(2, QModelIndex()));
}

void tst_ItemViews::dragCarriesOnlyDragEnabledRows_data()
{
    // "enabled" holds the letters of the rows that may be dragged, "dragged" the names expected in
    // the drag, and "calls" how often the model is asked for data. Without a draggable row it must
    // not be asked at all.
    QTest::addColumn<bool>("tree");
    QTest::addColumn<QString>("enabled");
    QTest::addColumn<QStringList>("dragged");
    QTest::addColumn<int>("calls");
    QTest::newRow("list, mixed") << false << "ac" << QStringList{"a", "c"} << 1;
    QTest::newRow("list, none") << false << "" << QStringList{} << 0;
    QTest::newRow("tree, mixed") << true << "b" << QStringList{"b"} << 1;
    QTest::newRow("tree, none") << true << "" << QStringList{} << 0;
}

// Selects three rows, of which some may be dragged, starts a drag directly and reads from the
// fixture what the view asked it to pack.
void tst_ItemViews::dragCarriesOnlyDragEnabledRows()
{
    QFETCH(bool, tree);
    QFETCH(QString, enabled);
    QFETCH(QStringList, dragged);
    QFETCH(int, calls);
    ItemModelFixture model;
    for (const QString &name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
        Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
        if (enabled.contains(name))
            flags |= Qt::ItemIsDragEnabled;
        model.addRow(name, nullptr, flags);
    }
    TestListView list;
    TestTreeView treeView;
    QAbstractItemView *view = tree ? static_cast<QAbstractItemView *>(&treeView) : &list;
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setModel(&model);
    view->selectAll();
    // startDrag() is protected in the base class, so it is called on the concrete test views and
    // not through the common pointer.
    if (tree)
        treeView.startDrag(Qt::CopyAction | Qt::MoveAction);
    else
        list.startDrag(Qt::CopyAction | Qt::MoveAction);
    QCOMPARE(model.mMimeDataCalls, calls);
    // Without a call the fixture has recorded no names, so there is nothing to compare.
    if (calls)
        QCOMPARE(model.mDragged, dragged);
    // Nothing leaves the model.
    QCOMPARE(model.rowCount(), 3);
}

void tst_ItemViews::refusedDataIsNotAcceptedOnEntering_data()
{
    QTest::addColumn<bool>("tree");
    QTest::addColumn<bool>("accepts");
    QTest::newRow("list takes") << false << true;
    QTest::newRow("list refuses") << false << false;
    QTest::newRow("tree takes") << true << true;
    QTest::newRow("tree refuses") << true << false;
}

// Sends a drag-enter event straight to the viewport and compares its accepted flag with the
// model's answer. Within one kind of view the two table rows differ in mAcceptDrops alone.
void tst_ItemViews::refusedDataIsNotAcceptedOnEntering()
{
    QFETCH(bool, tree);
    QFETCH(bool, accepts);
    ItemModelFixture model;
    model.addRow(QStringLiteral("a"), nullptr, Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled);
    model.mAcceptDrops = accepts;
    std::unique_ptr<QAbstractItemView> view;
    if (tree)
        view = std::make_unique<WTreeView>();
    else
        view = std::make_unique<WListView>();
    // Dropping is switched on for the view and its viewport, so a refusal can only be the model's
    // doing.
    view->setDragDropMode(QAbstractItemView::DragDrop);
    view->setAcceptDrops(true);
    view->viewport()->setAcceptDrops(true);
    view->setModel(&model);
    view->resize(200, 200);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    QMimeData data;
    // The model's own first type is used, so that the format is not what gets refused. The event
    // keeps just a pointer to the data, which therefore has to outlive it.
    data.setData(model.mimeTypes().first(), "a");
    // At y = 150 the point lies below the single row, over empty space.
    QDragEnterEvent enter(QPoint(100, 150), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &enter);
    QCOMPARE(enter.isAccepted(), accepts);
}

void tst_ItemViews::iconItemSize_data()
{
    QTest::addColumn<QSize>("icon");
    QTest::addColumn<int>("gap");
    QTest::newRow("thumbnails") << QSize(81, 81) << 8;
    QTest::newRow("small icons") << QSize(32, 32) << 2;
}

void tst_ItemViews::iconItemSize()
{
    QFETCH(QSize, icon);
    QFETCH(int, gap);
    ItemModelFixture model;
    model.addRow(QStringLiteral("a"));
    KViewDelegate delegate;
    QStyleOptionViewItem option;
    option.decorationSize = icon;
    option.fontMetrics = QFontMetrics(QApplication::font());
    // Room for two lines of text under the icon. With a line spacing of 16, say, a thumbnail item
    // is 81 + 8 + 32 + 4 = 125 high and a small one 32 + 2 + 32 + 4 = 70; the width is 112 for
    // both.
    const int lines = 2 * option.fontMetrics.lineSpacing();
    QCOMPARE(delegate.sizeHint(option, model.index(0, 0)), QSize(112, icon.height() + gap + lines + 4));
    // Other sizes are the toolkit's.
    option.decorationSize = QSize(16, 16);
    QVERIFY(delegate.sizeHint(option, model.index(0, 0)).height() < 16 + lines + 4);
}

void tst_ItemViews::iconEditorUnderTheIcon_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("short name centred") << "Holiday";
    QTest::newRow("long name starts at the item") << "A very long name for a folder of photographs";
}

void tst_ItemViews::iconEditorUnderTheIcon()
{
    QFETCH(QString, name);
    ItemModelFixture model;
    model.addRow(QStringLiteral("first"));
    // The second row is the one edited. In the icon view it has another item before it, so an
    // editor placed too far left would not be stopped by the view's edge.
    model.addRow(name);
    const QModelIndex index = model.index(1, 0);
    KViewDelegate delegate;
    // The delegate's rule, on a plain line edit: the text's width + 4, centred under the
    // icon, never left of the item.
    QWidget parent;
    parent.resize(800, 400);
    QLineEdit edit(&parent);
    QStyleOptionViewItem option;
    option.rect = QRect(128, 8, 112, 121);
    option.decorationPosition = QStyleOptionViewItem::Top;
    option.decorationSize = KItem::thumbnailSize();
    delegate.updateEditorGeometry(&edit, option, index);
    const int width = edit.fontMetrics().horizontalAdvance(name) + 4;
    QCOMPARE(edit.width(), width);
    // The item's middle is 128 + 56 = 184. An editor 60 wide starts at 184 - 30 = 154; one 300
    // wide would start at 34 and is held at the item's left edge, 128.
    QCOMPARE(edit.x(), qMax(128, 128 + 56 - width / 2));
    // Item top, icon height and the gap of 8 under a thumbnail: 97.
    QCOMPARE(edit.y(), 8 + 81 + 8);
    QCOMPARE(edit.height(), edit.sizeHint().height());

    // In an icon view, where the toolkit's editor then grows with its text.
    WListView view;
    TestDelegate named;
    view.setItemDelegate(&named);
    view.setViewMode(QListView::IconMode);
    view.setIconSize(KItem::thumbnailSize());
    view.setSpacing(8);
    view.setModel(&model);
    view.resize(400, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.edit(index);
    auto *editor = view.viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    const QRect item = view.visualRect(index);
    QVERIFY(editor->x() >= item.left());
    // Centred to within two pixels, or held at the left edge when the name is too long for
    // centring.
    QVERIFY(qAbs(editor->geometry().center().x() - item.center().x()) <= 2 || editor->x() == item.left());
    QCOMPARE(editor->y(), item.top() + 81 + 8);
}

void tst_ItemViews::refusedNameKeepsEditorOpen()
{
    EditedRow row;
    QVERIFY(row.start());
    ItemModelFixture &model = row.model;
    TestListView &view = row.view;
    QLineEdit *editor = row.editor;
    // "taken" fits the pattern, so the text stands in the editor and is refused only when Return
    // tries to commit it.
    editor->setText(QStringLiteral("taken"));
    QTest::keyClick(editor, Qt::Key_Return);
    WError *balloon = balloonOf(editor);
    QVERIFY(balloon);
    QCOMPARE(balloon->title(), QStringLiteral("Invalid name"));
    QCOMPARE(balloon->text(), QStringLiteral("That name is taken"));
    QVERIFY(balloon->isBalloon());
    QVERIFY(view.isEditing());
    // The refused text must not have reached the model.
    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("Holiday"));
    // Otherwise balloonOf() would find this one again after the second name and the check for no
    // balloon would fail.
    delete balloon;

    // A name the check takes is committed by Return.
    editor->setText(QStringLiteral("Summer"));
    // This sends the keypad's Enter, where the refusal above used Return, so both keys are
    // covered.
    QTest::keyClick(editor, Qt::Key_Enter);
    QVERIFY(!balloonOf(editor));
    // The commit may be queued and arrive after the key event, as it does with Qt's own delegate,
    // so the comparison is retried while events run.
    QTRY_COMPARE(model.index(0, 0).data().toString(), QStringLiteral("Summer"));
    QVERIFY(!view.isEditing());
}

void tst_ItemViews::refusedKeystrokeShowsBalloon()
{
    EditedRow row;
    QVERIFY(row.start());
    QLineEdit *editor = row.editor;
    // The digit breaks the pattern at once, so the refusal comes without a commit and the old text
    // has to stay.
    QTest::keyClicks(editor, QStringLiteral("7"));
    WError *balloon = balloonOf(editor);
    QVERIFY(balloon);
    QCOMPARE(balloon->title(), QStringLiteral("Invalid name"));
    QCOMPARE(balloon->text(), QStringLiteral("Letters only"));
    QCOMPARE(balloon->anchor(), editor);
    QCOMPARE(editor->text(), QStringLiteral("Holiday"));
}

void tst_ItemViews::dragPicture()
{
    ItemModelFixture model;
    for (const QString &name : rowNames(3)) {
        TNode *node = model.addRow(name);
        node->thumbnail = QPixmap(81, 81);
        // The rows share one strong red, so any of their thumbnails would give itself away in the
        // combined picture.
        node->thumbnail.fill(QColor(220, 20, 20));
    }
    QWidget widget;
    // With nothing dragged there is no picture, and callers get a null pixmap.
    QVERIFY(WView::dragPixmap({}, &widget).isNull());
    const int height = 81 + widget.fontMetrics().lineSpacing() + 8;

    const QImage one = WView::dragPixmap({model.index(0, 0)}, &widget).toImage();
    // The width of 85 leaves 2 pixels on either side of the 81 wide thumbnail. The height adds a
    // line of text and 8 pixels.
    QCOMPARE(one.size(), QSize(85, height));
    // The thumbnail, centred at the top, shows through at 70 %.
    const QRgb middle = one.pixel(42, 40);
    QVERIFY2(qRed(middle) > qGreen(middle) + 80 && qAlpha(middle) > 150, qPrintable(describe(middle)));
    // The left edge, half-way down, must let something of the background through.
    QCOMPARE(qAlpha(one.pixel(0, height / 2)) < 255, true);

    const QImage three =
        WView::dragPixmap({model.index(0, 0), model.index(1, 0), model.index(2, 0)}, &widget).toImage();
    QCOMPARE(three.size(), QSize(85, height));
    // The users picture instead of any row's thumbnail.
    const QRgb figure = three.pixel(42, 40);
    QVERIFY2(!(qRed(figure) > qGreen(figure) + 80 && qRed(figure) > 200), qPrintable(describe(figure)));
}

void tst_ItemViews::headerSortedSection()
{
    ItemModelFixture model;
    WHeaderView header(Qt::Horizontal);
    header.setModel(&model);
    header.setSectionsClickable(true);
    header.setSortIndicatorShown(true);
    header.setStretchLastSection(false);
    header.resizeSection(0, 100);
    header.resizeSection(1, 100);
    // Section 1 covers x = 100 to 199 and is the sorted one; section 0, from 0 to 99, stays plain
    // for comparison.
    header.setSortIndicator(1, Qt::AscendingOrder);
    header.resize(200, header.sizeHint().height());
    QCOMPARE(header.sizeHint().height(), 24);
    header.show();
    QVERIFY(QTest::qWaitForWindowExposed(&header));
    // The pointer offscreen rests on the header's corner: away with it.
    QHoverEvent leave(QEvent::HoverLeave, QPoint(-1, -1), QPoint(-1, -1), QPoint(0, 0));
    QApplication::sendEvent(&header, &leave);
    // A hovered section is painted in other colours, so the samples below hold only without one.
    QCOMPARE(header.hoveredSection(), -1);
    const QImage image = header.grab().toImage();

    const QColor yellow(254, 250, 216), orange(244, 190, 144), grey(230, 230, 230);
    // The sorted section is sampled inside, on its bottom line and on its left and right edges;
    // then the plain one on both edges and inside. The points keep clear of the arrow at the top.
    QVERIFY_NEAR(image.pixel(185, 18), yellow);
    QVERIFY_NEAR(image.pixel(150, 23), orange);
    QVERIFY_NEAR(image.pixel(100, 12), orange);
    QVERIFY_NEAR(image.pixel(199, 12), orange);
    QVERIFY_NEAR(image.pixel(0, 12), grey);
    QVERIFY_NEAR(image.pixel(99, 12), grey);
    QVERIFY_NEAR(image.pixel(85, 18), QColor(249, 249, 249));

    // The ascending arrow: its wide line at y = 4, six pixels, its point at y = 1.
    const QColor wide(137, 139, 141), tip(77, 79, 81);
    // Counts pixels of one colour across the sorted section in one line of the image. The
    // tolerance of 2 keeps blended pixels from counting. It reads the ascending image, so the
    // descending one is counted apart below.
    const auto countAt = [&](int y, const QColor &colour) {
        int n = 0;
        for (int x = 100; x < 200; ++x)
            n += near(image.pixel(x, y), colour, 2) ? 1 : 0;
        return n;
    };
    QCOMPARE(countAt(4, wide), 6);
    QCOMPARE(countAt(1, tip), 1);
    QCOMPARE(countAt(1, wide), 0);

    header.setSortIndicator(1, Qt::DescendingOrder);
    const QImage down = header.grab().toImage();
    // Descending turns the arrow over: the wide line of six pixels is now at y = 1, where the
    // ascending one had its point.
    int wideAtOne = 0;
    for (int x = 100; x < 200; ++x)
        wideAtOne += near(down.pixel(x, 1), wide, 2) ? 1 : 0;
    QCOMPARE(wideAtOne, 6);
}

// Takes one header through hover, press, a move with the button up and leaving, in that order,
// checking after each step the section it reports and, at most steps, its painting.
void tst_ItemViews::headerHoverAndPressed()
{
    ItemModelFixture model;
    WHeaderView header(Qt::Horizontal);
    header.setModel(&model);
    header.setSectionsClickable(true);
    header.setStretchLastSection(false);
    header.resizeSection(0, 100);
    header.resizeSection(1, 100);
    header.resize(200, 24);
    header.show();
    QVERIFY(QTest::qWaitForWindowExposed(&header));
    QHoverEvent away(QEvent::HoverLeave, QPoint(-1, -1), QPoint(-1, -1), QPoint(0, 0));
    QApplication::sendEvent(&header, &away);

    const QPoint inFirst(50, 12);
    QHoverEvent enter(QEvent::HoverEnter, inFirst, header.mapToGlobal(inFirst), QPoint(-1, -1));
    QApplication::sendEvent(&header, &enter);
    QCOMPARE(header.hoveredSection(), 0);
    QImage image = header.grab().toImage();
    // The fill is a gradient, so it is sampled near the top and near the bottom, with a little
    // more tolerance. At x = 0 the edge turns orange too, while section 1 stays plain.
    QVERIFY_NEAR_TOL(image.pixel(80, 1), QColor(254, 250, 197), 8);
    QVERIFY_NEAR_TOL(image.pixel(80, 21), QColor(255, 246, 152), 8);
    QVERIFY_NEAR(image.pixel(0, 12), QColor(244, 190, 144));
    QVERIFY_NEAR(image.pixel(150, 12), QColor(249, 249, 249));

    QTest::mousePress(header.viewport(), Qt::LeftButton, Qt::NoModifier, inFirst);
    QCOMPARE(header.pressedSection(), 0);
    image = header.grab().toImage();
    // Pressed is a deeper version of the hover colours at the same points.
    QVERIFY_NEAR_TOL(image.pixel(80, 1), QColor(254, 250, 157), 8);
    QVERIFY_NEAR_TOL(image.pixel(80, 21), QColor(255, 229, 92), 8);
    QVERIFY_NEAR(image.pixel(0, 12), QColor(244, 159, 88));

    // Moving on with no button held clears the pressed look.
    const QPoint inSecond(150, 12);
    // Stands for a button let go where the header did not see it: no release event is sent, and
    // the move reports no buttons.
    QMouseEvent move(QEvent::MouseMove, inSecond, header.viewport()->mapToGlobal(inSecond), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(header.viewport(), &move);
    QCOMPARE(header.pressedSection(), -1);
    QHoverEvent moveHover(QEvent::HoverMove, inSecond, header.mapToGlobal(inSecond), inFirst);
    QApplication::sendEvent(&header, &moveHover);
    QCOMPARE(header.hoveredSection(), 1);
    QHoverEvent leave(QEvent::HoverLeave, QPoint(-1, -1), QPoint(-1, -1), inSecond);
    QApplication::sendEvent(&header, &leave);
    QCOMPARE(header.hoveredSection(), -1);
    image = header.grab().toImage();
    QVERIFY_NEAR(image.pixel(80, 1), QColor(249, 249, 249));
}

void tst_ItemViews::columnSeparators()
{
    ItemModelFixture model;
    model.addRow(QStringLiteral("a"));
    WTreeView view;
    view.setModel(&model);
    // Keeps the second column's end at 120 + 80 = 200, which leaves bare background on its right.
    view.header()->setStretchLastSection(false);
    view.header()->resizeSection(0, 120);
    view.header()->resizeSection(1, 80);
    view.resize(300, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QImage image = view.viewport()->grab().toImage();
    // Close to the bottom, far below the single row, so the separators are seen to run on over the
    // empty part of the view.
    const int y = image.height() - 5;
    const QRgb background = image.pixel(60, y);
    // A separator takes the last pixel of its column: 119 for the first, 199 for the second. Black
    // on white, a twentieth would change a channel by about 13, within the 20 allowed below.
    const QRgb line = image.pixel(119, y);
    QVERIFY2(line != background, qPrintable(describe(line) + describe(background)));
    // Faint: a twentieth of the pen over the background.
    QVERIFY2(qAbs(qRed(line) - qRed(background)) <= 20, qPrintable(describe(line) + describe(background)));
    QVERIFY(image.pixel(199, y) != background);
    QCOMPARE(image.pixel(250, y), background);
}

void tst_ItemViews::hoverFollowsContentUnderStillPointer_data()
{
    QTest::addColumn<bool>("tree");
    QTest::addColumn<QString>("change");
    // Makes six rows, each kind of view with each change, named like "tree, scroll".
    for (bool tree : {false, true}) {
        for (const char *change : {"scroll", "insert", "remove"})
            QTest::addRow("%s, %s", tree ? "tree" : "list", change) << tree << QString::fromLatin1(change);
    }
}

void tst_ItemViews::hoverFollowsContentUnderStillPointer()
{
    QFETCH(bool, tree);
    QFETCH(QString, change);
    ItemModelFixture model;
    for (const QString &name : rowNames(60))
        model.addRow(name);
    std::unique_ptr<QAbstractItemView> view;
    if (tree)
        view = std::make_unique<WTreeView>();
    else
        view = std::make_unique<WListView>();
    view->setModel(&model);
    view->resize(200, 150);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    // Without this attribute Qt sends the viewport no hover events, and the watch below would wait
    // in vain.
    QVERIFY(view->viewport()->testAttribute(Qt::WA_Hover));
    const QPoint still(60, 40);
    QCursor::setPos(view->viewport()->mapToGlobal(still));
    // Lets the hover events caused by placing the pointer arrive before the watch is installed, so
    // that they are not taken for the view's answer to the change.
    QCoreApplication::processEvents();

    QList<QPoint> moves;
    // Records hover moves on their way to the viewport. It returns false, so the view still gets
    // them. A local class cannot have Q_OBJECT, and overriding eventFilter() does not need it.
    struct Watch : QObject
    {
        QList<QPoint> *moves;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::HoverMove)
                moves->append(static_cast<QHoverEvent *>(event)->position().toPoint());
            return false;
        }
    } watch;
    watch.moves = &moves;
    view->viewport()->installEventFilter(&watch);
    // The three changes shift rows or alter their number without any mouse input, so a hover move
    // afterwards must come from the view.
    if (change == QLatin1String("scroll"))
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + 3);
    else if (change == QLatin1String("insert"))
        model.addRow(QStringLiteral("new"));
    else
        model.removeLastRow();
    // The hover move may be sent from the event loop after the change, so the check is retried.
    QTRY_VERIFY(!moves.isEmpty());
    // At the pointer, which has not moved.
    QCOMPARE(moves.last(), still);
}

// Makes the application object that widgets need and runs the slots. The moc output is included
// below because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(tst_ItemViews)
#include "tst_itemviews.moc"
