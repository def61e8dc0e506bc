/*
 * Runs a network object against scripted contacts over loopback and checks how it serves files and
 * pushes them. A test calls start(), which builds the network and connects Bob, then shares a
 * folder or adds a push. Downloader sends the requests 1025 and 1032; the test compares the
 * answers byte by byte and looks at the upload's state. shareFile() publishes the folder anew, so
 * folder and file pointers taken before it are out of date. Seconds are ticked by hand, and
 * cleanup() takes everything apart between tests.
 */
#include "ktestsecretstore.h"
#include "core/kactionid.h"
#include "core/kitemroles.h"
#include "core/ktranslator.h"
#include "network/knetwork.h"
#include "network/wire/kcnxmsgin.h"
#include "network/wire/kcnxvpn.h"
#include "peerhandover.h"
#include "scriptedpeer.h"
#include "shares/ksharedfile.h"
#include "shares/ksharedfolderme.h"
#include "shares/ksharedindex.h"
#include "shares/kusershare.h"
#include "spin.h"
#include "testmainservices.h"
#include "transfers/knetworktraffic.h"
#include "transfers/ktrafficdownloadfile.h"
#include "transfers/ktrafficdownloadsource.h"
#include "transfers/ktraffichttpupload.h"
#include "transfers/ktrafficupload.h"
#include "transfers/ktrafficuserupload.h"
#include "transfers/ktrafficuploadabstract.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"
#include "usersfixture.h"
#include "transferfixture.h"
#include "wirebytes.h"

#include <QDomDocument>
#include <QRandomGenerator>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace TransferFixture;
using namespace WireBytes;
using TestWait::spin;

namespace {

// A contact's download source, as another client asks for a file and takes its blocks.
struct Downloader
{
    ScriptedPeer peer;
    // The bytes gathered so far. Its size is the offset the next block must have, so a test that
    // asks for a range from the middle first fills it up to there.
    QByteArray data;
    // The offset of each block looked at, in order of arrival, noted before the check for a gap.
    QList<qint64> offsets;

    // Waits for a message and then drops everything received, not only that message. Read the
    // answers in the order they are expected, or a later one may go with an earlier one.
    QByteArray next(qint16 code)
    {
        const QByteArray p = peer.waitFor(code);
        peer.clearReceived();
        return p;
    }
    // An uploadId of 0 is a first request; any other value renews the request for an upload or
    // answers a push's offer. sourceId is the downloader's own number, which the answers carry
    // back.
    void request(qint32 uploadId, qint32 sourceId, const QString &path, const QString &password = QString())
    {
        peer.send(cat({i16(1025), i32(uploadId), i32(sourceId), utf16(path), utf16(password)}));
    }
    void range(qint32 uploadId, qint64 offset, qint64 received)
    {
        peer.send(cat({i16(1032), i32(uploadId), i64(offset), i64(received)}));
    }
    // Takes the blocks received so far (in order) into data; true when each was for the
    // source and followed the one before.
    bool takeBlocks(qint32 sourceId)
    {
        // Messages that are not blocks are set aside and put back after the clear, so that a later
        // waitFor() or countOf() still finds them.
        QList<QByteArray> rest;
        for (const QByteArray &p : peer.received()) {
            if (ScriptedPeer::codeOf(p) != 1033) {
                rest << p;
                continue;
            }
            // The layout of a block: code at 0, source id at 2, offset at 6, length at 14, data
            // from 16 on.
            const qint32 to = qFromLittleEndian<qint32>(p.constData() + 2);
            const qint64 offset = qFromLittleEndian<qint64>(p.constData() + 6);
            const quint16 length = qFromLittleEndian<quint16>(p.constData() + 14);
            // Longer than 16 + length is accepted, because a received message may have padding
            // behind its fields.
            if (to != sourceId || p.size() < 16 + length)
                return false;
            offsets << offset;
            // A false leaves the received list as it is. The next call meets the same blocks again
            // and fails again, so a spin() around this runs to its time limit instead of passing
            // over a gap.
            if (offset != data.size())
                return false;
            data += p.mid(16, length);
        }
        peer.clearReceived();
        // received() gives a const reference to the peer's own list; the cast writes the kept
        // messages back into that list.
        for (const QByteArray &p : rest)
            const_cast<QList<QByteArray> &>(peer.received()).append(p);
        return true;
    }
    int blocksWaiting() const { return peer.countOf(1033); }
};

} // namespace

// Uploads of my shared files to contacts: the request handler, the access checks, the
// queue, the pump and its budget, the file's and folder's changes; against scripted
// downloaders over loopback.
class TestKTrafficUpload : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test. Test mode points QStandardPaths at separate
    // directories, away from the user's real data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void cleanup();
    void servesAFileByteExact();
    void namesThatAreNotUtf8StayApart();
    void refusals_data();
    void refusals();
    void changesWhileServing_data();
    void changesWhileServing();
    void rangesAtAndBeyondTheEnd_data();
    void rangesAtAndBeyondTheEnd();
    void rangesAreServedFromTheirOffsets();
    void queuedUnderThePerContactLimit();
    void budgetHoldsBlocksToTheNextSecond();
    void myPublicAddressIsUnmetered();
    void pushNameWithoutAPushIsRefused();
    void repeatedFirstRequestReusesTheUpload();
    void uploadItemsPerContactAreCapped();
    void renewedRequestsAreChecked();
    void onlyTheUploadsContactSpeaksToIt();
    void rangeRequestOutsideTheRunningStatesIsIgnored();
    void neverReadsAhead();
    void betweenTwoManagers();
    void temporaryNames_data();
    void temporaryNames();
    void pushOffersServesAndCompletes();
    void pushWaitsForItsSlot();
    void uploadFilesMakesPushesWithTheirFiles();
    void pausingAndResumingRewriteTheFile();
    void deletingAPushRemovesItsFile();
    void missingLocalFileEndsWithReadError();
    void newPushSkipsNumbersInUse();
    void restorePushes();
    void httpUploadTexts_data();
    void httpUploadTexts();
    void httpUploadCounts();

private:
    // Must come first in a test. The settings are keys below "1/Traffic/"; the result is false
    // when Bob could not be connected.
    bool start(const QVariantMap &settings = {});
    bool connectContact(Downloader &who, const QString &xml, qint32 id, const QString &from);
    KNetworkTraffic *traffic() const { return mFix->network()->traffic(); }
    // Null when there is no such user or it is not an accepted contact.
    KUserAccepted *contact(int id) const
    {
        return qobject_cast<KUserAccepted *>(mFix->network()->users()->userById(id));
    }
    // My folder "Music" on a temporary folder, open to every contact with this access.
    KSharedFolderMe *shareFolder(qint32 access, const QString &password = QString());
    // Replaces the shared folder by a new one with the same access and password, read from the
    // disk again.
    KSharedFolderMe *publishFolder();
    // A file of size bytes in my folder, on disk and in the tree.
    KSharedFile *shareFile(const QString &name, const QByteArray &data);
    // The upload Bob's request for the path made (the 1026 it answered is read).
    KTrafficUploadAbstract *acceptedUpload(Downloader &who, const QString &path, qint32 sourceId, qint64 size);

    // The declaration order is the order start() creates them in, each one needed by some that
    // follow.
    std::unique_ptr<KTestSecretStore> mSecrets;
    std::unique_ptr<QTemporaryDir> mDir;
    std::unique_ptr<UsersFixture> mFix;
    std::unique_ptr<TestMainServices> mApp;
    std::unique_ptr<PeerHandOver> mHandOver;
    std::unique_ptr<Downloader> mBob;
    // Owned by my root share once it is published, so cleanup() only forgets the pointer.
    KSharedFolderMe *mFolder = nullptr;
    // Kept together with the password so that shareFile() can publish the folder again under the
    // same terms.
    qint32 mAccess = 3;
    QString mPassword;
};

// Runs after each test, failed ones included, and so has to cope with a start() that stopped
// halfway. The peers go first, while the network they talk to still exists; the folder on disk and
// the secret store go after the network that uses them.
void TestKTrafficUpload::cleanup()
{
    mBob.reset();
    mHandOver.reset();
    mFolder = nullptr;
    mFix.reset();
    mApp.reset();
    mDir.reset();
    mSecrets.reset();
    // Settings outlive the objects. Without this a speed limit or upload limit set by one test
    // would still hold in the next.
    QSettings().remove(QStringLiteral("1/Traffic"));
    // Objects handed to deleteLater() are destroyed now and not in the middle of the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Puts the parts together in the order they depend on each other: secret store and folder,
// settings, network, services, the port for incoming connections, and last Bob.
bool TestKTrafficUpload::start(const QVariantMap &settings)
{
    mSecrets = std::make_unique<KTestSecretStore>();
    mDir = std::make_unique<QTemporaryDir>();
    // Settings are written before the network is built, so it finds them from its first read on.
    QSettings().setValue(QStringLiteral("1/Traffic/TrafficDownloadPath"), mDir->filePath(QStringLiteral("dl")));
    for (auto it = settings.cbegin(); it != settings.cend(); ++it)
        QSettings().setValue(QStringLiteral("1/Traffic/") + it.key(), it.value());
    mFix = std::make_unique<UsersFixture>(kMe, QString());
    mApp = std::make_unique<TestMainServices>(mFix->network());
    // Seconds are ticked by hand.
    traffic()->secondTimer().stop();
    // The data folder is the same user's in every test: no push of an earlier one.
    QDir(traffic()->uploadsPath()).removeRecursively();
    // The removal above took the folder itself as well. Tests that put files of their own in there
    // need it back.
    QDir().mkpath(traffic()->uploadsPath());
    // Takes incoming connections for the network. The key must be the one that connectContact()
    // dials with.
    mHandOver = std::make_unique<PeerHandOver>(mFix->network(), QStringLiteral("alice-key"));
    mBob = std::make_unique<Downloader>();
    return connectContact(*mBob, kBob, 2, QString());
}

bool TestKTrafficUpload::connectContact(Downloader &who, const QString &xml, qint32 id, const QString &from)
{
    // The contact has to be in the user list before its hello arrives, since the hello names it
    // only by id.
    mFix->network()->updateObjectFromXml(mFix->element(xml));
    if (!who.peer.dial(mHandOver->port(), QStringLiteral("alice-key"), 5000, from))
        return false;
    TPeerProfile me;
    me.id = id;
    who.peer.send(ScriptedPeer::helloV3(me));
    // The answer 258 shows that the peer was accepted; the second half checks that the network
    // also ties the connection to this contact.
    const bool up = !who.peer.waitFor(258).isEmpty() && contact(id) && contact(id)->isConnected();
    // The greeting's messages are dropped so that later counts start from zero.
    who.peer.clearReceived();
    return up;
}

// Makes the directory and publishes it. It is empty the first time, so a test that only calls this
// has a folder without files.
KSharedFolderMe *TestKTrafficUpload::shareFolder(qint32 access, const QString &password)
{
    QDir().mkpath(mDir->filePath(QStringLiteral("music")));
    mAccess = access;
    mPassword = password;
    return publishFolder();
}

// Takes the old folder out, builds a new one from XML, waits for its scan and adds it to my share.
// Returns null when the scan does not end in time; mFolder is null then too.
KSharedFolderMe *TestKTrafficUpload::publishFolder()
{
    KUserShare *root = mFix->network()->users()->me()->share();
    if (mFolder)
        root->deleteChild(mFolder);
    // Cleared before the scan, so that a failure below leaves no pointer to the deleted folder
    // behind.
    mFolder = nullptr;
    QDomDocument doc;
    doc.setContent(QStringLiteral("<sharedfolder><name>Music</name><source>%1</source><access>%2</access>"
                                  "<forallgroups>1</forallgroups><password>%3</password></sharedfolder>")
                       .arg(mDir->filePath(QStringLiteral("music")))
                       .arg(mAccess)
                       .arg(mPassword));
    auto *folder = new KSharedFolderMe(doc.documentElement());
    // The first scan fills it from the disk; then it is published.
    QSignalSpy read(folder, &KSharedFolderMe::readFinished);
    // Until addChild() the folder belongs to nobody, so on a time-out it has to be deleted here.
    if (!read.wait(TestWait::ceiling())) {
        delete folder;
        return nullptr;
    }
    // Changes on the disk are the tests' own to tell: no rescan follows them.
    folder->stopUpdate();
    root->addChild(folder);
    mFolder = folder;
    return folder;
}

// Writes the file, gives it a fixed date and publishes the folder again. Files from earlier calls
// are still on the disk and come back with the new scan, but as new objects.
KSharedFile *TestKTrafficUpload::shareFile(const QString &name, const QByteArray &data)
{
    QFile file(mDir->filePath(QStringLiteral("music/") + name));
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        return nullptr;
    file.flush();
    // The accept message carries the file's date, and the tests expect fileDate() in it.
    file.setFileTime(fileDate(), QFileDevice::FileModificationTime);
    file.close();
    // Shared again, so that its scan finds the file.
    if (!publishFolder())
        return nullptr;
    // The cast gives null when the scan did not find the name or found a directory.
    return qobject_cast<KSharedFile *>(mFolder->childByName(name));
}

// Sends a first request and expects it to be accepted at once, so the contact needs a free slot. A
// queued or refused request gives null, and so does an accept that differs in a single byte.
KTrafficUploadAbstract *TestKTrafficUpload::acceptedUpload(Downloader &who, const QString &path, qint32 sourceId,
                                                           qint64 size)
{
    who.request(0, sourceId, path);
    const QByteArray accept = who.next(1026);
    // Ten bytes hold the code and the two ids. A time-out, which leaves the message empty, ends
    // here as well.
    if (accept.size() < 10)
        return nullptr;
    // The id is chosen by the network, so it is read from the message, behind the code (2) and the
    // source id (4).
    const qint32 uploadId = qFromLittleEndian<qint32>(accept.constData() + 6);
    // The id just read goes back into the expected bytes; this way the source id, size, date and
    // padding are all compared.
    if (accept != padded(cat({i16(1026), i32(sourceId), i32(uploadId), i64(size), date3(fileDate())})))
        return nullptr;
    return qobject_cast<KTrafficUploadAbstract *>(traffic()->trafficItem(uploadId));
}

// Follows one upload through its whole life: 39 once accepted, 40 once a range was asked for, 1
// when the downloader reports the end.
void TestKTrafficUpload::servesAFileByteExact()
{
    QVERIFY(start());
    shareFolder(3);
    // 200007 bytes make 24 whole blocks of 8192 and a last one of 3399.
    const QByteArray data = content(200000 + 7, 5);
    QVERIFY(shareFile(QStringLiteral("song.bin"), data));
    const QString path = QStringLiteral("\\\\Alice\\Music\\song.bin");
    KTrafficUploadAbstract *upload = acceptedUpload(*mBob, path, 500, data.size());
    QVERIFY(upload);
    QCOMPARE(upload->state(), 39);
    QCOMPARE(upload->remoteId(), 500);
    QCOMPARE(upload->user(), contact(2));
    QCOMPARE(upload->filePath(), path);
    // My shared file shows its upload.
    KSharedItem *shared = KSharedItem::findByPath(path);
    QCOMPARE(shared->trafficItems(), (QList<KTrafficItem *>{upload}));
    mBob->range(upload->id(), 0, 0);
    QVERIFY(spin([&] { return mBob->takeBlocks(500) && mBob->data.size() == data.size(); }));
    QVERIFY(mBob->data == data);
    // Sending the last byte does not end the upload. It stays in 40, ready for another range,
    // until message 1036 arrives.
    QCOMPARE(upload->state(), 40);
    QCOMPARE(upload->doneBytes(), data.size());
    // Blocks of the manager's size, the last one shorter.
    QCOMPARE(mBob->offsets.at(1), 8192);
    // The downloader says when it is complete.
    QSignalSpy completed(upload, &KTrafficItem::completed);
    mBob->peer.send(cat({i16(1036), i32(upload->id())}));
    QVERIFY(spin([&] { return completed.size() == 1; }));
    QCOMPARE(upload->state(), 1);
    // A finished upload is no longer bound to the downloader's source.
    QCOMPARE(upload->remoteId(), 0);
    QVERIFY(!upload->isFileOpen());
}

// Checks that names which cannot be decoded stay distinct from the disk scan, through the index,
// to the path in a request. If both bytes became the same replacement character, two files would
// share one path.
void TestKTrafficUpload::namesThatAreNotUtf8StayApart()
{
    // Two files and two directories whose names differ only in bytes that are not UTF-8,
    // made by their bytes as any program may make them.
    QVERIFY(start());
    shareFolder(3);
    const QByteArray music = QFile::encodeName(mDir->filePath(QStringLiteral("music")));
    // Works with raw POSIX calls, because the exact bytes of the name have to reach the file
    // system and a QString cannot be trusted to keep them.
    const auto put = [](const QByteArray &path, const QByteArray &data) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const bool ok = fd >= 0 && ::write(fd, data.constData(), size_t(data.size())) == data.size();
        const qint64 ms = fileDate().toMSecsSinceEpoch();
        // The first entry is the access time, the second the modification time. The date has to be
        // set as acceptedUpload() compares it.
        const timespec times[2] = {{ms / 1000, 0}, {ms / 1000, 0}};
        return fd >= 0 && ::futimens(fd, times) == 0 && ::close(fd) == 0 && ok;
    };
    // Different seeds give different contents, so the bytes served tell which file they came from.
    const QList<QByteArray> contents{content(70000, 41), content(70000, 42), content(9000, 43), content(9000, 44)};
    QVERIFY(put(music + "/a\xff", contents.at(0)));
    QVERIFY(put(music + "/a\xfe", contents.at(1)));
    QVERIFY(::mkdir(QByteArray(music + "/d\xff").constData(), 0755) == 0);
    QVERIFY(::mkdir(QByteArray(music + "/d\xfe").constData(), 0755) == 0);
    QVERIFY(put(music + "/d\xff/x.bin", contents.at(2)));
    QVERIFY(put(music + "/d\xfe/x.bin", contents.at(3)));
    QVERIFY(publishFolder());

    // Four items of four names, and as many entries in the folder's index.
    QStringList files;
    QStringList directories;
    for (KSharedItem *child : mFolder->children())
        (child->isFile() ? files : directories) << child->name();
    QCOMPARE(files.size(), 2);
    QCOMPARE(directories.size(), 2);
    QVERIFY(files.at(0) != files.at(1));
    QVERIFY(directories.at(0) != directories.at(1));
    // The index has to keep all four entries too; a key made from a lossy name would merge some of
    // them.
    QCOMPARE(KSharedIndex::read(mFolder->indexFolder()).size(), 4);

    // Each name serves its own bytes: between them, every file whole.
    const QString folder = QStringLiteral("\\\\Alice\\Music\\");
    QStringList paths;
    for (const QString &name : std::as_const(files))
        paths << folder + name;
    for (const QString &name : std::as_const(directories))
        paths << folder + name + QStringLiteral("\\x.bin");
    QList<QByteArray> served;
    qint32 sourceId = 600;
    for (const QString &path : std::as_const(paths)) {
        // Each file starts at offset 0 again, and takeBlocks() measures offsets against the size
        // of data.
        mBob->data.clear();
        mBob->offsets.clear();
        // -1 for a path that is not found makes acceptedUpload() fail on the size, and the message
        // below then names the path.
        const qint64 size = KSharedItem::findByPath(path) ? KSharedItem::findByPath(path)->size() : -1;
        // Each file gets a source id of its own, 601 to 604, so a block meant for an earlier one
        // would be turned down.
        KTrafficUploadAbstract *upload = acceptedUpload(*mBob, path, ++sourceId, size);
        QVERIFY2(upload, qPrintable(path));
        mBob->range(upload->id(), 0, 0);
        QVERIFY(spin([&] { return mBob->takeBlocks(sourceId) && mBob->data.size() == size; }));
        served << mBob->data;
        mBob->peer.send(cat({i16(1036), i32(upload->id())}));
        // By default a contact has one running upload. Without this wait the next request could be
        // queued instead of accepted.
        QVERIFY(spin([&] { return upload->isCompleted(); }));
    }
    QCOMPARE(served.size(), 4);
    // Places 0 and 1 are the two files, 2 and 3 the files in the two directories. Which of a pair
    // comes first is not known, so the check is that they differ and that each is one of the four
    // contents.
    QVERIFY(served.at(0) != served.at(1) && served.at(2) != served.at(3));
    for (const QByteArray &data : std::as_const(served))
        QVERIFY(contents.contains(data));
}

void TestKTrafficUpload::refusals_data()
{
    // A reason of 0 marks the row that must be accepted; the others give the number the abort
    // carries.
    QTest::addColumn<qint32>("access");
    QTest::addColumn<QString>("folderPassword");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("given");
    QTest::addColumn<qint32>("reason");
    const QString file = QStringLiteral("\\\\Alice\\Music\\a.bin");
    // Reason 1 covers whatever cannot be served under that path: a folder, a missing name, another
    // user's path, or a path that climbs out of the folder.
    QTest::newRow("a folder, readable") << 3 << QString() << QStringLiteral("\\\\Alice\\Music") << QString() << 1;
    QTest::newRow("a folder below it") << 3 << QString() << QStringLiteral("\\\\Alice\\Music\\Sub") << QString() << 1;
    QTest::newRow("no such file") << 3 << QString() << QStringLiteral("\\\\Alice\\Music\\b.bin") << QString() << 1;
    QTest::newRow("no such folder") << 3 << QString() << QStringLiteral("\\\\Alice\\Films\\a.bin") << QString() << 1;
    QTest::newRow("not my path") << 3 << QString() << QStringLiteral("\\\\Bob\\Music\\a.bin") << QString() << 1;
    QTest::newRow("leaving the folder") << 3 << QString() << QStringLiteral("\\\\Alice\\Music\\..\\a.bin") << QString()
                                        << 1;
    // A wrong password and none at all get the same answer, 6.
    QTest::newRow("wrong password") << 3 << QStringLiteral("pw") << file << QStringLiteral("nope") << 6;
    QTest::newRow("no password given") << 3 << QStringLiteral("pw") << file << QString() << 6;
    // Access 1 and access 0 are told apart: 1 gives reason 10, while 0 gives reason 1, the same
    // answer as for a file that does not exist.
    QTest::newRow("access too low") << 1 << QString() << file << QString() << 10;
    QTest::newRow("no access at all") << 0 << QString() << file << QString() << 1;
    QTest::newRow("right password") << 3 << QStringLiteral("pw") << file << QStringLiteral("pw") << 0;
}

void TestKTrafficUpload::refusals()
{
    QFETCH(qint32, access);
    QFETCH(QString, folderPassword);
    QFETCH(QString, path);
    QFETCH(QString, given);
    QFETCH(qint32, reason);
    QVERIFY(start());
    shareFolder(access, folderPassword);
    // Made before shareFile(), whose new scan picks it up; the scan in shareFolder() ran without
    // it.
    QDir().mkpath(mDir->filePath(QStringLiteral("music/Sub")));
    QVERIFY(shareFile(QStringLiteral("a.bin"), content(1000, 1)));
    // Without this check the row for a subfolder could pass just because the folder was not in the
    // tree.
    QVERIFY(mFolder->childByName(QStringLiteral("Sub")));
    mBob->request(0, 600, path, given);
    if (reason == 0) {
        QVERIFY(!mBob->next(1026).isEmpty());
        return;
    }
    QCOMPARE(mBob->next(1029), padded(cat({i16(1029), i32(600), i32(reason)})));
    // No accept may have been sent besides the abort.
    QCOMPARE(mBob->peer.countOf(1026), 0);
    // The abort answers it alone: no upload stays behind for a refused request.
    QVERIFY(traffic()->trafficItems().isEmpty());
    QVERIFY(traffic()->requestedUploads(contact(2)).isEmpty());
}

void TestKTrafficUpload::changesWhileServing_data()
{
    // The change is a word that the test takes apart; "access 1" also holds the new level, from
    // its eighth character on.
    QTest::addColumn<QString>("change");
    QTest::addColumn<qint32>("reason");
    QTest::newRow("folder closed to contacts") << "access 0" << 1;
    // An upload that already runs ends with 1 here, whereas a new request at this level is refused
    // with 10.
    QTest::newRow("folder lowered to listing") << "access 1" << 1;
    QTest::newRow("folder password set") << "password" << 6;
    QTest::newRow("file shrinks on disk") << "shrink" << 4;
    QTest::newRow("file date changes") << "date" << 2;
    QTest::newRow("file size changes in the tree") << "size" << 2;
    QTest::newRow("file deleted from the tree") << "delete" << 1;
    QTest::newRow("file unchanged: no effect") << "touch" << 0;
    QTest::newRow("folder unchanged: no effect") << "folder" << 0;
}

// Brings an upload into state 40 without letting it finish, makes one change and checks the abort
// sent, the state, the error and whether the shared file is still attached.
void TestKTrafficUpload::changesWhileServing()
{
    QFETCH(QString, change);
    QFETCH(qint32, reason);
    QVERIFY(start());
    shareFolder(3);
    const QByteArray data = content(100000, 2);
    KSharedFile *file = shareFile(QStringLiteral("a.bin"), data);
    KTrafficUploadAbstract *upload = acceptedUpload(*mBob, QStringLiteral("\\\\Alice\\Music\\a.bin"), 700, data.size());
    QVERIFY(upload);
    const qint32 id = upload->id();
    // Budget-free Bob would take the file whole at once: a range at the end holds the pump.
    if (change == QLatin1String("shrink")) {
        // Only the last 100 bytes are sent, which opens the file and leaves the upload running.
        mBob->range(id, data.size() - 100, 0);
        QVERIFY(spin([&] { return upload->state() == 40; }));
        // The file shrinks on the disk alone, while the tree still says 100000 bytes. The next
        // range starts at 8, inside the new length of 10, but only two bytes are left there, so it
        // is the read that comes up short.
        QFile::resize(mDir->filePath(QStringLiteral("music/a.bin")), 10);
        mBob->range(id, 8, 0);
    } else {
        // A range that starts at the size is valid and has nothing to send, so the upload stays in
        // 40 while the change is made.
        mBob->range(id, data.size(), data.size());
        QVERIFY(spin([&] { return upload->state() == 40; }));
        if (change.startsWith(QLatin1String("access"))) {
            // "access 0" has its digit at index 7. Setting the level is one step; emit_modified()
            // is what tells the uploads about it.
            mFolder->setAccessLevel(change.mid(7).toInt());
            mFolder->emit_modified();
        } else if (change == QLatin1String("password")) {
            mFolder->setPassword(QStringLiteral("new"));
            mFolder->emit_modified();
        } else if (change == QLatin1String("date")) {
            // The size stays the same and the date moves by a minute, so the date alone has to end
            // the upload.
            file->setFileInfo(data.size(), fileDate().addSecs(60));
        } else if (change == QLatin1String("size")) {
            file->setFileInfo(data.size() + 1, fileDate());
        } else if (change == QLatin1String("delete")) {
            mFolder->deleteChild(file);
        } else if (change == QLatin1String("touch")) {
            file->emit_modified();
        } else {
            mFolder->emit_modified();
        }
    }
    if (reason == 0) {
        // 1793 is answered by 1794. Messages on a connection keep their order, so an abort sent
        // before the answer would have arrived before it, and a count of zero means that none was
        // sent.
        mBob->peer.send(i16(1793));
        QVERIFY(!mBob->peer.waitFor(1794).isEmpty());
        QCOMPARE(mBob->peer.countOf(1029), 0);
        QCOMPARE(upload->state(), 40);
        return;
    }
    QCOMPARE(mBob->next(1029), padded(cat({i16(1029), i32(700), i32(reason)})));
    QCOMPARE(upload->state(), 3);
    QCOMPARE(upload->error(), reason);
    QVERIFY(!upload->isFileOpen());
    // Still attached where the file is still shared to this contact.
    const bool attached = reason == 2 || reason == 4;
    QCOMPARE(static_cast<KTrafficUpload *>(upload)->sharedFile() != nullptr, attached);
}

void TestKTrafficUpload::rangesAtAndBeyondTheEnd_data()
{
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<bool>("fails");
    // An offset equal to the size is the limit case: still allowed, with no bytes behind it.
    QTest::newRow("at the size: nothing to send") << qint64(5000) << false;
    QTest::newRow("beyond the end") << qint64(5001) << true;
    QTest::newRow("negative") << qint64(-1) << true;
    // The smallest 64-bit number would overflow in size - offset, so a check written that way
    // would not be reliable.
    QTest::newRow("far negative") << std::numeric_limits<qint64>::min() << true;
}

// An offset outside 0 to 5000 ends the upload with the read error 4; 5000 itself keeps it running
// until the downloader reports the end.
void TestKTrafficUpload::rangesAtAndBeyondTheEnd()
{
    QFETCH(qint64, offset);
    QFETCH(bool, fails);
    QVERIFY(start());
    shareFolder(3);
    QVERIFY(shareFile(QStringLiteral("a.bin"), content(5000, 3)));
    KTrafficUploadAbstract *upload = acceptedUpload(*mBob, QStringLiteral("\\\\Alice\\Music\\a.bin"), 800, 5000);
    QVERIFY(upload);
    mBob->range(upload->id(), offset, 0);
    if (fails) {
        QCOMPARE(mBob->next(1029), padded(cat({i16(1029), i32(800), i32(4)})));
        QCOMPARE(upload->state(), 3);
        QCOMPARE(upload->error(), 4);
        return;
    }
    QVERIFY(spin([&] { return upload->state() == 40; }));
    mBob->peer.send(cat({i16(1036), i32(upload->id())}));
    QVERIFY(spin([&] { return upload->state() == 1; }));
    // Not even an empty block may be sent for a range with nothing in it.
    QCOMPARE(mBob->peer.countOf(1033), 0);
}

// Uses one upload for several ranges, one after the other, and lets each run to the end of the
// file before the next is asked for.
void TestKTrafficUpload::rangesAreServedFromTheirOffsets()
{
    QVERIFY(start());
    shareFolder(3);
    const QByteArray data = content(700000 + 3, 8);
    QVERIFY(shareFile(QStringLiteral("big.bin"), data));
    KTrafficUploadAbstract *upload =
        acceptedUpload(*mBob, QStringLiteral("\\\\Alice\\Music\\big.bin"), 1030, data.size());
    QVERIFY(upload);
    // The file is read in stretches longer than a block: each request, forward past what
    // was read, back into it or at odd offsets, gets the file's bytes from its offset on.
    for (const qint64 from : {qint64(0), qint64(400001), qint64(5), qint64(262143), qint64(699999), qint64(0)}) {
        // Filled with the bytes before the range, so that takeBlocks() accepts the first block at
        // that offset and the comparison below covers the whole file. At 699999 only four bytes
        // are left to send.
        mBob->data = data.left(from);
        mBob->range(upload->id(), from, 0);
        QVERIFY(spin([&] { return mBob->takeBlocks(1030) && mBob->data.size() == data.size(); }));
        QVERIFY(mBob->data == data);
    }
}

// Takes the second request of a contact through the queue: 1027 with the upload's id, then 1028
// when a slot is free, then the downloader's renewed request and the accept.
void TestKTrafficUpload::queuedUnderThePerContactLimit()
{
    QVERIFY(start());
    // The rest of the test rests on this default: with a limit of 2 the second request would be
    // accepted at once.
    QCOMPARE(traffic()->maxUploadsPerUser(), 1);
    shareFolder(3);
    QVERIFY(shareFile(QStringLiteral("a.bin"), content(3000, 4)));
    const QByteArray second = content(20000, 5);
    QVERIFY(shareFile(QStringLiteral("b.bin"), second));
    KTrafficUploadAbstract *first = acceptedUpload(*mBob, QStringLiteral("\\\\Alice\\Music\\a.bin"), 900, 3000);
    QVERIFY(first);
    mBob->request(0, 901, QStringLiteral("\\\\Alice\\Music\\b.bin"));
    const QByteArray queued = mBob->next(1027);
    QVERIFY(!queued.isEmpty());
    // Read from the same place as in an accept, since both messages carry the source id first and
    // my upload's id second.
    const qint32 secondId = qFromLittleEndian<qint32>(queued.constData() + 6);
    QCOMPARE(queued, padded(cat({i16(1027), i32(901), i32(secondId)})));
    KTrafficItem *waiting = traffic()->trafficItem(secondId);
    QVERIFY(waiting);
    QCOMPARE(waiting->state(), 20);
    QCOMPARE(traffic()->waitingQueue(), (QList<KTrafficItem *>{waiting}));
    // The queue runner cannot start it while the first runs.
    traffic()->startNextQueuedItem();
    QCOMPARE(waiting->state(), 20);
    // The first completes: the runner sends the start, and the downloader asks again.
    mBob->peer.send(cat({i16(1036), i32(first->id())}));
    QCOMPARE(mBob->next(1028), padded(cat({i16(1028), i32(901), i32(secondId)})));
    // Back in 39 before the downloader has answered: the slot is taken as soon as the start goes
    // out.
    QCOMPARE(waiting->state(), 39);
    // The renewed request names the upload, so the same one goes on and no second one is made.
    mBob->request(secondId, 901, QStringLiteral("\\\\Alice\\Music\\b.bin"));
    QCOMPARE(mBob->next(1026),
             padded(cat({i16(1026), i32(901), i32(secondId), i64(second.size()), date3(fileDate())})));
    mBob->range(secondId, 0, 0);
    QVERIFY(spin([&] { return mBob->takeBlocks(901) && mBob->data.size() == second.size(); }));
    QVERIFY(mBob->data == second);
}

// With 20000 bytes a second, 50000 bytes need three seconds: 20000, 20000 and 10000. The test
// ticks each one itself, so the result does not depend on how fast the machine is.
void TestKTrafficUpload::budgetHoldsBlocksToTheNextSecond()
{
    QVERIFY(
        start({{QStringLiteral("TrafficLimitUploadSpeed"), true}, {QStringLiteral("TrafficUploadSpeedLimit"), 20000}}));
    Downloader carol;
    // Carol and not Bob, whose uploads are not held back by the budget, as the next test shows.
    QVERIFY(connectContact(carol, kCarol, 3, QStringLiteral("127.0.0.2")));
    shareFolder(3);
    const QByteArray data = content(50000, 6);
    QVERIFY(shareFile(QStringLiteral("a.bin"), data));
    KTrafficUploadAbstract *upload = acceptedUpload(carol, QStringLiteral("\\\\Alice\\Music\\a.bin"), 950, 50000);
    QVERIFY(upload);
    // No budget before the first second.
    QCOMPARE(traffic()->uploadBudget(), 0);
    carol.range(upload->id(), 0, 0);
    // The range was taken, but the upload has to wait for the next second.
    QVERIFY(spin([&] { return upload->isWaitingForBudget(); }));
    carol.peer.send(i16(1793));
    QVERIFY(!carol.peer.waitFor(1794).isEmpty());
    QCOMPARE(carol.blocksWaiting(), 0);
    // The second: one block at once, the rest of the budget as the connection drains.
    traffic()->startNewSecond();
    QVERIFY(spin([&] { return upload->isWaitingForBudget() && carol.takeBlocks(950) && carol.data.size() >= 20000; }));
    // The budget is used up to the last byte: two blocks of 8192 and one cut to 3616 make 20000.
    QCOMPARE(carol.offsets, (QList<qint64>{0, 8192, 16384}));
    QCOMPARE(carol.data.size(), 20000);
    QCOMPARE(traffic()->uploadBudget(), 0);
    // Nothing more within the second.
    carol.peer.send(i16(1793));
    // After the answer any block sent before it must have arrived, so the unchanged size below
    // shows that the upload really stopped.
    QVERIFY(!carol.peer.waitFor(1794).isEmpty());
    QVERIFY(carol.takeBlocks(950));
    QCOMPARE(carol.data.size(), 20000);
    traffic()->startNewSecond();
    // Stops at exactly 40000: the second tick adds its own 20000 and nothing is left over from the
    // first.
    QVERIFY(spin([&] { return upload->isWaitingForBudget() && carol.takeBlocks(950) && carol.data.size() == 40000; }));
    traffic()->startNewSecond();
    QVERIFY(spin([&] { return carol.takeBlocks(950) && carol.data.size() == data.size(); }));
    QVERIFY(carol.data == data);
    // Leaving the upload state no longer listens to the seconds.
    carol.peer.send(cat({i16(1036), i32(upload->id())}));
    QVERIFY(spin([&] { return upload->state() == 1; }));
    QVERIFY(!upload->isWaitingForBudget());
}

// Under a limit of 100 bytes a second, 40000 bytes would take 400 seconds, and no second is ever
// ticked here. That Bob gets the file at all shows that his upload passes the budget by.
void TestKTrafficUpload::myPublicAddressIsUnmetered()
{
    QVERIFY(
        start({{QStringLiteral("TrafficLimitUploadSpeed"), true}, {QStringLiteral("TrafficUploadSpeedLimit"), 100}}));
    shareFolder(3);
    const QByteArray data = content(40000, 7);
    QVERIFY(shareFile(QStringLiteral("a.bin"), data));
    KTrafficUploadAbstract *upload = acceptedUpload(*mBob, QStringLiteral("\\\\Alice\\Music\\a.bin"), 960, 40000);
    QVERIFY(upload);
    mBob->range(upload->id(), 0, 0);
    QVERIFY(spin([&] { return mBob->takeBlocks(960) && mBob->data.size() == data.size(); }));
    QVERIFY(mBob->data == data);
    // Still zero at the end: the blocks were neither paid for nor charged afterwards.
    QCOMPARE(traffic()->uploadBudget(), 0);
}

// A first request whose folder name has the form of a push is looked up among the pushes only.
// With none of that number it gets reason 7, not the 1 of a file that was not found.
void TestKTrafficUpload::pushNameWithoutAPushIsRefused()
{
    QVERIFY(start());
    shareFolder(3);
    // Even a shared folder of that name is not looked at.
    mBob->request(0, 970, QStringLiteral("\\\\Alice\\^^Upload0000002b\\x.txt"));
    QCOMPARE(mBob->next(1029), padded(cat({i16(1029), i32(970), i32(7)})));
    QVERIFY(traffic()->trafficItems().isEmpty());
    // Case counts: this is a plain path, refused as not found, and no upload stays.
    mBob->request(0, 971, QStringLiteral("\\\\Alice\\^^upload0000002b\\x.txt"));
    QCOMPARE(mBob->next(1029), padded(cat({i16(1029), i32(971), i32(1)})));
    QVERIFY(traffic()->trafficItems().isEmpty());
}

void TestKTrafficUpload::repeatedFirstRequestReusesTheUpload()
{
    // With a limit of 0 no upload of the contact may start, so each accepted request stays queued
    // and the test can look at it at leisure.
    QVERIFY(start({{QStringLiteral("TrafficMaxUploadsPerUser"), 0}}));
    shareFolder(3);
    QVERIFY(shareFile(QStringLiteral("a.bin"), content(3000, 8)));
    const QString path = QStringLiteral("\\\\Alice\\Music\\a.bin");
    // Queued, then aborted by its downloader: without a remote id afterwards, so the same
    // upload takes the next request.
    mBob->request(0, 980, path);
    const QByteArray first = mBob->next(1027);
    QCOMPARE(traffic()->trafficItems().size(), 1);
    KTrafficItem *upload = traffic()->trafficItems().first();
    // Kept as a number, because the item changes its own id further down.
    const qint32 oldId = upload->id();
    QCOMPARE(first, padded(cat({i16(1027), i32(980), i32(oldId)})));
    // The downloader gives up while it is still queued, with reason 16.
    mBob->peer.send(cat({i16(1029), i32(oldId), i32(16)}));
    QVERIFY(spin([&] { return upload->isAborted() && upload->remoteId() == 0; }));
    mBob->request(0, 981, path);
    const QByteArray queued = mBob->next(1027);
    QCOMPARE(traffic()->trafficItems(), (QList<KTrafficItem *>{upload}));
    // The item is reused under a new id, so a late message with the old id finds nothing.
    QVERIFY(upload->id() != oldId);
    QCOMPARE(traffic()->trafficItem(oldId), nullptr);
    // The table of items has to follow the change, or the downloader's next message would miss the
    // upload.
    QCOMPARE(traffic()->trafficItem(upload->id()), upload);
    QCOMPARE(queued, padded(cat({i16(1027), i32(981), i32(upload->id())})));
    QCOMPARE(upload->filePath(), path);
    // Queued, it has a remote id: a further first request makes an upload of its own.
    mBob->request(0, 982, path);
    QVERIFY(!mBob->next(1027).isEmpty());
    // Reuse is only for an upload that nobody is bound to; this one belongs to source 981, so
    // source 982 gets its own.
    QCOMPARE(traffic()->trafficItems().size(), 2);
}

// Fills the contact's share of upload items, goes beyond it and then frees places one by one.
// Requests past the cap are remembered by their source id alone and told to ask again in the order
// they came.
void TestKTrafficUpload::uploadItemsPerContactAreCapped()
{
    QVERIFY(start({{QStringLiteral("TrafficMaxUploadsPerUser"), 0}}));
    shareFolder(3);
    QVERIFY(shareFile(QStringLiteral("a.bin"), content(3000, 8)));
    const QString path = QStringLiteral("\\\\Alice\\Music\\a.bin");
    const int cap = KNetworkTraffic::MaxUploadItemsPerContact;
    // Every request waits here: each one is an upload of its own, up to the cap.
    for (int i = 0; i < cap; ++i)
        mBob->request(0, 10000 + i, path);
    // All answers have to be in before the list is cleared, or late ones would be taken for the
    // answers further down.
    QVERIFY(spin([&] { return mBob->peer.countOf(1027) == cap; }));
    mBob->peer.clearReceived();
    QCOMPARE(traffic()->requestedUploads(contact(2)).size(), cap);
    // Past it, a request waits with no upload of mine: queued under id 0.
    for (int i = 0; i < 3; ++i) {
        mBob->request(0, 20000 + i, path);
        QCOMPARE(mBob->next(1027), padded(cat({i16(1027), i32(20000 + i), i32(0)})));
    }
    QCOMPARE(traffic()->trafficItems().size(), cap);
    // These are the downloader's source ids. There is no upload behind them, so nothing else could
    // identify them.
    QCOMPARE(traffic()->owedStarts(contact(2)), (QList<qint32>{20000, 20001, 20002}));
    // A downloader that cannot start yet says so under id 0: nothing is answered.
    mBob->peer.send(cat({i16(1027), i32(0), i32(20000)}));
    mBob->peer.send(i16(1793));
    QVERIFY(!mBob->peer.waitFor(1794).isEmpty());
    // An abort here would make the downloader give up a request that is still in line.
    QCOMPARE(mBob->peer.countOf(1029), 0);
    // One upload is over: the first request that waits is told to ask again...
    KTrafficItem *oldest = traffic()->requestedUploads(contact(2)).first();
    mBob->peer.clearReceived();
    mBob->peer.send(cat({i16(1036), i32(oldest->id())}));
    // The start has upload id 0, as none exists yet; the downloader therefore sends a first
    // request and not a renewed one.
    QCOMPARE(mBob->next(1028), padded(cat({i16(1028), i32(20000), i32(0)})));
    // ...and its new request takes the room of the one that is over.
    const QPointer<KTrafficItem> gone(oldest);
    mBob->request(0, 20000, path);
    const QByteArray queued = mBob->next(1027);
    // The guarded pointer is null, which shows that the finished item was deleted and not just
    // taken out of the list.
    QVERIFY(!gone);
    const qint32 newId = qFromLittleEndian<qint32>(queued.constData() + 6);
    QCOMPARE(queued, padded(cat({i16(1027), i32(20000), i32(newId)})));
    // One went and one came, so the number is back at the cap and not above it.
    QCOMPARE(traffic()->requestedUploads(contact(2)).size(), cap);
    // The new one stands last, which keeps first() the oldest for the step below.
    QCOMPARE(traffic()->requestedUploads(contact(2)).last(), traffic()->trafficItem(newId));
    // A downloader that no longer wants its file answers the start with an abort under
    // id 0: the next one that waits is told.
    mBob->peer.send(cat({i16(1029), i32(traffic()->requestedUploads(contact(2)).first()->id()), i32(16)}));
    QCOMPARE(mBob->next(1028), padded(cat({i16(1028), i32(20001), i32(0)})));
    // An abort under id 0 takes back only the start that was offered; the turn passes from 20001
    // to 20002.
    mBob->peer.send(cat({i16(1029), i32(0), i32(16)}));
    QCOMPARE(mBob->next(1028), padded(cat({i16(1028), i32(20002), i32(0)})));
    QVERIFY(traffic()->owedStarts(contact(2)).isEmpty());
    // Another contact has room of its own.
    Downloader carol;
    QVERIFY(connectContact(carol, kCarol, 3, QStringLiteral("127.0.0.2")));
    carol.request(0, 30000, path);
    const QByteArray carolQueued = carol.next(1027);
    QVERIFY(carolQueued.size() >= 10);
    // An id other than 0 means that a real upload was made: Bob's full share does not count
    // against her.
    QVERIFY(qFromLittleEndian<qint32>(carolQueued.constData() + 6) != 0);
}

// A request that names an upload is honoured only when the upload exists, belongs to the sender
// and is bound to the same source. The other cases get reason 7, and the upload itself is left as
// it was.
void TestKTrafficUpload::renewedRequestsAreChecked()
{
    // The limit of 0 holds the upload in state 20, so that a change made by a refused request
    // would be seen.
    QVERIFY(start({{QStringLiteral("TrafficMaxUploadsPerUser"), 0}}));
    Downloader carol;
    QVERIFY(connectContact(carol, kCarol, 3, QStringLiteral("127.0.0.2")));
    shareFolder(3);
    QVERIFY(shareFile(QStringLiteral("a.bin"), content(3000, 9)));
    const QString path = QStringLiteral("\\\\Alice\\Music\\a.bin");
    mBob->request(0, 990, path);
    const QByteArray queued = mBob->next(1027);
    const qint32 id = qFromLittleEndian<qint32>(queued.constData() + 6);
    // An id that is not there, an upload of another contact, one bound to another source.
    mBob->request(id + 1000, 991, path);
    QCOMPARE(mBob->next(1029), padded(cat({i16(1029), i32(991), i32(7)})));
    // The id is a real one but Bob's; Carol gets the same reason as for an id that does not exist.
    carol.request(id, 992, path);
    QCOMPARE(carol.next(1029), padded(cat({i16(1029), i32(992), i32(7)})));
    mBob->request(id, 993, path);
    QCOMPARE(mBob->next(1029), padded(cat({i16(1029), i32(993), i32(7)})));
    // Three refused requests have not moved it from the queue.
    QCOMPARE(traffic()->trafficItem(id)->state(), 20);
    // Its own source is answered again.
    mBob->request(id, 990, path);
    // Repeating the request is harmless: the same id comes back and no second item appears.
    QCOMPARE(mBob->next(1027), padded(cat({i16(1027), i32(990), i32(id)})));
    QCOMPARE(traffic()->trafficItems().size(), 1);
}

// Carol knows Bob's upload id and asks for a range, then reports the end. Neither may send a block
// or change the state.
void TestKTrafficUpload::onlyTheUploadsContactSpeaksToIt()
{
    QVERIFY(start());
    Downloader carol;
    QVERIFY(connectContact(carol, kCarol, 3, QStringLiteral("127.0.0.2")));
    shareFolder(3);
    QVERIFY(shareFile(QStringLiteral("a.bin"), content(30000, 10)));
    KTrafficUploadAbstract *upload = acceptedUpload(*mBob, QStringLiteral("\\\\Alice\\Music\\a.bin"), 1000, 30000);
    QVERIFY(upload);
    carol.range(upload->id(), 0, 0);
    carol.peer.send(cat({i16(1036), i32(upload->id())}));
    carol.peer.send(i16(1793));
    // Both messages went out before the 1793, so by the time its answer is here they have been
    // dealt with.
    QVERIFY(!carol.peer.waitFor(1794).isEmpty());
    QCOMPARE(carol.blocksWaiting(), 0);
    QCOMPARE(upload->state(), 39);
    // The position is checked too, as a range could move it without a block being sent.
    QCOMPARE(upload->position(), 0);
}

void TestKTrafficUpload::rangeRequestOutsideTheRunningStatesIsIgnored()
{
    QVERIFY(start({{QStringLiteral("TrafficMaxUploadsPerUser"), 0}}));
    shareFolder(3);
    QVERIFY(shareFile(QStringLiteral("a.bin"), content(3000, 11)));
    mBob->request(0, 1010, QStringLiteral("\\\\Alice\\Music\\a.bin"));
    const QByteArray queued = mBob->next(1027);
    const qint32 id = qFromLittleEndian<qint32>(queued.constData() + 6);
    // The upload is queued and has not been accepted, so the range must not start it past the
    // limit.
    mBob->range(id, 0, 0);
    mBob->peer.send(i16(1793));
    QVERIFY(!mBob->peer.waitFor(1794).isEmpty());
    QCOMPARE(mBob->blocksWaiting(), 0);
    QCOMPARE(traffic()->trafficItem(id)->state(), 20);
    // Nor once the contact has gone: it waits for the contact.
    mBob->peer.abort();
    // State 2 is the wait for the contact to come back; the item is kept but leaves the queue,
    // since it could not start anyway.
    QVERIFY(spin([&] { return traffic()->trafficItem(id)->state() == 2; }));
    QVERIFY(traffic()->waitingQueue().isEmpty());
}

// Follows the length of the connection's write queue while 4 MiB go out. That is 512 blocks, so an
// upload that queued them all at once would be plain to see.
void TestKTrafficUpload::neverReadsAhead()
{
    QVERIFY(start());
    shareFolder(3);
    const qint64 size = 4 * 1048576;
    const QByteArray data = content(size, 12);
    QVERIFY(shareFile(QStringLiteral("big.bin"), data));
    KTrafficUploadAbstract *upload = acceptedUpload(*mBob, QStringLiteral("\\\\Alice\\Music\\big.bin"), 1020, size);
    QVERIFY(upload);
    // The sending end, on the network's side; the peer's end would not show what waits to be
    // written.
    KCnxVpn *cnx = contact(2)->connection();
    QVERIFY(cnx);
    // Whenever the loop turns, at most the one block the pump gave it waits in the
    // connection's queue, whatever the file's size.
    int most = 0;
    mBob->range(upload->id(), 0, 0);
    QVERIFY(spin(
        [&] {
            // Sampled in the condition, which runs again and again while the event loop turns, and
            // the largest value is kept.
            most = qMax(most, cnx->messagesToWrite());
            return mBob->takeBlocks(1020) && mBob->data.size() == size;
        },
        30000, 1));
    QVERIFY(mBob->data == data);
    QVERIFY(most <= 1);
}

// Sets the real download side against the upload side, with no scripted peer between them. The
// speed limit is 1 byte a second, so a file of 3 MiB can only arrive in time because both sides
// have the same public address and the upload is not metered.
void TestKTrafficUpload::betweenTwoManagers()
{
    // Alice's network serves; Bob's, in the same process, downloads from her over loopback.
    QVERIFY(start({{QStringLiteral("TrafficLimitUploadSpeed"), true}, {QStringLiteral("TrafficUploadSpeedLimit"), 1}}));
    shareFolder(3, QStringLiteral("pw"));
    const QByteArray data = content(3 * 1048576 + 4321, 30);
    QVERIFY(shareFile(QStringLiteral("song.bin"), data));
    QTemporaryDir bobDir;
    // Bob's settings live under his own user id, 2, next to Alice's under 1.
    QSettings().setValue(QStringLiteral("2/Traffic/TrafficDownloadPath"), bobDir.filePath(QStringLiteral("dl")));
    QDomDocument answer;
    answer.setContent(QStringLiteral(
        "<answer><meid>2</meid><sid>t</sid><me><id>2</id><name>Bob</name><address><publicip>203.0.113.5</publicip>"
        "<privateip>127.0.0.1</privateip><port>3728</port><key>bob-key</key></address></me><groups/></answer>"));
    // A second network in the same process, signed in by handing it an answer and not by asking a
    // server.
    auto bob = std::make_unique<KNetwork>();
    bob->applyOpenAnswer(answer.documentElement());
    QDomDocument alice;
    alice.setContent(QStringLiteral("<accepteduser><id>1</id><name>Alice</name><version>3.01.006</version><address>"
                                    "<publicip>203.0.113.5</publicip><privateip>127.0.0.1</privateip><port>%1</port>"
                                    "<key>alice-key</key></address></accepteduser>")
                         .arg(mHandOver->port()));
    // Bob learns of Alice with the port and the key of the test's own listener, so his client
    // connects to the network under test.
    bob->updateObjectFromXml(alice.documentElement());
    auto *bobsAlice = qobject_cast<KUserAccepted *>(bob->users()->userById(1));
    QVERIFY(bobsAlice);
    // Bob's scripted peer gives way to Bob's own client.
    mBob.reset();
    // Waited for first, so that the check after the next connect cannot be met by the old
    // connection.
    QVERIFY(spin([&] { return !contact(2)->isConnected(); }));
    bobsAlice->connectToUser();
    QVERIFY(spin([&] { return bobsAlice->isConnected() && contact(2)->isConnected(); }));
    KSharedItem *shared = KSharedItem::findByPath(QStringLiteral("\\\\Alice\\Music\\song.bin"));
    QVERIFY(shared);
    bob->traffic()->downloadFromLink(QStringLiteral("\\\\Alice\\Music\\song.bin"));
    // Set before the event loop runs again, so the password is there by the time the source asks
    // for the file.
    KTrafficDownloadSource *source = bob->traffic()->findDownloadSource(QStringLiteral("\\\\Alice\\Music\\song.bin"));
    QVERIFY(source);
    // The folder password, as the download dialog gives it.
    source->setPassword(QStringLiteral("pw"));
    KTrafficDownloadFile *file = source->file();
    // Either end stops the wait; the state below then tells a completed download from an aborted
    // one without sitting out the minute.
    QVERIFY(spin([&] { return file->isCompleted() || file->isAborted(); }, 60000));
    QCOMPARE(file->state(), 1);
    QFile got(file->localPath());
    QVERIFY(got.open(QIODevice::ReadOnly));
    QVERIFY(got.readAll() == data);
    // Alice's upload heard the end: completed, file closed.
    QCOMPARE(traffic()->trafficItems().size(), 1);
    auto *upload = qobject_cast<KTrafficUploadAbstract *>(traffic()->trafficItems().first());
    QVERIFY(spin([&] { return upload->isCompleted(); }));
    QVERIFY(!upload->isFileOpen());
    // The size and the count agree only when the last, shorter block was counted at its real
    // length.
    QCOMPARE(upload->doneBytes(), data.size());
    // Bob's network goes before his folder and his settings, which it may still use while it
    // closes.
    bob.reset();
    // cleanup() removes only "1/Traffic", so what was set for user 2 has to go here.
    QSettings().remove(QStringLiteral("2"));
}

// The name is built from the computer in the destination, the number as eight lower-case hex
// digits and the bare file name: 26 for a destination below \\bob gives
// \\bob\^^Upload0000001a\a.jpg. The folders of the destination are not in it.
void TestKTrafficUpload::temporaryNames_data()
{
    QTest::addColumn<qint32>("number");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("name");
    QTest::newRow("26 into a folder") << 26 << "\\\\bob\\Shared\\Holidays"
                                      << "\\\\bob\\^^Upload0000001a\\a.jpg";
    QTest::newRow("1") << 1 << "\\\\bob\\Shared"
                       << "\\\\bob\\^^Upload00000001\\a.jpg";
    QTest::newRow("15, lower case") << 15 << "\\\\bob\\Shared"
                                    << "\\\\bob\\^^Upload0000000f\\a.jpg";
    QTest::newRow("a trailing backslash") << 16 << "\\\\bob\\Shared\\"
                                          << "\\\\bob\\^^Upload00000010\\a.jpg";
    // The largest number still fits into eight digits, so the name keeps its length.
    QTest::newRow("the largest number") << std::numeric_limits<qint32>::max() << "\\\\bob\\S"
                                        << "\\\\bob\\^^Upload7fffffff\\a.jpg";
}

void TestKTrafficUpload::temporaryNames()
{
    QFETCH(qint32, number);
    QFETCH(QString, destination);
    QFETCH(QString, name);
    // Of the local path only the last part is used; "/photos" must not show up in the name.
    QCOMPARE(KTrafficUserUpload::temporaryName(number, destination, QStringLiteral("/photos/a.jpg")), name);
    QVERIFY(KTrafficUserUpload::isTemporaryName(name));
    QVERIFY(!KTrafficUserUpload::isTemporaryName(destination));
    QVERIFY(!KTrafficUserUpload::isTemporaryName(QStringLiteral("\\\\bob\\^^upload00000001\\a.jpg")));
    QVERIFY(!KTrafficUserUpload::isTemporaryName(QStringLiteral("\\\\bob")));
    // The test is for the prefix alone: neither digits nor a file name are asked for, only the
    // exact case, as the line with the small u shows.
    QVERIFY(KTrafficUserUpload::isTemporaryName(QStringLiteral("\\\\bob\\^^Upload")));
}

namespace {

// Writes a file for a push outside the shared folder, with the fixed date. An empty result means
// that it could not be written.
QString writeLocal(const QTemporaryDir &dir, const QString &name, const QByteArray &data)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        return QString();
    // Written out first: the last write would set the time again.
    file.flush();
    file.setFileTime(fileDate(), QFileDevice::FileModificationTime);
    return path;
}

// A file that cannot be opened gives an empty string, so a contains() on the result fails just as
// it does for a wrong text.
QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// Takes a push from its making to its end: queued, offered with 1039, requested by the receiver,
// served like any upload, completed. The remote path has the suffix .downloading.state until the
// file has arrived whole.
void TestKTrafficUpload::pushOffersServesAndCompletes()
{
    QVERIFY(start());
    const QByteArray data = content(30000, 20);
    const QString local = writeLocal(*mDir, QStringLiteral("a.jpg"), data);
    const QString destination = QStringLiteral("\\\\Bob\\Shared\\Holidays");
    // Made with a given number, the way a restored push is, so the temporary name and the counter
    // can be foretold.
    auto *push = new KTrafficUserUpload(26, local, destination, contact(2), QStringLiteral("pw"), traffic());
    traffic()->addTrafficItem(push);
    QCOMPARE(push->filePath(), QStringLiteral("\\\\Bob\\^^Upload0000001a\\a.jpg"));
    QCOMPARE(push->remotePath(), destination + QStringLiteral("\\a.jpg.downloading.state"));
    QCOMPARE(push->size(), data.size());
    QCOMPARE(push->date(), fileDate());
    QVERIFY(push->hasThumbnail());
    QCOMPARE(push->thumbnailKey(), QStringLiteral("*") + QDir::toNativeSeparators(local));
    // Looked up in capitals: the search by remote path must not depend on case.
    QCOMPARE(traffic()->findUserUpload(push->remotePath().toUpper()), push);
    QCOMPARE(traffic()->findPush(push->filePath()), push);
    // Making push 26 moves the counter past it, so a new push cannot get the same number.
    QCOMPARE(KTrafficUserUpload::nextNumber(), 27);
    // A restored number has no file made for it.
    QVERIFY(!QFileInfo::exists(push->pushFilePath()));
    push->requeue();
    QCOMPARE(push->state(), 20);
    // My own push is queued silently; 1027 is an answer to a downloader, and none has asked yet.
    QCOMPARE(mBob->peer.countOf(1027), 0);
    traffic()->startNextQueuedItem();
    // The offer has the push's id, the temporary name, size and date, then the destination and its
    // password. The name is what the receiver has to ask for.
    QCOMPARE(mBob->next(1039),
             padded(cat({i16(1039), i32(push->id()), i32(1), utf16(push->filePath()), i64(data.size()),
                         date3(fileDate()), utf16(destination), utf16(QStringLiteral("pw"))})));
    QCOMPARE(push->state(), 39);
    // The receiver asks for it by the push's id, under the temporary name.
    mBob->request(push->id(), 77, push->filePath(), QStringLiteral("pw"));
    QCOMPARE(mBob->next(1026), padded(cat({i16(1026), i32(77), i32(push->id()), i64(data.size()), date3(fileDate())})));
    mBob->range(push->id(), 0, 0);
    QVERIFY(spin([&] { return mBob->takeBlocks(77) && mBob->data.size() == data.size(); }));
    QVERIFY(mBob->data == data);
    // Writes the push's file now, so that its removal on completion can be seen.
    push->save();
    QVERIFY(QFileInfo::exists(push->pushFilePath()));
    mBob->peer.send(cat({i16(1036), i32(push->id())}));
    QVERIFY(spin([&] { return push->isCompleted(); }));
    // With the file gone, the next sign-in does not send the same thing again.
    QVERIFY(!QFileInfo::exists(push->pushFilePath()));
    QCOMPARE(push->remotePath(), destination + QStringLiteral("\\a.jpg"));
    QCOMPARE(push->data(LocationTextRole), KTranslator::formatLocation(destination + QStringLiteral("\\a.jpg")));
    // Known by its final path from now on.
    QCOMPARE(traffic()->findUserUpload(destination + QStringLiteral("\\a.jpg")), push);
    // The old path must no longer find it, or another upload to the same place would be taken for
    // this one.
    QCOMPARE(traffic()->findUserUpload(destination + QStringLiteral("\\a.jpg.downloading.state")), nullptr);
}

// The limit is applied when the receiver answers, not when the offer goes out. From then on the
// push is bound to a source and waits for a slot like other uploads.
void TestKTrafficUpload::pushWaitsForItsSlot()
{
    QVERIFY(start());
    shareFolder(3);
    QVERIFY(shareFile(QStringLiteral("a.bin"), content(3000, 21)));
    // Accepted and left open, it takes the one slot the contact has.
    KTrafficUploadAbstract *served = acceptedUpload(*mBob, QStringLiteral("\\\\Alice\\Music\\a.bin"), 90, 3000);
    QVERIFY(served);
    const QString local = writeLocal(*mDir, QStringLiteral("b.txt"), content(100, 22));
    auto *push = new KTrafficUserUpload(3, local, QStringLiteral("\\\\Bob\\Shared"), contact(2), QString(), traffic());
    traffic()->addTrafficItem(push);
    push->requeue();
    // Without a remote id the offer goes out whatever the limits.
    traffic()->startNextQueuedItem();
    QVERIFY(!mBob->next(1039).isEmpty());
    // The answer finds no slot: it waits, and offers again when one is free.
    mBob->request(push->id(), 78, push->filePath());
    QCOMPARE(mBob->next(1027), padded(cat({i16(1027), i32(78), i32(push->id())})));
    QCOMPARE(push->state(), 20);
    // Being bound to the source is what makes the queue runner hold it back from now on.
    QCOMPARE(push->remoteId(), 78);
    traffic()->startNextQueuedItem();
    QCOMPARE(push->state(), 20);
    mBob->peer.send(cat({i16(1036), i32(served->id())}));
    // For a push the free slot is announced with a new offer, where an ordinary upload would send
    // 1028.
    QVERIFY(!mBob->next(1039).isEmpty());
    QCOMPARE(push->state(), 39);
}

void TestKTrafficUpload::uploadFilesMakesPushesWithTheirFiles()
{
    QVERIFY(start());
    // The ampersand has to be escaped in the push's file, which the comparison of its text checks.
    const QString a = writeLocal(*mDir, QStringLiteral("a&b.txt"), content(100, 23));
    const QString b = writeLocal(*mDir, QStringLiteral("c.txt"), content(200, 24));
    // Nothing for a destination that is not a contact's.
    traffic()->uploadFiles({{a, QStringLiteral("\\\\Nobody\\Shared")}}, QString());
    traffic()->uploadFiles({}, QString());
    QVERIFY(traffic()->trafficItems().isEmpty());
    traffic()->uploadFiles({{a, QStringLiteral("\\\\bob\\Shared")}, {b, QStringLiteral("\\\\bob\\Shared\\Sub")}},
                           QStringLiteral("secret"));
    QList<KTrafficUserUpload *> pushes;
    for (KTrafficItem *item : traffic()->trafficItems())
        pushes << qobject_cast<KTrafficUserUpload *>(item);
    QCOMPARE(pushes.size(), 2);
    // Sorted by number, so that the checks do not depend on the order in which the items are
    // listed.
    std::sort(pushes.begin(), pushes.end(), [](auto *x, auto *y) { return x->number() < y->number(); });
    QCOMPARE(pushes.at(1)->number(), pushes.at(0)->number() + 1);
    for (KTrafficUserUpload *push : pushes) {
        QCOMPARE(push->user(), contact(2));
        QCOMPARE(push->state(), 20);
        QCOMPARE(push->password(), QStringLiteral("secret"));
        QVERIFY(push->userStarted());
        // The file keeps no password; the secret store does, under the push's number.
        const QString text = readAll(push->pushFilePath());
        // The element is written empty, not left out, so the layout is the same with and without a
        // password.
        QVERIFY2(text.contains(QStringLiteral("<password></password>")), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("secret")));
        QCOMPARE(mSecrets->secrets.value(push->secretKey()), QStringLiteral("secret"));
        const QFileDevice::Permissions others =
            QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
        // The file names local paths, so neither group nor others may read or write it.
        QCOMPARE(QFileInfo(push->pushFilePath()).permissions() & others, QFileDevice::Permissions());
    }
    const QString first = readAll(pushes.at(0)->pushFilePath());
    QCOMPARE(first,
             QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<userupload>\n"
                            "  <localpath>%1</localpath>\n  <password></password>\n"
                            "  <destination>\\\\bob\\Shared</destination>\n  <cancelled>0</cancelled>\n"
                            "</userupload>\n")
                 .arg(QDir::toNativeSeparators(a).replace(QStringLiteral("&"), QStringLiteral("&amp;"))));
    QVERIFY(!(QFileInfo(traffic()->uploadsPath()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup)));
    // The pushes are queued, and the timer has to be running for them to start by themselves.
    QVERIFY(traffic()->queueTimer().isActive());
}

// Only a pause by the user is written to the file as cancelled. An abort from the other side
// leaves a 0 there, and that 0 is what lets the push come back at the next sign-in.
void TestKTrafficUpload::pausingAndResumingRewriteTheFile()
{
    QVERIFY(start());
    const QString a = writeLocal(*mDir, QStringLiteral("a.txt"), content(100000, 25));
    traffic()->uploadFiles({{a, QStringLiteral("\\\\bob\\Shared")}}, QString());
    auto *push = qobject_cast<KTrafficUserUpload *>(traffic()->trafficItems().first());
    traffic()->startNextQueuedItem();
    QVERIFY(!mBob->next(1039).isEmpty());
    mBob->request(push->id(), 79, push->filePath());
    QVERIFY(!mBob->next(1026).isEmpty());
    QVERIFY(push->execAction(ActionPauseUpload, nullptr));
    // The receiver is told with reason 16, under its own source id 79.
    QCOMPARE(mBob->next(1029), padded(cat({i16(1029), i32(79), i32(16)})));
    QVERIFY(push->isPaused());
    // Written at once and not at sign-out, so the pause also survives a program that ends without
    // warning.
    QVERIFY(readAll(push->pushFilePath()).contains(QStringLiteral("<cancelled>1</cancelled>")));
    // Paused pushes stay paused when the contact comes back.
    QVERIFY(push->execAction(ActionResumeUpload, nullptr));
    QVERIFY(readAll(push->pushFilePath()).contains(QStringLiteral("<cancelled>0</cancelled>")));
    QCOMPARE(push->state(), 20);
    // Another abort keeps the file as it was: the push comes back at the next sign-in.
    traffic()->startNextQueuedItem();
    QVERIFY(!mBob->next(1039).isEmpty());
    mBob->peer.send(cat({i16(1029), i32(push->id()), i32(5)}));
    QVERIFY(spin([&] { return push->isAborted(); }));
    // 0x85 is 0x80 | 5: the high bit marks a reason that came from the peer, next to the number it
    // sent.
    QCOMPARE(push->error(), 0x85);
    QVERIFY(readAll(push->pushFilePath()).contains(QStringLiteral("<cancelled>0</cancelled>")));
}

// Deletes a push in the middle of its transfer. The receiver is told with reason 7, and the item,
// its file and its stored password go together.
void TestKTrafficUpload::deletingAPushRemovesItsFile()
{
    QVERIFY(start());
    const QString a = writeLocal(*mDir, QStringLiteral("a.txt"), content(100, 26));
    traffic()->uploadFiles({{a, QStringLiteral("\\\\bob\\Shared")}}, QStringLiteral("pw"));
    auto *push = qobject_cast<KTrafficUserUpload *>(traffic()->trafficItems().first());
    traffic()->startNextQueuedItem();
    QVERIFY(!mBob->next(1039).isEmpty());
    mBob->request(push->id(), 80, push->filePath(), QStringLiteral("pw"));
    QVERIFY(!mBob->next(1026).isEmpty());
    // File name and key are read before the delete, since the push cannot be asked afterwards.
    const QString file = push->pushFilePath();
    const QString key = push->secretKey();
    QVERIFY(QFileInfo::exists(file));
    QVERIFY(mSecrets->secrets.contains(key));
    QVERIFY(push->execAction(ActionDeleteUpload, nullptr));
    QCOMPARE(mBob->next(1029), padded(cat({i16(1029), i32(80), i32(7)})));
    QVERIFY(traffic()->trafficItems().isEmpty());
    QVERIFY(!QFileInfo::exists(file));
    QVERIFY(!mSecrets->secrets.contains(key));
    QCOMPARE(traffic()->findUserUpload(QStringLiteral("\\\\bob\\Shared\\a.txt.downloading.state")), nullptr);
}

// A local file that does not exist is not noticed when the push is made: it is offered with size 0
// and even accepted. The first range fails to read and ends it with 4.
void TestKTrafficUpload::missingLocalFileEndsWithReadError()
{
    QVERIFY(start());
    const QString gone = mDir->filePath(QStringLiteral("gone.txt"));
    traffic()->uploadFiles({{gone, QStringLiteral("\\\\bob\\Shared")}}, QString());
    auto *push = qobject_cast<KTrafficUserUpload *>(traffic()->trafficItems().first());
    QCOMPARE(push->size(), 0);
    traffic()->startNextQueuedItem();
    const QByteArray offer = mBob->next(1039);
    // The size follows the name: code (2), id (4), the fixed 1 (4) and the name's length field (4)
    // make 14, and each character takes two bytes.
    QCOMPARE(offer.mid(14 + 2 * push->filePath().size(), 8), i64(0));
    mBob->request(push->id(), 81, push->filePath());
    QVERIFY(!mBob->next(1026).isEmpty());
    mBob->range(push->id(), 0, 0);
    QCOMPARE(mBob->next(1029), padded(cat({i16(1029), i32(81), i32(4)})));
    QCOMPARE(push->error(), 4);
    // Kept for the next sign-in.
    QVERIFY(QFileInfo::exists(push->pushFilePath()));
}

// The counter is only a proposal; numbers with a file in the uploads folder or a push in the list
// are passed over. With next as 5: 5.xml exists, push 6 is held, push 4 has set the counter back,
// and the new push gets 7.
void TestKTrafficUpload::newPushSkipsNumbersInUse()
{
    QVERIFY(start());
    const QString a = writeLocal(*mDir, QStringLiteral("a.txt"), content(100, 27));
    const qint32 next = KTrafficUserUpload::nextNumber();
    // A file of that number is there, and a push of the next one is registered.
    QFile taken(QDir(traffic()->uploadsPath()).filePath(QString::number(next) + QStringLiteral(".xml")));
    QVERIFY(taken.open(QIODevice::WriteOnly));
    // Left empty: that the name is there is enough to take the number.
    taken.close();
    // Registered but not saved, so the list of items is the only place where this number can be
    // seen to be in use.
    auto *held = new KTrafficUserUpload(next + 1, a, QStringLiteral("\\\\bob\\S"), contact(2), QString(), traffic());
    traffic()->addTrafficItem(held);
    // A restore out of order set the counter back.
    auto *earlier = new KTrafficUserUpload(next - 1 > 0 ? next - 1 : 1, a, QStringLiteral("\\\\bob\\T"), contact(2),
                                           QString(), traffic());
    traffic()->addTrafficItem(earlier);
    traffic()->uploadFiles({{a, QStringLiteral("\\\\bob\\Shared")}}, QString());
    KTrafficUserUpload *made = nullptr;
    for (KTrafficItem *item : traffic()->trafficItems()) {
        if (item != held && item != earlier)
            made = qobject_cast<KTrafficUserUpload *>(item);
    }
    QVERIFY(made);
    QVERIFY(made->number() != next && made->number() != next + 1 && made->number() != earlier->number());
    QCOMPARE(made->number(), next + 2);
}

// Reads back pushes left from an earlier session. Only a file with a plain positive number for a
// name and complete XML becomes a push; the rest are passed over and stay on the disk.
void TestKTrafficUpload::restorePushes()
{
    QVERIFY(start());
    const QByteArray data = content(500, 28);
    const QString a = writeLocal(*mDir, QStringLiteral("a.txt"), data);
    const QString b = writeLocal(*mDir, QStringLiteral("b.txt"), data);
    const QDir uploads(traffic()->uploadsPath());
    const auto write = [&uploads](const QString &name, const QString &text) {
        QFile file(uploads.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) > 0;
    };
    // Filled in with one call of arg() for all four values, so a percent sign in a path is not
    // taken for a place marker.
    const QString doc =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<userupload>\n  <localpath>%1</localpath>\n"
                       "  <password>%2</password>\n  <destination>%3</destination>\n"
                       "  <cancelled>%4</cancelled>\n</userupload>\n");
    // Zero is a number, but not one a push can have.
    QVERIFY(
        write(QStringLiteral("0.xml"), doc.arg(a, QString(), QStringLiteral("\\\\bob\\Zero"), QStringLiteral("0"))));
    QVERIFY(
        write(QStringLiteral("abc.xml"), doc.arg(a, QString(), QStringLiteral("\\\\bob\\Abc"), QStringLiteral("0"))));
    // A conversion to a number would take "+9" as 9, so the name needs a stricter check than that.
    QVERIFY(
        write(QStringLiteral("+9.xml"), doc.arg(a, QString(), QStringLiteral("\\\\bob\\Plus"), QStringLiteral("0"))));
    // The name is fine and the XML breaks off, so this one has to fail on its content.
    QVERIFY(write(QStringLiteral("8.xml"), QStringLiteral("<userupload><localpath>")));
    // Running, its password in the secret store; paused, its password still in clear.
    QVERIFY(write(QStringLiteral("40.xml"),
                  doc.arg(a, QString(), QStringLiteral("\\\\bob\\Tom &amp; Jerry"), QStringLiteral("0"))));
    // Put in the store before the restore, which looks it up by the push's number.
    mSecrets->secrets.insert(KTrafficUserUpload::secretKeyFor(40), QStringLiteral("kept"));
    // The last value, 1, marks it as paused, so it must stay out of the queue.
    QVERIFY(write(QStringLiteral("41.xml"),
                  doc.arg(b, QStringLiteral("old"), QStringLiteral("\\\\bob\\P"), QStringLiteral("1"))));
    traffic()->restoreTransfers();
    QCOMPARE(traffic()->trafficItems().size(), 2);
    KTrafficUserUpload *running = nullptr;
    KTrafficUserUpload *paused = nullptr;
    for (KTrafficItem *item : traffic()->trafficItems()) {
        auto *push = qobject_cast<KTrafficUserUpload *>(item);
        QVERIFY(push);
        (push->number() == 40 ? running : paused) = push;
    }
    QVERIFY(running && paused);
    QCOMPARE(paused->number(), 41);
    QCOMPARE(running->destination(), QStringLiteral("\\\\bob\\Tom & Jerry"));
    QCOMPARE(running->user(), contact(2));
    QCOMPARE(running->localPath(), QDir::toNativeSeparators(a));
    QVERIFY(paused->isPaused());
    // The running one queues once its password is read, and offers it.
    QVERIFY(spin([&] { return running->password() == QLatin1String("kept"); }));
    // Both are right: the queue timer may already have sent the offer while the loop above was
    // running.
    QVERIFY(running->state() == 20 || running->state() == 39);
    traffic()->startNextQueuedItem();
    const QByteArray offer = mBob->next(1039).toHex(' ');
    // Number 40 is 28 in hex, hence the folder name. The destination is sent unescaped, as it was
    // before it went into the XML.
    QCOMPARE(offer,
             padded(cat({i16(1039), i32(running->id()), i32(1),
                         utf16(QStringLiteral("\\\\bob\\^^Upload00000028\\a.txt")), i64(data.size()), date3(fileDate()),
                         utf16(QStringLiteral("\\\\bob\\Tom & Jerry")), utf16(QStringLiteral("kept"))}))
                 .toHex(' '));
    // The paused one says nothing, moves its password to the store and out of its file.
    QVERIFY(spin([&] { return !readAll(paused->pushFilePath()).contains(QStringLiteral("old")); }));
    // The password taken from the file is now in the store under the key of push 41.
    QCOMPARE(mSecrets->secrets.value(paused->secretKey()), QStringLiteral("old"));
    QCOMPARE(paused->password(), QStringLiteral("old"));
    QVERIFY(readAll(paused->pushFilePath()).contains(QStringLiteral("<cancelled>1</cancelled>")));
    QVERIFY(paused->isPaused());
    mBob->peer.send(i16(1793));
    QVERIFY(!mBob->peer.waitFor(1794).isEmpty());
    // The answer above shows that all earlier messages are in, so the paused push has neither
    // offered nor queued itself.
    QCOMPARE(mBob->peer.countOf(1039), 0);
    QCOMPARE(mBob->peer.countOf(1027), 0);
    // The escaped destination is written back escaped, and the skipped files stay.
    running->save();
    QVERIFY(readAll(running->pushFilePath())
                .contains(QStringLiteral("<destination>\\\\bob\\Tom &amp; Jerry</destination>")));
    for (const char *name : {"0.xml", "abc.xml", "+9.xml", "8.xml"})
        QVERIFY(uploads.exists(QLatin1String(name)));
    // Restoring 41 also moved the counter, or a new push might take over one of the restored
    // numbers.
    QVERIFY(KTrafficUserUpload::nextNumber() >= 41);
}

// Each row gives the name, client, streaming flag and zip name that go in, then the texts expected
// for user, state and file. The last column is a file name whose type text must be the one shown.
void TestKTrafficUpload::httpUploadTexts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("client");
    QTest::addColumn<bool>("streaming");
    QTest::addColumn<QString>("zip");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("typeOf");
    QTest::newRow("stream to a player here") << "film.avi"
                                             << "127.0.0.1" << true << QString() << "My computer"
                                             << "Streaming..."
                                             << "film.avi"
                                             << "film.avi";
    QTest::newRow("another computer") << "a.mp3"
                                      << "192.0.2.44" << false << QString() << "192.0.2.44"
                                      << "Web Uploading..."
                                      << "a.mp3"
                                      << "a.mp3";
    // The suffix of a running download is cut off whatever its case; the rest of the name keeps
    // its own.
    QTest::newRow("running download") << "song.MP3.DOWNLOADING"
                                      << "127.0.0.1" << true << QString() << "My computer"
                                      << "Streaming..."
                                      << "song.MP3"
                                      << "song.MP3";
    // Only the last part of the path is shown. "::1" is not treated as this computer: the address
    // itself appears as the user.
    QTest::newRow("a path of folders") << "C:\\x\\b.jpg.downloading"
                                       << "::1" << false << QString() << "::1"
                                       << "Web Uploading..."
                                       << "b.jpg"
                                       << "b.jpg";
    // Once there is a zip name it is shown in place of the folder's, and the type is that of a zip
    // file.
    QTest::newRow("zipped folder") << "Holidays"
                                   << "127.0.0.1" << false << "Holidays.zip"
                                   << "My computer"
                                   << "Web Uploading..."
                                   << "Holidays.zip"
                                   << "xxx.zip";
}

void TestKTrafficUpload::httpUploadTexts()
{
    QFETCH(QString, name);
    QFETCH(QString, client);
    QFETCH(bool, streaming);
    QFETCH(QString, zip);
    QFETCH(QString, user);
    QFETCH(QString, state);
    QFETCH(QString, file);
    QFETCH(QString, typeOf);
    QVERIFY(start());
    // Watched before the upload is made, because the constructor itself adds it to the list.
    QSignalSpy added(traffic(), &KNetworkTraffic::trafficItemAdded);
    auto *upload = new KTrafficHttpUpload(name, client, 1000, traffic());
    QCOMPARE(added.size(), 1);
    QCOMPARE(upload->kind(), KTrafficItem::HttpUpload);
    QCOMPARE(upload->state(), 40);
    QCOMPARE(upload->stateText(), QStringLiteral("Web Uploading..."));
    upload->setStreaming(streaming);
    QSignalSpy modified(upload, &KTrafficItem::modified);
    upload->setZipName(zip);
    // An empty zip name changes nothing, so no signal may be sent for it.
    QCOMPARE(modified.size(), zip.isEmpty() ? 0 : 1);
    QCOMPARE(upload->userName(), user);
    QCOMPARE(upload->stateText(), state);
    QCOMPARE(upload->fileName(), file);
    QCOMPARE(upload->data(DescriptionRole).toString(), KSharedFile::typeTextForFileName(typeOf));
    QCOMPARE(upload->isLocalClient(), user == QLatin1String("My computer"));
}

// The limit is set to one upload, and a running web upload must not use it up: another upload may
// still start.
void TestKTrafficUpload::httpUploadCounts()
{
    QVERIFY(start({{QStringLiteral("TrafficMaxUploads"), 1}}));
    auto *upload = new KTrafficHttpUpload(QStringLiteral("a.bin"), QStringLiteral("127.0.0.1"), 1000, traffic());
    // Shown as running, counted in no limit, never queued.
    QCOMPARE(traffic()->activeItems(), (QList<KTrafficItem *>{upload}));
    QCOMPARE(traffic()->activeUploadCount(nullptr), 0);
    QVERIFY(traffic()->canStartAnyUpload());
    upload->setTransferred(600);
    // The second value is smaller to show that it replaces the first: 200 of 1000 is a progress of
    // 0.2, where adding would give 0.8.
    upload->setTransferred(200);
    QCOMPARE(upload->doneBytes(), 200);
    QCOMPARE(upload->progress(), 0.2);
    traffic()->deleteTrafficItem(upload);
    QVERIFY(traffic()->trafficItems().isEmpty());
    // Deleting has to take it out of the running items as well as out of the full list.
    QVERIFY(traffic()->activeItems().isEmpty());
}

QTEST_MAIN(TestKTrafficUpload)
#include "tst_ktrafficupload.moc"
