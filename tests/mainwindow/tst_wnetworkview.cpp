/*
 * Drives the network tree's view, its row delegate and the pane around them against a network that
 * signs in once to a scripted HTTP server. Before each test the contacts are reloaded, the view's
 * settings are wiped and a new model and view are built. The tests then act on the view and check
 * its proxy rows, its stored keys, the paths it asks for and the commands that reach the server.
 * The signed-in network, its groups and the server are shared by the whole run, so what a test
 * changes there stays unless init() or the test itself puts it back. Pane tests first call
 * cleanup() and work through the pane's own view.
 */
#include "appnetwork.h"
#include "listenport.h"
#include "testweb.h"
#include "core/kitemroles.h"
#include "core/ui/kmain.h"
#include "mainwindow/knetworkviewmodel.h"
#include "mainwindow/knetworkviewproxymodel.h"
#include "mainwindow/ui/knetworkviewdelegate.h"
#include "mainwindow/ui/wnetworkusers.h"
#include "mainwindow/ui/wnetworkview.h"
#include "widgets/webengineasan.h"
#include "widgets/wlineedit.h"
#include "widgets/wwebbox.h"
#include "widgets/web/wenginewebview.h"
#include "widgets/web/wwebpage.h"
#include "network/commands/kcommandprompts.h"
#include "testprompts.h"
#include "network/knetwork.h"
#include "commandbodies.h"
#include "scriptedhttpserver.h"
#include "chat/knetworkchat.h"
#include "chat/kpublicchat.h"
#include "chat/kuserchat.h"
#include "users/kgroup.h"
#include "users/kgrouplist.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"
#include "urlcatcher.h"
#include "spin.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QDomDocument>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QWebEngineView>
#include <QScopeGuard>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

using AppNetwork::contact;
using AppNetwork::group;
using AppNetwork::network;
using AppNetwork::parse;
using AppNetwork::user;

// The session id S-1 is what the tests later pass to lastCommandBody(). Group 0 has an empty name
// here and appears in the tree as "Default group"; ids 5 and 6 return in paths, settings keys and
// command bodies.
const QString kSignIn = QStringLiteral("<answer><meid>1</meid><sid>S-1</sid><me><id>1</id><name>alice</name></me>"
                                       "<groups><group><id>0</id><type>CATEGORY</type><name></name></group>"
                                       "<group><id>5</id><type>CATEGORY</type><name>Friends</name></group>"
                                       "<group><id>6</id><type>CATEGORY</type><name>Work</name></group>"
                                       "</groups></answer>");

// Bob is in Friends and Work, Carol in Friends only, Dan in the default group only.
const QStringList kUsers = {
    QStringLiteral("<accepteduser><id>2</id><name>bob</name><group>5</group><group>6</group></accepteduser>"),
    QStringLiteral("<accepteduser><id>3</id><name>carol</name><group>5</group></accepteduser>"),
    QStringLiteral("<accepteduser><id>4</id><name>dan</name><group>0</group></accepteduser>"),
    QStringLiteral("<invitemeuser><id>9</id><name>finn</name></invitemeuser>"),
    QStringLiteral("<banneduser><id>11</id><name>hal</name></banneduser>"),
};

// Titles come in row order, so comparing lists checks the sorting too. An invalid parent means the
// top level, whose rows are then listed: an isEmpty() check on a group therefore also fails when
// the group's own row is not shown.
QStringList childTitles(const QAbstractItemModel *model, const QModelIndex &parent)
{
    QStringList titles;
    for (int row = 0; row < model->rowCount(parent); ++row)
        titles << model->index(row, 0, parent).data(EditTextRole).toString();
    return titles;
}

// The engine's view of the pane's banner, when its page was not a picture.
QWebEngineView *bannerView(WNetworkUsers &pane)
{
    // The tests wait for WWebBox::Page before calling this, as view() is null while the box shows
    // words or a picture.
    return WEngineWebView::engineOf(pane.advertising()->view());
}

// A website whose banner is an HTML page.
void serveHtmlBanner(ScriptedHttpServer &site)
{
    // The script ignores the request, so whatever path the engine asks for gets this same page.
    site.setScript([](const ScriptedHttpServer::Request &) {
        ScriptedHttpServer::Reply reply;
        reply.body = "<html><body>Invite your friends</body></html>";
        reply.contentType = "text/html; charset=utf-8";
        return reply;
    });
}

using TestWeb::plainText;

} // namespace

// The network tree's view and delegate over the application's own network: display options
// and their settings, search, paths both ways, deletion, the context menu and row painting.
class tst_WNetworkView : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs the private slots: initTestCase() once at the start, init() and cleanup() around
    // each test function and around each row of its _data() table.
    void initTestCase();
    void init();
    void cleanup();
    void defaults();
    void displayFlagsAreWritten();
    void unconnectedSetExpansionFromItsKey();
    void expansionIsRemembered();
    void searchExpandsAndRestores();
    void pathForIndex_data();
    void pathForIndex();
    void unreadMessagesLeadToTheChat();
    void rememberedFoldersComeBack();
    void selectPathInTwoGroups_data();
    void selectPathInTwoGroups();
    void selectPathClearsWhenHidden();
    void deleteKey_data();
    void deleteKey();
    void busyRowHasNoMenu();
    void dragNearTheEdgesScrolls();
    void groupMenus();
    void sortAndNameSettings();
    void sortedFromTheFirstShow();
    void delegateStatusNeedsRoom_data();
    void delegateStatusNeedsRoom();
    void delegateAlertNarrowsTheName();
    void delegateNoHoverWhileDragging();
    void delegateSizes();
    void paneSearchField();
    void paneSearchHintWholeAtTheNarrowest_data();
    void paneSearchHintWholeAtTheNarrowest();
    void paneDisplayMarks();
    void paneActivateGroup_data();
    void paneActivateGroup();
    void paneBannerNotAvailableUntilReload();
    void paneBannerLinksLeave();

private:
    // The result is an invalid QVariant for a key that was not written, which lets tests tell a
    // default from a stored value.
    QVariant stored(const QString &key) const;
    // The shown row of an object under the shown row of a parent object (null: top level).
    QModelIndex shown(KObject *object, KObject *parent) const;

    // It serves the whole run and its request list keeps growing, so tests count from the size
    // they read before acting.
    ScriptedHttpServer mServer;
    // Declared before mView so that it is destroyed after it: the view works on a bare pointer to
    // this model.
    std::unique_ptr<KNetworkViewModel> mModel;
    std::unique_ptr<WNetworkView> mView;
    // Counts the delete questions asked in the current test; mDeleteYes is the answer they get.
    // init() resets both.
    int mDeleteAsked = 0;
    bool mDeleteYes = false;
    TestPrompts mPrompts;
};

void tst_WNetworkView::initTestCase()
{
    // The pane's banner asks this computer's discard port, where nobody answers.
    QSettings().setValue(QStringLiteral("Network/Website"), QStringLiteral("http://127.0.0.1:9"));
    // Every later test reads users and groups from this one session.
    QVERIFY(AppNetwork::signIn(mServer, kSignIn));
    // Answers the delete question without a dialog. mDeleteYes is read when the question comes, so
    // a test may set it at any point before it presses the key.
    mPrompts.onConfirmDelete = [this](const TDeleteQuestion &, QWidget *) {
        ++mDeleteAsked;
        TDeleteAnswer answer;
        answer.yes = mDeleteYes;
        return answer;
    };
}

// Puts back the shared state that tests alter, then builds a model and a view of their own for the
// next test.
void tst_WNetworkView::init()
{
    // Applying the same XML again returns contacts to their first groups, for example Carol after
    // expansionIsRemembered() has added her to group 8.
    for (const QString &xml : kUsers)
        network()->updateObjectFromXml(parse(xml));
    // Several tests connect a contact, and the state lives in the shared network. Ids 2 to 4 are
    // the accepted users; 9 and 11 have only an invitation and a ban.
    for (int id : {2, 3, 4})
        contact(id)->setState(StateUnconnected, 0);
    // Removing the group drops every key under it. This has to come before the view is built,
    // because a new view takes its options from these keys.
    network()->settings()->remove(QStringLiteral("WNetworkView"));
    mModel = std::make_unique<KNetworkViewModel>(network());
    mView = std::make_unique<WNetworkView>(mModel.get());
    mView->resize(300, 400);
    mDeleteAsked = 0;
    mDeleteYes = false;
}

void tst_WNetworkView::cleanup()
{
    // The view goes first because it still uses the model. Pane tests call this themselves; the
    // later call by QtTest then finds both pointers empty and does nothing.
    mView.reset();
    mModel.reset();
}

QVariant tst_WNetworkView::stored(const QString &key) const
{
    return network()->settings()->value(QStringLiteral("WNetworkView/") + key);
}

// An object can have several rows, as Bob has under Friends and under Work, so the parent picks
// the one meant. The result is an index of mView's proxy: do not use it with another view, nor
// call this after cleanup(). It is invalid when there is no such row or the proxy filters it out.
QModelIndex tst_WNetworkView::shown(KObject *object, KObject *parent) const
{
    for (const QModelIndex &index : mModel->indexesForObject(object, true)) {
        if (mModel->objectForIndex(index.parent()) == parent)
            return mView->proxy()->mapFromSource(index);
    }
    return QModelIndex();
}

void tst_WNetworkView::defaults()
{
    // Top-level row 0 is the signed-in user and row 1 the "All users" set, whose id is -1.
    const QModelIndex root = mView->model()->index(1, 0);
    // The sets for banned and for unconnected contacts are absent because both options start off.
    // Names are shown capitalised: the XML says bob, the row reads Bob.
    QCOMPARE(childTitles(mView->model(), root),
             (QStringList{"Received Invitations", "Default group", "Friends", "Work"}));
    // Unconnected contacts stay in their groups, every set and group starts expanded.
    QCOMPARE(childTitles(mView->model(), shown(group(5), mModel->fixedSet(-1))), (QStringList{"Bob", "Carol"}));
    QVERIFY(mView->isExpanded(root));
    QVERIFY(mView->isExpanded(shown(group(6), mModel->fixedSet(-1))));
    QCOMPARE(mView->sortingType(), int(SortByNameRole));
    QCOMPARE(mView->userNameType(), 0);
    QVERIFY(mView->isHeaderHidden());
    QCOMPARE(mView->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(mView->editTriggers(), QAbstractItemView::EditKeyPressed);
    QVERIFY(qobject_cast<KNetworkViewDelegate *>(mView->itemDelegate()));
    // Building a view with default options must not write them to the settings.
    QVERIFY(!stored(QStringLiteral("ShowUnconnectedUsers")).isValid());
}

void tst_WNetworkView::displayFlagsAreWritten()
{
    QSignalSpy unconnected(mView.get(), &WNetworkView::showUnconnectedUsers);
    QSignalSpy banned(mView.get(), &WNetworkView::showBannedUsers);
    QSignalSpy invited(mView.get(), &WNetworkView::showInvitedUsers);
    mView->setShowUnconnectedUsers(true);
    // Setting a flag to the value it already has emits nothing.
    QCOMPARE(unconnected.size(), 0);
    mView->setShowUnconnectedUsers(false);
    QCOMPARE(unconnected.size(), 1);
    QCOMPARE(stored(QStringLiteral("ShowUnconnectedUsers")), QVariant(false));
    // All three contacts are unconnected, so Friends loses its rows while its own row stays.
    QVERIFY(childTitles(mView->model(), shown(group(5), mModel->fixedSet(-1))).isEmpty());
    mView->setShowInvitedUsers(false);
    QCOMPARE(invited.size(), 1);
    QCOMPARE(stored(QStringLiteral("ShowInvitedUsers")), QVariant(false));
    mView->setShowBannedUsers(true);
    QCOMPARE(banned.size(), 1);
    QCOMPARE(stored(QStringLiteral("ShowBannedUsers")), QVariant(true));
    // The banned set's row appears only now, and with no key stored for it it comes expanded.
    QVERIFY(mView->isExpanded(shown(mModel->fixedSet(-3), mModel->fixedSet(-1))));
    mView->setGroupUnconnectedUsers(true);
    QCOMPARE(stored(QStringLiteral("GroupUnconnectedUsers")), QVariant(true));

    // A new view reads them back.
    WNetworkView again(mModel.get());
    // The second view shares the model but has its own proxy, so these values can only come from
    // the settings.
    QVERIFY(!again.isShowingUnconnectedUsers());
    QVERIFY(!again.isShowingInvitedUsers());
    QVERIFY(again.isShowingBannedUsers());
    QVERIFY(again.isGroupingUnconnectedUsers());
    // Checks that the stored flag reaches the filtering proxy and not just the view's own getter.
    QVERIFY(!again.proxy()->showUnconnectedUsers());
}

void tst_WNetworkView::unconnectedSetExpansionFromItsKey()
{
    // Written before the option is turned on, because the key is looked up when the set's row
    // appears. The key is "Group_" plus the id, here -2 for the set of unconnected contacts.
    network()->settings()->setValue(QStringLiteral("WNetworkView/Group_-2"), false);
    mView->setGroupUnconnectedUsers(true);
    const QModelIndex unconnected = shown(mModel->fixedSet(-2), mModel->fixedSet(-1));
    QVERIFY(unconnected.isValid());
    QCOMPARE(childTitles(mView->model(), unconnected), (QStringList{"Bob", "Carol", "Dan"}));
    QVERIFY(!mView->isExpanded(unconnected));
    // Unconnected contacts leave their groups; with "show unconnected" off the set stays, empty.
    QVERIFY(childTitles(mView->model(), shown(group(5), mModel->fixedSet(-1))).isEmpty());
    mView->setShowUnconnectedUsers(false);
    // An invalid index would give the count of the top level, which is not 0, so this also shows
    // that the set's row is still there.
    QCOMPARE(mView->model()->rowCount(shown(mModel->fixedSet(-2), mModel->fixedSet(-1))), 0);
}

void tst_WNetworkView::expansionIsRemembered()
{
    const QModelIndex work = shown(group(6), mModel->fixedSet(-1));
    mView->collapse(work);
    QCOMPARE(stored(QStringLiteral("Group_6")), QVariant(false));
    mView->expand(work);
    QCOMPARE(stored(QStringLiteral("Group_6")), QVariant(true));
    // Left collapsed, so that the second view below has a false value to read back.
    mView->collapse(work);
    // A group made later comes collapsed or expanded by its key.
    network()->settings()->setValue(QStringLiteral("WNetworkView/Group_8"), false);
    network()->groups()->createGroup(parse(QStringLiteral("<group><id>8</id><name>Zoo</name></group>")));
    // Carol keeps Friends and gains group 8.
    network()->updateObjectFromXml(parse(
        QStringLiteral("<accepteduser><id>3</id><name>carol</name><group>5</group><group>8</group></accepteduser>")));
    QVERIFY(!mView->isExpanded(shown(group(8), mModel->fixedSet(-1))));
    WNetworkView again(mModel.get());
    // The index has to come from the second view's own proxy; one from shown() belongs to mView.
    QVERIFY(!again.isExpanded(again.proxy()->mapFromSource(mModel->indexesForObject(group(6), false).first())));
    // The groups belong to the shared network. Left in place, Zoo would be one more target for
    // Carol, and groupMenus() expects just the default group and Work.
    network()->groups()->removeGroup(group(8));
}

void tst_WNetworkView::searchExpandsAndRestores()
{
    // Hides all three contacts, so that any row found during the search shows that the search
    // overrides the flag.
    mView->setShowUnconnectedUsers(false);
    const QModelIndex work = shown(group(6), mModel->fixedSet(-1));
    // Stores Group_6 as false. Friends stays open with no key, so the two groups differ when the
    // search ends.
    mView->collapse(work);
    network()->settings()->sync();
    QSignalSpy cleared(mView.get(), &WNetworkView::filterCleared);

    mView->setFilter(QStringLiteral("  BÒB "));
    // The text is trimmed, lower-cased and stripped of accents before matching: "  BÒB " becomes
    // "bob".
    QCOMPARE(mView->filter(), QStringLiteral("bob"));
    // Every matching user shows, whatever the display flags, and the whole tree is open.
    QCOMPARE(childTitles(mView->model(), shown(group(6), mModel->fixedSet(-1))), QStringList{"Bob"});
    QCOMPARE(childTitles(mView->model(), shown(group(5), mModel->fixedSet(-1))), QStringList{"Bob"});
    QVERIFY(mView->isExpanded(shown(group(6), mModel->fixedSet(-1))));
    // Folding while searching is not remembered.
    mView->collapse(shown(group(5), mModel->fixedSet(-1)));
    // Still no key, although Friends was just collapsed: a stored value here would outlive the
    // search.
    QCOMPARE(stored(QStringLiteral("Group_5")), QVariant());
    // Going from "bob" to "bo" continues the search. It opens the whole tree again, Friends
    // included, and does not count as clearing.
    mView->setFilter(QStringLiteral("bo"));
    QCOMPARE(cleared.size(), 0);
    QVERIFY(mView->isExpanded(shown(group(5), mModel->fixedSet(-1))));

    // Blanks trim down to an empty filter, so this ends the search.
    mView->setFilter(QStringLiteral("   "));
    QCOMPARE(cleared.size(), 1);
    // The folding from before the search returns: Work is closed again, and Friends is open
    // because closing it during the search was not kept.
    QVERIFY(!mView->isExpanded(shown(group(6), mModel->fixedSet(-1))));
    QVERIFY(mView->isExpanded(shown(group(5), mModel->fixedSet(-1))));
    // With the search over, the flag for unconnected users applies again and hides Bob and Carol.
    QVERIFY(childTitles(mView->model(), shown(group(5), mModel->fixedSet(-1))).isEmpty());
    QCOMPARE(stored(QStringLiteral("Group_6")), QVariant(false));
    QCOMPARE(stored(QStringLiteral("Group_5")), QVariant());
    // Clearing a filter that is already empty emits no second signal.
    mView->setFilter(QString());
    QCOMPARE(cleared.size(), 1);
}

// Each object is written as a kind and an id, such as "group 6", and resolved by named() in the
// test; an empty parent means the top level. The expected path lists id:Name segments from the set
// down to the row, after a scheme chosen by the row's kind and by whether somebody in it is
// connected.
void tst_WNetworkView::pathForIndex_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<bool>("bobConnected");
    QTest::addColumn<QString>("path");
    // Bob has two rows, and the parent decides the middle segment: the row under Work gives
    // 6:Work, the one under Friends 5:Friends.
    QTest::newRow("connected contact: folders") << "user 2"
                                                << "group 6" << true << "folders://-1:All users/6:Work/2:Bob";
    QTest::newRow("unconnected contact: profile") << "user 2"
                                                  << "group 5" << false << "profile://-1:All users/5:Friends/2:Bob";
    QTest::newRow("inviting user") << "user 9"
                                   << "set -4" << false << "profile://-1:All users/-4:Received Invitations/9:Finn";
    // This row lies under no set and no group, so "?" fills both of those places.
    QTest::newRow("me") << "user 1"
                        << "" << false << "profile://?/?/1:Alice";
    // The root asks for folders even with nobody connected, unlike an ordinary group.
    QTest::newRow("network root: folders") << "set -1"
                                           << "" << false << "folders://-1:All users";
    QTest::newRow("a fixed set: users") << "set -4"
                                        << "set -1" << false << "users://-1:All users/-4:Received Invitations";
    QTest::newRow("group with a connected user: folders") << "group 6"
                                                          << "set -1" << true << "folders://-1:All users/6:Work";
    QTest::newRow("group without: users") << "group 6"
                                          << "set -1" << false << "users://-1:All users/6:Work";
}

void tst_WNetworkView::pathForIndex()
{
    QFETCH(QString, object);
    QFETCH(QString, parent);
    QFETCH(bool, bobConnected);
    QFETCH(QString, path);
    // Splits at the space: "set -4" gives -4 and fixedSet(-4). Any kind other than set or group is
    // taken as a user id.
    auto named = [this](const QString &what) -> KObject * {
        const int id = what.section(u' ', 1).toInt();
        if (what.startsWith(QLatin1String("set")))
            return mModel->fixedSet(id);
        if (what.startsWith(QLatin1String("group")))
            return group(id);
        return user(id);
    };
    // Done before the index is looked up, since a plain QModelIndex need not survive a change in
    // the model.
    contact(2)->setState(bobConnected ? StateConnected : StateUnconnected, 0);
    const QModelIndex index = shown(named(object), parent.isEmpty() ? nullptr : named(parent));
    QVERIFY(index.isValid());
    QSignalSpy requested(mView.get(), &WNetworkView::pathRequested);
    mView->pathForIndex(index);
    QCOMPARE(requested.size(), 1);
    QCOMPARE(requested.first().first().toString(), path);

    // A click selects on release and asks for the same path once the queue runs.
    requested.clear();
    // visualRect() gives viewport coordinates, so the mouse events go to the viewport and not to
    // the view.
    const QPoint at = mView->visualRect(index).center();
    QTest::mousePress(mView->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(mView->viewport(), Qt::LeftButton, {}, at);
    QTRY_COMPARE(requested.size(), 1);
    QCOMPARE(requested.first().first().toString(), path);
}

void tst_WNetworkView::unreadMessagesLeadToTheChat()
{
    KNetworkChat *chat = network()->chat();
    QVERIFY(chat && chat->publicChat() && contact(2)->chat());
    contact(2)->setState(StateConnected, 0);
    const QModelIndex bob = shown(user(2), group(5));
    const QModelIndex root = shown(mModel->fixedSet(-1), nullptr);
    QVERIFY(bob.isValid() && root.isValid());
    QSignalSpy requested(mView.get(), &WNetworkView::pathRequested);
    // Gives an empty string unless exactly one path was requested, so a doubled signal fails the
    // comparison as well.
    const auto pathOf = [&](const QModelIndex &index) {
        requested.clear();
        mView->pathForIndex(index);
        return requested.size() == 1 ? requested.first().first().toString() : QString();
    };
    contact(2)->chat()->setUnreadMessages(true);
    // Bob is connected and would otherwise lead to his folders; unread messages take precedence
    // over that.
    QCOMPARE(pathOf(bob), QStringLiteral("chat://-1:All users/5:Friends/2:Bob"));
    // The public chat's unread messages lead the root there, not the contact.
    QCOMPARE(pathOf(root), QStringLiteral("folders://-1:All users"));
    chat->publicChat()->setUnreadMessages(true);
    QCOMPARE(pathOf(root), QStringLiteral("chat://-1:All users"));
    // Clearing the flags brings the earlier paths back, and it is needed in any case because both
    // chats live in the shared network.
    contact(2)->chat()->setUnreadMessages(false);
    chat->publicChat()->setUnreadMessages(false);
    QCOMPARE(pathOf(bob), QStringLiteral("folders://-1:All users/5:Friends/2:Bob"));
    QCOMPARE(pathOf(root), QStringLiteral("folders://-1:All users"));
}

void tst_WNetworkView::rememberedFoldersComeBack()
{
    contact(2)->setState(StateConnected, 0);
    QSignalSpy requested(mView.get(), &WNetworkView::pathRequested);
    // The path runs past the row: set, group and user name the row, and Music/Live are folders
    // inside the user's share.
    const QString deep = QStringLiteral("folders://-1:All users/6:Work/2:Bob/Music/Live");
    mView->selectPath(deep);
    QCOMPARE(mModel->objectForIndex(mView->proxy()->mapToSource(mView->currentIndex())), user(2));
    // A click's request is delivered through the event queue, so the queue is run before
    // concluding that selectPath() asks for nothing.
    QCoreApplication::processEvents();
    QCOMPARE(requested.size(), 0);
    // The current row asks again for the page and the folders last shown.
    mView->pathForIndex(mView->currentIndex());
    QCOMPARE(requested.last().first().toString(), deep);
    // A group's remembered folders keep their place after "?" segments.
    mView->selectPath(QStringLiteral("users://-1:All users/6:Work/?/x"));
    mView->pathForIndex(mView->currentIndex());
    QCOMPARE(requested.last().first().toString(), QStringLiteral("users://-1:All users/6:Work/?/x"));
}

void tst_WNetworkView::selectPathInTwoGroups_data()
{
    QTest::addColumn<QString>("path");
    // As 0 is taken to mean no selection, a row expecting the default group, whose own id is 0,
    // cannot be written in this table.
    QTest::addColumn<int>("parentId"); // 0: nothing selected
    QTest::newRow("through Work") << "profile://-1:All users/6:Work/2:Bob" << 6;
    QTest::newRow("through Friends") << "profile://-1:All users/5:Friends/2:Bob" << 5;
    // Group 0 exists but does not hold Bob, so the last of his rows is chosen, the one in Work.
    // Group 44 in the next row does not exist, and then nothing is selected.
    QTest::newRow("through a group it is not in: the last row") << "profile://-1:All users/0:Default/2:Bob" << 6;
    QTest::newRow("through an unknown group: nothing") << "profile://-1:All users/44:Gone/2:Bob" << 0;
}

void tst_WNetworkView::selectPathInTwoGroups()
{
    QFETCH(QString, path);
    QFETCH(int, parentId);
    mView->selectPath(QStringLiteral("users://-1:All users/4:x"));
    mView->selectPath(path);
    const QModelIndexList selected = mView->selectionModel()->selectedRows();
    if (parentId == 0) {
        QVERIFY(selected.isEmpty());
        return;
    }
    QCOMPARE(selected.size(), 1);
    // The selected row and the current row have to agree, since pathForIndex() is asked with the
    // current one elsewhere.
    QCOMPARE(selected.first(), mView->currentIndex());
    QCOMPARE(mModel->objectForIndex(mView->proxy()->mapToSource(selected.first())), user(2));
    QCOMPARE(mModel->objectForIndex(mView->proxy()->mapToSource(selected.first().parent())),
             static_cast<KObject *>(group(parentId)));
}

void tst_WNetworkView::selectPathClearsWhenHidden()
{
    // Selects a row first, so that the next path has something to clear.
    mView->selectPath(QStringLiteral("profile://-1:All users/5:Friends/3:Carol"));
    QCOMPARE(mView->selectionModel()->selectedRows().size(), 1);
    // Hal is blocked and "Banned users" hidden: no row shows it.
    mView->selectPath(QStringLiteral("profile://-1:All users/-3:Banned users/11:Hal"));
    QVERIFY(mView->selectionModel()->selectedRows().isEmpty());
    // A known group with an unknown user id selects nothing either; it does not fall back to the
    // group's row.
    mView->selectPath(QStringLiteral("profile://-1:All users/5:Friends/77:Nobody"));
    QVERIFY(mView->selectionModel()->selectedRows().isEmpty());
}

// Delete acts on the row's group, not just on the user. Bob, also in Friends, is only taken out of
// Work: decoded, the body says sources[0]=6 and dest=-1, meaning no group to go to. Carol's last
// group is Friends, so for her the key means deleting the contact.
void tst_WNetworkView::deleteKey_data()
{
    QTest::addColumn<int>("userId");
    QTest::addColumn<int>("groupId");
    QTest::addColumn<QByteArray>("move"); // the MoveUsers body, empty: none
    QTest::addColumn<int>("asked");
    QTest::newRow("one of two groups: taken out of it")
        << 2 << 6 << QByteArray("sources%5B0%5D=6&dest=-1&types%5B0%5D=USER&ids%5B0%5D=2") << 0;
    QTest::newRow("the only group: deleted after the question") << 3 << 5 << QByteArray() << 1;
}

void tst_WNetworkView::deleteKey()
{
    QFETCH(int, userId);
    QFETCH(int, groupId);
    QFETCH(QByteArray, move);
    QFETCH(int, asked);
    // Shown before the row is looked up, because the first show sorts the proxy and may move rows.
    mView->show();
    QVERIFY(QTest::qWaitForWindowExposed(mView.get()));
    // The server has already answered earlier tests, so the new request is recognised by the count
    // growing by one.
    const int requests = mServer.requests().size();
    const QModelIndex row = shown(user(userId), group(groupId));
    mView->selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect);
    mDeleteYes = true;
    QTest::keyClick(mView.get(), Qt::Key_Delete);
    // Checked without waiting: the question is asked while the key press is being handled, whereas
    // the command leaves later.
    QCOMPARE(mDeleteAsked, asked);
    QTRY_COMPARE_WITH_TIMEOUT(mServer.requests().size(), requests + 1, 20000);
    if (!move.isEmpty()) {
        QCOMPARE(mServer.requests().last().path, QByteArray("/commands/cmd_moveusers.php"));
        QCOMPARE(lastCommandBody(mServer, "S-1"), move);
    } else {
        QCOMPARE(mServer.requests().last().path, QByteArray("/commands/cmd_deleteobjects.php"));
        QCOMPARE(lastCommandBody(mServer, "S-1"), QByteArray("types%5B0%5D=USER&ids%5B0%5D=3"));
    }
    // Waits for the command to finish, so that the next test does not start with the user still
    // busy.
    QTRY_VERIFY_WITH_TIMEOUT(!user(userId)->isBusy(), 20000);
}

void tst_WNetworkView::busyRowHasNoMenu()
{
    const QModelIndex bob = shown(user(2), group(5));
    // The caller owns the returned menu. Getting one here first shows that the null below comes
    // from the busy state.
    std::unique_ptr<QMenu> menu(mView->contextMenu(bob));
    QVERIFY(menu);
    user(2)->setBusy(1);
    QVERIFY(!mView->contextMenu(bob));
    // The user object is shared by all tests, so it must not stay busy. With Bob free again, the
    // null below is due to the invalid index alone.
    user(2)->clearBusy();
    QVERIFY(!mView->contextMenu(QModelIndex()));
}

void tst_WNetworkView::dragNearTheEdgesScrolls()
{
    // A short view, so that the tree scrolls.
    mView->resize(200, 80);
    mView->show();
    QVERIFY(QTest::qWaitForWindowExposed(mView.get()));
    QScrollBar *bar = mView->verticalScrollBar();
    // Makes sure that the value 40 set next is not clamped and leaves the test room to scroll.
    QVERIFY(bar->maximum() > 40);
    bar->setValue(40);
    QWidget *viewport = mView->viewport();

    // A drag of a user enters and moves near the top edge.
    std::unique_ptr<QMimeData> data(mView->model()->mimeData({shown(user(2), group(5))}));
    QVERIFY(data);
    // The events carry a bare pointer to the mime data, so data has to outlive them. Positions are
    // in viewport coordinates, and y = 5 lies close to the top edge.
    QDragEnterEvent enter(QPoint(50, 5), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    QVERIFY(enter.isAccepted());
    QDragMoveEvent move(QPoint(50, 5), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);

    // Each tick scrolls 20 pixels while the pointer stays at the edge, and stops away from it.
    QCursor::setPos(viewport->mapToGlobal(QPoint(50, 5)));
    // The tick is called directly and takes the position from the real cursor, which is why the
    // test moves QCursor. From 40 it goes to 20 at the top, back to 40 at the bottom, and stays at
    // 40 in the middle.
    mView->doAutoScroll();
    QCOMPARE(bar->value(), 20);
    QCursor::setPos(viewport->mapToGlobal(QPoint(50, viewport->height() - 5)));
    mView->doAutoScroll();
    QCOMPARE(bar->value(), 40);
    QCursor::setPos(viewport->mapToGlobal(QPoint(50, viewport->height() / 2)));
    mView->doAutoScroll();
    QCOMPARE(bar->value(), 40);
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(viewport, &leave);
    // Leaving the view must drop the remembered target row.
    QVERIFY(!mView->dropIndex().isValid());
}

void tst_WNetworkView::groupMenus()
{
    // Carol is in Friends only: she can be moved or copied into the default group and Work.
    const QModelIndex carol = shown(user(3), group(5));
    // Kept alive to the end of the test, because the submenus and actions used below hang on it.
    std::unique_ptr<QMenu> menu(mView->contextMenu(carol));
    QVERIFY(menu);
    QMenu *moveMenu = nullptr;
    QMenu *copyMenu = nullptr;
    // A submenu appears among the actions as one whose menu() is not null, so it is found by that
    // and by its text.
    for (QAction *action : menu->actions()) {
        if (action->menu() && action->text() == QLatin1String("Move user into group"))
            moveMenu = action->menu();
        if (action->menu() && action->text() == QLatin1String("Copy user into group"))
            copyMenu = action->menu();
    }
    QVERIFY(moveMenu && copyMenu);
    QStringList names;
    for (QAction *action : copyMenu->actions())
        names << action->text();
    // Friends is left out because Carol is already in it.
    QCOMPARE(names, (QStringList{"Default group", "Work"}));
    const int requests = mServer.requests().size();
    // The last entry is Work, hence dest=6 with copy=YES. The source 5 comes from the group under
    // which the row was picked.
    mView->runContextAction(copyMenu->actions().last(), carol);
    QTRY_COMPARE_WITH_TIMEOUT(mServer.requests().size(), requests + 1, 20000);
    QCOMPARE(lastCommandBody(mServer, "S-1"),
             QByteArray("sources%5B0%5D=5&dest=6&copy=YES&types%5B0%5D=USER&ids%5B0%5D=3"));
    // The second command waits for the first to finish, as a busy user's row takes no menu.
    QTRY_VERIFY_WITH_TIMEOUT(!user(3)->isBusy(), 20000);
    // The first entry is the default group, hence dest=0 with copy=NO. The count is still taken
    // from before both commands, so it grows by two.
    mView->runContextAction(moveMenu->actions().first(), carol);
    QTRY_COMPARE_WITH_TIMEOUT(mServer.requests().size(), requests + 2, 20000);
    QCOMPARE(lastCommandBody(mServer, "S-1"),
             QByteArray("sources%5B0%5D=5&dest=0&copy=NO&types%5B0%5D=USER&ids%5B0%5D=3"));
    QTRY_VERIFY_WITH_TIMEOUT(!user(3)->isBusy(), 20000);
}

void tst_WNetworkView::sortAndNameSettings()
{
    mView->sortByStatus();
    QCOMPARE(mView->sortingType(), int(SortByStatusRole));
    QCOMPARE(stored(QStringLiteral("SortingType")), QVariant(int(SortByStatusRole)));
    mView->displayByBoth();
    // The name type is passed on to the model. Value 1 is what displayByBoth() sets; defaults()
    // shows that it starts at 0.
    QCOMPARE(mModel->userNameType(), 1);
    QCOMPARE(stored(QStringLiteral("UserNameType")), QVariant(1));
    WNetworkView again(mModel.get());
    QCOMPARE(again.sortingType(), int(SortByStatusRole));
    QCOMPARE(again.userNameType(), 1);
    mView->displayBySurname();
    mView->sortByName();
    // Returning to the default order writes its value; the key is not removed.
    QCOMPARE(stored(QStringLiteral("SortingType")), QVariant(int(SortByNameRole)));
}

void tst_WNetworkView::sortedFromTheFirstShow()
{
    // A window left in the tray sorts nothing (a locale-aware sort loads the locale's
    // collation); shown, the names come sorted, and stay so.
    auto *proxy = qobject_cast<QSortFilterProxyModel *>(mView->model());
    QVERIFY(proxy);
    // For QSortFilterProxyModel, -1 means that no sorting has been asked for yet.
    QCOMPARE(proxy->sortColumn(), -1);
    mView->show();
    QCOMPARE(proxy->sortColumn(), 0);
    QCOMPARE(proxy->sortOrder(), Qt::AscendingOrder);
    const QModelIndex friends = shown(group(5), mModel->fixedSet(-1));
    QStringList titles = childTitles(mView->model(), friends);
    // With fewer than two titles the comparison below would prove nothing.
    QVERIFY(titles.size() > 1);
    QStringList sorted = titles;
    // Sorts a copy by the locale's own rules, so the expected order holds under whatever locale
    // the test runs.
    std::sort(sorted.begin(), sorted.end(),
              [](const QString &a, const QString &b) { return QString::localeAwareCompare(a, b) < 0; });
    QCOMPARE(titles, sorted);
    mView->hide();
    mView->show();
    QCOMPARE(proxy->sortColumn(), 0);
}

// The status text is shown only when more than 32 pixels are left after the name, so 32 and 33
// test both sides of the limit.
void tst_WNetworkView::delegateStatusNeedsRoom_data()
{
    QTest::addColumn<int>("room"); // pixels left after the name
    QTest::addColumn<bool>("status");
    QTest::newRow("32: none at all") << 32 << false;
    QTest::newRow("33: shown") << 33 << true;
    QTest::newRow("10: none") << 10 << false;
}

void tst_WNetworkView::delegateStatusNeedsRoom()
{
    QFETCH(int, room);
    QFETCH(bool, status);
    // A plain model carrying just the roles needed is enough, since userRow() works out its layout
    // from the option and the index.
    QStandardItemModel model;
    auto *item = new QStandardItem;
    item->setData(QStringLiteral("Bob"), DisplayTextRole);
    item->setData(QStringLiteral("out for lunch"), StatusTextRole);
    item->setData(QFont(), Qt::FontRole);
    model.appendRow(item);
    // Measured with the same font that the item carries; a different one would shift the remaining
    // room off the limit.
    const int name = QFontMetrics(QFont()).horizontalAdvance(QStringLiteral("Bob"));
    QStyleOptionViewItem option;
    // Left 3 + icon 26 + name + room + 2 before the alert strip + 1 at the right.
    option.rect = QRect(0, 0, 3 + 26 + name + room + 2 + 1, 22);
    const KNetworkViewDelegate::TUserRow row = KNetworkViewDelegate::userRow(option, model.index(0, 0));
    QCOMPARE(row.nameText, QStringLiteral("Bob"));
    // The status takes the whole room or nothing: with 33 pixels left it is 33 wide, with 32 its
    // width is 0.
    QCOMPARE(row.status.width(), status ? room : 0);
    QCOMPARE(row.statusText.isEmpty(), !status);
    // The status normally begins with " - ", but in so narrow a space eliding may leave the
    // ellipsis (U+2026) in front.
    if (status)
        QVERIFY(row.statusText.startsWith(QLatin1String(" - ")) || row.statusText.startsWith(QChar(0x2026)));
}

void tst_WNetworkView::delegateAlertNarrowsTheName()
{
    QStandardItemModel model;
    // Row 0 has no alert and row 1 has one; name and font are the same, so any difference in
    // layout comes from the alert.
    for (bool alert : {false, true}) {
        auto *item = new QStandardItem;
        item->setData(QStringLiteral("Bartholomew Fortescue-Smythe"), DisplayTextRole);
        item->setData(QFont(), Qt::FontRole);
        if (alert) {
            QPixmap picture(16, 16);
            picture.fill(Qt::red);
            item->setData(QIcon(picture), AlertIconRole);
        }
        model.appendRow(item);
    }
    QStyleOptionViewItem option;
    // 120 pixels are too few for this name, so eliding has to take place.
    option.rect = QRect(0, 0, 120, 22);
    const auto plain = KNetworkViewDelegate::userRow(option, model.index(0, 0));
    const auto alerted = KNetworkViewDelegate::userRow(option, model.index(1, 0));
    // The alert strip is 16 pixels wide and is taken entirely from the name.
    QCOMPARE(plain.name.width() - alerted.name.width(), 16);
    QVERIFY(plain.alert.isNull());
    // QRect::right() is the last pixel inside the rectangle, so the strip next to the name starts
    // at right() + 1.
    QCOMPARE(alerted.alert, QRect(alerted.name.right() + 1, alerted.name.top(), 16, alerted.name.height()));
    QVERIFY(alerted.nameText.endsWith(QChar(0x2026)));
    QVERIFY(QFontMetrics(QFont()).horizontalAdvance(alerted.nameText) <= alerted.name.width());
}

void tst_WNetworkView::delegateNoHoverWhileDragging()
{
    const QModelIndex bob = mModel->indexesForObject(user(2), false).first();
    KNetworkViewDelegate delegate;
    auto render = [&](QStyle::State state) {
        QImage image(200, 22, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels; without the fill two renderings could differ by
        // chance.
        image.fill(Qt::white);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = image.rect();
        option.state = QStyle::State_Enabled | state;
        delegate.paint(&painter, option, bob);
        return image;
    };
    const QImage plain = render({});
    QVERIFY(render(QStyle::State_MouseOver) != plain);
    // Once State_AutoRaise is set, the mouse over the row must change no pixel. The check above
    // shows that hover is visible otherwise.
    QCOMPARE(render(QStyle::State_MouseOver | QStyle::State_AutoRaise), render(QStyle::State_AutoRaise));
}

void tst_WNetworkView::delegateSizes()
{
    KNetworkViewDelegate delegate;
    QStyleOptionViewItem option;
    // Row 0 of the top level is the signed-in user, whose row is taller than the rest.
    const QModelIndex me = mModel->index(0, 0);
    const QModelIndex bob = mModel->indexesForObject(user(2), false).first();
    const QModelIndex work = mModel->indexesForObject(group(6), false).first();
    QCOMPARE(delegate.sizeHint(option, me).height(), 36);
    QCOMPARE(delegate.sizeHint(option, bob).height(), 22);
    QCOMPARE(delegate.sizeHint(option, work).height(), 22);
    const QFontMetrics userFont(bob.data(Qt::FontRole).value<QFont>());
    // A contact's width is its name plus 26 pixels for the icon; a group's width is just its
    // title.
    QCOMPARE(delegate.sizeHint(option, bob).width(), userFont.horizontalAdvance(QStringLiteral("Bob")) + 26);
    const QFontMetrics nodeFont(work.data(Qt::FontRole).value<QFont>());
    QCOMPARE(delegate.sizeHint(option, work).width(), nodeFont.horizontalAdvance(work.data().toString()));
}

void tst_WNetworkView::paneSearchField()
{
    // Drops the view and model from init(), leaving the pane's own view at work. After this mView
    // is null, so shown() cannot be used.
    cleanup();
    WNetworkUsers pane(network());
    QCOMPARE(pane.searchField()->hintText(), QStringLiteral("Search user"));
    QVERIFY(pane.searchField()->isFlat());
    QTest::keyClicks(pane.searchField(), QStringLiteral("ca"));
    QCOMPARE(pane.view()->filter(), QStringLiteral("ca"));
    // Row 1 of the top level is "All users" and its row 3 is Work. Work holds only Bob, who does
    // not match "ca", so it is empty although its row remains.
    QCOMPARE(pane.view()->model()->rowCount(pane.view()->model()->index(3, 0, pane.view()->model()->index(1, 0))), 0);
    // The view clearing its search empties the field.
    pane.view()->setFilter(QString());
    QCOMPARE(pane.searchField()->text(), QString());
    QSignalSpy requested(&pane, &WNetworkUsers::pathRequested);
    // Emitted by hand, to check only that the pane passes the view's request on.
    emit pane.view()->pathRequested(QStringLiteral("users://-1:All users"));
    QCOMPARE(requested.size(), 1);
}

void tst_WNetworkView::paneSearchHintWholeAtTheNarrowest_data()
{
    QTest::addColumn<qreal>("fontScale");
    QTest::newRow("the program's font") << 1.0;
    // Larger letters stand for a longer translation as well.
    QTest::newRow("a font twice as large") << 2.0;
}

void tst_WNetworkView::paneSearchHintWholeAtTheNarrowest()
{
    QFETCH(qreal, fontScale);
    cleanup();
    const QFont before = QApplication::font();
    QFont font = before;
    font.setPointSizeF(font.pointSizeF() * fontScale);
    QApplication::setFont(font);
    // The font applies to the whole program. The guard restores it even when a check below fails
    // and returns early.
    auto restore = qScopeGuard([before] { QApplication::setFont(before); });
    // Built after the font is set, so that the pane works out its minimum width with it.
    WNetworkUsers pane(network());
    QVERIFY(pane.minimumWidth() >= 212);
    pane.resize(pane.minimumWidth(), 500);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    // The field keeps the room its whole hint takes.
    const WLineEdit *field = pane.searchField();
    QVERIFY2(field->width() >= field->hintWidth(),
             qPrintable(QStringLiteral("%1 < %2").arg(field->width()).arg(field->hintWidth())));
}

void tst_WNetworkView::paneDisplayMarks()
{
    cleanup();
    // Written before the pane is built, as its view reads the sorting on construction.
    network()->settings()->setValue(QStringLiteral("WNetworkView/SortingType"), int(SortByStatusRole));
    WNetworkUsers pane(network());
    // Gathers the entries of the menu and of its submenus under their texts, so each can be
    // reached without knowing where it sits.
    QMap<QString, QAction *> entries;
    for (QAction *action : pane.displayMenu()->actions()) {
        entries.insert(action->text(), action);
        if (action->menu()) {
            for (QAction *inner : action->menu()->actions())
                entries.insert(inner->text(), inner);
        }
    }
    QVERIFY(entries.value("Display unconnected users")->isChecked());
    QVERIFY(entries.value("Display invited users")->isChecked());
    QVERIFY(!entries.value("Display banned users")->isChecked());
    QVERIFY(!entries.value("Group unconnected users")->isChecked());
    QVERIFY(entries.value("Sort by status")->isChecked());
    QVERIFY(!entries.value("Sort by name")->isChecked());
    QVERIFY(entries.value("Surname")->isChecked());
    // Changes made on the view reach the marks; the marks change the view.
    pane.view()->setShowUnconnectedUsers(false);
    // A change made on the view has to move the menu's mark, or the two would disagree.
    QVERIFY(!entries.value("Display unconnected users")->isChecked());
    pane.view()->setShowBannedUsers(true);
    QVERIFY(entries.value("Display banned users")->isChecked());
    entries.value("Display invited users")->trigger();
    QVERIFY(!pane.view()->isShowingInvitedUsers());
    entries.value("Sort by last connection date")->trigger();
    QCOMPARE(pane.view()->sortingType(), int(SortByConnectionDateRole));
    // The sort entries exclude each other: choosing one takes the mark off the last.
    QVERIFY(!entries.value("Sort by status")->isChecked());
    entries.value("Surname (user name)")->trigger();
    QCOMPARE(pane.view()->userNameType(), 1);
    // Add: the entries and whether each is offered, then its trailing separator.
    QStringList add;
    // A disabled entry would be listed with " (off)" and a separator as "-", so the expected list
    // also states that all four entries are enabled.
    for (QAction *action : pane.addMenu()->actions())
        add << (action->isSeparator() ? QStringLiteral("-") : action->text() + (action->isEnabled() ? "" : " (off)"));
    QCOMPARE(add, (QStringList{"Create category", "Create community", "Join community", "Add user", "-"}));
}

void tst_WNetworkView::paneActivateGroup_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("path");
    QTest::newRow("nobody connected") << false << "users://-1:All users/5:Friends";
    QTest::newRow("a connected contact") << true << "folders://-1:All users/5:Friends";
}

void tst_WNetworkView::paneActivateGroup()
{
    QFETCH(bool, connected);
    QFETCH(QString, path);
    cleanup();
    WNetworkUsers pane(network());
    // The state changes after the pane exists, so the path has to follow the contact's current
    // state.
    contact(3)->setState(connected ? StateConnected : StateUnconnected, 0);
    QSignalSpy requested(&pane, &WNetworkUsers::pathRequested);
    pane.activateGroup(group(5));
    QCOMPARE(requested.size(), 1);
    QCOMPARE(requested.first().first().toString(), path);
}

void tst_WNetworkView::paneBannerNotAvailableUntilReload()
{
    cleanup();
    // Nobody listens on this port yet. The test later starts a server on the same one, so the
    // configured address goes from silent to answering without being changed.
    const quint16 port = closedLoopbackPort();
    QVERIFY(port);
    QSettings().setValue(QStringLiteral("Network/Website"), QStringLiteral("http://127.0.0.1:%1").arg(port));
    WNetworkUsers pane(network());
    pane.resize(240, 500);
    // Made when first shown.
    QVERIFY(!pane.advertising());
    pane.show();
    QCOMPARE(pane.advertising()->size(), QSize(234, 60));
    QCOMPARE(pane.advertising()->contextMenuPolicy(), Qt::NoContextMenu);
    QCOMPARE(pane.advertisingCaption()->text(), QStringLiteral("Advertising"));
    QVERIFY(!pane.advertisingCaption()->isEnabled());
    // Nothing came: the words, in the disabled text colour, need no browser.
    QTRY_COMPARE_WITH_TIMEOUT(pane.advertising()->shows(), WWebBox::Text, 20000);
    QCOMPARE(pane.advertising()->textLabel()->text(), QStringLiteral("Not available"));
    QCOMPARE(pane.advertising()->textLabel()->palette().color(QPalette::WindowText),
             pane.palette().color(QPalette::Disabled, QPalette::Text));
    QVERIFY(!pane.advertising()->view());

    // A reload asks again: a page goes to a web view, asked once.
    ScriptedHttpServer site;
    // Takes the very port that the stored address names, which is what lets the reload succeed.
    QVERIFY(site.listen(QHostAddress::LocalHost, port));
    serveHtmlBanner(site);
    pane.reloadAdvertising();
    QTRY_COMPARE_WITH_TIMEOUT(pane.advertising()->shows(), WWebBox::Page, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(plainText(bannerView(pane)->page()), QStringLiteral("Invite your friends"), 20000);
    // Once: what the engine asks besides (an icon) is not the page.
    QCOMPARE(std::count_if(site.requests().cbegin(), site.requests().cend(),
                           [](const ScriptedHttpServer::Request &request) {
                               // Matching the start of the path leaves room for a query after it.
                               return request.path.startsWith("/software-website/advertising.php");
                           }),
             1);

    // A picture is shown as it is, without the view.
    site.setScript([](const ScriptedHttpServer::Request &) {
        QImage banner(234, 60, QImage::Format_RGB32);
        banner.fill(QColor(253, 246, 187));
        ScriptedHttpServer::Reply reply;
        // The buffer writes straight into the reply's body, so the reply must exist before it and
        // the PNG needs no copying.
        QBuffer buffer(&reply.body);
        buffer.open(QIODevice::WriteOnly);
        banner.save(&buffer, "PNG");
        reply.contentType = "image/png";
        return reply;
    });
    pane.reloadAdvertising();
    QTRY_COMPARE_WITH_TIMEOUT(pane.advertising()->shows(), WWebBox::Picture, 20000);
    // Going from a page to a picture gives up the web view that the page needed.
    QVERIFY(!pane.advertising()->view());
    QCOMPARE(pane.advertising()->picture().size(), QSize(234, 60));
    // This setting is the program's and outlasts the test, so it goes back to the address set by
    // initTestCase().
    QSettings().setValue(QStringLiteral("Network/Website"), QStringLiteral("http://127.0.0.1:9"));
}

void tst_WNetworkView::paneBannerLinksLeave()
{
    cleanup();
    ScriptedHttpServer site;
    QVERIFY(site.listen());
    serveHtmlBanner(site);
    QSettings().setValue(QStringLiteral("Network/Website"), site.url());
    // The file scheme is on the list so that a file link, if it were let out, would turn up in
    // catcher.urls and fail the comparison.
    UrlCatcher catcher({"http", "https", "mailto", "file"});
    WNetworkUsers pane(network());
    pane.show();
    QTRY_COMPARE_WITH_TIMEOUT(pane.advertising()->shows(), WWebBox::Page, 20000);
    WWebPage *page = WWebPage::pageOf(bannerView(pane));
    QVERIFY(page);
    // Kept so that the end of the test can show that the links did not move the banner itself to
    // another page.
    const QUrl shown = bannerView(pane)->url();
    // The signal is emitted directly, so what is tested is how a reported link is handled, not how
    // the page notices a click.
    emit page->linkClicked(QUrl(QStringLiteral("https://127.0.0.1/offer")));
    emit page->linkClicked(QUrl(QStringLiteral("mailto:ads@127.0.0.1")));
    // Nothing else leaves: no file, no script.
    emit page->linkClicked(QUrl(QStringLiteral("file:///etc/passwd")));
    emit page->linkClicked(QUrl(QStringLiteral("javascript:alert(1)")));
    // The whole list is compared: just the https and mailto links may leave, in the order they
    // were clicked.
    QCOMPARE(
        catcher.urls,
        (QList<QUrl>{QUrl(QStringLiteral("https://127.0.0.1/offer")), QUrl(QStringLiteral("mailto:ads@127.0.0.1"))}));
    QCOMPARE(bannerView(pane)->url(), shown);
    QSettings().setValue(QStringLiteral("Network/Website"), QStringLiteral("http://127.0.0.1:9"));
}

// Written out because the tests need a KMain as their application object. Qt wants
// AA_ShareOpenGLContexts set before that object is created, and the test object has to come after
// it. The exit code is the number of failures, so 0 means that all passed.
int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    KMain app(argc, argv);
    tst_WNetworkView test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_wnetworkview.moc"
