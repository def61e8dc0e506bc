#include "network/commands/kcommandcall.h"
#include "core/kclock.h"
#include "scriptedhttpserver.h"
#include "serverlauncher.h"

#include <QCryptographicHash>
#include <QSslConfiguration>

#include <QtTest>

#include <memory>

namespace {
const QByteArray okAnswer = ScriptedHttpServer::statusAnswer("OK");
}

class TestKCommandCall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void failover_data();
    void failover();
    void cacheIsLookedUpAgainAfterItsLifetime();
    void unusableServerAddressGivesNoAnswer_data();
    void unusableServerAddressGivesNoAnswer();
    void httpsToTheStandInServer();

private:
    QStringList mLookups;
};

void TestKCommandCall::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Orvendal"));
    QCoreApplication::setApplicationName(QStringLiteral("TessaLoom"));
    QCoreApplication::setApplicationVersion(QStringLiteral("3.01.006"));
}

void TestKCommandCall::init()
{
    mLookups.clear();
    KCommandCall::clearAddressCache();
    KCommandCall::setTimeout(10000);
}

void TestKCommandCall::cleanup()
{
    KCommandCall::setResolver({});
    KClock::set({});
}

void TestKCommandCall::failover_data()
{
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<int>("firstStatus"); // 0: nobody listens at the first address
    QTest::addColumn<QByteArray>("firstBody");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("firstRequests");
    QTest::addColumn<int>("secondRequests");

    const QStringList two = {"127.0.0.2", "127.0.0.1"};
    QTest::newRow("refused, then the next") << two << 0 << QByteArray() << okAnswer << 0 << 1;
    QTest::newRow("empty body, then the next") << two << 200 << QByteArray() << okAnswer << 1 << 1;
    QTest::newRow("http error, then the next") << two << 500 << QByteArray("oops") << okAnswer << 1 << 1;
    QTest::newRow("first answers") << two << 200 << QByteArray("<answer/>") << QByteArray("<answer/>") << 1 << 0;
    QTest::newRow("oversized answer counts as failed")
        << two << 200 << QByteArray(KCommandCall::maxAnswerBytes + 1024, 'x') << okAnswer << 1 << 1;
    QTest::newRow("only a failing address")
        << QStringList{"127.0.0.2"} << 200 << QByteArray() << QByteArray() << 1 << 0;
    // Plain http is never posted beyond loopback: the documentation address is skipped
    // without a connection, so the call does not hang on it.
    QTest::newRow("plain http skips non-loopback")
        << QStringList{"192.0.2.1", "127.0.0.1"} << 0 << QByteArray() << okAnswer << 0 << 1;
}

void TestKCommandCall::failover()
{
    QFETCH(QStringList, addresses);
    QFETCH(int, firstStatus);
    QFETCH(QByteArray, firstBody);
    QFETCH(QByteArray, answer);
    QFETCH(int, firstRequests);
    QFETCH(int, secondRequests);

    // The call posts to one port on every address. A port the kernel gave on 127.0.0.1 may
    // be held on 127.0.0.2 by a test running beside this one (its peers call from there),
    // so pairs are opened until both addresses are free on one port.
    std::unique_ptr<ScriptedHttpServer> secondServer;
    std::unique_ptr<ScriptedHttpServer> firstServer;
    for (int attempt = 0; attempt < 100 && !firstServer; ++attempt) {
        secondServer = std::make_unique<ScriptedHttpServer>();
        QVERIFY(secondServer->listen(QHostAddress(QStringLiteral("127.0.0.1"))));
        auto candidate = std::make_unique<ScriptedHttpServer>();
        if (candidate->listen(QHostAddress(QStringLiteral("127.0.0.2")), secondServer->port()))
            firstServer = std::move(candidate);
    }
    QVERIFY(firstServer);
    ScriptedHttpServer &second = *secondServer;
    second.answerWith(okAnswer);
    if (firstStatus) {
        firstServer->setScript([&](const ScriptedHttpServer::Request &) {
            return ScriptedHttpServer::Reply{firstStatus, firstBody, false};
        });
    } else {
        // Nobody listens there: a fresh, closed server stands in for its empty list.
        firstServer = std::make_unique<ScriptedHttpServer>();
    }
    const ScriptedHttpServer &first = *firstServer;
    QSettings().setValue(QStringLiteral("Network/CommandServer"),
                         QStringLiteral("http://commands.test.invalid:%1").arg(second.port()));
    KCommandCall::setResolver([this, addresses](const QString &host) {
        mLookups << host;
        QList<QHostAddress> list;
        for (const QString &a : addresses)
            list << QHostAddress(a);
        return list;
    });
    // Generous, as an 8 MiB answer under a loaded sanitizer build takes its time; a call
    // that hung on an address would still run into it.
    const int timeoutMs = 15000;
    KCommandCall::setTimeout(timeoutMs);

    KCommandCall call;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(call.call(QStringLiteral("OpenNetwork"), "u=a", "a"), answer);
    QVERIFY2(clock.elapsed() < timeoutMs - 1000, QByteArray::number(clock.elapsed()).constData());
    QCOMPARE(mLookups, QStringList{"commands.test.invalid"});
    QCOMPARE(first.requests().size(), firstRequests);
    QCOMPARE(second.requests().size(), secondRequests);
    for (const auto &request : first.requests() + second.requests()) {
        QCOMPARE(request.path, QByteArray("/commands/cmd_opennetwork.php"));
        QCOMPARE(request.body, QByteArray("u=a"));
        // The Host header names the server even though the request goes to an address.
        QCOMPARE(request.headers.value("host"), "commands.test.invalid:" + QByteArray::number(second.port()));
    }
}

void TestKCommandCall::cacheIsLookedUpAgainAfterItsLifetime()
{
    ScriptedHttpServer server;
    QVERIFY(server.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
    QSettings().setValue(QStringLiteral("Network/CommandServer"),
                         QStringLiteral("http://commands.test.invalid:%1").arg(server.port()));
    KCommandCall::setResolver([this](const QString &host) {
        mLookups << host;
        return QList<QHostAddress>{QHostAddress(QStringLiteral("127.0.0.1"))};
    });
    const QDateTime start = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    QDateTime current = start;
    KClock::set([&current]() { return current; });

    struct Step
    {
        qint64 seconds;
        int lookups;
    };
    const QList<Step> steps = {
        {0, 1},     // empty cache: looked up
        {14399, 1}, // still fresh
        {14400, 2}, // stale: looked up again, and the clock of the cache restarts
        {14400 + 14399, 2},
        {-100000, 2}, // a clock set back keeps the cache
    };
    for (const Step &step : steps) {
        current = start.addSecs(step.seconds);
        KCommandCall call;
        QCOMPARE(call.call(QStringLiteral("Probe"), {}, {}), okAnswer);
        QCOMPARE(mLookups.size(), step.lookups);
    }
    // Another server in the setting is looked up at once.
    QSettings().setValue(QStringLiteral("Network/CommandServer"),
                         QStringLiteral("http://other.test.invalid:%1").arg(server.port()));
    KCommandCall call;
    QCOMPARE(call.call(QStringLiteral("Probe"), {}, {}), okAnswer);
    QCOMPARE(mLookups.last(), QStringLiteral("other.test.invalid"));
    QCOMPARE(server.requests().size(), steps.size() + 1);
}

void TestKCommandCall::unusableServerAddressGivesNoAnswer_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QStringList>("resolved");
    QTest::newRow("not http") << QStringLiteral("ftp://127.0.0.1/") << QStringList{"127.0.0.1"};
    QTest::newRow("no host") << QStringLiteral("http:///commands") << QStringList{"127.0.0.1"};
    QTest::newRow("lookup finds nothing") << QStringLiteral("http://nowhere.test.invalid") << QStringList{};
}

void TestKCommandCall::unusableServerAddressGivesNoAnswer()
{
    QFETCH(QString, url);
    QFETCH(QStringList, resolved);
    QSettings().setValue(QStringLiteral("Network/CommandServer"), url);
    KCommandCall::setResolver([resolved](const QString &) {
        QList<QHostAddress> list;
        for (const QString &a : resolved)
            list << QHostAddress(a);
        return list;
    });
    KCommandCall call;
    QCOMPARE(call.call(QStringLiteral("Probe"), {}, {}), QByteArray());
}

void TestKCommandCall::httpsToTheStandInServer()
{
    QTemporaryDir certDir;
    TestCertificates certificates;
    QVERIFY(certificates.make(certDir.path()));
    ServerLauncher server;
    QVERIFY(server.addUser(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("alice@example.org")));
    QVERIFY(server.start(certificates.certFile, certificates.keyFile));
    QVERIFY(server.url().startsWith(QLatin1String("https://127.0.0.1:")));
    QSettings().setValue(QStringLiteral("Network/CommandServer"), server.url());
    const QByteArray body =
        "id=1&currentpassword=" + QCryptographicHash::hash("secret1", QCryptographicHash::Md5).toHex()
        + "&newpassword=secret1&ver=3.01.006&lg=EN&branding=";

    // A certificate nobody vouches for gets no request through.
    {
        KCommandCall call;
        QCOMPARE(call.call(QStringLiteral("changepassword"), body, {}), QByteArray());
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    const QSslConfiguration before = tls;
    tls.addCaCertificates(certificates.caFile);
    QSslConfiguration::setDefaultConfiguration(tls);
    {
        KCommandCall call;
        const QByteArray answer = call.call(QStringLiteral("changepassword"), body, {});
        QVERIFY2(answer.contains("<answer><status>OK</status></answer>"), answer.constData());
    }
    // The certificate must name the server asked for, not just the address reached.
    QSettings().setValue(QStringLiteral("Network/CommandServer"),
                         QStringLiteral("https://commands.test.invalid:%1").arg(server.port()));
    KCommandCall::setResolver(
        [](const QString &) { return QList<QHostAddress>{QHostAddress(QStringLiteral("127.0.0.1"))}; });
    {
        KCommandCall call;
        QCOMPARE(call.call(QStringLiteral("changepassword"), body, {}), QByteArray());
    }
    QSslConfiguration::setDefaultConfiguration(before);
}

QTEST_MAIN(TestKCommandCall)
#include "tst_kcommandcall.moc"
