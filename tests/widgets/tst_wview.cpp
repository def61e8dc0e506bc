/*
 * Checks the item browser and its details pane over in-memory models, by way of the widgets, the
 * stored settings, the clipboard and the addresses that get opened. BrowserModel lays role
 * overrides over the fixture's rows and records what is written back. Stored modes and layouts
 * outlive a browser, so init() clears them before each test, and a test that needs one stores it
 * before calling setModel(). The pane's tests mostly use a plain list view and call
 * updateDetailsFromView() themselves after selecting. main() creates the KMain from which the
 * settings are reached.
 */
#include "core/kactionlist.h"
#include "core/ktranslator.h"
#include "core/ui/kmain.h"
#include "itemmodelfixture.h"
#include "mainwindow/ui/witemdetails.h"
#include "mainwindow/ui/witemdetailsmain.h"
#include "mainwindow/ui/witemdetailsprogress.h"
#include "mainwindow/ui/wstackedpage.h"
#include "network/knetwork.h"
#include "urlcatcher.h"
#include "widgets/kviewdelegate.h"
#include "widgets/wlabel.h"
#include "widgets/wlabelmovie.h"
#include "widgets/wlistview.h"
#include "widgets/wrating.h"
#include "widgets/wrequestpassword.h"
#include "widgets/wview.h"
#include "spin.h"

#include <QAction>
#include <QClipboard>
#include <QDataStream>
#include <QDomDocument>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QTextBrowser>
#include <QTreeView>
#include <QVBoxLayout>
#include <QtMath>
#include <QtTest>

namespace {
using TNode = ItemModelFixture::TNode;

// The fixture's rows with the roles the browser and the pane read, a third column without
// header text, and a record of what was written back.
class BrowserModel : public ItemModelFixture
{
    Q_OBJECT
public:
    // The headers set the column count, and with them the settings keys used below: the default
    // three go with Mode110 and State001, two non-empty ones with Mode11.
    explicit BrowserModel(const QStringList &headers = {QStringLiteral("Name"), QStringLiteral("Size"), QString()})
        : mHeaders(headers)
    { }

    int columnCount(const QModelIndex & = QModelIndex()) const override { return int(mHeaders.size()); }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section >= mHeaders.size())
            return QVariant();
        return mHeaders.at(section);
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Questions about the whole list, such as UserListRole or TitleRole, are answered from
        // mRoot through the invalid index. A role that was not set gives an invalid QVariant.
        if (!index.isValid())
            return mRoot.value(role);
        // The row is found by its name in column 0, read straight from the fixture so that
        // overrides cannot change the key. An override therefore applies to every column of its
        // row, and rows with equal names share one entry.
        const QString name = ItemModelFixture::data(index.siblingAtColumn(0), Qt::EditRole).toString();
        const auto row = mRoles.constFind(name);
        // Tests for the key and not for a usable value, so an override holding an empty QUrl still
        // replaces the default address below.
        if (row != mRoles.constEnd() && row->contains(role))
            return row->value(role);
        if (role == UrlRole)
            return QUrl(QStringLiteral("tessaloom://") + name);
        // Asks through index.data(), which comes back to the most derived data(). A display text
        // replaced by an override or a subclass is thus also what the row is sorted by.
        if (role == SortKeyRole)
            return index.data(Qt::DisplayRole);
        return ItemModelFixture::data(index, role);
    }
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        // Only edits reach the fixture. Any other role is recorded and reported as written, but
        // the stored value stays: after a rating of 4 is written, reading it still gives the old
        // one.
        if (role == Qt::EditRole)
            return ItemModelFixture::setData(index, value, role);
        mWritten.append({index.data(Qt::DisplayRole).toString(), role, value});
        return true;
    }
    // Announces a reset although no row changes, which makes attached views and headers rebuild
    // their state from the same content.
    void reset()
    {
        beginResetModel();
        endResetModel();
    }

    QStringList mHeaders;
    // Row name, then role, then value. Tests fill it directly and no change signal is sent, so a
    // view already attached is not told of it.
    QMap<QString, QMap<int, QVariant>> mRoles;
    QMap<int, QVariant> mRoot;
    struct TWrite
    {
        QString row;
        int role;
        QVariant value;
    };
    // Writes in the order they arrived, each with the display text of the index it was made to.
    QList<TWrite> mWritten;
};

// A model with the slots the browser wires a password prompt to.
class ProtectedModel : public BrowserModel
{
    Q_OBJECT
public:
    // The slot calls in order, as text, so that one comparison covers both which slots ran and
    // with what.
    QStringList mCalls;
public slots:
    void setPassword(const QString &path, const QString &password, qint32 code)
    {
        mCalls.append(QStringLiteral("password %1 %2 %3").arg(path, password).arg(code));
    }
    void cdRoot() { mCalls.append(QStringLiteral("root")); }
};

// Rows whose second column holds one text, as a size with its file count does.
class CellTextModel : public BrowserModel
{
    Q_OBJECT
public:
    explicit CellTextModel(const QString &cell)
        : mCell(cell)
    { }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Just the display text of column 1 is replaced. The other roles fall through, and the
        // sort key follows the new text because BrowserModel asks index.data() for it.
        if (index.isValid() && index.column() == 1 && role == Qt::DisplayRole)
            return mCell;
        return BrowserModel::data(index, role);
    }
    QString mCell;
};

// The network object's settings, where the tests place and read the browser's stored values. The
// caller does not own the pointer.
QSettings *settings()
{
    return KMain::instance()->network()->settings();
}

// Builds the bytes of a stored column layout, four per value: the sort column, the order (0
// ascending, 1 descending), then for each visible column its position and width. {1, 0, 1, 120, 0,
// 90} sorts by column 1 ascending, puts column 0 second at 120 pixels and column 1 first at 90.
QByteArray state(const QList<qint32> &values)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::BigEndian);
    for (qint32 v : values)
        out << v;
    return bytes;
}

// Searches all menus below the browser and returns the first visible one, or null. It works only
// because callContextMenu() returns while its menu is still open; a test closes that menu before
// opening the next, or the old one could be found again.
QMenu *openMenu(QWidget *browser)
{
    for (QMenu *menu : browser->findChildren<QMenu *>()) {
        if (menu->isVisible())
            return menu;
    }
    return nullptr;
}

// Separators become "-", so a single list comparison covers grouping as well as order.
QStringList texts(const QList<QAction *> &actions)
{
    QStringList result;
    for (QAction *action : actions)
        result.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return result;
}

// The row counts in the view's own, sorted model and not in the order in which the test added
// rows. The rectangle is in viewport coordinates, as callContextMenu() is given them.
QRect rectOf(WView &browser, int row)
{
    return browser.view()->visualRect(browser.view()->model()->index(row, 0));
}

} // namespace

// The item browser and its details pane over fixture models, offscreen.
class tst_WView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void keysAndFirstDisplay();
    void modesAreRemembered();
    void displayButtonCycles();
    void hiddenColumnInEveryMode_data();
    void hiddenColumnInEveryMode();
    void resetReappliesLayoutUnwritten();
    void activationPriority_data();
    void activationPriority();
    void selectionActionsFollowTheSelection();
    void rightClickSelection();
    void contextMenuWithoutSelection();
    void copyAddress();
    void pasteImageOffered_data();
    void pasteImageOffered();
    void reportIllegalEncodesTheAddress();
    void secondPasswordPromptDropped();
    void selectName();
    void detailsPaneNeedsRoom();

    void detailsTitles_data();
    void detailsTitles();
    void detailsSummaryTotals();
    void detailsPageChoiceAndBullets();
    void detailsInfoTableEscaped();
    void detailsCommentLinks();
    void detailsProgressClamped();
    void detailsProgressTableWhole_data();
    void detailsProgressTableWhole();
    void firstLayoutShowsWholeTitles();
    void textColumnsGrowToTheirTexts_data();
    void textColumnsGrowToTheirTexts();
    void detailsSummaryMarkersAndFade();
    void detailsWritesBack();

private:
    // Holds the addresses opened by the code under test, so that they can be compared; init()
    // empties the list.
    UrlCatcher mUrls;
};

void tst_WView::initTestCase()
{
    // Runs once before the tests. init() uses settings() without a null check, so a missing KMain
    // or settings object has to show up here.
    QVERIFY(KMain::instance());
    QDomDocument doc;
    doc.setContent(QStringLiteral("<answer><meid>1</meid><sid>S</sid><me><id>1</id><name>alice</name></me>"
                                  "<groups><group><id>0</id><name/></group></groups></answer>"));
    // A minimal answer with one user and one unnamed group is applied by hand, so no server is
    // needed. Only after it are the settings expected to exist.
    KMain::instance()->network()->applyOpenAnswer(doc.documentElement());
    QVERIFY(settings());
}

void tst_WView::init()
{
    // Removing a group name from QSettings drops the keys under it too, so stored modes and
    // layouts from an earlier test cannot decide how the next browser opens.
    settings()->remove(QStringLiteral("WView"));
    mUrls.urls.clear();
    QApplication::clipboard()->clear();
}

void tst_WView::keysAndFirstDisplay()
{
    WView browser;
    browser.resize(600, 500);
    auto *model = new BrowserModel;
    // Added in the wrong order on purpose: the view has to show "a" first, which proves that the
    // initial ascending sort is really applied.
    model->addRow(QStringLiteral("bb"));
    model->addRow(QStringLiteral("a"));
    browser.setModel(model, new KViewDelegate);
    QCOMPARE(browser.viewMode(), 4);
    auto *list = qobject_cast<QListView *>(browser.view());
    QVERIFY(list);
    QCOMPARE(list->viewMode(), QListView::IconMode);
    QCOMPARE(list->iconSize(), QSize(81, 81));
    QCOMPARE(list->spacing(), 8);
    QCOMPARE(browser.header()->sectionSize(0), 50 * browser.fontMetrics().averageCharWidth());
    QCOMPARE(browser.header()->sortIndicatorSection(), 0);
    QCOMPARE(browser.header()->sortIndicatorOrder(), Qt::AscendingOrder);
    QCOMPARE(browser.view()->model()->index(0, 0).data().toString(), QStringLiteral("a"));
    // Column 2 has no header text and is hidden from the start.
    QVERIFY(browser.header()->isSectionHidden(2));
    // Nothing is stored until the user changes something.
    QVERIFY(!settings()->contains(QStringLiteral("WView/Mode110")));

    // Resizing a section counts as a change by the user and is stored at once. The expected bytes
    // read: sort by 0, ascending, column 0 at position 0 with its default width, column 1 at
    // position 1 with 77. The hidden third column does not appear.
    browser.header()->resizeSection(1, 77);
    QCOMPARE(settings()->value(QStringLiteral("WView/State001")).toByteArray(),
             state({0, 0, 0, 50 * browser.fontMetrics().averageCharWidth(), 1, 77}));
    browser.header()->setSortIndicator(1, Qt::DescendingOrder);
    // The first eight bytes are the two sort values, here column 1 and descending.
    QCOMPARE(settings()->value(QStringLiteral("WView/State001")).toByteArray().left(8), state({1, 1}));
    // Sorted by the second column's key (the name's length), longest first.
    QCOMPARE(browser.view()->model()->index(0, 0).data().toString(), QStringLiteral("bb"));
}

void tst_WView::modesAreRemembered()
{
    WView browser;
    auto *model = new BrowserModel;
    model->addRow(QStringLiteral("a"));
    browser.setModel(model, nullptr);
    // The menu's order is not the mode numbering: Details is the fourth entry but mode 1.
    QAction *details = browser.displayMenu()->actions().at(3);
    QCOMPARE(details->text(), QStringLiteral("Details"));
    details->trigger();
    QCOMPARE(browser.viewMode(), 1);
    QVERIFY(qobject_cast<QTreeView *>(browser.view()));
    QVERIFY(details->isChecked());
    QCOMPARE(settings()->value(QStringLiteral("WView/Mode110")).toInt(), 1);
    // The same model again keeps the view.
    QAbstractItemView *view = browser.view();
    browser.setModel(model, nullptr);
    QCOMPARE(browser.view(), view);
    // Other header texts have their own mode; these come back in Details.
    browser.setModel(new BrowserModel({QStringLiteral("User"), QStringLiteral("Files")}), nullptr);
    // Nothing is stored for two headers yet, so this model opens in the default mode 4 although
    // Details was just chosen for the other one.
    QCOMPARE(browser.viewMode(), 4);
    browser.setModel(new BrowserModel, nullptr);
    QCOMPARE(browser.viewMode(), 1);
    // A stored value that is no mode shows large icons.
    settings()->setValue(QStringLiteral("WView/Mode11"), 9);
    // A new model object is needed here, because setting the same one again keeps the view and
    // would leave the stored 9 unread.
    browser.setModel(new BrowserModel({QStringLiteral("User"), QStringLiteral("Files")}), nullptr);
    QCOMPARE(browser.viewMode(), 4);
}

void tst_WView::displayButtonCycles()
{
    WView browser;
    browser.setModel(new BrowserModel, nullptr);
    QList<int> seen{browser.viewMode()};
    for (int i = 0; i < 4; ++i) {
        browser.displayAction()->trigger();
        seen.append(browser.viewMode());
    }
    // The button steps upwards and wraps round from 4 to 1.
    QCOMPARE(seen, (QList<int>{4, 1, 2, 3, 4}));
    // Two more steps lead from 4 through 1 to 2, the list mode with small icons.
    browser.displayAction()->trigger();
    browser.displayAction()->trigger();
    auto *list = qobject_cast<QListView *>(browser.view());
    QCOMPARE(list->viewMode(), QListView::ListMode);
    QCOMPARE(list->iconSize(), QSize(16, 16));
    // The new size has to reach the list already on screen and not just the next one to be built.
    browser.setListIconSize(QSize(24, 24));
    QCOMPARE(list->iconSize(), QSize(24, 24));
    browser.displayAction()->trigger();
    QCOMPARE(browser.view()->iconSize(), QSize(32, 32));
}

void tst_WView::hiddenColumnInEveryMode_data()
{
    QTest::addColumn<int>("mode");
    for (int mode : {1, 2, 3, 4})
        QTest::addRow("mode %d", mode) << mode;
}

void tst_WView::hiddenColumnInEveryMode()
{
    QFETCH(int, mode);
    // Stored before setModel(), which picks the mode from it, so the browser opens directly in the
    // mode under test without stepping through others.
    settings()->setValue(QStringLiteral("WView/Mode110"), mode);
    WView browser;
    browser.setModel(new BrowserModel, nullptr);
    QCOMPARE(browser.viewMode(), mode);
    QVERIFY(browser.header()->isSectionHidden(2));
    QVERIFY(!browser.header()->isSectionHidden(1));
}

void tst_WView::resetReappliesLayoutUnwritten()
{
    // Sort by column 1 ascending; column 0 stands at position 1, 120 wide; column 1 at position 0,
    // 90 wide. The swapped positions show that the order is restored along with the widths.
    const QByteArray stored = state({1, 0, 1, 120, 0, 90});
    settings()->setValue(QStringLiteral("WView/State001"), stored);
    settings()->setValue(QStringLiteral("WView/Mode110"), 1);
    WView browser;
    auto *model = new BrowserModel;
    model->addRow(QStringLiteral("a"));
    browser.setModel(model, nullptr);
    QHeaderView *header = browser.header();
    QCOMPARE(header->sectionSize(0), 120);
    QCOMPARE(header->sectionSize(1), 90);
    QCOMPARE(header->visualIndex(0), 1);
    QCOMPARE(header->sortIndicatorSection(), 1);

    // A change of the user's is written; a reset brings the stored layout back unwritten.
    header->resizeSection(1, 60);
    const QByteArray changed = settings()->value(QStringLiteral("WView/State001")).toByteArray();
    QVERIFY(changed != stored);
    // Puts the old bytes back behind the browser's back. The header now says 60 and the store 90,
    // so the width after the reset tells which of the two was used.
    settings()->setValue(QStringLiteral("WView/State001"), stored);
    model->reset();
    QCOMPARE(header->sectionSize(1), 90);
    // The reset resizes and moves sections as well, but must not be taken for a change by the
    // user: the store has to hold the same bytes as before.
    QCOMPARE(settings()->value(QStringLiteral("WView/State001")).toByteArray(), stored);
}

void tst_WView::activationPriority_data()
{
    QTest::addColumn<QList<qint32>>("offered");
    // The action expected to run, with -1 for none.
    QTest::addColumn<qint32>("run");
    // The download is offered first and the folder still wins, so the choice goes by a fixed
    // priority and not by the order of the offers.
    QTest::newRow("browse folder before download")
        << QList<qint32>{ActionStartDownload, ActionBrowseFolder} << qint32(ActionBrowseFolder);
    QTest::newRow("view user first") << QList<qint32>{ActionOpenWithShell, ActionBrowseFolders, ActionViewUser}
                                     << qint32(ActionViewUser);
    QTest::newRow("open with shell last")
        << QList<qint32>{ActionDelete, ActionOpenWithShell} << qint32(ActionOpenWithShell);
    QTest::newRow("none offered") << QList<qint32>{ActionDelete, ActionRename} << qint32(-1);
}

void tst_WView::activationPriority()
{
    QFETCH(QList<qint32>, offered);
    QFETCH(qint32, run);
    WView browser;
    browser.resize(400, 400);
    auto *model = new BrowserModel;
    TNode *node = model->addRow(QStringLiteral("a"));
    model->addRow(QStringLiteral("b"));
    // Set before the model reaches the browser, so the offered actions are in place from the first
    // query on.
    node->item->mActions = offered;
    browser.setModel(model, nullptr);
    browser.view()->setCurrentIndex(browser.view()->model()->index(0, 0));
    // Emits the view's signal directly, which stands in for a double click or the Enter key.
    emit browser.view()->activated(browser.view()->currentIndex());
    QTRY_COMPARE(node->item->mExecuted, run < 0 ? QList<qint32>{} : QList<qint32>{run});
    // The default entry of the row's menu is the same action.
    browser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&browser));
    browser.callContextMenu(rectOf(browser, 0).center());
    QMenu *menu = openMenu(&browser);
    QVERIFY(menu);
    KActionList *list = KActionList::instance();
    // With nothing to run the menu must have no default entry at all, so a null pointer is
    // expected.
    QCOMPARE(menu->defaultAction(), run < 0 ? nullptr : list->action(run));
    menu->close();
    // Two selected rows activate nothing.
    node->item->mExecuted.clear();
    browser.view()->selectAll();
    emit browser.view()->activated(browser.view()->currentIndex());
    // Execution may come a little after the signal, as the polling above allows for. An immediate
    // check that nothing ran would prove little.
    QTest::qWait(20);
    QVERIFY(node->item->mExecuted.isEmpty());
}

void tst_WView::selectionActionsFollowTheSelection()
{
    WView browser;
    auto *model = new BrowserModel;
    TNode *node = model->addRow(QStringLiteral("a"));
    node->item->mActions = {ActionRename, ActionDelete};
    browser.setModel(model, nullptr);
    // Selecting a row does not change the actions at once. The spy shows that one signal comes
    // once the selection has been quiet for a while.
    QSignalSpy changed(&browser, &WView::actionsChanged);
    browser.view()->setCurrentIndex(browser.view()->model()->index(0, 0));
    // Coalesced: nothing before 400 ms of quiet.
    QVERIFY(browser.selectionActions().isEmpty());
    QTRY_COMPARE(changed.count(), 1);
    KActionList *list = KActionList::instance();
    // The selection's actions come in the order in which the row offers them.
    QCOMPARE(browser.selectionActions(), (QList<QAction *>{list->action(ActionRename), list->action(ActionDelete)}));
    // They stand on the browser so that their shortcuts work.
    QVERIFY(browser.QWidget::actions().contains(list->action(ActionDelete)));
    // A program-wide action acts on the selection only while the browser is shown.
    emit list->actionTriggered(ActionDelete);
    QVERIFY(node->item->mExecuted.isEmpty());
    browser.show();
    emit list->actionTriggered(ActionDelete);
    QCOMPARE(node->item->mExecuted, QList<qint32>{ActionDelete});
    browser.hide();
    emit list->actionTriggered(ActionDelete);
    // Still a single entry: the trigger after hide() was ignored as well.
    QCOMPARE(node->item->mExecuted, QList<qint32>{ActionDelete});
}

void tst_WView::rightClickSelection()
{
    WView browser;
    browser.resize(600, 500);
    auto *model = new BrowserModel;
    for (const char *name : {"a", "b", "c"})
        model->addRow(QString::fromLatin1(name));
    browser.setModel(model, nullptr);
    browser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&browser));
    QItemSelectionModel *selection = browser.selectionModel();

    // Three cases follow. A right click on an unselected row selects that row alone, one inside
    // the selection keeps it whole, and one on the empty area clears it.
    browser.callContextMenu(rectOf(browser, 1).center());
    QCOMPARE(browser.selectedRows().size(), 1);
    QCOMPARE(browser.selectedRows().first().row(), 1);
    QMenu *menu = openMenu(&browser);
    QVERIFY(menu);
    // Compares only from the first separator on, so the test does not depend on the entries that
    // come before it.
    QCOMPARE(texts(menu->actions()).mid(texts(menu->actions()).indexOf(QStringLiteral("-"))),
             (QStringList{QStringLiteral("-"), QStringLiteral("Copy address"), QStringLiteral("Report illegal...")}));
    menu->close();

    // Adds row 0 to row 1, which the right click has selected, so that the next click falls inside
    // a selection of two.
    selection->select(browser.view()->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QCOMPARE(browser.selectedRows().size(), 2);
    browser.callContextMenu(rectOf(browser, 0).center());
    QCOMPARE(browser.selectedRows().size(), 2);
    openMenu(&browser)->close();

    // Three pixels in from the bottom right corner of the viewport, where three items in a view of
    // this size do not reach.
    browser.callContextMenu(QPoint(browser.view()->viewport()->width() - 3, browser.view()->viewport()->height() - 3));
    QVERIFY(browser.selectedRows().isEmpty());
    openMenu(&browser)->close();
}

void tst_WView::contextMenuWithoutSelection()
{
    WView browser;
    browser.resize(600, 500);
    browser.setModel(new BrowserModel, nullptr);
    browser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&browser));
    // The model is empty, so any point of the view misses an item.
    browser.callContextMenu(QPoint(5, 5));
    QMenu *menu = openMenu(&browser);
    QVERIFY(menu);
    QCOMPARE(texts(menu->actions()).mid(0, 3),
             (QStringList{QStringLiteral("Display"), QStringLiteral("Sort by"), QStringLiteral("-")}));
    QMenu *sort = menu->actions().at(1)->menu();
    // Only columns with a header text can be sorted by; the third one is missing. The separator
    // takes index 2, which leaves 3 and 4 for the two orders.
    QCOMPARE(texts(sort->actions()),
             (QStringList{QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("-"),
                          QStringLiteral("Ascending order"), QStringLiteral("Descending order")}));
    QVERIFY(sort->actions().at(0)->isChecked());
    QVERIFY(sort->actions().at(3)->isChecked());
    sort->actions().at(1)->trigger();
    QCOMPARE(browser.header()->sortIndicatorSection(), 1);
    sort->actions().at(4)->trigger();
    QCOMPARE(browser.header()->sortIndicatorOrder(), Qt::DescendingOrder);
    menu->close();
}

void tst_WView::copyAddress()
{
    WView browser;
    auto *model = new BrowserModel;
    model->addRow(QStringLiteral("a"));
    model->addRow(QStringLiteral("b"));
    model->addRow(QStringLiteral("c"));
    model->mRoles[QStringLiteral("c")][UrlRole] = QUrl();
    browser.setModel(model, nullptr);
    QApplication::clipboard()->setText(QStringLiteral("kept"));
    // A row without an address leaves the clipboard alone.
    browser.selectionModel()->select(browser.view()->model()->index(2, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    browser.copySelectionToClipboard();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("kept"));
    browser.view()->selectAll();
    browser.copySelectionToClipboard();
    const QMimeData *data = QApplication::clipboard()->mimeData();
    // The row without an address is skipped and does not hold up the other two.
    QCOMPARE(data->urls(), (QList<QUrl>{QUrl(QStringLiteral("tessaloom://a")), QUrl(QStringLiteral("tessaloom://b"))}));
    // Each address ends with a carriage return and line feed, the last one included.
    QCOMPARE(data->text(), QStringLiteral("tessaloom://a\r\ntessaloom://b\r\n"));
}

void tst_WView::pasteImageOffered_data()
{
    QTest::addColumn<bool>("editable");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("clipboard"); // "image", "picture file", "text file", "two files", "text"
    QTest::addColumn<bool>("offered");
    QTest::newRow("image") << true << 1 << QStringLiteral("image") << true;
    QTest::newRow("one picture file") << true << 1 << QStringLiteral("picture file") << true;
    // The file is called t.png but holds plain text, so its content decides and not its name.
    QTest::newRow("a file that is no picture") << true << 1 << QStringLiteral("text file") << false;
    QTest::newRow("two picture files") << true << 1 << QStringLiteral("two files") << false;
    QTest::newRow("text") << true << 1 << QStringLiteral("text") << false;
    QTest::newRow("not editable") << false << 1 << QStringLiteral("image") << false;
    QTest::newRow("two rows") << true << 2 << QStringLiteral("image") << false;
}

void tst_WView::pasteImageOffered()
{
    QFETCH(bool, editable);
    QFETCH(int, rows);
    QFETCH(QString, clipboard);
    QFETCH(bool, offered);
    // The directory deletes its files when it goes out of scope, so it has to live until the paste
    // at the end has read them.
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("p.png"));
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(picture));
    const QString textFile = dir.filePath(QStringLiteral("t.png"));
    QFile file(textFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    auto *data = new QMimeData;
    if (clipboard == QLatin1String("image"))
        data->setImageData(image);
    else if (clipboard == QLatin1String("picture file"))
        data->setUrls({QUrl::fromLocalFile(picture)});
    else if (clipboard == QLatin1String("text file"))
        data->setUrls({QUrl::fromLocalFile(textFile)});
    else if (clipboard == QLatin1String("two files"))
        data->setUrls({QUrl::fromLocalFile(picture), QUrl::fromLocalFile(picture)});
    else
        data->setText(QStringLiteral("hello"));
    // The clipboard takes ownership of the data, so it is not deleted here.
    QApplication::clipboard()->setMimeData(data);

    WView browser;
    browser.resize(600, 500);
    auto *model = new BrowserModel;
    model->addRow(QStringLiteral("a"));
    model->addRow(QStringLiteral("b"));
    model->mRoles[QStringLiteral("a")][ThumbnailEditableRole] = editable;
    model->mRoles[QStringLiteral("b")][ThumbnailEditableRole] = editable;
    browser.setModel(model, nullptr);
    browser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&browser));
    // With both rows selected first, the right click on row 0 keeps the two. Otherwise that click
    // selects row 0 alone, which is the one-row case.
    if (rows == 2)
        browser.view()->selectAll();
    browser.callContextMenu(rectOf(browser, 0).center());
    QMenu *menu = openMenu(&browser);
    QVERIFY(menu);
    QCOMPARE(texts(menu->actions()).contains(QStringLiteral("Paste image")), offered);
    menu->close();
    // The entry itself pastes for one row whatever the row says: the model decides.
    browser.pasteImageFromClipboard();
    // The editable flag is left out deliberately. In the "not editable" case the menu hides the
    // entry, yet the direct call still writes the image to the model.
    const bool pasted =
        rows == 1 && (clipboard == QLatin1String("image") || clipboard == QLatin1String("picture file"));
    QCOMPARE(model->mWritten.size(), pasted ? 1 : 0);
    if (pasted) {
        QCOMPARE(model->mWritten.first().role, int(ThumbnailRole));
        // The model receives the picture at its full 8 by 8 size, whether it came as image data or
        // from the file.
        QCOMPARE(model->mWritten.first().value.value<QImage>().size(), QSize(8, 8));
    }
}

void tst_WView::reportIllegalEncodesTheAddress()
{
    WView browser;
    auto *model = new BrowserModel;
    // The first name contains "/", "&" and "=", which would split the query if they went in
    // unencoded.
    for (const char *name : {"bob/a&param_page=x", "c", "d"})
        model->addRow(QString::fromLatin1(name));
    browser.setModel(model, nullptr);
    browser.reportIllegalSelection();
    // Without a selection no address is opened.
    QVERIFY(mUrls.urls.isEmpty());
    browser.view()->selectAll();
    browser.reportIllegalSelection();
    QCOMPARE(mUrls.urls.size(), 1);
    const QString query = mUrls.urls.first().query(QUrl::FullyEncoded);
    // Three rows are selected, and the query holds the first one's address followed by "!...". In
    // that address ":" becomes %3A, "/" %2F, "&" %26 and "=" %3D.
    QVERIFY2(query.contains(QStringLiteral("param_page=illegal!tessaloom%3A%2F%2Fbob%2Fa%26param_page%3Dx!...&")),
             qPrintable(query));
    // The row's own "param_page=" now reads "param_page%3D", so the plain text occurs once, as the
    // real parameter.
    QCOMPARE(query.count(QStringLiteral("param_page=")), 1);
}

void tst_WView::secondPasswordPromptDropped()
{
    WView browser;
    auto *model = new ProtectedModel;
    browser.setModel(model, nullptr);
    // Both requests come without the event loop running in between, so the second arrives while
    // the first prompt is still open, and no second prompt may appear.
    emit model->passwordRequested(QStringLiteral("\\\\bob\\private"), 0);
    emit model->passwordRequested(QStringLiteral("\\\\bob\\other"), 0);
    const QList<WRequestPassword *> prompts = browser.findChildren<WRequestPassword *>();
    QCOMPARE(prompts.size(), 1);
    prompts.first()->reject();
    // Cancelling leads to the root and passes no password on; the list would show a password call
    // if one had been made.
    QTRY_COMPARE(model->mCalls, QStringList{QStringLiteral("root")});
    QTRY_VERIFY(browser.findChildren<WRequestPassword *>().isEmpty());
    // Once the first prompt is gone a new request is served again, so the drop lasts only as long
    // as a prompt is open.
    emit model->passwordRequested(QStringLiteral("\\\\bob\\private"), 1);
    QCOMPARE(browser.findChildren<WRequestPassword *>().size(), 1);
}

void tst_WView::selectName()
{
    WView browser;
    auto *model = new BrowserModel;
    for (const char *name : {"Alpha", "beta", "Gamma"})
        model->addRow(QString::fromLatin1(name));
    browser.setModel(model, nullptr);
    // The name is matched without regard to case.
    emit model->selectRequested(QStringLiteral("BETA"));
    QCOMPARE(browser.selectedRows().size(), 1);
    QCOMPARE(browser.selectedRows().first().data().toString(), QStringLiteral("beta"));
    // A partial name is no reason to drop what is selected: "beta" stays.
    emit model->selectRequested(QStringLiteral("bet"));
    QCOMPARE(browser.selectedRows().first().data().toString(), QStringLiteral("beta"));
}

void tst_WView::detailsPaneNeedsRoom()
{
    WView browser;
    browser.setModel(new BrowserModel, nullptr);
    browser.show();
    // The pane appears only if the browser is higher than three times the pane's preferred height.
    // With d = 50, a height of 150 hides it and the view reaches down to y = 149. At 151 the pane
    // takes y = 101 to 150 and the view ends at 100.
    const int d = browser.details()->sizeHint().height();
    browser.resize(400, 3 * d);
    QVERIFY(!browser.details()->isVisible());
    QCOMPARE(browser.view()->geometry().bottom(), 3 * d - 1);
    browser.resize(400, 3 * d + 1);
    QVERIFY(browser.details()->isVisible());
    QCOMPARE(browser.details()->geometry(), QRect(0, 2 * d + 1, 400, d));
    QCOMPARE(browser.view()->geometry().bottom(), 2 * d);
}

void tst_WView::detailsTitles_data()
{
    QTest::addColumn<bool>("users");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("title");
    // An empty user list gets wording of its own, while an empty list of elements shows a plain 0.
    QTest::newRow("no users") << true << 0 << 0 << QStringLiteral("No users");
    QTest::newRow("1 user") << true << 1 << 0 << QStringLiteral("1 user");
    QTest::newRow("2 users") << true << 2 << 0 << QStringLiteral("2 users");
    QTest::newRow("0 elements") << false << 0 << 0 << QStringLiteral("0 elements");
    QTest::newRow("1 element") << false << 1 << 0 << QStringLiteral("1 element");
    QTest::newRow("2 elements") << false << 2 << 0 << QStringLiteral("2 elements");
    // A single selected row gives its name as the title instead of a count.
    QTest::newRow("one selected") << true << 2 << 1 << QStringLiteral("r0");
    QTest::newRow("users selected") << true << 3 << 2 << QStringLiteral("2 users selected");
    QTest::newRow("elements selected") << false << 3 << 3 << QStringLiteral("3 elements selected");
}

void tst_WView::detailsTitles()
{
    QFETCH(bool, users);
    QFETCH(int, rows);
    QFETCH(int, selected);
    QFETCH(QString, title);
    BrowserModel model;
    // Set on the root, because the kind of list decides the wording even when there are no rows to
    // ask.
    model.mRoot[UserListRole] = users;
    for (int i = 0; i < rows; ++i)
        model.addRow(QStringLiteral("r%1").arg(i));
    QListView view;
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setModel(&model);
    WItemDetails details(&view, nullptr);
    for (int i = 0; i < selected; ++i)
        view.selectionModel()->select(model.index(i, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    details.updateDetailsFromView();
    QCOMPARE(details.title()->text(), title);
    // The pane is not shown in this test, so isVisible() would be false in any case; isVisibleTo()
    // tells whether the rating would appear along with the pane. It belongs to a single element
    // and not to users.
    QCOMPARE(details.rating()->isVisibleTo(&details), !users && selected == 1);
    if (selected > 1) {
        QVERIFY(details.summaryPage()->isEnabled());
        QCOMPARE(details.pages()->currentIndex(), 0);
    }
    // A title given by the model wins when nothing is selected.
    model.mRoot[TitleRole] = QStringLiteral("Shared by Bob");
    view.clearSelection();
    details.updateDetailsFromView();
    QCOMPARE(details.title()->text(), QStringLiteral("Shared by Bob"));
}

void tst_WView::detailsSummaryTotals()
{
    BrowserModel model;
    // Each pair is a file count and a size in bytes; a count of -1 means that the count is not
    // known.
    const QList<QPair<int, qint64>> rows = {{2, 100}, {3, 1000}, {-1, 7}, {5, 50}};
    for (int i = 0; i < rows.size(); ++i) {
        const QString name = QStringLiteral("r%1").arg(i);
        model.addRow(name);
        model.mRoles[name][FileCountRole] = rows.at(i).first;
        model.mRoles[name][SizeBytesRole] = rows.at(i).second;
    }
    QListView view;
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setModel(&model);
    WItemDetails details(&view, nullptr);
    // Selects exactly the given rows, refreshes the pane by hand and returns the summary, so each
    // check starts from a cleared selection.
    auto select = [&](const QList<int> &which) {
        view.clearSelection();
        for (int i : which)
            view.selectionModel()->select(model.index(i, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        details.updateDetailsFromView();
        return details.summaryPage()->html();
    };
    // 2 + 3 files and 100 + 1000 bytes. The text is escaped in the same way as the page's HTML
    // before it is looked for.
    QVERIFY(select({0, 1}).contains(KTranslator::formatSizeAndFileCount(5, 1100).toHtmlEscaped()));
    // A row without a count stops the sum: the count is unknown, the size holds the rows before.
    QVERIFY(select({0, 1, 2, 3}).contains(KTranslator::formatSizeAndFileCount(-1, 1100).toHtmlEscaped()));
    QVERIFY(select({0, 1}).contains(QStringLiteral("Total size:")));
    // A user list has no totals.
    model.mRoot[UserListRole] = true;
    QCOMPARE(select({0, 1}), QStringLiteral("<table></table>"));
}

void tst_WView::detailsPageChoiceAndBullets()
{
    BrowserModel model;
    model.addRow(QStringLiteral("plain"));
    model.addRow(QStringLiteral("transfer"));
    // These two roles give the second row a progress page and comments, besides the info page that
    // the first row has as well.
    model.mRoles[QStringLiteral("transfer")][StateTextRole] = QStringLiteral("Downloading");
    model.mRoles[QStringLiteral("transfer")][DetailsCommentsRole] = QStringLiteral("<p>nice</p>");
    QListView view;
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setModel(&model);
    WItemDetails details(&view, nullptr);
    details.resize(400, details.sizeHint().height());
    details.show();
    WStackedPage *pages = details.pages();
    // Nothing selected: the summary, and no bullets.
    QCOMPARE(pages->currentIndex(), 0);
    QVERIFY(pages->bullets().isEmpty());

    view.setCurrentIndex(model.index(0, 0));
    details.updateDetailsFromView();
    // Only the info page: shown, no bullets, a click lets the event through.
    QCOMPARE(pages->currentIndex(), 3);
    QVERIFY(!details.progressPage()->isEnabled());
    QVERIFY(pages->bullets().isEmpty());
    QVERIFY(!details.showNextPage());

    view.setCurrentIndex(model.index(1, 0));
    details.updateDetailsFromView();
    // The progress page became enabled in this refresh and shows first; three pages, three bullets.
    QCOMPARE(pages->currentIndex(), 1);
    // One bullet for each page that can be stepped to, here pages 1, 2 and 3, with the current one
    // marked. The summary at index 0 has none.
    QCOMPARE(pages->bullets(), (QList<bool>{true, false, false}));
    QVERIFY(details.showNextPage());
    QVERIFY(pages->isAnimating());
    QVERIFY(!details.showNextPage()); // no change while sliding
    // Wait for the slide to end before stepping on, since a call made during it is refused.
    QTRY_VERIFY(!pages->isAnimating());
    QCOMPARE(pages->currentIndex(), 2);
    QCOMPARE(pages->bullets(), (QList<bool>{false, true, false}));
    QVERIFY(details.showNextPage());
    QTRY_VERIFY(!pages->isAnimating());
    QVERIFY(details.showNextPage());
    QTRY_VERIFY(!pages->isAnimating());
    QCOMPARE(pages->currentIndex(), 1); // from the last page back to 1, never 0

    // A click on the info page steps on.
    details.showNextPage();
    QTRY_VERIFY(!pages->isAnimating());
    details.showNextPage();
    QTRY_VERIFY(!pages->isAnimating());
    QCOMPARE(pages->currentIndex(), 3);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QVERIFY(QApplication::sendEvent(details.infoPage(), &press));
    // The index changes as soon as the slide starts, so it can be compared without waiting.
    QCOMPARE(pages->currentIndex(), 1);
}

void tst_WView::detailsInfoTableEscaped()
{
    BrowserModel model;
    model.addRow(QStringLiteral("r"));
    auto &roles = model.mRoles[QStringLiteral("r")];
    roles[DescriptionRole] = QStringLiteral("User <b>into</b> your network");
    roles[TagsRole] = QStringLiteral("a&b");
    roles[StatusRole] = QStringLiteral("<img src=x>");
    roles[SizeTextRole] = QStringLiteral("2 KB");
    roles[AccessTextRole] = QStringLiteral("Everyone");
    roles[QuotaTextRole] = QStringLiteral("1 GB");
    QListView view;
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setModel(&model);
    WItemDetails details(&view, nullptr);
    view.setCurrentIndex(model.index(0, 0));
    details.updateDetailsFromView();
    // Labels use the colour of disabled text, taken from the pane's own palette so that the test
    // holds under any desktop theme.
    const QString grey = details.palette().color(QPalette::Disabled, QPalette::Text).name();
    auto label = [&](const QString &text) {
        return QStringLiteral("<td><font color=\"%1\">%2</font></td>").arg(grey, text);
    };
    // The table is four cells wide. Two entries sharing a row take a label and one cell each, and
    // the left value gets three spaces after it; an entry alone spreads its value over the
    // remaining three. Texts from the model appear escaped, so "a&b" becomes "a&amp;b" and the
    // image tag stays visible as text.
    const QString expected = QStringLiteral("<table>") + QStringLiteral("<tr>") + label(QStringLiteral("Description:"))
        + QStringLiteral("<td colspan=1>User &lt;b&gt;into&lt;/b&gt; your network&nbsp;&nbsp;&nbsp;</td>")
        + label(QStringLiteral("Tags:")) + QStringLiteral("<td colspan=1>a&amp;b</td></tr>") + QStringLiteral("<tr>")
        + label(QStringLiteral("Status:")) + QStringLiteral("<td colspan=3>&lt;img src=x&gt;</td></tr>")
        + QStringLiteral("<tr>") + label(QStringLiteral("Size:")) + QStringLiteral("<td colspan=3>2 KB</td></tr>")
        + QStringLiteral("<tr>") + label(QStringLiteral("Access:"))
        + QStringLiteral("<td colspan=1>Everyone&nbsp;&nbsp;&nbsp;</td>") + label(QStringLiteral("Quota:"))
        + QStringLiteral("<td colspan=1>1 GB</td></tr>") + QStringLiteral("</table>");
    QCOMPARE(details.infoPage()->text(), expected);
}

void tst_WView::detailsCommentLinks()
{
    QListView view;
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    BrowserModel model;
    view.setModel(&model);
    WItemDetails details(&view, nullptr);
    // Five links go in, and only the web and mail addresses may come out, in their original order.
    // The file and script links are dropped without being opened.
    for (const char *link : {"http://a.example/", "https://b.example/", "mailto:c@example.org", "file:///etc/passwd",
                             "javascript:alert(1)"})
        details.goToUrl(QUrl(QString::fromLatin1(link)));
    QCOMPARE(mUrls.urls,
             (QList<QUrl>{QUrl(QStringLiteral("http://a.example/")), QUrl(QStringLiteral("https://b.example/")),
                          QUrl(QStringLiteral("mailto:c@example.org"))}));
}

void tst_WView::detailsProgressClamped()
{
    WItemDetailsProgress progress;
    progress.resize(400, progress.sizeHint().height());
    progress.setProgress(1.7);
    QCOMPARE(progress.progress(), 1.0);
    progress.setProgress(-0.5);
    QCOMPARE(progress.progress(), 0.0);
    // The bar starts 14 pixels from the left and is 100 wide where there is room for it.
    QCOMPARE(progress.barRect(), QRect(14, 2, 100, 9));
    progress.resize(60, 40);
    // In a narrow page it shrinks to keep 5 pixels free on the right: 60 - 14 - 5 = 41.
    QCOMPARE(progress.barRect().width(), 60 - 14 - 5);

    // A shutdown flag without a remaining time says so in the table.
    BrowserModel model;
    model.addRow(QStringLiteral("t"));
    auto &roles = model.mRoles[QStringLiteral("t")];
    roles[StateTextRole] = QStringLiteral("Downloading");
    // The same value beyond the range, this time through the model, to show that the pane's own
    // path ends at 1.0 too.
    roles[ProgressRole] = 1.7;
    roles[SpeedTextRole] = QStringLiteral("3 KB/s");
    roles[ShutdownWhenCompletedRole] = true;
    QListView view;
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setModel(&model);
    WItemDetails details(&view, nullptr);
    view.setCurrentIndex(model.index(0, 0));
    details.updateDetailsFromView();
    QCOMPARE(details.progressPage()->progress(), 1.0);
    QVERIFY(details.progressPage()->table().contains(QStringLiteral("N/A (Shutdown computer when completed)")));
    QVERIFY(details.progressPage()->table().contains(QStringLiteral("<td colspan=1>3 KB/s&nbsp;&nbsp;&nbsp;</td>")));
}

void tst_WView::detailsProgressTableWhole_data()
{
    QTest::addColumn<int>("pixelSize");
    // 0 keeps the font that the window already has.
    QTest::newRow("the desktop's font") << 0;
    QTest::newRow("a large font") << 22;
}

// A transfer's state, user, speed and remaining time stand whole in the pane, whatever
// the font's size.
void tst_WView::detailsProgressTableWhole()
{
    QFETCH(int, pixelSize);
    BrowserModel model;
    model.addRow(QStringLiteral("t"));
    auto &roles = model.mRoles[QStringLiteral("t")];
    roles[StateTextRole] = QStringLiteral("Downloading...");
    roles[UserNameRole] = QStringLiteral("2/2 users");
    roles[SpeedTextRole] = QStringLiteral("3.0 KB/s");
    roles[RemainingTimeTextRole] = QStringLiteral("Unknown");
    roles[ShutdownWhenCompletedRole] = true;
    QListView view;
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setModel(&model);
    QWidget window;
    if (pixelSize > 0) {
        QFont large = window.font();
        large.setPixelSize(pixelSize);
        // Set on the window before the pane is created, so that the pane inherits the font and
        // measures itself with it.
        window.setFont(large);
    }
    auto *layout = new QVBoxLayout(&window);
    auto *details = new WItemDetails(&view, &window);
    layout->addWidget(details);
    window.resize(700, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    view.setCurrentIndex(model.index(0, 0));
    details->updateDetailsFromView();
    WItemDetailsProgress *page = details->progressPage();
    QTRY_VERIFY(page->isVisible());
    QVERIFY(page->table().contains(QStringLiteral("Unknown")));
    // Three rows, the last with the speed and the remaining time.
    QCOMPARE(page->table().count(QStringLiteral("<tr>")), 3);
    // The lower edge of the table in the pane's coordinates: the page's distance from the pane's
    // top, the table's offset within the page, and its height rounded up. The check below it keeps
    // the table inside the page as well, which could otherwise cut it off by itself.
    const int bottom = page->mapToGlobal(QPoint(0, 0)).y() - details->mapToGlobal(QPoint(0, 0)).y()
        + WItemDetailsProgress::tableTop + qCeil(page->tableSize().height());
    QVERIFY2(bottom <= details->height(), qPrintable(QStringLiteral("%1 > %2").arg(bottom).arg(details->height())));
    QVERIFY(WItemDetailsProgress::tableTop + page->tableSize().height() <= page->height());
}

// Without a stored layout every column shows its whole title, however long the language
// makes it; a column already wide enough keeps its width.
void tst_WView::firstLayoutShowsWholeTitles()
{
    WView browser;
    browser.resize(900, 500);
    // All three columns have a header text here, so the third is shown and can be measured.
    auto *model =
        new BrowserModel({QStringLiteral("Nom"), QStringLiteral("Date de modification"), QStringLiteral("Note")});
    model->addRow(QStringLiteral("a"));
    browser.setModel(model, new KViewDelegate);
    QHeaderView *header = browser.header();
    const int title = header->fontMetrics().horizontalAdvance(QStringLiteral("Date de modification"));
    QVERIFY2(header->sectionSize(1) >= title + 4, qPrintable(QString::number(header->sectionSize(1))));
    // The short title fits into the default width, so this column must not be touched.
    QCOMPARE(header->sectionSize(2), header->defaultSectionSize());
    QCOMPARE(header->sectionSize(0), 50 * browser.fontMetrics().averageCharWidth());
}

void tst_WView::textColumnsGrowToTheirTexts_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("narrowedOnThePage");
    const QString size = QStringLiteral("117,2 Ko (3 fichiers) dans Dossier partagé");
    QTest::newRow("a narrow stored layout") << size << true << false;
    QTest::newRow("the first layout, fitted to the titles") << size << false << false;
    QTest::newRow("narrowed on the page") << size << true << true;
    // 200 letters are far wider than 60 average characters, so the column has to stop at the
    // limit.
    QTest::newRow("no wider than 60 characters") << QString(200, u'x') << true << false;
}

// A details cell's text shows whole: its column grows to the text as it is painted, up to
// 60 average characters, unless the user narrowed that column on the page. The stored
// layout stays the user's.
void tst_WView::textColumnsGrowToTheirTexts()
{
    QFETCH(QString, cell);
    QFETCH(bool, stored);
    QFETCH(bool, narrowedOnThePage);
    // When the column is to be narrowed later it starts at 60, so that the resize to 30 is a real
    // change; resizing a section to the width it already has sends no signal.
    const QByteArray layout = state({0, 0, 0, 200, 1, narrowedOnThePage ? 60 : 30});
    if (stored)
        settings()->setValue(QStringLiteral("WView/State001"), layout);
    settings()->setValue(QStringLiteral("WView/Mode110"), 1);
    WView browser;
    browser.resize(600, 300);
    auto *model = new CellTextModel(cell);
    model->addRow(QStringLiteral("a"));
    browser.setModel(model, new KViewDelegate);
    QCOMPARE(browser.viewMode(), 1);
    QHeaderView *header = browser.header();
    if (narrowedOnThePage)
        header->resizeSection(1, 30);
    // Read after the narrowing, so it includes that write. In the case without a stored layout it
    // is empty and has to stay so.
    const QByteArray kept = settings()->value(QStringLiteral("WView/State001")).toByteArray();
    const int before = header->sectionSize(1);
    // Makes sure that the text does not fit yet; otherwise the checks below could pass without any
    // growth.
    QVERIFY2(before < browser.fontMetrics().horizontalAdvance(cell), qPrintable(QString::number(before)));
    browser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&browser));

    // The cell asks while it is painted; the browser widens the column after the paint.
    browser.view()->viewport()->repaint();
    QCoreApplication::sendPostedEvents();
    const int cap = 60 * browser.fontMetrics().averageCharWidth();
    const int text = browser.fontMetrics().horizontalAdvance(cell);
    // A text wider than the limit ends exactly at the limit; a shorter one gets a column strictly
    // wider than itself, which leaves room for margins.
    const auto grown = [&](int size) { return text > cap ? size == cap : size > text; };
    const int after = header->sectionSize(1);
    if (narrowedOnThePage)
        QCOMPARE(after, 30);
    else
        QVERIFY2(grown(after), qPrintable(QString::number(after)));
    // Growing is the browser's doing and not the user's, so nothing may be stored.
    QCOMPARE(settings()->value(QStringLiteral("WView/State001")).toByteArray(), kept);

    // Another details view of the same rows starts from the stored layout and asks anew.
    for (int i = 0; i < 4; ++i)
        browser.setNextViewMode();
    QCOMPARE(browser.viewMode(), 1);
    QCOMPARE(browser.header()->sectionSize(1), before);
    browser.view()->viewport()->repaint();
    QCoreApplication::sendPostedEvents();
    // This holds for the narrowed column too: the narrowing bound only the view in which it was
    // made.
    QVERIFY2(grown(browser.header()->sectionSize(1)), qPrintable(QString::number(browser.header()->sectionSize(1))));
}

void tst_WView::detailsSummaryMarkersAndFade()
{
    WItemDetailsMain page;
    page.resize(300, 60);
    page.setSummary(QStringLiteral("[WARNING]The path doesn't exist"));
    // The marker is cut from the text and moves the summary 18 pixels; a plain text sits at 0.
    QCOMPARE(page.offset(), 18.0);
    QVERIFY(page.html().contains(QStringLiteral(">The path doesn't exist</font>")));
    QVERIFY(!page.html().contains(QStringLiteral("[WARNING]")));
    page.setSummary(QStringLiteral("plain"));
    QCOMPARE(page.offset(), 0.0);
    // Hidden: an empty text replaces at once.
    page.setSummary(QString());
    // 1.0 means that the fade is over. A hidden page has nothing to fade, so it gets there at
    // once.
    QCOMPARE(page.fade(), 1.0);
    page.setSummary(QStringLiteral("shown"));
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.setSummary(QString());
    // Emptying a visible page starts the fade at 0 and keeps the old HTML aside, so there is still
    // something to draw while it fades out.
    QCOMPARE(page.fade(), 0.0);
    QVERIFY(page.previousHtml().contains(QStringLiteral("shown")));
    QTRY_COMPARE(page.fade(), 1.0);
    // A new text replaces the old one at once.
    page.setSummary(QStringLiteral("again"));
    QCOMPARE(page.fade(), 1.0);
}

void tst_WView::detailsWritesBack()
{
    BrowserModel model;
    model.addRow(QStringLiteral("a"));
    model.addRow(QStringLiteral("b"));
    model.mRoles[QStringLiteral("a")][RatingEditableRole] = true;
    model.mRoles[QStringLiteral("a")][RatingRole] = 3;
    QListView view;
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setModel(&model);
    WItemDetails details(&view, nullptr);
    // Nothing is selected yet, so the rating has no row to go to and must not be written.
    details.changeRating(4);
    QVERIFY(model.mWritten.isEmpty());
    view.setCurrentIndex(model.index(0, 0));
    details.updateDetailsFromView();
    QCOMPARE(details.rating()->rating(), 3);
    QVERIFY(!details.rating()->isReadOnly());
    details.changeRating(4);
    // Resetting is written as a null image under the thumbnail role, right after the rating.
    details.resetThumbnail();
    QCOMPARE(model.mWritten.size(), 2);
    QCOMPARE(model.mWritten.at(0).role, int(RatingRole));
    QCOMPARE(model.mWritten.at(0).value.toInt(), 4);
    QCOMPARE(model.mWritten.at(1).role, int(ThumbnailRole));
    QVERIFY(model.mWritten.at(1).value.value<QImage>().isNull());
    // A QListView selects a single row by default; selectAll() needs this mode to take both.
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    view.selectAll();
    details.changeRating(1);
    // Still the two earlier writes: with two rows selected a rating is not passed on.
    QCOMPARE(model.mWritten.size(), 2);
}

int main(int argc, char **argv)
{
    // KMain itself has to be the application object, so the usual QTEST_MAIN does not fit. The
    // test object is created after it and therefore destroyed before it, while KMain::instance()
    // is still there.
    KMain app(argc, argv);
    tst_WView test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_wview.moc"
