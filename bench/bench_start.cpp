// Start-up as a new user meets it, timed as whole processes: the client to its sign-in
// dialog beside a Qt Widgets hello world, and the client from start to an open network
// beside a process that only posts one bare sign-in request.
#include "bench_support.h"

#include <QMap>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>

using namespace BenchSupport;

namespace {

QString freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return QString::number(probe.serverPort());
}

void BM_HelloWorld(benchmark::State &state)
{
    timeProcess(state, binDir() + QStringLiteral("/bench_hello"), {});
}

void BM_StartToSignInDialog(benchmark::State &state)
{
    timeProcess(state, binDir() + QStringLiteral("/bench_client"), {QStringLiteral("--dialog")});
}

// The two side by side, one start of each in turn: the machine's load then weighs on
// both alike, where runs of one program after all runs of the other catch different
// moments of a shared machine.
void BM_StartBesideHelloWorld(benchmark::State &state)
{
    const QProcessEnvironment env = isolatedEnvironment();
    const QString hello = binDir() + QStringLiteral("/bench_hello");
    const QString client = binDir() + QStringLiteral("/bench_client");
    QList<double> helloMs, clientMs;
    for (auto _ : state) {
        const double h = runProcess(env, hello, {});
        const double c = runProcess(env, client, {QStringLiteral("--dialog")});
        if (h < 0 || c < 0) {
            state.SkipWithError("the program failed");
            return;
        }
        helloMs << h;
        clientMs << c;
    }
    state.counters["hello_ms"] = median(helloMs);
    state.counters["client_ms"] = median(clientMs);
}

void BM_StartPlusBareSignIn(benchmark::State &state)
{
    const quint16 port = standInServer();
    if (!port) {
        state.SkipWithError("the stand-in server did not start");
        return;
    }
    timeProcess(state, binDir() + QStringLiteral("/bench_hello"), {QStringLiteral("--sign-in"), QString::number(port)});
}

void BM_StartToNetworkOpen(benchmark::State &state)
{
    const quint16 port = standInServer();
    if (!port) {
        state.SkipWithError("the stand-in server did not start");
        return;
    }
    // What a returning user has in the settings, written before the clock runs.
    isolatedEnvironment();
    QSettings settings(isolatedSettingsFile(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Network/CommandServer"), QStringLiteral("http://127.0.0.1:%1").arg(port));
    settings.setValue(QStringLiteral("Network/UPnP"), false);
    settings.setValue(QStringLiteral("Network/Port"), freePort().toUInt());
    settings.sync();
    timeProcess(state, binDir() + QStringLiteral("/bench_client"), {QStringLiteral("--open")});
}

// One run of the client idle (bench_client --idle what): its resident memory in KiB, its
// threads and whether it loaded the web engine (1 or 0), or false when it failed.
bool idleFigures(const QProcessEnvironment &env, const QString &what, double *kib, double *threads, double *engine)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(binDir() + QStringLiteral("/bench_client"), {QStringLiteral("--idle"), what});
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return false;
    const QList<QByteArray> f = process.readAllStandardOutput().trimmed().split(' ');
    if (f.size() != 4 || f.first() != "idle")
        return false;
    *kib = f.at(1).toDouble();
    *threads = f.at(2).toDouble();
    *engine = f.at(3).toDouble();
    return true;
}

// The client idle 5 s after signing in, with the main window hidden, shown on the Folders
// page and shown on the News page, beside the sign-in dialog idle as long: one run of
// each in turn, medians.
// The website is the stand-in server, on this computer.
void BM_IdleMemory(benchmark::State &state)
{
    const quint16 port = standInServer();
    if (!port) {
        state.SkipWithError("the stand-in server did not start");
        return;
    }
    const QProcessEnvironment env = isolatedEnvironment();
    {
        QSettings settings(isolatedSettingsFile(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Network/CommandServer"), QStringLiteral("http://127.0.0.1:%1").arg(port));
        settings.setValue(QStringLiteral("Network/Website"), QStringLiteral("http://127.0.0.1:%1").arg(port));
        settings.setValue(QStringLiteral("Network/UPnP"), false);
        settings.setValue(QStringLiteral("Network/Port"), freePort().toUInt());
    }
    const QStringList kinds{QStringLiteral("dialog"), QStringLiteral("tray"), QStringLiteral("folders"),
                            QStringLiteral("news")};
    QMap<QString, QList<double>> kib;
    QMap<QString, QList<double>> threads;
    QMap<QString, double> engine;
    for (auto _ : state) {
        for (const QString &kind : kinds) {
            double k = 0;
            double t = 0;
            double e = 0;
            if (!idleFigures(env, kind, &k, &t, &e)) {
                state.SkipWithError("the client failed");
                return;
            }
            kib[kind] << k;
            threads[kind] << t;
            engine[kind] = qMax(engine.value(kind), e);
        }
    }
    for (const QString &kind : kinds) {
        state.counters[kind.toStdString() + "_MiB"] = median(kib[kind]) / 1024;
        state.counters[kind.toStdString() + "_threads"] = median(threads[kind]);
        // 1 when any run loaded the web engine.
        state.counters[kind.toStdString() + "_engine"] = engine.value(kind);
    }
}

} // namespace

BENCHMARK(BM_IdleMemory)->UseRealTime()->Iterations(3);
BENCHMARK(BM_HelloWorld)->UseRealTime()->Iterations(20);
BENCHMARK(BM_StartToSignInDialog)->UseRealTime()->Iterations(20);
BENCHMARK(BM_StartBesideHelloWorld)->UseRealTime()->Iterations(40);
BENCHMARK(BM_StartPlusBareSignIn)->UseRealTime()->Iterations(20);
BENCHMARK(BM_StartToNetworkOpen)->UseRealTime()->Iterations(10);
