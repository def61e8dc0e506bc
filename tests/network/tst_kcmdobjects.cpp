/*
 * Drives the commands that act on users, groups and quorls through the real client network, and
 * compares what reaches a scripted HTTP server with expected request bodies. One sign-in feeds a
 * fixed set of groups to every test, and the users are put back before each test. Questions and
 * dialogs never open: stub prompts record what would be asked and keep the callbacks, which a test
 * then calls as if the user had answered. The commands work asynchronously, so a test starts one,
 * checks the immediate effects such as the busy state, then polls until the request arrived or the
 * command is gone. The prompt counters and the request log run on across tests, which therefore
 * compare them with values taken at their start.
 */
#include "spin.h"
#include "appnetwork.h"
#include "core/ktranslator.h"
#include "testmainapp.h"
#include "network/commands/kcmdchangestatustext.h"
#include "network/commands/kcmddeleteobjects.h"
#include "network/commands/kcmdleavequorl.h"
#include "network/commands/kcmdobjects.h"
#include "network/commands/kcmdrenameobject.h"
#include "network/commands/kcmdsearchquorls.h"
#include "network/commands/kcmdsearchusers.h"
#include "network/commands/kcommandprompts.h"
#include "testprompts.h"
#include "network/knetwork.h"
#include "commandbodies.h"
#include "scriptedhttpserver.h"
#include "users/kgroup.h"
#include "users/kgrouplist.h"
#include "users/kquorl.h"
#include "users/kuser.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"
#include "users/kuserset.h"

#include <QGuiApplication>
#include <QDomDocument>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

using Code = EServerCommandError;

namespace {

using AppNetwork::group;
using AppNetwork::network;
using AppNetwork::parse;
using AppNetwork::user;

// What the windows would have been asked, and how the test answers.
struct Prompts
{
    // Goes up through the whole run and is not reset by init(), so a test saves it first and
    // checks the difference.
    int deleteAsked = 0;
    TDeleteQuestion lastQuestion;
    // Returned at once from the deletion question, so it has to be set before the command that
    // asks is called.
    TDeleteAnswer answer;

    int editAsked = 0;
    TTextEdit lastEdit;
    // These two are kept, not called: the dialog counts as open until the test calls one of them.
    // A second edit overwrites both, so a test with two dialogs open at once has to copy the first
    // callback out before opening the next.
    std::function<void(const QString &)> validated;
    std::function<void()> rejected;

    int questionAsked = 0;
    QString questionTitle;
    QString questionText;
    // Same scheme as for the text edit: the answer is given when the test calls one of these,
    // after it has looked at the title and text.
    std::function<void()> accepted;
    std::function<void()> refused;

    // One entry for each error shown, in order, with the view it was shown for. The view is null
    // when it was deleted before the error came.
    QList<QPair<Code, QObject *>> errors;

    // Owns the installed hooks. They capture this struct's address, so it must stay in place for
    // as long as they are installed.
    std::unique_ptr<TestPrompts> installed;

    // Fills in each hook with a lambda that records into this struct. The deletion hook is the
    // only one that answers by itself; the edit and question hooks return with the answer still
    // open.
    void install()
    {
        installed = std::make_unique<TestPrompts>();
        TestPrompts &p = *installed;
        p.onConfirmDelete = [this](const TDeleteQuestion &q, QWidget *) {
            ++deleteAsked;
            lastQuestion = q;
            return answer;
        };
        p.onEditText = [this](const TTextEdit &edit, QWidget *, QObject *, std::function<void(const QString &)> ok,
                              std::function<void()> cancel) {
            ++editAsked;
            lastEdit = edit;
            validated = std::move(ok);
            rejected = std::move(cancel);
        };
        p.onAskCommand = [this](const QString &title, const QString &text, QWidget *, QObject *,
                                std::function<void()> yes, std::function<void()> no) {
            ++questionAsked;
            questionTitle = title;
            questionText = text;
            accepted = std::move(yes);
            refused = std::move(no);
        };
        // A test view is any object.
        p.onViewObject = [](QWidget *view) { return reinterpret_cast<QObject *>(view); };
        // Only recorded, so an error never blocks the run. Tests that expect success check that
        // the list stayed empty.
        p.onShowCommandError = [this](Code code, QObject *view) { errors.append({code, view}); };
    }
};

// The groups that the tests refer to by id: categories 0 (nameless), 5, 6 and 7, a quorl already
// joined (9) and one only invited to (10). Two names hold an ampersand and angle brackets once
// parsed, so that the questions can be checked for escaping them again. init() does not restore
// these groups, so a test that changed one would affect those after it.
const QString kSignIn = QStringLiteral(
    "<answer><meid>1</meid><sid>S-1</sid><me><id>1</id><name>Alice</name><statustext>at home</statustext></me>"
    "<groups><group><id>0</id><type>CATEGORY</type><name></name></group>"
    "<group><id>5</id><type>CATEGORY</type><name>Friends &amp; &lt;co&gt;</name></group>"
    "<group><id>6</id><type>CATEGORY</type><name>Work</name></group>"
    "<group><id>7</id><type>CATEGORY</type><name>Band</name></group>"
    "<group><id>9</id><type>QUORL</type><name>Rock &amp; &lt;Roll&gt;</name><leader>40</leader>"
    "<state>ACCEPTED</state></group>"
    "<group><id>10</id><type>QUORL</type><name>Jazz</name><leader>40</leader><state>INVITED</state></group>"
    "</groups></answer>");

// One root element per string, because init() parses and applies them one at a time. Users 2 and
// 12 are contacts in groups 5 and 0, users 3 and 4 are blocked. The parsed name of user 12
// contains an italic tag, for the escaping test.
const QStringList kUsers = {
    QStringLiteral("<accepteduser><id>2</id><name>Bob</name><comments>owes me</comments><group>5</group>"
                   "</accepteduser>"),
    QStringLiteral("<accepteduser><id>12</id><name>&lt;i&gt;Eve</name><group>0</group></accepteduser>"),
    QStringLiteral("<banneduser><id>3</id><name>Carol</name></banneduser>"),
    QStringLiteral("<banneduser><id>4</id><name>Dave</name></banneduser>"),
};

// Builds count groups with consecutive ids starting at first. The names start at Q0 whatever the
// ids: quorlElements(4, 200) gives ids 200 to 203 named Q0 to Q3.
QByteArray quorlElements(int count, int first = 100)
{
    QByteArray xml;
    for (int i = 0; i < count; ++i)
        xml +=
            "<group><id>" + QByteArray::number(first + i) + "</id><name>Q" + QByteArray::number(i) + "</name></group>";
    return xml;
}

} // namespace

// The commands of the users' own objects, against a scripted server: their questions,
// their bodies byte for byte, how their answers are applied and failures shown.
class TestKCmdObjects : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the slots in the order declared here. initTestCase() runs once before them all,
    // init() before each test and again before each row of a data-driven one; a slot ending in
    // _data supplies the rows of its namesake.
    void initTestCase();
    void init();
    void deletionQuestions_data();
    void deletionQuestions();
    void objectErrorsAndBusyState();
    void answerElementsReachTheRouter();
    void renameBodies();
    void surnameDialog();
    void leaveQuestions_data();
    void leaveQuestions();
    void moveUsersBodies_data();
    void moveUsersBodies();
    void statusAndNotesBodies_data();
    void statusAndNotesBodies();
    void statusEditsEachTheirOwnCommand();
    void failuresAreShown_data();
    void failuresAreShown();
    void actionsOpenTheCommands();
    void searchUsersBodies();
    void userDetailsFromARichRecord();
    void userDetailsEdgeCases_data();
    void userDetailsEdgeCases();
    void searchResultsOwnership();
    void frequencies();
    void quorlPaging();

private:
    // The body of the last request without the parameters every command carries.
    QByteArray lastOwnBody() const;

    // Shared by all tests. Its request log keeps growing, so a test takes the size first and waits
    // for that number plus one.
    ScriptedHttpServer mServer;
    Prompts mPrompts;
};

// Sign-in comes first because the later tests look up their users and groups by the ids it
// delivers. If it fails, Qt Test skips all the test functions instead of letting each fail on a
// missing object.
void TestKCmdObjects::initTestCase()
{
    QVERIFY(AppNetwork::signIn(mServer, kSignIn));
    mPrompts.install();
}

void TestKCmdObjects::init()
{
    // Every test starts from the same users, whatever the one before deleted.
    for (const QString &xml : kUsers)
        network()->updateObjectFromXml(parse(xml));
    // A test that needs another answer sets it after this point; the plain OK carries no elements,
    // so by default a command changes none of the objects.
    mServer.answerWith(ScriptedHttpServer::statusAnswer("OK"));
    // A default answer, so that a Yes or a ticked box from one test cannot carry over into the
    // next. The counters and the last recorded questions are left as they were.
    mPrompts.answer = TDeleteAnswer();
    mPrompts.errors.clear();
}

// S-1 is the session id given out in kSignIn; the two have to be changed together.
QByteArray TestKCmdObjects::lastOwnBody() const
{
    return lastCommandBody(mServer, "S-1");
}

// Inputs come first: ban is what the caller passes, yes and tick are the user's answer. The rest
// is expected: checked is the initial state of the box, an empty checkText means no box, an empty
// text means no question at all, and an empty body means no request.
void TestKCmdObjects::deletionQuestions_data()
{
    QTest::addColumn<QList<int>>("users");
    QTest::addColumn<QList<int>>("groups");
    QTest::addColumn<bool>("ban");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("tick");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("subTitle");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("checkText");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QByteArray>("body");

    const QString sure = QStringLiteral(".<br><br>Are you sure ?");
    // The brackets of the indexed parameters are percent-encoded, so the body reads types[0]=USER,
    // ids[0]=2. Without a tick there is no banish parameter at all, rather than a NO.
    QTest::newRow("one contact") << QList<int>{2} << QList<int>{} << false << true << false
                                 << (QStringLiteral("You will delete the user <b>Bob</b>") + sure)
                                 << "Deletion of a user"
                                 << ":/wdialog/deleteuser"
                                 << "Ban user" << false << QByteArray("types%5B0%5D=USER&ids%5B0%5D=2");
    // The tick alone is enough to ban, though the caller did not ask for it; banish goes ahead of
    // the object lists.
    QTest::newRow("one contact, ban ticked")
        << QList<int>{2} << QList<int>{} << false << true << true
        << (QStringLiteral("You will delete the user <b>Bob</b>") + sure) << "Deletion of a user"
        << ":/wdialog/deleteuser"
        << "Ban user" << false << QByteArray("banish=YES&types%5B0%5D=USER&ids%5B0%5D=2");
    // The caller's wish to ban appears as a box that is already ticked when the question opens.
    QTest::newRow("caller asks for ban") << QList<int>{2} << QList<int>{} << true << true << true
                                         << (QStringLiteral("You will delete the user <b>Bob</b>") + sure)
                                         << "Deletion of a user"
                                         << ":/wdialog/deleteuser"
                                         << "Ban user" << true
                                         << QByteArray("banish=YES&types%5B0%5D=USER&ids%5B0%5D=2");
    // The record spells Eve with a capital, the question with a small letter: what is shown is the
    // object's title, not the raw name. Its italic tag must come out as text, since the question
    // itself is rich text with bold parts.
    QTest::newRow("a title with markup is escaped")
        << QList<int>{12} << QList<int>{} << false << true << false
        << (QStringLiteral("You will delete the user <b>&lt;i&gt;eve</b>") + sure) << "Deletion of a user"
        << ":/wdialog/deleteuser"
        << "Ban user" << false << QByteArray("types%5B0%5D=USER&ids%5B0%5D=12");
    // Somebody already blocked gets a wording of their own and no box, since there is nothing more
    // to ban.
    QTest::newRow("one blocked")
        << QList<int>{3} << QList<int>{} << false << true << false
        << (QStringLiteral("You will delete <b>Carol</b> from your blocked list. If you want this user to be a part "
                           "of your network again, you'll have to invite him again")
            + sure)
        << "Deletion of a blocked user"
        << ":/wdialog/deleteuser" << QString() << false << QByteArray("types%5B0%5D=USER&ids%5B0%5D=3");
    // Both the caller and the answer say ban here, yet the box is absent and unchecked and the
    // body has no banish, because the selection holds blocked users only.
    QTest::newRow("two blocked, the box would be ignored")
        << QList<int>{3, 4} << QList<int>{} << true << true << true
        << (QStringLiteral("You will delete 2 users from your blocked list. If you want these users to be a part of "
                           "your network again, you'll have to invite them again")
            + sure)
        << "Deletion of several blocked users"
        << ":/wdialog/deleteuser" << QString() << false
        << QByteArray("types%5B0%5D=USER&types%5B1%5D=USER&ids%5B0%5D=3&ids%5B1%5D=4");
    // A single object is named, several of a kind are counted. The picture changes as soon as a
    // group is involved, while the subtitle still follows the user. Indexes run on across both
    // kinds: the user is 0 and the groups are 1 to 3.
    QTest::newRow("one user and three groups")
        << QList<int>{2} << QList<int>{5, 6, 7} << false << true << false
        << (QStringLiteral("You will delete the user <b>Bob</b> and <b>3 groups</b>") + sure) << "Deletion of a user"
        << ":/wdialog/error"
        << "Ban user" << false
        << QByteArray("types%5B0%5D=USER&types%5B1%5D=GROUP&types%5B2%5D=GROUP&types%5B3%5D=GROUP"
                      "&ids%5B0%5D=2&ids%5B1%5D=5&ids%5B2%5D=6&ids%5B3%5D=7");
    // One ordinary contact in the selection is enough to bring back the normal wording and the
    // box, now in the plural. The ban then goes out for the request as a whole, blocked user
    // included.
    QTest::newRow("a contact and a blocked user")
        << QList<int>{2, 3} << QList<int>{} << false << true << true
        << (QStringLiteral("You will delete <b>2 users</b>") + sure) << "Deletion of several users"
        << ":/wdialog/deleteuser"
        << "Ban users" << false
        << QByteArray("banish=YES&types%5B0%5D=USER&types%5B1%5D=USER&ids%5B0%5D=2&ids%5B1%5D=3");
    // Groups cannot be banned, so there is no box; the name is escaped as a user's would be.
    QTest::newRow("one group, escaped") << QList<int>{} << QList<int>{5} << false << true << false
                                        << (QStringLiteral("You will delete the group <b>Friends &amp; &lt;co&gt;</b>")
                                            + sure)
                                        << "Deletion of a group"
                                        << ":/wdialog/error" << QString() << false
                                        << QByteArray("types%5B0%5D=GROUP&ids%5B0%5D=5");
    // The box is ticked on purpose: a No must win over it, and nothing is sent.
    QTest::newRow("answered No") << QList<int>{2} << QList<int>{} << false << false << true
                                 << (QStringLiteral("You will delete the user <b>Bob</b>") + sure)
                                 << "Deletion of a user"
                                 << ":/wdialog/deleteuser"
                                 << "Ban user" << false << QByteArray();
    // A user set is deleted without any question, so the request goes out although the prepared
    // answer is No.
    QTest::newRow("nothing to ask") << QList<int>{} << QList<int>{} << false << false << false << QString() << QString()
                                    << QString() << QString() << false
                                    << QByteArray("types%5B0%5D=USERSET&ids%5B0%5D=-3");
}

// Runs one row: collects the objects, sets the answer, calls confirmAndDelete() and checks the
// recorded question, then either the absence of a request or its exact body.
void TestKCmdObjects::deletionQuestions()
{
    QFETCH(QList<int>, users);
    QFETCH(QList<int>, groups);
    QFETCH(bool, ban);
    QFETCH(bool, yes);
    QFETCH(bool, tick);
    QFETCH(QString, text);
    QFETCH(QString, subTitle);
    QFETCH(QString, picture);
    QFETCH(QString, checkText);
    QFETCH(bool, checked);
    QFETCH(QByteArray, body);

    QList<KObject *> objects;
    for (int id : users)
        objects.append(user(id));
    for (int id : groups)
        objects.append(group(id));
    // Stands in when the row lists no users and no groups. It is a local object, so it ends with
    // this function, which waits for the request to arrive but not for its answer.
    KUserSet blocked(KObject::USERSET, -3);
    if (objects.isEmpty())
        objects.append(&blocked);
    // A failed lookup gives a null entry; stopping here points to the missing fixture before the
    // command gets the list.
    QVERIFY(!objects.contains(nullptr));

    mPrompts.answer.yes = yes;
    mPrompts.answer.ban = tick;
    const int asked = mPrompts.deleteAsked;
    const int requests = mServer.requests().size();
    // The return value tells whether a deletion was started, so it has to be true exactly for the
    // rows that expect a body.
    QCOMPARE(KCmdDeleteObjects::confirmAndDelete(objects, nullptr, ban), !body.isEmpty());

    QCOMPARE(mPrompts.deleteAsked, asked + (text.isEmpty() ? 0 : 1));
    if (!text.isEmpty()) {
        const TDeleteQuestion &q = mPrompts.lastQuestion;
        QCOMPARE(q.text, text);
        QCOMPARE(q.title, QStringLiteral("Deletion"));
        QCOMPARE(q.subTitle, subTitle);
        QCOMPARE(q.picture, picture);
        QCOMPARE(q.checkText, checkText);
        QCOMPARE(q.checked, checked);
    }
    if (body.isEmpty()) {
        // There is no event to wait for when nothing should happen, so the event loop runs for a
        // moment to give an unwanted request the chance to show up.
        QTest::qWait(50);
        QCOMPARE(mServer.requests().size(), requests);
        return;
    }
    // The server works from the same event loop, so the request can only arrive while this polls.
    // The long limit costs nothing on success, as polling stops once the count matches.
    QTRY_COMPARE_WITH_TIMEOUT(mServer.requests().size(), requests + 1, 20000);
    QCOMPARE(mServer.requests().last().path, QByteArray("/commands/cmd_deleteobjects.php"));
    QCOMPARE(lastOwnBody(), body);
}

// Covers how a command treats its own objects from start to finish: they turn busy on start,
// errors in the answer are attached to them by type and id, and they are released when it ends. A
// second round checks an object that disappears through the answer.
void TestKCmdObjects::objectErrorsAndBusyState()
{
    KUser *bob = user(2);
    KUser *carol = user(3);
    mServer.setScript([](const ScriptedHttpServer::Request &) {
        ScriptedHttpServer::Reply reply;
        reply.body = ScriptedHttpServer::statusAnswer(
            "OK",
            "<objecterror><type>USER</type><id>2</id><error>MAX_ME</error></objecterror>"
            "<objecterror><type>USER</type><id>2</id><error>MAX_HIM</error></objecterror>"
            "<objecterror><type>GROUP</type><id>3</id><error>MAX_ME</error></objecterror>"
            "<objecterror><type>USER</type><id>99</id><error>MAX_ME</error></objecterror>");
        return reply;
    });
    auto *command = new KCmdObjects(1);
    // The command deletes itself when it has finished, so this guard turning null is the sign that
    // the answer was fully handled.
    QPointer<KCmdObjects> guard(command);
    command->addObjects({bob, carol});
    QMap<KObject *, QString> errors;
    // The errors have to be copied during the signal: once the guard is null there is no command
    // left to ask.
    connect(command, &KServerCommand::done, this, [&] { errors = command->errors(); });
    command->startCommand(QStringLiteral("AcceptUsers"));
    // Busy from the moment of starting, before any request has gone out. The value tells the kind
    // of work: 1 here and for moves, 2 for deleting and leaving, 3 for renaming, 4 for editing a
    // text.
    QCOMPARE(bob->busyState(), 1);
    QCOMPARE(carol->busyState(), 1);
    // A busy object offers no actions, which keeps a second command from being started on it
    // through its menu.
    QVERIFY(bob->actions().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!guard, 20000);
    // The later error replaces the earlier; one for a group of the same id or an
    // unknown user changes nothing.
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.value(bob), QStringLiteral("MAX_HIM"));
    QCOMPARE(bob->busyState(), 0);
    QCOMPARE(carol->busyState(), 0);
    QVERIFY(!bob->actions().isEmpty());
    // The status was OK, so errors about single objects are left to whoever reads errors(); no
    // message is shown for them.
    QVERIFY(mPrompts.errors.isEmpty());

    // An object the answer destroys after naming it in an error takes its error along.
    mServer.setScript([](const ScriptedHttpServer::Request &) {
        ScriptedHttpServer::Reply reply;
        reply.body = ScriptedHttpServer::statusAnswer(
            "OK",
            "<objecterror><type>USER</type><id>3</id><error>MAX_HIM</error></objecterror>"
            "<objecterror><type>USER</type><id>2</id><error>MAX_HIM</error></objecterror>"
            "<usernotfound><id>3</id></usernotfound>");
        return reply;
    });
    command = new KCmdObjects(1);
    // The same guard now follows the second command, and done is connected anew because the first
    // connection ended with its sender.
    guard = command;
    command->addObjects({bob, carol});
    connect(command, &KServerCommand::done, this, [&] { errors = command->errors(); });
    command->startCommand(QStringLiteral("AcceptUsers"));
    QTRY_VERIFY_WITH_TIMEOUT(!guard, 20000);
    QVERIFY(!user(3));
    // Carol's error came first in the answer and was stored before she was removed. The map is
    // keyed by pointer, so leaving her entry in would hand out the address of a deleted object.
    QCOMPARE(errors.keys(), QList<KObject *>{bob});
}

void TestKCmdObjects::answerElementsReachTheRouter()
{
    // The server deletes Bob and blocks him; an object that dies under a pending command
    // drops out of it, and the new object is not left busy.
    mServer.setScript([](const ScriptedHttpServer::Request &) {
        ScriptedHttpServer::Reply reply;
        reply.body = ScriptedHttpServer::statusAnswer("OK", "<banneduser><id>2</id><name>Bob</name></banneduser>");
        return reply;
    });
    // Tracks the old object itself. Looking up id 2 again is not enough, as the answer puts a new
    // user with the same id in its place.
    QPointer<KUser> bob = user(2);
    mPrompts.answer.yes = true;
    mPrompts.answer.ban = true;
    QVERIFY(KCmdDeleteObjects::confirmAndDelete(bob.data(), nullptr, false));
    QCOMPARE(bob->busyState(), 2);
    // Two things are told apart here: the old contact must be destroyed, and the lookups below
    // must find a different object that is blocked and idle.
    QTRY_VERIFY_WITH_TIMEOUT(!bob, 20000);
    QVERIFY(user(2));
    QVERIFY(user(2)->isBanned());
    QVERIFY(!user(2)->isBusy());
    QCOMPARE(lastOwnBody(), QByteArray("banish=YES&types%5B0%5D=USER&ids%5B0%5D=2"));
}

// Checks the encoding of a new name and that the target goes out in the same types and ids lists
// as for a deletion. The answers carry no group, so group 6 is still called Work afterwards, which
// actionsOpenTheCommands() relies on.
void TestKCmdObjects::renameBodies()
{
    const int requests = mServer.requests().size();
    KCmdRenameObject::rename(group(6), QStringLiteral("Jobs & co"));
    QCOMPARE(group(6)->busyState(), 3);
    QTRY_COMPARE_WITH_TIMEOUT(mServer.requests().size(), requests + 1, 20000);
    QCOMPARE(mServer.requests().last().path, QByteArray("/commands/cmd_renameobject.php"));
    // Spaces become %20 and the ampersand %26; a raw ampersand would end the name and start a new
    // parameter.
    QCOMPARE(lastOwnBody(), QByteArray("name=Jobs%20%26%20co&types%5B0%5D=GROUP&ids%5B0%5D=6"));
    QTRY_COMPARE_WITH_TIMEOUT(group(6)->busyState(), 0, 20000);

    // A null name is still sent, as an empty parameter.
    KCmdRenameObject::rename(user(2), QString());
    QTRY_COMPARE_WITH_TIMEOUT(mServer.requests().size(), requests + 2, 20000);
    QCOMPARE(lastOwnBody(), QByteArray("name=&types%5B0%5D=USER&ids%5B0%5D=2"));
}

// Follows a rename from the dialog to the request, then the case where the user disappears while
// the dialog is open.
void TestKCmdObjects::surnameDialog()
{
    const int asked = mPrompts.editAsked;
    const int requests = mServer.requests().size();
    // Never for a group.
    KCmdRenameObject::editSurname(group(5), nullptr);
    QCOMPARE(mPrompts.editAsked, asked);

    KCmdRenameObject::editSurname(user(2), nullptr);
    QCOMPARE(mPrompts.editAsked, asked + 1);
    QCOMPARE(mPrompts.lastEdit.picture, QStringLiteral(":/wdialog/edituser"));
    QCOMPARE(mPrompts.lastEdit.title, QStringLiteral("Surname"));
    QCOMPARE(mPrompts.lastEdit.subTitle, QStringLiteral("Enter a surname for the user"));
    QCOMPARE(mPrompts.lastEdit.label, QStringLiteral("Surname"));
    QCOMPARE(mPrompts.lastEdit.maxLength, 64);
    // The field starts with the present name, so confirming it unchanged keeps the name.
    QCOMPARE(mPrompts.lastEdit.text, QStringLiteral("Bob"));
    mPrompts.validated(QStringLiteral("Bobby"));
    QTRY_COMPARE_WITH_TIMEOUT(mServer.requests().size(), requests + 1, 20000);
    QCOMPARE(lastOwnBody(), QByteArray("name=Bobby&types%5B0%5D=USER&ids%5B0%5D=2"));

    // The user goes while the dialog is open: nothing is sent.
    KCmdRenameObject::editSurname(user(12), nullptr);
    // Removes the user the way a server answer would, while the dialog's callback is still held by
    // the test.
    network()->updateObjectFromXml(parse(QStringLiteral("<usernotfound><id>12</id></usernotfound>")));
    QVERIFY(!user(12));
    // The late confirmation has to notice that its user is gone. The count below stays at the one
    // request made for Bob.
    mPrompts.validated(QStringLiteral("Evie"));
    QTest::qWait(100);
    QCOMPARE(mServer.requests().size(), requests + 1);
}

// The state given at sign-in decides which action a quorl offers: the accepted one can be left,
// the invitation can be cancelled.
void TestKCmdObjects::leaveQuestions_data()
{
    QTest::addColumn<int>("quorl");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("member") << 9 << int(ActionLeaveCommunity) << "Leave community"
                            << "You are about to leave the community <b>Rock &amp; &lt;Roll&gt;</b>.<br><br>Are you "
                               "sure ?";
    QTest::newRow("pending")
        << 10 << int(ActionCancelInvitation) << "Cancel join"
        << "You are about to cancel the invitation to community <b>Jazz</b>.<br><br>Are you sure ?";
}

void TestKCmdObjects::leaveQuestions()
{
    QFETCH(int, quorl);
    QFETCH(int, action);
    QFETCH(QString, title);
    QFETCH(QString, text);
    auto *q = qobject_cast<KQuorl *>(group(quorl));
    QVERIFY(q);
    // Checked before it is run, so that a quorl in the wrong state fails here and not at the
    // question.
    QVERIFY(q->actions().contains(action));
    const int requests = mServer.requests().size();

    // Refused: nothing sent.
    QVERIFY(q->execAction(action, nullptr));
    QCOMPARE(mPrompts.questionTitle, title);
    QCOMPARE(mPrompts.questionText, text);
    mPrompts.refused();
    QTest::qWait(50);
    QCOMPARE(mServer.requests().size(), requests);

    // Asked a second time, as the first question was used up by the refusal; this call replaces
    // both stored callbacks.
    QVERIFY(q->execAction(action, nullptr));
    mPrompts.accepted();
    QCOMPARE(q->busyState(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(mServer.requests().size(), requests + 1, 20000);
    // Leaving and cancelling an invitation use the same request; only the question differs.
    QCOMPARE(mServer.requests().last().path, QByteArray("/commands/cmd_leavequorl.php"));
    QCOMPARE(lastOwnBody(), "types%5B0%5D=GROUP&ids%5B0%5D=" + QByteArray::number(quorl));
    // Waits for the answer too, so the next row does not start with this command still pending.
    QTRY_COMPARE_WITH_TIMEOUT(q->busyState(), 0, 20000);
}

// Sources and users are parallel lists: user 2 leaves group 5 and user 12 leaves group 0.
// Destination -1 takes them out of their groups, and then the copy parameter is left out even if
// the caller passed true.
void TestKCmdObjects::moveUsersBodies_data()
{
    QTest::addColumn<int>("dest");
    QTest::addColumn<bool>("copy");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("move") << 6 << false
                          << QByteArray("sources%5B0%5D=5&sources%5B1%5D=0&dest=6&copy=NO"
                                        "&types%5B0%5D=USER&types%5B1%5D=USER&ids%5B0%5D=2&ids%5B1%5D=12");
    QTest::newRow("copy") << 6 << true
                          << QByteArray("sources%5B0%5D=5&sources%5B1%5D=0&dest=6&copy=YES"
                                        "&types%5B0%5D=USER&types%5B1%5D=USER&ids%5B0%5D=2&ids%5B1%5D=12");
    QTest::newRow("removal sends no copy")
        << -1 << true
        << QByteArray("sources%5B0%5D=5&sources%5B1%5D=0&dest=-1"
                      "&types%5B0%5D=USER&types%5B1%5D=USER&ids%5B0%5D=2&ids%5B1%5D=12");
}

void TestKCmdObjects::moveUsersBodies()
{
    QFETCH(int, dest);
    QFETCH(bool, copy);
    QFETCH(QByteArray, body);
    const int requests = mServer.requests().size();
    network()->updateObjectFromXml(
        parse(QStringLiteral("<accepteduser><id>12</id><name>Eve</name><group>0</group></accepteduser>")));
    // The order of both arguments is the order in the body, so the second source, 0, belongs to
    // user 12.
    QPointer<KCmdObjects> command = KCmdObjects::moveUsers({user(2), user(12)}, {5, 0}, dest, copy);
    QCOMPARE(user(2)->busyState(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(mServer.requests().size(), requests + 1, 20000);
    QCOMPARE(mServer.requests().last().path, QByteArray("/commands/cmd_moveusers.php"));
    QCOMPARE(lastOwnBody(), body);
    // Waits for the command to end, not just for the request, so the users are free again for the
    // next row.
    QTRY_VERIFY_WITH_TIMEOUT(!command, 20000);
}

// White space is removed at both ends only; the two spaces inside the first text stay, as %20%20.
// A text of nothing but blanks is sent as empty, which is how notes are erased. These bodies name
// one id instead of the types and ids lists.
void TestKCmdObjects::statusAndNotesBodies_data()
{
    QTest::addColumn<bool>("mine");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("notes, trimmed") << false << QStringLiteral("  owes me  a beer \t")
                                    << QByteArray("id=2&text=owes%20me%20%20a%20beer");
    QTest::newRow("notes, empty") << false << QStringLiteral("   ") << QByteArray("id=2&text=");
    QTest::newRow("my status") << true << QStringLiteral(" at work ") << QByteArray("id=1&text=at%20work");
}

// The same command serves the user's own status and the notes on others; the object decides the
// dialog's texts and width, and the id in the body.
void TestKCmdObjects::statusAndNotesBodies()
{
    QFETCH(bool, mine);
    QFETCH(QString, typed);
    QFETCH(QByteArray, body);
    const int requests = mServer.requests().size();
    KObject *object = mine ? static_cast<KObject *>(KUserMe::me()) : user(2);
    QVERIFY(object);
    QVERIFY(object->execAction(mine ? ActionEditMyMessage : ActionEditNote, nullptr));
    // A reference into mPrompts, filled by the execAction() just above; another edit in this test
    // would change what it shows.
    const TTextEdit &edit = mPrompts.lastEdit;
    if (mine) {
        QCOMPARE(edit.picture, QStringLiteral(":/wdialog/editmyuser"));
        QCOMPARE(edit.title, QStringLiteral("Status message (WIP)"));
        QCOMPARE(edit.subTitle, QStringLiteral("Enter your status message"));
        QCOMPARE(edit.label, QStringLiteral("Status message"));
        QCOMPARE(edit.text, QStringLiteral("at home"));
        QCOMPARE(edit.minimumWidth, 275);
    } else {
        QCOMPARE(edit.picture, QStringLiteral(":/wdialog/edituser"));
        QCOMPARE(edit.title, QStringLiteral("Notes"));
        QCOMPARE(edit.subTitle, QStringLiteral("Enter a comment on the user"));
        QCOMPARE(edit.label, QStringLiteral("Notes"));
        QCOMPARE(edit.text, QStringLiteral("owes me"));
        QCOMPARE(edit.minimumWidth, 300);
    }
    QCOMPARE(edit.maxLength, 256);
    // The typed text is handed over untrimmed, so the trimming seen in the body is the command's
    // work.
    mPrompts.validated(typed);
    QCOMPARE(object->busyState(), 4);
    QTRY_COMPARE_WITH_TIMEOUT(mServer.requests().size(), requests + 1, 20000);
    QCOMPARE(mServer.requests().last().path, QByteArray("/commands/cmd_changestatustext.php"));
    QCOMPARE(lastOwnBody(), body);
    QTRY_COMPARE_WITH_TIMEOUT(object->busyState(), 0, 20000);
}

// Two dialogs on one user must lead to two independent requests. The server echoes each text back
// as the user's comments, so the end state also shows that the answers were applied in order.
void TestKCmdObjects::statusEditsEachTheirOwnCommand()
{
    const int requests = mServer.requests().size();
    // Cancelled: nothing sent, the command gone.
    KCmdChangeStatusText::editComments(user(2), nullptr);
    // Dismisses the dialog, after which no request may follow.
    mPrompts.rejected();
    QTest::qWait(50);
    QCOMPARE(mServer.requests().size(), requests);

    // Two edits one after the other: two requests. The answer reaches the router.
    mServer.setScript([](const ScriptedHttpServer::Request &request) {
        ScriptedHttpServer::Reply reply;
        // Cuts out what lies between text= and the next ampersand. For id=2&text=one that is one,
        // which is decoded and sent back inside the user element.
        const QByteArray text = request.body.mid(request.body.indexOf("text=") + 5).split('&').first();
        reply.body = ScriptedHttpServer::statusAnswer("OK",
                                                      "<accepteduser><id>2</id><name>Bob</name><comments>"
                                                          + QByteArray::fromPercentEncoding(text)
                                                          + "</comments></accepteduser>");
        return reply;
    });
    KCmdChangeStatusText::editComments(user(2), nullptr);
    // Copied before the second dialog opens, since that replaces the stored callback.
    auto first = mPrompts.validated;
    KCmdChangeStatusText::editComments(user(2), nullptr);
    auto second = mPrompts.validated;
    first(QStringLiteral("one"));
    // The first request must have arrived before the second edit is confirmed; otherwise the order
    // of the two, and so the final text, would not be certain.
    QTRY_COMPARE_WITH_TIMEOUT(mServer.requests().size(), requests + 1, 20000);
    second(QStringLiteral("two"));
    QTRY_COMPARE_WITH_TIMEOUT(mServer.requests().size(), requests + 2, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(user(2)->comments(), QStringLiteral("two"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!user(2)->isBusy(), 20000);
}

// A shown value of -1 stands for no error. An answer that is not in the expected form counts as
// the server not responding.
void TestKCmdObjects::failuresAreShown_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("shown");
    QTest::newRow("OK") << ScriptedHttpServer::statusAnswer("OK") << -1;
    QTest::newRow("refused") << ScriptedHttpServer::statusAnswer("NAME_ALREADY_EXISTS")
                             << int(Code::NAME_ALREADY_EXISTS);
    QTest::newRow("not an answer") << QByteArray("<html/>") << int(Code::DOES_NOT_RESPOND);
}

// Lets two kinds of command fail with a view, then a third whose view is deleted before the
// answer. The OK row goes through the same steps and must show nothing.
void TestKCmdObjects::failuresAreShown()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, shown);
    mServer.answerWith(answer);
    auto *view = new QObject(this);
    // No widget is needed: the pointer is only passed along, and the onViewObject hook casts it
    // back to the plain object it is.
    auto *fakeView = reinterpret_cast<QWidget *>(view);
    QPointer<KCmdRenameObject> rename = KCmdRenameObject::rename(group(7), QStringLiteral("Band 2"), fakeView);
    QTRY_VERIFY_WITH_TIMEOUT(!rename, 20000);
    KCmdChangeStatusText::editComments(user(2), fakeView);
    mPrompts.validated(QStringLiteral("x"));
    QTRY_VERIFY_WITH_TIMEOUT(!user(2)->isBusy(), 20000);
    // Allows for an error that is shown just after the user stops being busy.
    QTest::qWait(20);
    if (shown < 0) {
        QVERIFY(mPrompts.errors.isEmpty());
    } else {
        // One error from the rename and one from the text edit, each with the view its command was
        // given.
        QCOMPARE(mPrompts.errors.size(), 2);
        for (const auto &error : mPrompts.errors) {
            QCOMPARE(int(error.first), shown);
            QCOMPARE(error.second, view);
        }
    }
    // The view went meanwhile: the error shows without a parent.
    mPrompts.errors.clear();
    rename = KCmdRenameObject::rename(group(7), QStringLiteral("Band 3"), fakeView);
    // Deleted before control returns to the event loop, so the answer cannot have been handled yet
    // and the command still has the error ahead of it.
    delete view;
    QTRY_VERIFY_WITH_TIMEOUT(!rename, 20000);
    if (shown >= 0) {
        QCOMPARE(mPrompts.errors.size(), 1);
        // The error must still be reported, with a null view and not with the address of the
        // deleted one.
        QVERIFY(!mPrompts.errors.first().second);
    }
}

// Checks which actions idle objects offer and that running one leads to the right prompt. Every
// prompt here is dismissed or answered No, so no object is changed.
void TestKCmdObjects::actionsOpenTheCommands()
{
    // Offered while idle; each opens its command's question or dialog.
    KUser *bob = user(2);
    QCOMPARE(bob->actions(),
             (QList<qint32>{ActionRenameUser, ActionEditNote, ActionShareOnFacebook, ActionDeleteUser}));
    QCOMPARE(KUserMe::me()->actions(), (QList<qint32>{ActionEditMyProfile, ActionEditMyMessage}));
    QVERIFY(group(5)->actions().contains(ActionDeleteCategory));
    QVERIFY(!group(0)->actions().contains(ActionDeleteCategory));

    const int edits = mPrompts.editAsked;
    QVERIFY(bob->execAction(ActionRenameUser, nullptr));
    QCOMPARE(mPrompts.editAsked, edits + 1);
    QCOMPARE(mPrompts.lastEdit.title, QStringLiteral("Surname"));
    // Closes the rename dialog, so that no open edit is left behind.
    mPrompts.rejected();

    const int deletes = mPrompts.deleteAsked;
    mPrompts.answer.yes = false;
    QVERIFY(bob->execAction(ActionDeleteUser, nullptr));
    QCOMPARE(mPrompts.lastQuestion.checked, false);
    QVERIFY(group(6)->execAction(ActionDeleteCategory, nullptr));
    QCOMPARE(mPrompts.lastQuestion.text,
             QStringLiteral("You will delete the group <b>Work</b>.<br><br>Are you sure ?"));
    // Group 0 does not offer its deletion, and calling the action directly is refused as well.
    QVERIFY(!group(0)->execAction(ActionDeleteCategory, nullptr));
    // Two questions, for Bob and for group 6; the refused action must not have asked a third.
    QCOMPARE(mPrompts.deleteAsked, deletes + 2);
}

// Checks the request for a search by criteria, with and without values, and by id. One search
// object is used again and again here: it lives on the stack and does not delete itself as the
// other commands do.
void TestKCmdObjects::searchUsersBodies()
{
    KCmdSearchUsers search;
    // The spy is made before the first search. Each wait() needs a new done signal, so it can be
    // used for all three.
    QSignalSpy done(&search, &KServerCommand::done);
    const int requests = mServer.requests().size();
    TUserSearchCriteria criteria;
    criteria.name = QStringLiteral("bo b");
    criteria.community = QStringLiteral("Jazz & co");
    criteria.language = QStringLiteral("fr");
    criteria.access = true;
    search.search(criteria, 50, true);
    QVERIFY(done.wait(TestWait::ceiling()));
    QCOMPARE(mServer.requests().size(), requests + 1);
    QCOMPARE(mServer.requests().last().path, QByteArray("/commands/cmd_searchusers.php"));
    QCOMPARE(lastOwnBody(),
             QByteArray("like=YES&name=bo%20b&searchcommunity=Jazz%20%26%20co&searchlg=fr&searchaccess=YES&offset=50"));
    // Empty criteria still send every parameter, with empty texts and NO for the flags.
    search.search(TUserSearchCriteria(), 0, false);
    QVERIFY(done.wait(TestWait::ceiling()));
    QCOMPARE(lastOwnBody(), QByteArray("like=NO&name=&searchcommunity=&searchlg=&searchaccess=NO&offset=0"));
    // A search by id sends the id alone, none of the criteria.
    search.searchById(42);
    QVERIFY(done.wait(TestWait::ceiling()));
    QCOMPARE(lastOwnBody(), QByteArray("id=42"));
    // The default answer holds no user records, so a successful search may well have no results.
    QVERIFY(search.results().isEmpty());
}

// Feeds one record with many fields and one that is nearly empty, and checks what each field
// becomes. Elements of another name, such as the first in the answer, must not add a result.
void TestKCmdObjects::userDetailsFromARichRecord()
{
    mServer.answerWith(ScriptedHttpServer::statusAnswer(
        "OK",
        "<other><id>1</id></other>"
        "<userdetails><id>42</id><name>Zoe</name><gender>f</gender><exdirectory>YES</exdirectory>"
        "<showinnews>YES</showinnews><type>accepteduser</type><avatar>7</avatar>"
        "<moreinfos><hobbies><animals>1</animals><cooking>1</cooking><others>1</others><travel>0</travel></hobbies>"
        "<musics><blues>1</blues><jazz>1</jazz></musics><movies><others>1</others><action>true</action></movies>"
        "</moreinfos>"
        "<description>Plays &lt;b&gt;bass&lt;/b&gt;</description><email>zoe@example.org</email>"
        "<notification><type>CHAT</type><ways>MAIL</ways></notification>"
        "<notification><type>BLOG</type><ways>NONE</ways></notification>"
        "<notification><type>CHAT</type><ways>POPUP</ways></notification>"
        "<fullname>Zoe Quist</fullname><birthdate>1980-03-05</birthdate><country>FR</country>"
        "<lastconnection>2026-12-01</lastconnection><usersince>2020-01-31</usersince>"
        "<frequency>VERYOFTEN</frequency><version>3.01.006</version><contactsnb>12</contactsnb>"
        "<contactslimit>100</contactslimit></userdetails>"
        "<userdetails><id>43</id></userdetails>"));
    KCmdSearchUsers search;
    QSignalSpy done(&search, &KServerCommand::done);
    search.searchById(42);
    QVERIFY(done.wait(TestWait::ceiling()));
    QCOMPARE(search.status(), Code::OK);
    QCOMPARE(search.results().size(), 2);
    // A reference to a record that the search owns. It is valid only until the next request, so it
    // must not be used after the search for 44 below.
    const TUserDetails &d = *search.results().first();
    QCOMPARE(d.id, 42);
    QCOMPARE(d.name, QStringLiteral("Zoe"));
    QCOMPARE(d.gender, int(GenderFemale));
    QVERIFY(d.exdirectory);
    QVERIFY(d.showinnews);
    QCOMPARE(d.type, int(UserAccepted));
    QCOMPARE(d.avatar, 7);
    // Each known key has a fixed bit: animals 0, cooking 8, others 24. That makes 1 + 256 +
    // 16777216 = 16777473; travel is 0 in the answer and leaves its bit clear.
    QCOMPARE(d.hobbies, (quint64(1) << 0) | (quint64(1) << 8) | (quint64(1) << 24));
    // Blues is bit 0 and jazz bit 11, so the value is 2049.
    QCOMPARE(d.musics, (quint64(1) << 0) | (quint64(1) << 11));
    // Only the others bit is set. The action element says true, and only a 1 counts.
    QCOMPARE(d.movies, quint64(1) << 20);
    QCOMPARE(d.description, QStringLiteral("Plays <b>bass</b>"));
    QCOMPARE(d.email, QStringLiteral("zoe@example.org"));
    // CHAT comes twice in the answer; the later value, POPUP, replaces MAIL.
    QCOMPARE(d.notifications,
             (QMap<QString, QString>{{QStringLiteral("CHAT"), QStringLiteral("POPUP")},
                                     {QStringLiteral("BLOG"), QStringLiteral("NONE")}}));
    QCOMPARE(d.fullname, QStringLiteral("Zoe Quist"));
    QCOMPARE(d.birthdate, QDate(1980, 3, 5));
    // Sent as FR and stored in lower case.
    QCOMPARE(d.country, QStringLiteral("fr"));
    QCOMPARE(d.lastconnection, QDate(2026, 12, 1));
    QCOMPARE(d.usersince, QDate(2020, 1, 31));
    QCOMPARE(d.frequency, int(FrequencyVeryOften));
    QCOMPARE(d.version, QStringLiteral("3.01.006"));
    QCOMPARE(d.contactsnb, 12);
    QCOMPARE(d.contactslimit, 100);

    // With only an id in the record, each field checked here must have its neutral value, not
    // something left over from the record before it.
    const TUserDetails &bare = *search.results().last();
    QCOMPARE(bare.id, 43);
    QCOMPARE(bare.gender, int(GenderUnknown));
    QCOMPARE(bare.type, int(UserNone));
    QCOMPARE(bare.hobbies, quint64(0));
    QVERIFY(!bare.birthdate.isValid());
    QCOMPARE(bare.frequency, int(FrequencyNone));
    QVERIFY(bare.notifications.isEmpty());

    // A later request drops the records; a failed one leaves none.
    mServer.answerWith(ScriptedHttpServer::statusAnswer("USER_NOT_FOUND"));
    search.searchById(44);
    // Checked before the answer can arrive: the old records go when the new request starts.
    QVERIFY(search.results().isEmpty());
    QVERIFY(done.wait(TestWait::ceiling()));
    QCOMPARE(search.status(), Code::USER_NOT_FOUND);
    QVERIFY(search.results().isEmpty());
}

// Each row gives a fragment of a user record, the field to look at and its expected number. Keys
// are matched by case, so often and yes in small letters count as absent. A hobby needs exactly 1:
// neither 2 nor true sets the bit, while 1 gives 1 shifted by 8, or 256.
void TestKCmdObjects::userDetailsEdgeCases_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("field");
    QTest::addColumn<qint64>("value");
    QTest::newRow("gender m") << "<gender>m</gender>"
                              << "gender" << qint64(GenderMale);
    QTest::newRow("gender x") << "<gender>x</gender>"
                              << "gender" << qint64(GenderUnknown);
    QTest::newRow("frequency lower case") << "<frequency>often</frequency>"
                                          << "frequency" << qint64(0);
    QTest::newRow("frequency ALWAYS") << "<frequency>ALWAYS</frequency>"
                                      << "frequency" << qint64(1);
    QTest::newRow("cooking 2") << "<moreinfos><hobbies><cooking>2</cooking></hobbies></moreinfos>"
                               << "hobbies" << qint64(0);
    QTest::newRow("cooking true") << "<moreinfos><hobbies><cooking>true</cooking></hobbies></moreinfos>"
                                  << "hobbies" << qint64(0);
    QTest::newRow("cooking 1") << "<moreinfos><hobbies><cooking>1</cooking></hobbies></moreinfos>"
                               << "hobbies" << qint64(1 << 8);
    QTest::newRow("unknown key") << "<moreinfos><movies><knitting>1</knitting></movies></moreinfos>"
                                 << "movies" << qint64(0);
    QTest::newRow("type banneduser") << "<type>banneduser</type>"
                                     << "type" << qint64(UserBanned);
    QTest::newRow("type nonsense") << "<type>friend</type>"
                                   << "type" << qint64(UserNone);
    QTest::newRow("exdirectory yes lower") << "<exdirectory>yes</exdirectory>"
                                           << "exdirectory" << qint64(0);
}

void TestKCmdObjects::userDetailsEdgeCases()
{
    QFETCH(QString, xml);
    QFETCH(QString, field);
    QFETCH(qint64, value);
    // Parses the fragment directly; no request is involved.
    const TUserDetails d = TUserDetails::fromXml(parse(QStringLiteral("<userdetails>%1</userdetails>").arg(xml)));
    const QMap<QString, qint64> fields = {
        {QStringLiteral("gender"), d.gender},
        {QStringLiteral("frequency"), d.frequency},
        {QStringLiteral("hobbies"), qint64(d.hobbies)},
        {QStringLiteral("movies"), qint64(d.movies)},
        {QStringLiteral("type"), d.type},
        {QStringLiteral("exdirectory"), d.exdirectory},
    };
    // The fallback -99 is expected by none of the rows, so a misspelt field name fails instead of
    // passing as 0.
    QCOMPARE(fields.value(field, -99), value);
}

// The search owns its records until takeResult() hands one over, first in first out. The caller
// must then delete it, which the unique pointers do here.
void TestKCmdObjects::searchResultsOwnership()
{
    mServer.answerWith(ScriptedHttpServer::statusAnswer(
        "OK", "<userdetails><id>1</id></userdetails><userdetails><id>2</id></userdetails>"));
    KCmdSearchUsers search;
    QSignalSpy done(&search, &KServerCommand::done);
    search.searchById(1);
    QVERIFY(done.wait(TestWait::ceiling()));
    // Copies the pointers only; the records still belong to the search.
    const QList<TUserDetails *> copy = search.results();
    std::unique_ptr<TUserDetails> first(search.takeResult());
    // The same object as before, not a copy of it.
    QCOMPARE(first.get(), copy.first());
    QCOMPARE(search.results().size(), 1);
    std::unique_ptr<TUserDetails> second(search.takeResult());
    QCOMPARE(second->id, 2);
    // Nothing left: null, not a crash.
    QVERIFY(!search.takeResult());
}

// Checks the conversions between presence value, server key and shown text. A value outside the
// enumeration and the empty value both give UNKNOWN, and that key leads back to the empty value.
void TestKCmdObjects::frequencies()
{
    QCOMPARE(KCmdSearchUsers::frequencyKey(FrequencySometimes), QStringLiteral("SOMETIMES"));
    QCOMPARE(KCmdSearchUsers::frequencyKey(EPresenceFrequency(7)), QStringLiteral("UNKNOWN"));
    QCOMPARE(KCmdSearchUsers::frequencyKey(FrequencyNone), QStringLiteral("UNKNOWN"));
    QCOMPARE(KCmdSearchUsers::frequencyFromKey(QStringLiteral("SOMETIMES")), FrequencySometimes);
    QCOMPARE(KCmdSearchUsers::frequencyFromKey(QStringLiteral("UNKNOWN")), FrequencyNone);
    QCOMPARE(KCmdSearchUsers::frequencyText(FrequencyNone), QString());
    // The position in this list matches the value: the empty text for none is at 0, and ALWAYS,
    // which userDetailsEdgeCases() reads as 1, is the 24/7 at position 1.
    QCOMPARE(KCmdSearchUsers::frequencyTexts(),
             (QStringList{QString(), QStringLiteral("24/7"), QStringLiteral("very often"), QStringLiteral("often"),
                          QStringLiteral("sometimes")}));
}

// Goes through a first page, a following page, a failed page and a fresh search on one object. A
// page holds five results; a sixth in the answer is not listed and only tells that there are more.
void TestKCmdObjects::quorlPaging()
{
    KCmdSearchQuorls search;
    QSignalSpy done(&search, &KServerCommand::done);
    const QByteArray five = quorlElements(5);
    // Six groups in all: the detailed one and five fillers.
    mServer.answerWith(ScriptedHttpServer::statusAnswer(
        "OK",
        "<group><id>1</id><name>Rock</name><description>Loud</description><tags>a b</tags>"
        "<creationdate>2019-04-01</creationdate><leader>40</leader><leadername>Lea</leadername>"
        "<exdirectory>1</exdirectory><userscount>33</userscount></group>"
            + quorlElements(5)));
    TQuorlSearchCriteria criteria;
    criteria.name = QStringLiteral("ro");
    criteria.language = QStringLiteral("en");
    search.search(criteria, 0);
    QVERIFY(done.wait(TestWait::ceiling()));
    QCOMPARE(lastOwnBody(), QByteArray("name=ro&searchlg=en&searchaccess=NO&offset=0"));
    // Five of the six are kept, and the surplus one makes hasMore() true.
    QCOMPARE(search.results().size(), 5);
    QVERIFY(search.hasMore());
    // A copy, so it stays valid when the list grows or is replaced.
    const TQuorlSearchResult r = search.results().first();
    QCOMPARE(r.id, 1);
    QCOMPARE(r.name, QStringLiteral("Rock"));
    QCOMPARE(r.description, QStringLiteral("Loud"));
    QCOMPARE(r.tags, QStringLiteral("a b"));
    QCOMPARE(r.creationdate, QDate(2019, 4, 1));
    QCOMPARE(r.leader, 40);
    QCOMPARE(r.leadername, QStringLiteral("Lea"));
    // Here a 1 means true, while the YES in the next page does not. User records differ: they take
    // YES for the field of the same name.
    QVERIFY(r.exdirectory);
    QCOMPARE(r.userscount, 33);

    // Exactly five: no more; appended to the first page.
    mServer.answerWith(ScriptedHttpServer::statusAnswer(
        "OK", "<group><exdirectory>YES</exdirectory></group>" + quorlElements(4, 200)));
    search.searchNext();
    // Already false while the page is on its way, before the answer says whether there are more.
    QVERIFY(!search.hasMore());
    QVERIFY(done.wait(TestWait::ceiling()));
    // The criteria are repeated from the first search, and the offset is the number of results
    // listed so far.
    QCOMPARE(lastOwnBody(), QByteArray("name=ro&searchlg=en&searchaccess=NO&offset=5"));
    QCOMPARE(search.results().size(), 10);
    QVERIFY(!search.hasMore());
    // Index 5 is the first entry of the second page, the group without an id.
    QVERIFY(!search.results().at(5).exdirectory);

    // A failed page keeps what was listed.
    mServer.answerWith(ScriptedHttpServer::statusAnswer("DOES_NOT_RESPOND"));
    // searchNext() sends its request even though hasMore() is false; the offset is now 10.
    search.searchNext();
    QVERIFY(done.wait(TestWait::ceiling()));
    QCOMPARE(lastOwnBody(), QByteArray("name=ro&searchlg=en&searchaccess=NO&offset=10"));
    QCOMPARE(search.results().size(), 10);
    QVERIFY(!search.hasMore());

    // A new search starts over.
    mServer.answerWith(ScriptedHttpServer::statusAnswer("OK", five));
    // Offset 0 replaces the ten listed results with the new five, whose ids start at 100.
    search.search(criteria, 0);
    QVERIFY(done.wait(TestWait::ceiling()));
    QCOMPARE(search.results().size(), 5);
    QCOMPARE(search.results().first().id, 100);
}

// A QGuiApplication is enough, as no real widget is ever created. The order matters: the test is
// declared last, so it is destroyed first, while the services and the application still exist.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    TestMainApp services;
    TestKCmdObjects test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_kcmdobjects.moc"
