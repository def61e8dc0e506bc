/*
 * Runs server commands inside the application services and checks what the state of the network
 * adds to a request and what an answer does to that state. A scripted HTTP server stands at the
 * other end, found through the settings, and the tests read the recorded request body and headers
 * once the command has emitted done(). The application object, the network and the server are
 * shared by the whole run, so a test puts back what it changed: the network to Closed, the server
 * to an OK answer. The last test loads a language and does not undo it, so it must stay last.
 */
#include "spin.h"
#include "testmainapp.h"
#include "core/ktranslator.h"
#include "network/commands/kcommandcall.h"
#include "network/knetwork.h"
#include "network/commands/kservercommand.h"
#include "network/commands/kservercommandlist.h"
#include "scriptedhttpserver.h"

#include <QGuiApplication>
#include <QDomDocument>
#include <QMutex>
#include <QtTest>

using Code = EServerCommandError;

// Commands inside the application: they go through the application's queue and carry
// the session id only while the network is signed in.
class TestKServerCommandSignedIn : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void commandsUseTheApplicationsQueue();
    void sessionIdOnlyWhileSignedIn_data();
    void sessionIdOnlyWhileSignedIn();
    void sessionNotFoundEndsAnOpenedNetwork_data();
    void sessionNotFoundEndsAnOpenedNetwork();
    void refererIsTheSignedInUser();
    void noSecretInTheLog();
    // Last: it loads a catalogue for the rest of the run.
    void commonParametersFollowTheApplication();

private:
    // One server for the whole run. Its list of requests keeps growing, which is why the tests
    // look at the last one.
    ScriptedHttpServer mServer;
};

void TestKServerCommandSignedIn::initTestCase()
{
    // The services are built in main() before this object, so a null here means that set-up
    // failed, not that it is late.
    QVERIFY(TestMainApp::instance());
    QVERIFY(TestMainApp::instance()->commandList());
    QVERIFY(mServer.listen());
    // Commands take their server address from this setting, so writing it here turns the later
    // commands to the scripted server.
    QSettings().setValue(QStringLiteral("Network/CommandServer"), mServer.url());
}

void TestKServerCommandSignedIn::commandsUseTheApplicationsQueue()
{
    KServerCommand command;
    QSignalSpy done(&command, &KServerCommand::done);
    command.startCommand(QStringLiteral("Probe"));
    // Holds directly after startCommand(): with an empty queue the command becomes the running one
    // without waiting for the event loop.
    QCOMPARE(TestMainApp::instance()->commandList()->runningCommand(), &command);
    QVERIFY(done.wait(TestWait::ceiling()));
    QCOMPARE(command.status(), Code::OK);
}

void TestKServerCommandSignedIn::sessionIdOnlyWhileSignedIn_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("sid");
    QTest::newRow("closed") << int(KNetwork::Closed) << false;
    QTest::newRow("opening") << int(KNetwork::Opening) << false;
    QTest::newRow("opened") << int(KNetwork::Opened) << true;
    // Closing still carries the session id, as Opened does. It is not enough to test for Opened
    // alone.
    QTest::newRow("closing") << int(KNetwork::Closing) << true;
}

void TestKServerCommandSignedIn::sessionIdOnlyWhileSignedIn()
{
    QFETCH(int, state);
    QFETCH(bool, sid);
    KNetwork *network = TestMainApp::instance()->network();
    QVERIFY(network);
    network->setState(state, 0);
    KServerCommand command;
    QSignalSpy done(&command, &KServerCommand::done);
    // The command's own parameter must come before the common ones, so the body is expected to
    // begin with text=hi and then the version.
    command.addParam(QStringLiteral("text"), QStringLiteral("hi"));
    command.startCommand(QStringLiteral("ChangeStatusText"));
    QVERIFY(done.wait(TestWait::ceiling()));
    const QByteArray body = mServer.requests().last().body;
    const QByteArray common = "text=hi&ver=" + QCoreApplication::applicationVersion().toUtf8().toPercentEncoding();
    QVERIFY2(body.startsWith(common), body.constData());
    // Compared with the flag in both directions, so a row without a session fails if the id slips
    // in.
    QCOMPARE(body.contains("&sid="), sid);
    // When present, the session id is the last parameter and is percent-encoded like the other
    // values.
    if (sid)
        QVERIFY(body.endsWith(QByteArray(QByteArray("&sid=") + network->sessionId().toUtf8().toPercentEncoding())));
    // The network is shared, so the next row or test must find it closed again.
    network->setState(KNetwork::Closed, 0);
}

void TestKServerCommandSignedIn::sessionNotFoundEndsAnOpenedNetwork_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("after");
    QTest::addColumn<int>("lastError");
    // While opened, the refused session closes the network and is kept as its last error. While
    // closing, the state stays as it is and the last error stays 0; just the command reports the
    // refusal.
    QTest::newRow("opened") << int(KNetwork::Opened) << int(KNetwork::Closed) << 1010;
    QTest::newRow("closing: only the command's status") << int(KNetwork::Closing) << int(KNetwork::Closing) << 0;
}

void TestKServerCommandSignedIn::sessionNotFoundEndsAnOpenedNetwork()
{
    QFETCH(int, state);
    QFETCH(int, after);
    QFETCH(int, lastError);
    KNetwork *network = TestMainApp::instance()->network();
    QVERIFY(network);
    network->setState(state, 0);
    mServer.answerWith(ScriptedHttpServer::statusAnswer("SID_NOT_FOUND"));
    KServerCommand command;
    QSignalSpy done(&command, &KServerCommand::done);
    command.startCommand(QStringLiteral("GetObjects"));
    QVERIFY(done.wait(TestWait::ceiling()));
    // The command's own status is the same in both rows; what differs is the effect on the
    // network.
    QCOMPARE(command.status(), Code::SID_NOT_FOUND);
    QCOMPARE(network->state(), after);
    QCOMPARE(network->lastError(), lastError);
    network->setState(KNetwork::Closed, 0);
    // No per-test set-up resets the server, so later tests would otherwise still get the refused
    // session.
    mServer.answerWith(ScriptedHttpServer::statusAnswer("OK"));
}

namespace {
// Every message while it lives, with all of our own categories on.
struct LogCapture
{
    // Static because the message handler is a plain function pointer and its lambda can capture
    // nothing. Two captures alive at once would therefore share their lines.
    static inline QMutex mutex;
    static inline QStringList lines;
    QtMessageHandler previous;

    LogCapture()
    {
        // Lines of an earlier capture would still be here, since they outlive the object.
        lines.clear();
        QLoggingCategory::setFilterRules(QStringLiteral("tessaloom.*=true"));
        previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context, const QString &text) {
            // Messages also come from the commands' threads, so adding a line takes the same lock
            // as text().
            QMutexLocker lock(&mutex);
            lines << QString::fromLatin1(context.category ? context.category : "") + u' ' + text;
        });
    }
    ~LogCapture()
    {
        // The earlier handler goes back first, so nothing is added to the lines once the capture
        // has ended.
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
    }
    QString text()
    {
        QMutexLocker lock(&mutex);
        return lines.join(u'\n');
    }
};

// Builds the smallest sign-in answer the tests need, with the given session id filled in. The
// caller passes the document, so the parsed tree stays with it while the network reads the
// element.
QDomElement signInAnswer(QDomDocument &doc, const QString &sid)
{
    doc.setContent(QStringLiteral("<answer><meid>1</meid><sid>%1</sid>"
                                  "<me><id>1</id><name>AliCe</name></me><groups/></answer>")
                       .arg(sid));
    return doc.documentElement();
}
} // namespace

void TestKServerCommandSignedIn::refererIsTheSignedInUser()
{
    KNetwork *network = TestMainApp::instance()->network();
    QDomDocument doc;
    // The answer is applied once, before the steps, so the user is already known in the Opening
    // step, and yet no referer may be sent there.
    network->applyOpenAnswer(signInAnswer(doc, QStringLiteral("S-1")));

    struct Step
    {
        int state;
        QByteArray referer;
    };
    // The name in the answer is AliCe, and the header is expected in lower case as alice.
    const QList<Step> steps = {
        {KNetwork::Opening, QByteArray()},
        {KNetwork::Opened, QByteArray("alice")},
        {KNetwork::Closing, QByteArray("alice")},
    };
    for (const Step &step : steps) {
        network->setState(step.state, 0);
        KServerCommand command;
        QSignalSpy done(&command, &KServerCommand::done);
        command.startCommand(QStringLiteral("GetObjects"));
        QVERIFY(done.wait(TestWait::ceiling()));
        const ScriptedHttpServer::Request &request = mServer.requests().last();
        // Presence is checked apart from the value, because looking up a header that is absent
        // also gives an empty value and would pass the next comparison.
        QCOMPARE(request.headers.contains("referer"), !step.referer.isEmpty());
        QCOMPARE(request.headers.value("referer"), step.referer);
    }
    network->setState(KNetwork::Closed, 0);
}

void TestKServerCommandSignedIn::noSecretInTheLog()
{
    const QString sid = QStringLiteral("SID-7f3a9c");
    const QString password = QStringLiteral("pw-Zq81x");
    KNetwork *network = TestMainApp::instance()->network();
    QDomDocument doc;
    network->applyOpenAnswer(signInAnswer(doc, sid));
    network->setState(KNetwork::Opened, 0);

    LogCapture log;
    // Runs one command that carries the password and returns its final status. INITIALIZED stands
    // for a done() that did not come in time, and no caller expects it, so such a run fails its
    // comparison.
    auto runOne = [&](const QString &name) {
        KServerCommand command;
        QSignalSpy done(&command, &KServerCommand::done);
        command.addParam(QStringLiteral("password"), password);
        command.startCommand(name);
        return done.wait(TestWait::ceiling()) ? command.status() : Code::INITIALIZED;
    };
    // Answered, refused, stalled past the time-out, and no server found at all.
    QCOMPARE(runOne(QStringLiteral("ChangeEmail")), Code::OK);
    mServer.answerWith(ScriptedHttpServer::statusAnswer("WRONG_PASSWORD"));
    QCOMPARE(runOne(QStringLiteral("ChangeEmail")), Code::WRONG_PASSWORD);
    mServer.setScript([](const ScriptedHttpServer::Request &) { return ScriptedHttpServer::Reply{200, {}, true}; });
    // Shortened to 300 ms so that the stalled answer ends soon, then set back to the default for
    // the commands that follow.
    KCommandCall::setTimeout(300);
    QCOMPARE(runOne(QStringLiteral("ChangeEmail")), Code::DOES_NOT_RESPOND);
    KCommandCall::setTimeout(KCommandCall::defaultTimeoutMs);
    QSettings().setValue(QStringLiteral("Network/CommandServer"), QStringLiteral("http://commands.test.invalid"));
    // The resolver returns an empty list, so the no-server case is reached without a real name
    // lookup. An empty function afterwards takes the replacement out again.
    KCommandCall::setResolver([](const QString &) { return QList<QHostAddress>(); });
    QCOMPARE(runOne(QStringLiteral("ChangeEmail")), Code::DOES_NOT_RESPOND);
    KCommandCall::setResolver({});
    QSettings().setValue(QStringLiteral("Network/CommandServer"), mServer.url());
    mServer.answerWith(ScriptedHttpServer::statusAnswer("OK"));
    network->setState(KNetwork::Closed, 0);

    const QString text = log.text();
    // Shows that the capture really received network messages. Without it, an empty log would pass
    // the two checks below.
    QVERIFY2(text.contains(QLatin1String("tessaloom.network")), qPrintable(text));
    QVERIFY2(!text.contains(sid), qPrintable(text));
    QVERIFY2(!text.contains(password), qPrintable(text));
}

void TestKServerCommandSignedIn::commonParametersFollowTheApplication()
{
    // The translator's language code, the branding of the moment, the version.
    TestMainApp *app = TestMainApp::instance();
    QVERIFY2(app->translator()->loadLanguage(QStringLiteral("fr")), "the French catalogue is built beside the tests");
    app->setBranding(QStringLiteral("xyz"));
    KServerCommand command;
    QSignalSpy done(&command, &KServerCommand::done);
    command.addParam(QStringLiteral("id"), 7);
    command.startCommand(QStringLiteral("GetObjects"));
    QVERIFY(done.wait(TestWait::ceiling()));
    const ScriptedHttpServer::Request &request = mServer.requests().last();
    // The whole body is compared, so the order counts too: own parameter, version, language,
    // branding. No session id follows, because the earlier tests left the network closed.
    QCOMPARE(request.body, QByteArray("id=7&ver=3.01.006&lg=FR&branding=xyz"));
    // The platform name is part of the expected header, so this comparison holds on Linux.
    QCOMPARE(request.headers.value("user-agent"), QByteArray("TessaLoom 3.01.006 xyz (Linux)"));
    // Replaces the test's branding with the one the application loads by itself.
    app->loadBranding();
}

int main(int argc, char **argv)
{
    // The Qt application comes first and the services second, so they are destroyed in the reverse
    // order and the services never outlive it.
    QGuiApplication app(argc, argv);
    TestMainApp services;
    TestKServerCommandSignedIn test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_kservercommandsignedin.moc"
