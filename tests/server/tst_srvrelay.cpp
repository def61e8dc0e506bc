/*
 * Runs SrvRelay on loopback and plays both kinds of its callers: clients that hold a framed tunnel
 * open, and plain HTTP callers that reach a client through it. A frame is a little-endian two-byte
 * length that counts itself, then a padded body that begins with a two-byte code. Tunnel writes
 * such frames and sorts what comes back, and the tests pick bodies by code and compare them byte
 * for byte. Relay and callers share one thread, so each wait has to run the event loop. A hello
 * must be the first thing a tunnel sends, and its acceptance must be in before a channel is asked
 * for.
 */
#include "srvrelay.h"

#include "spin.h"
#include "wirebytes.h"

#include <QCoreApplication>
#include <QTcpSocket>
#include <QtEndian>
#include <QtTest>

#include <memory>

namespace {

using namespace WireBytes;
using TestWait::spin;

// Unlike a frame's length, this one leaves out its own two bytes: field("sid") is the number 3 and
// three bytes. It holds at most 65535; a larger size would wrap.
QByteArray field(const QByteArray &bytes)
{
    return u16(quint16(bytes.size())) + bytes;
}

// Spins so that the relay, living in the same thread, gets its turn while the socket connects.
bool connectOnLoopback(QTcpSocket &socket, quint16 port)
{
    socket.connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), port);
    return spin([&socket] { return socket.state() == QAbstractSocket::ConnectedState; });
}

// A client's tunnel, written byte by byte from the protocol, on loopback.
struct Tunnel
{
    QTcpSocket socket;
    // Bytes of a frame that has not fully arrived; pump takes whole frames off its front.
    QByteArray buffer;
    // Whole bodies in order of arrival, without their length, until take removes them.
    QList<QByteArray> bodies;

    // True means that the hello was sent, not that the relay took it. Tests that expect a refusal
    // use this one, the others mostly openAccepted.
    bool open(quint16 port, qint32 id, const QByteArray &sid = "sid")
    {
        if (!connectOnLoopback(socket, port))
            return false;
        send(u16(0xF000) + i32(id) + field(sid));
        return true;
    }
    // Opened and told that the relay accepts it.
    bool openAccepted(quint16 port, qint32 id) { return open(port, id) && !take(0xF008).isEmpty(); }
    void send(const QByteArray &body)
    {
        const QByteArray p = padded(body);
        // The length counts itself: a body padded to 14 bytes goes out behind the number 16.
        socket.write(u16(quint16(p.size() + 2)) + p);
    }
    bool broken = false; // a frame length below its own two bytes came
    void pump()
    {
        buffer += socket.readAll();
        while (!broken && buffer.size() >= 2) {
            const quint16 total = qFromLittleEndian<quint16>(buffer.constData());
            // A length of 0 would take nothing off the buffer and keep this loop running for ever,
            // so reading stops here for good and the test can ask for broken.
            if (total < 2) {
                broken = true;
                return;
            }
            if (buffer.size() < total)
                return;
            // For a length of 16 the body is the 14 bytes after it, and 16 bytes leave the buffer.
            // An incomplete frame stays for the next call.
            bodies.append(buffer.mid(2, total - 2));
            buffer.remove(0, total);
        }
    }
    // The next received body that starts with this code (taken from the list).
    QByteArray take(quint16 code, int ms = TestWait::ceiling())
    {
        QByteArray found;
        spin(
            [&] {
                pump();
                // The earliest match is taken and bodies with other codes stay in the list, so a
                // test may ask for codes in another order than they came. If time runs out the
                // result is empty, which is how tests with 200 ms show that something did not
                // arrive.
                for (int i = 0; i < bodies.size(); ++i) {
                    if (bodies.at(i).startsWith(u16(code))) {
                        found = bodies.takeAt(i);
                        return true;
                    }
                }
                return false;
            },
            ms);
        return found;
    }
    // Reads in each round, so frames sent just before the close are in bodies afterwards. Tests
    // also use it the other way round, with a short time, to show that a tunnel stays open.
    bool closed(int ms = TestWait::ceiling())
    {
        return spin(
            [this] {
                pump();
                return socket.state() == QAbstractSocket::UnconnectedState;
            },
            ms);
    }
};

// The id follows the two-byte code. A body too short for it, such as the empty one after a
// timeout, gives 0, which the tests treat as no channel.
qint32 idIn(const QByteArray &body)
{
    return body.size() >= 6 ? qFromLittleEndian<qint32>(body.constData() + 2) : 0;
}

} // namespace

// One channel has a different id at each end: the opener uses the user id it called, the other end
// an id chosen by the relay. A channel is asked for with 0xF100 and confirmed with 0xF002, while
// the other end hears 0xF001. Data goes in as 0xF101, comes out as 0xF102 and is confirmed to its
// writer with 0xF003. 0xF004 closes the channel in either direction and also answers a refused
// request.
class TestSrvRelay : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<SrvRelay> relay;
    quint16 port = 0;
    QList<QByteArray> ended; // sessions the hello check no longer takes

    // A tunnel that takes nothing from the relay once its few bytes of buffer are full.
    static void stopReading(Tunnel &t)
    {
        // Both limits are needed: without the second one Qt would go on reading into its own
        // memory, and the relay would never meet a full socket. A later pump or take on this
        // tunnel would empty the buffers again.
        t.socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
        t.socket.setReadBufferSize(4096);
    }

    // Alice (1) and Bob (2) accepted, Alice with a channel to Bob: Bob's id for it.
    qint32 connectPair(Tunnel &alice, Tunnel &bob)
    {
        // Both tunnels must be accepted before Alice calls, since a call to someone not connected
        // is refused. Any step that fails gives 0.
        if (!alice.open(port, 1) || !bob.open(port, 2))
            return 0;
        if (alice.take(0xF008).isEmpty() || bob.take(0xF008).isEmpty())
            return 0;
        alice.send(u16(0xF100) + i32(2) + field("127.0.0.1") + i32(3728));
        if (alice.take(0xF002) != padded(u16(0xF002) + i32(2)))
            return 0;
        return idIn(bob.take(0xF001));
    }

private slots:
    void init()
    {
        relay = std::make_unique<SrvRelay>();
        ended.clear();
        // The list is read at each check, so a test can end a session while its tunnel is open and
        // then call recheck.
        relay->setHelloCheck(
            [this](qint32 id, const QByteArray &sid) { return id != 13 && sid != "expired" && !ended.contains(sid); });
        // The sum treats both directions alike. 1 to 5 gives 6 and 1 to 1 gives 2, so the check
        // allows both, and their refusal in channelsOnlyToConnectedContacts is the relay's own
        // doing.
        relay->setChannelCheck([](qint32 from, qint32 to) { return from + to != 4; }); // 1 and 3 are strangers
        QVERIFY(relay->listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        port = relay->port();
    }
    void cleanup()
    {
        relay.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void helloIsAcceptedOrRefused_data()
    {
        QTest::addColumn<qint32>("id");
        QTest::addColumn<QByteArray>("sid");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("user with a session") << 1 << QByteArray("s") << true;
        QTest::newRow("refused by the check") << 13 << QByteArray("s") << false;
        QTest::newRow("session refused") << 1 << QByteArray("expired") << false;
        // The hello check would accept this row and the next one, so the relay has to refuse an
        // empty session and the id 0 by itself.
        QTest::newRow("empty session") << 1 << QByteArray() << false;
        QTest::newRow("no user") << 0 << QByteArray("s") << false;
    }
    void helloIsAcceptedOrRefused()
    {
        QFETCH(qint32, id);
        QFETCH(QByteArray, sid);
        QFETCH(bool, accepted);
        Tunnel t;
        QVERIFY(t.open(port, id, sid));
        if (accepted) {
            QCOMPARE(t.take(0xF008), padded(u16(0xF008)));
            // Still alive is taken quietly and the tunnel stays.
            t.send(u16(0xF007));
            QVERIFY(!t.closed(200));
        } else {
            QVERIFY(t.closed());
            // closed has read up to the end, so this also catches an acceptance sent just before
            // the close.
            QVERIFY(!t.bodies.contains(padded(u16(0xF008))));
        }
    }

    void anythingBeforeTheHelloCloses()
    {
        Tunnel t;
        QVERIFY(connectOnLoopback(t.socket, port));
        // A well-formed channel request, so that the missing hello is the one thing wrong with it.
        t.send(u16(0xF100) + i32(2) + field("127.0.0.1") + i32(1));
        QVERIFY(t.closed());
    }

    void silentCallerIsClosed()
    {
        // Set before connecting, so that it covers this caller. The wait of 3 s leaves room for a
        // slow machine.
        relay->helloTimeoutMs = 100;
        Tunnel t;
        t.socket.connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), port);
        QVERIFY(t.closed(3000));
    }

    void channelBetweenTwoClients()
    {
        Tunnel alice, bob;
        // Alice knows the channel as 2 and Bob as bobsId; the relay has to swap the ids in both
        // directions, confirmations and closes included.
        const qint32 bobsId = connectPair(alice, bob);
        QVERIFY(bobsId >= SrvRelay::firstIncomingId);

        // Alice's frame body reaches Bob as channel data, and Alice is told it was written.
        const QByteArray frame(16, 'f');
        alice.send(u16(0xF101) + i32(2) + field(frame));
        QCOMPARE(bob.take(0xF102), padded(u16(0xF102) + i32(bobsId) + field(frame)));
        QCOMPARE(alice.take(0xF003), padded(u16(0xF003) + i32(2)));
        // And back.
        bob.send(u16(0xF101) + i32(bobsId) + field("answer"));
        QCOMPARE(alice.take(0xF102), padded(u16(0xF102) + i32(2) + field("answer")));
        QCOMPARE(bob.take(0xF003), padded(u16(0xF003) + i32(bobsId)));

        // Closing is passed on to the other end.
        bob.send(u16(0xF004) + i32(bobsId) + i32(1));
        // Bob's close carried a 1, while the one the relay passes on carries 0. What Alice writes
        // after it is dropped.
        QCOMPARE(alice.take(0xF004), padded(u16(0xF004) + i32(2) + i32(0)));
        alice.send(u16(0xF101) + i32(2) + field("late"));
        QVERIFY(bob.take(0xF102, 200).isEmpty());
    }

    void calleeIsToldWhoCalls()
    {
        Tunnel alice, bob;
        QVERIFY(alice.openAccepted(port, 1));
        QVERIFY(bob.openAccepted(port, 2));
        alice.send(u16(0xF100) + i32(2) + field("127.0.0.1") + i32(3728));
        QVERIFY(!alice.take(0xF002).isEmpty());
        // The channel id, then Alice's user id: a greeting on it must be hers.
        const QByteArray opened = bob.take(0xF001);
        // The channel id is taken from the body itself, so the check rests on the user id 1 behind
        // it. An empty body fails as well.
        QCOMPARE(opened, padded(u16(0xF001) + i32(idIn(opened)) + i32(1)));
    }

    void writesThatFitNoFrameEndTheChannel_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("carried");
        QTest::newRow("largest that fits") << SrvRelay::maxChannelData << true;
        QTest::newRow("one more") << SrvRelay::maxChannelData + 1 << false;
        // 65525 bytes: the greatest frame length, 65535, less its own two bytes and the eight for
        // code, id and data length.
        QTest::newRow("largest a sender can frame") << 0xFFFF - 2 - 8 << false;
    }
    void writesThatFitNoFrameEndTheChannel()
    {
        QFETCH(int, size);
        QFETCH(bool, carried);
        Tunnel alice, bob;
        const qint32 bobsId = connectPair(alice, bob);
        QVERIFY(bobsId != 0);
        // Data that reads as relay frames of the sender's choosing if its length wraps.
        QByteArray data;
        // Each round adds a complete 16-byte close frame for channel 777, and the end is cut to
        // the wanted size.
        while (data.size() < size)
            data += u16(16) + padded(u16(0xF004) + i32(777) + i32(0));
        data.truncate(size);
        const QByteArray body = u16(0xF101) + i32(2) + field(data);
        // Written without send because padding could lift the largest row above 65535, and its
        // length would wrap before it reached the relay.
        alice.socket.write(u16(quint16(body.size() + 2)) + body);
        if (carried) {
            QCOMPARE(bob.take(0xF102), padded(u16(0xF102) + i32(bobsId) + field(data)));
            QCOMPARE(alice.take(0xF003), padded(u16(0xF003) + i32(2)));
        } else {
            QCOMPARE(bob.take(0xF004), padded(u16(0xF004) + i32(bobsId) + i32(0)));
            QCOMPARE(alice.take(0xF004), padded(u16(0xF004) + i32(2) + i32(0)));
        }
        // Bob's stream stays whole: nothing forged, and the relay still talks to him.
        bob.send(u16(0xF100) + i32(1) + field("127.0.0.1") + i32(3728));
        // Waiting for this reply also reads what came before it, so the two checks below see the
        // whole stream.
        QVERIFY(!bob.take(0xF002).isEmpty());
        QVERIFY(!bob.broken);
        QVERIFY(!bob.bodies.contains(padded(u16(0xF004) + i32(777) + i32(0))));
    }

    void writerIgnoringConfirmationsLosesTheChannel()
    {
        Tunnel alice, bob;
        const qint32 bobsId = connectPair(alice, bob);
        QVERIFY(bobsId != 0);
        // From here on Bob's tunnel is not read, and what Alice writes has to pile up somewhere.
        stopReading(bob);
        // Far more than the kernel's buffers take, written without waiting for a
        // confirmation.
        const QByteArray chunk(60000, 'x');
        const QByteArray body = padded(u16(0xF101) + i32(2) + field(chunk));
        const QByteArray frame = u16(quint16(body.size() + 2)) + body;
        qint64 most = 0;
        bool closed = false;
        // At most 1500 frames, about 90 MB. Running the event loop after each write lets the relay
        // read it and lets the test sample how much is held.
        for (int i = 0; i < 1500 && !closed; ++i) {
            alice.socket.write(frame);
            QCoreApplication::processEvents();
            most = qMax(most, relay->heldBytes());
            // Looking through Alice's bodies now and then is enough to stop soon after the close.
            // The bodies stay in the list, so a close that was already seen is not asked for again
            // below.
            if (i % 50 == 0) {
                alice.pump();
                for (const QByteArray &b : std::as_const(alice.bodies))
                    closed = closed || b == padded(u16(0xF004) + i32(2) + i32(0));
            }
        }
        QVERIFY(closed || !alice.take(0xF004, 3000).isEmpty());
        // The bytes Alice still has queued go on reaching the relay after the close, so the peak
        // is followed until they are gone.
        spin([&] {
            most = qMax(most, relay->heldBytes());
            return alice.socket.bytesToWrite() == 0;
        });
        QVERIFY2(most <= SrvRelay::maxHeldBytes + 4 * SrvRelay::readBufferBytes, QByteArray::number(most).constData());
        qInfo("relay held at most %lld bytes under the unconfirmed flood", most);
    }

    void pipelinedRequestsWaitForASlowClient()
    {
        Tunnel bob;
        QVERIFY(bob.openAccepted(port, 2));
        stopReading(bob);
        QTcpSocket caller;
        QVERIFY(connectOnLoopback(caller, port));
        QByteArray requests;
        // Whole requests are appended until about 1 MB is full, so that blocks sent one after the
        // other still read as valid requests.
        while (requests.size() < 1024 * 1024)
            requests += "GET /2/thumbnail/1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        qint64 most = 0;
        // Up to 48 MB in all. Each round waits until less than 4 MB is queued at the caller, or
        // 200 ms once the relay has stopped reading.
        for (int i = 0; i < 48; ++i) {
            caller.write(requests);
            spin(
                [&] {
                    most = qMax(most, relay->heldBytes());
                    return caller.bytesToWrite() < 4 * 1024 * 1024;
                },
                200);
        }
        // The condition is never true: this runs the loop for the full 500 ms to catch a late
        // peak.
        spin(
            [&] {
                most = qMax(most, relay->heldBytes());
                return false;
            },
            500);
        QVERIFY2(most <= SrvRelay::maxHeldBytes + 4 * SrvRelay::readBufferBytes, QByteArray::number(most).constData());
        qInfo("relay held at most %lld bytes under the pipelined flood", most);
        // The caller is held back, not cut off: the client is still there.
        QVERIFY(caller.bytesToWrite() > 0);
        QCOMPARE(bob.socket.state(), QAbstractSocket::ConnectedState);
        // Throws away the megabytes still queued, which the relay is not going to read.
        caller.abort();
    }

    void endedSessionEndsTheTunnel()
    {
        Tunnel alice, bob;
        const qint32 bobsId = connectPair(alice, bob);
        QVERIFY(bobsId != 0);
        // Bob uses the same session text, but the recheck names user 1 alone, so his tunnel stays
        // up to receive the close.
        ended << "sid";
        relay->recheck(1);
        // Alice's tunnel goes, and with it her channel; Bob is told.
        QVERIFY(alice.closed());
        QCOMPARE(bob.take(0xF004), padded(u16(0xF004) + i32(bobsId) + i32(0)));
    }

    void lostTunnelClosesItsChannels()
    {
        Tunnel alice, bob;
        const qint32 bobsId = connectPair(alice, bob);
        QVERIFY(bobsId != 0);
        // No close frame is sent; the relay has to notice the lost connection and close the
        // channel for Alice.
        alice.socket.abort();
        QCOMPARE(bob.take(0xF004), padded(u16(0xF004) + i32(bobsId) + i32(0)));
    }

    void channelsOnlyToConnectedContacts_data()
    {
        QTest::addColumn<qint32>("from");
        QTest::addColumn<qint32>("to");
        QTest::newRow("not connected") << 1 << 5;
        QTest::newRow("not a contact") << 1 << 3;
        QTest::newRow("to oneself") << 1 << 1;
    }
    void channelsOnlyToConnectedContacts()
    {
        QFETCH(qint32, from);
        QFETCH(qint32, to);
        Tunnel a, other;
        QVERIFY(a.open(port, from));
        // User 3 is connected, so in the row that calls 3 it is the channel check that refuses and
        // not an absent client.
        QVERIFY(other.open(port, 3));
        QVERIFY(!a.take(0xF008).isEmpty());
        a.send(u16(0xF100) + i32(to) + field("127.0.0.1") + i32(3728));
        // The refusal names the id that was asked for, as no channel id exists yet.
        QCOMPARE(a.take(0xF004), padded(u16(0xF004) + i32(to) + i32(0)));
        QVERIFY(other.take(0xF001, 200).isEmpty());
    }

    // Both hellos carry user id 1, and the later one wins. Its acceptance is awaited before the
    // older tunnel is checked.
    void newHelloReplacesTheOlderTunnel()
    {
        Tunnel first, second;
        QVERIFY(first.openAccepted(port, 1));
        QVERIFY(second.openAccepted(port, 1));
        QVERIFY(first.closed());
    }

    void httpCallerReachesAClient()
    {
        Tunnel bob;
        QVERIFY(bob.openAccepted(port, 2));
        QTcpSocket caller;
        QVERIFY(connectOnLoopback(caller, port));
        caller.write("GET /2/playtraffic/7?sid=x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");

        const QByteArray opened = bob.take(0xF001);
        const qint32 id = idIn(opened);
        // Channels opened by HTTP callers have negative ids, which keeps them apart from those
        // between two clients.
        QVERIFY(id < 0);
        // Each line with two leading bytes and its line end; the user id is taken off.
        const QByteArray line = "GET /playtraffic/7?sid=x HTTP/1.1";
        QCOMPARE(bob.take(0xF102),
                 padded(u16(0xF102) + i32(id) + field(u16(quint16(line.size() + 2)) + line + "\r\n")));
        // The number in front is the text plus two: 15 characters of the host line give 17, and
        // the empty line that ends the headers gives 2.
        QCOMPARE(bob.take(0xF102), padded(u16(0xF102) + i32(id) + field(u16(17) + "Host: 127.0.0.1\r\n")));
        QCOMPARE(bob.take(0xF102), padded(u16(0xF102) + i32(id) + field(u16(2) + "\r\n")));

        // The answer, with its n + 2 in front, goes to the caller as it stands.
        const QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi";
        // The answer is 40 bytes long, so the body holds 42, then 40, then the answer. Both
        // numbers are taken off before the caller gets it.
        bob.send(u16(0xF101) + i32(id) + u16(quint16(answer.size() + 2)) + field(answer));
        QCOMPARE(bob.take(0xF003), padded(u16(0xF003) + i32(id)));
        QVERIFY(spin([&] { return caller.bytesAvailable() >= answer.size(); }));
        QCOMPARE(caller.readAll(), answer);

        // The client closes: the caller is let go.
        bob.send(u16(0xF004) + i32(id) + i32(1));
        QVERIFY(spin([&] { return caller.state() == QAbstractSocket::UnconnectedState; }));
    }

    void httpCallerGoneClosesTheChannel()
    {
        Tunnel bob;
        QVERIFY(bob.openAccepted(port, 2));
        QTcpSocket caller;
        QVERIFY(connectOnLoopback(caller, port));
        // The headers are left unfinished: the first line alone is enough for the relay to open
        // the channel.
        caller.write("GET /2/ HTTP/1.1\r\n");
        const qint32 id = idIn(bob.take(0xF001));
        QVERIFY(id < 0);
        caller.abort();
        QCOMPARE(bob.take(0xF004), padded(u16(0xF004) + i32(id) + i32(0)));
    }

    void badHttpCallers_data()
    {
        QTest::addColumn<QByteArray>("request");
        // Empty where just the closed connection is checked and no status line.
        QTest::addColumn<QByteArray>("status");
        QTest::newRow("nobody there") << QByteArray("GET /9/x HTTP/1.1\r\n\r\n") << QByteArray("404");
        QTest::newRow("no user id") << QByteArray("GET /x HTTP/1.1\r\n\r\n") << QByteArray("400");
        QTest::newRow("endless line") << QByteArray(SrvRelay::maxLineBytes + 10, 'G') << QByteArray();
        // The count runs to maxHttpLines inclusive, one header line more than that number, with no
        // blank line to end them. The path names Bob, who is connected, so the count is what
        // fails.
        QByteArray many("GET /2/ HTTP/1.1\r\n");
        for (int i = 0; i <= SrvRelay::maxHttpLines; ++i)
            many += "X: y\r\n";
        QTest::newRow("too many lines") << many << QByteArray();
    }
    void badHttpCallers()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, status);
        Tunnel bob;
        QVERIFY(bob.openAccepted(port, 2));
        QTcpSocket caller;
        QVERIFY(connectOnLoopback(caller, port));
        caller.write(request);
        QByteArray got;
        // Each bad caller must be cut off, with or without a status; a connection left open fails
        // here.
        QVERIFY(spin([&] {
            got += caller.readAll();
            return caller.state() == QAbstractSocket::UnconnectedState;
        }));
        got += caller.readAll();
        if (!status.isEmpty())
            QVERIFY2(got.startsWith(QByteArray("HTTP/1.1 " + status)), got.constData());
    }
};

QTEST_MAIN(TestSrvRelay)
#include "tst_srvrelay.moc"
