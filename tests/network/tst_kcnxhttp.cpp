/*
 * Checks how KCnxHttp turns incoming bytes into request heads and a key map, and how it writes
 * answers, over an in-memory socket instead of a network. A test feeds bytes to ByteSocket, which
 * emits readyRead; completed heads then show up as readyHeader signals and in pending(). The other
 * way, sent data lands in the socket's written buffer, and confirm() plays the network taking it
 * so that the next piece can go. The key map outlives a single request and mixes query items,
 * header lines and cookies, so many rows settle which of them wins.
 */
#include "spin.h"
#include "network/listener/kcnxhttp.h"
#include "network/wire/ksocket.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

namespace {

// A connected byte stream that the test feeds; what is written is kept. It takes at most
// maxWrite bytes a write and holds them "in flight" until the test confirms them.
class ByteSocket : public KSocket
{
    Q_OBJECT
public:
    // Connected from the start, because connectToHost() does nothing here and KCnxHttp has to find
    // a socket it can use at once.
    explicit ByteSocket(const QString &peer)
        : mPeer(peer)
    {
        setState(Connected);
    }
    using KSocket::read;

    // Appends first and signals second, so a slot that reads during readyRead already finds the
    // new bytes.
    void feed(const QByteArray &bytes)
    {
        mIn += bytes;
        emit readyRead();
    }
    void confirm()
    {
        const qint64 n = mInFlight;
        // Cleared before the signal: a slot on bytesWritten may call write() again at once, and
        // clearing afterwards would wipe out the count of those new bytes.
        mInFlight = 0;
        emit bytesWritten(n);
    }

    void connectToHost(const QString &, quint16) override { }
    void disconnectFromHost() override { setState(Unconnected); }
    // Counted apart from disconnectFromHost(), so a test can tell a connection that was cut off
    // from one that was closed normally.
    void abort() override
    {
        ++aborts;
        setState(Unconnected);
    }
    QString peerAddress() const override { return mPeer; }
    qint64 bytesAvailable() const override { return mIn.size(); }
    qint64 bytesToWrite() const override { return mInFlight; }
    bool canReadLine() const override { return mIn.contains('\n'); }
    QByteArray readLine() override
    {
        // Without a newline, indexOf() gives -1, so left(0) returns an empty line and nothing is
        // removed; a partial line stays buffered for the next feed().
        const qsizetype end = mIn.indexOf('\n');
        const QByteArray line = mIn.left(end + 1);
        mIn.remove(0, end + 1);
        return line;
    }
    qint64 read(char *data, qint64 maxSize) override
    {
        // Hands over what is there and no more, so the result may be less than maxSize, or 0 when
        // the buffer is empty.
        const qint64 n = qMin<qint64>(maxSize, mIn.size());
        memcpy(data, mIn.constData(), size_t(n));
        mIn.remove(0, n);
        return n;
    }
    qint64 write(const char *data, qint64 size) override
    {
        // A short write: the return value can be less than size, and the caller has to keep the
        // rest. With maxWrite 10, a 97-byte answer goes out in at least ten writes.
        const qint64 n = qMin(size, maxWrite);
        written.append(data, n);
        mInFlight += n;
        return n;
    }

    QByteArray written;
    // High enough to take any answer in these tests in one write; a test lowers it to force short
    // writes.
    qint64 maxWrite = 1 << 30;
    int aborts = 0;

private:
    QString mPeer;
    QByteArray mIn;
    qint64 mInFlight = 0;
};

using Fields = QMap<QString, QString>;

// Shorthand for the three keys the request line fills, so that the expected maps below stay
// readable.
const QString M = KCnxHttp::methodKey();
const QString V = KCnxHttp::versionKey();
const QString U = KCnxHttp::urlKey();

} // namespace

// Qt Test runs a slot once for each row of the _data function of the same name. Each row builds
// its own socket and KCnxHttp, so no keys carry over from one row to the next.
class tst_KCnxHttp : public QObject
{
    Q_OBJECT
private slots:
    void requestsIntoTheKeyMap_data()
    {
        // The heads column is the number of readyHeader signals and of queued heads. The expected
        // column is the whole key map, so a key too many fails as surely as a missing one.
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("heads");
        QTest::addColumn<Fields>("expected");

        QTest::newRow("request, query and host")
            << QByteArray("GET /playtraffic/7?sid=x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n") << 1
            << Fields{{M, "GET"}, {V, "HTTP/1.1"}, {U, "/playtraffic/7"}, {"sid", "x"}, {"Host", "127.0.0.1"}};
        QTest::newRow("cookies add what is not there yet; a query item wins")
            << QByteArray("GET /a?sid=q HTTP/1.1\r\nCookie: sid=abc; lang=fr\r\n\r\n") << 1
            << Fields{{M, "GET"}, {V, "HTTP/1.1"}, {U, "/a"}, {"sid", "q"}, {"lang", "fr"}};
        // Only a and b survive: the blanks around 2 are trimmed, c has no value, =4 has no name
        // and d has no equals sign.
        QTest::newRow("cookie header name in any case, pairs without space")
            << QByteArray("GET /a HTTP/1.1\r\ncOOkie: a=1;b= 2 ;c=;=4;d\r\n\r\n") << 1
            << Fields{{M, "GET"}, {V, "HTTP/1.1"}, {U, "/a"}, {"a", "1"}, {"b", "2"}};
        // The line without a colon is skipped and does not spoil the request around it.
        QTest::newRow("empty header value stores nothing; case of names kept")
            << QByteArray("GET / HTTP/1.1\r\nX-Empty:   \r\nUser-Agent:  player 1.0  \r\nno colon here\r\n\r\n") << 1
            << Fields{{M, "GET"}, {V, "HTTP/1.1"}, {U, "/"}, {"User-Agent", "player 1.0"}};
        // Header lines work the other way round from cookies, which never replace a key that is
        // already there.
        QTest::newRow("a later header replaces an earlier one")
            << QByteArray("GET / HTTP/1.1\r\nRange: bytes=0-\r\nRange: bytes=5-\r\n\r\n") << 1
            << Fields{{M, "GET"}, {V, "HTTP/1.1"}, {U, "/"}, {"Range", "bytes=5-"}};
        // The query is split before it is decoded, so %26 ends up inside the value x&y instead of
        // starting a new item. Bare newlines end lines too, and an empty query value is stored,
        // unlike an empty header value.
        QTest::newRow("decoded path and query")
            << QByteArray("GET /a%20b/c?name=x%26y&empty= HTTP/1.1\n\n") << 1
            << Fields{{M, "GET"}, {V, "HTTP/1.1"}, {U, "/a b/c"}, {"name", "x&y"}, {"empty", ""}};
        // sid and Host come from the first request and are still there after the second, while the
        // method and path are replaced.
        QTest::newRow("a second request keeps what the first set")
            << QByteArray("GET /one?sid=x HTTP/1.1\r\nHost: localhost:3728\r\n\r\n"
                          "HEAD /two HTTP/1.1\r\nRange: bytes=1-\r\n\r\n")
            << 2 << Fields{{M, "HEAD"},          {V, "HTTP/1.1"}, {U, "/two"}, {"sid", "x"}, {"Host", "localhost:3728"},
                           {"Range", "bytes=1-"}};
        // Players do not always encode what they send; such a request is still answered.
        QTest::newRow("characters left unencoded")
            << QByteArray("GET /a{b}|c^d?x=%zz&y=<1> HTTP/1.1\r\n\r\n") << 1
            << Fields{{M, "GET"}, {V, "HTTP/1.1"}, {U, "/a{b}|c^d"}, {"x", "%zz"}, {"y", "<1>"}};
        // The method and version are already stored when the target is refused, so they stay in
        // the map, but there is no path and no head.
        QTest::newRow("a target that is no address")
            << QByteArray("GET : HTTP/1.1\r\n\r\n") << 0 << Fields{{M, "GET"}, {V, "HTTP/1.1"}};
        // Another version makes a head all the same, so that the caller can be told.
        QTest::newRow("HTTP/1.0 makes a head") << QByteArray("GET /x HTTP/1.0\r\nHost: a\r\n\r\n") << 1
                                               << Fields{{M, "GET"}, {V, "HTTP/1.0"}, {U, "/x"}, {"Host", "a"}};
        // Once the request line is refused, the lines after it are not taken as headers either:
        // Host is missing from the map.
        QTest::newRow("no version") << QByteArray("GET /x HTTP/one\r\nHost: a\r\n\r\n") << 0 << Fields{};
        QTest::newRow("not a request line") << QByteArray("hello\r\n\r\n\x01\x02\r\n") << 0 << Fields{};
        // What the request line said cannot be replaced by a header, a query item or a cookie.
        QTest::newRow("headers named like the fixed keys")
            << QByteArray("GET /real HTTP/1.1\r\n${FULLPRODUCTNAME}_method: DELETE\r\n"
                          "${FULLPRODUCTNAME}_url: /etc/passwd\r\n${FULLPRODUCTNAME}_version: HTTP/9\r\n"
                          "Cookie: ${FULLPRODUCTNAME}_url=/x\r\n\r\n")
            << 1 << Fields{{M, "GET"}, {V, "HTTP/1.1"}, {U, "/real"}};
        // The names are percent-encoded and match the fixed keys only once decoded, so the
        // comparison has to come after decoding. The ordinary item a=1 in the same query still
        // gets through.
        QTest::newRow("query items named like the fixed keys")
            << QByteArray(
                   "GET /real?%24%7BFULLPRODUCTNAME%7D_url=/x&%24%7BFULLPRODUCTNAME%7D_method=PUT&a=1 HTTP/1.1\r\n\r\n")
            << 1 << Fields{{M, "GET"}, {V, "HTTP/1.1"}, {U, "/real"}, {"a", "1"}};
    }
    void requestsIntoTheKeyMap()
    {
        QFETCH(QByteArray, input);
        QFETCH(int, heads);
        QFETCH(Fields, expected);
        auto *socket = new ByteSocket(QStringLiteral("127.0.0.1"));
        KCnxHttp http(socket);
        QSignalSpy ready(&http, &KCnxHttp::readyHeader);
        // Byte by byte, so that no line is seen before it is complete.
        for (char c : input)
            socket->feed(QByteArray(1, c));
        // Read without running the event loop, so the heads have to be announced while feed() is
        // still running.
        QCOMPARE(ready.count(), heads);
        QCOMPARE(http.pending().size(), heads);
        QCOMPARE(http.header(), expected);
        if (heads > 0)
            QCOMPARE(http.pending().last().path, expected.value(U));
    }

    void hostileInputIsBounded_data()
    {
        QTest::addColumn<QByteArray>("input");
        // There is no newline, so canReadLine() stays false; the limit has to be applied to the
        // buffered bytes, and reaching it exactly is enough.
        QTest::newRow("endless line") << QByteArray(KCnxHttp::MaxLineLength, 'a');
        // Here the line is complete when it arrives, so the length has to be checked on this path
        // as well.
        QTest::newRow("long line with an end")
            << QByteArray(QByteArray("GET /") + QByteArray(20000, 'a') + " HTTP/1.1\r\n");
        QByteArray many("GET / HTTP/1.1\r\n");
        // The <= makes one line more than the limit, and no blank line follows, so the cut has to
        // come before the head is finished.
        for (int i = 0; i <= KCnxHttp::MaxHeaderLines; ++i)
            many += "X-" + QByteArray::number(i) + ": v\r\n";
        QTest::newRow("too many header lines") << many;
        QByteArray pipelined;
        // One request more than may wait; nothing calls nextRequest(), so none of them leaves the
        // queue.
        for (int i = 0; i <= KCnxHttp::MaxPending; ++i)
            pipelined += "GET / HTTP/1.1\r\n\r\n";
        QTest::newRow("too many requests waiting") << pipelined;
        QByteArray keys;
        // Twelve requests with 100 new names each, k0 to k1199, make 1200 keys. No single request
        // is large; the map grows because it is kept between requests.
        for (int r = 0; r < 12; ++r) {
            keys += "GET /?";
            for (int i = 0; i < 100; ++i)
                keys += "k" + QByteArray::number(r * 100 + i) + "=1&";
            keys += " HTTP/1.1\r\n\r\n";
            keys += "X: y\r\n"; // not a request line, ignored
        }
        QTest::newRow("too many keys over a kept-alive connection") << keys;
    }
    void hostileInputIsBounded()
    {
        QFETCH(QByteArray, input);
        auto *socket = new ByteSocket(QStringLiteral("127.0.0.1"));
        KCnxHttp http(socket);
        socket->feed(input);
        // Waits for the abort, so it may come from the event loop instead of from within feed().
        QTRY_COMPARE(socket->aborts, 1);
        QVERIFY(http.pending().size() <= KCnxHttp::MaxPending);
        // The 3 leaves room for the method, version and path, which come on top of the MaxKeys
        // limit.
        QVERIFY(http.header().size() <= KCnxHttp::MaxKeys + 3);
    }

    // Whether the Host lines name us; who may be served is the media server's one rule.
    void loopbackHost_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("named");
        QTest::newRow("our host and port") << QByteArray("GET / HTTP/1.1\r\nHost: 127.0.0.1:3728\r\n\r\n") << true;
        // The host name is compared without regard to case.
        QTest::newRow("by name") << QByteArray("GET / HTTP/1.1\r\nHost: LocalHost:3728\r\n\r\n") << true;
        QTest::newRow("IPv6 host") << QByteArray("GET / HTTP/1.1\r\nHost: [::1]:3728\r\n\r\n") << true;
        QTest::newRow("other port") << QByteArray("GET / HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n\r\n") << false;
        QTest::newRow("no port") << QByteArray("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n") << false;
        // A web page that had its name point at 127.0.0.1 still names itself.
        QTest::newRow("foreign host") << QByteArray("GET / HTTP/1.1\r\nHost: evil.example:3728\r\n\r\n") << false;
        // The second line is spelled host, and names keep their case in the key map, so one lookup
        // of Host would miss it. A single foreign line is enough for a no.
        QTest::newRow("two hosts one foreign")
            << QByteArray("GET / HTTP/1.1\r\nHost: 127.0.0.1:3728\r\nhost: evil.example:3728\r\n\r\n") << false;
        QTest::newRow("no host") << QByteArray("GET / HTTP/1.1\r\n\r\n") << false;
        // A session id in the query does not make up for a foreign Host line.
        QTest::newRow("foreign host but a session id")
            << QByteArray("GET /?sid=s1 HTTP/1.1\r\nHost: evil.example:3728\r\n\r\n") << false;
    }
    void loopbackHost()
    {
        QFETCH(QByteArray, request);
        QFETCH(bool, named);
        auto *socket = new ByteSocket(QStringLiteral("127.0.0.1"));
        KCnxHttp http(socket);
        socket->feed(request);
        QCOMPARE(http.hasLoopbackHost(3728), named);
    }

    // Port 80 is the HTTP default, so a Host line without a port means 80 and matches no other
    // port.
    void hostWithoutPortOnlyForPort80()
    {
        auto *socket = new ByteSocket(QStringLiteral("127.0.0.1"));
        KCnxHttp http(socket);
        socket->feed("GET / HTTP/1.1\r\nHost: localhost\r\n\r\n");
        QVERIFY(http.hasLoopbackHost(80));
        QVERIFY(!http.hasLoopbackHost(3728));
    }

    // Cookies apart from the query and the header lines: an address cannot pass for one.
    void cookiesApart()
    {
        auto *socket = new ByteSocket(QStringLiteral("127.0.0.1"));
        KCnxHttp http(socket);
        socket->feed("GET /?a=query HTTP/1.1\r\nb: line\r\nCookie: c=1; a=cookie; c=2\r\n\r\n");
        // The first c wins over the later c=2, and a has its cookie value here although the query
        // holds the same name. The header line b does not appear.
        QCOMPARE(http.cookies(),
                 (QMap<QString, QString>{{QStringLiteral("a"), QStringLiteral("cookie")},
                                         {QStringLiteral("c"), QStringLiteral("1")}}));
        // The key map keeps what came first, as it did.
        QCOMPARE(http.header().value(QStringLiteral("a")), QStringLiteral("query"));
        QCOMPARE(http.header().value(QStringLiteral("b")), QStringLiteral("line"));
    }

    void responsesAreWrittenWhole()
    {
        auto *socket = new ByteSocket(QStringLiteral("127.0.0.1"));
        socket->maxWrite = 10;
        KCnxHttp http(socket);
        QSignalSpy readyWrite(&http, &KCnxHttp::readyWrite);
        THttpResponse head(206, QStringLiteral("Partial Content"));
        head.setValue(QStringLiteral("Content-Type"), QStringLiteral("video/mp4"));
        // A value that tries to start a header of its own stays on its line.
        head.setValue(QStringLiteral("X-Name"), QStringLiteral("a\r\nSet-Cookie: sid=stolen"));
        // The same name in another case replaces the value but keeps the first spelling and place,
        // as the expected bytes below show.
        head.setValue(QStringLiteral("content-type"), QStringLiteral("text/plain"));
        http.sendResponse(head, QStringLiteral("h\u00e9llo"));
        QVERIFY(!http.isOutputEmpty());
        // A socket that takes little at a time gets the rest as each piece is confirmed.
        for (int i = 0; i < 20 && !http.isOutputEmpty(); ++i)
            socket->confirm();
        // The body goes out as UTF-8, so the accented letter takes two bytes. The whole is 97
        // bytes, about ten rounds at 10 bytes each, so the limit of 20 only stops a loop that
        // makes no progress.
        QCOMPARE(socket->written,
                 QByteArray("HTTP/1.1 206 Partial Content\r\nContent-Type: text/plain\r\n"
                            "X-Name: aSet-Cookie: sid=stolen\r\n\r\nh\xc3\xa9llo"));
        QVERIFY(http.isOutputEmpty());
        // Announced from the event loop, once.
        QCOMPARE(readyWrite.count(), 0);
        QVERIFY(readyWrite.wait(TestWait::ceiling()));
        // Gives a second, unwanted signal the chance to arrive before the count is checked.
        QCoreApplication::processEvents();
        QCOMPARE(readyWrite.count(), 1);

        socket->written.clear();
        http.sendData("more");
        socket->confirm();
        QCOMPARE(socket->written, QByteArray("more"));

        // Nothing is written once the caller has gone.
        socket->abort();
        http.sendResponse(THttpResponse(), QByteArray("x"));
        http.sendData("y");
        QCOMPARE(socket->written, QByteArray("more"));
    }

    // Both heads are announced as they arrive, but the first stays current until nextRequest()
    // drops it. The head that moves up is then announced again, which makes the third signal.
    void pipelinedRequestIsAnnouncedInItsTurn()
    {
        auto *socket = new ByteSocket(QStringLiteral("127.0.0.1"));
        KCnxHttp http(socket);
        QSignalSpy ready(&http, &KCnxHttp::readyHeader);
        socket->feed("GET /a HTTP/1.1\r\n\r\nGET /b HTTP/1.1\r\n\r\n");
        QCOMPARE(ready.count(), 2);
        QCOMPARE(http.pending().size(), 2);
        QVERIFY(http.currentHeader());
        QCOMPARE(http.currentHeader()->path, QStringLiteral("/a"));
        http.nextRequest();
        QCOMPARE(http.pending().size(), 1);
        QVERIFY(http.currentHeader());
        QCOMPARE(http.currentHeader()->path, QStringLiteral("/b"));
        // wait() only sees signals emitted after it starts, so this passes only if nextRequest()
        // leaves the announcement to the event loop.
        QVERIFY(ready.wait(TestWait::ceiling()));
        QCOMPARE(ready.count(), 3);
        http.nextRequest();
        QVERIFY(!http.currentHeader());
        // With the queue empty there is nothing to announce, so here the timeout is the expected
        // result.
        QVERIFY(!ready.wait(100));
    }
};

// Supplies main() and the application object whose event loop the waits above need. The moc
// include has to follow the classes, because their Q_OBJECT code is defined in this source file.
QTEST_MAIN(tst_KCnxHttp)
#include "tst_kcnxhttp.moc"
