/*
 * Drives the transfer manager of a signed-in network against scripted contacts over loopback, and
 * compares the exact bytes sent, the states of the items and the files left on disk. start()
 * stores the settings, builds the network and dials Bob in; a test then makes a download or sends
 * an offer, moves the queue by hand and answers as the owner would. restart() rebuilds the network
 * over the same folder to test what the records on disk bring back. Messages on one connection
 * keep their order, which many tests use to know that an earlier message has been handled.
 */
#include "core/kmainservices.h"
#include "testmainservices.h"
#include "network/knetwork.h"
#include "network/wire/kcnxmsgin.h"
#include "network/wire/kcnxmsgout.h"
#include "peerhandover.h"
#include "scriptedpeer.h"
#include "shares/ksharedfile.h"
#include "shares/ksharedfolder.h"
#include "shares/ksharedfolderme.h"
#include "shares/kusershare.h"
#include "ktestsecretstore.h"
#include "spin.h"
#include "transfers/knetworktraffic.h"
#include "transfers/ktrafficcrcrequest.h"
#include "transfers/ktrafficdownloadblocks.h"
#include "transfers/ktrafficdownloaddirectory.h"
#include "transfers/ktrafficdownloadfilefromupload.h"
#include "transfers/ktrafficdownloadfile.h"
#include "transfers/ktrafficdownloadsource.h"
#include "transfers/ktrafficitem.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"
#include "usersfixture.h"
#include "transferfixture.h"
#include "wirebytes.h"

#include <QDir>
#include <QDomDocument>
#include <QRandomGenerator>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace TransferFixture;
using namespace WireBytes;

namespace {
// Every wait here is for something that must come, much of it work on the share pool
// (scans, checksums) that runs at the lowest priority and stalls behind a loaded machine:
// each ends at its event, bounded only by the one generous ceiling.
template <typename Pred> bool spin(Pred done)
{
    return TestWait::spin(done, TestWait::ceiling());
}
} // namespace

namespace {

// The owner of a file, as another client answers and streams it.
struct Owner
{
    ScriptedPeer peer;

    // The next message of this code, forgetting those before it.
    QByteArray next(qint16 code)
    {
        // A message that has already arrived satisfies the wait. The clear then drops the whole
        // record, also what came after the message returned, so a test must ask for codes in the
        // order they are sent. Where a second code is still to be counted, use peer.waitFor, which
        // leaves the record alone. An empty result means that the wait timed out.
        const QByteArray p = peer.waitFor(code, TestWait::ceiling());
        peer.clearReceived();
        return p;
    }
    // The first id is the download source's, as it stood in the request; the second is the owner's
    // own number for the transfer. The source keeps the second and puts it into what it sends
    // afterwards: accept(source->id(), 90, ...) is followed by a 1032 and at the end a 1036 that
    // carry 90.
    void accept(qint32 sourceId, qint32 uploadId, qint64 size, const QDateTime &date = fileDate())
    {
        peer.send(cat({i16(1026), i32(sourceId), i32(uploadId), i64(size), date3(date)}));
    }
    // The length travels in 16 bits, so data must stay below 65536 bytes or the cast would wrap.
    // The longest block sent here is the 25000 bytes of overlappingBlocks.
    void block(qint32 sourceId, qint64 offset, const QByteArray &data)
    {
        peer.send(cat({i16(1033), i32(sourceId), i64(offset), u16(quint16(data.size())), data}));
    }
    // Sends the half-open range [from, to) in blocks of 8192 bytes, the last one shorter: 0 to
    // 20000 gives 8192, 8192 and 3616. The array is the content of the whole file, not of the
    // part, because the offsets index into it.
    void stream(qint32 sourceId, const QByteArray &file, qint64 from, qint64 to)
    {
        for (qint64 at = from; at < to; at += 8192)
            block(sourceId, at, file.mid(at, qMin<qint64>(8192, to - at)));
    }
};

// Makes the parent folders and truncates a file that is already there;
// crashBetweenWritesResumesByteExact depends on that when it puts its saved copies back over what
// the shutdown left.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Empty for an absent file as well as for an empty one. A test that has to tell the two apart asks
// QFileInfo::exists besides.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

using TRanges = QMap<qint64, qint64>;

} // namespace

namespace {
// The application object as far as the budget needs it: whether the user is here.
using Presence = TestMainServices;
} // namespace

// The transfer manager: its settings, the routing of transfer messages, the queue and its
// limits, the upload budget; and file downloads from scripted owners over loopback.
class TestKNetworkTraffic : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test, so that no network is built while the application's data
    // and settings locations still point at the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void cleanup();
    void settingsAreBounded_data();
    void settingsAreBounded();
    void defaultDownloadFolder();
    void chosenDownloadFolderIsKept();
    void takesItsOwnCodes();
    void dispatch_data();
    void dispatch();
    void foreignSenderChangesNothing();
    void downloadFileFromTheShareTree();
    void downloadsAreRegisteredOnceWhereMade();
    void downloadNamesStayInTheFolder_data();
    void downloadNamesStayInTheFolder();
    void queueRotatesWithPerContactLimit();
    void lowerLimitsQueueTheLatest();
    void uploadBudget();
    void blockSizeFollowsRunningUploads();
    void downloadsAFileFromItsOwner();
    void answersWithItsOwnState_data();
    void answersWithItsOwnState();
    void announcedSizeAndDate_data();
    void announcedSizeAndDate();
    void rangeTimeOut();
    void overlappingBlocks();
    void twoOwnersInterleave();
    void deletingTellsTheOwner();
    void stateRecordIsByteExact();
    void legacyRecordIsReadAndRewritten();
    void unreadableRecordsAreLeftAlone_data();
    void unreadableRecordsAreLeftAlone();
    void restoredRangesAreBounded_data();
    void restoredRangesAreBounded();
    void restoreAcrossARestart();
    void lateKeychainAnswerLeavesTheDownloadRunning();
    void crashBetweenWritesResumesByteExact_data();
    void crashBetweenWritesResumesByteExact();
    void partialReadsSeeGatheredBlocks();
    void folderIsRestoredAsOneDownload();
    void crcAskedFromItsSize_data();
    void crcAskedFromItsSize();
    void crcFromTheOwnerSearchesEveryContact();
    void crcFoundCountsOnlyFromASearchedContact();
    void lostSourceIsRedirected();
    void crcAnsweredOnlyWhenAllowed_data();
    void crcAnsweredOnlyWhenAllowed();
    void pushOffers_data();
    void pushOffers();
    void pushIsReceivedIntoTheFolder();
    void pushResumesFromItsShortRecord_data();
    void pushResumesFromItsShortRecord();
    void pushNeverTakesANameThatExists_data();
    void pushNeverTakesANameThatExists();
    void pushCompletionNeverReplacesBelowFullAccess_data();
    void pushCompletionNeverReplacesBelowFullAccess();
    void pushQuotaHoldsForPushesAtOnce_data();
    void pushQuotaHoldsForPushesAtOnce();
    void folderListing_data();
    void folderListing();
    void folderDownload_data();
    void folderDownload();
    void listedAgainShowsItsDownload_data();
    void listedAgainShowsItsDownload();

private:
    // A signed-in network with Bob connected through a scripted peer; the download folder
    // is a temporary one.
    bool start(const QVariantMap &settings = {});
    bool connectContact(Owner &owner, const QString &xml, qint32 id, const QString &from);
    // Usable once start() has built mFix. After restart() this is another manager, so items
    // fetched from the former one are gone and must be looked up again.
    KNetworkTraffic *traffic() const { return mFix->network()->traffic(); }
    // Holds the queue's own tick (100 ms): a wait for a contact's message on a loaded machine
    // outlasts it, and the tick would start a source before the test looks at it queued.
    // The test then starts the queue itself.
    QSignalBlocker holdQueueTick() const { return QSignalBlocker(const_cast<QTimer *>(&traffic()->queueTimer())); }
    // Looked up at each call, since restart() replaces the network and its users with it. Null for
    // an unknown id or a user who is no accepted contact; connectContact tests for that before it
    // asks whether the contact is connected.
    KUserAccepted *contact(int id) const
    {
        return qobject_cast<KUserAccepted *>(mFix->network()->users()->userById(id));
    }
    // My shared folder "Music" on disk in the test folder, from the elements given.
    KSharedFolderMe *myFolder(const QString &elements, const QString &password = QString());
    QString musicPath() const { return mDir->filePath(QStringLiteral("music")); }
    // A file download of Bob's made here, not started.
    KTrafficDownloadFile *bobDownload(const QString &path, qint64 size, const QString &password = QString());
    // The manager of a new sign-in over the same download folder, Bob connected again.
    bool restart();
    // Takes names with forward slashes, also nested ones such as "Album/sub/b.bin", and returns
    // native separators, the form in which the tests compare the local paths of downloads.
    QString dl(const QString &name) const
    {
        return QDir::toNativeSeparators(mDir->filePath(QStringLiteral("dl/") + name));
    }
    // The file download of a link and its one source, running once Bob accepted it.
    KTrafficDownloadFile *linkDownload(const QString &path);

    // The four depend on each other in this order: the settings point into mDir, mHandOver is made
    // for mFix's network, and mBob dials mHandOver's port. Teardown runs the other way round, so
    // that no object outlives what it works on.
    std::unique_ptr<QTemporaryDir> mDir;
    std::unique_ptr<UsersFixture> mFix;
    std::unique_ptr<PeerHandOver> mHandOver;
    std::unique_ptr<Owner> mBob;
};

// Runs after every test, also after one that failed halfway or never called start(); resetting an
// empty pointer does nothing. Removing the settings group gives the next test the defaults again,
// the group's number being the id of the signed-in user.
void TestKNetworkTraffic::cleanup()
{
    mBob.reset();
    mHandOver.reset();
    mFix.reset();
    mDir.reset();
    QSettings().remove(QStringLiteral("1/Traffic"));
    // Objects given to deleteLater during the teardown are destroyed here, not in the middle of
    // the next test when its first wait runs the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// False when Bob could not be connected, which is why callers wrap it in QVERIFY. Nothing is
// queued or restored yet when it returns; a test that needs records on disk writes them afterwards
// and calls restoreTransfers itself.
bool TestKNetworkTraffic::start(const QVariantMap &settings)
{
    mDir = std::make_unique<QTemporaryDir>();
    // The settings go in before the network is built, so that the manager has them from its start.
    // The given entries are written after the path, each key without its group:
    // "TrafficMaxUploads" becomes "1/Traffic/TrafficMaxUploads".
    QSettings().setValue(QStringLiteral("1/Traffic/TrafficDownloadPath"), mDir->filePath(QStringLiteral("dl")));
    for (auto it = settings.cbegin(); it != settings.cend(); ++it)
        QSettings().setValue(QStringLiteral("1/Traffic/") + it.key(), it.value());
    mFix = std::make_unique<UsersFixture>(kMe, QString());
    mHandOver = std::make_unique<PeerHandOver>(mFix->network(), QStringLiteral("alice-key"));
    mBob = std::make_unique<Owner>();
    return connectContact(*mBob, kBob, 2, QString());
}

// Makes the user known, dials in with the hand-over key and says hello under the user's id. True
// needs both the answer 258 and a contact object that reports itself connected, since the answer
// alone does not show that the connection was attached to the right user. An id that differs from
// the one in the XML fails here.
bool TestKNetworkTraffic::connectContact(Owner &owner, const QString &xml, qint32 id, const QString &from)
{
    mFix->network()->updateObjectFromXml(mFix->element(xml));
    if (!owner.peer.dial(mHandOver->port(), QStringLiteral("alice-key"), TestWait::ceiling(), from))
        return false;
    TPeerProfile me;
    me.id = id;
    owner.peer.send(ScriptedPeer::helloV3(me));
    const bool up =
        !owner.peer.waitFor(258, TestWait::ceiling()).isEmpty() && contact(id) && contact(id)->isConnected();
    // The handshake's messages are dropped, so that a test's counts and its look at the first
    // received message start from nothing.
    owner.peer.clearReceived();
    return up;
}

// The elements are pasted into the XML as they stand, so they must be well formed, for example
// "<access>5</access><forallgroups>1</forallgroups>". Needs start() first, for the folder on disk
// and for my share root. Returns null when either of the two waits runs out.
KSharedFolderMe *TestKNetworkTraffic::myFolder(const QString &elements, const QString &password)
{
    QDir().mkpath(musicPath());
    QDomDocument doc;
    // The two-argument arg() fills both places in one pass, so percent signs in the path are not
    // taken for the second place.
    doc.setContent(QStringLiteral("<sharedfolder><name>Music</name><source>%1</source>%2</sharedfolder>")
                       .arg(musicPath(), elements));
    auto *folder = new KSharedFolderMe(doc.documentElement());
    folder->setPassword(password);
    // The folder's first scan fills it on the pool: it joins my root once that is over.
    if (!spin([folder] { return !folder->isReading(); })) {
        // The folder has not joined the share tree yet, so nobody else would delete it.
        delete folder;
        return nullptr;
    }
    mFix->network()->users()->me()->share()->addChild(folder);
    // Its first scan ends before the test changes the folder or its tree.
    return spin([folder] { return folder->isAvailable(); }) ? folder : nullptr;
}

// The part after the last backslash becomes the local name: \\Bob\Music\song.bin is stored as
// dl/song.bin. Without a backslash lastIndexOf gives -1 and the whole path is taken. A size of -1
// stands for one that is not known. The source asks for nothing until requeue() and a step of the
// queue.
KTrafficDownloadFile *TestKNetworkTraffic::bobDownload(const QString &path, qint64 size, const QString &password)
{
    auto *file = KTrafficDownloadFile::create(dl(path.mid(path.lastIndexOf(u'\\') + 1)), path, contact(2), size,
                                              fileDate(), password, traffic());
    return file;
}

// Keeps mDir and the settings, which is the point: the records and partial files of the first
// sign-in are what the second finds. Transfers are not brought back here; the test calls
// restoreTransfers when it is ready. Every pointer to a contact, file or source taken before is
// dangling afterwards.
bool TestKNetworkTraffic::restart()
{
    mBob.reset();
    mHandOver.reset();
    mFix.reset();
    // What the old network left to deleteLater goes before the new one is built over the same
    // files.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    mFix = std::make_unique<UsersFixture>(kMe, QString());
    mHandOver = std::make_unique<PeerHandOver>(mFix->network(), QStringLiteral("alice-key"));
    mBob = std::make_unique<Owner>();
    return connectContact(*mBob, kBob, 2, QString());
}

// The source is looked up by its path, and null comes back when the link was refused. What it
// finds is queued, with a size of -1, because a link tells none; the test steps the queue to have
// it requested.
KTrafficDownloadFile *TestKNetworkTraffic::linkDownload(const QString &path)
{
    traffic()->downloadFromLink(path);
    KTrafficDownloadSource *source = traffic()->findDownloadSource(path);
    return source ? source->file() : nullptr;
}

void TestKNetworkTraffic::settingsAreBounded_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<qint64>("read");
    // An invalid QVariant leaves the key unstored, so that row reads the default, here equal to
    // the upper bound. Values outside the range go to the nearer bound: 99 uploads become 16, -5
    // become 0.
    QTest::newRow("downloads: default") << "TrafficMaxDownloads" << QVariant() << qint64(32767);
    QTest::newRow("downloads: above") << "TrafficMaxDownloads" << QVariant(99999) << qint64(32767);
    QTest::newRow("uploads: default") << "TrafficMaxUploads" << QVariant() << qint64(4);
    QTest::newRow("uploads: above") << "TrafficMaxUploads" << QVariant(99) << qint64(16);
    QTest::newRow("uploads: below") << "TrafficMaxUploads" << QVariant(-5) << qint64(0);
    QTest::newRow("per user downloads: default") << "TrafficMaxDownloadsPerUser" << QVariant() << qint64(1);
    QTest::newRow("per user uploads: above") << "TrafficMaxUploadsPerUser" << QVariant(17) << qint64(16);
    QTest::newRow("speed limit: default, in bytes") << "TrafficUploadSpeedLimit" << QVariant() << qint64(50);
    QTest::newRow("speed limit: above") << "TrafficUploadSpeedLimit" << QVariant(5000000) << qint64(1048576);
    // Text that is no number reads as 0, not as the default of 50.
    QTest::newRow("speed limit: not a number") << "TrafficUploadSpeedLimit" << QVariant("fast") << qint64(0);
}

void TestKNetworkTraffic::settingsAreBounded()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(qint64, read);
    // Stored before the fixture builds the network, which reads it. This test makes a network of
    // its own instead of calling start(), as no contact is needed.
    if (stored.isValid())
        QSettings().setValue(QStringLiteral("1/Traffic/") + key, stored);
    UsersFixture f(QStringLiteral("<me><id>1</id><name>alice</name></me>"), QString());
    KNetworkTraffic *traffic = f.network()->traffic();
    QVERIFY(traffic);
    // A new row needs its key in this map too. value() gives 0 for a key that is not there, so a
    // row that expects 0 would pass without having read any setting.
    const QMap<QString, qint64> values = {
        {"TrafficMaxDownloads", traffic->maxDownloads()},
        {"TrafficMaxUploads", traffic->maxUploads()},
        {"TrafficMaxDownloadsPerUser", traffic->maxDownloadsPerUser()},
        {"TrafficMaxUploadsPerUser", traffic->maxUploadsPerUser()},
        {"TrafficUploadSpeedLimit", traffic->uploadSpeedLimit()},
    };
    QCOMPARE(values.value(key), read);
    QCOMPARE(traffic->uploadBlockSize(), qint64(8192));
    QCOMPARE(traffic->downloadSpeed(), 0.0);
}

void TestKNetworkTraffic::defaultDownloadFolder()
{
    UsersFixture f(QStringLiteral("<me><id>1</id><name>Al*ce</name></me>"), QString());
    KNetworkTraffic *traffic = f.network()->traffic();
    // The user's name becomes a folder name: lower-cased, with the character that cannot stand in
    // a file name replaced, so Al*ce gives al_ce.
    const QString expected =
        QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QLatin1Char('/')
                                 + QCoreApplication::applicationName() + QStringLiteral(" Downloads/al_ce"));
    QCOMPARE(traffic->downloadPath(), expected);
    QVERIFY(QFileInfo(expected).isDir());
    // Written back, so that the options page shows it.
    QCOMPARE(QSettings().value(QStringLiteral("1/Traffic/TrafficDownloadPath")).toString(), expected);
    QCOMPARE(traffic->pushPath(), f.network()->dataPath() + QDir::separator() + QStringLiteral("uploads"));
    QVERIFY(QFileInfo(traffic->pushPath()).isDir());
}

void TestKNetworkTraffic::chosenDownloadFolderIsKept()
{
    // Declared before the fixture, so the folder is removed after the network that works in it has
    // gone. Neither level of "mine/downloads" exists at first: the manager has to make both.
    QTemporaryDir dir;
    const QString chosen = dir.filePath(QStringLiteral("mine/downloads"));
    QSettings().setValue(QStringLiteral("1/Traffic/TrafficDownloadPath"), chosen);
    UsersFixture f(QStringLiteral("<me><id>1</id><name>alice</name></me>"), QString());
    QCOMPARE(f.network()->traffic()->downloadPath(), chosen);
    QVERIFY(QFileInfo(chosen).isDir());
}

void TestKNetworkTraffic::takesItsOwnCodes()
{
    UsersFixture f(QStringLiteral("<me><id>1</id><name>alice</name></me>"), QString());
    KNetworkTraffic *traffic = f.network()->traffic();
    QList<bool> taken;
    // Both edges of the range from both sides: 0x400 to 0x4FF are taken, 0x3FF and 0x500 are left
    // to others. Message and contact are null, so a code in the range counts as taken even when
    // there is nothing to read, and the handler must check both before use.
    for (qint16 code : {qint16(0x3FF), qint16(0x400), qint16(1025), qint16(0x4FF), qint16(0x500)})
        taken << traffic->dispatchMessage(code, nullptr, nullptr);
    QCOMPARE(taken, (QList<bool>{false, true, true, true, false}));
}

void TestKNetworkTraffic::dispatch_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("1040 swallowed") << cat({i16(1040), i32(5), i32(6)}) << true << QByteArray();
    QTest::newRow("1024 swallowed") << cat({i16(1024), i32(5)}) << true << QByteArray();
    QTest::newRow("0x500 is not a transfer message") << cat({i16(0x500), i32(5)}) << false << QByteArray();
    // 999 belongs to no transfer here. The second id, 12, is the sender's own number, and the
    // answer goes to that one: 1029 with 12 and the reason 7. The two rows below follow the same
    // pattern with 13 and 14.
    QTest::newRow("queued for an unknown id")
        << cat({i16(1027), i32(999), i32(12)}) << true << cat({i16(1029), i32(12), i32(7)});
    QTest::newRow("accepted for an unknown id")
        << cat({i16(1026), i32(999), i32(13), i64(10), date3(fileDate())}) << true << cat({i16(1029), i32(13), i32(7)});
    QTest::newRow("started for an unknown id")
        << cat({i16(1028), i32(999), i32(14)}) << true << cat({i16(1029), i32(14), i32(7)});
    // A 1036 carries no number of the sender's, so there is nothing an answer could name. The
    // short messages below lack it too, or end inside the first id, and are dropped in the same
    // way.
    QTest::newRow("completed for an unknown id: dropped") << cat({i16(1036), i32(999)}) << true << QByteArray();
    QTest::newRow("short queued: dropped") << cat({i16(1027), i32(999)}) << true << QByteArray();
    QTest::newRow("short id: dropped") << cat({i16(1027), u16(3)}) << true << QByteArray();
}

void TestKNetworkTraffic::dispatch()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, taken);
    QFETCH(QByteArray, answer);
    QVERIFY(start());
    {
        // The code is read off the message first, because the manager receives it separately and
        // expects the message to stand just behind it.
        KCnxMsgIn in(body);
        in.setPeer(contact(2));
        qint16 code = 0;
        in >> code;
        QCOMPARE(traffic()->dispatchMessage(code, &in, contact(2)), taken);
    }
    if (!taken)
        return;
    // Over the wire as well: the answer, or nothing before a version request's answer.
    mBob->peer.clearReceived();
    mBob->peer.send(body);
    // A fence: the connection keeps its order, so once 1793 has been answered with 1794, whatever
    // the message before it caused has been sent as well. This makes "no answer" testable without
    // waiting for a time to pass.
    mBob->peer.send(i16(1793));
    QVERIFY(!mBob->peer.waitFor(1794, TestWait::ceiling()).isEmpty());
    if (answer.isEmpty()) {
        QCOMPARE(mBob->peer.countOf(1029), 0);
        return;
    }
    QCOMPARE(mBob->peer.waitFor(1029, TestWait::ceiling()), padded(answer));
    // One answer to the direct call and one to the message over the wire. The first was written
    // before the record was cleared but had not been read yet, so it is counted here too.
    QCOMPARE(mBob->peer.countOf(1029), 2);
}

void TestKNetworkTraffic::foreignSenderChangesNothing()
{
    QVERIFY(start());
    Owner carol;
    QVERIFY(connectContact(carol, kCarol, 3, QStringLiteral("127.0.0.2")));
    KTrafficDownloadFile *file = linkDownload(QStringLiteral("\\\\Bob\\a.bin"));
    // The download runs with Bob before Carol speaks, so that there is a state to disturb: 41, his
    // number 70 and nothing received.
    QVERIFY(file);
    KTrafficDownloadSource *source = file->sources().first();
    traffic()->startNextQueuedItem();
    QVERIFY(!mBob->next(1025).isEmpty());
    mBob->accept(source->id(), 70, 100);
    QVERIFY(!mBob->next(1032).isEmpty());
    QCOMPARE(source->state(), 41);
    // Carol speaks to Bob's source: as if the id were unknown to her.
    carol.block(source->id(), 0, QByteArray(100, 'x'));
    carol.peer.send(cat({i16(1027), i32(source->id()), i32(55)}));
    // The answer names Carol's own number 55 with the reason 7, as for an id that exists nowhere.
    // It also shows that the block she sent before it has been handled, so the checks below need
    // no further wait.
    QCOMPARE(carol.peer.waitFor(1029, TestWait::ceiling()), padded(cat({i16(1029), i32(55), i32(7)})));
    QCOMPARE(file->doneBytes(), 0);
    QCOMPARE(source->state(), 41);
    // Still Bob's number and not Carol's 55: her 1027 would otherwise have redirected everything
    // sent to Bob for this transfer.
    QCOMPARE(source->remoteId(), 70);
    QVERIFY(!QFileInfo::exists(file->partialFilePath()));
}

void TestKNetworkTraffic::downloadFileFromTheShareTree()
{
    QVERIFY(start());
    // The shared items find their transfers through the application object, so it has to know the
    // network before the tree is asked.
    Presence app(mFix->network());
    auto *music = new KSharedFolder(QStringLiteral("Music"), 5);
    music->setAccessLevel(3);
    music->setPassword(QStringLiteral("pw"));
    contact(2)->share()->addChild(music);
    const QDateTime modified(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
    music->addChild(new KSharedFile(QStringLiteral("a.mp3"), 5000, modified, modified));
    const QString path = QStringLiteral("\\\\Bob\\Music\\a.mp3");
    // Unlike a link, a path from the share tree brings along what the tree knows: the size, the
    // date and the password of the folder above. They are checked one by one below.
    traffic()->downloadFile(path);
    KTrafficDownloadSource *source = traffic()->findDownloadSource(path);
    QVERIFY(source);
    QCOMPARE(source->file()->size(), 5000);
    QCOMPARE(source->file()->date(), modified);
    QCOMPARE(source->password(), QStringLiteral("pw"));
    QCOMPARE(source->user(), contact(2));
    QCOMPARE(source->file()->localPath(), QDir::toNativeSeparators(mDir->filePath(QStringLiteral("dl/a.mp3"))));
    // The shared file shows its download: no download offered, the transfer's actions first.
    KSharedItem *item = KSharedItem::findByPath(path);
    QVERIFY(item);
    QCOMPARE(item->trafficItems(), (QList<KTrafficItem *>{source}));
    QVERIFY(!item->actions().contains(ActionStartDownload));
    QCOMPARE(item->actions().value(0), qint32(ActionPauseDownload));
    // A folder is no file, and a path is downloaded once.
    traffic()->downloadFile(QStringLiteral("\\\\Bob\\Music"));
    traffic()->downloadFile(path);
    // Two items make one download, the file and its one source. The folder path and the repeated
    // path have added nothing.
    QCOMPARE(traffic()->trafficItems().size(), 2);
    // Deleting through the shared item reaches the source, and with its last source the file goes
    // too, so the list ends empty and the item offers a download again.
    QVERIFY(item->execAction(ActionDeleteDownload, nullptr));
    QVERIFY(item->trafficItems().isEmpty());
    QVERIFY(traffic()->trafficItems().isEmpty());
    QVERIFY(item->actions().contains(ActionStartDownload));
}

// A download is known to the manager the moment it exists, once; a file of a folder
// download is counted by its folder before the manager shows it.
void TestKNetworkTraffic::downloadsAreRegisteredOnceWhereMade()
{
    QVERIFY(start());
    QList<KTrafficItem *> order;
    connect(traffic(), &KNetworkTraffic::trafficItemAdded, this, [&order](KTrafficItem *item) { order << item; });

    const QString remote = QStringLiteral("\\Bob\Music\a.mp3");
    KTrafficDownloadFile *single = KTrafficDownloadFile::create(dl(QStringLiteral("a.mp3")), remote, contact(2), 5000,
                                                                fileDate(), QString(), traffic());
    QCOMPARE(traffic()->trafficItem(single->id()), single);
    QCOMPARE(traffic()->fileDownloadByLocalPath(dl(QStringLiteral("a.mp3"))), single);
    QCOMPARE(traffic()->findDownloadSource(remote), single->sources().first());
    QCOMPARE(order, (QList<KTrafficItem *>{single->sources().first(), single}));

    order.clear();
    auto *folder = new KTrafficDownloadDirectory(dl(QStringLiteral("Docs")), QStringLiteral("\\Bob\Docs"), contact(2),
                                                 QString(), traffic());
    traffic()->addTrafficItem(folder);
    bool countedFirst = false;
    // Looked at inside the signal, since after create() has returned the folder would hold the
    // file whichever of the two steps came first.
    connect(traffic(), &KNetworkTraffic::trafficItemAdded, this, [&](KTrafficItem *item) {
        if (item->isDownloadFile())
            countedFirst = folder->files().contains(static_cast<KTrafficDownloadFile *>(item));
    });
    KTrafficDownloadFile *inFolder =
        KTrafficDownloadFile::create(dl(QStringLiteral("Docs/b.txt")), QStringLiteral("\\Bob\Docs\b.txt"), contact(2),
                                     10, fileDate(), QString(), folder);
    QCOMPARE(inFolder->directory(), folder);
    QCOMPARE(folder->files(), (QList<KTrafficDownloadFile *>{inFolder}));
    QCOMPARE(traffic()->trafficItem(inFolder->id()), inFolder);
    QCOMPARE(order, (QList<KTrafficItem *>{folder, inFolder->sources().first(), inFolder}));
    QVERIFY(countedFirst);
}

void TestKNetworkTraffic::downloadNamesStayInTheFolder_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    // An empty name in the second column means that the link is refused and no download is made.
    QTest::newRow("a plain name") << "\\\\Bob\\music\\a b.mp3"
                                  << "a b.mp3";
    QTest::newRow("parent folder") << "\\\\Bob\\music\\.."
                                   << "";
    QTest::newRow("this folder") << "\\\\Bob\\music\\."
                                 << "";
    QTest::newRow("empty name") << "\\\\Bob\\music\\"
                                << "";
    // The path is split at backslashes, so the last part here is the whole of "../../x". Taken as
    // a local name it would lead two folders up, out of the download folder.
    QTest::newRow("a slash") << "\\\\Bob\\music\\../../x"
                             << "";
    QTest::newRow("a control character") << "\\\\Bob\\music\\a\nb"
                                         << "";
    QTest::newRow("a NUL") << QStringLiteral("\\\\Bob\\a") + QChar(0) + QStringLiteral("b") << "";
    QTest::newRow("no user") << "a.mp3"
                             << "";
}

void TestKNetworkTraffic::downloadNamesStayInTheFolder()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QVERIFY(start());
    traffic()->downloadFromLink(path);
    KTrafficDownloadSource *source = traffic()->findDownloadSource(path);
    // A source exists in exactly the rows that expect a name, so a refused link has left no
    // half-made download behind under its path.
    QCOMPARE(bool(source), !name.isEmpty());
    if (!source)
        return;
    QCOMPARE(source->file()->localPath(), QDir::toNativeSeparators(mDir->filePath(QStringLiteral("dl/")) + name));
    QCOMPARE(traffic()->fileDownloadByLocalPath(source->file()->localPath()), source->file());
    QCOMPARE(source->file()->size(), -1);
    QCOMPARE(source->user(), contact(2));
    // One download per remote path.
    traffic()->downloadFromLink(path);
    // Still the file and its one source after the second call.
    QCOMPARE(traffic()->trafficItems().size(), 2);
}

void TestKNetworkTraffic::queueRotatesWithPerContactLimit()
{
    QVERIFY(start());
    // Nothing in this test runs the event loop, so the queue's timer cannot tick between the steps
    // and startNextQueuedItem is the one thing that moves the queue.
    QList<KTrafficDownloadSource *> sources;
    for (const char *name : {"a", "b", "c"}) {
        linkDownload(QStringLiteral("\\\\Bob\\") + QLatin1String(name));
        // Looked up under a lower-case user name though the link was made with "Bob": paths are
        // matched without regard to case.
        sources << traffic()->findDownloadSource(QStringLiteral("\\\\bob\\") + QLatin1String(name));
        QCOMPARE(sources.last()->state(), 20);
    }
    QVERIFY(traffic()->queueTimer().isActive());
    QCOMPARE(traffic()->waitingQueue(), (QList<KTrafficItem *>{sources[0], sources[1], sources[2]}));
    traffic()->startNextQueuedItem();
    QCOMPARE(sources[0]->state(), 38);
    QCOMPARE(traffic()->waitingQueue(), (QList<KTrafficItem *>{sources[1], sources[2]}));
    QVERIFY(traffic()->queueTimer().isActive());
    // The default allows one download per contact and the first source holds that slot, so this
    // step starts nothing and leaves the order of the two waiting ones as it was.
    traffic()->startNextQueuedItem();
    QCOMPARE(sources[1]->state(), 20);
    QCOMPARE(traffic()->waitingQueue(), (QList<KTrafficItem *>{sources[1], sources[2]}));
    // A slot frees: the next one starts, the last one waits on.
    sources[0]->execAction(ActionPauseDownload, nullptr);
    traffic()->startNextQueuedItem();
    QCOMPARE(sources[1]->state(), 38);
    QCOMPARE(sources[2]->state(), 20);
    QCOMPARE(traffic()->activeDownloadCount(contact(2)), 1);
    QCOMPARE(traffic()->waitingQueue(), (QList<KTrafficItem *>{sources[2]}));
}

void TestKNetworkTraffic::lowerLimitsQueueTheLatest()
{
    // Three per contact instead of one, so that all three downloads can run at Bob's before the
    // limit is lowered again.
    QVERIFY(start({{QStringLiteral("TrafficMaxDownloadsPerUser"), 3}}));
    QList<KTrafficDownloadSource *> sources;
    for (const char *name : {"a", "b", "c"}) {
        linkDownload(QStringLiteral("\\\\Bob\\") + QLatin1String(name));
        sources << traffic()->findDownloadSource(QStringLiteral("\\\\bob\\") + QLatin1String(name));
    }
    traffic()->startNextQueuedItem();
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(sources[i]->state(), 38);
        // Owner numbers 100, 101 and 102, in the order of the sources. The messages checked at the
        // end are told apart by them.
        mBob->accept(sources[i]->id(), 100 + i, 1000);
        QVERIFY(spin([&] { return sources[i]->state() == 41; }));
    }
    // All three range requests must have arrived before the record is cleared, or a late one would
    // stand among the messages that are compared by position below.
    QVERIFY(spin([&] { return mBob->peer.countOf(1032) == 3; }));
    mBob->peer.clearReceived();
    TTrafficOptions options = traffic()->options();
    options.maxDownloadsPerUser = 1;
    traffic()->setOptions(options);
    // Checked without a wait: setOptions puts the surplus back into the queue before it returns.
    // The earliest download keeps the one slot left.
    QCOMPARE(sources[0]->state(), 41);
    QCOMPARE(sources[1]->state(), 20);
    QCOMPARE(sources[2]->state(), 20);
    QVERIFY(spin([&] { return mBob->peer.countOf(1027) == 2; }));
    // The latest goes first, 102 before 101. Each message names the owner's number and then mine,
    // so the owner can tell which of its uploads now waits.
    QCOMPARE(mBob->peer.received().at(0), padded(cat({i16(1027), i32(102), i32(sources[2]->id())})));
    QCOMPARE(mBob->peer.received().at(1), padded(cat({i16(1027), i32(101), i32(sources[1]->id())})));
    // setOptions also stores the new limit, so it holds after the next start.
    QCOMPARE(QSettings().value(QStringLiteral("1/Traffic/TrafficMaxDownloadsPerUser")).toInt(), 1);
}

void TestKNetworkTraffic::uploadBudget()
{
    // The stored limit is the budget of one second as it stands, 3000. The field of the options
    // set further down counts in KB instead: 2 there gives 2048.
    QVERIFY(
        start({{QStringLiteral("TrafficLimitUploadSpeed"), true}, {QStringLiteral("TrafficUploadSpeedLimit"), 3000}}));
    Presence app(mFix->network());
    // Carol is entered as a contact but never connected; the budget only needs to know whom the
    // bytes are for.
    mFix->network()->updateObjectFromXml(mFix->element(kCarol));
    QSignalSpy second(traffic(), &KNetworkTraffic::newSecondStarted);
    // Called by hand, with no event loop running in between, so that a second begins just where
    // the test wants it.
    traffic()->startNewSecond();
    QCOMPARE(second.size(), 1);
    QList<qint64> given;
    // Three requests for 2048 out of 3000: the first is granted in full, the second gets the 952
    // left and the third gets 0. A caller has to cope with less than it asked for, down to
    // nothing.
    for (int i = 0; i < 3; ++i)
        given << traffic()->takeUploadBudget(2048, contact(3));
    QCOMPARE(given, (QList<qint64>{2048, 952, 0}));
    // No carry-over into the next second.
    traffic()->startNewSecond();
    QCOMPARE(traffic()->uploadBudget(), 3000);
    // Bob is behind my own router: never metered.
    QCOMPARE(traffic()->takeUploadBudget(5000, contact(2)), 5000);
    QCOMPARE(traffic()->uploadBudget(), 3000);
    // An idle user is not metered unless asked to be.
    app.present = false;
    QCOMPARE(traffic()->takeUploadBudget(5000, contact(3)), 5000);
    TTrafficOptions options = traffic()->options();
    options.limitWhileIdle = true;
    options.uploadSpeedLimitKB = 2;
    traffic()->setOptions(options);
    traffic()->startNewSecond();
    // The user is still away, but limitWhileIdle now meters all the same: 5000 asked, 2 KB given.
    QCOMPARE(traffic()->takeUploadBudget(5000, contact(3)), 2048);
}

void TestKNetworkTraffic::blockSizeFollowsRunningUploads()
{
    QVERIFY(start());
    // Uploads a contact asked for, as far as the manager counts them.
    class Upload : public KTrafficItem
    {
    public:
        // size() and doneBytes() are fixed, as the manager's counting looks at the kind, the state
        // and the contact. No upload protocol runs behind these items.
        Upload(KUserAccepted *user, KNetworkTraffic *traffic)
            : KTrafficItem(KTrafficItem::Upload, false, QStringLiteral("\\\\Alice\\x"), user, traffic)
        { }
        qint64 size() const override { return 10; }
        qint64 doneBytes() const override { return 0; }
    };
    QList<KTrafficItem *> uploads;
    for (int i = 0; i < 5; ++i) {
        uploads << new Upload(contact(2), traffic());
        traffic()->addTrafficItem(uploads.last());
        // The state is set directly, past the queue, so five uploads run although the default
        // limit is four.
        uploads.last()->setState(40);
    }
    QCOMPARE(traffic()->activeUploadCount(nullptr), 5);
    // The numbers fit a total of 32768 shared among the running uploads: 32768 / 5 is 6553 rounded
    // down, and with four running 32768 / 4 gives 8192, which is also the size when none runs.
    QCOMPARE(traffic()->uploadBlockSize(), 6553);
    uploads.first()->setState(1);
    QCOMPARE(traffic()->uploadBlockSize(), 8192);
    // "Upload now" on a queued upload: the earliest running upload of its contact waits.
    uploads[1]->setRemoteId(31);
    KTrafficItem *queued = new Upload(contact(2), traffic());
    traffic()->addTrafficItem(queued);
    queued->setState(20);
    traffic()->uploadNow(queued);
    // uploadNow makes room by sending one running upload of the same contact back to the queue,
    // and puts the chosen one at the head. It is started by the next step of the queue, not by the
    // call itself.
    QCOMPARE(uploads[1]->state(), 20);
    QCOMPARE(traffic()->waitingQueue().first(), queued);
    QCOMPARE(mBob->peer.waitFor(1027, TestWait::ceiling()), padded(cat({i16(1027), i32(31), i32(uploads[1]->id())})));
    // After this the pointer is compared with the queue's entries and not followed.
    traffic()->deleteTrafficItem(queued);
    QVERIFY(!traffic()->waitingQueue().contains(queued));
}

void TestKNetworkTraffic::downloadsAFileFromItsOwner()
{
    QVERIFY(start());
    const QString path = QStringLiteral("\\\\Bob\\Music\\song.bin");
    // Not a multiple of 8192: the last block is shorter than the others, so the end of the file is
    // tested as well.
    const QByteArray data = content(3 * 1048576 + 1234, 7);
    KTrafficDownloadFile *file = linkDownload(path);
    QVERIFY(file);
    KTrafficDownloadSource *source = file->sources().first();
    QCOMPARE(source->state(), 20);
    traffic()->startNextQueuedItem();
    QCOMPARE(source->state(), 38);
    // The 0 stands where the owner's number goes: none is known before the owner's first answer.
    // Then come my source's id, the path and the password, empty here.
    QCOMPARE(mBob->next(1025), padded(cat({i16(1025), i32(0), i32(source->id()), utf16(path), utf16(QString())})));
    // Queued by the owner, then started again.
    mBob->peer.send(cat({i16(1027), i32(source->id()), i32(77)}));
    QVERIFY(spin([&] { return source->state() == 21; }));
    QCOMPARE(source->remoteId(), 77);
    mBob->peer.send(cat({i16(1028), i32(source->id()), i32(77)}));
    // After the owner's 1028 the request is sent once more, now with the number 77 learned from
    // its 1027, so that the owner finds the upload it had queued.
    QCOMPARE(mBob->next(1025), padded(cat({i16(1025), i32(77), i32(source->id()), utf16(path), utf16(QString())})));
    QCOMPARE(source->state(), 38);
    mBob->accept(source->id(), 77, data.size());
    // Asks for the data from offset 0. The last field is how much this source has received so far;
    // twoOwnersInterleave shows the two apart.
    QCOMPARE(mBob->next(1032), padded(cat({i16(1032), i32(77), i64(0), i64(0)})));
    QCOMPARE(source->state(), 41);
    QCOMPARE(file->size(), data.size());
    QCOMPARE(file->date(), fileDate());
    // The timer guards against an owner that accepts and then sends nothing. rangeTimeOut tests
    // what happens when it fires.
    QVERIFY(source->rangeTimer().isActive());
    QCOMPARE(source->rangeTimer().interval(), 8000);
    QSignalSpy completed(file, &KTrafficItem::completed);
    mBob->stream(source->id(), data, 0, data.size());
    // Sent when the file is whole. The checks below need no wait, since the data file has its
    // final name and the record is gone by the time the owner hears of it.
    QCOMPARE(mBob->next(1036), padded(cat({i16(1036), i32(77)})));
    QCOMPARE(completed.size(), 1);
    QCOMPARE(file->state(), 1);
    QCOMPARE(source->state(), 1);
    const QString final = mDir->filePath(QStringLiteral("dl/song.bin"));
    QFile got(final);
    QVERIFY(got.open(QIODevice::ReadOnly));
    QVERIFY(got.readAll() == data);
    QVERIFY(!QFileInfo::exists(final + QStringLiteral(".downloading")));
    QVERIFY(!QFileInfo::exists(final + QStringLiteral(".downloading.state")));
    QCOMPARE(source->doneBytes(), data.size());
    QVERIFY(file->actions().contains(ActionOpenWithShell));
}

void TestKNetworkTraffic::answersWithItsOwnState_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("error");
    QTest::addColumn<qint16>("code");
    QTest::newRow("aborted") << 3 << 5 << qint16(1029);
    // 144 is 0x90. The high bit marks a reason that came from the contact, as in
    // lostSourceIsRedirected, where a reason of 1 is kept as 0x81. The answer leaves it out: 0x90
    // & 0x7F is 16.
    QTest::newRow("paused by the contact") << 3 << 144 << qint16(1029);
    QTest::newRow("queued here") << 20 << 0 << qint16(1027);
    QTest::newRow("completed") << 1 << 0 << qint16(1036);
    // A source that is already downloading ignores a second acceptance; code 0 stands for no
    // answer.
    QTest::newRow("downloading: nothing") << 41 << 0 << qint16(0);
}

void TestKNetworkTraffic::answersWithItsOwnState()
{
    QFETCH(int, state);
    QFETCH(int, error);
    QFETCH(qint16, code);
    // With no download allowed per contact, the queue's timer cannot start the source during the
    // waits and change the state under test.
    QVERIFY(start({{QStringLiteral("TrafficMaxDownloadsPerUser"), 0}}));
    KTrafficDownloadFile *file = linkDownload(QStringLiteral("\\\\Bob\\a.bin"));
    KTrafficDownloadSource *source = file->sources().first();
    source->setState(state, error);
    mBob->peer.clearReceived();
    mBob->accept(source->id(), 88, 100);
    // The same fence as in dispatch: once 1794 is there, an answer to the acceptance would have
    // come before it.
    mBob->peer.send(i16(1793));
    QVERIFY(!mBob->peer.waitFor(1794, TestWait::ceiling()).isEmpty());
    QByteArray expected;
    if (code == 1029)
        expected = cat({i16(1029), i32(88), i32(error & 0x7F)});
    else if (code == 1027)
        expected = cat({i16(1027), i32(88), i32(source->id())});
    else if (code == 1036)
        expected = cat({i16(1036), i32(88)});
    // The 1794 is in the record in every row, so one message means that the acceptance went
    // unanswered and two that it was answered first.
    QCOMPARE(mBob->peer.received().size(), expected.isEmpty() ? 1 : 2);
    if (!expected.isEmpty())
        QCOMPARE(mBob->peer.received().first(), padded(expected));
    QCOMPARE(source->state(), state);
}

void TestKNetworkTraffic::announcedSizeAndDate_data()
{
    QTest::addColumn<qint64>("known");
    QTest::addColumn<qint64>("announced");
    QTest::addColumn<bool>("dateDiffers");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("error");
    QTest::newRow("link: any size") << qint64(-1) << qint64(500) << false << 41 << 0;
    // A link knows no size and takes what the owner tells, but not a negative one. With a size
    // known beforehand, any other one is refused too: it would be another file.
    QTest::newRow("link: a negative size") << qint64(-1) << qint64(-2) << false << 3 << 2;
    QTest::newRow("known size, another one") << qint64(400) << qint64(500) << false << 3 << 2;
    // Another date alone is no reason to refuse as long as no byte has been received; the file
    // then takes the owner's date over.
    QTest::newRow("known size, the same") << qint64(500) << qint64(500) << true << 41 << 0;
}

void TestKNetworkTraffic::announcedSizeAndDate()
{
    QFETCH(qint64, known);
    QFETCH(qint64, announced);
    QFETCH(bool, dateDiffers);
    QFETCH(int, state);
    QFETCH(int, error);
    QVERIFY(start());
    KTrafficDownloadFile *file = linkDownload(QStringLiteral("\\\\Bob\\a.bin"));
    if (known >= 0)
        file->setSize(known);
    KTrafficDownloadSource *source = file->sources().first();
    traffic()->startNextQueuedItem();
    QVERIFY(!mBob->next(1025).isEmpty());
    const QDateTime date = dateDiffers ? fileDate().addDays(1) : fileDate();
    mBob->accept(source->id(), 90, announced, date);
    // 38 is the state of a request sent. Leaving it is the one sign common to both outcomes,
    // accepted with 41 and refused with 3.
    QVERIFY(spin([&] { return source->state() != 38; }));
    QCOMPARE(source->state(), state);
    QCOMPARE(source->error(), error);
    if (state == 3) {
        QCOMPARE(mBob->next(1029), padded(cat({i16(1029), i32(90), i32(2)})));
        // A refused announcement leaves the file as it was: 400 stays 400, and a link's size stays
        // -1.
        QCOMPARE(file->size(), known);
    } else {
        QCOMPARE(file->size(), announced);
        // Nothing received yet: the new date is taken.
        QCOMPARE(file->date(), date);
    }
}

void TestKNetworkTraffic::rangeTimeOut()
{
    QVERIFY(start());
    Owner carol;
    QVERIFY(connectContact(carol, kCarol, 3, QStringLiteral("127.0.0.2")));
    KTrafficDownloadFile *file = linkDownload(QStringLiteral("\\\\Bob\\a.bin"));
    KTrafficDownloadSource *bob = file->sources().first();
    traffic()->startNextQueuedItem();
    QVERIFY(!mBob->next(1025).isEmpty());
    mBob->accept(bob->id(), 90, 4 * 1048576);
    QCOMPARE(mBob->next(1032), padded(cat({i16(1032), i32(90), i64(0), i64(0)})));
    // Nothing came; the time-out chooses again and finds the same offset: no new request.
    QVERIFY(bob->rangeTimer().isActive());
    QCOMPARE(bob->rangeTimer().interval(), 8000);
    // What the range timer calls, called directly here so that the test does not wait out its 8
    // seconds.
    bob->changeOffset();
    mBob->peer.send(i16(1793));
    QVERIFY(!mBob->peer.waitFor(1794, TestWait::ceiling()).isEmpty());
    // The record was emptied when the first 1032 was taken, so this counts repeated requests. A
    // second one for the same offset could make the owner begin the same data again.
    QCOMPARE(mBob->peer.countOf(1032), 0);
    // A second source starts at the first one's slice boundary; when Bob's time-out comes
    // round again it keeps its offset.
    auto *second =
        new KTrafficDownloadSource(QStringLiteral("\\\\Carol\\a.bin"), contact(3), fileDate(), QString(), file);
    // Bob's slot is taken, but the limit counts per contact, so Carol's source can run beside his.
    file->addSource(second);
    second->requeue();
    traffic()->startNextQueuedItem();
    QVERIFY(!carol.next(1025).isEmpty());
    carol.accept(second->id(), 91, 4 * 1048576);
    // The middle of the 4 MiB file: Bob works on the first 2 MiB. Her last field is 0, since she
    // has sent nothing.
    QCOMPARE(carol.next(1032), padded(cat({i16(1032), i32(91), i64(2 * 1048576), i64(0)})));
    // Data Bob was to send arrived from elsewhere: his time-out moves him on.
    file->setBlocks({{0, 1000}});
    bob->changeOffset();
    // Bob stood at 0, which is now covered, so he moves to the first byte still open, 1000. The
    // bytes set by hand are credited to the file's first source, hence 1000 in the last field too.
    QCOMPARE(mBob->next(1032), padded(cat({i16(1032), i32(90), i64(1000), i64(1000)})));
    QVERIFY(bob->rangeTimer().isActive());
}

void TestKNetworkTraffic::overlappingBlocks()
{
    QVERIFY(start());
    const QByteArray data = content(40000, 3);
    KTrafficDownloadFile *file = linkDownload(QStringLiteral("\\\\Bob\\a.bin"));
    KTrafficDownloadSource *source = file->sources().first();
    traffic()->startNextQueuedItem();
    QVERIFY(!mBob->next(1025).isEmpty());
    mBob->accept(source->id(), 90, data.size());
    QVERIFY(!mBob->next(1032).isEmpty());
    // Already on disk from another source (credited to the first source): [10000, 20000).
    file->setBlocks({{10000, 20000}});
    {
        // setBlocks only notes the range as received. The bytes are put into the partial file by
        // hand, or the comparison with the whole content at the end would find a hole. The inner
        // scope closes the file before the download writes to it again.
        QFile part(file->partialFilePath());
        QVERIFY(part.open(QIODevice::ReadWrite));
        part.seek(10000);
        part.write(data.mid(10000, 10000));
    }
    // A block at an unexpected offset is dropped unread.
    mBob->block(source->id(), 8192, QByteArray(8192, 'z'));
    mBob->block(source->id(), 0, data.mid(0, 8192));
    // Running into received data: cut at it, and a new offset is asked for.
    mBob->block(source->id(), 8192, data.mid(8192, 8192));
    // The block began at 8192 and the received range at 10000, so 1808 of its 8192 bytes were
    // kept. The next open byte is 20000. The last field counts the 10000 bytes received from Bob
    // and the 10000 credited to him.
    QCOMPARE(mBob->next(1032), padded(cat({i16(1032), i32(90), i64(20000), i64(20000)})));
    // Start mapped to end. Ranges that touch stay two entries, so code that looks for gaps must
    // not take a second entry for one.
    QCOMPARE(file->blocks()->ranges(), (QMap<qint64, qint64>{{0, 10000}, {10000, 20000}}));
    // A stale block into received data changes nothing.
    mBob->block(source->id(), 20000 - 8192, QByteArray(8192, 'z'));
    // Running past the end of the file: cut at the end; the file completes.
    mBob->block(source->id(), 20000, data.mid(20000) + QByteArray(5000, 'z'));
    // The last block carried 25000 bytes from offset 20000, and 20000 of them fitted into the
    // 40000 of the file. Had the rest been written, the file would be too long and the comparison
    // below would fail.
    QCOMPARE(mBob->next(1036), padded(cat({i16(1036), i32(90)})));
    QVERIFY(file->isCompleted());
    QCOMPARE(source->doneBytes(), 10000 + 10000 + 20000);
    QFile got(file->localPath());
    QVERIFY(got.open(QIODevice::ReadOnly));
    QVERIFY(got.readAll() == data);
}

void TestKNetworkTraffic::twoOwnersInterleave()
{
    // One slot per contact would do for Bob and Carol each; two leave the limit out of what this
    // test is about.
    QVERIFY(start({{QStringLiteral("TrafficMaxDownloadsPerUser"), 2}}));
    Owner carol;
    QVERIFY(connectContact(carol, kCarol, 3, QStringLiteral("127.0.0.2")));
    const qint64 mib = 1048576;
    const QByteArray data = content(6 * mib, 11);
    KTrafficDownloadFile *file = linkDownload(QStringLiteral("\\\\Bob\\v.bin"));
    KTrafficDownloadSource *bob = file->sources().first();
    auto *second =
        new KTrafficDownloadSource(QStringLiteral("\\\\Carol\\v.bin"), contact(3), QDateTime(), QString(), file);
    file->addSource(second);
    second->requeue();
    // One step starts both sources, since they belong to different contacts.
    traffic()->startNextQueuedItem();
    QCOMPARE(bob->state(), 38);
    QCOMPARE(second->state(), 38);
    QVERIFY(!mBob->next(1025).isEmpty());
    QVERIFY(!carol.next(1025).isEmpty());
    // Slices of 2 MiB: Bob takes the first, Carol the second.
    mBob->accept(bob->id(), 90, data.size());
    QCOMPARE(mBob->next(1032), padded(cat({i16(1032), i32(90), i64(0), i64(0)})));
    carol.accept(second->id(), 91, data.size());
    QCOMPARE(carol.next(1032), padded(cat({i16(1032), i32(91), i64(2 * mib), i64(0)})));
    carol.stream(second->id(), data, 2 * mib, 4 * mib);
    // The two connections have no order between them, so Carol's data must be in before Bob's
    // stream starts; the offsets asked for further down depend on which ranges are filled by then.
    QVERIFY(spin([&] { return file->doneBytes() == 2 * mib; }));
    mBob->stream(bob->id(), data, 0, 2 * mib);
    QVERIFY(spin([&] { return file->doneBytes() == 4 * mib; }));
    // Bob reaches Carol's data and splits the gap left with her.
    mBob->block(bob->id(), 2 * mib, data.mid(2 * mib, 8192));
    // Bob's block at 2 MiB falls wholly on data from Carol, so he jumps to 4 MiB, the start of the
    // open rest. The last field stays at 2 MiB: it counts what this source brought, not the 4 MiB
    // the file holds.
    QCOMPARE(mBob->next(1032), padded(cat({i16(1032), i32(90), i64(4 * mib), i64(2 * mib)})));
    second->changeOffset();
    // The open rest runs from 4 to 6 MiB and Bob has taken its start, so Carol gets the middle, 5
    // MiB. changeOffset is called for her because otherwise she would learn of it only by her
    // time-out.
    QCOMPARE(carol.next(1032), padded(cat({i16(1032), i32(91), i64(5 * mib), i64(2 * mib)})));
    carol.stream(second->id(), data, 5 * mib, 6 * mib);
    mBob->stream(bob->id(), data, 4 * mib, 5 * mib);
    // Both owners are told of the end, each with its own number, whichever of them sent the last
    // byte.
    QCOMPARE(mBob->next(1036), padded(cat({i16(1036), i32(90)})));
    QCOMPARE(carol.next(1036), padded(cat({i16(1036), i32(91)})));
    QFile got(file->localPath());
    QVERIFY(got.open(QIODevice::ReadOnly));
    QVERIFY(got.readAll() == data);
    // The two shares add up to the size exactly, so Bob's overlapping block was not counted a
    // second time.
    QCOMPARE(bob->doneBytes() + second->doneBytes(), data.size());
}

void TestKNetworkTraffic::deletingTellsTheOwner()
{
    QVERIFY(start());
    KTrafficDownloadFile *file = linkDownload(QStringLiteral("\\\\Bob\\a.bin"));
    KTrafficDownloadSource *source = file->sources().first();
    traffic()->startNextQueuedItem();
    QVERIFY(!mBob->next(1025).isEmpty());
    mBob->accept(source->id(), 90, 50000);
    QVERIFY(!mBob->next(1032).isEmpty());
    // Some data has to arrive first, or there might be no partial file to keep and later to
    // remove.
    mBob->block(source->id(), 0, QByteArray(1000, 'a'));
    QVERIFY(spin([&] { return file->doneBytes() == 1000; }));
    // Pausing tells the owner and keeps the files; deleting removes them.
    source->execAction(ActionPauseDownload, nullptr);
    QCOMPARE(mBob->next(1029), padded(cat({i16(1029), i32(90), i32(16)})));
    // The record is written in the background after a pause, so the test waits for it. The data
    // file can then be checked at once.
    QVERIFY(spin([&] { return QFileInfo::exists(file->stateFilePath()); }));
    QVERIFY(QFileInfo::exists(file->partialFilePath()));
    // The paths are copied because the file object goes with its deletion, and the checks come
    // after that.
    const QString data = file->partialFilePath();
    const QString state = file->stateFilePath();
    QSignalSpy removed(traffic(), &KNetworkTraffic::trafficItemRemoved);
    QVERIFY(source->execAction(ActionDeleteDownload, nullptr));
    // One signal for the source and one for its file.
    QCOMPARE(removed.size(), 2);
    QVERIFY(traffic()->trafficItems().isEmpty());
    QVERIFY(!QFileInfo::exists(data));
    QVERIFY(!QFileInfo::exists(state));
}

void TestKNetworkTraffic::stateRecordIsByteExact()
{
    KTestSecretStore secrets;
    QVERIFY(start());
    const QString remote = QStringLiteral("\\\\Bob\\Music\\song.bin");
    auto *file = KTrafficDownloadFile::create(dl(QStringLiteral("song.bin")), remote, contact(2), 5000000, fileDate(),
                                              QStringLiteral("pw"), traffic());
    file->setCrc(0xCAFEBABE);
    file->setBlocks({{0, 1000}, {2000, 3000}, {4096, 5000}});
    file->writeState();
    // The password never stands in the record: the secret store keeps it.
    const QList<QPair<qint64, qint64>> ranges = {{4096, 5000}, {2000, 3000}, {0, 1000}};
    QCOMPARE(readFile(file->stateFilePath()),
             Record::version1(remote, 5000000, fileDate(), 0xCAFEBABE, QString(), false, ranges));
    QCOMPARE(secrets.secrets.value(file->secretKey()), QStringLiteral("pw"));
    // The key holds the path of the record, so two downloads of the same remote file into
    // different places do not share one entry.
    QVERIFY(file->secretKey().contains(file->stateFilePath()));
    // writeState above wrote before it returned; a pause leaves the writing to the background,
    // hence the wait. In the new record only the paused flag differs.
    file->abort(KTrafficItem::Paused);
    QVERIFY(spin([&] { return !file->isStateWritePending(); }));
    QCOMPARE(readFile(file->stateFilePath()),
             Record::version1(remote, 5000000, fileDate(), 0xCAFEBABE, QString(), true, ranges));
    // Deleting forgets the password with the files.
    file->deleteByUser();
    QVERIFY(secrets.secrets.isEmpty());
}

void TestKNetworkTraffic::legacyRecordIsReadAndRewritten()
{
    KTestSecretStore secrets;
    QVERIFY(start());
    const QString remote = QStringLiteral("\\\\bob\\Old\\old.bin");
    const QString state = dl(QStringLiteral("old.bin.downloading.state"));
    // The old form carries the password in the record itself and has its ranges in descending
    // order. The remote path names Bob in lower case, and it must still be matched to the contact
    // while its spelling is kept.
    QVERIFY(writeFile(
        state,
        Record::legacy(remote, 300000, fileDate(), 0x1234, QStringLiteral("pw"), false, {{5000, 6000}, {0, 1000}})));
    // Long enough for both ranges, which end at 1000 and 6000. With a shorter data file the
    // restored ranges would be cut down.
    QVERIFY(writeFile(dl(QStringLiteral("old.bin.downloading")), QByteArray(6000, 'x')));
    const QSignalBlocker held = holdQueueTick();
    traffic()->restoreTransfers();
    KTrafficDownloadFile *file = traffic()->fileDownloadByLocalPath(dl(QStringLiteral("old.bin")));
    QVERIFY(file);
    QCOMPARE(file->filePath(), remote);
    QCOMPARE(file->user(), contact(2));
    QCOMPARE(file->size(), 300000);
    QCOMPARE(file->date(), fileDate());
    QCOMPARE(file->crc(), 0x1234u);
    QCOMPARE(file->blocks()->ranges(), (TRanges{{0, 1000}, {5000, 6000}}));
    // Two ranges of 1000 bytes each, not the 6000 bytes the data file is long.
    QCOMPARE(file->doneBytes(), 2000);
    QCOMPARE(file->sources().first()->password(), QStringLiteral("pw"));
    // Rewritten as version 1 at once, the password moved to the secret store.
    QVERIFY(spin([&] { return readFile(state).startsWith(Record::i32(1)); }));
    QCOMPARE(readFile(state),
             Record::version1(remote, 300000, fileDate(), 0x1234, QString(), false, {{5000, 6000}, {0, 1000}}));
    QCOMPARE(secrets.secrets.value(file->secretKey()), QStringLiteral("pw"));
    // The source is queued once its password has been dealt with, so this is waited for before the
    // queue is stepped.
    QVERIFY(spin([&] { return file->sources().first()->state() == KTrafficItem::QueuedByMe; }));
    traffic()->startNextQueuedItem();
    QCOMPARE(mBob->next(1025),
             padded(cat(
                 {i16(1025), i32(0), i32(file->sources().first()->id()), utf16(remote), utf16(QStringLiteral("pw"))})));
}

void TestKNetworkTraffic::unreadableRecordsAreLeftAlone_data()
{
    QTest::addColumn<QByteArray>("record");
    const QString remote = QStringLiteral("\\\\Bob\\x.bin");
    const QByteArray good = Record::version1(remote, 1000, fileDate(), 0, QString(), false, {{0, 10}});
    QByteArray version2 = good;
    // The version is the leading 32-bit number with its highest byte first, so index 3 is the low
    // byte and 1 becomes 2. All else in the record stays valid: the version alone must be enough
    // to leave it alone.
    version2[3] = 2;
    QTest::newRow("version 2") << version2;
    QTest::newRow("bad end mark") << Record::version1(remote, 1000, fileDate(), 0, QString(), false, {{0, 10}},
                                                      0x12345679);
    QTest::newRow("cut short") << good.left(good.size() - 2);
    // Claims 0x10000000 ranges and holds one. At 16 bytes a range that would be 4 GiB, so the
    // count has to be checked against the bytes left before anything is allocated for it.
    QTest::newRow("more ranges than bytes") << Record::i32(1) + Record::str(remote) + Record::i64(1000)
            + Record::utc(fileDate()) + Record::u32(0) + Record::str(QString()) + QByteArray(1, 0)
            + Record::u32(0x10000000) + Record::i64(0) + Record::i64(10) + Record::i32(0x12345678);
    QTest::newRow("legacy, bad end mark") << Record::legacy(remote, 1000, fileDate(), 0, QString(), false, {}, 7);
    QTest::newRow("legacy, cut short")
        << Record::legacy(remote, 1000, fileDate(), 0, QString(), false, {{0, 10}}).left(590);
    // Cut so that -1 stands in the place of the count. All its bytes are 0xFF, so the byte order
    // of the helper that writes it makes no difference.
    QTest::newRow("legacy, negative count")
        << Record::legacy(remote, 1000, fileDate(), 0, QString(), false, {}).left(576) + i32(-1);
    QTest::newRow("neither") << QByteArray("garbage that is no record");
    // Well formed, but the path names the signed-in user, from whom nothing can be downloaded. The
    // last row has no user in its path at all.
    QTest::newRow("my own share") << Record::version1(QStringLiteral("\\\\alice\\x.bin"), 1000, fileDate(), 0,
                                                      QString(), false, {});
    QTest::newRow("no user") << Record::version1(QStringLiteral("x.bin"), 1000, fileDate(), 0, QString(), false, {});
}

void TestKNetworkTraffic::unreadableRecordsAreLeftAlone()
{
    QFETCH(QByteArray, record);
    KTestSecretStore secrets;
    QVERIFY(start());
    const QString state = dl(QStringLiteral("x.bin.downloading.state"));
    QVERIFY(writeFile(state, record));
    QVERIFY(writeFile(dl(QStringLiteral("x.bin.downloading")), QByteArray(10, 'x')));
    traffic()->restoreTransfers();
    QVERIFY(traffic()->trafficItems().isEmpty());
    // Gives work that was put off, such as a rewrite or a removal, the chance to run before the
    // files are compared.
    QCoreApplication::processEvents();
    QCOMPARE(readFile(state), record);
    QVERIFY(QFileInfo::exists(dl(QStringLiteral("x.bin.downloading"))));
}

void TestKNetworkTraffic::restoredRangesAreBounded_data()
{
    QTest::addColumn<qint64>("dataSize");
    QTest::addColumn<TRanges>("expected");
    // Recorded: one before 0, one that overlaps an earlier one, one past the size.
    QTest::newRow("no data file") << qint64(-1) << TRanges();
    // The data file ends inside [200, 300), which is cut to [200, 250). Ranges that break the
    // rules are dropped whole instead: [50, 150) is not trimmed to start at 100, and [900, 1200)
    // does not survive as [900, 1000) even when the data file has all 1000 bytes.
    QTest::newRow("data file shorter than the ranges") << qint64(250) << TRanges{{0, 100}, {200, 250}};
    QTest::newRow("whole data file") << qint64(1000) << TRanges{{0, 100}, {200, 300}};
}

void TestKNetworkTraffic::restoredRangesAreBounded()
{
    QFETCH(qint64, dataSize);
    QFETCH(TRanges, expected);
    KTestSecretStore secrets;
    QVERIFY(start());
    const QString remote = QStringLiteral("\\\\Bob\\r.bin");
    QVERIFY(writeFile(dl(QStringLiteral("r.bin.downloading.state")),
                      Record::version1(remote, 1000, fileDate(), 0, QString(), false,
                                       {{900, 1200}, {200, 300}, {50, 150}, {0, 100}, {-5, 10}})));
    if (dataSize >= 0)
        QVERIFY(writeFile(dl(QStringLiteral("r.bin.downloading")), QByteArray(dataSize, 'r')));
    // With no data file every range goes, yet the download itself is restored and begins again
    // from nothing.
    traffic()->restoreTransfers();
    KTrafficDownloadFile *file = traffic()->fileDownloadByLocalPath(dl(QStringLiteral("r.bin")));
    QVERIFY(file);
    QCOMPARE(file->blocks()->ranges(), expected);
}

void TestKNetworkTraffic::restoreAcrossARestart()
{
    KTestSecretStore secrets;
    QVERIFY(start());
    const QString remote = QStringLiteral("\\\\Bob\\Secret\\f.bin");
    const QString local = dl(QStringLiteral("f.bin"));
    auto *file =
        KTrafficDownloadFile::create(local, remote, contact(2), 100000, fileDate(), QStringLiteral("pw"), traffic());
    // create() makes the download without queueing it; requeue() puts its source into the queue
    // that the next line steps.
    file->requeue();
    traffic()->startNextQueuedItem();
    KTrafficDownloadSource *source = file->sources().first();
    QVERIFY(!mBob->next(1025).isEmpty());
    mBob->accept(source->id(), 90, 100000);
    QVERIFY(!mBob->next(1032).isEmpty());
    const QByteArray data = content(100000, 3);
    mBob->block(source->id(), 0, data.left(4000));
    QVERIFY(spin([&] { return file->doneBytes() == 4000; }));
    file->setCrc(0xABCD0123);
    source->execAction(ActionPauseDownload, nullptr);
    // The pause and the checksum must be in the record before restart() takes the manager away, as
    // the record is all that the next sign-in has.
    QVERIFY(spin([&] { return !file->isStateWritePending(); }));

    QVERIFY(restart());
    // A new manager does not look into the folder by itself; the downloads return with
    // restoreTransfers.
    QVERIFY(traffic()->trafficItems().isEmpty());
    traffic()->restoreTransfers();
    file = traffic()->fileDownloadByLocalPath(local);
    QVERIFY(file);
    source = file->sources().first();
    QCOMPARE(file->blocks()->ranges(), (TRanges{{0, 4000}}));
    QCOMPARE(file->crc(), 0xABCD0123u);
    QVERIFY(file->isPaused());
    // The record does not hold the password. It comes from the secret store after the restore has
    // returned, so it is waited for.
    QVERIFY(spin([&] { return source->password() == QStringLiteral("pw"); }));
    QCOMPARE(file->password(), QStringLiteral("pw"));
    QVERIFY(source->execAction(ActionResumeDownload, nullptr));
    traffic()->startNextQueuedItem();
    QCOMPARE(mBob->next(1025),
             padded(cat({i16(1025), i32(0), i32(source->id()), utf16(remote), utf16(QStringLiteral("pw"))})));
    // The owner gives a new number, 91, and the request goes on from the 4000 bytes kept from the
    // first sign-in.
    mBob->accept(source->id(), 91, 100000);
    QCOMPARE(mBob->next(1032), padded(cat({i16(1032), i32(91), i64(4000), i64(4000)})));
    mBob->stream(source->id(), data, 4000, data.size());
    QVERIFY(spin([&] { return file->isCompleted(); }));
    QCOMPARE(readFile(local), data);
    QVERIFY(!QFileInfo::exists(local + QStringLiteral(".downloading.state")));
    // Completion removes the stored password together with the record.
    QVERIFY(secrets.secrets.isEmpty());
}

// The keychain may answer a restored download's password only after its contact connected
// and the download started: the late answer leaves it running.
void TestKNetworkTraffic::lateKeychainAnswerLeavesTheDownloadRunning()
{
    KTestSecretStore secrets;
    // Reads of the store are held back until releaseReads, so the test decides when the answer
    // comes.
    secrets.holdReads = true;
    QVERIFY(start());
    const QString remote = QStringLiteral("\\\\Bob\\late.bin");
    const QByteArray data = content(40000, 5);
    QVERIFY(writeFile(dl(QStringLiteral("late.bin.downloading.state")),
                      Record::version1(remote, data.size(), fileDate(), 0, QString(), false, {{0, 4000}})));
    QVERIFY(writeFile(dl(QStringLiteral("late.bin.downloading")), data.left(4000)));
    traffic()->restoreTransfers();
    KTrafficDownloadFile *file = traffic()->fileDownloadByLocalPath(dl(QStringLiteral("late.bin")));
    QVERIFY(file);
    KTrafficDownloadSource *source = file->sources().first();

    // Bob connects again before the keychain answers: the download starts and runs.
    mBob->peer.abort();
    // The old connection has to be seen as lost first. Otherwise connectContact could take the
    // contact, still marked as connected, for the new connection.
    QVERIFY(spin([&] { return !contact(2)->isConnected(); }));
    mBob = std::make_unique<Owner>();
    QVERIFY(connectContact(*mBob, kBob, 2, QString()));
    traffic()->startNextQueuedItem();
    QVERIFY(!mBob->next(1025).isEmpty());
    mBob->accept(source->id(), 93, data.size());
    QCOMPARE(mBob->next(1032), padded(cat({i16(1032), i32(93), i64(4000), i64(4000)})));
    QCOMPARE(source->state(), KTrafficItem::Downloading);

    // Exactly one read was waiting, the one for this download. The answer is delivered while the
    // source is downloading, and the state is looked at right after it.
    QCOMPARE(secrets.releaseReads(), 1);
    QCOMPARE(source->state(), KTrafficItem::Downloading);
    mBob->stream(source->id(), data, 4000, data.size());
    QVERIFY(spin([&] { return file->isCompleted(); }));
    QCOMPARE(readFile(dl(QStringLiteral("late.bin"))), data);
    // Had the late answer put the source back into the queue, Bob would have been sent a 1027, as
    // in lowerLimitsQueueTheLatest.
    QCOMPARE(mBob->peer.countOf(1027), 0);
}

void TestKNetworkTraffic::crashBetweenWritesResumesByteExact_data()
{
    // Received blocks reach the data file gathered, several at a time: a crash finds the
    // data file behind what was received, and the last record further behind still.
    QTest::addColumn<qint64>("recordAt");
    QTest::addColumn<qint64>("crashAt");
    // recordAt is how much has been received when a record is written, crashAt where the stream
    // stops. In this row 120000 bytes come after the record and have to be fetched again. With
    // recordAt 0 no further record is written, and all of it is fetched again.
    QTest::newRow("blocks gathered after the last record") << qint64(300000) << qint64(420000);
    QTest::newRow("gathered blocks written, no record since") << qint64(0) << qint64(600000);
    QTest::newRow("at once after a record") << qint64(600000) << qint64(600000);
    QTest::newRow("record inside the last gathered write") << qint64(540000) << qint64(800000);
}

void TestKNetworkTraffic::crashBetweenWritesResumesByteExact()
{
    QFETCH(qint64, recordAt);
    QFETCH(qint64, crashAt);
    KTestSecretStore secrets;
    QVERIFY(start());
    const QString remote = QStringLiteral("\\\\Bob\\Music\\big.bin");
    const QString local = dl(QStringLiteral("big.bin"));
    // The odd 17 bytes keep the end of the file off every round block boundary.
    const QByteArray data = content(1000000 + 17, 11);
    auto *file = KTrafficDownloadFile::create(local, remote, contact(2), data.size(), fileDate(), QString(), traffic());
    file->requeue();
    traffic()->startNextQueuedItem();
    KTrafficDownloadSource *source = file->sources().first();
    QVERIFY(!mBob->next(1025).isEmpty());
    mBob->accept(source->id(), 90, data.size());
    QVERIFY(!mBob->next(1032).isEmpty());
    // The record written at the start has to be on disk before any data comes: in the row with
    // recordAt 0 it is the one the crash leaves behind.
    QVERIFY(spin([&] { return !file->isStateWritePending(); }));
    if (recordAt > 0) {
        mBob->stream(source->id(), data, 0, recordAt);
        QVERIFY(spin([&] { return file->doneBytes() == recordAt; }));
        // Written at once, not in the background. The blocks gathered so far must be in the data
        // file before the record names them, or the check of the claimed ranges below would fail.
        file->writeState();
    }
    mBob->stream(source->id(), data, recordAt, crashAt);
    QVERIFY(spin([&] { return file->doneBytes() == crashAt; }));
    // What a crash leaves on disk now.
    const QByteArray dataLeft = readFile(file->partialFilePath());
    const QByteArray recordLeft = readFile(file->stateFilePath());
    QVERIFY(!recordLeft.isEmpty());

    QVERIFY(restart());
    QVERIFY(writeFile(local + QStringLiteral(".downloading"), dataLeft));
    QVERIFY(writeFile(local + QStringLiteral(".downloading.state"), recordLeft));
    traffic()->restoreTransfers();
    file = traffic()->fileDownloadByLocalPath(local);
    QVERIFY(file);
    // The record promises no byte the data file does not hold.
    const TRanges claimed = file->blocks()->ranges();
    // The first value of the map is the end of the first range, and with data from one stream that
    // range starts at 0. So it must equal recordAt, and an empty map must mean 0.
    QCOMPARE(claimed.isEmpty() ? qint64(0) : claimed.first(), recordAt);
    for (auto it = claimed.cbegin(); it != claimed.cend(); ++it)
        QVERIFY(dataLeft.mid(it.key(), it.value() - it.key()) == data.mid(it.key(), it.value() - it.key()));
    source = file->sources().first();
    // The queue is stepped anew at each turn, because the restored source may not be queued yet
    // when the first step looks.
    QVERIFY(spin([&] {
        traffic()->startNextQueuedItem();
        return mBob->peer.countOf(1025) > 0;
    }));
    mBob->peer.clearReceived();
    mBob->accept(source->id(), 91, data.size());
    // The download goes on from the record and not from crashAt: bytes in the data file beyond the
    // last record are not counted on.
    QCOMPARE(mBob->next(1032), padded(cat({i16(1032), i32(91), i64(recordAt), i64(recordAt)})));
    mBob->stream(source->id(), data, recordAt, data.size());
    QVERIFY(spin([&] { return file->isCompleted(); }));
    QVERIFY(readFile(local) == data);
    QVERIFY(!QFileInfo::exists(local + QStringLiteral(".downloading.state")));
}

void TestKNetworkTraffic::partialReadsSeeGatheredBlocks()
{
    KTestSecretStore secrets;
    QVERIFY(start());
    const QString path = QStringLiteral("\\\\Bob\\Music\\clip.bin");
    const QByteArray data = content(700000, 13);
    KTrafficDownloadFile *file = linkDownload(path);
    QVERIFY(file);
    KTrafficDownloadSource *source = file->sources().first();
    traffic()->startNextQueuedItem();
    QVERIFY(!mBob->next(1025).isEmpty());
    mBob->accept(source->id(), 92, data.size());
    QVERIFY(!mBob->next(1032).isEmpty());
    // Bytes received and not yet in the data file are read as received, beside bytes
    // already written; a read reaching past them reads nothing.
    mBob->stream(source->id(), data, 0, 300000);
    QVERIFY(spin([&] { return file->doneBytes() == 300000; }));
    // The newest 20000 bytes received. The read after it spans almost all of the 300000, so it has
    // to join written and gathered bytes without a seam.
    QVERIFY(file->readPartialData(280000, 20000) == data.mid(280000, 20000));
    QVERIFY(file->readPartialData(100, 299900) == data.mid(100, 299900));
    // Ends at 300001, one byte past what was received. The result is empty, not the 10000 bytes
    // that are there, so a caller does not mistake a short read for the whole.
    QVERIFY(file->readPartialData(290000, 10001).isEmpty());
    // Reading leaves the download as it was: the rest arrives and lands in its place.
    mBob->stream(source->id(), data, 300000, 310000);
    QVERIFY(spin([&] { return file->doneBytes() == 310000; }));
    // The added 10000 bytes stand behind the others: the reads in between have not moved the place
    // where the next block is written.
    QVERIFY(file->readPartialData(0, 310000) == data.left(310000));
    mBob->stream(source->id(), data, 310000, data.size());
    QVERIFY(spin([&] { return file->isCompleted(); }));
    QVERIFY(readFile(mDir->filePath(QStringLiteral("dl/clip.bin"))) == data);
}

void TestKNetworkTraffic::folderIsRestoredAsOneDownload()
{
    KTestSecretStore secrets;
    QVERIFY(start());
    const QString a = QStringLiteral("\\\\Bob\\Music\\Album\\a.bin");
    const QString b = QStringLiteral("\\\\Bob\\Music\\Album\\sub\\b.bin");
    // There is no record for the folder itself. It is put together again from the records of the
    // files below it, at different depths, and from the remote paths in them.
    QVERIFY(writeFile(dl(QStringLiteral("Album/a.bin.downloading.state")),
                      Record::version1(a, 1000, fileDate(), 0, QString(), false, {})));
    QVERIFY(writeFile(dl(QStringLiteral("Album/sub/b.bin.downloading.state")),
                      Record::version1(b, 2000, fileDate(), 0, QString(), true, {})));
    traffic()->restoreTransfers();
    // Asked for in lower case; the path found keeps the spelling of the records.
    KTrafficDownloadDirectory *folder = traffic()->findDownloadDirectory(QStringLiteral("\\\\bob\\music\\album"));
    QVERIFY(folder);
    QCOMPARE(folder->filePath(), QStringLiteral("\\\\Bob\\Music\\Album"));
    QCOMPARE(folder->localPath(), dl(QStringLiteral("Album")));
    QCOMPARE(folder->files().size(), 2);
    QCOMPARE(folder->size(), 3000);
    QCOMPARE(folder->fileName(), QStringLiteral("Album (2 files)"));
    QCOMPARE(traffic()->findDownloadSource(b)->file()->directory(), folder);
    // The paused flag stays with its own file and does not spread to the rest of the folder.
    QVERIFY(traffic()->findDownloadSource(b)->file()->isPaused());
    // The folder, its two files and the one source of each.
    QCOMPARE(traffic()->trafficItems().size(), 5);
    // Deleting the folder takes its files with their records.
    folder->deleteByUser();
    QVERIFY(traffic()->trafficItems().isEmpty());
    QVERIFY(!QFileInfo::exists(dl(QStringLiteral("Album/sub/b.bin.downloading.state"))));
}

void TestKNetworkTraffic::crcAskedFromItsSize_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("asked");
    // The bound itself counts: 524288 bytes are asked for, one less is not. A size that is not
    // known yet asks for nothing either.
    QTest::newRow("below 512 KiB") << qint64(524287) << 0;
    QTest::newRow("512 KiB") << qint64(524288) << 1;
    QTest::newRow("size unknown") << qint64(-1) << 0;
}

void TestKNetworkTraffic::crcAskedFromItsSize()
{
    QFETCH(qint64, size);
    QFETCH(int, asked);
    QVERIFY(start());
    const QString path = QStringLiteral("\\\\Bob\\Music\\song.bin");
    KTrafficDownloadFile *file = bobDownload(path, size);
    file->requeue();
    // Once per connection: a second requeue asks nothing more.
    file->requeue();
    traffic()->startNextQueuedItem();
    // waitFor and not next(), which would drop the 1037 that is counted in the next line. The
    // checksum question goes out before the request, so it has arrived by the time 1025 is here.
    QVERIFY(!mBob->peer.waitFor(1025, TestWait::ceiling()).isEmpty());
    QCOMPARE(mBob->peer.countOf(1037), asked);
    if (asked)
        QCOMPARE(mBob->peer.received().first(), padded(cat({i16(1037), i32(file->id()), utf16(path)})));
    QCOMPARE(file->isCrcRequested(), asked == 1);
}

void TestKNetworkTraffic::crcFromTheOwnerSearchesEveryContact()
{
    KTestSecretStore secrets;
    QVERIFY(start());
    Owner carol;
    QVERIFY(connectContact(carol, kCarol, 3, QStringLiteral("127.0.0.2")));
    const qint64 size = 1048576;
    KTrafficDownloadFile *file = bobDownload(QStringLiteral("\\\\Bob\\Music\\song.bin"), size);
    file->requeue();
    QVERIFY(!mBob->next(1037).isEmpty());
    // The answer repeats the file's id from the question, followed by the checksum.
    mBob->peer.send(cat({i16(1038), i32(file->id()), u32(0xC0FFEE)}));
    QVERIFY(spin([&] { return file->crc() == 0xC0FFEEu; }));
    QVERIFY(!file->isCrcRequested());
    // Kept at once in the record.
    QVERIFY(spin([&] { return !file->isStateWritePending(); }));
    QFile record(file->stateFilePath());
    QVERIFY(record.open(QIODevice::ReadOnly));
    // Read back from disk with the manager's own reader, so this tests that the checksum was
    // stored. The layout of the record is pinned in stateRecordIsByteExact.
    TDownloadState state;
    QVERIFY(KTrafficDownloadFile::readStateRecord(&record, &state));
    QCOMPARE(state.crc, 0xC0FFEEu);
    // One download a second sends its searches, to every connected contact.
    QCOMPARE(traffic()->crcSearchList(), QList<KTrafficDownloadFile *>{file});
    QVERIFY(traffic()->crcSearchTimer().isActive());
    QCOMPARE(traffic()->crcSearchTimer().interval(), 1000);
    // Stands for one tick of the timer. The only download in the list has now been searched for,
    // so the timer stops.
    traffic()->nextNeedSearchCrc();
    QVERIFY(!traffic()->crcSearchTimer().isActive());
    // The search holds what identifies the content, its size and checksum, and the file's id for
    // the answers. The same bytes go to both contacts.
    const QByteArray search =
        padded(cat({i16(1030), i32(file->id()), utf16(QString()), i64(size), i64(0), u32(0xC0FFEE)}));
    QCOMPARE(mBob->next(1030), search);
    QCOMPARE(carol.next(1030), search);
    // Carol's answer naming someone else's file changes nothing; her own file is a source,
    // queued.
    const QSignalBlocker held = holdQueueTick();
    carol.peer.send(cat({i16(1031), i32(file->id()), utf16(QStringLiteral("\\\\Bob\\Other\\song.bin"))}));
    const QString copy = QStringLiteral("\\\\Carol\\Copy\\song.bin");
    carol.peer.send(cat({i16(1031), i32(file->id()), utf16(copy)}));
    // Both answers came over Carol's connection in order. Once the second has added its source,
    // the first has been handled, and it can be checked to have added none.
    QVERIFY(spin([&] { return file->sources().size() == 2; }));
    QVERIFY(!traffic()->findDownloadSource(QStringLiteral("\\\\Bob\\Other\\song.bin")));
    KTrafficDownloadSource *second = traffic()->findDownloadSource(copy);
    QVERIFY(second);
    QCOMPARE(second->user(), contact(3));
    QCOMPARE(second->state(), KTrafficItem::QueuedByMe);
    traffic()->startNextQueuedItem();
    QCOMPARE(carol.next(1025), padded(cat({i16(1025), i32(0), i32(second->id()), utf16(copy), utf16(QString())})));
}

void TestKNetworkTraffic::crcFoundCountsOnlyFromASearchedContact()
{
    QVERIFY(start());
    Owner carol;
    QVERIFY(connectContact(carol, kCarol, 3, QStringLiteral("127.0.0.2")));
    KTrafficDownloadFile *file = bobDownload(QStringLiteral("\\\\Bob\\Music\\song.bin"), 1048576);
    // The checksum is set by hand and no search is sent, so Carol answers a question she was not
    // asked. Her path would be accepted after a search, as in the test before this one.
    file->setCrc(0x1234);
    carol.peer.send(cat({i16(1031), i32(file->id()), utf16(QStringLiteral("\\\\Carol\\Copy\\song.bin"))}));
    // An unknown id after it: its answer tells that the answer before it was handled.
    carol.peer.send(cat({i16(1027), i32(999999), i32(12)}));
    QVERIFY(!carol.next(1029).isEmpty());
    QCOMPARE(file->sources().size(), 1);
    QVERIFY(!traffic()->findDownloadSource(QStringLiteral("\\\\Carol\\Copy\\song.bin")));
}

void TestKNetworkTraffic::lostSourceIsRedirected()
{
    KTestSecretStore secrets;
    QVERIFY(start());
    const QString old = QStringLiteral("\\\\Bob\\Music\\song.bin");
    KTrafficDownloadFile *file = bobDownload(old, 1048576);
    file->setCrc(0x1234);
    KTrafficDownloadSource *source = file->sources().first();
    file->requeue();
    traffic()->startNextQueuedItem();
    QVERIFY(!mBob->next(1025).isEmpty());
    // The owner no longer has the file there: its shares are searched by CRC.
    mBob->peer.send(cat({i16(1029), i32(source->id()), i32(1)}));
    QVERIFY(spin([&] { return source->error() == 0x81; }));
    QCOMPARE(traffic()->crcSearchList(), QList<KTrafficDownloadFile *>{file});
    traffic()->nextNeedSearchCrc();
    QCOMPARE(mBob->next(1030),
             padded(cat({i16(1030), i32(file->id()), utf16(QString()), i64(1048576), i64(0), u32(0x1234)})));
    const QString moved = QStringLiteral("\\\\Bob\\Moved\\song.bin");
    const QSignalBlocker held = holdQueueTick();
    mBob->peer.send(cat({i16(1031), i32(file->id()), utf16(moved)}));
    // The answer comes from the contact whose source was lost, so that source is given the new
    // path and queued again. A contact without a source would have got a second one instead.
    QVERIFY(spin([&] { return source->state() == KTrafficItem::QueuedByMe; }));
    QCOMPARE(source->filePath(), moved);
    QCOMPARE(traffic()->findDownloadSource(moved), source);
    // The lookup by path has to follow the move. If the old entry stayed, a new download of the
    // old path would find this source.
    QVERIFY(!traffic()->findDownloadSource(old));
    QCOMPARE(file->sources().size(), 1);
    traffic()->startNextQueuedItem();
    // The owner's number is 0 again: the request for the new path is a fresh one.
    QCOMPARE(mBob->next(1025), padded(cat({i16(1025), i32(0), i32(source->id()), utf16(moved), utf16(QString())})));
}

void TestKNetworkTraffic::crcAnsweredOnlyWhenAllowed_data()
{
    QTest::addColumn<QString>("folderXml");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("answered");
    const QString open =
        QStringLiteral("<sharedfolder><name>Music</name><access>3</access><forallgroups>1</forallgroups>"
                       "<source>%1</source></sharedfolder>");
    const QString shut = QStringLiteral("<sharedfolder><name>Music</name><access>3</access><source>%1</source>"
                                        "</sharedfolder>");
    const QString listOnly = QStringLiteral("<sharedfolder><name>Music</name><access>1</access>"
                                            "<forallgroups>1</forallgroups><source>%1</source></sharedfolder>");
    const QString file = QStringLiteral("\\\\Alice\\Music\\big.bin");
    QTest::newRow("open folder") << open << QString() << file << true;
    QTest::newRow("not shared with the contact") << shut << QString() << file << false;
    QTest::newRow("access below download") << listOnly << QString() << file << false;
    // The question carries an id and a path but no password, so a file in a protected folder gets
    // no answer in this row though the contact may otherwise download from it.
    QTest::newRow("protected, no upload's password") << open << QStringLiteral("pw") << file << false;
    QTest::newRow("no such file") << open << QString() << QStringLiteral("\\\\Alice\\Music\\none.bin") << false;
    QTest::newRow("a folder") << open << QString() << QStringLiteral("\\\\Alice\\Music") << false;
}

void TestKNetworkTraffic::crcAnsweredOnlyWhenAllowed()
{
    QFETCH(QString, folderXml);
    QFETCH(QString, password);
    QFETCH(QString, asked);
    QFETCH(bool, answered);
    QVERIFY(start());
    // My shares are found through the signed-in network.
    TestMainServices app(mFix->network());
    const QString source = mDir->filePath(QStringLiteral("music"));
    const QByteArray data = content(600000, 11);
    QVERIFY(writeFile(source + QStringLiteral("/big.bin"), data));
    QDomDocument doc;
    QVERIFY(doc.setContent(folderXml.arg(source)));
    auto *folder = new KSharedFolderMe(doc.documentElement());
    folder->setPassword(password);
    // The folder's first scan finds the file: it joins my root once that is over.
    QVERIFY(spin([folder] { return !folder->isReading(); }));
    mFix->network()->users()->me()->share()->addChild(folder);
    // The folder's first scan finds the file.
    QVERIFY(spin([folder] { return folder->isAvailable(); }));
    auto *file = qobject_cast<KSharedFile *>(folder->childByName(QStringLiteral("big.bin")));
    QVERIFY(file);
    // 5 is the asker's own number and comes back in the answer.
    mBob->peer.send(cat({i16(1037), i32(5), utf16(asked)}));
    if (answered) {
        // The expected value is computed by the program's own function, so this tests who gets an
        // answer and for which file, not the checksum itself.
        QCOMPARE(
            mBob->next(1038),
            padded(cat({i16(1038), i32(5), u32(KSharedFile::createCrcFromFile(source + QStringLiteral("/big.bin")))})));
        QVERIFY(spin([&] { return !KTrafficCrcRequest::find(file); }));
        return;
    }
    mBob->peer.send(cat({i16(1027), i32(999999), i32(12)}));
    QVERIFY(!mBob->next(1029).isEmpty());
    // No calculation was begun either: reading a large file for a contact who may not have it
    // would already be a cost.
    QVERIFY(!KTrafficCrcRequest::find(file));
    QCOMPARE(mBob->peer.countOf(1038), 0);
}

void TestKNetworkTraffic::pushOffers_data()
{
    QTest::addColumn<QString>("elements");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("targetExists");
    QTest::addColumn<int>("refusal");
    const QString writable = QStringLiteral("<access>5</access><forallgroups>1</forallgroups>");
    const QString music = QStringLiteral("\\\\Alice\\Music");
    QTest::newRow("accepted") << writable << music << "new.bin" << QString() << qint64(1000) << false << 0;
    QTest::newRow("no such folder") << writable << QStringLiteral("\\\\Alice\\Films") << "new.bin" << QString()
                                    << qint64(1000) << false << 9;
    QTest::newRow("another user's folder")
        << writable << QStringLiteral("\\\\Carol\\Music") << "new.bin" << QString() << qint64(1000) << false << 9;
    QTest::newRow("wrong password") << writable << music << "new.bin"
                                    << "bad" << qint64(1000) << false << 6;
    QTest::newRow("read only") << QStringLiteral("<access>3</access><forallgroups>1</forallgroups>") << music
                               << "new.bin" << QString() << qint64(1000) << false << 10;
    // A folder that is not shared with the pusher gets the same 9 as one that does not exist,
    // while a shared one that is read only gets 10.
    QTest::newRow("not shared with the pusher")
        << QStringLiteral("<access>5</access>") << music << "new.bin" << QString() << qint64(1000) << false << 9;
    // The quota is compared with the announced size before any data is sent: 10000000 does not fit
    // into 5000000, and 4000000 in the next row does.
    QTest::newRow("over the quota") << writable + QStringLiteral("<quota>5000000</quota>") << music << "new.bin"
                                    << QString() << qint64(10000000) << false << 11;
    QTest::newRow("within the quota") << writable + QStringLiteral("<quota>5000000</quota>") << music << "new.bin"
                                      << QString() << qint64(4000000) << false << 0;
    QTest::newRow("target exists") << writable << music << "old.bin" << QString() << qint64(1000) << true << 3;
    // With access 7 a file of that name may be replaced, so the offer that access 5 refuses with 3
    // is taken.
    QTest::newRow("target exists, full access") << QStringLiteral("<access>7</access><forallgroups>1</forallgroups>")
                                                << music << "old.bin" << QString() << qint64(1000) << true << 0;
    // Names that would leave the folder or cannot be one file name.
    QTest::newRow("name ..") << writable << music << ".." << QString() << qint64(1000) << false << 9;
    QTest::newRow("name .") << writable << music << "." << QString() << qint64(1000) << false << 9;
    QTest::newRow("empty name") << writable << music << "" << QString() << qint64(1000) << false << 9;
    QTest::newRow("slash") << writable << music << "../../out.bin" << QString() << qint64(1000) << false << 9;
    QTest::newRow("control character") << writable << music << "a\x01b.bin" << QString() << qint64(1000) << false << 9;
    QTest::newRow("NUL") << writable << music << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << QString()
                         << qint64(1000) << false << 9;
    QTest::newRow("link out of the folder") << writable << music << "link" << QString() << qint64(1000) << false << 9;
    QTest::newRow("destination ..") << writable << music + QStringLiteral("\\..") << "new.bin" << QString()
                                    << qint64(1000) << false << 9;
    QTest::newRow("destination through a link")
        << writable << music + QStringLiteral("\\dirlink") << "new.bin" << QString() << qint64(1000) << false << 9;
}

void TestKNetworkTraffic::pushOffers()
{
    QFETCH(QString, elements);
    QFETCH(QString, destination);
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(qint64, size);
    QFETCH(bool, targetExists);
    QFETCH(int, refusal);
    KTestSecretStore secrets;
    QVERIFY(start());
    // My shares are found through the signed-in network.
    TestMainServices app(mFix->network());
    // A row with the password "bad" gets a folder protected by "good"; in all other rows the
    // folder has no password, matching the empty one they send.
    KSharedFolderMe *folder =
        myFolder(elements, QStringLiteral("bad") == password ? QStringLiteral("good") : QString());
    QVERIFY(folder);
    const QString outside = mDir->filePath(QStringLiteral("outside"));
    QDir().mkpath(outside);
    // The link points at a file that does not exist in the outside folder. Writing through it
    // would create that file, which the check for an empty outside folder would then find.
    QVERIFY(QFile::link(outside + QStringLiteral("/link"), musicPath() + QStringLiteral("/link")));
    QVERIFY(QFile::link(outside, musicPath() + QStringLiteral("/dirlink")));
    if (targetExists)
        QVERIFY(writeFile(musicPath() + QStringLiteral("/") + name, "old"));
    Q_UNUSED(folder);
    const QString temporary = QStringLiteral("\\\\Bob\\^^Upload0000002A\\") + name;
    // The offer: the pusher's number 42, the path from which the file is to be fetched, size,
    // date, the folder it is meant for and that folder's password. The 2A in the temporary path is
    // the same 42 in hexadecimal.
    mBob->peer.send(cat({i16(1039), i32(42), i32(1), utf16(temporary), i64(size), date3(fileDate()), utf16(destination),
                         utf16(password)}));
    if (refusal) {
        QCOMPARE(mBob->next(1029), padded(cat({i16(1029), i32(42), i32(refusal)})));
        QVERIFY(traffic()->trafficItems().isEmpty());
        QVERIFY(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
        // A refusal must leave my folder as it was. The two links and an old file are all that may
        // be listed; QDir::System is among the filters because dangling links are not listed
        // without it.
        QStringList expected = {QStringLiteral("dirlink"), QStringLiteral("link")};
        if (targetExists)
            expected.append(name);
        expected.sort();
        QCOMPARE(QDir(musicPath())
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name),
                 expected);
        return;
    }
    QVERIFY(spin([&] { return traffic()->findDownloadSource(temporary); }));
    KTrafficDownloadSource *source = traffic()->findDownloadSource(temporary);
    QVERIFY(!source->userStarted());
    // The number is known from the offer, so the first request already carries 42 where a download
    // of my own would send 0.
    QCOMPARE(source->remoteId(), 42);
    auto *file = qobject_cast<KTrafficDownloadFileFromUpload *>(source->file());
    QVERIFY(file);
    QCOMPARE(file->localPath(), QDir::toNativeSeparators(musicPath() + QStringLiteral("/") + name));
    // While the push runs, its share path names the record and not the final file;
    // pushCompletionNeverReplacesBelowFullAccess shows it change on completion.
    QCOMPARE(file->sharePath(), destination + QStringLiteral("\\") + name + QStringLiteral(".downloading.state"));
    traffic()->startNextQueuedItem();
    QCOMPARE(mBob->next(1025), padded(cat({i16(1025), i32(42), i32(source->id()), utf16(temporary), utf16(password)})));
}

void TestKNetworkTraffic::pushIsReceivedIntoTheFolder()
{
    KTestSecretStore secrets;
    QVERIFY(start());
    // My shares are found through the signed-in network.
    TestMainServices app(mFix->network());
    QVERIFY(myFolder(QStringLiteral("<access>5</access><forallgroups>1</forallgroups>")));
    const QString temporary = QStringLiteral("\\\\Bob\\^^Upload00000007\\song.bin");
    const QByteArray data = content(100000, 5);
    mBob->peer.send(cat({i16(1039), i32(7), i32(1), utf16(temporary), i64(data.size()), date3(fileDate()),
                         utf16(QStringLiteral("\\\\Alice\\Music")), utf16(QString())}));
    QVERIFY(spin([&] { return traffic()->findDownloadSource(temporary); }));
    KTrafficDownloadSource *source = traffic()->findDownloadSource(temporary);
    auto *file = source->file();
    // From here on a push is an ordinary download: accepted, streamed in blocks and ended with
    // 1036 by the same code.
    traffic()->startNextQueuedItem();
    QVERIFY(!mBob->next(1025).isEmpty());
    mBob->accept(source->id(), 7, data.size());
    QVERIFY(!mBob->next(1032).isEmpty());
    mBob->stream(source->id(), data, 0, data.size());
    QCOMPARE(mBob->next(1036), padded(cat({i16(1036), i32(7)})));
    QVERIFY(file->isCompleted());
    QCOMPARE(readFile(musicPath() + QStringLiteral("/song.bin")), data);
    // Hidden files are listed too, so neither the partial file nor the record can have stayed
    // behind.
    QCOMPARE(QDir(musicPath()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("song.bin")});
}

void TestKNetworkTraffic::pushResumesFromItsShortRecord_data()
{
    QTest::addColumn<QDateTime>("recordedDate");
    QTest::addColumn<qint64>("recordedSize");
    QTest::addColumn<bool>("dataFile");
    QTest::addColumn<TRanges>("expected");
    QTest::addColumn<bool>("taken");
    // Size and date must both agree with the offer and the data must be there; then the 3000 bytes
    // received earlier count. In the other rows the last column says that the names are taken.
    QTest::newRow("same file") << fileDate() << qint64(100000) << true << TRanges{{0, 3000}} << false;
    // Another file's record, or one without its data, is no push's to take over: the
    // offer is refused and the files stay as they are.
    QTest::newRow("another date") << fileDate().addSecs(60) << qint64(100000) << true << TRanges() << true;
    QTest::newRow("another size") << fileDate() << qint64(99999) << true << TRanges() << true;
    QTest::newRow("no data file") << fileDate() << qint64(100000) << false << TRanges() << true;
}

void TestKNetworkTraffic::pushResumesFromItsShortRecord()
{
    QFETCH(QDateTime, recordedDate);
    QFETCH(qint64, recordedSize);
    QFETCH(bool, dataFile);
    QFETCH(TRanges, expected);
    QFETCH(bool, taken);
    KTestSecretStore secrets;
    QVERIFY(start());
    // My shares are found through the signed-in network.
    TestMainServices app(mFix->network());
    QVERIFY(myFolder(QStringLiteral("<access>5</access><forallgroups>1</forallgroups>")));
    const QString local = musicPath() + QStringLiteral("/song.bin");
    // A push's record is shorter than a download's: version, size, date, ranges and end mark, with
    // no path, checksum or password.
    const QByteArray shortRecord = Record::i32(1) + Record::i64(recordedSize) + Record::utc(recordedDate)
        + Record::ranges({{0, 3000}}) + Record::i32(0x12345678);
    QVERIFY(writeFile(local + QStringLiteral(".downloading.state"), shortRecord));
    if (dataFile)
        QVERIFY(writeFile(local + QStringLiteral(".downloading"), QByteArray(3000, 'd')));
    const QString temporary = QStringLiteral("\\\\Bob\\^^Upload00000007\\song.bin");
    mBob->peer.send(cat({i16(1039), i32(7), i32(1), utf16(temporary), i64(100000), date3(fileDate()),
                         utf16(QStringLiteral("\\\\Alice\\Music")), utf16(QString())}));
    if (taken) {
        // Reason 3, as for any other name that exists. The record and the data are then compared
        // to show that the refusal has not touched them.
        QCOMPARE(mBob->next(1029), padded(cat({i16(1029), i32(7), i32(3)})));
        QVERIFY(traffic()->trafficItems().isEmpty());
        QCOMPARE(readFile(local + QStringLiteral(".downloading.state")), shortRecord);
        QCOMPARE(readFile(local + QStringLiteral(".downloading")), dataFile ? QByteArray(3000, 'd') : QByteArray());
        return;
    }
    QVERIFY(spin([&] { return traffic()->findDownloadSource(temporary); }));
    KTrafficDownloadFile *file = traffic()->findDownloadSource(temporary)->file();
    QCOMPARE(file->blocks()->ranges(), expected);
    // The short record, written from the highest start down.
    file->writeState();
    QCOMPARE(readFile(local + QStringLiteral(".downloading.state")),
             Record::i32(1) + Record::i64(100000) + Record::utc(fileDate())
                 + Record::ranges(expected.isEmpty() ? QList<QPair<qint64, qint64>>()
                                                     : QList<QPair<qint64, qint64>>{{0, 3000}})
                 + Record::i32(0x12345678));
}

namespace {
// The offer of a push of Bob's: its number, the file's name, size and destination.
QByteArray offer(qint32 push, const QString &name, qint64 size,
                 const QString &destination = QStringLiteral("\\\\Alice\\Music"))
{
    // The number stands in the path as eight hexadecimal digits, so push 42 comes from the folder
    // ^^Upload0000002a. pushTemporary has to build the same path, as the tests use it to find the
    // source this offer makes.
    const QString temporary = QStringLiteral("\\\\Bob\\^^Upload%1\\").arg(push, 8, 16, QLatin1Char('0')) + name;
    return cat({i16(1039), i32(push), i32(1), utf16(temporary), i64(size), date3(fileDate()), utf16(destination),
                utf16(QString())});
}

QString pushTemporary(qint32 push, const QString &name)
{
    return QStringLiteral("\\\\Bob\\^^Upload%1\\").arg(push, 8, 16, QLatin1Char('0')) + name;
}
} // namespace

void TestKNetworkTraffic::pushNeverTakesANameThatExists_data()
{
    QTest::addColumn<int>("access");
    // Files there before the offer, each holding "mine"; "name->" makes a dangling link.
    QTest::addColumn<QStringList>("there");
    // What runs under that name: "push" another push, "download" a download of mine.
    QTest::addColumn<QString>("running");
    QTest::addColumn<int>("refusal");
    const QString data = QStringLiteral("report.pdf.downloading");
    const QString state = QStringLiteral("report.pdf.downloading.state");
    const QString final = QStringLiteral("report.pdf");
    QTest::newRow("nothing there") << 5 << QStringList() << QString() << 0;
    QTest::newRow("the data name") << 5 << QStringList{data} << QString() << 3;
    QTest::newRow("the state name") << 5 << QStringList{state} << QString() << 3;
    QTest::newRow("both, no push's record") << 5 << QStringList{data, state} << QString() << 3;
    QTest::newRow("the final name") << 5 << QStringList{final} << QString() << 3;
    // Full access allows replacing the final file, not the two working names: a file under one of
    // those is refused with 7 just as with 5.
    QTest::newRow("the data name, full access") << 7 << QStringList{data} << QString() << 3;
    QTest::newRow("the state name as a dangling link, full access")
        << 7 << QStringList{state + QStringLiteral("->")} << QString() << 3;
    QTest::newRow("the final name, full access") << 7 << QStringList{final} << QString() << 0;
    // This row and the next have full access, so that a refusal can come only from the transfer
    // that is running under the name.
    QTest::newRow("another push of that name runs") << 7 << QStringList() << QStringLiteral("push") << 3;
    QTest::newRow("my download of that name runs") << 7 << QStringList() << QStringLiteral("download") << 3;
}

void TestKNetworkTraffic::pushNeverTakesANameThatExists()
{
    QFETCH(int, access);
    QFETCH(QStringList, there);
    QFETCH(QString, running);
    QFETCH(int, refusal);
    KTestSecretStore secrets;
    QVERIFY(start());
    TestMainServices app(mFix->network());
    QVERIFY(myFolder(QStringLiteral("<access>%1</access><forallgroups>1</forallgroups>").arg(access)));
    const QDir music(musicPath());
    for (const QString &name : std::as_const(there)) {
        if (name.endsWith(QLatin1String("->")))
            QVERIFY(QFile::link(mDir->filePath(QStringLiteral("nowhere")), music.filePath(name.chopped(2))));
        else
            QVERIFY(writeFile(music.filePath(name), "mine"));
    }
    KTrafficDownloadFile *mine = nullptr;
    if (running == QLatin1String("push")) {
        mBob->peer.send(offer(41, QStringLiteral("report.pdf"), 1000));
        // It asks for its file and has written its record before the second offer comes.
        QVERIFY(spin([&] {
            return mBob->peer.countOf(1025) > 0
                && QFileInfo(music.filePath(QStringLiteral("report.pdf.downloading.state"))).size() > 0;
        }));
        QCoreApplication::processEvents();
        mBob->peer.clearReceived();
    } else if (running == QLatin1String("download")) {
        // A download of my own, made straight into the shared folder. Ten bytes and a record put
        // both working names on disk.
        mine = KTrafficDownloadFile::create(music.filePath(QStringLiteral("report.pdf")),
                                            QStringLiteral("\\\\Bob\\Docs\\report.pdf"), contact(2), 1000, fileDate(),
                                            QString(), traffic());
        mine->writeData(0, QByteArray(10, 'm'));
        mine->writeState();
    }
    // A link is noted as a link without reading through it, so replacing it by a file would show
    // as a difference. QDir::System is needed for the dangling one to be listed at all.
    const auto snapshot = [&music] {
        QMap<QString, QByteArray> files;
        for (const QString &name :
             music.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
            files.insert(name,
                         QFileInfo(music.filePath(name)).isSymLink() ? QByteArray("link")
                                                                     : readFile(music.filePath(name)));
        return files;
    };
    const QMap<QString, QByteArray> before = snapshot();
    const int itemsBefore = int(traffic()->trafficItems().size());
    mBob->peer.send(offer(42, QStringLiteral("report.pdf"), 1000));
    if (refusal) {
        QCOMPARE(mBob->next(1029), padded(cat({i16(1029), i32(42), i32(refusal)})));
        // Nothing made, nothing touched.
        QCOMPARE(int(traffic()->trafficItems().size()), itemsBefore);
        QCOMPARE(snapshot(), before);
        if (mine)
            QCOMPARE(mine->blocks()->total(), 10);
        return;
    }
    QVERIFY(spin([&] { return traffic()->findDownloadSource(pushTemporary(42, QStringLiteral("report.pdf"))); }));
    // Both names are its own now, made empty; what was there stays.
    QVERIFY(QFileInfo(music.filePath(QStringLiteral("report.pdf.downloading"))).isFile());
    QVERIFY(QFileInfo::exists(music.filePath(QStringLiteral("report.pdf.downloading.state"))));
    // Also in the row with full access the old file keeps its content for now: it can be replaced
    // when the push completes, not when it is offered.
    for (const QString &name : std::as_const(there))
        QCOMPARE(readFile(music.filePath(name)), QByteArray("mine"));
}

void TestKNetworkTraffic::pushCompletionNeverReplacesBelowFullAccess_data()
{
    QTest::addColumn<int>("access");
    // Files that appear while the push runs, each holding "mine".
    QTest::addColumn<QStringList>("appearing");
    // Where the pushed bytes land.
    QTest::addColumn<QString>("landsAt");
    // Below full access the pushed file goes beside the one that appeared, numbered from 2. When
    // that name is taken too, the next number is tried.
    QTest::newRow("add only: beside the one that appeared")
        << 5 << QStringList{QStringLiteral("report.pdf")} << QStringLiteral("report (2).pdf");
    QTest::newRow("add only: the next free number")
        << 5 << QStringList{QStringLiteral("report.pdf"), QStringLiteral("report (2).pdf")}
        << QStringLiteral("report (3).pdf");
    QTest::newRow("add only, nothing appeared") << 5 << QStringList() << QStringLiteral("report.pdf");
    QTest::newRow("full access replaces")
        << 7 << QStringList{QStringLiteral("report.pdf")} << QStringLiteral("report.pdf");
}

void TestKNetworkTraffic::pushCompletionNeverReplacesBelowFullAccess()
{
    QFETCH(int, access);
    QFETCH(QStringList, appearing);
    QFETCH(QString, landsAt);
    KTestSecretStore secrets;
    QVERIFY(start());
    TestMainServices app(mFix->network());
    QVERIFY(myFolder(QStringLiteral("<access>%1</access><forallgroups>1</forallgroups>").arg(access)));
    const QDir music(musicPath());
    const QByteArray data = content(50000, 9);
    mBob->peer.send(offer(43, QStringLiteral("report.pdf"), data.size()));
    const QString temporary = pushTemporary(43, QStringLiteral("report.pdf"));
    QVERIFY(spin([&] { return traffic()->findDownloadSource(temporary); }));
    KTrafficDownloadSource *source = traffic()->findDownloadSource(temporary);
    auto *file = qobject_cast<KTrafficDownloadFileFromUpload *>(source->file());
    traffic()->startNextQueuedItem();
    QVERIFY(!mBob->next(1025).isEmpty());
    mBob->accept(source->id(), 43, data.size());
    QVERIFY(!mBob->next(1032).isEmpty());
    // Written after the offer was taken, when its check for existing names lies in the past. The
    // completion therefore has to look again before it gives the data its final name.
    for (const QString &name : std::as_const(appearing))
        QVERIFY(writeFile(music.filePath(name), "mine"));
    mBob->stream(source->id(), data, 0, data.size());
    QCOMPARE(mBob->next(1036), padded(cat({i16(1036), i32(43)})));
    QVERIFY(file->isCompleted());
    QCOMPARE(readFile(music.filePath(landsAt)), data);
    // The file object follows to the name it got, both on disk and as a share path, so later
    // actions do not open the stranger's file.
    QCOMPARE(file->localPath(), QDir::toNativeSeparators(music.filePath(landsAt)));
    QCOMPARE(file->sharePath(), QStringLiteral("\\\\Alice\\Music\\") + landsAt);
    for (const QString &name : std::as_const(appearing)) {
        if (name != landsAt)
            QCOMPARE(readFile(music.filePath(name)), QByteArray("mine"));
    }
    QVERIFY(!QFileInfo::exists(music.filePath(QStringLiteral("report.pdf.downloading"))));
    QVERIFY(!QFileInfo::exists(music.filePath(QStringLiteral("report.pdf.downloading.state"))));
}

void TestKNetworkTraffic::pushQuotaHoldsForPushesAtOnce_data()
{
    QTest::addColumn<qint64>("firstSize");
    // What becomes of the first push: "runs", "aborted", "paused" or "completed".
    QTest::addColumn<QString>("then");
    QTest::addColumn<qint64>("secondSize");
    QTest::addColumn<int>("refusal");
    // The quota of the folder is 1000000. The first push has received nothing yet, but its
    // announced 900000 already count, so a second 900000 is refused with 11.
    QTest::newRow("reserved while it runs") << qint64(900000) << "runs" << qint64(900000) << 11;
    // 400000 + 590000 is 990000 and fits.
    QTest::newRow("reserved, room left beside it") << qint64(400000) << "runs" << qint64(590000) << 0;
    QTest::newRow("released on abort") << qint64(900000) << "aborted" << qint64(900000) << 0;
    QTest::newRow("still reserved while paused") << qint64(900000) << "paused" << qint64(900000) << 11;
    QTest::newRow("completed: the file counts") << qint64(400000) << "completed" << qint64(700000) << 11;
    // A completed push counts once, as a file: 400000 + 590000 fits. If its reservation stayed
    // beside the file, the sum would be 1390000 and the offer would be refused.
    QTest::newRow("completed: room left beside it") << qint64(400000) << "completed" << qint64(590000) << 0;
}

void TestKNetworkTraffic::pushQuotaHoldsForPushesAtOnce()
{
    QFETCH(qint64, firstSize);
    QFETCH(QString, then);
    QFETCH(qint64, secondSize);
    QFETCH(int, refusal);
    KTestSecretStore secrets;
    QVERIFY(start());
    TestMainServices app(mFix->network());
    QVERIFY(myFolder(QStringLiteral("<access>5</access><forallgroups>1</forallgroups><quota>1000000</quota>")));
    const QDir music(musicPath());
    const QByteArray data = content(firstSize, 3);
    mBob->peer.send(offer(44, QStringLiteral("a.bin"), firstSize));
    const QString temporary = pushTemporary(44, QStringLiteral("a.bin"));
    QVERIFY(spin([&] { return traffic()->findDownloadSource(temporary); }));
    KTrafficDownloadSource *source = traffic()->findDownloadSource(temporary);
    KTrafficDownloadFile *file = source->file();
    if (then == QLatin1String("aborted") || then == QLatin1String("paused")) {
        // Reason 16 pauses the push and 4 aborts it. The difference decides whether the room stays
        // reserved: a paused push may still go on and needs it.
        mBob->peer.send(cat({i16(1029), i32(source->id()), i32(then == QLatin1String("paused") ? 16 : 4)}));
        QVERIFY(spin([&] { return file->isAborted(); }));
        QCoreApplication::processEvents();
        // An aborted push leaves nothing behind in my folder; a paused one keeps its files.
        const bool kept = then == QLatin1String("paused");
        QCOMPARE(QFileInfo::exists(music.filePath(QStringLiteral("a.bin.downloading"))), kept);
        QCOMPARE(QFileInfo::exists(music.filePath(QStringLiteral("a.bin.downloading.state"))), kept);
    } else if (then == QLatin1String("completed")) {
        traffic()->startNextQueuedItem();
        QVERIFY(!mBob->next(1025).isEmpty());
        mBob->accept(source->id(), 44, firstSize);
        QVERIFY(!mBob->next(1032).isEmpty());
        mBob->stream(source->id(), data, 0, firstSize);
        QVERIFY(!mBob->next(1036).isEmpty());
        QVERIFY(file->isCompleted());
    }
    mBob->peer.send(offer(45, QStringLiteral("b.bin"), secondSize));
    if (refusal) {
        // Refused before anything is made: no source under the temporary path and no partial file
        // in the folder.
        QCOMPARE(mBob->next(1029), padded(cat({i16(1029), i32(45), i32(refusal)})));
        QVERIFY(!traffic()->findDownloadSource(pushTemporary(45, QStringLiteral("b.bin"))));
        QVERIFY(!QFileInfo::exists(music.filePath(QStringLiteral("b.bin.downloading"))));
        // Eight offered together: the six others fare the same.
        for (qint32 push = 46; push < 52; ++push) {
            mBob->peer.send(offer(push, QStringLiteral("c%1.bin").arg(push), secondSize));
            QCOMPARE(mBob->next(1029), padded(cat({i16(1029), i32(push), i32(refusal)})));
        }
    } else {
        QVERIFY(spin([&] { return traffic()->findDownloadSource(pushTemporary(45, QStringLiteral("b.bin"))); }));
    }
}

void TestKNetworkTraffic::folderListing_data()
{
    QTest::addColumn<QString>("elements");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<int>("refusal");
    const QString open = QStringLiteral("<access>3</access><forallgroups>1</forallgroups>");
    const QString music = QStringLiteral("\\\\Alice\\Music");
    QTest::newRow("listed") << open << QString() << music << 0;
    // A path that names nothing and one that names a file get the same reason 1, as neither is a
    // folder that could be listed.
    QTest::newRow("no such folder") << open << QString() << QStringLiteral("\\\\Alice\\Films") << 1;
    QTest::newRow("a file") << open << QString() << music + QStringLiteral("\\big.bin") << 1;
    QTest::newRow("wrong password") << open << QStringLiteral("bad") << music << 6;
    QTest::newRow("list access only") << QStringLiteral("<access>1</access><forallgroups>1</forallgroups>") << QString()
                                      << music << 10;
}

void TestKNetworkTraffic::folderListing()
{
    QFETCH(QString, elements);
    QFETCH(QString, password);
    QFETCH(QString, asked);
    QFETCH(int, refusal);
    QVERIFY(start());
    // My shares are found through the signed-in network.
    TestMainServices app(mFix->network());
    // As soon as a row sends a password, the folder is protected by "good", so "bad" is a wrong
    // one and not merely a superfluous one.
    KSharedFolderMe *folder = myFolder(elements, password.isEmpty() ? QString() : QStringLiteral("good"));
    QVERIFY(folder);
    // Put into the tree without a file on disk. The listing is made from the tree, so this is
    // enough for it and for the row that asks for a file.
    folder->addChild(new KSharedFile(QStringLiteral("big.bin"), 10, fileDate(), fileDate()));
    mBob->peer.send(cat({i16(1034), i32(61), utf16(asked), utf16(password)}));
    if (refusal)
        QCOMPARE(mBob->next(1029), padded(cat({i16(1029), i32(61), i32(refusal)})));
    else
        QCOMPARE(mBob->peer.waitFor(1035, TestWait::ceiling()), padded(cat({i16(1035), i32(61)})));
    // The listing, the file of the folder in it, comes before the end of the listing.
    QCOMPARE(mBob->peer.countOf(KUserShare::ShareListing) > 0, refusal == 0);
}

void TestKNetworkTraffic::folderDownload_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("inMyCopy");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("error");
    // The answers are given without the folder download's id, which does not exist yet; the test
    // puts it in behind the two bytes of the code.
    QTest::newRow("listed") << cat({i16(1035)}) << true << 2 << 0;
    // The contact reports the listing as finished, but my copy of its share has no such folder.
    // The error is 1 without the high bit, as it is my own finding; the contact's word for the
    // same is 0x81 in the next row.
    QTest::newRow("listed, not in my copy") << cat({i16(1035)}) << false << 3 << 1;
    QTest::newRow("not found") << cat({i16(1029)}) + i32(1) << true << 3 << 0x81;
    QTest::newRow("protected") << cat({i16(1029)}) + i32(6) << true << 3 << 0x86;
    QTest::newRow("forbidden") << cat({i16(1029)}) + i32(10) << true << 3 << 0x8A;
}

void TestKNetworkTraffic::folderDownload()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, inMyCopy);
    QFETCH(int, state);
    QFETCH(int, error);
    QVERIFY(start());
    Presence app(mFix->network());
    auto *music = new KSharedFolder(QStringLiteral("Music"), 5);
    music->setAccessLevel(3);
    music->setPassword(QStringLiteral("pw"));
    contact(2)->share()->addChild(music);
    const QString path = QStringLiteral("\\\\Bob\\Music");
    KTrafficDownloadDirectory *folder = traffic()->downloadDirectory(path);
    QVERIFY(folder);
    // A second request for the same folder makes nothing and returns null, so a caller has to
    // check the result.
    QVERIFY(!traffic()->downloadDirectory(path));
    QCOMPARE(folder->state(), KTrafficItem::Requesting);
    QCOMPARE(folder->localPath(), dl(QStringLiteral("Music")));
    // The password comes from my copy of the contact's folder, where it was set above; the caller
    // gave only the path.
    QCOMPARE(mBob->next(1034), padded(cat({i16(1034), i32(folder->id()), utf16(path), utf16(QStringLiteral("pw"))})));
    // Removed after the request has gone out, as downloadDirectory needs the folder in my copy to
    // begin with.
    if (!inMyCopy)
        contact(2)->share()->deleteChild(music);
    QSignalSpy received(folder, &KTrafficDownloadDirectory::directoryReceived);
    // The answer's code, then the folder download's id, then what follows it.
    mBob->peer.send(answer.left(2) + i32(folder->id()) + answer.mid(2));
    QVERIFY(spin([&] { return folder->state() != KTrafficItem::Requesting; }));
    QCOMPARE(folder->state(), state);
    QCOMPARE(folder->error(), error);
    QCOMPARE(received.size(), state == 2 ? 1 : 0);
    if (state != 2)
        return;
    QCOMPARE(folder->fileName(), QStringLiteral("Music (0 files)"));
    const QDateTime date = fileDate();
    KTrafficDownloadFile *file =
        folder->addFile(dl(QStringLiteral("Music/a.mp3")), path + QStringLiteral("\\a.mp3"), 5000, date);
    QVERIFY(file);
    QCOMPARE(file->directory(), folder);
    // The file takes over the folder's password, so its own request will be let into the same
    // folder.
    QCOMPARE(file->password(), QStringLiteral("pw"));
    QCOMPARE(folder->fileName(), QStringLiteral("Music (1 file)"));
    QCOMPARE(folder->size(), 5000);
    // A listed folder without files was in state 2; its first file puts it into the queue.
    QCOMPARE(folder->state(), KTrafficItem::QueuedByMe);
    // Once per remote path, and never outside the folder.
    QVERIFY(!folder->addFile(dl(QStringLiteral("Music/again.mp3")), path + QStringLiteral("\\a.mp3"), 5000, date));
    QVERIFY(!folder->addFile(dl(QStringLiteral("Music/../b.mp3")), path + QStringLiteral("\\b.mp3"), 5000, date));
    QVERIFY(!folder->addFile(dl(QStringLiteral("Other/b.mp3")), path + QStringLiteral("\\b.mp3"), 5000, date));
    QCOMPARE(folder->files().size(), 1);
    // Removing its last file completes the folder download.
    file->deleteByUser();
    QCOMPARE(folder->state(), KTrafficItem::Completed);
    // The folder stays in the list as completed, though the file and its source are gone.
    QCOMPARE(traffic()->trafficItems(), QList<KTrafficItem *>{folder});
}

void TestKNetworkTraffic::listedAgainShowsItsDownload_data()
{
    QTest::addColumn<bool>("wholeFolder");
    QTest::newRow("folder download") << true;
    QTest::newRow("file download") << false;
}

// A download outlives the item it was made from (a listing that lost it, a restart); when
// the contact's listing names the path again, the new item shows the download.
void TestKNetworkTraffic::listedAgainShowsItsDownload()
{
    QFETCH(bool, wholeFolder);
    QVERIFY(start());
    Presence app(mFix->network());
    // Above 0x3001B, so str() writes the newer string form. The reader is given the same version
    // further down, because it chooses the form by it.
    const int v = 0x3001C;
    auto *music = new KSharedFolder(QStringLiteral("Music"), 5);
    music->setAccessLevel(3);
    contact(2)->share()->addChild(music);
    const QDateTime modified(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
    music->addChild(new KSharedFile(QStringLiteral("a.mp3"), 5000, modified, modified));
    const QString path = wholeFolder ? QStringLiteral("\\\\Bob\\Music") : QStringLiteral("\\\\Bob\\Music\\a.mp3");
    KTrafficItem *download = nullptr;
    if (wholeFolder) {
        download = traffic()->downloadDirectory(path);
    } else {
        traffic()->downloadFile(path);
        download = traffic()->findDownloadSource(path);
    }
    QVERIFY(download);
    // The item shows its download before it is removed; what is tested is that its successor shows
    // the same one.
    QCOMPARE(KSharedItem::findByPath(path)->trafficItems(), (QList<KTrafficItem *>{download}));

    // The item's record as the contact's listing gives it: id, kind, name, what the kind
    // holds, then a newer peer's tail (no new files, a date, no thumbnail, no custom part).
    const QByteArray tail = i32(0) + utcDate(2458851, 11045000) + u32(0) + i32(0) + i32(0);
    KSharedItem *parent = nullptr;
    QByteArray record;
    if (wholeFolder) {
        // Deleting the shared item leaves the download alone. The pointer is no longer used after
        // this: the new record is read by the share root above it.
        contact(2)->share()->deleteChild(music);
        parent = contact(2)->share();
        record = i32(5) + i32(1) + str(QStringLiteral("Music"), v) + i32(3) + i64(30) + str(QString(), v) + i32(3)
            + i64(0) + tail;
    } else {
        // Here only the file goes. The folder stays and reads the new record as its child.
        music->deleteChild(music->childByName(QStringLiteral("a.mp3")));
        parent = music;
        record = i32(9) + i32(3) + str(QStringLiteral("a.mp3"), v) + i64(5000) + utcDate(2458851, 0) + tail;
    }
    // Makes sure that nothing is left under the path, or the last check would pass with the old
    // item.
    QVERIFY(!KSharedItem::findByPath(path));
    KCnxMsgIn in(record);
    in.setPeerVersion(v);
    // The record is read directly, without a message around it, so the reading itself has to
    // connect the new item with the download of the same path. No other step follows that could do
    // it.
    KSharedItem *listed = parent->readChildRecord(&in);
    QVERIFY(listed);
    QCOMPARE(listed->filePath(), path);
    QCOMPARE(listed->trafficItems(), (QList<KTrafficItem *>{download}));
}

QTEST_MAIN(TestKNetworkTraffic)
#include "tst_knetworktraffic.moc"
