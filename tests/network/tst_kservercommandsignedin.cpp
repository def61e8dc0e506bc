#include "core/kmain.h"
#include "network/knetwork.h"
#include "network/kservercommand.h"
#include "network/kservercommandlist.h"
#include "scriptedhttpserver.h"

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

private:
    ScriptedHttpServer mServer;
};

void TestKServerCommandSignedIn::initTestCase()
{
    QVERIFY(KMain::instance());
    QVERIFY(KMain::instance()->commandList());
    QVERIFY(mServer.listen());
    QSettings().setValue(QStringLiteral("Network/CommandServer"), mServer.url());
}

void TestKServerCommandSignedIn::commandsUseTheApplicationsQueue()
{
    KServerCommand command;
    QSignalSpy done(&command, &KServerCommand::done);
    command.startCommand(QStringLiteral("Probe"));
    QCOMPARE(KMain::instance()->commandList()->runningCommand(), &command);
    QVERIFY(done.wait(20000));
    QCOMPARE(command.status(), Code::OK);
}

void TestKServerCommandSignedIn::sessionIdOnlyWhileSignedIn_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("sid");
    QTest::newRow("closed") << int(KNetwork::Closed) << false;
    QTest::newRow("opening") << int(KNetwork::Opening) << false;
    QTest::newRow("opened") << int(KNetwork::Opened) << true;
    QTest::newRow("closing") << int(KNetwork::Closing) << true;
}

void TestKServerCommandSignedIn::sessionIdOnlyWhileSignedIn()
{
    QFETCH(int, state);
    QFETCH(bool, sid);
    KNetwork *network = KMain::instance()->network();
    QVERIFY(network);
    network->setState(state, 0);
    KServerCommand command;
    QSignalSpy done(&command, &KServerCommand::done);
    command.addParam(QStringLiteral("text"), QStringLiteral("hi"));
    command.startCommand(QStringLiteral("ChangeStatusText"));
    QVERIFY(done.wait(20000));
    const QByteArray body = mServer.requests().last().body;
    const QByteArray common = "text=hi&ver=" + QCoreApplication::applicationVersion().toUtf8().toPercentEncoding();
    QVERIFY2(body.startsWith(common), body.constData());
    QCOMPARE(body.contains("&sid="), sid);
    if (sid)
        QVERIFY(body.endsWith(QByteArray(QByteArray("&sid=") + network->sessionId().toUtf8().toPercentEncoding())));
    network->setState(KNetwork::Closed, 0);
}

void TestKServerCommandSignedIn::sessionNotFoundEndsAnOpenedNetwork_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("after");
    QTest::addColumn<int>("lastError");
    QTest::newRow("opened") << int(KNetwork::Opened) << int(KNetwork::Closed) << 1010;
    QTest::newRow("closing: only the command's status") << int(KNetwork::Closing) << int(KNetwork::Closing) << 0;
}

void TestKServerCommandSignedIn::sessionNotFoundEndsAnOpenedNetwork()
{
    QFETCH(int, state);
    QFETCH(int, after);
    QFETCH(int, lastError);
    KNetwork *network = KMain::instance()->network();
    QVERIFY(network);
    network->setState(state, 0);
    mServer.answerWith(ScriptedHttpServer::statusAnswer("SID_NOT_FOUND"));
    KServerCommand command;
    QSignalSpy done(&command, &KServerCommand::done);
    command.startCommand(QStringLiteral("GetObjects"));
    QVERIFY(done.wait(20000));
    QCOMPARE(command.status(), Code::SID_NOT_FOUND);
    QCOMPARE(network->state(), after);
    QCOMPARE(network->lastError(), lastError);
    network->setState(KNetwork::Closed, 0);
    mServer.answerWith(ScriptedHttpServer::statusAnswer("OK"));
}

int main(int argc, char **argv)
{
    KMain app(argc, argv);
    TestKServerCommandSignedIn test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_kservercommandsignedin.moc"
