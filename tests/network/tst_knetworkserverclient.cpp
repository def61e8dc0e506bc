/*
 * Checks what the listener does with callers once the network is opened and contacts are known. A
 * dialler sends a first message with a code and a contact id; 257 with the id of an accepted
 * contact hands the connection to that contact, and anything else closes it. A 257 with an id that
 * doesn't fit also makes the refresher ask the command server about that id. That server is a
 * scripted HTTP server that records each request, so the tests compare the recorded bodies with
 * what should have been asked.
 */
#include "spin.h"
#include "network/listener/kadminserver.h"
#include "network/wire/kcnxmsgout.h"
#include "network/wire/kcnxvpn.h"
#include "network/knetwork.h"
#include "network/listener/knetworkserver.h"
#include "network/knetworkupdate.h"
#include "network/commands/kservercommandlist.h"
#include "network/wire/ktcpsocket.h"
#include "scriptedhttpserver.h"
#include "testapp.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "usersfixture.h"

#include <QHostAddress>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <memory>

namespace {

// Has to equal the key inside kMe: the dialler encrypts with this one and the listener with the
// one from the user record. If they differ, each hello fails as in wrongKeyCloses.
const QString kMyKey = QStringLiteral("my-own-key");
const QString kMe =
    QStringLiteral("<me><id>1</id><name>Me</name><address><key>my-own-key</key><publicip>203.0.113.5</publicip>"
                   "<port>3728</port></address></me>");

// A contact dialling my listening port: its connection is keyed with my key, as the
// dialled side's key is the one used.
struct TDialler
{
    // A plain shortcut to the object held by owner. It is valid as long as the dialler lives and
    // must not be deleted.
    KCnxVpn *cnx = nullptr;
    std::unique_ptr<KCnxVpn> owner;

    explicit TDialler(const QString &key = kMyKey)
    {
        owner = std::make_unique<KCnxVpn>(key, new KTcpSocket(new QTcpSocket));
        cnx = owner.get();
    }
    bool dial(quint16 port)
    {
        // The spy is set up before dialling, so the signal can't slip by before anyone listens for
        // it.
        QSignalSpy spy(cnx, &KCnx::connected);
        cnx->connectToHost(QStringLiteral("127.0.0.1"), port);
        return spy.wait(TestWait::ceiling());
    }
    // The message is a 16-bit code followed by two 32-bit numbers. The widths come from the
    // argument types, so the casts and parameter types are part of the format.
    void sendFirst(quint16 code, qint32 id)
    {
        KCnxMsgOut out;
        out << code << id << qint32(768);
        cnx->send(&out, 0);
    }
    bool closedWithin(int ms)
    {
        // A connection that is already closed emits no further signal, and waiting for one would
        // use up the whole time and fail. The state is therefore asked first, and once more after
        // the wait.
        if (cnx->state() == 0)
            return true;
        QSignalSpy spy(cnx, &KCnx::disconnected);
        return spy.wait(ms) || cnx->state() == 0;
    }
};

} // namespace

class tst_KNetworkServerClient : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<UsersFixture> fixture;
    ScriptedHttpServer http;
    std::unique_ptr<KServerCommandList> commands;
    KNetworkServer *server = nullptr;

    KNetwork *network() const { return fixture->network(); }
    // Gives null when the id belongs to a user of another class, such as the invited user 9, so a
    // test on the pointer also tests the kind of user.
    KUserAccepted *contact(int id) const { return qobject_cast<KUserAccepted *>(network()->users()->userById(id)); }

private slots:
    void initTestCase()
    {
        TestApp::useProgramSettings();
        // The refresher asks for what it is told at once: a server that records it.
        QVERIFY(http.listen());
        // Stored before the command list and the first network exist, so nothing built here can
        // pick up an older address.
        QSettings().setValue(QStringLiteral("Network/CommandServer"), http.url());
        commands = std::make_unique<KServerCommandList>();
    }

    // The objects asked for since the given request, as "KIND id" in request order.
    QStringList askedSince(qsizetype from) const
    {
        // Qt Test runs only slots without parameters, so this helper is not taken for a test. A
        // body decoding to types[0]=USER&ids[0]=42 yields "USER 42". Pieces are split before they
        // are decoded, so an encoded separator within a value does no harm, and the numbering must
        // start at 0 without gaps.
        QStringList pairs;
        for (qsizetype r = from; r < http.requests().size(); ++r) {
            QMap<QString, QString> fields;
            for (const QByteArray &piece : http.requests().at(r).body.split('&')) {
                const qsizetype eq = piece.indexOf('=');
                fields.insert(QUrl::fromPercentEncoding(piece.left(eq)), QUrl::fromPercentEncoding(piece.mid(eq + 1)));
            }
            for (int i = 0; fields.contains(QStringLiteral("types[%1]").arg(i)); ++i)
                pairs << fields.value(QStringLiteral("types[%1]").arg(i)) + u' '
                        + fields.value(QStringLiteral("ids[%1]").arg(i));
        }
        return pairs;
    }
    void init()
    {
        KNetworkServer::timeouts() = TListenerTimeouts();
        fixture = std::make_unique<UsersFixture>(kMe, QString());
        KUserList *users = network()->users();
        // Dan calls from this computer: the server's record of him says so, and a contact
        // is only taken from an address the server gives it.
        users->createUser(fixture->element(QStringLiteral(
            "<accepteduser><id>8</id><name>Dan</name><address><privateip>127.0.0.1</privateip></address></accepteduser>")));
        // Eve is invited, not accepted, which gives the tests an id that is known and still must
        // not be allowed to connect.
        users->createUser(fixture->element(QStringLiteral("<inviteduser><id>9</id><name>Eve</name></inviteduser>")));
        // Peer connections are closed in the other states, so the network is opened before the
        // listener starts.
        network()->setState(KNetwork::Opened);
        server = new KNetworkServer(network());
        server->listen(0);
        QVERIFY(server->isListening());
    }
    void cleanup()
    {
        // A request the refresher still has under way would end with the program.
        if (network() && network()->updater())
            QTRY_VERIFY_WITH_TIMEOUT(!network()->updater()->isRequesting(), TestWait::ceiling());
        // The fixture holds the network, which the listener is built on, so the server pointer is
        // no longer usable after this line.
        fixture.reset();
        server = nullptr;
    }

    void helloFromAContactHandsTheConnectionOver()
    {
        KUserAccepted *dan = contact(8);
        QVERIFY(dan);
        QCOMPARE(dan->state(), StateUnconnected);
        TDialler peer;
        QVERIFY(peer.dial(server->serverPort()));
        peer.sendFirst(257, 8);
        QTRY_COMPARE_WITH_TIMEOUT(dan->state(), StateConnected, TestWait::ceiling());
        QVERIFY(dan->connection());
        // A hello that fits a known contact gives no reason to ask the command server about him.
        QVERIFY(network()->updater()->queue().isEmpty());

        // The connection now belongs to the contact: the listener's time limit no longer
        // applies, and what the contact sends reaches the dialler.
        KNetworkServer::timeouts().peerFirstMessageMs = 50;
        // Three times the shortened limit passes, and the dialler must still be in state 2, its
        // connected state.
        QTest::qWait(150);
        QCOMPARE(peer.cnx->state(), 2);
        // Watches the dialler's end, to show that the contact's send uses the very connection that
        // was handed over.
        QSignalSpy got(peer.cnx, &KCnxVpn::readyRead);
        KCnxMsgOut out;
        out << quint16(260) << qint32(1);
        dan->send(&out, 0);
        QVERIFY(got.wait(TestWait::ceiling()));

        // A contact dropping the line leaves it unconnected.
        peer.cnx->abort();
        QTRY_COMPARE_WITH_TIMEOUT(dan->state(), StateUnconnected, TestWait::ceiling());
        QVERIFY(!dan->connection());
        QCOMPARE(dan->closeReason(), 1);
    }

    void secondIncomingConnectionReplacesTheFirst()
    {
        KUserAccepted *dan = contact(8);
        TDialler first;
        QVERIFY(first.dial(server->serverPort()));
        first.sendFirst(257, 8);
        QTRY_COMPARE_WITH_TIMEOUT(dan->state(), StateConnected, TestWait::ceiling());
        TDialler second;
        QVERIFY(second.dial(server->serverPort()));
        second.sendFirst(257, 8);
        // Waiting for the first connection to end comes before looking at the contact: the close
        // of the replaced connection must not mark him unconnected while the second one serves
        // him.
        QVERIFY(first.closedWithin(TestWait::ceiling()));
        QCOMPARE(dan->state(), StateConnected);
        QCOMPARE(second.cnx->state(), 2);
    }

    void firstMessageThatIsNotAContactsHelloCloses_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("id");
        QTest::addColumn<bool>("refreshAsked");
        // The first three rows carry the right code with an id that is not an accepted contact,
        // and each leads to one request, such as "USER 99". The last two name the valid contact 8
        // under a wrong code; they are closed without any request.
        QTest::newRow("unknown id") << 257 << 99 << true;
        QTest::newRow("not an accepted contact") << 257 << 9 << true;
        QTest::newRow("myself") << 257 << 1 << true;
        QTest::newRow("code 258") << 258 << 8 << false;
        QTest::newRow("code 0") << 0 << 8 << false;
    }
    void firstMessageThatIsNotAContactsHelloCloses()
    {
        QFETCH(int, code);
        QFETCH(int, id);
        QFETCH(bool, refreshAsked);
        // The recording server is shared by all tests and its list keeps growing, so each test
        // remembers where its own requests begin.
        const qsizetype before = http.requests().size();
        TDialler peer;
        QVERIFY(peer.dial(server->serverPort()));
        peer.sendFirst(quint16(code), id);
        QVERIFY(peer.closedWithin(TestWait::ceiling()));
        QCOMPARE(contact(8)->state(), StateUnconnected);
        const QStringList expected = refreshAsked ? QStringList{QStringLiteral("USER %1").arg(id)} : QStringList{};
        if (refreshAsked)
            QTRY_COMPARE_WITH_TIMEOUT(askedSince(before), expected, TestWait::ceiling());
        // Once the refresher is idle the list is compared again, which catches a request too many
        // that came after the first match.
        QTRY_VERIFY_WITH_TIMEOUT(!network()->updater()->isRequesting(), TestWait::ceiling());
        QCOMPARE(askedSince(before), expected);
    }

    void silentCallerIsClosedAfterTheTimeLimit_data()
    {
        QTest::addColumn<QByteArray>("sent");
        // The two bytes 10 00 read as 16, which lies in the peer range and is also the length of
        // the frame to come. One row sends nothing of the 16 bytes announced, the other just 3, so
        // the first message is never complete.
        QTest::newRow("nothing after the length") << QByteArray("\x10\x00", 2);
        QTest::newRow("half a frame") << QByteArray("\x10\x00\x01\x02\x03", 5);
    }
    void silentCallerIsClosedAfterTheTimeLimit()
    {
        QFETCH(QByteArray, sent);
        KNetworkServer::timeouts().peerFirstMessageMs = 100;
        QTcpSocket caller;
        caller.connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), server->serverPort());
        QVERIFY(caller.waitForConnected(TestWait::ceiling()));
        QSignalSpy closed(&caller, &QTcpSocket::disconnected);
        caller.write(sent);
        QVERIFY(closed.wait(TestWait::ceiling()));
    }

    void wrongKeyCloses()
    {
        TDialler peer(QStringLiteral("someone else's key"));
        // Dialling succeeds even with the wrong key, because the mismatch shows only when the
        // listener tries to read the first message.
        QVERIFY(peer.dial(server->serverPort()));
        peer.sendFirst(257, 8);
        QVERIFY(peer.closedWithin(TestWait::ceiling()));
        QCOMPARE(contact(8)->state(), StateUnconnected);
    }

    void adminRefreshRequestsReachTheRefresher()
    {
        const qsizetype before = http.requests().size();
        QTcpSocket caller;
        caller.connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), server->serverPort());
        QVERIFY(caller.waitForConnected(TestWait::ceiling()));
        caller.write(QByteArray("\x00\x00", 2) + "UPDATE_USER 42\nUPDATE_USER -1\nUPDATE_USER x\n");
        QTRY_COMPARE_WITH_TIMEOUT(caller.bytesAvailable(), qint64(6), TestWait::ceiling());
        QCOMPARE(caller.readAll(), QByteArray("OKOKOK"));
        // A positive number becomes a request for that user, and -1 becomes "UNKNOWN 0", the
        // refresh of everything. The non-numeric "x" is turned into 0 and asked for as user 0.
        const QStringList expected{QStringLiteral("USER 42"), QStringLiteral("UNKNOWN 0"), QStringLiteral("USER 0")};
        QTRY_COMPARE_WITH_TIMEOUT(askedSince(before), expected, TestWait::ceiling());
        QTRY_VERIFY_WITH_TIMEOUT(!network()->updater()->isRequesting(), TestWait::ceiling());
    }

    void refreshOfEverythingIsRateLimited_data()
    {
        QTest::addColumn<int>("intervalMs");
        QTest::addColumn<int>("waitMs");
        QTest::addColumn<int>("passedOn");
        // With an interval of 60 s and no pause, only the first of three requests passes. With 50
        // ms and a pause of 100 ms after each, the interval has run out every time and all three
        // pass.
        QTest::newRow("three at once") << 60000 << 0 << 1;
        QTest::newRow("after the interval") << 50 << 100 << 3;
    }
    void refreshOfEverythingIsRateLimited()
    {
        QFETCH(int, intervalMs);
        QFETCH(int, waitMs);
        QFETCH(int, passedOn);
        KNetworkServer::timeouts().refreshAllMs = intervalMs;
        // Counts what the admin server passes on, which the caller can't tell from its replies.
        QSignalSpy spy(server->adminServer(), &KAdminServer::refreshAllPassedOn);
        QTcpSocket caller;
        caller.connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), server->serverPort());
        QVERIFY(caller.waitForConnected(TestWait::ceiling()));
        caller.write(QByteArray("\x00\x00", 2));
        QByteArray replies;
        for (int i = 0; i < 3; ++i) {
            caller.write("UPDATE_USER -1\n");
            // Each reply is awaited and read before the next line goes out, so the three requests
            // are handled one by one and the byte count starts from zero each time.
            QTRY_COMPARE_WITH_TIMEOUT(caller.bytesAvailable(), qint64(2), TestWait::ceiling());
            replies += caller.readAll();
            QTest::qWait(waitMs);
        }
        // The caller is told OK each time; only the refresher is spared.
        QCOMPARE(replies, QByteArray("OKOKOK"));
        QCOMPARE(spy.size(), passedOn);
        // Single users are never held back.
        caller.write("UPDATE_USER 5\nUPDATE_USER 6\n");
        QTRY_COMPARE_WITH_TIMEOUT(caller.bytesAvailable(), qint64(4), TestWait::ceiling());
        // The second of the two is looked up: it follows another single user directly, so it is
        // the one a limit on single users would hold back.
        QVERIFY(network()->updater()->recentlyQueued().contains(KNetworkUpdate::TObjectRef(1, 6)));
    }
};

QTEST_GUILESS_MAIN(tst_KNetworkServerClient)
#include "tst_knetworkserverclient.moc"
