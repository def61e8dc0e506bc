// The media server over loopback: a folder of 2,048 files of 1 MiB zipped on the fly
// (downloaddirectory) beside one file of 2 GiB (downloadobject), both read by curl into
// /dev/null, the server on this thread as in the program. Goals: the folder at least 0.8
// times the file's rate and at least 250 MB/s, this process's peak resident memory
// growing less than 32 MiB while it sends.
#include "media/kmediaserver.h"
#include "shares/ksharedfolderme.h"
#include "shares/kshareditem.h"
#include "shares/kusershare.h"
#include "testmainservices.h"
#include "users/kuserme.h"
#include "usersfixture.h"

#include "peakmemory.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kFiles = 2048;
constexpr qint64 kFileBytes = 1024 * 1024;
constexpr qint64 kTotal = kFiles * kFileBytes;

const QString kMe = QStringLiteral("<me><id>1</id><name>Alice</name></me>");

bool writeFile(const QString &path, qint64 size, char seed)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(kFileBytes, Qt::Uninitialized);
    for (qint64 i = 0; i < block.size(); ++i)
        block[i] = char((i * 131 + seed) & 0xff);
    for (qint64 done = 0; done < size; done += block.size()) {
        if (file.write(block.constData(), qMin<qint64>(block.size(), size - done)) < 0)
            return false;
    }
    return true;
}

// Me signed in, in memory, sharing "Folder" (2,048 files) and "Big" (one file), both
// available from HTTP; the media server on a loopback listener.
struct Server
{
    Server()
    {
        services = std::make_unique<TestMainServices>();
        services->dataDir = data.path();
        users = std::make_unique<UsersFixture>(kMe, QString());
        services->net = users->network();
        QDir().mkpath(tree.filePath(QStringLiteral("Folder")));
        QDir().mkpath(tree.filePath(QStringLiteral("Big")));
        for (int i = 0; i < kFiles; ++i)
            ok = ok
                && writeFile(tree.filePath(QStringLiteral("Folder/f%1.bin").arg(i, 4, 10, QLatin1Char('0'))),
                             kFileBytes, char(i));
        ok = ok && writeFile(tree.filePath(QStringLiteral("Big/big.bin")), kTotal, 7);
        ok = ok && share(QStringLiteral("Folder")) && share(QStringLiteral("Big"));
        // Both trees read once, so that neither is measured from the disk.
        for (int i = 0; i < kFiles; ++i)
            warm(tree.filePath(QStringLiteral("Folder/f%1.bin").arg(i, 4, 10, QLatin1Char('0'))));
        warm(tree.filePath(QStringLiteral("Big/big.bin")));
        ok = ok && listener.listen(QHostAddress::LocalHost, 0);
        media = new KMediaServer(users->network(), &listener);
        media->setPort(listener.serverPort());
        QObject::connect(&listener, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = listener.nextPendingConnection())
                media->createClient(socket);
        });
        if (KSharedItem *big = KSharedItem::findByPath(QStringLiteral("\\\\Alice\\Big\\big.bin")))
            bigId = big->id();
        ok = ok && bigId > 0;
    }
    ~Server() { delete media; }

    static void warm(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        QByteArray block(kFileBytes, Qt::Uninitialized);
        while (file.read(block.data(), block.size()) > 0) { }
    }

    bool share(const QString &name)
    {
        QDomDocument doc;
        doc.setContent(QStringLiteral("<sharedfolder><name>%1</name><source>%2</source><access>1</access>"
                                      "<forallgroups>1</forallgroups><availablefromhttp>1</availablefromhttp>"
                                      "</sharedfolder>")
                           .arg(name, tree.filePath(name).toHtmlEscaped()));
        auto *folder = new KSharedFolderMe(doc.documentElement());
        bool done = false;
        QObject::connect(folder, &KSharedFolderMe::readFinished, [&done] { done = true; });
        QElapsedTimer waited;
        waited.start();
        while (!done && waited.elapsed() < 600000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!done) {
            delete folder;
            return false;
        }
        users->network()->me()->share()->addChild(folder);
        return true;
    }

    // curl reads the path into /dev/null while this thread serves it; the bytes it read.
    qint64 fetch(const QString &path)
    {
        QProcess curl;
        curl.start(QStringLiteral("curl"),
                   {QStringLiteral("-q"), QStringLiteral("-s"), QStringLiteral("--noproxy"), QStringLiteral("*"),
                    QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-w"),
                    QStringLiteral("%{size_download}"), QStringLiteral("-b"),
                    media->cookieName() + u'=' + media->accessToken(),
                    QStringLiteral("http://127.0.0.1:%1%2").arg(listener.serverPort()).arg(path)});
        if (!curl.waitForStarted(10000))
            return -1;
        while (curl.state() != QProcess::NotRunning)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        return curl.readAllStandardOutput().trimmed().toLongLong();
    }

    QTemporaryDir data;
    QTemporaryDir tree;
    std::unique_ptr<TestMainServices> services;
    std::unique_ptr<UsersFixture> users;
    QTcpServer listener;
    KMediaServer *media = nullptr;
    qint32 bigId = 0;
    bool ok = true;
};

// Bytes per second of each, for the ratio printed at the end.
double gFolderRate = 0;
double gFileRate = 0;

Server &server()
{
    static Server s;
    return s;
}

void run(benchmark::State &state, const QString &path, qint64 least, double *rate)
{
    Server &s = server();
    if (!s.ok) {
        state.SkipWithError("the shared files could not be made");
        return;
    }
    PeakMemory::reset();
    const long before = PeakMemory::bytes();
    qint64 bytes = 0;
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        const qint64 read = s.fetch(path);
        if (read < least) {
            state.SkipWithError("curl did not read it whole");
            return;
        }
        bytes += read;
    }
    state.SetBytesProcessed(bytes);
    *rate = double(bytes) / (double(qMax<qint64>(timer.nsecsElapsed(), 1)) / 1e9);
    state.counters["peak_growth_MiB"] = double(PeakMemory::bytes() - before) / (1024 * 1024);
}

// The folder as one ZIP file: 2 GiB of data, every file's headers and CRC-32 besides.
void BM_DownloadDirectory(benchmark::State &state)
{
    run(state, QStringLiteral("/downloaddirectory/Alice/Folder.zip"), kTotal, &gFolderRate);
}

// The reference: one file of the same size.
void BM_DownloadObject(benchmark::State &state)
{
    run(state, QStringLiteral("/downloadobject/%1").arg(server().bigId), kTotal, &gFileRate);
}

BENCHMARK(BM_DownloadObject)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_DownloadDirectory)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    server();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (gFolderRate > 0 && gFileRate > 0)
        std::printf("folder zipped: %.0f MB/s, one file: %.0f MB/s, ratio %.2f (goals: 250 MB/s, 0.80)\n",
                    gFolderRate / 1e6, gFileRate / 1e6, gFolderRate / gFileRate);
    return 0;
}
