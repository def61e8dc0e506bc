/*
 * Tests how shared folders are exchanged with a contact, from both ends, by speaking the wire
 * protocol through a scripted peer. In the first half Bob plays the owner: he sends listings,
 * refusals and change notices, and the tests look at the tree kept for him below his root. In the
 * second half Bob asks and my real folders on disk answer, so the tests compare both the bytes he
 * receives and the files left. Messages are handled through the event loop, so a step sends and
 * then spins until its effect is visible. Tests about my folders use shareMine to build them and
 * answersTo to collect the replies.
 */
#include "core/kmainservices.h"
#include "testmainservices.h"
#include "network/knetwork.h"
#include "network/wire/kcnxmsgin.h"
#include "network/wire/kcnxmsgout.h"
#include "peerhandover.h"
#include "scriptedpeer.h"
#include "sharefixture.h"
#include "shares/kshareddirectory.h"
#include "shares/ksharedfile.h"
#include "shares/ksharedfolder.h"
#include "shares/ksharedfolderme.h"
#include "shares/kusershare.h"
#include "spin.h"
#include "testapp.h"
#include "users/kuseraccepted.h"
#include "users/kuseracceptedlist.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"
#include "usersfixture.h"
#include "wirebytes.h"

#include <QDirIterator>
#include <QDomDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>

using namespace WireBytes;

namespace {

using namespace ShareRecords;
using ShareContacts::kMe;

// Bob calls in from 127.0.0.1; Carol is a contact who is not connected.
const QString kBob = QStringLiteral(
    "<accepteduser><id>2</id><name>Bob</name><version>3.01.006</version><address><publicip>203.0.113.5</publicip>"
    "<privateip>127.0.0.1</privateip><port>3728</port><key>bob-key</key></address></accepteduser>");
const QString kCarol = QStringLiteral("<accepteduser><id>3</id><name>Carol</name></accepteduser>");

using TestServices = TestMainServices;

const QDateTime kDate(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC);

// The start that many share messages have in common: the 16-bit code, then the item's path.
// Callers append whatever else the message carries.
QByteArray withPath(qint16 code, const QString &path)
{
    return i16(code) + utf16(path);
}

// The head of a listing message as the owner wrote it to a contact of version 3.
struct TListingHead
{
    quint32 revision = 0;
    QString path;
    qint32 count = -1;
};
// Reads the fields in wire order: 2 bytes of code, skipped, then the revision, the path's length
// in bytes, the path in UTF-16 and the record count. For the 7-character path of my root the path
// takes 14 bytes from offset 10, and the count is read at offset 24.
TListingHead listingHead(const QByteArray &payload)
{
    TListingHead head;
    qsizetype at = 2;
    const auto take32 = [&] {
        // Past the end this yields 0 but still moves on, so a short message gives zeros and no
        // read outside the payload.
        const quint32 v = at + 4 <= payload.size() ? qFromLittleEndian<quint32>(payload.constData() + at) : 0;
        at += 4;
        return v;
    };
    head.revision = take32();
    const qint32 bytes = qint32(take32());
    // The length counts bytes, two for each character. A length larger than the message stops at
    // the end of the payload, and a negative one reads nothing.
    for (qint32 i = 0; i + 1 < bytes && at + 2 <= payload.size(); i += 2, at += 2)
        head.path.append(QChar(qFromLittleEndian<quint16>(payload.constData() + at)));
    head.count = qint32(take32());
    return head;
}

// Creates missing parent directories first, so a name like "Sub/b.txt" works on an empty source.
// True means that the file was opened and all its bytes were taken.
bool writeFile(const QString &path, qint64 size = 3)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray(size, 'x')) == size;
}

// What a folder holds on disk, "name/" for directories, sorted.
QStringList diskOf(const QString &path)
{
    QStringList names;
    // Hidden and System bring in dot files and broken links, so nothing left behind escapes the
    // comparison. Without FollowSymlinks a link is listed but not entered.
    QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString entry = it.next();
        // Cuts off the path and the slash after it, so the path must be given without one at its
        // end. A link to a directory gets no "/", which tells it from a real directory.
        names.append(entry.mid(path.size() + 1)
                     + QLatin1String(it.fileInfo().isDir() && !it.fileInfo().isSymLink() ? "/" : ""));
    }
    // Sorts by character code, which the expected lists have to follow: capitals come before small
    // letters, and "New folder (2)/" before "New folder/", since a space is lower than a slash.
    names.sort();
    return names;
}

} // namespace

class tst_KUserShare : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void connectingAsksForTheFolders();
    void listingsFillTheRoot();
    void folderChangedAsksAgain();
    void passwordRequestAndRetry();
    void requestsAndTheirFailures();
    void itemsChanged();
    void ancestorChainAndNotFound();
    void othersPathsAreIgnored();
    void hostileNamesStopTheMessage_data();
    void hostileNamesStopTheMessage();
    void codesTaken();
    void ensurePath_data();
    void ensurePath();
    void disconnectResets();
    void myFolderChangeReachesContacts();
    void myRootAsSeenByAContact();
    void listingsComeInSixteens();
    void requestsByLevelAndPassword_data();
    void requestsByLevelAndPassword();
    void hostileRenames_data();
    void hostileRenames();
    void newFolderTakesTheNextNumber();
    void failedDeletesByVersion_data();
    void failedDeletesByVersion();
    void deletionNeverFollowsLinks();
    void ancestorChainOfMyItem();

private:
    // One of my folders on a fresh source below the test's tree, read and in my root.
    KSharedFolderMe *shareMine(const QString &name, const QString &more, const QStringList &files);
    KUserShare *myRoot() const { return mFix->network()->users()->me()->share(); }
    // Bob's request, then a list request for a path that does not exist: every answer to the
    // request has come when the ShareNotFound for that path has. Returns those answers.
    QList<QByteArray> answersTo(const QByteArray &request, int version = 0);
    bool connectBobAs(int clientVersion);
    KUserAccepted *contact(int id) const;
    bool connectBob();
    // Bob's message, then waits until the client has applied it.
    bool bobSends(const QByteArray &body, const std::function<bool()> &applied);
    KUserShare *bobRoot() const { return contact(2)->share(); }
    // Bob lists folders F1..Fn in his root and closes the listing.
    bool listBobsFolders(int count, quint32 revision = 5);

    // The services and the hand-over use the network owned by mFix, so mFix is built first and
    // reset last.
    std::unique_ptr<UsersFixture> mFix;
    std::unique_ptr<TestServices> mServices;
    std::unique_ptr<PeerHandOver> mHandOver;
    std::unique_ptr<ScriptedPeer> mBob;
    // Made by shareMine when a test first needs real files; null in tests that only look at Bob's
    // tree.
    std::unique_ptr<QTemporaryDir> mTree;
};

void tst_KUserShare::initTestCase()
{
    TestApp::useProgramSettings();
}

// Carol is added here for all tests; Bob's record follows in connectBob or connectBobAs, just
// before he calls in.
void tst_KUserShare::init()
{
    mFix = std::make_unique<UsersFixture>(kMe, QString());
    mServices = std::make_unique<TestServices>(mFix->network());
    mHandOver = std::make_unique<PeerHandOver>(mFix->network(), QStringLiteral("alice-key"));
    mFix->network()->updateObjectFromXml(mFix->element(kCarol));
    mBob = std::make_unique<ScriptedPeer>();
}

// The peer goes before the hand-over, and the network last, since the others were built on it.
void tst_KUserShare::cleanup()
{
    mTree.reset();
    mBob.reset();
    mHandOver.reset();
    mServices.reset();
    mFix.reset();
    // Runs pending deleteLater calls now, so nothing of this test is left when the next one builds
    // its network.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Null if no user has this id or if the user is not an accepted contact.
KUserAccepted *tst_KUserShare::contact(int id) const
{
    return qobject_cast<KUserAccepted *>(mFix->network()->users()->userById(id));
}

bool tst_KUserShare::connectBob()
{
    return ShareContacts::connect(*mFix, *mHandOver, *mBob, kBob, 2);
}

// Sending returns before the client has read anything, so the wait is for an effect. The condition
// should be one that is false until this very message is handled, or the wait ends too early.
// False means that the effect never came.
bool tst_KUserShare::bobSends(const QByteArray &body, const std::function<bool()> &applied)
{
    mBob->send(body);
    return TestWait::spin(applied);
}

// Sends the folders with ids equal to their numbers, F1 as 1, F2 as 2, then an empty listing. The
// empty one closes the listing, and childrenUpdated comes once for the whole.
bool tst_KUserShare::listBobsFolders(int count, quint32 revision)
{
    QList<QByteArray> records;
    for (int i = 1; i <= count; ++i)
        records.append(folderRecord(QStringLiteral("F%1").arg(i), i));
    // Set up before the first message goes out, so the signal cannot be missed.
    QSignalSpy updated(bobRoot(), &KSharedItem::childrenUpdated);
    mBob->send(listing(revision, QStringLiteral("\\\\Bob"), records));
    return bobSends(listing(revision, QStringLiteral("\\\\Bob"), {}), [&] { return updated.count() == 1; });
}

void tst_KUserShare::connectingAsksForTheFolders()
{
    QVERIFY(connectBob());
    // Revision 0 (everything), the root's path, no password, value 0.
    QCOMPARE(mBob->waitFor(KUserShare::ShareListRequest).toHex(' '),
             padded(i16(0x301) + u32(0) + utf16(QStringLiteral("\\\\Bob")) + utf16(QString()) + i32(0)).toHex(' '));
    // The flag stays until a listing is closed, and the display name shows it meanwhile.
    QVERIFY(bobRoot()->testFlags(KSharedItem::UpdatingContent));
    QVERIFY(bobRoot()->displayName().endsWith(QStringLiteral("(Updating content...)")));
}

void tst_KUserShare::listingsFillTheRoot()
{
    QVERIFY(connectBob());
    // A remembered path made placeholders before the listing: one is listed, one is not.
    KSharedItem *named = KUserShare::ensurePath(QStringLiteral("\\\\Bob\\F3\\Live"));
    // Both F3 and Live were made by the one call; named is the lower of them.
    QVERIFY(named);
    KSharedItem *f3 = named->parentItem();
    // Bob will not list this one, so it must disappear when his listing is complete.
    KSharedItem *stale = KUserShare::ensurePath(QStringLiteral("\\\\Bob\\Gone"));
    QVERIFY(stale);
    QSignalSpy staleGone(stale, &KSharedItem::aboutToBeDeleted);
    QSignalSpy updated(bobRoot(), &KSharedItem::childrenUpdated);

    // Forty folders go out as 16, 16 and 8, in three messages of one revision.
    QList<QByteArray> first, second, third;
    for (int i = 1; i <= 16; ++i)
        first.append(folderRecord(QStringLiteral("F%1").arg(i), i));
    for (int i = 17; i <= 32; ++i)
        second.append(folderRecord(QStringLiteral("F%1").arg(i), i));
    for (int i = 33; i <= 40; ++i)
        third.append(folderRecord(QStringLiteral("F%1").arg(i), i));
    mBob->send(listing(5, QStringLiteral("\\\\Bob"), first));
    mBob->send(listing(5, QStringLiteral("\\\\Bob"), second));
    mBob->send(listing(5, QStringLiteral("\\\\Bob"), third));
    // The empty listing is the end mark: only with it does the client know which items are missing
    // and can be removed.
    QVERIFY(bobSends(listing(5, QStringLiteral("\\\\Bob"), {}), [&] { return updated.count() == 1; }));

    // 16 + 16 + 8 folders. F3 was filled in and not added a second time, and Gone no longer
    // counts.
    QCOMPARE(bobRoot()->childCount(), 40);
    QCOMPARE(staleGone.count(), 1);
    QVERIFY(!bobRoot()->childByName(QStringLiteral("Gone")));
    // The listed placeholder took its id and kept what was below it.
    QCOMPARE(bobRoot()->childByName(QStringLiteral("F3")), f3);
    QCOMPARE(f3->id(), 3);
    // The same object as before: a listing of the root says nothing about what is below F3, so
    // Live is kept.
    QCOMPARE(f3->childByName(QStringLiteral("Live")), named);
    QCOMPARE(bobRoot()->revision(), quint32(5));
    // The closing message also ended the updating state.
    QCOMPARE(bobRoot()->flags(), 0);
    // The root summed each folder as it was added; F3 was added as an empty placeholder.
    QCOMPARE(bobRoot()->fileCount(), 39);
    // The number in brackets counts the folders, so it is 40 although the file count is 39.
    QCOMPARE(bobRoot()->displayName(), QStringLiteral("Bob (40)"));
    QCOMPARE(KSharedItem::findByPath(QStringLiteral("\\\\Bob\\F40"))->filePath(), QStringLiteral("\\\\Bob\\F40"));
}

void tst_KUserShare::folderChangedAsksAgain()
{
    QVERIFY(connectBob());
    QVERIFY(listBobsFolders(3, 5));
    mBob->clearReceived();
    // Tells listeners which folder is out of date, apart from the request for the root's own
    // listing.
    QSignalSpy needRequest(bobRoot(), &KUserShare::rootChildNeedRequest);
    mBob->send(i16(KUserShare::ShareFolderChanged) + i32(2));
    // The root asks again since the revision it holds.
    QCOMPARE(mBob->waitFor(KUserShare::ShareListRequest).toHex(' '),
             padded(i16(0x301) + u32(5) + utf16(QStringLiteral("\\\\Bob")) + utf16(QString()) + i32(0)).toHex(' '));
    QCOMPARE(needRequest.count(), 1);
    // The id 2 in the notice was looked up among the root's children.
    QCOMPARE(needRequest.at(0).at(0).value<KSharedItem *>(), bobRoot()->childById(2));

    // An id of no folder asks again all the same.
    mBob->clearReceived();
    mBob->send(i16(KUserShare::ShareFolderChanged) + i32(99));
    QVERIFY(!mBob->waitFor(KUserShare::ShareListRequest).isEmpty());
    // Still the one signal from before: no child has the id 99, so there was nothing to name.
    QCOMPARE(needRequest.count(), 1);
}

// The value given to a request travels to the owner and comes back with the password question, so
// the caller can tell which request it belongs to. Here it is 7 all the way.
void tst_KUserShare::passwordRequestAndRetry()
{
    QVERIFY(connectBob());
    QVERIFY(listBobsFolders(2));
    KSharedItem *f1 = bobRoot()->childByName(QStringLiteral("F1"));
    mBob->clearReceived();
    KUserShare::sendListRequest(QStringLiteral("\\\\Bob\\F1"), QString(), 7);
    QCOMPARE(mBob->waitFor(KUserShare::ShareListRequest).toHex(' '),
             padded(i16(0x301) + u32(0) + utf16(QStringLiteral("\\\\Bob\\F1")) + utf16(QString()) + i32(7)).toHex(' '));
    // Set when the request leaves and cleared by whatever answer comes, here the password
    // question.
    QVERIFY(f1->testFlags(KSharedItem::UpdatingContent));

    QSignalSpy protectedSpy(f1, &KSharedItem::childrenProtected);
    QVERIFY(bobSends(withPath(KUserShare::SharePasswordRequired, QStringLiteral("\\\\Bob\\F1")) + i32(7),
                     [&] { return protectedSpy.count() == 1; }));
    QCOMPARE(protectedSpy.at(0).at(0).toInt(), 7);
    // The folder must not look as if it were still loading while the user is asked for a password.
    QVERIFY(!f1->testFlags(KSharedItem::UpdatingContent));

    // The typed password is kept on the folder and carried by later requests below it.
    mBob->clearReceived();
    KUserShare::sendListRequest(QStringLiteral("\\\\Bob\\F1"), QStringLiteral("pw"), 7);
    QCOMPARE(mBob->waitFor(KUserShare::ShareListRequest).toHex(' '),
             padded(i16(0x301) + u32(0) + utf16(QStringLiteral("\\\\Bob\\F1")) + utf16(QStringLiteral("pw")) + i32(7))
                 .toHex(' '));
    // No closing message follows: records are added as each message comes, so one child is enough
    // to wait for.
    QVERIFY(bobSends(listing(2, QStringLiteral("\\\\Bob\\F1"), {directoryRecord(QStringLiteral("D"), 50)}),
                     [&] { return f1->childCount() == 1; }));
    mBob->clearReceived();
    // The password argument is empty, yet the request carries "pw", taken from the shared folder
    // above D.
    KUserShare::sendListRequest(QStringLiteral("\\\\Bob\\F1\\D"), QString(), 0);
    QCOMPARE(
        mBob->waitFor(KUserShare::ShareListRequest).toHex(' '),
        padded(i16(0x301) + u32(0) + utf16(QStringLiteral("\\\\Bob\\F1\\D")) + utf16(QStringLiteral("pw")) + i32(0))
            .toHex(' '));

    // A file is never listed.
    QVERIFY(bobSends(listing(3, QStringLiteral("\\\\Bob\\F1\\D"), {fileRecord(QStringLiteral("a.mp3"), 60)}),
                     [&] { return f1->childByName(QStringLiteral("D"))->childCount() == 1; }));
    mBob->clearReceived();
    KUserShare::sendListRequest(QStringLiteral("\\\\Bob\\F1\\D\\a.mp3"), QString(), 0);
    KUserShare::sendListRequest(QStringLiteral("\\\\Carol"), QString(), 0);
    // The two calls before this one must send nothing: the first names a file, the second a
    // contact who is not connected. This one does send, and since messages arrive in order,
    // anything sent earlier would have been received by then.
    KUserShare::sendListRequest(QStringLiteral("\\\\Bob"), QString(), 1);
    QCOMPARE(ScriptedPeer::codeOf(mBob->waitFor(KUserShare::ShareListRequest)), qint16(KUserShare::ShareListRequest));
    QCOMPARE(mBob->countOf(KUserShare::ShareListRequest), 1);
}

// Each kind of request is checked twice: its bytes with the folder's stored password, and the
// pending flag that its answer takes away.
void tst_KUserShare::requestsAndTheirFailures()
{
    QVERIFY(connectBob());
    QVERIFY(listBobsFolders(2));
    auto *f1 = static_cast<KSharedFolder *>(bobRoot()->childByName(QStringLiteral("F1")));
    // Requests for the folder and for items below it take the password from here.
    f1->setPassword(QStringLiteral("pw"));
    QVERIFY(bobSends(listing(2, QStringLiteral("\\\\Bob\\F1"),
                             {fileRecord(QStringLiteral("a"), 100), fileRecord(QStringLiteral("b"), 101),
                              fileRecord(QStringLiteral("c"), 102)}),
                     [&] { return f1->childCount() == 3; }));
    KSharedItem *a = f1->childById(100);
    KSharedItem *b = f1->childById(101);
    KSharedItem *c = f1->childById(102);
    mBob->clearReceived();

    a->sendRenameRequest(QStringLiteral("z"));
    QCOMPARE(mBob->waitFor(KUserShare::ShareRenameRequest).toHex(' '),
             padded(i16(0x308) + utf16(QStringLiteral("\\\\Bob\\F1\\a")) + utf16(QStringLiteral("pw"))
                    + utf16(QStringLiteral("z")))
                 .toHex(' '));
    // The name gives way to the pending state until the answer comes.
    QCOMPARE(a->displayName(), QStringLiteral("Renaming..."));
    QVERIFY(
        bobSends(withPath(KUserShare::ShareRenameAnswer, QStringLiteral("\\\\Bob\\F1\\a")) + utf16(QStringLiteral("z")),
                 [&] { return !a->testFlags(KSharedItem::Renaming); }));

    // The request names the folder that is to hold the new one. The owner chooses the name.
    f1->sendNewFolderRequest();
    QCOMPARE(mBob->waitFor(KUserShare::ShareNewFolderRequest).toHex(' '),
             padded(i16(0x30A) + utf16(QStringLiteral("\\\\Bob\\F1")) + utf16(QStringLiteral("pw"))).toHex(' '));
    QVERIFY(f1->testFlags(KSharedItem::CreatingFolder));
    QVERIFY(bobSends(withPath(KUserShare::ShareNewFolderAnswer, QStringLiteral("\\\\Bob\\F1")),
                     [&] { return !f1->testFlags(KSharedItem::CreatingFolder); }));

    // An empty selection must send nothing; the count of 1 below includes this call.
    f1->sendDeleteRequest({});
    f1->sendDeleteRequest({b, c});
    // One message for both items: the parent's path and password once, then the count 2 and the
    // ids 101 and 102.
    QCOMPARE(mBob->waitFor(KUserShare::ShareDeleteRequest).toHex(' '),
             padded(i16(0x307) + utf16(QStringLiteral("\\\\Bob\\F1")) + utf16(QStringLiteral("pw")) + i32(2) + i32(101)
                    + i32(102))
                 .toHex(' '));
    QCOMPARE(mBob->countOf(KUserShare::ShareDeleteRequest), 1);
    QVERIFY(b->testFlags(KSharedItem::Deleting) && c->testFlags(KSharedItem::Deleting));
    // An item on its way out offers no actions, so it cannot be renamed or deleted again
    // meanwhile.
    QVERIFY(b->actions().isEmpty());
    // c could not be deleted.
    QVERIFY(bobSends(withPath(KUserShare::ShareDeleteAnswer, QStringLiteral("\\\\Bob\\F1")) + i32(1) + i32(102),
                     [&] { return !c->testFlags(KSharedItem::Deleting); }));
    // The answer lists just the failures. As b is not among them it keeps its flag until its
    // removal is announced.
    QVERIFY(b->testFlags(KSharedItem::Deleting));
}

// The sign of an id carries the meaning: a positive one says the item is gone, a negative one that
// it could not be deleted and stays.
void tst_KUserShare::itemsChanged()
{
    QVERIFY(connectBob());
    QVERIFY(listBobsFolders(2));
    KSharedItem *f1 = bobRoot()->childByName(QStringLiteral("F1"));
    QVERIFY(bobSends(listing(2, QStringLiteral("\\\\Bob\\F1"),
                             {fileRecord(QStringLiteral("a"), 12), fileRecord(QStringLiteral("b"), 13)}),
                     [&] { return f1->childCount() == 2; }));
    KSharedItem *b = f1->childById(13);
    // Set by hand in place of a delete request, so that clearing it is visible.
    b->setFlags(KSharedItem::Deleting);
    QSignalSpy gone(f1->childById(12), &KSharedItem::aboutToBeDeleted);
    // 12 goes; -12 then finds nothing; -13 failed to go; 0 and the lowest value name nothing;
    // the count claims more values than the message holds.
    QVERIFY(bobSends(i16(KUserShare::ShareItemsChanged) + i16(30000) + i32(12) + i32(-12) + i32(-13) + i32(0)
                         + i32(std::numeric_limits<qint32>::min()),
                     [&] { return gone.count() == 1 && !b->testFlags(KSharedItem::Deleting); }));
    // Of the five values only 12 removed something. The claimed 30000 were not waited for, and
    // reading ended with the message.
    QCOMPARE(f1->children(), QList<KSharedItem *>{b});
    // A folder's id removes the folder from the root.
    QVERIFY(
        bobSends(i16(KUserShare::ShareItemsChanged) + i16(1) + i32(2), [&] { return bobRoot()->childCount() == 1; }));
}

// A chain names an item with everything above it, the shared folder first, so the client can show
// an item in a folder it has never listed. F9 is unknown here, and each record becomes the child
// of the one before.
void tst_KUserShare::ancestorChainAndNotFound()
{
    QVERIFY(connectBob());
    QVERIFY(listBobsFolders(1));
    QVERIFY(bobSends(i16(KUserShare::ShareAncestorChain) + i32(3) + folderRecord(QStringLiteral("F9"), 9)
                         + directoryRecord(QStringLiteral("Live"), 90) + fileRecord(QStringLiteral("x.mp3"), 900),
                     [&] { return KSharedItem::findByPath(QStringLiteral("\\\\Bob\\F9\\Live\\x.mp3")); }));
    KSharedItem *x = KSharedItem::findByPath(QStringLiteral("\\\\Bob\\F9\\Live\\x.mp3"));
    QCOMPARE(x->id(), 900);
    QVERIFY(x->isFile());
    // Not the direct parent, which is Live, but the shared folder at the top of the branch.
    QCOMPARE(x->folder(), bobRoot()->childById(9));

    KSharedItem *live = x->parentItem();
    QSignalSpy gone(live, &KSharedItem::aboutToBeDeleted);
    QVERIFY(bobSends(withPath(KUserShare::ShareNotFound, QStringLiteral("\\\\Bob\\F9\\Live")),
                     [&] { return gone.count() == 1; }));
    QVERIFY(!KSharedItem::findByPath(QStringLiteral("\\\\Bob\\F9\\Live")));
    // The root itself stays.
    mBob->send(withPath(KUserShare::ShareNotFound, QStringLiteral("\\\\Bob")));
    // F1 and F9 were there, so 1 is left. The message about the root came earlier on the same
    // connection, so it has been handled by now and did not empty the root.
    QVERIFY(bobSends(withPath(KUserShare::ShareNotFound, QStringLiteral("\\\\Bob\\F9")),
                     [&] { return bobRoot()->childCount() == 1; }));
    QCOMPARE(contact(2)->share(), bobRoot());
}

// A contact may change his own tree and no other. The paths in his messages say which tree is
// meant, so they are checked against the sender.
void tst_KUserShare::othersPathsAreIgnored()
{
    QVERIFY(connectBob());
    QVERIFY(listBobsFolders(1));
    // Carol is not connected, but her root exists and can hold items that a wrong message would
    // disturb.
    KUserShare *carolRoot = contact(3)->share();
    auto *carolFolder = new KSharedFolder(QStringLiteral("C"), 1);
    carolRoot->addChild(carolFolder);
    KUserShare *myRoot = mFix->network()->users()->me()->share();
    // Bob speaks of Carol's and my trees: nothing changes there.
    mBob->send(listing(9, QStringLiteral("\\\\Carol"), {folderRecord(QStringLiteral("X"), 5)}));
    mBob->send(listing(9, QStringLiteral("\\\\Alice"), {folderRecord(QStringLiteral("X"), 5)}));
    mBob->send(withPath(KUserShare::ShareNotFound, QStringLiteral("\\\\Carol\\C")));
    // A chain of no records names no item; handling it must simply do nothing.
    mBob->send(i16(KUserShare::ShareAncestorChain) + i32(0));
    // Bob's own listing after them shows they were handled.
    QVERIFY(bobSends(listing(6, QStringLiteral("\\\\Bob"), {folderRecord(QStringLiteral("F2"), 2)}),
                     [&] { return bobRoot()->childCount() == 2; }));
    QCOMPARE(carolRoot->children(), QList<KSharedItem *>{carolFolder});
    // Bob's listing for her carried revision 9, so a 0 shows that not even the head of the message
    // was applied.
    QCOMPARE(carolRoot->revision(), quint32(0));
    QCOMPARE(myRoot->childCount(), 0);
}

// Names that could lead out of a directory or break a path when used as a file name.
void tst_KUserShare::hostileNamesStopTheMessage_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("..") << QStringLiteral("..");
    QTest::newRow(".") << QStringLiteral(".");
    QTest::newRow("empty") << QString();
    QTest::newRow("climbing") << QStringLiteral("../../.bashrc");
    QTest::newRow("backslash") << QStringLiteral("a\\b");
    // The length 3 is given so that the text does not end at the NUL character.
    QTest::newRow("NUL") << QString::fromUtf16(u"a\0b", 3);
    QTest::newRow("tab") << QStringLiteral("a\tb");
}

// The bad record sits between two good ones: the item before it is kept, the item after it is not.
void tst_KUserShare::hostileNamesStopTheMessage()
{
    QFETCH(QString, name);
    QVERIFY(connectBob());
    QVERIFY(listBobsFolders(1));
    KSharedItem *f1 = bobRoot()->childByName(QStringLiteral("F1"));
    // Waits for at least one child, so a client that took too many records fails in the checks
    // below and not by running out of time.
    QVERIFY(bobSends(
        listing(2, QStringLiteral("\\\\Bob\\F1"),
                {fileRecord(QStringLiteral("a"), 10), fileRecord(name, 11), fileRecord(QStringLiteral("c"), 12)}),
        [&] { return f1->childCount() >= 1; }));
    // Whatever came after the bad record was dropped with it.
    QVERIFY(bobSends(listing(3, QStringLiteral("\\\\Bob\\F1"), {fileRecord(QStringLiteral("d"), 13)}),
                     [&] { return f1->childCount() == 2; }));
    // The first record was applied before the bad one was met; it is not undone.
    QVERIFY(f1->childByName(QStringLiteral("a")));
    QVERIFY(f1->childByName(QStringLiteral("d")));
    // The record with id 12 was fine by itself. Once a record is refused the rest of the message
    // is not read.
    QVERIFY(!f1->childById(12));
}

// The contact list takes the whole range from 0x300 to 0x3FF for shares, and nothing on either
// side of it.
void tst_KUserShare::codesTaken()
{
    QVERIFY(connectBob());
    QVERIFY(listBobsFolders(1));
    KUserAcceptedList *contacts = mFix->network()->users()->acceptedList();
    const auto offered = [&](qint16 code) {
        // Junk of 64 bytes. A length read from it is 0x7F7F7F7F, far more than the message holds,
        // so no text in it can be read.
        KCnxMsgIn message(QByteArray(64, '\x7f'));
        message.setPeer(contact(2));
        return contacts->offerMessage(ServiceShare, code, &message, contact(2));
    };
    QVERIFY(offered(0x300));
    QVERIFY(offered(0x30C));
    QVERIFY(offered(0x3FF));
    QVERIFY(!offered(0x400));
    QVERIFY(!offered(0x2FF));
    // A request about my folders that cannot be read is taken without an answer.
    QVERIFY(offered(KUserShare::ShareListRequest));
    // Taking a code is not the same as acting on it: junk with a known code changes nothing in
    // Bob's tree.
    QCOMPARE(bobRoot()->childCount(), 1);
    QCOMPARE(bobRoot()->flags(), 0);
}

// An empty second column means that the call returns null.
void tst_KUserShare::ensurePath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reached");
    QTest::newRow("root") << "\\\\Bob"
                          << "\\\\Bob";
    QTest::newRow("deep") << "\\\\Bob\\New\\Sub"
                          << "\\\\Bob\\New\\Sub";
    // The contact's name is found whatever its case, but the item's own path shows it as the
    // contact spells it.
    QTest::newRow("name case") << "\\\\bob\\F1"
                               << "\\\\Bob\\F1";
    QTest::newRow("trailing backslash") << "\\\\Bob\\F1\\" << QString();
    QTest::newRow("doubled backslash") << "\\\\Bob\\\\F1" << QString();
    QTest::newRow("no backslashes") << "Bob\\F1" << QString();
    QTest::newRow("not connected") << "\\\\Carol\\C" << QString();
    QTest::newRow("me") << "\\\\Alice\\Music" << QString();
    QTest::newRow("below a file") << "\\\\Bob\\F1\\a.mp3\\Sub" << QString();
}

void tst_KUserShare::ensurePath()
{
    QFETCH(QString, path);
    QFETCH(QString, reached);
    QVERIFY(connectBob());
    QVERIFY(listBobsFolders(1));
    // A file of the folder, which nothing is below.
    auto *file = new KSharedFile(QStringLiteral("a.mp3"), 77);
    // Added directly and not through a message, so there is a file to try to go below.
    bobRoot()->childByName(QStringLiteral("F1"))->addChild(file);
    KSharedItem *item = KUserShare::ensurePath(path);
    // A null item becomes an empty string, which is what the rows without a result expect.
    QCOMPARE(item ? item->filePath() : QString(), reached);
    QCOMPARE(file->childCount(), 0);
    if (path.contains(QLatin1String("New"))) {
        QVERIFY(item->isDirectory());
        // Placeholders have the id -1 until the owner lists them.
        QCOMPARE(item->id(), -1);
        // New is directly below the root and so becomes a shared folder; Sub, one level down,
        // becomes a plain directory.
        QVERIFY(item->parentItem()->isSharedFolder());
        QCOMPARE(item->folder(), item->parentItem());
    }
    // A path that is refused must leave nothing behind, not even placeholders for its good first
    // part, so F1 is still alone.
    if (reached.isEmpty())
        QCOMPARE(bobRoot()->childCount(), 1);
}

// All that is known about a contact's shares holds for one connection. When it ends the tree is
// emptied and the revision returns to 0, so the next request asks for everything again.
void tst_KUserShare::disconnectResets()
{
    QVERIFY(connectBob());
    QVERIFY(listBobsFolders(3, 8));
    KSharedItem *f1 = bobRoot()->childByName(QStringLiteral("F1"));
    // Leaves a request unanswered, so the disconnect also has to deal with a pending state.
    f1->sendRenameRequest(QStringLiteral("x"));
    QSignalSpy gone(f1, &KSharedItem::aboutToBeDeleted);
    mBob->abort();
    QVERIFY(TestWait::spin([&] { return !contact(2)->isConnected(); }));
    // The folder was announced as going, once, so views that point at it can let go.
    QCOMPARE(gone.count(), 1);
    QCOMPARE(bobRoot()->childCount(), 0);
    QCOMPARE(bobRoot()->revision(), quint32(0));
    QCOMPARE(bobRoot()->flags(), 0);
    QCOMPARE(bobRoot()->fileCount(), 0);
    // Nothing goes to a contact who is not connected, and no pending flag is left.
    KUserShare::sendListRequest(QStringLiteral("\\\\Bob"), QString(), 0);
    // Asking sets the updating flag only if the request can be sent; otherwise it would stay for
    // good, with no answer to clear it.
    QCOMPARE(bobRoot()->flags(), 0);
}

// The notice about a changed folder goes to those who may see it. The two folders differ only in
// forallgroups, and without it Bob has no access.
void tst_KUserShare::myFolderChangeReachesContacts()
{
    QVERIFY(connectBob());
    QDomDocument doc;
    doc.setContent(QStringLiteral("<sharedfolder><name>Music</name><access>3</access>%1</sharedfolder>")
                       .arg(QStringLiteral("<forallgroups>1</forallgroups>")));
    auto *open = new KSharedFolderMe(doc.documentElement());
    doc.setContent(QStringLiteral("<sharedfolder><name>Hidden</name><access>3</access></sharedfolder>"));
    auto *hidden = new KSharedFolderMe(doc.documentElement());
    KUserShare *myRoot = mFix->network()->users()->me()->share();
    myRoot->addChild(open);
    myRoot->addChild(hidden);
    // Carol is a contact too but is not connected, so Bob is the only one listed.
    QCOMPARE(open->usersWithAccess(), QList<KUserAccepted *>{contact(2)});
    QVERIFY(hidden->usersWithAccess().isEmpty());

    mBob->clearReceived();
    // Comes first on purpose: had it sent anything, that would have reached Bob before the notice
    // for the open folder, and the count would be 2.
    hidden->notifyFolderChanged();
    open->notifyFolderChanged();
    QCOMPARE(mBob->waitFor(KUserShare::ShareFolderChanged).toHex(' '), padded(i16(0x302) + i32(open->id())).toHex(' '));
    QCOMPARE(mBob->countOf(KUserShare::ShareFolderChanged), 1);
}

// Names ending in "/" become directories, the rest files of a few bytes. Returns null if a file
// cannot be written or the folder is not read in time.
KSharedFolderMe *tst_KUserShare::shareMine(const QString &name, const QString &more, const QStringList &files)
{
    // One tree for the whole test. The sources are neighbours in it, so a test can also look at
    // what lies beside a folder.
    if (!mTree)
        mTree = std::make_unique<QTemporaryDir>();
    const QString source = mTree->path() + u'/' + name;
    QDir().mkpath(source);
    for (const QString &file : files) {
        if (file.endsWith(u'/'))
            QDir().mkpath(source + u'/' + file);
        else if (!writeFile(source + u'/' + file))
            return nullptr;
    }
    QDomDocument doc;
    // The source is escaped because it is a path of the system; name and more go in as they are.
    // The three values are filled in at one go, so a "%3" inside a path would not be replaced.
    doc.setContent(QStringLiteral("<sharedfolder><name>%1</name><source>%2</source>%3</sharedfolder>")
                       .arg(name, source.toHtmlEscaped(), more));
    auto *folder = new KSharedFolderMe(doc.documentElement());
    QSignalSpy read(folder, &KSharedFolderMe::readFinished);
    // Waits for the first reading, so callers can look up files by name and use their ids as soon
    // as they get the folder.
    if (!read.wait(TestWait::ceiling())) {
        // Not in the root yet, so nobody else would delete it.
        delete folder;
        return nullptr;
    }
    myRoot()->addChild(folder);
    return folder;
}

// The version in the hello decides in which form Bob is written to later. A connected contact is
// asked for his folders, so that request is the sign that the hello was accepted.
bool tst_KUserShare::connectBobAs(int clientVersion)
{
    mFix->network()->updateObjectFromXml(mFix->element(kBob));
    if (!mBob->dial(mHandOver->port(), QStringLiteral("alice-key")))
        return false;
    TPeerProfile bob;
    bob.id = 2;
    bob.clientVersion = clientVersion;
    mBob->send(ScriptedPeer::helloV3(bob));
    return !mBob->waitFor(KUserShare::ShareListRequest).isEmpty() && contact(2)->isConnected();
}

// A version other than 0 switches the texts to the form used with that version. The marker request
// has to be written in the same form as the request before it.
QList<QByteArray> tst_KUserShare::answersTo(const QByteArray &request, int version)
{
    const QString nowhere = QStringLiteral("\\\\Alice\\Nowhere at all");
    const auto text = [&](const QString &s) { return version ? str(s, version) : utf16(s); };
    mBob->clearReceived();
    mBob->send(request);
    mBob->send(i16(KUserShare::ShareListRequest) + u32(0) + text(nowhere) + text(QString()) + i32(0));
    const QByteArray end = padded(i16(KUserShare::ShareNotFound) + text(nowhere));
    // On a timeout one made-up answer is returned and not an empty list, because an empty list is
    // what a successful change looks like.
    if (!TestWait::spin([&] { return mBob->received().contains(end); }))
        return {QByteArray("no end")};
    QList<QByteArray> answers = mBob->received();
    // Takes the marker's own answer out, so the caller sees just what its request caused.
    answers.removeAll(end);
    return answers;
}

// Four folders cover the cases: Open is visible, Hidden gives Bob no access, Locked has a password
// and Gone is shared but not available.
void tst_KUserShare::myRootAsSeenByAContact()
{
    QVERIFY(connectBob());
    const QString all = QStringLiteral("<access>3</access><forallgroups>1</forallgroups>");
    QVERIFY(shareMine(QStringLiteral("Open"), all, {QStringLiteral("a.txt"), QStringLiteral("Sub/b.txt")}));
    // No forallgroups here, so the access level alone gives Bob nothing.
    KSharedFolderMe *hidden = shareMine(QStringLiteral("Hidden"), QStringLiteral("<access>3</access>"), {});
    QVERIFY(hidden);
    KSharedFolderMe *locked = shareMine(QStringLiteral("Locked"), all, {QStringLiteral("Sub/c.txt")});
    QVERIFY(locked);
    locked->setPassword(QStringLiteral("pw"));
    KSharedFolderMe *gone = shareMine(QStringLiteral("Gone"), all, {});
    QVERIFY(gone);
    gone->setAvailable(false);

    // The root lists the two folders Bob may see and that are there, the protected one too.
    const QString root = QStringLiteral("\\\\Alice");
    QList<QByteArray> answers = answersTo(i16(0x301) + u32(0) + utf16(root) + utf16(QString()) + i32(0));
    // The listing itself and the empty one that closes it.
    QCOMPARE(answers.size(), 2);
    TListingHead head = listingHead(answers.at(0));
    QCOMPARE(head.path, root);
    QCOMPARE(head.revision, myRoot()->revision());
    QCOMPARE(head.count, 2);
    QVERIFY(answers.at(0).contains(utf16(QStringLiteral("Open"))));
    QVERIFY(answers.at(0).contains(utf16(QStringLiteral("Locked"))));
    QCOMPARE(listingHead(answers.at(1)).count, 0);

    // Without access: not found, protected or not, with the right password or none.
    hidden->setPassword(QStringLiteral("pw"));
    // The answer is the same as for a path that does not exist. A password question would tell Bob
    // that there is such a folder.
    for (const QString &password : {QString(), QStringLiteral("pw")}) {
        const QString path = QStringLiteral("\\\\Alice\\Hidden");
        answers = answersTo(i16(0x301) + u32(0) + utf16(path) + utf16(password) + i32(0));
        QCOMPARE(answers, QList<QByteArray>{padded(i16(0x306) + utf16(path))});
    }
    // A protected folder asks for its password, below it too, with the request's value.
    const QString sub = QStringLiteral("\\\\Alice\\Locked\\Sub");
    // The password is compared with its case: "PW" is refused and "pw" is let in. The value 77
    // comes back so that Bob can match the question to his request.
    answers = answersTo(i16(0x301) + u32(0) + utf16(sub) + utf16(QStringLiteral("PW")) + i32(77));
    QCOMPARE(answers, QList<QByteArray>{padded(i16(0x305) + utf16(sub) + i32(77))});
    answers = answersTo(i16(0x301) + u32(0) + utf16(sub) + utf16(QStringLiteral("pw")) + i32(77));
    QCOMPARE(answers.size(), 2);
    // Sub holds one file, c.txt.
    QCOMPARE(listingHead(answers.at(0)).count, 1);
    // Files, others' items and made-up paths are not found.
    for (const QString &path : {QStringLiteral("\\\\Alice\\Open\\a.txt"), QStringLiteral("\\\\Bob"),
                                QStringLiteral("\\\\Alice\\Open\\..\\Hidden"), QStringLiteral("\\\\Alice\\Open\\\\Sub"),
                                QStringLiteral("Alice\\Open")}) {
        // All of these get the plain not-found answer with the path as Bob wrote it, even the one
        // that would lead to an existing folder by way of "..".
        answers = answersTo(i16(0x301) + u32(0) + utf16(path) + utf16(QString()) + i32(0));
        QCOMPARE(answers, QList<QByteArray>{padded(i16(0x306) + utf16(path))});
    }
}

// The owner cuts a listing into messages of at most 16 records and ends it with an empty one. A
// request with a revision gets just what changed after it.
void tst_KUserShare::listingsComeInSixteens()
{
    QVERIFY(connectBob());
    QStringList files;
    // Two digits with a leading zero, f00.txt to f39.txt, so no name is contained in another when
    // a message is searched for it.
    for (int i = 0; i < 40; ++i)
        files.append(QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0')));
    KSharedFolderMe *folder =
        shareMine(QStringLiteral("Big"), QStringLiteral("<access>3</access><forallgroups>1</forallgroups>"), files);
    QVERIFY(folder);
    const QString path = QStringLiteral("\\\\Alice\\Big");
    const auto ask = [&](quint32 since) {
        return answersTo(i16(0x301) + u32(since) + utf16(path) + utf16(QString()) + i32(0));
    };
    QList<QByteArray> answers = ask(0);
    QList<qint32> counts;
    for (const QByteArray &answer : std::as_const(answers)) {
        QCOMPARE(ScriptedPeer::codeOf(answer), qint16(0x304));
        const TListingHead head = listingHead(answer);
        QCOMPARE(head.path, path);
        QCOMPARE(head.revision, folder->revision());
        counts.append(head.count);
    }
    // 40 files make 16 + 16 + 8, and the 0 closes the listing.
    QCOMPARE(counts, (QList<qint32>{16, 16, 8, 0}));

    // Since the folder's revision: only the closing message; then the three changed since.
    const quint32 known = folder->revision();
    // Nothing has changed since, but the closing message still goes out, or Bob would wait for the
    // end.
    QCOMPARE(ask(known).size(), 1);
    // Each call raises the folder's revision by one, so it stands at known + 3 afterwards.
    for (const char *name : {"f03.txt", "f17.txt", "f39.txt"})
        folder->childByName(QLatin1String(name))->markModified();
    answers = ask(known);
    QCOMPARE(answers.size(), 2);
    QCOMPARE(listingHead(answers.at(0)).count, 3);
    QCOMPARE(listingHead(answers.at(0)).revision, known + 3);
    QVERIFY(answers.at(0).contains(utf16(QStringLiteral("f17.txt"))));
    // A neighbour that did not change is left out.
    QVERIFY(!answers.at(0).contains(utf16(QStringLiteral("f18.txt"))));
}

// Crosses 4 kinds of request, 4 levels and 3 passwords, 48 rows in all.
void tst_KUserShare::requestsByLevelAndPassword_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("done");
    const QStringList requests{QStringLiteral("list"), QStringLiteral("rename"), QStringLiteral("new folder"),
                               QStringLiteral("delete")};
    // The lowest level at which each request is granted.
    const QMap<QString, int> needs{{QStringLiteral("list"), 1},
                                   {QStringLiteral("rename"), 7},
                                   {QStringLiteral("new folder"), 5},
                                   {QStringLiteral("delete"), 7}};
    for (const QString &request : requests) {
        for (int level : {1, 3, 5, 7}) {
            for (const QString &password : {QStringLiteral("right"), QStringLiteral("wrong"), QString()}) {
                // Both conditions must hold. A rename at level 5 with the right password gives 5
                // >= 7, so it is refused; a new folder at level 5 is made; a wrong password fails
                // at level 7 as well.
                const bool done = level >= needs.value(request) && password == QLatin1String("right");
                QTest::addRow("%s level %d password %s", qPrintable(request), level,
                              password.isEmpty() ? "none" : qPrintable(password))
                    << request << level << password << done;
            }
        }
    }
}

void tst_KUserShare::requestsByLevelAndPassword()
{
    QFETCH(QString, request);
    QFETCH(int, level);
    QFETCH(QString, password);
    QFETCH(bool, done);
    QVERIFY(connectBob());
    KSharedFolderMe *folder =
        shareMine(QStringLiteral("P"), QStringLiteral("<access>%1</access><forallgroups>1</forallgroups>").arg(level),
                  {QStringLiteral("a.txt"), QStringLiteral("Sub/b.txt")});
    QVERIFY(folder);
    folder->setPassword(QStringLiteral("right"));
    const QString source = folder->source();
    // Taken from the disk after the folder was read, so a refused request can be shown to have
    // touched nothing.
    const QStringList before = diskOf(source);
    const QString folderPath = QStringLiteral("\\\\Alice\\P");
    const QString filePath = QStringLiteral("\\\\Alice\\P\\a.txt");
    const qint32 fileId = folder->childByName(QStringLiteral("a.txt"))->id();

    QList<QByteArray> answers;
    // The answer expected if the request is refused; each branch fills it in along with the disk
    // after success.
    QByteArray refusal;
    QStringList after = before;
    if (request == QLatin1String("list")) {
        answers = answersTo(i16(0x301) + u32(0) + utf16(folderPath) + utf16(password) + i32(5));
        // A granted listing is two messages, the records and the end. A refused one is a single
        // password question, which carries the value 5 back.
        QCOMPARE(answers.size(), done ? 2 : 1);
        if (done) {
            QCOMPARE(listingHead(answers.at(0)).count, 2);
            QCOMPARE(listingHead(answers.at(1)).count, 0);
        } else {
            QCOMPARE(answers.at(0), padded(i16(0x305) + utf16(folderPath) + i32(5)));
        }
        QCOMPARE(diskOf(source), before);
        // Listing has no refusal of the same shape and changes nothing on disk, so the common
        // checks below do not fit it.
        return;
    }
    if (request == QLatin1String("rename")) {
        answers = answersTo(i16(0x308) + utf16(filePath) + utf16(password) + utf16(QStringLiteral("z.txt")));
        refusal = padded(i16(0x309) + utf16(filePath) + utf16(QStringLiteral("z.txt")));
        // In the order that diskOf sorts to: the capital S comes before the small z.
        after = {QStringLiteral("Sub/"), QStringLiteral("Sub/b.txt"), QStringLiteral("z.txt")};
    } else if (request == QLatin1String("new folder")) {
        answers = answersTo(i16(0x30A) + utf16(folderPath) + utf16(password));
        refusal = padded(i16(0x30B) + utf16(folderPath));
        after = {QStringLiteral("New folder/"), QStringLiteral("Sub/"), QStringLiteral("Sub/b.txt"),
                 QStringLiteral("a.txt")};
    } else {
        // Items are deleted by id and not by name, so the id was looked up before the request.
        answers = answersTo(i16(0x307) + utf16(folderPath) + utf16(password) + i32(1) + i32(fileId));
        refusal = padded(i16(0x310) + utf16(folderPath) + i32(1) + i32(fileId));
        after = {QStringLiteral("Sub/"), QStringLiteral("Sub/b.txt")};
    }
    // Success says nothing: the folder's change notices tell the contact.
    QCOMPARE(answers, done ? QList<QByteArray>{} : QList<QByteArray>{refusal});
    // Checks the disk in both cases, so a request that is refused in words but carried out all the
    // same would fail.
    QCOMPARE(diskOf(source), done ? after : before);
}

// Each row must be refused, and for different reasons: the new name is not a plain file name, it
// is too long, it is taken, or the path does not lead to an item that may be renamed.
void tst_KUserShare::hostileRenames_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    const QString a = QStringLiteral("\\\\Alice\\P\\Sub\\a.txt");
    QTest::newRow("climbing") << a << "../x.txt";
    QTest::newRow("into a directory") << a << "Deep/x.txt";
    QTest::newRow("dot dot") << a << "..";
    QTest::newRow("dot") << a << ".";
    QTest::newRow("empty") << a << "";
    QTest::newRow("backslash") << a << "x\\y";
    QTest::newRow("colon") << a << "x:y";
    QTest::newRow("NUL") << a << QString::fromUtf16(u"x\0y", 3);
    QTest::newRow("control") << a << "x\ny";
    // Too long by any count, while the next row is too long only in bytes: 128 characters of two
    // bytes each make 256, one more than the 255 that common Linux file systems allow.
    QTest::newRow("300 characters") << a << QString(300, u'x');
    QTest::newRow("256 UTF-8 bytes") << a << QString(128, QChar(0xE9));
    // Renaming on disk could replace the other file, so a name in use has to be refused before
    // that.
    QTest::newRow("an existing entry") << a << "c.txt";
    QTest::newRow("an existing directory") << a << "Deep";
    QTest::newRow("the shared folder") << "\\\\Alice\\P"
                                       << "Q";
    // Followed on disk this would lead to the same file as the good path, but a path with ".." in
    // it is not an item's path.
    QTest::newRow("a path that climbs") << "\\\\Alice\\P\\Sub\\..\\..\\P\\Sub\\a.txt"
                                        << "x.txt";
    QTest::newRow("a missing item") << "\\\\Alice\\P\\Sub\\nope.txt"
                                    << "x.txt";
}

void tst_KUserShare::hostileRenames()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QVERIFY(connectBob());
    KSharedFolderMe *folder =
        shareMine(QStringLiteral("P"), QStringLiteral("<access>7</access><forallgroups>1</forallgroups>"),
                  {QStringLiteral("Sub/a.txt"), QStringLiteral("Sub/c.txt"), QStringLiteral("Sub/Deep/d.txt")});
    QVERIFY(folder);
    // Looks at the whole tree and not just the folder's source, so a file moved one level up would
    // be seen.
    const QStringList before = diskOf(mTree->path());
    const QList<QByteArray> answers = answersTo(i16(0x308) + utf16(path) + utf16(QString()) + utf16(name));
    // The refusal repeats the path and the name exactly as they were sent, even when they hold odd
    // characters.
    QCOMPARE(answers, QList<QByteArray>{padded(i16(0x309) + utf16(path) + utf16(name))});
    QCOMPARE(diskOf(mTree->path()), before);
    // A fair name goes through.
    QVERIFY(answersTo(i16(0x308) + utf16(QStringLiteral("\\\\Alice\\P\\Sub\\a.txt")) + utf16(QString())
                      + utf16(QString(200, u'y')))
                .isEmpty());
}

void tst_KUserShare::newFolderTakesTheNextNumber()
{
    QVERIFY(connectBob());
    const QString all = QStringLiteral("<access>5</access><forallgroups>1</forallgroups>");
    KSharedFolderMe *folder =
        shareMine(QStringLiteral("P"), all, {QStringLiteral("New folder/"), QStringLiteral("New folder (2)/")});
    QVERIFY(folder);
    // The existing "New folder" is empty, so the one made inside it needs no number.
    QVERIFY(answersTo(i16(0x30A) + utf16(QStringLiteral("\\\\Alice\\P\\New folder")) + utf16(QString())).isEmpty());
    // Here "New folder" and "New folder (2)" are both taken, so the next one is "New folder (3)".
    QVERIFY(answersTo(i16(0x30A) + utf16(QStringLiteral("\\\\Alice\\P")) + utf16(QString())).isEmpty());
    const QStringList expected{QStringLiteral("New folder (2)/"), QStringLiteral("New folder (3)/"),
                               QStringLiteral("New folder/"), QStringLiteral("New folder/New folder/")};
    QCOMPARE(diskOf(folder->source()), expected);

    // A folder that does not share its subfolders takes none.
    KSharedFolderMe *flat = shareMine(QStringLiteral("Flat"), all + QStringLiteral("<recursive>0</recursive>"), {});
    QVERIFY(flat);
    const QString path = QStringLiteral("\\\\Alice\\Flat");
    // The level 5 would allow it, but a subfolder would not be shared here, so the request is
    // refused and the disk stays empty.
    QCOMPARE(answersTo(i16(0x30A) + utf16(path) + utf16(QString())),
             QList<QByteArray>{padded(i16(0x30B) + utf16(path))});
    QVERIFY(diskOf(flat->source()).isEmpty());
}

void tst_KUserShare::failedDeletesByVersion_data()
{
    QTest::addColumn<int>("version");
    // Packs the three parts of the number into one: 3 * 65536 + 1 * 256 + 6 = 196870. The other
    // row is far below that and gets the older form.
    QTest::newRow("version 3") << ((3 << 16) + (1 << 8) + 6);
    QTest::newRow("older") << 0x2FF;
}

// One item can be deleted and one does not exist, so the request succeeds in part and only the
// failure is reported, in the form that the contact's version understands.
void tst_KUserShare::failedDeletesByVersion()
{
    QFETCH(int, version);
    QVERIFY(connectBobAs(version));
    KSharedFolderMe *folder =
        shareMine(QStringLiteral("P"), QStringLiteral("<access>7</access><forallgroups>1</forallgroups>"),
                  {QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    QVERIFY(folder);
    const qint32 a = folder->childByName(QStringLiteral("a.txt"))->id();
    // The folder holds two files, so an id this far off belongs to nothing in it.
    const qint32 missing = a + 1000;
    const QString path = QStringLiteral("\\\\Alice\\P");
    const QList<QByteArray> answers =
        answersTo(i16(0x307) + str(path, version) + str(QString(), version) + i32(2) + i32(a) + i32(missing), version);
    // A newer contact gets the folder's path with a list of failed ids. An older one gets a change
    // notice with the id negated: if a is 5, the missing id is 1005 and -1005 is sent.
    if (KCnxMsgOut::isVersion3OrLater(version))
        QCOMPARE(answers, QList<QByteArray>{padded(i16(0x310) + str(path, version) + i32(1) + i32(missing))});
    else
        QCOMPARE(answers, QList<QByteArray>{padded(i16(0x303) + i16(1) + i32(-missing))});
    // The id that failed did not keep the good one from being deleted.
    QCOMPARE(diskOf(folder->source()), QStringList{QStringLiteral("b.txt")});

    // A count the message cannot hold is not believed: nothing is read, nothing removed.
    QVERIFY(answersTo(i16(0x307) + str(path, version) + str(QString(), version) + i32(1000000) + i32(a), version)
                .isEmpty());
    // The file a.txt was already gone, so b.txt is what a wrong reading of the ids could have
    // removed.
    QCOMPARE(diskOf(folder->source()), QStringList{QStringLiteral("b.txt")});
}

// Deletes one real directory tree and one entry that turned into a link. The tree goes with all it
// holds; of the link only the link itself may go.
void tst_KUserShare::deletionNeverFollowsLinks()
{
    QVERIFY(connectBob());
    KSharedFolderMe *folder =
        shareMine(QStringLiteral("P"), QStringLiteral("<access>7</access><forallgroups>1</forallgroups>"),
                  {QStringLiteral("Tree/One/x.txt"), QStringLiteral("Tree/One/y.txt"), QStringLiteral("Tree/z.txt"),
                   QStringLiteral("Swapped/s.txt"), QStringLiteral("keep.txt")});
    QVERIFY(folder);
    // Beside the source of P and not below it, so it is no part of the share.
    const QString outside = mTree->path() + QStringLiteral("/Outside");
    QVERIFY(writeFile(outside + QStringLiteral("/s.txt")));
    QVERIFY(writeFile(outside + QStringLiteral("/precious.txt")));
    // On disk a directory of my tree became a link to a folder that is not shared.
    const QString swapped = folder->source() + QStringLiteral("/Swapped");
    QVERIFY(QDir(swapped).removeRecursively());
    // The folder has read Swapped as a directory with s.txt in it, and the link's target holds a
    // file of the same name. Deleting by the remembered contents would hit that file.
    QVERIFY(QFile::link(outside, swapped));

    const qint32 tree = folder->childByName(QStringLiteral("Tree"))->id();
    const qint32 link = folder->childByName(QStringLiteral("Swapped"))->id();
    const QString path = QStringLiteral("\\\\Alice\\P");
    // No answer means that neither id failed: removing the link counts as success.
    QVERIFY(answersTo(i16(0x307) + utf16(path) + utf16(QString()) + i32(2) + i32(tree) + i32(link)).isEmpty());
    QCOMPARE(diskOf(folder->source()), QStringList{QStringLiteral("keep.txt")});
    // Both files are still there, the one that was also known by name from the share and the one
    // that was not.
    QCOMPARE(diskOf(outside), (QStringList{QStringLiteral("precious.txt"), QStringLiteral("s.txt")}));
}

// The sending side of what ancestorChainAndNotFound receives: the owner names one of his files
// with everything above it.
void tst_KUserShare::ancestorChainOfMyItem()
{
    QVERIFY(connectBob());
    KSharedFolderMe *folder =
        shareMine(QStringLiteral("P"), QStringLiteral("<access>3</access><forallgroups>1</forallgroups>"),
                  {QStringLiteral("Sub/Deep/a.txt")});
    QVERIFY(folder);
    KSharedItem *a = KSharedItem::findByPath(QStringLiteral("\\\\Alice\\P\\Sub\\Deep\\a.txt"));
    QVERIFY(a);
    mBob->clearReceived();
    a->sendAncestorChain(contact(2));
    const QByteArray chain = mBob->waitFor(KUserShare::ShareAncestorChain);
    // The first 6 bytes are the code and the record count: P, Sub, Deep and a.txt make 4.
    QCOMPARE(chain.mid(0, 6), i16(0x311) + i32(4));
    // The records from the folder down: each name after its id and kind.
    qsizetype at = 0;
    // The kinds on the wire are 1 for a shared folder, 2 for a directory and 3 for a file.
    for (const auto &[id, type, name] :
         {std::tuple{folder->id(), 1, QStringLiteral("P")},
          std::tuple{folder->childByName(QStringLiteral("Sub"))->id(), 2, QStringLiteral("Sub")},
          std::tuple{a->parentItem()->id(), 2, QStringLiteral("Deep")},
          std::tuple{a->id(), 3, QStringLiteral("a.txt")}}) {
        const qsizetype found = chain.indexOf(QByteArray(i32(id) + i32(type) + utf16(name)), at);
        // The search goes on from the last match, so the records must come in this order. A
        // missing one gives -1 and fails; the first is found past 0 because the 6-byte head stands
        // before it.
        QVERIFY2(found > at, qPrintable(name));
        at = found;
    }
}

QTEST_GUILESS_MAIN(tst_KUserShare)
#include "tst_kusershare.moc"
