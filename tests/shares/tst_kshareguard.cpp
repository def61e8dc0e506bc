/*
 * Runs my shares against scripted contacts that send raw request bytes, and checks the answers,
 * the folders on disk and the tasks left waiting. Each test starts from its own fixture, with Bob
 * connected as user 2 and a temporary directory for the shared files. shareMine() makes the folder
 * a test asks for, and answersTo() brackets a request between clearing Bob's messages and a
 * refusal that is known to come. KClock reads sNow, which stands still until a test calls
 * advance(), so lock-outs and time windows are passed without waiting.
 */
#include "core/kclock.h"
#include "network/knetwork.h"
#include "peerhandover.h"
#include "scriptedpeer.h"
#include "sharefixture.h"
#include "shares/knetworksearch.h"
#include "shares/ksharedfile.h"
#include "shares/ksharedfolderme.h"
#include "shares/ksharelistingqueue.h"
#include "shares/ksharetaskqueue.h"
#include "shares/kshareguard.h"
#include "shares/kusershare.h"
#include "spin.h"
#include "testapp.h"
#include "testmainservices.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"
#include "usersfixture.h"
#include "wirebytes.h"

#include <QDir>
#include <QDomDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace WireBytes;
using ShareContacts::kMe;
using ShareContacts::BobInFriends::kBob;
using ShareContacts::BobInFriends::kCarol;

namespace {

// The time KClock gives during a test. It is at file level so that the clock function needs no
// capture.
QDateTime sNow;
// Lock-out messages logged since init() set this to zero.
int sLockLines = 0;
QtMessageHandler sPreviousHandler = nullptr;

// Sees every Qt message of the run and passes each one on, so the test log keeps its normal
// output.
void countLockLines(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // The match is on the wording of the log line: if that text changes, this phrase has to change
    // with it or the count stays at zero.
    if (text.contains(QLatin1String("wrong passwords")))
        ++sLockLines;
    if (sPreviousHandler)
        sPreviousHandler(type, context, text);
}

// True only if every byte was written. The path may name directories that do not exist yet, such
// as Sub in "Sub/s.bin".
bool writeFile(const QString &path, const QByteArray &bytes)
{
    // QFile::open() creates a missing file but not the directories above it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The count of a ShareListing as a contact of version 3 reads it, when it is about path.
qint32 listingCount(const QByteArray &payload, const QString &path)
{
    // The path starts at byte 6, after the code and the field behind it, and the count follows the
    // path. A positive count is a batch of items, 0 closes the listing, and -1 stands for any
    // other message.
    const QByteArray head = i16(KUserShare::ShareListing);
    if (!payload.startsWith(head))
        return -1;
    const QByteArray name = utf16(path);
    if (payload.mid(6, name.size()) != name)
        return -1;
    return qFromLittleEndian<qint32>(payload.constData() + 6 + name.size());
}

} // namespace

// What my shares allow a contact who floods them: listings of any size paced by the
// connection, guessed passwords locked out, look-ups by CRC in turn with other askers,
// new folders bounded.
class tst_KShareGuard : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void hugeListingsGoWholeWhileOthersMove_data();
    void hugeListingsGoWholeWhileOthersMove();
    void guessesLockEveryRequestKindOut_data();
    void guessesLockEveryRequestKindOut();
    void lockOutsGrowAndAreLoggedOncePerEpisode();
    void crcLookUpsAreCappedAndIndexedBySize_data();
    void crcLookUpsAreCappedAndIndexedBySize();
    void crcFloodDoesNotStarveAnotherSearch();
    void newFoldersPerContactAreBounded();

private:
    KNetwork *network() const { return mFix->network(); }
    KUserShare *myRoot() const { return network()->users()->me()->share(); }
    // Null if the id is unknown or belongs to a user of another kind. Bob is 2, and Carol is 3
    // once she is connected.
    KUserAccepted *contact(int id) const { return qobject_cast<KUserAccepted *>(network()->users()->userById(id)); }
    // One of my folders on a fresh source; elements: more of its definition.
    KSharedFolderMe *shareMine(const QString &name, const QString &elements, const QStringList &files);
    // Bob's request, then a list request for a path that does not exist: the answers to the
    // request that came before the ShareNotFound of that path.
    QList<QByteArray> answersTo(const QByteArray &request);
    // Whether Bob's list request with this password for \\Alice\P is answered with a listing.
    bool listOpens(const QString &password);
    // Moves only what reads KClock; Qt's own timers go on in real time.
    void advance(int seconds) { sNow = sNow.addSecs(seconds); }

    // Holds the shared files and the data directory, so it is made first and removed last.
    std::unique_ptr<QTemporaryDir> mDisk;
    std::unique_ptr<UsersFixture> mFix;
    std::unique_ptr<TestMainServices> mServices;
    std::unique_ptr<PeerHandOver> mHandOver;
    std::unique_ptr<ScriptedPeer> mBob;
    // Made for every test, but connected only in the one where a second contact searches.
    std::unique_ptr<ScriptedPeer> mCarol;
};

void tst_KShareGuard::initTestCase()
{
    TestApp::useProgramSettings();
    // Installed once for the whole run, which is why init() resets the count for each test.
    sPreviousHandler = qInstallMessageHandler(countLockLines);
}

// The order matters: the data directory lies on mDisk, the services and the hand-over need the
// fixture's network, and Bob can connect only when all of them are there.
void tst_KShareGuard::init()
{
    // A fixed time keeps a slow run from letting a lock-out or a window expire by itself.
    sNow = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    // sNow is read at each call, so advance() takes effect without setting the clock again.
    KClock::set([] { return sNow; });
    sLockLines = 0;
    mDisk = std::make_unique<QTemporaryDir>();
    mFix = std::make_unique<UsersFixture>(kMe, ShareContacts::BobInFriends::kGroups);
    mServices = std::make_unique<TestMainServices>(network());
    mServices->dataDir = mDisk->filePath(QStringLiteral("data"));
    mHandOver = std::make_unique<PeerHandOver>(network(), QStringLiteral("alice-key"));
    mBob = std::make_unique<ScriptedPeer>();
    mCarol = std::make_unique<ScriptedPeer>();
    QVERIFY(ShareContacts::connect(*mFix, *mHandOver, *mBob, kBob, 2));
    // Drops what came with the connection, so that tests reading received() from the start see
    // only answers to their own requests.
    mBob->clearReceived();
}

// Takes everything down in the reverse order of init(), peers before the network they talk to.
void tst_KShareGuard::cleanup()
{
    mCarol.reset();
    mBob.reset();
    mHandOver.reset();
    mServices.reset();
    mFix.reset();
    // Objects given to deleteLater() are deleted here, while their directory and the test's clock
    // still exist, and not during the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    mDisk.reset();
    KClock::set({});
}

// Writes the files, lets the folder read its source, and only then adds it to my root, so a caller
// gets a folder whose children can be looked up. Null means a file could not be written or the
// reading did not end in time.
KSharedFolderMe *tst_KShareGuard::shareMine(const QString &name, const QString &elements, const QStringList &files)
{
    const QString source = mDisk->filePath(name);
    QDir().mkpath(source);
    // The files have to be there before the folder is constructed, because they are what its
    // reading is to find.
    for (const QString &file : files) {
        if (!writeFile(source + u'/' + file, "abc"))
            return nullptr;
    }
    QDomDocument doc;
    // The three texts are filled in by one arg() call, so a % in the path is not taken for a place
    // marker. Only the source is escaped: elements is meant as XML, and name has to be plain text.
    doc.setContent(QStringLiteral("<sharedfolder><name>%1</name><source>%2</source>%3</sharedfolder>")
                       .arg(name, source.toHtmlEscaped(), elements));
    auto *folder = new KSharedFolderMe(doc.documentElement());
    // A folder that never finishes is deleted here, since it has not been added to the root yet.
    if (!TestWait::spin([folder] { return !folder->isReading(); }, TestWait::ceiling())) {
        delete folder;
        return nullptr;
    }
    myRoot()->addChild(folder);
    return folder;
}

// Relies on the refusal coming after the answer to the request, so it also shows when a request
// got no answer: the list is then empty. A timeout returns one made-up entry instead, because
// callers may take an empty list for success.
QList<QByteArray> tst_KShareGuard::answersTo(const QByteArray &request)
{
    const QString nowhere = QStringLiteral("\\\\Alice\\Nowhere at all");
    mBob->clearReceived();
    mBob->send(request);
    mBob->send(i16(KUserShare::ShareListRequest) + u32(0) + utf16(nowhere) + utf16(QString()) + i32(0));
    const QByteArray end = padded(i16(KUserShare::ShareNotFound) + utf16(nowhere));
    if (!TestWait::spin([&] { return mBob->received().contains(end); }, TestWait::ceiling()))
        return {QByteArray("no end")};
    QList<QByteArray> answers = mBob->received();
    // Every copy of the refusal is dropped, so the request under test must not itself ask for this
    // path.
    answers.removeAll(end);
    return answers;
}

// Looks at the first answer only. A call with a wrong, non-empty password is itself a guess and
// brings the lock-out nearer.
bool tst_KShareGuard::listOpens(const QString &password)
{
    const QString path = QStringLiteral("\\\\Alice\\P");
    const QList<QByteArray> answers =
        answersTo(i16(KUserShare::ShareListRequest) + u32(0) + utf16(path) + utf16(password) + i32(5));
    return !answers.isEmpty() && ScriptedPeer::codeOf(answers.first()) == KUserShare::ShareListing;
}

void tst_KShareGuard::hugeListingsGoWholeWhileOthersMove_data()
{
    QTest::addColumn<bool>("download");
    QTest::newRow("list request") << false;
    QTest::newRow("folder download") << true;
}

void tst_KShareGuard::hugeListingsGoWholeWhileOthersMove()
{
    QFETCH(bool, download);
    // 40,000 records are 2,500 messages: more than a send queue holds.
    constexpr int files = 40000;
    // s.bin, which shareMine() puts on disk, is one of these.
    constexpr int inSub = 300;
    KSharedFolderMe *folder =
        shareMine(QStringLiteral("Big"), QStringLiteral("<access>3</access><forallgroups>1</forallgroups>"),
                  {QStringLiteral("Sub/s.bin")});
    QVERIFY(folder);
    KSharedItem *subItem = folder->childByName(QStringLiteral("Sub"));
    QVERIFY(subItem);
    const QDateTime seen(QDate(2025, 6, 1), QTime(8, 0), Qt::UTC);
    myRoot()->pauseTasks();
    // Starts at 1 because Sub is already a child: 39,999 files and Sub make 40,000 records. The
    // files exist only as items with a name, size and dates; nothing is written to disk for them.
    for (int i = 1; i < files; ++i)
        folder->addChild(new KSharedFile(QStringLiteral("f%1.bin").arg(i, 5, 10, QLatin1Char('0')), 10, seen, seen));
    for (int i = 1; i < inSub; ++i)
        subItem->addChild(new KSharedFile(QStringLiteral("s%1.bin").arg(i), 10, seen, seen));
    myRoot()->resumeTasks();

    const QString path = QStringLiteral("\\\\Alice\\Big");
    const QString subPath = path + QStringLiteral("\\Sub");
    const QString nowhere = QStringLiteral("\\\\Alice\\Nowhere");
    if (download)
        mBob->send(i16(1034) + i32(61) + utf16(path) + utf16(QString()));
    else
        mBob->send(i16(KUserShare::ShareListRequest) + u32(0) + utf16(path) + utf16(QString()) + i32(0));
    // Another request right behind it is answered while the listing still goes.
    mBob->send(i16(KUserShare::ShareListRequest) + u32(0) + utf16(nowhere) + utf16(QString()) + i32(0));
    const QByteArray notFound = padded(i16(KUserShare::ShareNotFound) + utf16(nowhere));
    // The number sent with the download request comes back in the message that ends it.
    const QByteArray done = padded(i16(1035) + i32(61));
    // A folder download ends with its own message after the subtree, a list request with the empty
    // listing of the folder itself.
    const auto closed = [&] {
        for (const QByteArray &payload : mBob->received()) {
            if (download ? payload == done : listingCount(payload, path) == 0)
                return true;
        }
        return false;
    };
    // Stops early on a lost connection, so the next check fails at once and not after the full
    // limit.
    QVERIFY(TestWait::spin([&] { return closed() || !mBob->isConnected(); }, 120000));
    QVERIFY(mBob->isConnected());
    QVERIFY(contact(2)->isConnected());

    qint64 records = 0;
    qint64 subRecords = 0;
    qsizetype notFoundAt = -1;
    qsizetype closingAt = -1;
    qsizetype subClosingAt = -1;
    const QList<QByteArray> received = mBob->received();
    // Positions in the list are the order of arrival, which the checks below compare.
    for (qsizetype i = 0; i < received.size(); ++i) {
        const QByteArray &payload = received.at(i);
        if (payload == notFound)
            notFoundAt = i;
        const qint32 count = listingCount(payload, path);
        if (count > 0)
            records += count;
        else if (count == 0)
            closingAt = i;
        const qint32 subCount = listingCount(payload, subPath);
        if (subCount > 0)
            subRecords += subCount;
        else if (subCount == 0)
            subClosingAt = i;
    }
    // Every item, the subfolder included, then the closing message.
    QCOMPARE(records, qint64(files));
    QVERIFY(closingAt > 0);
    QVERIFY(notFoundAt >= 0);
    QVERIFY2(notFoundAt < closingAt, "the other answer waited for the whole listing");
    if (download) {
        // The subtree follows, then the end of the listing, last.
        QCOMPARE(subRecords, qint64(inSub));
        QVERIFY(subClosingAt > closingAt);
        QCOMPARE(received.last(), done);
    } else {
        // A list request covers the folder's own children and does not go down into Sub.
        QCOMPARE(subRecords, qint64(0));
    }
    // Nothing of the listing may stay behind for this contact once it has been sent.
    QCOMPARE(contact(2)->share()->listingCount(), 0);
}

void tst_KShareGuard::guessesLockEveryRequestKindOut_data()
{
    QTest::addColumn<QStringList>("guesses");
    // arg() replaces every %1, so "list" becomes five equal entries after the split.
    const QString five = QStringLiteral("%1,%1,%1,%1,%1");
    for (const char *kind : {"list", "rename", "new folder", "delete", "download"})
        QTest::addRow("%s", kind) << five.arg(QLatin1String(kind)).split(u',');
    // One guess of each kind: the lock-out comes only if all kinds add to the same count.
    QTest::newRow("mixed") << QStringList{QStringLiteral("list"), QStringLiteral("rename"),
                                          QStringLiteral("new folder"), QStringLiteral("delete"),
                                          QStringLiteral("download")};
}

void tst_KShareGuard::guessesLockEveryRequestKindOut()
{
    QFETCH(QStringList, guesses);
    // The rows are written out for a fixed number of tries; a change of the constant needs new
    // rows.
    QCOMPARE(guesses.size(), KShareGuard::PasswordTries);
    KSharedFolderMe *folder =
        shareMine(QStringLiteral("P"), QStringLiteral("<access>7</access><forallgroups>1</forallgroups>"),
                  {QStringLiteral("a.txt")});
    QVERIFY(folder);
    folder->setPassword(QStringLiteral("right"));
    KSharedFolderMe *other =
        shareMine(QStringLiteral("Q"), QStringLiteral("<access>7</access><forallgroups>1</forallgroups>"),
                  {QStringLiteral("b.txt")});
    QVERIFY(other);
    other->setPassword(QStringLiteral("other"));
    const QString path = QStringLiteral("\\\\Alice\\P");
    const QString file = path + QStringLiteral("\\a.txt");
    const qint32 fileId = folder->childByName(QStringLiteral("a.txt"))->id();
    // Taken before any guess, so the later comparison covers the refused renames and deletions as
    // well as the new folders.
    const QStringList before = QDir(folder->source()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);

    // Empty passwords are what a contact sends before its prompt: never counted.
    for (int i = 0; i < 3 * KShareGuard::PasswordTries; ++i)
        QVERIFY(!listOpens(QString()));
    // Builds the request of the given kind for folder P or its file a.txt. Any kind not named here
    // is sent as a download.
    const auto guess = [&](const QString &kind, const QString &password) {
        const QString &pw = password;
        QByteArray request;
        if (kind == QLatin1String("list"))
            request = i16(0x301) + u32(0) + utf16(path) + utf16(pw) + i32(5);
        else if (kind == QLatin1String("rename"))
            request = i16(0x308) + utf16(file) + utf16(pw) + utf16(QStringLiteral("z.txt"));
        else if (kind == QLatin1String("new folder"))
            request = i16(0x30A) + utf16(path) + utf16(pw);
        else if (kind == QLatin1String("delete"))
            request = i16(0x307) + utf16(path) + utf16(pw) + i32(1) + i32(fileId);
        else
            request = i16(1034) + i32(61) + utf16(path) + utf16(pw);
        return answersTo(request);
    };
    // Each guess is a different password and must bring exactly one answer that is not a listing.
    for (int i = 0; i < guesses.size(); ++i) {
        const QList<QByteArray> answers = guess(guesses.at(i), QStringLiteral("guess%1").arg(i));
        QCOMPARE(answers.size(), 1);
        QVERIFY(ScriptedPeer::codeOf(answers.first()) != KUserShare::ShareListing);
    }
    // Locked out: the right password is refused as a wrong one, by every request kind.
    QVERIFY(!listOpens(QStringLiteral("right")));
    QCOMPARE(guess(QStringLiteral("download"), QStringLiteral("right")),
             QList<QByteArray>{padded(i16(1029) + i32(61) + i32(6))});
    QCOMPARE(guess(QStringLiteral("new folder"), QStringLiteral("right")),
             QList<QByteArray>{padded(i16(0x30B) + utf16(path))});
    QCOMPARE(QDir(folder->source()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), before);
    // Another folder's password is counted apart.
    const QString q = QStringLiteral("\\\\Alice\\Q");
    QCOMPARE(ScriptedPeer::codeOf(
                 answersTo(i16(0x301) + u32(0) + utf16(q) + utf16(QStringLiteral("other")) + i32(0)).value(0)),
             qint16(KUserShare::ShareListing));

    // The lock-out over, the right password opens again.
    advance(KShareGuard::PasswordLockSeconds - 1);
    // The clock has stood still since the last guess, so one second of the lock-out is left. This
    // try with the right password does not prolong it: two seconds later the folder opens.
    QVERIFY(!listOpens(QStringLiteral("right")));
    advance(2);
    QVERIFY(listOpens(QStringLiteral("right")));
}

// With L for PasswordLockSeconds, the first lock-out runs from 0 to L. The second starts at L + 1
// and lasts 2L, to 3L + 1, so the right password still fails at 2L + 2 and opens at 3L + 2. The
// third is back to L.
void tst_KShareGuard::lockOutsGrowAndAreLoggedOncePerEpisode()
{
    KSharedFolderMe *folder =
        shareMine(QStringLiteral("P"), QStringLiteral("<access>3</access><forallgroups>1</forallgroups>"),
                  {QStringLiteral("a.txt")});
    QVERIFY(folder);
    folder->setPassword(QStringLiteral("right"));
    // Uses up all tries at one moment of the clock; false if a wrong password opened the folder.
    // Each round repeats the same passwords, and they count again.
    const auto guessAll = [&] {
        for (int i = 0; i < KShareGuard::PasswordTries; ++i) {
            if (listOpens(QStringLiteral("wrong%1").arg(i)))
                return false;
        }
        return true;
    };
    QVERIFY(guessAll());
    QVERIFY(!listOpens(QStringLiteral("right")));
    // One line for the whole round of guesses, and none for the refused try after it.
    QCOMPARE(sLockLines, 1);
    // The next lock-out of the episode is twice as long, and says nothing new.
    advance(KShareGuard::PasswordLockSeconds + 1);
    QVERIFY(guessAll());
    advance(KShareGuard::PasswordLockSeconds + 1);
    QVERIFY(!listOpens(QStringLiteral("right")));
    advance(KShareGuard::PasswordLockSeconds);
    QVERIFY(listOpens(QStringLiteral("right")));
    QCOMPARE(sLockLines, 1);
    // The right password ended the episode: the next one starts short and is told again.
    QVERIFY(guessAll());
    QCOMPARE(sLockLines, 2);
    advance(KShareGuard::PasswordLockSeconds + 1);
    QVERIFY(listOpens(QStringLiteral("right")));
}

void tst_KShareGuard::crcLookUpsAreCappedAndIndexedBySize_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("crcMatches");
    QTest::addColumn<int>("queued");
    // The size of big.bin, which the test itself writes.
    constexpr qint64 mine = 600 * 1024;
    QTest::newRow("a size no file of mine has") << mine + 1 << false << 0;
    QTest::newRow("under 512 KiB: no CRC") << qint64(1000) << false << 0;
    // The size alone is enough to queue a look-up. That the CRC differs shows only in the missing
    // answers at the end.
    QTest::newRow("my file's size, another CRC") << mine << false << KUserShare::MaxCrcLookupsPerContact;
    QTest::newRow("my file") << mine << true << KUserShare::MaxCrcLookupsPerContact;
}

void tst_KShareGuard::crcLookUpsAreCappedAndIndexedBySize()
{
    QFETCH(qint64, size);
    QFETCH(bool, crcMatches);
    QFETCH(int, queued);
    const QString source = mDisk->filePath(QStringLiteral("M"));
    QVERIFY(writeFile(source + QStringLiteral("/big.bin"), QByteArray(600 * 1024, 'b')));
    // No file names are given, because big.bin already lies in the source directory and is read
    // from there.
    QVERIFY(shareMine(QStringLiteral("M"), QStringLiteral("<access>3</access><forallgroups>1</forallgroups>"), {}));
    const quint32 crc = KSharedFile::createCrcFromFile(source + QStringLiteral("/big.bin"));
    QVERIFY(crc != 0);
    constexpr int lookUps = 200;
    // Held, so that what waits can be counted.
    myRoot()->pauseTasks();
    for (int i = 0; i < lookUps; ++i)
        mBob->send(i16(1030) + i32(1000 + i) + utf16(QString()) + i64(size) + i64(0) + u32(crcMatches ? crc : crc + 1));
    // All look-ups have to be taken in before the waiting tasks are counted.
    QVERIFY(ShareContacts::deliver(*mBob, QByteArray()));
    // Of the 200 look-ups sent, only those within the contact's cap may be waiting; the others
    // must leave no task behind.
    QCOMPARE(myRoot()->taskCount(), queued);
    myRoot()->resumeTasks();
    // An empty queue is not enough, since the last task may have left it and still be running.
    QVERIFY(TestWait::spin([&] { return myRoot()->taskCount() == 0 && !myRoot()->taskQueue()->currentTask(); },
                           TestWait::ceiling()));
    QVERIFY(ShareContacts::deliver(*mBob, QByteArray()));
    // A matching look-up that was kept is answered once; those above the cap get no such answer
    // even after the queue has emptied.
    QCOMPARE(mBob->countOf(1031), crcMatches ? queued : 0);
}

void tst_KShareGuard::crcFloodDoesNotStarveAnotherSearch()
{
    const QString source = mDisk->filePath(QStringLiteral("M"));
    QVERIFY(writeFile(source + QStringLiteral("/big.bin"), QByteArray(600 * 1024, 'b')));
    QVERIFY(shareMine(QStringLiteral("M"), QStringLiteral("<access>3</access><forallgroups>1</forallgroups>"),
                      {QStringLiteral("song.txt")}));
    const quint32 crc = KSharedFile::createCrcFromFile(source + QStringLiteral("/big.bin"));
    // Carol comes from another loopback address than the default one and gets her own user id, so
    // she is a separate asker.
    QVERIFY(ShareContacts::connect(*mFix, *mHandOver, *mCarol, kCarol, 3, QStringLiteral("127.0.0.2")));
    // Bob's flood is all in before Carol asks.
    for (int i = 0; i < 2000; ++i)
        mBob->send(i16(1030) + i32(1000 + i) + utf16(QString()) + i64(600 * 1024) + i64(0) + u32(crc));
    QVERIFY(ShareContacts::deliver(*mBob, QByteArray()));
    mCarol->send(i16(KNetworkSearch::ItemSearchRequest) + i32(9) + utf16(QStringLiteral("*song*")));
    QVERIFY(!mCarol->waitFor(KNetworkSearch::ItemSearchEnd, 60000).isEmpty());
    // Carol waited for no more than the few look-ups Bob may have waiting.
    QVERIFY2(mBob->countOf(1031) <= KUserShare::MaxCrcLookupsPerContact + 1,
             qPrintable(QString::number(mBob->countOf(1031))));
    // Only song.txt fits the pattern; big.bin does not.
    QCOMPARE(mCarol->countOf(KNetworkSearch::ItemSearchResult), 1);
}

void tst_KShareGuard::newFoldersPerContactAreBounded()
{
    KSharedFolderMe *folder =
        shareMine(QStringLiteral("P"), QStringLiteral("<access>5</access><forallgroups>1</forallgroups>"), {});
    QVERIFY(folder);
    const QString path = QStringLiteral("\\\\Alice\\P");
    const QByteArray request = i16(0x30A) + utf16(path) + utf16(QString());
    const QByteArray refusal = padded(i16(0x30B) + utf16(path));
    // Counts directories on disk, so a folder that was refused but made all the same would show.
    const auto made = [&] { return QDir(folder->source()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(); };
    // A folder that was made brings no answer, so an empty list is the success here. The clock
    // does not move, which puts all of these requests in one window.
    for (int i = 0; i < KShareGuard::NewFoldersPerContact; ++i)
        QVERIFY(answersTo(request).isEmpty());
    QCOMPARE(made(), KShareGuard::NewFoldersPerContact);
    // The window is full: refused as a failure, nothing made, however often asked.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(answersTo(request), QList<QByteArray>{refusal});
    QCOMPARE(made(), KShareGuard::NewFoldersPerContact);
    // The window moves on.
    advance(KShareGuard::NewFolderWindowSeconds + 1);
    QVERIFY(answersTo(request).isEmpty());
    QCOMPARE(made(), KShareGuard::NewFoldersPerContact + 1);
}

// The class is declared in a .cpp file, so its moc output has to be included below for the
// Q_OBJECT code to be built.
QTEST_MAIN(tst_KShareGuard)
#include "tst_kshareguard.moc"
