#include "fakesocket.h"
#include "network/wire/kcnxmsgin.h"
#include "network/wire/kcnxmsgout.h"
#include "network/wire/kcnxvpn.h"
#include "network/knetwork.h"
#include "network/listener/knetworkserver.h"
#include "network/relay/knetworktunnel.h"
#include "network/knetworkupdate.h"
#include "network/relay/ktunnelsocket.h"
#include "network/wire/ktcpsocket.h"
#include "peerhandover.h"
#include "scriptedpeer.h"
#include "testapp.h"
#include "users/kuseraccepted.h"
#include "users/kuseracceptedlist.h"
#include "users/kuseraddress.h"
#include "users/kuserlist.h"
#include "usersfixture.h"
#include "wirebytes.h"
#include "urlcatcher.h"
#include "spin.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QtTest>

using namespace WireBytes;

namespace {

constexpr int kV3 = (3 << 16) + (1 << 8) + 6;

const QString kMe =
    QStringLiteral("<me><id>1</id><name>Alice</name><gender>F</gender><address><publicip>203.0.113.5</publicip>"
                   "<privateip>192.168.1.10</privateip><port>3728</port><key>alice-key</key></address></me>");

// Bob shares my public address, so he is dialled at his private one, 127.0.0.1.
QString bobXml(quint16 port, const QString &version = QStringLiteral("3.01.006"))
{
    return QStringLiteral("<accepteduser><id>2</id><name>Bob</name><version>%2</version><address>"
                          "<publicip>203.0.113.5</publicip><privateip>127.0.0.1</privateip><port>%1</port>"
                          "<key>bob-key</key></address></accepteduser>")
        .arg(port)
        .arg(version);
}

// Carol is elsewhere; on this computer she calls from 127.0.0.2.
const QString kCarol = QStringLiteral(
    "<accepteduser><id>3</id><name>Carol</name><version>3.01.006</version><address><publicip>198.51.100.7</publicip>"
    "<privateip>127.0.0.2</privateip><port>5000</port><key>carol-key</key></address></accepteduser>");

// The same, relayed through a tunnel server that the sign-in answer may list.
const QString kMeRelayed =
    QStringLiteral("<me><id>1</id><name>Alice</name><gender>F</gender><address><relayip>10.0.0.1</relayip>"
                   "<publicip>203.0.113.5</publicip><privateip>192.168.1.10</privateip><port>3728</port>"
                   "<key>alice-key</key></address></me>");

// My greeting fields in the version-3 layout, as a contact of this version reads them.
QByteArray myVersion3Fields(const QString &relay = QString())
{
    return cat({i32(768), i32(kV3), i32(1), i32(0), i32(0), utf16(QString()), utf16(relay),
                utf16(QStringLiteral("203.0.113.5")), utf16(QStringLiteral("192.168.1.10")), u16(3728),
                utf16(QStringLiteral("alice-key"))});
}

TPeerProfile bobProfile()
{
    TPeerProfile p;
    p.id = 2;
    p.gender = 0;
    p.avatarVersion = 7;
    p.status = 1;
    p.statusText = QStringLiteral("at work");
    // Addresses and key the server did not give: a greeting must not plant them.
    p.relayIp = QStringLiteral("9.9.9.9");
    p.publicIp = QStringLiteral("6.6.6.6");
    p.privateIp = QStringLiteral("192.168.1.20");
    p.port = 4000;
    p.key = QStringLiteral("planted-key");
    return p;
}

} // namespace

class TestKUserAccepted : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void incomingHelloConnects_data();
    void incomingHelloConnects();
    void helloMustComeFromTheContact_data();
    void helloMustComeFromTheContact();
    void dialOut_data();
    void dialOut();
    void closeReasons_data();
    void closeReasons();
    void contactMessages_data();
    void contactMessages();
    void versionRequestAnswered();
    void eightMessagesPerPass();
    void incomingReplacesOwnDial();
    void crossedCalls_data();
    void crossedCalls();
    void laterCallAnsweredAfterTheWait();
    void newAddressHangsUpAndRedials_data();
    void newAddressHangsUpAndRedials();
    void routedInOrderWithFallThrough_data();
    void routedInOrderWithFallThrough();
    void chainedWriteEndsWithSend();
    void listenerAndDialBothWays();
    void shareActionOpensTheSharingPage();
    void stateChangesLogged();
    void relayChannelCaller_data();
    void relayChannelCaller();

private:
    KUserAccepted *contact(int id) const;
    // Bob dialled in from 127.0.0.1 and greeted in the version-3 layout.
    bool connectBob(ScriptedPeer &peer);

    std::unique_ptr<UsersFixture> mFix;
    std::unique_ptr<PeerHandOver> mHandOver;
};

void TestKUserAccepted::initTestCase()
{
    TestApp::useProgramSettings();
}

void TestKUserAccepted::init()
{
    mFix = std::make_unique<UsersFixture>(kMe, QString());
    mHandOver = std::make_unique<PeerHandOver>(mFix->network(), QStringLiteral("alice-key"));
}

void TestKUserAccepted::cleanup()
{
    mHandOver.reset();
    mFix.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

KUserAccepted *TestKUserAccepted::contact(int id) const
{
    return qobject_cast<KUserAccepted *>(mFix->network()->users()->userById(id));
}

bool TestKUserAccepted::connectBob(ScriptedPeer &peer)
{
    mFix->network()->updateObjectFromXml(mFix->element(bobXml(3728)));
    if (!peer.dial(mHandOver->port(), QStringLiteral("alice-key")))
        return false;
    peer.send(ScriptedPeer::helloV3(bobProfile()));
    return !peer.waitFor(258).isEmpty() && contact(2)->isConnected();
}

void TestKUserAccepted::incomingHelloConnects_data()
{
    QTest::addColumn<bool>("older");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("version");
    QTest::newRow("version 3") << false << 1 << kV3;
    // The older greeting names version 800, so the answer is in the version-3 layout.
    QTest::newRow("older") << true << 2 << 800;
}

void TestKUserAccepted::incomingHelloConnects()
{
    QFETCH(bool, older);
    QFETCH(int, status);
    QFETCH(int, version);

    // Closed network: Bob waits in the dial queue and is not dialled.
    mFix->network()->updateObjectFromXml(mFix->element(bobXml(3728)));
    KUserAccepted *bob = contact(2);
    QVERIFY(bob);
    QVERIFY(bob->isQueued());
    QSignalSpy connectedSpy(bob, &KUserAccepted::connected);

    ScriptedPeer peer;
    QVERIFY(peer.dial(mHandOver->port(), QStringLiteral("alice-key")));
    peer.send(older ? ScriptedPeer::helloOlder(bobProfile(), QStringLiteral("6.6.6.6"), kV3)
                    : ScriptedPeer::helloV3(bobProfile()));

    const QByteArray profile = peer.waitFor(258);
    QCOMPARE(profile.toHex(), padded(cat({i16(258), myVersion3Fields()})).toHex());
    QCOMPARE(bob->state(), StateConnected);
    QCOMPARE(bob->closeReason(), 0);
    QCOMPARE(connectedSpy.count(), 1);
    QVERIFY(!bob->isQueued());
    QVERIFY(!mFix->network()->users()->acceptedList()->dialQueue().contains(bob));
    QCOMPARE(mFix->network()->users()->acceptedList()->connectedUsers(), QList<KUserAccepted *>{bob});

    QCOMPARE(bob->status(), status);
    QCOMPARE(bob->version(), version);
    QCOMPARE(bob->gender(), GenderMale);
    if (!older) {
        QCOMPARE(bob->avatarVersion(), 7);
        QCOMPARE(bob->statusText(), QStringLiteral("at work"));
    }
    // The server's key, relay and public address stay; the private address is the
    // contact's own word.
    QCOMPARE(bob->address()->key(), QStringLiteral("bob-key"));
    QCOMPARE(bob->address()->publicIp(), QStringLiteral("203.0.113.5"));
    QCOMPARE(bob->address()->relayIp(), QString());
    QCOMPARE(bob->address()->privateIp(), QStringLiteral("192.168.1.20"));
    QCOMPARE(bob->address()->port(), quint16(3728));
}

void TestKUserAccepted::helloMustComeFromTheContact_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("claimed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("Carol's address naming Bob") << "127.0.0.2" << 2 << false;
    QTest::newRow("Bob's address naming Carol") << "127.0.0.1" << 3 << false;
    QTest::newRow("Carol as herself") << "127.0.0.2" << 3 << true;
}

void TestKUserAccepted::helloMustComeFromTheContact()
{
    QFETCH(QString, from);
    QFETCH(int, claimed);
    QFETCH(bool, accepted);

    ScriptedPeer bobPeer;
    QVERIFY(connectBob(bobPeer));
    mFix->network()->updateObjectFromXml(mFix->element(kCarol));
    KUserAccepted *target = contact(claimed);
    const EUserState stateBefore = target->state();
    KCnxVpn *const cnxBefore = target->connection();
    const QString keyBefore = target->address()->key();

    ScriptedPeer poser;
    if (!poser.dial(mHandOver->port(), QStringLiteral("alice-key"), 5000, from))
        QSKIP("no second loopback address to call from");
    TPeerProfile claim = bobProfile();
    claim.id = claimed;
    poser.send(ScriptedPeer::helloV3(claim));

    if (accepted) {
        QVERIFY(!poser.waitFor(258).isEmpty());
        QCOMPARE(target->state(), StateConnected);
        return;
    }
    QVERIFY(poser.waitForDisconnected());
    QCOMPARE(poser.received().size(), 0);
    QCOMPARE(target->state(), stateBefore);
    QCOMPARE(target->connection(), cnxBefore);
    QCOMPARE(target->address()->key(), keyBefore);
    // Bob's own connection is untouched.
    QVERIFY(bobPeer.isConnected());
    QCOMPARE(contact(2)->state(), StateConnected);
    // The server may know an address we do not: the contact's record is asked for.
    QVERIFY(mFix->network()->updater()->recentlyQueued().contains(KNetworkUpdate::TObjectRef(1, claimed)));
}

void TestKUserAccepted::dialOut_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QByteArray>("hello");
    QTest::addColumn<bool>("olderAnswer");
    QTest::addColumn<QString>("me");
    QTest::addColumn<QString>("tunnels");
    // Strings after the greeting: an older greeting told the contact I am version 800,
    // whose strings are Latin-1, so it writes them to me and reads mine that way.
    QTest::addColumn<bool>("latinAfter");

    const auto older = [](const QString &reach) {
        return cat({i16(257), i32(1), i32(276), latin(reach), u16(3728), latin(QStringLiteral("alice-key")), i32(1),
                    i32(0), i32(0), i32(0x12345678), i32(800), i32(1), latin(QStringLiteral("192.168.1.10"))});
    };
    const QString listed = QStringLiteral("<tunnel><id>2</id><ip>10.0.0.9</ip></tunnel>"
                                          "<tunnel><id>4</id><ip>10.0.0.1</ip></tunnel>");
    QTest::newRow("version 3") << "3.01.006" << cat({i16(257), i32(1), myVersion3Fields()}) << false << kMe << QString()
                               << false;
    QTest::newRow("older") << "2.1A" << older(QStringLiteral("203.0.113.5")) << true << kMe << QString() << true;
    // Relayed, I give my relay in the address block, or by its tunnel server's id.
    QTest::newRow("version 3, relayed") << "3.01.006"
                                        << cat({i16(257), i32(1), myVersion3Fields(QStringLiteral("10.0.0.1"))})
                                        << false << kMeRelayed << listed << false;
    QTest::newRow("older, relayed") << "2.1A" << older(QStringLiteral("Relayed4")) << true << kMeRelayed << listed
                                    << true;
    QTest::newRow("older, relay not listed") << "2.1A" << older(QStringLiteral("Relayed0")) << true << kMeRelayed
                                             << QStringLiteral("<tunnel><id>2</id><ip>10.0.0.9</ip></tunnel>") << true;
    // The server gave no version: greeted in the older layout, a contact of this version
    // answers in the version-3 layout, yet it knows me as 800 from then on.
    QTest::newRow("version unknown") << "" << older(QStringLiteral("203.0.113.5")) << false << kMe << QString() << true;
}

void TestKUserAccepted::dialOut()
{
    QFETCH(QString, version);
    QFETCH(QByteArray, hello);
    QFETCH(bool, olderAnswer);
    QFETCH(QString, me);
    QFETCH(QString, tunnels);
    QFETCH(bool, latinAfter);

    if (me != kMe) {
        mHandOver.reset();
        mFix = std::make_unique<UsersFixture>(me, QString());
        mHandOver = std::make_unique<PeerHandOver>(mFix->network(), QStringLiteral("alice-key"));
    }
    mFix->network()->tunnel()->setTunnels(mFix->element(QStringLiteral("<tunnels>%1</tunnels>").arg(tunnels)));
    ScriptedPeer peer;
    const quint16 port = peer.listen(QStringLiteral("bob-key"));
    QVERIFY(port);
    mFix->network()->setState(KNetwork::Opened);
    mFix->network()->updateObjectFromXml(mFix->element(bobXml(port, version)));
    KUserAccepted *bob = contact(2);
    QList<int> states{bob->state()};
    QObject guard;
    connect(bob, &KUserAccepted::stateChanged, &guard, [&] { states.append(bob->state()); });
    QCOMPARE(bob->state(), StateSearching);

    QVERIFY(peer.waitForIncoming());
    // Keyed with Bob's key: the bytes only read right if both ends agree.
    QCOMPARE(peer.waitFor(257).toHex(), padded(hello).toHex());
    QCOMPARE(bob->state(), StateConnecting);

    TPeerProfile answer = bobProfile();
    answer.status = 2;
    peer.send(olderAnswer ? ScriptedPeer::profileOlder(answer, bob->version()) : ScriptedPeer::profileV3(answer));
    QTRY_COMPARE(bob->state(), StateConnected);
    QCOMPARE(states, (QList<int>{StateSearching, StateConnecting, StateConnected}));
    QCOMPARE(bob->closeReason(), 0);
    QCOMPARE(bob->version(), olderAnswer ? 800 : kV3);
    QCOMPARE(bob->status(), 2);
    QCOMPARE(bob->address()->privateIp(), QStringLiteral("192.168.1.20"));
    QCOMPARE(bob->address()->key(), QStringLiteral("bob-key"));

    // Both ways the strings go in the form the contact uses with me.
    const auto text = [latinAfter](const QString &s) { return latinAfter ? latin(s) : utf16(s); };
    peer.send(cat({i16(273), text(QStringLiteral("back soon"))}));
    peer.send(cat({i16(1793), i32(41), i32(9)}));
    QCOMPARE(peer.waitFor(1794).toHex(),
             padded(cat({i16(1794), i32(42), text(QStringLiteral("Version 3")), i32(9)})).toHex());
    QCOMPARE(bob->statusText(), QStringLiteral("back soon"));
}

void TestKUserAccepted::closeReasons_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("redial");
    QTest::addColumn<bool>("dateToday");
    QTest::newRow("refused while searching") << "refuse" << 2 << true << false;
    QTest::newRow("greeting not answered") << "hang up after hello" << 3 << true << false;
    QTest::newRow("lost while connected") << "drop" << 1 << true << true;
    QTest::newRow("after goodbye") << "goodbye" << 0 << false << true;
}

void TestKUserAccepted::closeReasons()
{
    QFETCH(QString, how);
    QFETCH(int, reason);
    QFETCH(bool, redial);
    QFETCH(bool, dateToday);

    ScriptedPeer peer;
    quint16 port = peer.listen(QStringLiteral("bob-key"));
    if (how == QLatin1String("refuse")) {
        // A port that was free a moment ago and has nobody behind it.
        ScriptedPeer gone;
        port = gone.listen(QString());
    }
    mFix->network()->setState(KNetwork::Opened);
    mFix->network()->updateObjectFromXml(mFix->element(bobXml(port)));
    KUserAccepted *bob = contact(2);
    KUserAcceptedList *list = mFix->network()->users()->acceptedList();

    if (how != QLatin1String("refuse")) {
        QVERIFY(!peer.waitFor(257).isEmpty());
        if (how == QLatin1String("hang up after hello")) {
            peer.disconnectGracefully();
        } else {
            peer.send(ScriptedPeer::profileV3(bobProfile()));
            QTRY_COMPARE(bob->state(), StateConnected);
            if (how == QLatin1String("drop")) {
                peer.abort();
            } else {
                peer.send(i16(259));
                QTRY_COMPARE(bob->state(), StateDisconnecting);
                peer.disconnectGracefully();
            }
        }
    }
    QTRY_COMPARE(bob->state(), StateUnconnected);
    QCOMPARE(bob->closeReason(), reason);
    QCOMPARE(bob->connection(), nullptr);
    QCOMPARE(bob->isQueued(), redial);
    QCOMPARE(list->dialLaterList().contains(bob), redial);
    QCOMPARE(bob->lastConnection() == QDate::currentDate(), dateToday);
    // After a goodbye only the server's next address brings the contact back.
    QCOMPARE(bob->address()->isEmpty(), reason == 0);
    QCOMPARE(mFix->network()->updater()->recentlyQueued().contains(KNetworkUpdate::TObjectRef(1, 2)), reason == 1);

    if (reason == 0) {
        // Bob calls again before the server has said anything new; the server's next
        // element, the same as before, then leaves that connection alone.
        ScriptedPeer again;
        QVERIFY(again.dial(mHandOver->port(), QStringLiteral("alice-key")));
        TPeerProfile p = bobProfile();
        p.privateIp = QStringLiteral("127.0.0.1");
        again.send(ScriptedPeer::helloV3(p));
        QVERIFY(!again.waitFor(258).isEmpty());
        QCOMPARE(bob->state(), StateConnected);
        QCOMPARE(bob->address()->key(), QStringLiteral("bob-key"));
        KCnxVpn *cnx = bob->connection();
        mFix->network()->updateObjectFromXml(mFix->element(bobXml(port)));
        QCOMPARE(bob->connection(), cnx);
        QCOMPARE(bob->state(), StateConnected);
    }
}

void TestKUserAccepted::contactMessages_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("what");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("status") << cat({i16(260), i32(2)}) << "status" << QVariant(2);
    QTest::newRow("gender") << cat({i16(264), i32(1)}) << "gender" << QVariant(1);
    QTest::newRow("status text") << cat({i16(273), utf16(QStringLiteral("back soon"))}) << "statusText"
                                 << QVariant(QStringLiteral("back soon"));
    QTest::newRow("avatar version") << cat({i16(274), i32(12)}) << "avatar" << QVariant(12);
    // News that the blog changed, never a version to hold: the held one stays until a
    // request for changes brings the tickets in between.
    QTest::newRow("blog version") << cat({i16(275), i32(9)}) << "blog" << QVariant(0);
    QTest::newRow("refresh request") << i16(262) << "refresh" << QVariant(true);
    QTest::newRow("goodbye") << i16(259) << "state" << QVariant(int(StateDisconnecting));
    // Not ours, nor any service's yet: nothing changes and nothing breaks.
    QTest::newRow("share code") << cat({i16(0x300), i32(5)}) << "state" << QVariant(int(StateConnected));
    QTest::newRow("unused 261") << cat({i16(261), i32(2)}) << "status" << QVariant(1);
}

void TestKUserAccepted::contactMessages()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, what);
    QFETCH(QVariant, expected);

    ScriptedPeer peer;
    QVERIFY(connectBob(peer));
    KUserAccepted *bob = contact(2);
    QCOMPARE(bob->status(), 1);
    auto value = [&]() -> QVariant {
        if (what == QLatin1String("status"))
            return bob->status();
        if (what == QLatin1String("gender"))
            return int(bob->gender());
        if (what == QLatin1String("statusText"))
            return bob->statusText();
        if (what == QLatin1String("avatar"))
            return bob->avatarVersion();
        if (what == QLatin1String("blog"))
            return bob->blogVersion();
        if (what == QLatin1String("refresh"))
            return mFix->network()->updater()->recentlyQueued().contains(KNetworkUpdate::TObjectRef(1, 2));
        return int(bob->state());
    };
    peer.send(body);
    // A message behind it shows when the first has been handled.
    peer.send(cat({i16(1793), i32(0), i32(0)}));
    if (what != QLatin1String("state") || expected.toInt() != StateDisconnecting)
        QVERIFY(!peer.waitFor(1794).isEmpty());
    QTRY_COMPARE(value(), expected);
    if (expected.toInt() == StateDisconnecting && what == QLatin1String("state")) {
        // While Disconnecting nothing more is read.
        QTRY_VERIFY(bob->connection()->messagesAvailable() > 0);
        QCOMPARE(peer.countOf(1794), 0);
    }
}

void TestKUserAccepted::versionRequestAnswered()
{
    ScriptedPeer peer;
    QVERIFY(connectBob(peer));
    peer.send(cat({i16(1793), i32(41), i32(9)}));
    const QByteArray answer = peer.waitFor(1794);
    QCOMPARE(answer.toHex(), padded(cat({i16(1794), i32(42), utf16(QStringLiteral("Version 3")), i32(9)})).toHex());
}

void TestKUserAccepted::eightMessagesPerPass()
{
    ScriptedPeer peer;
    QVERIFY(connectBob(peer));
    KUserAccepted *bob = contact(2);
    KCnxVpn *cnx = bob->connection();
    {
        // Let 20 messages pile up unannounced, as if they had come in one burst.
        const QSignalBlocker quiet(cnx);
        for (int i = 0; i < 20; ++i)
            peer.send(cat({i16(1793), i32(i), i32(0)}));
        QTRY_COMPARE(cnx->messagesAvailable(), 20);
    }
    bob->on_mCnx_readyRead();
    QCOMPARE(cnx->messagesAvailable(), 12);
    // The rest come in later passes, with the event loop running in between.
    QCoreApplication::sendPostedEvents(bob, QEvent::MetaCall);
    QCOMPARE(cnx->messagesAvailable(), 4);
    QCoreApplication::sendPostedEvents(bob, QEvent::MetaCall);
    QCOMPARE(cnx->messagesAvailable(), 0);
    QTRY_COMPARE(peer.countOf(1794), 20);
    // Answered in order.
    int n = 0;
    for (const QByteArray &p : peer.received()) {
        if (ScriptedPeer::codeOf(p) == 1794)
            QCOMPARE(p.mid(2, 4), i32(n++ + 1));
    }
}

void TestKUserAccepted::incomingReplacesOwnDial()
{
    // My dial to Bob goes nowhere yet (a peer that never answers the greeting, and not
    // where Bob's greeting says he listens).
    ScriptedPeer silent;
    const quint16 port = silent.listen(QStringLiteral("bob-key"));
    mFix->network()->setState(KNetwork::Opened);
    mFix->network()->updateObjectFromXml(mFix->element(bobXml(port)));
    KUserAccepted *bob = contact(2);
    QVERIFY(!silent.waitFor(257).isEmpty());
    QCOMPARE(bob->state(), StateConnecting);
    KCnxVpn *mine = bob->connection();

    ScriptedPeer peer;
    QVERIFY(peer.dial(mHandOver->port(), QStringLiteral("alice-key")));
    peer.send(ScriptedPeer::helloV3(bobProfile()));
    QVERIFY(!peer.waitFor(258).isEmpty());
    QCOMPARE(bob->state(), StateConnected);
    QCOMPARE(bob->closeReason(), 0);
    QVERIFY(bob->connection() != mine);
    QVERIFY(!bob->isQueued());
    QVERIFY(silent.waitForDisconnected());
    QVERIFY(peer.isConnected());
}

void TestKUserAccepted::crossedCalls_data()
{
    QTest::addColumn<int>("myId");
    QTest::addColumn<QString>("then");
    // Bob (2) takes my call as his client does: answers it and hangs his own up.
    QTest::newRow("my id smaller: his waits, he takes mine") << 1 << "he takes mine";
    QTest::newRow("my id smaller: his waits, he drops it first") << 1 << "he drops his, then answers";
    QTest::newRow("my id smaller: mine fails, his is answered") << 1 << "mine fails";
    QTest::newRow("my id larger: his is answered at once") << 5 << "";
}

// Bob and I dial each other at once, as when both hear that we are contacts; my call
// has reached him (it went where his greeting says he listens). Both keep the call of
// the smaller id, no call is left without an answer for good, and the contact never
// shows unconnected on the way.
void TestKUserAccepted::crossedCalls()
{
    QFETCH(int, myId);
    QFETCH(QString, then);
    if (myId != 1) {
        mHandOver.reset();
        mFix = std::make_unique<UsersFixture>(
            QString(kMe).replace(QStringLiteral("<id>1</id>"), QStringLiteral("<id>%1</id>").arg(myId)), QString());
        mHandOver = std::make_unique<PeerHandOver>(mFix->network(), QStringLiteral("alice-key"));
    }
    // Bob's listening side, which my dial reaches.
    ScriptedPeer bobListens;
    const quint16 port = bobListens.listen(QStringLiteral("bob-key"));
    mFix->network()->setState(KNetwork::Opened);
    mFix->network()->updateObjectFromXml(mFix->element(bobXml(port)));
    KUserAccepted *bob = contact(2);
    QVERIFY(!bobListens.waitFor(257).isEmpty());
    QCOMPARE(bob->state(), StateConnecting);
    KCnxVpn *mine = bob->connection();
    QSignalSpy states(bob, &KUserAccepted::stateChanged);
    QSignalSpy dropped(bob, &KUserAccepted::disconnected);

    TPeerProfile profile = bobProfile();
    profile.privateIp = QStringLiteral("127.0.0.1");
    profile.port = port;
    ScriptedPeer bobCalls;
    QVERIFY(bobCalls.dial(mHandOver->port(), QStringLiteral("alice-key")));
    bobCalls.send(ScriptedPeer::helloV3(profile));
    if (myId > 2) {
        QVERIFY(!bobCalls.waitFor(258).isEmpty());
        QCOMPARE(bob->state(), StateConnected);
        QVERIFY(bob->connection() != mine);
        QVERIFY(bobListens.waitForDisconnected());
        QVERIFY(bobCalls.isConnected());
        return;
    }
    // His call waits: no answer, not hung up.
    QVERIFY(bobCalls.waitFor(258, 500).isEmpty());
    QVERIFY(bobCalls.isConnected());
    QCOMPARE(bob->state(), StateConnecting);
    QCOMPARE(bob->connection(), mine);
    if (then == QLatin1String("mine fails")) {
        bobListens.abort();
        QVERIFY(!bobCalls.waitFor(258).isEmpty());
        QCOMPARE(bob->state(), StateConnected);
        QVERIFY(bob->connection() != mine);
        QVERIFY(bobCalls.isConnected());
        QCOMPARE(dropped.count(), 0);
        return;
    }
    if (then == QLatin1String("he takes mine")) {
        bobListens.send(ScriptedPeer::profileV3(profile));
        QTRY_COMPARE(bob->state(), StateConnected);
        bobCalls.abort();
    } else {
        bobCalls.abort();
        QTest::qWait(50);
        bobListens.send(ScriptedPeer::profileV3(profile));
        QTRY_COMPARE(bob->state(), StateConnected);
    }
    QTRY_COMPARE(bob->findChildren<KCnxVpn *>(Qt::FindDirectChildrenOnly).size(), 1);
    QCOMPARE(bob->connection(), mine);
    QCOMPARE(bob->state(), StateConnected);
    QVERIFY(bobListens.isConnected());
    QCOMPARE(bobCalls.countOf(258), 0);
    // Connecting to Connected, nothing in between.
    QCOMPARE(states.count(), 1);
    QCOMPARE(dropped.count(), 0);
}

// My call was answered and stays quiet; a new call of his (his client started again)
// waits for a while in case it crossed mine, then is answered after all.
void TestKUserAccepted::laterCallAnsweredAfterTheWait()
{
    ScriptedPeer first;
    const quint16 port = first.listen(QStringLiteral("bob-key"));
    mFix->network()->setState(KNetwork::Opened);
    mFix->network()->updateObjectFromXml(mFix->element(bobXml(port)));
    KUserAccepted *bob = contact(2);
    QVERIFY(!first.waitFor(257).isEmpty());
    first.send(ScriptedPeer::profileV3(bobProfile()));
    QTRY_COMPARE(bob->state(), StateConnected);
    KCnxVpn *mine = bob->connection();

    ScriptedPeer again;
    QVERIFY(again.dial(mHandOver->port(), QStringLiteral("alice-key")));
    QElapsedTimer waited;
    waited.start();
    again.send(ScriptedPeer::helloV3(bobProfile()));
    QVERIFY(!again.waitFor(258, (KUserAccepted::CrossedCallWait + 20) * 1000).isEmpty());
    QVERIFY(waited.elapsed() >= (KUserAccepted::CrossedCallWait - 1) * 1000);
    QCOMPARE(bob->state(), StateConnected);
    QVERIFY(bob->connection() != mine);
    QVERIFY(first.waitForDisconnected());
}

void TestKUserAccepted::newAddressHangsUpAndRedials_data()
{
    QTest::addColumn<bool>("bobCalls");
    QTest::addColumn<QString>("greetingPrivate");
    QTest::newRow("my call, greeting with the server's private address") << false << "127.0.0.1";
    // A contact may know itself by another private address than the server does.
    QTest::newRow("my call, greeting with another private address") << false << "192.168.1.20";
    QTest::newRow("Bob's call, greeting with another private address") << true << "192.168.1.20";
}

void TestKUserAccepted::newAddressHangsUpAndRedials()
{
    QFETCH(bool, bobCalls);
    QFETCH(QString, greetingPrivate);

    TPeerProfile profile = bobProfile();
    profile.privateIp = greetingPrivate;
    ScriptedPeer first;
    quint16 port1 = 3728;
    if (bobCalls) {
        // Network not open yet: only Bob's call connects us.
        mFix->network()->updateObjectFromXml(mFix->element(bobXml(port1)));
        QVERIFY(first.dial(mHandOver->port(), QStringLiteral("alice-key")));
        first.send(ScriptedPeer::helloV3(profile));
        QVERIFY(!first.waitFor(258).isEmpty());
        mFix->network()->setState(KNetwork::Opened);
    } else {
        port1 = first.listen(QStringLiteral("bob-key"));
        mFix->network()->setState(KNetwork::Opened);
        mFix->network()->updateObjectFromXml(mFix->element(bobXml(port1)));
        QVERIFY(!first.waitFor(257).isEmpty());
        first.send(ScriptedPeer::profileV3(profile));
    }
    KUserAccepted *bob = contact(2);
    QTRY_COMPARE(bob->state(), StateConnected);
    QCOMPARE(bob->address()->privateIp(), greetingPrivate);
    KCnxVpn *cnx = bob->connection();

    // The same element again changes nothing: the call stays, and Bob hears of no other.
    mFix->network()->updateObjectFromXml(mFix->element(bobXml(port1)));
    QCOMPARE(bob->connection(), cnx);
    QCOMPARE(bob->state(), StateConnected);
    QVERIFY(!first.waitForDisconnected(200));
    QCOMPARE(first.incomingCount(), bobCalls ? 0 : 1);
    // Nor does another version from the server: while connected the greeting's counts.
    mFix->network()->updateObjectFromXml(mFix->element(bobXml(port1, QStringLiteral("2.1A"))));
    QCOMPARE(bob->connection(), cnx);
    QCOMPARE(bob->version(), kV3);

    // A new port from the server: hang up and dial there.
    ScriptedPeer second;
    const quint16 port2 = second.listen(QStringLiteral("bob-key"));
    mFix->network()->updateObjectFromXml(mFix->element(bobXml(port2)));
    QCOMPARE(bob->state(), StateSearching);
    QVERIFY(first.waitForDisconnected());
    QVERIFY(second.waitForIncoming());
    QVERIFY(!second.waitFor(257).isEmpty());
}

void TestKUserAccepted::routedInOrderWithFallThrough_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<QString>("taker");

    const QStringList all{"thumbnails", "traffic", "search", "cache", "share", "blog"};
    QTest::newRow("thumbnail") << 0x601 << QStringList{"thumbnails"} << "thumbnails";
    QTest::newRow("transfer") << 1025 << all.mid(0, 2) << "traffic";
    QTest::newRow("search") << 0x501 << all.mid(0, 3) << "search";
    // Both bits of the image cache set: the cache comes before the blog.
    QTest::newRow("image cache") << 0x901 << all.mid(0, 4) << "cache";
    QTest::newRow("share") << 0x300 << all.mid(0, 5) << "share";
    QTest::newRow("blog") << 2048 << all << "blog";
    // The public chat declines a private text, which then reaches the private chat.
    QTest::newRow("private text") << 514 << all + QStringList{"public", "private"} << "private";
    // The public chat takes every chat code it has no handler for.
    QTest::newRow("unknown chat code") << 0x2FF << all + QStringList{"public"} << "public";
    // Nobody's but the contact's own.
    QTest::newRow("version request") << 1793 << all << QString();
    QTest::newRow("presence") << 260 << all << QString();
    QTest::newRow("tunnel code") << int(qint16(0xF100)) << all << QString();
    // Codes of the ranges of services that decline them fall through to the next.
    QTest::newRow("search code declined") << 0x5FE << all << QString();
}

void TestKUserAccepted::routedInOrderWithFallThrough()
{
    QFETCH(int, code);
    QFETCH(QStringList, offered);
    QFETCH(QString, taker);

    mFix->network()->updateObjectFromXml(mFix->element(bobXml(3728)));
    KUserAccepted *bob = contact(2);
    KUserAcceptedList *list = mFix->network()->users()->acceptedList();
    QStringList seen;
    QString took;
    qint32 field = 0;
    struct TService
    {
        EMessageService service;
        const char *name;
        std::function<bool(int)> takes;
    };
    const QList<TService> services{
        {ServiceThumbnails, "thumbnails", [](int c) { return c >= 0x600 && c <= 0x6FF; }},
        {ServiceTraffic, "traffic", [](int c) { return c >= 0x400 && c <= 0x4FF; }},
        // This search knows none of its codes above 0x5FD.
        {ServiceSearch, "search", [](int c) { return c >= 0x500 && c <= 0x5FD; }},
        {ServiceCache, "cache", [](int c) { return (c & 0x900) == 0x900; }},
        {ServiceShare, "share", [](int c) { return c >= 0x300 && c <= 0x3FF; }},
        {ServiceBlog, "blog", [](int c) { return c >= 0x800 && c <= 0x8FF; }},
        {ServicePublicChat, "public", [](int c) { return c != 514; }},
        {ServicePrivateChat, "private", [](int) { return true; }},
    };
    for (const TService &s : services) {
        list->setMessageService(s.service, [&, s](qint16 c, KCnxMsgIn *message, KUserAccepted *from) {
            seen.append(QString::fromLatin1(s.name));
            if (c != code || from != bob || !s.takes(quint16(c)))
                return false;
            took = QString::fromLatin1(s.name);
            *message >> field;
            return true;
        });
    }

    KCnxMsgIn message(cat({i16(qint16(code)), i32(4321), i32(0)}));
    bob->dispatchMessage(&message);
    QCOMPARE(seen, offered);
    QCOMPARE(took, taker);
    // The taker reads on from just after the code.
    QCOMPARE(field, taker.isEmpty() ? 0 : 4321);
}

void TestKUserAccepted::chainedWriteEndsWithSend()
{
    ScriptedPeer peer;
    QVERIFY(connectBob(peer));
    KUserAccepted *bob = contact(2);
    // Any flag but 0 leaves the message where it is.
    (KCnxMsgOut(bob, bob->version()) << qint16(264) << qint32(7)).send(1);
    (KCnxMsgOut(bob, bob->version()) << qint16(260) << qint32(2)).send(0);
    QCOMPARE(peer.waitFor(260).toHex(), padded(cat({i16(260), i32(2)})).toHex());
    QCOMPARE(peer.countOf(264), 0);
    // A message without a contact goes nowhere and breaks nothing.
    (KCnxMsgOut() << qint16(260) << qint32(0)).send(0);
}

void TestKUserAccepted::listenerAndDialBothWays()
{
    // The client's own listening port in place of the test hand-over.
    mHandOver.reset();
    KNetworkServer listener(mFix->network());
    listener.listen(0);
    QVERIFY(listener.isListening());

    // Dialled by the client: the peer answers the greeting.
    ScriptedPeer peer;
    const quint16 peerPort = peer.listen(QStringLiteral("bob-key"));
    QVERIFY(peerPort);
    mFix->network()->setState(KNetwork::Opened);
    mFix->network()->updateObjectFromXml(mFix->element(bobXml(peerPort)));
    KUserAccepted *bob = contact(2);
    QVERIFY(!peer.waitFor(257).isEmpty());
    TPeerProfile profile = bobProfile();
    profile.privateIp = QStringLiteral("127.0.0.1");
    profile.port = peerPort;
    peer.send(ScriptedPeer::profileV3(profile));
    QTRY_COMPARE(bob->state(), StateConnected);

    // The peer drops the line, then dials the client's port itself.
    peer.abort();
    QTRY_COMPARE(bob->state(), StateUnconnected);
    QCOMPARE(bob->closeReason(), 1);
    QVERIFY(bob->isQueued());
    ScriptedPeer caller;
    QVERIFY(caller.dial(listener.serverPort(), QStringLiteral("alice-key")));
    caller.send(ScriptedPeer::helloV3(profile));
    const QByteArray answer = caller.waitFor(258);
    QCOMPARE(answer.toHex(), padded(cat({i16(258), myVersion3Fields()})).toHex());
    QCOMPARE(bob->state(), StateConnected);
    QVERIFY(!bob->isQueued());
    QVERIFY(!mFix->network()->users()->acceptedList()->dialLaterList().contains(bob));
    KCnxVpn *const taken = bob->connection();

    // What the contact is sent travels on the connection that came in.
    caller.send(cat({i16(1793), i32(41), i32(9)}));
    QCOMPARE(caller.waitFor(1794).toHex(),
             padded(cat({i16(1794), i32(42), utf16(QStringLiteral("Version 3")), i32(9)})).toHex());

    // Someone calling from another address and naming Bob gets nowhere.
    ScriptedPeer poser;
    if (!poser.dial(listener.serverPort(), QStringLiteral("alice-key"), 5000, QStringLiteral("127.0.0.2")))
        QSKIP("no second loopback address to call from");
    poser.send(ScriptedPeer::helloV3(profile));
    QVERIFY(poser.waitForDisconnected());
    QCOMPARE(poser.received().size(), 0);
    QCOMPARE(bob->connection(), taken);
    QCOMPARE(bob->state(), StateConnected);
    QVERIFY(caller.isConnected());
}

void TestKUserAccepted::shareActionOpensTheSharingPage()
{
    UrlCatcher catcher;
    mFix->network()->updateObjectFromXml(
        mFix->element(QStringLiteral("<accepteduser><id>4</id><name>Zoe</name><address/></accepteduser>")));
    KUserAccepted *zoe = contact(4);
    QVERIFY(zoe);
    QCOMPARE(zoe->actions(), (QList<qint32>{43, 44, 2, 45}));
    QVERIFY(zoe->execAction(2, nullptr));

    QCOMPARE(catcher.urls.size(), 1);
    const QUrl page = catcher.urls.first();
    QVERIFY2(page.path().endsWith(QLatin1String("/redirect.php")), qPrintable(page.toString()));
    QCOMPARE(QUrlQuery(page).queryItemValue(QStringLiteral("param_page"), QUrl::FullyDecoded),
             QStringLiteral("share_facebook!tessaloom://zoe"));
}

void TestKUserAccepted::stateChangesLogged()
{
    // What a running program shows of its contacts, for a person or a script reading it.
    QLoggingCategory::setFilterRules(QStringLiteral("tessaloom.contacts.debug=true"));
    QTest::ignoreMessage(QtDebugMsg, "contact 2 Connected (reason 0)");
    QTest::ignoreMessage(QtDebugMsg, "contact 2 Unconnected (reason 1)");
    ScriptedPeer peer;
    QVERIFY(connectBob(peer));
    peer.abort();
    QTRY_COMPARE(contact(2)->state(), StateUnconnected);
    QLoggingCategory::setFilterRules(QString());
}

namespace {
// A channel of the relay tunnel whose writes go nowhere.
class QuietChannel : public KTunnelSocket
{
public:
    QuietChannel()
        : KTunnelSocket(0x40000001, true, nullptr)
    { }
    qint64 write(const char *, qint64 size) override { return size; }
};
} // namespace

void TestKUserAccepted::relayChannelCaller_data()
{
    QTest::addColumn<qint32>("caller");
    QTest::addColumn<bool>("taken");
    QTest::newRow("the relay names bob") << 2 << true;
    QTest::newRow("the relay names another contact") << 3 << false;
    QTest::newRow("the relay names nobody") << 0 << false;
}

void TestKUserAccepted::relayChannelCaller()
{
    // A channel of the relay tunnel has no address of its own: the relay, which signed the
    // caller in, says who opened it, and a greeting naming anyone else is refused. Key,
    // relay and public address stay the server's.
    QFETCH(qint32, caller);
    QFETCH(bool, taken);
    mFix->network()->updateObjectFromXml(mFix->element(bobXml(3728)));
    KUserAccepted *bob = contact(2);
    auto *channel = new QuietChannel;
    channel->setCallerId(caller);
    QPointer<KCnxVpn> cnx = new KCnxVpn(QStringLiteral("alice-key"), channel);
    KCnxMsgIn hello(ScriptedPeer::helloV3(bobProfile()));
    qint16 code = 0;
    qint32 id = 0;
    hello >> code >> id;
    bob->setConnection(cnx, &hello);
    if (!taken) {
        QCOMPARE(bob->state(), StateUnconnected);
        QCOMPARE(bob->connection(), nullptr);
        QTRY_VERIFY(!cnx);
        return;
    }
    QCOMPARE(bob->state(), StateConnected);
    QCOMPARE(bob->connection(), cnx.data());
    QCOMPARE(bob->status(), 1);
    QCOMPARE(bob->address()->key(), QStringLiteral("bob-key"));
    QCOMPARE(bob->address()->publicIp(), QStringLiteral("203.0.113.5"));
    QCOMPARE(bob->address()->relayIp(), QString());
}

QTEST_GUILESS_MAIN(TestKUserAccepted)
#include "tst_kuseraccepted.moc"
