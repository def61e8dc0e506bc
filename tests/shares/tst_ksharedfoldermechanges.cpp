#include "core/kactionid.h"
#include "core/kclock.h"
#include "core/kmainservices.h"
#include "ktestsecretstore.h"
#include "network/knetwork.h"
#include "peerhandover.h"
#include "platform/kfilesystemwatcher.h"
#include "scriptedpeer.h"
#include "shares/ksharedfile.h"
#include "shares/ksharedfolderme.h"
#include "shares/ksharedindex.h"
#include "shares/ksharepool.h"
#include "shares/kusershare.h"
#include "spin.h"
#include "testapp.h"
#include "testmainservices.h"
#include "users/kgroup.h"
#include "users/kgrouplist.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"
#include "usersfixture.h"
#include "wirebytes.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTemporaryDir>
#include <QtTest>

#include <fstream>
#include <memory>

using namespace WireBytes;

namespace {
const QString kMe =
    QStringLiteral("<me><id>1</id><name>Alice</name><address><publicip>203.0.113.5</publicip>"
                   "<privateip>192.168.1.10</privateip><port>3728</port><key>alice-key</key></address></me>");
const QString kGroups = QStringLiteral("<group><id>1</id><name>A</name></group>"
                                       "<group><id>2</id><name>B</name></group>"
                                       "<group><id>3</id><name>Work</name></group>");

QString contactXml(int id, const QString &name, const QList<int> &groups)
{
    QString xml = QStringLiteral("<accepteduser><id>%1</id><name>%2</name><version>3.01.006</version>"
                                 "<address><publicip>203.0.113.5</publicip><privateip>127.0.0.1</privateip>"
                                 "<port>3728</port><key>%3-key</key></address>")
                      .arg(id)
                      .arg(name, name.toLower());
    for (int g : groups)
        xml += QStringLiteral("<group>%1</group>").arg(g);
    return xml + QStringLiteral("</accepteduser>");
}

QByteArray itemsChanged(const QList<qint32> &ids)
{
    QByteArray body = i16(KUserShare::ShareItemsChanged) + i16(qint16(ids.size()));
    for (qint32 id : ids)
        body += i32(id);
    return padded(body);
}
QByteArray folderChanged(qint32 id)
{
    return padded(i16(KUserShare::ShareFolderChanged) + i32(id));
}

void makeFile(const QString &path, const QByteArray &data = "data")
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Append));
    file.write(data);
}

// The inotify watches this process holds, from the kernel's account of its descriptors.
int inotifyWatches()
{
    int count = 0;
    const QDir info(QStringLiteral("/proc/self/fdinfo"));
    for (const QString &fd : info.entryList(QDir::Files)) {
        QFile file(info.filePath(fd));
        if (file.open(QIODevice::ReadOnly))
            count += int(file.readAll().count("inotify wd:"));
    }
    return count;
}

// Watchers that report when the test says so; ready at once unless held.
struct FakeWatcher : KFileSystemWatcher
{
    explicit FakeWatcher(bool held)
    {
        if (!held)
            setReady();
    }
    void becomeReady() { setReady(); }
    void stop() override { stopped = true; }
    bool stopped = false;
};

// Me (Alice) with groups A, B and Work; Bob is in A, Carol in A and B, Dave in Work.
// Each is connected through a scripted peer on loopback.
class Mine
{
public:
    Mine()
    {
        services.dataDir = data.path();
        fixture = std::make_unique<UsersFixture>(kMe, kGroups);
        services.net = fixture->network();
        handOver = std::make_unique<PeerHandOver>(fixture->network(), QStringLiteral("alice-key"));
        KFileSystemWatcher::setFactory([this](const QString &path, bool subtree) -> KFileSystemWatcher * {
            auto *w = new FakeWatcher(holdWatchers);
            watchers.append({path + (subtree ? "/**" : ""), w});
            return w;
        });
        QVERIFY(QDir(disk.path()).mkpath("Music/Live"));
        makeFile(source() + "/Live/a.mp3", "aaaa");
        makeFile(source() + "/top.txt", "t");
    }
    ~Mine()
    {
        KFileSystemWatcher::setFactory({});
        KClock::set({});
    }
    QString source() const { return disk.path() + "/Music"; }
    QString definitions() const { return KSharedFolderMe::definitionsPath(); }
    QString dbs() const { return definitions() + "/dbs"; }
    KUserShare *root() const { return fixture->network()->users()->me()->share(); }
    KGroup *group(int id) const { return fixture->network()->groups()->groupById(id); }

    // A contact in the given groups, connected from a scripted peer.
    ScriptedPeer *connect(int id, const QString &name, const QList<int> &groups)
    {
        fixture->network()->updateObjectFromXml(fixture->element(contactXml(id, name, groups)));
        auto peer = std::make_unique<ScriptedPeer>();
        if (!peer->dial(handOver->port(), QStringLiteral("alice-key")))
            return nullptr;
        TPeerProfile profile;
        profile.id = id;
        peer->send(ScriptedPeer::helloV3(profile));
        auto *contact = qobject_cast<KUserAccepted *>(fixture->network()->users()->userById(id));
        if (peer->waitFor(KUserShare::ShareListRequest).isEmpty() || !contact || !contact->isConnected())
            return nullptr;
        peer->clearReceived();
        peers.push_back(std::move(peer));
        return peers.back().get();
    }
    void connectAll()
    {
        bob = connect(2, QStringLiteral("Bob"), {1});
        carol = connect(3, QStringLiteral("Carol"), {1, 2});
        dave = connect(4, QStringLiteral("Dave"), {3});
        QVERIFY(bob && carol && dave);
    }

    // The definition of my folder on the source.
    QDomDocument definition(const QString &name = QStringLiteral("Music"), const QString &more = QString()) const
    {
        QDomDocument doc;
        doc.setContent(QStringLiteral("<sharedfolder><name>%1</name><source>%2</source><access>3</access>%3"
                                      "</sharedfolder>")
                           .arg(name, source().toHtmlEscaped(),
                                more.isEmpty() ? QStringLiteral("<group>1</group><group>2</group>") : more));
        return doc;
    }
    // My folder on the source, its first scan over and the folder in my root.
    KSharedFolderMe *share(const QString &name = QStringLiteral("Music"), const QString &more = QString())
    {
        auto *folder = new KSharedFolderMe(definition(name, more).documentElement());
        QSignalSpy read(folder, &KSharedFolderMe::readFinished);
        if (!read.wait(TestWait::ceiling())) {
            delete folder;
            return nullptr;
        }
        root()->addChild(folder);
        folder->save();
        return folder;
    }
    // Asks for a rescan and waits for its results to be applied.
    static bool rescan(KSharedFolderMe *folder)
    {
        folder->updateSource();
        return TestWait::spin([&] { return !folder->isUpdateRunning() && !folder->isUpdatePending(); },
                              TestWait::ceiling());
    }
    // What each peer received since the last call, then forgotten.
    QList<QByteArray> takeReceived(ScriptedPeer *peer, int atLeast = 0)
    {
        TestWait::spin([&] { return peer->received().size() >= atLeast; }, TestWait::ceiling());
        QTest::qWait(50);
        QCoreApplication::processEvents();
        QList<QByteArray> got = peer->received();
        peer->clearReceived();
        return got;
    }
    QStringList names(const KSharedItem *item) const
    {
        QStringList n;
        for (const KSharedItem *child : item->children())
            n << child->name();
        n.sort();
        return n;
    }

    QTemporaryDir data;
    QTemporaryDir disk;
    TestMainServices services;
    std::unique_ptr<UsersFixture> fixture;
    KTestSecretStore secrets;
    std::unique_ptr<PeerHandOver> handOver;
    std::vector<std::unique_ptr<ScriptedPeer>> peers;
    QList<QPair<QString, FakeWatcher *>> watchers;
    // New watchers stay unready until the test makes them ready.
    bool holdWatchers = false;
    ScriptedPeer *bob = nullptr;
    ScriptedPeer *carol = nullptr;
    ScriptedPeer *dave = nullptr;
};

const QDateTime kFirst(QDate(2026, 1, 10), QTime(8, 0), Qt::UTC);
const QDateTime kLater(QDate(2026, 3, 20), QTime(9, 30), Qt::UTC);
} // namespace

class tst_KSharedFolderMeChanges : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void ownsItsWatchers();
    void firstScanWaitsForItsWatchers();
    void fileMadeDuringTheFirstScanIsSeen();
    void reportBeforeTheScansEndArrivesIsKept();
    void firstSeenDatesSurviveASignIn();
    void firstScanIndexBytes();
    void rescanAddsModifiesRemoves();
    void directoryRenamedOnDisk();
    void vanishedSource();
    void pauseDuringRescanDiscardsIt();
    void deletedWhileRescanning();
    void linksAreNeitherFollowedNorShared();
    void excludedFolderLeavesItsItemsAndIndex();
    void manyRemovalsSplitTheCount();
    void groupChanges_data();
    void groupChanges();
    void groupMembership();
    void renameInPlace();
    void editedDefinition();
    void unsharing();
    void realWatcherBringsTheChange();
};

void tst_KSharedFolderMeChanges::initTestCase()
{
    TestApp::useProgramSettings();
}

void tst_KSharedFolderMeChanges::cleanup()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void tst_KSharedFolderMeChanges::ownsItsWatchers()
{
    Mine m;
    KSharedFolderMe *music = m.share();
    QVERIFY(music);
    QCOMPARE(m.watchers.size(), 2);
    QStringList paths{m.watchers.at(0).first, m.watchers.at(1).first};
    paths.sort();
    QCOMPARE(paths, QStringList({m.disk.path(), m.source() + "/**"}));

    // A report reaches a rescan through the event loop.
    makeFile(m.source() + "/new.txt");
    for (const auto &w : std::as_const(m.watchers))
        emit w.second->directoryChanged();
    QVERIFY(TestWait::spin([&] { return music->childByName(QStringLiteral("new.txt")); }));
    m.root()->deleteChild(music);
}

// A change is either read by the first scan or reported by a watcher: the scan starts only
// once both watchers have every watch in place.
void tst_KSharedFolderMeChanges::firstScanWaitsForItsWatchers()
{
    Mine m;
    m.holdWatchers = true;
    auto folder = std::make_unique<KSharedFolderMe>(m.definition().documentElement());
    QSignalSpy read(folder.get(), &KSharedFolderMe::readFinished);
    QCOMPARE(m.watchers.size(), 2);
    FakeWatcher *above = m.watchers.at(0).first.endsWith("/**") ? m.watchers.at(1).second : m.watchers.at(0).second;
    FakeWatcher *below = m.watchers.at(0).first.endsWith("/**") ? m.watchers.at(0).second : m.watchers.at(1).second;
    // Whatever the pool had to do is done, and no scan was among it: it writes the index.
    const auto nothingRead = [&] {
        KSharePool::instance()->waitForDone();
        QCoreApplication::processEvents();
        return read.isEmpty() && folder->isReading() && folder->children().isEmpty()
            && !QFileInfo::exists(m.dbs() + "/Music");
    };
    QVERIFY(nothingRead());
    makeFile(m.source() + "/Live/before.mp3");
    above->becomeReady();
    QVERIFY(nothingRead());

    below->becomeReady();
    QVERIFY(read.wait(TestWait::ceiling()));
    QVERIFY(!folder->isReading());
    QVERIFY(folder->isAvailable());
    QCOMPARE(m.names(folder->childByName(QStringLiteral("Live"))), QStringList({"a.mp3", "before.mp3"}));
    QVERIFY(QFileInfo::exists(m.dbs() + "/Music/Music.dat"));

    // Given up before its watchers are ready: no scan starts when they are.
    auto other = std::make_unique<KSharedFolderMe>(m.definition(QStringLiteral("Other")).documentElement());
    QSignalSpy otherRead(other.get(), &KSharedFolderMe::readFinished);
    QCOMPARE(m.watchers.size(), 4);
    other->cancelRead();
    QVERIFY(!other->isReading());
    m.watchers.at(2).second->becomeReady();
    m.watchers.at(3).second->becomeReady();
    KSharePool::instance()->waitForDone();
    QCoreApplication::processEvents();
    QVERIFY(otherRead.isEmpty());
    QVERIFY(other->children().isEmpty());
    QVERIFY(!QFileInfo::exists(m.dbs() + "/Other"));
}

// A file made in a directory the first scan has listed already: only the source's watcher
// can tell, so its watch there was in place before the scan started.
void tst_KSharedFolderMeChanges::fileMadeDuringTheFirstScanIsSeen()
{
    Mine m;
    KFileSystemWatcher::setFactory({});
    for (int i = 0; i < 200; ++i) {
        for (int j = 0; j < 5; ++j)
            makeFile(m.source() + QString::asprintf("/d%03d/f%d.txt", i, j));
    }
    KFileSystemWatcher::setIntervals({200, 2000});
    auto folder = std::make_unique<KSharedFolderMe>(m.definition().documentElement());
    KFileSystemWatcher::setIntervals({});
    QSignalSpy read(folder.get(), &KSharedFolderMe::readFinished);

    // The scan writes a directory's index once it has listed the directory.
    QString listed;
    QVERIFY(TestWait::spin(
        [&] {
            const QStringList done = QDir(m.dbs() + "/Music").entryList({QStringLiteral("d*")}, QDir::Dirs);
            listed = done.value(0);
            return !listed.isEmpty();
        },
        30000, 1));
    const bool scanning = folder->isReading();
    const QString late = m.source() + "/" + listed + "/late.txt";
    makeFile(late);

    QVERIFY(!read.isEmpty() || read.wait(TestWait::ceiling()));
    QVERIFY(TestWait::spin([&] { return folder->itemByLocalPath(late); }, TestWait::ceiling()));
    QVERIFY2(scanning, "the scan was over before the file was made");
}

// The scan's worker is done but its end has not reached the folder yet: a report then is
// about a change the scan may have missed.
void tst_KSharedFolderMeChanges::reportBeforeTheScansEndArrivesIsKept()
{
    Mine m;
    auto folder = std::make_unique<KSharedFolderMe>(m.definition().documentElement());
    QSignalSpy read(folder.get(), &KSharedFolderMe::readFinished);
    KSharePool::instance()->waitForDone();
    QVERIFY(folder->isReading());
    makeFile(m.source() + "/Live/late.mp3");
    for (const auto &w : std::as_const(m.watchers))
        emit w.second->directoryChanged();
    QVERIFY(read.wait(TestWait::ceiling()));
    QVERIFY(
        TestWait::spin([&] { return folder->itemByLocalPath(m.source() + "/Live/late.mp3"); }, TestWait::ceiling()));
}

void tst_KSharedFolderMeChanges::firstSeenDatesSurviveASignIn()
{
    Mine m;
    KClock::set([] { return kFirst; });
    KSharedFolderMe *music = m.share();
    QVERIFY(music);
    KSharedItem *live = music->childByName(QStringLiteral("Live"));
    QVERIFY(live);
    QCOMPARE(live->childByName(QStringLiteral("a.mp3"))->creationDate(), kFirst);
    QVERIFY(QFileInfo::exists(m.dbs() + "/Music/Music.dat"));
    QCOMPARE(KSharedIndex::read(m.dbs() + "/Music/Live").value({QStringLiteral("a.mp3"), false}).firstSeen, kFirst);
    m.root()->deleteChild(music);

    // Signed out, a file is added; at the next sign-in only that one is new.
    makeFile(m.source() + "/Live/b.mp3");
    KClock::set([] { return kLater; });
    music = m.share();
    QVERIFY(music);
    live = music->childByName(QStringLiteral("Live"));
    QCOMPARE(live->creationDate(), kFirst);
    QCOMPARE(live->childByName(QStringLiteral("a.mp3"))->creationDate(), kFirst);
    QCOMPARE(live->childByName(QStringLiteral("b.mp3"))->creationDate(), kLater);

    // A damaged index: everything in that directory counts as new.
    m.root()->deleteChild(music);
    QFile damaged(m.dbs() + "/Music/Live/Live.dat");
    QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write(QByteArray::fromHex("00000002 00000002"));
    damaged.close();
    music = m.share();
    QVERIFY(music);
    QCOMPARE(music->childByName(QStringLiteral("Live"))->childByName(QStringLiteral("a.mp3"))->creationDate(), kLater);
    QCOMPARE(music->childByName(QStringLiteral("top.txt"))->creationDate(), kFirst);
    m.root()->deleteChild(music);
}

void tst_KSharedFolderMeChanges::firstScanIndexBytes()
{
    Mine m;
    // Names whose order a sort gets wrong easily: case, prefixes, a space, letters beyond
    // ASCII, a file named as a directory plus a suffix.
    const QStringList files{QStringLiteral("b.mp3"), QStringLiteral("B.mp3"),    QStringLiteral("a"),
                            QStringLiteral("ab"),    QStringLiteral("abc"),      QStringLiteral("a b"),
                            QStringLiteral("é.txt"), QStringLiteral("日本.txt"), QStringLiteral("Live.txt")};
    for (const QString &name : files)
        makeFile(m.source() + u'/' + name);
    // Two names that are no UTF-8 and differ in those bytes only: two entries, each byte
    // kept as its escape.
    for (const char *raw : {"/x\xff", "/x\xfe"})
        std::ofstream(QFile::encodeName(m.source()).toStdString() + raw) << "data";
    makeFile(m.source() + "/Skip/x.mp3");
    // The index folder of a directory no longer taken goes with the scan.
    QVERIFY(QDir().mkpath(m.dbs() + "/Music/Skip"));
    makeFile(m.dbs() + "/Music/Skip/Skip.dat", QByteArray(4, '\0'));

    TSharedIndex top;
    const QStringList notUtf8{QStringLiteral("x") + QChar(0xDCFF), QStringLiteral("x") + QChar(0xDCFE)};
    for (const QString &name : files + notUtf8 + QStringList{QStringLiteral("top.txt")})
        top.insert({name, false}, {false, kFirst});
    top.insert({QStringLiteral("Live"), true}, {false, kFirst});
    TSharedIndex live;
    live.insert({QStringLiteral("a.mp3"), false}, {false, kFirst});

    const QString more =
        QStringLiteral("<group>1</group><excludedfolder>%1/Skip</excludedfolder>").arg(m.source().toHtmlEscaped());
    KClock::set([] { return kFirst; });
    KSharedFolderMe *music = m.share(QStringLiteral("Music"), more);
    QVERIFY(music);
    const auto bytesOf = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QCOMPARE(bytesOf(m.dbs() + "/Music/Music.dat").toHex(), KSharedIndex::toBytes(top).toHex());
    QCOMPARE(bytesOf(m.dbs() + "/Music/Live/Live.dat").toHex(), KSharedIndex::toBytes(live).toHex());
    QVERIFY(!QFileInfo::exists(m.dbs() + "/Music/Skip"));

    // Read again through the index, with one file more: the dates kept, the new one's the
    // time of this scan.
    m.root()->deleteChild(music);
    makeFile(m.source() + "/c");
    top.insert({QStringLiteral("c"), false}, {false, kLater});
    KClock::set([] { return kLater; });
    music = m.share(QStringLiteral("Music"), more);
    QVERIFY(music);
    QCOMPARE(bytesOf(m.dbs() + "/Music/Music.dat").toHex(), KSharedIndex::toBytes(top).toHex());
    QCOMPARE(bytesOf(m.dbs() + "/Music/Live/Live.dat").toHex(), KSharedIndex::toBytes(live).toHex());
    m.root()->deleteChild(music);
}

void tst_KSharedFolderMeChanges::rescanAddsModifiesRemoves()
{
    Mine m;
    m.connectAll();
    KClock::set([] { return kFirst; });
    KSharedFolderMe *music = m.share();
    QVERIFY(music);
    KSharedItem *live = music->childByName(QStringLiteral("Live"));
    KSharedItem *a = live->childByName(QStringLiteral("a.mp3"));
    const qint32 aId = a->id();

    // Added: the time of the rescan, one more index entry, contacts with access told.
    KClock::set([] { return kLater; });
    makeFile(m.source() + "/Live/new.mp3");
    QVERIFY(Mine::rescan(music));
    KSharedItem *added = live->childByName(QStringLiteral("new.mp3"));
    QVERIFY(added);
    QCOMPARE(added->creationDate(), kLater);
    QCOMPARE(KSharedIndex::read(m.dbs() + "/Music/Live").size(), 2);
    QCOMPARE(m.takeReceived(m.bob, 1), QList<QByteArray>{folderChanged(music->id())});
    QCOMPARE(m.takeReceived(m.carol, 1), QList<QByteArray>{folderChanged(music->id())});
    QVERIFY(m.takeReceived(m.dave).isEmpty());

    // Modified: the same item with its new size, its first-seen date kept.
    makeFile(m.source() + "/Live/a.mp3", "longer");
    QVERIFY(Mine::rescan(music));
    QCOMPARE(live->childByName(QStringLiteral("a.mp3")), a);
    QCOMPARE(a->id(), aId);
    QCOMPARE(a->size(), qint64(10));
    QCOMPARE(a->creationDate(), kFirst);
    QCOMPARE(m.takeReceived(m.bob, 1), QList<QByteArray>{folderChanged(music->id())});
    QCOMPARE(m.takeReceived(m.carol, 1), QList<QByteArray>{folderChanged(music->id())});

    // Nothing changed: nobody is told.
    QVERIFY(Mine::rescan(music));
    QVERIFY(m.takeReceived(m.bob).isEmpty());

    // Removed: the ids first, then ask again.
    QVERIFY(QFile::remove(m.source() + "/Live/a.mp3"));
    QVERIFY(Mine::rescan(music));
    QVERIFY(!live->childByName(QStringLiteral("a.mp3")));
    QCOMPARE(m.takeReceived(m.bob, 2), QList<QByteArray>({itemsChanged({aId}), folderChanged(music->id())}));
    QCOMPARE(m.takeReceived(m.carol, 2), QList<QByteArray>({itemsChanged({aId}), folderChanged(music->id())}));
    QVERIFY(m.takeReceived(m.dave).isEmpty());
    const TSharedIndex left = KSharedIndex::read(m.dbs() + "/Music/Live");
    QCOMPARE(left.size(), 1);
    QVERIFY(left.contains({QStringLiteral("new.mp3"), false}));
    m.root()->deleteChild(music);
}

void tst_KSharedFolderMeChanges::directoryRenamedOnDisk()
{
    Mine m;
    KClock::set([] { return kFirst; });
    KSharedFolderMe *music = m.share();
    QVERIFY(music);
    const qint32 liveId = music->childByName(QStringLiteral("Live"))->id();
    KClock::set([] { return kLater; });
    QVERIFY(QDir(m.source()).rename("Live", "Concerts"));
    QVERIFY(Mine::rescan(music));
    QVERIFY(!music->childById(liveId));
    KSharedItem *concerts = music->childByName(QStringLiteral("Concerts"));
    QVERIFY(concerts);
    QCOMPARE(concerts->creationDate(), kLater);
    QCOMPARE(concerts->childByName(QStringLiteral("a.mp3"))->creationDate(), kLater);
    QVERIFY(!QFileInfo::exists(m.dbs() + "/Music/Live"));
    QCOMPARE(KSharedIndex::read(m.dbs() + "/Music/Concerts").size(), 1);
    m.root()->deleteChild(music);
}

void tst_KSharedFolderMeChanges::vanishedSource()
{
    Mine m;
    m.connectAll();
    KSharedFolderMe *music = m.share();
    QVERIFY(music);
    QVERIFY(QFileInfo::exists(m.dbs() + "/Music"));
    QVERIFY(QDir(m.source()).removeRecursively());
    QVERIFY(Mine::rescan(music));
    QVERIFY(!music->isAvailable());
    QCOMPARE(music->childCount(), 0);
    QCOMPARE(music->parentItem(), m.root());
    QVERIFY(!QFileInfo::exists(m.dbs() + "/Music"));
    QCOMPARE(m.takeReceived(m.bob, 1), QList<QByteArray>{itemsChanged({music->id()})});
    for (const auto &w : std::as_const(m.watchers))
        QVERIFY(w.second->stopped);

    // Back on disk during the same sign-in: not looked at again.
    makeFile(m.source() + "/back.txt");
    music->updateSource();
    QVERIFY(!music->isUpdateRunning());
    QTest::qWait(100);
    QCOMPARE(music->childCount(), 0);
    m.root()->deleteChild(music);
}

void tst_KSharedFolderMeChanges::pauseDuringRescanDiscardsIt()
{
    Mine m;
    KSharedFolderMe *music = m.share();
    QVERIFY(music);
    // Enough entries that the pause often lands while the worker lists them.
    for (int i = 0; i < 2000; ++i)
        makeFile(m.source() + QStringLiteral("/Many/f%1").arg(i));
    music->updateSource();
    QVERIFY(music->isUpdateRunning());
    music->pauseUpdate();
    // Whatever the rescan found is dropped, and no index of it was written unless it ended.
    QCoreApplication::processEvents();
    QVERIFY(!music->childByName(QStringLiteral("Many")));
    QVERIFY(TestWait::spin([&] { return !music->isUpdateRunning(); }));
    QVERIFY(!music->childByName(QStringLiteral("Many")));
    // Requests while paused leave one rescan owed.
    music->updateSource();
    music->updateSource();
    QVERIFY(!music->isUpdateRunning());
    music->resumeUpdate();
    QVERIFY(TestWait::spin([&] { return music->childByName(QStringLiteral("Many")); }, TestWait::ceiling()));
    QCOMPARE(music->childByName(QStringLiteral("Many"))->childCount(), 2000);
    m.root()->deleteChild(music);
}

// A sign-out clears my root while a rescan may be walking a folder's items: the rescan
// ends before they go (under the address sanitizer a late walk is a use after free).
void tst_KSharedFolderMeChanges::deletedWhileRescanning()
{
    Mine m;
    for (int i = 0; i < 500; ++i)
        makeFile(m.source() + QStringLiteral("/Live/f%1").arg(i));
    KSharedFolderMe *music = m.share();
    QVERIFY(music);
    QCOMPARE(music->childByName(QStringLiteral("Live"))->childCount(), 501);
    makeFile(m.source() + QStringLiteral("/Live/new.mp3"));
    music->updateSource();
    QVERIFY(music->isUpdateRunning());
    QPointer<KSharedFolderMe> alive(music);
    m.root()->deleteChild(music);
    QVERIFY(!alive);
    QCOMPARE(m.root()->childCount(), 0);
}

void tst_KSharedFolderMeChanges::linksAreNeitherFollowedNorShared()
{
    Mine m;
    QTemporaryDir outside;
    makeFile(outside.path() + "/secret.txt");
    KSharedFolderMe *music = m.share();
    QVERIFY(music);
    QVERIFY(QFile::link(outside.path(), m.source() + "/out"));
    QVERIFY(QFile::link(m.source(), m.source() + "/Live/loop"));
    QVERIFY(QFile::link(outside.path() + "/secret.txt", m.source() + "/secret.txt"));
    makeFile(m.source() + "/real.txt");
    QVERIFY(Mine::rescan(music));
    QCOMPARE(m.names(music), QStringList({"Live", "real.txt", "top.txt"}));
    QCOMPARE(m.names(music->childByName(QStringLiteral("Live"))), QStringList{"a.mp3"});
    m.root()->deleteChild(music);
}

void tst_KSharedFolderMeChanges::excludedFolderLeavesItsItemsAndIndex()
{
    Mine m;
    KSharedFolderMe *music = m.share();
    QVERIFY(music);
    QVERIFY(QFileInfo::exists(m.dbs() + "/Music/Live/Live.dat"));
    music->setExcludedFolders({m.source() + "/Live"});
    QVERIFY(TestWait::spin([&] { return !music->childByName(QStringLiteral("Live")); }));
    QVERIFY(TestWait::spin([&] { return !music->isUpdateRunning(); }));
    QVERIFY(!QFileInfo::exists(m.dbs() + "/Music/Live"));
    QCOMPARE(music->excludedFolders(), QStringList{m.source() + "/Live"});
    m.root()->deleteChild(music);
}

void tst_KSharedFolderMeChanges::manyRemovalsSplitTheCount()
{
    Mine m;
    m.connectAll();
    QList<qint32> ids;
    for (int i = 1; i <= 40000; ++i)
        ids.append(i);
    auto *bob = qobject_cast<KUserAccepted *>(m.fixture->network()->users()->userById(2));
    KSharedFolderMe::sendItemsChanged(bob, ids);
    // A body stays below 65,000 bytes: code, count and at most 16,248 ids.
    const QList<QByteArray> got = m.takeReceived(m.bob, 3);
    QCOMPARE(got.size(), 3);
    QCOMPARE(got.at(0), itemsChanged(ids.mid(0, 16248)));
    QCOMPARE(got.at(1), itemsChanged(ids.mid(16248, 16248)));
    QCOMPARE(got.at(2), itemsChanged(ids.mid(2 * 16248)));
}

void tst_KSharedFolderMeChanges::groupChanges_data()
{
    QTest::addColumn<bool>("forAll");
    QTest::addColumn<QList<int>>("groups");
    // What Bob (A), Carol (A and B) and Dave (Work) receive: "I" ShareItemsChanged, "F"
    // ShareFolderChanged, in order.
    QTest::addColumn<QStringList>("told");
    QTest::newRow("A removed") << false << QList<int>{2} << QStringList({"I", "IF", ""});
    QTest::newRow("all groups") << true << QList<int>{} << QStringList({"IF", "IF", "IF"});
    QTest::newRow("Work added") << false << QList<int>{1, 2, 3} << QStringList({"IF", "IF", "IF"});
    QTest::newRow("nothing changes") << false << QList<int>{1, 2} << QStringList({"IF", "IF", ""});
    QTest::newRow("none left") << false << QList<int>{} << QStringList({"I", "I", ""});
}

void tst_KSharedFolderMeChanges::groupChanges()
{
    QFETCH(bool, forAll);
    QFETCH(QList<int>, groups);
    QFETCH(QStringList, told);
    Mine m;
    m.connectAll();
    KSharedFolderMe *music = m.share();
    QVERIFY(music);
    QList<KGroup *> chosen;
    for (int id : groups)
        chosen.append(m.group(id));
    music->setGroups(forAll, chosen);
    QCOMPARE(music->isForAllGroups(), forAll);
    const QList<ScriptedPeer *> peers{m.bob, m.carol, m.dave};
    for (int i = 0; i < peers.size(); ++i) {
        QList<QByteArray> expected;
        for (QChar c : told.at(i))
            expected.append(c == u'I' ? itemsChanged({music->id()}) : folderChanged(music->id()));
        QCOMPARE(m.takeReceived(peers.at(i), int(expected.size())), expected);
    }
    // Saved: the next reading grants the same.
    QFile file(m.definitions() + "/Music.xml");
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll().contains("<forallgroups>1</forallgroups>"), forAll);
    m.root()->deleteChild(music);
}

void tst_KSharedFolderMeChanges::groupMembership()
{
    Mine m;
    m.connectAll();
    KSharedFolderMe *music = m.share();
    QVERIFY(music);
    KGroupList *list = m.fixture->network()->groups();
    auto *dave = m.fixture->network()->users()->userById(4);
    auto *carol = m.fixture->network()->users()->userById(3);

    // Dave joins A: he may see the folder now.
    m.group(1)->addUser(dave);
    QCOMPARE(m.takeReceived(m.dave, 1), QList<QByteArray>{folderChanged(music->id())});
    // Carol leaves B: A still gives her access, nothing is sent.
    m.group(2)->removeUser(carol);
    QVERIFY(m.takeReceived(m.carol).isEmpty());
    // Dave leaves A again: the folder is gone for him.
    m.group(1)->removeUser(dave);
    QCOMPARE(m.takeReceived(m.dave, 1), QList<QByteArray>{itemsChanged({music->id()})});
    // A group deleted leaves the folder's list without a word.
    KGroup *first = m.group(1);
    list->removeGroup(m.group(2));
    QCOMPARE(music->groups(), QList<KGroup *>{first});
    QVERIFY(m.takeReceived(m.bob).isEmpty());
    m.root()->deleteChild(music);
}

void tst_KSharedFolderMeChanges::renameInPlace()
{
    Mine m;
    m.connectAll();
    KClock::set([] { return kFirst; });
    KSharedFolderMe *music =
        m.share(QStringLiteral("Music"), QStringLiteral("<group>1</group><password>pw</password>"));
    QVERIFY(music);
    KSharedFolderMe *other = m.share(QStringLiteral("Other"), QStringLiteral("<group>1</group>"));
    QVERIFY(other);
    const QString defs = m.definitions() + "/";
    QVERIFY(TestWait::spin([&] { return m.secrets.secrets.contains(music->secretKey()); }));
    const QString oldKey = music->secretKey();

    // Another folder's exact name: nothing happens.
    music->rename(QStringLiteral("Other"));
    QCOMPARE(music->name(), QStringLiteral("Music"));

    m.takeReceived(m.bob);
    KClock::set([] { return kLater; });
    music->rename(QStringLiteral("Songs"));
    QCOMPARE(music->name(), QStringLiteral("Songs"));
    QVERIFY(QFileInfo::exists(defs + "Songs.xml"));
    QVERIFY(!QFileInfo::exists(defs + "Music.xml"));
    QVERIFY(!QFileInfo::exists(m.dbs() + "/Music"));
    QVERIFY(QFileInfo::exists(m.dbs() + "/Songs/Songs.dat"));
    QVERIFY(QFileInfo::exists(m.dbs() + "/Songs/Live/Live.dat"));
    // The password follows the name.
    QVERIFY(!m.secrets.secrets.contains(oldKey));
    QCOMPARE(m.secrets.secrets.value(music->secretKey()), QStringLiteral("pw"));
    QCOMPARE(m.takeReceived(m.bob, 2), QList<QByteArray>({itemsChanged({music->id()}), folderChanged(music->id())}));

    // Dates are kept: a rescan finds everything known.
    makeFile(m.source() + "/Live/a.mp3", "x");
    QVERIFY(Mine::rescan(music));
    QCOMPARE(KSharedIndex::read(m.dbs() + "/Songs/Live").value({QStringLiteral("a.mp3"), false}).firstSeen, kFirst);

    // When the file renames fail the old definition still does not stay beside the new.
    QVERIFY(QDir(m.dbs()).removeRecursively());
    QFile::remove(defs + "Songs.xml");
    music->rename(QStringLiteral("Tunes"));
    QVERIFY(QFileInfo::exists(defs + "Tunes.xml"));
    QVERIFY(!QFileInfo::exists(defs + "Songs.xml"));
    m.root()->deleteChild(music);
    m.root()->deleteChild(other);
}

void tst_KSharedFolderMeChanges::editedDefinition()
{
    Mine m;
    KClock::set([] { return kFirst; });
    KSharedFolderMe *music = m.share();
    QVERIFY(music);
    QDomDocument doc;
    doc.setContent(QStringLiteral("<sharedfolder><name>Songs</name><source>/elsewhere</source><access>7</access>"
                                  "<forallgroups>1</forallgroups><quota>99</quota><excludedfolder>%1</excludedfolder>"
                                  "<excludedfolder>%1</excludedfolder></sharedfolder>")
                       .arg(m.source() + "/Live"));
    music->applyDefinition(doc.documentElement());
    QCOMPARE(music->name(), QStringLiteral("Songs"));
    QCOMPARE(music->source(), m.source());
    QCOMPARE(music->accessLevel(), 7);
    QCOMPARE(music->quota(), qint64(99));
    QVERIFY(music->isForAllGroups());
    QCOMPARE(music->excludedFolders(), QStringList{m.source() + "/Live"});
    // No recursive element: no longer recursive.
    QVERIFY(!music->isRecursive());
    QVERIFY(QFileInfo::exists(m.definitions() + "/Songs.xml"));
    QVERIFY(!QFileInfo::exists(m.definitions() + "/Music.xml"));
    QVERIFY(QFileInfo::exists(m.dbs() + "/Songs/Songs.dat"));
    QVERIFY(TestWait::spin([&] { return !music->childByName(QStringLiteral("Live")); }));
    QVERIFY(TestWait::spin([&] { return !music->isUpdateRunning() && !music->isUpdatePending(); }));
    QCOMPARE(KSharedIndex::read(m.dbs() + "/Songs").value({QStringLiteral("top.txt"), false}).firstSeen, kFirst);
    m.root()->deleteChild(music);
}

void tst_KSharedFolderMeChanges::unsharing()
{
    Mine m;
    m.connectAll();
    KSharedFolderMe *music =
        m.share(QStringLiteral("Music"), QStringLiteral("<group>1</group><password>pw</password>"));
    QVERIFY(music);
    QVERIFY(TestWait::spin([&] { return m.secrets.secrets.contains(music->secretKey()); }));
    const QString key = music->secretKey();
    const qint32 id = music->id();
    QPointer<KSharedFolderMe> alive(music);
    QVERIFY(music->execAction(ActionUnshareFolder, nullptr));
    QVERIFY(!alive);
    QVERIFY(!m.root()->childByName(QStringLiteral("Music")));
    QVERIFY(!QFileInfo::exists(m.definitions() + "/Music.xml"));
    QVERIFY(!QFileInfo::exists(m.dbs() + "/Music"));
    QVERIFY(!m.secrets.secrets.contains(key));
    QVERIFY(QFileInfo::exists(m.source() + "/Live/a.mp3"));
    QCOMPARE(m.takeReceived(m.bob, 1), QList<QByteArray>{itemsChanged({id})});
    QCOMPARE(m.takeReceived(m.carol, 1), QList<QByteArray>{itemsChanged({id})});
    QVERIFY(m.takeReceived(m.dave).isEmpty());
}

void tst_KSharedFolderMeChanges::realWatcherBringsTheChange()
{
    Mine m;
    KFileSystemWatcher::setFactory({});
    KFileSystemWatcher::setIntervals({200, 2000});
    m.connectAll();
    const int before = inotifyWatches();
    KSharedFolderMe *music = m.share();
    KFileSystemWatcher::setIntervals({});
    QVERIFY(music);
    // The source's watcher adds the watches below it on its own thread: the folder above,
    // the source and Live are watched before anything changes.
    QVERIFY(TestWait::spin([&] { return inotifyWatches() == before + 3; }));
    makeFile(m.source() + "/Live/copied.mp3", QByteArray(100000, 'c'));
    QCOMPARE(m.takeReceived(m.bob, 1), QList<QByteArray>{folderChanged(music->id())});
    QVERIFY(music->childByName(QStringLiteral("Live"))->childByName(QStringLiteral("copied.mp3")));

    // The source renamed: the watcher above it sees it, the folder becomes unavailable.
    QVERIFY(QDir(m.disk.path()).rename("Music", "Moved"));
    QVERIFY(TestWait::spin([&] { return !music->isAvailable(); }, TestWait::ceiling()));
    m.root()->deleteChild(music);
}

QTEST_GUILESS_MAIN(tst_KSharedFolderMeChanges)
#include "tst_ksharedfoldermechanges.moc"
