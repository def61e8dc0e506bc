/*
 * Plays callers against a live SrvHttpServer over loopback and judges it by the answers, the
 * closed connections, the time taken and the log lines. Callers and server share the test's
 * thread, so a wait for an answer has to run the event loop; ask does this by spinning until the
 * server closes the connection, and signIn builds on it. The store with its four accounts is
 * opened once, while each test function and data row gets a new server on a port of its own. What
 * one test writes to the store therefore stays for those after it.
 */
#include "srvhttpserver.h"
#include "srvsigninguard.h"
#include "srvstore.h"

#include "spin.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <list>
#include <memory>

namespace {

using TestWait::spin;

// Content-Length is counted from the body as passed in, so values must already be percent-encoded.
// post("getobjects", "sid=00") asks for /commands/cmd_getobjects.php with a length of 6.
QByteArray post(const QByteArray &name, const QByteArray &body)
{
    return "POST /commands/cmd_" + name
        + ".php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
          "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray statusOf(const QByteArray &answer)
{
    // The opening tag is 8 characters long: in "<status>OK</status>" from is 0 and to is 10, so
    // mid(8, 2) gives "OK". A missing tag gives -1 and ends in an empty result, which matches none
    // of the statuses the tests expect.
    const qsizetype from = answer.indexOf("<status>"), to = answer.indexOf("</status>");
    return from < 0 || to < from ? QByteArray() : answer.mid(from + 8, to - from - 8);
}

// What the server logs, one entry per line it writes.
QStringList gLog;
// Qt takes a plain function as message handler, with no object to go with it, so the lines are
// gathered in a global list. While it is installed, messages go there and nowhere else.
void keepLog(QtMsgType, const QMessageLogContext &, const QString &text)
{
    gLog << text;
}

} // namespace

// The stand-in server's front in the same process, with callers that are slow, guess
// passwords or send what must not reach its log as it stands.
class TestSrvHttpServer : public QObject
{
    Q_OBJECT
private:
    // Members are destroyed in reverse order: the server goes before the store it was given, and
    // the store before the directory that holds its database.
    QTemporaryDir dir;
    SrvStore store;
    std::unique_ptr<SrvHttpServer> server;

    // One request on a connection of its own; the answer's body, empty when the server
    // gave none.
    // from: the loopback address to call from.
    QByteArray ask(const QByteArray &request, int ms = 10000, const QString &from = QString())
    {
        QTcpSocket socket;
        // Binding before connecting sets the address the server sees the call come from. A system
        // that has no such loopback address fails here, and the test then sees an empty answer.
        if (!from.isEmpty() && !socket.bind(QHostAddress(from)))
            return QByteArray();
        socket.connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), server->port());
        QByteArray answer;
        spin(
            [&] {
                // The request is written from inside the loop once the connection stands, and the
                // property keeps later rounds from writing it again. An empty request is never
                // marked as sent, so such a call lasts the full ms.
                if (socket.state() == QAbstractSocket::ConnectedState && !request.isEmpty()
                    && socket.property("sent").isNull()) {
                    socket.write(request);
                    socket.setProperty("sent", true);
                }
                answer += socket.readAll();
                // The end of the answer is the server closing the connection; Content-Length is
                // not looked at. Asking for "sent" as well keeps a socket that has not connected
                // from counting as finished.
                return socket.property("sent").isValid() && socket.state() == QAbstractSocket::UnconnectedState;
            },
            ms);
        // Status line and headers are part of what is returned, and avatarByGet reads them. After
        // a timeout this is whatever had arrived by then.
        return answer + socket.readAll();
    }
    // Name and password go into the form as they are, so they must not hold characters such as &
    // or + that mean something there. No answer gives an empty status.
    QByteArray signIn(const QByteArray &name, const QByteArray &password, const QString &from = QString())
    {
        return statusOf(ask(post("opennetwork", "u=" + name + "&p=" + password + "&port=3728&privateip=&ver=3.01.006"),
                            10000, from));
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(store.open(dir.path(), &error), qPrintable(error));
        // The order of the names matters where a test gives an account by number:
        // guessingIsBudgeted sends id=2 after using up bob's tries.
        for (const char *name : {"alice", "bob", "carol", "dave"})
            QCOMPARE(
                store.addUser(QString::fromLatin1(name), QStringLiteral("secret1"), QStringLiteral("x@example.org")),
                SrvStore::EResult::Ok);
    }
    // Port 0 lets the system choose a free one, which the callers read back from server->port().
    // The shared store keeps dave's slow hash, alice's picture and the paced accounts from earlier
    // tests.
    void init()
    {
        server = std::make_unique<SrvHttpServer>(store);
        QVERIFY(server->listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    }
    void cleanup()
    {
        server.reset();
        // Objects handed to deleteLater would otherwise wait for the next test's event loop; this
        // deletes them now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void slowCallersDoNotLockOutASignIn()
    {
        // As many callers as the server holds, each sending a byte now and then.
        std::list<QTcpSocket> slow;
        for (int i = 0; i < SrvHttpServer::maxConnections; ++i) {
            // A QTcpSocket can be neither copied nor moved. The list builds each one in place and
            // leaves it there as it grows.
            slow.emplace_back();
            slow.back().connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), server->port());
        }
        QVERIFY(spin([&] {
            for (QTcpSocket &s : slow)
                if (s.state() != QAbstractSocket::ConnectedState)
                    return false;
            return true;
        }));
        // One byte begins a request without completing it, so each of these connections stays
        // occupied.
        for (QTcpSocket &s : slow)
            s.write("P");
        // The server runs in this same thread and needs the event loop to accept the callers and
        // read their bytes before the sign-in arrives as one connection too many.
        QTest::qWait(200);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(signIn("alice", "secret1"), QByteArray("OK"));
        qInfo("sign-in with %d slow callers held: %lld ms", SrvHttpServer::maxConnections, clock.elapsed());
        // Answered while the slow callers still wait, not once their requests time out.
        QVERIFY(clock.elapsed() < server->requestTimeoutMs);
        // The slowest made room.
        int gone = 0;
        // These sockets never close themselves, so an unconnected one was dropped by the server.
        for (QTcpSocket &s : slow)
            gone += s.state() == QAbstractSocket::UnconnectedState ? 1 : 0;
        QVERIFY(gone >= 1);
    }

    // A password check that takes long (an account stretched 50 times more) runs
    // beside the thread that serves: other callers are answered meanwhile, and the check
    // still ends in its right answer.
    void slowCheckHoldsUpNoOne()
    {
        // The check has to last long enough for two other requests to overtake it, even on a fast
        // machine.
        constexpr int iterations = 1000000;
        {
            // The row is changed through a second, named connection to the same database file. The
            // inner block ends the life of db and query before removeDatabase, which needs the
            // connection to be out of use.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("slow"));
            db.setDatabaseName(dir.filePath(QStringLiteral("tessaloom-server.sqlite")));
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(query.exec(QStringLiteral("SELECT salt FROM users WHERE name = 'dave'")) && query.next());
            const QByteArray salt = query.value(0).toByteArray();
            query.finish();
            QVERIFY(query.prepare(QStringLiteral("UPDATE users SET hash = ?, iterations = ? WHERE name = 'dave'")));
            // The stored hash comes from the MD5 hex text of the password, not from the password
            // itself. Hash and iterations must change together, or dave's right password would no
            // longer match.
            query.addBindValue(
                SrvStore::derive({SrvStore::md5Hex(QStringLiteral("secret1")).toLatin1(), salt, iterations}));
            query.addBindValue(iterations);
            QVERIFY(query.exec());
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("slow"));

        QTcpSocket slow;
        slow.connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), server->port());
        // These waits drive this one socket and not the server. The connect still succeeds,
        // because the system completes it for a listening port before the server accepts. The
        // request is then waiting when the sign-in below starts the event loop.
        QVERIFY(slow.waitForConnected(TestWait::ceiling()));
        slow.write(post("opennetwork", "u=dave&p=secret1&port=3728&privateip=&ver=3.01.006"));
        QVERIFY(slow.waitForBytesWritten(TestWait::ceiling()));
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(signIn("alice", "secret1"), QByteArray("OK"));
        // A command that checks no password must get through as well; its unknown session is
        // answered at once.
        QCOMPARE(statusOf(ask(post("getobjects", "sid=00"))), QByteArray("SID_NOT_FOUND"));
        const qint64 others = clock.elapsed();
        // Served in turn, the slow one's answer would have come first.
        QCoreApplication::processEvents();
        QCOMPARE(slow.bytesAvailable(), 0);
        // No bytes alone could also mean a dropped caller; the open connection shows that the
        // check is still pending.
        QCOMPARE(slow.state(), QAbstractSocket::ConnectedState);
        QByteArray answer;
        QVERIFY(spin(
            [&] {
                answer += slow.readAll();
                return slow.state() == QAbstractSocket::UnconnectedState;
            },
            60000));
        const qint64 slowOne = clock.elapsed();
        qInfo("others answered after %lld ms, the slow check after %lld ms", others, slowOne);
        QCOMPARE(statusOf(answer + slow.readAll()), QByteArray("OK"));
    }

    void tricklingRequestMeetsItsDeadline()
    {
        // Set before the connection is made, so that this request runs under the short deadline.
        server->requestTimeoutMs = 300;
        QTcpSocket socket;
        socket.connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), server->port());
        QVERIFY(socket.waitForConnected(TestWait::ceiling()));
        const QByteArray request = post("opennetwork", "u=alice&p=secret1");
        // A byte every 50 ms would make the request whole only after seconds: the request's
        // deadline ends it before its last byte, however slowly this side goes.
        qsizetype sent = 0;
        // The request is 150 bytes, so at 50 ms each it would take about 7.5 s, while 300 ms lets
        // roughly six bytes through. The loop stops at 149 at the latest: the server never has a
        // whole request to answer, and a close can only come from the deadline.
        for (; sent < request.size() - 1 && socket.state() == QAbstractSocket::ConnectedState; ++sent) {
            socket.write(request.mid(sent, 1));
            QTest::qWait(50);
        }
        QVERIFY(spin([&] { return socket.state() == QAbstractSocket::UnconnectedState; }));
        // Had each byte started the deadline anew, all 149 would have gone out and this would
        // fail.
        QVERIFY2(sent < request.size() - 1, qPrintable(QStringLiteral("%1 of %2 bytes").arg(sent).arg(request.size())));
    }

    // A refusal carries the same status as a checked wrong password, so it takes the right
    // password being turned down to show that the budget is spent. The password change at the end
    // sends bob's correct current password as MD5 hex and must fail too;
    // strangerGuessingKeepsNoOneElseOut still signs him in with secret1.
    void guessingIsBudgeted()
    {
        // Wrong passwords are checked while the account has some left from this address...
        for (int i = 0; i < SrvSignInGuard::pairBurst; ++i)
            QCOMPARE(signIn("bob", "wrong" + QByteArray::number(i) + "x"), QByteArray("WRONG_PASSWORD"));
        // ...then even the right one is refused unchecked, and guessing gains nothing.
        QCOMPARE(signIn("bob", "secret1"), QByteArray("WRONG_PASSWORD"));
        QElapsedTimer clock;
        clock.start();
        int refused = 0;
        for (int i = 0; i < 20; ++i)
            refused += signIn("bob", "guess" + QByteArray::number(i) + "x") == "WRONG_PASSWORD" ? 1 : 0;
        QCOMPARE(refused, 20);
        // The time is logged and not checked, since it depends on the machine.
        qInfo("20 guesses refused unchecked in %lld ms", clock.elapsed());
        // Another account from the same address still signs in.
        QCOMPARE(signIn("carol", "secret1"), QByteArray("OK"));
        // Changing the password is the same door.
        QCOMPARE(statusOf(ask(post("changepassword",
                                   "id=2&currentpassword=" + SrvStore::md5Hex(QStringLiteral("secret1")).toLatin1()
                                       + "&newpassword=secret2"))),
                 QByteArray("WRONG_PASSWORD"));
    }

    // A stranger keeps guessing one account's password from one address; who else is
    // still checked.
    void strangerGuessingKeepsNoOneElseOut_data()
    {
        QTest::addColumn<QString>("caller");
        // Empty when the caller has no failure of its own before the sign-in that is judged.
        QTest::addColumn<QByteArray>("failedOn");
        QTest::addColumn<QByteArray>("account");
        QTest::addColumn<QByteArray>("status");
        QTest::newRow("the owner from another address")
            << "127.0.0.3" << QByteArray() << QByteArray("bob") << QByteArray("OK");
        QTest::newRow("the stranger's address, right password")
            << "127.0.0.2" << QByteArray() << QByteArray("bob") << QByteArray("WRONG_PASSWORD");
        // One typo is enough here because the stranger is already guessing at bob; the next row
        // shows that a typo on carol does not count against bob.
        QTest::newRow("an address that just failed on the account")
            << "127.0.0.4" << QByteArray("bob") << QByteArray("bob") << QByteArray("WRONG_PASSWORD");
        QTest::newRow("an address that failed on another account")
            << "127.0.0.5" << QByteArray("carol") << QByteArray("bob") << QByteArray("OK");
        QTest::newRow("another account from the stranger's address")
            << "127.0.0.2" << QByteArray() << QByteArray("carol") << QByteArray("OK");
    }
    void strangerGuessingKeepsNoOneElseOut()
    {
        QFETCH(QString, caller);
        QFETCH(QByteArray, failedOn);
        QFETCH(QByteArray, account);
        QFETCH(QByteArray, status);
        // All twelve answers read the same whether the guess was checked or refused, so the loop
        // need not know where the budget ends. The caller's own failure comes after it, on an
        // account already under attack by guesses.
        for (int i = 0; i < 12; ++i)
            QCOMPARE(signIn("bob", "guess" + QByteArray::number(i) + "x", QStringLiteral("127.0.0.2")),
                     QByteArray("WRONG_PASSWORD"));
        if (!failedOn.isEmpty())
            QCOMPARE(signIn(failedOn, "typo1x", caller), QByteArray("WRONG_PASSWORD"));
        QCOMPARE(signIn(account, "secret1", caller), status);
    }

    // Accounts from one address are paced, through the website's page and the command
    // alike; refusals cost nothing, and the pace fills again with time.
    void signUpsArePacedPerAddress()
    {
        qint64 now = 0;
        // The guard reads its time from now, which stands still until the test moves it, so the
        // refill can be checked to the second however long the requests take.
        server->commands().options().signInGuard = std::make_shared<SrvSignInGuard>([&now] { return now; });
        // Both helpers count up the same number, refused tries included, so no try fails for a
        // name already taken.
        int serial = 0;
        const auto page = [&](const QString &from) {
            const QByteArray form = "name=paced" + QByteArray::number(++serial).rightJustified(3, '0')
                + "&password=pass-word1&again=pass-word1&email=p%40example.org";
            // The website answers with a page and no status element, so the caller gets the whole
            // answer and looks for its words.
            return ask("POST /software-website/redirect.php?param_page=create_user HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                       "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: "
                           + QByteArray::number(form.size()) + "\r\n\r\n" + form,
                       10000, from);
        };
        const auto command = [&](const QString &from) {
            return statusOf(ask(post("createuser",
                                     "u=paced" + QByteArray::number(++serial).rightJustified(3, '0')
                                         + "&p=pass-word1&email=p%40example.org&mailing=NO&community="),
                                10000, from));
        };
        const QString caller = QStringLiteral("127.0.0.6");
        // One sign-up is left over for the command below, which shows that page and command draw
        // on the same budget.
        for (int i = 0; i < SrvSignInGuard::signUpBurst - 1; ++i)
            QVERIFY(page(caller).contains("is made"));
        // A refusal spends nothing.
        QCOMPARE(statusOf(ask(post("createuser", "u=x&p=pass-word1&email=p%40example.org"), 10000, caller)),
                 QByteArray("INVALID_NAME"));
        QCOMPARE(command(caller), QByteArray("OK"));
        const QByteArray refused = page(caller);
        QVERIFY2(refused.contains("class=\"error\"") && !refused.contains("is made"), refused.constData());
        QCOMPARE(command(caller), QByteArray("DOES_NOT_RESPOND"));
        // Another address is not held back.
        QCOMPARE(command(QStringLiteral("127.0.0.7")), QByteArray("OK"));
        // One more account after a while, and then again none.
        now += SrvSignInGuard::signUpRefillMs - 1000;
        // One second short of the refill there is nothing yet. This refused try must not push the
        // refill back either, or the OK a second later would not come.
        QCOMPARE(command(caller), QByteArray("DOES_NOT_RESPOND"));
        now += 1000;
        QCOMPARE(command(caller), QByteArray("OK"));
        QCOMPARE(command(caller), QByteArray("DOES_NOT_RESPOND"));
        TSrvUser made;
        QVERIFY(store.userByName(QStringLiteral("paced001"), &made));
        // Tries number signUpBurst + 1 and + 2 are refused; with a burst of 5 these are paced006
        // and paced007. A changed burst can move 007 onto an account that is made.
        QVERIFY(!store.userByName(QStringLiteral("paced007"), &made));
    }

    // The rows are built before the ids are looked up, so %1 stands for alice's id and %2 for
    // bob's, who has no picture. The type is compared for code 200 only.
    void avatarByGet_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("type");
        QTest::newRow("as the blog view asks")
            << QByteArray("?ver=3.01.006&accept=IMAGE&id=%1") << 200 << QByteArray("image/gif");
        QTest::newRow("id alone") << QByteArray("?id=%1") << 200 << QByteArray("image/gif");
        QTest::newRow("no picture") << QByteArray("?id=%2") << 404 << QByteArray();
        QTest::newRow("unknown id") << QByteArray("?id=987654") << 404 << QByteArray();
        // The value starts with a valid id, so reading just the leading digits would wrongly find
        // the picture.
        QTest::newRow("not digits only") << QByteArray("?id=%1+OR+1=1") << 404 << QByteArray();
        QTest::newRow("signed") << QByteArray("?id=-%1") << 404 << QByteArray();
        QTest::newRow("no id") << QByteArray("?ver=1") << 404 << QByteArray();
        QTest::newRow("no query") << QByteArray() << 404 << QByteArray();
    }
    // The pictures of comment authors, read by GET without a session.
    void avatarByGet()
    {
        QFETCH(QByteArray, query);
        QFETCH(int, code);
        QFETCH(QByteArray, type);
        TSrvUser alice, bob;
        QVERIFY(store.userByName(QStringLiteral("alice"), &alice));
        QVERIFY(store.userByName(QStringLiteral("bob"), &bob));
        // The length 13 is given because the text holds zero bytes, at the first of which the
        // constructor would otherwise stop.
        const QByteArray picture = QByteArray("GIF89a\x03\x00\x02\x00\x80\x00\x00", 13).leftJustified(40, '\0');
        qint32 version = 0;
        QCOMPARE(
            store.setAvatar(QStringLiteral("USER"), alice.id, QStringLiteral("gif"), picture, QByteArray(), &version),
            SrvStore::EResult::Ok);
        query.replace("%1", QByteArray::number(alice.id)).replace("%2", QByteArray::number(bob.id));
        const QByteArray answer =
            ask("GET /commands/cmd_getavatar.php" + query + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QVERIFY2(answer.startsWith(QByteArray("HTTP/1.1 " + QByteArray::number(code) + ' ')),
                 answer.left(80).constData());
        const qsizetype body = answer.indexOf("\r\n\r\n");
        QVERIFY(body > 0);
        if (code == 200) {
            QVERIFY2(answer.left(body).contains(QByteArray("Content-Type: " + type)), answer.left(body).constData());
            // The 4 steps over the blank line that ends the headers; the picture must come back
            // byte for byte, zeros included.
            QCOMPARE(answer.mid(body + 4), picture);
        }
    }

    void accessLogLinesAreEscapedAndShort_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("escape sequence and carriage return in the method")
            << QByteArray("G\x1b[2K\rET\x1b[31m /commands/x.php\r\x1b[0m HTTP/1.1\r\n\r\n");
        // Far beyond the 400 characters a log line may have below, so it has to be cut.
        QTest::newRow("long method") << QByteArray(QByteArray(16000, 'M') + " / HTTP/1.1\r\n\r\n");
        QTest::newRow("control bytes and quotes in the path")
            << QByteArray("POST /commands/\x07\x7f\"\\\xff.php HTTP/1.1\r\nContent-Length: 0\r\n\r\n");
    }
    void accessLogLinesAreEscapedAndShort()
    {
        QFETCH(QByteArray, request);
        gLog.clear();
        const QtMessageHandler previous = qInstallMessageHandler(keepLog);
        const QByteArray answer = ask(request);
        // Put back before the first check: a failed check returns at once, and the test's own
        // report would then land in gLog.
        qInstallMessageHandler(previous);
        QVERIFY(!answer.isEmpty());
        // The carriage returns and line feeds sent must not split the entry in two.
        QCOMPARE(gLog.size(), 1);
        const QString line = gLog.first();
        QVERIFY2(line.size() < 400, qPrintable(QString::number(line.size())));
        for (QChar c : line)
            QVERIFY2(c.unicode() >= 0x20 && c.unicode() < 0x7F, qPrintable(line));
        // The rows hold bytes to escape or text to cut, so one of the two marks must show; a line
        // that silently dropped them would fail.
        QVERIFY(line.contains(QLatin1String("\\x")) || line.contains(QLatin1String("...")));
    }

    void loggableForms_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << QByteArray("POST") << 16 << QStringLiteral("POST");
        // Five bytes in: a and b stay, and the three control bytes between them become four
        // characters each.
        QTest::newRow("escape") << QByteArray("a\x1b\r\nb") << 16 << QStringLiteral("a\\x1b\\x0d\\x0ab");
        // Both are printable and still escaped. A backslash left alone would let a caller write
        // text that looks like an escaped byte.
        QTest::newRow("quote and backslash") << QByteArray("\"\\") << 16 << QStringLiteral("\\x22\\x5c");
        QTest::newRow("high byte") << QByteArray("\xc3\xa9") << 16 << QStringLiteral("\\xc3\\xa9");
        // The length counts the text kept, and the three dots come on top of it.
        QTest::newRow("cut") << QByteArray("abcdef") << 3 << QStringLiteral("abc...");
    }
    void loggableForms()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, length);
        QFETCH(QString, shown);
        QCOMPARE(SrvHttpServer::loggable(text, length), shown);
    }
};

// Sockets and timers need an application object, but no GUI is used. The moc include below is
// needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestSrvHttpServer)
#include "tst_srvhttpserver.moc"
