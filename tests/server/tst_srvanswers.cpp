// The stand-in server's answers, byte for byte, against answers it gave before: status
// line, headers and XML body. The random parts of a store (peer keys, creation times) are
// fixed by hand before the server starts; a sign-in's random sid is the only text masked.
// TL_WRITE_ANSWERS=1 writes the files anew (and a copy of the seeded store) instead of
// comparing.
#include "serverlauncher.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QtTest>

namespace {

const QString kAnswersDir = QStringLiteral(TL_SOURCE_DIR "/tests/server/answers");
const QString kStoreFile = QStringLiteral("tessaloom-server.sqlite");

bool writing()
{
    return qEnvironmentVariableIntValue("TL_WRITE_ANSWERS") == 1;
}

QByteArray exchange(quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(10000))
        return {};
    socket.write(request);
    QByteArray data;
    while (socket.waitForReadyRead(10000) || socket.bytesAvailable())
        data += socket.readAll();
    return data;
}

QByteArray post(const QByteArray &name, const QByteArray &body,
                const QByteArray &type = "application/x-www-form-urlencoded")
{
    return "POST /commands/cmd_" + name + ".php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + type
        + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray md5(const QByteArray &password)
{
    return QCryptographicHash::hash(password, QCryptographicHash::Md5).toHex();
}

const QByteArray kCommon = "&ver=3.01.006&lg=&branding=";

QByteArray signIn(const QByteArray &name, const QByteArray &password)
{
    return post("opennetwork",
                "p=" + password + "&auth=1234&port=3728&privateip=192.168.1.20&pathmere=YES&u=" + name + kCommon);
}

QByteArray sidOf(const QByteArray &answer)
{
    static const QRegularExpression sid(QStringLiteral("<sid>([0-9a-f]{32})</sid>"));
    return sid.match(QString::fromLatin1(answer)).captured(1).toLatin1();
}

QByteArray masked(QByteArray answer)
{
    const QByteArray sid = sidOf(answer);
    if (!sid.isEmpty())
        answer.replace(QByteArray("<sid>" + sid + "</sid>"), QByteArray("<sid>" + QByteArray(32, 'S') + "</sid>"));
    return answer;
}

// Fixes what the store drew at random or from the clock, so answers repeat.
bool fixRandomColumns(const QString &file)
{
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fix"));
        db.setDatabaseName(file);
        QSqlQuery query(db);
        ok = db.open()
            && query.exec(QStringLiteral("UPDATE users SET peerkey = printf('%032d', id * 7919),"
                                         " created = 1700000000 + id * 86400"))
            && query.exec(QStringLiteral("UPDATE invitations SET created = 1700000000"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fix"));
    return ok;
}

} // namespace

class TestSrvAnswers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void answersAsBefore();
    void oldStoreStillVerifies_data();
    void oldStoreStillVerifies();

private:
    ServerLauncher mServer;
};

void TestSrvAnswers::initTestCase()
{
    QVERIFY(
        mServer.seedNeighbourhood(QStringLiteral("let's <share> & \"talk\""), QStringLiteral("Friends & <Co> \"é\"")));
    const QString store = QDir(mServer.dataDir()).filePath(kStoreFile);
    QVERIFY(fixRandomColumns(store));
    if (writing()) {
        QVERIFY(QDir().mkpath(kAnswersDir));
        QFile::remove(kAnswersDir + u'/' + kStoreFile);
        QVERIFY(QFile::copy(store, kAnswersDir + u'/' + kStoreFile));
    }
    mServer.setRelay(true);
    mServer.setServerOptions({QStringLiteral("--latest-version"), QStringLiteral("3.01.007")});
    QVERIFY(mServer.start());
}

// One script, in order: later requests need the sessions that earlier ones opened.
void TestSrvAnswers::answersAsBefore()
{
    QStringList differing;
    QByteArray aliceSid, bobSid;
    int index = 0;
    const auto runStep = [&](const QString &name, const QByteArray &request) -> QByteArray {
        const QByteArray answer = exchange(mServer.port(), request);
        const QString file =
            QStringLiteral("%1/%2-%3.http").arg(kAnswersDir).arg(++index, 2, 10, QLatin1Char('0')).arg(name);
        if (writing()) {
            QFile out(file);
            if (out.open(QIODevice::WriteOnly))
                out.write(masked(answer));
        } else {
            QFile in(file);
            if (!in.open(QIODevice::ReadOnly))
                qWarning("no answer file %s", qPrintable(file));
            const QByteArray expected = in.readAll();
            if (masked(answer) != expected) {
                qWarning("%s\n got: %s\nwant: %s", qPrintable(name), masked(answer).constData(), expected.constData());
                differing << name;
            }
        }
        return answer;
    };

    aliceSid = sidOf(runStep(QStringLiteral("signin-alice"), signIn("alice", "secret1")));
    QCOMPARE(aliceSid.size(), 32);
    bobSid = sidOf(runStep(QStringLiteral("signin-bob"), signIn("bob", "secret2")));
    QCOMPARE(bobSid.size(), 32);
    runStep(QStringLiteral("everything"),
            post("getobjects", "types%5B0%5D=UNKNOWN&ids%5B0%5D=0" + kCommon + "&sid=" + aliceSid));
    runStep(QStringLiteral("some-objects"),
            post("getobjects",
                 "types%5B0%5D=USER&ids%5B0%5D=2&types%5B1%5D=USER&ids%5B1%5D=7&types%5B2%5D=GROUP&ids%5B2%5D=0"
                 "&types%5B3%5D=GROUP&ids%5B3%5D=1&types%5B4%5D=GROUP&ids%5B4%5D=3&types%5B5%5D=GROUP&ids%5B5%5D=99"
                 "&types%5B6%5D=CHATMESSAGE&ids%5B6%5D=5&types%5B7%5D=USER&ids%5B7%5D=x"
                     + kCommon + "&sid=" + aliceSid));
    runStep(QStringLiteral("objects-unpaired"),
            post("getobjects", "types%5B0%5D=USER&ids%5B0%5D=2&types%5B1%5D=USER" + kCommon + "&sid=" + aliceSid));
    runStep(QStringLiteral("objects-no-sid"), post("getobjects", "types%5B0%5D=USER&ids%5B0%5D=2" + kCommon));
    runStep(QStringLiteral("signin-wrong-password"), signIn("alice", "secret2"));
    runStep(QStringLiteral("signin-unknown"), signIn("zed", "secret1"));
    runStep(QStringLiteral("signin-not-validated"), signIn("nina", "secret7"));
    runStep(QStringLiteral("signin-suspended"), signIn("otto", "secret8"));
    runStep(QStringLiteral("password-wrong"),
            post("changepassword", "id=2&currentpassword=" + md5("secret1") + "&newpassword=secret4" + kCommon));
    runStep(QStringLiteral("password-invalid"),
            post("changepassword", "id=2&currentpassword=" + md5("secret2") + "&newpassword=bad" + kCommon));
    runStep(QStringLiteral("password-right"),
            post("changepassword", "id=2&currentpassword=" + md5("secret2") + "&newpassword=secret4" + kCommon));
    runStep(QStringLiteral("signin-new-password"), signIn("bob", "secret4"));
    runStep(QStringLiteral("signout-bob"),
            post("closenetwork", "ver=3.01.006&lg=&branding=&sid=" + sidOf(signIn("bob", "secret4"))));
    runStep(QStringLiteral("bob-signed-out"),
            post("getobjects", "types%5B0%5D=USER&ids%5B0%5D=2" + kCommon + "&sid=" + aliceSid));
    runStep(QStringLiteral("signout-again"), post("closenetwork", "ver=3.01.006&lg=&branding=&sid=" + bobSid));
    runStep(QStringLiteral("unknown-command"), post("nosuchthing", "a=1"));
    runStep(QStringLiteral("get"), "GET /commands/cmd_changepassword.php HTTP/1.1\r\n\r\n");
    runStep(
        QStringLiteral("no-length"),
        "POST /commands/cmd_changepassword.php HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\n");
    runStep(QStringLiteral("too-long"),
            "POST /commands/cmd_changepassword.php HTTP/1.1\r\nContent-Length: 2000000\r\n\r\n");
    runStep(QStringLiteral("chunked"),
            "POST /commands/cmd_changepassword.php HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n");
    runStep(QStringLiteral("not-a-form"), post("changepassword", "id=2", "text/plain"));
    runStep(QStringLiteral("bad-escape"), post("changepassword", "id=%zz"));
    runStep(QStringLiteral("not-http"), "HELLO\r\n\r\n");
    QVERIFY2(differing.isEmpty(), qPrintable(differing.join(u' ')));
}

void TestSrvAnswers::oldStoreStillVerifies_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("status");
    QTest::newRow("right password") << signIn("alice", "secret1") << QByteArray("OK");
    QTest::newRow("wrong password") << signIn("alice", "secret2") << QByteArray("WRONG_PASSWORD");
    QTest::newRow("other account") << signIn("erin", "secret3") << QByteArray("OK");
    QTest::newRow("digest proves it") << post(
        "changepassword", "id=4&currentpassword=" + md5("secret3") + "&newpassword=secret5" + kCommon)
                                      << QByteArray("OK");
    QTest::newRow("wrong digest") << post("changepassword",
                                          "id=5&currentpassword=" + md5("secret4") + "&newpassword=secret5" + kCommon)
                                  << QByteArray("WRONG_PASSWORD");
}

// A store the server wrote before: its password hashes still prove the same passwords.
void TestSrvAnswers::oldStoreStillVerifies()
{
    if (writing())
        QSKIP("writing the answers");
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, status);
    ServerLauncher old;
    const QString store = QDir(old.dataDir()).filePath(kStoreFile);
    QVERIFY(QFile::copy(kAnswersDir + u'/' + kStoreFile, store));
    QFile::setPermissions(store, QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY(old.start());
    const QByteArray answer = exchange(old.port(), request);
    QVERIFY2(answer.contains(QByteArray("<status>" + status + "</status>")), answer.constData());
}

QTEST_GUILESS_MAIN(TestSrvAnswers)
#include "tst_srvanswers.moc"
