#include "serverlauncher.h"
#include "spin.h"
#include "testapp.h"
#include "usersfixture.h"

#include "network/kcnxvpn.h"
#include "network/knetwork.h"
#include "network/knetworkserver.h"
#include "network/knetworktunnel.h"
#include "network/ktunnelsocket.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpSocket>
#include <QTest>

#include <memory>

namespace {

// The stand-in server is a process of its own: it is given longer.
template <typename Pred> bool spin(Pred done, int ms = 10000)
{
    return TestWait::spin(done, ms);
}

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

} // namespace

// Two clients that can only reach each other through the relay of the stand-in server.
class tst_KNetworkTunnelRelay : public QObject
{
    Q_OBJECT
private:
    ServerLauncher server;
    int aliceId = 0;
    int bobId = 0;
    std::unique_ptr<UsersFixture> alice;
    std::unique_ptr<UsersFixture> bob;
    std::unique_ptr<KNetworkServer> bobListener;

    int addUser(const QString &name)
    {
        QByteArray out;
        if (server.run({QStringLiteral("adduser"), name, QStringLiteral("secret1"), name + QStringLiteral("@example.org")},
                       &out)
            != 0)
            return 0;
        static const QRegularExpression idText(QStringLiteral(" id (\\d+)"));
        return idText.match(QString::fromUtf8(out)).captured(1).toInt();
    }

private slots:
    void initTestCase()
    {
        TestApp::useProgramSettings();
        KNetworkTunnel::timeouts().retryMs = 50;
        aliceId = addUser(QStringLiteral("alice"));
        bobId = addUser(QStringLiteral("bob"));
        QVERIFY(aliceId > 0 && bobId > 0);
        QVERIFY(server.befriend(QStringLiteral("alice"), QStringLiteral("bob")));
        server.setRelay(true);
        QVERIFY(server.start());
        QVERIFY(server.relayPort() != 0);
        QSettings().setValue(QStringLiteral("Network/TunnelPort"), server.relayPort());
    }
    void init()
    {
        alice = std::make_unique<UsersFixture>(meXml(aliceId, QStringLiteral("alice"), QStringLiteral("203.0.113.5")),
                                               QString());
        alice->network()->updateObjectFromXml(
            alice->element(contactXml(bobId, QStringLiteral("bob"), QStringLiteral("198.51.100.7"))));
        bob = std::make_unique<UsersFixture>(meXml(bobId, QStringLiteral("bob"), QStringLiteral("198.51.100.7")),
                                             QString());
        bob->network()->updateObjectFromXml(
            bob->element(contactXml(aliceId, QStringLiteral("alice"), QStringLiteral("203.0.113.5"))));
        bobListener = std::make_unique<KNetworkServer>(bob->network());
        bobListener->listen(0);
        QVERIFY(bobListener->isListening());
        bob->network()->tunnel()->setServer(bobListener.get());

        // Alice dials through her tunnel; nobody else dials in these tests.
        KNetworkTunnel *aliceTunnel = alice->network()->tunnel();
        KUserAccepted::setSocketFactory([aliceTunnel](KUserAccepted *contact, bool relayed) -> KSocket * {
            if (!relayed || contact->network()->tunnel() != aliceTunnel
                || aliceTunnel->state() != KNetworkTunnel::Accepted)
                return nullptr;
            return aliceTunnel->createSocket(contact->id(), false);
        });
        alice->network()->setState(KNetwork::Opened);
        bob->network()->setState(KNetwork::Opened);
        QVERIFY(spin([this] {
            return alice->network()->tunnel()->state() == KNetworkTunnel::Accepted
                   && bob->network()->tunnel()->state() == KNetworkTunnel::Accepted;
        }));
    }
    void cleanup()
    {
        KUserAccepted::setSocketFactory(nullptr);
        alice.reset();
        bobListener.reset();
        bob.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void contactsGreetEachOtherOverAChannel()
    {
        auto *bobAtAlice = qobject_cast<KUserAccepted *>(alice->network()->users()->userById(bobId));
        auto *aliceAtBob = qobject_cast<KUserAccepted *>(bob->network()->users()->userById(aliceId));
        QVERIFY(bobAtAlice && aliceAtBob);
        bobAtAlice->connectToUser();
        QVERIFY(spin([&] { return bobAtAlice->isConnected() && aliceAtBob->isConnected(); }));
        // Alice's channel carries Bob's id; Bob's is the one the relay gave him.
        QVERIFY(alice->network()->tunnel()->channel(bobId));
        QCOMPARE(bob->network()->tunnel()->channelCount(), 1);

        // Hanging up on one side reaches the other.
        bobAtAlice->disconnectFromUser();
        QVERIFY(spin([&] { return !aliceAtBob->isConnected() && !bobAtAlice->isConnected(); }));
        QVERIFY(spin([&] { return bob->network()->tunnel()->channelCount() == 0; }));
    }

    void relayLossEndsTheContactsConnection()
    {
        auto *bobAtAlice = qobject_cast<KUserAccepted *>(alice->network()->users()->userById(bobId));
        auto *aliceAtBob = qobject_cast<KUserAccepted *>(bob->network()->users()->userById(aliceId));
        bobAtAlice->connectToUser();
        QVERIFY(spin([&] { return bobAtAlice->isConnected() && aliceAtBob->isConnected(); }));
        // Bob's tunnel goes: both ends of the channel are closed, and Bob's tunnel returns.
        bob->network()->tunnel()->connection()->abort();
        QVERIFY(spin([&] { return !aliceAtBob->isConnected() && !bobAtAlice->isConnected(); }));
        QVERIFY(spin([&] { return bob->network()->tunnel()->state() == KNetworkTunnel::Accepted; }, 20000));
        QCOMPARE(bob->network()->tunnel()->failures(), 0);
    }

    void httpCallerReachesTheMediaServer()
    {
        QTcpSocket caller;
        caller.connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), server.relayPort());
        QVERIFY(spin([&] { return caller.state() == QAbstractSocket::ConnectedState; }));
        caller.write(QStringLiteral("GET /%1/playtraffic/7 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").arg(bobId).toUtf8());
        // Handed to Bob's media server as a channel of his tunnel; it does not serve yet and
        // closes it, which lets the caller go.
        QVERIFY(spin([&] { return caller.state() == QAbstractSocket::UnconnectedState; }));
        QVERIFY(spin([this] { return bob->network()->tunnel()->channelCount() == 0; }));
    }
};

QTEST_MAIN(tst_KNetworkTunnelRelay)
#include "tst_knetworktunnelrelay.moc"
