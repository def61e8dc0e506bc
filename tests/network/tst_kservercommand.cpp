/*
 * Runs server commands end to end against a scripted HTTP server and checks the form body, the
 * request on the wire, the status read from the answer, and how abort and timeout end a command.
 * The server, the command list and the settings that point commands at the server are set up once
 * and shared by the tests, while the answer and the timeout are put back to defaults before each
 * run. Most wire tests script an answer, start a command through one helper that waits for its
 * done signal, then read the command's status and the requests the server recorded. Commands are
 * reused only after a reset.
 */
#include "spin.h"
#include "network/commands/kcommandcall.h"
#include "network/commands/kservercommand.h"
#include "network/commands/kservercommandlist.h"
#include "scriptedhttpserver.h"

#include <QtTest>

using Code = EServerCommandError;

namespace {

// A command that shows what the answer hands to the objects, and that sets a Referer.
class RecordingCommand : public KServerCommand
{
public:
    // Tag names in the order they were handed over. A reset of the command does not clear this
    // list, since it belongs to the test class.
    QStringList tags;
    void updateObjectFromXml(const QDomElement &element) override { tags << element.tagName(); }
    void refer(const QString &name) { setReferer(name); }
};

} // namespace

// Qt Test runs the private slots in declaration order and pairs each test with the slot of the
// same name plus _data, so renaming one without the other loses the rows.
class TestKServerCommand : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test calls this before each test function and again before each data row, so no row sees
    // the script or timeout left by the one before.
    void init();
    void formBody_data();
    void formBody();
    void requestOnTheWire_data();
    void requestOnTheWire();
    void answerStatus_data();
    void answerStatus();
    void everyStatusTextMaps();
    void errorAnswerIsKept();
    void okAnswerGoesToTheObjects();
    void abortWhenNotPendingDoesNothing();
    void abortRunningCommandEndsItAndItCanRunAgain();
    void stalledServerEndsAfterTimeout();

private:
    // Returns false instead of failing the test itself, so callers must wrap it in QVERIFY.
    bool run(KServerCommand &command, const QString &name);

    // Shared by all tests, so its list of requests keeps growing; tests compare with an earlier
    // count or look at the last entry.
    ScriptedHttpServer mServer;
    KServerCommandList *mList = nullptr;
};

void TestKServerCommand::initTestCase()
{
    // The names must be set before the first QSettings object, because a default-constructed one
    // picks its storage from them. The version set here also returns in the expected ver parameter
    // and User-Agent.
    QCoreApplication::setOrganizationName(QStringLiteral("Orvendal"));
    QCoreApplication::setApplicationName(QStringLiteral("TessaLoom"));
    QCoreApplication::setApplicationVersion(QStringLiteral("3.01.006"));
    // The server has to listen before its url is stored, as the tests rely on commands reaching it
    // there. If this check fails, Qt Test skips the test functions.
    QVERIFY(mServer.listen());
    QSettings().setValue(QStringLiteral("Network/CommandServer"), mServer.url());
    // Created before any command starts and owned by this object through the QObject parent.
    mList = new KServerCommandList(this);
}

void TestKServerCommand::init()
{
    mServer.answerWith(ScriptedHttpServer::statusAnswer("OK"));
    // The timeout is a static setting that outlives a test. Without this line the 300 ms of the
    // stall test would carry over to whatever runs after it.
    KCommandCall::setTimeout(KCommandCall::defaultTimeoutMs);
}

bool TestKServerCommand::run(KServerCommand &command, const QString &name)
{
    // The spy must exist before the start, or an early signal would be missed. QSignalSpy::wait
    // only counts a signal that arrives while it waits, so this also demands that done comes from
    // the event loop and not from inside startCommand. The size check rejects a second done seen
    // by then.
    QSignalSpy done(&command, &KServerCommand::done);
    command.startCommand(name);
    return done.wait(TestWait::ceiling()) && done.size() == 1 && !command.isPending();
}

void TestKServerCommand::formBody_data()
{
    // Each row carries a function that fills a fresh command, so rows can mix text, list, map and
    // binary parameters in any order.
    QTest::addColumn<std::function<void(KServerCommand &)>>("fill");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("yes") << std::function<void(KServerCommand &)>([](KServerCommand &c) { c.addParam("banish", true); })
                         << QByteArray("banish=YES");
    QTest::newRow("no") << std::function<void(KServerCommand &)>([](KServerCommand &c) { c.addParam("banish", false); })
                        << QByteArray("banish=NO");
    QTest::newRow("numbers") << std::function<void(KServerCommand &)>([](KServerCommand &c) {
        c.addParam("id", 12);
        c.addParam("delta", -5);
    }) << QByteArray("id=12&delta=-5");
    // List entries get their index in brackets, and the brackets are escaped too: ids[0]=4 becomes
    // ids%5B0%5D=4.
    QTest::newRow("list") << std::function<void(KServerCommand &)>([](KServerCommand &c) {
        c.addParamList("ids", {"4", "9"});
    }) << QByteArray("ids%5B0%5D=4&ids%5B1%5D=9");
    // The neighbours a and b show that an empty list leaves no stray separator: the result is
    // a=1&b=2, not a=1&&b=2.
    QTest::newRow("empty list adds nothing") << std::function<void(KServerCommand &)>([](KServerCommand &c) {
        c.addParam("a", QStringLiteral("1"));
        c.addParamList("ids", {});
        c.addParam("b", QStringLiteral("2"));
    }) << QByteArray("a=1&b=2");
    // Given as zeta, alpha but expected as alpha, zeta: maps are sorted by key, while separate
    // parameters keep the order of the calls.
    QTest::newRow("map in key order") << std::function<void(KServerCommand &)>([](KServerCommand &c) {
        c.addParamMap("m", {{"zeta", "1"}, {"alpha", "2"}});
    }) << QByteArray("m%5Balpha%5D=2&m%5Bzeta%5D=1");
    QTest::newRow("reserved characters") << std::function<void(KServerCommand &)>([](KServerCommand &c) {
        c.addParam("t", QStringLiteral("a b&c"));
    }) << QByteArray("t=a%20b%26c");
    // Letters, digits and - . _ ~ pass unchanged; + / = % must be escaped, since they could
    // otherwise be read as part of the form encoding. A space becomes %20, not a plus sign, as the
    // row above shows.
    QTest::newRow("unreserved stay") << std::function<void(KServerCommand &)>([](KServerCommand &c) {
        c.addParam("t", QStringLiteral("Az09-._~+/=%"));
    }) << QByteArray("t=Az09-._~%2B%2F%3D%25");
    QTest::newRow("non-ascii as utf-8") << std::function<void(KServerCommand &)>([](KServerCommand &c) {
        c.addParam(QStringLiteral("n\u00e9"), QStringLiteral("\u00e9\u20ac"));
    }) << QByteArray("n%C3%A9=%C3%A9%E2%82%AC");
    // A second value for k does not replace the first, and the pairs are neither merged nor
    // sorted.
    QTest::newRow("repeated key twice, in order") << std::function<void(KServerCommand &)>([](KServerCommand &c) {
        c.addParam("k", QStringLiteral("2"));
        c.addParam("j", QStringLiteral("x"));
        c.addParam("k", QStringLiteral("1"));
    }) << QByteArray("k=2&j=x&k=1");
    // The two bytes FB FF are +/8= in base64, and escaping turns that into %2B%2F8%3D. The binary
    // parameter was added first but still comes last.
    QTest::newRow("bytes after texts, base64 encoded") << std::function<void(KServerCommand &)>([](KServerCommand &c) {
        c.addBinaryParam("data", QByteArray("\xfb\xff", 2));
        c.addParam("after", QStringLiteral("1"));
    }) << QByteArray("after=1&data=%2B%2F8%3D");
    QTest::newRow("nothing") << std::function<void(KServerCommand &)>([](KServerCommand &) {}) << QByteArray();
}

void TestKServerCommand::formBody()
{
    QFETCH(std::function<void(KServerCommand &)>, fill);
    QFETCH(QByteArray, body);
    KServerCommand command;
    fill(command);
    // Before a start the body holds only what the caller added; ver, lg and branding appear only
    // in the bodies sent on the wire.
    QCOMPARE(command.formBody(), body);
    // Reset must drop texts and binary values alike, or the second body would not be empty.
    command.reset();
    QCOMPARE(command.formBody(), QByteArray());
}

void TestKServerCommand::requestOnTheWire_data()
{
    QTest::addColumn<QString>("referer");
    QTest::addColumn<QByteArray>("header");
    // An empty header column means the request must carry no Referer at all.
    QTest::newRow("no referer") << QString() << QByteArray();
    QTest::newRow("referer lower-cased") << QStringLiteral("AliCe") << QByteArray("alice");
}

void TestKServerCommand::requestOnTheWire()
{
    QFETCH(QString, referer);
    QFETCH(QByteArray, header);
    // Earlier tests and rows have left requests in the shared server, so one new request is
    // checked as a difference.
    const int before = int(mServer.requests().size());
    RecordingCommand command;
    command.refer(referer);
    command.addParamList(QStringLiteral("ids"), {QStringLiteral("4"), QStringLiteral("9")});
    command.addBinaryParam(QStringLiteral("pic"), QByteArray("\xfb\xff", 2));
    QVERIFY(run(command, QStringLiteral("OpenNetwork")));
    QCOMPARE(command.status(), Code::OK);
    QCOMPARE(mServer.requests().size(), before + 1);

    const ScriptedHttpServer::Request &request = mServer.requests().last();
    QCOMPARE(request.method, QByteArray("POST"));
    // The command name is lower-cased and set between cmd_ and .php, so OpenNetwork asks for
    // cmd_opennetwork.php.
    QCOMPARE(request.path, QByteArray("/commands/cmd_opennetwork.php"));
    // The common parameters follow the command's own texts; no sid while signed out.
    QCOMPARE(request.body, QByteArray("ids%5B0%5D=4&ids%5B1%5D=9&ver=3.01.006&lg=&branding=&pic=%2B%2F8%3D"));
    QCOMPARE(request.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(request.headers.value("content-length"), QByteArray::number(request.body.size()));
    QCOMPARE(request.headers.value("user-agent"), QByteArray("TessaLoom 3.01.006 (Linux)"));
    QCOMPARE(request.headers.value("host"), "127.0.0.1:" + QByteArray::number(mServer.port()));
    // Looked up separately because value() gives an empty array both for a missing header and for
    // an empty one.
    QCOMPARE(request.headers.contains("referer"), !header.isEmpty());
    QCOMPARE(request.headers.value("referer"), header);

    // Reset keeps the Referer and clears the parameters.
    command.reset();
    QVERIFY(run(command, QStringLiteral("CloseNetwork")));
    QCOMPARE(mServer.requests().last().path, QByteArray("/commands/cmd_closenetwork.php"));
    // ids and pic are gone, while the common parameters are added again for this start and appear
    // once, not twice.
    QCOMPARE(mServer.requests().last().body, QByteArray("ver=3.01.006&lg=&branding="));
    QCOMPARE(mServer.requests().last().headers.value("referer"), header);
}

void TestKServerCommand::answerStatus_data()
{
    QTest::addColumn<QByteArray>("answer");
    // Kept as a number and compared through int(). Here 1003 is DOES_NOT_RESPOND, the result for
    // any answer without a usable status.
    QTest::addColumn<int>("code");
    QTest::newRow("ok") << QByteArray("<answer><status>OK</status></answer>") << 0;
    // Both the user and the group text give 1017, whose own name is NAME_ALREADY_EXISTS. A status
    // text therefore cannot always be recovered from its code.
    QTest::newRow("user already exists") << QByteArray("<answer><status>USER_ALREADY_EXISTS</status></answer>") << 1017;
    QTest::newRow("group already exists")
        << QByteArray("<answer><status>GROUP_ALREADY_EXISTS</status></answer>") << 1017;
    QTest::newRow("lower case") << QByteArray("<answer><status>ok</status></answer>") << 1003;
    QTest::newRow("not trimmed") << QByteArray("<answer><status> OK</status></answer>") << 1003;
    QTest::newRow("unknown text") << QByteArray("<answer><status>MAYBE</status></answer>") << 1003;
    QTest::newRow("no status") << QByteArray("<answer><sid>1</sid></answer>") << 1003;
    QTest::newRow("other root") << QByteArray("<reply><status>OK</status></reply>") << 1003;
    // The status nested in me comes before the direct child of the root, so 1009 wins over OK.
    // Searching only the root's children would give 0 here.
    QTest::newRow("nested first in document order")
        << QByteArray("<answer><me><status>WRONG_PASSWORD</status></me><status>OK</status></answer>") << 1009;
    QTest::newRow("prefixed tag is not status") << QByteArray("<answer><x:status>OK</x:status></answer>") << 1003;
    // The closing answer tag is missing. The readable OK inside must not count when the document
    // as a whole fails to parse.
    QTest::newRow("not xml") << QByteArray("<answer><status>OK</status>") << 1003;
    QTest::newRow("html error page") << QByteArray("<html><body>502</body></html>") << 1003;
    QTest::newRow("empty") << QByteArray() << 1003;
}

void TestKServerCommand::answerStatus()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, code);
    QDomDocument document;
    // Parses directly first, so a failure here points at the parser and one further down at the
    // transport.
    QCOMPARE(int(KServerCommand::parseAnswer(answer, &document)), code);

    // The same through a command on the wire.
    mServer.answerWith(answer);
    KServerCommand command;
    QVERIFY(run(command, QStringLiteral("Probe")));
    QCOMPARE(int(command.status()), code);
}

void TestKServerCommand::everyStatusTextMaps()
{
    // 999 and 1020 lie just outside the block 1000 to 1019 and must give a null or empty name
    // instead of reading past the known ones.
    QCOMPARE(KServerCommand::statusName(Code(999)), QString());
    QCOMPARE(KServerCommand::statusName(Code(1020)), QString());
    QCOMPARE(KServerCommand::statusName(Code::OK), QStringLiteral("OK"));
    const QList<QPair<int, QByteArray>> table = {
        {0, "OK"},
        {1000, "INITIALIZED"},
        {1001, "ABORTED"},
        {1002, "CANNOT_LISTEN"},
        {1003, "DOES_NOT_RESPOND"},
        {1004, "NEED_LATEST_VERSION"},
        {1005, "UNREACHABLE"},
        {1006, "PATHMERE_FREE_NOT_AVAILABLE"},
        {1007, "USER_NOT_FOUND"},
        {1008, "USER_SUSPENDED"},
        {1009, "WRONG_PASSWORD"},
        {1010, "SID_NOT_FOUND"},
        {1011, "EMAIL_NOT_VALIDATED"},
        {1012, "USER_HAS_NOT_EMAIL"},
        {1013, "TOO_MUCH_QUORLS"},
        {1014, "TOO_MUCH_USERS"},
        {1015, "TOO_MUCH_EMAILS"},
        {1016, "AVATAR_TOO_LARGE"},
        {1017, "NAME_ALREADY_EXISTS"},
        {1018, "INVALID_NAME"},
        {1019, "QUORL_NOT_FOUND"},
    };
    // Checks both directions for each code: code to text through statusName, and text back to the
    // same code through parseAnswer. A new status needs a row here, and the 1020 check above must
    // move with it.
    for (const auto &[code, text] : table) {
        QCOMPARE(KServerCommand::statusName(Code(code)), QString::fromLatin1(text));
        QDomDocument document;
        QCOMPARE(int(KServerCommand::parseAnswer("<answer><status>" + text + "</status></answer>", &document)), code);
    }
}

void TestKServerCommand::errorAnswerIsKept()
{
    mServer.answerWith(ScriptedHttpServer::statusAnswer("EMAIL_NOT_VALIDATED", "<email>al@example.org</email>"));
    RecordingCommand command;
    QVERIFY(run(command, QStringLiteral("OpenNetwork")));
    QCOMPARE(command.status(), Code::EMAIL_NOT_VALIDATED);
    QCOMPARE(command.answerElement(QStringLiteral("email")).text(), QStringLiteral("al@example.org"));
    // With a status other than OK the call returns that status, hands no element to the objects
    // and leaves the answer in place, so details such as the email can still be read afterwards.
    QCOMPARE(command.updateObjectsFromXml(), Code::EMAIL_NOT_VALIDATED);
    QVERIFY(command.tags.isEmpty());
    QCOMPARE(command.answerElement(QStringLiteral("email")).text(), QStringLiteral("al@example.org"));
}

void TestKServerCommand::okAnswerGoesToTheObjects()
{
    mServer.answerWith("<answer><user><status>x</status></user><status>OK</status><group/><user/></answer>");
    RecordingCommand command;
    QVERIFY(run(command, QStringLiteral("GetObjects")));
    // The nested status comes first and reads "x": not a status of ours.
    QCOMPARE(command.status(), Code::DOES_NOT_RESPOND);

    mServer.answerWith("<answer><status>OK</status><user>1</user><group/><user>2</user></answer>");
    command.reset();
    QVERIFY(run(command, QStringLiteral("GetObjects")));
    QCOMPARE(command.status(), Code::OK);
    // Plain copies of a QDomDocument share one node tree. If handing over deleted nodes from a
    // shared tree, this copy would lose them too, so the last check below guards against that.
    const QDomDocument copy = command.answerDocument();
    QCOMPARE(command.updateObjectsFromXml(), Code::OK);
    // The root's child elements arrive in document order, repeated tags included. The status
    // element is passed on as well, so an override has to ignore tags it does not know.
    QCOMPARE(command.tags, QStringList({"status", "user", "group", "user"}));
    // The answer was handed over; the copy taken before stays whole.
    QVERIFY(command.answerElement(QStringLiteral("user")).isNull());
    QCOMPARE(copy.documentElement().lastChildElement(QStringLiteral("user")).text(), QStringLiteral("2"));
}

void TestKServerCommand::abortWhenNotPendingDoesNothing()
{
    KServerCommand command;
    QSignalSpy about(&command, &KServerCommand::aboutToBeDone);
    QSignalSpy done(&command, &KServerCommand::done);
    command.abort();
    // A command that was never started stays INITIALIZED; abort must not turn it into ABORTED or
    // emit either signal.
    QCOMPARE(command.status(), Code::INITIALIZED);
    QCOMPARE(about.size(), 0);
    QCOMPARE(done.size(), 0);
}

void TestKServerCommand::abortRunningCommandEndsItAndItCanRunAgain()
{
    // The script must keep the command from completing, so that only abort can end it.
    mServer.setScript([](const ScriptedHttpServer::Request &) { return ScriptedHttpServer::Reply{200, {}, true}; });
    KServerCommand command;
    QSignalSpy about(&command, &KServerCommand::aboutToBeDone);
    QSignalSpy done(&command, &KServerCommand::done);
    QSignalSpy received(&mServer, &ScriptedHttpServer::requestReceived);
    command.startCommand(QStringLiteral("Stall"));
    // Waits until the server has the request, so the abort hits a command that is under way and
    // not one still about to connect.
    QVERIFY(received.wait(TestWait::ceiling()));
    QVERIFY(command.isRunning());

    QElapsedTimer clock;
    clock.start();
    // The checks below follow without another wait, so with true both signals and the final state
    // must be in place when abort returns.
    command.abort(true);
    QVERIFY(clock.elapsed() < 5000);
    QCOMPARE(about.size(), 1);
    QCOMPARE(done.size(), 1);
    QCOMPARE(command.status(), Code::ABORTED);
    QVERIFY(!command.isPending());
    QVERIFY(command.isFinished());
    // The list must let go of the aborted command, or it would go on naming it as running.
    QCOMPARE(mList->runningCommand(), nullptr);

    // The same object runs again after an abort.
    mServer.answerWith(ScriptedHttpServer::statusAnswer("OK"));
    command.reset();
    // The helper makes its own spy, so the done signal from the abort does not count against its
    // limit of one.
    QVERIFY(run(command, QStringLiteral("Again")));
    QCOMPARE(command.status(), Code::OK);
}

void TestKServerCommand::stalledServerEndsAfterTimeout()
{
    mServer.setScript([](const ScriptedHttpServer::Request &) { return ScriptedHttpServer::Reply{200, {}, true}; });
    // Must be set before the start and stay well below the helper's waiting ceiling, or the helper
    // would give up before the command does.
    KCommandCall::setTimeout(300);
    KServerCommand command;
    // A timeout still ends with exactly one done signal, so callers need only wait for done and
    // then look at the status.
    QVERIFY(run(command, QStringLiteral("Stall")));
    QCOMPARE(command.status(), Code::DOES_NOT_RESPOND);
}

// Builds the application object before the test object, which the server member and the event loop
// need. The moc include below is required because a class with Q_OBJECT is defined in this source
// file.
QTEST_MAIN(TestKServerCommand)
#include "tst_kservercommand.moc"
