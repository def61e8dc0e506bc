// Start-up as a user meets it, timed as whole processes: the client to its painted sign-in
// dialog beside a plain Qt dialog to its painting (bench_plaindialog), on a first start
// (no settings, no data yet) and a returning user's; and the client from start to an
// open network beside a process that only posts one bare sign-in request.
#include "bench_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

void BM_PlainDialog(benchmark::State &state)
{
    timeProcess(state, binDir() + QStringLiteral("/bench_plaindialog"), {});
}

void BM_StartToSignInDialog(benchmark::State &state)
{
    timeProcess(state, binDir() + QStringLiteral("/bench_client"), {QStringLiteral("--dialog")});
}

// The settings and data of a first start gone, the returning user's settings back.
void forgetEverything()
{
    QFile::remove(isolatedSettingsFile());
    QDir(QFileInfo(isolatedSettingsFile()).absolutePath() + QStringLiteral("/../../data/Orvendal")).removeRecursively();
}

// The two side by side, one start of each in turn: the machine's load then weighs on
// both alike, where runs of one program after all runs of the other catch different
// moments of a shared machine. Argument 1: every start of the client is a first start.
void BM_StartBesidePlainDialog(benchmark::State &state)
{
    const bool first = state.range(0) != 0;
    const QString plain = binDir() + QStringLiteral("/bench_plaindialog");
    const QString client = binDir() + QStringLiteral("/bench_client");
    QList<double> plainMs, clientMs;
    for (auto _ : state) {
        if (first)
            forgetEverything();
        const QProcessEnvironment env = isolatedEnvironment();
        if (first)
            QFile::remove(isolatedSettingsFile());
        const double p = runProcess(env, plain, {});
        const double c = runProcess(env, client, {QStringLiteral("--dialog")});
        if (p < 0 || c < 0) {
            state.SkipWithError("the program failed");
            return;
        }
        plainMs << p;
        clientMs << c;
    }
    if (first)
        forgetEverything();
    state.counters["plain_ms"] = median(plainMs);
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

// One run of the client idle (bench_client --idle what), or of the plain dialog ("plain"):
// its resident memory in KiB, its threads, whether it loaded the web engine (1 or 0), the
// PSS of its process tree and the tree's own pages in KiB (-1 where hidden), or false when
// it failed.
bool idleFigures(const QProcessEnvironment &env, const QString &what, double *kib, double *threads, double *engine,
                 double *treeKib, double *ownKib)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setStandardErrorFile(QProcess::nullDevice());
    if (what == QLatin1String("plain"))
        process.start(binDir() + QStringLiteral("/bench_plaindialog"), {QStringLiteral("--idle")});
    else
        process.start(binDir() + QStringLiteral("/bench_client"), {QStringLiteral("--idle"), what});
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return false;
    const QList<QByteArray> f = process.readAllStandardOutput().trimmed().split(' ');
    if (f.size() != 6 || f.first() != "idle")
        return false;
    *kib = f.at(1).toDouble();
    *threads = f.at(2).toDouble();
    *engine = f.at(3).toDouble();
    *treeKib = f.at(4).toDouble();
    *ownKib = f.at(5).toDouble();
    return true;
}

// An isolated home whose settings point at the stand-in server on this port.
QProcessEnvironment idleEnvironment(quint16 port)
{
    const QProcessEnvironment env = isolatedEnvironment();
    QSettings settings(isolatedSettingsFile(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Network/CommandServer"), QStringLiteral("http://127.0.0.1:%1").arg(port));
    settings.setValue(QStringLiteral("Network/Website"), QStringLiteral("http://127.0.0.1:%1").arg(port));
    settings.setValue(QStringLiteral("Network/UPnP"), false);
    settings.setValue(QStringLiteral("Network/Port"), freePort().toUInt());
    return env;
}

// The client idle 5 s after signing in, with the main window hidden, shown as it opens (on
// the News page) and shown on the Folders page, and its sign-in dialog, beside the plain
// dialog idle as long: one run of each in turn, medians; resident memory of the process,
// and PSS of its whole tree (the web engine's helpers too) and the tree's own pages (0
// where the kernel hides them).
// The website is the stand-in server, on this computer.
void BM_IdleMemory(benchmark::State &state)
{
    const quint16 port = standInServer();
    if (!port) {
        state.SkipWithError("the stand-in server did not start");
        return;
    }
    const QProcessEnvironment env = idleEnvironment(port);
    const QStringList kinds{QStringLiteral("plain"), QStringLiteral("dialog"), QStringLiteral("tray"),
                            QStringLiteral("folders"), QStringLiteral("news")};
    QMap<QString, QList<double>> kib;
    QMap<QString, QList<double>> treeKib;
    QMap<QString, QList<double>> ownKib;
    QMap<QString, QList<double>> threads;
    QMap<QString, double> engine;
    for (auto _ : state) {
        for (const QString &kind : kinds) {
            double k = 0;
            double t = 0;
            double e = 0;
            double p = 0;
            double o = 0;
            if (!idleFigures(env, kind, &k, &t, &e, &p, &o)) {
                state.SkipWithError("the client failed");
                return;
            }
            kib[kind] << k;
            treeKib[kind] << p;
            ownKib[kind] << qMax(0.0, o);
            threads[kind] << t;
            engine[kind] = qMax(engine.value(kind), e);
        }
    }
    for (const QString &kind : kinds) {
        state.counters[kind.toStdString() + "_MiB"] = median(kib[kind]) / 1024;
        state.counters[kind.toStdString() + "_tree_PSS_MiB"] = median(treeKib[kind]) / 1024;
        state.counters[kind.toStdString() + "_tree_own_MiB"] = median(ownKib[kind]) / 1024;
        state.counters[kind.toStdString() + "_threads"] = median(threads[kind]);
        // 1 when any run loaded the web engine.
        state.counters[kind.toStdString() + "_engine"] = engine.value(kind);
    }
}

// The client idle with its main window hidden after it was shown as it opens (on the
// News page), once its web views have given their pages back (a minute and more): one run.
void BM_IdleMemoryAfterUse(benchmark::State &state)
{
    const quint16 port = standInServer();
    if (!port) {
        state.SkipWithError("the stand-in server did not start");
        return;
    }
    const QProcessEnvironment env = idleEnvironment(port);
    for (auto _ : state) {
        double k = 0;
        double t = 0;
        double e = 0;
        double p = 0;
        double o = 0;
        if (!idleFigures(env, QStringLiteral("used"), &k, &t, &e, &p, &o)) {
            state.SkipWithError("the client failed");
            return;
        }
        state.counters["used_MiB"] = k / 1024;
        state.counters["used_tree_PSS_MiB"] = p / 1024;
        state.counters["used_tree_own_MiB"] = qMax(0.0, o) / 1024;
    }
}

} // namespace

BENCHMARK(BM_IdleMemory)->UseRealTime()->Iterations(3);
BENCHMARK(BM_IdleMemoryAfterUse)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PlainDialog)->UseRealTime()->Iterations(20);
BENCHMARK(BM_StartToSignInDialog)->UseRealTime()->Iterations(20);
BENCHMARK(BM_StartBesidePlainDialog)->Arg(1)->Arg(0)->UseRealTime()->Iterations(30);
BENCHMARK(BM_StartPlusBareSignIn)->UseRealTime()->Iterations(20);
BENCHMARK(BM_StartToNetworkOpen)->UseRealTime()->Iterations(10);
