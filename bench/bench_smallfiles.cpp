// A contact's folder of many small files between two transfer managers in two processes
// over loopback, with real frames and cipher, each side with its transfers page shown
// offscreen: this process downloads through the downloads dialog ("Start download" on the
// folder), a child of it serves. Beside it, the same tree through tar piped over one
// loopback socket, in the same run. Prints files a second, the window thread's longest
// stall from "Start download" to the last file, and the receiver's memory growth a file.
//
//   bench_smallfiles [files [folders]]   30,000 files of 100 bytes in 300 folders by default
//   bench_smallfiles serve FOLDER        the serving side (started by the first)
#include "network/knetwork.h"
#include "shares/kshareditem.h"
#include "testmainservices.h"
#include "twopeers.h"
#include "transfers/knetworktraffic.h"
#include "transfers/ktrafficdownloaddirectory.h"
#include "transfers/ktrafficdownloadfile.h"
#include "transfers/ktrafficitem.h"
#include "transfers/ui/wcreatedownloads.h"
#include "transfers/ui/wtraffics.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

namespace {

// Length of every generated file. contentOf pads to it and makeTree checks each write against it,
// so it must leave room for the nine-byte number prefix.
constexpr int FileBytes = 100;

// A high-water mark that never falls: the difference of two readings shows only growth past the
// earlier peak. Linux gives ru_maxrss in KiB.
long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// What is resident now, so unlike the peak it can shrink. The second field of statm counts pages:
// 2,500 pages of 4,096 bytes give 2500 * 4 = 10,000 KiB. Gives -1 when statm cannot be opened.
long residentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024);
}

// User and system time of all threads of this process. RUSAGE_SELF leaves child processes out,
// which is why the serving side prints its own figure.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Different for each n, so a file stored under another's name fails the comparison. For n = 42 it
// starts "00000042 ", then (42 + 9) % 26 = 25 gives 'z', the next byte 'a', and so on.
QByteArray contentOf(int n)
{
    QByteArray data = QByteArray::number(n).rightJustified(8, '0') + ' ';
    while (data.size() < FileBytes)
        data.append(char('a' + (n + data.size()) % 26));
    // The newline takes the place of the last letter, which keeps the length at FileBytes.
    data.chop(1);
    data.append('\n');
    return data;
}

// Deals the files round the folders: with 300 folders, n = 301 becomes dir001/file001.txt. Three
// digits are a minimum width, so larger numbers still give distinct names. folders must be at
// least 1, as n is divided by it.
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
        // What is left after the root keeps its leading slash, such as "/dir001/file001.txt", so b
        // is given without a trailing one.
        QFile y(b + path.mid(a.size()));
        if (!x.open(QIODevice::ReadOnly) || !y.open(QIODevice::ReadOnly) || x.readAll() != y.readAll())
            return false;
        ++seen;
    }
    int there = 0;
    // The first pass cannot see files that exist only in b. This one counts them, hidden ones too,
    // so a leftover makes the trees differ.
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
    auto network = TwoPeers::signInAlice();
    app.net = network.get();
    if (!TwoPeers::shareFolder(network.get(), QStringLiteral("Bench"), root, 600000))
        return 1;
    // The sender's transfers page, as its user would have it open.
    WTraffics page;
    page.resize(900, 600);
    page.show();
    // Kept in a local so that it lives until the event loop below has ended.
    const auto handOver = TwoPeers::listenAndTell(network.get());
    if (!handOver)
        return 1;
    auto *bob = qobject_cast<KUserAccepted *>(network->users()->userById(TwoPeers::BobId));
    // The event loop has no other end here: the downloader dropping its connection is what lets
    // the figures below be printed.
    QObject::connect(bob, &KUserAccepted::disconnected, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    // download() finds these two lines by their "rss " and "cpu " prefixes, so both sides must
    // keep the same format.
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
    // The ticks run in the event loop of the thread that owns the object, so whatever blocks that
    // loop delays the next tick. With a 5 ms interval, a gap of 85 ms reads as a stall of 80 ms.
    explicit Heartbeat(int intervalMs)
        : mInterval(intervalMs)
    {
        // A coarse timer may drift by a share of its interval, which would be counted as stall.
        mTimer.setTimerType(Qt::PreciseTimer);
        mTimer.setInterval(intervalMs);
        QObject::connect(&mTimer, &QTimer::timeout, this, [this] {
            const qint64 now = mWatch.nsecsElapsed();
            if (now - mLast > mLongest) {
                mLongest = now - mLast;
                // Where it happened: the moment it began, and the files done by then.
                mLongestAt = mLast;
                // Read at the tick that closes the gap, so files counted during the gap are
                // included.
                mDoneAtLongest = mDone ? *mDone : 0;
            }
            // Moves on at every tick, not just at a record, so each gap is measured from the tick
            // before it.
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
    // Before the first tick, or when ticks follow closely after a late one, the subtraction can go
    // below zero; that counts as no stall.
    double longestStallMs() const { return qMax(0.0, double(mLongest) / 1e6 - mInterval); }
    double longestStallAtSeconds() const { return double(mLongestAt) / 1e9; }
    int doneAtLongestStall() const { return mDoneAtLongest; }
    // Keeps the pointer, not the number: the counter must outlive the ticking.
    void countFrom(const int *done) { mDone = done; }

private:
    QTimer mTimer;
    QElapsedTimer mWatch;
    // This and the next two are nanoseconds on mWatch, counted from start().
    qint64 mLast = 0;
    qint64 mLongest = 0;
    qint64 mLongestAt = 0;
    const int *mDone = nullptr;
    int mDoneAtLongest = 0;
    int mInterval;
};

// A -1 stands for a figure that was not obtained, such as the child's when it had to be killed.
struct Figures
{
    double seconds = -1;
    double dialogSeconds = -1;
    double stallMs = -1;
    double stallAt = -1;
    int doneAtStall = 0;
    long growthKiB = -1;
    long peakGrowthKiB = -1;
    // The serving side's whole peak, not a growth like the two above.
    long childKiB = -1;
    double cpu = 0;
    double childCpu = -1;
    int completed = 0;
    bool exact = false;
};

// True means that the transfer was run and measured, not that it succeeded: a run cut off by the
// time limit also returns true, with exact left false.
bool download(const QString &source, const QString &target, int files, Figures *out)
{
    QProcess child;
    // Errors of the child show on the terminal, while its standard output stays a pipe for the
    // port and the closing figures.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("serve"), source});
    const quint16 port = TwoPeers::readPort(child, 600000);
    if (port == 0)
        return false;

    TestMainServices app;
    QTemporaryDir data;
    app.dataDir = data.path();
    QSettings().setValue(QStringLiteral("2/Traffic/TrafficDownloadPath"), target);
    auto network = TwoPeers::signInBob(port);
    app.net = network.get();
    if (!TwoPeers::connectToAlice(network.get(), 10000))
        return false;
    // Browsed first, as the user would: the folder is there to choose.
    KSharedItem *folder = TwoPeers::browse(QStringLiteral("\\\\Alice\\Bench"), 10000);
    if (!folder)
        return false;

    WTraffics page;
    page.resize(900, 600);
    page.show();
    // Lets the page handle its first events before the baselines are taken.
    QCoreApplication::processEvents();

    int completed = 0;
    QEventLoop loop;
    QObject::connect(network->traffic(), &KNetworkTraffic::trafficItemModified, &loop, [](KTrafficItem *) {});
    // The count feeds both the heartbeat and the end of the loop, which quits on exactly the last
    // file.
    const TwoPeers::CompletedFiles counter(network->traffic(), [&](int n) {
        completed = n;
        if (n == files)
            loop.quit();
    });

    // Taken after sign-in and browsing, so the differences cover the download alone.
    const long before = residentKiB();
    const long peakBefore = peakKiB();
    const double cpuBefore = cpuSeconds();
    Heartbeat beat(5);
    beat.countFrom(&completed);
    beat.start();
    QElapsedTimer watch;
    watch.start();
    QPointer<WCreateDownloads> dialog = WCreateDownloads::createDownloads({folder}, &page);
    // Runs when the dialog closes itself during the loop, or else at the delete below, so the
    // figure is set either way.
    QObject::connect(dialog, &QObject::destroyed, &loop,
                     [&] { out->dialogSeconds = double(watch.nsecsElapsed()) / 1e9; });
    // Gives up after 30 minutes; completed then stays below files.
    QTimer::singleShot(1800000, &loop, &QEventLoop::quit);
    loop.exec();
    // Read before the other figures, whose own cost would otherwise be added to it.
    out->seconds = double(watch.nsecsElapsed()) / 1e9;
    out->stallMs = beat.longestStallMs();
    out->stallAt = beat.longestStallAtSeconds();
    out->doneAtStall = beat.doneAtLongestStall();
    out->cpu = cpuSeconds() - cpuBefore;
    out->growthKiB = residentKiB() - before;
    out->peakGrowthKiB = peakKiB() - peakBefore;
    out->completed = completed;
    // The dialog closes on its own shortly after; not waited for.
    delete dialog;

    // Must come before the wait: the child serves until this side disconnects.
    network.reset();
    QElapsedTimer drain;
    drain.start();
    // Events are still handled while waiting, in short turns of 10 ms, for 20 s at most.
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
    // The trees are read only when the count is right.
    out->exact = completed == files && sameTree(source, target + QStringLiteral("/Bench"), files);
    return true;
}

// tar -c of the tree into one loopback socket, tar -x out of it; the seconds, or -1.
double tarOverSocket(const QString &source, const QString &target)
{
    QDir().mkpath(target);
    // The listener is bound before the sending thread starts, so the connection cannot come too
    // early. Each tar gets the socket itself as its output or input, and closing the sender's end
    // gives the receiving tar its end of file.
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
    // Python's own start-up is part of the time.
    QElapsedTimer watch;
    watch.start();
    const int code = QProcess::execute(QStringLiteral("python3"), {QStringLiteral("-c"), script, source, target});
    return code == 0 ? double(watch.nsecsElapsed()) / 1e9 : -1;
}

} // namespace

// Exit code 0 means every file arrived exactly, 1 that the run could not be set up, 2 that the
// trees differ. A missed speed, stall or memory goal is only printed.
int main(int argc, char **argv)
{
    // Has to be set before QApplication, which picks its platform plugin when constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Settings of the run's own, never the user's.
    QTemporaryDir settings;
    // Must precede the first QSettings object. The serving child passes here too and gets a folder
    // of its own.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QCoreApplication::setOrganizationName(QStringLiteral("TessaLoomBench"));
    QCoreApplication::setApplicationName(QStringLiteral("bench_smallfiles"));
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args.at(1) == QLatin1String("serve"))
        return serve(args.at(2));
    const int files = args.size() >= 2 ? qMax(1, args.at(1).toInt()) : 30000;
    // A hundred files a folder by default, and at least one folder: 50 files give 50 / 100 = 0,
    // raised to 1. A given number is held to the file count, so no folder stays empty.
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
    // Growth spread over the files asked for: 60,000 KiB over 30,000 files is 2,048 bytes each.
    const double perFile = double(f.growthKiB) * 1024.0 / files;
    std::printf("smallfiles       %d files of %d bytes in %d folders, %s (%d completed)\n", files, FileBytes, folders,
                f.exact ? "every file byte-exact" : "NOT EXACT", f.completed);
    std::printf("transfer         %.2f s, %.0f files/s (goal >= 1000: %s); downloads dialog %.2f s\n", f.seconds, rate,
                rate >= 1000 ? "met" : "NOT MET", f.dialogSeconds);
    // A failed tar run shows as -1.00 s with rate and ratio 0. Otherwise 12 s against 0.5 s gives
    // a ratio of 24.
    std::printf("tar over socket  %.2f s, %.0f files/s; ratio %.1f\n", tar, tar > 0 ? files / tar : 0,
                tar > 0 ? f.seconds / tar : 0);
    std::printf("window stall     longest %.1f ms (goal < 100: %s), %.2f s after the start, %d files done\n", f.stallMs,
                f.stallMs < 100 ? "met" : "NOT MET", f.stallAt, f.doneAtStall);
    std::printf("receiver memory  grew %ld KiB, %.0f bytes a file (goal < 4096: %s); peak grew %ld KiB\n", f.growthKiB,
                perFile, perFile < 4096 ? "met" : "NOT MET", f.peakGrowthKiB);
    std::printf("cpu              downloader %.2f s, uploader %.2f s (its peak RSS %ld MiB)\n", f.cpu, f.childCpu,
                f.childKiB / 1024);
    return f.exact ? 0 : 2;
}
