#include "platform/kfilesystemwatcher.h"
#include "platform/kfilesystemwatcherlinux.h"
#include "spin.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
// Short enough for a test, long enough that a loaded machine still sees bursts settle.
constexpr KFileSystemWatcher::TIntervals kShort{300, 1500};

// Counts a watcher's reports on the test's thread, as the folders receive them.
struct Reports : QObject
{
    explicit Reports(KFileSystemWatcher *watcher)
    {
        connect(watcher, &KFileSystemWatcher::directoryChanged, this, [this] { ++count; });
    }
    int count = 0;
    // Waits for the count to reach n, then one settle time more to catch an extra report.
    bool reach(int n)
    {
        const bool reached = TestWait::spin([&] { return count >= n; }, 10000);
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
} // namespace

class tst_KFileSystemWatcher : public QObject
{
    Q_OBJECT
private slots:
    void oneChangeOneReport_data();
    void oneChangeOneReport();
    void changeRightAfterStartIsSeen_data();
    void changeRightAfterStartIsSeen();
    void steadyWriterReportsOncePerBurst();
    void parentWatcherSeesDirectoriesOnly();
    void newSubdirectoriesAreWatched();
    void linksBelowAreNotFollowed();
    void directoryMovedOutIsForgotten();
    void missingDirectoryNeverReports();
    void stopEndsReports();
    void factoryReplacesTheKernel();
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

    QVERIFY(TestWait::spin([&] { return reports.count >= 1; }, 10000));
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

// The owner scans right after making its watcher: a change the watcher misses then, in a
// folder deep in a wide tree, stays unseen until something else changes there.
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

void tst_KFileSystemWatcher::steadyWriterReportsOncePerBurst()
{
    QTemporaryDir dir;
    KFileSystemWatcherLinux watcher(dir.path(), true, kShort);
    Reports reports(&watcher);

    // Writes every 50 ms for 4.8 s: never quiet, so only the burst rule reports.
    QElapsedTimer writing;
    writing.start();
    while (writing.elapsed() < 3 * kShort.burstMs + kShort.burstMs / 5) {
        writeFile(dir.path() + "/growing.log", "line\n");
        QTest::qWait(50);
    }
    const int during = reports.count;
    QVERIFY2(during >= 2 && during <= 3, qPrintable(QString::number(during)));
    // The changes after the last report are told once the writer stops.
    QVERIFY(reports.reach(during + 1));
    QCOMPARE(reports.count, during + 1);
}

void tst_KFileSystemWatcher::parentWatcherSeesDirectoriesOnly()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("Music/Rock"));
    KFileSystemWatcherLinux watcher(dir.path(), false, kShort);
    Reports reports(&watcher);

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
    writeFile(outside.path() + "/sub/far.txt");
    writeFile(outside.path() + "/near.txt");
    QTest::qWait(3 * kShort.quietMs);
    QCOMPARE(reports.count, 0);

    // The chosen folder itself may be a link.
    QTemporaryDir links;
    QVERIFY(QFile::link(outside.path(), links.path() + "/chosen"));
    KFileSystemWatcherLinux throughLink(links.path() + "/chosen", true, kShort);
    Reports viaLink(&throughLink);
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
    writeFile(dir.path() + "/file.txt");
    QVERIFY(reports.reach(1));
    QCOMPARE(reports.count, 1);
}

QTEST_GUILESS_MAIN(tst_KFileSystemWatcher)
#include "tst_kfilesystemwatcher.moc"
