// Scanning my folders: generated trees of 10,000 and 100,000 files (directories of a
// hundred), read by a first scan without an index and with one, each iteration beside a
// bare walk of the same tree timed just before it, on as many threads as the scan uses:
// the scan reads on its own thread and borrows up to three of the share pool (at the
// pool's lowest priority), so the walk lists and lstats on one thread at normal priority
// and three lowered as the pool's are, links not followed. walk_ratio is the walk's time
// over the scan's; cpu_ratio the walk's processor time over the scan's, both on all their
// threads, which the machine's load leaves alone; each also a file.
// The headline is the first scan without an index, the one a new share meets; the rescan
// with one stands beside it. Goals: a ratio of at least 0.7 without an index, at most 250
// bytes of resident memory per indexed file (measured on the one scan of a fresh
// process), and a cost that grows with the files alone.
#include "platform/kfilesystemwatcher.h"
#include "shares/ksharedfolderme.h"
#include "testmainservices.h"
#include "usersfixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kFilesPerDirectory = 100;

// Threads a first scan reads on: its own and the pool's it may borrow.
constexpr int kScanThreads = TSharedScan::MaxHelpers + 1;

// Each scan's figures for the closing table, by files and index: mean seconds of the scan
// and of the walk before it, processor seconds a file of each, and resident bytes a file.
struct ScanFigures
{
    double scan = 0;
    double walk = 0;
    double scanCpuPerFile = 0;
    double walkCpuPerFile = 0;
    double bytesPerFile = 0;
};
std::map<std::pair<int, bool>, ScanFigures> gScans;

const QString kMe = QStringLiteral("<me><id>1</id><name>Alice</name></me>");

// Top directories of a hundred each, every directory holding a hundred small files.
struct Tree
{
    explicit Tree(int files)
        : directories(files / kFilesPerDirectory)
    {
        const QByteArray base = QFile::encodeName(dir.path()) + "/Music";
        for (int d = 0; d < directories; ++d) {
            const QByteArray folder = base + "/d" + QByteArray::number(d / 100) + "/s" + QByteArray::number(d % 100);
            QDir().mkpath(QFile::decodeName(folder));
            for (int f = 0; f < kFilesPerDirectory; ++f) {
                const QByteArray file = folder + "/track " + QByteArray::number(f) + ".mp3";
                if (FILE *out = std::fopen(file.constData(), "w")) {
                    std::fputs("x", out);
                    std::fclose(out);
                }
            }
        }
    }
    int files() const { return directories * kFilesPerDirectory; }
    QString source() const { return dir.path() + QStringLiteral("/Music"); }
    int directories;
    QTemporaryDir dir;
};

Tree &tree(int files)
{
    static std::map<int, std::unique_ptr<Tree>> trees;
    std::unique_ptr<Tree> &t = trees[files];
    if (!t)
        t = std::make_unique<Tree>(files);
    return *t;
}

double cpuSeconds(clockid_t clock)
{
    timespec used{};
    clock_gettime(clock, &used);
    return double(used.tv_sec) + double(used.tv_nsec) / 1e9;
}
double processCpuSeconds()
{
    return cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
}

// Me signed in, in memory, with a data folder of my own; no watchers (they are not the scan).
struct Mine
{
    Mine()
    {
        services = std::make_unique<TestMainServices>();
        services->dataDir = data.path();
        users = std::make_unique<UsersFixture>(kMe, QString());
        services->net = users->network();
        KFileSystemWatcher::setFactory([](const QString &, bool) -> KFileSystemWatcher * { return nullptr; });
    }
    ~Mine() { KFileSystemWatcher::setFactory({}); }

    // A first scan of the tree, run on a thread of its own as the program runs it on the
    // pool (so its items move to the window thread), but at normal priority: at idle
    // priority a busy machine starves it, and that would measure the machine.
    // cpuSeconds: the process's processor time while the scan ran (the scanning thread, the
    // pool threads it borrowed, the index writer), which a busy machine leaves alone where
    // it stretches the real time (the disk above all).
    std::unique_ptr<KSharedFolderMe> scan(const Tree &tree, double *cpuSeconds = nullptr) const
    {
        QDomDocument doc;
        doc.setContent(QStringLiteral("<sharedfolder><name>Music</name><source>%1</source><forallgroups>1"
                                      "</forallgroups><access>3</access></sharedfolder>")
                           .arg(QString(tree.source() + QStringLiteral("-absent")).toHtmlEscaped()));
        auto folder = std::make_unique<KSharedFolderMe>(doc.documentElement());
        bool done = false;
        QObject::connect(folder.get(), &KSharedFolderMe::readFinished, [&done] { done = true; });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double cpuStart = processCpuSeconds();
        std::thread worker(
            [&folder, &tree] { folder->readSource(folder.get(), tree.source(), folder->indexFolder()); });
        worker.join();
        if (cpuSeconds)
            *cpuSeconds = processCpuSeconds() - cpuStart;
        return folder;
    }
    QString dbs() const { return KSharedFolderMe::definitionsPath() + QStringLiteral("/dbs"); }

    QTemporaryDir data;
    std::unique_ptr<TestMainServices> services;
    std::unique_ptr<UsersFixture> users;
};

long residentBytes()
{
    long pages = 0;
    long resident = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

// Directories still to list, shared by the walk's threads; a thread that finds none waits
// while another may still add some.
class WalkQueue
{
public:
    explicit WalkQueue(std::string root) { mPending.push_back(std::move(root)); }

    bool take(std::string *path)
    {
        std::unique_lock<std::mutex> locker(mLock);
        mMore.wait(locker, [this] { return !mPending.empty() || mBusy == 0; });
        if (mPending.empty())
            return false;
        *path = std::move(mPending.front());
        mPending.pop_front();
        ++mBusy;
        return true;
    }
    void done(std::vector<std::string> &found, long files)
    {
        std::lock_guard<std::mutex> locker(mLock);
        for (std::string &path : found)
            mPending.push_back(std::move(path));
        --mBusy;
        mFiles += files;
        mMore.notify_all();
    }
    long files() const { return mFiles; }

private:
    std::mutex mLock;
    std::condition_variable mMore;
    std::deque<std::string> mPending;
    int mBusy = 0;
    long mFiles = 0;
};

void walkThread(WalkQueue *queue)
{
    std::string path;
    std::vector<std::string> found;
    while (queue->take(&path)) {
        long files = 0;
        if (DIR *dir = opendir(path.c_str())) {
            while (const dirent *entry = readdir(dir)) {
                if (entry->d_name[0] == '.' && (!entry->d_name[1] || (entry->d_name[1] == '.' && !entry->d_name[2])))
                    continue;
                struct stat info;
                if (fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                if (S_ISDIR(info.st_mode))
                    found.push_back(path + '/' + entry->d_name);
                else if (S_ISREG(info.st_mode))
                    ++files;
            }
            closedir(dir);
        }
        queue->done(found, files);
        found.clear();
    }
}

// The bare walk of a tree on the scan's threads, in seconds (and processor seconds of all
// of them); false when it did not see every file.
bool bareWalk(const Tree &tree, double *seconds, double *cpuSeconds = nullptr)
{
    WalkQueue queue(QFile::encodeName(tree.source()).toStdString());
    const double cpuStart = processCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> helpers;
    for (int i = 1; i < kScanThreads; ++i) {
        helpers.emplace_back([&queue] {
            // As low as the share pool's threads run.
            setpriority(PRIO_PROCESS, id_t(gettid()), 19);
            walkThread(&queue);
        });
    }
    walkThread(&queue);
    for (std::thread &helper : helpers)
        helper.join();
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (cpuSeconds)
        *cpuSeconds = processCpuSeconds() - cpuStart;
    return queue.files() == tree.files();
}

void BM_BareWalk(benchmark::State &state)
{
    const Tree &t = tree(int(state.range(0)));
    double seconds = 0;
    for (auto _ : state) {
        if (!bareWalk(t, &seconds))
            state.SkipWithError("the walk did not see every file");
    }
    state.SetItemsProcessed(state.iterations() * t.files());
}

void firstScan(benchmark::State &state, bool withIndex)
{
    const Tree &t = tree(int(state.range(0)));
    Mine mine;
    if (withIndex)
        mine.scan(t);
    long held = 0;
    double walked = 0;
    double scanned = 0;
    double busy = 0;
    double walkBusy = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!withIndex)
            QDir(mine.dbs()).removeRecursively();
        double walk = 0;
        double walkCpu = 0;
        if (!bareWalk(t, &walk, &walkCpu))
            state.SkipWithError("the walk did not see every file");
        walked += walk;
        walkBusy += walkCpu;
        state.ResumeTiming();
        const long before = residentBytes();
        const auto start = std::chrono::steady_clock::now();
        double cpu = 0;
        std::unique_ptr<KSharedFolderMe> folder = mine.scan(t, &cpu);
        scanned += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        busy += cpu;
        state.PauseTiming();
        held = qMax(held, residentBytes() - before);
        if (folder->fileCount() != t.files())
            state.SkipWithError("the scan did not see every file");
        folder.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * t.files());
    const double runs = double(qMax<benchmark::IterationCount>(state.iterations(), 1));
    gScans[{t.files(), withIndex}] = {scanned / runs, walked / runs, busy / runs / t.files(),
                                      walkBusy / runs / t.files(), double(held) / t.files()};
    state.counters["bytes_per_file"] = double(held) / t.files();
    state.counters["walk_ratio"] = scanned > 0 ? walked / scanned : 0;
    state.counters["us_per_file"] = 1e6 * scanned / (double(state.iterations()) * t.files());
    state.counters["cpu_us_per_file"] = 1e6 * busy / (double(state.iterations()) * t.files());
    state.counters["walk_cpu_us_per_file"] = 1e6 * walkBusy / (double(state.iterations()) * t.files());
    state.counters["cpu_ratio"] = busy > 0 ? walkBusy / busy : 0;
}

void BM_FirstScanWithoutIndex(benchmark::State &state)
{
    firstScan(state, false);
}
void BM_FirstScanWithIndex(benchmark::State &state)
{
    firstScan(state, true);
}

BENCHMARK(BM_BareWalk)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
// Two lines of the closing table: the walk's time over the scan's, with its goal when it
// has one, and the processor time a file of each.
void scanLine(const char *what, int files, bool withIndex, double goal)
{
    const auto it = gScans.find({files, withIndex});
    if (it == gScans.end() || it->second.scan <= 0) {
        std::printf("%-50s %14s %14s %8s %8s %s\n", what, "-", "-", "-", goal > 0 ? ">= 0.7" : "",
                    goal > 0 ? "not measured" : "");
        return;
    }
    const ScanFigures &f = it->second;
    const double ratio = f.walk / f.scan;
    std::printf("%-50s %14.4g %14.4g %8.2f %8s %s\n", what, f.scan, f.walk, ratio, goal > 0 ? ">= 0.7" : "",
                goal <= 0 ? "" : (ratio >= goal ? "met" : "NOT MET"));
    std::printf("%-50s %14.3g %14.3g %8.2f\n", "  processor time a file (us), all threads", 1e6 * f.scanCpuPerFile,
                1e6 * f.walkCpuPerFile, f.scanCpuPerFile > 0 ? f.walkCpuPerFile / f.scanCpuPerFile : 0.0);
}

// Resident bytes a file of one first scan in a process that has done nothing else
// (--fresh-scan): in the benchmark's own process the earlier scans and the toolkit
// plugins they loaded would hide part of what a user's first scan costs.
int freshScan(int files)
{
    const Tree &t = tree(files);
    Mine mine;
    const long before = residentBytes();
    std::unique_ptr<KSharedFolderMe> folder = mine.scan(t);
    const long after = residentBytes();
    if (folder->fileCount() != t.files())
        return 1;
    std::printf("%.1f\n", double(after - before) / t.files());
    return 0;
}

double freshBytesPerFile(int files)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--fresh-scan"), QString::number(files)});
    if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return 0;
    return child.readAllStandardOutput().trimmed().toDouble();
}

BENCHMARK(BM_FirstScanWithoutIndex)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_FirstScanWithIndex)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Orvendal"));
    QCoreApplication::setApplicationName(QStringLiteral("TessaLoom"));
    QStandardPaths::setTestModeEnabled(true);
    if (argc == 3 && qstrcmp(argv[1], "--fresh-scan") == 0)
        return freshScan(QByteArray(argv[2]).toInt());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n%-50s %14s %14s %8s %8s\n", "figure (s: scan, then a walk on as many threads)", "measured",
                "reference", "walk/scan", "goal");
    scanLine("first scan, no index, 100,000 files / bare walk", 100000, false, 0.7);
    scanLine("first scan, no index, 10,000 files / bare walk", 10000, false, 0.7);
    scanLine("  rescan with an index, 100,000 files", 100000, true, 0);
    scanLine("  rescan with an index, 10,000 files", 10000, true, 0);
    const double bytes = freshBytesPerFile(100000);
    std::printf("%-50s %14s %14s %8s %8s %s\n", "resident bytes a file, first scan, fresh process",
                bytes > 0 ? QByteArray::number(bytes, 'f', 0).constData() : "-", "-", "-", "<= 250",
                bytes <= 0 ? "not measured" : (bytes <= 250 ? "met" : "NOT MET"));
    const auto first = gScans.find({100000, false});
    if (first != gScans.end())
        std::printf("%-50s %14.0f\n", "  the same after earlier scans in one process", first->second.bytesPerFile);
    benchmark::Shutdown();
    return 0;
}
