/*
 * Helpers for benchmarks that run built programs as child processes and put load on a local
 * server. One temporary folder holds both the isolated home of the measured programs and the
 * server's data, so neither touches the user's own. The server is seeded by short runs of its own
 * binary, then started once and kept in a shared process pointer until it is stopped. Its port
 * goes to the two request helpers: a blocking exchange for one answer and an event-loop driver for
 * many connections at once.
 */
#include "bench_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace BenchSupport {

namespace {

// Created on the first call and removed at exit, so every caller gets the same folder.
QTemporaryDir &home()
{
    static QTemporaryDir dir;
    return dir;
}

std::unique_ptr<QProcess> &serverProcess()
{
    static std::unique_ptr<QProcess> process;
    return process;
}

// Runs the server binary to its end with one administrative command on the data folder. A run over
// 60 s or a non-zero exit code counts as failure.
bool seed(const QString &data, const QStringList &args)
{
    QProcess p;
    p.start(binDir() + QStringLiteral("/tessaloom-server"), QStringList{QStringLiteral("--data"), data} + args);
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

} // namespace

QString binDir()
{
    return QStringLiteral(TL_BENCH_BIN_DIR);
}

QString isolatedSettingsFile()
{
    return home().path() + QStringLiteral("/config/Orvendal/TessaLoom.conf");
}

QProcessEnvironment isolatedEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString root = home().path();
    // The folders must exist before the settings file is opened, since QFile creates no parent
    // folders.
    for (const char *sub : {"home", "config/Orvendal", "data", "cache", "runtime"})
        QDir().mkpath(root + u'/' + QLatin1String(sub));
    // Owner-only access, as the XDG rules demand of a runtime folder.
    QFile::setPermissions(root + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A returning user: the first run opens the website's account page instead.
    QFile settings(isolatedSettingsFile());
    // Written only when absent, so later calls keep what a measured program has saved there.
    if (!settings.exists() && settings.open(QIODevice::WriteOnly))
        settings.write("[General]\nFirstRun=false\n");
    env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Web views refuse to start as root without it (the tests set it too).
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    // Without the address, programs do not join the user's session bus through it.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    return env;
}

quint16 standInServer()
{
    static quint16 port = 0;
    // The pointer is set even if no port was read, so a server that started without telling its
    // port is not started a second time.
    if (port || serverProcess())
        return port;
    const QString data = home().path() + QStringLiteral("/server");
    if (!seed(data,
              {QStringLiteral("adduser"), QStringLiteral("alice"), QStringLiteral("secret1"),
               QStringLiteral("a@example.org")})
        || !seed(data,
                 {QStringLiteral("adduser"), QStringLiteral("bob"), QStringLiteral("secret2"),
                  QStringLiteral("b@example.org")})
        || !seed(data, {QStringLiteral("befriend"), QStringLiteral("alice"), QStringLiteral("bob")}))
        return 0;
    auto &process = serverProcess();
    process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::SeparateChannels);
    // One access-log line per request would measure the terminal.
    process->setStandardErrorFile(QProcess::nullDevice());
    // Port 0 lets the system pick a free one, so the real number has to be read from the server's
    // output.
    process->start(binDir() + QStringLiteral("/tessaloom-server"),
                   {QStringLiteral("--data"), data, QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
    QElapsedTimer timer;
    timer.start();
    QByteArray out;
    while (timer.elapsed() < 20000 && !out.contains('\n')) {
        process->waitForReadyRead(100);
        out += process->readAllStandardOutput();
    }
    const qsizetype colon = out.lastIndexOf(':');
    port = colon > 0 ? quint16(out.mid(colon + 1).trimmed().toUInt()) : 0;
    return port;
}

void stopServers()
{
    if (auto &process = serverProcess()) {
        process->kill();
        process->waitForFinished(5000);
        process.reset();
    }
}

QByteArray post(const QByteArray &command, const QByteArray &body)
{
    // The length counts the body's bytes, so the body must already be form-encoded. The command
    // "x" goes to /commands/cmd_x.php.
    return "POST /commands/cmd_" + command
        + ".php HTTP/1.1\r\nHost: 127.0.0.1\r\nReferer: alice\r\n"
          "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray exchange(quint16 port, const QByteArray &request, int timeoutMs)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(timeoutMs))
        return {};
    socket.write(request);
    QByteArray data;
    // Reads until the server closes the connection or one wait runs out; the time-out applies to
    // each wait, and whatever arrived by then is returned.
    while (socket.waitForReadyRead(timeoutMs) || socket.bytesAvailable())
        data += socket.readAll();
    return data;
}

double runProcess(const QProcessEnvironment &env, const QString &program, const QStringList &args)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, args);
    // A crash, a non-zero exit code and a run over 30 s all give -1, so a failed run never enters
    // the samples as a time.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return -1;
    return timer.nsecsElapsed() / 1e6;
}

bool timeProcess(benchmark::State &state, const QString &program, const QStringList &args)
{
    QList<double> samples;
    // Prepared once before the loop, so its file work stays out of the measured runs.
    const QProcessEnvironment env = isolatedEnvironment();
    for (auto _ : state) {
        const double ms = runProcess(env, program, args);
        if (ms < 0) {
            state.SkipWithError("the program failed");
            return false;
        }
        samples << ms;
    }
    state.counters["median_ms"] = median(samples);
    return true;
}

// Keeps up to `concurrency` sockets busy: each one that ends starts the next. With 4 and a count
// of 10, four start at once, six follow as others end, and the tenth end quits the loop.
void load(quint16 port, const QByteArray &request, int concurrency, int count)
{
    int started = 0;
    int answered = 0;
    QEventLoop loop;
    std::function<void()> next = [&] {
        if (started >= count)
            return;
        ++started;
        auto *socket = new QTcpSocket;
        QObject::connect(socket, &QTcpSocket::connected, socket, [socket, &request] { socket->write(request); });
        // The answer is dropped; its end is known by the server closing the connection.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [&, socket] {
            socket->deleteLater();
            if (++answered >= count)
                loop.quit();
            else
                next();
        });
        QObject::connect(socket, &QTcpSocket::errorOccurred, socket, [&, socket](QAbstractSocket::SocketError error) {
            // A close by the server also raises disconnected, which does the counting; counting
            // here too would take one answer for two.
            if (error == QAbstractSocket::RemoteHostClosedError)
                return;
            socket->deleteLater();
            // Failed connections count as well, otherwise the loop would wait forever for answers
            // that cannot come.
            if (++answered >= count)
                loop.quit();
            else
                next();
        });
        socket->connectToHost(QHostAddress::LocalHost, port);
    };
    for (int i = 0; i < concurrency; ++i)
        next();
    // If everything ended before this point, quit() had no running loop to stop and exec() would
    // not return.
    if (answered < count)
        loop.exec();
}

} // namespace BenchSupport
