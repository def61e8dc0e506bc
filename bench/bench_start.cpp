// Start-up as a user meets it, timed as whole processes: the client to its painted sign-in
// dialog beside a plain Qt dialog to its painting (bench_plaindialog), on a first start
// (no settings, no data yet) and a returning user's; and the client from start to an
// open network beside a process that only posts one bare sign-in request; and the program
// itself signed in at start with its window hidden beside the plain dialog, both idle.
#include "bench_support.h"
#include "processmemory.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <utility>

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

// The client idle 5 s after signing in, with the main window shown as it opens (on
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
    const QStringList kinds{QStringLiteral("plain"), QStringLiteral("dialog"), QStringLiteral("folders"),
                            QStringLiteral("news")};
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

// A home of its own for the program started with the system (a returning user's, who
// asked to be signed in at start and whose password waits in the keychain), on the session
// bus of the keyring that scripts/bench.sh starts; empty without that keyring.
struct HiddenHome
{
    QTemporaryDir root;
    QProcessEnvironment env;
    QString why;

    explicit HiddenHome(quint16 port)
    {
        const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
        if (system.contains(QStringLiteral("TL_KEYRING_MISSING")))
            why = system.value(QStringLiteral("TL_KEYRING_MISSING"));
        else if (!system.contains(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")))
            why = QStringLiteral("no session bus with a keyring: run scripts/bench.sh");
        if (!why.isEmpty() || !root.isValid())
            return;
        env = isolatedEnvironment();
        for (const auto &[variable, sub] : {std::pair{"HOME", "home"},
                                            {"XDG_CONFIG_HOME", "config"},
                                            {"XDG_DATA_HOME", "data"},
                                            {"XDG_CACHE_HOME", "cache"},
                                            {"XDG_RUNTIME_DIR", "runtime"}}) {
            const QString folder = root.path() + u'/' + QLatin1String(sub);
            QDir().mkpath(folder);
            env.insert(QLatin1String(variable), folder);
        }
        QFile::setPermissions(root.path() + QStringLiteral("/runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   system.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")));
        // The one line that says the network is open; nothing else is logged.
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*=false;tessaloom.network.info=true"));
        QSettings settings(root.path() + QStringLiteral("/config/Orvendal/TessaLoom.conf"), QSettings::IniFormat);
        settings.setValue(QStringLiteral("FirstRun"), false);
        settings.setValue(QStringLiteral("ConnectAtBoot"), true);
        settings.setValue(QStringLiteral("Network/CommandServer"), QStringLiteral("http://127.0.0.1:%1").arg(port));
        settings.setValue(QStringLiteral("Network/Website"), QStringLiteral("http://127.0.0.1:%1").arg(port));
        settings.setValue(QStringLiteral("Network/UPnP"), false);
        settings.setValue(QStringLiteral("Network/Port"), freePort().toUInt());
        settings.setValue(QStringLiteral("WOpenNetwork/defaultUser"), QStringLiteral("alice"));
        settings.setValue(QStringLiteral("WOpenNetwork/users/alice"), QStringLiteral("yes;"));
        settings.sync();
        // Kept as the sign-in dialog keeps a remembered password.
        QProcess save;
        save.setProcessEnvironment(env);
        save.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        save.start(binDir() + QStringLiteral("/bench_client"),
                   {QStringLiteral("--save-password"), QStringLiteral("alice")});
        save.write("secret1\n");
        save.closeWriteChannel();
        if (!save.waitForFinished(90000) || save.exitStatus() != QProcess::NormalExit || save.exitCode() != 0)
            why = QStringLiteral("the keychain did not keep the password");
    }
    QString log() const { return root.path() + QStringLiteral("/program.log"); }
};

// Waits (at most a minute) until the process has ended or ready says it is ready.
bool waitUntil(QProcess &process, const std::function<bool()> &ready)
{
    if (!process.waitForStarted(30000))
        return false;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 60000 && process.state() == QProcess::Running) {
        if (ready())
            return true;
        process.waitForReadyRead(100);
    }
    return false;
}

struct HiddenFigures
{
    ProcessMemory::Figures memory;
    bool engine = false;
};

// The process measured from outside 5 s after it is ready, then ended; false when it
// failed before.
bool measureIdle(QProcess &process, HiddenFigures *figures)
{
    QThread::msleep(5000);
    const long pid = long(process.processId());
    bool measured = process.state() == QProcess::Running;
    if (measured) {
        figures->memory = ProcessMemory::ofTree(pid);
        figures->engine =
            ProcessMemory::readAll(QStringLiteral("/proc/%1/maps").arg(pid)).contains("libQt6WebEngineCore");
        measured = figures->memory.rssKiB > 0;
    }
    process.kill();
    process.waitForFinished(30000);
    return measured;
}

// The program as a user's session starts it ("-system:startup"): it reads the stored
// password from the keychain, signs in and leaves its window hidden; beside the plain
// dialog, one of each in turn, both measured from outside 5 s after the network opened
// (the dialog painted): resident memory, the tree's own pages, threads. Medians.
void BM_WindowHidden(benchmark::State &state)
{
    const quint16 port = standInServer();
    if (!port) {
        state.SkipWithError("the stand-in server did not start");
        return;
    }
    HiddenHome home(port);
    if (!home.why.isEmpty()) {
        state.SkipWithError(home.why.toUtf8().constData());
        return;
    }
    QMap<QString, QList<double>> kib, own, pss, threads;
    bool engine = false;
    const auto keep = [&](const QString &kind, const HiddenFigures &f) {
        kib[kind] << double(f.memory.rssKiB);
        own[kind] << double(qMax(0L, f.memory.treeOwnKiB));
        pss[kind] << double(f.memory.treePssKiB);
        threads[kind] << double(f.memory.threads);
    };
    for (auto _ : state) {
        HiddenFigures plain;
        {
            QProcess dialog;
            dialog.setProcessEnvironment(home.env);
            dialog.setStandardErrorFile(QProcess::nullDevice());
            dialog.start(binDir() + QStringLiteral("/bench_plaindialog"), {QStringLiteral("--stay")});
            QByteArray said;
            if (!waitUntil(dialog, [&] { return (said += dialog.readAllStandardOutput()).contains("shown"); })
                || !measureIdle(dialog, &plain)) {
                state.SkipWithError("the plain dialog failed");
                return;
            }
        }
        HiddenFigures hidden;
        {
            QFile::remove(home.log());
            QProcess program;
            program.setProcessEnvironment(home.env);
            // A file, not a pipe: a full pipe would hold the program up.
            program.setStandardErrorFile(home.log());
            program.setStandardOutputFile(QProcess::nullDevice());
            program.start(binDir() + QStringLiteral("/tessaloom"), {QStringLiteral("-system:startup")});
            const auto signedIn = [&] {
                QFile log(home.log());
                return log.open(QIODevice::ReadOnly) && log.readAll().contains("Signed in: the network is open");
            };
            if (!waitUntil(program, signedIn) || !measureIdle(program, &hidden)) {
                state.SkipWithError("the program did not sign in at start (see the keychain)");
                return;
            }
        }
        keep(QStringLiteral("plain"), plain);
        keep(QStringLiteral("hidden"), hidden);
        engine = engine || hidden.engine;
    }
    for (const QString &kind : {QStringLiteral("plain"), QStringLiteral("hidden")}) {
        state.counters[kind.toStdString() + "_MiB"] = median(kib[kind]) / 1024;
        state.counters[kind.toStdString() + "_tree_own_MiB"] = median(own[kind]) / 1024;
        state.counters[kind.toStdString() + "_tree_PSS_MiB"] = median(pss[kind]) / 1024;
        state.counters[kind.toStdString() + "_threads"] = median(threads[kind]);
    }
    state.counters["hidden_engine"] = engine ? 1 : 0;
}

} // namespace

BENCHMARK(BM_WindowHidden)->UseRealTime()->Iterations(5);
BENCHMARK(BM_IdleMemory)->UseRealTime()->Iterations(3);
BENCHMARK(BM_IdleMemoryAfterUse)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PlainDialog)->UseRealTime()->Iterations(20);
BENCHMARK(BM_StartToSignInDialog)->UseRealTime()->Iterations(20);
BENCHMARK(BM_StartBesidePlainDialog)->Arg(1)->Arg(0)->UseRealTime()->Iterations(30);
BENCHMARK(BM_StartPlusBareSignIn)->UseRealTime()->Iterations(20);
BENCHMARK(BM_StartToNetworkOpen)->UseRealTime()->Iterations(10);
