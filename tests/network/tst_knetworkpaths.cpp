/*
 * Exercises one shared network object, reached through TestMainApp, with table-driven QtTest
 * cases. The set-up case fills it with users, groups and two root sets; the tables then hold only
 * strings and numbers, and text such as "user 7" is turned into an object inside the running case.
 * Link cases hang a PromptLog in place of the dialogs, feed a link to inviteUserAtConnect and
 * compare what was asked, told and done. Users, root sets, connection state and the pending link
 * carry over from case to case and some cases change them, so the declared order of the slots
 * matters.
 */
#include "appnetwork.h"
#include "testmainapp.h"
#include "mainwindow/navigationpaths.h"
#include "network/knetwork.h"
#include "users/kgroup.h"
#include "users/kgrouplist.h"
#include "users/kuser.h"
#include "users/kuserlist.h"
#include "testprompts.h"
#include "users/kuserset.h"

#include <QGuiApplication>
#include <QDomDocument>
#include <QtTest>

#include <memory>

namespace {

using AppNetwork::parse;

// What a link asked the user and handed on, in order; installed while it lives.
struct PromptLog
{
    // Title and text joined by '|', so one string comparison covers both.
    QStringList asked;
    QStringList told;
    // One entry per action handed on, in call order, for example "signin", "accept 9" or "invite
    // bob [hi]"; the brackets make an empty message visible as "[]".
    QStringList done;
    // Read at the moment a question is asked, so a case may change it after construction.
    bool answer = true;
    // Declared last, so it is destroyed first, while the lists its callbacks write to still exist.
    TestPrompts prompts;

    PromptLog()
    {
        // The callbacks capture this; a copied or moved log would leave them writing to the old
        // object.
        prompts.onAskLink = [this](const QString &title, const QString &text) {
            asked << title + u'|' + text;
            return answer;
        };
        // The title is dropped here; only the wording of the message is compared.
        prompts.onInformLink = [this](const QString &, const QString &text) { told << text; };
        prompts.onSignInForLink = [this] { done << QStringLiteral("signin"); };
        // Both values go into a single arg() call, which fills the places in one pass, so a "%2"
        // inside the user name would not be taken for the message's place.
        prompts.onInviteFromLink = [this](const QString &user, const QString &message) {
            done << QStringLiteral("invite %1 [%2]").arg(user, message);
        };
        prompts.onAcceptInvitationFromLink = [this](KUser *user) {
            done << QStringLiteral("accept %1").arg(user->id());
        };
        prompts.onDownloadFromLink = [this](const QString &path) { done << QStringLiteral("download ") + path; };
    }
};

} // namespace

// Paths to objects and back, root sets, the router's answer, links and the password rule,
// on the application's own network signed in from a written answer.
class tst_KNetworkPaths : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs the slots in the order declared here: initTestCase once at the start, init
    // before every test function and again before every data row, cleanupTestCase at the end. A
    // slot ending in _data supplies the rows for the slot of the same name without that ending.
    void initTestCase();
    void init();
    void objectFromPath_data();
    void objectFromPath();
    void restOnlyWithFolders();
    void userPath_data();
    void userPath();
    void pageIndexOfName_data();
    void pageIndexOfName();
    void pageNameOfIndex_data();
    void pageNameOfIndex();
    void userPathWithoutRootSets();
    void rootObjects();
    void routerSaysWhoTookIt_data();
    void routerSaysWhoTookIt();
    void passwordRule_data();
    void passwordRule();
    void linkQuestion_data();
    void linkQuestion();
    void linkRefusedByUser();
    void linksWhileAskingWait();
    void pendingLinkByRelation_data();
    void pendingLinkByRelation();
    // Leaves the network in the Opened state, in which a link is carried out at once instead of
    // waiting. The link cases above expect the "signin" entry, so they have to come earlier.
    void linkWhileOpenedRunsAtOnce();
    // Has to stay the last case: it drops the user list that other cases dereference and leaves a
    // link pending that handlePendingLink cannot clear without that list, so the check in init
    // would fail for a case after it.
    void nothingResolvesWhileClosed();
    void cleanupTestCase();

private:
    // Looked up on each call instead of being kept, so the test object holds no pointer to the
    // network.
    KNetwork *net() const { return TestMainApp::instance()->network(); }
    KObject *expected(const QString &what) const;

    // The test owns both sets; the network is given raw pointers, which is why they are taken out
    // again at the end.
    std::unique_ptr<KUserSet> mAll;
    std::unique_ptr<KUserSet> mUnconnected;
};

// Builds the data that the tables refer to by id. The open answer is applied without setting the
// state to Opened, which gives user and group lists while links still take the signed-out way.
void tst_KNetworkPaths::initTestCase()
{
    QVERIFY(TestMainApp::instance() && net());
    // Makes user 1 (alice) the signed-in user and creates groups 0 and 12. It has to come before
    // the users below, because it brings the lists into being and bob refers to group 12.
    net()->applyOpenAnswer(parse(QStringLiteral(
        "<answer><meid>1</meid><sid>s</sid><me><id>1</id><name>alice</name></me>"
        "<groups><group><id>0</id><name>Default</name></group><group><id>12</id><name>Friends</name></group></groups>"
        "</answer>")));
    QVERIFY(net()->users() && net()->groups());
    // The element name carries the relation to alice: 7 and 11 are contacts, 8 was invited by her,
    // 9 invites her and 10 is blocked. pendingLinkByRelation needs one user of each kind. Only bob
    // has a group and only frank a surname, which the userPath rows rely on.
    for (const QString &xml :
         {QStringLiteral("<accepteduser><id>7</id><name>bob</name><group>12</group></accepteduser>"),
          QStringLiteral("<inviteduser><id>8</id><name>carol</name></inviteduser>"),
          QStringLiteral("<invitemeuser><id>9</id><name>dave</name></invitemeuser>"),
          QStringLiteral("<banneduser><id>10</id><name>eve</name></banneduser>"),
          QStringLiteral("<accepteduser><id>11</id><name>frank</name><surname>Frankie</surname></accepteduser>")})
        net()->users()->createUser(parse(xml));
    QVERIFY(net()->users()->userById(7));
    // Confirms that the group number in the XML was linked to the existing group 12; without it
    // the paths expected for bob would fail in a less obvious way.
    QCOMPARE(net()->users()->userById(7)->groups().size(), 1);
    // Root sets have negative ids, which keeps them apart from groups, whose ids here start at 0.
    mAll = std::make_unique<KUserSet>(-1);
    mAll->setName(QStringLiteral("All"));
    mUnconnected = std::make_unique<KUserSet>(-2);
    mUnconnected->setName(QStringLiteral("Unconnected"));
    net()->addRootObject(mAll.get());
    net()->addRootObject(mUnconnected.get());
}

void tst_KNetworkPaths::init()
{
    // Nothing pending from an earlier case.
    {
        // Takes up whatever the leftover link triggers and is thrown away, so nothing from an
        // earlier case shows up in the next case's log.
        PromptLog quiet;
        net()->handlePendingLink();
    }
    // Fails the coming case early if a link could not be cleared, instead of letting it run on a
    // stale one.
    QVERIFY(!net()->hasPendingInvitation());
}

void tst_KNetworkPaths::cleanupTestCase()
{
    net()->removeRootObject(mAll.get());
    net()->removeRootObject(mUnconnected.get());
}

// Turns a table entry into an object: "root -1", "group 12" and "user 7" go to the matching
// lookup, while other text, such as "none", gives nullptr. It needs the user and group lists, so
// it may not be called for a group or user once the network is closed.
KObject *tst_KNetworkPaths::expected(const QString &what) const
{
    // value() gives an empty string for a part that is absent, so a single word is handled without
    // an index check.
    const QStringList parts = what.split(u' ');
    if (parts.value(0) == QLatin1String("root"))
        return net()->rootObject(parts.value(1).toInt());
    if (parts.value(0) == QLatin1String("group"))
        return net()->groups()->groupById(parts.value(1).toInt());
    if (parts.value(0) == QLatin1String("user"))
        return net()->users()->userById(parts.value(1).toInt());
    return nullptr;
}

// The three leading segments stand for root set, group and user, and the most specific one given
// decides. A "?" means not given, so the segment before it counts: "-2:Unconnected/?:?" yields set
// -2. An id that is given but unknown ends the search with null, as with user 99.
void tst_KNetworkPaths::objectFromPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("object");
    QTest::addColumn<QStringList>("rest");
    const QStringList none;
    QTest::newRow("root set") << "users://-1:All"
                              << "root -1" << none;
    QTest::newRow("group") << "users://?/12:Friends"
                           << "group 12" << none;
    QTest::newRow("user") << "users://?/?/7:bob"
                          << "user 7" << none;
    // The first three segments are used up by set, group and user; what follows, here Music and
    // Live, comes back as the folder list.
    QTest::newRow("user with folders") << "users://-1:All/12:Friends/7:bob/Music/Live"
                                       << "user 7" << QStringList{QStringLiteral("Music"), QStringLiteral("Live")};
    // The sign decides in the second segment: -2 is looked up among the root sets, 12 among the
    // groups.
    QTest::newRow("negative group id is a root set") << "users://-1:All/-2:x"
                                                     << "root -2" << none;
    QTest::newRow("text id is 0, no such root") << "users://abc"
                                                << "none" << none;
    QTest::newRow("no separator") << "users:/-1:All"
                                  << "none" << none;
    QTest::newRow("only question marks") << "users://?/?/?"
                                         << "none" << none;
    QTest::newRow("question marks with names are not given") << "folders://?:?/?:?"
                                                             << "none" << none;
    QTest::newRow("set given, group not") << "users://-2:Unconnected/?:?"
                                          << "root -2" << none;
    QTest::newRow("empty after separator") << "users://"
                                           << "none" << none;
    QTest::newRow("unknown user does not fall back to its group") << "users://-1:All/12:Friends/99:ghost"
                                                                  << "none" << none;
    QTest::newRow("doubled slashes make no segment") << "users://-1:All//12:Friends"
                                                     << "group 12" << none;
    QTest::newRow("id without name") << "folders://?/12"
                                     << "group 12" << none;
    // Id 0 is a valid group and must not be mistaken for "not given".
    QTest::newRow("default group") << "users://?/0:Default"
                                   << "group 0" << none;
    QTest::newRow("unknown group") << "users://?/44:Gone"
                                   << "none" << none;
    QTest::newRow("trailing slash") << "news://?/?/1:Alice/"
                                    << "user 1" << none;
    QTest::newRow("first separator counts") << "blog://?/?/7:bob/a://b"
                                            << "user 7" << QStringList{QStringLiteral("a:"), QStringLiteral("b")};
}

void tst_KNetworkPaths::objectFromPath()
{
    QFETCH(QString, path);
    QFETCH(QString, object);
    QFETCH(QStringList, rest);
    QStringList got;
    QCOMPARE(KNetwork::objectFromPath(path, &got), expected(object));
    // Guards against an empty success: if the table named an object that does not exist, both
    // sides of the comparison above would be null and agree.
    if (object != QLatin1String("none"))
        QVERIFY(expected(object));
    QCOMPARE(got, rest);
    // A caller that wants no folders gives no list.
    QCOMPARE(KNetwork::objectFromPath(path), expected(object));
}

// The list is written only when folders follow the user. A caller that reuses a list must clear it
// first, or it will read the folders of an earlier path.
void tst_KNetworkPaths::restOnlyWithFolders()
{
    QStringList rest{QStringLiteral("untouched")};
    QCOMPARE(KNetwork::objectFromPath(QStringLiteral("users://-1:All/12:Friends/7:bob"), &rest),
             net()->users()->userById(7));
    QCOMPARE(rest, QStringList{QStringLiteral("untouched")});
}

// Segments are id:name, with the name shown by its title: "bob" becomes "Bob", and a surname
// replaces the name. The middle segment depends on the set passed in, while the first is the
// all-users set except for the signed-in user.
void tst_KNetworkPaths::userPath_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("user");
    QTest::addColumn<QString>("set");
    QTest::addColumn<QString>("path");
    // For the signed-in user neither set nor group is named, even though a set is passed; "?:?"
    // fills both places.
    QTest::newRow("me") << "profile" << 1 << "root -1"
                        << "profile://?:?/?:?/1:Alice";
    // Bob is in group 12, so asking with set -1 gives "12:Friends" in the middle. Carol has no
    // group, so the same request repeats "-1:All" there.
    QTest::newRow("all users: the first group takes the set's place") << "users" << 7 << "root -1"
                                                                      << "users://-1:All/12:Friends/7:Bob";
    QTest::newRow("other root set stays") << "folders" << 7 << "root -2"
                                          << "folders://-1:All/-2:Unconnected/7:Bob";
    QTest::newRow("group given") << "chat" << 7 << "group 12"
                                 << "chat://-1:All/12:Friends/7:Bob";
    QTest::newRow("no group: all users twice") << "users" << 8 << "root -1"
                                               << "users://-1:All/-1:All/8:Carol";
    QTest::newRow("surname is the title") << "blog" << 11 << "root -1"
                                          << "blog://-1:All/-1:All/11:Frankie";
    QTest::newRow("no set") << "users" << 8 << "none"
                            << "users://-1:All/?/8:Carol";
}

// Checks both directions, since a path that reads correctly is of no use if objectFromPath cannot
// find the same user from it.
void tst_KNetworkPaths::userPath()
{
    QFETCH(QString, page);
    QFETCH(int, user);
    QFETCH(QString, set);
    QFETCH(QString, path);
    KUser *u = net()->users()->userById(user);
    QVERIFY(u);
    QCOMPARE(KNetwork::userPath(page, u, expected(set)), path);
    // The path leads back to the user.
    QCOMPARE(KNetwork::objectFromPath(path), u);
}

// The mapping is not one to one: "search" and "folders" share 3, and names that are not
// recognised, the empty one included, land on 1.
void tst_KNetworkPaths::pageIndexOfName_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("index");
    QTest::newRow("news") << "news" << 0;
    QTest::newRow("profile") << "profile" << 1;
    QTest::newRow("users") << "users" << 2;
    QTest::newRow("folders") << "folders" << 3;
    QTest::newRow("search shows in the folders page") << "search" << 3;
    QTest::newRow("traffics") << "traffics" << 4;
    QTest::newRow("chat") << "chat" << 5;
    QTest::newRow("blog") << "blog" << 6;
    QTest::newRow("unknown counts as profile") << "transfers" << 1;
    QTest::newRow("letter case counts") << "Folders" << 1;
    QTest::newRow("empty") << "" << 1;
}

void tst_KNetworkPaths::pageIndexOfName()
{
    QFETCH(QString, page);
    QFETCH(int, index);
    QCOMPARE(pageIndex(page), index);
}

// Indexes 0 to 6 are valid; -1 and 7 are the nearest values outside and give an empty name.
void tst_KNetworkPaths::pageNameOfIndex_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("page");
    const QStringList pages{QStringLiteral("news"),    QStringLiteral("profile"),  QStringLiteral("users"),
                            QStringLiteral("folders"), QStringLiteral("traffics"), QStringLiteral("chat"),
                            QStringLiteral("blog")};
    for (int i = 0; i < pages.size(); ++i)
        QTest::addRow("%d", i) << i << pages.at(i);
    QTest::newRow("below") << -1 << QString();
    QTest::newRow("above") << 7 << QString();
}

// Going from index to name and back holds for each valid index. The reverse does not: "search"
// gives 3, and 3 gives "folders".
void tst_KNetworkPaths::pageNameOfIndex()
{
    QFETCH(int, index);
    QFETCH(QString, page);
    QCOMPARE(pageName(index), page);
    // Every name made maps back to its tab.
    if (!page.isEmpty())
        QCOMPARE(pageIndex(page), index);
}

void tst_KNetworkPaths::userPathWithoutRootSets()
{
    // Before the network tree registers its sets a path is still made, with an unnamed set.
    QVERIFY(net()->removeRootObject(mAll.get()));
    KUser *bob = net()->users()->userById(7);
    QCOMPARE(KNetwork::userPath(QStringLiteral("users"), bob, nullptr), QStringLiteral("users://?/?/7:Bob"));
    QCOMPARE(KNetwork::objectFromPath(KNetwork::userPath(QStringLiteral("users"), bob, nullptr)), bob);
    // Registered again because rootObjects and later cases look up set -1. It now stands behind
    // the set -2 in order of registration, which does not matter as their ids differ.
    net()->addRootObject(mAll.get());
    // Without a user only the page prefix is made, even though a set is given.
    QCOMPARE(KNetwork::userPath(QStringLiteral("users"), nullptr, mAll.get()), QStringLiteral("users://"));
}

// Covers lookups with a duplicate id, an unknown id and a set that has been deleted. Removal tells
// whether the set was registered, so removing the same one twice gives true and then false.
void tst_KNetworkPaths::rootObjects()
{
    KUserSet second(-1);
    net()->addRootObject(&second);
    QCOMPARE(net()->rootObject(-1), mAll.get()); // the first registered wins
    QVERIFY(net()->removeRootObject(&second));
    QVERIFY(!net()->removeRootObject(&second));
    QCOMPARE(net()->rootObject(-3), nullptr);
    {
        KUserSet gone(-3);
        net()->addRootObject(&gone);
        QCOMPARE(net()->rootObject(-3), &gone);
    }
    // A set deleted without being removed is not handed out.
    QCOMPARE(net()->rootObject(-3), nullptr);
}

// The result says whether some object took charge of the element, not whether the id was known:
// the two "notfound" rows use id 404, which does not exist, and still count as taken.
void tst_KNetworkPaths::routerSaysWhoTookIt_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<bool>("taken");
    // Renames group 12 on the shared network, so the userPath rows, which expect "12:Friends",
    // have to run before this one.
    QTest::newRow("group") << "<group><id>12</id><name>Close friends</name></group>" << true;
    QTest::newRow("unknown group is gone") << "<groupnotfound><id>404</id></groupnotfound>" << true;
    QTest::newRow("user") << "<accepteduser><id>7</id><name>bob</name><group>12</group></accepteduser>" << true;
    QTest::newRow("unknown user is gone") << "<usernotfound><id>404</id></usernotfound>" << true;
    QTest::newRow("chat message goes to the chat manager") << "<chatmessage><id>3</id></chatmessage>" << true;
    QTest::newRow("status") << "<status>OK</status>" << false;
}

void tst_KNetworkPaths::routerSaysWhoTookIt()
{
    QFETCH(QString, xml);
    QFETCH(bool, taken);
    QCOMPARE(net()->updateObjectFromXml(parse(xml)), taken);
}

// Rows on both sides of each limit: 5 and 17 characters fail, 6 and 16 pass. The rows refused for
// a sign have a permitted length, for example 11 for "secret word", so only the sign can be the
// cause.
void tst_KNetworkPaths::passwordRule_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("five") << "abcde" << false;
    QTest::newRow("six") << "abcdef" << true;
    QTest::newRow("sixteen") << "abcdefghijklmnop" << true;
    QTest::newRow("seventeen") << "abcdefghijklmnopq" << false;
    QTest::newRow("dot in the middle") << "secret.word" << true;
    QTest::newRow("allowed signs") << "a-b.c*d_e" << true;
    QTest::newRow("blank") << "secret word" << false;
    QTest::newRow("leading blank") << " secret" << false;
    QTest::newRow("other sign") << "secret!word" << false;
    QTest::newRow("letters beyond ASCII") << QStringLiteral("mötley\u00e9") << true;
    // Six QString units, though it shows as five letters: c, a, f, e, the accent U+0301 and s. It
    // passes only if the mark is both permitted and counted, since five would be too short.
    QTest::newRow("combining mark") << QStringLiteral("cafe\u0301s") << true;
    QTest::newRow("line end") << "secret\nword" << false;
    QTest::newRow("empty") << "" << false;
}

// An empty error string means accepted. Each refusal gives the same text, whether length or sign
// was the cause.
void tst_KNetworkPaths::passwordRule()
{
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    const QString error = KNetwork::passwordError(password);
    QCOMPARE(error.isEmpty(), accepted);
    if (!accepted)
        QCOMPARE(error,
                 QStringLiteral("The password must have between 6 and 16 characters. It can only contain "
                                "letters, digits or the following characters: -.*_"));
}

// An empty question means the link is dropped without asking, and then nothing may be pending
// either. The other rows give the exact question and the three values kept until the link is
// carried out.
void tst_KNetworkPaths::linkQuestion_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("question"); // empty: nothing asked
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("download");
    QTest::newRow("invite") << "tessaloom://bob"
                            << "Do you want to invite <b>bob</b> ?"
                            << "bob"
                            << ""
                            << "";
    // With a message present, the slash ends the message and does not start a file path:
    // "hi/there" keeps "hi", and no download is set.
    QTest::newRow("invite with a message cut at its slash")
        << "tessaloom://bob:hi/there"
        << "Do you want to invite <b>bob</b> with this message:<br><b>hi</b> ?"
        << "bob"
        << "hi"
        << "";
    QTest::newRow("encoded message")
        << "tessaloom://bob:see%20you%20%C3%A0%20bient%C3%B4t"
        << QStringLiteral("Do you want to invite <b>bob</b> with this message:<br><b>see you \u00e0 bient\u00f4t</b> ?")
        << "bob" << QStringLiteral("see you \u00e0 bient\u00f4t") << "";
    // Only the question is escaped, as it is shown as rich text; the pending message keeps the
    // decoded characters, so the receiver does not get "&lt;".
    QTest::newRow("message is escaped in the question")
        << "tessaloom://bob:%3Cimg%20src=x%3E"
        << "Do you want to invite <b>bob</b> with this message:<br><b>&lt;img src=x&gt;</b> ?"
        << "bob"
        << "<img src=x>"
        << "";
    // The user and the decoded folder names are joined with backslashes. In the literal each one
    // is doubled, so the value is \\bob\Music\Live\song one.mp3.
    QTest::newRow("download") << "tessaloom://bob/Music/Live/song%20one.mp3"
                              << "Do you want to download <b>song one.mp3</b> from <b>bob</b> ?"
                              << "bob"
                              << ""
                              << "\\\\bob\\Music\\Live\\song one.mp3";
    QTest::newRow("a folder is an invitation") << "tessaloom://bob/Music/"
                                               << "Do you want to invite <b>bob</b> ?"
                                               << "bob"
                                               << ""
                                               << "";
    QTest::newRow("root path is an invitation") << "tessaloom://bob/"
                                                << "Do you want to invite <b>bob</b> ?"
                                                << "bob"
                                                << ""
                                                << "";
    // Counting the one after the scheme, the link has three colons and is refused, so a message
    // cannot contain a bare colon.
    QTest::newRow("three colons") << "tessaloom://bob:a:b"
                                  << ""
                                  << ""
                                  << ""
                                  << "";
    QTest::newRow("no colon") << "bob"
                              << ""
                              << ""
                              << ""
                              << "";
    QTest::newRow("no user") << "tessaloom:///Music/song.mp3"
                             << ""
                             << ""
                             << ""
                             << "";
    QTest::newRow("empty") << ""
                           << ""
                           << ""
                           << ""
                           << "";
    QTest::newRow("parent folder") << "tessaloom://bob/Music/../../secret.txt"
                                   << ""
                                   << ""
                                   << ""
                                   << "";
    // Refused like the plain ".." above, so the check has to look at names after percent-decoding:
    // %2E%2E is "..".
    QTest::newRow("encoded parent folder") << "tessaloom://bob/Music/%2E%2E/secret.txt"
                                           << ""
                                           << ""
                                           << ""
                                           << "";
    QTest::newRow("this folder") << "tessaloom://bob/./song.mp3"
                                 << ""
                                 << ""
                                 << ""
                                 << "";
    QTest::newRow("empty folder name") << "tessaloom://bob/Music//song.mp3"
                                       << ""
                                       << ""
                                       << ""
                                       << "";
    // A decoded name may not contain a separator itself, because joining the names would then add
    // folder levels that the split at plain slashes never saw. The backslash row below covers the
    // other separator.
    QTest::newRow("encoded slash in a name") << "tessaloom://bob/Music%2F..%2Fx/song.mp3"
                                             << ""
                                             << ""
                                             << ""
                                             << "";
    QTest::newRow("backslash in a name") << "tessaloom://bob/Music%5C..%5Cx/song.mp3"
                                         << ""
                                         << ""
                                         << ""
                                         << "";
}

void tst_KNetworkPaths::linkQuestion()
{
    QFETCH(QString, link);
    QFETCH(QString, question);
    QFETCH(QString, user);
    QFETCH(QString, message);
    QFETCH(QString, download);
    PromptLog log;
    net()->inviteUserAtConnect(link);
    // The title goes through translation, where the placeholder is to be replaced. The check that
    // follows keeps the test from passing with the raw placeholder on both sides.
    const QString title = QCoreApplication::translate("KNetwork", "${FULLPRODUCTNAME}");
    QVERIFY(!title.contains(QLatin1String("${")));
    QCOMPARE(log.asked, question.isEmpty() ? QStringList() : QStringList{title + u'|' + question});
    QCOMPARE(net()->pendingUser(), user);
    QCOMPARE(net()->pendingMessage(), message);
    QCOMPARE(net()->pendingDownload(), download);
    QCOMPARE(net()->hasPendingInvitation(), !user.isEmpty());
    // Signed out: the sign-in dialog opens and the link waits for the network.
    QCOMPARE(log.done, user.isEmpty() ? QStringList() : QStringList{QStringLiteral("signin")});
    QVERIFY(log.told.isEmpty());
    // Uses up the pending link while this log still receives the calls.
    net()->handlePendingLink();
}

void tst_KNetworkPaths::linksWhileAskingWait()
{
    // A second copy sends link after link while the first question is open, as the
    // question's own event loop delivers them.
    PromptLog log;
    // Refusing each question keeps sign-in and pending data out of the way, so only the questions
    // are counted.
    log.answer = false;
    int depth = 0;
    int deepest = 0;
    // A copy of the logging callback, taken before the member is replaced, so that the wrapper can
    // still call it.
    const auto ask = log.prompts.onAskLink;
    log.prompts.onAskLink = [&](const QString &title, const QString &text) {
        ++depth;
        deepest = qMax(deepest, depth);
        // True only during the first question, because ask() appends to the list after the loop.
        // The 50 links are therefore sent once, and the question for user49 does not send them
        // again.
        if (log.asked.isEmpty()) {
            for (int i = 0; i < 50; ++i)
                net()->inviteUserAtConnect(QStringLiteral("tessaloom://user%1").arg(i));
        }
        const bool answer = ask(title, text);
        --depth;
        return answer;
    };
    net()->inviteUserAtConnect(QStringLiteral("tessaloom://first"));
    // One question at a time; of the links that came meanwhile the latest is asked next.
    QCOMPARE(deepest, 1);
    // Of 51 links, two lead to a question: "first" and user49. The links user0 to user48 are each
    // replaced by a newer one before their turn.
    QCOMPARE(log.asked.size(), 2);
    QVERIFY(log.asked.at(0).contains(QLatin1String("<b>first</b>")));
    QVERIFY(log.asked.at(1).contains(QLatin1String("<b>user49</b>")));
    // The next link is asked as usual.
    net()->inviteUserAtConnect(QStringLiteral("tessaloom://later"));
    QCOMPARE(log.asked.size(), 3);
}

// A refusal must leave no trace: neither the user nor the download stays pending, and the sign-in
// dialog is not opened.
void tst_KNetworkPaths::linkRefusedByUser()
{
    PromptLog log;
    log.answer = false;
    net()->inviteUserAtConnect(QStringLiteral("tessaloom://bob/Music/song.mp3"));
    QCOMPARE(log.asked.size(), 1);
    QVERIFY(!net()->hasPendingInvitation());
    QVERIFY(net()->pendingDownload().isEmpty());
    QVERIFY(log.done.isEmpty());
}

// The user's relation decides what a confirmed link does. Contacts and alice herself get a message
// for an invitation, someone who invites her is accepted, and the rest are invited. A download
// from a contact starts directly.
void tst_KNetworkPaths::pendingLinkByRelation_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QStringList>("told");
    QTest::addColumn<QStringList>("done");
    const QStringList nothing;
    QTest::newRow("me") << "tessaloom://alice" << QStringList{QStringLiteral("You cannot invite yourself")} << nothing;
    QTest::newRow("download from me") << "tessaloom://alice/Music/a.mp3"
                                      << QStringList{QStringLiteral("You cannot download a file from yourself")}
                                      << nothing;
    QTest::newRow("contact") << "tessaloom://bob:hello" << QStringList{QStringLiteral("bob is already in your network")}
                             << nothing;
    QTest::newRow("download from a contact")
        << "tessaloom://bob/Music/a.mp3" << nothing << QStringList{QStringLiteral("download \\\\bob\\Music\\a.mp3")};
    QTest::newRow("user who invites me") << "tessaloom://dave" << nothing << QStringList{QStringLiteral("accept 9")};
    QTest::newRow("user I invited") << "tessaloom://carol:again" << nothing
                                    << QStringList{QStringLiteral("invite carol [again]")};
    QTest::newRow("blocked user") << "tessaloom://eve" << nothing << QStringList{QStringLiteral("invite eve []")};
    QTest::newRow("unknown user") << "tessaloom://zed:hi" << nothing << QStringList{QStringLiteral("invite zed [hi]")};
    // Two actions from one link, with the invitation first; the list comparison also checks that
    // order.
    QTest::newRow("download from an unknown user")
        << "tessaloom://zed/a/b.txt" << nothing
        << QStringList{QStringLiteral("invite zed []"), QStringLiteral("download \\\\zed\\a\\b.txt")};
    // Names are matched without regard to case, and the message uses the stored spelling "bob",
    // not the one from the link.
    QTest::newRow("name in another case")
        << "tessaloom://BoB" << QStringList{QStringLiteral("bob is already in your network")} << nothing;
}

void tst_KNetworkPaths::pendingLinkByRelation()
{
    QFETCH(QString, link);
    QFETCH(QStringList, told);
    QFETCH(QStringList, done);
    PromptLog log;
    net()->inviteUserAtConnect(link);
    QVERIFY(net()->hasPendingInvitation());
    // Drops the "signin" entry made while signed out, leaving only what handlePendingLink does.
    log.done.clear();
    net()->handlePendingLink();
    QCOMPARE(log.told, told);
    QCOMPARE(log.done, done);
    QVERIFY(!net()->hasPendingInvitation());
    QVERIFY(net()->pendingMessage().isEmpty());
    QVERIFY(net()->pendingDownload().isEmpty());
    // Nothing is left to do a second time.
    net()->handlePendingLink();
    QCOMPARE(log.done, done);
    QCOMPARE(log.told, told);
}

// In the Opened state the confirmed link is carried out inside inviteUserAtConnect, so there is no
// "signin" entry and nothing is left pending.
void tst_KNetworkPaths::linkWhileOpenedRunsAtOnce()
{
    PromptLog log;
    net()->setState(KNetwork::Opened, 0);
    net()->inviteUserAtConnect(QStringLiteral("tessaloom://carol:hi"));
    QCOMPARE(log.done, QStringList{QStringLiteral("invite carol [hi]")});
    QVERIFY(!net()->hasPendingInvitation());
}

void tst_KNetworkPaths::nothingResolvesWhileClosed()
{
    // Passing through Opened first gives the same change to Closed when this case is run on its
    // own, without the one before it.
    net()->setState(KNetwork::Opened, 0);
    net()->setState(KNetwork::Closed, 0);
    QVERIFY(!net()->users());
    QCOMPARE(KNetwork::objectFromPath(QStringLiteral("users://-1:All")), nullptr);
    QCOMPARE(KNetwork::objectFromPath(QStringLiteral("users://?/?/7:bob")), nullptr);
    QVERIFY(!net()->updateObjectFromXml(parse(QStringLiteral("<group><id>12</id></group>"))));
    // A link confirmed while signed out waits; with no user list it cannot be carried out yet.
    PromptLog log;
    net()->inviteUserAtConnect(QStringLiteral("tessaloom://bob"));
    QCOMPARE(log.done, QStringList{QStringLiteral("signin")});
    net()->handlePendingLink();
    QCOMPARE(log.done, QStringList{QStringLiteral("signin")});
    QVERIFY(log.told.isEmpty());
    // The link is kept, not lost, when handlePendingLink finds no user list, so it can still be
    // carried out after a later sign-in.
    QCOMPARE(net()->pendingUser(), QStringLiteral("bob"));
}

int main(int argc, char **argv)
{
    // The order of these objects matters: the application comes first, then the services that
    // net() reaches through instance(), then the test. They are destroyed in reverse, so the
    // network outlives the test that uses it.
    QGuiApplication app(argc, argv);
    TestMainApp services;
    tst_KNetworkPaths test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_knetworkpaths.moc"
