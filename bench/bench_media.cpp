// The media server over loopback: a folder of 2,048 files of 1 MiB zipped on the fly
// (downloaddirectory) beside one file of 2 GiB (downloadobject), both read by curl into
// /dev/null, the server on this thread as in the program (the CPU column is what this
// thread spent meanwhile, sleeping in its event loop). Beside them, in the same run,
// the references: Python's static server ("python3 -m http.server") sending the same
// file, and Python's zipfile writing the same files stored to a socket as one stream.
// Goals: the file at least as fast as the static server, the folder at least as fast as
// the streamed zipfile, the folder at least 0.8 times the file's rate and at least
// 250 MB/s, this process's peak resident memory growing less than 32 MiB while it sends.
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
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QRegularExpression>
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

// Bytes per second of each, for the ratios printed at the end.
double gFolderRate = 0;
double gFileRate = 0;
double gStaticRate = 0;
double gZipfileRate = 0;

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
    }
    ~PythonServer()
    {
        process.kill();
        process.waitForFinished(5000);
    }
    QProcess process;
    quint16 port = 0;
};

void reference(benchmark::State &state, PythonServer &python, const QString &path, qint64 least, double *rate)
{
    if (!server().ok || python.port == 0) {
        state.SkipWithError("the reference could not be started");
        return;
    }
    qint64 bytes = 0;
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        const qint64 read = Server::curl(QStringLiteral("http://127.0.0.1:%1%2").arg(python.port).arg(path));
        if (read < least) {
            state.SkipWithError("curl did not read it whole");
            return;
        }
        bytes += read;
    }
    state.SetBytesProcessed(bytes);
    *rate = double(bytes) / (double(qMax<qint64>(timer.nsecsElapsed(), 1)) / 1e9);
}

// The reference for one file: Python's static server on the same file.
void BM_PythonStaticServer(benchmark::State &state)
{
    PythonServer python({QStringLiteral("-m"), QStringLiteral("http.server"), QStringLiteral("--bind"),
                         QStringLiteral("127.0.0.1"), QStringLiteral("--directory"),
                         server().tree.filePath(QStringLiteral("Big")), QStringLiteral("0")});
    reference(state, python, QStringLiteral("/big.bin"), kTotal, &gStaticRate);
}

// The reference for the folder: Python's zipfile writing the same files, stored, straight
// to the caller's socket after a bare answer head, as one stream; each file copied in
// pieces of 1 MiB (its own write() copies 8 KiB at a time, at about half the rate).
void BM_PythonStreamedZip(benchmark::State &state)
{
    static const QString script =
        QStringLiteral("import os, shutil, socket, sys, zipfile\n"
                       "root = sys.argv[1]\n"
                       "names = sorted(os.listdir(root))\n"
                       "listener = socket.socket()\n"
                       "listener.bind(('127.0.0.1', 0))\n"
                       "listener.listen(1)\n"
                       "print('port', listener.getsockname()[1])\n"
                       "while True:\n"
                       "    caller, _ = listener.accept()\n"
                       "    head = b''\n"
                       "    while b'\\r\\n\\r\\n' not in head:\n"
                       "        more = caller.recv(4096)\n"
                       "        if not more:\n"
                       "            break\n"
                       "        head += more\n"
                       "    out = caller.makefile('wb')\n"
                       "    out.write(b'HTTP/1.0 200 OK\\r\\nContent-Type: application/zip\\r\\n\\r\\n')\n"
                       "    with zipfile.ZipFile(out, 'w', zipfile.ZIP_STORED) as archive:\n"
                       "        for name in names:\n"
                       "            path = os.path.join(root, name)\n"
                       "            entry = zipfile.ZipInfo.from_file(path, name)\n"
                       "            with open(path, 'rb') as source, archive.open(entry, 'w') as target:\n"
                       "                shutil.copyfileobj(source, target, 1024 * 1024)\n"
                       "    out.close()\n"
                       "    caller.close()\n");
    PythonServer python({QStringLiteral("-c"), script, server().tree.filePath(QStringLiteral("Folder"))});
    reference(state, python, QStringLiteral("/Folder.zip"), kTotal, &gZipfileRate);
}

BENCHMARK(BM_DownloadObject)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PythonStaticServer)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_DownloadDirectory)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PythonStreamedZip)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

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
    if (gFileRate > 0 && gStaticRate > 0)
        std::printf("one file: %.0f MB/s, python3 -m http.server: %.0f MB/s, ratio %.2f (goal 1.00): %s\n",
                    gFileRate / 1e6, gStaticRate / 1e6, gFileRate / gStaticRate,
                    gFileRate >= gStaticRate ? "met" : "not met");
    if (gFolderRate > 0 && gZipfileRate > 0)
        std::printf("folder zipped: %.0f MB/s, python3 zipfile streamed: %.0f MB/s, ratio %.2f (goal 1.00): %s\n",
                    gFolderRate / 1e6, gZipfileRate / 1e6, gFolderRate / gZipfileRate,
                    gFolderRate >= gZipfileRate ? "met" : "not met");
    return 0;
}
