/*
 * Drives a real listening server over loopback and checks how it sorts, answers, limits and drops
 * its callers. A fresh network and listener are built for each test, and the test dials the port
 * and writes two selector bytes, little-endian: 0 leads to the line-based admin service, 1 to
 * 0x1FFF to a peer connection, and 0x2000 upwards to HTTP. Client and listener mostly share one
 * thread, so the waits must run the event loop for the listener to act. The time limits are static
 * and shared by all listeners, so they are put back to their defaults before each test.
 */
#include "network/listener/kadminserver.h"
#include "network/knetwork.h"
#include "network/listener/knetworkserver.h"
#include "media/kmediaserverclient.h"
#include "testapp.h"
#include "spin.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <QDir>
#include <QElapsedTimer>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <list>
#include <memory>
#include <thread>
#include <vector>

namespace {

// A caller of the listening port on loopback.
struct TCaller
{
    // QTcpSocket can be neither copied nor moved, so a TCaller can't be either. Tests that need
    // many of them hold them in a std::list, which builds its elements in place.
    QTcpSocket socket;

    // waitForConnected returns once the system has completed the connection, which can be before
    // the listener has accepted it. A true result therefore says nothing about the listener having
    // seen this caller.
    bool connectTo(quint16 port)
    {
        socket.connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), port);
        return socket.waitForConnected(TestWait::ceiling());
    }
    void send(const QByteArray &bytes)
    {
        socket.write(bytes);
        socket.flush();
    }
    // Everything that arrives until the other side closes or `ms` pass.
    QByteArray readUntilClosed(int ms = TestWait::ceiling())
    {
        // Polls in steps of 5 ms with qWait rather than a blocking wait, because the listener
        // lives in the same thread and answers only while the event loop runs.
        QByteArray all;
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            all += socket.readAll();
            if (socket.state() == QAbstractSocket::UnconnectedState)
                break;
            QTest::qWait(5);
        }
        // When the deadline ends the loop, the last qWait may have brought bytes that the loop did
        // not read; this final read adds them.
        return all + socket.readAll();
    }
    QByteArray readFor(int ms)
    {
        QByteArray all;
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            all += socket.readAll();
            QTest::qWait(5);
        }
        return all;
    }
    // For callers whose replies don't matter: whatever arrives is thrown away, and the result
    // tells only whether the connection ended before the deadline.
    bool closedWithin(int ms)
    {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            socket.readAll();
            if (socket.state() == QAbstractSocket::UnconnectedState)
                return true;
            QTest::qWait(5);
        }
        return false;
    }
};

// The length is given explicitly because the selector consists of NUL bytes; built from the bare
// literal, the array would be empty.
const QByteArray kAdmin("\x00\x00", 2);

// CPU time used by the whole process, all threads together, not wall time. Seconds and nanoseconds
// are joined into milliseconds: 1 s and 250000000 ns give 1250. Two readings have to be subtracted
// to measure a stretch of work.
qint64 cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Depends on Linux's /proc, where this directory has one entry for each descriptor the process
// holds.
int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

} // namespace

class tst_KNetworkServer : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<KNetwork> network;
    // Built on the network and never deleted by a test. Cleanup resets the network and then clears
    // this pointer, so it must not be used after a reset until a new listener is assigned.
    KNetworkServer *server = nullptr;

private slots:
    void initTestCase() { TestApp::useProgramSettings(); }
    void init()
    {
        // The limits outlive a single listener, so a test that shortened one would otherwise pass
        // its value on to the next test. They are reset before the new listener is built.
        KNetworkServer::timeouts() = TListenerTimeouts();
        network = std::make_unique<KNetwork>();
        server = new KNetworkServer(network.get());
        // Port 0 lets the system pick a free port, so parallel runs don't collide. Tests have to
        // ask serverPort() for the actual number.
        server->listen(0);
        QVERIFY(server->isListening());
    }
    void cleanup()
    {
        network.reset();
        server = nullptr;
    }

    void listensOnIPv4WithAFreshToken()
    {
        QVERIFY(server->adminServer());
        QVERIFY(server->mediaServer());
        // A token is written from 16 digest bytes without padding, one or two hex digits for each,
        // which gives the range of 16 to 32 characters. The rows of tokenFromDigest show both ends
        // of it.
        static const QRegularExpression form(QStringLiteral("^[0-9a-f]{16,32}$"));
        QVERIFY(form.match(server->authToken()).hasMatch());

        // Another listener draws another token.
        KNetworkServer other(network.get());
        other.listen(0);
        QVERIFY(other.isListening());
        QVERIFY(other.authToken() != server->authToken());

        // Closing has to take the admin and media servers away as well, not just stop the port
        // from accepting.
        other.close();
        QVERIFY(!other.isListening());
        QVERIFY(!other.adminServer());
        QVERIFY(!other.mediaServer());
    }

    // The listener from init already holds the port, so the second one must fail. A failed listen
    // leaves nothing half built: no admin server, no media server and an empty token.
    void portInUseIsNotListening()
    {
        KNetworkServer other(network.get());
        other.listen(server->serverPort());
        QVERIFY(!other.isListening());
        QVERIFY(!other.adminServer());
        QVERIFY(!other.mediaServer());
        QVERIFY(other.authToken().isEmpty());
    }

    void tokenFromDigest_data()
    {
        QTest::addColumn<QByteArray>("digest");
        QTest::addColumn<QString>("token");
        // Bytes are written in lower-case hex without a leading zero. 0a 00 ff 10 become "a", "0",
        // "ff" and "10", the eleven zero bytes become eleven "0", and the final 01 becomes "1", so
        // the token has 18 characters instead of 32.
        QTest::newRow("leading 0A 00") << QByteArray::fromHex("0a00ff10000000000000000000000001")
                                       << QStringLiteral("a0ff10") + QString(11, QLatin1Char('0'))
                + QStringLiteral("1");
        QTest::newRow("all high") << QByteArray(16, char(0xff)) << QString(QStringLiteral("ff")).repeated(16);
        QTest::newRow("all zero") << QByteArray(16, '\0') << QString(QStringLiteral("0")).repeated(16);
    }
    void tokenFromDigest()
    {
        QFETCH(QByteArray, digest);
        QFETCH(QString, token);
        QCOMPARE(KNetworkServer::tokenFromDigest(digest), token);
    }

    void adminReplies_data()
    {
        // The number is handed to setState before the caller dials. Going by the row names, 0 is
        // closed, 1 is opening and 2 is opened; UPDATE_USER is accepted just in the last, while
        // TEST_CONNECTION is answered OK even when closed.
        QTest::addColumn<int>("state");
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QByteArray>("reply");

        // "@" stands for the listener's token.
        QTest::newRow("right token") << 0 << QByteArray("TEST_CONNECTION @\n") << QByteArray("OK");
        QTest::newRow("right token, CR LF, spaces") << 0 << QByteArray("  TEST_CONNECTION @ \r\n") << QByteArray("OK");
        QTest::newRow("other token") << 0 << QByteArray("TEST_CONNECTION 0123456789abcdef\n") << QByteArray("ERROR");
        QTest::newRow("token in upper case") << 0 << QByteArray("TEST_CONNECTION #\n") << QByteArray("ERROR");
        QTest::newRow("no argument") << 0 << QByteArray("TEST_CONNECTION\n") << QByteArray("ERROR");
        QTest::newRow("command in lower case") << 0 << QByteArray("test_connection @\n") << QByteArray("ERROR");
        QTest::newRow("unknown line") << 0 << QByteArray("HELLO\n") << QByteArray("ERROR");
        QTest::newRow("empty line") << 0 << QByteArray("\n") << QByteArray("ERROR");
        QTest::newRow("update while closed") << 0 << QByteArray("UPDATE_USER 42\n") << QByteArray("ERROR");
        QTest::newRow("update while opening") << 1 << QByteArray("UPDATE_USER -1\n") << QByteArray("ERROR");
        QTest::newRow("update one while opened") << 2 << QByteArray("UPDATE_USER 42\n") << QByteArray("OK");
        QTest::newRow("update all while opened") << 2 << QByteArray("UPDATE_USER -1\n") << QByteArray("OK");
        // The argument is not checked for being a number: the caller still gets OK.
        QTest::newRow("update non-numeric") << 2 << QByteArray("UPDATE_USER abc\n") << QByteArray("OK");
        // Replies carry no separator, so three lines come back as one run of 9 bytes: OK, ERROR,
        // OK.
        QTest::newRow("several lines") << 2 << QByteArray("TEST_CONNECTION @\nFOO\nUPDATE_USER 7\n")
                                       << QByteArray("OKERROROK");
        // END stops the processing at once. The third line would earn a second OK if it were still
        // read, so a single OK shows that it was dropped.
        QTest::newRow("lines then END") << 0 << QByteArray("TEST_CONNECTION @\nEND\nTEST_CONNECTION @\n")
                                        << QByteArray("OK");
        QTest::newRow("END alone") << 2 << QByteArray("END\n") << QByteArray();
    }
    void adminReplies()
    {
        QFETCH(int, state);
        QFETCH(QByteArray, lines);
        QFETCH(QByteArray, reply);
        network->setState(state);
        const QByteArray token = server->authToken().toLatin1();
        // The placeholders are filled in here because the token is drawn anew by each listener and
        // isn't known when the rows are built. A token holds hex digits only, so inserting it
        // can't create another placeholder.
        lines.replace('@', token);
        lines.replace('#', token.toUpper());

        TCaller caller;
        QVERIFY(caller.connectTo(server->serverPort()));
        // Selector and lines in separate writes and in one: both must work.
        caller.send(kAdmin);
        // The pause runs the event loop, so the listener can take the selector on its own before
        // the lines exist. The case where both arrive together is covered by
        // selectorAndLineInOneWrite.
        QTest::qWait(20);
        caller.send(lines);
        // END makes the listener close, so those rows read up to the close and expect an
        // unconnected socket. The other rows must find the connection still open after the reply.
        if (lines.contains("END\n")) {
            QCOMPARE(caller.readUntilClosed(), reply);
            QCOMPARE(caller.socket.state(), QAbstractSocket::UnconnectedState);
        } else {
            // Waits for the exact number of bytes without reading them, so the read that follows
            // returns the whole reply plus anything sent too much within 50 ms.
            QTRY_COMPARE_WITH_TIMEOUT(caller.socket.bytesAvailable(), qint64(reply.size()), TestWait::ceiling());
            // No line end and nothing more.
            QCOMPARE(caller.readFor(50), reply);
            QCOMPARE(caller.socket.state(), QAbstractSocket::ConnectedState);
        }
    }

    void selectorAndLineInOneWrite()
    {
        TCaller caller;
        QVERIFY(caller.connectTo(server->serverPort()));
        caller.send(QByteArray(kAdmin + "TEST_CONNECTION " + server->authToken().toLatin1() + "\nEND\n"));
        QCOMPARE(caller.readUntilClosed(), QByteArray("OK"));
    }

    void selectorChoosesThePath_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<bool>("kept");

        // The two bytes are read little-endian: 01 00 is 1, ff 1f is 0x1FFF, 00 20 is 0x2000, and
        // "GE", the start of a GET, is 0x4547. Together they probe both ends of the peer range and
        // the first value of the HTTP range.
        const QByteArray peerMin("\x01\x00", 2), peerMax("\xff\x1f", 2), http("GE"), httpMin("\x00\x20", 2);
        // Outside the opened state, 2, just the admin path is served. Peer and HTTP callers are
        // closed as soon as their selector is known.
        for (int state : {0, 1, 3}) {
            const QByteArray s = QByteArray::number(state);
            QTest::newRow(QByteArray("admin, state " + s).constData()) << state << kAdmin << true;
            QTest::newRow(QByteArray("peer 1, state " + s).constData()) << state << peerMin << false;
            QTest::newRow(QByteArray("peer 0x1FFF, state " + s).constData()) << state << peerMax << false;
            QTest::newRow(QByteArray("http, state " + s).constData()) << state << http << false;
            QTest::newRow(QByteArray("0x2000, state " + s).constData()) << state << httpMin << false;
        }
        QTest::newRow("admin, opened") << 2 << kAdmin << true;
    }
    void selectorChoosesThePath()
    {
        QFETCH(int, state);
        QFETCH(QByteArray, head);
        QFETCH(bool, kept);
        network->setState(state);

        TCaller caller;
        QVERIFY(caller.connectTo(server->serverPort()));
        caller.send(head);
        if (kept) {
            // A kept connection is proved by an answer: the argument is not the token, so the
            // admin service must reply with the 5 bytes of ERROR. Merely staying open could also
            // mean that the selector was never handled.
            caller.send("TEST_CONNECTION x\n");
            QTRY_COMPARE_WITH_TIMEOUT(caller.socket.bytesAvailable(), qint64(5), TestWait::ceiling());
            QCOMPARE(caller.socket.readAll(), QByteArray("ERROR"));
        } else {
            QVERIFY(caller.closedWithin(TestWait::ceiling()));
        }
    }

    void httpWhileOpenedGoesToTheMediaServer()
    {
        network->setState(2);
        TCaller caller;
        QVERIFY(caller.connectTo(server->serverPort()));
        caller.send("GET / HTTP/1.1\r\n\r\n");
        // The media server takes it: without this run's token it refuses and ends it.
        const QByteArray answer = caller.readUntilClosed();
        QVERIFY2(answer.startsWith("HTTP/1.1 401 Access denied\r\n"), answer.constData());
        // The header block ends with the empty line, and the body is exactly this text with
        // nothing behind it.
        QVERIFY(answer.endsWith("\r\n\r\nAccess denied"));
    }

    void silentCallersAreDropped_data()
    {
        QTest::addColumn<QByteArray>("sent");
        // Each row stops at a different stage: before the selector, in the middle of it, right
        // after it, and within an unfinished line. The first two fall under selectorMs, the last
        // two under adminIdleMs.
        QTest::newRow("nothing") << QByteArray();
        QTest::newRow("one byte") << QByteArray("\x00", 1);
        QTest::newRow("admin, no line") << kAdmin;
        QTest::newRow("admin, half a line") << QByteArray(kAdmin + "TEST_CONN");
    }
    void silentCallersAreDropped()
    {
        QFETCH(QByteArray, sent);
        KNetworkServer::timeouts().selectorMs = 100;
        KNetworkServer::timeouts().adminIdleMs = 100;
        // The listener is rebuilt after the limits are shortened, so it has run under the 100 ms
        // values from its first moment. The reset leaves the server pointer dangling until the
        // assignment below.
        network.reset();
        network = std::make_unique<KNetwork>();
        server = new KNetworkServer(network.get());
        server->listen(0);

        TCaller caller;
        QVERIFY(caller.connectTo(server->serverPort()));
        caller.send(sent);
        QVERIFY(caller.closedWithin(TestWait::ceiling()));
    }

    void overlongLineEndsTheConnection_data()
    {
        QTest::addColumn<QByteArray>("line");
        // One row never ends its line, the other ends it after 2000 characters. Both must be cut
        // off without a reply, so a line end arriving in the same write does not rescue a line
        // that is too long.
        QTest::newRow("no line end") << QByteArray(5000, 'A');
        QTest::newRow("ended, too long") << QByteArray(2000, 'A') + '\n';
    }
    void overlongLineEndsTheConnection()
    {
        QFETCH(QByteArray, line);
        TCaller caller;
        QVERIFY(caller.connectTo(server->serverPort()));
        caller.send(QByteArray(kAdmin + line));
        QCOMPARE(caller.readUntilClosed(), QByteArray());
        QCOMPARE(caller.socket.state(), QAbstractSocket::UnconnectedState);
    }

    void callerLeavingBeforeItsSelector()
    {
        {
            TCaller caller;
            QVERIFY(caller.connectTo(server->serverPort()));
            // One byte is half a selector, so the listener is left with a caller it can't sort yet
            // when the connection is aborted.
            caller.send(QByteArray("\x00", 1));
            caller.socket.abort();
        }
        // The listener goes on serving.
        TCaller caller;
        QVERIFY(caller.connectTo(server->serverPort()));
        caller.send(QByteArray(kAdmin + "X\n"));
        QTRY_COMPARE_WITH_TIMEOUT(caller.socket.bytesAvailable(), qint64(5), TestWait::ceiling());
    }

    void unprovenCallersAreCapped()
    {
        // More silent callers than the cap: the oldest make room, the newest stay.
        std::list<TCaller> callers;
        // Even callers send nothing and odd ones send just the admin selector. Neither kind has
        // proved itself, so both count towards the cap: with 16 more than MaxUnproven, 16 must be
        // refused and MaxUnproven remain. Waiting for each connection runs the event loop, which
        // lets the listener accept them in order of age.
        for (int i = 0; i < KNetworkServer::MaxUnproven + 16; ++i) {
            callers.emplace_back();
            QTcpSocket &socket = callers.back().socket;
            socket.connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), server->serverPort());
            QTRY_VERIFY_WITH_TIMEOUT(socket.state() == QAbstractSocket::ConnectedState, TestWait::ceiling());
            if (i % 2)
                callers.back().send(kAdmin);
        }
        QTRY_COMPARE_WITH_TIMEOUT(server->refusedCount(), 16, TestWait::ceiling());
        QTRY_COMPARE_WITH_TIMEOUT(server->unprovenCount(), KNetworkServer::MaxUnproven, TestWait::ceiling());
        // Counted on the callers' side, to show that the 16 refusals the listener reports really
        // ended 16 connections.
        const auto closed = [&callers] {
            int n = 0;
            for (TCaller &c : callers)
                n += c.socket.state() == QAbstractSocket::UnconnectedState ? 1 : 0;
            return n;
        };
        QTRY_COMPARE_WITH_TIMEOUT(closed(), 16, TestWait::ceiling());
        QVERIFY(callers.front().socket.state() == QAbstractSocket::UnconnectedState);
        QVERIFY(callers.back().socket.state() == QAbstractSocket::ConnectedState);
        // And a newcomer is answered.
        TCaller late;
        QVERIFY(late.connectTo(server->serverPort()));
        late.send(QByteArray(kAdmin + "TEST_CONNECTION " + server->authToken().toLatin1() + "\n"));
        QTRY_COMPARE_WITH_TIMEOUT(late.socket.bytesAvailable(), qint64(2), TestWait::ceiling());
        QCOMPARE(late.socket.readAll(), QByteArray("OK"));
    }

    void wholeRequestAnsweredAmidABurstOfIdleCallers()
    {
        // Another process dials 300 callers that send an unfinished head and wait, and one
        // in the middle that sends a whole request: that one is answered while the others
        // still wait, not after their heads time out, and no caller of the burst was
        // dropped by the port's queue to try again later (the system then sends again).
        network->setState(2);
        const quint16 port = server->serverPort();
        std::atomic<bool> done{false};
        QByteArray answer;
        qint64 answerMs = -1;
        quint32 resent = 0;
        // The callers run in a thread of their own with blocking sockets, while the main thread
        // keeps the listener's event loop turning in spin. The captured results are plain
        // variables: they are read only after join.
        std::thread flood([&] {
            std::vector<int> idle;
            int whole = -1;
            QElapsedTimer clock;
            for (int i = 0; i < 301; ++i) {
                const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in address{};
                address.sin_family = AF_INET;
                address.sin_port = htons(port);
                address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
                    ::close(fd);
                    continue;
                }
                // The idle heads lack the empty line that ends an HTTP request head, so the media
                // server has to keep waiting for the rest. Caller 150, the middle one of 301,
                // sends it complete.
                const QByteArray head = i == 150 ? "GET / HTTP/1.1\r\n\r\n" : "GET / HTTP/1.1\r\n";
                if (i == 150) {
                    whole = fd;
                    // Beyond the head time-out, so that a late answer is still measured.
                    timeval wait{4 * KMediaServerClient::headTimeoutMs() / 1000, 0};
                    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
                    clock.start();
                } else {
                    idle.push_back(fd);
                }
                ::send(fd, head.constData(), size_t(head.size()), MSG_NOSIGNAL);
            }
            char bytes[64];
            // Reading starts only after all 301 callers have been dialled, so the measured time
            // also covers the second half of the dialling. It is an upper bound for the delay of
            // the answer.
            const ssize_t got = whole >= 0 ? ::recv(whole, bytes, sizeof bytes, 0) : -1;
            if (got > 0) {
                answer = QByteArray(bytes, int(got));
                answerMs = clock.elapsed();
            }
            if (whole >= 0)
                idle.push_back(whole);
            for (int fd : idle) {
                // The system's counter of segments sent again belongs to the socket, so it has to
                // be read before the descriptor is closed.
                tcp_info info{};
                socklen_t size = sizeof info;
                if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) == 0)
                    resent += info.tcpi_total_retrans;
                ::close(fd);
            }
            done = true;
        });
        const bool finished = TestWait::spin([&] { return done.load(); }, TestWait::ceiling());
        // The join must come before the first check. A failing QVERIFY returns from the function,
        // and destroying a thread that is still joinable terminates the program.
        flood.join();
        QVERIFY(finished);
        // Without this run's token the media server refuses it: an answer all the same.
        QVERIFY2(answer.startsWith("HTTP/1.1 401"), answer.isEmpty() ? "no answer" : answer.constData());
        // Loopback loses nothing: a segment sent again is one the port's queue dropped.
        QCOMPARE(resent, 0u);
        // The idle figure is well under a second; a machine five times busier still
        // answers long before the heads time out.
        QVERIFY2(answerMs < KMediaServerClient::headTimeoutMs(), qPrintable(QString::number(answerMs)));
        qInfo("the whole request answered after %lld ms amid the burst", answerMs);
    }

    void busyAdminConnectionEnds()
    {
        // The listener from init is already running, so this relies on the limit being looked up
        // no earlier than when a caller connects.
        KNetworkServer::timeouts().adminLifetimeMs = 300;
        TCaller caller;
        QVERIFY(caller.connectTo(server->serverPort()));
        caller.send(kAdmin);
        // A line every 50 ms keeps it from being idle, not from ending.
        QDeadlineTimer deadline(TestWait::ceiling());
        while (caller.socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
            // At one line every 50 ms, about six lines fit into the 300 ms lifetime before the
            // listener ends the connection in spite of the traffic.
            caller.send("HELLO\n");
            QTest::qWait(50);
            caller.socket.readAll();
        }
        QCOMPARE(caller.socket.state(), QAbstractSocket::UnconnectedState);
    }

    void noDescriptorsLeftNoBusyLoop()
    {
        // A caller waiting to be accepted keeps the listening socket readable. Without a pause
        // after a failed accept, the event loop would wake again at once and spin; this is the
        // length of that pause.
        KNetworkServer::timeouts().acceptRetryMs = 200;
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_NOFILE, &saved), 0);
        // Callers connected while the listener is not looking, then too few descriptors
        // for all of them to be accepted.
        std::list<QTcpSocket> callers;
        for (int i = 0; i < 24; ++i) {
            callers.emplace_back();
            callers.back().connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), server->serverPort());
            // waitForConnected serves this one socket without running the event loop, so the
            // connections pile up in the system's queue and the listener does not accept them yet.
            QVERIFY(callers.back().waitForConnected(TestWait::ceiling()));
        }
        rlimit tight = saved;
        // Only the soft limit is lowered. The hard limit keeps its value, which allows the process
        // to raise the soft one again without privileges.
        tight.rlim_cur = rlim_t(openDescriptors() + 4);
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &tight), 0);
        const qint64 cpuBefore = cpuMs();
        QElapsedTimer wall;
        wall.start();
        QTest::qWait(1000);
        const qint64 cpu = cpuMs() - cpuBefore;
        const qint64 elapsed = wall.elapsed();
        // Put back before the results are checked, as a failing check leaves the function and the
        // tests after it would run short of descriptors.
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &saved), 0);
        // Over the wait of about 1000 ms, less than roughly 333 ms of CPU may be used; a spinning
        // loop would use nearly all of it.
        QVERIFY2(cpu < elapsed / 3, qPrintable(QStringLiteral("%1 ms of CPU in %2 ms").arg(cpu).arg(elapsed)));
        QVERIFY(server->refusedCount() > 0);
        qInfo("out of descriptors: %lld ms of CPU in %lld ms, %d callers left unanswered", cpu, elapsed,
              server->refusedCount());
        callers.clear();
        // With descriptors back, the listener answers again.
        TCaller late;
        QVERIFY(late.connectTo(server->serverPort()));
        late.send(QByteArray(kAdmin + "TEST_CONNECTION " + server->authToken().toLatin1() + "\n"));
        QTRY_COMPARE_WITH_TIMEOUT(late.socket.bytesAvailable(), qint64(2), TestWait::ceiling());
        QCOMPARE(late.socket.readAll(), QByteArray("OK"));
    }

    void closingDropsAdminClients()
    {
        TCaller caller;
        QVERIFY(caller.connectTo(server->serverPort()));
        caller.send(QByteArray(kAdmin + "X\n"));
        // The reply shows that the admin service has taken the connection over, so the close below
        // meets an established client and not one still waiting to be accepted.
        QTRY_COMPARE_WITH_TIMEOUT(caller.socket.bytesAvailable(), qint64(5), TestWait::ceiling());
        server->close();
        QVERIFY(!server->isListening());
        QVERIFY(caller.closedWithin(TestWait::ceiling()));
    }
};

QTEST_GUILESS_MAIN(tst_KNetworkServer)
#include "tst_knetworkserver.moc"
