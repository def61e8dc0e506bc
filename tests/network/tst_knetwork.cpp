/*
 * Signs the application's network in and out over loopback sockets and checks its states, its
 * errors, the services it makes and the order in which they are deleted. All tests share the one
 * KNetwork reached through TestMainApp, so each has to start from Closed: init() checks this and
 * cleanup() aborts what a test left open. Commands go to the address in the Network/CommandServer
 * setting; init() points it at the launched server, and two tests swap in a scripted one to
 * control the answer. StateLog and DeletionLog collect signals for comparison with expected lists,
 * while postCommand() plays a second client that the network knows nothing of.
 */
#include "spin.h"
#include "chat/knetworkchat.h"
#include "testmainapp.h"
#include "media/kthumbnails.h"
#include "network/commands/kcmdopennetwork.h"
#include "network/commands/kcommandcall.h"
#include "network/knetwork.h"
#include "network/knetworkcache.h"
#include "network/listener/knetworkserver.h"
#include "network/relay/knetworktunnel.h"
#include "network/knetworkupdate.h"
#include "network/upnp/knetworkupnp.h"
#include "network/commands/kservercommand.h"
#include "listenport.h"
#include "scriptedhttpserver.h"
#include "serverlauncher.h"
#include "shares/knetworksearch.h"
#include "shares/kusershare.h"
#include "transfers/knetworktraffic.h"
#include "users/kgroup.h"
#include "users/kgrouplist.h"
#include "users/kuser.h"
#include "users/kuseraddress.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"

#include <QGuiApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using Code = EServerCommandError;

namespace {

// The service classes that are the network's children, in the order a sign-in makes
// them (the refresher, made between the tunnel and the cache, has no parent).
const QStringList madeInOrder = {"KNetworkTunnel", "KNetworkCache", "KNetworkChat",    "KThumbnails",
                                 "KUserList",      "KGroupList",    "KNetworkTraffic", "KNetworkSearch"};
// And the order in which the end of the network deletes them, the listener among them.
const QStringList deletedInOrder = {"KNetworkSearch", "KNetworkTraffic", "KUserList",     "KGroupList",
                                    "KNetworkServer", "KThumbnails",     "KNetworkCache", "KNetworkChat",
                                    "KNetworkUpdate", "KNetworkTunnel"};

// One raw command to the stand-in server, as another client would send it; the status.
QByteArray postCommand(quint16 port, const QByteArray &name, const QByteArray &body)
{
    // The waitFor functions block without running the event loop, so signals queued for the
    // network in this thread are delivered only after this function returns.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // An empty result stands for a failed connection as well as for an answer without a status, so
    // a comparison with "OK" or "SID_NOT_FOUND" fails in both cases.
    if (!socket.waitForConnected(TestWait::ceiling()))
        return {};
    // The body must arrive already form-encoded, as nothing is escaped here. Its byte count goes
    // into Content-Length, which tells the server where the request ends.
    socket.write("POST /commands/cmd_" + name
                 + ".php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                   "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: "
                 + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    QByteArray data;
    // Reads until the server closes the connection or stays silent for the whole ceiling, since
    // one read may hold only part of the answer. The second condition picks up bytes still
    // buffered when waitForReadyRead() already returns false because of the close.
    while (socket.waitForReadyRead(TestWait::ceiling()) || socket.bytesAvailable())
        data += socket.readAll();
    // The 8 is the length of the opening tag. With "<status>OK</status>" at the start, from is 0
    // and to is 10, so mid(8, 2) gives "OK". A missing tag gives -1 and ends in the empty result.
    const qsizetype from = data.indexOf("<status>"), to = data.indexOf("</status>");
    return from < 0 || to < from ? QByteArray() : data.mid(from + 8, to - from - 8);
}

// The log may hold lines from earlier tests, so callers take a count before they act and compare
// with that, not with zero.
int countOf(const QByteArray &log, const QByteArray &what)
{
    return int(log.count(what));
}

// One service left behind is enough to make this false. The port mapper is not asked for, because
// upnp() can be used while the network is closed, as the cancel test does before open().
bool noServices(KNetwork *n)
{
    return !n->tunnel() && !n->updater() && !n->cache() && !n->chat() && !n->thumbnails() && !n->users() && !n->groups()
        && !n->traffic() && !n->search() && !n->server();
}

// Every state the network passes through, in order.
struct StateLog
{
    // The state at construction is not recorded, so a sign-in that starts from Closed gives
    // Opening, Opened.
    QList<int> states;
    QMetaObject::Connection connection;
    explicit StateLog(KNetwork *n)
    {
        // The lambda keeps a pointer to this log, so the log must stay where it was made. The
        // network outlives it, which is why the destructor has to cut the connection.
        connection = QObject::connect(n, &KNetwork::stateChanged, [this, n] { states << n->state(); });
    }
    ~StateLog() { QObject::disconnect(connection); }
};

// The services as they are deleted, by class name.
struct DeletionLog
{
    // Receiver of the connections made in watch(). They end with it, so a service deleted after
    // the log is gone no longer writes to names.
    QObject context;
    QStringList names;
    void watch(KNetwork *n)
    {
        // Call this while signed in: services made later are not watched.
        QObjectList services = n->children();
        // The updater has no parent and is missing from children(), so it is added by hand, and
        // only if absent, as a second connection would log its name twice. It must not be null,
        // because the loop below dereferences every entry.
        if (!services.contains(n->updater()))
            services << n->updater();
        for (QObject *child : std::as_const(services)) {
            // The class name is taken now and stored. When destroyed() is emitted, the object is
            // already down to its QObject part and metaObject() would no longer name the derived
            // class.
            const QString name = QString::fromLatin1(child->metaObject()->className());
            if (deletedInOrder.contains(name))
                QObject::connect(child, &QObject::destroyed, &context, [this, name] { names << name; });
        }
    }
};

} // namespace

// Signing in and out against the stand-in server on loopback, the way the sign-in
// dialog drives the network.
class TestKNetwork : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase() once before the tests, and init() and cleanup() around each
    // test function and each data row. The tests run in the order declared here.
    void initTestCase();
    void init();
    void cleanup();
    void signInMakesTheServicesAndSignOutEndsThem();
    void refusedSignIns_data();
    void refusedSignIns();
    void busyPortCannotListen();
    void endedSessionEndsTheNetwork();
    void cancelWhileWaitingForThePortMapping();
    void stalledServer();
    void signInRequestAndAnswerWithoutId();
    void closeAndOpenOnlyWhereTheyMeanSomething();

private:
    KNetwork *network() const { return TestMainApp::instance()->network(); }
    bool waitClosed(int ms = 30000);

    // One server for the whole run, so accounts, sessions and log lines carry over from one test
    // to the next.
    ServerLauncher mServer;
    // 0 until initTestCase() finds a free port. Every sign-in listens on it, and
    // busyPortCannotListen() occupies it beforehand.
    quint16 mPort = 0;
};

void TestKNetwork::initTestCase()
{
    // network() dereferences the instance without a check, so a missing one has to stop the run
    // here.
    QVERIFY(TestMainApp::instance());
    // No router discovery in tests; the mapper still answers each step.
    KNetworkUPnP::setEnabledSetting(false);
    // Opened and closed by every sign-in here: kept clear of the ports the kernel hands out.
    mPort = freeListenPort();
    QVERIFY(mPort != 0);
    network()->setPort(mPort);

    QVERIFY(mServer.addUser(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("alice@example.org")));
    QVERIFY(mServer.addUser(QStringLiteral("bob"), QStringLiteral("secret2"), QStringLiteral("bob@example.org")));
    QVERIFY(mServer.addUser(QStringLiteral("carol"), QStringLiteral("secret3"), QStringLiteral("carol@example.org")));
    QVERIFY(mServer.addUser(QStringLiteral("dave"), QStringLiteral("secret4"), QStringLiteral("dave@example.org")));
    // alice gets one contact and one group, which the sign-in test looks up by name. carol and
    // dave are put into the states for which refusedSignIns() expects a refusal.
    QVERIFY(mServer.befriend(QStringLiteral("alice"), QStringLiteral("bob")));
    QCOMPARE(mServer.run({"addgroup", "alice", "Family", "bob"}), 0);
    QCOMPARE(mServer.run({"emailvalidated", "carol", "no"}), 0);
    QCOMPARE(mServer.run({"suspend", "dave", "yes"}), 0);
    QVERIFY(mServer.start());
}

void TestKNetwork::init()
{
    // Set again for every test, because the tests with a scripted server leave the setting
    // pointing at a server that ended with them.
    QSettings().setValue(QStringLiteral("Network/CommandServer"), mServer.url());
    QCOMPARE(network()->state(), int(KNetwork::Closed));
}

void TestKNetwork::cleanup()
{
    // This also runs after a failed check has returned early, so the next test does not meet an
    // open network.
    if (!network()->isClosed())
        network()->abort();
    // Undoes the 500 ms of stalledServer(), which would otherwise hold for every later command
    // call.
    KCommandCall::setTimeout(KCommandCall::defaultTimeoutMs);
}

bool TestKNetwork::waitClosed(int ms)
{
    // Asked before waiting: closed() may already have been emitted, and waiting for another one
    // would run into the time-out.
    if (network()->isClosed())
        return true;
    QSignalSpy closed(network(), &KNetwork::closed);
    // After a time-out the state is asked once more, so that it decides and not the signal alone.
    return closed.wait(ms) || network()->isClosed();
}

void TestKNetwork::signInMakesTheServicesAndSignOutEndsThem()
{
    KNetwork *n = network();
    StateLog log(n);
    // The spies and the log are made before open(), which is already in Opening when it returns;
    // made later, they would miss that change.
    QSignalSpy opened(n, &KNetwork::opened);
    QSignalSpy step(n, &KNetwork::commandStepChanged);
    QSignalSpy openedChanged(n, &KNetwork::openedChanged);
    // Me is made while the network is still opening, my contacts once it is open.
    QMap<QString, int> stateAtCreation;
    // Context object of the connection below. The lambda writes to local variables, and the
    // reset() after the sign-in cuts it off.
    auto watcher = std::make_unique<QObject>();
    connect(n, &KNetwork::objectCreated, watcher.get(),
            [&](KObject *object) { stateAtCreation.insert(object->name(), n->state()); });

    // Typed with a capital although the account is "alice": the name read from me() below must
    // come back in the account's spelling.
    n->open(QStringLiteral("Alice"), QStringLiteral("secret1"));
    QCOMPARE(n->state(), int(KNetwork::Opening));
    QCOMPARE(n->commandStep(), 1);
    // The listener is up as soon as open() returns, before the server's answer has been handled.
    QVERIFY(n->server() && n->server()->isListening());
    QCOMPARE(n->server()->serverPort(), mPort);
    QVERIFY(opened.wait(TestWait::ceiling()));
    watcher.reset();

    QCOMPARE(log.states, (QList<int>{KNetwork::Opening, KNetwork::Opened}));
    QCOMPARE(n->lastError(), 0);
    QCOMPARE(n->commandStep(), 2);
    // Step 1 is in force without a signal of its own; only the move to 2 is announced.
    QCOMPARE(step.size(), 1);
    QCOMPARE(step.first().first().toInt(), 2);
    QCOMPARE(openedChanged.size(), 1);
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(n->sessionId()).hasMatch());

    // The services, each of its own class, made in their order.
    QStringList made;
    // children() lists objects in the order they were added, so filtering by class name yields the
    // order of creation. The listener is a child too, but it is not in madeInOrder and drops out
    // here.
    for (QObject *child : n->children()) {
        const QString name = QString::fromLatin1(child->metaObject()->className());
        if (madeInOrder.contains(name))
            made << name;
    }
    QCOMPARE(made, madeInOrder);
    QVERIFY(n->tunnel() && n->updater() && n->cache() && n->chat() && n->thumbnails() && n->users() && n->groups()
            && n->traffic() && n->search());

    // The signed-in user, my settings group and my data folder.
    KUserMe *me = n->users()->me();
    QVERIFY(me);
    QCOMPARE(me, KUserMe::me());
    QCOMPARE(me->name(), QStringLiteral("alice"));
    // The user's id names both the settings group and the data folder, which keeps accounts on one
    // machine apart.
    const QString id = QString::number(me->id());
    QCOMPARE(n->settings()->group(), id);
    QCOMPARE(n->dataPath(), QDir::toNativeSeparators(TestMainApp::instance()->dataLocation()) + QDir::separator() + id);
    QVERIFY(QFileInfo(n->dataPath()).isDir());
    QVERIFY(QFileInfo(n->dataPath() + QStringLiteral("/sharedfolders/dbs")).isDir());
    QVERIFY(QFileInfo(n->dataPath() + QStringLiteral("/ressources")).isDir());
    QVERIFY(QFileInfo(n->dataPath() + QStringLiteral("/chat")).isDir());
    QCOMPARE(me->address()->publicIp(), QStringLiteral("127.0.0.1"));
    QCOMPARE(me->address()->port(), mPort);
    QVERIFY(!me->address()->key().isEmpty());
    // 0 means that no tunnel serves the address, here for an empty one.
    QCOMPARE(n->tunnel()->tunnelId(QString()), 0);

    // My group, my contact in it, and who came when.
    KGroup *family = nullptr;
    for (KGroup *g : n->groups()->groups()) {
        if (g->name() == QLatin1String("Family"))
            family = g;
    }
    QVERIFY(family);
    KUser *bob = n->users()->userByName(QStringLiteral("bob"));
    QVERIFY(bob);
    QVERIFY(bob->isAccepted());
    QVERIFY(bob->groups().contains(family));
    QCOMPARE(stateAtCreation.value(QStringLiteral("alice")), int(KNetwork::Opening));
    QCOMPARE(stateAtCreation.value(QStringLiteral("bob")), int(KNetwork::Opened));

    // Signing out: the services go in their order once "CloseNetwork" is done.
    DeletionLog deleted;
    deleted.watch(n);
    QSignalSpy closed(n, &KNetwork::closed);
    // The 200 is part of the searched text, so a request that the server answered with another
    // status does not count.
    const int closesBefore = countOf(mServer.log(), "cmd_closenetwork.php 200");
    log.states.clear();
    n->close();
    // close() only starts the sign-out. When it returns, the listener no longer accepts peers, but
    // none of the services has been deleted yet.
    QCOMPARE(n->state(), int(KNetwork::Closing));
    QVERIFY(!n->server()->isListening());
    QVERIFY(deleted.names.isEmpty());
    QVERIFY(closed.wait(TestWait::ceiling()));
    QCOMPARE(log.states, (QList<int>{KNetwork::Closing, KNetwork::Closed}));
    QCOMPARE(opened.size(), 1);
    QCOMPARE(n->lastError(), 0);
    QCOMPARE(deleted.names, deletedInOrder);
    QVERIFY(noServices(n));
    QVERIFY(!KUserMe::me());
    QCOMPARE(n->settings()->group(), QString());
    QCOMPARE(countOf(mServer.log(), "cmd_closenetwork.php 200"), closesBefore + 1);
    // The server has ended the session; its id stays readable here.
    QVERIFY(!n->sessionId().isEmpty());
    // The old session id is sent from outside the network, so the refusal comes from the server
    // and not from a check on this side. %5B0%5D is the encoded [0], giving the parameters
    // types[0] and ids[0].
    QCOMPARE(
        postCommand(mServer.port(), "getobjects", "types%5B0%5D=USER&ids%5B0%5D=1&sid=" + n->sessionId().toLatin1()),
        QByteArray("SID_NOT_FOUND"));
    QVERIFY(n->dataPath().endsWith(id));

    // A second sign-in makes a new listener and new services.
    n->open(QStringLiteral("alice"), QStringLiteral("secret1"));
    // wait() returns on a new emission, so the opened() this spy has already recorded does not
    // satisfy it.
    QVERIFY(opened.wait(TestWait::ceiling()));
    QVERIFY(n->users() && n->users()->me());
    n->close();
    QVERIFY(waitClosed());
}

// Each row is one refusal by the server. The text column is what must accompany the code, empty
// except for the address that is not yet validated.
void TestKNetwork::refusedSignIns_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("wrong password") << "alice"
                                    << "secret9" << int(Code::WRONG_PASSWORD) << QString();
    QTest::newRow("unknown user") << "nobody"
                                  << "secret1" << int(Code::USER_NOT_FOUND) << QString();
    QTest::newRow("e-mail not validated: the address is kept")
        << "carol"
        << "secret3" << int(Code::EMAIL_NOT_VALIDATED) << QStringLiteral("carol@example.org");
    QTest::newRow("suspended") << "dave"
                               << "secret4" << int(Code::USER_SUSPENDED) << QString();
}

void TestKNetwork::refusedSignIns()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(int, code);
    QFETCH(QString, text);
    KNetwork *n = network();
    StateLog log(n);
    QSignalSpy opened(n, &KNetwork::opened);
    n->open(user, password);
    QVERIFY(waitClosed());
    QCOMPARE(log.states, (QList<int>{KNetwork::Opening, KNetwork::Closed}));
    QCOMPARE(n->lastError(), code);
    QCOMPARE(n->lastErrorText(), text);
    QCOMPARE(n->commandStep(), 1);
    QCOMPARE(opened.size(), 0);
    // The listener is made before the server answers, so it may still exist after a refusal, but
    // then it must be closed. noServices() counts it, hence the second half of the condition.
    QVERIFY(noServices(n) || (n->server() && !n->server()->isListening()));
    QVERIFY(!n->users());
}

void TestKNetwork::busyPortCannotListen()
{
    QTcpServer squatter;
    // Holds the network's port on all IPv4 addresses, so that the listener started by open()
    // cannot bind to it.
    QVERIFY(squatter.listen(QHostAddress::AnyIPv4, mPort));
    KNetwork *n = network();
    StateLog log(n);
    const int before = countOf(mServer.log(), "cmd_opennetwork.php");
    n->open(QStringLiteral("alice"), QStringLiteral("secret1"));
    // Reported from the event loop, after open() returned.
    QCOMPARE(n->state(), int(KNetwork::Opening));
    QVERIFY(waitClosed());
    QCOMPARE(log.states, (QList<int>{KNetwork::Opening, KNetwork::Closed}));
    QCOMPARE(n->lastError(), int(Code::CANNOT_LISTEN));
    // The port goes with the error, for the message to name it.
    QCOMPARE(n->lastErrorText(), QString::number(mPort));
    QVERIFY(!n->users());
    // Gives a request sent in spite of the error time to reach the log; compared at once, the
    // count could match too early.
    QTest::qWait(200);
    QCOMPARE(countOf(mServer.log(), "cmd_opennetwork.php"), before);
    squatter.close();

    // The port is free again: the next sign-in works.
    QSignalSpy opened(n, &KNetwork::opened);
    n->open(QStringLiteral("alice"), QStringLiteral("secret1"));
    // The network stays open here, and cleanup() aborts it.
    QVERIFY(opened.wait(TestWait::ceiling()));
}

void TestKNetwork::endedSessionEndsTheNetwork()
{
    KNetwork *n = network();
    QSignalSpy opened(n, &KNetwork::opened);
    n->open(QStringLiteral("alice"), QStringLiteral("secret1"));
    QVERIFY(opened.wait(TestWait::ceiling()));
    DeletionLog deleted;
    deleted.watch(n);
    // Signing in elsewhere ends this session on the server.
    QCOMPARE(postCommand(mServer.port(), "opennetwork", "p=secret1&auth=x&port=4000&privateip=&pathmere=YES&u=alice"),
             QByteArray("OK"));

    // The next command that names it then ends the network.
    KServerCommand command;
    command.addParamList(QStringLiteral("types"), {QStringLiteral("USER")});
    command.addParamList(QStringLiteral("ids"), {QStringLiteral("1")});
    QSignalSpy done(&command, &KServerCommand::done);
    command.startCommand(QStringLiteral("GetObjects"));
    QVERIFY(done.wait(TestWait::ceiling()));
    QCOMPARE(command.status(), Code::SID_NOT_FOUND);
    // Checked right after done() with no further wait: the network must be down by the time the
    // command has reported its status.
    QCOMPARE(n->state(), int(KNetwork::Closed));
    QCOMPARE(n->lastError(), int(Code::SID_NOT_FOUND));
    QCOMPARE(deleted.names, deletedInOrder);
    QVERIFY(noServices(n));
}

void TestKNetwork::cancelWhileWaitingForThePortMapping()
{
    KNetwork *n = network();
    // A mapper that never answers: the sign-in waits for it until cancelled.
    QVERIFY(disconnect(n, &KNetwork::initializeUPnP, n->upnp(), &KNetworkUPnP::runInit));
    StateLog log(n);
    const int before = countOf(mServer.log(), "cmd_opennetwork.php");
    n->open(QStringLiteral("alice"), QStringLiteral("secret1"));
    // Time for the open command to reach its wait for the mapper, so that the cancel meets a
    // sleeping thread and not one that has yet to start.
    QTest::qWait(300);
    QCOMPARE(n->state(), int(KNetwork::Opening));
    QVERIFY(n->openCommand()->isWaiting());
    QElapsedTimer timer;
    timer.start();
    // The state and the error are checked straight after this call, so the whole cancel has to be
    // finished when it returns.
    n->cancelOpen();
    // The waiting thread is woken: it sleeps without a time-out, so a wake that never
    // comes holds the cancel for good. The bound is far above a busy machine's wake.
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(n->state(), int(KNetwork::Closed));
    QCOMPARE(n->lastError(), int(Code::ABORTED));
    QCOMPARE(log.states, (QList<int>{KNetwork::Opening, KNetwork::Closed}));
    QVERIFY(!n->server() || !n->server()->isListening());
    // If the woken thread had gone on with the sign-in instead of giving up, its request would
    // have time to show in the log.
    QTest::qWait(300);
    QCOMPARE(countOf(mServer.log(), "cmd_opennetwork.php"), before);
    // Makes up for the disconnect at the top. Without a mapper that answers, the sign-in below
    // would wait just as the cancelled one did.
    n->upnp()->connectToNetwork(n);

    // The command is reused by the next sign-in.
    QSignalSpy opened(n, &KNetwork::opened);
    n->open(QStringLiteral("alice"), QStringLiteral("secret1"));
    QVERIFY(opened.wait(TestWait::ceiling()));
}

void TestKNetwork::stalledServer()
{
    ScriptedHttpServer stalled;
    QVERIFY(stalled.listen());
    stalled.setScript([](const ScriptedHttpServer::Request &) { return ScriptedHttpServer::Reply{200, {}, true}; });
    QSettings().setValue(QStringLiteral("Network/CommandServer"), stalled.url());
    // Half a second ends the call soon, well inside the 30 seconds that waitClosed() allows.
    KCommandCall::setTimeout(500);
    KNetwork *n = network();
    n->open(QStringLiteral("alice"), QStringLiteral("secret1"));
    QVERIFY(waitClosed());
    QCOMPARE(n->lastError(), int(Code::DOES_NOT_RESPOND));
    QVERIFY(!n->users());
}

// The scripted server keeps the requests, so their exact form can be compared. Its answer carries
// unusual values: a user id of 0, one address in two tunnels and a branding of its own.
void TestKNetwork::signInRequestAndAnswerWithoutId()
{
    ScriptedHttpServer scripted;
    QVERIFY(scripted.listen());
    scripted.setScript([](const ScriptedHttpServer::Request &request) {
        // Only the sign-in gets the long answer. Whatever else the network sends, the sign-out
        // included, gets a bare OK so that it can go on.
        if (request.path.endsWith("cmd_opennetwork.php"))
            return ScriptedHttpServer::Reply{
                200,
                ScriptedHttpServer::statusAnswer(
                    "OK",
                    "<mebranding>acme</mebranding><latestversion>9.99.999</latestversion><sid>s1d</sid>"
                    "<tunnels><tunnel><id>4</id><ip>127.0.0.9</ip></tunnel>"
                    "<tunnel><id>2</id><ip>127.0.0.9</ip></tunnel></tunnels>"
                    "<me><id>0</id><name>Dora</name><address><key>k</key><publicip>127.0.0.1</publicip>"
                    "<port>1</port></address></me><groups/><users/>"
                    "<chat><chatmessagenotfound><id>7</id></chatmessagenotfound></chat>"),
                false};
        return ScriptedHttpServer::Reply{200, ScriptedHttpServer::statusAnswer("OK"), false};
    });
    QSettings().setValue(QStringLiteral("Network/CommandServer"), scripted.url());
    KNetwork *n = network();
    QSignalSpy opened(n, &KNetwork::opened);
    n->open(QStringLiteral("Dora"), QStringLiteral("pa&ss=1"));
    QVERIFY(opened.wait(TestWait::ceiling()));

    // The sign-in is the first request to arrive. Services made after it may have sent more by
    // now, so the number of requests is not compared.
    const ScriptedHttpServer::Request request = scripted.requests().first();
    QCOMPARE(request.path, QByteArray("/commands/cmd_opennetwork.php"));
    // The Referer carries the user name in lower case, while the u parameter further down keeps it
    // as typed: "dora" against "Dora".
    QCOMPARE(request.headers.value("referer"), QByteArray("dora"));
    // Splitting at the ampersand works because one inside a value is encoded: the password pa&ss=1
    // travels as pa%26ss%3D1 and stays in one pair.
    const QList<QByteArray> pairs = request.body.split('&');
    QStringList keys;
    for (const QByteArray &pair : pairs)
        keys << QString::fromLatin1(pair.left(pair.indexOf('=')));
    QCOMPARE(keys, (QStringList{"p", "auth", "port", "privateip", "pathmere", "u", "ver", "lg", "branding"}));
    QCOMPARE(pairs.at(0), QByteArray("p=pa%26ss%3D1"));
    // The token belongs to the listener, so the listener must exist before this request is put
    // together.
    QCOMPARE(pairs.at(1), "auth=" + n->server()->authToken().toLatin1());
    QCOMPARE(pairs.at(2), "port=" + QByteArray::number(mPort));
    QCOMPARE(pairs.at(4), QByteArray("pathmere=YES"));
    QCOMPARE(pairs.at(5), QByteArray("u=Dora"));

    // No id in the answer: group and folder named 0. Branding and version taken.
    QCOMPARE(n->settings()->group(), QStringLiteral("0"));
    QVERIFY(n->dataPath().endsWith(QDir::separator() + QStringLiteral("0")));
    QCOMPARE(TestMainApp::instance()->branding(), QStringLiteral("acme"));
    QCOMPARE(TestMainApp::instance()->latestVersion(), QStringLiteral("9.99.999"));
    QCOMPARE(n->sessionId(), QStringLiteral("s1d"));
    QCOMPARE(n->tunnel()->tunnelId(QStringLiteral("127.0.0.9")), 2);
    QCOMPARE(n->tunnel()->tunnelId(QStringLiteral("127.0.0.8")), 0);

    n->close();
    QVERIFY(waitClosed());
    const ScriptedHttpServer::Request closing = scripted.requests().last();
    QCOMPARE(closing.path, QByteArray("/commands/cmd_closenetwork.php"));
    // The session id is the last parameter, so comparing the end of the body is enough.
    QVERIFY2(closing.body.endsWith("&sid=s1d"), closing.body.constData());
    QCOMPARE(closing.headers.value("referer"), QByteArray("dora"));
    // The branding of the answer lasts only while signed in.
    QCOMPARE(TestMainApp::instance()->branding(), QSettings().value(QStringLiteral("Branding")).toString());
}

void TestKNetwork::closeAndOpenOnlyWhereTheyMeanSomething()
{
    KNetwork *n = network();
    StateLog log(n);
    // Signing out while signed out sends nothing and changes nothing.
    const int before = countOf(mServer.log(), "cmd_closenetwork.php");
    n->close();
    QCOMPARE(n->state(), int(KNetwork::Closed));

    // A second sign-in while one is on the way leaves the first alone.
    QSignalSpy opened(n, &KNetwork::opened);
    n->open(QStringLiteral("alice"), QStringLiteral("secret1"));
    // Kept for comparison: a second open() that went through would show either as another listener
    // or as bob being signed in, and both are checked.
    KNetworkServer *listener = n->server();
    n->open(QStringLiteral("bob"), QStringLiteral("secret2"));
    QCOMPARE(n->server(), listener);
    QVERIFY(opened.wait(TestWait::ceiling()));
    QCOMPARE(n->users()->me()->name(), QStringLiteral("alice"));
    QCOMPARE(log.states, (QList<int>{KNetwork::Opening, KNetwork::Opened}));

    // Ended while closing: no error is recorded.
    n->close();
    // Called before the event loop runs again, so the network is still in Closing. The code passed
    // in is then dropped and lastError() stays 0.
    n->abort(Code::DOES_NOT_RESPOND);
    QCOMPARE(n->state(), int(KNetwork::Closed));
    QCOMPARE(n->lastError(), 0);
    QVERIFY(noServices(n));
    QTest::qWait(200);
    // The abort may come before the sign-out request has left or after it has reached the server,
    // so none or one is right, but not two.
    QVERIFY(countOf(mServer.log(), "cmd_closenetwork.php") <= before + 1);
}

// The order of the three objects matters: the application first, then TestMainApp, which the tests
// reach through instance(), then the test. They are destroyed in reverse, so the services end
// while the application object still exists.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    TestMainApp services;
    TestKNetwork test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_knetwork.moc"
