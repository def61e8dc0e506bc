/*
 * Runs share tasks through a queue and compares what they did with the expected order. A test
 * hands TestTask objects to my root or to a queue of its own, turns the event loop with settle
 * until the QPointers to them go null, and then reads the shared journal. Where a test must look
 * at the queue in mid-run, the worker and the test meet through two semaphores: entered tells that
 * the worker has reached a chosen folder, release lets it go on. The network, services and peer
 * are built anew for each test, and connectBob adds a second asker where turns or access matter.
 */
#include "network/knetwork.h"
#include "peerhandover.h"
#include "scriptedpeer.h"
#include "shares/ksharedfolderme.h"
#include "shares/ksharepool.h"
#include "shares/ksharetask.h"
#include "shares/ksharetaskqueue.h"
#include "shares/kusershare.h"
#include "spin.h"
#include "testapp.h"
#include "testmainservices.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"
#include "usersfixture.h"

#include <QDomDocument>
#include <QMutex>
#include <QSemaphore>
#include <QThreadPool>
#include <QtTest>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const QString kMe =
    QStringLiteral("<me><id>1</id><name>Alice</name><address><publicip>203.0.113.5</publicip>"
                   "<privateip>192.168.1.10</privateip><port>3728</port><key>alice-key</key></address></me>");
// The id 2 must match the profile id sent in connectBob and the id that bob() looks up.
const QString kBob = QStringLiteral(
    "<accepteduser><id>2</id><name>Bob</name><version>3.01.006</version><address><publicip>203.0.113.5</publicip>"
    "<privateip>127.0.0.1</privateip><port>3728</port><key>bob-key</key></address></accepteduser>");

// What the test tasks did, in order, across tasks: "A:F1" a folder visited, "A:end" the results sent.
struct Journal
{
    // Guards lines, so add and take can be called from different threads.
    QMutex lock;
    QStringList lines;
    void add(const QString &line)
    {
        QMutexLocker hold(&lock);
        lines.append(line);
    }
    // Hands over the lines and empties the journal under one lock, so a line added meanwhile is
    // neither lost nor returned twice.
    QStringList take()
    {
        QMutexLocker hold(&lock);
        return std::exchange(lines, {});
    }
};

// A task kind that notes each folder it scans as a hit, optionally holding its worker in a
// folder until released or paused, and reports its hits once at the end.
class TestTask : public KShareTask
{
public:
    // The access level goes to the base class, which picks the folders the task walks;
    // foldersByAskerAccess shows its effect.
    TestTask(const QString &name, KUser *asker, Journal *journal, qint32 access = 3)
        : KShareTask(asker, 7, access)
        , mName(name)
        , mJournal(journal)
    { }
    // Stops the worker while this class's members still exist. Left to the base destructor, a
    // running worker could still use the semaphores and mHits after they were destroyed, or call
    // overrides that are no longer there.
    ~TestTask() override { pause(); }

    // Name of the folder to stop in; empty stops nowhere. The worker reads it, so the tests write
    // it before the task is added or while it is paused.
    QString holdIn;
    // Gets one permit each time the worker reaches the holdIn folder; a test polls it to know that
    // the task is in mid-run.
    QSemaphore entered;
    QSemaphore release;
    // Counts the runs begun, so 0 proves that a task is still waiting untouched.
    int starts = 0;

protected:
    // Dropping the hits of an earlier run is what keeps a task that starts over from reporting a
    // folder twice.
    void clearResults() override
    {
        ++starts;
        mHits.clear();
    }
    // Writes everything in one go at the end, so a run that was stopped leaves no line in the
    // journal.
    void sendResults() override
    {
        for (const QString &hit : std::as_const(mHits))
            mJournal->add(mName + QLatin1Char(':') + hit);
        mJournal->add(mName + QStringLiteral(":end"));
    }
    void runFolder(KSharedItem *folder) override
    {
        const QString name = folder->name();
        if (name == holdIn) {
            entered.release();
            // Waits in steps of 5 ms instead of blocking on the semaphore, because a pause gives
            // no permit and must still end the wait.
            while (!isPaused() && !release.tryAcquire(1, 5)) { }
            // A folder left because of a pause is no hit: the task will walk all folders again
            // when it next runs.
            if (isPaused())
                return;
        }
        mHits.append(name);
    }
    bool afterFolder() override { return true; }

private:
    QString mName;
    Journal *mJournal;
    QStringList mHits; // the worker writes it while the GUI thread waits
};

} // namespace

class tst_KShareTaskQueue : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void tasksRunOneAtATimeInOrder();
    void pausesAreCounted();
    void pausedTaskRequeuesLastAndReportsOnce();
    void pauseRightAfterTheStartRunsOnce();
    void foldersByAskerAccess();
    void goneAskerLeavesTheQueue();
    void askersTakeTurns();
    void destroyedQueueDeletesItsTasks();
    void poolWorkRunsAtTheLowestPriority();

private:
    KUserShare *myRoot() const { return mFix->network()->me()->share(); }
    KUserMe *me() const { return mFix->network()->me(); }
    KSharedFolderMe *addFolder(const QString &name, int access, bool password = false);
    bool connectBob();
    KUserAccepted *bob() const { return qobject_cast<KUserAccepted *>(mFix->network()->users()->userById(2)); }
    bool settle(const std::function<bool()> &done) { return TestWait::spin(done); }

    // Declared in the order they are built: the services and the hand-over take the network that
    // mFix owns, so mFix has to outlive them.
    std::unique_ptr<UsersFixture> mFix;
    std::unique_ptr<TestMainServices> mServices;
    std::unique_ptr<PeerHandOver> mHandOver;
    std::unique_ptr<ScriptedPeer> mBob;
    Journal mJournal;
};

void tst_KShareTaskQueue::initTestCase()
{
    TestApp::useProgramSettings();
}

void tst_KShareTaskQueue::init()
{
    mFix = std::make_unique<UsersFixture>(kMe, QString());
    mServices = std::make_unique<TestMainServices>(mFix->network());
    // The journal belongs to the test object and outlives a single test, so lines left by a failed
    // one are thrown away here.
    mJournal.take();
}

// Takes things down in the reverse order of their making, the peer first and the network last.
void tst_KShareTaskQueue::cleanup()
{
    mBob.reset();
    mHandOver.reset();
    mServices.reset();
    mFix.reset();
    // Delivers pending deleteLater calls now, so that no object of this test lives on into the
    // next.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Puts a folder into my root without a source directory. Tasks need just its name, access level
// and password. The name goes into the XML unescaped, so it must hold no markup characters.
KSharedFolderMe *tst_KShareTaskQueue::addFolder(const QString &name, int access, bool password)
{
    QDomDocument doc;
    doc.setContent(QStringLiteral("<sharedfolder><name>%1</name><access>%2</access><forallgroups>1</forallgroups>"
                                  "</sharedfolder>")
                       .arg(name)
                       .arg(access));
    auto *folder = new KSharedFolderMe(doc.documentElement());
    if (password)
        folder->setPassword(QStringLiteral("secret"));
    myRoot()->addChild(folder);
    return folder;
}

// Makes Bob a connected contact. His record is added before he says hello, so the id in his
// profile finds a known user. Returns false if the dial fails or he does not show up as connected
// in time.
bool tst_KShareTaskQueue::connectBob()
{
    mHandOver = std::make_unique<PeerHandOver>(mFix->network(), QStringLiteral("alice-key"));
    mBob = std::make_unique<ScriptedPeer>();
    mFix->network()->updateObjectFromXml(mFix->element(kBob));
    if (!mBob->dial(mHandOver->port(), QStringLiteral("alice-key")))
        return false;
    TPeerProfile profile;
    profile.id = 2;
    mBob->send(ScriptedPeer::helloV3(profile));
    return settle([&] { return bob() && bob()->isConnected(); });
}

void tst_KShareTaskQueue::tasksRunOneAtATimeInOrder()
{
    // Without any folder a task ends at once, having sent its (empty) results.
    QPointer<TestTask> lone = new TestTask(QStringLiteral("L"), me(), &mJournal);
    // The queue deletes a task that has ended, which turns the QPointer null; that is how these
    // tests notice the end.
    myRoot()->addTask(lone);
    QVERIFY(settle([&] { return lone.isNull(); }));
    QCOMPARE(mJournal.take(), QStringList{QStringLiteral("L:end")});

    addFolder(QStringLiteral("F1"), 3);
    addFolder(QStringLiteral("F2"), 3);
    QPointer<TestTask> a = new TestTask(QStringLiteral("A"), me(), &mJournal);
    QPointer<TestTask> b = new TestTask(QStringLiteral("B"), me(), &mJournal);
    QPointer<TestTask> c = new TestTask(QStringLiteral("C"), me(), &mJournal);
    // Holding A in its second folder leaves time to look at the queue while B and C wait behind
    // it.
    a->holdIn = QStringLiteral("F2");
    myRoot()->addTask(a);
    myRoot()->addTask(b);
    myRoot()->addTask(c);
    QCOMPARE(myRoot()->taskQueue()->currentTask(), a.data());
    // The running task is not counted: three were added, A is current, so 2 wait.
    QCOMPARE(myRoot()->taskCount(), 2);
    QVERIFY(settle([&] { return a->entered.tryAcquire(); }));
    // A's worker is in F2 at this moment, so a start of B here would mean two tasks running at
    // once.
    QCOMPARE(b->starts, 0);
    a->release.release();
    QVERIFY(settle([&] { return a.isNull() && b.isNull() && c.isNull(); }));
    const QStringList expected{QStringLiteral("A:F1"), QStringLiteral("A:F2"), QStringLiteral("A:end"),
                               QStringLiteral("B:F1"), QStringLiteral("B:F2"), QStringLiteral("B:end"),
                               QStringLiteral("C:F1"), QStringLiteral("C:F2"), QStringLiteral("C:end")};
    QCOMPARE(mJournal.take(), expected);
    QCOMPARE(myRoot()->taskCount(), 0);
    QVERIFY(!myRoot()->taskQueue()->currentTask());
}

// Two pauses need two resumes. After the first resume the queue must still stand; only the second
// lets A run.
void tst_KShareTaskQueue::pausesAreCounted()
{
    addFolder(QStringLiteral("F1"), 3);
    myRoot()->pauseTasks();
    myRoot()->pauseTasks();
    QPointer<TestTask> a = new TestTask(QStringLiteral("A"), me(), &mJournal);
    myRoot()->addTask(a);
    myRoot()->resumeTasks();
    // Turns the event loop for a while, so a start that was wrongly queued would have happened
    // before the checks.
    QTest::qWait(50);
    QCOMPARE(a->starts, 0);
    // Nothing is current while paused, so A itself is the one waiting task.
    QCOMPARE(myRoot()->taskCount(), 1);
    QVERIFY(mJournal.take().isEmpty());
    myRoot()->resumeTasks();
    QVERIFY(settle([&] { return a.isNull(); }));
    QCOMPARE(mJournal.take(), (QStringList{QStringLiteral("A:F1"), QStringLiteral("A:end")}));
}

void tst_KShareTaskQueue::pausedTaskRequeuesLastAndReportsOnce()
{
    addFolder(QStringLiteral("F1"), 3);
    addFolder(QStringLiteral("F2"), 3);
    QPointer<TestTask> a = new TestTask(QStringLiteral("A"), me(), &mJournal);
    QPointer<TestTask> b = new TestTask(QStringLiteral("B"), me(), &mJournal);
    a->holdIn = QStringLiteral("F2");
    myRoot()->addTask(a);
    myRoot()->addTask(b);
    // A has scanned F1 and is in the middle of F2: the pause waits for its worker.
    QVERIFY(settle([&] { return a->entered.tryAcquire(); }));
    // By the time this returns, the worker has left runFolder, without a permit from release.
    myRoot()->pauseTasks();
    QVERIFY(a->isPaused());
    QVERIFY(!myRoot()->taskQueue()->currentTask());
    // A went back among the waiting tasks, behind B, so both are counted.
    QCOMPARE(myRoot()->taskCount(), 2);
    QTest::qWait(30); // a finished() of the stopped run must not move A on
    // A had already scanned F1, but that hit was only in its own list and is dropped at the next
    // start.
    QVERIFY(mJournal.take().isEmpty());

    // Without this A would stop in F2 again on its second run, and no permit is coming.
    a->holdIn.clear();
    myRoot()->resumeTasks();
    QVERIFY(settle([&] { return a.isNull() && b.isNull(); }));
    // B first; A again from the first folder, each hit once.
    const QStringList expected{QStringLiteral("B:F1"), QStringLiteral("B:F2"), QStringLiteral("B:end"),
                               QStringLiteral("A:F1"), QStringLiteral("A:F2"), QStringLiteral("A:end")};
    // A's F1 would appear twice here if the hits of the stopped run had survived.
    QCOMPARE(mJournal.take(), expected);
}

void tst_KShareTaskQueue::pauseRightAfterTheStartRunsOnce()
{
    addFolder(QStringLiteral("F1"), 3);
    addFolder(QStringLiteral("F2"), 3);
    QPointer<TestTask> a = new TestTask(QStringLiteral("A"), me(), &mJournal);
    // Started, paused and started again before its first step ran: one walk, one end.
    myRoot()->addTask(a);
    // The event loop does not turn between these calls, so whatever the first start left queued is
    // delivered after the second one. It must not cause another walk.
    myRoot()->pauseTasks();
    myRoot()->resumeTasks();
    QVERIFY(settle([&] { return a.isNull(); }));
    // Gives a leftover step of the first start time to write a second set of lines before the
    // journal is read.
    QTest::qWait(30);
    QCOMPARE(mJournal.take(), (QStringList{QStringLiteral("A:F1"), QStringLiteral("A:F2"), QStringLiteral("A:end")}));
    // The same without any folder: the results go once.
    for (KSharedItem *folder : myRoot()->children())
        myRoot()->deleteChild(folder);
    QPointer<TestTask> b = new TestTask(QStringLiteral("B"), me(), &mJournal);
    myRoot()->addTask(b);
    myRoot()->pauseTasks();
    myRoot()->resumeTasks();
    QVERIFY(settle([&] { return b.isNull(); }));
    QTest::qWait(30);
    QCOMPARE(mJournal.take(), QStringList{QStringLiteral("B:end")});
}

// Both tasks ask for level 3. For Bob, Visible (1) is too low and Locked (7) has a password, so
// Read (3) and Full (7) remain. My own task walks all four, whatever their level or password.
void tst_KShareTaskQueue::foldersByAskerAccess()
{
    QVERIFY(connectBob());
    addFolder(QStringLiteral("Visible"), 1);
    addFolder(QStringLiteral("Read"), 3);
    addFolder(QStringLiteral("Full"), 7);
    addFolder(QStringLiteral("Locked"), 7, true);
    QPointer<TestTask> contacts = new TestTask(QStringLiteral("B"), bob(), &mJournal, 3);
    QPointer<TestTask> mine = new TestTask(QStringLiteral("M"), me(), &mJournal, 3);
    QCOMPARE(contacts->askingUser(), bob());
    myRoot()->addTask(contacts);
    myRoot()->addTask(mine);
    QVERIFY(settle([&] { return contacts.isNull() && mine.isNull(); }));
    const QStringList expected{QStringLiteral("B:Read"),    QStringLiteral("B:Full"), QStringLiteral("B:end"),
                               QStringLiteral("M:Visible"), QStringLiteral("M:Read"), QStringLiteral("M:Full"),
                               QStringLiteral("M:Locked"),  QStringLiteral("M:end")};
    QCOMPARE(mJournal.take(), expected);
}

void tst_KShareTaskQueue::goneAskerLeavesTheQueue()
{
    QVERIFY(connectBob());
    addFolder(QStringLiteral("F1"), 3);
    // With the queue paused all three tasks are waiting, so B is sure to be still in it when Bob
    // leaves.
    myRoot()->pauseTasks();
    QPointer<TestTask> a = new TestTask(QStringLiteral("A"), me(), &mJournal);
    QPointer<TestTask> b = new TestTask(QStringLiteral("B"), bob(), &mJournal);
    QPointer<TestTask> c = new TestTask(QStringLiteral("C"), me(), &mJournal);
    myRoot()->addTask(a);
    myRoot()->addTask(b);
    myRoot()->addTask(c);
    QCOMPARE(myRoot()->taskCount(), 3);
    // Bob's task must go at once, even though the queue is paused and never started it.
    mBob->abort();
    QVERIFY(settle([&] { return b.isNull(); }));
    QCOMPARE(myRoot()->taskCount(), 2);
    QVERIFY(mJournal.take().isEmpty());
    myRoot()->resumeTasks();
    QVERIFY(settle([&] { return a.isNull() && c.isNull(); }));
    const QStringList expected{QStringLiteral("A:F1"), QStringLiteral("A:end"), QStringLiteral("C:F1"),
                               QStringLiteral("C:end")};
    QCOMPARE(mJournal.take(), expected);

    // A task of a contact who is gone before it runs sends nothing and ends.
    QPointer<TestTask> late = new TestTask(QStringLiteral("L"), bob(), &mJournal);
    // Bob is still in the user list, but a task made for him while he is away has no asking user.
    QVERIFY(!late->askingUser());
    myRoot()->addTask(late);
    QVERIFY(settle([&] { return late.isNull(); }));
    // F1 is in the root, yet there is no L:F1 line: without an asker no folder is walked.
    QCOMPARE(mJournal.take(), QStringList{QStringLiteral("L:end")});
}

// The tasks are added as M1, M2, M3, B1, B2 and must run as M1, B1, M2, B2, M3: the turn passes to
// the other asker after each task, and each asker's own tasks keep their order.
void tst_KShareTaskQueue::askersTakeTurns()
{
    QVERIFY(connectBob());
    addFolder(QStringLiteral("F1"), 3);
    // All five have to be queued before the first one starts, or M1 would be chosen without Bob in
    // the queue.
    myRoot()->pauseTasks();
    QList<QPointer<TestTask>> tasks;
    // Three of mine came first, then Bob's two: Bob waits for one of mine, not for all.
    for (const char *name : {"M1", "M2", "M3"})
        tasks.append(new TestTask(QLatin1String(name), me(), &mJournal));
    for (const char *name : {"B1", "B2"})
        tasks.append(new TestTask(QLatin1String(name), bob(), &mJournal));
    for (TestTask *task : std::as_const(tasks))
        myRoot()->addTask(task);
    myRoot()->resumeTasks();
    QVERIFY(
        settle([&] { return std::all_of(tasks.cbegin(), tasks.cend(), [](const auto &t) { return t.isNull(); }); }));
    QStringList ends;
    for (const QString &line : mJournal.take()) {
        // One end line stands for one finished task: "M1:end" gives "M1". The folder lines do not
        // matter here.
        if (line.endsWith(QLatin1String(":end")))
            ends.append(line.section(u':', 0, 0));
    }
    QCOMPARE(ends,
             (QStringList{QStringLiteral("M1"), QStringLiteral("B1"), QStringLiteral("M2"), QStringLiteral("B2"),
                          QStringLiteral("M3")}));
}

void tst_KShareTaskQueue::destroyedQueueDeletesItsTasks()
{
    addFolder(QStringLiteral("F1"), 3);
    // A queue of the test's own, so that it can be destroyed without taking the root with it.
    auto queue = std::make_unique<KShareTaskQueue>();
    QPointer<TestTask> a = new TestTask(QStringLiteral("A"), me(), &mJournal);
    QPointer<TestTask> b = new TestTask(QStringLiteral("B"), me(), &mJournal);
    a->holdIn = QStringLiteral("F1");
    queue->addTask(a);
    queue->addTask(b);
    // From here on A is inside its worker and B is waiting, so both cases are covered by the one
    // reset.
    QVERIFY(settle([&] { return a->entered.tryAcquire(); }));
    // The running worker is stopped before its task goes.
    queue.reset();
    // No event loop has turned since the reset, so the tasks were deleted directly and not left to
    // deleteLater.
    QVERIFY(a.isNull());
    QVERIFY(b.isNull());
    QVERIFY(mJournal.take().isEmpty());
    // A contact's root has no queue: a task handed to it is dropped.
    auto *stray = new TestTask(QStringLiteral("S"), me(), &mJournal);
    QPointer<TestTask> strayGuard = stray;
    KUserShare contactRoot(nullptr);
    contactRoot.addTask(stray);
    // Delivers a deferred delete, so the check holds whether the task was dropped at once or by
    // deleteLater.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(strayGuard.isNull());
}

// The pool's work stays behind the user's, yet never in the idle class, which gets no time
// while the processors are busy and would hold the GUI thread that waits for it. Work
// that the waiting thread takes over runs at that thread's own priority.
void tst_KShareTaskQueue::poolWorkRunsAtTheLowestPriority()
{
    // On Linux the nice value belongs to a thread, so the thread id is asked for and not the
    // process id.
    const auto niceOfThisThread = [] { return getpriority(PRIO_PROCESS, id_t(gettid())); };
    const int mine = niceOfThisThread();
    QThreadPool *pool = KSharePool::instance();
    const int threads = pool->maxThreadCount();
    QSemaphore started;
    QSemaphore release;
    QMutex lock;
    QList<int> policies;
    QList<int> nices;
    QList<QFuture<void>> held;
    // One piece for each pool thread. As each blocks until released, no thread can take two, and
    // the started permits add up only when all threads are busy at once.
    for (int i = 0; i < threads; ++i) {
        held.append(KSharePool::run([&] {
            {
                QMutexLocker locked(&lock);
                // The argument 0 means the calling thread, so this has to run inside the pool's
                // work.
                policies.append(sched_getscheduler(0));
                nices.append(niceOfThisThread());
            }
            started.release();
            release.acquire();
        }));
    }
    QVERIFY(started.tryAcquire(threads, 10000));
    // Every pool thread is held: waiting for one more piece of work runs it here.
    QThread *ranOn = nullptr;
    // This must come before the release below: with free pool threads the work could run there and
    // prove nothing.
    KSharePool::run([&] { ranOn = QThread::currentThread(); }).waitForFinished();
    release.release(threads);
    for (QFuture<void> &future : held)
        future.waitForFinished();
    QCOMPARE(ranOn, QThread::currentThread());
    // The work that ran here must not have lowered the priority of this thread.
    QCOMPARE(niceOfThisThread(), mine);
    QCOMPARE(policies, QList<int>(threads, SCHED_OTHER));
    // One entry for each thread: with 4 threads the list is 19 four times, the lowest priority
    // outside the idle class.
    QCOMPARE(nices, QList<int>(threads, 19));
}

QTEST_GUILESS_MAIN(tst_KShareTaskQueue)
#include "tst_ksharetaskqueue.moc"
