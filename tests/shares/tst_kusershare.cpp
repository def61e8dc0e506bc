#include "core/kmainservices.h"
#include "testmainservices.h"
#include "network/knetwork.h"
#include "network/wire/kcnxmsgin.h"
#include "peerhandover.h"
#include "scriptedpeer.h"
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

#include <QDomDocument>
#include <QSignalSpy>
#include <QtTest>

#include <limits>

using namespace WireBytes;

namespace {

const QString kMe =
    QStringLiteral("<me><id>1</id><name>Alice</name><address><publicip>203.0.113.5</publicip>"
                   "<privateip>192.168.1.10</privateip><port>3728</port><key>alice-key</key></address></me>");

// Bob calls in from 127.0.0.1; Carol is a contact who is not connected.
const QString kBob = QStringLiteral(
    "<accepteduser><id>2</id><name>Bob</name><version>3.01.006</version><address><publicip>203.0.113.5</publicip>"
    "<privateip>127.0.0.1</privateip><port>3728</port><key>bob-key</key></address></accepteduser>");
const QString kCarol = QStringLiteral("<accepteduser><id>3</id><name>Carol</name></accepteduser>");

using TestServices = TestMainServices;

const QDateTime kDate(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC);

// Records as Bob's client writes them to a contact of version 3 with UTF-16 strings.
QByteArray recordTail()
{
    // No new files, the date, a thumbnail date (so that a same record changes nothing), no custom data.
    return i32(0) + utcDate(2458851, 11045000) + u32(0) + i32(1) + utcDate(2458851, 11045000) + i32(0);
}
QByteArray folderRecord(const QString &name, qint32 id, qint32 level = 3)
{
    return i32(id) + i32(1) + utf16(name) + i32(1) + i64(10) + utf16(QString()) + i32(level) + i64(0) + recordTail();
}
QByteArray directoryRecord(const QString &name, qint32 id)
{
    return i32(id) + i32(2) + utf16(name) + utcDate(2458851, 0) + i32(1) + i64(10) + recordTail();
}
QByteArray fileRecord(const QString &name, qint32 id)
{
    return i32(id) + i32(3) + utf16(name) + i64(10) + utcDate(2458851, 0) + recordTail();
}
QByteArray listing(quint32 revision, const QString &path, const QList<QByteArray> &records)
{
    QByteArray body = i16(KUserShare::ShareListing) + u32(revision) + utf16(path) + i32(qint32(records.size()));
    for (const QByteArray &r : records)
        body += r;
    return body;
}
QByteArray withPath(qint16 code, const QString &path)
{
    return i16(code) + utf16(path);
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

private:
    KUserAccepted *contact(int id) const;
    bool connectBob();
    // Bob's message, then waits until the client has applied it.
    bool bobSends(const QByteArray &body, const std::function<bool()> &applied);
    KUserShare *bobRoot() const { return contact(2)->share(); }
    // Bob lists folders F1..Fn in his root and closes the listing.
    bool listBobsFolders(int count, quint32 revision = 5);

    std::unique_ptr<UsersFixture> mFix;
    std::unique_ptr<TestServices> mServices;
    std::unique_ptr<PeerHandOver> mHandOver;
    std::unique_ptr<ScriptedPeer> mBob;
};

void tst_KUserShare::initTestCase()
{
    TestApp::useProgramSettings();
}

void tst_KUserShare::init()
{
    mFix = std::make_unique<UsersFixture>(kMe, QString());
    mServices = std::make_unique<TestServices>(mFix->network());
    mHandOver = std::make_unique<PeerHandOver>(mFix->network(), QStringLiteral("alice-key"));
    mFix->network()->updateObjectFromXml(mFix->element(kCarol));
    mBob = std::make_unique<ScriptedPeer>();
}

void tst_KUserShare::cleanup()
{
    mBob.reset();
    mHandOver.reset();
    mServices.reset();
    mFix.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

KUserAccepted *tst_KUserShare::contact(int id) const
{
    return qobject_cast<KUserAccepted *>(mFix->network()->users()->userById(id));
}

bool tst_KUserShare::connectBob()
{
    mFix->network()->updateObjectFromXml(mFix->element(kBob));
    if (!mBob->dial(mHandOver->port(), QStringLiteral("alice-key")))
        return false;
    TPeerProfile bob;
    bob.id = 2;
    mBob->send(ScriptedPeer::helloV3(bob));
    return !mBob->waitFor(KUserShare::ShareListRequest).isEmpty() && contact(2)->isConnected();
}

bool tst_KUserShare::bobSends(const QByteArray &body, const std::function<bool()> &applied)
{
    mBob->send(body);
    return TestWait::spin(applied);
}

bool tst_KUserShare::listBobsFolders(int count, quint32 revision)
{
    QList<QByteArray> records;
    for (int i = 1; i <= count; ++i)
        records.append(folderRecord(QStringLiteral("F%1").arg(i), i));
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
    QVERIFY(bobRoot()->testFlags(KSharedItem::UpdatingContent));
    QVERIFY(bobRoot()->displayName().endsWith(QStringLiteral("(Updating content...)")));
}

void tst_KUserShare::listingsFillTheRoot()
{
    QVERIFY(connectBob());
    // A remembered path made placeholders before the listing: one is listed, one is not.
    KSharedItem *named = KUserShare::ensurePath(QStringLiteral("\\\\Bob\\F3\\Live"));
    QVERIFY(named);
    KSharedItem *f3 = named->parentItem();
    KSharedItem *stale = KUserShare::ensurePath(QStringLiteral("\\\\Bob\\Gone"));
    QVERIFY(stale);
    QSignalSpy staleGone(stale, &KSharedItem::aboutToBeDeleted);
    QSignalSpy updated(bobRoot(), &KSharedItem::childrenUpdated);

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
    QVERIFY(bobSends(listing(5, QStringLiteral("\\\\Bob"), {}), [&] { return updated.count() == 1; }));

    QCOMPARE(bobRoot()->childCount(), 40);
    QCOMPARE(staleGone.count(), 1);
    QVERIFY(!bobRoot()->childByName(QStringLiteral("Gone")));
    // The listed placeholder took its id and kept what was below it.
    QCOMPARE(bobRoot()->childByName(QStringLiteral("F3")), f3);
    QCOMPARE(f3->id(), 3);
    QCOMPARE(f3->childByName(QStringLiteral("Live")), named);
    QCOMPARE(bobRoot()->revision(), quint32(5));
    QCOMPARE(bobRoot()->flags(), 0);
    // The root summed each folder as it was added; F3 was added as an empty placeholder.
    QCOMPARE(bobRoot()->fileCount(), 39);
    QCOMPARE(bobRoot()->displayName(), QStringLiteral("Bob (40)"));
    QCOMPARE(KSharedItem::findByPath(QStringLiteral("\\\\Bob\\F40"))->filePath(), QStringLiteral("\\\\Bob\\F40"));
}

void tst_KUserShare::folderChangedAsksAgain()
{
    QVERIFY(connectBob());
    QVERIFY(listBobsFolders(3, 5));
    mBob->clearReceived();
    QSignalSpy needRequest(bobRoot(), &KUserShare::rootChildNeedRequest);
    mBob->send(i16(KUserShare::ShareFolderChanged) + i32(2));
    // The root asks again since the revision it holds.
    QCOMPARE(mBob->waitFor(KUserShare::ShareListRequest).toHex(' '),
             padded(i16(0x301) + u32(5) + utf16(QStringLiteral("\\\\Bob")) + utf16(QString()) + i32(0)).toHex(' '));
    QCOMPARE(needRequest.count(), 1);
    QCOMPARE(needRequest.at(0).at(0).value<KSharedItem *>(), bobRoot()->childById(2));

    // An id of no folder asks again all the same.
    mBob->clearReceived();
    mBob->send(i16(KUserShare::ShareFolderChanged) + i32(99));
    QVERIFY(!mBob->waitFor(KUserShare::ShareListRequest).isEmpty());
    QCOMPARE(needRequest.count(), 1);
}

void tst_KUserShare::passwordRequestAndRetry()
{
    QVERIFY(connectBob());
    QVERIFY(listBobsFolders(2));
    KSharedItem *f1 = bobRoot()->childByName(QStringLiteral("F1"));
    mBob->clearReceived();
    KUserShare::sendListRequest(QStringLiteral("\\\\Bob\\F1"), QString(), 7);
    QCOMPARE(mBob->waitFor(KUserShare::ShareListRequest).toHex(' '),
             padded(i16(0x301) + u32(0) + utf16(QStringLiteral("\\\\Bob\\F1")) + utf16(QString()) + i32(7)).toHex(' '));
    QVERIFY(f1->testFlags(KSharedItem::UpdatingContent));

    QSignalSpy protectedSpy(f1, &KSharedItem::childrenProtected);
    QVERIFY(bobSends(withPath(KUserShare::SharePasswordRequired, QStringLiteral("\\\\Bob\\F1")) + i32(7),
                     [&] { return protectedSpy.count() == 1; }));
    QCOMPARE(protectedSpy.at(0).at(0).toInt(), 7);
    QVERIFY(!f1->testFlags(KSharedItem::UpdatingContent));

    // The typed password is kept on the folder and carried by later requests below it.
    mBob->clearReceived();
    KUserShare::sendListRequest(QStringLiteral("\\\\Bob\\F1"), QStringLiteral("pw"), 7);
    QCOMPARE(mBob->waitFor(KUserShare::ShareListRequest).toHex(' '),
             padded(i16(0x301) + u32(0) + utf16(QStringLiteral("\\\\Bob\\F1")) + utf16(QStringLiteral("pw")) + i32(7))
                 .toHex(' '));
    QVERIFY(bobSends(listing(2, QStringLiteral("\\\\Bob\\F1"), {directoryRecord(QStringLiteral("D"), 50)}),
                     [&] { return f1->childCount() == 1; }));
    mBob->clearReceived();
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
    KUserShare::sendListRequest(QStringLiteral("\\\\Bob"), QString(), 1);
    QCOMPARE(ScriptedPeer::codeOf(mBob->waitFor(KUserShare::ShareListRequest)), qint16(KUserShare::ShareListRequest));
    QCOMPARE(mBob->countOf(KUserShare::ShareListRequest), 1);
}

void tst_KUserShare::requestsAndTheirFailures()
{
    QVERIFY(connectBob());
    QVERIFY(listBobsFolders(2));
    auto *f1 = static_cast<KSharedFolder *>(bobRoot()->childByName(QStringLiteral("F1")));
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
    QCOMPARE(a->displayName(), QStringLiteral("Renaming..."));
    QVERIFY(
        bobSends(withPath(KUserShare::ShareRenameAnswer, QStringLiteral("\\\\Bob\\F1\\a")) + utf16(QStringLiteral("z")),
                 [&] { return !a->testFlags(KSharedItem::Renaming); }));

    f1->sendNewFolderRequest();
    QCOMPARE(mBob->waitFor(KUserShare::ShareNewFolderRequest).toHex(' '),
             padded(i16(0x30A) + utf16(QStringLiteral("\\\\Bob\\F1")) + utf16(QStringLiteral("pw"))).toHex(' '));
    QVERIFY(f1->testFlags(KSharedItem::CreatingFolder));
    QVERIFY(bobSends(withPath(KUserShare::ShareNewFolderAnswer, QStringLiteral("\\\\Bob\\F1")),
                     [&] { return !f1->testFlags(KSharedItem::CreatingFolder); }));

    f1->sendDeleteRequest({});
    f1->sendDeleteRequest({b, c});
    QCOMPARE(mBob->waitFor(KUserShare::ShareDeleteRequest).toHex(' '),
             padded(i16(0x307) + utf16(QStringLiteral("\\\\Bob\\F1")) + utf16(QStringLiteral("pw")) + i32(2) + i32(101)
                    + i32(102))
                 .toHex(' '));
    QCOMPARE(mBob->countOf(KUserShare::ShareDeleteRequest), 1);
    QVERIFY(b->testFlags(KSharedItem::Deleting) && c->testFlags(KSharedItem::Deleting));
    QVERIFY(b->actions().isEmpty());
    // c could not be deleted.
    QVERIFY(bobSends(withPath(KUserShare::ShareDeleteAnswer, QStringLiteral("\\\\Bob\\F1")) + i32(1) + i32(102),
                     [&] { return !c->testFlags(KSharedItem::Deleting); }));
    QVERIFY(b->testFlags(KSharedItem::Deleting));
}

void tst_KUserShare::itemsChanged()
{
    QVERIFY(connectBob());
    QVERIFY(listBobsFolders(2));
    KSharedItem *f1 = bobRoot()->childByName(QStringLiteral("F1"));
    QVERIFY(bobSends(listing(2, QStringLiteral("\\\\Bob\\F1"),
                             {fileRecord(QStringLiteral("a"), 12), fileRecord(QStringLiteral("b"), 13)}),
                     [&] { return f1->childCount() == 2; }));
    KSharedItem *b = f1->childById(13);
    b->setFlags(KSharedItem::Deleting);
    QSignalSpy gone(f1->childById(12), &KSharedItem::aboutToBeDeleted);
    // 12 goes; -12 then finds nothing; -13 failed to go; 0 and the lowest value name nothing;
    // the count claims more values than the message holds.
    QVERIFY(bobSends(i16(KUserShare::ShareItemsChanged) + i16(30000) + i32(12) + i32(-12) + i32(-13) + i32(0)
                         + i32(std::numeric_limits<qint32>::min()),
                     [&] { return gone.count() == 1 && !b->testFlags(KSharedItem::Deleting); }));
    QCOMPARE(f1->children(), QList<KSharedItem *>{b});
    // A folder's id removes the folder from the root.
    QVERIFY(
        bobSends(i16(KUserShare::ShareItemsChanged) + i16(1) + i32(2), [&] { return bobRoot()->childCount() == 1; }));
}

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
    QCOMPARE(x->folder(), bobRoot()->childById(9));

    KSharedItem *live = x->parentItem();
    QSignalSpy gone(live, &KSharedItem::aboutToBeDeleted);
    QVERIFY(bobSends(withPath(KUserShare::ShareNotFound, QStringLiteral("\\\\Bob\\F9\\Live")),
                     [&] { return gone.count() == 1; }));
    QVERIFY(!KSharedItem::findByPath(QStringLiteral("\\\\Bob\\F9\\Live")));
    // The root itself stays.
    mBob->send(withPath(KUserShare::ShareNotFound, QStringLiteral("\\\\Bob")));
    QVERIFY(bobSends(withPath(KUserShare::ShareNotFound, QStringLiteral("\\\\Bob\\F9")),
                     [&] { return bobRoot()->childCount() == 1; }));
    QCOMPARE(contact(2)->share(), bobRoot());
}

void tst_KUserShare::othersPathsAreIgnored()
{
    QVERIFY(connectBob());
    QVERIFY(listBobsFolders(1));
    KUserShare *carolRoot = contact(3)->share();
    auto *carolFolder = new KSharedFolder(QStringLiteral("C"), 1);
    carolRoot->addChild(carolFolder);
    KUserShare *myRoot = mFix->network()->users()->me()->share();
    // Bob speaks of Carol's and my trees: nothing changes there.
    mBob->send(listing(9, QStringLiteral("\\\\Carol"), {folderRecord(QStringLiteral("X"), 5)}));
    mBob->send(listing(9, QStringLiteral("\\\\Alice"), {folderRecord(QStringLiteral("X"), 5)}));
    mBob->send(withPath(KUserShare::ShareNotFound, QStringLiteral("\\\\Carol\\C")));
    mBob->send(i16(KUserShare::ShareAncestorChain) + i32(0));
    // Bob's own listing after them shows they were handled.
    QVERIFY(bobSends(listing(6, QStringLiteral("\\\\Bob"), {folderRecord(QStringLiteral("F2"), 2)}),
                     [&] { return bobRoot()->childCount() == 2; }));
    QCOMPARE(carolRoot->children(), QList<KSharedItem *>{carolFolder});
    QCOMPARE(carolRoot->revision(), quint32(0));
    QCOMPARE(myRoot->childCount(), 0);
}

void tst_KUserShare::hostileNamesStopTheMessage_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("..") << QStringLiteral("..");
    QTest::newRow(".") << QStringLiteral(".");
    QTest::newRow("empty") << QString();
    QTest::newRow("climbing") << QStringLiteral("../../.bashrc");
    QTest::newRow("backslash") << QStringLiteral("a\\b");
    QTest::newRow("NUL") << QString::fromUtf16(u"a\0b", 3);
    QTest::newRow("tab") << QStringLiteral("a\tb");
}

void tst_KUserShare::hostileNamesStopTheMessage()
{
    QFETCH(QString, name);
    QVERIFY(connectBob());
    QVERIFY(listBobsFolders(1));
    KSharedItem *f1 = bobRoot()->childByName(QStringLiteral("F1"));
    QVERIFY(bobSends(
        listing(2, QStringLiteral("\\\\Bob\\F1"),
                {fileRecord(QStringLiteral("a"), 10), fileRecord(name, 11), fileRecord(QStringLiteral("c"), 12)}),
        [&] { return f1->childCount() >= 1; }));
    // Whatever came after the bad record was dropped with it.
    QVERIFY(bobSends(listing(3, QStringLiteral("\\\\Bob\\F1"), {fileRecord(QStringLiteral("d"), 13)}),
                     [&] { return f1->childCount() == 2; }));
    QVERIFY(f1->childByName(QStringLiteral("a")));
    QVERIFY(f1->childByName(QStringLiteral("d")));
    QVERIFY(!f1->childById(12));
}

void tst_KUserShare::codesTaken()
{
    QVERIFY(connectBob());
    QVERIFY(listBobsFolders(1));
    KUserAcceptedList *contacts = mFix->network()->users()->acceptedList();
    const auto offered = [&](qint16 code) {
        KCnxMsgIn message(QByteArray(64, '\x7f'));
        message.setPeer(contact(2));
        return contacts->offerMessage(ServiceShare, code, &message, contact(2));
    };
    QVERIFY(offered(0x300));
    QVERIFY(offered(0x30C));
    QVERIFY(offered(0x3FF));
    QVERIFY(!offered(0x400));
    QVERIFY(!offered(0x2FF));
    // Requests about my folders are taken and not answered yet; nothing changed here.
    QVERIFY(offered(KUserShare::ShareListRequest));
    QCOMPARE(bobRoot()->childCount(), 1);
    QCOMPARE(bobRoot()->flags(), 0);
}

void tst_KUserShare::ensurePath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reached");
    QTest::newRow("root") << "\\\\Bob"
                          << "\\\\Bob";
    QTest::newRow("deep") << "\\\\Bob\\New\\Sub"
                          << "\\\\Bob\\New\\Sub";
    QTest::newRow("name case") << "\\\\bob\\F1"
                               << "\\\\Bob\\F1";
    QTest::newRow("trailing backslash") << "\\\\Bob\\F1\\" << QString();
    QTest::newRow("doubled backslash") << "\\\\Bob\\\\F1" << QString();
    QTest::newRow("no backslashes") << "Bob\\F1" << QString();
    QTest::newRow("not connected") << "\\\\Carol\\C" << QString();
    QTest::newRow("me") << "\\\\Alice\\Music" << QString();
}

void tst_KUserShare::ensurePath()
{
    QFETCH(QString, path);
    QFETCH(QString, reached);
    QVERIFY(connectBob());
    QVERIFY(listBobsFolders(1));
    KSharedItem *item = KUserShare::ensurePath(path);
    QCOMPARE(item ? item->filePath() : QString(), reached);
    if (path.contains(QLatin1String("New"))) {
        QVERIFY(item->isDirectory());
        QCOMPARE(item->id(), -1);
        QVERIFY(item->parentItem()->isSharedFolder());
        QCOMPARE(item->folder(), item->parentItem());
    }
    if (reached.isEmpty())
        QCOMPARE(bobRoot()->childCount(), 1);
}

void tst_KUserShare::disconnectResets()
{
    QVERIFY(connectBob());
    QVERIFY(listBobsFolders(3, 8));
    KSharedItem *f1 = bobRoot()->childByName(QStringLiteral("F1"));
    f1->sendRenameRequest(QStringLiteral("x"));
    QSignalSpy gone(f1, &KSharedItem::aboutToBeDeleted);
    mBob->abort();
    QVERIFY(TestWait::spin([&] { return !contact(2)->isConnected(); }));
    QCOMPARE(gone.count(), 1);
    QCOMPARE(bobRoot()->childCount(), 0);
    QCOMPARE(bobRoot()->revision(), quint32(0));
    QCOMPARE(bobRoot()->flags(), 0);
    QCOMPARE(bobRoot()->fileCount(), 0);
    // Nothing goes to a contact who is not connected, and no pending flag is left.
    KUserShare::sendListRequest(QStringLiteral("\\\\Bob"), QString(), 0);
    QCOMPARE(bobRoot()->flags(), 0);
}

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
    QCOMPARE(open->usersWithAccess(), QList<KUserAccepted *>{contact(2)});
    QVERIFY(hidden->usersWithAccess().isEmpty());

    mBob->clearReceived();
    hidden->notifyFolderChanged();
    open->notifyFolderChanged();
    QCOMPARE(mBob->waitFor(KUserShare::ShareFolderChanged).toHex(' '), padded(i16(0x302) + i32(open->id())).toHex(' '));
    QCOMPARE(mBob->countOf(KUserShare::ShareFolderChanged), 1);
}

QTEST_GUILESS_MAIN(tst_KUserShare)
#include "tst_kusershare.moc"
