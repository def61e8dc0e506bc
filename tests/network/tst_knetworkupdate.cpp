/*
 * Drives the object refresher of a signed-in network and checks what it sends, what it keeps
 * queued and what it logs. Offers go in through addObjectToUpdate() and addAllToUpdate(); the
 * requests they cause reach a scripted server that answers from a list the test fills beforehand,
 * and the last test talks to a launched server instead. The network, the log file and the recorded
 * requests carry over from test to test, so a test notes the request count or log size first and
 * looks only at what came after. A fixed clock makes the log comparable byte for byte.
 */
#include "spin.h"
#include "testmainapp.h"
#include "core/kclock.h"
#include "network/knetwork.h"
#include "network/listener/knetworkserver.h"
#include "network/knetworkupdate.h"
#include "network/commands/kservercommand.h"
#include "scriptedhttpserver.h"
#include "serverlauncher.h"
#include "users/kuseraccepted.h"
#include "users/kuseraddress.h"
#include "users/kuserlist.h"

#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTcpSocket>
#include <QtTest>

#include <algorithm>

namespace {

// The time KClock returns for the whole run. kStamp is the same moment as the log prints it,
// weekday included, so the two can only be changed together.
const QDateTime kNow(QDate(2026, 12, 14), QTime(10, 0, 0));
const QString kStamp = QStringLiteral("Mon Dec 14 10:00:00 2026: ");

// A file that cannot be opened reads as empty, so a missing log shows up as a failed comparison in
// the caller.
QByteArray readAll(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The "types" and "ids" lists of a GetObjects form body, as "KIND id" entries.
QStringList pairsOf(const QByteArray &body)
{
    // Fields are looked up by name, so their position in the body is lost here;
    // firstOfferGoesAtOnce() checks the order on the raw body.
    QMap<QString, QString> fields;
    for (const QByteArray &piece : body.split('&')) {
        const qsizetype eq = piece.indexOf('=');
        // Decoding comes after the splitting, so an encoded '&' or '=' inside a value cannot cut
        // it. "types%5B0%5D=USER" becomes the key types[0] with the value USER.
        fields.insert(QUrl::fromPercentEncoding(piece.left(eq)), QUrl::fromPercentEncoding(piece.mid(eq + 1)));
    }
    QStringList pairs;
    // Counting stops at the first index without a type, so the lists must run from 0 without a
    // gap. With types[0]=USER and ids[0]=7 the result is the single entry "USER 7".
    for (int i = 0; fields.contains(QStringLiteral("types[%1]").arg(i)); ++i)
        pairs << fields.value(QStringLiteral("types[%1]").arg(i)) + u' '
                + fields.value(QStringLiteral("ids[%1]").arg(i));
    return pairs;
}

// numbered(108, 4) gives "USER 108" up to "USER 111", in the form pairsOf() returns.
QStringList numbered(int from, int count)
{
    QStringList result;
    for (int i = 0; i < count; ++i)
        result << QStringLiteral("USER %1").arg(from + i);
    return result;
}

} // namespace

// The refresher on the application's network: batches, merging, one request at a time,
// its timers and its log, against a scripted server for the exact requests and against
// the stand-in server for the round trip.
class tst_KNetworkUpdate : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void firstOfferGoesAtOnce();
    void batchesOfEightInArrivalOrder();
    void duplicatesMerged();
    void failedRequestDropsItsPairsAndRetriesSooner();
    void timerAsksForEverything();
    void nothingSentWhileClosed();
    void answerAfterSignOutIsDropped();
    void answerThatQueuesMoreIsNotLost();
    void queueIsBounded();
    void floodFromOutsideIsBounded();
    void logLines();
    void logCutAtOpening_data();
    void logCutAtOpening();
    void logStaysBoundedWhileRunning();
    void noDataFolderNoLog();
    void roundTripWithTheStandInServer();

private:
    KNetwork *net() const { return TestMainApp::instance()->network(); }
    // Null once the network has closed, which is how the round trip ends; waitIdle() tests for
    // that before using it.
    KNetworkUpdate *updater() const { return net()->updater(); }
    // Read from the network at each call and not kept, because the round trip signs in anew and
    // the folder is the network's to change.
    QString logFile() const { return net()->dataPath() + QDir::separator() + QStringLiteral("NetworkUpdate.log"); }
    // The log lines written since the mark, without their time stamps.
    QStringList logSince(qint64 mark) const;
    void signInFromAnswer(const QByteArray &answer);
    void waitIdle();

    ScriptedHttpServer mScripted;
    QList<QByteArray> mAnswers; // answers to give in turn; then plain OK
};

void tst_KNetworkUpdate::initTestCase()
{
    QVERIFY(TestMainApp::instance() && net());
    QVERIFY(mScripted.listen());
    // Each request takes the next answer, whichever object it asks for. A leftover answer would go
    // to a later test's request, which is why init() clears the list.
    mScripted.setScript([this](const ScriptedHttpServer::Request &) {
        ScriptedHttpServer::Reply reply;
        reply.body = mAnswers.isEmpty() ? ScriptedHttpServer::statusAnswer("OK") : mAnswers.takeFirst();
        return reply;
    });
    // Set before the sign-in: the refresher exists once that is done, and its opening log line
    // already carries a time stamp.
    KClock::set([] { return kNow; });
    signInFromAnswer("<answer><status>OK</status><meid>1</meid><sid>s1</sid>"
                     "<me><id>1</id><name>alice</name></me><groups><group><id>0</id></group></groups></answer>");
}

// Takes the shared network through a sign-in without sending a command. A failed check returns
// from this helper only; the calling test goes on.
void tst_KNetworkUpdate::signInFromAnswer(const QByteArray &answer)
{
    QDomDocument doc;
    QVERIFY(doc.setContent(answer));
    // A network still in use is closed first. It is put into Opened before Closed so that the
    // closing starts from the open state, whatever state the network was left in.
    if (!net()->isClosed()) {
        net()->setState(KNetwork::Opened, 0);
        net()->setState(KNetwork::Closed, 0);
    }
    // The answer is applied while the network is still closed, so the session and the own user are
    // known by the time it becomes Opened.
    net()->applyOpenAnswer(doc.documentElement());
    net()->setState(KNetwork::Opened, 0);
    QVERIFY(updater());
    QVERIFY(!net()->dataPath().isEmpty());
}

void tst_KNetworkUpdate::init()
{
    QSettings().setValue(QStringLiteral("Network/CommandServer"), mScripted.url());
    mAnswers.clear();
    // Undoes the 50 ms retry that timerAsksForEverything() sets; the intervals are static and
    // would otherwise stay short for the tests after it.
    KNetworkUpdate::intervals() = KNetworkUpdate::TIntervals();
    // A test that moved the network to Closing may have left early on a failed check; this gives
    // the next one an open network again.
    if (!net()->isOpened())
        net()->setState(KNetwork::Opened, 0);
}

void tst_KNetworkUpdate::cleanup()
{
    // A request still on its way would take an answer, or write log lines, meant for the next
    // test.
    waitIdle();
}

void tst_KNetworkUpdate::waitIdle()
{
    if (!updater())
        return;
    // Idle means that no request is on its way. Pairs may still be queued, so tests that depend on
    // them check the queue or the request count as well.
    QTRY_VERIFY_WITH_TIMEOUT(!updater()->isRequesting(), 20000);
}

QStringList tst_KNetworkUpdate::logSince(qint64 mark) const
{
    QStringList lines;
    // The mark is a size in bytes, so the cut is made on the raw file before anything is decoded.
    for (const QByteArray &line : readAll(logFile()).mid(mark).split('\n')) {
        QString text = QString::fromUtf8(line);
        // A line with some other stamp keeps it, and so fails the comparison in the test.
        if (text.startsWith(kStamp))
            text = text.mid(kStamp.size());
        lines << text;
    }
    // The newline that ends the log gives one empty last piece. Only that one goes; a blank line
    // written on purpose after a closing entry stays.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void tst_KNetworkUpdate::firstOfferGoesAtOnce()
{
    const qsizetype requests = mScripted.requests().size();
    const qint64 mark = QFileInfo(logFile()).size();
    // The offer starts the request itself: the two checks below run before any event is processed,
    // and the pair has already moved from the queue into the request.
    updater()->addObjectToUpdate(KObject::USER, 7);
    QVERIFY(updater()->isRequesting());
    QVERIFY(updater()->queue().isEmpty());
    waitIdle();
    QCOMPARE(mScripted.requests().size(), requests + 1);
    const ScriptedHttpServer::Request &request = mScripted.requests().last();
    QCOMPARE(request.path, QByteArray("/commands/cmd_getobjects.php"));
    QCOMPARE(pairsOf(request.body), QStringList{QStringLiteral("USER 7")});
    // The lists come first, the session last.
    QVERIFY2(request.body.startsWith("types%5B0%5D=USER&ids%5B0%5D=7&ver="), request.body.constData());
    QVERIFY2(request.body.endsWith("&sid=s1"), request.body.constData());
    QCOMPARE(logSince(mark), QStringList({"addObjectToUpdate(1, 7)", "start(1)", "onObjectUpdated()"}));
}

void tst_KNetworkUpdate::batchesOfEightInArrivalOrder()
{
    const qsizetype requests = mScripted.requests().size();
    const qint64 mark = QFileInfo(logFile()).size();
    // With nothing else waiting, this pair goes out alone. The twelve offers that follow find a
    // request running and pile up, so thirteen pairs leave as three requests of 1, 8 and 4.
    updater()->addObjectToUpdate(KObject::GROUP, 3);
    QVERIFY(updater()->isRequesting());
    for (int id = 100; id < 112; ++id)
        updater()->addObjectToUpdate(KObject::USER, id);
    QCOMPARE(updater()->queue().size(), 12);
    QTRY_COMPARE_WITH_TIMEOUT(mScripted.requests().size(), requests + 3, 20000);
    waitIdle();
    // Counted again after the last answer, to catch a request too many that the wait above would
    // have missed.
    QCOMPARE(mScripted.requests().size(), requests + 3);
    QCOMPARE(pairsOf(mScripted.requests().at(requests).body), QStringList{QStringLiteral("GROUP 3")});
    QCOMPARE(pairsOf(mScripted.requests().at(requests + 1).body), numbered(100, 8));
    QCOMPARE(pairsOf(mScripted.requests().at(requests + 2).body), numbered(108, 4));
    const QStringList lines = logSince(mark);
    // Each of the twelve offers tries to start and is turned away. The last two starts come from
    // finished requests, which go on with whatever is still queued.
    QCOMPARE(lines.filter(QStringLiteral("start(")),
             QStringList({"start(1)", "start() but already running", "start() but already running",
                          "start() but already running", "start() but already running", "start() but already running",
                          "start() but already running", "start() but already running", "start() but already running",
                          "start() but already running", "start() but already running", "start() but already running",
                          "start() but already running", "start(8)", "start(4)"}));
    QCOMPARE(lines.filter(QStringLiteral("onObjectUpdated")).size(), 3);
}

void tst_KNetworkUpdate::duplicatesMerged()
{
    const qsizetype requests = mScripted.requests().size();
    const qint64 mark = QFileInfo(logFile()).size();
    // This one occupies the refresher, so the offers after it stay in the queue where they can be
    // inspected.
    updater()->addObjectToUpdate(KObject::USER, 7);
    updater()->addObjectToUpdate(KObject::USER, 8);
    updater()->addObjectToUpdate(KObject::USER, 8);
    updater()->addObjectToUpdate(KObject::GROUP, 8); // another kind is another object
    updater()->addAllToUpdate();
    updater()->addAllToUpdate();
    // This is the very pair that addAllToUpdate() queues, so it merges with the one already there.
    updater()->addObjectToUpdate(KObject::UNKNOWN, 0);
    // The kind comes first: 1 is USER, 0 is GROUP, and {5, 0} is UNKNOWN 0, the request for
    // everything. The order is that of the first offer of each pair.
    QCOMPARE(updater()->queue(), (QList<KNetworkUpdate::TObjectRef>{{1, 8}, {0, 8}, {5, 0}}));
    waitIdle();
    QTRY_COMPARE_WITH_TIMEOUT(mScripted.requests().size(), requests + 2, 20000);
    waitIdle();
    QCOMPARE(pairsOf(mScripted.requests().at(requests + 1).body), QStringList({"USER 8", "GROUP 8", "UNKNOWN 0"}));
    // Every offer is logged, taken or not.
    const QStringList lines = logSince(mark);
    QCOMPARE(lines.filter(QStringLiteral("addObjectToUpdate(1, 8)")).size(), 2);
    QCOMPARE(lines.filter(QStringLiteral("addAllToUpdate()")).size(), 2);
    // addAllToUpdate() logs under its own name only, so this text appears once, for the explicit
    // offer.
    QCOMPARE(lines.filter(QStringLiteral("addObjectToUpdate(5, 0)")).size(), 1);
}

void tst_KNetworkUpdate::failedRequestDropsItsPairsAndRetriesSooner()
{
    // In milliseconds: 28800000 is eight hours, the interval after a success, and the 300000 below
    // is five minutes, the one after a failure.
    QCOMPARE(updater()->timerInterval(), 28800000);
    const qint64 mark = QFileInfo(logFile()).size();
    mAnswers << ScriptedHttpServer::statusAnswer("USER_SUSPENDED");
    updater()->addObjectToUpdate(KObject::USER, 21);
    updater()->addObjectToUpdate(KObject::USER, 22); // waits behind the first request
    waitIdle();
    // A failure does not stop the queue: USER 22 follows without a new offer, and its success puts
    // the long interval back before the check below.
    QTRY_VERIFY_WITH_TIMEOUT(updater()->queue().isEmpty() && !updater()->isRequesting(), 20000);
    // The failed request's pair is gone; the waiting one went out after it and succeeded.
    QCOMPARE(pairsOf(mScripted.requests().last().body), QStringList{QStringLiteral("USER 22")});
    QCOMPARE(logSince(mark).filter(QStringLiteral("onObjectUpdated")),
             QStringList({"onObjectUpdated() but server error", "onObjectUpdated()"}));
    QCOMPARE(updater()->timerInterval(), 28800000);

    // A failure as the last request leaves the short interval running.
    mAnswers << "not xml at all";
    updater()->addObjectToUpdate(KObject::USER, 23);
    waitIdle();
    QCOMPARE(updater()->timerInterval(), 300000);
    QVERIFY(updater()->isTimerActive());
    QVERIFY(updater()->queue().isEmpty());
    // And the next success brings the long one back.
    updater()->addObjectToUpdate(KObject::USER, 23);
    waitIdle();
    QCOMPARE(updater()->timerInterval(), 28800000);
}

void tst_KNetworkUpdate::timerAsksForEverything()
{
    // Shortens the wait after a failure from five minutes to 50 ms so that the timer can run out
    // within the test.
    KNetworkUpdate::intervals().retryMs = 50;
    const qsizetype requests = mScripted.requests().size();
    const qint64 mark = QFileInfo(logFile()).size();
    mAnswers << ScriptedHttpServer::statusAnswer("DOES_NOT_RESPOND");
    updater()->addObjectToUpdate(KObject::USER, 31);
    // The failure sets the short interval; when it runs out every object is asked for.
    QTRY_COMPARE_WITH_TIMEOUT(mScripted.requests().size(), requests + 2, 20000);
    waitIdle();
    QCOMPARE(pairsOf(mScripted.requests().at(requests + 1).body), QStringList{QStringLiteral("UNKNOWN 0")});
    QCOMPARE(updater()->timerInterval(), 28800000);
    const QStringList lines = logSince(mark);
    // The text has to be spelled exactly as the refresher logs it, so the two can only be changed
    // together.
    const qsizetype timeout = lines.indexOf(QStringLiteral("udpateTimeout()"));
    // The offer and the failed request are logged earlier, so the timeout cannot be the first
    // line; -1 would mean that the timer never ran out.
    QVERIFY2(timeout > 0, qPrintable(lines.join(u'\n')));
    QCOMPARE(lines.mid(timeout, 3), QStringList({"udpateTimeout()", "addAllToUpdate()", "start(1)"}));
}

void tst_KNetworkUpdate::nothingSentWhileClosed()
{
    const qsizetype requests = mScripted.requests().size();
    const qint64 mark = QFileInfo(logFile()).size();
    // In this state the refresher still exists and takes offers, but starts no request.
    net()->setState(KNetwork::Closing, 0);
    updater()->addObjectToUpdate(KObject::USER, 41);
    updater()->addObjectToUpdate(KObject::USER, 42);
    QVERIFY(!updater()->isRequesting());
    QCOMPARE(updater()->queue().size(), 2);
    net()->setState(KNetwork::Opened, 0);
    // The next offer starts the waiting pairs too.
    updater()->addObjectToUpdate(KObject::USER, 43);
    waitIdle();
    QCOMPARE(mScripted.requests().size(), requests + 1);
    QCOMPARE(pairsOf(mScripted.requests().last().body), QStringList({"USER 41", "USER 42", "USER 43"}));
    QCOMPARE(logSince(mark),
             QStringList({"addObjectToUpdate(1, 41)", "start() but network closed", "addObjectToUpdate(1, 42)",
                          "start() but network closed", "addObjectToUpdate(1, 43)", "start(3)", "onObjectUpdated()"}));
}

void tst_KNetworkUpdate::answerAfterSignOutIsDropped()
{
    const qint64 mark = QFileInfo(logFile()).size();
    // User 51 is not known before, so finding it afterwards would show that the late answer was
    // applied.
    mAnswers << ScriptedHttpServer::statusAnswer("OK", "<accepteduser><id>51</id><name>late</name></accepteduser>");
    updater()->addObjectToUpdate(KObject::USER, 51);
    QVERIFY(updater()->isRequesting());
    // The state changes before the event loop can deliver the answer. The request is not aborted:
    // it runs to its end and only its result is thrown away.
    net()->setState(KNetwork::Closing, 0);
    waitIdle();
    QVERIFY(!net()->users()->userById(51));
    QCOMPARE(logSince(mark).last(), QStringLiteral("onObjectUpdated() but network closed"));
    net()->setState(KNetwork::Opened, 0);
}

void tst_KNetworkUpdate::answerThatQueuesMoreIsNotLost()
{
    // An element that only says "ask again" queues its object while the answer is being
    // applied; that request must go out, not vanish with the finished command.
    const qsizetype requests = mScripted.requests().size();
    // The first answer carries no name, only the wish to be asked again; the name arrives with the
    // second, so finding gina proves that both round trips happened.
    mAnswers << ScriptedHttpServer::statusAnswer("OK",
                                                 "<accepteduser><id>61</id><needupdate>1</needupdate></accepteduser>")
             << ScriptedHttpServer::statusAnswer("OK", "<accepteduser><id>61</id><name>gina</name></accepteduser>");
    updater()->addObjectToUpdate(KObject::USER, 61);
    // The request count is awaited first, since waitIdle() alone could be satisfied between the
    // two requests.
    QTRY_COMPARE_WITH_TIMEOUT(mScripted.requests().size(), requests + 2, 20000);
    waitIdle();
    QCOMPARE(pairsOf(mScripted.requests().at(requests + 1).body), QStringList{QStringLiteral("USER 61")});
    QTRY_VERIFY_WITH_TIMEOUT(net()->users()->userById(61), 20000);
    QCOMPARE(net()->users()->userById(61)->name(), QStringLiteral("gina"));
}

void tst_KNetworkUpdate::queueIsBounded()
{
    // With the network not open nothing leaves the queue while it is being filled.
    net()->setState(KNetwork::Closing, 0);
    for (int id = 1; id <= KNetworkUpdate::MaxQueued + 10; ++id)
        updater()->addObjectToUpdate(KObject::USER, 1000 + id);
    // Past the bound, one request for everything stands in for the rest.
    QCOMPARE(updater()->queue().size(), KNetworkUpdate::MaxQueued + 1);
    QCOMPARE(updater()->queue().last(), KNetworkUpdate::TObjectRef(KObject::UNKNOWN, 0));
    net()->setState(KNetwork::Opened, 0);
    // Opening the network does not start the queue and no further offer follows, so the start is
    // made by hand.
    updater()->start();
    // The full queue leaves in batches of eight, one request after the other, which is why the
    // limit is longer here.
    QTRY_VERIFY_WITH_TIMEOUT(updater()->queue().isEmpty() && !updater()->isRequesting(), 60000);
}

void tst_KNetworkUpdate::floodFromOutsideIsBounded()
{
    // The admin line asks for user after user, as fast as it can write.
    KNetworkServer listener(net());
    // Port 0 leaves the choice of a free port to the system; the connection below reads the real
    // one back from serverPort().
    listener.listen(0);
    QVERIFY(listener.isListening());
    const qsizetype before = mScripted.requests().size();
    QTcpSocket admin;
    admin.connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), listener.serverPort());
    QVERIFY(admin.waitForConnected(TestWait::ceiling()));
    admin.write(QByteArray("\x00\x00", 2));
    QElapsedTimer clock;
    clock.start();
    int id = 100000;
    // A hundred lines about every 50 ms for two seconds make some 4000 at most. The wait also runs
    // the event loop, and the listener and the refresher live in this thread, so without it
    // nothing would be read or sent.
    while (clock.elapsed() < 2000) {
        QByteArray lines;
        for (int i = 0; i < 100; ++i)
            lines += "UPDATE_USER " + QByteArray::number(++id) + '\n';
        admin.write(lines);
        QTest::qWait(50);
        // Replies to the lines are thrown away so that they do not pile up in the socket.
        admin.readAll();
    }
    // Past the budget, one request for everything stands in for the rest; a busy machine
    // may send it after the flood.
    const auto asksEverything = [&] {
        const QList<ScriptedHttpServer::Request> sent = mScripted.requests().mid(before);
        return std::any_of(sent.begin(), sent.end(), [](const ScriptedHttpServer::Request &request) {
            return pairsOf(request.body).contains(QStringLiteral("UNKNOWN 0"));
        });
    };
    QTRY_VERIFY_WITH_TIMEOUT(asksEverything(), TestWait::ceiling());
    // Taken after the wait above, because the budget goes on growing while the test waits.
    const double seconds = clock.elapsed() / 1000.0;
    const QList<ScriptedHttpServer::Request> sent = mScripted.requests().mid(before);
    int everything = 0;
    int objects = 0;
    for (const ScriptedHttpServer::Request &request : sent) {
        const QStringList pairs = pairsOf(request.body);
        everything += pairs.contains(QStringLiteral("UNKNOWN 0")) ? 1 : 0;
        objects += int(pairs.size());
    }
    // The burst, plus what the rate allows for the measured time, plus a margin of 2. Requests and
    // objects are both held to it, so packing many objects into few requests does not get past the
    // check.
    const double allowed = KNetworkUpdate::OutsideBurst + KNetworkUpdate::OutsidePerSecond * seconds + 2;
    QVERIFY2(sent.size() <= allowed && objects <= allowed,
             qPrintable(QStringLiteral("%1 requests for %2 objects from %3 lines in %4 s")
                            .arg(sent.size())
                            .arg(objects)
                            .arg(id - 100000)
                            .arg(seconds)));
    qInfo("%lld requests for %d objects (%d for everything) from %d lines in %.1f s", qint64(sent.size()), objects,
          everything, id - 100000, seconds);
    // Lines beyond the budget must not each add a request for everything; the whole flood may
    // cause only one.
    QCOMPARE(everything, 1);
    admin.abort();
    waitIdle();
}

void tst_KNetworkUpdate::logLines()
{
    const qint64 mark = QFileInfo(logFile()).size();
    {
        // A second refresher on the same network writes to the same log. Its constructor and
        // destructor each add a line, and the latter also the blank line that ends a run.
        KNetworkUpdate second(net());
        QCOMPARE(second.logFileName(), logFile());
        second.addObjectToUpdate(KObject::USER, 42);
        // Its request is still on the way when it goes: deleting it aborts the request.
    }
    // Read after the block so that the closing line is included, and compared as bytes so that the
    // newlines count too.
    const QByteArray written = readAll(logFile()).mid(mark);
    QCOMPARE(written,
             QByteArray(kStamp.toUtf8() + "KNetworkUpdate opened\n" + kStamp.toUtf8() + "addObjectToUpdate(1, 42)\n"
                        + kStamp.toUtf8() + "start(1)\n" + kStamp.toUtf8() + "KNetworkUpdate closed\n\n"));
}

void tst_KNetworkUpdate::logCutAtOpening_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("kept");
    // 1048576 is 1024 * 1024. The limit itself is still allowed; only a larger file is emptied.
    QTest::newRow("exactly 1 MiB stays") << qint64(1048576) << true;
    QTest::newRow("one byte more is emptied") << qint64(1048577) << false;
    QTest::newRow("small stays") << qint64(10) << true;
}

void tst_KNetworkUpdate::logCutAtOpening()
{
    QFETCH(qint64, size);
    QFETCH(bool, kept);
    {
        // The block closes the file, which writes out its buffer, before the refresher below looks
        // at the size.
        QFile file(logFile());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(file.write(QByteArray(size, 'x')) == size);
    }
    {
        KNetworkUpdate opened(net());
        const QByteArray now = readAll(logFile());
        const QByteArray line = kStamp.toUtf8() + "KNetworkUpdate opened\n";
        // A kept log has the opening line added at its end; an emptied one holds nothing but that
        // line.
        QCOMPARE(now, kept ? QByteArray(size, 'x') + line : line);
    }
}

void tst_KNetworkUpdate::logStaysBoundedWhileRunning()
{
    {
        QFile file(logFile());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Five bytes under the limit, so opening keeps the content, and the opening line then
        // takes the file past it.
        QVERIFY(file.write(QByteArray(KNetworkUpdate::MaxLogSize - 5, 'x')));
    }
    KNetworkUpdate opened(net());
    QVERIFY(QFileInfo(logFile()).size() > KNetworkUpdate::MaxLogSize);
    // Here the size is checked before a line is written to a log already in use: the old content
    // goes and only the new line is left.
    opened.log(QStringLiteral("next"));
    QCOMPARE(readAll(logFile()), QByteArray(kStamp.toUtf8() + "next\n"));
}

void tst_KNetworkUpdate::noDataFolderNoLog()
{
    KNetworkUpdate update(nullptr);
    QVERIFY(update.logFileName().isEmpty());
    // Closed network: the pair waits and nothing is written anywhere.
    update.addObjectToUpdate(KObject::USER, 5);
    QCOMPARE(update.queue().size(), 1);
    // An empty folder joined with the separator and the name would put the log in the root
    // directory.
    QVERIFY(!QFile::exists(QDir::separator() + QStringLiteral("NetworkUpdate.log")));
}

void tst_KNetworkUpdate::roundTripWithTheStandInServer()
{
    ServerLauncher server;
    QVERIFY(server.addUser(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("a@example.org")));
    QVERIFY(server.addUser(QStringLiteral("bob"), QStringLiteral("secret2"), QStringLiteral("b@example.org")));
    QVERIFY(server.addUser(QStringLiteral("carol"), QStringLiteral("secret3"), QStringLiteral("c@example.org")));
    QVERIFY(server.befriend(QStringLiteral("alice"), QStringLiteral("bob")));
    QVERIFY(server.start());
    // Must be set before the first signIn(), since the commands take the server's address from
    // this setting.
    QSettings().setValue(QStringLiteral("Network/CommandServer"), server.url());

    // Signs a user in with a command of its own, apart from the shared network, and hands out the
    // answer. The spy is set up before the start so that the signal cannot be missed; a failed
    // check leaves only the lambda.
    const auto signIn = [](const QString &name, const QString &password, int port, QDomDocument *answer) {
        KServerCommand command;
        QSignalSpy done(&command, &KServerCommand::done);
        command.addParam(QStringLiteral("p"), password);
        command.addParam(QStringLiteral("auth"), QStringLiteral("t"));
        command.addParam(QStringLiteral("port"), port);
        command.addParam(QStringLiteral("privateip"), QStringLiteral("10.1.2.3"));
        command.addParam(QStringLiteral("pathmere"), true);
        command.addParam(QStringLiteral("u"), name);
        command.startCommand(QStringLiteral("OpenNetwork"));
        QVERIFY(done.wait(TestWait::ceiling()));
        QCOMPARE(command.status(), EServerCommandError::OK);
        *answer = command.answerDocument();
    };
    QDomDocument aliceAnswer;
    signIn(QStringLiteral("alice"), QStringLiteral("secret1"), 3728, &aliceAnswer);
    // Moves the shared network from the scripted session to the one this server has just given to
    // alice.
    signInFromAnswer(aliceAnswer.toByteArray());
    QVERIFY(net()->users()->me());
    // bob is the only friend alice was given, so the first entry of the list is his.
    const QDomElement bobElement =
        aliceAnswer.documentElement().firstChildElement(QStringLiteral("users")).firstChildElement();
    net()->users()->createUser(bobElement);
    auto *bob = qobject_cast<KUserAccepted *>(net()->users()->userByName(QStringLiteral("bob")));
    QVERIFY(bob);
    // Empty before the refresh, so the values checked further down can only have come with it.
    QVERIFY(bob->address()->publicIp().isEmpty());

    // bob signs in elsewhere; asking for him brings his address.
    QDomDocument bobAnswer;
    signIn(QStringLiteral("bob"), QStringLiteral("secret2"), 4100, &bobAnswer);
    const qint64 mark = QFileInfo(logFile()).size();
    updater()->addObjectToUpdate(bob);
    waitIdle();
    QCOMPARE(logSince(mark),
             QStringList({QStringLiteral("addObjectToUpdate(1, %1)").arg(bob->id()), QStringLiteral("start(1)"),
                          QStringLiteral("onObjectUpdated()")}));
    // The public address is where the server saw bob's sign-in come from, this machine; the
    // private one and the port are what he sent himself.
    QCOMPARE(bob->address()->publicIp(), QStringLiteral("127.0.0.1"));
    QCOMPARE(bob->address()->privateIp(), QStringLiteral("10.1.2.3"));
    QCOMPARE(bob->address()->port(), quint16(4100));

    // Every object at once, and a stranger that the server does not show.
    updater()->addAllToUpdate();
    updater()->addObjectToUpdate(KObject::USER, 3);
    waitIdle();
    QVERIFY(!net()->users()->userById(3));
    // Compares the pointer: a refresh fills in the existing user and does not replace it, so
    // pointers held elsewhere stay good.
    QCOMPARE(net()->users()->userByName(QStringLiteral("bob")), bob);

    // A session the server no longer knows ends the network.
    QVERIFY(server.run({QStringLiteral("adduser"), QStringLiteral("dave"), QStringLiteral("secret4"),
                        QStringLiteral("d@example.org")})
            == 0);
    signIn(QStringLiteral("alice"), QStringLiteral("secret1"), 3728, &aliceAnswer); // replaces our session
    QSignalSpy closed(net(), &KNetwork::closed);
    KNetworkUpdate *refresher = updater();
    QVERIFY(refresher);
    refresher->addObjectToUpdate(KObject::USER, 1);
    QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, 20000);
    QCOMPARE(net()->lastError(), int(EServerCommandError::SID_NOT_FOUND));
    // Closing takes the refresher with it, although it was the answer to its own request that
    // ended the network. From here on updater() is null.
    QVERIFY(!net()->updater());
    // The order matters: the error is logged first, and the closing lines follow when the
    // refresher is destroyed.
    const QByteArray end = "onObjectUpdated() but server error\n" + kStamp.toUtf8() + "KNetworkUpdate closed\n\n";
    QVERIFY(readAll(logFile()).endsWith(end));
}

int main(int argc, char **argv)
{
    // Objects go in reverse order: the test with its scripted server first, then the services it
    // uses, and the application last.
    QGuiApplication app(argc, argv);
    TestMainApp services;
    tst_KNetworkUpdate test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_knetworkupdate.moc"
