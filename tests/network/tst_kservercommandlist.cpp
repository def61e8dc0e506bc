/*
 * Checks in what order a queue of server commands runs them, and what happens to commands that are
 * restarted, aborted or still waiting when the queue goes away. Each test starts commands that
 * block in their own thread until the test opens their gate, so it can look at the queue between
 * two steps. A command notes its name in a shared log before it reports its start, and the final
 * comparison of that log proves the run order. The queue moves on from the GUI thread's event
 * loop, so a test that waits has to keep that loop turning.
 */
#include "network/commands/kservercommand.h"
#include "network/commands/kservercommandlist.h"
#include "spin.h"

#include <QMutex>
#include <QSemaphore>
#include <QtTest>

using Code = EServerCommandError;

namespace {

// Where the commands' threads note that they ran, in order.
struct RunLog
{
    // Guards names, which the commands' threads append to while the test thread reads it.
    QMutex mutex;
    QStringList names;
    void note(const QString &name)
    {
        QMutexLocker lock(&mutex);
        names << name;
    }
    // Hands out a copy made under the lock, so the caller can compare it while a command's thread
    // is still adding names.
    QStringList taken()
    {
        QMutexLocker lock(&mutex);
        return names;
    }
};

// A command whose thread notes its run and then holds until the test lets it go,
// so the test decides when each command ends.
class GatedCommand : public KServerCommand
{
public:
    // The log is kept as a plain pointer and written from the command's thread, so it must outlive
    // the command. The fixture's mLog does.
    GatedCommand(const QString &label, bool lowPriority, RunLog *log)
        : KServerCommand(lowPriority)
        , mLabel(label)
        , mLog(log)
    { }
    // Opens the gate for one run. The semaphore counts, so a release that comes before run()
    // reaches the gate is not lost, but a command that runs twice needs two.
    void release() { mGate.release(); }

protected:
    void run() override
    {
        // The name is noted before the start is reported, so once waitStarted() has returned true
        // the log already holds it.
        mLog->note(mLabel);
        mStarted.release();
        mGate.acquire();
        setStatus(Code::OK);
    }

public:
    // Gets one permit per run. waitStarted() and staysWaiting() take that permit, so a second wait
    // for the same run would time out.
    QSemaphore mStarted;

private:
    QString mLabel;
    RunLog *mLog;
    QSemaphore mGate;
};

// The next command starts from the GUI thread's event loop, so keep it turning.
bool waitStarted(GatedCommand &command)
{
    QDeadlineTimer deadline(TestWait::ceiling());
    while (!deadline.hasExpired()) {
        // Blocks for at most 5 ms at a time, so the event loop below gets its turn between two
        // tries.
        if (command.mStarted.tryAcquire(1, 5))
            return true;
        QCoreApplication::processEvents();
    }
    return false;
}

// True when the command has not started after the event loop turned for a while.
bool staysWaiting(GatedCommand &command)
{
    // A passing check costs the full 150 ms, since only the passing of time can show that the
    // command did not start.
    QDeadlineTimer deadline(150);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents();
        if (command.mStarted.tryAcquire(1, 5))
            return false;
    }
    return true;
}

} // namespace

class TestKServerCommandList : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void addingAWaitingCommandAgainQueuesItOnce();
    void normalOvertakesWaitingLowPriority();
    void lowRunningFinishesBeforeNormalRuns();
    void restartWhileRunningRunsAgainAfterDone();
    void abortWaitingEmitsDoneBeforeReturning();
    void destroyingTheListDeletesOnlyWaitingCommands();

private:
    std::unique_ptr<KServerCommandList> mList;
    RunLog mLog;
};

void TestKServerCommandList::init()
{
    // A fresh list for each test, made before any command. The commands are not handed it, yet
    // startCommand() puts them into it.
    mList = std::make_unique<KServerCommandList>();
    mLog.names.clear();
}

void TestKServerCommandList::cleanup()
{
    // The test's own commands are locals and already gone here, so the list outlives them. After
    // the test that resets the list itself this does nothing.
    mList.reset();
}

void TestKServerCommandList::addingAWaitingCommandAgainQueuesItOnce()
{
    GatedCommand first(QStringLiteral("first"), false, &mLog);
    GatedCommand second(QStringLiteral("second"), false, &mLog);
    first.startCommand(QStringLiteral("A"));
    QVERIFY(waitStarted(first));
    second.startCommand(QStringLiteral("B"));
    // second is queued already by startCommand(). Adding it again must leave the count at 1, and
    // the log at the end shows a single run.
    mList->add(&second);
    QCOMPARE(mList->waitingCount(), 1);
    first.release();
    QVERIFY(waitStarted(second));
    second.release();
    QTRY_VERIFY(!second.isPending());
    QCOMPARE(mLog.taken(), QStringList({"first", "second"}));
}

void TestKServerCommandList::normalOvertakesWaitingLowPriority()
{
    GatedCommand low1(QStringLiteral("low1"), true, &mLog);
    GatedCommand low2(QStringLiteral("low2"), true, &mLog);
    GatedCommand low3(QStringLiteral("low3"), true, &mLog);
    GatedCommand normal(QStringLiteral("normal"), false, &mLog);
    low1.startCommand(QStringLiteral("GetAvatar"));
    QVERIFY(waitStarted(low1));
    // low1 is running, so these three wait. normal is started last but must pass low2 and low3,
    // which keep their own order.
    low2.startCommand(QStringLiteral("GetAvatar"));
    low3.startCommand(QStringLiteral("GetAvatar"));
    normal.startCommand(QStringLiteral("ChangeStatusText"));
    QCOMPARE(mList->runningCommand(), &low1);
    QCOMPARE(mList->waitingCount(), 3);

    for (GatedCommand *command : {&low1, &normal, &low2, &low3}) {
        // The order of this list is the expected run order. Each command holds at its gate, so the
        // next one cannot become the running one before release() is called.
        QTRY_COMPARE(mList->runningCommand(), command);
        command->release();
        QTRY_VERIFY(!command->isPending());
        QCOMPARE(command->status(), Code::OK);
    }
    QCOMPARE(mLog.taken(), QStringList({"low1", "normal", "low2", "low3"}));
    QCOMPARE(mList->runningCommand(), nullptr);
}

void TestKServerCommandList::lowRunningFinishesBeforeNormalRuns()
{
    GatedCommand low(QStringLiteral("low"), true, &mLog);
    GatedCommand normal(QStringLiteral("normal"), false, &mLog);
    low.startCommand(QStringLiteral("GetAvatar"));
    QVERIFY(waitStarted(low));
    normal.startCommand(QStringLiteral("RenameObject"));
    // A running command is never interrupted by the queue.
    QVERIFY(staysWaiting(normal));
    QCOMPARE(mList->runningCommand(), &low);
    low.release();
    QVERIFY(waitStarted(normal));
    normal.release();
    QTRY_VERIFY(!normal.isPending());
    QCOMPARE(mLog.taken(), QStringList({"low", "normal"}));
}

void TestKServerCommandList::restartWhileRunningRunsAgainAfterDone()
{
    GatedCommand command(QStringLiteral("again"), false, &mLog);
    QSignalSpy done(&command, &KServerCommand::done);
    command.startCommand(QStringLiteral("A"));
    QVERIFY(waitStarted(command));
    // The same object is now running and waiting at once: the running one does not count as
    // waiting, so the count is 1.
    command.startCommand(QStringLiteral("A"));
    QCOMPARE(mList->waitingCount(), 1);
    command.release();
    QTRY_COMPARE(done.size(), 1);
    // The second run notes its name and then blocks at the gate, so the log reaches 2 while done()
    // has come only once.
    QTRY_COMPARE(mLog.taken().size(), 2);
    // The second run ends with its own done() and leaves the queue free.
    command.release();
    QTRY_COMPARE(done.size(), 2);
    QTRY_COMPARE(mList->runningCommand(), nullptr);

    // A further command gets its turn, which shows that the double run left nothing behind that
    // blocks the queue.
    GatedCommand next(QStringLiteral("next"), false, &mLog);
    next.startCommand(QStringLiteral("B"));
    QVERIFY(waitStarted(next));
    next.release();
    QTRY_VERIFY(!next.isPending());
}

void TestKServerCommandList::abortWaitingEmitsDoneBeforeReturning()
{
    GatedCommand running(QStringLiteral("running"), false, &mLog);
    GatedCommand waiting(QStringLiteral("waiting"), false, &mLog);
    GatedCommand after(QStringLiteral("after"), true, &mLog);
    running.startCommand(QStringLiteral("A"));
    QVERIFY(waitStarted(running));
    waiting.startCommand(QStringLiteral("B"));
    after.startCommand(QStringLiteral("C"));

    QSignalSpy about(&waiting, &KServerCommand::aboutToBeDone);
    QSignalSpy done(&waiting, &KServerCommand::done);
    QList<int> order;
    // Both slots run inside abort(), and the order is compared right after it with no event loop
    // turn in between, so a queued signal would fail the test.
    connect(&waiting, &KServerCommand::aboutToBeDone, this, [&order]() { order << 1; });
    connect(&waiting, &KServerCommand::done, this, [&order]() { order << 2; });
    waiting.abort();
    QCOMPARE(order, QList<int>({1, 2}));
    QCOMPARE(waiting.status(), Code::ABORTED);
    QVERIFY(!waiting.isPending());
    // Three commands were started: one runs, one was aborted, so just the low-priority one is left
    // waiting.
    QCOMPARE(mList->waitingCount(), 1);
    // Nothing else starts while the first command still runs.
    QCOMPARE(mList->runningCommand(), &running);
    QVERIFY(staysWaiting(after));

    running.release();
    QVERIFY(waitStarted(after));
    after.release();
    QTRY_VERIFY(!after.isPending());
    QCOMPARE(mLog.taken(), QStringList({"running", "after"}));
    // Counted at the end, after the queue has moved on, so that a late second signal from the
    // aborted command would show.
    QCOMPARE(done.size(), 1);
    QCOMPARE(about.size(), 1);
}

void TestKServerCommandList::destroyingTheListDeletesOnlyWaitingCommands()
{
    auto *running = new GatedCommand(QStringLiteral("running"), false, &mLog);
    // The waiting commands live on the heap because the list deletes them. The guarded pointers
    // turn null when that happens.
    QPointer<KServerCommand> waitingNormal = new GatedCommand(QStringLiteral("n"), false, &mLog);
    QPointer<KServerCommand> waitingLow = new GatedCommand(QStringLiteral("l"), true, &mLog);
    QPointer<KServerCommand> runningGuard = running;
    running->startCommand(QStringLiteral("A"));
    QVERIFY(waitStarted(*running));
    waitingNormal->startCommand(QStringLiteral("B"));
    waitingLow->startCommand(QStringLiteral("C"));

    mList.reset();
    QVERIFY(waitingNormal.isNull());
    QVERIFY(waitingLow.isNull());
    QVERIFY(!runningGuard.isNull());
    // The running command survives the list with its thread still at the gate, so the test lets it
    // end before deleting it.
    running->release();
    QTRY_VERIFY(!running->isPending());
    delete running;
    QCOMPARE(mLog.taken(), QStringList({"running"}));
}

QTEST_MAIN(TestKServerCommandList)
#include "tst_kservercommandlist.moc"
