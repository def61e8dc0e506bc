/*
 * Drives a network object and its relay tunnel against a server scripted on loopback, and checks
 * the tunnel's states, its frames and the channels it carries. init() starts the server, stores
 * its port in the settings and builds the fixture; opening the network then makes the tunnel
 * connect, send its hello (0xF000) and wait for the acceptance (0xF008). The scripted server lives
 * on the test's own thread, so the event loop has to turn, through spin(), waitFor() or a signal
 * spy, before it can accept or read anything. Frames it receives pile up in a list that tests
 * search by the leading two-byte code.
 */
#include "kapplinks.h"
#include "spin.h"
#include "testapp.h"
#include "usersfixture.h"
#include "wirebytes.h"

#include "core/kobject.h"
#include "media/kmediaserverclient.h"
#include "network/wire/kcnxvpn.h"
#include "network/knetwork.h"
#include "network/listener/knetworkserver.h"
#include "network/relay/knetworktunnel.h"
#include "network/knetworkupdate.h"
#include "network/relay/ktunnelsocket.h"
#include "network/ui/wopennetwork.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QtEndian>

#include <memory>

using namespace WireBytes;

namespace {

using TestWait::spin;

// The tunnel server's side, scripted: takes the tunnel's connection on loopback, records
// every frame body and sends bodies framed as the server does (no cipher).
class ScriptedRelay : public QObject
{
public:
    ScriptedRelay()
    {
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = server.nextPendingConnection()) {
                // Refused connections count too, so a test can work out the total: one accepted,
                // three refused and one more accepted make 5.
                ++connections;
                // A refusal comes after the TCP connection is made: the tunnel may see itself
                // connected for a moment and then lose the connection.
                if (refuseNext > 0) {
                    --refuseNext;
                    s->abort();
                    s->deleteLater();
                    continue;
                }
                // One connection is served at a time. The older socket goes, and with it any
                // half-received frame in the buffer, which would otherwise put the next length
                // prefix in the wrong place.
                delete socket;
                socket = s;
                buffer.clear();
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { read(s); });
            }
        });
        server.listen(QHostAddress(QStringLiteral("127.0.0.1")));
    }
    // The socket is a child of the server. Deleted here, while the server member still exists, it
    // takes itself off the parent's list and is not deleted twice.
    ~ScriptedRelay() override { delete socket; }

    void read(QTcpSocket *s)
    {
        // A late signal from a socket that has been replaced must not feed the current buffer.
        if (s != socket)
            return;
        buffer += s->readAll();
        // TCP keeps no frame borders: one read may bring half a frame or several. Whole frames are
        // cut off the front and the rest waits for the next readyRead.
        while (buffer.size() >= 2) {
            const quint16 total = qFromLittleEndian<quint16>(buffer.constData());
            if (buffer.size() < total)
                return;
            // The length counts its own two bytes. With a total of 10, the body is the 8 bytes
            // from offset 2, and 10 bytes leave the buffer.
            const QByteArray body = buffer.mid(2, total - 2);
            bodies.append(body);
            buffer.remove(0, total);
            // The hello is recorded before it is answered, so waitFor(0xF000) finds it in this
            // mode as well.
            if (acceptAtOnce && body.startsWith(u16(0xF000)))
                send(u16(0xF008));
        }
    }
    // Needs a connection that was accepted earlier, as the socket is used unchecked. Tests wait
    // for the hello or for acceptance first.
    void send(const QByteArray &body)
    {
        const QByteArray p = padded(body);
        socket->write(u16(quint16(p.size() + 2)) + p);
        socket->flush();
    }
    void drop()
    {
        // The aborted socket stays allocated and is still pointed to; the next accepted connection
        // or the destructor deletes it.
        if (socket)
            socket->abort();
    }
    bool connected() const { return socket && socket->state() == QAbstractSocket::ConnectedState; }
    // The first body that starts with this code, waiting for it.
    QByteArray waitFor(quint16 code, int ms = TestWait::ceiling())
    {
        // Each poll searches from the oldest body, so a frame that came before the call is found
        // at once, and a second one with the same code is not seen. Use countOf() or clear the
        // list for that. After a timeout the result is empty.
        QByteArray found;
        spin(
            [&] {
                for (const QByteArray &b : std::as_const(bodies)) {
                    if (b.size() >= 2 && qFromLittleEndian<quint16>(b.constData()) == code) {
                        found = b;
                        return true;
                    }
                }
                return false;
            },
            ms);
        return found;
    }
    int countOf(quint16 code) const
    {
        // A body shorter than two bytes has no code and counts as 0; the size is tested first so
        // that nothing is read past its end.
        int n = 0;
        for (const QByteArray &b : bodies)
            n += b.size() >= 2 && qFromLittleEndian<quint16>(b.constData()) == code;
        return n;
    }

    QTcpServer server;
    QTcpSocket *socket = nullptr;
    QByteArray buffer;
    // Kept across reconnections, in order of arrival.
    QList<QByteArray> bodies;
    int connections = 0;
    // How many of the coming connections are to be aborted; it counts down as they arrive.
    int refuseNext = 0;
    bool acceptAtOnce = false;
};

// The relayip element is what makes the tunnel connect; the record below is the same without it.
// The port in the record is not the tunnel's, which comes from the settings.
const QString kMeRelayed = QStringLiteral(
    "<me><id>7</id><name>Alice</name><address><relayip>127.0.0.1</relayip><publicip>203.0.113.5</publicip>"
    "<port>3728</port><key>alice-key</key></address></me>");
const QString kMeDirect = QStringLiteral("<me><id>7</id><name>Alice</name><address><publicip>203.0.113.5</publicip>"
                                         "<port>3728</port><key>alice-key</key></address></me>");

} // namespace

class tst_KNetworkTunnel : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<ScriptedRelay> relay;
    std::unique_ptr<UsersFixture> fix;

    KNetwork *network() const { return fix->network(); }
    // Asked of the network at each call, because the tunnel is gone (null) once the network has
    // closed.
    KNetworkTunnel *tunnel() const { return fix->network()->tunnel(); }

    // Signed in with a relay in my record, the network opened and the tunnel accepted.
    bool accepted()
    {
        // Set before the network opens, since the hello is answered as it arrives. It stays set,
        // so later reconnections are accepted too.
        relay->acceptAtOnce = true;
        network()->setState(KNetwork::Opened);
        return spin([this] { return tunnel()->state() == KNetworkTunnel::Accepted; });
    }

private slots:
    void initTestCase() { TestApp::useProgramSettings(); }
    void init()
    {
        // These limits are static and some tests shorten them, so they are set again before every
        // test.
        KNetworkTunnel::timeouts() = TTunnelTimeouts{2000, 30, 100000};
        KNetworkServer::timeouts() = TListenerTimeouts();
        relay = std::make_unique<ScriptedRelay>();
        QVERIFY(relay->server.isListening());
        // The server was given no port and the system chose a free one. The tunnel learns it from
        // this setting, which must therefore be written before a network opens.
        QSettings().setValue(QStringLiteral("Network/TunnelPort"), relay->server.serverPort());
        fix = std::make_unique<UsersFixture>(kMeRelayed, QString());
        KAppLinks::linkNetwork(network());
    }
    void cleanup()
    {
        // The order matters: the dialog goes first, then the network with its tunnel, and the
        // server last, so the client's end is taken down while its server is still there.
        delete WOpenNetwork::instance();
        fix.reset();
        relay.reset();
        // Sockets handed to deleteLater() are destroyed now instead of living on into the next
        // test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QSettings().clear();
    }

    void portComesFromTheSetting()
    {
        QSettings().remove(QStringLiteral("Network/TunnelPort"));
        QCOMPARE(KNetworkTunnel::portSetting(), quint16(80));
        QSettings().setValue(QStringLiteral("Network/TunnelPort"), 4080);
        QCOMPARE(KNetworkTunnel::portSetting(), quint16(4080));
        // Text that is not a number gives the same default as a missing setting.
        QSettings().setValue(QStringLiteral("Network/TunnelPort"), QStringLiteral("none"));
        QCOMPARE(KNetworkTunnel::portSetting(), quint16(80));
    }

    void tunnelListGivesIdsAndAddresses()
    {
        QDomDocument doc;
        doc.setContent(
            QStringLiteral("<tunnels><tunnel><id>4</id><ip>198.51.100.9</ip></tunnel>"
                           "<tunnel><id>2</id><ip>198.51.100.9</ip></tunnel>"
                           "<tunnel><id>3</id><ip>192.0.2.1</ip></tunnel><tunnel><ip>x</ip></tunnel></tunnels>"));
        tunnel()->setTunnels(doc.documentElement());
        // This address is listed under 4 and then 2. The answer 2 is both the later entry and the
        // lower id, so the check does not tell which of the two decides.
        QCOMPARE(tunnel()->tunnelId(QStringLiteral("198.51.100.9")), 2);
        QCOMPARE(tunnel()->tunnelId(QStringLiteral("192.0.2.1")), 3);
        // 0 means that no tunnel has this address; an unknown id likewise gives an empty address.
        QCOMPARE(tunnel()->tunnelId(QStringLiteral("203.0.113.1")), 0);
        QCOMPARE(tunnel()->tunnelAddress(3), QStringLiteral("192.0.2.1"));
        QCOMPARE(tunnel()->tunnelAddress(9), QString());
    }

    void withoutRelayNothingHappens()
    {
        // Replaces the fixture from init(), so the new network has to be linked again.
        fix = std::make_unique<UsersFixture>(kMeDirect, QString());
        KAppLinks::linkNetwork(network());
        network()->setState(KNetwork::Opened);
        // There is no event to wait for when nothing should happen, so a fixed pause gives an
        // unwanted connection time to show.
        QTest::qWait(200);
        QCOMPARE(relay->connections, 0);
        QCOMPARE(tunnel()->state(), int(KNetworkTunnel::Unconnected));
        QCOMPARE(tunnel()->failures(), 0);
    }

    void helloAcceptanceAndRefresh()
    {
        QSignalSpy states(tunnel(), &KNetworkTunnel::stateChanged);
        network()->setState(KNetwork::Opened);
        // Connected speaks of the TCP link alone. The state stays at Connecting until the server
        // answers, which this test does by hand.
        QVERIFY(spin([this] { return tunnel()->isConnected(); }));
        QCOMPARE(tunnel()->state(), int(KNetworkTunnel::Connecting));
        // Hello: my user id, then the session id as a byte field.
        QCOMPARE(relay->waitFor(0xF000), padded(cat({u16(0xF000), i32(7), u16(1), QByteArray("s")})));
        QCOMPARE(tunnel()->state(), int(KNetworkTunnel::Connecting));

        relay->send(u16(0xF008));
        QVERIFY(spin([this] { return tunnel()->state() == KNetworkTunnel::Accepted; }));
        // One change to Connecting and one to Accepted; the link coming up in between is not a
        // change of state.
        QCOMPARE(states.count(), 2);
        // Notices may have been missed while the tunnel was down: everything is refreshed.
        QVERIFY(network()->updater()->recentlyQueued().contains(KNetworkUpdate::TObjectRef(KObject::UNKNOWN, 0)));
    }

    // An id above zero names one user. Zero and below ask for everything, which is queued as
    // UNKNOWN with id 0 whatever the number was.
    void updateUserNotices_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("queuedId");
        QTest::newRow("one user") << 42 << int(KObject::USER) << 42;
        QTest::newRow("zero means all") << 0 << int(KObject::UNKNOWN) << 0;
        QTest::newRow("negative means all") << -3 << int(KObject::UNKNOWN) << 0;
    }
    void updateUserNotices()
    {
        QFETCH(int, id);
        QFETCH(int, kind);
        QFETCH(int, queuedId);
        network()->setState(KNetwork::Opened);
        // The hello shows that the server has a socket to send on. The tunnel is left unaccepted
        // on purpose: acceptance queues UNKNOWN with 0 by itself and would satisfy the last two
        // rows without any notice.
        QVERIFY(!relay->waitFor(0xF000).isEmpty());
        relay->send(cat({u16(0xF005), i32(id)}));
        const KNetworkUpdate::TObjectRef expected(kind, queuedId);
        QVERIFY(spin([&] { return network()->updater()->recentlyQueued().contains(expected); }));
    }

    void silentServerIsLeftAndRetried()
    {
        KNetworkTunnel::timeouts().helloMs = 100;
        // The retry comes much later than the hello's limit, which leaves time to see the one
        // failure and the Unconnected state before the second connection.
        KNetworkTunnel::timeouts().retryMs = 400;
        network()->setState(KNetwork::Opened);
        QVERIFY(!relay->waitFor(0xF000).isEmpty());
        QCOMPARE(relay->connections, 1);
        // No answer to the hello: the tunnel gives up, counts a loss and comes back.
        QVERIFY(spin([this] { return tunnel()->failures() == 1; }));
        QCOMPARE(tunnel()->state(), int(KNetworkTunnel::Unconnected));
        QVERIFY(spin([this] { return relay->connections == 2; }));
        // A single loss leaves the network open.
        QVERIFY(network()->isOpened());
    }

    void stillAliveWhenIdle()
    {
        KNetworkTunnel::timeouts().stillAliveMs = 50;
        QVERIFY(accepted());
        // Two of them show that the message repeats and is not sent just once.
        QVERIFY(spin([this] { return relay->countOf(0xF007) >= 2; }));
        QCOMPARE(relay->waitFor(0xF007), padded(u16(0xF007)));
        // Still alive says nothing to a tunnel that is gone.
        relay->drop();
        QVERIFY(spin([this] { return tunnel()->state() == KNetworkTunnel::Unconnected; }));
    }

    void fifthLossInARowClosesTheNetwork()
    {
        QVERIFY(accepted());
        QSignalSpy closed(network(), &KNetwork::closed);
        // Four losses (the drop and three refusals), then an acceptance: the count
        // starts again.
        relay->refuseNext = 3;
        relay->drop();
        // Connection 1 was accepted, 2 to 4 are refused and 5 is accepted, which sets the count of
        // losses back to 0.
        QVERIFY(spin([this] { return relay->connections == 5 && tunnel()->state() == KNetworkTunnel::Accepted; }));
        QCOMPARE(tunnel()->failures(), 0);
        QVERIFY(network()->isOpened());

        // Five in a row: the drop and four refusals. The sign-in dialog is there, hidden,
        // when the network closes, so that it sees the failure and signs in again.
        QVERIFY(!WOpenNetwork::instance());
        // A guarded pointer, which turns null if the dialog is deleted before the checks below.
        QPointer<WOpenNetwork> dialogAtClose;
        bool hiddenAtClose = false;
        // The lambda refers to locals. As its context object, guard is destroyed before them and
        // ends the connection, also when a failed check leaves the test early.
        QObject guard;
        connect(network(), &KNetwork::closed, &guard, [&] {
            // Taken inside the signal, because the dialog has to exist at that moment and not
            // merely some time later.
            dialogAtClose = WOpenNetwork::instance();
            hiddenAtClose = dialogAtClose && !dialogAtClose->isVisible();
        });
        // Far more refusals than are needed, so that it is the tunnel that stops and not the
        // script.
        relay->refuseNext = 100;
        relay->drop();
        QVERIFY(spin([&] { return closed.count() == 1; }));
        QVERIFY(dialogAtClose);
        QVERIFY(hiddenAtClose);
        // Five connections before, plus the four refused ones. The drop is the first loss of the
        // five and makes no connection.
        QCOMPARE(relay->connections, 9);
        QCOMPARE(network()->lastError(), int(EServerCommandError::DOES_NOT_RESPOND));
        QCOMPARE(network()->tunnel(), nullptr);
        QTest::qWait(150);
        // The count stands still after the pause: a closed network does not try again.
        QCOMPARE(relay->connections, 9);
    }

    void lossesWhileNotOpenedAreNotCounted()
    {
        relay->refuseNext = 100;
        // Started directly, with the network not opened. The loss is then neither counted nor
        // followed by a retry.
        tunnel()->start();
        // Waited for first, since Unconnected is also the state before the tunnel starts and would
        // prove nothing alone.
        QVERIFY(spin([this] { return relay->connections == 1; }));
        QVERIFY(spin([this] { return tunnel()->state() == KNetworkTunnel::Unconnected; }));
        QTest::qWait(150);
        QCOMPARE(tunnel()->failures(), 0);
        QCOMPARE(relay->connections, 1);
    }

    void channelWritesInTheirForms()
    {
        QVERIFY(accepted());
        // With true the channel is open from the start and can be written to without
        // connectToHost(). Ids above zero are peer channels here, negative ones HTTP.
        KTunnelSocket *peer = tunnel()->createSocket(12, true);
        KTunnelSocket *http = tunnel()->createSocket(-5, true);
        const QByteArray frameBody(16, 'b');
        QCOMPARE(peer->write(frameBody.constData(), frameBody.size()), qint64(16));
        QCOMPARE(http->write("hello", 5), qint64(5));
        QVERIFY(spin([this] { return relay->countOf(0xF101) == 2; }));
        QList<QByteArray> data;
        for (const QByteArray &b : std::as_const(relay->bodies))
            if (b.startsWith(u16(0xF101)))
                data << b;
        // A peer channel writes the frame body alone; an HTTP channel adds n + 2 first.
        QCOMPARE(data.at(0), padded(cat({u16(0xF101), i32(12), u16(16), frameBody})));
        QCOMPARE(data.at(1), padded(cat({u16(0xF101), i32(-5), u16(7), u16(5), QByteArray("hello")})));

        // One write in flight until the server confirms it.
        QCOMPARE(peer->bytesToWrite(), qint64(16));
        QSignalSpy written(peer, &KSocket::bytesWritten);
        relay->send(cat({u16(0xF003), i32(12)}));
        QVERIFY(written.wait(TestWait::ceiling()));
        // The count is that of the caller's own 16 bytes, without the code, id and length that
        // travelled with them.
        QCOMPARE(written.first().first().toLongLong(), qint64(16));
        QCOMPARE(peer->unacknowledged(), qint64(0));

        // The longest frame body that one tunnel message carries goes whole; a longer
        // one is refused, since the far end cannot put cut pieces together.
        const QByteArray longest(KCnxVpn::MaxBody - 16, 'c');
        QCOMPARE(peer->write(longest.constData(), longest.size()), qint64(longest.size()));
        QVERIFY(spin([this] { return relay->countOf(0xF101) == 3; }));
        // No break in this loop: two earlier data frames are in the list and the newest is wanted,
        // while waitFor() would give the oldest.
        QByteArray last;
        for (const QByteArray &b : std::as_const(relay->bodies))
            if (b.startsWith(u16(0xF101)))
                last = b;
        QCOMPARE(last, padded(cat({u16(0xF101), i32(12), u16(quint16(longest.size())), longest})));
        // The code, id and length take 2 + 4 + 2 = 8 bytes. The body above made a message of
        // MaxBody - 8 bytes before padding; 8 more bytes would make it MaxBody, and the write
        // gives -1.
        const QByteArray tooLong(longest.size() + 8, 'c');
        QCOMPARE(peer->write(tooLong.constData(), tooLong.size()), qint64(-1));
        delete peer;
        delete http;
    }

    void channelDataInTheirForms()
    {
        QVERIFY(accepted());
        KTunnelSocket *peer = tunnel()->createSocket(12, true);
        KTunnelSocket *http = tunnel()->createSocket(-5, true);
        // Eight bytes are sent and ten can be read: the length put back in front counts itself, 8
        // + 2 = 10, or 0a 00 in little-endian order.
        relay->send(cat({u16(0xF102), i32(12), u16(8), QByteArray::fromHex("0102030405060708")}));
        // The inner length, 16, is that of the request line with its CR and LF; with its own two
        // bytes the outer one is 18. The array needs its size given, as the zero byte would
        // otherwise end the string.
        relay->send(cat({u16(0xF102), i32(-5), u16(18), QByteArray("\x10\x00GET / HTTP/1.1\r\n", 18)}));
        relay->send(cat({u16(0xF102), i32(99), u16(3), QByteArray("abc")})); // no such channel
        QVERIFY(spin([&] { return peer->bytesAvailable() > 0 && http->canReadLine(); }));
        // The frame length goes back in front of the peer's body.
        QCOMPARE(peer->read(100), QByteArray::fromHex("0a000102030405060708"));
        // The CR is taken out of the line, and a further read with no line left gives an empty
        // array.
        QCOMPARE(http->readLine(), QByteArray("GET / HTTP/1.1\n"));
        QCOMPARE(http->readLine(), QByteArray());
        delete peer;
        delete http;
    }

    void openingAndClosingChannels()
    {
        QVERIFY(accepted());
        // With false the channel has yet to be opened: connectToHost() sends the request and the
        // server's 0xF002 completes it.
        auto *socket = tunnel()->createSocket(21, false);
        QSignalSpy connected(socket, &KSocket::connected);
        socket->connectToHost(QStringLiteral("127.0.0.1"), 3728);
        QCOMPARE(socket->state(), int(KSocket::Connecting));
        QCOMPARE(relay->waitFor(0xF100),
                 padded(cat({u16(0xF100), i32(21), u16(9), QByteArray("127.0.0.1"), i32(3728)})));
        relay->send(cat({u16(0xF002), i32(21)}));
        QVERIFY(connected.wait(TestWait::ceiling()));
        QCOMPARE(socket->state(), int(KSocket::Connected));

        // An opened notice for a channel that is not connecting closes it again.
        relay->send(cat({u16(0xF002), i32(21)}));
        // The tunnel's own closing message ends in 1, the server's below in 0. Sending it leaves
        // the local channel connected; it is the server's message that closes it.
        QCOMPARE(relay->waitFor(0xF004), padded(cat({u16(0xF004), i32(21), i32(1)})));
        QCOMPARE(socket->state(), int(KSocket::Connected));

        // The server closes it.
        QSignalSpy disconnected(socket, &KSocket::disconnected);
        relay->send(cat({u16(0xF004), i32(21), i32(0)}));
        QVERIFY(disconnected.wait(TestWait::ceiling()));
        QCOMPARE(socket->state(), int(KSocket::Unconnected));
        delete socket;
        // Deleting the channel takes it off the tunnel's list.
        QCOMPARE(tunnel()->channelCount(), 0);
    }

    void reusedIdAbortsTheOlderChannel()
    {
        QVERIFY(accepted());
        KTunnelSocket *first = tunnel()->createSocket(30, true);
        KTunnelSocket *second = tunnel()->createSocket(30, true);
        // Checked without turning the event loop: the older channel is aborted within the second
        // createSocket() call.
        QCOMPARE(first->state(), int(KSocket::Unconnected));
        QCOMPARE(relay->waitFor(0xF004), padded(cat({u16(0xF004), i32(30), i32(1)})));
        // The id now belongs to the second channel, so destroying the first must leave that entry
        // alone.
        delete first;
        QCOMPARE(tunnel()->channel(30), second);
        delete second;
        QCOMPARE(tunnel()->channel(30), nullptr);
    }

    void withoutTunnelChannelsFail()
    {
        KTunnelSocket *socket = tunnel()->createSocket(40, false);
        // The network was not opened, so there is no tunnel to carry the byte and the write fails
        // at once.
        QCOMPARE(socket->write("x", 1), qint64(-1));
        socket->connectToHost(QStringLiteral("127.0.0.1"), 3728);
        QCOMPARE(socket->state(), int(KSocket::Connecting));
        // Aborted from the event loop, so the caller first finishes its own call.
        QVERIFY(spin([&] { return socket->state() == KSocket::Unconnected; }));
        delete socket;
    }

    void lostTunnelEndsEveryChannel()
    {
        QVERIFY(accepted());
        // One peer and one HTTP channel, as both kinds have to end with the tunnel.
        KTunnelSocket *a = tunnel()->createSocket(1, true);
        KTunnelSocket *b = tunnel()->createSocket(-1, true);
        relay->drop();
        QVERIFY(spin([&] { return a->state() == KSocket::Unconnected && b->state() == KSocket::Unconnected; }));
        delete a;
        delete b;
    }

    void unreadChannelIsClosedNotGrown()
    {
        QVERIFY(accepted());
        KTunnelSocket *peer = tunnel()->createSocket(12, true);
        const QByteArray chunk(60000, 'x');
        // Nobody reads the channel, so the chunks add up. The division rounds down and 2 more take
        // the sum past the limit: if it were 1000000, 16 + 2 chunks would bring 1080000 bytes.
        const int needed = int(KTunnelSocket::MaxBuffered / chunk.size()) + 2;
        for (int i = 0; i < needed; ++i)
            relay->send(cat({u16(0xF102), i32(12), u16(quint16(chunk.size())), chunk}));
        QVERIFY(spin([&] { return peer->state() == KSocket::Unconnected; }));
        // The chunk that would pass the limit is not stored, so what is left to read stays within
        // it.
        QVERIFY(peer->bytesAvailable() <= KTunnelSocket::MaxBuffered);
        QCOMPARE(relay->waitFor(0xF004), padded(cat({u16(0xF004), i32(12), i32(1)})));
        delete peer;
    }

    void incomingChannelsGoToTheListener()
    {
        KNetworkServer::timeouts().peerFirstMessageMs = 100;
        // A local object, so it is destroyed before cleanup() takes the network away.
        KNetworkServer listener(network());
        listener.listen(0);
        QVERIFY(listener.isListening());
        // Set before the tunnel opens, so that the listener is in place when the first incoming
        // channel is announced.
        tunnel()->setServer(&listener);
        QVERIFY(accepted());

        // A peer channel waits for its caller's hello like a TCP connection, then goes.
        relay->send(cat({u16(0xF001), i32(0x40000001)}));
        QVERIFY(spin([this] { return tunnel()->channel(0x40000001) != nullptr; }));
        QCOMPARE(tunnel()->channel(0x40000001)->state(), int(KSocket::Connected));
        // This relay did not say who calls.
        QCOMPARE(tunnel()->channel(0x40000001)->callerId(), 0);
        // No hello is sent on the channel, so the short limit set above runs out and the channel
        // is closed.
        QVERIFY(spin([this] { return relay->countOf(0xF004) == 1; }));
        QCOMPARE(relay->waitFor(0xF004), padded(cat({u16(0xF004), i32(0x40000001), i32(1)})));
        // Ours does, after the channel id.
        relay->send(cat({u16(0xF001), i32(0x40000002), i32(9)}));
        QVERIFY(spin([this] { return tunnel()->channel(0x40000002) != nullptr; }));
        QCOMPARE(tunnel()->channel(0x40000002)->callerId(), 9);
        // Counted, because waitFor() would return the closing message of the first channel again.
        QVERIFY(spin([this] { return relay->countOf(0xF004) == 2; }));

        // An HTTP channel goes to the media server, which closes one that sends no request
        // in time.
        KMediaServerClient::headTimeoutMs() = 100;
        // Without this, waitFor() below would find the closing messages of the two peer channels.
        relay->bodies.clear();
        relay->send(cat({u16(0xF001), i32(-2)}));
        QCOMPARE(relay->waitFor(0xF004), padded(cat({u16(0xF004), i32(-2), i32(1)})));
        QVERIFY(spin([this] { return tunnel()->channelCount() == 0; }));
        // init() does not touch this static limit, so it is set here for the tests that follow.
        KMediaServerClient::headTimeoutMs() = 15000;
    }

    void goingAwayCountsNoLoss()
    {
        QVERIFY(accepted());
        KTunnelSocket *socket = tunnel()->createSocket(3, true);
        auto *cnx = new KCnxVpn(QString(), socket);
        QSignalSpy disconnected(cnx, &KCnx::disconnected);
        network()->setState(KNetwork::Closed);
        QCOMPARE(network()->tunnel(), nullptr);
        // Checked straight after the call: closing the network ends the channel's connection
        // before setState() returns, and reports it once.
        QCOMPARE(disconnected.count(), 1);
        // The channel object outlives its tunnel; a write then fails with -1.
        QCOMPARE(socket->write("x", 1), qint64(-1));
        delete cnx;
    }
};

// Runs the private slots as tests, with init() and cleanup() around each. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_KNetworkTunnel)
#include "tst_knetworktunnel.moc"
