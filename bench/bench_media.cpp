// The media server over loopback: a folder of 2,048 files of 1 MiB zipped on the fly
// (downloaddirectory) and one file of 2 GiB (downloadobject), both read by curl into
// /dev/null, the server answering on this thread and sending on its own, as in the
// program. Beside them, in the same run and in turn (one fetch of each per round, the
// order turned every round, medians of five rounds): for the file, Python's static server ("python3 -m http.server") and a plain
// sendfile server sending it in the pieces the media server sends; for the folder, Python's
// zipfile writing the same files stored, as one stream to the socket, read through one
// buffer of the media server's size that it reuses.
// Goals: the file at least as fast as the static server, the folder at least as fast as
// the streamed zipfile, the folder at least 0.8 times the file's rate and at least
// 250 MB/s, this process's peak resident memory growing less than 32 MiB while it sends.
#include "media/kmediasender.h"
#include "media/kmediaserver.h"
#include "shares/ksharedfolderme.h"
#include "shares/kshareditem.h"
#include "shares/kusershare.h"
#include "testmainservices.h"
#include "users/kuserme.h"
#include "usersfixture.h"

#include "bench_support.h"
#include "peakmemory.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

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
        return curl(QStringLiteral("http://127.0.0.1:%1%2").arg(listener.serverPort()).arg(path),
                    media->cookieName() + u'=' + media->accessToken());
    }

    static qint64 curl(const QString &url, const QString &cookie = QString())
    {
        QProcess curl;
        QStringList arguments{QStringLiteral("-q"),        QStringLiteral("-s"),
                              QStringLiteral("--noproxy"), QStringLiteral("*"),
                              QStringLiteral("-o"),        QStringLiteral("/dev/null"),
                              QStringLiteral("-w"),        QStringLiteral("%{size_download}")};
        if (!cookie.isEmpty())
            arguments << QStringLiteral("-b") << cookie;
        // This thread sleeps in its event loop until curl ends: its CPU time is what serving
        // cost the window thread.
        QEventLoop loop;
        QObject::connect(&curl, &QProcess::finished, &loop, &QEventLoop::quit);
        curl.start(QStringLiteral("curl"), arguments << url);
        if (!curl.waitForStarted(10000))
            return -1;
        if (curl.state() != QProcess::NotRunning)
            loop.exec();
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

// Fetches of each side, one per round, alternated.
constexpr int kRounds = 5;
// The media server's pieces of a file handed to sendfile (kmediasender.cpp).
constexpr qint64 kSendfilePiece = 4 * 1024 * 1024;

// Median bytes per second of each, and this process's peak growth while it sent, for the
// table printed at the end.
double gFolderRate = 0;
double gFileRate = 0;
double gStaticRate = 0;
double gSendfileRate = 0;
double gZipfileRate = 0;
double gPeakGrowthMiB = -1;

Server &server()
{
    static Server s;
    return s;
}

// A Python program listening on loopback, started with these arguments; it prints its
// port first. Stopped with the object.
struct PythonServer
{
    explicit PythonServer(const QStringList &arguments)
    {
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("python3"), QStringList{QStringLiteral("-u")} + arguments);
        if (!process.waitForStarted(10000))
            return;
        static const QRegularExpression number(QStringLiteral("port (\\d+)"));
        QByteArray said;
        QElapsedTimer waited;
        waited.start();
        while (port == 0 && waited.elapsed() < 10000 && process.state() == QProcess::Running) {
            process.waitForReadyRead(100);
            said += process.readAll();
            const QRegularExpressionMatch match = number.match(QString::fromLatin1(said));
            if (match.hasMatch())
                port = match.captured(1).toUShort();
        }
        // What it says later (a line per request) is read and dropped, so a full pipe
        // never holds it up.
        QObject::connect(&process, &QProcess::readyRead, &process, [this] { process.readAll(); });
    }
    ~PythonServer()
    {
        process.kill();
        process.waitForFinished(5000);
    }
    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path); }
    QProcess process;
    quint16 port = 0;
};

// One side of a comparison: how it is fetched, and the rate of each round.
struct Side
{
    std::function<qint64()> fetch;
    double *median;
    QList<double> rates;
};

// The sides fetched in turn, once each per round, the first turned every round; false
// (and the state told) when one did not send it whole.
bool alternate(benchmark::State &state, std::vector<Side> &sides)
{
    int round = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < sides.size(); ++i) {
            Side &side = sides[(i + std::size_t(round)) % sides.size()];
            QElapsedTimer timer;
            timer.start();
            const qint64 read = side.fetch();
            const double seconds = double(qMax<qint64>(timer.nsecsElapsed(), 1)) / 1e9;
            if (read < kTotal) {
                state.SkipWithError("curl did not read it whole");
                return false;
            }
            side.rates << double(read) / seconds;
        }
        ++round;
    }
    for (Side &side : sides)
        *side.median = BenchSupport::median(side.rates);
    return true;
}

// The peak growth of this process over both comparisons (the references are other
// processes).
void notePeak(long before)
{
    gPeakGrowthMiB = qMax(gPeakGrowthMiB, double(PeakMemory::bytes() - before) / (1024 * 1024));
}

// The reference servers' common loop: a listener on a free loopback port, told on the
// first line, then each caller in turn once its request head has arrived.
const QString kAcceptEachCaller = QStringLiteral("listener = socket.socket()\n"
                                                 "listener.bind(('127.0.0.1', 0))\n"
                                                 "listener.listen(8)\n"
                                                 "print('port', listener.getsockname()[1])\n"
                                                 "while True:\n"
                                                 "    caller, _ = listener.accept()\n"
                                                 "    head = b''\n"
                                                 "    while b'\\r\\n\\r\\n' not in head:\n"
                                                 "        more = caller.recv(4096)\n"
                                                 "        if not more:\n"
                                                 "            break\n"
                                                 "        head += more\n");

// One file of 2 GiB from the media server, Python's static server and a plain sendfile
// server.
void BM_FileBesideStaticServers(benchmark::State &state)
{
    Server &s = server();
    PythonServer python({QStringLiteral("-m"), QStringLiteral("http.server"), QStringLiteral("--bind"),
                         QStringLiteral("127.0.0.1"), QStringLiteral("--directory"),
                         s.tree.filePath(QStringLiteral("Big")), QStringLiteral("0")});
    static const QString sendfileScript =
        QStringLiteral("import os, socket, sys\n"
                       "path, piece = sys.argv[1], int(sys.argv[2])\n")
        + kAcceptEachCaller
        + QStringLiteral(
            "    with open(path, 'rb') as source:\n"
            "        size = os.fstat(source.fileno()).st_size\n"
            "        caller.sendall(b'HTTP/1.1 200 OK\\r\\nContent-Type: application/octet-stream\\r\\n'\n"
            "                       b'Connection: close\\r\\nContent-Length: %d\\r\\n\\r\\n' % size)\n"
            "        sent = 0\n"
            "        while sent < size:\n"
            "            done = os.sendfile(caller.fileno(), source.fileno(), sent, min(piece, size - sent))\n"
            "            if done <= 0:\n"
            "                break\n"
            "            sent += done\n"
            "    caller.close()\n");
    PythonServer sendfile({QStringLiteral("-c"), sendfileScript, s.tree.filePath(QStringLiteral("Big/big.bin")),
                           QString::number(kSendfilePiece)});
    if (!s.ok || python.port == 0 || sendfile.port == 0) {
        state.SkipWithError("the file or a reference could not be made");
        return;
    }
    PeakMemory::reset();
    const long before = PeakMemory::bytes();
    std::vector<Side> sides{
        {[&s] { return s.fetch(QStringLiteral("/downloadobject/%1").arg(s.bigId)); }, &gFileRate, {}},
        {[&python] { return Server::curl(python.url(QStringLiteral("/big.bin"))); }, &gStaticRate, {}},
        {[&sendfile] { return Server::curl(sendfile.url(QStringLiteral("/big.bin"))); }, &gSendfileRate, {}},
    };
    if (!alternate(state, sides))
        return;
    notePeak(before);
    state.SetBytesProcessed(state.iterations() * kTotal * qint64(sides.size()));
    state.counters["file_MBps"] = gFileRate / 1e6;
    state.counters["static_MBps"] = gStaticRate / 1e6;
    state.counters["sendfile_MBps"] = gSendfileRate / 1e6;
}

// The folder as one ZIP file (2 GiB of data, every file's headers and CRC-32 besides)
// from the media server, beside Python's zipfile streaming the same files stored, read
// through one reused buffer of the media server's size.
void BM_FolderBesideStreamedZip(benchmark::State &state)
{
    Server &s = server();
    static const QString script =
        QStringLiteral("import os, socket, sys, zipfile\n"
                       "root, size = sys.argv[1], int(sys.argv[2])\n"
                       "names = sorted(os.listdir(root))\n"
                       "buffer = bytearray(size)\n"
                       "view = memoryview(buffer)\n")
        + kAcceptEachCaller
        + QStringLiteral(
            "    out = caller.makefile('wb')\n"
            "    out.write(b'HTTP/1.0 200 OK\\r\\nContent-Type: application/zip\\r\\n\\r\\n')\n"
            "    with zipfile.ZipFile(out, 'w', zipfile.ZIP_STORED) as archive:\n"
            "        for name in names:\n"
            "            path = os.path.join(root, name)\n"
            "            entry = zipfile.ZipInfo.from_file(path, name)\n"
            "            with open(path, 'rb', buffering=0) as source, archive.open(entry, 'w') as target:\n"
            "                while True:\n"
            "                    got = source.readinto(buffer)\n"
            "                    if not got:\n"
            "                        break\n"
            "                    target.write(view[:got])\n"
            "    out.close()\n"
            "    caller.close()\n");
    PythonServer python({QStringLiteral("-c"), script, s.tree.filePath(QStringLiteral("Folder")),
                         QString::number(KMediaSender::BufferSize)});
    if (!s.ok || python.port == 0) {
        state.SkipWithError("the folder or the reference could not be made");
        return;
    }
    PeakMemory::reset();
    const long before = PeakMemory::bytes();
    std::vector<Side> sides{
        {[&s] { return s.fetch(QStringLiteral("/downloaddirectory/Alice/Folder.zip")); }, &gFolderRate, {}},
        {[&python] { return Server::curl(python.url(QStringLiteral("/Folder.zip"))); }, &gZipfileRate, {}},
    };
    if (!alternate(state, sides))
        return;
    notePeak(before);
    state.SetBytesProcessed(state.iterations() * kTotal * qint64(sides.size()));
    state.counters["folder_MBps"] = gFolderRate / 1e6;
    state.counters["zipfile_MBps"] = gZipfileRate / 1e6;
}

BENCHMARK(BM_FileBesideStaticServers)->Unit(benchmark::kMillisecond)->Iterations(kRounds)->UseRealTime();
BENCHMARK(BM_FolderBesideStreamedZip)->Unit(benchmark::kMillisecond)->Iterations(kRounds)->UseRealTime();

// A line of the closing table; a goal of 0 shows the figures alone.
void line(const char *what, double measured, double reference, const char *goal, double bound)
{
    if (measured <= 0 || reference <= 0) {
        std::printf("%-50s %14s %14s %8s %8s %s\n", what, "-", "-", "-", goal, bound > 0 ? "not measured" : "");
        return;
    }
    const double ratio = measured / reference;
    std::printf("%-50s %14.4g %14.4g %8.2f %8s %s\n", what, measured, reference, ratio, goal,
                bound <= 0 ? "" : (ratio >= bound ? "met" : "NOT MET"));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    server();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n%-50s %14s %14s %8s %8s\n", "figure (MB/s, medians of 5 alternated rounds)", "measured", "reference",
                "ratio", "goal");
    line("2 GiB file / python3 -m http.server", gFileRate / 1e6, gStaticRate / 1e6, ">= 1.0", 1.0);
    line("  the same / plain sendfile server, 4 MiB pieces", gFileRate / 1e6, gSendfileRate / 1e6, "", 0);
    line("folder as ZIP / streamed zipfile, 256 KiB buffer", gFolderRate / 1e6, gZipfileRate / 1e6, ">= 1.0", 1.0);
    line("  the same / the 2 GiB file", gFolderRate / 1e6, gFileRate / 1e6, ">= 0.8", 0.8);
    line("  the same / 250 MB/s", gFolderRate / 1e6, 250, ">= 1.0", 1.0);
    if (gPeakGrowthMiB < 0)
        std::printf("%-50s %14s %14s %8s %8s %s\n", "peak resident growth while sending (MiB)", "-", "-", "", "< 32",
                    "not measured");
    else
        std::printf("%-50s %14.4g %14s %8s %8s %s\n", "peak resident growth while sending (MiB)", gPeakGrowthMiB, "",
                    "", "< 32", gPeakGrowthMiB < 32 ? "met" : "NOT MET");
    return 0;
}
