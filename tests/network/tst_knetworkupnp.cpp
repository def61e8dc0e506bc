/*
 * Runs the port mapper against a fake router whose answers the test sets and whose calls it
 * records. A test fills in TRouter, makes a mapper on a FakeBackend that shares it, starts work
 * with runInit() and addPort(), waits for the initialized and endAddPort signals, and compares the
 * recorded calls and the log. The router work runs off the calling thread, and a semaphore can
 * hold a discovery halfway to try out cancelling, deletion and shutdown. Deleting the mapper
 * removes the mapping and writes the last log lines, so many checks come after it.
 */
#include "spin.h"
#include "network/upnp/miniupnp/kminiupnpbackend.h"
#include "network/knetwork.h"
#include "network/commands/kservercommand.h"
#include "network/commands/kservercommandlist.h"
#include "network/upnp/knetworkupnp.h"
#include "network/upnp/kupnpbackend.h"
#include "network/upnp/kupnpbackendondemand.h"
#include "testapp.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTest>

#include <atomic>
#include <memory>

namespace {

// What the fake router does and what it was asked.
struct TRouter
{
    // The answers are plain fields without a lock, so a test may change them only while no task is
    // using the router.
    bool socketsOk = true;
    bool devicesFound = true;
    // 1 is the one status with which the mapper counts the router as available; routerOutcomes()
    // shows 2 and 3 being turned down.
    int gatewayStatus = 1;
    QByteArray lanAddress = "192.168.1.20";
    int addResult = 0;
    int deleteResult = 0;
    QString computerName = QStringLiteral("desk");

    // When set, discover() waits here until the test releases it.
    QSemaphore *holdDiscovery = nullptr;

    // Held while the lists and the discovery count change. Tests read them without it, once the
    // tasks concerned have ended.
    QMutex lock;
    int discoveries = 0;
    QList<QList<QByteArray>> added;
    QList<QList<QByteArray>> deleted;
    // The counters from here on are atomic because they are touched without the lock, and tests
    // poll some of them while a task runs.
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> gatewaysChosen{0};
};

// The mapper owns and destroys its backend, often before the test looks at the results. The shared
// pointer keeps the records alive beyond that.
class FakeBackend : public KUPnPBackend
{
public:
    explicit FakeBackend(std::shared_ptr<TRouter> router)
        : r(std::move(router))
    { }

    bool startSockets() override
    {
        Guard g(*r);
        return r->socketsOk;
    }
    bool discover(int) override
    {
        // Counted before the wait below, so inside is 1 while a discovery is held. Tests wait for
        // that value to know that the task has arrived.
        Guard g(*r);
        if (r->holdDiscovery)
            r->holdDiscovery->acquire();
        // Taken only after the semaphore, so that a held discovery does not hold the lock as well.
        QMutexLocker l(&r->lock);
        ++r->discoveries;
        // Remembered for hasDevices() until freeDevices() clears it, so a mapper that frees its
        // devices sees none afterwards.
        held = r->devicesFound;
        return held;
    }
    bool hasDevices() const override { return held; }
    int chooseGateway(QByteArray *lan) override
    {
        Guard g(*r);
        *lan = r->lanAddress;
        // Lets commandDeletedWhileItsTaskRuns() see that a task got past its question about the
        // command.
        ++r->gatewaysChosen;
        return r->gatewayStatus;
    }
    int addPortMapping(const QByteArray &e, const QByteArray &i, const QByteArray &c, const QByteArray &d,
                       const QByteArray &p) override
    {
        Guard g(*r);
        QMutexLocker l(&r->lock);
        // Recorded in the order of the arguments whatever the result is, so refused attempts are
        // counted too.
        r->added.append({e, i, c, d, p});
        return r->addResult;
    }
    int deletePortMapping(const QByteArray &e, const QByteArray &p) override
    {
        Guard g(*r);
        QMutexLocker l(&r->lock);
        r->deleted.append({e, p});
        return r->deleteResult;
    }
    void freeUrls() override { }
    void freeDevices() override { held = false; }
    QString computerName() const override { return r->computerName; }

private:
    // Counts calls that overlap: router data must never be used by two at once.
    struct Guard
    {
        explicit Guard(TRouter &router)
            : t(router)
        {
            // fetch_add returns the count before this call: 0 when alone, 1 when another call is
            // already inside, and then an overlap is noted. The destructor counts down on each way
            // out of the call.
            if (t.inside.fetch_add(1) > 0)
                t.overlaps.fetch_add(1);
        }
        ~Guard() { t.inside.fetch_sub(1); }
        TRouter &t;
    };
    std::shared_ptr<TRouter> r;
    bool held = false;
};

// Returns the log without its time stamps, so that it can be compared with fixed text. A missing
// file gives an empty list; a line without a proper stamp replaces the whole result with one "BAD
// STAMP" entry, which then fails the comparison and shows the line.
QStringList logLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    QStringList lines = text.split(QStringLiteral("\r\n"));
    // Drops the empty piece after the final line break. The blank line that follows "KNetworkUPnP
    // deleted" gives a second one, which stays and is expected by the tests.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // Matches a stamp such as "[14.Dec.26 10:00:00:123] ", with the blank after the bracket, so
    // only the text of the line is left.
    static const QRegularExpression stamp(
        QStringLiteral("^\\[\\d\\d\\.[A-Z][a-z]{2}\\.\\d\\d \\d\\d:\\d\\d:\\d\\d:\\d{3}\\] "));
    QStringList out;
    for (QString line : lines) {
        if (line.isEmpty()) {
            out << line;
            continue;
        }
        const auto m = stamp.match(line);
        if (!m.hasMatch())
            return {QStringLiteral("BAD STAMP: ") + line};
        out << line.mid(m.capturedLength());
    }
    return out;
}

// Stands for the sign-in request: its thread waits until it is aborted.
class WaitingCommand : public KServerCommand
{
protected:
    void run() override
    {
        // Polls the flag every 2 ms, so the thread ends soon after abort(); without an abort it
        // would run for ever.
        while (!isAbortRequested())
            QThread::msleep(2);
    }
};

} // namespace

class tst_KNetworkUPnP : public QObject
{
    Q_OBJECT
private:
    std::shared_ptr<TRouter> router;
    QString privateAddress;

    // The address is handed over as a function that reads the member when it is called, so the
    // mapper sees the value set at that time and not the one from its creation.
    std::unique_ptr<KNetworkUPnP> make()
    {
        return std::make_unique<KNetworkUPnP>(std::make_unique<FakeBackend>(router), [this] { return privateAddress; });
    }
    // Runs the first half of a sign-in and returns when the mapper reports the end, found or not.
    // The spy exists before the start so that the signal cannot be missed.
    static void initAndWait(KNetworkUPnP &upnp)
    {
        QSignalSpy spy(&upnp, &KNetworkUPnP::initialized);
        upnp.runInit();
        QVERIFY(spy.wait(TestWait::ceiling()));
    }
    static void addAndWait(KNetworkUPnP &upnp, int port)
    {
        QSignalSpy spy(&upnp, &KNetworkUPnP::endAddPort);
        // The blanks around the address are deliberate: the log expected by
        // signInMapsAndProgramEndRemoves() shows it without them. endAddPort also comes when no
        // mapping was made, so this helper serves the failing cases too.
        upnp.addPort(QStringLiteral(" 192.168.1.20 "), port, nullptr);
        QVERIFY(spy.wait(TestWait::ceiling()));
    }
    QString logPath() const
    {
        return QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                                        + QStringLiteral("/upnp.log"));
    }

private slots:
    void initTestCase() { TestApp::useProgramSettings(); }
    void init()
    {
        // A new router for each test also drops the pointer to the previous test's semaphore,
        // which no longer exists.
        router = std::make_shared<TRouter>();
        privateAddress = QStringLiteral("192.168.1.20");
        QFile::remove(logPath());
        // The setting is kept outside the mapper, and some data rows switch it off, so it is
        // switched on again for each test.
        KNetworkUPnP::setEnabledSetting(true);
    }

    // The block ends the mapper's life: its destructor removes the mapping, and only then are the
    // records and the log complete.
    void signInMapsAndProgramEndRemoves()
    {
        {
            auto upnp = make();
            QCOMPARE(upnp->logFilePath(), logPath());
            initAndWait(*upnp);
            addAndWait(*upnp, 3728);
            QCOMPARE(upnp->mappedPort(), 3728);
        }
        // The port appears twice, then the address in the local network, the description made of
        // the computer name and a fixed suffix, and the protocol.
        const QList<QByteArray> add{"3728", "3728", "192.168.1.20", "desk_TessaLoom", "TCP"};
        QCOMPARE(router->added, QList<QList<QByteArray>>{add});
        const QList<QByteArray> del{"3728", "TCP"};
        QCOMPARE(router->deleted, QList<QList<QByteArray>>{del});
        // Removing the mapping at the end uses the router found at the start; it does not search
        // again.
        QCOMPARE(router->discoveries, 1);

        // The exact order is part of the check. addPort() logs its end before the threaded part
        // begins, which shows that it only queues the work. At the end stopUPnP() appears twice,
        // once inside removePortMapping() and once more from the destructor.
        const QStringList expected{
            "KNetworkUPnP created",
            "init (): begin",
            "startUPnP (): begin",
            "startUPnP : WSAStartup end with success",
            "startUPnP : upnpDiscover end with ok",
            "startUPnP : UPNP_GetValidIGD end with ok",
            "startUPnP (): end",
            "init (): end",
            "addPort (): begin",
            "addPort (): end",
            "addPortThreaded(192.168.1.20, 3728): Begin",
            "addPortThreaded::mIGDStatus : 1",
            "addPortThreaded::UPNP_AddPortMapping : Begin",
            "addPortThreaded::UPNP_AddPortMapping : End - ok",
            "addPortThreaded (): end",
            "removePortMapping(3728) : Begin",
            "startUPnP (): begin",
            "startUPnP (): end",
            "stopUPnP (): begin",
            "stopUPnP (): end",
            "removePortMapping (): end",
            "stopUPnP (): begin",
            "stopUPnP (): end",
            "KNetworkUPnP deleted",
            "",
        };
        QCOMPARE(logLines(logPath()), expected);
    }

    void routerOutcomes_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("socketsOk");
        QTest::addColumn<bool>("devices");
        QTest::addColumn<int>("gateway");
        QTest::addColumn<int>("addResult");
        // How often the router is searched for over the whole run, addPort() included: a failed
        // start is not repeated by the mapping that follows it.
        QTest::addColumn<int>("discoveries");
        QTest::addColumn<QStringList>("mustLog");
        QTest::addColumn<int>("mapped");
        QTest::addColumn<bool>("available");
        // How many mappings the router was asked for, whether it agreed or not.
        QTest::addColumn<int>("tried");

        const QStringList none;
        QTest::newRow("connected gateway")
            << "10.0.0.7" << true << true << true << 1 << 0 << 1
            << QStringList{"addPortThreaded::UPNP_AddPortMapping : End - ok"} << 4000 << true << 1;
        // Without an address, and likewise when switched off, the start ends before any search, so
        // the status keeps its initial -1.
        QTest::newRow("no private address") << "" << true << true << true << 1 << 0 << 0
                                            << QStringList{"addPortThreaded::mIGDStatus : -1"} << -1 << false << 0;
        QTest::newRow("switched off") << "10.0.0.7" << false << true << true << 1 << 0 << 0
                                      << QStringList{"addPortThreaded::mIGDStatus : -1"} << -1 << false << 0;
        // Discovery needs working sockets, so it is not reached here and the count stays 0.
        QTest::newRow("sockets fail") << "10.0.0.7" << true << false << true << 1 << 0 << 0
                                      << QStringList{"startUPnP () : End with error"} << -1 << false << 0;
        QTest::newRow("nobody answers") << "10.0.0.7" << true << true << false << 1 << 0 << 1
                                        << QStringList{"startUPnP : upnpDiscover end with ko",
                                                       "addPortThreaded::mIGDStatus : -1"}
                                        << -1 << false << 0;
        QTest::newRow("gateway not connected")
            << "10.0.0.7" << true << true << true << 2 << 0 << 1
            << QStringList{"startUPnP : UPNP_GetValidIGD end with 2", "addPortThreaded::mIGDStatus : 2"} << -1 << false
            << 0;
        QTest::newRow("no gateway") << "10.0.0.7" << true << true << true << 3 << 0 << 1
                                    << QStringList{"startUPnP : UPNP_GetValidIGD end with 3"} << -1 << false << 0;
        // The router itself is usable here, so it counts as available and is asked once. Only the
        // result, which is not 0, keeps the port from being recorded.
        QTest::newRow("mapping refused") << "10.0.0.7" << true << true << true << 1 << 718 << 1
                                         << QStringList{"addPortThreaded::UPNP_AddPortMapping : End - ko"} << -1 << true
                                         << 1;
    }
    void routerOutcomes()
    {
        QFETCH(QString, address);
        QFETCH(bool, enabled);
        QFETCH(bool, socketsOk);
        QFETCH(bool, devices);
        QFETCH(int, gateway);
        QFETCH(int, addResult);
        QFETCH(int, discoveries);
        QFETCH(QStringList, mustLog);
        QFETCH(int, mapped);
        QFETCH(bool, available);
        QFETCH(int, tried);

        privateAddress = address;
        KNetworkUPnP::setEnabledSetting(enabled);
        router->socketsOk = socketsOk;
        router->devicesFound = devices;
        router->gatewayStatus = gateway;
        router->addResult = addResult;
        {
            auto upnp = make();
            initAndWait(*upnp);
            QCOMPARE(upnp->isUPnPAvailable(), available);
            // Tried in each case, even when the router is not available: the call must still end
            // with its signal and leave no port recorded.
            addAndWait(*upnp, 4000);
            QCOMPARE(upnp->mappedPort(), mapped);
        }
        QCOMPARE(router->discoveries, discoveries);
        QCOMPARE(router->added.size(), tried);
        // Only a mapping that was made is taken away again.
        QCOMPARE(router->deleted.size(), mapped > 0 ? 1 : 0);
        const QStringList lines = logLines(logPath());
        for (const QString &line : mustLog)
            QVERIFY2(lines.contains(line), qPrintable(line));
        // This line comes from the isUPnPAvailable() call above; the full log in
        // signInMapsAndProgramEndRemoves(), which does not ask, has no such line.
        QVERIFY(lines.contains(available ? "UPnP is available" : "UPnP is not available"));
        QCOMPARE(lines.count("KNetworkUPnP deleted"), 1);
    }

    void secondSignInReusesTheRouter()
    {
        auto upnp = make();
        initAndWait(*upnp);
        addAndWait(*upnp, 3728);
        initAndWait(*upnp);
        addAndWait(*upnp, 3729);
        // The second start finds the devices still held and skips the search, while each addPort()
        // asks the router again.
        QCOMPARE(router->discoveries, 1);
        QCOMPARE(router->added.size(), 2);
        QCOMPARE(upnp->mappedPort(), 3729);
        upnp.reset();
        // Only the last recorded port goes.
        QCOMPARE(router->deleted.size(), 1);
        QCOMPARE(router->deleted.first().first(), QByteArray("3729"));
    }

    void failedStartStillAllowsRediscovery()
    {
        router->devicesFound = false;
        auto upnp = make();
        initAndWait(*upnp);
        QVERIFY(!upnp->isUPnPAvailable());
        // Removing needs a router too. None is known, so it gives false, and it does not search
        // again: the count below is still 1.
        QVERIFY(!upnp->removePortMapping(3728));
        QCOMPARE(router->discoveries, 1);

        // The router comes up later in the run: the next sign-in finds it.
        router->devicesFound = true;
        initAndWait(*upnp);
        QCOMPARE(router->discoveries, 2);
        QCOMPARE(upnp->igdStatus(), 1);
        QVERIFY(upnp->isUPnPAvailable());
        addAndWait(*upnp, 3728);
        QCOMPARE(upnp->mappedPort(), 3728);
    }

    void guiThreadNeverWaitsAndTasksNeverOverlap()
    {
        // Starts without permits, so the first discovery blocks until the release below. It is
        // declared before the mapper and therefore destroyed after it.
        QSemaphore hold;
        router->holdDiscovery = &hold;
        auto upnp = make();
        QSignalSpy inits(upnp.get(), &KNetworkUPnP::initialized);
        QSignalSpy ends(upnp.get(), &KNetworkUPnP::endAddPort);

        QElapsedTimer clock;
        clock.start();
        upnp->runInit();
        upnp->runInit(); // the options page opened during a sign-in
        upnp->addPort(QStringLiteral("192.168.1.20"), 3728, nullptr);
        QVERIFY(!upnp->isUPnPAvailable()); // answers at once while the discovery runs
        // Both starts, the mapping and the question returned while the discovery was stuck, so
        // none of them waited for it.
        QVERIFY(clock.elapsed() < 1000);
        QVERIFY(upnp->isBusy());
        QCOMPARE(inits.size(), 0);

        // More permits than needed do no harm: the second start reuses the router and takes none.
        hold.release(10);
        QTRY_COMPARE_WITH_TIMEOUT(ends.size(), 1, TestWait::ceiling());
        // The mapping was queued last, so its end signal means that both starts have ended before
        // it.
        QCOMPARE(inits.size(), 2);
        QCOMPARE(router->overlaps.load(), 0);
        QCOMPARE(router->discoveries, 1);
        QCOMPARE(upnp->mappedPort(), 3728);
    }

    void programEndWaitsForARunningTask()
    {
        QSemaphore hold;
        router->holdDiscovery = &hold;
        auto upnp = make();
        upnp->runInit();
        upnp->addPort(QStringLiteral("192.168.1.20"), 3728, nullptr);
        // Makes sure the first task is inside the discovery; otherwise the mapper could be deleted
        // before any task had begun.
        QTRY_COMPARE_WITH_TIMEOUT(router->inside.load(), 1, TestWait::ceiling());
        // Has to come before the reset: the destructor waits for the running task, and that task
        // waits for this permit.
        hold.release();
        upnp.reset();
        QCOMPARE(router->overlaps.load(), 0);
        // Still inside after the reset would mean that the destructor had returned before its task
        // was done.
        QCOMPARE(router->inside.load(), 0);
        // The queued mapping was dropped: nothing to remove.
        QCOMPARE(router->added.size(), 0);
        QCOMPARE(router->deleted.size(), 0);
    }

    void logIsCutPastOneMebibyte_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("emptied");
        QTest::newRow("exactly 1 MiB") << qint64(1048576) << false;
        QTest::newRow("one byte more") << qint64(1048577) << true;
    }
    void logIsCutPastOneMebibyte()
    {
        QFETCH(qint64, size);
        QFETCH(bool, emptied);
        // Made before the file is filled, so the size is judged when a line is logged and not when
        // the mapper is created.
        auto upnp = make();
        {
            QFile file(logPath());
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QVERIFY(file.write(QByteArray(size, 'x')) == size);
        }
        upnp->log(QStringLiteral("next"));
        QFile file(logPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray all = file.readAll();
        QVERIFY(all.endsWith("] next\r\n"));
        // An emptied log starts with the bracket of the new line's stamp; a kept one still starts
        // with the filler.
        QCOMPARE(all.startsWith('['), emptied);
        QCOMPARE(all.size() < size, emptied);
    }

    void logLinesFromManyThreadsStayWhole()
    {
        auto upnp = make();
        // Takes away the line the constructor has written, so that exactly 4 * 50 = 200 lines
        // remain to be counted.
        QFile::remove(logPath());
        QList<QThread *> threads;
        for (int t = 0; t < 4; ++t) {
            // The thread number is captured by value because the loop changes it while the threads
            // run.
            threads << QThread::create([&upnp, t] {
                for (int i = 0; i < 50; ++i)
                    upnp->log(QStringLiteral("thread %1 line %2").arg(t).arg(i));
            });
            threads.last()->start();
        }
        for (QThread *thread : threads) {
            // Leaves the test if a thread is still running, since deleting a running QThread ends
            // the program.
            QVERIFY(thread->wait(10000));
            delete thread;
        }
        const QStringList lines = logLines(logPath());
        QCOMPARE(lines.size(), 200);
        static const QRegularExpression whole(QStringLiteral("^thread \\d line \\d+$"));
        // logLines() has already checked each stamp; the pattern then catches lines of two threads
        // mixed into one.
        for (const QString &line : lines)
            QVERIFY2(whole.match(line).hasMatch(), qPrintable(line));
    }

    void networkAsksForTheRouter()
    {
        KNetwork network;
        auto upnp = make();
        // Connects the network's request for the router to the start of the mapper; emitting the
        // signal below takes the place of a real sign-in.
        upnp->connectToNetwork(&network);
        QSignalSpy spy(upnp.get(), &KNetworkUPnP::initialized);
        emit network.initializeUPnP();
        QVERIFY(spy.wait(TestWait::ceiling()));
        QCOMPARE(router->discoveries, 1);
    }

    void cancelledSignInSkipsRouterAndMapping()
    {
        KServerCommandList queue;
        QSemaphore hold;
        router->holdDiscovery = &hold;
        auto upnp = make();
        auto command = std::make_unique<WaitingCommand>();
        command->startCommand(QStringLiteral("OpenNetwork"));
        QTRY_VERIFY_WITH_TIMEOUT(command->isRunning(), TestWait::ceiling());

        QSignalSpy inits(upnp.get(), &KNetworkUPnP::initialized);
        QSignalSpy ends(upnp.get(), &KNetworkUPnP::endAddPort);
        // Both tasks are tied to the command, so aborting it must stop the rest of the running one
        // as well as the one still queued.
        upnp->runInit(command.get());
        upnp->addPort(QStringLiteral("192.168.1.20"), 3728, command.get());
        QTRY_COMPARE_WITH_TIMEOUT(router->inside.load(), 1, TestWait::ceiling());
        command->abort(false); // the user cancels while the discovery waits
        // Released only after the abort, so the discovery ends normally and the task finds its
        // command cancelled before it chooses a gateway.
        hold.release();
        QTRY_COMPARE_WITH_TIMEOUT(ends.size(), 1, TestWait::ceiling());
        // Cancelled tasks still report their end, so nobody waiting for either signal is left
        // hanging.
        QCOMPARE(inits.size(), 1);
        QCOMPARE(upnp->igdStatus(), -1);
        QCOMPARE(router->added.size(), 0);
        QCOMPARE(upnp->mappedPort(), -1);
        const QStringList lines = logLines(logPath());
        QVERIFY(!lines.contains("startUPnP : UPNP_GetValidIGD end with ok"));
        QVERIFY(lines.contains("addPortThreaded::mIGDStatus : -1"));

        // A command deleted while its task still waits is never looked at.
        hold.release(10);
        auto second = std::make_unique<WaitingCommand>();
        // Both earlier tasks have done their work by now, so no discovery is reading this pointer
        // while it changes.
        router->holdDiscovery = nullptr;
        upnp->runInit(second.get());
        upnp->addPort(QStringLiteral("192.168.1.20"), 3728, second.get());
        // The command goes while its tasks may be queued or running. They must still come to their
        // end, which the second endAddPort below shows.
        second.reset();
        QTRY_COMPARE_WITH_TIMEOUT(ends.size(), 2, TestWait::ceiling());
    }

    // The task asks whether its command was aborted while the command may be halfway
    // through its deletion on this thread: it reads the command's flag, never the command.
    void commandDeletedWhileItsTaskRuns()
    {
        QSemaphore hold;
        router->holdDiscovery = &hold;
        auto upnp = make();
        auto *command = new WaitingCommand;
        // Connected before the port mapper's own watch, so this runs first while the command
        // is deleted, when only its QObject part is left: the task goes on meanwhile and
        // asks about its command, then chooses the gateway.
        bool asked = false;
        connect(
            command, &QObject::destroyed, this,
            [this, &hold, &asked] {
                hold.release();
                // Limits the wait inside the deletion, so a task that blocks on its command fails
                // the test and does not freeze it.
                QDeadlineTimer deadline(TestWait::ceiling());
                while (router->gatewaysChosen.load() == 0 && !deadline.hasExpired())
                    QThread::msleep(1);
                asked = router->gatewaysChosen.load() == 1;
            },
            Qt::DirectConnection);
        QSignalSpy inits(upnp.get(), &KNetworkUPnP::initialized);
        upnp->runInit(command);
        QTRY_COMPARE_WITH_TIMEOUT(router->inside.load(), 1, TestWait::ceiling());
        // Does not return until the function connected above has seen the gateway chosen or given
        // up.
        delete command;
        QVERIFY(asked);
        QTRY_COMPARE_WITH_TIMEOUT(inits.size(), 1, TestWait::ceiling());
        // A deleted command is not an aborted one: the start runs through and the router is
        // usable.
        QCOMPARE(upnp->igdStatus(), 1);
    }

    void descriptionWithoutComputerName()
    {
        router->computerName.clear();
        auto upnp = make();
        // An empty name leaves just the fixed suffix, and that is still accepted as a description.
        QCOMPARE(upnp->description(), QStringLiteral("_TessaLoom"));
    }

    // The router library is loaded by the first discovery, not with the port mapper,
    // which every start makes; a run that never discovers never loads it.
    void routerBackendMadeByTheFirstDiscoveryOnly_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("enabled");
        // Serves as a count and as a yes or no: 1 means a backend is made once, a router found and
        // a port mapped, 0 that none of this happens.
        QTest::addColumn<int>("made");
        QTest::newRow("discovers") << "10.0.0.7" << true << 1;
        QTest::newRow("switched off") << "10.0.0.7" << false << 0;
        QTest::newRow("no private address") << "" << true << 0;
    }
    void routerBackendMadeByTheFirstDiscoveryOnly()
    {
        QFETCH(QString, address);
        QFETCH(bool, enabled);
        QFETCH(int, made);

        privateAddress = address;
        KNetworkUPnP::setEnabledSetting(enabled);
        // Declared outside the block because the factory refers to it for as long as the mapper
        // lives.
        int makes = 0;
        {
            KNetworkUPnP upnp(std::make_unique<KUPnPBackendOnDemand>([this, &makes] {
                                  ++makes;
                                  return std::make_unique<FakeBackend>(router);
                              }),
                              [this] { return privateAddress; });
            QCOMPARE(makes, 0);
            // The description needs no router library.
            QCOMPARE(upnp.description(), QSysInfo::machineHostName() + QStringLiteral("_TessaLoom"));
            initAndWait(upnp);
            addAndWait(upnp, 3728);
            // The second start must use the backend made by the first, so the count after the
            // block is still at most 1.
            initAndWait(upnp);
            QCOMPARE(upnp.mappedPort(), made ? 3728 : -1);
        }
        QCOMPARE(makes, made);
        QCOMPARE(router->discoveries, made);
        QCOMPARE(router->added.size(), made);
        QCOMPARE(router->deleted.size(), made);
    }

    // A router library that cannot be loaded is a discovery that found nothing: the same
    // answers and the same log as when no router answers.
    void routerLibraryMissingIsAFailedDiscovery()
    {
        struct TOutcome
        {
            // The starting values differ from the expected outcome, so a field that is never
            // filled in fails the checks.
            bool available = true;
            int mapped = 0;
            int status = 0;
            QStringList log;
        };
        const auto run = [this](std::unique_ptr<KUPnPBackend> backend) {
            // Each run gets a log of its own, since the two are compared as a whole at the end.
            QFile::remove(logPath());
            TOutcome outcome;
            {
                KNetworkUPnP upnp(std::move(backend), [this] { return privateAddress; });
                initAndWait(upnp);
                outcome.available = upnp.isUPnPAvailable();
                addAndWait(upnp, 3728);
                initAndWait(upnp);
                outcome.mapped = upnp.mappedPort();
                outcome.status = upnp.igdStatus();
            }
            // Read after the block, so the lines written by the mapper's destructor are compared
            // as well.
            outcome.log = logLines(logPath());
            return outcome;
        };
        int makes = 0;
        const TOutcome missing = run(std::make_unique<KUPnPBackendOnDemand>([&makes] {
            ++makes;
            // A factory that returns nothing is how a library that cannot be loaded looks to the
            // on-demand backend.
            return std::unique_ptr<KUPnPBackend>();
        }));
        // Tried once: the second discovery does not try the library again.
        QCOMPARE(makes, 1);
        QVERIFY(!missing.available);
        QCOMPARE(missing.mapped, -1);
        QCOMPARE(missing.status, -1);
        QVERIFY(missing.log.contains("startUPnP : upnpDiscover end with ko"));

        router->devicesFound = false;
        const TOutcome nobody = run(std::make_unique<FakeBackend>(router));
        // The fake is searched at both starts while the missing library is tried only once, yet
        // the logs must be the same line for line.
        QCOMPARE(router->discoveries, 2);
        QCOMPARE(missing.log, nobody.log);
    }

    void libraryBackendDoesNothingWithoutARouter()
    {
        // Built against the library but never asked to discover here.
        KMiniUPnPBackend backend;
        QVERIFY(backend.startSockets());
        QVERIFY(!backend.hasDevices());
        QByteArray lan = "unchanged";
        // Without devices the result is 0, which is not the status of a usable router, and the
        // caller's address is left as it was.
        QCOMPARE(backend.chooseGateway(&lan), 0);
        QCOMPARE(lan, QByteArray("unchanged"));
        // 0 is the result of a successful call, so each of these two has to report a failure and
        // not pretend to have worked.
        QVERIFY(backend.addPortMapping("1", "1", "192.168.1.2", "d", "TCP") != 0);
        QVERIFY(backend.deletePortMapping("1", "TCP") != 0);
    }
};

// Provides an application object without a GUI, whose event loop delivers the signals the tests
// wait for.
QTEST_GUILESS_MAIN(tst_KNetworkUPnP)
#include "tst_knetworkupnp.moc"
