/*
 * Drives the application's main window through signed-in sessions with no command server: a
 * written answer is fed to the network object, and the tests then navigate, click, close and read
 * back the window's state. Qt Test runs init() and cleanup() around each test function and each of
 * its data rows, so every row starts with a fresh sign-in and a fresh window and ends with an
 * abort that deletes it and wipes the settings. KMain and its network live for the whole run, so a
 * test that changes them beyond the session has to put them back. Pointers to the network's window
 * do not outlive an abort or a sign-out.
 */
#include "appnetwork.h"
#include "kapplinks.h"
#include "widgets/webengineasan.h"
#include "testimages.h"

#include "core/kactionlist.h"
#include "core/ktranslator.h"
#include "core/ui/kmain.h"
#include "core/ui/ksystemtray.h"
#include "mainwindow/knavhistory.h"
#include "core/kitemroles.h"
#include "mainwindow/ui/wnav.h"
#include "mainwindow/ui/wnetworkusers.h"
#include "mainwindow/ui/wnetworkview.h"
#include "mainwindow/ui/wobjectpage.h"
#include "mainwindow/ui/wnetworkwindow.h"
#include "mainwindow/ui/wpath.h"
#include "mainwindow/ui/wshortcutbar.h"
#include "network/knetwork.h"
#include "network/ui/wopennetwork.h"
#include "users/kuser.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"
#include "users/kuserset.h"
#include "widgets/wbarbutton.h"
#include "widgets/wdialog.h"
#include "widgets/wlinkbutton.h"
#include "widgets/wwebbox.h"
#include "widgets/wwebview.h"
#include "widgets/wwindowtitle.h"
#include "scriptedhttpserver.h"
#include "urlcatcher.h"
#include "spin.h"

#include <QBuffer>
#include <QDomDocument>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QTcpServer>
#include <QUrlQuery>
#include <QWindow>
#include <QtTest>

#include <memory>

namespace {

using AppNetwork::parse;
// The ids and names here have to match the answer written in signIn(): me 1, group 12, contacts 7
// and 8. That answer spells my name alice while the paths expect Alice; the contacts' names stay
// in lower case.
const QString kNews = QStringLiteral("news://?/?/1:Alice");
const QString kMyProfile = QStringLiteral("profile://?/?/1:Alice");
const QString kFriends = QStringLiteral("users://-1:All users/12:Friends");
const QString kBob = QStringLiteral("profile://-1:All users/12:Friends/7:bob");
const QString kCarol = QStringLiteral("folders://-1:All users/12:Friends/8:carol");

} // namespace

// The main window over the application's network, signed in from a written answer: the
// network makes it through the installed hooks once my shared folders are read.
class tst_WNetworkWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void networkMakesOpensAndDeletesTheWindow();
    void navigation_data();
    void navigation();
    void fallbackStopsWhenNothingResolves();
    void ownPlacesFromTheShortcuts_data();
    void ownPlacesFromTheShortcuts();
    void ownPlaceAlreadyShownRecordsNothing();
    void geometryDefaultAndRestored();
    void titleForTheWindowManagerOnEveryPage();
    void genderChangeSwapsTheProfileIcon();
    void closeHidesAndOpenBringsItBack_data();
    void closeHidesAndOpenBringsItBack();
    void foldersWithAPictureBannerMakeNoWebView();
    void menus();
    void aboutDialogs_data();
    void aboutDialogs();
    void contactUsOpensTheHelpPage();
    void signInDialogClosingShowsTheWindow_data();
    void signInDialogClosingShowsTheWindow();

private:
    KNetwork *net() const { return KMain::instance()->network(); }
    // Asks the network afresh on every call, so after an abort it gives null and after the next
    // sign-in the new window. A pointer kept from before would dangle, which is why tests that
    // cross an abort hold a QPointer or call this again.
    WNetworkWindow *window() const { return net()->mainWindow(); }
    void signIn();

    // Lives as long as the test object, not one test function, so URLs caught earlier stay in it
    // until a test clears the list.
    UrlCatcher mUrls;
};

void tst_WNetworkWindow::initTestCase()
{
    // A failure here makes Qt Test skip all the test functions, which could not run without the
    // network.
    QVERIFY(KMain::instance() && net());
}

void tst_WNetworkWindow::init()
{
    // Signing out talks to a command server: one on loopback that refuses at once.
    QTcpServer closed;
    // With no port given the system picks a free one. The port has to be read before close(),
    // since a server that is not listening reports 0; once closed, nothing listens there and
    // connections are refused.
    QVERIFY(closed.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
    const quint16 port = closed.serverPort();
    closed.close();
    // Written again before every sign-in here because cleanup() clears all settings.
    QSettings().setValue(QStringLiteral("Network/CommandServer"), QStringLiteral("http://127.0.0.1:%1").arg(port));
    signIn();
    QVERIFY(window());
}

void tst_WNetworkWindow::cleanup()
{
    // The window goes within this call, not later from the event loop: the next line checks it
    // with no events run in between.
    net()->abort(EServerCommandError::ABORTED);
    QVERIFY(!window());
    // Objects handed to deleteLater() wait for an event loop, which may not run between two tests;
    // sending the deferred deletes here keeps them from reaching into the next one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Comes after the abort because deleting a window that was shown stores its geometry. Cleared
    // earlier, that geometry would be restored in the next test.
    QSettings().clear();
}

// What the network does between the sign-in answer and the opened state, without a server.
void tst_WNetworkWindow::signIn()
{
    // The state is set by hand because no request is sent; the answer is then applied as though it
    // had come back to a sign-in under way.
    net()->setState(KNetwork::Opening);
    net()->applyOpenAnswer(parse(QStringLiteral(
        "<answer><meid>1</meid><sid>s</sid><me><id>1</id><name>alice</name><gender>M</gender></me>"
        "<groups><group><id>0</id><name></name></group><group><id>12</id><name>Friends</name></group></groups>"
        "</answer>")));
    // The contacts come after the answer because both name group 12, which the answer creates.
    for (const QString &xml :
         {QStringLiteral("<accepteduser><id>7</id><name>bob</name><group>12</group></accepteduser>"),
          QStringLiteral("<accepteduser><id>8</id><name>carol</name><group>12</group></accepteduser>")})
        net()->users()->createUser(parse(xml));
    // Has to stay last: this is the step at which the window is made, and by now the groups and
    // contacts it shows exist.
    net()->sharedFoldersRead();
}

void tst_WNetworkWindow::networkMakesOpensAndDeletesTheWindow()
{
    // A QPointer turns null when the window is destroyed, so its deletion can be checked without
    // touching freed memory.
    QPointer<WNetworkWindow> first = window();
    QVERIFY(net()->isOpened());
    // Made hidden, on my news, which is the first entry of the history; hidden, it has
    // no web view yet (the banner's and the news page's come when shown).
    QVERIFY(!first->isVisible());
    QVERIFY(first->findChildren<WWebView *>().isEmpty());
    // Nor has making it read a picture through the image-format plugins (every one of
    // them loads, with the libraries behind them, for a window left in the tray).
    QVERIFY(!TestImages::imagePluginLoaded());
    QCOMPARE(first->history()->paths(), QStringList{kNews});
    QCOMPARE(first->shownPath(), kNews);
    QCOMPARE(first->windowTitle(),
             QStringLiteral("Alice - ") + QCoreApplication::applicationName() + u' '
                 + QCoreApplication::applicationVersion());
    QCOMPARE(first->nav()->pathView()->items().size(), 1);
    QCOMPARE(first->nav()->pathView()->items().at(0).name, QStringLiteral("Alice"));

    // An abort deletes it; the next sign-in makes another.
    net()->abort(EServerCommandError::UNREACHABLE);
    QVERIFY(first.isNull());
    QVERIFY(!window());
    signIn();
    QPointer<WNetworkWindow> second = window();
    QVERIFY(second);
    // Signing out deletes it at once, before the server has answered.
    net()->close();
    QVERIFY(second.isNull());
    QVERIFY(!window());
}

void tst_WNetworkWindow::navigation_data()
{
    // Steps: "cd PATH", "cd PATH|ARGUMENT", "back", "forward", "delete ID" (a user goes).
    QTest::addColumn<QStringList>("steps");
    // The whole history expected after the last step, oldest first, starting with my news unless a
    // step removes it. The next column is the index of the current entry in it, -1 when it is
    // empty.
    QTest::addColumn<QStringList>("history");
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QVariant>("argument");

    QTest::newRow("plain paths are recorded and shown")
        << QStringList{"cd " + kFriends, "cd " + kBob} << QStringList{kNews, kFriends, kBob} << 2 << kBob << QVariant();
    QTest::newRow("an argument travels with its path")
        << QStringList{"cd " + kFriends + "|selectitem:bob"} << QStringList{kNews, kFriends} << 1 << kFriends
        << QVariant(QStringLiteral("selectitem:bob"));
    // The history is news, Friends, bob before the last step; bob is taken out and carol added, so
    // carol lands at index 2 and not 3. The argument still reaches the page whole, prefix
    // included.
    QTest::newRow("removepath: takes the path out before recording")
        << QStringList{"cd " + kFriends, "cd " + kBob, "cd " + kCarol + "|removepath:" + kBob}
        << QStringList{kNews, kFriends, kCarol} << 2 << kCarol << QVariant(QStringLiteral("removepath:") + kBob);
    // The argument tells the page which way it was reached: an int 0 here, from index 2 to 1, and
    // an int 1 for a step forward.
    QTest::newRow("a step back passes 0") << QStringList{"cd " + kFriends, "cd " + kBob, "back"}
                                          << QStringList{kNews, kFriends, kBob} << 1 << kFriends << QVariant(0);
    QTest::newRow("a step forward passes 1") << QStringList{"cd " + kFriends, "cd " + kBob, "back", "back", "forward"}
                                             << QStringList{kNews, kFriends, kBob} << 1 << kFriends << QVariant(1);
    // User 7 is gone before bob's path is asked for, so the path resolves to nothing. It is not
    // recorded, and Friends stays current at index 1.
    QTest::newRow("a deleted user's path falls back to the place before")
        << QStringList{"cd " + kFriends, "delete 7", "cd " + kBob} << QStringList{kNews, kFriends} << 1 << kFriends
        << QVariant();
    // The history is news, bob, Friends with index 2 current. The step back lands on bob, who is
    // gone, so it goes on to news at index 0, and the argument is empty instead of the 0 of a
    // plain step back.
    QTest::newRow("going back to a deleted user falls back further")
        << QStringList{"cd " + kBob, "cd " + kFriends, "delete 7", "back"} << QStringList{kNews, kFriends} << 0 << kNews
        << QVariant();
    // Five entries with carol at index 4 shrink to three: both of bob's go, and as both stood
    // before carol her index drops to 2.
    QTest::newRow("every recorded path of a deleted user goes")
        << QStringList{"cd " + kBob, "cd " + kFriends, "cd " + kBob, "cd " + kCarol, "delete 7", "cd " + kBob}
        << QStringList{kNews, kFriends, kCarol} << 2 << kCarol << QVariant();
    // "nowhere" has no "://", so neither the history nor the shown page changes.
    QTest::newRow("a path without a page mark is dropped")
        << QStringList{"cd " + kFriends, "cd nowhere"} << QStringList{kNews, kFriends} << 1 << kFriends << QVariant();
    // Removing news empties the history and bob no longer resolves, so nothing recorded is left to
    // fall back to. My profile is shown all the same, with the current index at -1.
    QTest::newRow("a deleted user as the only entry: my profile, unrecorded")
        << QStringList{"delete 7", "cd " + kBob + "|removepath:" + kNews} << QStringList{} << -1 << kMyProfile
        << QVariant();
}

void tst_WNetworkWindow::navigation()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, history);
    QFETCH(int, current);
    QFETCH(QString, shown);
    QFETCH(QVariant, argument);

    WNetworkWindow *w = window();
    for (const QString &step : steps) {
        if (step.startsWith(QLatin1String("cd "))) {
            // Dropping the three characters of "cd " leaves the path, with an optional argument
            // after "|". A step without "|" splits into one part and passes an invalid QVariant,
            // which is what the rows expect as QVariant().
            const QStringList parts = step.mid(3).split(u'|');
            w->cdPath(parts.at(0), parts.size() > 1 ? QVariant(parts.at(1)) : QVariant());
        } else if (step == QLatin1String("back")) {
            // Emits the navigation bar's own signal instead of moving the history directly, so the
            // window's connection to it is exercised as well.
            emit w->nav()->backRequested();
        } else if (step == QLatin1String("forward")) {
            emit w->nav()->forwardRequested();
        } else if (step.startsWith(QLatin1String("delete "))) {
            // "delete 7" loses its first seven characters and leaves the id 7, which is bob's.
            net()->users()->deleteUser(net()->users()->userById(step.mid(7).toInt()));
        }
    }
    QCOMPARE(w->history()->paths(), history);
    QCOMPARE(w->history()->current(), current);
    QCOMPARE(w->shownPath(), shown);
    QCOMPARE(w->shownArgument(), argument);
    QCOMPARE(w->nav()->pathView()->items().last().path, shown);
    // The object page shows the same place, with the argument it came with.
    QCOMPARE(w->objectPage()->path(), shown);
    QCOMPARE(w->objectPage()->argument(), argument);
    // The tree selects the row of a contact or a group shown.
    if (shown == kFriends || shown == kBob || shown == kCarol) {
        const QModelIndex row = w->networkUsers()->view()->currentIndex();
        // Compares object addresses: the selected row must hold the very object the path resolves
        // to, not just one of the same name.
        QCOMPARE(row.data(ItemRole).value<KItem *>(), static_cast<KItem *>(KNetwork::objectFromPath(shown)));
    }
    // With three entries and index 1 both actions are enabled; at index 2 only back is; with an
    // empty history and index -1 neither is.
    QCOMPARE(w->nav()->backAction()->isEnabled(), current > 0);
    QCOMPARE(w->nav()->forwardAction()->isEnabled(), current >= 0 && current < history.size() - 1);
}

void tst_WNetworkWindow::fallbackStopsWhenNothingResolves()
{
    // A window that outlives the services (the network closed under it): nothing resolves,
    // not even my profile, and navigating must still end.
    auto *orphan = new WNetworkWindow(net());
    // Gives the history a second entry while the paths still resolve, so the fallback later has
    // recorded places to try and discard.
    orphan->cdPath(kFriends);
    QCOMPARE(orphan->shownPath(), kFriends);
    // Deletes the network's own window but not this one, which was made by hand; the test deletes
    // it at the end.
    net()->abort(EServerCommandError::ABORTED);
    QVERIFY(!KNetwork::objectFromPath(kMyProfile));
    // Made after the first cdPath(), so it counts only what is shown once the network is closed.
    QSignalSpy shown(orphan, &WNetworkWindow::pathShown);
    orphan->cdPath(kBob);
    emit orphan->nav()->backRequested();
    QCOMPARE(shown.size(), 0);
    // Falling back takes out each place that does not resolve, so the search ends when the history
    // runs empty.
    QVERIFY(orphan->history()->paths().isEmpty());
    delete orphan;
}

void tst_WNetworkWindow::ownPlacesFromTheShortcuts_data()
{
    // An index into the shortcut bar's action list. The rows cover 0 to 3; menus() checks 4 to 6.
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QVariant>("argument");
    // The object page takes the keyboard focus.
    QTest::addColumn<bool>("focus");
    QTest::newRow("My Shared Folders") << 0 << "folders://?/?/1:Alice" << QVariant() << false;
    QTest::newRow("My Transfers") << 1 << "traffics://?/?/1:Alice" << QVariant() << true;
    QTest::newRow("Search files") << 2 << "folders://-1:All users" << QVariant(QStringLiteral("focussearch:")) << true;
    QTest::newRow("My Profile") << 3 << kMyProfile << QVariant() << false;
}

void tst_WNetworkWindow::ownPlacesFromTheShortcuts()
{
    QFETCH(int, button);
    QFETCH(QString, path);
    QFETCH(QVariant, argument);
    QFETCH(bool, focus);
    WNetworkWindow *w = window();
    w->show();
    QApplication::setActiveWindow(w);
    // The focus widget is only meaningful in the active window, so the focus checks have to wait
    // for this.
    QVERIFY(QTest::qWaitForWindowActive(w));
    // Puts the focus outside the object page first; otherwise a row that expects the page not to
    // take it could fail on focus left there earlier.
    w->nav()->setFocus();
    QAction *action = w->shortcutBar()->shortcutActions().at(button);
    QTest::mouseClick(w->shortcutBar()->button(action), Qt::LeftButton);
    QCOMPARE(w->shownPath(), path);
    QCOMPARE(w->shownArgument(), argument);
    QCOMPARE(w->history()->currentPath(), path);
    QCOMPARE(w->objectPage()->path(), path);
    QWidget *focused = QApplication::focusWidget();
    // The focus may sit on the page itself or on a widget inside it, and isAncestorOf() is false
    // for the widget itself, so both are asked. No focus widget at all counts as not focused.
    QCOMPARE(focused && (focused == w->objectPage() || w->objectPage()->isAncestorOf(focused)), focus);
}

void tst_WNetworkWindow::ownPlaceAlreadyShownRecordsNothing()
{
    WNetworkWindow *w = window();
    w->goToMyProfile();
    w->cdPath(kFriends);
    w->goToMySharedFolder();
    // Both spies are made when my folders are already shown, so the repeated call below must leave
    // them empty.
    QSignalSpy shown(w, &WNetworkWindow::pathShown);
    QSignalSpy changed(w->history(), &KNavHistory::historyChanged);
    w->goToMySharedFolder();
    QCOMPARE(shown.size(), 0);
    QCOMPARE(changed.size(), 0);
    w->goToMyProfile();
    w->goToMyProfile();
    // Of the two calls just made only the first shows anything; the second finds my profile
    // already in place.
    QCOMPARE(shown.size(), 1);
    // My profile is recorded twice because only the place now shown is compared: Friends and my
    // folders came in between.
    QCOMPARE(w->history()->paths(),
             (QStringList{kNews, kMyProfile, kFriends, QStringLiteral("folders://?/?/1:Alice"), kMyProfile}));
    w->goToPublicChat();
    QCOMPARE(w->shownPath(), QStringLiteral("chat://-1:All users"));
}

void tst_WNetworkWindow::geometryDefaultAndRestored()
{
    // The key starts with my user id, the 1 of the sign-in answer.
    const QString geometryKey = QStringLiteral("1/") + QLatin1String(WNetworkWindow::GeometryKey);
    const QRect area = window()->screen()->availableGeometry();
    // Leaves out a twelfth of the available area on each side: an area of 1200 by 900 at the
    // origin gives a window of 1000 by 750 at (100, 75).
    const QRect middle = area.adjusted(area.width() / 12, area.height() / 12, -area.width() / 12, -area.height() / 12);
    QCOMPARE(window()->geometry(), middle);
    // Never shown, it has no place of its own to keep.
    net()->abort(EServerCommandError::ABORTED);
    QVERIFY(!QSettings().contains(geometryKey));

    signIn();
    QCOMPARE(window()->geometry(), middle);
    window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    // Differs from the default in both position and size, so restoring it cannot be mistaken for
    // falling back to the middle.
    const QRect moved(middle.topLeft() + QPoint(13, 17), QSize(700, 500));
    window()->setGeometry(moved);
    // The window system may apply a new geometry only after a while, so the comparison is retried.
    QTRY_COMPARE(window()->geometry(), moved);
    // The My Network pane on the left, the navigation bar and object page on the right.
    QCOMPARE(window()->splitter()->count(), 2);
    QCOMPARE(window()->splitter()->widget(0), window()->networkUsers());
    QCOMPARE(window()->networkUsers()->windowTitle(), QStringLiteral("My Network"));
    QVERIFY(window()->splitter()->widget(1)->isAncestorOf(window()->objectPage()));
    window()->splitter()->setSizes({300, 400});
    // QSplitter::setSizes() does not emit splitterMoved(), which comes from dragging the handle.
    // Emitted by hand, it makes the window store the new state at once, as the next line reads it
    // back.
    emit window()->splitter()->splitterMoved(300, 1);
    const QByteArray splitterState = net()->settings()->value(QLatin1String(WNetworkWindow::SplitterKey)).toByteArray();
    QVERIFY(!splitterState.isEmpty());

    // The next sign-in restores both.
    net()->abort(EServerCommandError::ABORTED);
    // Unlike the splitter's state, the geometry is looked for only after the abort, which stores
    // it as the shown window goes.
    QVERIFY(QSettings().contains(geometryKey));
    signIn();
    QCOMPARE(window()->geometry(), moved);
    QCOMPARE(window()->splitter()->saveState(), splitterState);
}

void tst_WNetworkWindow::titleForTheWindowManagerOnEveryPage()
{
    // Task switchers and docks read the native window's title: my name and the program's,
    // whichever page is shown.
    const QString title = QStringLiteral("Alice - ") + QCoreApplication::applicationName() + u' '
        + QCoreApplication::applicationVersion();
    WNetworkWindow *w = window();
    w->show();
    // windowHandle() is null until the native window exists, so the window has to be shown before
    // its title is read.
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QCOMPARE(w->windowHandle()->title(), title);
    const QStringList pages{QStringLiteral("profile"), QStringLiteral("folders"), QStringLiteral("traffics"),
                            QStringLiteral("chat"),    QStringLiteral("blog"),    QStringLiteral("news")};
    for (const QString &page : pages) {
        w->cdPath(page + QStringLiteral("://?/?/1:Alice"));
        QCOMPARE(w->shownPath(), page + QStringLiteral("://?/?/1:Alice"));
        QCOMPARE(w->windowHandle()->title(), title);
    }
    for (const QString &path : {kFriends, kBob, kCarol, QStringLiteral("chat://-1:All users")}) {
        w->cdPath(path);
        QCOMPARE(w->shownPath(), path);
        QCOMPARE(w->windowHandle()->title(), title);
    }
}

void tst_WNetworkWindow::genderChangeSwapsTheProfileIcon()
{
    // QIcon has no comparison of its own, so icons are rendered at one fixed size and compared
    // pixel by pixel.
    const auto image = [](const QIcon &icon) { return icon.pixmap(32, 32).toImage(); };
    const QImage man = image(QIcon(QStringLiteral(":/largeactions/editprofile_man")));
    const QImage woman = image(QIcon(QStringLiteral(":/largeactions/editprofile_woman")));
    // Without this check, missing or identical resources would let the later comparisons pass
    // without showing that the icon changed.
    QVERIFY(!man.isNull() && man != woman);
    WNetworkWindow *w = window();
    QCOMPARE(image(w->profileAction()->icon()), man);
    net()->me()->setGender(GenderFemale);
    QCOMPARE(image(w->profileAction()->icon()), woman);
    // The button follows its action.
    QCOMPARE(image(w->shortcutBar()->button(w->profileAction())->icon()), woman);
    net()->me()->setGender(GenderMale);
    QCOMPARE(image(w->profileAction()->icon()), man);
}

// The website's banner a picture, the window shown on my folders: no page needs the web
// engine, so none is made.
void tst_WNetworkWindow::foldersWithAPictureBannerMakeNoWebView()
{
    ScriptedHttpServer site;
    QVERIFY(site.listen());
    // Answers any request with the same plain PNG, whatever path the banner asks for.
    site.setScript([](const ScriptedHttpServer::Request &) {
        QImage banner(234, 60, QImage::Format_RGB32);
        banner.fill(QColor(253, 246, 187));
        ScriptedHttpServer::Reply reply;
        // The buffer writes straight into the reply's body, so saving the image fills the answer
        // without a copy.
        QBuffer buffer(&reply.body);
        buffer.open(QIODevice::WriteOnly);
        banner.save(&buffer, "PNG");
        reply.contentType = "image/png";
        return reply;
    });
    // Has to be set before the window is shown, as the banner is fetched only then.
    QSettings().setValue(QStringLiteral("Network/Website"), site.url());
    WNetworkWindow *w = window();
    // Leaves the news page while the window is still hidden; shown on news, it would make a web
    // view and spoil the check.
    w->cdPath(w->myPath(QStringLiteral("folders")));
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // Waits for the picture to arrive before looking for web views: checked sooner, their absence
    // would prove nothing about the banner.
    QTRY_COMPARE_WITH_TIMEOUT(w->networkUsers()->advertising()->shows(), WWebBox::Picture, 20000);
    QVERIFY(w->findChildren<WWebView *>().isEmpty());
}

void tst_WNetworkWindow::closeHidesAndOpenBringsItBack_data()
{
    QTest::addColumn<bool>("tray");
    QTest::newRow("with a notification area: hidden") << true;
    // Nothing would bring a hidden window back: it stays on the task bar.
    QTest::newRow("without one: minimized") << false;
}

void tst_WNetworkWindow::closeHidesAndOpenBringsItBack()
{
    QFETCH(bool, tray);
    KSystemTray::setAvailableOverride(tray);
    // A failed check returns from the function at once; the guard still gives the availability
    // back to the desktop, so the override does not leak into later tests.
    const auto desktopsOwn = qScopeGuard([] { KSystemTray::setAvailableOverride(std::nullopt); });
    QPointer<WNetworkWindow> w = window();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QVERIFY(w->networkUsers()->advertising() && w->networkUsers()->advertising()->isVisible());
    // The news page's; the banner's fetch (outside this computer) failed: words, no view.
    QCOMPARE(w->findChildren<WWebView *>().size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(w->networkUsers()->advertising()->shows(), WWebBox::Text, 20000);
    // close() returns whether the window accepted it: true with a notification area, where it
    // hides, and false without one, where it refuses and minimizes.
    QCOMPARE(w->close(), tray);
    // Closing must not delete the window, as the network still uses it; the QPointer would be null
    // if it had.
    QVERIFY(w);
    QCOMPARE(w->isVisible(), !tray);
    QCOMPARE(bool(w->windowState() & Qt::WindowMinimized), !tray);
    QVERIFY(net()->isOpened());
    if (!tray) {
        // Closed again while minimized: it stays where it is.
        QVERIFY(!w->close());
        QVERIFY(w->isVisible());
    }
    // The same program-wide action has to undo both states: hidden in one row, minimized in the
    // other.
    KActionList::aOpen->trigger();
    QVERIFY(w->isVisible());
    w->showMinimized();
    QVERIFY(w->windowState() & Qt::WindowMinimized);
    KActionList::aOpen->trigger();
    QVERIFY(!(w->windowState() & Qt::WindowMinimized));
    QVERIFY(w->isVisible());
}

void tst_WNetworkWindow::menus()
{
    WNetworkWindow *w = window();
    QStringList tools;
    for (QAction *action : w->toolsMenu()->actions())
        tools << action->text();
    // The order counts too, and a separator would add an empty text to the list, so the menu has
    // just these three entries.
    QCOMPARE(tools,
             (QStringList{QStringLiteral("Options"), QStringLiteral("Private area in the browser"),
                          QStringLiteral("About ") + QCoreApplication::applicationName()}));
    QCOMPARE(w->quitMenu()->actions(), (QList<QAction *>{KActionList::aCloseNetwork, KActionList::aQuit}));
    QVERIFY(KActionList::aCloseNetwork->isEnabled());
    QStringList buttons;
    for (QWidget *button : w->titleBar()->buttons())
        buttons << static_cast<QAbstractButton *>(button)->text();
    QVERIFY(buttons.contains(QStringLiteral("Tools")));
    QVERIFY(buttons.contains(QStringLiteral("Quit")));
    // Seven shortcuts, Downloads the program-wide action; Invite opens the invitation wizard.
    const QList<QAction *> shortcuts = w->shortcutBar()->shortcutActions();
    QCOMPARE(shortcuts.size(), 7);
    QCOMPARE(shortcuts.at(5), KActionList::aOpenDownloadsFolder);
    QVERIFY(w->shortcutBar()->button(shortcuts.at(5))->externalLink());
    QVERIFY(w->shortcutBar()->button(shortcuts.at(6))->externalLink());
    QVERIFY(w->inviteAction()->isEnabled());
    QCOMPARE(shortcuts.at(4), w->inviteAction());
}

void tst_WNetworkWindow::aboutDialogs_data()
{
    QTest::addColumn<QString>("branding");
    QTest::addColumn<QString>("subtitle");
    // The %1 is left for the test, which fills in the running program's version.
    QTest::newRow("no branding") << QString() << QStringLiteral("Version %1");
    QTest::newRow("a branding") << QStringLiteral("Campus") << QStringLiteral("Version %1 - Campus edition");
}

void tst_WNetworkWindow::aboutDialogs()
{
    QFETCH(QString, branding);
    QFETCH(QString, subtitle);
    // Set before the dialog is made, so that its subtitle can show it.
    KMain::instance()->setBranding(branding);
    WNetworkWindow *w = window();
    // The dialog deletes itself once closed, so a QPointer is needed to see it go.
    QPointer<WDialog> about = w->about();
    QCOMPARE(about->parentWidget(), w);
    QCOMPARE(about->title(), QStringLiteral("About ") + QCoreApplication::applicationName());
    QCOMPARE(about->subTitle(), subtitle.arg(QCoreApplication::applicationVersion()));
    QVERIFY(about->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(about->isModal());

    auto *link = about->findChild<WLinkButton *>(QStringLiteral("licenceLink"));
    QVERIFY(link);
    emit link->clicked();
    WDialog *licence = nullptr;
    // Clicking the link hands back no pointer, so the licence dialog is found as the window's
    // other WDialog child.
    for (WDialog *dialog : w->findChildren<WDialog *>()) {
        if (dialog != about)
            licence = dialog;
    }
    QVERIFY(licence);
    const QString text = licence->findChild<QLabel *>(QStringLiteral("aboutText"))->text();
    QVERIFY(text.contains(QStringLiteral("uses miniupnpc for UPnP management, whose license is described below")));
    QVERIFY(text.contains(QStringLiteral("All rights reserved.")));
    QCOMPARE(text.count(QStringLiteral("<li>")), 3);
    // The licence dialog is the end of the chain: it offers no further link to open.
    QVERIFY(!licence->findChild<WLinkButton *>());
    licence->buttonBox()->button(QDialogButtonBox::Ok)->click();
    about->buttonBox()->button(QDialogButtonBox::Ok)->click();
    // WA_DeleteOnClose deletes through the event loop, not inside click(), so the check has to
    // wait.
    QTRY_VERIFY(about.isNull());
    // The branding belongs to KMain, which outlives the session, and cleanup() does not reset it.
    KMain::instance()->setBranding(QString());
}

void tst_WNetworkWindow::contactUsOpensTheHelpPage()
{
    mUrls.urls.clear();
    window()->contactUs();
    QCOMPARE(mUrls.urls.size(), 1);
    // Signed in without a listening media server, the browser is asked for the page
    // without the session id: no command line carries it.
    QUrl expected(KTranslator::websiteUrl(QStringLiteral("help_contact")));
    QUrlQuery query(expected);
    // Makes sure the address does carry the parameter; otherwise removing it below would change
    // nothing and the comparison would say nothing about the session id.
    QVERIFY(query.hasQueryItem(QStringLiteral("param_sid")));
    query.removeAllQueryItems(QStringLiteral("param_sid"));
    // QUrlQuery works on a copy, so the shortened query has to be written back into the URL.
    expected.setQuery(query);
    QCOMPARE(mUrls.urls.at(0), expected);
}

void tst_WNetworkWindow::signInDialogClosingShowsTheWindow_data()
{
    QTest::addColumn<bool>("dialogShown");
    QTest::newRow("the dialog in view") << true;
    QTest::newRow("signing in hidden at start-up") << false;
}

void tst_WNetworkWindow::signInDialogClosingShowsTheWindow()
{
    QFETCH(bool, dialogShown);
    // Signed out, the dialog follows the sign-in to "Connected"; closing it then shows the
    // window the network made, unless the dialog itself was never in view.
    net()->abort(EServerCommandError::ABORTED);
    // Made after the abort and before signIn(), so the dialog is there to follow the whole
    // sign-in.
    QPointer<WOpenNetwork> dialog = WOpenNetwork::showDialog(false, dialogShown, nullptr);
    QVERIFY(dialog);
    signIn();
    QVERIFY(window());
    // While the dialog is open the window stays hidden in both rows; only closing the dialog may
    // change that.
    QVERIFY(!window()->isVisible());
    QCOMPARE(dialog->isVisible(), dialogShown);
    dialog->close();
    QCOMPARE(window()->isVisible(), dialogShown);
    // If closing had already deleted the dialog, the QPointer would be null and this would do
    // nothing.
    delete dialog;
}

int main(int argc, char **argv)
{
    KMain app(argc, argv);
    // Has to come before the tests run: the network makes its window through these hooks, and
    // without them init() would find none.
    KAppLinks::install(&app);
    // Declared after the application object, so it and its URL catcher are destroyed first.
    tst_WNetworkWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_wnetworkwindow.moc"
