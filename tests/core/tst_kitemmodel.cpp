#include "appnetwork.h"
#include "core/kactionlist.h"
#include "core/kitemmodel.h"
#include "testmainapp.h"
#include "itemmodelfixture.h"
#include "network/knetwork.h"
#include "users/kuser.h"
#include "users/kuserlist.h"
#include "users/kuserset.h"

#include <QGuiApplication>
#include <QAbstractItemModelTester>
#include <QDomDocument>
#include <QSortFilterProxyModel>
#include <QtTest>

#include <memory>

namespace {

using AppNetwork::parse;
} // namespace

// The base item model over the application's network signed in from a written answer:
// the two forms of a share path, the actions of a selected row, its signals, and the
// fixture every view test stands on under the model tester.
class tst_KItemModel : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this slot before the other tests and cleanupTestCase() after them, by their
    // names.
    void initTestCase();
    void networkPath_data();
    void networkPath();
    void folderPath_data();
    void folderPath();
    void folderPathWithoutAllUsersSet();
    void selectedRowActions_data();
    void selectedRowActions();
    void actionsChangedOnlyForShownItems();
    void baseRolesAndPath();
    void fixturePassesModelTester();
    void cleanupTestCase();

private:
    KNetwork *net() const { return TestMainApp::instance()->network(); }
    // Owned here while the network gets a bare pointer, so it has to leave the network's root
    // objects before this object is destroyed.
    std::unique_ptr<KUserSet> mAll;
};

void tst_KItemModel::initTestCase()
{
    QVERIFY(TestMainApp::instance() && net());
    net()->applyOpenAnswer(parse(QStringLiteral(
        "<answer><meid>1</meid><sid>s</sid><me><id>1</id><name>alice</name></me>"
        "<groups><group><id>0</id><name>Default</name></group><group><id>12</id><name>Friends</name></group>"
        "<group><id>14</id><name>Work</name></group></groups></answer>")));
    QVERIFY(net()->users());
    // Bob's groups 12 and 14 let the path tests tell a kept group from the first one. Frank has no
    // group and carol is no accepted user, which are the two cases where a known name still gives
    // no folder path.
    for (const QString &xml :
         {QStringLiteral("<accepteduser><id>7</id><name>bob</name><group>12</group><group>14</group></accepteduser>"),
          QStringLiteral("<inviteduser><id>8</id><name>carol</name></inviteduser>"),
          QStringLiteral("<accepteduser><id>11</id><name>frank</name></accepteduser>")})
        net()->users()->createUser(parse(xml));
    QVERIFY(net()->users()->userById(7) && net()->users()->userById(11));
    // The id and the name come back in the expected paths as the segment -1:All users.
    mAll = std::make_unique<KUserSet>(-1);
    mAll->setName(QStringLiteral("All users"));
    net()->addRootObject(mAll.get());
}

void tst_KItemModel::cleanupTestCase()
{
    net()->removeRootObject(mAll.get());
}

void tst_KItemModel::networkPath_data()
{
    QTest::addColumn<QString>("folderPath");
    QTest::addColumn<QString>("networkPath");
    // The segments after the scheme are set, group, user and then folders. Set and group leave no
    // trace in the result.
    QTest::newRow("set, group and user only") << "folders://-1:All users/12:Friends/7:bob"
                                              << "\\\\bob";
    QTest::newRow("trailing slash gives a trailing backslash") << "folders://-1:All users/12:Friends/7:bob/"
                                                               << "\\\\bob\\";
    QTest::newRow("folders") << "folders://-1:All users/12:Friends/7:bob/Music/Live"
                             << "\\\\bob\\Music\\Live";
    // The id alone is enough: 7 is looked up in the network, which supplies the name bob.
    QTest::newRow("user without name") << "folders://?/?/7/Music"
                                       << "\\\\bob\\Music";
    QTest::newRow("me") << "folders://?/?/1:alice/Photos"
                        << "\\\\alice\\Photos";
    // The id is read from the part before the colon, and no user has the id 0, so the right name
    // after it doesn't help.
    QTest::newRow("not a number reads as 0") << "folders://?/?/bob:bob"
                                             << "";
    QTest::newRow("unknown user") << "folders://?/?/99:ghost"
                                  << "";
    QTest::newRow("no user segment") << "folders://?/12:Friends"
                                     << "";
    QTest::newRow("another page") << "users://?/?/7:bob"
                                  << "";
    // The scheme is compared with its case, so an otherwise good path gives an empty result.
    QTest::newRow("page in another case") << "Folders://?/?/7:bob"
                                          << "";
}

void tst_KItemModel::networkPath()
{
    QFETCH(QString, folderPath);
    QFETCH(QString, networkPath);
    QCOMPARE(KItemModel::networkPath(folderPath), networkPath);
}

void tst_KItemModel::folderPath_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("networkPath");
    QTest::addColumn<QString>("folderPath");
    // The rows that start from this path can keep its set and group; frank and Docs are replaced
    // by the user and folders of the network path.
    const QString group = QStringLiteral("folders://-2:Unconnected/14:Work/11:frank/Docs");
    // The own user gets ? for set and group, whatever page is shown.
    QTest::newRow("me") << group << "\\\\alice\\Music\\Live"
                        << "folders://?/?/1:Alice/Music/Live";
    QTest::newRow("me, root") << ""
                              << "\\\\alice"
                              << "folders://?/?/1:Alice";
    // Bob's first group is 12, so 14 in the result shows that the group came from the shown path.
    QTest::newRow("contact keeps the shown set and group") << group << "\\\\bob\\Music"
                                                           << "folders://-2:Unconnected/14:Work/7:Bob/Music";
    QTest::newRow("shown group without user") << "folders://-2:Unconnected/14:Work"
                                              << "\\\\bob"
                                              << "folders://-2:Unconnected/14:Work/7:Bob";
    // With no group shown, the set is kept and the user's group 12 fills the gap.
    QTest::newRow("shown set only: first group") << "folders://-2:Unconnected"
                                                 << "\\\\bob"
                                                 << "folders://-2:Unconnected/12:Friends/7:Bob";
    QTest::newRow("another page: all users and first group") << "users://?/?/7:Bob"
                                                             << "\\\\bob\\Music"
                                                             << "folders://-1:All users/12:Friends/7:Bob/Music";
    // The name is found without regard to case, and the result carries the network's spelling, not
    // the typed one.
    QTest::newRow("name in another case") << ""
                                          << "\\\\BOB\\x"
                                          << "folders://-1:All users/12:Friends/7:Bob/x";
    QTest::newRow("trailing backslash") << ""
                                        << "\\\\bob\\"
                                        << "folders://-1:All users/12:Friends/7:Bob/";
    // The shown path has frank under 14:Work, but he belongs to no group himself, so there is no
    // place to put him.
    QTest::newRow("contact in no group") << group << "\\\\frank\\Docs"
                                         << "";
    QTest::newRow("invited user is no share owner") << ""
                                                    << "\\\\carol"
                                                    << "";
    QTest::newRow("unknown user") << ""
                                  << "\\\\ghost\\x"
                                  << "";
    QTest::newRow("one backslash") << ""
                                   << "\\bob\\Music"
                                   << "";
    QTest::newRow("no backslash") << ""
                                  << "bob"
                                  << "";
}

void tst_KItemModel::folderPath()
{
    QFETCH(QString, shown);
    QFETCH(QString, networkPath);
    QFETCH(QString, folderPath);
    ItemModelFixture model;
    // The shown path is set first because folderPath() takes set and group from it. The way back
    // is compared in lower case, since \\BOB\x returns as \\bob\x.
    model.setPath(shown);
    QCOMPARE(model.folderPath(networkPath), folderPath);
    // And back, where the user is known.
    if (!folderPath.isEmpty())
        QCOMPARE(KItemModel::networkPath(folderPath).toLower(), networkPath.toLower());
}

void tst_KItemModel::folderPathWithoutAllUsersSet()
{
    // Without the network tree there is no set of all users; the user segment still names bob.
    net()->removeRootObject(mAll.get());
    ItemModelFixture model;
    const QString path = model.folderPath(QStringLiteral("\\\\bob\\A"));
    // Put back before the comparisons: a failing QCOMPARE leaves the function at once, and the
    // later tests would then run without the set.
    net()->addRootObject(mAll.get());
    QCOMPARE(path, QStringLiteral("folders://?/12:Friends/7:Bob/A"));
    QCOMPARE(KNetwork::objectFromPath(path), net()->users()->userById(7));
}

void tst_KItemModel::selectedRowActions_data()
{
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("done");
    // An action runs only when exactly one row is selected and that row's item offers the id; the
    // four rows take each condition in turn.
    QTest::newRow("none") << QList<int>{} << int(ActionViewUser) << false;
    QTest::newRow("one, offered") << QList<int>{1} << int(ActionViewUser) << true;
    QTest::newRow("one, not offered") << QList<int>{1} << int(ActionDeleteUser) << false;
    QTest::newRow("two") << QList<int>{0, 1} << int(ActionViewUser) << false;
}

void tst_KItemModel::selectedRowActions()
{
    QFETCH(QList<int>, rows);
    QFETCH(int, id);
    QFETCH(bool, done);
    ItemModelFixture model;
    // Both items offer the same two actions and neither offers ActionDeleteUser, so the refusal of
    // that id comes from the item's own list.
    for (const QString &name : {QStringLiteral("a"), QStringLiteral("b")})
        model.addRow(name)->item->mActions = {ActionViewUser, ActionBrowseFolders};
    // The browser hands over indexes of its proxy: the rows' items come through their data.
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    // Descending order puts b in proxy row 0 and a in row 1, so a proxy row mistaken for a source
    // row would reach the wrong item.
    proxy.sort(0, Qt::DescendingOrder);
    QModelIndexList selected;
    for (int row : std::as_const(rows))
        selected << proxy.index(row, 0);

    QCOMPARE(model.execAction(id, selected, nullptr), done);
    // Gathered over both items, so an action that ran twice, or on the other item as well, shows
    // up as a longer list.
    QList<qint32> executed;
    for (int row = 0; row < model.rowCount(); ++row)
        executed += static_cast<KFixtureItem *>(KItemModel::itemOf(model.index(row, 0)))->mExecuted;
    QCOMPARE(executed, done ? QList<qint32>{id} : QList<qint32>{});
    if (done) // proxy row 1 is source row 0 when sorted descending
        QCOMPARE(static_cast<KFixtureItem *>(KItemModel::itemOf(model.index(0, 0)))->mExecuted.size(), 1);

    // One row gives the program's own actions of its item's ids, in the item's order.
    KActionList *list = TestMainApp::instance()->actions();
    QCOMPARE(KActionList::instance(), list);
    // The pointers are compared, so the model has to return the very QAction objects of the
    // program's list, not copies. No selection and two rows both give an empty list.
    const QList<QAction *> expected = rows.size() == 1
        ? QList<QAction *>{list->action(ActionViewUser), list->action(ActionBrowseFolders)}
        : QList<QAction *>{};
    QCOMPARE(model.actions(selected), expected);
    QVERIFY(model.rootActions().isEmpty());
}

void tst_KItemModel::actionsChangedOnlyForShownItems()
{
    ItemModelFixture model;
    ItemModelFixture::TNode *top = model.addRow(QStringLiteral("top"));
    ItemModelFixture::TNode *child = model.addRow(QStringLiteral("child"), top);
    QSignalSpy spy(&model, &KItemModel::actionsChanged);
    // A nested item is used so that the index in the signal has to be found below the top level.
    model.emit_actionsChanged(child->item.get());
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).value<QModelIndex>(), model.indexOf(child));

    // This item was not added to the model, so it has no index to report. It and the null pointer
    // must both leave the count at 1.
    KFixtureItem stranger(99, QStringLiteral("stranger"));
    model.emit_actionsChanged(&stranger);
    model.emit_actionsChanged(nullptr);
    QCOMPARE(spy.size(), 1);

    // Items tell their own changes.
    connect(top->item.get(), &KItem::actionsChanged, &model, &KItemModel::emit_actionsChanged);
    // The item passes itself as the argument, which is how the model's slot knows whose index to
    // send.
    emit top->item->actionsChanged(top->item.get());
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy.at(1).at(0).value<QModelIndex>(), model.indexOf(top));
}

void tst_KItemModel::baseRolesAndPath()
{
    ItemModelFixture model;
    model.addRow(QStringLiteral("Holiday"));
    const QModelIndex index = model.index(0, 0);
    QCOMPARE(index.data(Qt::ToolTipRole).toString(), QStringLiteral("Holiday"));
    QCOMPARE(index.data(NameRole).toString(), QStringLiteral("Holiday"));
    QVERIFY(!index.data(UrlRole).isValid());
    // The qualified call runs the base class's version even where the fixture overrides it; that
    // version finds no index, even for an item that is shown.
    QVERIFY(!model.KItemModel::indexOfObject(KItemModel::itemOf(index)).isValid());

    QVERIFY(model.currentPath().isEmpty());
    // The second argument is a request to select a row and doesn't become part of currentPath().
    model.setPath(QStringLiteral("folders://?/?/1:alice"), QStringLiteral("selectitem:Holiday"));
    QCOMPARE(model.currentPath(), QStringLiteral("folders://?/?/1:alice"));

    // The root's change is a signal of its own: dataChanged names rows alone.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy rootChanged(&model, &KItemModel::rootChanged);
    model.updateRoot();
    QCOMPARE(rootChanged.size(), 1);
    QCOMPARE(changed.size(), 0);
}

void tst_KItemModel::fixturePassesModelTester()
{
    ItemModelFixture model;
    // Attached while the model is empty, so that it watches the insertions and the removal below
    // as they happen. In this mode it records a test failure but can't leave this function, hence
    // the check of currentTestFailed() afterwards.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    ItemModelFixture::TNode *a = model.addRow(QStringLiteral("a"));
    model.addRow(QStringLiteral("b"));
    ItemModelFixture::TNode *a1 = model.addRow(QStringLiteral("a1"), a);
    model.addRow(QStringLiteral("a11"), a1);
    // Takes away b, the last top-level row, and leaves the chain a, a1, a11.
    model.removeLastRow();
    QVERIFY(!QTest::currentTestFailed());

    // Past the ends: no index, and nothing read out of range.
    QCOMPARE(model.rowCount(), 1);
    QVERIFY(!model.index(1, 0).isValid());
    QVERIFY(!model.index(-1, 0).isValid());
    // There are two columns, 0 and 1, so 2 is the first one past the end.
    QVERIFY(!model.index(0, 2).isValid());
    QVERIFY(!model.index(1, 0, model.indexOf(a)).isValid());
    // Children hang from column 0 alone: a1 does have the child a11, but not when asked through
    // its column 1.
    QVERIFY(!model.index(0, 0, model.indexOf(a1, 1)).isValid());
    QVERIFY(model.index(0, 1, model.indexOf(a)).isValid());
}

// Locals are destroyed in reverse order: the test object with its user set goes first, then the
// services with the network, then the application.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    TestMainApp services;
    tst_KItemModel test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_kitemmodel.moc"
