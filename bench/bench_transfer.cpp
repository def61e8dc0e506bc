// A file moves between two transfer managers in two processes over loopback, with real
// frames and cipher: this process downloads, a child of it serves. Each round takes the
// frame cipher's own MB/s and then the transfer, so both see the same load; prints the
// medians, the ratio, whether every copy is byte-exact, and the peak resident memory of
// each side.
//
//   bench_transfer [MiB [rounds]]  downloads a file of that size (256, 3 rounds by default)
//   bench_transfer serve FILE      the serving side (started by the first)
#include "network/knetwork.h"
#include "network/wire/kblowfish.h"
#include "shares/ksharedfile.h"
#include "shares/ksharedfolderme.h"
#include "shares/kusershare.h"
#include "testmainservices.h"
#include "twopeers.h"
#include "transfers/knetworktraffic.h"
#include "transfers/ktrafficdownloadfile.h"
#include "transfers/ktrafficdownloadsource.h"
#include "transfers/ktrafficuploadabstract.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// What the logic asks of the application object: the data folder and the network, as
// the tests give them.
using Services = TestMainServices;

QDomElement element(QDomDocument &doc, const QString &xml)
{
    doc.setContent(xml);
    return doc.documentElement();
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Times a thread of this process went to sleep waiting (for data, a lock, a wake-up).
long waits()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw;
}

long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The frame cipher alone over 64 KiB buffers, for about a second.
double cipherMBps()
{
    KBlowFish fish;
    fish.setKey(QStringLiteral("bench-key"));
    QByteArray data(65536, 'x');
    QElapsedTimer watch;
    watch.start();
    qint64 bytes = 0;
    while (watch.elapsed() < 1000) {
        fish.encrypt(data);
        bytes += data.size();
    }
    return double(bytes) / 1048576.0 / (double(watch.nsecsElapsed()) / 1e9);
}

int serve(const QString &path)
{
    Services app;
    QTemporaryDir data;
    app.dataDir = data.path();
    auto network = TwoPeers::signInAlice();
    app.net = network.get();
    QDomDocument folderXml;
    auto *folder = new KSharedFolderMe(
        element(folderXml,
                QStringLiteral("<sharedfolder><name>Bench</name><source>%1</source><access>3</access>"
                               "<forallgroups>1</forallgroups></sharedfolder>")
                    .arg(QFileInfo(path).absolutePath())));
    network->users()->me()->share()->addChild(folder);
    const QFileInfo info(path);
    folder->addChild(new KSharedFile(info.fileName(), info.size(), info.lastModified().toUTC(), info.lastModified()));

    // The peer path of a listening port: the caller's greeting names the contact.
    const auto handOver = TwoPeers::listenAndTell(network.get());
    if (!handOver)
        return 1;
    // Done when the upload is complete or the downloader has gone.
    QObject::connect(network->traffic(), &KNetworkTraffic::trafficItemModified, qApp, [](KTrafficItem *item) {
        if (item->isCompleted())
            QCoreApplication::quit();
    });
    auto *bob = qobject_cast<KUserAccepted *>(network->users()->userById(TwoPeers::BobId));
    QObject::connect(bob, &KUserAccepted::disconnected, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    std::printf("rss %ld\n", peakKiB());
    std::printf("cpu %.3f\n", cpuSeconds());
    std::printf("waits %ld\n", waits());
    std::fflush(stdout);
    return 0;
}

bool sameFiles(const QString &a, const QString &b)
{
    QFile x(a);
    QFile y(b);
    if (!x.open(QIODevice::ReadOnly) || !y.open(QIODevice::ReadOnly) || x.size() != y.size())
        return false;
    while (!x.atEnd()) {
        if (x.read(1 << 20) != y.read(1 << 20))
            return false;
    }
    return true;
}

struct Round
{
    double cipher = 0; // MB/s
    double mbps = 0;
    double seconds = 0;
    double cpu = 0;
    double childCpu = -1;
    long waits = 0;
    long childWaits = -1;
    long childKiB = -1;
    bool completed = false;
    bool exact = false;
};

// One download of the file from a fresh serving process into a folder of its own.
bool transferOnce(const QString &source, const QString &target, qint64 mib, Round *round)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("serve"), source});
    const quint16 port = TwoPeers::readPort(child, 30000);
    if (port == 0)
        return false;

    Services app;
    QTemporaryDir data;
    app.dataDir = data.path();
    QSettings().setValue(QStringLiteral("2/Traffic/TrafficDownloadPath"), target);
    auto network = TwoPeers::signInBob(port);
    app.net = network.get();
    if (!TwoPeers::connectToAlice(network.get(), 10000))
        return false;

    const QString remote = QStringLiteral("\\\\Alice\\Bench\\big.bin");
    QElapsedTimer watch;
    watch.start();
    const double cpuBefore = cpuSeconds();
    const long waitsBefore = waits();
    network->traffic()->downloadFromLink(remote);
    KTrafficDownloadSource *s = network->traffic()->findDownloadSource(remote);
    if (!s)
        return false;
    KTrafficDownloadFile *file = s->file();
    QTimer::singleShot(0, network->traffic(), &KNetworkTraffic::startNextQueuedItem);
    // Waits in the event loop as the client does: a loop that spins on processEvents()
    // would poll the system between every two events and count that as the download's.
    QEventLoop loop;
    QObject::connect(file, &KTrafficItem::stateChanged, &loop, [&] {
        if (file->isCompleted() || file->isAborted())
            loop.quit();
    });
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    loop.exec();
    round->seconds = double(watch.nsecsElapsed()) / 1e9;
    round->cpu = cpuSeconds() - cpuBefore;
    round->waits = waits() - waitsBefore;
    round->completed = file->isCompleted();
    const QString local = file->localPath();
    // The serving side hears the end, reports its memory and ends.
    QElapsedTimer drain;
    drain.start();
    while (child.state() != QProcess::NotRunning && drain.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        child.waitForFinished(10);
    }
    const QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("rss "))
            round->childKiB = line.mid(4).toLong();
        if (line.startsWith("cpu "))
            round->childCpu = line.mid(4).toDouble();
        if (line.startsWith("waits "))
            round->childWaits = line.mid(6).toLong();
    }
    round->exact = round->completed && sameFiles(source, local);
    round->mbps = round->completed ? double(mib) / round->seconds : 0;
    network.reset();
    QFile::remove(local);
    return true;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

int download(qint64 mib, int rounds)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("shared/big.bin"));
    QDir().mkpath(dir.filePath(QStringLiteral("shared")));
    {
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        QByteArray chunk(1 << 20, Qt::Uninitialized);
        QRandomGenerator gen(7);
        for (qint64 i = 0; i < mib; ++i) {
            gen.fillRange(reinterpret_cast<quint32 *>(chunk.data()), chunk.size() / 4);
            file.write(chunk);
        }
        // On the disk before the first round: the file's own write-back would otherwise
        // run during the transfer and weigh on larger files more.
        file.flush();
        ::fdatasync(file.handle());
    }

    QList<Round> done;
    bool exact = true;
    for (int r = 0; r < rounds; ++r) {
        Round round;
        // The reference in turn with the transfer, in this same binary.
        round.cipher = cipherMBps();
        if (!transferOnce(source, dir.filePath(QStringLiteral("dl%1").arg(r)), mib, &round))
            return 1;
        exact = exact && round.exact;
        std::printf("round %d          transfer %.1f MB/s (%.2f s, %s), KBlowFish alone %.1f MB/s, ratio %.2f; "
                    "busy downloader %.0f%%, uploader %.0f%%; waits downloader %ld, uploader %ld\n",
                    r + 1, round.mbps, round.seconds,
                    round.exact ? "byte-exact" : (round.completed ? "DIFFERS" : "NOT COMPLETED"), round.cipher,
                    round.mbps / round.cipher, 100 * round.cpu / round.seconds, 100 * round.childCpu / round.seconds,
                    round.waits, round.childWaits);
        std::fflush(stdout);
        done << round;
    }
    QList<double> mbps, cipher, ratio;
    long childKiB = -1;
    for (const Round &round : std::as_const(done)) {
        mbps << round.mbps;
        cipher << round.cipher;
        ratio << round.mbps / round.cipher;
        childKiB = qMax(childKiB, round.childKiB);
    }
    const double medianRatio = median(ratio);
    std::printf("file             %lld MiB, %d rounds, %s\n", static_cast<long long>(mib), rounds,
                exact ? "every copy byte-exact" : "NOT EXACT");
    std::printf("transfer         %.1f MB/s (median)\n", median(mbps));
    std::printf("KBlowFish alone  %.1f MB/s (median)\n", median(cipher));
    std::printf("ratio            %.2f (median of the rounds; goal >= 0.8: %s)\n", medianRatio,
                medianRatio >= 0.8 ? "met" : "NOT MET");
    std::printf("peak RSS         downloader %ld MiB, uploader %ld MiB\n", peakKiB() / 1024,
                childKiB < 0 ? -1 : childKiB / 1024);
    // One line for bench_tessaloom.
    std::printf("figures %.0f %.0f %ld %ld\n", median(mbps) * 1048576.0, median(cipher) * 1048576.0, peakKiB(),
                childKiB);
    return exact ? 0 : 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Settings of the run's own, never the user's.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QCoreApplication::setOrganizationName(QStringLiteral("TessaLoomBench"));
    QCoreApplication::setApplicationName(QStringLiteral("bench_transfer"));
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args.at(1) == QLatin1String("serve"))
        return serve(args.at(2));
    const qint64 mib = args.size() >= 2 ? qMax(1, args.at(1).toInt()) : 256;
    const int rounds = args.size() >= 3 ? qMax(1, args.at(2).toInt()) : 3;
    return download(mib, rounds);
}
