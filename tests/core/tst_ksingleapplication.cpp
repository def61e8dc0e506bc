#include "core/ui/ksingleapplication.h"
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
