#include "core/ui/ksingleapplication.h"
#include "platform/kinstancelock.h"
#include "testpaths.h"

#include <QProcess>
#include <QSettings>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

// This process as the later copy of a real running `tessaloom`: what sendMessage
// reports when the running copy answers, stalls, or is sent too much.
class tst_KSingleApplication : public QObject
{
    Q_OBJECT
private slots:
    void instanceLock();
    void killedCopyDoesNotBlockTheNextStart();
    void messagesToARunningCopy();
};

namespace {
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Waits without an event loop: this process has no application object yet.
bool waitForText(const QString &path, const QByteArray &text, int count = 1, int timeoutMs = 30000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (readAll(path).count(text) < count) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

// A client started detached with its log in logPath and its own instance id.
qint64 startClient(const QString &logPath, const QString &instanceId)
{
    QProcess launcher;
    launcher.setProgram(TestPaths::binary(QStringLiteral("tessaloom")));
    launcher.setStandardErrorFile(logPath);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tessaloom.*.info=true"));
    env.insert(QStringLiteral("TESSALOOM_INSTANCE_ID"), instanceId);
    launcher.setProcessEnvironment(env);
    qint64 pid = 0;
    return launcher.startDetached(&pid) ? pid : 0;
}

bool processGone(qint64 pid, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (::kill(pid_t(pid), 0) == 0) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}
}

void tst_KSingleApplication::instanceLock()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("copy.lock"));

    // Two holders in one process are two holders: the second waits for the first to go.
    auto first = KInstanceLock::create(path);
    QCOMPARE(first->tryLock(), KInstanceLock::Taken);
    QCOMPARE(first->tryLock(), KInstanceLock::Taken);
    auto second = KInstanceLock::create(path);
    QCOMPARE(second->tryLock(), KInstanceLock::HeldElsewhere);
    QCOMPARE(second->tryLock(), KInstanceLock::HeldElsewhere);
    first.reset();
    QCOMPARE(second->tryLock(), KInstanceLock::Taken);
    // The file stays: removing it while held would let a later copy lock a new one.
    second.reset();
    QVERIFY(QFileInfo::exists(path));

    // A lock file left by an older copy, with its content, is simply taken.
    {
        QFile left(path);
        QVERIFY(left.open(QIODevice::WriteOnly | QIODevice::Truncate));
        left.write("12345\ntessaloom\nhost\n");
    }
    QCOMPARE(KInstanceLock::create(path)->tryLock(), KInstanceLock::Taken);

    // No folder to put the file in: a failure, not someone else's lock.
    QCOMPARE(KInstanceLock::create(dir.filePath(QStringLiteral("missing/copy.lock")))->tryLock(),
             KInstanceLock::Failed);
}

void tst_KSingleApplication::killedCopyDoesNotBlockTheNextStart()
{
    QSettings(QStringLiteral("Orvendal"), QStringLiteral("TessaLoom")).setValue(QStringLiteral("FirstRun"), false);
    const QString instance = QStringLiteral("killed");
    const QString firstLog = QDir::tempPath() + QStringLiteral("/killed-first.log");
    const qint64 first = startClient(firstLog, instance);
    QVERIFY(first);
    auto stopFirst = qScopeGuard([first] { ::kill(pid_t(first), SIGKILL); });
    QVERIFY2(waitForText(firstLog, "Event loop started"), readAll(firstLog).constData());
    // Killed: no destructor runs, the lock file and the socket file stay behind.
    ::kill(pid_t(first), SIGKILL);
    QVERIFY(processGone(first, 30000));
    stopFirst.dismiss();

    // The next start runs as the one copy at once: it takes the lock and the socket over.
    const QString secondLog = QDir::tempPath() + QStringLiteral("/killed-second.log");
    const qint64 second = startClient(secondLog, instance);
    QVERIFY(second);
    auto stopSecond = qScopeGuard([second] { ::kill(pid_t(second), SIGKILL); });
    QVERIFY2(waitForText(secondLog, "Event loop started"), readAll(secondLog).constData());
    QVERIFY(readAll(secondLog).contains("Running copy listening on"));

    // And a later copy hands its start over to it, then ends.
    QProcess third;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TESSALOOM_INSTANCE_ID"), instance);
    third.setProcessEnvironment(env);
    third.start(TestPaths::binary(QStringLiteral("tessaloom")), {});
    QVERIFY(third.waitForFinished(60000));
    QCOMPARE(third.exitCode(), 0);
    QVERIFY2(waitForText(secondLog, "Activate received"), readAll(secondLog).constData());
}

void tst_KSingleApplication::messagesToARunningCopy()
{
    const QString logPath = QDir::tempPath() + QStringLiteral("/running.log");
    // Not a first run: that would open the website's account page from the sign-in dialog.
    QSettings(QStringLiteral("Orvendal"), QStringLiteral("TessaLoom")).setValue(QStringLiteral("FirstRun"), false);
    QProcess launcher;
    launcher.setProgram(TestPaths::binary(QStringLiteral("tessaloom")));
    launcher.setStandardErrorFile(logPath);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tessaloom.*.info=true"));
    launcher.setProcessEnvironment(env);
    qint64 pid = 0;
    QVERIFY(launcher.startDetached(&pid));
    auto stopRunning = qScopeGuard([pid] { ::kill(pid_t(pid), SIGKILL); });
    QVERIFY2(waitForText(logPath, "Event loop started"), readAll(logPath).constData());

    int argc = 1;
    char name[] = "tst_ksingleapplication";
    char *argv[] = {name, nullptr};
    KSingleApplication app(QStringLiteral("TessaLoom"), argc, argv);
    QVERIFY(app.isRunning());

    // Too long to send: refused before anything goes out.
    QVERIFY(!app.sendMessage(QString(KSingleApplication::maxMessageBytes + 1, QLatin1Char('x')), 2000));

    // A running copy that does not answer in time: not delivered, and no longer wait.
    ::kill(pid_t(pid), SIGSTOP);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!app.sendMessage(QStringLiteral("Activate"), 300));
    QVERIFY(timer.elapsed() >= 250);
    QVERIFY2(timer.elapsed() < 3000, QByteArray::number(timer.elapsed()).constData());
    ::kill(pid_t(pid), SIGCONT);

    QVERIFY(app.sendMessage(QStringLiteral("Activate"), 20000));
    QVERIFY2(waitForText(logPath, "Activate received", 2), readAll(logPath).constData());
    QVERIFY(app.sendMessage(QStringLiteral("Quit"), 20000));
    QVERIFY2(processGone(pid, 30000), readAll(logPath).constData());
    stopRunning.dismiss();
    QVERIFY(readAll(logPath).contains("Quit received"));
}

QTEST_APPLESS_MAIN(tst_KSingleApplication)
#include "tst_ksingleapplication.moc"
