#include "serverlauncher.h"

#include <QCryptographicHash>
#include <QTcpSocket>
#include <QtTest>

namespace {

struct Exchange
{
    int code = 0;
    QByteArray body;
};

// One raw HTTP exchange with the server on loopback.
Exchange exchange(quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(10000))
        return {};
    socket.write(request);
    QByteArray data;
    while (socket.waitForReadyRead(10000) || socket.bytesAvailable())
        data += socket.readAll();
    Exchange result;
    const QList<QByteArray> statusLine = data.left(data.indexOf("\r\n")).split(' ');
    result.code = statusLine.value(1).toInt();
    result.body = data.mid(data.indexOf("\r\n\r\n") + 4);
    return result;
}

QByteArray post(const QByteArray &name, const QByteArray &body, const QByteArray &type = "application/x-www-form-urlencoded")
{
    return "POST /commands/cmd_" + name + ".php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + type
           + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray md5(const QByteArray &password)
{
    return QCryptographicHash::hash(password, QCryptographicHash::Md5).toHex();
}

QByteArray statusOf(const QByteArray &answer)
{
    const qsizetype from = answer.indexOf("<status>"), to = answer.indexOf("</status>");
    return from < 0 || to < from ? QByteArray() : answer.mid(from + 8, to - from - 8);
}

} // namespace

class TestTessaLoomServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void answers_data();
    void answers();
    void boundsHold_data();
    void boundsHold();
    void seedingRefusals_data();
    void seedingRefusals();
    void dataSurvivesARestart();

private:
    ServerLauncher mServer;
};

void TestTessaLoomServer::initTestCase()
{
    QVERIFY(mServer.addUser(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("alice@example.org")));
    QVERIFY(mServer.addUser(QStringLiteral("bob"), QStringLiteral("secret2"), QStringLiteral("bob@example.org")));
    QVERIFY(mServer.befriend(QStringLiteral("alice"), QStringLiteral("bob")));
    QVERIFY(mServer.start());
    QVERIFY(mServer.url().startsWith(QLatin1String("http://127.0.0.1:")));
}

void TestTessaLoomServer::answers_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("status");

    const QByteArray common = "&ver=3.01.006&lg=&branding=";
    QTest::newRow("wrong password")
        << post("changepassword", "id=2&currentpassword=" + md5("secret1") + "&newpassword=secret3" + common) << 200
        << QByteArray("WRONG_PASSWORD");
    QTest::newRow("unknown user")
        << post("changepassword", "id=99&currentpassword=" + md5("secret2") + "&newpassword=secret3" + common) << 200
        << QByteArray("USER_NOT_FOUND");
    QTest::newRow("id not a number")
        << post("changepassword", "id=b%27ob&currentpassword=" + md5("secret2") + common) << 200
        << QByteArray("USER_NOT_FOUND");
    QTest::newRow("plain password instead of its digest")
        << post("changepassword", "id=2&currentpassword=secret2&newpassword=secret3") << 200
        << QByteArray("WRONG_PASSWORD");
    QTest::newRow("malformed escape") << post("changepassword", "id=%zz") << 400 << QByteArray("BAD_REQUEST");
    QTest::newRow("piece without value") << post("changepassword", "id=2&sid") << 400 << QByteArray("BAD_REQUEST");
    QTest::newRow("not utf-8") << post("changepassword", "id=%C3%28") << 400 << QByteArray("BAD_REQUEST");
    QTest::newRow("not a form") << post("changepassword", "id=2", "text/plain") << 415 << QByteArray("BAD_REQUEST");
    QTest::newRow("unknown command") << post("nosuchthing", "a=1") << 404 << QByteArray("UNKNOWN_COMMAND");
    QTest::newRow("upper-case path") << post("ChangePassword", "a=1") << 404 << QByteArray("UNKNOWN_COMMAND");
    QTest::newRow("other path") << QByteArray("POST /index.php HTTP/1.1\r\nContent-Length: 0\r\n\r\n") << 404
                                << QByteArray("UNKNOWN_COMMAND");
    QTest::newRow("get") << QByteArray("GET /commands/cmd_changepassword.php HTTP/1.1\r\n\r\n") << 405
                         << QByteArray("BAD_REQUEST");
    QTest::newRow("no length")
        << QByteArray("POST /commands/cmd_changepassword.php HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\n")
        << 411 << QByteArray("BAD_REQUEST");
    QTest::newRow("chunked")
        << QByteArray("POST /commands/cmd_changepassword.php HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n")
        << 501 << QByteArray("BAD_REQUEST");
    QTest::newRow("not http") << QByteArray("HELLO\r\n\r\n") << 400 << QByteArray("BAD_REQUEST");
    // Last, as it changes bob's password back and forth.
    QTest::newRow("right password")
        << post("changepassword", "id=2&currentpassword=" + md5("secret2") + "&newpassword=secret2" + common) << 200
        << QByteArray("OK");
}

void TestTessaLoomServer::answers()
{
    QFETCH(QByteArray, request);
    QFETCH(int, code);
    QFETCH(QByteArray, status);
    const Exchange reply = exchange(mServer.port(), request);
    QCOMPARE(reply.code, code);
    QVERIFY2(reply.body.startsWith("<?xml"), reply.body.constData());
    QCOMPARE(statusOf(reply.body), status);
}

void TestTessaLoomServer::boundsHold_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("code");
    QTest::newRow("body above the bound is refused before it is sent")
        << QByteArray("POST /commands/cmd_changepassword.php HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                      "Content-Length: 2000000\r\n\r\n")
        << 413;
    QTest::newRow("length beyond any number")
        << QByteArray("POST /commands/cmd_changepassword.php HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n")
        << 411;
    QTest::newRow("headers above the bound")
        << QByteArray("POST /commands/cmd_changepassword.php HTTP/1.1\r\nX-Fill: " + QByteArray(20000, 'x') + "\r\n\r\n")
        << 431;
}

void TestTessaLoomServer::boundsHold()
{
    QFETCH(QByteArray, request);
    QFETCH(int, code);
    QCOMPARE(exchange(mServer.port(), request).code, code);
    // And the server still serves.
    QCOMPARE(statusOf(exchange(mServer.port(), post("changepassword", "id=99")).body), QByteArray("USER_NOT_FOUND"));
}

void TestTessaLoomServer::seedingRefusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("taken name, other case") << QStringList{"adduser", "ALICE", "secret9", "a2@example.org"} << 1;
    QTest::newRow("bad password") << QStringList{"adduser", "carol", "123", "c@example.org"} << 1;
    QTest::newRow("unknown contact") << QStringList{"befriend", "alice", "nobody"} << 1;
    QTest::newRow("oneself") << QStringList{"befriend", "alice", "alice"} << 1;
    QTest::newRow("unknown seeding command") << QStringList{"dropall"} << 2;
    QTest::newRow("missing arguments") << QStringList{"adduser", "carol"} << 2;
}

void TestTessaLoomServer::seedingRefusals()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QCOMPARE(mServer.run(args), exitCode);
}

void TestTessaLoomServer::dataSurvivesARestart()
{
    QCOMPARE(statusOf(exchange(mServer.port(), post("changepassword", "id=1&currentpassword=" + md5("secret1")
                                                                          + "&newpassword=newpass1")).body),
             QByteArray("OK"));
    const quint16 oldPort = mServer.port();
    mServer.stop();
    QVERIFY(mServer.start());
    QVERIFY(mServer.port() != 0);
    Q_UNUSED(oldPort);
    QCOMPARE(statusOf(exchange(mServer.port(), post("changepassword", "id=1&currentpassword=" + md5("secret1")
                                                                          + "&newpassword=secret1")).body),
             QByteArray("WRONG_PASSWORD"));
    QCOMPARE(statusOf(exchange(mServer.port(), post("changepassword", "id=1&currentpassword=" + md5("newpass1")
                                                                          + "&newpassword=secret1")).body),
             QByteArray("OK"));
    // Seeded accounts came back too: bob's password still holds.
    QCOMPARE(statusOf(exchange(mServer.port(), post("changepassword", "id=2&currentpassword=" + md5("secret2")
                                                                          + "&newpassword=secret2")).body),
             QByteArray("OK"));
    // One line per request in the server's log, never a parameter.
    const QByteArray log = mServer.log();
    QVERIFY(log.contains("POST /commands/cmd_changepassword.php 200"));
    QVERIFY(!log.contains("secret"));
    QVERIFY(!log.contains(md5("secret1")));
}

QTEST_GUILESS_MAIN(TestTessaLoomServer)
#include "tst_tessaloomserver.moc"
