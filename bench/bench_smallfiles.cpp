// A contact's folder of many small files between two transfer managers in two processes
// over loopback, with real frames and cipher, each side with its transfers page shown
// offscreen: this process downloads through the downloads dialog ("Start download" on the
// folder), a child of it serves. Beside it, the same tree through tar piped over one
// loopback socket, in the same run. Prints files a second, the window thread's longest
// stall from "Start download" to the last file, and the receiver's memory growth a file.
//
//   bench_smallfiles [files [folders]]   30,000 files of 100 bytes in 300 folders by default
//   bench_smallfiles serve FOLDER        the serving side (started by the first)
#include "bench_contact.h"
#include "network/knetwork.h"
#include "network/wire/kcnxmsgin.h"
#include "network/wire/kcnxvpn.h"
#include "network/wire/ktcpsocket.h"
#include "shares/kshareditem.h"
#include "shares/ksharedfolderme.h"
#include "shares/kusershare.h"
#include "testmainservices.h"
#include "transfers/knetworktraffic.h"
#include "transfers/ktrafficdownloaddirectory.h"
#include "transfers/ktrafficdownloadfile.h"
#include "transfers/ktrafficitem.h"
#include "transfers/ui/wcreatedownloads.h"
#include "transfers/ui/wtraffics.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

namespace {

using BenchContact::person;
using BenchContact::signIn;

constexpr int FileBytes = 100;

QDomElement element(QDomDocument &doc, const QString &xml)
{
    doc.setContent(xml);
    return doc.documentElement();
}

long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

long residentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024);
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

QByteArray contentOf(int n)
{
    QByteArray data = QByteArray::number(n).rightJustified(8, '0') + ' ';
    while (data.size() < FileBytes)
        data.append(char('a' + (n + data.size()) % 26));
    data.chop(1);
    data.append('\n');
    return data;
}

bool makeTree(const QString &root, int files, int folders)
{
    for (int f = 0; f < folders; ++f) {
        if (!QDir().mkpath(QStringLiteral("%1/dir%2").arg(root).arg(f, 3, 10, QLatin1Char('0'))))
            return false;
    }
    for (int n = 0; n < files; ++n) {
        QFile file(QStringLiteral("%1/dir%2/file%3.txt")
                       .arg(root)
                       .arg(n % folders, 3, 10, QLatin1Char('0'))
                       .arg(n / folders, 3, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly) || file.write(contentOf(n)) != FileBytes)
            return false;
    }
    return true;
}

// Every file of one tree in the other, byte for byte; the count compared.
bool sameTree(const QString &a, const QString &b, int files)
{
    int seen = 0;
    QDirIterator it(a, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile x(path);
        QFile y(b + path.mid(a.size()));
        if (!x.open(QIODevice::ReadOnly) || !y.open(QIODevice::ReadOnly) || x.readAll() != y.readAll())
            return false;
        ++seen;
    }
    int there = 0;
    QDirIterator other(b, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (other.hasNext()) {
        other.next();
        ++there;
    }
    return seen == files && there == files;
}

// Serves the folder until the downloader goes.
int serve(const QString &root)
{
    TestMainServices app;
    QTemporaryDir data;
    app.dataDir = data.path();
    auto network = signIn(1, QStringLiteral("Alice"), QStringLiteral("alice-key"),
                          person("accepteduser", 2, QStringLiteral("Bob"), QStringLiteral("bob-key"), 3728));
    app.net = network.get();
    QDomDocument folderXml;
    auto *folder = new KSharedFolderMe(
        element(folderXml,
                QStringLiteral("<sharedfolder><name>Bench</name><source>%1</source><access>3</access>"
                               "<forallgroups>1</forallgroups></sharedfolder>")
                    .arg(root)));
    QElapsedTimer scan;
    scan.start();
    while (folder->isReading() && scan.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    network->users()->me()->share()->addChild(folder);
    // The sender's transfers page, as its user would have it open.
    WTraffics page;
    page.resize(900, 600);
    page.show();

    QTcpServer server;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        while (QTcpSocket *s = server.nextPendingConnection()) {
            auto *cnx = new KCnxVpn(QStringLiteral("alice-key"), new KTcpSocket(s), &server);
            QObject::connect(cnx, &KCnxVpn::readyRead, &server, [&, cnx] {
                if (cnx->parent() != &server || cnx->messagesAvailable() == 0)
                    return;
                std::unique_ptr<KCnxMsgIn> in(cnx->read());
                quint16 code = 0;
                qint32 id = 0;
                *in >> code >> id;
                auto *user = qobject_cast<KUserAccepted *>(network->users()->userById(id));
                if (code != 257 || !user) {
                    cnx->deleteLater();
                    return;
                }
                cnx->disconnect(&server);
                cnx->setParent(nullptr);
                user->setConnection(cnx, in.get());
            });
        }
    });
    if (!server.listen(QHostAddress::LocalHost))
        return 1;
    std::printf("port %d\n", server.serverPort());
    std::fflush(stdout);
    auto *bob = qobject_cast<KUserAccepted *>(network->users()->userById(2));
    QObject::connect(bob, &KUserAccepted::disconnected, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    std::printf("rss %ld\n", peakKiB());
    std::printf("cpu %.3f\n", cpuSeconds());
    std::fflush(stdout);
    return 0;
}

// The window thread's heartbeat: the longest time between two of its ticks, less the
// interval asked for.
class Heartbeat : public QObject
{
public:
    explicit Heartbeat(int intervalMs)
        : mInterval(intervalMs)
    {
        mTimer.setTimerType(Qt::PreciseTimer);
        mTimer.setInterval(intervalMs);
        QObject::connect(&mTimer, &QTimer::timeout, this, [this] {
            const qint64 now = mWatch.nsecsElapsed();
            mLongest = qMax(mLongest, now - mLast);
            mLast = now;
        });
    }
    void start()
    {
        mWatch.start();
        mLast = 0;
        mLongest = 0;
        mTimer.start();
    }
    double longestStallMs() const { return qMax(0.0, double(mLongest) / 1e6 - mInterval); }

private:
    QTimer mTimer;
    QElapsedTimer mWatch;
    qint64 mLast = 0;
    qint64 mLongest = 0;
    int mInterval;
};

struct Figures
{
    double seconds = -1;
    double dialogSeconds = -1;
    double stallMs = -1;
    long growthKiB = -1;
    long peakGrowthKiB = -1;
    long childKiB = -1;
    double cpu = 0;
    double childCpu = -1;
    int completed = 0;
    bool exact = false;
};

bool download(const QString &source, const QString &target, int files, Figures *out)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("serve"), source});
    if (!child.waitForReadyRead(600000))
        return false;
    const QByteArray first = child.readLine().trimmed();
    if (!first.startsWith("port "))
        return false;
    const quint16 port = quint16(first.mid(5).toUInt());

    TestMainServices app;
    QTemporaryDir data;
    app.dataDir = data.path();
    QSettings().setValue(QStringLiteral("2/Traffic/TrafficDownloadPath"), target);
    auto network = signIn(2, QStringLiteral("Bob"), QStringLiteral("bob-key"),
                          person("accepteduser", 1, QStringLiteral("Alice"), QStringLiteral("alice-key"), port));
    app.net = network.get();
    auto *alice = qobject_cast<KUserAccepted *>(network->users()->userById(1));
    alice->connectToUser();
    QElapsedTimer wait;
    wait.start();
    while (!alice->isConnected() && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!alice->isConnected())
        return false;
    // Browsed first, as the user would: the folder is there to choose.
    const QString remote = QStringLiteral("\\\\Alice\\Bench");
    KUserShare::sendListRequest(QStringLiteral("\\\\Alice"), QString(), 0);
    wait.restart();
    while (!KSharedItem::findByPath(remote) && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    KSharedItem *folder = KSharedItem::findByPath(remote);
    if (!folder)
        return false;

    WTraffics page;
    page.resize(900, 600);
    page.show();
    QCoreApplication::processEvents();

    int completed = 0;
    QEventLoop loop;
    QObject::connect(network->traffic(), &KNetworkTraffic::trafficItemModified, &loop, [](KTrafficItem *) {});
    KNetworkTraffic *traffic = network->traffic();
    QObject::connect(traffic, &KNetworkTraffic::trafficItemAdded, &loop, [&](KTrafficItem *item) {
        if (!item->isDownloadFile())
            return;
        QObject::connect(item, &KTrafficItem::stateChanged, &loop, [&, item](KTrafficItem *, qint32 old) {
            if (item->isCompleted() && old != KTrafficItem::Completed && ++completed == files)
                loop.quit();
        });
    });

    const long before = residentKiB();
    const long peakBefore = peakKiB();
    const double cpuBefore = cpuSeconds();
    Heartbeat beat(5);
    beat.start();
    QElapsedTimer watch;
    watch.start();
    QPointer<WCreateDownloads> dialog = WCreateDownloads::createDownloads({folder}, &page);
    QObject::connect(dialog, &QObject::destroyed, &loop,
                     [&] { out->dialogSeconds = double(watch.nsecsElapsed()) / 1e9; });
    QTimer::singleShot(1800000, &loop, &QEventLoop::quit);
    loop.exec();
    out->seconds = double(watch.nsecsElapsed()) / 1e9;
    out->stallMs = beat.longestStallMs();
    out->cpu = cpuSeconds() - cpuBefore;
    out->growthKiB = residentKiB() - before;
    out->peakGrowthKiB = peakKiB() - peakBefore;
    out->completed = completed;
    // The dialog closes on its own shortly after; not waited for.
    delete dialog;

    network.reset();
    QElapsedTimer drain;
    drain.start();
    while (child.state() != QProcess::NotRunning && drain.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        child.waitForFinished(10);
    }
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished();
    }
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        if (line.startsWith("rss "))
            out->childKiB = line.mid(4).toLong();
        if (line.startsWith("cpu "))
            out->childCpu = line.mid(4).toDouble();
    }
    out->exact = completed == files && sameTree(source, target + QStringLiteral("/Bench"), files);
    return true;
}

// tar -c of the tree into one loopback socket, tar -x out of it; the seconds, or -1.
double tarOverSocket(const QString &source, const QString &target)
{
    QDir().mkpath(target);
    const QString script = QStringLiteral("import socket,subprocess,sys,threading\n"
                                          "src,dst=sys.argv[1],sys.argv[2]\n"
                                          "l=socket.socket();l.bind(('127.0.0.1',0));l.listen(1)\n"
                                          "port=l.getsockname()[1]\n"
                                          "def send():\n"
                                          "  s=socket.create_connection(('127.0.0.1',port))\n"
                                          "  p=subprocess.Popen(['tar','-C',src,'-cf','-','.'],stdout=s.fileno())\n"
                                          "  p.wait();s.close()\n"
                                          "t=threading.Thread(target=send);t.start()\n"
                                          "c,_=l.accept()\n"
                                          "p=subprocess.Popen(['tar','-C',dst,'-xf','-'],stdin=c.fileno())\n"
                                          "p.wait();c.close();t.join()\n");
    QElapsedTimer watch;
    watch.start();
    const int code = QProcess::execute(QStringLiteral("python3"), {QStringLiteral("-c"), script, source, target});
    return code == 0 ? double(watch.nsecsElapsed()) / 1e9 : -1;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Settings of the run's own, never the user's.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QCoreApplication::setOrganizationName(QStringLiteral("TessaLoomBench"));
    QCoreApplication::setApplicationName(QStringLiteral("bench_smallfiles"));
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args.at(1) == QLatin1String("serve"))
        return serve(args.at(2));
    const int files = args.size() >= 2 ? qMax(1, args.at(1).toInt()) : 30000;
    const int folders = args.size() >= 3 ? qBound(1, args.at(2).toInt(), files) : qMax(1, files / 100);

    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("Bench"));
    if (!makeTree(source, files, folders)) {
        std::printf("smallfiles: the tree could not be made\n");
        return 1;
    }
    const double tar = tarOverSocket(source, dir.filePath(QStringLiteral("tar")));
    Figures f;
    if (!download(source, dir.filePath(QStringLiteral("dl")), files, &f)) {
        std::printf("smallfiles: the two sides did not meet\n");
        return 1;
    }
    const double rate = f.completed / qMax(1e-9, f.seconds);
    const double perFile = double(f.growthKiB) * 1024.0 / files;
    std::printf("smallfiles       %d files of %d bytes in %d folders, %s (%d completed)\n", files, FileBytes, folders,
                f.exact ? "every file byte-exact" : "NOT EXACT", f.completed);
    std::printf("transfer         %.2f s, %.0f files/s (goal >= 1000: %s); downloads dialog %.2f s\n", f.seconds, rate,
                rate >= 1000 ? "met" : "NOT MET", f.dialogSeconds);
    std::printf("tar over socket  %.2f s, %.0f files/s; ratio %.1f\n", tar, tar > 0 ? files / tar : 0,
                tar > 0 ? f.seconds / tar : 0);
    std::printf("window stall     longest %.1f ms (goal < 100: %s)\n", f.stallMs, f.stallMs < 100 ? "met" : "NOT MET");
    std::printf("receiver memory  grew %ld KiB, %.0f bytes a file (goal < 4096: %s); peak grew %ld KiB\n", f.growthKiB,
                perFile, perFile < 4096 ? "met" : "NOT MET", f.peakGrowthKiB);
    std::printf("cpu              downloader %.2f s, uploader %.2f s (its peak RSS %ld MiB)\n", f.cpu, f.childCpu,
                f.childKiB / 1024);
    return f.exact ? 0 : 2;
}
