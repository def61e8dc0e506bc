#include "platform/kfilesystemwatcher.h"
#include "platform/kfilesystemwatcherlinux.h"
#include "spin.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <climits>
#include <ctime>
#include <memory>
#include <thread>

namespace {
// Short enough for a test, long enough that a loaded machine still sees bursts settle.
constexpr KFileSystemWatcher::TIntervals kShort{300, 1500};

// Counts a watcher's reports on the test's thread, as the folders receive them.
struct Reports : QObject
{
    explicit Reports(KFileSystemWatcher *watcher)
        : watcher(watcher)
    {
        connect(watcher, &KFileSystemWatcher::directoryChanged, this, [this] { ++count; });
    }
    // Waits until the watcher has set itself up: changes count from then on.
    bool watching() const
    {
        return TestWait::spin([this] { return watcher->isReady(); });
    }
    KFileSystemWatcher *watcher;
    int count = 0;
    // Waits for the count to reach n, then one settle time more to catch an extra report.
    bool reach(int n)
    {
        const bool reached = TestWait::spin([&] { return count >= n; });
        QTest::qWait(3 * kShort.quietMs);
        return reached;
    }
};

void writeFile(const QString &path, const QByteArray &data = "x")
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Append));
    file.write(data);
}

// Processor time of the calling thread: work done on another thread is not in it, and a
// busy machine does not stretch it.
qint64 threadCpuUs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// Processor time of every thread of this process, the watcher's own walk included.
qint64 processCpuUs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}
} // namespace

class tst_KFileSystemWatcher : public QObject
{
    Q_OBJECT
private slots:
    void oneChangeOneReport_data();
    void oneChangeOneReport();
    void changeRightAfterStartIsSeen_data();
    void changeRightAfterStartIsSeen();
    void treeIsWalkedOnTheWatchersThread();
    void steadyWriterReportsOncePerBurst();
    void parentWatcherSeesDirectoriesOnly();
    void newSubdirectoriesAreWatched();
    void linksBelowAreNotFollowed();
    void directoryMovedOutIsForgotten();
    void missingDirectoryNeverReports();
    void stopEndsReports();
    void factoryReplacesTheKernel();
    void watchesStayWithinTheBudget_data();
    void watchesStayWithinTheBudget();
};

void tst_KFileSystemWatcher::oneChangeOneReport_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("file created") << "create";
    QTest::newRow("file deleted") << "delete";
    QTest::newRow("file grown") << "append";
    QTest::newRow("file renamed") << "rename";
    QTest::newRow("write time changed") << "touch";
    QTest::newRow("deep file created") << "deep";
}

void tst_KFileSystemWatcher::oneChangeOneReport()
{
    QFETCH(QString, change);
    QTemporaryDir dir;
    const QString base = dir.path();
    writeFile(base + "/old.txt");
    QVERIFY(QDir(base).mkpath("a/b/c"));

    KFileSystemWatcherLinux watcher(base, true, kShort);
    Reports reports(&watcher);
    QVERIFY(reports.watching());

    QElapsedTimer since;
    since.start();
    if (change == "create")
        writeFile(base + "/new.txt");
    else if (change == "delete")
        QVERIFY(QFile::remove(base + "/old.txt"));
    else if (change == "append")
        writeFile(base + "/old.txt", "more");
    else if (change == "rename")
        QVERIFY(QFile::rename(base + "/old.txt", base + "/renamed.txt"));
    else if (change == "touch") {
        QFile file(base + "/old.txt");
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime(QDate(2001, 2, 3), QTime(4, 5)), QFileDevice::FileModificationTime));
    } else if (change == "deep")
        writeFile(base + "/a/b/c/deep.txt");

    QVERIFY(TestWait::spin([&] { return reports.count >= 1; }));
    // Reported once the directory was quiet, not at the change itself.
    QVERIFY2(since.elapsed() >= kShort.quietMs - 50, qPrintable(QString::number(since.elapsed())));
    QVERIFY(reports.reach(1));
    QCOMPARE(reports.count, 1);
}

void tst_KFileSystemWatcher::changeRightAfterStartIsSeen_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("file created") << "create";
    QTest::newRow("file grown") << "append";
    QTest::newRow("file deleted") << "delete";
    QTest::newRow("directory created") << "mkdir";
}

// The owner scans once its watcher is ready: a change the watcher misses then, in a folder
// deep in a wide tree, stays unseen until something else changes there.
void tst_KFileSystemWatcher::changeRightAfterStartIsSeen()
{
    QFETCH(QString, change);
    QTemporaryDir dir;
    const QString base = dir.path();
    for (int i = 0; i < 1000; ++i)
        QVERIFY(QDir(base).mkdir(QString::asprintf("wide%04d", i)));
    QString deep = base;
    for (int i = 0; i < 30; ++i)
        deep += QStringLiteral("/deep%1").arg(i);
    QVERIFY(QDir().mkpath(deep));
    writeFile(deep + "/old.txt");

    KFileSystemWatcherLinux watcher(base, true, kShort);
    Reports reports(&watcher);
    QVERIFY(reports.watching());
    if (change == "create")
        writeFile(deep + "/new.txt");
    else if (change == "append")
        writeFile(deep + "/old.txt", "more");
    else if (change == "delete")
        QVERIFY(QFile::remove(deep + "/old.txt"));
    else if (change == "mkdir")
        QVERIFY(QDir(deep).mkdir("inner"));

    QVERIFY(reports.reach(1));
    QCOMPARE(reports.count, 1);
}

// The walk of a large tree takes seconds on a cold disk: the thread that makes the watcher
// (the window's) must not do it.
void tst_KFileSystemWatcher::treeIsWalkedOnTheWatchersThread()
{
    QTemporaryDir dir;
    const QString base = dir.path();
    for (int i = 0; i < 60; ++i) {
        const QString outer = QString::asprintf("outer%02d", i);
        QVERIFY(QDir(base).mkdir(outer));
        for (int j = 0; j < 60; ++j)
            QVERIFY(QDir(base + "/" + outer).mkdir(QString::asprintf("inner%02d", j)));
    }

    QElapsedTimer walk;
    walk.start();
    const qint64 processBefore = processCpuUs();
    const qint64 before = threadCpuUs();
    auto watcher = std::make_unique<KFileSystemWatcherLinux>(base, true, kShort);
    const qint64 constructing = threadCpuUs() - before;
    Reports reports(watcher.get());
    QVERIFY(reports.watching());
    // The walk's own work is a lower bound of the time it takes, however busy the machine.
    const qint64 walking = walk.nsecsElapsed() / 1000;
    const qint64 walkingCpu = processCpuUs() - processBefore;
    QVERIFY2(
        constructing * 4 < walking,
        qPrintable(QStringLiteral("constructor %1 us of processor, ready after %2 us").arg(constructing).arg(walking)));
    writeFile(base + "/outer59/inner59/last.txt");
    QVERIFY(reports.reach(1));
    QCOMPARE(reports.count, 1);

    // Deleted in the middle of its walk: the walk ends there, it is not waited for. Told by
    // processor time, which other programs on the machine do not stretch: a whole walk
    // waited for would cost what the first one did.
    const qint64 deletingBefore = processCpuUs();
    auto early = std::make_unique<KFileSystemWatcherLinux>(base, true, kShort);
    early.reset();
    const qint64 deletingCpu = processCpuUs() - deletingBefore;
    QVERIFY2(deletingCpu * 2 < walkingCpu,
             qPrintable(
                 QStringLiteral("deleted after %1 us of processor, a walk takes %2").arg(deletingCpu).arg(walkingCpu)));
}

void tst_KFileSystemWatcher::steadyWriterReportsOncePerBurst()
{
    // A writer on a thread of its own, every 20 ms, and a quiet time a hundred times that: a
    // busy machine stretches the gaps between writes, never to a quiet time. Times are
    // taken where the writes and the reports happen, not where the test sees them.
    constexpr KFileSystemWatcher::TIntervals intervals{2000, 1000};
    constexpr int bursts = 3;
    QTemporaryDir dir;
    QElapsedTimer clock;
    clock.start();
    std::atomic<int> writes{0};
    std::atomic<int> stopAfter{INT_MAX};
    std::atomic<qint64> firstWrite{-1};
    std::atomic<qint64> lastWrite{-1};
    std::atomic_bool done{false};
    QMutex mutex;
    QList<qint64> reported;
    // After what its reports touch, so that it goes first.
    KFileSystemWatcherLinux watcher(dir.path(), true, intervals);
    QVERIFY(TestWait::spin([&] { return watcher.isReady(); }));
    connect(&watcher, &KFileSystemWatcher::directoryChanged, [&] {
        const qint64 at = clock.elapsed();
        QMutexLocker lock(&mutex);
        reported.append(at);
        // Two more writes after the last burst's report: they open a burst of their own that
        // only the quiet time can end.
        if (reported.size() == bursts)
            stopAfter = writes + 2;
    });
    std::thread writer([&] {
        QFile file(dir.path() + "/growing.log");
        if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            while (writes < stopAfter && clock.elapsed() < 60000) {
                file.write("line\n");
                file.flush();
                const qint64 at = clock.elapsed();
                if (firstWrite < 0)
                    firstWrite = at;
                lastWrite = at;
                ++writes;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        done = true;
    });
    const bool stopped = TestWait::spin([&] { return done.load(); });
    writer.join();
    QVERIFY(stopped);
    QList<qint64> during;
    {
        QMutexLocker lock(&mutex);
        during = reported;
    }
    QCOMPARE(during.size(), bursts);
    // Each report a burst time after the first change of its burst, which came after the
    // report before; and never as late as a quiet time more.
    const qint64 tolerance = intervals.burstMs / 4;
    for (int i = 0; i < bursts; ++i) {
        const qint64 gap = during.at(i) - (i == 0 ? firstWrite.load() : during.at(i - 1));
        QVERIFY2(gap >= intervals.burstMs - tolerance && gap < intervals.burstMs + intervals.quietMs,
                 qPrintable(QStringLiteral("report %1 after %2 ms").arg(i).arg(gap)));
    }

    // The changes after the last report are told once, a quiet time after the last write.
    QVERIFY(TestWait::spin([&] {
        QMutexLocker lock(&mutex);
        return reported.size() > bursts;
    }));
    QTest::qWait(intervals.quietMs + intervals.quietMs / 4);
    QMutexLocker lock(&mutex);
    QCOMPARE(reported.size(), bursts + 1);
    const qint64 quiet = reported.last() - lastWrite;
    QVERIFY2(quiet >= intervals.quietMs - 100, qPrintable(QString::number(quiet)));
}

void tst_KFileSystemWatcher::parentWatcherSeesDirectoriesOnly()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("Music/Rock"));
    KFileSystemWatcherLinux watcher(dir.path(), false, kShort);
    Reports reports(&watcher);
    QVERIFY(reports.watching());

    // Files next to the source and changes inside it are not this watcher's business.
    writeFile(dir.path() + "/notes.txt");
    writeFile(dir.path() + "/Music/Rock/song.mp3");
    QVERIFY(QDir(dir.path()).mkpath("Music/Pop"));
    QTest::qWait(3 * kShort.quietMs);
    QCOMPARE(reports.count, 0);

    // The source renamed: seen here, where the source's own watcher cannot see it.
    QVERIFY(QDir(dir.path()).rename("Music", "Songs"));
    QVERIFY(reports.reach(1));
    QCOMPARE(reports.count, 1);

    QVERIFY(QDir(dir.path() + "/Songs").removeRecursively());
    QVERIFY(reports.reach(2));
    QCOMPARE(reports.count, 2);
}

void tst_KFileSystemWatcher::newSubdirectoriesAreWatched()
{
    QTemporaryDir dir;
    KFileSystemWatcherLinux watcher(dir.path(), true, kShort);
    Reports reports(&watcher);
    QVERIFY(reports.watching());

    QVERIFY(QDir(dir.path()).mkpath("new/inner"));
    QVERIFY(reports.reach(1));
    writeFile(dir.path() + "/new/inner/file.txt");
    QVERIFY(reports.reach(2));

    // A tree moved in from outside is watched as a whole.
    QTemporaryDir outside;
    QVERIFY(QDir(outside.path()).mkpath("moved/deeper"));
    QVERIFY(QDir().rename(outside.path() + "/moved", dir.path() + "/moved"));
    QVERIFY(reports.reach(3));
    writeFile(dir.path() + "/moved/deeper/file.txt");
    QVERIFY(reports.reach(4));
    QCOMPARE(reports.count, 4);
}

void tst_KFileSystemWatcher::linksBelowAreNotFollowed()
{
    QTemporaryDir dir;
    QTemporaryDir outside;
    QVERIFY(QDir(outside.path()).mkpath("sub"));
    QVERIFY(QFile::link(outside.path(), dir.path() + "/out"));
    // A loop: the watcher must neither hang nor watch the tree again.
    QVERIFY(QFile::link(dir.path(), dir.path() + "/loop"));

    KFileSystemWatcherLinux watcher(dir.path(), true, kShort);
    Reports reports(&watcher);
    QVERIFY(reports.watching());
    writeFile(outside.path() + "/sub/far.txt");
    writeFile(outside.path() + "/near.txt");
    QTest::qWait(3 * kShort.quietMs);
    QCOMPARE(reports.count, 0);

    // The chosen folder itself may be a link.
    QTemporaryDir links;
    QVERIFY(QFile::link(outside.path(), links.path() + "/chosen"));
    KFileSystemWatcherLinux throughLink(links.path() + "/chosen", true, kShort);
    Reports viaLink(&throughLink);
    QVERIFY(viaLink.watching());
    writeFile(outside.path() + "/sub/again.txt");
    QVERIFY(viaLink.reach(1));
    QCOMPARE(viaLink.count, 1);
}

void tst_KFileSystemWatcher::directoryMovedOutIsForgotten()
{
    QTemporaryDir dir;
    QTemporaryDir outside;
    QVERIFY(QDir(dir.path()).mkpath("leaving/inner"));
    KFileSystemWatcherLinux watcher(dir.path(), true, kShort);
    Reports reports(&watcher);
    QVERIFY(reports.watching());

    QVERIFY(QDir().rename(dir.path() + "/leaving", outside.path() + "/left"));
    QVERIFY(reports.reach(1));
    writeFile(outside.path() + "/left/inner/file.txt");
    QTest::qWait(3 * kShort.quietMs);
    QCOMPARE(reports.count, 1);
}

void tst_KFileSystemWatcher::missingDirectoryNeverReports()
{
    QTemporaryDir dir;
    auto watcher = std::make_unique<KFileSystemWatcherLinux>(dir.path() + "/absent", true, kShort);
    Reports reports(watcher.get());
    QVERIFY(reports.watching());
    QVERIFY(QDir(dir.path()).mkpath("absent"));
    writeFile(dir.path() + "/absent/file.txt");
    QTest::qWait(3 * kShort.quietMs);
    QCOMPARE(reports.count, 0);
    QElapsedTimer deleting;
    deleting.start();
    watcher.reset();
    QVERIFY(deleting.elapsed() < 1000);
}

void tst_KFileSystemWatcher::stopEndsReports()
{
    QTemporaryDir dir;
    auto watcher = std::make_unique<KFileSystemWatcherLinux>(dir.path(), true, kShort);
    Reports reports(watcher.get());
    QVERIFY(reports.watching());
    writeFile(dir.path() + "/before.txt");
    QVERIFY(reports.reach(1));

    watcher->stop();
    writeFile(dir.path() + "/after.txt");
    QTest::qWait(3 * kShort.quietMs);
    QCOMPARE(reports.count, 1);

    // A change still settling when the watcher is deleted: the destructor joins at once.
    auto busy =
        std::make_unique<KFileSystemWatcherLinux>(dir.path(), true, KFileSystemWatcher::TIntervals{60000, 600000});
    writeFile(dir.path() + "/late.txt");
    QTest::qWait(50);
    QElapsedTimer deleting;
    deleting.start();
    busy.reset();
    QVERIFY(deleting.elapsed() < 1000);
}

void tst_KFileSystemWatcher::factoryReplacesTheKernel()
{
    QTemporaryDir dir;
    QStringList asked;
    KFileSystemWatcher::setFactory([&](const QString &path, bool subtree) -> KFileSystemWatcher * {
        asked << path + (subtree ? "+" : "");
        return nullptr;
    });
    QCOMPARE(KFileSystemWatcher::create(dir.path(), true), nullptr);
    QCOMPARE(asked, QStringList{dir.path() + "+"});
    KFileSystemWatcher::setFactory({});

    KFileSystemWatcher::setIntervals(kShort);
    std::unique_ptr<KFileSystemWatcher> real(KFileSystemWatcher::create(dir.path(), true));
    KFileSystemWatcher::setIntervals({});
    QVERIFY(qobject_cast<KFileSystemWatcherLinux *>(real.get()));
    Reports reports(real.get());
    QVERIFY(reports.watching());
    writeFile(dir.path() + "/file.txt");
    QVERIFY(reports.reach(1));
    QCOMPARE(reports.count, 1);
}

void tst_KFileSystemWatcher::watchesStayWithinTheBudget_data()
{
    QTest::addColumn<int>("directories");
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("budget");
    QTest::newRow("within") << 6 << 0 << 16;
    QTest::newRow("past it at the start") << 30 << 0 << 8;
    QTest::newRow("past it by new directories") << 4 << 12 << 8;
}

void tst_KFileSystemWatcher::watchesStayWithinTheBudget()
{
    QFETCH(int, directories);
    QFETCH(int, added);
    QFETCH(int, budget);
    QTemporaryDir dir;
    const auto dirName = [&](int i) -> QString { return dir.path() + QStringLiteral("/d%1").arg(i); };
    for (int i = 0; i < directories; ++i)
        QVERIFY(QDir().mkpath(dirName(i)));
    KFileSystemWatcher::TIntervals intervals = kShort;
    intervals.watchBudget = budget;
    intervals.fallbackMs = 1500;
    auto watcher = std::make_unique<KFileSystemWatcherLinux>(dir.path(), true, intervals);
    Reports reports(watcher.get());
    QVERIFY(reports.watching());
    for (int i = directories; i < directories + added; ++i)
        QVERIFY(QDir().mkpath(dirName(i)));
    if (added)
        QVERIFY(reports.reach(1));
    const int all = directories + added + 1;
    const bool past = all > budget;
    QVERIFY(TestWait::spin([&] { return watcher->isFallingBack() == past; }));
    QCOMPARE(watcher->watchCount(), qMin(all, budget));

    // A change in the last directory, watched or not, is reported.
    const int before = reports.count;
    writeFile(dirName(directories + added - 1) + QStringLiteral("/file.txt"));
    QVERIFY(TestWait::spin([&] { return reports.count > before; }));
    // Past the budget the reports go on without a change, the rescans standing in for watches.
    QTest::qWait(3 * kShort.quietMs);
    const int quiet = reports.count;
    QTest::qWait(2 * intervals.fallbackMs + kShort.quietMs);
    QCOMPARE(reports.count > quiet, past);
    QVERIFY(watcher->watchCount() <= budget);
}

QTEST_GUILESS_MAIN(tst_KFileSystemWatcher)
#include "tst_kfilesystemwatcher.moc"
