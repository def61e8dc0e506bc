// The stand-in server's rate for a cheap command from 32 loopback clients in 4
// plain-socket load processes, beside a minimal HTTP server on QTcpServer in a process of
// its own and the load's own ceiling (each load process against a canned-answer server of
// its own); its latency while wrong passwords pour in, and its start beside a bare
// listening Qt program.
#include "bench_support.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

using namespace BenchSupport;

namespace {

// Connections at once, in all: below the 50 a QTcpServer lets wait to be accepted, beyond
// which a connection waits a second for its handshake to be sent again.
constexpr int kClients = 32;
constexpr int kLoaders = 4;
constexpr int kBatch = 4000;

// A valid session of alice's, for commands that want one.
QByteArray sessionId(quint16 port)
{
    static QByteArray sid;
    if (sid.isEmpty()) {
        const QByteArray answer = exchange(port,
                                           post("opennetwork",
                                                "p=secret1&auth=1&port=3728&privateip=&pathmere=YES&u=alice"
                                                "&ver=3.01.006&lg=&branding="));
        const QRegularExpression pattern(QStringLiteral("<sid>([0-9a-f]+)</sid>"));
        sid = pattern.match(QString::fromLatin1(answer)).captured(1).toLatin1();
    }
    return sid;
}

QByteArray cheapRequest(quint16 port)
{
    return post("getobjects", "ver=3.01.006&lg=&branding=&sid=" + sessionId(port));
}

// A server program of the benchmark's, listening on loopback while this lives.
class Listener
{
public:
    Listener(const QString &program, const QStringList &args)
    {
        mProcess.setStandardErrorFile(QProcess::nullDevice());
        mProcess.start(program, args);
        QByteArray out;
        while (!out.contains('\n') && mProcess.waitForReadyRead(10000))
            out += mProcess.readAllStandardOutput();
        if (out.startsWith("listening "))
            port = quint16(out.mid(out.lastIndexOf(':') + 1).trimmed().toUInt());
    }
    ~Listener()
    {
        mProcess.kill();
        mProcess.waitForFinished(5000);
    }
    quint16 port = 0;

private:
    QProcess mProcess;
};

// The load processes (bench_load), started once and kept for the run.
class Loaders
{
public:
    bool start()
    {
        if (!mProcesses.empty())
            return true;
        for (int i = 0; i < kLoaders; ++i) {
            auto process = std::make_unique<QProcess>();
            process->setStandardErrorFile(QProcess::nullDevice());
            process->start(binDir() + QStringLiteral("/bench_load"));
            if (!process->waitForStarted(10000))
                return false;
            mProcesses.push_back(std::move(process));
        }
        return true;
    }

    // kBatch requests in all, kClients connections at once, spread over the processes;
    // process i sends to ports[i % ports.size()]. False when a request failed.
    bool run(const QList<quint16> &ports, const QByteArray &request)
    {
        const QByteArray encoded = request.toBase64();
        for (size_t i = 0; i < mProcesses.size(); ++i) {
            const QByteArray line = QByteArray::number(ports.at(qsizetype(i) % ports.size())) + ' '
                + QByteArray::number(kBatch / kLoaders) + ' ' + QByteArray::number(kClients / kLoaders) + ' ' + encoded
                + '\n';
            mProcesses[i]->write(line);
        }
        // Written out now: a QProcess otherwise writes only while it is waited on, and
        // the processes would start one after another.
        for (const auto &process : mProcesses)
            process->waitForBytesWritten(10000);
        bool ok = true;
        for (const auto &process : mProcesses) {
            while (!process->canReadLine()) {
                if (!process->waitForReadyRead(60000))
                    return false;
            }
            const bool allAnswered = process->readLine().trimmed() == "done 0";
            ok = ok && allAnswered;
        }
        return ok;
    }

private:
    std::vector<std::unique_ptr<QProcess>> mProcesses;
};

// Never destroyed: the processes end when this one does and their input closes.
Loaders &loaders()
{
    static auto *made = new Loaders;
    return *made;
}

const QByteArray &minimalRequest()
{
    static const QByteArray request =
        post("getobjects", "ver=3.01.006&lg=&branding=&sid=0123456789abcdef0123456789abcdef");
    return request;
}

// The stand-in server, the minimal server (each a process of its own), and the load's own
// ceiling (each load process against a canned-answer server of its own, bench_load
// --serve): one batch of each in turn within every iteration, so all three meet the
// machine in the same moments. Each rate is its requests over its own time.
void BM_ServerCheapCommand(benchmark::State &state)
{
    const quint16 port = standInServer();
    if (!port || sessionId(port).isEmpty() || !loaders().start()) {
        state.SkipWithError("the stand-in server or the load did not start");
        return;
    }
    const QByteArray request = cheapRequest(port);
    const Listener minimal(binDir() + QStringLiteral("/bench_minimalserver"), {QStringLiteral("--serve")});
    std::vector<std::unique_ptr<Listener>> canned;
    QList<quint16> cannedPorts;
    for (int i = 0; i < kLoaders; ++i) {
        canned.push_back(std::make_unique<Listener>(binDir() + QStringLiteral("/bench_load"),
                                                    QStringList{QStringLiteral("--serve")}));
        cannedPorts << canned.back()->port;
    }
    if (!minimal.port || cannedPorts.contains(0)) {
        state.SkipWithError("a reference server did not start");
        return;
    }
    qint64 serverNs = 0;
    qint64 minimalNs = 0;
    qint64 ceilingNs = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        bool ok = loaders().run({port}, request);
        serverNs += clock.nsecsElapsed();
        clock.start();
        ok = ok && loaders().run({minimal.port}, minimalRequest());
        minimalNs += clock.nsecsElapsed();
        clock.start();
        ok = ok && loaders().run(cannedPorts, minimalRequest());
        ceilingNs += clock.nsecsElapsed();
        if (!ok) {
            state.SkipWithError("the load failed");
            return;
        }
    }
    const double requests = double(state.iterations()) * kBatch;
    const auto rate = [&](qint64 ns) { return requests / (double(qMax<qint64>(ns, 1)) / 1e9); };
    state.counters["server_items_per_second"] = rate(serverNs);
    state.counters["minimal_items_per_second"] = rate(minimalNs);
    state.counters["load_ceiling_items_per_second"] = rate(ceilingNs);
}

// One client asks the cheap command again and again for two seconds; beside it a
// sign-in arrives every 33 ms: with a wrong password (the guard soon refuses those
// unchecked) or with the right one (each one checked).
enum class EFlood {
    None,
    WrongPasswords,
    RightPasswords
};

void latency(benchmark::State &state, EFlood flood)
{
    const quint16 port = standInServer();
    if (!port || sessionId(port).isEmpty()) {
        state.SkipWithError("the stand-in server did not start");
        return;
    }
    const QByteArray request = cheapRequest(port);
    const QByteArray signIn = post("opennetwork",
                                   (flood == EFlood::RightPasswords ? QByteArray("p=secret2") : QByteArray("p=wrong-1"))
                                       + "&auth=1&port=3728&privateip=&pathmere=YES&u=bob"
                                         "&ver=3.01.006&lg=&branding=");
    QList<double> samples;
    for (auto _ : state) {
        QTimer flooder;
        flooder.setInterval(33);
        QObject::connect(&flooder, &QTimer::timeout, &flooder, [&] {
            auto *socket = new QTcpSocket;
            QObject::connect(socket, &QTcpSocket::connected, socket, [socket, &signIn] { socket->write(signIn); });
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QTimer::singleShot(10000, socket, &QObject::deleteLater);
            socket->connectToHost(QHostAddress::LocalHost, port);
        });
        if (flood != EFlood::None)
            flooder.start();
        QElapsedTimer run;
        run.start();
        while (run.elapsed() < 2000) {
            QElapsedTimer one;
            one.start();
            load(port, request, 1, 1);
            samples << one.nsecsElapsed() / 1e6;
        }
        flooder.stop();
        // The flood's last answers go before the next round.
        QEventLoop settle;
        QTimer::singleShot(500, &settle, &QEventLoop::quit);
        settle.exec();
    }
    state.counters["median_ms"] = median(samples);
    std::sort(samples.begin(), samples.end());
    state.counters["p90_ms"] = samples.isEmpty() ? 0 : samples.at(samples.size() * 9 / 10);
    state.counters["requests"] = double(samples.size());
}

void BM_ServerLatencyQuiet(benchmark::State &state)
{
    latency(state, EFlood::None);
}

void BM_ServerLatencyUnderWrongPasswords(benchmark::State &state)
{
    latency(state, EFlood::WrongPasswords);
}

void BM_ServerLatencyUnderSignIns(benchmark::State &state)
{
    latency(state, EFlood::RightPasswords);
}

// From the process's start to its "listening" line, the median of the runs.
void timeToListening(benchmark::State &state, const QString &program, const QStringList &args)
{
    QList<double> samples;
    for (auto _ : state) {
        QProcess process;
        process.setStandardErrorFile(QProcess::nullDevice());
        QElapsedTimer timer;
        timer.start();
        process.start(program, args);
        QByteArray out;
        while (!out.contains('\n') && process.waitForReadyRead(10000))
            out += process.readAllStandardOutput();
        const double ms = timer.nsecsElapsed() / 1e6;
        process.kill();
        process.waitForFinished(5000);
        if (!out.startsWith("listening ")) {
            state.SkipWithError("the program did not listen");
            return;
        }
        samples << ms;
    }
    state.counters["median_ms"] = median(samples);
}

void BM_ServerStart(benchmark::State &state)
{
    // A store of its own, made before the clock runs; each start opens it as it stands.
    QTemporaryDir data;
    const QStringList args{QStringLiteral("--data"), data.path(), QStringLiteral("--listen"),
                           QStringLiteral("127.0.0.1:0")};
    QProcess made;
    made.start(binDir() + QStringLiteral("/tessaloom-server"),
               {QStringLiteral("--data"), data.path(), QStringLiteral("outbox")});
    made.waitForFinished(30000);
    timeToListening(state, binDir() + QStringLiteral("/tessaloom-server"), args);
}

void BM_MinimalServerStart(benchmark::State &state)
{
    timeToListening(state, binDir() + QStringLiteral("/bench_minimalserver"), {});
}

} // namespace

BENCHMARK(BM_ServerStart)->UseRealTime()->Iterations(30);
BENCHMARK(BM_MinimalServerStart)->UseRealTime()->Iterations(30);
BENCHMARK(BM_ServerCheapCommand)->UseRealTime()->MinTime(6.0);

BENCHMARK(BM_ServerLatencyQuiet)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ServerLatencyUnderWrongPasswords)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ServerLatencyUnderSignIns)->UseRealTime()->Iterations(1);
