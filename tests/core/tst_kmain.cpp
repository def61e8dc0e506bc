/*
 * Starts real program processes and judges them by their standard error, exit code and the
 * settings they leave behind. init resets the settings that the test shares with those processes;
 * startRunningCopy then brings one copy up to its event loop, runToEnd takes another from start to
 * exit, and waitFor searches the first one's log for what reached it. The log texts are therefore
 * part of what is tested: a reworded message in the program fails here. Copies left running belong
 * to mCopies, and cleanup kills them, so a check that fails halfway leaves none for the next test.
 */
#include "testpaths.h"
#include "spin.h"

#include <QCryptographicHash>
#include <QLocalSocket>
#include <QProcess>
#include <QtEndian>
#include <QtTest>

#include <memory>

#include <sys/inotify.h>
#include <unistd.h>

// Whole `tessaloom` processes, offscreen: the command line, the messages between two
// copies, and the settings of a start.
class tst_KMain : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void secondCopyHandsOver_data();
    void secondCopyHandsOver();
    void quitStopsTheRunningCopy();
    void quitWithoutRunningCopy();
    void addressWithoutRunningCopy_data();
    void addressWithoutRunningCopy();
    void startedWithTheSystem_data();
    void startedWithTheSystem();
    void installIdAndFirstRun();
    void firstStartWritesTheSettingsOnce();
    void programFolderFromSettings_data();
    void programFolderFromSettings();
    void installIdKeptWhenSet();
    void crashedCopyLeavesNothingBehind();
    void badMessagesDoNotStopTheRunningCopy();

private:
    // Kept behind a unique_ptr because the slot connected in start holds a raw pointer to it: the
    // object must not move while its process can still write.
    struct Copy
    {
        std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
        // Standard error gathered so far. The slot in start takes the data out of the process, so
        // a later direct read returns only what came after.
        QByteArray log;
    };
    std::unique_ptr<Copy> start(const QStringList &args);
    // Runs a copy to its end; returns its exit code (-1 when it did not end in time).
    int runToEnd(const QStringList &args, QByteArray *log = nullptr, int timeoutMs = 30000);
    // True as soon as the text stands anywhere in the log, also when it was written before the
    // call.
    bool waitFor(Copy &copy, const QByteArray &text, int timeoutMs = 30000);
    std::unique_ptr<Copy> startRunningCopy();

    // Owns the copies that outlive a single call, so that cleanup can end them when a failed check
    // returns early. An entry is null when startRunningCopy failed.
    std::vector<std::unique_ptr<Copy>> mCopies;
};

namespace {
// Sixteen hex digits are the first 8 of the hash's 32 bytes. This has to give the same text as the
// program's "Url received" line.
QByteArray fingerprint(const QString &address)
{
    return QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
}

// Every call makes a new object on the same stored settings. Changes reach the file at the latest
// when the object is destroyed; what another process wrote is picked up with sync().
QSettings programSettings()
{
    return QSettings(QStringLiteral("Orvendal"), QStringLiteral("TessaLoom"));
}

// Counts the times one file of a folder was put in place whole: QSettings saves through a
// temporary file, linked in as the file when there was none, else renamed over it.
class TWriteCounter
{
public:
    // The folder is watched, not the file: the file may not exist yet, and a rename puts a new one
    // in its place, which a watch on the old one would not follow.
    TWriteCounter(const QString &folder, const QString &name)
        : mName(QFile::encodeName(name))
        , mFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        // A link shows as IN_CREATE and a rename as IN_MOVED_TO. When the watch cannot be set, the
        // descriptor is closed and set to -1, which is what isValid tests.
        if (mFd >= 0 && inotify_add_watch(mFd, QFile::encodeName(folder).constData(), IN_CREATE | IN_MOVED_TO) < 0) {
            close(mFd);
            mFd = -1;
        }
    }
    ~TWriteCounter()
    {
        if (mFd >= 0)
            close(mFd);
    }
    // A copy would close the same descriptor a second time.
    TWriteCounter(const TWriteCounter &) = delete;
    TWriteCounter &operator=(const TWriteCounter &) = delete;
    bool isValid() const { return mFd >= 0; }
    // Takes the waiting events off the queue and adds them to a total kept between calls, so it
    // can be polled without losing or recounting a write.
    int count()
    {
        // The bytes are read in place as inotify_event, hence the alignment. One event with the
        // longest name takes 16 + 256 = 272 bytes, so a read has room for many.
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t n = read(mFd, buffer, sizeof buffer);
            // The descriptor does not block: an empty queue gives -1, which ends the loop instead
            // of hanging the test.
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                // The name is padded with zero bytes up to len, so it is compared as a C string.
                // An event about the folder itself has len 0 and no name to read.
                if (event->len > 0 && mName == event->name)
                    ++mCount;
                // Events differ in length: a 16-byte header with len 32 moves on by 48 bytes.
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return mCount;
    }

private:
    QByteArray mName;
    int mFd;
    int mCount = 0;
};
}

std::unique_ptr<tst_KMain::Copy> tst_KMain::start(const QStringList &args)
{
    auto copy = std::make_unique<Copy>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Turns on the info messages of the categories under "tessaloom", for the tests to read.
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tessaloom.*.info=true"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    copy->process->setProcessEnvironment(env);
    Copy *raw = copy.get();
    // Captures the raw pointer because the unique_ptr is moved out to the caller, while the Copy
    // itself stays where it is.
    connect(copy->process.get(), &QProcess::readyReadStandardError, this,
            [raw] { raw->log += raw->process->readAllStandardError(); });
    // Does not wait. A program that cannot be started shows later: waitFor returns false and
    // runToEnd returns -1.
    copy->process->start(TestPaths::binary(QStringLiteral("tessaloom")), args);
    return copy;
}

// Blocks without running the event loop, so the output of other copies is not gathered meanwhile.
// Callers use waitFor afterwards to see what a running copy logged. After a timeout *log is left
// as it was.
int tst_KMain::runToEnd(const QStringList &args, QByteArray *log, int timeoutMs)
{
    auto copy = start(args);
    if (!copy->process->waitForFinished(timeoutMs)) {
        copy->process->kill();
        copy->process->waitForFinished();
        return -1;
    }
    // Adds what the slot has not taken yet. The log is handed out before the exit status is
    // judged, so the caller also gets it after a crash.
    copy->log += copy->process->readAllStandardError();
    if (log)
        *log = copy->log;
    // A crashed process has no meaningful exit code, so it is reported as -1, like a timeout.
    if (copy->process->exitStatus() != QProcess::NormalExit)
        return -1;
    return copy->process->exitCode();
}

bool tst_KMain::waitFor(Copy &copy, const QByteArray &text, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!copy.log.contains(text) && !deadline.hasExpired()) {
        // An ended process writes nothing more: take the rest and answer now rather than wait out
        // the deadline.
        if (copy.process->state() == QProcess::NotRunning) {
            copy.log += copy.process->readAllStandardError();
            return copy.log.contains(text);
        }
        // qWait runs the event loop, which delivers the signal that fills the log; a plain sleep
        // would leave it empty.
        QTest::qWait(20);
    }
    return copy.log.contains(text);
}

std::unique_ptr<tst_KMain::Copy> tst_KMain::startRunningCopy()
{
    auto copy = start({});
    if (!waitFor(*copy, "Event loop started")) {
        // The copy is destroyed on return, so its log is printed here or lost.
        qWarning() << copy->log;
        return nullptr;
    }
    return copy;
}

void tst_KMain::init()
{
    // Destroyed at the end of init, which saves the changes before the test body starts a process
    // that reads them.
    QSettings settings = programSettings();
    settings.clear();
    // A first run opens the account page of the website from the sign-in dialog; no
    // test reaches the website.
    if (QLatin1String(QTest::currentTestFunction()) != QLatin1String("installIdAndFirstRun"))
        settings.setValue(QStringLiteral("FirstRun"), false);
}

void tst_KMain::cleanup()
{
    for (auto &copy : mCopies) {
        if (copy && copy->process->state() != QProcess::NotRunning) {
            copy->process->kill();
            copy->process->waitForFinished();
        }
    }
    mCopies.clear();
}

// Each row pairs the second copy's arguments with the line expected in the first one's log.
// Arguments from the first "-url:" on are joined with single spaces into one address.
void tst_KMain::secondCopyHandsOver_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("received");
    QTest::newRow("no arguments") << QStringList() << QByteArray("Activate received");
    QTest::newRow("address split in three")
        << QStringList{QStringLiteral("-url:tessaloom://invite"), QStringLiteral("Alice"), QStringLiteral("Bob")}
        << QByteArray("Url received: " + fingerprint(QStringLiteral("tessaloom://invite Alice Bob")));
    QTest::newRow("validated e-mail means no address") << QStringList{QStringLiteral("-url:__email_validated__")}
                                                       << QByteArray("Url received: " + fingerprint(QString()));
    QTest::newRow("second address absorbed by the first")
        << QStringList{QStringLiteral("-url:first"), QStringLiteral("-url:second")}
        << QByteArray("Url received: " + fingerprint(QStringLiteral("first -url:second")));
    QTest::newRow("quit swallowed by the join")
        << QStringList{QStringLiteral("-url:x"), QStringLiteral("-system:quit")}
        << QByteArray("Url received: " + fingerprint(QStringLiteral("x -system:quit")));
    QTest::newRow("upper-case prefix is joined, not an address")
        << QStringList{QStringLiteral("-URL:abc"), QStringLiteral("def")} << QByteArray("Activate received");
}

void tst_KMain::secondCopyHandsOver()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, received);
    // Waits for the event loop before the second copy starts; otherwise the second could find no
    // running copy to hand over to.
    mCopies.push_back(startRunningCopy());
    Copy *running = mCopies.back().get();
    QVERIFY(running);

    QByteArray secondLog;
    QCOMPARE(runToEnd(args, &secondLog), 0);
    QVERIFY2(!secondLog.contains("Event loop started"), secondLog.constData());
    QVERIFY2(waitFor(*running, received), running->log.constData());
    // An invitation address may hold a token: only its fingerprint is logged.
    if (received.startsWith("Url"))
        QVERIFY2(!running->log.contains("tessaloom://invite"), running->log.constData());
    // The running copy goes on.
    QTest::qWait(100);
    QCOMPARE(running->process->state(), QProcess::Running);
    // Matters for the row with "-system:quit" behind an address: there it is part of the address
    // text, not a command.
    QVERIFY(!running->log.contains("Quit received"));
}

void tst_KMain::quitStopsTheRunningCopy()
{
    mCopies.push_back(startRunningCopy());
    Copy *running = mCopies.back().get();
    QVERIFY(running);

    QCOMPARE(runToEnd({QStringLiteral("-system:quit")}), 0);
    QVERIFY2(running->process->waitForFinished(30000), running->log.constData());
    QCOMPARE(running->process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(running->process->exitCode(), 0);
    QVERIFY(running->log.contains("Quit received"));
}

void tst_KMain::quitWithoutRunningCopy()
{
    QByteArray log;
    QCOMPARE(runToEnd({QStringLiteral("-system:quit")}, &log), 0);
    QVERIFY2(!log.contains("Event loop started"), log.constData());
    // The start gets as far as listening for other copies before it ends, although the event loop
    // is not entered.
    QVERIFY2(log.contains("Running copy listening"), log.constData());
}

void tst_KMain::addressWithoutRunningCopy_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("validated e-mail") << QStringList{QStringLiteral("-url:__email_validated__")};
    QTest::newRow("address split in two") << QStringList{QStringLiteral("-url:tessaloom://x"), QStringLiteral("y")};
}

void tst_KMain::addressWithoutRunningCopy()
{
    // Nothing can be pending without a signed-in network to take it: the start ends.
    QFETCH(QStringList, args);
    QByteArray log;
    QCOMPARE(runToEnd(args, &log), 0);
    QVERIFY2(!log.contains("Event loop started"), log.constData());
}

void tst_KMain::startedWithTheSystem_data()
{
    // A QVariant, so that a row can be invalid: the key is then not written and the program's own
    // default is tested.
    QTest::addColumn<QVariant>("connectAtBoot");
    QTest::addColumn<bool>("runs");
    QTest::newRow("connect at boot off") << QVariant(false) << false;
    QTest::newRow("connect at boot on") << QVariant(true) << true;
    QTest::newRow("connect at boot unset") << QVariant() << true;
}

void tst_KMain::startedWithTheSystem()
{
    QFETCH(QVariant, connectAtBoot);
    QFETCH(bool, runs);
    if (connectAtBoot.isValid()) {
        QSettings settings = programSettings();
        settings.setValue(QStringLiteral("ConnectAtBoot"), connectAtBoot);
    }
    // The two outcomes need different waits: runToEnd would sit out its timeout and kill a copy
    // that is meant to stay.
    if (!runs) {
        QByteArray log;
        QCOMPARE(runToEnd({QStringLiteral("-system:startup")}, &log), 0);
        QVERIFY2(!log.contains("Event loop started"), log.constData());
        return;
    }
    mCopies.push_back(start({QStringLiteral("-system:startup")}));
    QVERIFY2(waitFor(*mCopies.back(), "Event loop started"), mCopies.back()->log.constData());
    QCOMPARE(runToEnd({QStringLiteral("-system:quit")}), 0);
    QVERIFY(mCopies.back()->process->waitForFinished(30000));
    QCOMPARE(mCopies.back()->process->exitCode(), 0);
}

void tst_KMain::installIdAndFirstRun()
{
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    QByteArray log;
    QCOMPARE(runToEnd({QStringLiteral("-system:quit")}, &log), 0);
    QVERIFY2(log.contains("first run true"), log.constData());

    QSettings settings = programSettings();
    settings.sync();
    const quint32 id = settings.value(QStringLiteral("InstallId")).toUInt();
    // A new id is the time of the first run in seconds, so it must lie between the moment before
    // the start and now.
    QVERIFY(id >= before && id <= QDateTime::currentSecsSinceEpoch());
    QCOMPARE(settings.value(QStringLiteral("FirstRun")).toBool(), false);

    // A returning user's start leaves the settings file as it was: each write of it
    // waits for the disk.
    const QDateTime written = QFileInfo(settings.fileName()).lastModified();
    for (int run = 0; run < 2; ++run) {
        QCOMPARE(runToEnd({QStringLiteral("-system:quit")}, &log), 0);
        QVERIFY2(log.contains("first run false"), log.constData());
        settings.sync();
        QCOMPARE(settings.value(QStringLiteral("InstallId")).toUInt(), id);
        QCOMPARE(QFileInfo(settings.fileName()).lastModified(), written);
    }
}

void tst_KMain::firstStartWritesTheSettingsOnce()
{
    // No settings file yet, as for a new user; the folder stays to be watched.
    const QFileInfo file(programSettings().fileName());
    // Removes the file that init has just written, and with it the FirstRun value that would make
    // this a later start.
    QVERIFY(!file.exists() || QFile::remove(file.filePath()));
    // Set up before the program starts, so that its first write is not missed.
    TWriteCounter writes(file.absolutePath(), file.fileName());
    QVERIFY(writes.isValid());

    // Started with the session it shows the sign-in dialog without opening the website's
    // account page, as any other first start does.
    mCopies.push_back(start({QStringLiteral("-system:startup")}));
    QVERIFY2(waitFor(*mCopies.back(), "Event loop started"), mCopies.back()->log.constData());
    // Changes not yet saved are saved on the event loop's first passes: once, and nothing
    // more after a while.
    QVERIFY(TestWait::spin([&] { return writes.count() >= 1; }));
    // Leaves time for a second save to show; the next count adds it to the same total.
    QTest::qWait(1500);
    QCOMPARE(writes.count(), 1);

    QSettings settings = programSettings();
    settings.sync();
    QVERIFY(settings.value(QStringLiteral("InstallId")).toUInt() != 0);
    QCOMPARE(settings.value(QStringLiteral("FirstRun")).toBool(), false);
    QCOMPARE(settings.value(QStringLiteral("SystemImported")).toBool(), true);
}

void tst_KMain::programFolderFromSettings_data()
{
    QTest::addColumn<bool>("ownFolder");
    QTest::addColumn<bool>("withCatalogue");
    QTest::addColumn<bool>("french");
    QTest::newRow("program file's folder") << false << false << true;
    QTest::newRow("folder with the catalogue") << true << true << true;
    // No French is expected here, although the first row finds the catalogue in the program's
    // folder: a folder that is set replaces that one, with no falling back.
    QTest::newRow("folder without it") << true << false << false;
}

void tst_KMain::programFolderFromSettings()
{
    // "Kernel/Directory" says where "languages" (and sounds, images) are looked for.
    QFETCH(bool, ownFolder);
    QFETCH(bool, withCatalogue);
    QFETCH(bool, french);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    if (withCatalogue) {
        QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("languages")));
        QVERIFY(QFile::copy(TestPaths::binDir() + QStringLiteral("/languages/tessaloom_fr.qm"),
                            folder.path() + QStringLiteral("/languages/tessaloom_fr.qm")));
    }
    {
        // The block ends before the program starts, so that the settings are on disk by then.
        QSettings settings = programSettings();
        settings.setValue(QStringLiteral("Kernel/Language"), QStringLiteral("fr"));
        if (ownFolder)
            settings.setValue(QStringLiteral("Kernel/Directory"), folder.path());
    }
    QByteArray log;
    QCOMPARE(runToEnd({QStringLiteral("-system:quit")}, &log), 0);
    QCOMPARE(log.contains("Language loaded: \"fr\""), french);
}

void tst_KMain::installIdKeptWhenSet()
{
    {
        QSettings settings = programSettings();
        // An id already stored must survive even a first run, which would otherwise make a new
        // one.
        settings.setValue(QStringLiteral("InstallId"), 12345u);
        settings.setValue(QStringLiteral("FirstRun"), true);
    }
    QByteArray log;
    QCOMPARE(runToEnd({QStringLiteral("-system:quit")}, &log), 0);
    QVERIFY2(log.contains("install id 12345, first run true"), log.constData());
    QSettings settings = programSettings();
    QCOMPARE(settings.value(QStringLiteral("InstallId")).toUInt(), 12345u);
    QCOMPARE(settings.value(QStringLiteral("FirstRun")).toBool(), false);
}

void tst_KMain::crashedCopyLeavesNothingBehind()
{
    auto crashed = startRunningCopy();
    QVERIFY(crashed);
    // kill() sends SIGKILL, which gives the process no chance to tidy up.
    crashed->process->kill();
    QVERIFY(crashed->process->waitForFinished());

    // Its lock and socket are still on disk; the next start must run all the same.
    mCopies.push_back(startRunningCopy());
    Copy *running = mCopies.back().get();
    QVERIFY(running);
    // Shows that the new copy can be reached by others, not only that it started.
    QCOMPARE(runToEnd({}), 0);
    QVERIFY2(waitFor(*running, "Activate received"), running->log.constData());
    QCOMPARE(runToEnd({QStringLiteral("-system:quit")}), 0);
    QVERIFY(running->process->waitForFinished(30000));
}

void tst_KMain::badMessagesDoNotStopTheRunningCopy()
{
    mCopies.push_back(startRunningCopy());
    Copy *running = mCopies.back().get();
    QVERIFY(running);
    const QByteArray marker("Running copy listening on ");
    const qsizetype at = running->log.indexOf(marker);
    QVERIFY(at >= 0);
    const qsizetype end = running->log.indexOf('\n', at);
    // The server name is what stands between the marker and the line's end. With the marker at 0
    // and 26 characters long, a line break at 29 gives the 3 characters from 26 on.
    const QString serverName = QString::fromUtf8(running->log.mid(at + marker.size(), end - at - marker.size()));

    // One peer sends an absurd length, another connects and says nothing.
    QLocalSocket oversized;
    oversized.connectToServer(serverName);
    QVERIFY(oversized.waitForConnected(TestWait::ceiling()));
    char header[4];
    // Announces 2147483647 bytes as a 4-byte big-endian length and sends none of them: the copy
    // has to hang up on the length alone.
    qToBigEndian<quint32>(0x7fffffff, header);
    oversized.write(header, 4);
    QVERIFY(oversized.waitForBytesWritten(TestWait::ceiling()));
    QTRY_COMPARE_WITH_TIMEOUT(oversized.state(), QLocalSocket::UnconnectedState, TestWait::ceiling());

    // Stays connected until the test ends, so the next message has to get through beside it.
    QLocalSocket silent;
    silent.connectToServer(serverName);
    QVERIFY(silent.waitForConnected(TestWait::ceiling()));

    // A well-formed message from a third process still goes through.
    QCOMPARE(runToEnd({}), 0);
    QVERIFY2(waitFor(*running, "Activate received"), running->log.constData());
    QVERIFY(running->log.contains("oversized"));
    QCOMPARE(running->process->state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(tst_KMain)
#include "tst_kmain.moc"
