/*
 * Drives the user profile, group profile and taste widgets through QtTest, with real widgets fed
 * by a scripted HTTP server. Sign-in happens once and puts a fixed set of groups and users on the
 * network object that the tests share; after that a test scripts the replies by user id, gives a
 * widget a profile path, waits for the progress display to leave RUNNING and compares labels,
 * sections and toolbar buttons. Because network, clock and server outlive a single test, the clock
 * and script are reset before each one, request counts are taken as differences, and a test that
 * changes a shared user puts it back or works on a user of its own.
 */
#include "appnetwork.h"
#include "core/kactionid.h"
#include "core/kclock.h"
#include "core/ktranslator.h"
#include "core/ui/kmain.h"
#include "network/commands/kcmdsearchusers.h"
#include "network/knetwork.h"
#include "profiles/ui/wgroupprofile.h"
#include "profiles/ui/wprofile.h"
#include "profiles/ui/wuserprofile.h"
#include "profiles/ui/wusermoreinfos.h"
#include "scriptedhttpserver.h"
#include "spin.h"
#include "users/kgroup.h"
#include "users/kuserinviteme.h"
#include "users/kuserlist.h"
#include "users/kuserset.h"
#include "widgets/wgroupbox.h"
#include "widgets/wprogress.h"
#include "widgets/wtoolbar.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QtTest>

using TestWait::spin;

namespace {

using AppNetwork::group;
using AppNetwork::network;
using AppNetwork::parse;
using AppNetwork::user;

// The signed-in account is id 1, which also leads group 9; groups 10 and 11 are led by someone
// else and differ in state. The groups carry no creation date, so the date that groupRows expects
// can come only from the account's own creationdate.
const QString kSignIn = QStringLiteral(
    "<answer><meid>1</meid><sid>S-1</sid><me><id>1</id><name>alice</name><creationdate>2019-03-04</creationdate>"
    "</me><groups><group><id>0</id><type>CATEGORY</type><name></name></group>"
    "<group><id>5</id><type>CATEGORY</type><name>Friends</name><password>pw</password></group>"
    "<group><id>9</id><type>QUORL</type><name>Weavers</name><leader>1</leader><state>ACCEPTED</state></group>"
    "<group><id>10</id><type>QUORL</type><name>Potters</name><leader>40</leader><state>INVITED</state>"
    "<message>let me in</message></group>"
    "<group><id>11</id><type>QUORL</type><name>Smiths</name><leader>40</leader><state>REFUSED</state></group>"
    "</groups></answer>");

// Memberships here fix the member counts in groupRows: group 5 holds 7, 8 and 12, group 9 holds 8,
// 12 and 13, and groups 10 and 11 hold nobody. Adding a user to a group changes those expected
// numbers.
const QStringList kUsers = {
    QStringLiteral("<accepteduser><id>7</id><name>bob</name><surname>Bobby</surname><comments>met in Oslo</comments>"
                   "<group>5</group></accepteduser>"),
    QStringLiteral("<accepteduser><id>8</id><name>carl</name><group>5</group><group>9</group></accepteduser>"),
    QStringLiteral("<accepteduser><id>12</id><name>dina</name><group>5</group><group>9</group></accepteduser>"),
    QStringLiteral("<accepteduser><id>13</id><name>ezra</name><group>9</group></accepteduser>"),
    QStringLiteral("<invitemeuser><id>21</id><name>gail</name><message>join me</message></invitemeuser>"),
    QStringLiteral("<inviteduser><id>31</id><name>trent</name></inviteduser>"),
    QStringLiteral("<inviteduser><id>32</id><name>peggy</name><message>hello &lt;b&gt;you</message>"
                   "</inviteduser>"),
    QStringLiteral("<banneduser><id>30</id><name>mallory</name></banneduser>"),
};

// Nothing is escaped here, so name and more must already be valid XML; a caller that wants markup
// to arrive as text writes it with entities such as &lt;.
QByteArray record(int id, const QByteArray &name, const QByteArray &more = QByteArray())
{
    return "<userdetails><id>" + QByteArray::number(id) + "</id><name>" + name + "</name>" + more + "</userdetails>";
}

// Buttons are identified by the integer in their data. An action with no data set would read as 0,
// the same as the page's own button.
QList<int> toolBarIds(const WObjectProfile &profile)
{
    QList<int> ids;
    for (QAction *action : profile.toolBar()->actions())
        ids << action->data().toInt();
    return ids;
}

} // namespace

// The profile page, the user and group profiles and the taste lists, on the application's
// own network talking to a scripted server.
class tst_WUserProfile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void toolBarFollowsTheActions();
    void pageChoosesTheProfile();
    void tasteTexts_data();
    void tasteTexts();
    void tasteGridOrder();
    void lastConnection_data();
    void lastConnection();
    void userKinds_data();
    void userKinds();
    void detailsFillThePage();
    void loadsAreOneAtATime();
    void badAnswersShowTheError_data();
    void badAnswersShowTheError();
    void deletedUserClearsThePage();
    void groupRows_data();
    void groupRows();

private:
    // Answers "SearchUsers" for id with records; other ids with nothing.
    void answer(const QHash<QByteArray, QByteArray> &byId)
    {
        // The hash is captured by value because the server keeps calling the script after answer()
        // has returned, when the caller's temporary is gone. The request path is not looked at,
        // just the id in the body.
        mServer.setScript([byId](const ScriptedHttpServer::Request &request) {
            ScriptedHttpServer::Reply reply;
            QByteArray id;
            for (const QByteArray &pair : request.body.split('&')) {
                // The prefix is three characters long, hence mid(3): "id=7" gives "7". A body
                // without such a pair leaves id empty.
                if (pair.startsWith("id="))
                    id = pair.mid(3);
            }
            // The word "hold" in place of records leaves the request pending, which lets a test
            // act while a load is still under way.
            if (byId.value(id) == "hold") {
                reply.hold = true;
                return reply;
            }
            // An id missing from the hash still gets status OK, with no record inside. That is a
            // well-formed reply without a user, not a transport failure.
            reply.body = ScriptedHttpServer::statusAnswer("OK", byId.value(id));
            return reply;
        });
    }
    // Counts over the whole run, since the server's request list is not emptied between tests.
    // Take the value before the action and compare against the difference.
    int searches() const
    {
        int count = 0;
        for (const auto &request : mServer.requests())
            count += request.path.toLower().contains("searchusers");
        return count;
    }

    // Shared by all tests of the run; it has to exist before initTestCase signs in through it and
    // stay alive as long as the network may talk to it.
    ScriptedHttpServer mServer;
};

// QtTest runs this once, before the first test. The users are added after sign-in because they
// refer to groups 5 and 9, which arrive in the sign-in answer.
void tst_WUserProfile::initTestCase()
{
    QVERIFY(AppNetwork::signIn(mServer, kSignIn));
    for (const QString &xml : kUsers)
        network()->updateObjectFromXml(parse(xml));
}

// QtTest calls this before each test function and again before each data row. The empty clock
// replaces a date fixed by an earlier test, and the empty hash drops its scripted records, so a
// result does not depend on the order of the tests.
void tst_WUserProfile::init()
{
    KClock::set({});
    answer({});
}

void tst_WUserProfile::toolBarFollowsTheActions()
{
    // Taken at the start so that the last check covers the whole test: neither changing the
    // buttons, nor setting the object, nor the refused action may have sent a request.
    const qsizetype requests = mServer.requests().size();
    WObjectProfile profile;
    // A button of the page's own (data 0) is never touched.
    auto *own = profile.toolBar()->addAction(QStringLiteral("own"));
    own->setData(0);
    profile.setActions({ActionModifyInvitation, ActionRemoveInvitation});
    QCOMPARE(toolBarIds(profile), (QList<int>{0, 51, 49}));
    // The pointer is kept, not just the id, to prove below that the button for 49 survives the
    // next call instead of being deleted and made again.
    QAction *remove = profile.toolBar()->actions().at(2);
    QCOMPARE(remove->text(), QStringLiteral("Remove invitation"));
    profile.setActions({ActionInviteAgain, ActionRemoveInvitation});
    // Going from 51, 49 to a request for 50, 49 removes 51, keeps 49 where it stands and appends
    // 50. The bar therefore reads 49, 50 and not the order of the list passed in.
    QCOMPARE(toolBarIds(profile), (QList<int>{0, 49, 50}));
    QCOMPARE(profile.toolBar()->actions().at(1), remove);

    // The same list again recreates nothing; a repeated id gives two buttons that stay.
    profile.setActions({ActionEditNote, ActionEditNote});
    const QList<QAction *> twice = profile.toolBar()->actions();
    QCOMPARE(toolBarIds(profile), (QList<int>{0, 44, 44}));
    profile.setActions({ActionEditNote, ActionEditNote});
    // Compares pointers, so a bar rebuilt with equal ids would fail here.
    QCOMPARE(profile.toolBar()->actions(), twice);

    // No object: every positive id goes.
    profile.refreshActions();
    QCOMPARE(toolBarIds(profile), QList<int>{0});

    // An id the object does not offer does nothing; one it offers runs.
    profile.setObject(user(30));
    profile.refreshActions();
    QCOMPARE(toolBarIds(profile), (QList<int>{0, ActionCancelBanishment}));
    // User 30 is banned and offers cancelling the banishment alone, so deleting is not among its
    // actions and the call must end without a request.
    profile.doAction(ActionDeleteUser);
    QCOMPARE(mServer.requests().size(), requests);
}

void tst_WUserProfile::pageChoosesTheProfile()
{
    // The set stays a root object of the shared network for the rest of the run; its id of -3 is
    // what the first path below looks up.
    auto *set = new KUserSet(-3, network());
    set->setName(QStringLiteral("Banned users"));
    network()->addRootObject(set);

    WProfile page;
    // The stack has the user profile at 0, the group profile at 1 and a plain label at 2. Before a
    // path is set the user profile is in front.
    QCOMPARE(page.stack()->currentIndex(), 0);
    page.setPath(QStringLiteral("profile://-3:Banned users"));
    QCOMPARE(page.stack()->currentIndex(), 2);
    QCOMPARE(static_cast<QLabel *>(page.stack()->currentWidget())->text(), QStringLiteral("Please select a user"));
    // A question mark stands in for a parent that is not named; the object is found by the id in
    // the last part.
    page.setPath(QStringLiteral("profile://?/5:Friends"));
    QCOMPARE(page.stack()->currentIndex(), 1);
    QCOMPARE(page.groupProfile()->group(), group(5));
    page.setPath(QStringLiteral("profile://?/?/7:bob"));
    QCOMPARE(page.stack()->currentIndex(), 0);
    QCOMPARE(page.userProfile()->user(), user(7));

    // Another page, a capital P, or a path naming nothing change nothing.
    for (const QString &path : {QStringLiteral("folders://?/5:Friends"), QStringLiteral("Profile://?/5:Friends"),
                                QStringLiteral("profile://?/?/999:nobody")}) {
        page.setPath(path);
        QCOMPARE(page.stack()->currentIndex(), 0);
        QCOMPARE(page.userProfile()->user(), user(7));
    }
}

void tst_WUserProfile::tasteTexts_data()
{
    QTest::addColumn<quint64>("hobbies");
    QTest::addColumn<quint64>("music");
    QTest::addColumn<quint64>("movies");
    QTest::addColumn<QStringList>("texts");
    // The masks expected back from the widget, in the order hobbies, music, movies. They differ
    // from the input when bits without a name are dropped.
    QTest::addColumn<QList<quint64>>("readBack");

    QTest::newRow("nothing") << quint64(0) << quint64(0) << quint64(0) << QStringList{"", "", ""}
                             << QList<quint64>{0, 0, 0};
    // Bit 24 is "others" for hobbies and music, nothing for films (their "others" is 20).
    const quint64 b24 = quint64(1) << 24;
    QTest::newRow("bit 24") << b24 << b24 << b24 << QStringList{"others", "others", ""} << QList<quint64>{b24, b24, 0};
    const quint64 b30 = quint64(1) << 30;
    // Bit 30 names nothing in the three lists. For hobbies, bit 30 plus bit 0 comes back as 1 with
    // the text "animals"; for the other two the mask becomes 0 and the text is empty.
    QTest::newRow("bit 30 dropped") << (b30 | 1) << b30 << b30 << QStringList{"animals", "", ""}
                                    << QList<quint64>{1, 0, 0};
    // travel (22), others (24), cinema (3): others last; r&&b (16) with a single ampersand.
    QTest::newRow("order") << ((quint64(1) << 22) | b24 | (quint64(1) << 3)) << ((quint64(1) << 16) | 1)
                           << ((quint64(1) << 20) | (quint64(1) << 16) | 1)
                           << QStringList{"cinema, travel, others", "blues, r&b", "action, science fiction, others"}
                           << QList<quint64>{(quint64(1) << 22) | b24 | (quint64(1) << 3), (quint64(1) << 16) | 1,
                                             (quint64(1) << 20) | (quint64(1) << 16) | 1};
    // With all 64 bits set, what comes back shows how many names exist: 25 hobbies and 25 kinds of
    // music (bits 0 to 24), 21 kinds of film (bits 0 to 20). The empty list means that the texts
    // are not compared in this row.
    QTest::newRow("all") << ~quint64(0) << ~quint64(0) << ~quint64(0) << QStringList()
                         << QList<quint64>{(quint64(1) << 25) - 1, (quint64(1) << 25) - 1, (quint64(1) << 21) - 1};
}

void tst_WUserProfile::tasteTexts()
{
    QFETCH(quint64, hobbies);
    QFETCH(quint64, music);
    QFETCH(quint64, movies);
    QFETCH(QStringList, texts);
    QFETCH(QList<quint64>, readBack);

    // The constructor takes movies before music, unlike the columns and the setters below. The
    // arguments have the same type, so a swap compiles; the "all" row catches it, because music
    // keeps 25 bits and movies 21.
    WUserMoreInfos built(nullptr, hobbies, movies, music);
    WUserMoreInfos set(nullptr, 0, 0, 0);
    set.setHobbies(hobbies);
    set.setMusic(music);
    set.setMovies(movies);
    // Both ways of filling the widget, by constructor and by setters, must give the same texts and
    // masks.
    for (const WUserMoreInfos *infos : {&built, &set}) {
        // The row named "nothing" passes three empty strings, which is not an empty list, so its
        // texts are still checked.
        if (!texts.isEmpty())
            QCOMPARE((QStringList{infos->hobbiesText(), infos->musicText(), infos->moviesText()}), texts);
        QCOMPARE((QList<quint64>{infos->hobbies(), infos->music(), infos->movies()}), readBack);
    }
}

// Names are laid out three to a row, counted from 0. The 21 films fill rows 0 to 5 with 18 and
// leave three for row 6; the 25 hobbies fill rows 0 to 7 with 24 and leave one for row 8.
void tst_WUserProfile::tasteGridOrder()
{
    WUserMoreInfos infos(nullptr, 0, 0, 0);
    // Films: six full rows, then war, western and "others".
    auto *grid = infos.moviesWidget()->findChild<QGridLayout *>();
    QVERIFY(grid);
    // The grid pointer is captured by reference, so after it is pointed at the hobbies grid the
    // same lambda reads that one. An empty cell has no item and gives an empty string.
    auto textAt = [&grid](int row, int column) {
        QLayoutItem *item = grid->itemAtPosition(row, column);
        return item ? static_cast<QCheckBox *>(item->widget())->text() : QString();
    };
    QCOMPARE(textAt(0, 0), QStringLiteral("action"));
    QCOMPARE(textAt(6, 0), QStringLiteral("war"));
    QCOMPARE(textAt(6, 1), QStringLiteral("western"));
    QCOMPARE(textAt(6, 2), QStringLiteral("others"));
    // Hobbies: "others" alone on the ninth row.
    grid = infos.hobbiesWidget()->findChild<QGridLayout *>();
    QCOMPARE(textAt(8, 0), QStringLiteral("others"));
    QCOMPARE(textAt(8, 1), QString());
    // The name keeps a doubled ampersand because Qt takes a single one in a check box text as the
    // mark of a shortcut key. The joined text in tasteTexts has it reduced to "r&b".
    QCOMPARE(WUserMoreInfos::musicName(1 << 16), QStringLiteral("r&&b"));
    QCOMPARE(WUserMoreInfos::movieName(1 << 24), QString());
    // The name functions expect exactly one known bit. 3 has two bits set, and bit 24 above lies
    // past the last film, so both give an empty name.
    QCOMPARE(WUserMoreInfos::hobbyName(3), QString());
}

void tst_WUserProfile::lastConnection_data()
{
    QTest::addColumn<int>("daysAgo");
    QTest::addColumn<QString>("relative");

    QTest::newRow("today") << 0 << "today";
    // Not a literal text: lastConnection replaces this word by the translator's own text for that
    // day. Six and seven days are the two sides of the limit where the wording turns from a day
    // name into a count.
    QTest::newRow("6 days") << 6 << "weekday";
    QTest::newRow("7 days") << 7 << "7 days";
    QTest::newRow("10 days") << 10 << "10 days";
    // A negative number stands for no date at all and becomes an invalid QDate, for which the text
    // must be empty, without stray brackets.
    QTest::newRow("none") << -1 << "";
}

void tst_WUserProfile::lastConnection()
{
    QFETCH(int, daysAgo);
    QFETCH(QString, relative);

    const QDate today(2026, 6, 17);
    // The date is captured by value because the clock function stays installed after this function
    // returns, until the next init().
    KClock::set([today] { return QDateTime(today, QTime(12, 0)); });
    const QDate when = daysAgo < 0 ? QDate() : today.addDays(-daysAgo);
    const QString text = WUserProfile::lastConnectionText(when);
    if (relative.isEmpty()) {
        QVERIFY(text.isEmpty());
        return;
    }
    if (relative == QLatin1String("weekday"))
        relative = KTranslator::relativeDayText(when);
    // Guards the expected value itself: for a day in the past, the relative text must not be the
    // one used for today, or the comparison below would prove little.
    QVERIFY(relative != KTranslator::relativeDayText(today) || daysAgo == 0);
    QCOMPARE(text, KTranslator::dateText(when) + QStringLiteral(" (") + relative + QStringLiteral(")"));
}

void tst_WUserProfile::userKinds_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("limit");
    // Expected visibility of sections 0 to 5, by index.
    QTest::addColumn<QList<bool>>("sections");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QList<int>>("buttons");

    // Sections 0 and 1 are hidden for users who are neither the account itself nor a contact.
    // Section 0 shows for a contact and section 1 for the account itself; the remaining four show
    // for all kinds.
    const QList<bool> others{false, false, true, true, true, true};
    QTest::newRow("me") << 1 << false << QList<bool>{false, true, true, true, true, true} << QString()
                        << QList<int>{ActionEditMyProfile, ActionEditMyMessage};
    QTest::newRow("contact") << 7 << false << QList<bool>{true, false, true, true, true, true} << QString()
                             << QList<int>{ActionRenameUser, ActionEditNote, ActionShareOnFacebook, ActionDeleteUser};
    QTest::newRow("invited") << 31 << false << others
                             << "This is the profile of an invited user, therefore the displayed information may "
                                "not be complete"
                             << QList<int>{ActionModifyInvitation, ActionRemoveInvitation};
    // The message is someone else's text: shown as it stands, markup and all.
    QTest::newRow("invited with a message")
        << 32 << false << others
        << "This is the profile of an invited user to whom you sent this message: \"hello <b>you\""
        << QList<int>{ActionModifyInvitation, ActionRemoveInvitation};
    QTest::newRow("inviting, limit reached")
        << 21 << true << others << "This is the profile of a user who invites you with this message: \"join me\""
        << QList<int>{ActionAcceptInvitation, ActionRefuseInvitation};
    QTest::newRow("banned") << 30 << false << others
                            << "This is the profile of a banned user, therefore the displayed information may not "
                               "be complete"
                            << QList<int>{ActionCancelBanishment};
}

void tst_WUserProfile::userKinds()
{
    QFETCH(int, id);
    QFETCH(bool, limit);
    QFETCH(QList<bool>, sections);
    QFETCH(QString, notice);
    QFETCH(QList<int>, buttons);

    // The cast gives null for the other kinds of user, so the flag is set for user 21 alone. It is
    // set before the profile exists, so the page has to read it when it takes the user.
    if (auto *inviting = qobject_cast<KUserInviteMe *>(user(id)))
        inviting->setLimitReached(limit);
    // A minimal record with just id and name lets the load end normally; whatever else the page
    // shows then comes from the user object on the network.
    answer({{QByteArray::number(id), record(id, user(id)->name().toUtf8())}});
    WUserProfile profile;
    profile.resize(500, 700);
    profile.show();
    // The name after the colon is deliberately not the user's: the lookup goes by id, as the next
    // check confirms.
    profile.setPath(QStringLiteral("profile://?/?/%1:x").arg(id));
    QCOMPARE(profile.user(), user(id));
    QVERIFY(spin([&] { return profile.progress()->state() != WProgress::RUNNING; }, TestWait::ceiling()));
    // Visibility is asked relative to the profile, so the result does not depend on whether a
    // parent outside it is shown.
    for (int i = 0; i < sections.size(); ++i)
        QCOMPARE(profile.section(i)->isVisibleTo(&profile), sections.at(i));
    // Plain text format is what keeps a message such as "hello <b>you" from being rendered as
    // markup; comparing the text alone would not notice a change of format.
    QCOMPARE(profile.kindNotice()->text(), notice);
    QCOMPARE(profile.kindNotice()->textFormat(), Qt::PlainText);
    QCOMPARE(profile.kindNotice()->parentWidget()->isVisibleTo(&profile), !notice.isEmpty());
    QCOMPARE(profile.limitNotice()->parentWidget()->isVisibleTo(&profile), limit);
    if (limit)
        QCOMPARE(profile.limitNotice()->text(), QStringLiteral("This user has reached his contacts limits"));
    QList<int> shown;
    for (QAction *action : profile.toolBar()->actions())
        shown << action->data().toInt();
    QCOMPARE(shown, buttons);
    if (id == 7) {
        QCOMPARE(profile.value("Surname:")->text(), QStringLiteral("Bobby"));
        QCOMPARE(profile.value("Notes:")->text(), QStringLiteral("met in Oslo"));
        QVERIFY(profile.value("Status:")->text().startsWith(QStringLiteral("Accepted in my network")));
        // The open page must follow a change of the user object at once, without another load. The
        // old note is put back afterwards because user 7 is shared with other tests.
        user(7)->setComments(QStringLiteral("now in Bergen"));
        QCOMPARE(profile.value("Notes:")->text(), QStringLiteral("now in Bergen"));
        user(7)->setComments(QStringLiteral("met in Oslo"));
    }
}

void tst_WUserProfile::detailsFillThePage()
{
    const QDate today(2026, 6, 17);
    // Fixes today at 17 June 2026, so the last connection of 7 June in the record reads as 10 days
    // ago.
    KClock::set([today] { return QDateTime(today, QTime(12, 0)); });
    answer({{"1",
             record(1, "alice",
                    "<type>me</type><fullname>&lt;b&gt;Alice&lt;/b&gt; Lind</fullname><gender>F</gender>"
                    "<birthdate>1990-02-03</birthdate><country>se</country><description>Weaver</description>"
                    "<frequency>OFTEN</frequency><exdirectory>YES</exdirectory><showinnews>NO</showinnews>"
                    "<email>a@example.org</email><usersince>2019-03-04</usersince>"
                    "<lastconnection>2026-06-07</lastconnection><contactsnb>3</contactsnb>"
                    "<contactslimit>50</contactslimit><version>3.1.0</version>"
                    "<moreinfos><hobbies><travel>1</travel><cinema>1</cinema></hobbies>"
                    "<musics><r_and_b>1</r_and_b></musics><movies><others>1</others></movies></moreinfos>")}});
    WUserProfile profile;
    profile.setPath(QStringLiteral("profile://?/?/1:alice"));
    QVERIFY(spin([&] { return profile.progress()->state() != WProgress::RUNNING; }, TestWait::ceiling()));
    // A successful load ends in FADING_OUT, whereas a failed one stays in FINISHED with an error
    // text, as badAnswersShowTheError checks.
    QCOMPARE(profile.progress()->state(), int(WProgress::FADING_OUT));
    // Keys are the row labels, except "directory" and "news", whose rows are whole sentences
    // chosen from the exdirectory and showinnews values. The record lists travel before cinema,
    // but the text follows the fixed order of the taste list.
    const QList<QPair<const char *, QString>> expected{
        {"User name:", "alice"},
        {"Full name:", "<b>Alice</b> Lind"},
        {"Description:", "Weaver"},
        {"Gender:", "Female"},
        {"Country:", KTranslator::countryName("se")},
        {"Frequency:", "often"},
        {"Age:", KTranslator::dateWithAgeText(QDate(1990, 2, 3))},
        {"User since:", KTranslator::sinceText(QDate(2019, 3, 4))},
        {"Last connection:", KTranslator::dateText(QDate(2026, 6, 7)) + " (10 days)"},
        {"Hobbies:", "cinema, travel"},
        {"Music:", "r&b"},
        {"Movies:", "others"},
        {"Number of contacts:", "3"},
        {"Maximum number of contacts:", "50"},
        {"Version:", "3.1.0"},
        {"Email:", "a@example.org"},
        {"directory",
         "Your account is not visible to all users. You cannot be invited unless another user "
         "specifically knows your user name."},
        {"news", "Your public profile cannot be displayed on the news page of the software."},
    };
    for (const auto &row : expected) {
        QCOMPARE(profile.value(QLatin1String(row.first))->text(), row.second);
        QCOMPARE(profile.value(QLatin1String(row.first))->textFormat(), Qt::PlainText);
    }
    // The flag is shown exactly when the translator has an image for the country, so the test
    // holds with or without flag images.
    QCOMPARE(profile.flag()->isVisibleTo(&profile), !KTranslator::countryFlag("se").isNull());
}

void tst_WUserProfile::loadsAreOneAtATime()
{
    // User 7 is never answered, which guarantees that its load is still running when the path
    // changes to user 8.
    answer({{"7", "hold"}, {"8", record(8, "carl", "<fullname>Carl B</fullname>")}});
    const int before = searches();
    WUserProfile profile;
    profile.setPath(QStringLiteral("profile://?/?/7:bob"));
    // Waiting until the first request has reached the server makes sure that the switch below
    // interrupts a real load and not one still to be sent.
    QVERIFY(spin([&] { return searches() == before + 1; }, TestWait::ceiling()));
    // The same user again sends nothing.
    profile.setPath(QStringLiteral("profile://?/?/7:bob"));
    // Switching to another user while the first loads: only the second fills the page.
    profile.setPath(QStringLiteral("profile://?/?/8:carl"));
    QVERIFY(spin([&] { return profile.progress()->state() != WProgress::RUNNING; }, TestWait::ceiling()));
    // One search for user 7 and one for user 8. A third would mean that setting the same path
    // again had started a new load.
    QCOMPARE(searches(), before + 2);
    QCOMPARE(profile.value("Full name:")->text(), QStringLiteral("Carl B"));
    QCOMPARE(profile.value("User name:")->text(), QStringLiteral("carl"));
    // No limit comes as none at all (0): it is said, not shown as a limit of 0.
    QCOMPARE(profile.value("Maximum number of contacts:")->text(), QStringLiteral("No limit"));
}

void tst_WUserProfile::badAnswersShowTheError_data()
{
    QTest::addColumn<QByteArray>("answer");
    // A load for one user must bring exactly one record, so two are refused even though the first
    // is the right one.
    QTest::newRow("two records") << record(8, "carl") + record(9, "x");
    QTest::newRow("none") << QByteArray();
}

void tst_WUserProfile::badAnswersShowTheError()
{
    QFETCH(QByteArray, answer);
    // The fetched variable hides the method of the same name, hence the explicit this.
    this->answer({{"8", answer}});
    WUserProfile profile;
    profile.setPath(QStringLiteral("profile://?/?/8:carl"));
    QVERIFY(spin([&] { return profile.progress()->state() != WProgress::RUNNING; }, TestWait::ceiling()));
    QCOMPARE(profile.progress()->state(), int(WProgress::FINISHED));
    QCOMPARE(profile.progress()->finishText(), QStringLiteral("An error occurred during profile loading"));
    // User 8 is known to the network as carl, yet the row stays empty: nothing from a refused
    // answer, nor the known name, may fill it.
    QCOMPARE(profile.value("User name:")->text(), QString());
}

void tst_WUserProfile::deletedUserClearsThePage()
{
    // A user made for this test alone, so that deleting it leaves the shared users untouched for
    // the tests that follow.
    network()->updateObjectFromXml(parse(QStringLiteral("<accepteduser><id>40</id><name>otto</name>"
                                                        "<surname>Ot</surname></accepteduser>")));
    answer({{"40", "hold"}});
    WUserProfile profile;
    profile.setPath(QStringLiteral("profile://?/?/40:otto"));
    // The surname appears while the request is still held, which shows that it is taken from the
    // user object and not from the server's details.
    QCOMPARE(profile.value("Surname:")->text(), QStringLiteral("Ot"));
    QVERIFY(!profile.toolBar()->actions().isEmpty());
    // Deleted while its load is pending: the page shows nobody, nothing fails.
    network()->users()->deleteUser(user(40));
    // Checked directly after the deletion, without waiting: the page must let go of the user at
    // once, since keeping the pointer would leave it dangling.
    QVERIFY(!profile.user());
    QCOMPARE(profile.value("Surname:")->text(), QString());
    QVERIFY(profile.toolBar()->actions().isEmpty());
    QVERIFY(!profile.progress()->isVisible());
}

void tst_WUserProfile::groupRows_data()
{
    QTest::addColumn<int>("id");
    // In the order name, creation date, number of users, password.
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QString>("foldersTitle");

    const QString mine = KTranslator::dateText(QDate(2019, 3, 4));
    QTest::newRow("category") << 5 << QStringList{"Friends", mine, "3", "Yes"} << QString()
                              << "Shared folders for this category";
    // A community counts one more than the contacts listed in it: group 9 has 8, 12 and 13, so 4,
    // and the two without contacts give 1. A category counts its contacts alone, so group 5 gives
    // 3.
    QTest::newRow("led quorl") << 9 << QStringList{"Weavers", mine, "4", "Unknown"} << QString()
                               << "Shared folders for this community";
    QTest::newRow("invited quorl")
        << 10 << QStringList{"Potters", mine, "1", "No"}
        << "You have asked to join this community. You sent this message with the invitation: \"let me in\""
        << "Shared folders for this community";
    QTest::newRow("refused quorl") << 11 << QStringList{"Smiths", mine, "1", "No"}
                                   << "This community has refused your invitation."
                                   << "Shared folders for this community";
}

void tst_WUserProfile::groupRows()
{
    QFETCH(int, id);
    QFETCH(QStringList, values);
    QFETCH(QString, notice);
    QFETCH(QString, foldersTitle);

    WGroupProfile profile;
    profile.setPath(QStringLiteral("profile://?/%1:x").arg(id));
    QCOMPARE(profile.group(), group(id));
    QCOMPARE((QStringList{profile.nameValue()->text(), profile.creationDateValue()->text(),
                          profile.userNumberValue()->text(), profile.hasPasswordValue()->text()}),
             values);
    QCOMPARE(profile.notice()->isVisibleTo(&profile), !notice.isEmpty());
    // With no notice expected, the label just has to be hidden; whatever text it holds does not
    // matter.
    if (!notice.isEmpty())
        QCOMPARE(profile.notice()->text(), notice);
    QCOMPARE(profile.foldersSection()->title(), foldersTitle);
    QCOMPARE(toolBarIds(profile), group(id)->actions());
    // No object: the values clear, the buttons go.
    profile.groupDeleted();
    QCOMPARE(profile.nameValue()->text(), QString());
    QVERIFY(toolBarIds(profile).isEmpty());
}

int main(int argc, char **argv)
{
    // The application object comes first because Qt widgets cannot be created without one, and
    // being declared first it is also destroyed after the test object.
    KMain app(argc, argv);
    tst_WUserProfile test;
    // qExec returns the number of failed tests, so the exit code is 0 when all have passed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_wuserprofile.moc"
