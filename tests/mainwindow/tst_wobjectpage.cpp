/*
 * Drives WObjectPage through paths and checks which tabs, page, title and header each kind of
 * object gets. initTestCase signs in once from a written answer and serves the website from a
 * loopback server, so users, groups and sets are shared by the tests; init resets only part of the
 * contacts' state, and a test that changes more puts it back itself. The page asks for navigation
 * through the signal pathRequested, and the tests stand in for the navigation by handing the path
 * to openPath. The title box is also tested alone, and the community logo and the news page are
 * followed through the requests they send.
 */
#include "appnetwork.h"
#include "blog/ui/wblog.h"
#include "chat/kuserchat.h"
#include "chat/ui/wchat.h"
#include "core/kactionlist.h"
#include "core/kitemmodel.h"
#include "core/ui/kmain.h"
#include "mainwindow/navigationpaths.h"
#include "mainwindow/ui/wobjectpage.h"
#include "mainwindow/ui/wpagetitle.h"
#include "network/knetwork.h"
#include "scriptedhttpserver.h"
#include "transfers/ui/wtraffics.h"
#include "users/kgrouplist.h"
#include "users/kquorl.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"
#include "users/kuserset.h"
#include "shares/ksearch.h"
#include "shares/ksearchitemmodel.h"
#include "shares/ui/wfolders.h"
#include "shares/kgroupmodel.h"
#include "widgets/wlineedit.h"
#include "widgets/wnews.h"
#include "widgets/wtoolbar.h"
#include "users/ui/wusers.h"
#include "widgets/wview.h"
#include "widgets/wtabs.h"
#include "widgets/wwebbox.h"
#include "widgets/wwebview.h"
#include "widgets/webengineasan.h"
#include "spin.h"

#include <QApplication>
#include <QDomDocument>
#include <QMenu>
#include <QSignalSpy>
#include <QWebEngineView>
#include <QBuffer>
#include <QtTest>

#include <memory>

namespace {

using AppNetwork::parse;

// Turns the tab lists of the data rows into numbers: "1 3 5 6" gives 1, 3, 5 and 6, and an empty
// text gives an empty list. A part that is not a number becomes 0, which is also a page index, so
// a slip in a row can look like a real tab.
QList<int> ints(const QString &text)
{
    QList<int> list;
    for (const QString &part : text.split(u' ', Qt::SkipEmptyParts))
        list << part.toInt();
    return list;
}

} // namespace

// The object page on the application's own network, signed in from a written answer,
// with the website on a loopback server.
class tst_WObjectPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void tabsByKind_data();
    void tabsByKind();
    void samePathTwiceDoesNothing();
    void usersTabShowsTheContactsPage();
    void searchResultsShowInTheFoldersPage();
    void tabsKeepTheirLastPlace();
    void deletedObjectEmptiesThePage();
    void disconnectedContactTurnsGrey();
    void communityMemberShowsColourAndLogo();
    void communityLogoAsPicture_data();
    void communityLogoAsPicture();
    void titleBoxTexts();
    void titleBoxToolTip_data();
    void titleBoxToolTip();
    void titleBoxMenuHoldsTheObjectsActions();
    void newsFollowsMyCommunity();

private:
    KNetwork *net() const { return KMain::instance()->network(); }
    KUserAccepted *contact(int id) const { return qobject_cast<KUserAccepted *>(net()->users()->userById(id)); }

    ScriptedHttpServer mSite;
    // The logo's answer while scripted; else a page of 120 x 40.
    bool mLogoScripted = false;
    ScriptedHttpServer::Reply mLogoAnswer;
    // Owns the sets. The network is given plain pointers to them, so each set must be removed from
    // the network before it is freed. Their order counts too: the set with id -3 is reached as
    // mSets.at(2).
    std::vector<std::unique_ptr<KUserSet>> mSets;
};

void tst_WObjectPage::initTestCase()
{
    QVERIFY(KMain::instance() && net());
    QVERIFY(mSite.listen());
    // The flag and the logo's answer are read when a request arrives, not when the script is set,
    // so a test can change the reply without a new script.
    mSite.setScript([this](const ScriptedHttpServer::Request &request) {
        if (request.path.contains("/logo.php") && mLogoScripted)
            return mLogoAnswer;
        ScriptedHttpServer::Reply reply;
        reply.contentType = "text/html";
        reply.body = request.path.contains("/logo.php")
            ? QByteArray("<html><body style=\"margin:0\"><div style=\"width:120px;height:40px;background:red\">"
                         "</div></body></html>")
            : QByteArray("<html><body>news</body></html>");
        return reply;
    });
    QSettings().setValue(QStringLiteral("Network/Website"), mSite.url());
    // The profile page loads what it shows from the command server: a closed loopback port.
    QSettings().setValue(QStringLiteral("Network/CommandServer"), QStringLiteral("http://127.0.0.1:9"));

    net()->applyOpenAnswer(parse(QStringLiteral(
        "<answer><meid>1</meid><sid>s</sid><me><id>1</id><name>alice</name></me>"
        "<groups><group><id>0</id><name>Default</name></group><group><id>12</id><name>Friends</name></group>"
        "<group><id>20</id><type>QUORL</type><name>Weavers</name><state>INVITED</state></group></groups>"
        "</answer>")));
    // One user for each kind the tests need: 7 is a contact in group 12, 11 a contact without a
    // group, 8 is invited and 10 is banned. The paths below name them by these ids.
    for (const QString &xml :
         {QStringLiteral("<accepteduser><id>7</id><name>bob</name><group>12</group></accepteduser>"),
          QStringLiteral("<inviteduser><id>8</id><name>carol</name></inviteduser>"),
          QStringLiteral("<banneduser><id>10</id><name>eve</name></banneduser>"),
          QStringLiteral("<accepteduser><id>11</id><name>frank</name></accepteduser>")})
        net()->users()->createUser(parse(xml));
    QVERIFY(contact(7) && contact(11));
    auto *quorl = qobject_cast<KQuorl *>(net()->groups()->groupById(20));
    QVERIFY(quorl);
    quorl->setMembershipState(QuorlInvited);
    // The sets are named Set1 to Set4, though some paths below call -1 "All". An object is found
    // by the number in the path; the text after the colon need not match its name.
    for (int id : {-1, -2, -3, -4}) {
        mSets.push_back(std::make_unique<KUserSet>(id));
        mSets.back()->setName(QStringLiteral("Set%1").arg(-id));
        net()->addRootObject(mSets.back().get());
    }
}

void tst_WObjectPage::cleanupTestCase()
{
    for (auto &set : mSets)
        net()->removeRootObject(set.get());
}

void tst_WObjectPage::init()
{
    // Qt Test calls this before each test function and each data row, so a test may leave contact
    // 7 unconnected or contact 11 in a community. Surnames, status texts and the busy state are
    // not reset here.
    contact(7)->setState(StateConnected, 0);
    contact(11)->setState(StateUnconnected, 0);
    contact(11)->setCommunity(QString(), QColor(), QColor(), QColor());
}

void tst_WObjectPage::tabsByKind_data()
{
    // path is what is asked for and shown is what the page settles on; they differ where the
    // object does not offer the page asked for. tabs lists the page indexes in the order of the
    // bar.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("tabs");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("header");
    const int normal = WObjectPage::HeaderNormal, grey = WObjectPage::HeaderGrey;
    // A banned user has only page 1, the profile, so asking for the folders ends there, with the
    // rest of the path unchanged.
    QTest::newRow("banned user, folders asked") << "folders://?/?/10:Eve"
                                                << "1"
                                                << "profile://?/?/10:Eve" << grey;
    QTest::newRow("invited user") << "chat://?/?/8:Carol"
                                  << "1"
                                  << "profile://?/?/8:Carol" << grey;
    QTest::newRow("quorl, membership pending") << "users://?/20:Weavers"
                                               << "1"
                                               << "profile://?/20:Weavers" << normal;
    QTest::newRow("group") << "users://?/12:Friends"
                           << "1 2 3 5 6"
                           << "users://?/12:Friends" << normal;
    QTest::newRow("connected contact") << "chat://-1:All/12:Friends/7:Bob"
                                       << "1 3 5 6"
                                       << "chat://-1:All/12:Friends/7:Bob" << normal;
    // The news is not among a contact's pages, so the path falls back to the profile. The header
    // is normal because init has set contact 7 to connected.
    QTest::newRow("contact, news asked") << "news://?/?/7:Bob"
                                         << "1 3 5 6"
                                         << "profile://?/?/7:Bob" << normal;
    QTest::newRow("me") << "traffics://?:?/?:?/1:Alice"
                        << "0 1 3 4 6"
                        << "traffics://?:?/?:?/1:Alice" << normal;
    QTest::newRow("all users") << "blog://-1:All"
                               << "2 3 5 6"
                               << "blog://-1:All" << normal;
    // A set has no profile to fall back on, so a path to a page it lacks ends on the contacts page
    // instead. The received invitations below do the same.
    QTest::newRow("unconnected users") << "folders://-2:Unconnected"
                                       << "2 5"
                                       << "users://-2:Unconnected" << grey;
    QTest::newRow("banned users") << "users://-3:Banned"
                                  << "2"
                                  << "users://-3:Banned" << grey;
    QTest::newRow("received invitations") << "profile://-4:Invitations"
                                          << "2"
                                          << "users://-4:Invitations" << grey;
}

void tst_WObjectPage::tabsByKind()
{
    QFETCH(QString, path);
    QFETCH(QString, tabs);
    QFETCH(QString, shown);
    QFETCH(int, header);
    WObjectPage page;
    page.resize(800, 500);
    const QVariant argument(QStringLiteral("selectitem:x"));
    page.openPath(path, argument);

    QCOMPARE(page.shownTabs(), ints(tabs));
    QCOMPARE(page.path(), shown);
    // A path moved to another page loses its argument.
    QCOMPARE(page.argument(), shown == path ? argument : QVariant());
    QCOMPARE(int(page.header()), header);
    QCOMPARE(page.tabs()->count(), page.shownTabs().size());
    // A tab's position in the bar is not its page index, so each tab carries the index as data:
    // with 1 3 5 6, the tab at position 2 carries 5.
    for (int tab = 0; tab < page.tabs()->count(); ++tab) {
        const int index = page.shownTabs().at(tab);
        QCOMPARE(page.tabs()->tabData(tab).toInt(), index);
    }
    QCOMPARE(page.tabs()->tabData(page.tabs()->currentIndex()).toInt(), pageIndex(shown.section(u':', 0, 0)));
    // Taken from the path asked for, because falling back changes the page but not the object.
    QCOMPARE(page.titleBox()->object(), KNetwork::objectFromPath(path));
    // The contacts page stands in its slot and follows the paths too.
    auto *users = qobject_cast<WUsers *>(page.page(WObjectPage::Users));
    QVERIFY(users);
    if (shown.startsWith(QLatin1String("users://")))
        QCOMPARE(users->shownId(), KNetwork::objectFromPath(path)->id());
    // The folders page shows a model for its own paths and none for the others.
    auto *folders = qobject_cast<WFolders *>(page.page(WObjectPage::Folders));
    QVERIFY(folders);
    QCOMPARE(bool(folders->view()->model()), shown.startsWith(QLatin1String("folders://")));
    // So does the transfers page, which shows the same tree for every path.
    QVERIFY(qobject_cast<WTraffics *>(page.page(WObjectPage::Transfers)));
}

void tst_WObjectPage::samePathTwiceDoesNothing()
{
    WObjectPage page;
    const QString path = QStringLiteral("chat://-1:All/12:Friends/7:Bob");
    page.openPath(path, QStringLiteral("a"));
    // The page is told a path once: the chat page, turned to another chat meanwhile, keeps
    // it until the path comes with another argument.
    auto *chat = qobject_cast<WChat *>(page.page(WObjectPage::Chat));
    QVERIFY(chat);
    QCOMPARE(chat->currentChat(), static_cast<KChat *>(contact(7)->chat()));
    // Turning the chat page without telling the object page leaves a trace: if the object page
    // passed its path on again, the chat would return to Bob's. The repeated path with argument a
    // must not do that, while argument b must.
    chat->setPath(QStringLiteral("chat://-1:All/12:Friends"));
    QVERIFY(chat->currentChat() != static_cast<KChat *>(contact(7)->chat()));
    page.openPath(path, QStringLiteral("a"));
    QVERIFY(chat->currentChat() != static_cast<KChat *>(contact(7)->chat()));
    page.openPath(path, QStringLiteral("b"));
    QCOMPARE(chat->currentChat(), static_cast<KChat *>(contact(7)->chat()));
    QCOMPARE(page.argument(), QVariant(QStringLiteral("b")));
    // The blog page stands in its slot (it hears this path too, and ignores it).
    QVERIFY(qobject_cast<WBlog *>(page.page(WObjectPage::Blog)));
    // A path that names nothing is not shown.
    page.openPath(QStringLiteral("chat://?/?/999:Nobody"));
    // The object page keeps its last path here. WPageTitle differs: titleBoxTexts shows it marking
    // its title as deleted when it gets such a path.
    QCOMPARE(page.path(), path);
}

void tst_WObjectPage::usersTabShowsTheContactsPage()
{
    WObjectPage page;
    page.openPath(QStringLiteral("users://-1:Set1/12:Friends"));
    auto *users = qobject_cast<WUsers *>(page.page(WObjectPage::Users));
    QVERIFY(users);
    QCOMPARE(users->shownId(), 12);
    QCOMPARE(users->view()->model()->rowCount(), 1); // Bob
    // The group's folders: the contacts page hears the path and shows nothing.
    page.openPath(QStringLiteral("folders://-1:Set1/12:Friends"));
    QCOMPARE(users->shownId(), 0);
    QVERIFY(!users->view()->model());
}

void tst_WObjectPage::searchResultsShowInTheFoldersPage()
{
    WObjectPage page;
    page.openPath(QStringLiteral("folders://-1:Set1/12:Friends"));
    auto *folders = qobject_cast<WFolders *>(page.page(WObjectPage::Folders));
    QVERIFY(folders);
    QVERIFY(qobject_cast<KGroupModel *>(folders->view()->model()));
    // The page's search goes out as a path; opened, the results show in the same page.
    QSignalSpy requested(&page, &WObjectPage::pathRequested);
    // Setting the text does not press Return, so the signal is emitted by hand. The page answers
    // only by asking for a path, and the results show once the test opens it.
    folders->searchField()->setText(QStringLiteral("holiday"));
    emit folders->searchField()->returnPressed();
    QCOMPARE(requested.size(), 1);
    const QString results = requested.at(0).at(0).toString();
    QVERIFY2(results.startsWith(QLatin1String("search://")), qPrintable(results));
    page.openPath(results);
    QCOMPARE(page.path(), results);
    QCOMPARE(page.tabs()->tabData(page.tabs()->currentIndex()).toInt(), int(WObjectPage::Folders));
    auto *model = qobject_cast<KSearchItemModel *>(folders->view()->model());
    QVERIFY(model);
    // The search keeps the folders path it was started from, so its scope is still group 12
    // although the page itself is now on a search path.
    QCOMPARE(model->search()->scopePath(), QStringLiteral("folders://-1:Set1/12:Friends"));
    QCOMPARE(folders->searchField()->text(), QStringLiteral("holiday"));
}

void tst_WObjectPage::tabsKeepTheirLastPlace()
{
    WObjectPage page;
    QSignalSpy requested(&page, &WObjectPage::pathRequested);
    const auto pickTab = [&page](int index) {
        const int tab = page.shownTabs().indexOf(index);
        QVERIFY(tab >= 0);
        // As a click on the bar does.
        page.tabs()->updateCurrentIndex(tab);
    };
    const QString music = QStringLiteral("folders://-1:All/12:Friends/7:Bob/Music");
    page.openPath(music);
    // Opening a path from outside must not send a request back, or the page and the navigation
    // could keep answering each other.
    QCOMPARE(requested.size(), 0);

    // A tab not shown yet for this object: the path up to the object, on that page.
    pickTab(WObjectPage::Chat);
    QCOMPARE(requested.size(), 1);
    // Bob is the object of the path and Music lies below him, so the chat is asked for without
    // that last part.
    QCOMPARE(requested.at(0).at(0).toString(), QStringLiteral("chat://-1:All/12:Friends/7:Bob"));
    QCOMPARE(requested.at(0).at(1), QVariant());
    page.openPath(requested.at(0).at(0).toString());

    // Back on folders: where it was.
    pickTab(WObjectPage::Folders);
    QCOMPARE(requested.last().at(0).toString(), music);
    page.openPath(music);
    pickTab(WObjectPage::Chat);
    QCOMPARE(requested.last().at(0).toString(), QStringLiteral("chat://-1:All/12:Friends/7:Bob"));

    // Another object forgets them.
    page.openPath(QStringLiteral("users://?/12:Friends"));
    // Returning to Bob by way of the group starts afresh: the folders tab now leads to his folders
    // without Music.
    page.openPath(QStringLiteral("profile://-1:All/12:Friends/7:Bob"));
    pickTab(WObjectPage::Folders);
    QCOMPARE(requested.last().at(0).toString(), QStringLiteral("folders://-1:All/12:Friends/7:Bob"));
}

void tst_WObjectPage::deletedObjectEmptiesThePage()
{
    WObjectPage page;
    auto set = std::make_unique<KUserSet>(-3);
    set->setName(QStringLiteral("Gone"));
    // Looked up before the fixture's own set of the same id.
    net()->removeRootObject(mSets.at(2).get());
    net()->addRootObject(set.get());
    page.openPath(QStringLiteral("users://-3:Gone"));
    QCOMPARE(page.tabs()->count(), 1);
    // QPointers become null when the pages are destroyed, which is how the test tells that the
    // emptied page deletes them and does not merely hide them.
    QPointer<WPageTab> oldNews = page.page(WObjectPage::News);
    QPointer<WPageTab> oldUsers = page.page(WObjectPage::Users);

    net()->removeRootObject(set.get());
    set.reset();
    // The fixture's set goes back for the tests that follow. Id -3 names an object again from
    // here, yet the checks below still want an empty page: the page follows the object it showed,
    // not the id.
    net()->addRootObject(mSets.at(2).get());
    QCOMPARE(page.tabs()->count(), 0);
    QVERIFY(!oldNews && !oldUsers);
    QVERIFY(!page.page(WObjectPage::Users));
    QVERIFY(!page.object());
    QCOMPARE(page.path(), QString());
    // The set has been freed by now, so the name in the title can no longer be read from it.
    QCOMPARE(page.titleBox()->title(), QStringLiteral("Gone (Deleted)"));

    // The next path makes the pages anew.
    page.openPath(QStringLiteral("chat://?/?/7:Bob"));
    QCOMPARE(page.shownTabs(), ints(QStringLiteral("1 3 5 6")));
    QVERIFY(page.page(WObjectPage::News));
    auto *chat = qobject_cast<WChat *>(page.page(WObjectPage::Chat));
    QVERIFY(chat);
    QCOMPARE(chat->currentChat(), static_cast<KChat *>(contact(7)->chat()));
    QCOMPARE(page.titleBox()->title(), QStringLiteral("Bob"));
}

void tst_WObjectPage::disconnectedContactTurnsGrey()
{
    WObjectPage page;
    page.openPath(QStringLiteral("profile://?/?/7:Bob"));
    QCOMPARE(page.header(), WObjectPage::HeaderNormal);
    QCOMPARE(page.titleBox()->borderColor(), WPageTitle::activeColor);
    // No path is opened again: the page has to notice the new state of the object it shows, and
    // before setState returns, since nothing here waits for events.
    contact(7)->setState(StateUnconnected, 0);
    QCOMPARE(page.header(), WObjectPage::HeaderGrey);
    QCOMPARE(page.titleBox()->borderColor(), WPageTitle::inactiveColor);
    contact(7)->setState(StateConnected, 0);
    QCOMPARE(page.header(), WObjectPage::HeaderNormal);
}

void tst_WObjectPage::communityMemberShowsColourAndLogo()
{
    // Passed to setCommunity in the order text, enabled, disabled. The header takes the disabled
    // colour while the contact is unconnected and the enabled one once it connects.
    const QColor text(20, 40, 160), enabled(200, 210, 250), disabled(220, 220, 230);
    contact(11)->setCommunity(QStringLiteral("Weavers & Co"), text, enabled, disabled);
    contact(11)->setSurname(QStringLiteral("Frank with a rather long surname that needs room"));
    const auto logoAsked = [this](qsizetype from) {
        for (qsizetype i = from; i < mSite.requests().size(); ++i)
            if (mSite.requests().at(i).path.contains("/logo.php"))
                return true;
        return false;
    };
    {
        // Not in view, the page makes no logo (the web engine is large); shown, it does.
        WObjectPage hidden;
        hidden.resize(520, 400);
        const qsizetype from = mSite.requests().size();
        hidden.openPath(QStringLiteral("profile://?/?/11:Frank"));
        QCOMPARE(hidden.header(), WObjectPage::HeaderColour);
        // An absence cannot be waited for, so an unwanted request gets 200 ms to arrive before the
        // test checks that there was none.
        QTest::qWait(200);
        QVERIFY(!hidden.logo() && !logoAsked(from));
        hidden.show();
        QVERIFY(hidden.logo());
        QTRY_VERIFY_WITH_TIMEOUT(logoAsked(from), 20000);
    }
    QWidget window;
    window.resize(520, 400);
    auto *page = new WObjectPage(&window);
    page->resize(520, 400);
    window.show();
    const qsizetype before = mSite.requests().size();
    page->openPath(QStringLiteral("profile://?/?/11:Frank"));
    QCOMPARE(page->header(), WObjectPage::HeaderColour);
    QCOMPARE(page->headerColor(), disabled);
    QCOMPARE(page->titleBox()->textColor(), text);
    // The border has half the opacity of the text colour: 255 / 2, rounded down, is 127.
    QCOMPARE(page->titleBox()->borderColor().alpha(), text.alpha() / 2);

    QVERIFY(page->logo());
    // The logo object exists at once but may become visible only after its contents have arrived,
    // so the checks on its size and place have to come after this wait.
    QTRY_VERIFY_WITH_TIMEOUT(page->logo()->isVisible(), 20000);
    // A page, not a picture: in a web view, sized to its contents.
    QCOMPARE(page->logo()->shows(), WWebBox::Page);
    QVERIFY(page->logo()->view());
    // The logo is flush with the right edge: 520 - 120 = 400. The same 400 is then the width left
    // to the title.
    QCOMPARE(page->logo()->geometry(), QRect(520 - 120, 0, 120, 40));
    QCOMPARE(page->availableTitleWidth(), 400);
    QVERIFY(page->titleBox()->geometry().right() < page->logo()->x() - 4);
    bool asked = false;
    // The community's name must arrive percent-encoded: "Weavers & Co" becomes Weavers%20%26%20Co,
    // as a bare & would end the parameter. The state 0 is expected while the contact is
    // unconnected. If several logo requests came, the last one decides.
    for (qsizetype i = before; i < mSite.requests().size(); ++i) {
        const QByteArray path = mSite.requests().at(i).path;
        if (path.contains("/logo.php"))
            asked = path.endsWith("&param_target_community=Weavers%20%26%20Co&param_target_state=0");
    }
    QVERIFY(asked);

    // A change the logo does not show keeps it; connected, the colour turns to the
    // enabled one and the logo loads again.
    QPointer<WWebBox> logo = page->logo();
    contact(11)->setStatusText(QStringLiteral("Weaving"));
    QCOMPARE(page->logo(), logo.data());
    contact(11)->setState(StateConnected, 0);
    QCOMPARE(page->headerColor(), enabled);
    // Nothing waits for events after setState, so the old logo must already be destroyed, which
    // the QPointer shows, and a new one made in its place.
    QVERIFY(!logo);
    QVERIFY(page->logo());
    contact(11)->setStatusText(QString());
    // Out of the community, the picture comes back and the logo goes.
    contact(11)->setCommunity(QString(), QColor(), QColor(), QColor());
    QCOMPARE(page->header(), WObjectPage::HeaderNormal);
    QVERIFY(!page->logo());
    QCOMPARE(page->availableTitleWidth(), 520);
    // init does not reset surnames, so the test does it here.
    contact(11)->setSurname(QString());
}

void tst_WObjectPage::communityLogoAsPicture_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    // An invalid rectangle means that the row expects no picture.
    QTest::addColumn<QRect>("geometry");
    const auto png = [](const QSize &size) {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    };
    QTest::newRow("picture") << QByteArray("image/png") << png(QSize(90, 30)) << 200 << QRect(520 - 90, 0, 90, 30);
    // The picture is scaled down with its proportions kept: 800 x 100 becomes 400 x 50, half in
    // each direction, and starts at 520 - 400 = 120.
    QTest::newRow("picture larger than the header, fitted")
        << QByteArray("image/png") << png(QSize(800, 100)) << 200 << QRect(520 - 400, 0, 400, 50);
    QTest::newRow("picture that does not decode") << QByteArray("image/png") << QByteArray(64, 'x') << 200 << QRect();
    // The body is a valid picture, so the status 404 alone has to keep it from being shown.
    QTest::newRow("not found") << QByteArray("image/png") << png(QSize(90, 30)) << 404 << QRect();
}

void tst_WObjectPage::communityLogoAsPicture()
{
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QRect, geometry);
    mLogoAnswer.contentType = type;
    mLogoAnswer.body = body;
    mLogoAnswer.status = status;
    // Switched on before the page opens and off at the end, so that later requests get the 120 x
    // 40 page again.
    mLogoScripted = true;
    contact(11)->setCommunity(QStringLiteral("Weavers"), QColor(20, 40, 160), QColor(200, 210, 250),
                              QColor(220, 220, 230));
    QWidget window;
    window.resize(520, 400);
    auto *page = new WObjectPage(&window);
    page->resize(520, 400);
    window.show();
    const qsizetype before = mSite.requests().size();
    page->openPath(QStringLiteral("profile://?/?/11:Frank"));
    QVERIFY(page->logo());
    // Waits until the site has been asked for something, so the rows without a picture are not
    // judged before any request was made.
    QTRY_VERIFY_WITH_TIMEOUT(mSite.requests().size() > before, 20000);
    if (geometry.isValid()) {
        QTRY_VERIFY_WITH_TIMEOUT(page->logo()->isVisible(), 20000);
        QCOMPARE(page->logo()->shows(), WWebBox::Picture);
        QCOMPARE(page->logo()->geometry(), geometry);
        QCOMPARE(page->availableTitleWidth(), 520 - geometry.width());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(page->logo()->shows(), WWebBox::Nothing, 20000);
        QTest::qWait(200);
        QVERIFY(!page->logo()->isVisible());
        QCOMPARE(page->availableTitleWidth(), 520);
    }
    // No web view: the engine is not needed for a picture, nor for nothing.
    QVERIFY(!page->logo()->view());
    // Searches all descendants of the page, so a web view made anywhere in it would be found, not
    // only one in the logo.
    QVERIFY(page->findChildren<WWebView *>().isEmpty());
    mLogoScripted = false;
    contact(11)->setCommunity(QString(), QColor(), QColor(), QColor());
}

void tst_WObjectPage::titleBoxTexts()
{
    QWidget parent;
    parent.resize(600, 100);
    WPageTitle box(QStringLiteral("profile://?/?/7:Bob"), &parent);
    contact(7)->setStatusText(QStringLiteral("Back on Monday"));
    QCOMPARE(box.title(), QStringLiteral("Bob"));
    const QString status = box.status();
    QCOMPARE(status, QStringLiteral("Back on Monday"));

    // Being busy replaces the title with a text for the given value and blanks the status.
    // Clearing it brings both back without their being set again.
    contact(7)->setBusy(3);
    QCOMPARE(box.title(), KObject::busyText(3));
    QCOMPARE(box.status(), QString());
    contact(7)->clearBusy();
    QCOMPARE(box.title(), QStringLiteral("Bob"));
    QCOMPARE(box.status(), status);
    contact(7)->setStatusText(QString());

    // Sets: the unconnected, banned and invitation sets are inactive, the others active.
    box.setPath(QStringLiteral("users://-2:Unconnected"));
    QCOMPARE(box.borderColor(), WPageTitle::inactiveColor);
    box.setPath(QStringLiteral("users://-1:All"));
    QCOMPARE(box.borderColor(), WPageTitle::activeColor);
    box.setPath(QStringLiteral("users://?/12:Friends"));
    QCOMPARE(box.borderColor(), WPageTitle::activeColor);
    box.setPath(QStringLiteral("users://?/?/10:Eve"));
    QCOMPARE(box.borderColor(), WPageTitle::inactiveColor);

    // A path naming nothing marks the last title once.
    box.setPath(QStringLiteral("users://?/?/999:Nobody"));
    QCOMPARE(box.title(), QStringLiteral("Eve (Deleted)"));
    box.setPath(QString());
    QCOMPARE(box.title(), QStringLiteral("Eve (Deleted)"));
    QCOMPARE(box.status(), QString());
    // An empty box says nothing was deleted.
    WPageTitle empty(QString(), &parent);
    QCOMPARE(empty.title(), QString());
}

void tst_WObjectPage::titleBoxToolTip_data()
{
    QTest::addColumn<QString>("surname");
    QTest::addColumn<int>("width");
    // Holds only the title's part of the expected tool tip; the test appends the escaped subtitle.
    // An empty text means that no tip is expected at all.
    QTest::addColumn<QString>("tip");
    QTest::newRow("fits") << QStringLiteral("Bob <b>") << 600 << QString();
    // Titles that were cut short with room to spare ("All us…", "Fam…").
    QTest::newRow("a set's name") << QStringLiteral("All users") << 600 << QString();
    QTest::newRow("a group's name") << QStringLiteral("Family") << 600 << QString();
    QTest::newRow("a French set's name") << QStringLiteral("Tous les utilisateurs") << 600 << QString();
    // At a width of 150 the surname cannot be shown whole, so a tip with the full text is
    // expected. The angle brackets and the ampersand of the name are escaped, while the bold marks
    // and the break around it are the tip's own.
    QTest::newRow("elided, escaped") << QStringLiteral("Bob <b>& a very long surname indeed") << 150
                                     << QStringLiteral("<b>Bob &lt;b&gt;&amp; a very long surname indeed</b><br>");
}

void tst_WObjectPage::titleBoxToolTip()
{
    QFETCH(QString, surname);
    QFETCH(int, width);
    QFETCH(QString, tip);
    contact(7)->setSurname(surname);
    QWidget parent;
    parent.resize(width, 100);
    WPageTitle box(QStringLiteral("profile://?/?/7:Bob"), &parent);
    box.move(10, 5);
    parent.show();
    box.updateSize();
    // The box may reach from its left edge at 10 to 5 short of the parent's right edge: at most
    // 585 in a parent of 600 and 135 in one of 150.
    QVERIFY(box.width() <= width - 10 - 5);
    QCOMPARE(box.toolTip(), tip.isEmpty() ? QString() : tip + box.subTitle().toHtmlEscaped());
    // Cut only where the room is too small.
    const QString shown = box.shownLines().at(0);
    if (tip.isEmpty())
        QCOMPARE(shown, box.title());
    else
        QVERIFY(shown != box.title() && shown.endsWith(QChar(0x2026)));
    // Widening the parent widens the box and the tip goes.
    parent.resize(1200, 100);
    // updateSize is not called this time: the box has to follow its parent's new size by itself.
    // At 1200 even the long surname fits, so every row ends without a tip.
    QCOMPARE(box.toolTip(), QString());
    QCOMPARE(box.width(), box.sizeHint().width());
    QCOMPARE(box.shownLines(), (QStringList{box.title(), box.subTitle(), box.status()}));
    contact(7)->setSurname(QString());
}

void tst_WObjectPage::titleBoxMenuHoldsTheObjectsActions()
{
    QVERIFY(KActionList::instance());
    QWidget parent;
    parent.resize(600, 100);
    WPageTitle box(QStringLiteral("profile://?/?/7:Bob"), &parent);
    parent.show();
    QString title;
    QList<int> ids;
    // The open menu runs its own event loop inside callContextMenu, so the timer is started first
    // and fires in there. It copies the menu's title and ids and then closes the menu, which lets
    // the call return. If no menu is open, both stay empty and the compares below fail.
    QTimer::singleShot(0, this, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        title = menu->title();
        for (QAction *action : menu->actions())
            ids << action->data().toInt();
        menu->close();
    });
    box.callContextMenu(QPoint(5, 5));
    QCOMPARE(title, QStringLiteral("Bob"));
    QCOMPARE(ids, contact(7)->actions());

    // Busy, the object offers nothing and no menu opens.
    contact(7)->setBusy(3);
    bool opened = false;
    // Should a menu open after all, it is closed at once so that the test can go on and report it.
    QTimer::singleShot(0, this, [&] {
        if (QWidget *popup = QApplication::activePopupWidget()) {
            opened = true;
            popup->close();
        }
    });
    box.callContextMenu(QPoint(5, 5));
    // Without a menu there is no inner loop to fire the timer, so it is run here, before the check
    // and while opened, which the lambda holds by reference, still exists.
    QCoreApplication::processEvents();
    QVERIFY(!opened);
    contact(7)->clearBusy();
}

void tst_WObjectPage::newsFollowsMyCommunity()
{
    // Collects the news requests received so far. Earlier tests open pages on the same site, so
    // the checks below compare with the count at the start and not with zero.
    const auto newsAsked = [this] {
        QList<QByteArray> asked;
        for (const ScriptedHttpServer::Request &request : mSite.requests())
            if (request.path.contains("/news.php"))
                asked << request.path;
        return asked;
    };
    const qsizetype start = newsAsked().size();
    QWidget window;
    window.resize(640, 480);
    auto *page = new WObjectPage(&window);
    page->resize(640, 480);
    page->openPath(QStringLiteral("folders://?:?/?:?/1:Alice"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Another page shown: the news page makes no view and asks for nothing, even when my
    // community changes.
    auto *news = qobject_cast<WNews *>(page->page(WObjectPage::News));
    QVERIFY(news);
    KUserMe::me()->setCommunity(QStringLiteral("Weavers"), Qt::black, Qt::white, Qt::gray);
    QTest::qWait(300);
    QVERIFY(!news->view() && !news->toolBar() && !news->progress());
    QCOMPARE(newsAsked().size(), start);

    // Opened, it loads the news once.
    page->openPath(QStringLiteral("news://?:?/?:?/1:Alice"));
    QVERIFY(news->view() && news->view()->isVisible() && news->toolBar()->isVisible());
    // One request, not two: the change of community made while the page was hidden must not add a
    // load of its own. The wait that follows catches one that comes late.
    QTRY_COMPARE_WITH_TIMEOUT(newsAsked().size(), start + 1, 20000);
    QTest::qWait(300);
    QCOMPARE(newsAsked().size(), start + 1);

    // Shown, it follows my community at once.
    KUserMe::me()->setCommunity(QString(), QColor(), QColor(), QColor());
    // Exactly one more load, caused by the change of community alone, since no path was opened in
    // between.
    QTRY_COMPARE_WITH_TIMEOUT(newsAsked().size(), start + 2, 20000);
}

int main(int argc, char **argv)
{
    // Qt WebEngine needs shared OpenGL contexts, and the attribute has to be set before the
    // application object is made.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    KMain app(argc, argv);
    tst_WObjectPage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_wobjectpage.moc"
