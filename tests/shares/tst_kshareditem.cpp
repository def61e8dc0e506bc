/*
 * Checks the tree of shared items: how files, directories and folders are built into a share,
 * counted, looked up, shown, and carried in network records. Folders are put under my root or
 * under a contact's, because the two follow different rules: my counts are summed up the tree, a
 * contact's stay as its listing gave them. Records are put together byte by byte by the helpers at
 * the top, in the forms for peers below version 0x300 and from it on. An attached item is left to
 * its container; one taken out is deleted by the test.
 */
#include "core/kclock.h"
#include "core/kmainservices.h"
#include "testmainservices.h"
#include "core/ktranslator.h"
#include "network/knetwork.h"
#include "network/wire/kcnxmsgin.h"
#include "network/wire/kcnxmsgout.h"
#include "shares/ksharedcustom.h"
#include "shares/kshareddirectory.h"
#include "shares/ksharedfile.h"
#include "shares/ksharedfolder.h"
#include "shares/kusershare.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"
#include "usersfixture.h"
#include "wirebytes.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <limits>
#include <thread>
#include <vector>

namespace {
// The capital matters: findByPath and userFromPath ask for this user in another case and expect
// this spelling back.
const QString kMe = QStringLiteral("<me><id>1</id><name>Alice</name></me>");

using TestServices = TestMainServices;

// Me (alice) and one contact (bob), each with a share root; carol is only invited.
struct Trees
{
    Trees()
        : users(kMe, QString())
        , services(users.network())
    {
        KUserList *list = users.network()->users();
        list->updateUser(users.element(QStringLiteral("<accepteduser><id>42</id><name>bob</name></accepteduser>")));
        list->updateUser(users.element(QStringLiteral("<inviteduser><id>43</id><name>carol</name></inviteduser>")));
        me = list->me();
        // Looked up only after updateUser has made him. The cast gives the type that has share().
        bob = qobject_cast<KUserMore *>(list->userById(42));
    }
    KUserShare *myRoot() const { return me->share(); }
    KUserShare *bobRoot() const { return bob->share(); }

    // Declared before services, which is built from its network and so must be made later and
    // destroyed first.
    UsersFixture users;
    TestServices services;
    KUserMore *me = nullptr;
    KUserMore *bob = nullptr;
};

KSharedFile *file(const QString &name, qint64 size)
{
    // Dates in 2020, so the file does not count as new; silentRemovalEmitsNothing gives the
    // present time where it wants one that does.
    return new KSharedFile(name, size, QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC),
                           QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC));
}

// A contact's folder as a listing gives it.
KSharedFolder *contactFolder(const QString &name, qint32 id, qint32 level, const QString &password = QString())
{
    // An id above 0 is the contact's own, -1 marks a placeholder that no listing has named yet,
    // and 0 would draw a local id. An empty password leaves the folder open.
    auto *folder = new KSharedFolder(name, id);
    folder->setAccessLevel(level);
    folder->setPassword(password);
    return folder;
}

using namespace WireBytes;

// 2020-01-02 03:04:05 UTC and 2019-06-30 12:00 UTC, as the item dates of the records.
const QDateTime kAppeared(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC);
// The two dates differ, so a record that mixed up change and appearance would show in the bytes.
const QDateTime kChanged(QDate(2019, 6, 30), QTime(12, 0), Qt::UTC);
QByteArray appearedBytes()
{
    // Julian day 2458851 is 2020-01-02, and 03:04:05 is 3 * 3600 + 4 * 60 + 5 = 11045 seconds,
    // here in milliseconds.
    return utcDate(2458851, 11045000);
}
// Two forms of one instant. From version 0x300 on it is Julian day 2458665 with 43200000 ms, which
// is noon. Below that it is the number of 100-nanosecond steps since the start of 1601,
// 13206369600 seconds' worth.
QByteArray changedBytes(int version)
{
    return version >= 0x300 ? utcDate(2458665, 43200000) : u64(132063696000000000ULL);
}

// The common tail of a record to newer peers: no new files, the date of appearance, no
// thumbnail; then the custom part given (an i32 0 for none).
QByteArray tail(const QByteArray &custom = i32(0), const QByteArray &thumbnail = u32(0) + i32(0))
{
    // The order is fixed: new files, appearance, whether there is a thumbnail, whether its date
    // follows, custom part. A thumbnail given with its date puts the date right after the second
    // flag, as rereadEmitsNothing does.
    return i32(0) + appearedBytes() + thumbnail + custom;
}

KCnxMsgIn messageFrom(const QByteArray &bytes, int version)
{
    // The version has to be set before the first read, since names and dates are laid out by it.
    KCnxMsgIn in(bytes);
    in.setPeerVersion(version);
    return in;
}

// A record as a peer writes it, for the reading side.
QByteArray fileRecord(const QString &name, qint32 id, qint64 size, int version, const QByteArray &tailBytes)
{
    // Kind 3 is a file; 1 is a folder and 2 a directory. For peers below 0x300 tailBytes is empty,
    // as their record ends at the date of change.
    return i32(id) + i32(3) + str(name, version) + i64(size) + changedBytes(version) + tailBytes;
}
} // namespace

// The tests build their own items and can run alone. Local ids come from a counter that runs on
// from test to test, so they are compared with 0 or with each other, not with fixed numbers.
class tst_KSharedItem : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void idsAndRevisionsAtBirth();
    void countsTravelUpMyTree();
    void contactCountsStayAsListed();
    void silentRemovalEmitsNothing();
    void deleteChildTakesSubtreeFirst();
    void markModifiedWalksToRoot();
    void flagsSignalOnChangeOnly();
    void childLookups_data();
    void childLookups();
    void lookupsMadeLateAnswerAsTheList_data();
    void lookupsMadeLateAnswerAsTheList();
    void lookupsMadeOnSeveralThreadsAtOnce();
    void manyChildrenStayIndexed();
    void topLevelItems();
    void pathsAndLinks();
    void findByPath_data();
    void findByPath();
    void userFromPath_data();
    void userFromPath();
    void displayName_data();
    void displayName();
    void rootDisplayAndPictures();
    void sizeText_data();
    void sizeText();
    void actions_data();
    void actions();
    void folderTexts_data();
    void folderTexts();
    void accessOverlay_data();
    void accessOverlay();
    void directoryDates();
    void writeRecord_data();
    void writeRecord();
    void customPartRoundTrip();
    void olderFolderParts_data();
    void olderFolderParts();
    void typedPasswordSurvivesListing();
    void childRecordRules();
    void rereadEmitsNothing();
    void hostileRecordsStopTheListing_data();
    void hostileRecordsStopTheListing();
    void closingListingDropsPlaceholders();
    void aFileHoldsNothing();
    void aFileIsSmall();
};

void tst_KSharedItem::initTestCase()
{
    // Runs once before the tests and their data slots. Sizes are checked as text, so the default
    // locale is fixed to keep number formats the same on each machine.
    QLocale::setDefault(QLocale::c());
}

void tst_KSharedItem::idsAndRevisionsAtBirth()
{
    // An id of 0 asks for a local one. They are handed out in turn, so the second folder's id
    // follows the first's.
    KSharedFolder mine(QStringLiteral("a"), 0);
    KSharedFolder next(QStringLiteral("b"), 0);
    QVERIFY(mine.id() > 0);
    QCOMPARE(next.id(), mine.id() + 1);
    // What is made on this side starts at revision 1. A contact's item starts at 0 and gets its
    // revision when a listing is read.
    QCOMPARE(mine.revision(), 1u);
    QCOMPARE(mine.changeRevision(), 1u);
    // A folder is its own folder(), while items below it name the folder they sit in.
    QCOMPARE(mine.folder(), &mine);

    KSharedDirectory theirs(QStringLiteral("c"), 77);
    QCOMPARE(theirs.id(), 77);
    QCOMPARE(theirs.revision(), 0u);
    QCOMPARE(theirs.changeRevision(), 0u);
}

void tst_KSharedItem::countsTravelUpMyTree()
{
    Trees t;
    auto *music = new KSharedFolder(QStringLiteral("Music"), 0);
    t.myRoot()->addChild(music);
    QCOMPARE(t.myRoot()->fileCount(), 0);

    // A scan builds a directory whole, then attaches it.
    auto *live = new KSharedDirectory(QStringLiteral("Live"), 0);
    for (int i = 0; i < 3; ++i)
        live->addChild(file(QStringLiteral("t%1.mp3").arg(i), 10));
    // Not attached yet, so the directory has no owner, and it still sums its children: 3 files of
    // 10 bytes make 30.
    QCOMPARE(live->fileCount(), 3);
    QCOMPARE(live->size(), 30);

    // The spies are made after the building, so they see the attaching and nothing before it.
    QSignalSpy folderModified(music, &KSharedItem::modified);
    QSignalSpy rootModified(t.myRoot(), &KSharedItem::modified);
    QSignalSpy added(music, &KSharedItem::childAdded);
    music->addChild(live);
    QCOMPARE(added.count(), 1);
    QCOMPARE(music->fileCount(), 3);
    QCOMPARE(music->size(), 30);
    QCOMPARE(t.myRoot()->fileCount(), 3);
    QCOMPARE(t.myRoot()->size(), 30);
    // One signal on each level for the whole subtree, not one for each of its three files.
    QCOMPARE(folderModified.count(), 1);
    QCOMPARE(rootModified.count(), 1);
    // The files below learn the folder they now sit in.
    QCOMPARE(live->children().first()->folder(), music);
    QCOMPARE(live->children().first()->owner(), t.me);

    // A child's change reaches its container as childModified.
    QSignalSpy childModified(music, &KSharedItem::childModified);
    live->emit_modified();
    QCOMPARE(childModified.count(), 1);
    QCOMPARE(childModified.at(0).at(0).value<KSharedItem *>(), live);
    // A file's change reaches its own container only.
    QSignalSpy liveChildModified(live, &KSharedItem::childModified);
    KSharedItem *first = live->children().first();
    first->emit_modified();
    QCOMPARE(liveChildModified.count(), 1);
    QCOMPARE(liveChildModified.at(0).at(0).value<KSharedItem *>(), first);
    // Still the 1 from live's own change: the file's change did not climb on to Music.
    QCOMPARE(childModified.count(), 1);
    // Taken out, the directory tells its old container nothing more.
    music->removeChild(live, true);
    live->emit_modified();
    QCOMPARE(childModified.count(), 1);
    // After removeChild the item has no container to delete it, so that falls to the caller.
    delete live;
}

void tst_KSharedItem::contactCountsStayAsListed()
{
    Trees t;
    KSharedFolder *music = contactFolder(QStringLiteral("Music"), 5, 3);
    // Set before the folder is attached, so the root takes in 10 files and 1000 bytes as it adds
    // the child.
    music->setFileCount(10);
    music->setSize(1000);
    t.bobRoot()->addChild(music);
    // The root sums its folders.
    QCOMPARE(t.bobRoot()->fileCount(), 10);
    QCOMPARE(t.bobRoot()->size(), 1000);

    // Below the folder the listing's counts hold.
    auto *dir = new KSharedDirectory(QStringLiteral("Live"), 6);
    // These 4 files must not turn Music's listed 10 into 14, and taking the directory out again
    // must not turn it into 6.
    dir->setFileCount(4);
    dir->setSize(40);
    music->addChild(dir);
    QCOMPARE(music->fileCount(), 10);
    QCOMPARE(t.bobRoot()->fileCount(), 10);
    music->removeChild(dir);
    QCOMPARE(music->fileCount(), 10);
    delete dir;

    // A contact's counts are whatever its listing says: the root's sums wrap, never
    // overflow, and come back when the folders go.
    KSharedFolder *huge = contactFolder(QStringLiteral("Huge"), 6, 3);
    // 10 + 2147483647 wraps to -2147483639, and taking the same number off gives 10 again. Signed
    // overflow is undefined in C++, so plain signed addition cannot be relied on for this.
    huge->setFileCount(std::numeric_limits<qint32>::max());
    huge->setSize(std::numeric_limits<qint64>::max());
    t.bobRoot()->addChild(huge);
    t.bobRoot()->deleteChild(huge);
    QCOMPARE(t.bobRoot()->fileCount(), 10);
    QCOMPARE(t.bobRoot()->size(), qint64(1000));
}

void tst_KSharedItem::silentRemovalEmitsNothing()
{
    Trees t;
    auto *music = new KSharedFolder(QStringLiteral("Music"), 0);
    t.myRoot()->addChild(music);
    auto *live = new KSharedDirectory(QStringLiteral("Live"), 0);
    for (int i = 0; i < 3; ++i)
        live->addChild(file(QStringLiteral("t%1.mp3").arg(i), 10));
    music->addChild(live);

    QSignalSpy folderModified(music, &KSharedItem::modified);
    QSignalSpy rootModified(t.myRoot(), &KSharedItem::modified);
    QSignalSpy aboutToRemove(music, &KSharedItem::childAboutToBeRemoved);
    // The true asks for silence: no modified on any level. childAboutToBeRemoved is still sent, as
    // listeners must let go of the child, and the counts are corrected all the same.
    music->removeChild(live, true);
    QCOMPARE(aboutToRemove.count(), 1);
    QCOMPARE(folderModified.count(), 0);
    QCOMPARE(rootModified.count(), 0);
    QCOMPARE(music->fileCount(), 0);
    QCOMPARE(t.myRoot()->size(), 0);
    QVERIFY(!live->parentItem());

    // A second removal is no removal.
    music->removeChild(live);
    // live has no parent any more, so the second call must neither signal nor take its 3 files off
    // again, which would leave -3.
    QCOMPARE(aboutToRemove.count(), 1);
    QCOMPARE(music->fileCount(), 0);
    delete live;

    // Loud removal of a new file: counts, modified and the new-file signal on each level.
    KSharedFile *fresh = new KSharedFile(QStringLiteral("new.txt"), 5, KClock::nowUtc(), KClock::nowUtc());
    // Both its dates are the present moment, so it counts as new on Music and on the root.
    music->addChild(fresh);
    QCOMPARE(t.myRoot()->newFileCount(), 1);
    QSignalSpy rootNew(t.myRoot(), &KSharedItem::newFileCountModified);
    // Adding the file has sent modified already, so the spy is emptied to count the removal alone.
    rootModified.clear();
    music->removeChild(fresh);
    QCOMPARE(rootNew.count(), 1);
    QCOMPARE(rootModified.count(), 1);
    QCOMPARE(t.myRoot()->newFileCount(), 0);
    delete fresh;
}

void tst_KSharedItem::deleteChildTakesSubtreeFirst()
{
    Trees t;
    auto *music = new KSharedFolder(QStringLiteral("Music"), 0);
    t.myRoot()->addChild(music);
    auto *live = new KSharedDirectory(QStringLiteral("Live"), 0);
    KSharedFile *track = file(QStringLiteral("a.mp3"), 7);
    live->addChild(track);
    music->addChild(live);

    QStringList order;
    // The names are read inside the signal, while the items still exist; once deleteChild returns,
    // track and live point to deleted objects.
    connect(track, &KSharedItem::aboutToBeDeleted, this, [&](KSharedItem *i) { order << i->name(); });
    connect(live, &KSharedItem::aboutToBeDeleted, this, [&](KSharedItem *i) { order << i->name(); });
    connect(music, &KSharedItem::childAboutToBeRemoved, this, [&](KSharedItem *i) {
        order << QStringLiteral("remove ") + i->name();
        // Views still find the child in its container at this point.
        QVERIFY(music->children().contains(i));
    });
    QSignalSpy liveModified(live, &KSharedItem::modified);
    music->deleteChild(live);
    // The file is announced before the directory that holds it, and the directory leaves its
    // container only after both. A listener thus hears of each item while the one above it is
    // still whole.
    QCOMPARE(order, (QStringList{QStringLiteral("a.mp3"), QStringLiteral("Live"), QStringLiteral("remove Live")}));
    QCOMPARE(music->childCount(), 0);
    QCOMPARE(music->size(), 0);
    QCOMPARE(t.myRoot()->size(), 0);
}

void tst_KSharedItem::markModifiedWalksToRoot()
{
    Trees t;
    auto *music = new KSharedFolder(QStringLiteral("Music"), 0);
    t.myRoot()->addChild(music);
    auto *live = new KSharedDirectory(QStringLiteral("Live"), 0);
    music->addChild(live);
    KSharedFile *track = file(QStringLiteral("a.mp3"), 7);
    live->addChild(track);
    // Taken just before the change, so the checks do not depend on what building the tree did to
    // the revisions.
    const quint32 rootBefore = t.myRoot()->revision();
    const quint32 musicBefore = music->revision();
    const quint32 liveBefore = live->revision();

    // On each level the container's revision goes up by one and the child just below is stamped
    // with the new value. A child whose changeRevision lies above an earlier revision of its
    // container has therefore changed since then.
    track->markModified();
    QCOMPARE(live->revision(), liveBefore + 1);
    QCOMPARE(track->changeRevision(), live->revision());
    QCOMPARE(music->revision(), musicBefore + 1);
    QCOMPARE(live->changeRevision(), music->revision());
    QCOMPARE(t.myRoot()->revision(), rootBefore + 1);
    QCOMPARE(music->changeRevision(), t.myRoot()->revision());

    // Back to 0, the value of a contact's item that no listing has filled yet.
    live->resetRevision();
    QCOMPARE(live->revision(), 0u);
}

void tst_KSharedItem::flagsSignalOnChangeOnly()
{
    KSharedDirectory dir(QStringLiteral("d"), 3);
    QList<QByteArray> order;
    connect(&dir, &KItem::actionsChanged, this, [&] { order << "actions"; });
    connect(&dir, &KSharedItem::modified, this, [&] { order << "modified"; });

    // Two flags in one call give one pair of signals, with the actions told before the general
    // change.
    dir.setFlags(KSharedItem::Renaming | KSharedItem::Deleting);
    QCOMPARE(order, (QList<QByteArray>{"actions", "modified"}));
    QVERIFY(dir.testFlags(KSharedItem::Renaming | KSharedItem::Deleting));
    // Any bit of the mask already set: nothing happens.
    dir.setFlags(KSharedItem::Renaming | KSharedItem::UpdatingContent);
    // Renaming was on already, so the whole call is refused and its second flag is not set either.
    QVERIFY(!dir.testFlags(KSharedItem::UpdatingContent));
    QCOMPARE(order.size(), 2);
    // This flag is not on, so there is nothing to clear and nothing to tell.
    dir.clearFlags(KSharedItem::CreatingFolder);
    QCOMPARE(order.size(), 2);
    // -1 has all bits set, so it clears whatever is on, again with one pair of signals.
    dir.clearFlags(-1);
    QCOMPARE(dir.flags(), 0);
    QCOMPARE(order, (QList<QByteArray>{"actions", "modified", "actions", "modified"}));
}

void tst_KSharedItem::childLookups_data()
{
    // A short list is looked along; a long one through look-ups made when first asked.
    QTest::addColumn<int>("others");
    QTest::newRow("short list") << 0;
    QTest::newRow("long list") << 40;
}

void tst_KSharedItem::childLookups()
{
    QFETCH(int, others);
    KSharedFolder folder(QStringLiteral("F"), 1);
    // Ids from 5000 on keep the fillers clear of the ids asked for below.
    for (int i = 0; i < others; ++i)
        folder.addChild(new KSharedFile(QStringLiteral("other %1").arg(i), 5000 + i));
    auto *a = new KSharedDirectory(QStringLiteral("a"), 10);
    auto *b = new KSharedDirectory(QStringLiteral("b"), 11);
    auto *twin = new KSharedDirectory(QStringLiteral("a"), 12);
    auto *deep = new KSharedDirectory(QStringLiteral("deep"), 20);
    // Kept out of the folder for now. It has the same id as deep, but will be a direct child where
    // deep is a grandchild.
    auto *shadow = new KSharedDirectory(QStringLiteral("shadow"), 20);
    a->addChild(deep);
    folder.addChild(a);
    folder.addChild(b);
    folder.addChild(twin);

    QCOMPARE(folder.childByName(QStringLiteral("a")), a); // the first of two namesakes
    QCOMPARE(folder.childByName(QStringLiteral("A")), nullptr);
    QCOMPARE(folder.childById(11), b);
    // childById looks at direct children only, so deep, one level further down, is found by
    // descendantById alone.
    QCOMPARE(folder.childById(20), nullptr);
    QCOMPARE(folder.descendantById(20), deep);
    // A direct child wins over a grandchild met earlier in the walk.
    b->setId(99);
    folder.addChild(shadow);
    QCOMPARE(folder.descendantById(20), shadow);
    // The id changed while b was in the list, so the new one must be found and, in the next check,
    // the old one forgotten.
    QCOMPARE(folder.childById(99), b);
    QCOMPARE(folder.childById(11), nullptr);

    // Renaming keeps the name look-up in step; after the first namesake leaves, the next one answers.
    folder.removeChild(a);
    QCOMPARE(folder.childByName(QStringLiteral("a")), twin);
    twin->setName(QStringLiteral("z"));
    QCOMPARE(folder.childByName(QStringLiteral("a")), nullptr);
    QCOMPARE(folder.childByName(QStringLiteral("z")), twin);
    QVERIFY(folder.isAncestorOf(twin));
    // deep left together with a, and an item does not count as its own ancestor.
    QVERIFY(!folder.isAncestorOf(deep));
    QVERIFY(!folder.isAncestorOf(&folder));
    delete a;

    // An item deleted behind its container's back leaves no dangling entry.
    delete b;
    QCOMPARE(folder.childById(99), nullptr);
    // Besides the fillers, twin and shadow are left: a was removed and b deleted.
    QCOMPARE(folder.childCount(), others + 2);

    // Three namesakes of one id: the first still there answers, whoever left before it; a
    // rename onto a name taken answers by the order of the list, not of the rename.
    KSharedItem *x[3];
    for (int i = 0; i < 3; ++i) {
        x[i] = new KSharedDirectory(QStringLiteral("x"), 30);
        folder.addChild(x[i]);
    }
    // Taking away a namesake that was not the one answering must leave the answer as it was.
    folder.deleteChild(x[1]);
    QCOMPARE(folder.childByName(QStringLiteral("x")), x[0]);
    QCOMPARE(folder.childById(30), x[0]);
    folder.deleteChild(x[0]);
    QCOMPARE(folder.childByName(QStringLiteral("x")), x[2]);
    QCOMPARE(folder.childById(30), x[2]);
    // twin has been in the list longer than x[2], so it answers although it took the name later.
    twin->setName(QStringLiteral("x"));
    QCOMPARE(folder.childByName(QStringLiteral("x")), twin);
    QCOMPARE(folder.childByName(QStringLiteral("z")), nullptr);
    // The same rule for ids: x[2] had 30 first, yet twin stands before it in the list.
    twin->setId(30);
    x[2]->setName(QStringLiteral("y"));
    QCOMPARE(folder.childByName(QStringLiteral("x")), twin);
    QCOMPARE(folder.childByName(QStringLiteral("y")), x[2]);
    QCOMPARE(folder.childById(30), twin);
    folder.deleteChild(twin);
    // x[2] is called y by now and twin is gone, so no child is called x, while id 30 passes on to
    // x[2].
    QCOMPARE(folder.childByName(QStringLiteral("x")), nullptr);
    QCOMPARE(folder.childById(30), x[2]);
}

void tst_KSharedItem::lookupsMadeLateAnswerAsTheList_data()
{
    // askedAlong decides when the look-ups are first made. Asked from the first step on, they have
    // to be kept right through each later change; asked at the end, they are made from a list
    // already stirred up.
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("askedAlong");
    QTest::newRow("short list, asked at the end") << 6 << false;
    QTest::newRow("short list, asked along") << 6 << true;
    QTest::newRow("long list, asked at the end") << 60 << false;
    QTest::newRow("long list, asked along") << 60 << true;
}

// Namesakes, twin ids, renames, id changes, removals and deletions in a fixed random order;
// the look-ups, made whenever first asked, answer what a walk of the list answers.
void tst_KSharedItem::lookupsMadeLateAnswerAsTheList()
{
    QFETCH(int, count);
    QFETCH(bool, askedAlong);
    KSharedFolder folder(QStringLiteral("F"), 1);
    // Holds the children taken out by removeChild, which no container deletes any more; they are
    // deleted at the end.
    QList<KSharedItem *> outside;
    // The seeds are 12, 13, 120 and 121, one for each row and the same in each run, so a failure
    // can be repeated.
    QRandomGenerator random(count * 2 + (askedAlong ? 1 : 0));
    // Few names and ids for many children: most keys are shared.
    const auto name = [&] { return QStringLiteral("n%1").arg(random.bounded(count / 3 + 1)); };
    // With 60 children there are 21 names and 21 ids, so about three children share each of them.
    const auto id = [&] { return 100 + int(random.bounded(count / 3 + 1)); };
    const auto check = [&] {
        // The plain, slow answer to compare with: walk the list and take the first child with the
        // key. A key that no child has gives null on both sides.
        const QList<KSharedItem *> list = folder.children();
        for (int key = 0; key <= count / 3; ++key) {
            const QString n = QStringLiteral("n%1").arg(key);
            KSharedItem *byName = nullptr;
            KSharedItem *byId = nullptr;
            for (KSharedItem *child : list) {
                if (!byName && child->name() == n)
                    byName = child;
                if (!byId && child->id() == 100 + key)
                    byId = child;
            }
            QCOMPARE(folder.childByName(n), byName);
            QCOMPARE(folder.childById(100 + key), byId);
        }
    };
    for (int i = 0; i < count; ++i)
        folder.addChild(new KSharedDirectory(name(), id()));
    for (int step = 0; step < 4 * count; ++step) {
        const QList<KSharedItem *> list = folder.children();
        // Null when the list has run empty. The cases that call it check for that, and deleting
        // null does nothing.
        KSharedItem *some = list.isEmpty() ? nullptr : list.at(int(random.bounded(int(list.size()))));
        switch (random.bounded(6)) {
        case 0: folder.addChild(new KSharedDirectory(name(), id())); break;
        case 1:
            if (some)
                some->setName(name());
            break;
        case 2:
            if (some)
                some->setId(id());
            break;
        case 3:
            if (some) {
                folder.removeChild(some);
                outside.append(some);
            }
            break;
        case 4:
            if (some)
                folder.deleteChild(some);
            break;
        default:
            // Deleted behind its container's back.
            delete some;
            break;
        }
        if (askedAlong)
            check();
    }
    // For the rows not asked along this is the first question of all, and so the moment when their
    // look-ups are made.
    check();
    qDeleteAll(outside);
}

// Several threads ask one long list at once (the pool's tasks and the window thread read
// a share together): each gets every child, and the look-ups are made once.
void tst_KSharedItem::lookupsMadeOnSeveralThreadsAtOnce()
{
    KSharedFolder folder(QStringLiteral("F"), 1);
    const int count = 2000;
    for (int i = 0; i < count; ++i)
        folder.addChild(new KSharedFile(QStringLiteral("f%1").arg(i), 1000 + i));
    for (int round = 0; round < 5; ++round) {
        // A fresh list each round: its look-ups are not made yet.
        auto *directory = new KSharedDirectory(QStringLiteral("d%1").arg(round), 0);
        // Ids start at 10000 in the first round and at 50000 in the last, clear of the folder's
        // own files, which have 1000 to 2999.
        for (int i = 0; i < count; ++i)
            directory->addChild(new KSharedFile(QStringLiteral("f%1").arg(i), 10000 * (round + 1) + i));
        folder.addChild(directory);
        // Holds the threads back until all four exist, so that their first questions fall close
        // together, when the look-ups are not made yet.
        QAtomicInt start;
        QAtomicInt wrong;
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                while (start.loadAcquire() == 0) { }
                for (int k = 0; k < count; ++k) {
                    // 7 and 2000 have no common factor, so each thread asks for every child
                    // exactly once. The threads start at 0, 13, 26 and 39 and so ask for different
                    // children at the same time.
                    const int i = (k * 7 + t * 13) % count;
                    KSharedItem *byName = directory->childByName(QStringLiteral("f%1").arg(i));
                    KSharedItem *byId = directory->childById(10000 * (round + 1) + i);
                    // Name and id belong to the same file, so both answers must be one object. A
                    // thread only counts misses; the check itself is made by the test's own
                    // thread.
                    if (!byName || byName != byId)
                        wrong.fetchAndAddRelaxed(1);
                }
            });
        }
        // Pairs with the acquire in the waiting loop, so a thread that sees the 1 also sees the
        // list built before it.
        start.storeRelease(1);
        for (std::thread &thread : threads)
            thread.join();
        // A relaxed read is enough: the joins have already put the threads' counts before it.
        QCOMPARE(wrong.loadRelaxed(), 0);
    }
}

void tst_KSharedItem::manyChildrenStayIndexed()
{
    KSharedFolder folder(QStringLiteral("F"), 1);
    const int count = 10000;
    for (int i = 0; i < count; ++i)
        folder.addChild(new KSharedFile(QStringLiteral("f%1").arg(i), 1000 + i));
    QElapsedTimer timer;
    timer.start();
    // 20000 look-ups along a list of 10000 would pass about 100 million children, 5000 on average
    // for each.
    for (int i = 0; i < count; ++i) {
        QVERIFY(folder.childByName(QStringLiteral("f%1").arg(i)));
        // The files are all direct children, so the answer has to come from the look-up and not
        // from a walk down the tree.
        QVERIFY(folder.descendantById(1000 + i));
    }
    // A walk of the list for each look-up would take seconds here under the sanitizers.
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
}

void tst_KSharedItem::topLevelItems()
{
    KSharedFolder f1(QStringLiteral("f1"), 1);
    KSharedFolder f2(QStringLiteral("f2"), 2);
    auto *dir = new KSharedDirectory(QStringLiteral("d"), 3);
    KSharedFile *inside = file(QStringLiteral("x"), 1);
    dir->addChild(inside);
    f1.addChild(dir);
    // inside lies below f1, with a directory between them, so it drops out: f1 covers it already.
    QCOMPARE(KSharedItem::topLevelItems({inside, &f1, &f2}), (QList<KSharedItem *>{&f1, &f2}));
    QCOMPARE(KSharedItem::topLevelItems({inside, dir}), (QList<KSharedItem *>{dir}));
    // f2 does not hold inside, so both stay, in the order given.
    QCOMPARE(KSharedItem::topLevelItems({&f2, inside}), (QList<KSharedItem *>{&f2, inside}));
}

void tst_KSharedItem::pathsAndLinks()
{
    Trees t;
    KSharedFolder *music = contactFolder(QStringLiteral("Music"), 5, 3);
    t.bobRoot()->addChild(music);
    auto *live = new KSharedDirectory(QStringLiteral("Live"), 6);
    music->addChild(live);
    auto *track = new KSharedFile(QStringLiteral("track #1.mp3"), 7);
    live->addChild(track);

    // A path starts with two backslashes and the user's name, and each level below adds one
    // backslash and its own name.
    QCOMPARE(t.bobRoot()->filePath(), QStringLiteral("\\\\bob"));
    QCOMPARE(live->filePath(), QStringLiteral("\\\\bob\\Music\\Live"));
    QCOMPARE(track->filePath(), QStringLiteral("\\\\bob\\Music\\Live\\track #1.mp3"));
    // The link to a directory or folder ends with a slash; those to the root and to a file do not.
    QCOMPARE(live->url(), QUrl(QStringLiteral("tessaloom://bob/Music/Live/")));
    QCOMPARE(t.bobRoot()->url().toString(), QStringLiteral("tessaloom://bob"));
    QCOMPARE(music->url().toString(), QStringLiteral("tessaloom://bob/Music/"));
    // A "#" in a name is part of the name, not a fragment.
    QCOMPARE(track->url().path(), QStringLiteral("/Music/Live/track #1.mp3"));
    // If the link were made by parsing a text, the name would be split at the "#" and the rest end
    // up as the fragment.
    QVERIFY(track->url().fragment().isNull());
    QCOMPARE(track->owner(), t.bob);
    QCOMPARE(track->shareRoot(), t.bobRoot());
    QVERIFY(!track->isMine());
    // The id is searched for through all levels of the user's share, and track is on the third. A
    // null user is allowed and gives null.
    QCOMPARE(KSharedItem::findById(t.bob, 7), track);
    QCOMPARE(KSharedItem::findById(t.bob, 8), nullptr);
    QCOMPARE(KSharedItem::findById(nullptr, 7), nullptr);
}

void tst_KSharedItem::findByPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("found"); // share path of the hit, empty for none

    QTest::newRow("root") << "\\\\bob"
                          << "\\\\bob";
    QTest::newRow("folder") << "\\\\bob\\Music"
                            << "\\\\bob\\Music";
    // The user is matched without regard to case, the names below with it. The path of the hit
    // shows the real spelling.
    QTest::newRow("user without case") << "\\\\BOB\\Music"
                                       << "\\\\bob\\Music";
    QTest::newRow("item with case") << "\\\\bob\\music"
                                    << "";
    // Each backslash starts a name, so one at the end or a doubled one makes an empty name, and
    // that matches nothing.
    QTest::newRow("trailing backslash") << "\\\\bob\\Music\\"
                                        << "";
    QTest::newRow("doubled backslash") << "\\\\bob\\\\Music"
                                       << "";
    QTest::newRow("file") << "\\\\bob\\Music\\Live\\a.mp3"
                          << "\\\\bob\\Music\\Live\\a.mp3";
    QTest::newRow("dot is a name") << "\\\\bob\\Music\\."
                                   << "";
    // Live holds no child called "..", so the path ends there without a hit; it is not shortened
    // to Music\Live first.
    QTest::newRow("dot-dot is a name") << "\\\\bob\\Music\\Live\\..\\Live"
                                       << "";
    // The test puts a directory of this name into Music itself. A record from a contact could not,
    // as hostileRecordsStopTheListing checks.
    QTest::newRow("dot-dot named so") << "\\\\bob\\Music\\.."
                                      << "\\\\bob\\Music\\..";
    QTest::newRow("one backslash") << "\\bob\\Music"
                                   << "";
    QTest::newRow("mine") << "\\\\alice\\Docs"
                          << "\\\\Alice\\Docs";
    // carol is in the user list, but only as invited, and is treated like a user nobody knows.
    QTest::newRow("invited user") << "\\\\carol"
                                  << "";
    QTest::newRow("no such user") << "\\\\dave"
                                  << "";
}

void tst_KSharedItem::findByPath()
{
    QFETCH(QString, path);
    QFETCH(QString, found);
    // findByPath is given no user list, so it has to find the users that Trees sets up; they must
    // be there before the call.
    Trees t;
    KSharedFolder *music = contactFolder(QStringLiteral("Music"), 5, 3);
    t.bobRoot()->addChild(music);
    auto *live = new KSharedDirectory(QStringLiteral("Live"), 6);
    music->addChild(live);
    live->addChild(new KSharedFile(QStringLiteral("a.mp3"), 7));
    music->addChild(new KSharedDirectory(QStringLiteral(".."), 8));
    t.myRoot()->addChild(new KSharedFolder(QStringLiteral("Docs"), 0));

    KSharedItem *item = KSharedItem::findByPath(path);
    // The hit is compared by its path, so a miss fits into the same table as an empty text.
    QCOMPARE(item ? item->filePath() : QString(), found);
}

void tst_KSharedItem::userFromPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("user");
    // Only the first name is looked at; bob has nothing called x.
    QTest::newRow("contact") << "\\\\Bob\\x"
                             << "bob";
    QTest::newRow("me") << "\\\\ALICE"
                        << "Alice";
    QTest::newRow("invited") << "\\\\carol\\x"
                             << "";
    QTest::newRow("unknown") << "\\\\zed"
                             << "";
    // Without the two leading backslashes the text is no share path, even though a user of that
    // name exists.
    QTest::newRow("no backslashes") << "bob"
                                    << "";
}

void tst_KSharedItem::userFromPath()
{
    QFETCH(QString, path);
    QFETCH(QString, user);
    Trees t;
    KUserMore *u = KSharedItem::userFromPath(path);
    QCOMPARE(u ? u->name() : QString(), user);
}

void tst_KSharedItem::displayName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "x.avi" << 0 << "x.avi";
    // The ending .downloading.state is what makes a file incomplete; it is cut off the shown name
    // and a remark put in its place.
    QTest::newRow("incomplete") << "x.avi.downloading.state" << 0 << "x.avi (Incomplete)";
    QTest::newRow("renaming") << "x.avi" << int(KSharedItem::Renaming) << "Renaming...";
    // Work going on hides the name altogether, and the remark about an incomplete file with it.
    // With both flags set, renaming is the one shown.
    QTest::newRow("deleting over incomplete")
        << "x.avi.downloading.state" << int(KSharedItem::Deleting) << "Deleting...";
    QTest::newRow("renaming before deleting")
        << "x" << int(KSharedItem::Renaming | KSharedItem::Deleting) << "Renaming...";
}

void tst_KSharedItem::displayName()
{
    QFETCH(QString, name);
    QFETCH(int, flags);
    QFETCH(QString, shown);
    KSharedFile f(name, 9);
    f.setFlags(flags);
    QCOMPARE(f.displayName(), shown);
}

void tst_KSharedItem::rootDisplayAndPictures()
{
    Trees t;
    // Once there is a surname the root shows it instead of the name bob.
    t.bob->setSurname(QStringLiteral("Bobby"));
    for (int i = 0; i < 3; ++i)
        t.bobRoot()->addChild(contactFolder(QStringLiteral("f%1").arg(i), 10 + i, 3));
    // 3 is the number of folders held, not of files: none of these folders has a file count.
    QCOMPARE(t.bobRoot()->displayName(), QStringLiteral("Bobby (3)"));
    t.bobRoot()->setFlags(KSharedItem::UpdatingContent);
    // While the listing is being fetched its state takes the place of the count.
    QCOMPARE(t.bobRoot()->displayName(), QStringLiteral("Bobby (Updating content...)"));
    QCOMPARE(t.myRoot()->displayName(), QStringLiteral("Alice (0)"));
    // A contact's root has no id from a listing and stays at -1, while mine draws a local one.
    QCOMPARE(t.bobRoot()->id(), -1);
    QVERIFY(t.myRoot()->id() > 0);
    QCOMPARE(t.myRoot()->type(), KSharedItem::UserRootType);
    QCOMPARE(t.myRoot()->owner(), t.me);
    QVERIFY(t.myRoot()->isMine());

    // Our own pictures load, at both sizes.
    QCOMPARE(t.myRoot()->icon().availableSizes(), (QList<QSize>{QSize(16, 16), QSize(32, 32)}));
    const KSharedFolder folder(QStringLiteral("x"), 1);
    QCOMPARE(folder.icon().availableSizes(), (QList<QSize>{QSize(16, 16), QSize(32, 32)}));
}

void tst_KSharedItem::sizeText_data()
{
    QTest::addColumn<int>("kind"); // 0 my folder, 1 contact's protected folder, 2 file, 3 incomplete file
    QTest::addColumn<QString>("text");
    QTest::newRow("my protected folder") << 0 << KTranslator::formatSizeAndFileCount(2, 30);
    // A count of -1 means not known and gives "Unknown" whatever the size, as the test checks as
    // well. My own folder shows its 2 files and 30 bytes although it has a password too.
    QTest::newRow("contact's protected folder") << 1 << KTranslator::formatSizeAndFileCount(-1, 30);
    QTest::newRow("file") << 2 << KTranslator::formatSize(30);
    QTest::newRow("incomplete file") << 3 << KTranslator::formatSize(-1);
}

void tst_KSharedItem::sizeText()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    Trees t;
    if (kind == 0 || kind == 1) {
        auto *folder = new KSharedFolder(QStringLiteral("P"), kind == 0 ? 0 : 4);
        folder->setPassword(QStringLiteral("secret"));
        (kind == 0 ? t.myRoot() : t.bobRoot())->addChild(folder);
        folder->setFileCount(2);
        folder->setSize(30);
        QCOMPARE(folder->sizeText(), text);
        QCOMPARE(KTranslator::formatSizeAndFileCount(-1, 30), QStringLiteral("Unknown"));
        return;
    }
    KSharedFile f(kind == 2 ? QStringLiteral("a.txt") : QStringLiteral("a.txt.downloading.state"), 30, KClock::nowUtc(),
                  KClock::nowUtc());
    QCOMPARE(f.sizeText(), text);
}

void tst_KSharedItem::actions_data()
{
    QTest::addColumn<QString>("owner"); // "me" or "bob"
    // 1 is only visible, 3 read only, 5 read/write and 7 full access. My own items offer their
    // actions whatever the level, so their rows give 0.
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("item"); // folder, dir, image, file, incomplete
    QTest::addColumn<int>("flags");
    QTest::addColumn<QList<qint32>>("actions");

    using L = QList<qint32>;
    // The lists are compared with their order, so a row also fixes the order in which the actions
    // are offered.
    QTest::newRow("my folder") << "me" << 0 << "folder" << 0
                               << L{ActionOpenWithShell, ActionModifySharedFolder, ActionShareOnFacebook,
                                    ActionUnshareFolder};
    // Told from other files by its name, p.png; the item has no picture on the disk behind it.
    QTest::newRow("my picture") << "me" << 0 << "image" << 0
                                << L{ActionOpenWithShell, ActionCustomize, ActionSetAsFolderThumbnail,
                                     ActionShareOnFacebook};
    QTest::newRow("my directory") << "me" << 0 << "dir" << 0
                                  << L{ActionOpenWithShell, ActionCustomize, ActionShareOnFacebook};
    QTest::newRow("my incomplete file") << "me" << 0 << "incomplete" << 0 << L{};
    QTest::newRow("contact's folder, full access") << "bob" << 7 << "folder" << 0 << L{ActionStartDownload};
    // Renaming and deleting need full access, and are offered for what lies in the folder, not for
    // the shared folder itself, as the row before shows.
    QTest::newRow("contact's file, full access")
        << "bob" << 7 << "file" << 0 << L{ActionStartDownload, ActionRename, ActionDelete};
    QTest::newRow("contact's file, read/write") << "bob" << 5 << "file" << 0 << L{ActionStartDownload};
    QTest::newRow("contact's file, read only") << "bob" << 3 << "image" << 0 << L{ActionStartDownload};
    QTest::newRow("contact's file, only visible") << "bob" << 1 << "file" << 0 << L{};
    // An incomplete file is not offered for download at any level tried here, but full access
    // still allows it to be deleted.
    QTest::newRow("contact's incomplete file, full access") << "bob" << 7 << "incomplete" << 0 << L{ActionDelete};
    QTest::newRow("contact's incomplete file, read only") << "bob" << 3 << "incomplete" << 0 << L{};
    // Renaming and deleting leave no action at all, on a contact's item and on mine alike, so a
    // second one cannot start meanwhile. Listing, two rows on, takes nothing away.
    QTest::newRow("while renaming") << "bob" << 7 << "file" << int(KSharedItem::Renaming) << L{};
    QTest::newRow("while deleting") << "me" << 0 << "dir" << int(KSharedItem::Deleting) << L{};
    QTest::newRow("while listing") << "bob" << 3 << "dir" << int(KSharedItem::UpdatingContent)
                                   << L{ActionStartDownload};
}

void tst_KSharedItem::actions()
{
    QFETCH(QString, owner);
    QFETCH(int, level);
    QFETCH(QString, item);
    QFETCH(int, flags);
    QFETCH(QList<qint32>, actions);
    Trees t;
    const bool mine = owner == QLatin1String("me");
    auto *folder = new KSharedFolder(QStringLiteral("F"), mine ? 0 : 4);
    // Set on the folder, while the question below goes to the item inside it: an item takes its
    // access from the shared folder it sits in.
    folder->setAccessLevel(level);
    (mine ? t.myRoot() : t.bobRoot())->addChild(folder);
    KSharedItem *subject = folder;
    if (item == QLatin1String("dir"))
        subject = new KSharedDirectory(QStringLiteral("d"), mine ? 0 : 5);
    else if (item == QLatin1String("image"))
        subject = new KSharedFile(QStringLiteral("p.png"), mine ? 0 : 5);
    else if (item == QLatin1String("file"))
        subject = new KSharedFile(QStringLiteral("a.txt"), mine ? 0 : 5);
    else if (item == QLatin1String("incomplete"))
        subject = new KSharedFile(QStringLiteral("a.txt.downloading.state"), mine ? 0 : 5);
    if (subject != folder)
        folder->addChild(subject);
    subject->setFlags(flags);
    QCOMPARE(subject->actions(), actions);
    // An action the item does not offer is not run.
    QVERIFY(!subject->execAction(ActionUnshareFolder + 100, nullptr));
    // Where renaming is offered it is not tried here, since the call would then really start it.
    if (!actions.contains(ActionRename))
        QVERIFY(!subject->execAction(ActionRename, nullptr));
}

void tst_KSharedItem::folderTexts_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("password");
    QTest::addColumn<qint64>("quota");
    QTest::addColumn<QString>("access");
    QTest::addColumn<QString>("quotaText");
    const qint64 gib = qint64(1) << 30;
    // Any text as password counts as protection: the marker that a peer sends here, a plain "x"
    // further down.
    QTest::newRow("read/write, protected, quota")
        << 5 << "SharedFolderIsProtected" << gib << "Read/write (Protected by password)"
        << KTranslator::formatSize(gib);
    // The quota is shown only at the levels that allow writing, 5 and 7, where 0 reads
    // "Unlimited". Below them the text is empty, while hasQuota still reports a quota that is set.
    QTest::newRow("read only hides the quota") << 3 << "" << gib << "Read only"
                                               << "";
    QTest::newRow("full access without quota") << 7 << "" << qint64(0) << "Full access"
                                               << "Unlimited";
    QTest::newRow("only visible") << 1 << "x" << qint64(0) << "Only visible (Protected by password)"
                                  << "";
    // Level 0 reads the same as level 1.
    QTest::newRow("no access") << 0 << "" << qint64(0) << "Only visible"
                               << "";
}

void tst_KSharedItem::folderTexts()
{
    QFETCH(int, level);
    QFETCH(QString, password);
    QFETCH(qint64, quota);
    QFETCH(QString, access);
    QFETCH(QString, quotaText);
    KSharedFolder folder(QStringLiteral("F"), 3);
    folder.setAccessLevel(level);
    folder.setPassword(password);
    folder.setQuota(quota);
    QCOMPARE(folder.data(AccessTextRole).toString(), access);
    QCOMPARE(folder.data(QuotaTextRole).toString(), quotaText);
    QCOMPARE(folder.data(DescriptionRole).toString(), QStringLiteral("Shared folder"));
    QCOMPARE(folder.hasQuota(), quota != 0);
}

void tst_KSharedItem::accessOverlay_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("password");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("picture"); // empty: no overlay
    // The pictures ending in 16 are for size 16; 32 and 48 both take those without a number.
    QTest::newRow("full access at 16") << 7 << false << 16 << ":/shareoverlays/write16";
    QTest::newRow("full access at 32") << 7 << false << 32 << ":/shareoverlays/write";
    QTest::newRow("read/write, protected") << 5 << true << 48 << ":/shareoverlays/writeprotected";
    QTest::newRow("read only, protected at 16") << 3 << true << 16 << ":/shareoverlays/protected16";
    // Neither level 1 nor level 3 has an overlay of its own; the read-only folder gets one once it
    // has a password.
    QTest::newRow("only visible") << 1 << false << 16 << "";
    QTest::newRow("read only") << 3 << false << 32 << "";
}

void tst_KSharedItem::accessOverlay()
{
    QFETCH(int, level);
    QFETCH(bool, password);
    QFETCH(int, size);
    QFETCH(QString, picture);
    KSharedFolder folder(QStringLiteral("F"), 3);
    folder.setAccessLevel(level);
    folder.setPassword(password ? QStringLiteral("p") : QString());
    const QPixmap overlay = folder.accessOverlay(size);
    if (picture.isEmpty()) {
        QVERIFY(overlay.isNull());
        return;
    }
    QVERIFY2(!overlay.isNull(), qPrintable(picture));
    // Compared by their pixels. Two pictures that both failed to load would be equal as well,
    // which the check before rules out.
    QCOMPARE(overlay.toImage(), QPixmap(picture).toImage());
}

void tst_KSharedItem::directoryDates()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QDateTime utc(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);
    // Given in local time and asked for in UTC below, so the date has to be converted as it comes
    // in.
    KSharedDirectory plain(dir.path(), QStringLiteral("d"), utc.toLocalTime(), utc);
    QCOMPARE(plain.lastModified().timeSpec(), Qt::UTC);
    QCOMPARE(plain.lastModified(), utc);
    QVERIFY(!plain.hasThumbnail());
    QCOMPARE(plain.data(DescriptionRole).toString(), QStringLiteral("Folder"));
    QVERIFY(plain.isBrowsable());

    QSignalSpy modified(&plain, &KSharedItem::modified);
    // This and the next call give the instant already held, only in other time specs, so neither
    // may signal a change.
    plain.setLastModified(utc.toLocalTime());
    plain.setLastModified(utc.toOffsetFromUtc(3600));
    QCOMPARE(modified.count(), 0);
    plain.setLastModified(utc.addSecs(1));
    QCOMPARE(modified.count(), 1);

    QFile picture(dir.filePath(QStringLiteral("folder.jpg")));
    QVERIFY(picture.open(QIODevice::WriteOnly));
    // Left empty, as only the presence of the file is looked for. That happens when an item is
    // made: pictured, made after this, has a thumbnail, while plain, made before, had none.
    picture.close();
    KSharedDirectory pictured(dir.path(), QStringLiteral("d"), utc, utc);
    QVERIFY(pictured.hasThumbnail());
    // Made from a name and an id, as for a contact, so it has no date yet and no directory on the
    // disk to look for a picture in.
    KSharedDirectory contacts(QStringLiteral("d"), 4);
    QVERIFY(contacts.lastModified().isNull());
    QVERIFY(!contacts.hasThumbnail());
}

void tst_KSharedItem::writeRecord_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("version");
    QTest::addColumn<QByteArray>("expected");

    // A protected folder at level 5 with a quota: no counts, the protection text by version,
    // 2 with the quota bit (0x12) to older peers.
    const auto prot = [](int v, const QString &text, qint32 access) -> QByteArray {
        // Id, kind 1, name, file count, size, protection text, access, quota. The folder holds 3
        // files and 30 bytes, but both go out as 0 because it is protected.
        return i32(7) + i32(1) + str(QStringLiteral("Music"), v) + i32(0) + i64(0) + str(text, v) + i32(access)
            + i64(1000);
    };
    QTest::newRow("protected folder, 0x2FF") << "protected" << 0x2FF << prot(0x2FF, QStringLiteral("Password"), 0x12);
    QTest::newRow("protected folder, 0x300")
        << "protected" << 0x300 << QByteArray(prot(0x300, QStringLiteral("SharedFolderIsProtected"), 5) + tail());
    QTest::newRow("protected folder, 0x3001C")
        << "protected" << 0x3001C << QByteArray(prot(0x3001C, QStringLiteral("SharedFolderIsProtected"), 5) + tail());
    // Without a password the real 3 and 30 go out, and the protection text is empty.
    const QByteArray open7 = i32(7) + i32(1) + latin(QStringLiteral("Music")) + i32(3) + i64(30) + latin(QString());
    // Level 7 goes to older peers as 46, in which bit 0x10 is off, as there is no quota. The sum
    // is turned into a QByteArray because the column takes exactly that type, and a sum of byte
    // arrays may be a string-builder expression instead.
    QTest::newRow("full-access folder, 0x2FF") << "full" << 0x2FF << QByteArray(open7 + i32(46) + i64(0));
    QTest::newRow("full-access folder, 0x300") << "full" << 0x300 << QByteArray(open7 + i32(7) + i64(0) + tail());
    QTest::newRow("directory, 0x2FF") << "directory" << 0x2FF
                                      << QByteArray(i32(8) + i32(2) + latin(QStringLiteral("Live"))
                                                    + changedBytes(0x2FF));
    // A directory gives its count, its size and the tail from 0x300 on; to older peers its record
    // ends at the date of change.
    QTest::newRow("directory, 0x300") << "directory" << 0x300
                                      << QByteArray(i32(8) + i32(2) + latin(QStringLiteral("Live"))
                                                    + changedBytes(0x300) + i32(3) + i64(30) + tail());
    QTest::newRow("file, 0x2FF") << "file" << 0x2FF << fileRecord(QStringLiteral("a.mp3"), 9, 10, 0x2FF, {});
    QTest::newRow("file, 0x3001C") << "file" << 0x3001C << fileRecord(QStringLiteral("a.mp3"), 9, 10, 0x3001C, tail());
}

void tst_KSharedItem::writeRecord()
{
    QFETCH(QString, kind);
    QFETCH(int, version);
    QFETCH(QByteArray, expected);

    std::unique_ptr<KSharedItem> item;
    if (kind == QLatin1String("protected") || kind == QLatin1String("full")) {
        auto *folder = new KSharedFolder(QStringLiteral("Music"), 7);
        folder->setAccessLevel(kind == QLatin1String("full") ? 7 : 5);
        if (kind == QLatin1String("protected")) {
            folder->setPassword(QStringLiteral("x"));
            folder->setQuota(1000);
        }
        item.reset(folder);
    } else if (kind == QLatin1String("directory")) {
        auto *dir = new KSharedDirectory(QStringLiteral("Live"), 8);
        dir->setLastModified(kChanged);
        item.reset(dir);
    } else {
        auto *file = new KSharedFile(QStringLiteral("a.mp3"), 9);
        file->setFileInfo(10, kChanged);
        item.reset(file);
    }
    // A file has its size from setFileInfo and counts as one by itself, so only directories and
    // folders are given numbers here.
    if (!item->isFile()) {
        item->setFileCount(3);
        item->setSize(30);
    }
    item->setCreationDate(kAppeared);

    // The version given here decides the form of the body, and no connection is needed to build
    // one.
    KCnxMsgOut out(nullptr, version);
    item->writeRecord(&out);
    QCOMPARE(out.body().toHex(' '), expected.toHex(' '));
}

void tst_KSharedItem::customPartRoundTrip()
{
    Trees t;
    KSharedFolder *music = contactFolder(QStringLiteral("Music"), 5, 3);
    t.bobRoot()->addChild(music);
    const int v = 0x3001C;
    // The leading 1 says that custom data follows: rating, tags and comments. A record without any
    // has a lone 0 in this place.
    const auto custom = [v](const QString &comments) -> QByteArray {
        return i32(1) + i32(4) + str(QStringLiteral("rock live"), v) + str(comments, v);
    };
    const QByteArray sent = fileRecord(QStringLiteral("a.mp3"), 9, 10, v,
                                       tail(custom(QStringLiteral("<p style=\"x\">Great <b>gig</b></p>"))));
    KCnxMsgIn in = messageFrom(sent, v);
    KSharedItem *file = music->readChildRecord(&in);
    QVERIFY(file);
    QVERIFY(file->custom());
    QCOMPARE(file->custom()->rating(), 4);
    QCOMPARE(file->custom()->tags(), QStringLiteral("rock live"));
    // The paragraph around a comment is not kept.
    QCOMPARE(file->custom()->comments(), QStringLiteral("Great <b>gig</b>"));

    // Writes back what was just read. The bytes must match the record received but for the
    // paragraph, so rating and tags pass through unchanged.
    KCnxMsgOut out(nullptr, v);
    file->writeRecord(&out);
    QCOMPARE(
        out.body().toHex(' '),
        fileRecord(QStringLiteral("a.mp3"), 9, 10, v, tail(custom(QStringLiteral("Great <b>gig</b>")))).toHex(' '));

    // Older peers get no tail, so no custom part either.
    KCnxMsgOut older(nullptr, 0x2FF);
    file->writeRecord(&older);
    QCOMPARE(older.body().toHex(' '), fileRecord(QStringLiteral("a.mp3"), 9, 10, 0x2FF, {}).toHex(' '));

    // A record without custom data leaves what the item has; a rating is kept as it came.
    KCnxMsgIn plain = messageFrom(fileRecord(QStringLiteral("a.mp3"), 9, 10, v, tail()), v);
    // The record names an item already there, so that same object is returned and no second one is
    // made.
    QCOMPARE(music->readChildRecord(&plain), file);
    QCOMPARE(file->custom()->rating(), 4);
    // Custom data that does come replaces all three values, so the empty tags here wipe out "rock
    // live".
    KCnxMsgIn seven = messageFrom(
        fileRecord(QStringLiteral("a.mp3"), 9, 10, v, tail(i32(1) + i32(7) + str(QString(), v) + str(QString(), v))),
        v);
    music->readChildRecord(&seven);
    QCOMPARE(file->custom()->rating(), 7);
    QCOMPARE(file->custom()->tags(), QString());
}

void tst_KSharedItem::olderFolderParts_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<qint32>("access");
    QTest::addColumn<qint64>("quota");
    QTest::addColumn<QString>("protection");
    QTest::addColumn<qint32>("level");
    QTest::addColumn<qint64>("storedQuota");
    QTest::addColumn<QString>("password");

    const QString marker = QStringLiteral("SharedFolderIsProtected");
    // Older access numbers are turned into levels: 47 is full access, 7; 3 is read/write, 5; the
    // others tried here, 1, 2 and 46, are read only, 3. Bit 0x10 says that the quota field counts;
    // it is off in 47, so the 500 is dropped.
    QTest::newRow("47 without quota bit") << 0x2FF << 47 << qint64(500) << QString() << 7 << qint64(0) << QString();
    QTest::newRow("47 with quota bit") << 0x2FF << (47 | 0x10) << qint64(500) << QString() << 7 << qint64(500)
                                       << QString();
    QTest::newRow("3") << 0x2FF << 3 << qint64(0) << QString() << 5 << qint64(0) << QString();
    QTest::newRow("1") << 0x2FF << 1 << qint64(0) << QString() << 3 << qint64(0) << QString();
    // What this side writes for levels 5 and 7 reads back as read-only.
    QTest::newRow("2 (level 5 sent)") << 0x2FF << 2 << qint64(0) << QString() << 3 << qint64(0) << QString();
    QTest::newRow("46 (level 7 sent)") << 0x2FF << 46 << qint64(0) << QString() << 3 << qint64(0) << QString();
    // Without the quota bit 0x12 is 2, hence level 3, and with the bit on the 1000 is kept.
    QTest::newRow("0x12 with quota") << 0x2FF << 0x12 << qint64(1000) << QString() << 3 << qint64(1000) << QString();
    // The older text is turned into the newer marker, so a folder holds the same one whichever
    // peer listed it.
    QTest::newRow("Password") << 0x2FF << 1 << qint64(0) << QStringLiteral("Password") << 3 << qint64(0) << marker;
    // From 0x300 on the number is the level itself, and the quota counts without a bit: 5 has 0x10
    // off, and the 1000 is kept all the same.
    QTest::newRow("newer as sent") << 0x300 << 5 << qint64(1000) << marker << 5 << qint64(1000) << marker;
}

void tst_KSharedItem::olderFolderParts()
{
    QFETCH(int, version);
    QFETCH(qint32, access);
    QFETCH(qint64, quota);
    QFETCH(QString, protection);
    QFETCH(qint32, level);
    QFETCH(qint64, storedQuota);
    QFETCH(QString, password);

    KSharedFolder folder(QStringLiteral("Music"), 5);
    // Id, kind and name are not part of this: readChildRecord needs them first, to find or make
    // the item, so the folder's own reading starts at the counts.
    const QByteArray part = i32(3) + i64(30) + str(protection, version) + i32(access) + i64(quota);
    KCnxMsgIn in = messageFrom(part, version);
    QVERIFY(folder.readFromMessage(&in));
    QCOMPARE(folder.accessLevel(), level);
    QCOMPARE(folder.quota(), storedQuota);
    QCOMPARE(folder.password(), password);
    QCOMPARE(folder.fileCount(), 3);
    QCOMPARE(folder.size(), qint64(30));
    KCnxMsgIn again = messageFrom(part, version);
    // The result says whether anything changed, so the same bytes give false the second time.
    // Reading uses a message up, hence the new one.
    QVERIFY(!folder.readFromMessage(&again));
}

void tst_KSharedItem::typedPasswordSurvivesListing()
{
    KSharedFolder folder(QStringLiteral("Private"), 5);
    const auto part = [](const QString &protection) -> QByteArray {
        return i32(0) + i64(0) + str(protection, 0x300) + i32(3) + i64(0);
    };
    // Nothing has been typed yet, so the marker itself is stored as the password, and that is a
    // change.
    KCnxMsgIn first = messageFrom(part(KSharedFolder::protectionText()), 0x300);
    QVERIFY(folder.readFromMessage(&first));
    folder.setPassword(QStringLiteral("secret"));
    // The marker only says that there is a password, not which, so it must not write over
    // "secret". Nothing changes, and the result is false.
    KCnxMsgIn again = messageFrom(part(KSharedFolder::protectionText()), 0x300);
    QVERIFY(!folder.readFromMessage(&again));
    QCOMPARE(folder.password(), QStringLiteral("secret"));
    // No longer protected: the password goes.
    KCnxMsgIn open = messageFrom(part(QString()), 0x300);
    QVERIFY(folder.readFromMessage(&open));
    QVERIFY(!folder.hasPassword());
}

void tst_KSharedItem::childRecordRules()
{
    Trees t;
    const int v = 0x300;
    // A placeholder (id -1) named by a record takes the id and keeps its children.
    auto *music = contactFolder(QStringLiteral("Music"), -1, 0);
    t.bobRoot()->addChild(music);
    auto *live = new KSharedDirectory(QStringLiteral("Live"), -1);
    music->addChild(live);
    // Id 5, kind 1, 3 files of 30 bytes together, no protection, read-only access, no quota, then
    // the common tail.
    const QByteArray folderRecord = i32(5) + i32(1) + str(QStringLiteral("Music"), v) + i32(3) + i64(30)
        + str(QString(), v) + i32(3) + i64(0) + tail();
    KCnxMsgIn in = messageFrom(folderRecord, v);
    // No child has id 5 yet, so the record has to be matched by its name. The same object comes
    // back, so pointers to it and to its children stay good.
    QCOMPARE(t.bobRoot()->readChildRecord(&in), music);
    QCOMPARE(music->id(), 5);
    // The look-up by id must follow the change from -1 to 5.
    QCOMPARE(t.bobRoot()->childById(5), music);
    QCOMPARE(music->childByName(QStringLiteral("Live")), live);
    QCOMPARE(music->accessLevel(), 3);
    QCOMPARE(music->creationDate(), kAppeared);
    // The root sums the folders it holds; the folder keeps the record's counts.
    QCOMPARE(music->fileCount(), 3);

    // An id is not changed once known.
    const QByteArray other = i32(6) + i32(1) + str(QStringLiteral("Music"), v) + i32(3) + i64(30) + str(QString(), v)
        + i32(3) + i64(0) + tail();
    KCnxMsgIn in2 = messageFrom(other, v);
    // Matched by its name once more: the 6 is ignored, and no second Music is made beside the
    // first.
    QCOMPARE(t.bobRoot()->readChildRecord(&in2), music);
    QCOMPARE(music->id(), 5);

    // A name that comes back as another kind replaces the old item and its subtree.
    live->addChild(new KSharedFile(QStringLiteral("a.mp3"), 30));
    // live and the file in it are deleted while the next record is read, so neither may be used
    // after that.
    QSignalSpy gone(live, &KSharedItem::aboutToBeDeleted);
    KCnxMsgIn in3 = messageFrom(fileRecord(QStringLiteral("Live"), 31, 10, v, tail()), v);
    KSharedItem *replaced = music->readChildRecord(&in3);
    QCOMPARE(gone.count(), 1);
    QVERIFY(replaced && replaced->isFile());
    QCOMPARE(replaced->id(), 31);
    QCOMPARE(replaced->folder(), music);
    // The file stands in place of the directory and not beside it, so there is still one child.
    QCOMPARE(music->childCount(), 1);

    // Kinds other than folder, directory and file give nothing.
    KCnxMsgIn in4 = messageFrom(i32(40) + i32(0) + str(QStringLiteral("x"), v), v);
    // The layout after the name depends on the kind, so with an unknown one there is nothing that
    // can be read or made.
    QVERIFY(!music->readChildRecord(&in4));
    QCOMPARE(music->childCount(), 1);
}

void tst_KSharedItem::rereadEmitsNothing()
{
    Trees t;
    const int v = 0x3001C;
    KSharedFolder *music = contactFolder(QStringLiteral("Music"), 5, 3);
    t.bobRoot()->addChild(music);
    // A record with a thumbnail date, read twice: the second changes nothing.
    const QByteArray dated =
        fileRecord(QStringLiteral("a.mp3"), 9, 10, v, tail(i32(0), u32(1) + i32(1) + appearedBytes()));
    KCnxMsgIn first = messageFrom(dated, v);
    KSharedItem *file = music->readChildRecord(&first);
    QVERIFY(file && file->hasThumbnail());
    // Made after the first reading, so they tell only of the later ones.
    QSignalSpy modified(file, &KSharedItem::modified);
    QSignalSpy newFiles(file, &KSharedItem::newFileCountModified);
    KCnxMsgIn second = messageFrom(dated, v);
    QCOMPARE(music->readChildRecord(&second), file);
    QCOMPARE(modified.count(), 0);

    // Without a thumbnail date and without a thumbnail object, every reading is a change.
    const QByteArray undated = fileRecord(QStringLiteral("a.mp3"), 9, 10, v, tail(i32(0), u32(1) + i32(0)));
    KCnxMsgIn third = messageFrom(undated, v);
    music->readChildRecord(&third);
    KCnxMsgIn fourth = messageFrom(undated, v);
    music->readChildRecord(&fourth);
    // One for the third and one for the fourth reading, although those two had the same bytes.
    QCOMPARE(modified.count(), 2);
    QCOMPARE(newFiles.count(), 0);

    // A new count of new files says so on its own signal too. A file is new or not: it
    // counts as one, and another count that still says new is no change.
    QByteArray counted = fileRecord(QStringLiteral("a.mp3"), 9, 10, v,
                                    i32(2) + appearedBytes() + u32(1) + i32(1) + appearedBytes() + i32(0));
    KCnxMsgIn fifth = messageFrom(counted, v);
    music->readChildRecord(&fifth);
    // The record says 2 where the file had none, so it has become new: one signal, and the 2 is
    // held as 1. The 3 in the next record still means new and gives no second signal.
    QCOMPARE(newFiles.count(), 1);
    QCOMPARE(file->newFileCount(), 1);
    // A contact's folder keeps its own listed count, 0 here, whatever the records of its files
    // say.
    QCOMPARE(music->newFileCount(), 0);
    counted = fileRecord(QStringLiteral("a.mp3"), 9, 10, v,
                         i32(3) + appearedBytes() + u32(1) + i32(1) + appearedBytes() + i32(0));
    KCnxMsgIn sixth = messageFrom(counted, v);
    music->readChildRecord(&sixth);
    QCOMPARE(newFiles.count(), 1);
    QCOMPARE(file->newFileCount(), 1);
}

void tst_KSharedItem::hostileRecordsStopTheListing_data()
{
    QTest::addColumn<QByteArray>("record");
    const int v = 0x3001C;
    // A sound file record apart from the name, so the name is the only reason to refuse it.
    const auto named = [v](const QString &name) -> QByteArray { return fileRecord(name, 20, 1, v, tail()); };
    QTest::newRow("empty name") << named(QString());
    QTest::newRow(".") << named(QStringLiteral("."));
    QTest::newRow("..") << named(QStringLiteral(".."));
    // With a separator or one of the dot names, a path joined from item names could lead out of
    // its folder.
    QTest::newRow("slash") << named(QStringLiteral("../x"));
    QTest::newRow("backslash") << named(QStringLiteral("a\\b"));
    // The length is given because the text would otherwise end at the NUL.
    QTest::newRow("NUL") << named(QString::fromUtf16(u"a\0b", 3));
    QTest::newRow("line feed") << named(QStringLiteral("a\nb"));
    QTest::newRow("DEL") << named(QStringLiteral("a\x7f"));
    // 4 lies just past the three kinds there are.
    QTest::newRow("unknown kind") << QByteArray(i32(20) + i32(4) + str(QStringLiteral("b"), v) + i64(1));
    // Only the first 20 bytes, so the message ends in the middle of the record, and the reader has
    // to notice it there.
    QTest::newRow("cut short") << named(QStringLiteral("b")).left(20);
}

void tst_KSharedItem::hostileRecordsStopTheListing()
{
    QFETCH(QByteArray, record);
    Trees t;
    const int v = 0x3001C;
    KSharedFolder *music = contactFolder(QStringLiteral("Music"), 5, 3);
    t.bobRoot()->addChild(music);
    // A record cut short ends the message; any other bad one has a good one after it.
    const bool cut = QByteArray(QTest::currentDataTag()) == "cut short";
    // The count promises three records. If the bad one were merely skipped, c would be there as
    // well and the child count would be 2.
    const QByteArray listing = i32(3) + fileRecord(QStringLiteral("a"), 10, 1, v, tail()) + record
        + (cut ? QByteArray() : fileRecord(QStringLiteral("c"), 30, 1, v, tail()));
    KCnxMsgIn in = messageFrom(listing, v);
    music->readListing(&in, 4);
    // The new revision is taken over and a is kept, although the listing broke off after it.
    QCOMPARE(music->revision(), quint32(4));
    QCOMPARE(music->childCount(), 1);
    QVERIFY(music->childByName(QStringLiteral("a")));
}

void tst_KSharedItem::closingListingDropsPlaceholders()
{
    Trees t;
    KSharedFolder *music = contactFolder(QStringLiteral("Music"), 5, 3);
    t.bobRoot()->addChild(music);
    auto *named = new KSharedDirectory(QStringLiteral("Live"), 6);
    auto *placeholder = new KSharedDirectory(QStringLiteral("Old"), -1);
    music->addChild(named);
    music->addChild(placeholder);
    // Both flags are on while a listing is awaited, and reading one has to clear them together.
    music->setFlags(KSharedItem::UpdatingContent | KSharedItem::CreatingFolder);
    QSignalSpy updated(music, &KSharedItem::childrenUpdated);
    QSignalSpy gone(placeholder, &KSharedItem::aboutToBeDeleted);
    // A listing of no records, so neither child is named in it. Live has an id and stays; Old
    // still has -1 when the listing closes and is deleted.
    KCnxMsgIn in = messageFrom(i32(0), 0x300);
    music->readListing(&in, 9);
    QCOMPARE(gone.count(), 1);
    QCOMPARE(music->children(), QList<KSharedItem *>{named});
    // One signal for the listing as a whole, whatever it added or dropped.
    QCOMPARE(updated.count(), 1);
    QCOMPARE(music->flags(), 0);
    QCOMPARE(music->revision(), quint32(9));
}

void tst_KSharedItem::aFileHoldsNothing()
{
    // A contact names one of its files where a container belongs: in a listing's path or
    // in an ancestor chain. Nothing lands below the file.
    Trees t;
    const int v = 0x3001C;
    KSharedFolder *music = contactFolder(QStringLiteral("Music"), 5, 3);
    t.bobRoot()->addChild(music);
    KCnxMsgIn first = messageFrom(fileRecord(QStringLiteral("a.mp3"), 9, 10, v, tail()), v);
    KSharedItem *file = music->readChildRecord(&first);
    QVERIFY(file && file->isFile());

    KCnxMsgIn listing = messageFrom(i32(1) + fileRecord(QStringLiteral("b.mp3"), 10, 1, v, tail()), v);
    // The call must leave the file as it is: no child, and its revision still 0 instead of 7.
    file->readListing(&listing, 7);
    KCnxMsgIn chain = messageFrom(fileRecord(QStringLiteral("c.mp3"), 11, 1, v, tail()), v);
    // Null tells the caller that no item was made, so a chain of ancestors has to stop here.
    QCOMPARE(file->readChildRecord(&chain), nullptr);
    auto *stray = new KSharedDirectory(QStringLiteral("d"), 12);
    // addChild refuses without a word. The item then has no parent and still belongs to the
    // caller, who has to delete it.
    file->addChild(stray);
    QCOMPARE(stray->parentItem(), nullptr);
    delete stray;

    QCOMPARE(file->childCount(), 0);
    QCOMPARE(file->revision(), quint32(0));
    // A file counts as one by itself, and the refused children have not changed that.
    QCOMPARE(file->fileCount(), 1);
    QCOMPARE(music->childCount(), 1);
    QCOMPARE(file->folder(), music);
}

void tst_KSharedItem::aFileIsSmall()
{
    // A share holds its files by the hundred thousand: each field more on a file is paid
    // that many times over.
    if (sizeof(void *) != 8)
        QSKIP("measured on 64-bit builds");
    // A pointer takes 8 bytes on such builds, so one more in each of 100,000 files costs 800 kB.
    // The real size is the message, so a failure shows how far over the limit it is.
    QVERIFY2(sizeof(KSharedFile) <= 96, QByteArray::number(qulonglong(sizeof(KSharedFile))).constData());
}

// Icons and overlays are QPixmaps, which need a GUI application object, so the main without one
// would not do here.
QTEST_MAIN(tst_KSharedItem)
#include "tst_kshareditem.moc"
