/*
 * Runs the folders page inside a test network with up to two scripted contacts, checking both the
 * widgets on screen and the messages the contacts receive. Each test function, and each data row,
 * gets a new network, user sets and peers from init(), and cleanup() takes them down in a fixed
 * order. A path set on the page selects its model; clicks, keys and actions come back as
 * pathRequested, which newPage() loops into setPath() through the event queue. A test therefore
 * has to spin the event loop between asking for a path and checking what is shown.
 */
#include "core/kactionid.h"
#include "core/kactionlist.h"
#include "core/kmainservices.h"
#include "network/knetwork.h"
#include "peerhandover.h"
#include "scriptedpeer.h"
#include "shares/knetworksearch.h"
#include "shares/ksearch.h"
#include "shares/ksearchitemmodel.h"
#include "shares/kshareditemmodel.h"
#include "shares/kusershare.h"
#include "shares/ui/kshareditemdelegate.h"
#include "shares/ui/wfolders.h"
#include "sharefixture.h"
#include "spin.h"
#include "testapp.h"
#include "testmainservices.h"
#include "shares/kgroupmodel.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "users/kuserset.h"
#include "shares/kusersetmodel.h"
#include "usersfixture.h"
#include "widgets/kvalidator.h"
#include "widgets/wdialog.h"
#include "widgets/werror.h"
#include "widgets/wlineedit.h"
#include "widgets/wrequestpassword.h"
#include "widgets/wtoolbar.h"
#include "widgets/wview.h"
#include "wirebytes.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace WireBytes;
using TestWait::spin;

namespace {

using namespace ShareContacts::BobInFriends;
using namespace ShareRecords;
using ShareContacts::deliver;
using ShareContacts::kMe;

// The number before the colon identifies the set and the text after it is only a label: the rows
// of modelPerPath_data() reach the same set with "-1:All users", "-1:All" and a bare "-1".
const QString kAll = QStringLiteral("folders://-1:All users");
// The question marks hold the places of a set and a group that are not given, so the contact, id
// 2, is still the third segment.
const QString kBobFolders = QStringLiteral("folders://?/?/2:Bob");

// Raised by the hook that initTestCase() installs and set back to zero in init(), so a test reads
// only its own beeps.
int gBeeps = 0;

// Typed one character at a time, as a keyboard gives them, letters outside ASCII included.
void type(QWidget *field, const QString &text)
{
    for (const QChar c : text) {
        // Key codes of letters are those of the upper case, while the event's text keeps the case
        // typed: "a" is sent as Qt::Key_A with the text "a", and "é" has the code of "É".
        const int key = c.isLetter() ? c.toUpper().unicode() : c.unicode();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        // The event is delivered before sendEvent() returns, so the field has already accepted or
        // refused the character when the next one is built.
        QCoreApplication::sendEvent(field, &press);
    }
}

} // namespace

// The folders page over scripted contacts on loopback: the model each path takes, a
// contact's folders and a protected one, a search from the field to its results and back,
// the refused characters and the keyboard.
class tst_WFolders : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void modelPerPath_data();
    void modelPerPath();
    void toolBarFollowsTheBrowser();
    void contactsFoldersAndAProtectedOne();
    void searchFromTheFieldAndBack();
    void refusedCharacterShowsTheBalloon_data();
    void refusedCharacterShowsTheBalloon();
    void keyboardFocus();

private:
    // The network belongs to the fixture, so this may be called only between init() and cleanup().
    KNetwork *network() const { return mFix->network(); }
    KUserAccepted *contact(int id) const { return qobject_cast<KUserAccepted *>(network()->users()->userById(id)); }
    bool connectContact(ScriptedPeer &peer, const QString &xml, qint32 id, const QString &from);
    // The page, its navigation looped back as the object page does.
    std::unique_ptr<WFolders> newPage();

    std::unique_ptr<QTemporaryDir> mDir;
    std::unique_ptr<UsersFixture> mFix;
    std::unique_ptr<TestMainServices> mServices;
    std::unique_ptr<PeerHandOver> mHandOver;
    std::unique_ptr<KActionList> mActions;
    // The network is handed plain pointers to these sets, so they have to outlive it; cleanup()
    // clears them after mFix.
    std::vector<std::unique_ptr<KUserSet>> mSets;
    std::unique_ptr<ScriptedPeer> mBob;
    std::unique_ptr<ScriptedPeer> mCarol;
};

void tst_WFolders::initTestCase()
{
    TestApp::useProgramSettings();
    // The hook is static and stays for the whole run. It counts instead of sounding, which lets a
    // test compare the number of refused characters.
    KValidator::setBeep([] { ++gBeeps; });
}

void tst_WFolders::init()
{
    // The order matters: the fixture makes the network, and the services, the hand-over and the
    // sets are then built on that network.
    mDir = std::make_unique<QTemporaryDir>();
    mFix = std::make_unique<UsersFixture>(kMe, kGroups);
    mServices = std::make_unique<TestMainServices>(network());
    mServices->dataDir = mDir->path();
    mHandOver = std::make_unique<PeerHandOver>(network(), QStringLiteral("alice-key"));
    mActions = std::make_unique<KActionList>(nullptr);
    // These are the sets that paths refer to by number: -1 for all users, -2 for unconnected and
    // -3 for blocked ones.
    for (int id : {-1, -2, -3}) {
        mSets.push_back(std::make_unique<KUserSet>(id));
        network()->addRootObject(mSets.back().get());
    }
    // Both peers exist in every test, but they become contacts only when a test passes them to
    // connectContact().
    mBob = std::make_unique<ScriptedPeer>();
    mCarol = std::make_unique<ScriptedPeer>();
    gBeeps = 0;
}

void tst_WFolders::cleanup()
{
    // Taken down roughly in reverse: the peers first, then what was built on the network, then the
    // network itself, and after it the sets it points to. The temporary folder goes last because
    // the services use it as their data folder.
    mCarol.reset();
    mBob.reset();
    mActions.reset();
    mHandOver.reset();
    mServices.reset();
    mFix.reset();
    mSets.clear();
    mDir.reset();
    // Objects given to deleteLater() during the test are destroyed here, so none of them lingers
    // into the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool tst_WFolders::connectContact(ScriptedPeer &peer, const QString &xml, qint32 id, const QString &from)
{
    const bool up = ShareContacts::connect(*mFix, *mHandOver, peer, xml, id, from);
    // What the peer received while connecting is dropped, so that a later waitFor() can match only
    // what the page makes the network send.
    peer.clearReceived();
    return up;
}

std::unique_ptr<WFolders> tst_WFolders::newPage()
{
    // The page is also the context object of the connection below, so a path still waiting in the
    // queue is dropped if the page is destroyed first.
    auto page = std::make_unique<WFolders>();
    WFolders *shown = page.get();
    // Queued: a model that asks for a path must not be deleted under its own call.
    connect(
        shown, &WPageTab::pathRequested, shown,
        [shown](const QString &path, const QVariant &argument) { shown->setPath(path, argument); },
        Qt::QueuedConnection);
    return page;
}

void tst_WFolders::modelPerPath_data()
{
    QTest::addColumn<QString>("path");
    // The expected class name of the model; an empty string means that the page must end up with
    // no model at all.
    QTest::addColumn<QString>("model");

    QTest::newRow("a contact, no set") << "folders://?/?/2:Bob"
                                       << "KSharedItemModel";
    QTest::newRow("a contact's folder") << "folders://-1:All/4:Friends/2:Bob/F1"
                                        << "KSharedItemModel";
    // An unresolved group gives the shared-items model, whereas a known group such as 4 further
    // down gives the group model.
    QTest::newRow("unknown group") << "folders://-1:All/?"
                                   << "KSharedItemModel";
    QTest::newRow("me") << "folders://?/?/1:Alice"
                        << "KSharedItemModel";
    QTest::newRow("all users") << "folders://-1:All users"
                               << "KUserSetModel";
    QTest::newRow("no set segment") << "folders://"
                                    << "KUserSetModel";
    QTest::newRow("unconnected users") << "folders://-1:All users/-2:Unconnected users"
                                       << "KUserSetModel";
    QTest::newRow("blocked users") << "folders://-1:All/-3"
                                   << "KUserSetModel";
    QTest::newRow("a group") << "folders://-1:All users/4:Friends"
                             << "KGroupModel";
    QTest::newRow("a group, trailing slash") << "folders://-1:All users/4:Friends/"
                                             << "KGroupModel";
    // Ids without labels are enough, and group 0 counts as a group although its number is zero.
    QTest::newRow("the default group") << "folders://-1/0"
                                       << "KGroupModel";
    // No search with id 7 is made in this test, so the scheme alone decides for the results model.
    QTest::newRow("search results") << "search://-1/?/?/7:Search results"
                                    << "KSearchItemModel";
    // Paths of other pages clear the browser instead of leaving the former model in place.
    QTest::newRow("contacts page") << "users://-1:All users"
                                   << "";
    QTest::newRow("profile page") << "profile://?/?/2:Bob"
                                  << "";
    // The scheme is compared with its case: "Folders" is not "folders".
    QTest::newRow("scheme in other case") << "Folders://-1:All users"
                                          << "";
    QTest::newRow("nothing") << ""
                             << "";
}

void tst_WFolders::modelPerPath()
{
    QFETCH(QString, path);
    QFETCH(QString, model);
    // Bob is only entered as a record, without a connection; that is enough for the paths that
    // name him to be resolved.
    network()->updateObjectFromXml(mFix->element(kBob));
    WFolders page;
    // Starting from a path that has a model makes the rows with an empty name meaningful: they
    // show that the model is taken away, not merely that none was ever set.
    page.setPath(kAll);
    QVERIFY(page.view()->model());
    page.setPath(path);
    KItemModel *shown = page.view()->model();
    // Comparing the class name asks for exactly this class, where a cast would also accept one
    // derived from it.
    QCOMPARE(shown ? QString::fromLatin1(shown->metaObject()->className()) : QString(), model);
    if (shown) {
        // The path must come back unchanged, including the trailing slash of "4:Friends/" and
        // segments that are only a question mark.
        QCOMPARE(shown->currentPath(), path);
        QCOMPARE(page.view()->currentPath(), path);
        QVERIFY(qobject_cast<KSharedItemDelegate *>(page.view()->view()->itemDelegate()));
    }
    // The result of the path alone: the same path again gives the same kind of model.
    page.setPath(path);
    // Setting a path that is already shown must neither drop the model nor switch to another kind.
    QCOMPARE(page.view()->model() ? QString::fromLatin1(page.view()->model()->metaObject()->className()) : QString(),
             model);
}

void tst_WFolders::toolBarFollowsTheBrowser()
{
    QVERIFY(connectContact(*mBob, kBob, 2, QString()));
    auto page = newPage();
    // A path of another page leaves the browser without a model, so the bar holds only its fixed
    // entries.
    page->setPath(QStringLiteral("profile://?/?/2:Bob"));
    // Without a model: the field, the gap, Display and the separator.
    QList<QAction *> bar = page->toolBar()->actions();
    QCOMPARE(bar.size(), 4);
    // The field sits in the bar as a widget, so it has to be looked up through the action that
    // carries it.
    QCOMPARE(page->toolBar()->widgetForAction(bar.at(0)), static_cast<QWidget *>(page->searchField()));
    auto *gap = qobject_cast<QLabel *>(page->toolBar()->widgetForAction(bar.at(1)));
    QVERIFY(gap);
    QCOMPARE(gap->text(), QStringLiteral(" "));
    QCOMPARE(bar.at(2), page->view()->displayAction());
    QCOMPARE(bar.at(3), page->separator());
    QCOMPARE(page->searchField()->kind(), qint32(WLineEdit::SEARCH));
    QCOMPARE(page->searchField()->maxLength(), 64);
    QCOMPARE(page->searchField()->width(), 140);
    QVERIFY(page->searchField()->isFlat());
    QCOMPARE(page->searchField()->hintText(), QStringLiteral("Search files"));

    // All users with Bob's row selected: his browsing action follows the separator.
    page->setPath(kAll);
    QAbstractItemView *view = page->view()->view();
    // Bob is the only contact in the list, so row 0 below is certainly his.
    QCOMPARE(view->model()->rowCount(), 1);
    view->selectionModel()->select(view->model()->index(0, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    page->view()->updateSelectionActions();
    bar = page->toolBar()->actions();
    QCOMPARE(bar.mid(0, 4).last(), page->separator());
    // Everything after the four fixed entries must be the browser's own actions in the browser's
    // order, with nothing added or left behind.
    QCOMPARE(bar.mid(4), page->view()->actions());
    QCOMPARE(bar.last()->data().toInt(), int(ActionBrowseFolders));
    // The group's "Parent folder" after a path of the group; the selection's actions go.
    page->setPath(QStringLiteral("folders://-1:All users/4:Friends"));
    bar = page->toolBar()->actions();
    // Four fixed entries and the single action of the group. A larger number would mean that
    // actions of Bob's selected row had stayed.
    QCOMPARE(bar.size(), 5);
    QCOMPARE(bar.last()->data().toInt(), int(ActionParentFolder));
}

void tst_WFolders::contactsFoldersAndAProtectedOne()
{
    QVERIFY(connectContact(*mBob, kBob, 2, QString()));
    auto page = newPage();
    page->setPath(kBobFolders);
    QVERIFY(qobject_cast<KSharedItemModel *>(page->view()->model()));
    // The page asks Bob for his folders and shows them as they come.
    QVERIFY(mBob->waitFor(KUserShare::ShareListRequest).contains(utf16(QStringLiteral("\\\\Bob"))));
    // The listing comes as two messages for the same path, first the records and then an empty
    // one. The two records must give two rows and the empty message none.
    mBob->send(listing(5, QStringLiteral("\\\\Bob"),
                       {folderRecord(QStringLiteral("Music"), 1), folderRecord(QStringLiteral("Private"), 2, 7)}));
    QVERIFY(deliver(*mBob, listing(5, QStringLiteral("\\\\Bob"), {})));
    QAbstractItemView *view = page->view()->view();
    QVERIFY(spin([&] { return view->model()->rowCount() == 2; }));
    QStringList names;
    for (int row = 0; row < 2; ++row)
        names << view->model()->index(row, 0).data(TextRole).toString();
    // Sorted because the order of the rows is not what is checked here.
    names.sort();
    QCOMPARE(names, (QStringList{QStringLiteral("Music"), QStringLiteral("Private")}));

    // Opening Music through the browser's action asks for its listing and shows its rows.
    const auto select = [&](const QString &name) {
        // Finds the row by its text, since the order is not fixed, and selects nothing if the name
        // is missing. The lambda holds the variable "view" by reference, so it follows a later
        // assignment to it.
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            const QModelIndex index = view->model()->index(row, 0);
            if (index.data(TextRole).toString() == name)
                view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
    };
    QSignalSpy requested(page.get(), &WPageTab::pathRequested);
    // Without this, the request for Bob's top folder would still be in the buffer when the one for
    // Music is awaited.
    mBob->clearReceived();
    select(QStringLiteral("Music"));
    page->view()->execAction(ActionBrowseFolder);
    // The signal is emitted while the action runs, so it can be counted at once; the path itself
    // changes only when the queued connection is served, hence the spin that follows.
    QCOMPARE(requested.count(), 1);
    QVERIFY(spin([&] { return page->view()->currentPath().endsWith(QLatin1String("/Music")); }));
    QVERIFY(mBob->waitFor(KUserShare::ShareListRequest).contains(utf16(QStringLiteral("\\\\Bob\\Music"))));
    mBob->send(listing(3, QStringLiteral("\\\\Bob\\Music"),
                       {fileRecord(QStringLiteral("a.mp3"), 11), fileRecord(QStringLiteral("b.mp3"), 12)}));
    QVERIFY(deliver(*mBob, listing(3, QStringLiteral("\\\\Bob\\Music"), {})));
    // Fetched again rather than reused, because the path has changed since the pointer was taken.
    view = page->view()->view();
    QVERIFY(spin([&] { return view->model()->rowCount() == 2; }));

    // A protected folder: Bob asks for its password, the prompt takes it, the request goes
    // again with it.
    mBob->clearReceived();
    page->setPath(kBobFolders + QStringLiteral("/Private"));
    QVERIFY(mBob->waitFor(KUserShare::ShareListRequest).contains(utf16(QStringLiteral("\\\\Bob\\Private"))));
    // Cleared once more so that the next ShareListRequest found is the repeated one and not the
    // first, which had no password.
    mBob->clearReceived();
    mBob->send(i16(KUserShare::SharePasswordRequired) + utf16(QStringLiteral("\\\\Bob\\Private")) + i32(4));
    WRequestPassword *prompt = nullptr;
    // The prompt appears after Bob's message has been processed, so the search for it is repeated
    // inside the predicate, which also stores the pointer.
    QVERIFY(spin([&] { return (prompt = page->view()->findChild<WRequestPassword *>()) != nullptr; }));
    prompt->passwordEdit()->setText(QStringLiteral("open sesame"));
    prompt->acceptPassword();
    // Kept in a variable because one and the same message has to contain both the path and the
    // password.
    const QByteArray again = mBob->waitFor(KUserShare::ShareListRequest);
    QVERIFY(again.contains(utf16(QStringLiteral("\\\\Bob\\Private"))));
    QVERIFY(again.contains(utf16(QStringLiteral("open sesame"))));
    mBob->send(listing(2, QStringLiteral("\\\\Bob\\Private"), {fileRecord(QStringLiteral("diary.txt"), 21)}));
    QVERIFY(deliver(*mBob, listing(2, QStringLiteral("\\\\Bob\\Private"), {})));
    QVERIFY(spin([&] { return page->view()->view()->model()->rowCount() == 1; }));
    QCOMPARE(page->view()->view()->model()->index(0, 0).data(TextRole).toString(), QStringLiteral("diary.txt"));
}

void tst_WFolders::searchFromTheFieldAndBack()
{
    QVERIFY(connectContact(*mBob, kBob, 2, QString()));
    // A second contact makes the search wait for two answers, so that its state can be followed
    // from two to one to none.
    QVERIFY(connectContact(*mCarol, kCarol, 3, QStringLiteral("127.0.0.2")));
    auto page = newPage();
    page->setPath(kAll);
    // Created after the first path is set, so the counts below include only what the field asks
    // for.
    QSignalSpy requested(page.get(), &WPageTab::pathRequested);

    // An empty field outside results does nothing.
    QTest::keyClick(page->searchField(), Qt::Key_Return);
    QCOMPARE(requested.count(), 0);

    QTest::keyClicks(page->searchField(), QStringLiteral("  holiday "));
    QTest::keyClick(page->searchField(), Qt::Key_Return);
    QCOMPARE(requested.count(), 1);
    // The search already exists when the signal is emitted; the path in the signal's first
    // argument leads back to it.
    KSearch *search = network()->search()->searchFromPath(requested.at(0).at(0).toString());
    QVERIFY(search);
    // The blanks typed around the word are cut: "  holiday " becomes "holiday".
    QCOMPARE(search->text(), QStringLiteral("holiday"));
    // The scope is the path that was on the page when Return was pressed.
    QCOMPARE(search->scopePath(), kAll);
    QVERIFY(spin([&] { return page->view()->currentPath() == search->path(); }));
    auto *results = qobject_cast<KSearchItemModel *>(page->view()->model());
    QVERIFY(results);
    QCOMPARE(page->searchField()->text(), QStringLiteral("holiday"));
    QVERIFY(!mBob->waitFor(KNetworkSearch::ItemSearchRequest).isEmpty());
    QVERIFY(!mCarol->waitFor(KNetworkSearch::ItemSearchRequest).isEmpty());
    // The state of the whole search is read from the invalid index under SummaryRole. The lambda
    // uses the model of this first search, so it is called only before the second search replaces
    // it.
    const auto status = [&] { return results->data(QModelIndex(), SummaryRole).toString(); };
    QCOMPARE(status(), QStringLiteral("[UPDATING]Searching... (Waiting for 2 users result)"));

    // Bob's hit and end, then Carol's.
    QAbstractItemView *view = page->view()->view();
    // Bob first describes the folder and the file in it; the hit that follows repeats the file's
    // number, 10, together with its full path.
    mBob->send(chain({folderRecord(QStringLiteral("Music"), 1), fileRecord(QStringLiteral("holiday.mp3"), 10)}));
    mBob->send(hit(search->id(), 10, QStringLiteral("\\\\Bob\\Music\\holiday.mp3")));
    QVERIFY(deliver(*mBob, searchEnd(search->id())));
    QCOMPARE(view->model()->rowCount(), 1);
    // With one contact left, the text names that contact instead of giving a count.
    QCOMPARE(status(), QStringLiteral("[UPDATING]Searching...(Waiting for Carol's result)"));
    mCarol->send(chain({folderRecord(QStringLiteral("Pics"), 1), fileRecord(QStringLiteral("holiday.jpg"), 10)}));
    mCarol->send(hit(search->id(), 10, QStringLiteral("\\\\Carol\\Pics\\holiday.jpg")));
    QVERIFY(deliver(*mCarol, searchEnd(search->id())));
    QCOMPARE(view->model()->rowCount(), 2);
    QCOMPARE(status(), QStringLiteral("The search is completed"));

    // Another text on the results searches the same scope.
    page->searchField()->setText(QStringLiteral("moon"));
    QTest::keyClick(page->searchField(), Qt::Key_Return);
    QCOMPARE(requested.count(), 2);
    KSearch *second = network()->search()->searchFromPath(requested.at(1).at(0).toString());
    // Another text makes a new search object; the first one is not changed.
    QVERIFY(second && second != search);
    // The scope must be the folders searched at first, not the results path that is on the page
    // when Return is pressed.
    QCOMPARE(second->scopePath(), kAll);
    QVERIFY(spin([&] { return page->view()->currentPath() == second->path(); }));

    // The clear button leaves the results for the folders searched.
    page->searchField()->clearFromClearButton();
    QCOMPARE(requested.count(), 3);
    // Clearing asks for the scope of the search shown, which brings back the list of all users.
    QCOMPARE(requested.at(2).at(0).toString(), kAll);
    QVERIFY(spin([&] { return qobject_cast<KUserSetModel *>(page->view()->model()) != nullptr; }));
    QCOMPARE(page->searchField()->text(), QString());

    // Results whose search is gone: an empty list, the field keeps its text.
    page->searchField()->setText(QStringLiteral("kept"));
    // No search has the number 999. The page still takes the results model, finds nothing to list
    // and has no search text to put in the field.
    page->setPath(QStringLiteral("search://-1/?/?/999:Search results"));
    QVERIFY(qobject_cast<KSearchItemModel *>(page->view()->model()));
    QCOMPARE(page->view()->view()->model()->rowCount(), 0);
    QCOMPARE(page->searchField()->text(), QStringLiteral("kept"));
}

void tst_WFolders::refusedCharacterShowsTheBalloon_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    // One beep for each refused character, not one for each attempt at typing a text.
    QTest::addColumn<int>("beeps");

    QTest::newRow("slash") << "a/b"
                           << "ab" << 1;
    // Seven characters stand between x and y, and each is refused separately, so seven beeps are
    // expected and "xy" remains.
    QTest::newRow("every forbidden character") << "x\\/:\"<>|y"
                                               << "xy" << 7;
    // The star and the question mark pass, unlike the seven characters above.
    QTest::newRow("allowed punctuation") << "a*b?c.d-e_f"
                                         << "a*b?c.d-e_f" << 0;
    QTest::newRow("accents and case") << "Été Ü"
                                      << "Été Ü" << 0;
}

void tst_WFolders::refusedCharacterShowsTheBalloon()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QFETCH(int, beeps);
    WFolders page;
    page.setPath(kAll);
    page.show();
    type(page.searchField(), typed);
    QCOMPARE(page.searchField()->text(), kept);
    QCOMPARE(gBeeps, beeps);
    const QList<WError *> balloons = page.findChildren<WError *>();
    // A balloon exists exactly when something was refused.
    QCOMPARE(balloons.isEmpty(), beeps == 0);
    if (beeps == 0)
        return;
    // Several refused characters may have left several balloons, so the most recently added child
    // is examined.
    WError *balloon = balloons.last();
    QVERIFY(balloon->isBalloon());
    QCOMPARE(balloon->anchor(), static_cast<QWidget *>(page.searchField()));
    QCOMPARE(balloon->title(), QStringLiteral("Invalid filter"));
    QCOMPARE(balloon->text(), QStringLiteral("Filters cannot contain the following characters: \\/:\"<>|"));
}

void tst_WFolders::keyboardFocus()
{
    QVERIFY(connectContact(*mBob, kBob, 2, QString()));
    WFolders page;
    page.setPath(kAll);
    page.show();
    QApplication::setActiveWindow(&page);
    // A widget reports hasFocus() only in an active window, so the checks below would fail without
    // this wait.
    QVERIFY(QTest::qWaitForWindowActive(&page));
    // The focus proxy is the widget that receives the focus when the page is given it; comparing
    // it tells where the focus would go without moving it.
    QCOMPARE(page.focusProxy(), static_cast<QWidget *>(page.view()));

    // The shortcut "Search files" opens all users with the focus in the field.
    page.setPath(kAll, QStringLiteral("focussearch:"));
    QCOMPARE(page.focusProxy(), static_cast<QWidget *>(page.searchField()));
    // Focus given to the page is passed on to the proxy, which is the field at this point.
    page.setFocus();
    QVERIFY(page.searchField()->hasFocus());

    // Down goes to the browser; the field still sees the key.
    QTest::keyClick(page.searchField(), Qt::Key_Down);
    QVERIFY(!page.searchField()->hasFocus());
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    // The focus may land on the browser itself or on a widget inside it; either is accepted.
    QVERIFY(focus == page.view() || page.view()->isAncestorOf(focus));
    // Other keys stay in the field.
    page.searchField()->setFocus();
    // Up is the counterpart of the Down above: it must not leave the field.
    QTest::keyClick(page.searchField(), Qt::Key_Up);
    QVERIFY(page.searchField()->hasFocus());

    // A later path gives the focus back to the browser.
    page.setPath(kAll);
    // The request for the field's focus holds only for the path it came with; the same path
    // without the argument undoes it.
    QCOMPARE(page.focusProxy(), static_cast<QWidget *>(page.view()));
}

QTEST_MAIN(tst_WFolders)
#include "tst_wfolders.moc"
