// Share listings over loopback, both ways: a scripted contact lists a folder of mine of
// 10,000 entries to its closing message, and my client applies a listing of 10,000
// records from a scripted owner. Goal: under a second each. Then a folder of 200,000
// entries listed whole, paced by the connection: items a second and the peak memory.
#include "network/knetwork.h"
#include "peerhandover.h"
#include "scriptedpeer.h"
#include "shares/ksharedfile.h"
#include "shares/ksharedfolderme.h"
#include "shares/kusershare.h"
#include "spin.h"
#include "testmainservices.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"
#include "usersfixture.h"
#include "wirebytes.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <sys/resource.h>
#include <algorithm>
#include <memory>

using namespace WireBytes;

namespace {

// A multiple of 16, the records a full message carries: BM_ContactListsMyFolder expects kEntries /
// 16 + 1 messages, 625 full ones and the closing one, without rounding up. A value that leaves a
// remainder needs the rounding listOnce does.
constexpr int kEntries = 10000;
constexpr int kHugeEntries = 200000;

// Resident memory now and at its peak, in KiB, as the kernel counts it.
long statusKiB(const char *field)
{
    // The field is given with its colon, as "VmRSS:", so that the rest of the line starts at the
    // number: "VmRSS:   5120 kB" gives "5120 kB" once trimmed, then 5120. Gives -1 when the file
    // cannot be opened or has no such field.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

const QString kMe =
    QStringLiteral("<me><id>1</id><name>Alice</name><address><publicip>203.0.113.5</publicip>"
                   "<privateip>192.168.1.10</privateip><port>3728</port><key>alice-key</key></address></me>");
const QString kBob = QStringLiteral(
    "<accepteduser><id>2</id><name>Bob</name><version>3.01.006</version><address><publicip>203.0.113.5</publicip>"
    "<privateip>127.0.0.1</privateip><port>3728</port><key>bob-key</key></address></accepteduser>");

// Me signed in (in memory) with Bob connected over loopback as a scripted peer.
struct Contacts
{
    // The order matters: the services and the hand-over are built on the fixture's network, and
    // Bob is entered there as user 2 before his peer dials in and says hello under that id.
    Contacts()
    {
        users = std::make_unique<UsersFixture>(kMe, QString());
        services = std::make_unique<TestMainServices>(users->network());
        services->dataDir = data.path();
        handOver = std::make_unique<PeerHandOver>(users->network(), QStringLiteral("alice-key"));
        users->network()->updateObjectFromXml(users->element(kBob));
        bob = std::make_unique<ScriptedPeer>();
        TPeerProfile profile;
        profile.id = 2;
        // The key is the one the hand-over was given above; the two have to agree.
        ok = bob->dial(handOver->port(), QStringLiteral("alice-key"));
        if (ok) {
            bob->send(ScriptedPeer::helloV3(profile));
            // My client asking Bob for his shares is the sign that it took the hello and treats
            // him as connected. Without that request ok is false and the benchmarks skip with an
            // error.
            ok = !bob->waitFor(KUserShare::ShareListRequest).isEmpty();
        }
    }
    KUserAccepted *contact() const { return qobject_cast<KUserAccepted *>(users->network()->users()->userById(2)); }

    QTemporaryDir data;
    std::unique_ptr<UsersFixture> users;
    std::unique_ptr<TestMainServices> services;
    std::unique_ptr<PeerHandOver> handOver;
    std::unique_ptr<ScriptedPeer> bob;
    bool ok = false;
};

Contacts *contacts()
{
    // Made on the first call, so after main has its QCoreApplication, and never deleted. The
    // benchmarks share this one connection, so each has to clear what an earlier one left in Bob's
    // received list.
    static Contacts *made = new Contacts;
    return made;
}

// A folder of mine with this many files, scanned once.
KSharedFolderMe *bigFolder(int entries = kEntries)
{
    // One folder for each size, kept for the run. A failed attempt is not entered, so the next
    // call tries again.
    static QMap<int, KSharedFolderMe *> made;
    if (KSharedFolderMe *folder = made.value(entries))
        return folder;
    // Static, so the files stay on disk as long as the folders that were read from them.
    static QTemporaryDir tree;
    // Folders of different sizes hang side by side in my share and are asked for by name, so the
    // names must differ: 10,000 entries give "Big", which BM_ContactListsMyFolder spells out in
    // its path, and 1,000 give "Big1000".
    const QString name = entries == kEntries ? QStringLiteral("Big") : QStringLiteral("Big%1").arg(entries);
    const QString source = tree.path() + u'/' + name;
    QDir().mkpath(source);
    for (int i = 0; i < entries; ++i) {
        QFile file(source + QStringLiteral("/file %1.mp3").arg(i, 5, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly))
            return nullptr;
    }
    QDomDocument doc;
    doc.setContent(QStringLiteral("<sharedfolder><name>%1</name><source>%2</source><access>3</access>"
                                  "<forallgroups>1</forallgroups></sharedfolder>")
                       .arg(name, source.toHtmlEscaped()));
    auto *folder = new KSharedFolderMe(doc.documentElement());
    // The constructor leaves the folder reading; the event loop has to run until that ends, for a
    // minute at most.
    if (!TestWait::spin([&] { return !folder->isReading(); }, 60000))
        return nullptr;
    QCoreApplication::processEvents();
    contacts()->users->network()->users()->me()->share()->addChild(folder);
    made.insert(entries, folder);
    return folder;
}

// One listing of a folder of mine to Bob, from his request to my closing message: the
// time in milliseconds, or -1 when it failed.
double listOnce(Contacts *c, KSharedFolderMe *folder)
{
    const QString path = QStringLiteral("\\\\Alice\\") + folder->name();
    const QByteArray request = i16(KUserShare::ShareListRequest) + u32(0) + utf16(path) + utf16(QString()) + i32(0);
    // The closing message is a listing with a count of zero. It is compared byte for byte, so it
    // holds the folder's revision as it stands before the request; if that changed during the
    // listing, the wait would run out and the result be -1.
    const QByteArray closing = padded(i16(KUserShare::ShareListing) + u32(folder->revision()) + utf16(path) + i32(0));
    // The closing message of an earlier round has the same bytes and would end the wait at once.
    c->bob->clearReceived();
    QElapsedTimer timer;
    timer.start();
    c->bob->send(request);
    if (!TestWait::spin([&] { return !c->bob->received().isEmpty() && c->bob->received().last() == closing; }, 60000,
                        1))
        return -1;
    const double ms = timer.nsecsElapsed() / 1e6;
    // Sixteen records a message, rounded up, and the closing one: 1,000 entries give 1015 / 16 =
    // 63, plus 1 is 64; 10,000 give 625 + 1 = 626. Another count makes the round a failure however
    // fast it was.
    return c->bob->received().size() == (folder->childCount() + 15) / 16 + 1 ? ms : -1;
}

// Sorts its own copy, so the caller's list keeps its order. Of nine values it takes the fifth; of
// an even number, the upper of the middle two.
double medianOf(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// The listing beside the same exchange with Bob acknowledging every read at once, the
// two alternating round by round: a small answer must not wait for his delayed
// acknowledgement.
void BM_ListingBesideQuickAcks(benchmark::State &state)
{
    Contacts *c = contacts();
    const int entries = int(state.range(0));
    KSharedFolderMe *folder = bigFolder(entries);
    if (!c->ok || !folder || folder->childCount() != entries) {
        state.SkipWithError("no contact or no folder");
        return;
    }
    constexpr int kRounds = 9;
    QList<double> plain;
    QList<double> quick;
    int slower = 0;
    for (auto _ : state) {
        // Not kept, so what only a first listing costs stays out of both medians.
        listOnce(c, folder); // warm
        for (int round = 0; round < kRounds; ++round) {
            c->bob->setQuickAck(false);
            const double a = listOnce(c, folder);
            c->bob->setQuickAck(true);
            const double b = listOnce(c, folder);
            // Put back before the results are looked at, so that the early return below also
            // leaves the shared connection without quick acknowledgements.
            c->bob->setQuickAck(false);
            if (a < 0 || b < 0) {
                state.SkipWithError("no closing message or a wrong message count");
                return;
            }
            plain.append(a);
            quick.append(b);
            // Counts single rounds, which the medians can hide: 3.0 ms against 1.9 ms counts,
            // being over 2.85, and 2.8 ms does not.
            slower += a > 1.5 * b ? 1 : 0;
        }
    }
    const double a = medianOf(plain);
    const double b = medianOf(quick);
    state.counters["median_ms"] = a;
    state.counters["quickack_ms"] = b;
    state.counters["ratio"] = b > 0 ? a / b : 0;
    std::printf("listing %d items to a contact: %.2f ms (median of %d); with delayed acknowledgements off at the "
                "receiver: %.2f ms; ratio %.2fx, over 1.5x in %d of %d rounds (goal <= 1.5x)\n",
                entries, a, kRounds, b, b > 0 ? a / b : 0, slower, kRounds);
}

void BM_ContactListsMyFolder(benchmark::State &state)
{
    Contacts *c = contacts();
    KSharedFolderMe *folder = bigFolder();
    if (!c->ok || !folder || folder->childCount() != kEntries) {
        state.SkipWithError("no contact or no folder");
        return;
    }
    const QString path = QStringLiteral("\\\\Alice\\Big");
    const QByteArray request = i16(KUserShare::ShareListRequest) + u32(0) + utf16(path) + utf16(QString()) + i32(0);
    const QByteArray closing = padded(i16(KUserShare::ShareListing) + u32(folder->revision()) + utf16(path) + i32(0));
    for (auto _ : state) {
        c->bob->clearReceived();
        c->bob->send(request);
        if (!TestWait::spin([&] { return !c->bob->received().isEmpty() && c->bob->received().last() == closing; },
                            60000, 1)) {
            state.SkipWithError("no closing message");
            return;
        }
        if (c->bob->received().size() != kEntries / 16 + 1) {
            state.SkipWithError("wrong message count");
            return;
        }
    }
    state.counters["records"] = kEntries;
}

void BM_MyClientAppliesAListing(benchmark::State &state)
{
    Contacts *c = contacts();
    if (!c->ok) {
        state.SkipWithError("no contact");
        return;
    }
    KUserShare *root = c->contact()->share();
    // Bob's root, then one of his folders listed whole, 16 records a message.
    const QByteArray tail = i32(0) + utcDate(2458851, 11045000) + u32(0) + i32(0) + i32(0);
    // The first number after the path counts the records that follow, here the one folder "Big";
    // in the file messages below it is n, and zero closes a listing.
    QByteArray folders = i16(KUserShare::ShareListing) + u32(5) + utf16(QStringLiteral("\\\\Bob")) + i32(1) + i32(1)
        + i32(1) + utf16(QStringLiteral("Big")) + i32(kEntries) + i64(10) + utf16(QString()) + i32(3) + i64(0) + tail;
    const QByteArray foldersClosing =
        i16(KUserShare::ShareListing) + u32(5) + utf16(QStringLiteral("\\\\Bob")) + i32(0);
    const QString path = QStringLiteral("\\\\Bob\\Big");
    QList<QByteArray> messages;
    // All messages are built before the clock runs: 625 of sixteen records, then the closing one.
    // The number that opens each record differs from file to file, from 100 to 10,099.
    for (int first = 0; first < kEntries; first += 16) {
        const int n = qMin(16, kEntries - first);
        QByteArray body = i16(KUserShare::ShareListing) + u32(7) + utf16(path) + i32(n);
        for (int i = first; i < first + n; ++i)
            body += i32(100 + i) + i32(3) + utf16(QStringLiteral("file %1.mp3").arg(i, 5, 10, QLatin1Char('0')))
                + i64(10) + utcDate(2458851, 0) + tail;
        messages.append(body);
    }
    messages.append(i16(KUserShare::ShareListing) + u32(7) + utf16(path) + i32(0));
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration begins again from a reset root and a newly sent folder, untimed, so that
        // the files are not applied on top of those of the iteration before.
        root->reset();
        c->bob->send(folders);
        c->bob->send(foldersClosing);
        if (!TestWait::spin([&] { return root->childByName(QStringLiteral("Big")); }, 10000, 1)) {
            state.SkipWithError("no folder");
            return;
        }
        KSharedItem *big = root->childByName(QStringLiteral("Big"));
        bool closed = false;
        // Connected before the first file message is sent, so the signal cannot be missed.
        QObject::connect(big, &KSharedItem::childrenUpdated, [&] { closed = true; });
        state.ResumeTiming();
        for (const QByteArray &message : std::as_const(messages))
            c->bob->send(message);
        // The first childrenUpdated is taken as the end of the listing; the count then proves it,
        // since a signal sent before the last record was in would leave fewer than 10,000
        // children.
        if (!TestWait::spin([&] { return closed; }, 60000, 1) || big->childCount() != kEntries) {
            state.SkipWithError("listing not applied");
            return;
        }
    }
    state.counters["records"] = kEntries;
}

// A folder of 200,000 entries, made in memory: the listing, not the disk, is measured.
KSharedFolderMe *hugeFolder()
{
    // Runs once, and its outcome is kept even when it is null: unlike bigFolder, a failed attempt
    // is not repeated.
    static KSharedFolderMe *folder = [] {
        static QTemporaryDir tree;
        const QString source = tree.path() + QStringLiteral("/Huge");
        QDir().mkpath(source);
        QDomDocument doc;
        doc.setContent(QStringLiteral("<sharedfolder><name>Huge</name><source>%1</source><access>3</access>"
                                      "<forallgroups>1</forallgroups></sharedfolder>")
                           .arg(source.toHtmlEscaped()));
        auto *made = new KSharedFolderMe(doc.documentElement());
        // The scan of the empty directory has to be over before the made-up files are added.
        if (!TestWait::spin([&] { return !made->isReading(); }, 60000))
            return static_cast<KSharedFolderMe *>(nullptr);
        QCoreApplication::processEvents();
        const QDateTime seen(QDate(2025, 6, 1), QTime(8, 0), Qt::UTC);
        for (int i = 0; i < kHugeEntries; ++i)
            made->addChild(new KSharedFile(QStringLiteral("file %1.mp3").arg(i, 6, 10, QLatin1Char('0')), 4000000 + i,
                                           seen, seen));
        // Hung in my share only when full, so Bob cannot be listing it while the entries go in.
        contacts()->users->network()->users()->me()->share()->addChild(made);
        return made;
    }();
    return folder;
}

void BM_ContactListsAHugeFolder(benchmark::State &state)
{
    Contacts *c = contacts();
    KSharedFolderMe *folder = hugeFolder();
    if (!c->ok || !folder || folder->childCount() != kHugeEntries) {
        state.SkipWithError("no contact or no folder");
        return;
    }
    const QString path = QStringLiteral("\\\\Alice\\Huge");
    const QByteArray request = i16(KUserShare::ShareListRequest) + u32(0) + utf16(path) + utf16(QString()) + i32(0);
    // What each message of this listing starts with; the record count comes right after it.
    const QByteArray head = i16(KUserShare::ShareListing) + u32(folder->revision()) + utf16(path);
    // The contact keeps no message: what is measured is the sender's memory.
    qint64 records = 0;
    bool closed = false;
    // The handler refers to local variables, so it must be disconnected before this function
    // returns. That is why failures in the loop below break instead of returning.
    const QMetaObject::Connection counting =
        QObject::connect(c->bob.get(), &ScriptedPeer::messageReceived, [&](qint16 code) {
            // A reference into Bob's received list, so the list may be cleared only after the
            // count has been read. Messages other than this listing's are not counted but are
            // dropped all the same.
            const QByteArray &last = c->bob->received().last();
            if (code == KUserShare::ShareListing && last.startsWith(head)) {
                const qint32 n = qFromLittleEndian<qint32>(last.constData() + head.size());
                records += n;
                // A full message adds 16 and the closing one adds nothing, so 12,500 full messages
                // make up the 200,000.
                closed = n == 0;
            }
            c->bob->clearReceived();
        });
    // Taken once the folder exists, so the tree is already in this figure and the rise to the peak
    // is what listing it adds.
    const long before = statusKiB("VmRSS:");
    double seconds = 0;
    for (auto _ : state) {
        records = 0;
        closed = false;
        c->bob->clearReceived();
        QElapsedTimer timer;
        timer.start();
        c->bob->send(request);
        // A dropped connection ends the wait too; otherwise it would last the whole five minutes
        // for a message that cannot come.
        if (!TestWait::spin([&] { return closed || !c->bob->isConnected(); }, 300000, 1) || !c->bob->isConnected()) {
            state.SkipWithError("no closing message, or the connection dropped");
            break;
        }
        seconds += timer.nsecsElapsed() / 1e9;
        if (records != kHugeEntries) {
            state.SkipWithError("records missing");
            break;
        }
    }
    QObject::disconnect(counting);
    // The kernel's high-water mark covers the whole life of the process, not just this loop.
    const long peak = statusKiB("VmHWM:");
    // Three listings in 6 seconds together give 600,000 / 6 = 100,000 items a second; zero when
    // none was completed.
    const double perSecond = seconds > 0 ? double(kHugeEntries) * double(state.iterations()) / seconds : 0;
    state.counters["items_per_s"] = perSecond;
    state.counters["rss_before_MiB"] = double(before) / 1024;
    state.counters["peak_MiB"] = double(peak) / 1024;
    std::printf("huge listing: %d items, %.0f items/s; sender RSS before %ld MiB, peak %ld MiB (the tree of "
                "200,000 items included)\n",
                kHugeEntries, perSecond, before / 1024, peak / 1024);
}

} // namespace

// Registered first, and so run first: the peak memory it reads would otherwise include that of the
// benchmarks below.
BENCHMARK(BM_ContactListsAHugeFolder)->Unit(benchmark::kMillisecond)->Iterations(3);
// A single iteration, as the printed line speaks of kRounds rounds in all while the lists and the
// slower count run on across iterations.
BENCHMARK(BM_ListingBesideQuickAcks)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ContactListsMyFolder)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MyClientAppliesAListing)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Orvendal"));
    QCoreApplication::setApplicationName(QStringLiteral("TessaLoom"));
    // Standard paths now lead to Qt's test locations instead of the user's own folders.
    QStandardPaths::setTestModeEnabled(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Only a reminder beside the figures: nothing is compared with it, and the exit code does not
    // depend on it.
    std::printf("goal: each under 1000 ms per iteration (10,000 records)\n");
    return 0;
}
