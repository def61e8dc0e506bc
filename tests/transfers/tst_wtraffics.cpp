/*
 * Drives a transfers page over a test network with one contact and checks its filter, sorting,
 * actions, menus, tool tips and column widths. Where a case needs transfers, push() puts them into
 * the network's traffic object before the page is built, and shown() turns an item into the view's
 * index. The network's settings are shared by the pages of one case, so what one page saves the
 * next one reads. They also have to be written before a page is constructed, since it takes its
 * saved filter and header then.
 */
#include "core/kactionlist.h"
#include "network/knetwork.h"
#include "testapp.h"
#include "testtrafficitem.h"
#include "testmainservices.h"
#include "transfers/knetworktraffic.h"
#include "transfers/ktrafficitem.h"
#include "transfers/ktrafficitemmodel.h"
#include "transfers/ktrafficitemproxymodel.h"
#include "transfers/ui/ktrafficitemdelegate.h"
#include "transfers/ui/wtraffics.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "usersfixture.h"
#include "widgets/wtoolbar.h"
#include "widgets/wtreeview.h"

#include <QAction>
#include <QActionGroup>
#include <QHeaderView>
#include <QMenu>
#include <QSettings>
#include <QTextDocument>
#include <QtTest>

#include <memory>

namespace {

using TestTraffic::kBob;
using TestTraffic::kMe;

using TestTraffic::Item;

// Separators are left out, so an expected list names the entries in order and says nothing about
// how they are grouped.
QStringList menuTexts(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *action : menu->actions()) {
        if (!action->isSeparator())
            texts << action->text();
    }
    return texts;
}

} // namespace

// The transfers page: its saved filter and header, the filter button, a large selection
// that stops the tree from moving, the program-wide actions only while shown, and the
// menu of an empty spot.
class TestWTraffics : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestApp::useProgramSettings(); }
    void init();
    void cleanup();
    void savedFilterIsApplied_data();
    void savedFilterIsApplied();
    void nothingSaved();
    void displayButtonCyclesTheFilters();
    void largeSelectionStopsSorting();
    void selectionActionsFollowTheSelection();
    void programActionsOnlyWhileShown();
    void emptySpotMenu();
    void toolTipsArePlainText_data();
    void toolTipsArePlainText();
    void textColumnsGrowToTheirTexts_data();
    void textColumnsGrowToTheirTexts();

private:
    KNetworkTraffic *traffic() const { return mFix->network()->traffic(); }
    // Null if the contact is missing or is not a KUserAccepted; the lookup relies on init() having
    // fed kBob to the network.
    KUserAccepted *bob() const { return qobject_cast<KUserAccepted *>(mFix->network()->users()->userById(2)); }
    Item *push(const QString &name, qint64 size = 1000);
    // Gives the row's present place in the proxy. A plain QModelIndex goes stale when the proxy
    // sorts again, so the cases call this anew for each use. An item that the filter hides gives
    // an invalid index.
    QModelIndex shown(WTraffics &page, KTrafficItem *item) const
    {
        return page.proxy()->mapFromSource(page.model()->indexOfObject(item));
    }

    // The services work on the fixture's network, so the fixture has to be created first and
    // released last.
    std::unique_ptr<UsersFixture> mFix;
    std::unique_ptr<TestMainServices> mServices;
    std::unique_ptr<KActionList> mActions;
};

void TestWTraffics::init()
{
    mFix = std::make_unique<UsersFixture>(kMe, QString());
    mFix->network()->updateObjectFromXml(mFix->element(kBob));
    mServices = std::make_unique<TestMainServices>(mFix->network());
    mActions = std::make_unique<KActionList>(nullptr);
    // A failure here ends init(), and Qt Test then skips the case, so the settings can be used
    // below without another check.
    QVERIFY(mFix->network()->settings());
    // A filter or layout left by an earlier case would otherwise decide how the next page starts.
    // With both keys gone, a page shows its defaults unless the case saves something itself.
    mFix->network()->settings()->remove(QStringLiteral("WTrafficsState"));
    mFix->network()->settings()->remove(QStringLiteral("WTrafficsFilter"));
}

// The test object outlives the single cases, so the members are released by hand, in the reverse
// order of init().
void TestWTraffics::cleanup()
{
    mActions.reset();
    mServices.reset();
    mFix.reset();
}

// Adds an upload that is already running. The size is set before the item joins the traffic
// object, and the state changes to Uploading after it, so the item is known there when its state
// changes.
Item *TestWTraffics::push(const QString &name, qint64 size)
{
    auto *item = new Item(KTrafficItem::Upload, true, QStringLiteral("\\\\alice\\share\\") + name, bob(), traffic());
    item->total = size;
    traffic()->addTrafficItem(item);
    item->setState(KTrafficItem::Uploading);
    return item;
}

void TestWTraffics::savedFilterIsApplied_data()
{
    QTest::addColumn<QString>("saved");
    QTest::addColumn<int>("marked");
    QTest::newRow("Q: the third choice") << "Q" << 2;
    QTest::newRow("B: the second choice") << "B" << 1;
    // A letter that is none of the choices marks the first one, yet it is still expected as the
    // proxy's pattern.
    QTest::newRow("anything else: all") << "X" << 0;
}

void TestWTraffics::savedFilterIsApplied()
{
    QFETCH(QString, saved);
    QFETCH(int, marked);
    mFix->network()->settings()->setValue(QStringLiteral("WTrafficsFilter"), saved);
    WTraffics page;
    QCOMPARE(page.proxy()->filterRegularExpression().pattern(), saved);
    QCOMPARE(page.filterGroup()->checkedAction(), page.filterGroup()->actions().at(marked));
}

void TestWTraffics::nothingSaved()
{
    // Pushed in the order b, a, so that finding a first proves the page sorted them by name.
    push(QStringLiteral("b"), 10);
    push(QStringLiteral("a"), 20);
    WTraffics page;
    QCOMPARE(page.view()->header()->sectionSize(0), 50 * page.fontMetrics().averageCharWidth());
    QCOMPARE(page.view()->header()->sortIndicatorSection(), 0);
    QCOMPARE(page.view()->header()->sortIndicatorOrder(), Qt::AscendingOrder);
    // The top level holds the categories; row 1 is the one for uploads, and the transfers are its
    // children.
    const QModelIndex uploads = page.proxy()->index(1, 0);
    QCOMPARE(page.proxy()->index(0, 0, uploads).data().toString(), QStringLiteral("a"));
    QCOMPARE(page.proxy()->index(1, 0, uploads).data().toString(), QStringLiteral("b"));
    // Categories span the row and are open.
    QVERIFY(page.view()->isFirstColumnSpanned(1, QModelIndex()));
    QVERIFY(page.view()->isExpanded(uploads));
    QCOMPARE(page.filterGroup()->checkedAction(), page.filterGroup()->actions().at(0));
}

void TestWTraffics::displayButtonCyclesTheFilters()
{
    WTraffics page;
    QSettings *settings = mFix->network()->settings();
    // Starts from no filter, as init() removed the key. Three presses go to B, to Q and back to
    // the empty pattern, and each one must reach both the proxy and the settings at once.
    for (const QString &next : {QStringLiteral("B"), QStringLiteral("Q"), QString()}) {
        page.displayAction()->trigger();
        QCOMPARE(page.proxy()->filterRegularExpression().pattern(), next);
        QCOMPARE(settings->value(QStringLiteral("WTrafficsFilter")).toString(), next);
    }
    // The saved header brings back a chosen sort.
    page.view()->header()->setSortIndicator(3, Qt::DescendingOrder);
    // Built while the first page still exists, so the header must have been saved when the sort
    // changed, not when that page went away.
    WTraffics again;
    QCOMPARE(again.view()->header()->sortIndicatorSection(), 3);
    QCOMPARE(again.view()->header()->sortIndicatorOrder(), Qt::DescendingOrder);
}

void TestWTraffics::largeSelectionStopsSorting()
{
    QList<Item *> items;
    for (int i = 0; i < 6; ++i)
        items << push(QStringLiteral("f%1").arg(i), 100 * (i + 1));
    WTraffics page;
    QItemSelectionModel *selection = page.view()->selectionModel();
    // Select adds to what is chosen, so i + 1 rows are selected after each round. Sorting stays on
    // for one to four rows and stops with the fifth, at i = 4.
    for (int i = 0; i < 5; ++i) {
        selection->select(shown(page, items.at(i)), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QCOMPARE(page.proxy()->dynamicSortFilter(), i < 4);
    }
    // Back to four rows, which is under the limit again, so sorting must resume.
    selection->select(shown(page, items.at(0)), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    QVERIFY(page.proxy()->dynamicSortFilter());
}

void TestWTraffics::selectionActionsFollowTheSelection()
{
    Item *item = push(QStringLiteral("a"));
    WTraffics page;
    QVERIFY(page.selectionActions().isEmpty());
    page.view()->selectionModel()->select(shown(page, item),
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The tool bar waits for the selection to settle.
    QVERIFY(page.selectionTimer().isActive());
    QVERIFY(page.selectionActions().isEmpty());
    // Called directly in place of waiting for the timer, which keeps the case independent of its
    // interval.
    page.updateSelectionActions();
    QVERIFY(page.selectionActions().contains(mActions->action(ActionPauseUpload)));
    QVERIFY(page.toolBar()->actions().contains(mActions->action(ActionPauseUpload)));
    // A change of the selected transfer's actions shows at once.
    item->execAction(ActionPauseUpload, nullptr);
    QVERIFY(page.toolBar()->actions().contains(mActions->action(ActionResumeUpload)));
    QVERIFY(!page.toolBar()->actions().contains(mActions->action(ActionPauseUpload)));
    // Clearing is followed by the same direct call, after which the action of the transfer that
    // was selected must be gone from the tool bar.
    page.view()->clearSelection();
    page.updateSelectionActions();
    QVERIFY(!page.toolBar()->actions().contains(mActions->action(ActionResumeUpload)));
}

void TestWTraffics::programActionsOnlyWhileShown()
{
    Item *item = push(QStringLiteral("a"));
    WTraffics page;
    page.resize(600, 400);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.view()->selectionModel()->select(shown(page, item),
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The signal is emitted by hand, as though the action had been used elsewhere in the program;
    // the visible page applies it to its selected transfer.
    emit mActions->actionTriggered(ActionPauseUpload);
    QVERIFY(item->isPaused());
    page.hide();
    QVERIFY(page.view()->selectionModel()->selectedRows().isEmpty());
    // Hiding emptied the selection, so the row is selected again. Otherwise the next signal would
    // find nothing to act on, and the item staying paused would not show that a hidden page
    // ignores it.
    page.view()->selectionModel()->select(shown(page, item),
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    emit mActions->actionTriggered(ActionResumeUpload);
    QVERIFY(item->isPaused());
}

void TestWTraffics::emptySpotMenu()
{
    Item *item = push(QStringLiteral("a"));
    WTraffics page;
    page.resize(600, 400);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.view()->selectionModel()->select(shown(page, item),
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Below the last row: the press clears the selection.
    const QPoint empty(10, page.view()->viewport()->height() - 5);
    // The caller owns the returned menu. The row selected above is there so that its clearing can
    // be seen.
    std::unique_ptr<QMenu> menu(page.contextMenu(empty));
    QVERIFY(menu);
    QVERIFY(page.view()->selectionModel()->selectedRows().isEmpty());
    QCOMPARE(menuTexts(menu.get()), QStringList({"Display", "Sort by"}));
    const QMenu *sortBy = menu->actions().at(1)->menu();
    QCOMPARE(menuTexts(sortBy),
             QStringList({"Name", "State", "User", "Size", "Progress", "Speed", "Remaining time", "Shutdown",
                          "Ascending order", "Descending order"}));
    QVERIFY(sortBy->actions().at(0)->isChecked());
    // Picking a column sorts by it.
    sortBy->actions().at(3)->trigger();
    // Entry 3 is Size, and the column entries stand in the order of the header's sections, so the
    // index is the same in both.
    QCOMPARE(page.view()->header()->sortIndicatorSection(), 3);

    // On a row: that row's actions.
    std::unique_ptr<QMenu> rowMenu(page.contextMenu(page.view()->visualRect(shown(page, item)).center()));
    QVERIFY(rowMenu);
    // The press on the empty spot had cleared the selection, so this one row was selected by
    // contextMenu() itself.
    QCOMPARE(page.view()->selectionModel()->selectedRows().size(), 1);
    QVERIFY(rowMenu->actions().contains(mActions->action(ActionPauseUpload)));
}

void TestWTraffics::toolTipsArePlainText_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("markup") << "<b>x</b>";
    // The ampersand itself must be escaped, or the entity would be shown as a bare "&".
    QTest::newRow("entity") << "a &amp; b";
    QTest::newRow("plain") << "Holidays 2026.zip";
    // HTML folds a run of spaces into one, so escaping the markup alone would not keep this name.
    QTest::newRow("spaces kept") << "a  b";
}

void TestWTraffics::toolTipsArePlainText()
{
    QFETCH(QString, name);
    // What the tool tip shows is the name as the contact wrote it.
    QTextDocument shown;
    shown.setHtml(KTrafficItemDelegate::plainToolTip(name));
    QCOMPARE(shown.toPlainText(), name);
}

void TestWTraffics::textColumnsGrowToTheirTexts_data()
{
    QTest::addColumn<bool>("narrowedOnThePage");
    QTest::newRow("a narrow stored layout") << false;
    QTest::newRow("narrowed on the page") << true;
}

// A long state shows whole: its column grows to the text as it is painted, unless the user
// narrowed that column on the page.
void TestWTraffics::textColumnsGrowToTheirTexts()
{
    QFETCH(bool, narrowedOnThePage);
    const int column = KTrafficItemModel::StateColumn;
    Item *item = push(QStringLiteral("a"));
    item->setState(KTrafficItem::Aborted, KTrafficItem::DestinationNotFound);
    // The earlier page saves a 30 pixel column and is destroyed at the end of the block, so the
    // page under test starts from that layout without having been narrowed itself.
    if (!narrowedOnThePage) {
        WTraffics earlier;
        earlier.view()->header()->resizeSection(column, 30);
    }
    WTraffics page;
    page.resize(900, 400);
    if (narrowedOnThePage)
        page.view()->header()->resizeSection(column, 30);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QCOMPARE(page.view()->header()->sectionSize(column), 30);

    const QString text = shown(page, item).siblingAtColumn(column).data().toString();
    QVERIFY(text.contains(QLatin1String("Destination folder not found")));
    // The cell asks while it is painted; the page widens the column after the paint.
    page.view()->viewport()->repaint();
    // The widening is posted during the paint, so it has to be delivered before the width is read.
    QCoreApplication::sendPostedEvents();
    const int size = page.view()->header()->sectionSize(column);
    if (narrowedOnThePage)
        QCOMPARE(size, 30);
    else
        QVERIFY2(size > page.fontMetrics().horizontalAdvance(text), qPrintable(QString::number(size)));
}

// The pages are widgets, so this main function creates a full QApplication.
QTEST_MAIN(TestWTraffics)
#include "tst_wtraffics.moc"
