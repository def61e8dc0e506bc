// Runs every benchmark, then sets each figure beside its reference from the same run.
#include "bench_support.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

// Keeps what the console shows, and the figures the summary needs.
class Reporter : public benchmark::ConsoleReporter
{
public:
    // The library calls this as benchmarks finish, not once at the end, so figures grows over the
    // whole run and is complete only when RunSpecifiedBenchmarks() has returned.
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            // With repetitions the median stands for them all (it comes after them).
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            // By function and argument alone: the options (time, iterations) stay out.
            const std::string &args = run.run_name.args;
            // The key is the function name, then a slash and the argument if there is one, as in
            // "BM_RawLoopback/256" or plain "BM_IdleMemory". Counters are merged by name, so a
            // median overwrites what the single repetitions stored before it. A run that brings no
            // counters leaves an empty entry, which value() reads as 0.
            Figures &f = figures[run.run_name.function_name + (args.empty() ? "" : "/" + args)];
            for (const auto &[name, counter] : run.counters)
                f[name] = counter.value;
        }
    }
    using Figures = std::map<std::string, double>;
    // Benchmark key to counter name to value. main() reads it through value() once all runs are
    // over.
    std::map<std::string, Figures> figures;

    // Returns 0 both for an unknown benchmark and for an unknown counter, and the table takes 0 as
    // "not measured". A misspelt name therefore raises no error, it only empties its row.
    double value(const std::string &benchmark, const std::string &counter) const
    {
        const auto b = figures.find(benchmark);
        if (b == figures.end())
            return 0;
        const auto c = b->second.find(counter);
        return c == b->second.end() ? 0 : c->second;
    }
};

// One row of the closing table: a counter of one benchmark divided by a counter of the same or
// another one. The rows are filled by position, so the order of the fields matters, and the
// optional one has to stay last.
struct Ratio
{
    const char *what;
    const char *measured;
    const char *reference;
    const char *counter;
    // Only printed. The verdict comes from bound and lowerIsBetter, so a changed goal has to be
    // changed in both places.
    const char *goal;
    bool lowerIsBetter;
    // The limit for measured / reference, inclusive in either direction; 0 means that the row has
    // no goal and gets no verdict.
    double bound;
    // The reference's counter where it differs from the measured one (two figures of one
    // benchmark).
    const char *referenceCounter = nullptr;
};

// A figure as the table shows it: "-" when it was not measured.
std::string shown(double figure)
{
    // The dash stays in place unless the figure is positive. Four significant digits are kept, so
    // 123456 shows as 1.235e+05.
    char text[32] = "-";
    if (figure > 0)
        std::snprintf(text, sizeof text, "%.4g", figure);
    return text;
}

} // namespace

// Runs the benchmarks first and prints the table afterwards, since a row may join figures of two
// benchmarks that ran far apart. The exit status is 0 even when a goal is not met, so a caller has
// to read the table for the verdicts.
int main(int argc, char **argv)
{
    // Created before any benchmark runs, because Qt's event loop and the classes that rely on it
    // need an application object.
    QCoreApplication app(argc, argv);
    // Takes the library's own options out of argv. A filter given there leaves benchmarks out, and
    // their rows then show as not measured.
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // Names must match the reporter's keys exactly, template argument included. Where both names
    // are the same, the row compares two counters of one benchmark and so needs the last field;
    // without it the figure would be divided by itself. A label that starts with two spaces
    // continues the subject of a row above it.
    const Ratio ratios[] = {
        {"start to network open / start + bare sign-in", "BM_StartToNetworkOpen", "BM_StartPlusBareSignIn", "median_ms",
         "<= 1.5", true, 1.5},
        {"256-byte messages / raw writes, 64 a write, in turn", "BM_SmallFramesBesideRaw<VpnPair>/256",
         "BM_SmallFramesBesideRaw<VpnPair>/256", "frames_items_per_second", ">= 0.6", false, 0.6,
         "raw_items_per_second"},
        {"  the same / raw writes + cipher both ways (ceiling)", "BM_SmallFramesBesideRaw<VpnPair>/256",
         "BM_SmallFramesBesideRaw<VpnPair>/256", "frames_items_per_second", "", false, 0, "ceiling_items_per_second"},
        {"  the same / raw Qt socket writes (no goal)", "BM_FramesOverLoopback/256", "BM_RawLoopback/256",
         "items_per_second", "", false, 0},
        {"  the same / raw write+read pairs (no goal)", "BM_FramesOverLoopback/256", "BM_RawWriteReadPairs/256",
         "items_per_second", "", false, 0},
        {"256-byte messages, receiver on its own thread / raw", "BM_SmallFramesBesideRaw<ThreadedPair>/256",
         "BM_SmallFramesBesideRaw<ThreadedPair>/256", "frames_items_per_second", ">= 0.6", false, 0.6,
         "raw_items_per_second"},
        {"  the same / raw writes + cipher one way (ceiling)", "BM_SmallFramesBesideRaw<ThreadedPair>/256",
         "BM_SmallFramesBesideRaw<ThreadedPair>/256", "frames_items_per_second", "", false, 0,
         "ceiling_items_per_second"},
        {"64,999-byte messages, 2 threads / cipher one way", "BM_FramesBesideCipher/64999",
         "BM_FramesBesideCipher/64999", "frames_bytes_per_second", ">= 0.8", false, 0.8, "cipher_bytes_per_second"},
        {"  the same / raw Qt socket writes (no goal)", "BM_FramesBetweenThreads/64999", "BM_RawLoopback/64999",
         "bytes_per_second", "", false, 0},
        {"  both ends on one thread / cipher both ways", "BM_FramesOverLoopback/64999", "BM_KBlowFishBothWays/65000",
         "bytes_per_second", "", false, 0},
        {"cheap command, 32 clients in 4 processes / minimal", "BM_ServerCheapCommand", "BM_ServerCheapCommand",
         "server_items_per_second", ">= 0.6", false, 0.6, "minimal_items_per_second"},
        {"  minimal server / the load's own ceiling", "BM_ServerCheapCommand", "BM_ServerCheapCommand",
         "minimal_items_per_second", "< 0.7", true, 0.7, "load_ceiling_items_per_second"},
        {"256 MiB file, two processes / cipher one way", "BM_FileBetweenTwoProcesses/256",
         "BM_FileBetweenTwoProcesses/256", "bytes_per_second", ">= 0.8", false, 0.8, "cipher_bytes_per_second"},
        {"first start to painted sign-in dialog / plain dialog", "BM_StartBesidePlainDialog/1",
         "BM_StartBesidePlainDialog/1", "client_ms", "<= 1.3", true, 1.3, "plain_ms"},
        {"  a returning user's start, the same", "BM_StartBesidePlainDialog/0", "BM_StartBesidePlainDialog/0",
         "client_ms", "<= 1.3", true, 1.3, "plain_ms"},
        {"  the same, all runs of one, then the other's", "BM_StartToSignInDialog", "BM_PlainDialog", "median_ms", "",
         true, 0},
        {"idle signed in, window as it opens / plain dialog (MiB)", "BM_IdleMemory", "BM_IdleMemory", "news_MiB",
         "<= 2", true, 2, "plain_MiB"},
        {"  its process tree's PSS / plain dialog's (MiB)", "BM_IdleMemory", "BM_IdleMemory", "news_tree_PSS_MiB", "",
         true, 0, "plain_tree_PSS_MiB"},
        {"  the tree's own pages / plain dialog's (MiB)", "BM_IdleMemory", "BM_IdleMemory", "news_tree_own_MiB", "",
         true, 0, "plain_tree_own_MiB"},
        {"window hidden: the program signed in at start / plain", "BM_WindowHidden", "BM_WindowHidden", "hidden_MiB",
         "<= 1.5", true, 1.5, "plain_MiB"},
        {"  its process tree's own pages / plain dialog's (MiB)", "BM_WindowHidden", "BM_WindowHidden",
         "hidden_tree_own_MiB", "<= 1.5", true, 1.5, "plain_tree_own_MiB"},
        {"  its threads / plain dialog's", "BM_WindowHidden", "BM_WindowHidden", "hidden_threads", "", true, 0,
         "plain_threads"},
        {"  shown, then hidden a minute / plain dialog (MiB)", "BM_IdleMemoryAfterUse", "BM_IdleMemory", "used_MiB", "",
         true, 0, "plain_MiB"},
        {"  the tree's own pages / plain dialog's (MiB)", "BM_IdleMemoryAfterUse", "BM_IdleMemory", "used_tree_own_MiB",
         "", true, 0, "plain_tree_own_MiB"},
        {"  Folders shown / plain dialog (MiB)", "BM_IdleMemory", "BM_IdleMemory", "folders_MiB", "", true, 0,
         "plain_MiB"},
        {"  sign-in dialog / plain dialog (MiB)", "BM_IdleMemory", "BM_IdleMemory", "dialog_MiB", "", true, 0,
         "plain_MiB"},
        {"  threads, window as it opens / plain dialog", "BM_IdleMemory", "BM_IdleMemory", "news_threads", "", true, 0,
         "plain_threads"},
        {"stand-in server start / bare listening program", "BM_ServerStart", "BM_MinimalServerStart", "median_ms", "",
         true, 0},
    };
    // The widths here are repeated in every row format below, so they have to change together. The
    // verdict after the goal has no heading.
    std::printf("\n%-50s %14s %14s %8s %8s\n", "figure", "measured", "reference", "ratio", "goal");
    for (const Ratio &r : ratios) {
        const double measured = reporter.value(r.measured, r.counter);
        // The start-up row reads "median_ms" from both benchmarks, while the first 256-byte row
        // reads "frames_items_per_second" against "raw_items_per_second" of the same one.
        const double reference = reporter.value(r.reference, r.referenceCounter ? r.referenceCounter : r.counter);
        // A figure missing (its benchmark failed, or was left out) still shows, with its goal.
        if (measured <= 0 || reference <= 0) {
            // shown() keeps whichever of the two figures exists, so a row that lacks only its
            // reference still gives the measured value.
            std::printf("%-50s %14s %14s %8s %8s %s\n", r.what, shown(measured).c_str(), shown(reference).c_str(), "-",
                        r.goal, r.bound <= 0 ? "" : "not measured");
            continue;
        }
        // Both figures are above 0 here. For a time, 240 ms against 200 ms gives 1.2, which meets
        // a bound of 1.3; for a rate, 50 against 100 gives 0.5, which misses a bound of 0.6.
        const double ratio = measured / reference;
        const bool met = r.lowerIsBetter ? ratio <= r.bound : ratio >= r.bound;
        // A figure without a goal is only shown.
        std::printf("%-50s %14.4g %14.4g %8.2f %8s %s\n", r.what, measured, reference, ratio, r.goal,
                    r.bound <= 0 ? ""
                        : met    ? "met"
                                 : "NOT MET");
    }
    // These latency rows stand outside the list because their goal is an absolute time, not a
    // ratio. The quiet latency is shown for comparison and takes no part in the verdict, yet the
    // row needs both figures. A median of 15 ms is met and one of exactly 20 ms is not.
    const double flood = reporter.value("BM_ServerLatencyUnderWrongPasswords", "median_ms");
    const double quiet = reporter.value("BM_ServerLatencyQuiet", "median_ms");
    if (flood <= 0 || quiet <= 0)
        std::printf("%-50s %14s %14s %8s %8s %s\n", "cheap command latency, 30 wrong passwords/s (ms)", "-", "-", "",
                    "< 20", "not measured");
    else
        std::printf("%-50s %14.4g %14.4g %8s %8s %s\n", "cheap command latency, 30 wrong passwords/s (ms)", flood,
                    quiet, "", "< 20", flood < 20 ? "met" : "NOT MET");
    // The same with right passwords, which the guard lets through: every one is checked.
    const double signIns = reporter.value("BM_ServerLatencyUnderSignIns", "median_ms");
    // Uses the quiet figure read above again, so without it both latency rows show as not
    // measured.
    if (signIns <= 0 || quiet <= 0)
        std::printf("%-50s %14s %14s %8s %8s %s\n", "  the same, 30 right passwords/s (ms)", "-", "-", "", "< 20",
                    "not measured");
    else
        std::printf("%-50s %14.4g %14.4g %8s %8s %s\n", "  the same, 30 right passwords/s (ms)", signIns, quiet, "",
                    "< 20", signIns < 20 ? "met" : "NOT MET");
    // The servers are stopped last, when no benchmark can still need them.
    benchmark::Shutdown();
    BenchSupport::stopServers();
    return 0;
}
