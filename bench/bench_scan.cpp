// Scanning my folders: a generated tree of 100,000 files in 1,000 directories, read by a
// first scan without an index and with one, beside a bare walk of the same tree (nftw with
// lstat, links not followed), both on one thread at normal priority. Goals: at least half
// the bare walk's files per second, at most 200 bytes of resident memory per indexed file
// (measured on the first scan of a fresh process, before freed memory is reused).
#include "platform/kfilesystemwatcher.h"
#include "shares/ksharedfolderme.h"
#include "testmainservices.h"
#include "usersfixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ftw.h>
#include <memory>
#include <unistd.h>

namespace {

constexpr int kDirectories = 1000;
constexpr int kFilesPerDirectory = 100;
constexpr int kFiles = kDirectories * kFilesPerDirectory;

const QString kMe = QStringLiteral("<me><id>1</id><name>Alice</name></me>");

// Ten top directories of a hundred each, every one holding a hundred small files.
struct Tree
{
    Tree()
    {
        const QByteArray base = QFile::encodeName(dir.path()) + "/Music";
        for (int d = 0; d < kDirectories; ++d) {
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
    QString source() const { return dir.path() + QStringLiteral("/Music"); }
    QTemporaryDir dir;
};

Tree &tree()
{
    static Tree t;
    return t;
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

    // A first scan of the tree, run on this thread: in the program it runs on the pool at
    // idle priority, which a busy machine starves, and that would measure the machine.
    std::unique_ptr<KSharedFolderMe> scan() const
    {
        QDomDocument doc;
        doc.setContent(QStringLiteral("<sharedfolder><name>Music</name><source>%1</source><forallgroups>1"
                                      "</forallgroups><access>3</access></sharedfolder>")
                           .arg(QString(tree().source() + QStringLiteral("-absent")).toHtmlEscaped()));
        auto folder = std::make_unique<KSharedFolderMe>(doc.documentElement());
        bool done = false;
        QObject::connect(folder.get(), &KSharedFolderMe::readFinished, [&done] { done = true; });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        folder->readSource(folder.get(), tree().source(), folder->indexFolder());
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

int gWalked = 0;
int countFile(const char *, const struct stat *, int type, struct FTW *)
{
    if (type == FTW_F)
        ++gWalked;
    return 0;
}

void BM_BareWalk(benchmark::State &state)
{
    const QByteArray root = QFile::encodeName(tree().source());
    for (auto _ : state) {
        gWalked = 0;
        nftw(root.constData(), countFile, 64, FTW_PHYS);
    }
    if (gWalked != kFiles)
        state.SkipWithError("the walk did not see every file");
    state.SetItemsProcessed(state.iterations() * kFiles);
}

void firstScan(benchmark::State &state, bool withIndex)
{
    tree();
    Mine mine;
    if (withIndex)
        mine.scan();
    long held = 0;
    for (auto _ : state) {
        if (!withIndex) {
            state.PauseTiming();
            QDir(mine.dbs()).removeRecursively();
            state.ResumeTiming();
        }
        const long before = residentBytes();
        std::unique_ptr<KSharedFolderMe> folder = mine.scan();
        state.PauseTiming();
        held = qMax(held, residentBytes() - before);
        if (folder->fileCount() != kFiles)
            state.SkipWithError("the scan did not see every file");
        folder.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
    state.counters["bytes_per_file"] = double(held) / kFiles;
}

void BM_FirstScanWithoutIndex(benchmark::State &state)
{
    firstScan(state, false);
}
void BM_FirstScanWithIndex(benchmark::State &state)
{
    firstScan(state, true);
}

BENCHMARK(BM_BareWalk)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FirstScanWithoutIndex)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FirstScanWithIndex)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Orvendal"));
    QCoreApplication::setApplicationName(QStringLiteral("TessaLoom"));
    QStandardPaths::setTestModeEnabled(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
