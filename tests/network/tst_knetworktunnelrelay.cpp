#include "kapplinks.h"
#include "scriptedpeer.h"
#include "serverlauncher.h"
#include "spin.h"
#include "testapp.h"
#include "usersfixture.h"

#include "network/wire/kcnxmsgout.h"
#include "network/wire/kcnxvpn.h"
#include "network/knetwork.h"
#include "network/listener/knetworkserver.h"
#include "network/relay/knetworktunnel.h"
#include "network/relay/ktunnelsocket.h"
#include "network/ui/wopennetwork.h"
#include "users/kuseraccepted.h"
#include "users/kuseracceptedlist.h"
#include "users/kuserlist.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <memory>

namespace {

using TestWait::spin;

QString meXml(int id, const QString &name, const QString &publicIp)
{
    return QStringLiteral("<me><id>%1</id><name>%2</name><address><relayip>127.0.0.1</relayip>"
                          "<publicip>%3</publicip><port>3728</port><key>%2-key</key></address></me>")
        .arg(id)
        .arg(name, publicIp);
}

QString contactXml(int id, const QString &name, const QString &publicIp)
{
    return QStringLiteral("<accepteduser><id>%1</id><name>%2</name><version>3.01.006</version><address>"
                          "<relayip>127.0.0.1</relayip><publicip>%3</publicip><port>3728</port>"
                          "<key>%2-key</key></address></accepteduser>")
        .arg(id)
        .arg(name, publicIp);
}

// Signs in to the stand-in server as its command page is asked, and gives the session id.
QString signIn(quint16 port, const QString &name, const QString &password)
{
    const QByteArray body = "u=" + name.toUtf8() + "&p=" + password.toUtf8()
        + "&auth=t0k&port=3728&privateip=&pathmere=YES&ver=3.01.006&lg=EN&branding=";
    const QByteArray answer = RawHttp::exchange(port, RawHttp::post("opennetwork", body));
    static const QRegularExpression sid(QStringLiteral("<sid>([0-9a-f]+)</sid>"));
    return sid.match(QString::fromUtf8(answer)).captured(1);
}

} // namespace

// Two clients that can only reach each other through the relay of the stand-in server,
// each signed in to it with a session of its own.
class tst_KNetworkTunnelRelay : public QObject
{
    Q_OBJECT
private:
    ServerLauncher server;
    int aliceId = 0;
    int bobId = 0;
    int eveId = 0;
    QString aliceSid;
    QString bobSid;
    QString eveSid;
    std::unique_ptr<UsersFixture> alice;
    std::unique_ptr<UsersFixture> bob;
    std::unique_ptr<KNetworkServer> aliceListener;
    std::unique_ptr<KNetworkServer> bobListener;

    int addUser(const QString &name) { return int(server.addUserId(name, QStringLiteral("secret1"))); }
    KUserAccepted *bobAtAlice() const
    {
        return qobject_cast<KUserAccepted *>(alice->network()->users()->userById(bobId));
    }
    KUserAccepted *aliceAtBob() const
    {
        return qobject_cast<KUserAccepted *>(bob->network()->users()->userById(aliceId));
    }
    static bool accepted(UsersFixture *side)
    {
        return spin([side] { return side->network()->tunnel()->state() == KNetworkTunnel::Accepted; });
    }
    // Bob comes first: his dial to Alice, who is not there yet, is refused by the relay and
    // waits for the next tick. Then Alice comes, and her tunnel's acceptance dials Bob.
    bool bobThenAlice()
    {
        bob->network()->setState(KNetwork::Opened);
        if (!accepted(bob.get()))
            return false;
        if (!spin([this] { return aliceAtBob()->closeReason() == 2 && aliceAtBob()->isQueued(); }))
            return false;
        alice->network()->setState(KNetwork::Opened);
        return spin([this] { return bobAtAlice()->isConnected() && aliceAtBob()->isConnected(); });
    }

private slots:
    void initTestCase()
    {
        TestApp::useProgramSettings();
        KNetworkTunnel::timeouts().retryMs = 50;
        aliceId = addUser(QStringLiteral("alice"));
        bobId = addUser(QStringLiteral("bob"));
        eveId = addUser(QStringLiteral("eve"));
        QVERIFY(aliceId > 0 && bobId > 0 && eveId > 0);
        QVERIFY(server.befriend(QStringLiteral("alice"), QStringLiteral("bob")));
        QVERIFY(server.befriend(QStringLiteral("alice"), QStringLiteral("eve")));
        server.setRelay(true);
        QVERIFY(server.start());
        QVERIFY(server.relayPort() != 0);
        QSettings().setValue(QStringLiteral("Network/TunnelPort"), server.relayPort());
        aliceSid = signIn(server.port(), QStringLiteral("alice"), QStringLiteral("secret1"));
        bobSid = signIn(server.port(), QStringLiteral("bob"), QStringLiteral("secret1"));
        eveSid = signIn(server.port(), QStringLiteral("eve"), QStringLiteral("secret1"));
        QVERIFY(!aliceSid.isEmpty() && !bobSid.isEmpty() && !eveSid.isEmpty());
    }
    void init()
    {
        alice = std::make_unique<UsersFixture>(meXml(aliceId, QStringLiteral("alice"), QStringLiteral("203.0.113.5")),
                                               QString(), aliceSid);
        alice->network()->updateObjectFromXml(
            alice->element(contactXml(bobId, QStringLiteral("bob"), QStringLiteral("198.51.100.7"))));
        bob = std::make_unique<UsersFixture>(meXml(bobId, QStringLiteral("bob"), QStringLiteral("198.51.100.7")),
                                             QString(), bobSid);
        KAppLinks::linkNetwork(alice->network());
        KAppLinks::linkNetwork(bob->network());
        bob->network()->updateObjectFromXml(
            bob->element(contactXml(aliceId, QStringLiteral("alice"), QStringLiteral("203.0.113.5"))));
        aliceListener = std::make_unique<KNetworkServer>(alice->network());
        aliceListener->listen(0);
        bobListener = std::make_unique<KNetworkServer>(bob->network());
        bobListener->listen(0);
        QVERIFY(aliceListener->isListening() && bobListener->isListening());
        alice->network()->tunnel()->setServer(aliceListener.get());
        bob->network()->tunnel()->setServer(bobListener.get());
        // Reachable only through the relay, each waits in the dial queue for the network.
        QVERIFY(bobAtAlice()->isQueued() && aliceAtBob()->isQueued());
    }
    void cleanup()
    {
        delete WOpenNetwork::instance();
        // A listener is its network's child: it goes first.
        aliceListener.reset();
        alice.reset();
        bobListener.reset();
        bob.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void acceptedTunnelDialsRelayedContacts()
    {
        QVERIFY(bobThenAlice());
        // Alice's channel carries Bob's id; Bob's is the one the relay gave him.
        auto *channel = qobject_cast<KTunnelSocket *>(bobAtAlice()->connection()->socket());
        QVERIFY(channel);
        QCOMPARE(channel->channelId(), bobId);
        QCOMPARE(alice->network()->tunnel()->channel(bobId), channel);
        QCOMPARE(bob->network()->tunnel()->channelCount(), 1);
        // Alice's call took Bob's waiting redial out of his list.
        QVERIFY(!aliceAtBob()->isQueued());
        QVERIFY(bob->network()->users()->acceptedList()->dialLaterList().isEmpty());
        QCOMPARE(bobAtAlice()->closeReason(), 0);

        // Hanging up on one side reaches the other.
        bobAtAlice()->disconnectFromUser();
        QVERIFY(spin([this] { return !aliceAtBob()->isConnected() && !bobAtAlice()->isConnected(); }));
        QVERIFY(spin([this] { return bob->network()->tunnel()->channelCount() == 0; }));
    }

    void relayLossEndsTheContactsConnectionAndTheReturnRedials()
    {
        QVERIFY(bobThenAlice());
        QSignalSpy aliceLost(aliceAtBob(), &KUserAccepted::disconnected);
        QSignalSpy bobLost(bobAtAlice(), &KUserAccepted::disconnected);
        int reasonAtBob = -1;
        QObject guard;
        connect(aliceAtBob(), &KUserAccepted::disconnected, &guard, [&] { reasonAtBob = aliceAtBob()->closeReason(); });
        // Bob's tunnel goes: both ends of the channel are closed, and Bob's tunnel returns.
        bob->network()->tunnel()->connection()->abort();
        QVERIFY(spin([&] { return aliceLost.count() == 1 && bobLost.count() == 1; }));
        QCOMPARE(reasonAtBob, 1);
        QVERIFY(accepted(bob.get()));
        QCOMPARE(bob->network()->tunnel()->failures(), 0);
        // Back, Bob's tunnel dials Alice at once instead of at the next tick: this time
        // the channel is his.
        QVERIFY(spin([this] { return bobAtAlice()->isConnected() && aliceAtBob()->isConnected(); }));
        QVERIFY(bob->network()->tunnel()->channel(aliceId));
        QVERIFY(!aliceAtBob()->isQueued());
    }

    void httpCallerReachesTheMediaServer()
    {
        bob->network()->setState(KNetwork::Opened);
        QVERIFY(accepted(bob.get()));
        QTcpSocket caller;
        caller.connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), server.relayPort());
        QVERIFY(spin([&] { return caller.state() == QAbstractSocket::ConnectedState; }));
        caller.write(QStringLiteral("GET /%1/playtraffic/7 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").arg(bobId).toUtf8());
        // Handed to Bob's media server as a channel of his tunnel; without the token it is
        // refused and closed, which lets the caller go.
        QByteArray answer;
        QVERIFY(spin([&] {
            answer += caller.readAll();
            return caller.state() == QAbstractSocket::UnconnectedState;
        }));
        answer += caller.readAll();
        QVERIFY2(answer.startsWith("HTTP/1.1 401 Access denied\r\n"), answer.constData());
        QVERIFY(spin([this] { return bob->network()->tunnel()->channelCount() == 0; }));
    }

    void relayedGreetingMustNameTheCaller()
    {
        // Eve, Alice's contact too, calls Alice through the relay and greets her as Bob,
        // who is not even there.
        alice->network()->updateObjectFromXml(
            alice->element(contactXml(eveId, QStringLiteral("eve"), QStringLiteral("192.0.2.9"))));
        alice->network()->setState(KNetwork::Opened);
        QVERIFY(accepted(alice.get()));
        UsersFixture eve(meXml(eveId, QStringLiteral("eve"), QStringLiteral("192.0.2.9")), QString(), eveSid);
        eve.network()->setState(KNetwork::Opened);
        QVERIFY(accepted(&eve));
        const auto greet = [&](qint32 as) {
            KTunnelSocket *channel = eve.network()->tunnel()->createSocket(aliceId, false);
            auto cnx = std::make_unique<KCnxVpn>(QStringLiteral("alice-key"), channel);
            cnx->connectToHost(QStringLiteral("127.0.0.1"), 3728);
            if (!spin([&] { return cnx->isConnected(); }))
                return cnx;
            TPeerProfile profile;
            profile.id = as;
            profile.status = 1;
            KCnxMsgOut hello;
            for (char c : ScriptedPeer::helloV3(profile))
                hello.appendByte(uchar(c));
            cnx->send(&hello, 0);
            return cnx;
        };
        auto posing = greet(bobId);
        QVERIFY(posing->isConnected());
        // Alice hangs up on the impostor; Bob stays unconnected and gets nothing.
        QVERIFY(spin([&] { return posing->state() == KSocket::Unconnected; }));
        QVERIFY(!bobAtAlice()->isConnected());
        QVERIFY(bobAtAlice()->connection() == nullptr
                || !qobject_cast<KTunnelSocket *>(bobAtAlice()->connection()->socket())
                || qobject_cast<KTunnelSocket *>(bobAtAlice()->connection()->socket())->channelId() == bobId);
        QCOMPARE(posing->messagesAvailable(), 0);

        // The same channel greeting as Eve herself is taken.
        auto honest = greet(eveId);
        auto *eveAtAlice = qobject_cast<KUserAccepted *>(alice->network()->users()->userById(eveId));
        QVERIFY(eveAtAlice);
        QVERIFY(spin([&] { return eveAtAlice->isConnected(); }));
        QVERIFY(spin([&] { return honest->messagesAvailable() > 0; }));
        QVERIFY(!bobAtAlice()->isConnected());
        honest.reset();
    }

    void staleSessionIsRefusedUntilTheNetworkGivesUp()
    {
        // Alice's id with a session the server never gave (or has ended).
        aliceListener.reset();
        alice = std::make_unique<UsersFixture>(meXml(aliceId, QStringLiteral("alice"), QStringLiteral("203.0.113.5")),
                                               QString(), QStringLiteral("0123456789abcdef0123456789abcdef"));
        KAppLinks::linkNetwork(alice->network());
        QSignalSpy closed(alice->network(), &KNetwork::closed);
        QSignalSpy states(alice->network()->tunnel(), &KNetworkTunnel::stateChanged);
        bool everAccepted = false;
        QObject guard;
        connect(alice->network()->tunnel(), &KNetworkTunnel::stateChanged, &guard, [&] {
            everAccepted = everAccepted || alice->network()->tunnel()->state() == KNetworkTunnel::Accepted;
        });
        alice->network()->setState(KNetwork::Opened);
        QVERIFY(spin([&] { return closed.count() == 1; }));
        QVERIFY(!everAccepted);
        QVERIFY(states.count() >= 2 * KNetworkTunnel::MaxFailures);
        QCOMPARE(alice->network()->lastError(), int(EServerCommandError::DOES_NOT_RESPOND));
        // The hidden sign-in dialog is left to sign in again.
        QVERIFY(WOpenNetwork::instance());
        QVERIFY(!WOpenNetwork::instance()->isVisible());
    }
};

QTEST_MAIN(tst_KNetworkTunnelRelay)
#include "tst_knetworktunnelrelay.moc"
