// A large file between two transfer managers in two processes (bench_transfer), beside the
// frame cipher alone (BM_KBlowFishEncrypt of the same run).
#include "bench_support.h"

#include <QProcess>

using namespace BenchSupport;

namespace {

// The child process does the transfer and measures itself. The counters come from the line it
// prints, while this loop's own time also includes starting and ending the process.
void BM_FileBetweenTwoProcesses(benchmark::State &state)
{
    for (auto _ : state) {
        QProcess process;
        process.setProcessEnvironment(isolatedEnvironment());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(binDir() + QStringLiteral("/bench_transfer"), {QString::number(state.range(0))});
        // Waits up to ten minutes. A program that could not be started ends here too, as
        // waitForFinished() then returns false.
        if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit
            || process.exitCode() != 0) {
            state.SkipWithError("the file did not arrive byte-exact");
            return;
        }
        const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
        for (const QByteArray &line : lines) {
            const QList<QByteArray> f = line.split(' ');
            // Only a line of the word "figures" and four numbers counts. The two peaks are divided
            // by 1024, so 51200 becomes 50.
            if (f.size() != 5 || f.first() != "figures")
                continue;
            state.counters["bytes_per_second"] = f.at(1).toDouble();
            state.counters["cipher_bytes_per_second"] = f.at(2).toDouble();
            state.counters["downloader_peak_MiB"] = f.at(3).toDouble() / 1024;
            state.counters["uploader_peak_MiB"] = f.at(4).toDouble() / 1024;
        }
    }
}

} // namespace

// The summary in bench_main.cpp looks this up as "BM_FileBetweenTwoProcesses/256", so another
// argument here needs the same change there.
BENCHMARK(BM_FileBetweenTwoProcesses)->Arg(256)->Iterations(1)->UseRealTime();
