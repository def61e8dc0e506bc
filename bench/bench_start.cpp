// Start-up as a new user meets it, timed as whole processes: the client to its sign-in
// dialog beside a Qt Widgets hello world, and the client from start to an open network
// beside a process that only posts one bare sign-in request.
#include "bench_support.h"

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
    timeProcess(state, binDir() + QStringLiteral("/bench_client"),
                {QStringLiteral("--open"), QString::number(port), freePort()});
}

} // namespace

BENCHMARK(BM_HelloWorld)->UseRealTime()->Iterations(20);
BENCHMARK(BM_StartToSignInDialog)->UseRealTime()->Iterations(20);
BENCHMARK(BM_StartPlusBareSignIn)->UseRealTime()->Iterations(20);
BENCHMARK(BM_StartToNetworkOpen)->UseRealTime()->Iterations(10);
