/*
 * Runs searches over contacts and over my own folders in one process, with scripted peers on
 * loopback playing the contacts. A test gets a KSearch from KNetworkSearch, reads the request at
 * the peer, sends back chains, hits and an end as raw packets, and then looks at the search, its
 * signals or a KSearchItemModel set to its path. Other tests go the opposite way: they build
 * folders under my root and read what a peer is answered. init() and cleanup() renew the network
 * around every data row, while search numbers run on through the whole process. Packets and tasks
 * need turns of the event loop, so checks wait with waitFor, deliver or spin first.
 */
#include "core/kactionid.h"
#include "core/kactionlist.h"
#include "core/kmainservices.h"
#include "core/ktranslator.h"
#include "network/knetwork.h"
#include "network/wire/kcnxmsgin.h"
#include "peerhandover.h"
#include "scriptedpeer.h"
#include "shares/knetworksearch.h"
#include "shares/ksearch.h"
#include "shares/ksearchitemmodel.h"
#include "shares/ksharedcustom.h"
#include "shares/kshareddirectory.h"
#include "shares/ksharedfile.h"
#include "shares/ksharedfolder.h"
#include "shares/ksharedfolderme.h"
#include "shares/kshareditem.h"
#include "shares/ksharetask.h"
#include "shares/ksharetasksearchcrc.h"
#include "shares/ksharetasksearchitems.h"
#include "shares/kusershare.h"
#include "shares/kwildcard.h"
#include "sharefixture.h"
#include "spin.h"
#include "testapp.h"
#include "testmainservices.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"
#include "users/kuserset.h"
#include "usersfixture.h"
#include "wirebytes.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QPointer>
#include <QPixmap>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QtTest>

using namespace WireBytes;
using TestWait::spin;

namespace {

using namespace ShareContacts::BobInFriends;
using ShareContacts::kMe;
using namespace ShareRecords;
using ShareContacts::deliver;

// Dave (in Friends) never connects.
const QString kDave = QStringLiteral("<accepteduser><id>5</id><name>Dave</name><group>4</group></accepteduser>");

const QString kAllScope = QStringLiteral("folders://-1:All");
const QString kGroupScope = QStringLiteral("folders://-1:All/4:Friends");
const QString kBobScope = QStringLiteral("folders://-1:All/4:Friends/2:Bob");
// Carol is in no group, and "?" holds the place where her group would stand. Her own segment is
// thus the third, as Bob's is.
const QString kCarolScope = QStringLiteral("folders://-1:All/?/3:Carol");
// A known contact that is not connected. A search here has nobody to ask, although the path itself
// is a real one.
const QString kDaveScope = QStringLiteral("folders://-1:All/4:Friends/5:Dave");

// A contact's directory with the counts its record carries, and a protected folder, which
// a contact lists without counts.
QByteArray countedDirectoryRecord(const QString &name, qint32 id, qint32 files, qint64 size)
{
    // The fields are read back in this order, so the count has to stand before the size. With 3
    // files and 6144 bytes the results show "6.0 KB (3 files)", whatever lies below the directory
    // in the tree here.
    return i32(id) + i32(2) + utf16(name) + utcDate(2458851, 0) + i32(files) + i64(size) + recordTail();
}
QByteArray protectedFolderRecord(const QString &name, qint32 id)
{
    // Count and size are both 0 here, yet the results are expected to show "Unknown" for such a
    // folder and not an empty one. The zeros therefore must not be taken for real numbers.
    return i32(id) + i32(1) + utf16(name) + i32(0) + i64(0) + utf16(QStringLiteral("SharedFolderIsProtected")) + i32(3)
        + i64(0) + recordTail();
}
QByteArray request(qint32 searchId, const QString &text)
{
    // The search number comes right after the code because the answering side repeats it in each
    // hit and in its end. The same bytes serve both ways: padded, as what a peer should have
    // received, and as they are, as what a peer sends to search my folders.
    return i16(KNetworkSearch::ItemSearchRequest) + i32(searchId) + utf16(text);
}

// Holds both peers in one object, so that a single reset drops them together. That has to happen
// while the hand-over and the network they talk to are still there.
struct TPeers
{
    ScriptedPeer bob;
    ScriptedPeer carol;
};

} // namespace

// Searches across contacts: their scopes, requests, hits and ends over loopback, the
// search paths, and the file-name filter the searches of my folders use.
class tst_KNetworkSearch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    // Has to stay the first test. It expects the number 1 for the first search, Qt Test runs the
    // slots in the order of their declaration, and the numbers are never set back between tests.
    void idsGoOnAcrossSignIns();
    void wildcard_data();
    void wildcard();
    void wildcardTimeIsBounded();
    void scope_data();
    void scope();
    void searchFromAResultsPage();
    void paths_data();
    void paths();
    void codesTaken_data();
    void codesTaken();
    void hitsWithChainsFillTheResults();
    void hitsOutsideTheFolderAreDropped();
    void hardening_data();
    void hardening();
    void disconnectionCountsAsAnEnd();
    void resultsAreBoundedAndFollowTheirItems();
    void destroyingTheManagerEndsItsSearches();
    void itemSearchMatches_data();
    void itemSearchMatches();
    void mySearchTakesTheLatestHundred();
    void equalDatesDropTheLaterFound();
    void mySearchRunsUntilItsTaskReports();
    void contactRepliesPerVersion_data();
    void contactRepliesPerVersion();
    void contactSeesOnlyItsFolders();
    void requestsAreBounded();
    void crcSearch_data();
    void crcSearch();
    void crcSearchAnswersTheFirstCopy();
    void resultsModelStatusFollowsTheContacts();
    void resultsModelRowsFollowTheSearch();
    void resultsModelColumnsAndSortKeys();
    void resultsModelSizesComeFromTheRecords_data();
    void resultsModelSizesComeFromTheRecords();
    void resultsModelFlags_data();
    void resultsModelFlags();
    void resultsModelActions();
    void resultsModelWithoutSearch_data();
    void resultsModelWithoutSearch();
    void resultsModelOutlivesItsSearch();

private:
    // These accessors go through the fixture at each call and keep nothing, so they give the new
    // network once init() has run again. None of them may be called between the reset of mFix and
    // the next init(), and a pointer got from them earlier does not outlive that reset.
    KNetwork *network() const { return mFix->network(); }
    KNetworkSearch *search() const { return network()->search(); }
    // The cast gives null for a user that is not a KUserAccepted. The tests use the result without
    // a check, so they ask only for ids that init() or connectContact() has put in.
    KUserAccepted *contact(int id) const { return qobject_cast<KUserAccepted *>(network()->users()->userById(id)); }
    bool connectContact(ScriptedPeer &peer, const QString &xml, qint32 id, const QString &from);
    bool connectBoth();

    KUserShare *myRoot() const { return network()->users()->me()->share(); }
    // One of my folders on a temporary source; elements: more of its definition.
    KSharedFolderMe *myFolder(const QString &name, const QString &elements);
    // Makes a file entry below parent and leaves it there; no test deletes it by hand. The
    // returned pointer is good as long as the entry stays in the tree.
    KSharedFile *myFile(KSharedItem *parent, const QString &name, const QDateTime &seen, qint64 size = 10);

    // Holds the sources of my folders and the data directory of the services. As the first member
    // it is also the last to be destroyed, which matches the order in cleanup().
    std::unique_ptr<QTemporaryDir> mDisk;

    // The network and its users come from here. The services and the hand-over below are built on
    // that network, so they are made after it and dropped before it.
    std::unique_ptr<UsersFixture> mFix;
    std::unique_ptr<TestMainServices> mServices;
    std::unique_ptr<PeerHandOver> mHandOver;
    // The network gets this object as a plain pointer, while the ownership stays here. cleanup()
    // therefore drops it only after the fixture, when no network is left that could still look at
    // it.
    std::unique_ptr<KUserSet> mAllUsers;
    std::unique_ptr<TPeers> mPeers;
};

void tst_KNetworkSearch::initTestCase()
{
    TestApp::useProgramSettings();
    // QSignalSpy keeps the arguments of a signal as QVariant. The pointer types have to be known
    // to the meta-type system before the first spy, or value<KSharedItem *>() in the checks would
    // have nothing to read.
    qRegisterMetaType<KSharedItem *>();
    qRegisterMetaType<KUserAccepted *>();
}

// Builds the world anew before each test function and each of its data rows. The order counts: the
// network comes first, as the services and the hand-over take it, and the temporary directory has
// to exist before a path inside it is given to the services.
void tst_KNetworkSearch::init()
{
    mFix = std::make_unique<UsersFixture>(kMe, kGroups);
    mServices = std::make_unique<TestMainServices>(network());
    mDisk = std::make_unique<QTemporaryDir>();
    mServices->dataDir = mDisk->filePath(QStringLiteral("data"));
    mHandOver = std::make_unique<PeerHandOver>(network(), QStringLiteral("alice-key"));
    // The user set of all users is the network tree's; the search only needs it known.
    mAllUsers = std::make_unique<KUserSet>(-1);
    network()->addRootObject(mAllUsers.get());
    // Dave's record puts him in group 4, so Friends has a member who is never connected. The scope
    // row "a group" then shows that only Bob is asked, not every member.
    network()->updateObjectFromXml(mFix->element(kDave));
    mPeers = std::make_unique<TPeers>();
}

// Takes down in the order of dependence: the peers, what was built on the network, the network
// itself, the user set it pointed to, and last the disk. Tests call it themselves or reset some
// members early, and that is fine, since resetting an empty unique_ptr does nothing.
void tst_KNetworkSearch::cleanup()
{
    mPeers.reset();
    mHandOver.reset();
    mServices.reset();
    mFix.reset();
    mAllUsers.reset();
    mDisk.reset();
    // Objects given to deleteLater() go only when their deferred delete event is delivered, and
    // processEvents() does not do that. Sending the events here removes them before the next
    // init(), so that nothing of the old network lives on into the next row.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Signs a contact in over a peer and tells whether that worked. A test can then count packets from
// zero, because what came with the greeting has been thrown away.
bool tst_KNetworkSearch::connectContact(ScriptedPeer &peer, const QString &xml, qint32 id, const QString &from)
{
    const bool up = ShareContacts::connect(*mFix, *mHandOver, peer, xml, id, from);
    // The greeting brings packets of its own. Left in the list, they could be found by a later
    // waitFor() or countOf() and pass for an effect of the test.
    peer.clearReceived();
    return up;
}

// Carol is tried only if Bob got through, so false can mean either of them. Carol dials from a
// loopback address of her own.
bool tst_KNetworkSearch::connectBoth()
{
    return connectContact(mPeers->bob, kBob, 2, QString())
        && connectContact(mPeers->carol, kCarol, 3, QStringLiteral("127.0.0.2"));
}

void tst_KNetworkSearch::idsGoOnAcrossSignIns()
{
    // The first search of the program is 1, whatever happens before it.
    QCOMPARE(KSearch::nextId(), 1);
    // Asking nextId() does not use the number up: it has just returned 1, and the first search
    // still becomes 1. The second is then 2, with nothing skipped.
    QCOMPARE(search()->newSearch(QStringLiteral("x"), kAllScope)->id(), 1);
    QCOMPARE(search()->newSearch(QStringLiteral("y"), kAllScope)->id(), 2);
    QCOMPARE(search()->searchById(2)->text(), QStringLiteral("y"));
    // Signing out and in again keeps counting.
    cleanup();
    // The new network gets a new, empty KNetworkSearch, but the counter lives outside it. Hence
    // zero searches and yet 3 as the next number. The old numbers lead to nothing, so a page path
    // kept from the earlier session cannot open some other search by chance.
    init();
    QCOMPARE(search()->searchCount(), 0);
    KSearch *next = search()->newSearch(QStringLiteral("z"), kAllScope);
    QCOMPARE(next->id(), 3);
    QCOMPARE(search()->searchById(3), next);
    QVERIFY(!search()->searchById(1));
}

// Each row is a filter, a name and the expected answer, and wildcard() holds it against two
// matchers. A new row fits here only if KWildcard and QDir::match() are meant to agree on it.
void tst_KNetworkSearch::wildcard_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("matches");

    // What the searches of my folders meet: words framed and joined by stars, no case.
    QTest::newRow("word inside") << "*holiday*"
                                 << "Holiday 2010.jpg" << true;
    QTest::newRow("word is the name") << "*holiday*"
                                      << "HOLIDAY" << true;
    QTest::newRow("word absent") << "*holiday*"
                                 << "holidy.jpg" << false;
    QTest::newRow("words in order") << "*blue*moon*"
                                    << "Blue Moon.mp3" << true;
    QTest::newRow("anything between") << "*blue*moon*"
                                      << "blue - moon.avi" << true;
    QTest::newRow("words out of order") << "*blue*moon*"
                                        << "Moon Blue.mp3" << false;
    QTest::newRow("whole name") << "blue"
                                << "blue moon" << false;
    QTest::newRow("star takes nothing") << "a*b"
                                        << "ab" << true;
    // The star has to be tried again with more characters. Taking nothing, "aa" fits and "b" meets
    // an "a"; the star then takes one and after that two characters, until "aab" fits from the
    // third character to the end.
    QTest::newRow("star resumes") << "*aab"
                                  << "aaaab" << true;
    // Only the last star has to give way. The first star takes "x" and the next "a" is matched;
    // the second star must then stretch over "xaax" before the closing "ab" fits the end of the
    // name.
    QTest::newRow("last star resumes") << "*a*ab"
                                       << "xaxaaxab" << true;
    QTest::newRow("tail missing") << "*a*ab"
                                  << "xaxaaxa" << false;
    QTest::newRow("stars only") << "***"
                                << "" << true;
    // A filter without any characters fits only a name without any. It does not stand for
    // "everything", as "***" does.
    QTest::newRow("empty filter") << ""
                                  << "a" << false;
    QTest::newRow("empty filter, empty name") << ""
                                              << "" << true;
    QTest::newRow("question mark") << "a?c"
                                   << "abc" << true;
    QTest::newRow("question mark takes one") << "a?c"
                                             << "ac" << false;
    // A character outside the basic plane takes two units in a QString, so this name is four units
    // long and the filter three. "?" has to take both units at once, or "c" would be compared with
    // the second half of the pair.
    QTest::newRow("question mark, surrogate pair") << "a?c"
                                                   << QString::fromUtf8("a\xf0\x9f\x8e\xb5"
                                                                        "c")
                                                   << true;
    QTest::newRow("alternatives") << "*.mp3;*.avi"
                                  << "film.AVI" << true;
    QTest::newRow("alternatives none") << "*.mp3;*.avi"
                                       << "film.mkv" << false;
    QTest::newRow("alternatives trimmed") << " a ; b "
                                          << "b" << true;
    // The semicolon leaves an empty alternative behind it. That one follows the rule of the empty
    // filter and fits the empty name, though "x" does not.
    QTest::newRow("empty alternative") << "x;"
                                       << "" << true;
    // Spaces part alternatives only as long as the filter has no semicolon. "a b" is thus "a" or
    // "b", while "a b;c" in the next row is "a b" or "c".
    QTest::newRow("spaces separate without semicolon") << "a b"
                                                       << "b" << true;
    QTest::newRow("spaces stay with a semicolon") << "a b;c"
                                                  << "a b" << true;
    QTest::newRow("set") << "file[0-9].txt"
                         << "FILE7.txt" << true;
    QTest::newRow("set, not in it") << "file[0-9].txt"
                                    << "fileA.txt" << false;
    // Case is ignored for the ends of a range too: "b" has to fall into A to C, not only "B".
    QTest::newRow("set, upper range") << "[A-C]"
                                      << "b" << true;
    QTest::newRow("set, listed") << "[xyz]"
                                 << "Y" << true;
    QTest::newRow("set negated") << "[!a]"
                                 << "b" << true;
    QTest::newRow("set negated, in it") << "[!a]"
                                        << "A" << false;
    QTest::newRow("set negated with caret") << "[^a]"
                                            << "a" << false;
    // A closing bracket that comes first is a member of the set and does not end it. The set here
    // holds "]" and "a", and the second "]" closes it. With "[!]]" in the next row the same holds
    // after the negation.
    QTest::newRow("bracket first in set") << "[]a]"
                                          << "]" << true;
    QTest::newRow("bracket first in negated set") << "[!]]"
                                                  << "]" << false;
    QTest::newRow("dash last in set") << "[a-]"
                                      << "-" << true;
    // A set that is never closed makes its alternative match nothing, not even the same text taken
    // literally. Other alternatives are untouched by it, as the row after this one shows with
    // "x*".
    QTest::newRow("set not closed") << "[abc"
                                    << "[abc" << false;
    QTest::newRow("set not closed, other alternative") << "[abc;x*"
                                                       << "xy" << true;
    // The filter is cut at semicolons before sets are read. What remains is "[a", a set not
    // closed, and "b]", which is plain text, so "a" fits neither.
    QTest::newRow("set split by semicolon") << "[a;b]"
                                            << "a" << false;
    // Follows from the rule for a bracket that comes first: "]" is taken as a member, then the set
    // has no end left, and an open set matches nothing.
    QTest::newRow("empty set") << "[]"
                               << "]" << false;
    QTest::newRow("range backwards") << "[z-a]"
                                     << "b" << false;
    QTest::newRow("closing bracket alone") << "a]"
                                           << "a]" << true;
    QTest::newRow("backslash plain") << "a\\b"
                                     << "a\\b" << true;
    // The backslash escapes nothing here. If it did, the bracket after it would be a member, the
    // set would stay open and the row would fail.
    QTest::newRow("backslash in a set") << "[\\]"
                                        << "\\" << true;
    QTest::newRow("regex characters plain") << "(a)+$.^"
                                            << "(A)+$.^" << true;
    QTest::newRow("dot is a dot") << "a.c"
                                  << "abc" << false;
    QTest::newRow("accents without case")
        << QString::fromUtf8("*\xc3\xa9t\xc3\xa9*") << QString::fromUtf8("\xc3\x89T\xc3\x89") << true;
    QTest::newRow("star stops at slash") << "a*"
                                         << "a/b" << false;
    QTest::newRow("question mark not a slash") << "?"
                                               << "/" << false;
}

void tst_KNetworkSearch::wildcard()
{
    QFETCH(QString, filter);
    QFETCH(QString, name);
    QFETCH(bool, matches);
    QCOMPARE(KWildcard(filter).matches(name), matches);
    // The desktop's own reading of a filter agrees.
    QCOMPARE(QDir::match(filter, name), matches);
}

void tst_KNetworkSearch::wildcardTimeIsBounded()
{
    // Filters a backtracking matcher needs exponential time for: many stars that almost
    // fit a long name. Each must be settled in well under a second all together.
    const QString name = QString(250, u'a');
    // In the first three, 120 stars can share out the 250 characters in a vast number of ways, and
    // the "b" each filter needs is nowhere in the name, so every way fails. The fourth does the
    // same in five alternatives; its last semicolon adds an empty one, which fits only an empty
    // name.
    QStringList filters = {QStringLiteral("*a").repeated(120) + QStringLiteral("*b"),
                           QStringLiteral("a*").repeated(120) + QStringLiteral("b"),
                           QStringLiteral("*?").repeated(120) + QStringLiteral("[b]*"),
                           QString(QStringLiteral("*a").repeated(50) + QStringLiteral("*b;")).repeated(5)};
    QElapsedTimer timer;
    timer.start();
    for (const QString &filter : filters) {
        const KWildcard wildcard(filter);
        // The filter is built once and used 20 times, as a search does over many names. With four
        // filters that makes 80 matches inside the measured time.
        for (int i = 0; i < 20; ++i)
            QVERIFY(!wildcard.matches(name));
    }
    // Five seconds leave room for a slow or busy machine. A matcher that tries every split would
    // not come near an end in that time, so the wide limit still tells the two apart.
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
}

// Gives for each scope the ids of the contacts to be asked, in the order users() lists them, and
// the path prefix that hits must lie under. The prefix is empty as long as the scope ends at a
// contact or above.
void tst_KNetworkSearch::scope_data()
{
    QTest::addColumn<QString>("scope");
    QTest::addColumn<QList<int>>("asked");
    QTest::addColumn<QString>("prefix");

    QTest::newRow("all users") << kAllScope << QList<int>{2, 3} << QString();
    QTest::newRow("a group") << kGroupScope << QList<int>{2} << QString();
    QTest::newRow("one contact") << kCarolScope << QList<int>{3} << QString();
    // What follows the contact's segment is a folder of that contact. The prefix is in the form of
    // hit paths, with the contact's name and backslashes: "2:Bob/F1/Sub" becomes "\\Bob\F1\Sub".
    QTest::newRow("a contact's folder") << kBobScope + QStringLiteral("/F1/Sub") << QList<int>{2}
                                        << QStringLiteral("\\\\Bob\\F1\\Sub");
    // From here on nobody can be asked, each time for another reason: a contact who is away, a
    // scope without connected users, a group that does not exist, and no place at all. All four
    // must end by themselves, or their pages would wait forever.
    QTest::newRow("unconnected contact") << kDaveScope << QList<int>{} << QString();
    QTest::newRow("unconnected users") << QStringLiteral("folders://-2:Offline") << QList<int>{} << QString();
    QTest::newRow("unknown group") << QStringLiteral("folders://-1:All/77:Gone") << QList<int>{} << QString();
    QTest::newRow("no object") << QStringLiteral("folders://") << QList<int>{} << QString();
}

void tst_KNetworkSearch::scope()
{
    QFETCH(QString, scope);
    QFETCH(QList<int>, asked);
    QFETCH(QString, prefix);
    QVERIFY(connectBoth());

    KSearch *s = search()->newSearch(QStringLiteral("blue moon"), scope);
    QSignalSpy finished(s, &KSearch::searchFinished);
    QCOMPARE(s->pathPrefix(), prefix);
    QList<int> users;
    for (KUserAccepted *user : s->users())
        users.append(user->id());
    QCOMPARE(users, asked);
    // The words go out framed and joined by stars: "blue moon" is sent as "*blue*moon*". The
    // comparison covers the padding too, so the packet has to agree to the last byte.
    const QByteArray expected = padded(request(s->id(), QStringLiteral("*blue*moon*")));
    for (int id : asked) {
        ScriptedPeer &peer = id == 2 ? mPeers->bob : mPeers->carol;
        // The comparison is made in hex so that a failure shows readable bytes.
        QCOMPARE(peer.waitFor(KNetworkSearch::ItemSearchRequest).toHex(' '), expected.toHex(' '));
    }
    if (asked.isEmpty()) {
        // Nobody asked: the search ends on the next turn of the event loop, not before.
        QVERIFY(!s->isFinished());
        // Delivers only the queued calls addressed to this search, so no traffic or timer can be
        // what ends it. The end has to be queued and not sent from newSearch(), since a caller can
        // connect to searchFinished only after it has the pointer.
        QCoreApplication::sendPostedEvents(s, QEvent::MetaCall);
        QVERIFY(s->isFinished());
        QCOMPARE(finished.count(), 1);
    } else {
        // The counterpart: when somebody was asked, no end may be waiting in the queue. The search
        // stays open until the contacts have answered.
        QCoreApplication::sendPostedEvents(s, QEvent::MetaCall);
        QVERIFY(!s->isFinished());
    }
    // Whoever was not asked hears nothing (the last contact asked has its request by now).
    QCoreApplication::processEvents();
    // The bool becomes the count: exactly one request for a contact in the list, none for the
    // other. A request sent twice would fail here as well.
    QCOMPARE(mPeers->bob.countOf(KNetworkSearch::ItemSearchRequest), int(asked.contains(2)));
    QCOMPARE(mPeers->carol.countOf(KNetworkSearch::ItemSearchRequest), int(asked.contains(3)));
}

void tst_KNetworkSearch::searchFromAResultsPage()
{
    QVERIFY(connectBoth());
    KSearch *first = search()->newSearch(QStringLiteral("a"), kCarolScope);
    KSearch *second = search()->newSearch(QStringLiteral("b"), first->path());
    QCOMPARE(second->scopePath(), kCarolScope);
    QCOMPARE(second->users(), QList<KUserAccepted *>{contact(3)});
    QCOMPARE(mPeers->carol.waitFor(KNetworkSearch::ItemSearchRequest).size() > 0, true);
    // Both searches ask Carol, so two requests must arrive. The waitFor() before is satisfied by
    // the first of them, which is why the second is waited for by count.
    QVERIFY(spin([&] { return mPeers->carol.countOf(KNetworkSearch::ItemSearchRequest) == 2; }));
    QCOMPARE(mPeers->bob.countOf(KNetworkSearch::ItemSearchRequest), 0);
}

// The %1 in each expected path is filled with the number of the search, which the rows cannot
// know. At least three segments stand before that number: places the scope does not have are
// filled with "?", and a deeper scope keeps all of its own.
void tst_KNetworkSearch::paths_data()
{
    QTest::addColumn<QString>("scope");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("path");

    QTest::newRow("all users") << kAllScope << "blue moon"
                               << "search://-1:All/?/?/%1:Search results for \"blue moon\"";
    QTest::newRow("a contact's folder") << kBobScope + "/F1/Sub"
                                        << "x"
                                        << "search://-1:All/4:Friends/2:Bob/F1/Sub/%1:Search results for \"x\"";
    QTest::newRow("nothing") << "folders://"
                             << "x"
                             << "search://?/?/?/%1:Search results for \"x\"";
    // The slash at the end does not count as an empty segment. The group gives two segments and a
    // single "?" fills up the third.
    QTest::newRow("trailing slash") << kGroupScope + "/"
                                    << "x"
                                    << "search://-1:All/4:Friends/?/%1:Search results for \"x\"";
    // The number is looked for in the last segment, so a slash in the text must not open a new
    // one. The path carries another character in its place, while text() still returns what was
    // typed.
    QTest::newRow("slash in the text") << kAllScope << "AC/DC"
                                       << QString::fromUtf8("search://-1:All/?/?/%1:Search results for \"AC\xe2\x88\x95"
                                                            "DC\"");
    // A colon may stay as it is, because the number ends at the first colon of the segment and the
    // text begins only after that.
    QTest::newRow("colon in the text") << kAllScope << "a:b"
                                       << "search://-1:All/?/?/%1:Search results for \"a:b\"";
}

void tst_KNetworkSearch::paths()
{
    QFETCH(QString, scope);
    QFETCH(QString, text);
    QFETCH(QString, path);
    KSearch *s = search()->newSearch(text, scope);
    // The path has to lead back to the search it came from, since a page knows its search by
    // nothing else. Text and scope are checked to be unchanged by being put into it.
    QCOMPARE(s->path(), path.arg(s->id()));
    QCOMPARE(search()->searchFromPath(s->path()), s);
    QCOMPARE(s->text(), text);
    QCOMPARE(s->scopePath(), scope);

    // Only the number that begins the last segment counts, and only under "search://".
    const QString id = QString::number(s->id());
    QCOMPARE(search()->searchFromPath(QStringLiteral("search://a/b/c/") + id + QStringLiteral(":whatever")), s);
    // The colon and the title are not required: a last segment that is the bare number will do.
    QCOMPARE(search()->searchFromPath(QStringLiteral("search://") + id), s);
    QVERIFY(!search()->searchFromPath(QStringLiteral("SEARCH://a/b/c/") + id + QStringLiteral(":t")));
    QVERIFY(!search()->searchFromPath(QStringLiteral("folders://a/b/c/") + id + QStringLiteral(":t")));
    // The slash in the title makes "more" the last segment, and that does not begin with a number.
    QVERIFY(!search()->searchFromPath(QStringLiteral("search://a/b/c/") + id + QStringLiteral(":t/more")));
    QVERIFY(!search()->searchFromPath(QStringLiteral("search://a/b/c/x") + id + QStringLiteral(":t")));
    // The number is read as a whole: with search 12 this asks for 120, which must not be cut down
    // to 12. No such search can exist, as each row starts with an empty manager.
    QVERIFY(!search()->searchFromPath(QStringLiteral("search://a/b/c/") + id + QStringLiteral("0:t")));
    QVERIFY(!search()->searchFromPath(QStringLiteral("search://a/b/c/0:t")));
    QVERIFY(!search()->searchFromPath(QStringLiteral("search://a/b/c/")));
}

// The search takes the codes 0x500 to 0x5FF, and the rows stand on both sides of each border. A
// code in the range counts as taken even if no search has use for the message.
void tst_KNetworkSearch::codesTaken_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("taken");
    QTest::newRow("0x4FF") << 0x4FF << false;
    QTest::newRow("0x500") << 0x500 << true;
    QTest::newRow("0x502 of no search") << 0x502 << true;
    QTest::newRow("0x503 of no search") << 0x503 << true;
    QTest::newRow("0x504") << 0x504 << true;
    QTest::newRow("0x5FF") << 0x5FF << true;
    QTest::newRow("0x600") << 0x600 << false;
}

void tst_KNetworkSearch::codesTaken()
{
    QFETCH(int, code);
    QFETCH(bool, taken);
    // The body is shaped like a hit for search 999, which does not exist. Dispatching it must do
    // no harm, and the return value speaks only of the code, not of whether a hit was added.
    KCnxMsgIn message(i32(999) + i32(1) + utf16(QStringLiteral("\\\\Bob\\x")));
    QCOMPARE(search()->dispatchMessage(qint16(code), &message), taken);
}

void tst_KNetworkSearch::hitsWithChainsFillTheResults()
{
    QVERIFY(connectBoth());
    KSearch *s = search()->newSearch(QStringLiteral("blue moon"), kAllScope);
    QVERIFY(!mPeers->bob.waitFor(KNetworkSearch::ItemSearchRequest).isEmpty());
    QSignalSpy aboutToBeAdded(s, &KSearch::itemAboutToBeAdded);
    QSignalSpy added(s, &KSearch::itemAdded);
    QSignalSpy userRemoved(s, &KSearch::userRemoved);
    QSignalSpy finished(s, &KSearch::searchFinished);

    // Each hit comes after the chain that puts it into Bob's tree here.
    const QString path = QStringLiteral("\\\\Bob\\Music\\Blue Moon.mp3");
    // A hit names its item only by path, so the item has to be in Bob's tree before the hit is
    // handled. The order of sending is thus part of the protocol: a hit for an item that is not
    // there is dropped, as hardening() shows.
    mPeers->bob.send(
        chain({folderRecord(QStringLiteral("Music"), 1), fileRecord(QStringLiteral("Blue Moon.mp3"), 10)}));
    QVERIFY(deliver(mPeers->bob, hit(s->id(), 10, path)));
    QCOMPARE(added.count(), 1);
    // Looks the item up through the tree, apart from the search. The result must be this very
    // object and not a copy made for the results.
    KSharedItem *item = KSharedItem::findByPath(path);
    QVERIFY(item);
    QCOMPARE(s->items(), QList<KSharedItem *>{item});
    QCOMPARE(aboutToBeAdded.at(0).at(0).value<KSharedItem *>(), item);
    // A hit sent twice is shown once.
    QVERIFY(deliver(mPeers->bob, hit(s->id(), 10, path)));
    QVERIFY(deliver(mPeers->bob, searchEnd(s->id())));
    // Bob's end takes him off the list of awaited contacts, and his results stay. The search is
    // still open because Carol has not answered yet.
    QCOMPARE(userRemoved.count(), 1);
    QCOMPARE(s->items().size(), 1);
    QCOMPARE(userRemoved.at(0).at(0).value<KUserAccepted *>(), contact(2));
    QVERIFY(!s->isFinished());
    QCOMPARE(s->users(), QList<KUserAccepted *>{contact(3)});

    // Carol's end ends the search.
    QVERIFY(deliver(mPeers->carol, searchEnd(s->id())));
    QCOMPARE(finished.count(), 1);
    QVERIFY(s->isFinished());
    QVERIFY(s->users().isEmpty());
}

// The scope is "\\Bob\F1". Of the five hits, "F2" is another folder, "F10" merely begins with the
// same letters, and "f1" differs in case; these are dropped. "F1\x" and "F1" itself are taken.
void tst_KNetworkSearch::hitsOutsideTheFolderAreDropped()
{
    QVERIFY(connectBoth());
    KSearch *s = search()->newSearch(QStringLiteral("x"), kBobScope + QStringLiteral("/F1"));
    QVERIFY(!mPeers->bob.waitFor(KNetworkSearch::ItemSearchRequest).isEmpty());
    QSignalSpy added(s, &KSearch::itemAdded);
    const QStringList paths = {QStringLiteral("\\\\Bob\\F2\\x"), QStringLiteral("\\\\Bob\\F10\\x"),
                               QStringLiteral("\\\\Bob\\f1\\x"), QStringLiteral("\\\\Bob\\F1\\x"),
                               QStringLiteral("\\\\Bob\\F1")};
    // All five items are created first. A hit that is dropped is then dropped for its place, not
    // because its item is missing.
    for (const QString &p : paths)
        QVERIFY(KUserShare::ensurePath(p));
    // The hits carry -1 as item id and two of them are still taken, so the path is what finds the
    // item. They are sent without waiting; the end that follows them is the point to wait for.
    for (const QString &p : paths)
        mPeers->bob.send(hit(s->id(), -1, p));
    QVERIFY(deliver(mPeers->bob, searchEnd(s->id())));
    QVERIFY(s->isFinished());
    // The folder itself and what lies below it; not a sibling whose name begins the same.
    QCOMPARE(added.count(), 2);
    // The results keep the order in which the hits came.
    QCOMPARE(s->items().at(0)->filePath(), QStringLiteral("\\\\Bob\\F1\\x"));
    QCOMPARE(s->items().at(1)->filePath(), QStringLiteral("\\\\Bob\\F1"));
}

// Each row but the first changes one thing about a hit that would otherwise be taken: who sends
// it, when, for which item or under which number. It is then expected to vanish without a trace.
void tst_KNetworkSearch::hardening_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("afterItsEnd");
    QTest::addColumn<bool>("otherId");
    QTest::addColumn<bool>("taken");

    QTest::newRow("asked contact, own item") << "bob"
                                             << "\\\\Bob\\F\\x" << false << false << true;
    QTest::newRow("contact not asked") << "carol"
                                       << "\\\\Carol\\F\\x" << false << false << false;
    QTest::newRow("after the contact's end") << "bob"
                                             << "\\\\Bob\\F\\x" << true << false << false;
    // The item exists, so it is its owner that counts: a contact can report only what lies in his
    // own tree. The next row says the same for my own root.
    QTest::newRow("another user's item") << "bob"
                                         << "\\\\Carol\\F\\x" << false << false << false;
    QTest::newRow("my item") << "bob"
                             << "\\\\Alice" << false << false << false;
    QTest::newRow("no such item") << "bob"
                                  << "\\\\Bob\\F\\nothing" << false << false << false;
    QTest::newRow("unknown search id") << "bob"
                                       << "\\\\Bob\\F\\x" << false << true << false;
}

void tst_KNetworkSearch::hardening()
{
    QFETCH(QString, sender);
    QFETCH(QString, path);
    QFETCH(bool, afterItsEnd);
    QFETCH(bool, otherId);
    QFETCH(bool, taken);
    QVERIFY(connectBoth());
    QVERIFY(KUserShare::ensurePath(QStringLiteral("\\\\Bob\\F\\x")));
    QVERIFY(KUserShare::ensurePath(QStringLiteral("\\\\Carol\\F\\x")));
    // Bob is asked with Dave's group; Carol is not asked. Another search asks Carol alone.
    KSearch *s = search()->newSearch(QStringLiteral("x"), kGroupScope);
    // Carol is really waiting to answer a search in this row set, only not this one. Her hit under
    // the number of the first search must reach neither of the two, which is why both are spied
    // on.
    KSearch *other = search()->newSearch(QStringLiteral("x"), kCarolScope);
    QVERIFY(!mPeers->bob.waitFor(KNetworkSearch::ItemSearchRequest).isEmpty());
    QSignalSpy added(s, &KSearch::itemAdded);
    QSignalSpy otherAdded(other, &KSearch::itemAdded);
    QSignalSpy finished(s, &KSearch::searchFinished);
    ScriptedPeer &peer = sender == QLatin1String("bob") ? mPeers->bob : mPeers->carol;
    if (afterItsEnd)
        QVERIFY(deliver(peer, searchEnd(s->id())));
    // Adding 1000 to the higher of the two numbers gives one that no search has. The message is
    // then left without a receiver.
    QVERIFY(deliver(peer, hit(otherId ? other->id() + 1000 : s->id(), 7, path)));
    // Exactly one signal if the hit is to be taken, none otherwise.
    QCOMPARE(added.count(), int(taken));
    QCOMPARE(otherAdded.count(), 0);
}

void tst_KNetworkSearch::disconnectionCountsAsAnEnd()
{
    QVERIFY(connectBoth());
    KSearch *s = search()->newSearch(QStringLiteral("x"), kAllScope);
    QVERIFY(!mPeers->carol.waitFor(KNetworkSearch::ItemSearchRequest).isEmpty());
    QSignalSpy userRemoved(s, &KSearch::userRemoved);
    QSignalSpy finished(s, &KSearch::searchFinished);
    // A contact who goes away cannot send his end any more. The search therefore has to take the
    // loss of the connection for one, or it would wait for him forever.
    mPeers->bob.abort();
    QVERIFY(spin([&] { return userRemoved.count() == 1; }));
    QCOMPARE(userRemoved.at(0).at(0).value<KUserAccepted *>(), contact(2));
    QVERIFY(!s->isFinished());
    mPeers->carol.abort();
    QVERIFY(spin([&] { return finished.count() == 1; }));
    QCOMPARE(userRemoved.count(), 2);
    // An end that comes later from a contact no longer awaited changes nothing.
    ScriptedPeer again;
    // The same contact signs in again over a new connection and sends the end for the old number.
    // The search has already counted him out, so a second userRemoved or searchFinished would be
    // wrong.
    QVERIFY(connectContact(again, kBob, 2, QString()));
    QVERIFY(deliver(again, searchEnd(s->id())));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(userRemoved.count(), 2);
}

void tst_KNetworkSearch::resultsAreBoundedAndFollowTheirItems()
{
    QVERIFY(connectBoth());
    KSearch *s = search()->newSearch(QStringLiteral("x"), kBobScope);
    QVERIFY(!mPeers->bob.waitFor(KNetworkSearch::ItemSearchRequest).isEmpty());
    // One hit more than the search keeps. The items are named f0 to f500, so the one left over is
    // f500.
    const int count = KSearch::MaxResults + 1;
    for (int i = 0; i < count; ++i)
        QVERIFY(KUserShare::ensurePath(QStringLiteral("\\\\Bob\\F\\f%1").arg(i)));
    QSignalSpy added(s, &KSearch::itemAdded);
    for (int i = 0; i < count; ++i)
        mPeers->bob.send(hit(s->id(), i, QStringLiteral("\\\\Bob\\F\\f%1").arg(i)));
    // The hits before were only sent. The counts below rely on deliver() returning after all of
    // them have been handled.
    QVERIFY(deliver(mPeers->bob, QByteArray()));
    // The 501st is dropped.
    QCOMPARE(added.count(), KSearch::MaxResults);
    QCOMPARE(s->items().size(), KSearch::MaxResults);

    // A change of an item is passed on; a deleted item leaves the results, and makes room.
    KSharedItem *first = s->items().first();
    QSignalSpy modified(s, &KSearch::itemModified);
    QSignalSpy aboutToBeRemoved(s, &KSearch::itemAboutToBeRemoved);
    QSignalSpy removed(s, &KSearch::itemRemoved);
    // Emitting the item's own signal from outside is enough to see that the search listens to each
    // of its results.
    emit first->modified();
    QCOMPARE(modified.count(), 1);
    QCOMPARE(modified.at(0).at(0).value<KSharedItem *>(), first);
    // The item goes through its parent, as it would when the tree changes. The search must let go
    // of it by itself; after this line the pointer is dead, and only the counts are looked at.
    first->parentItem()->deleteChild(first);
    QCOMPARE(aboutToBeRemoved.count(), 1);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(s->items().size(), KSearch::MaxResults - 1);
    // This is f500, which was refused before. That it is taken now shows that the limit counts the
    // results held at the moment, not the hits received so far.
    QVERIFY(deliver(mPeers->bob, hit(s->id(), 0, QStringLiteral("\\\\Bob\\F\\f%1").arg(count - 1))));
    QCOMPARE(s->items().size(), KSearch::MaxResults);
    QCOMPARE(s->items().last()->name(), QStringLiteral("f%1").arg(count - 1));

    // Bob's disconnection empties his tree: every result goes, and the search ends.
    QSignalSpy finished(s, &KSearch::searchFinished);
    mPeers->bob.abort();
    // The end of the search and the emptying of its results are waited for one after the other, as
    // the test does not depend on which comes first.
    QVERIFY(spin([&] { return finished.count() == 1; }));
    QVERIFY(spin([&] { return s->items().isEmpty(); }));
}

// Records the signals a search sends while its manager is destroyed. The order is the point:
// contacts first, then the end, then the results, so that a listener which hears of the end still
// finds the items.
void tst_KNetworkSearch::destroyingTheManagerEndsItsSearches()
{
    QVERIFY(connectBoth());
    QVERIFY(KUserShare::ensurePath(QStringLiteral("\\\\Bob\\F\\x")));
    // A manager apart from the network's, so that its end alone is seen.
    auto manager = std::make_unique<KNetworkSearch>(network());
    KSearch *s = manager->newSearch(QStringLiteral("x"), kAllScope);
    // Puts a result in by path, without a hit from a contact. Later tests fill the results model
    // in the same way.
    s->addItem(QStringLiteral("\\\\Bob\\F\\x"));
    QCOMPARE(s->items().size(), 1);
    QStringList events;
    // The handlers read the names when the signal comes. That works only if the contact and the
    // item are still alive then, which is part of what is tested.
    connect(s, &KSearch::userRemoved, this, [&](KUserAccepted *u) { events << QStringLiteral("user ") + u->name(); });
    connect(s, &KSearch::searchFinished, this, [&] { events << QStringLiteral("finished"); });
    connect(s, &KSearch::itemRemoved, this, [&](KSharedItem *i) { events << QStringLiteral("item ") + i->name(); });
    // The search lets go of its contacts and results, in order, while they still exist.
    manager.reset();
    QCOMPARE(events,
             (QStringList{QStringLiteral("user Bob"), QStringLiteral("user Carol"), QStringLiteral("finished"),
                          QStringLiteral("item x")}));
    // Neither a contact's disconnection nor an item's deletion reaches it any more.
    mPeers->bob.abort();
    QVERIFY(spin([&] { return !contact(2)->isConnected(); }));
}

// Makes a shared folder from its XML definition and puts it under my root once it has read its
// source. The name is at once the directory on disk, the name in paths such as "\\Alice\A", and
// part of the XML without escaping, so it has to be valid as all three. The elements carry the
// rights, such as groups and access.
KSharedFolderMe *tst_KNetworkSearch::myFolder(const QString &name, const QString &elements)
{
    if (!mDisk)
        mDisk = std::make_unique<QTemporaryDir>();
    // The source has to exist before the folder is made, since its first scan begins at once.
    QDir(mDisk->path()).mkpath(name);
    QDomDocument doc;
    doc.setContent(QStringLiteral("<sharedfolder><name>%1</name><source>%2</source>%3</sharedfolder>")
                       .arg(name, mDisk->filePath(name), elements));
    auto *folder = new KSharedFolderMe(doc.documentElement());
    // Its first scan adds what it finds from the pool until it ends; the test's own items
    // and changes come after it, as my root takes a folder only then.
    QSignalSpy read(folder, &KSharedFolderMe::readFinished);
    read.wait(TestWait::ceiling());
    myRoot()->addChild(folder);
    return folder;
}

KSharedFile *tst_KNetworkSearch::myFile(KSharedItem *parent, const QString &name, const QDateTime &seen, qint64 size)
{
    // One date serves for both dates of the entry. The size is only what the entry claims: nothing
    // is written to disk, and the CRC tests put the content there themselves.
    auto *file = new KSharedFile(name, size, seen, seen);
    parent->addChild(file);
    return file;
}

// An item matches if its name fits the text framed by stars, or if one of its tags equals one of
// the words. Case counts in neither. The two ways are independent, so a tag can save a name in
// which the words stand in the wrong order.
void tst_KNetworkSearch::itemSearchMatches_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("tags");
    QTest::addColumn<bool>("matches");

    QTest::newRow("holiday, in the name") << "holiday"
                                          << "Holiday 2010.jpg"
                                          << "" << true;
    QTest::newRow("holiday, the whole name") << "holiday"
                                             << "HOLIDAY"
                                             << "" << true;
    // The tags are parted by the space: "Summer" and "Holiday". The second one equals the word.
    QTest::newRow("holiday, a tag") << "holiday"
                                    << "IMG_0001.jpg"
                                    << "Summer Holiday" << true;
    QTest::newRow("holiday, neither") << "holiday"
                                      << "IMG_0001.jpg"
                                      << "summer" << false;
    // A tag has to be the word as a whole, whereas in a name the stars let it stand anywhere.
    // "holidays" therefore does not do for "holiday".
    QTest::newRow("holiday, a tag holding the word") << "holiday"
                                                     << "IMG_0001.jpg"
                                                     << "holidays" << false;
    QTest::newRow("blue moon") << "blue moon"
                               << "Blue Moon.mp3"
                               << "" << true;
    QTest::newRow("blue moon, anything between") << "blue moon"
                                                 << "blue - moon.avi"
                                                 << "" << true;
    QTest::newRow("blue moon, other order") << "blue moon"
                                            << "Moon Blue.mp3"
                                            << "" << false;
    // One word is enough for the tags. "moon" has no tag here and the name has the wrong order,
    // yet "blue" alone makes the match.
    QTest::newRow("blue moon, other order, tag blue") << "blue moon"
                                                      << "Moon Blue.mp3"
                                                      << "blue" << true;
    QTest::newRow("blue moon, other order, tag moon") << "blue moon"
                                                      << "Moon Blue.mp3"
                                                      << "jazz Moon" << true;
    // Spaces around the words and double spaces between them give no empty words. An empty word
    // matters little in the filter, but the words are compared with tags as well.
    QTest::newRow("Blue Moon spaced") << " Blue  Moon "
                                      << "blue - moon.avi"
                                      << "" << true;
    QTest::newRow("Blue Moon spaced, tag") << " Blue  Moon "
                                           << "Moon Blue.mp3"
                                           << "MOON" << true;
    // The text of a contact arrives with its stars already in it. Framing it once more has to
    // leave its meaning as it was.
    QTest::newRow("a contact's text") << "*blue*moon*"
                                      << "Blue Moon.mp3"
                                      << "" << true;
    // ";" splits the framed text into filters: "*mp3" and "avi*".
    QTest::newRow("alternatives, first") << "mp3;avi"
                                         << "song.MP3"
                                         << "" << true;
    QTest::newRow("alternatives, second") << "mp3;avi"
                                          << "Avi film.mkv"
                                          << "" << true;
    // The framing stars end up on the outer sides only. "*mp3" asks for a name that ends so and
    // "avi*" for one that begins so; "film.avi" does neither.
    QTest::newRow("alternatives, neither end") << "mp3;avi"
                                               << "film.avi"
                                               << "" << false;
    QTest::newRow("question mark") << "b?ue"
                                   << "Blue.mp3"
                                   << "" << true;
    QTest::newRow("set") << "song[0-9]"
                         << "Song7.ogg"
                         << "" << true;
    QTest::newRow("set, not in it") << "song[0-9]"
                                    << "SongX.ogg"
                                    << "" << false;
}

void tst_KNetworkSearch::itemSearchMatches()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(QString, tags);
    QFETCH(bool, matches);
    KSharedFolderMe *folder = myFolder(QStringLiteral("Music"), QStringLiteral("<forallgroups>1</forallgroups>"));
    KSharedFile *file = myFile(folder, name, QDateTime::currentDateTimeUtc());
    if (!tags.isEmpty())
        file->setCustomXml(QStringLiteral("<tags>%1</tags>").arg(tags.toHtmlEscaped()));
    // Makes sure that the tags arrived through the XML. Otherwise a row that expects no match
    // could pass just because the file had no tags.
    QCOMPARE(file->customTags().toLower(), tags.toLower());
    // The task is never added to my root, so it does not run. Only its decision about a single
    // item is asked for.
    KShareTaskSearchItems task(network()->me(), 1, text);
    QCOMPARE(task.matches(file), matches);
}

// A search of my own folders keeps the 100 matches seen last and lists them from the oldest to the
// newest. The matches lie in two folders and a directory, so the choice has to be made over all of
// them together.
void tst_KNetworkSearch::mySearchTakesTheLatestHundred()
{
    // 150 matching files over two folders and a directory, seen on 150 different days, and
    // as many that do not match.
    const QDateTime first(QDate(2020, 1, 1), QTime(12, 0), Qt::UTC);
    KSharedFolderMe *a = myFolder(QStringLiteral("A"), QString());
    KSharedFolderMe *b = myFolder(QStringLiteral("B"), QString());
    auto *deep = new KSharedDirectory(mDisk->filePath(QStringLiteral("B/Deep")), QStringLiteral("Deep"), first, first);
    b->addChild(deep);
    for (int day = 0; day < 150; ++day) {
        // Scattered so that the scan order is not the order of the dates.
        KSharedItem *parent = day % 3 == 0 ? static_cast<KSharedItem *>(a)
            : day % 3 == 1                 ? static_cast<KSharedItem *>(b)
                                           : static_cast<KSharedItem *>(deep);
        // Number and date go together: "song 149" was seen 149 days after the first day. Day 0 of
        // the loop makes that newest one, in folder A. The order of the dates can thus be read
        // from the names.
        myFile(parent, QStringLiteral("song %1.mp3").arg(149 - day, 3, 10, QLatin1Char('0')), first.addDays(149 - day));
        myFile(parent, QStringLiteral("other %1.txt").arg(day), first.addDays(day));
    }
    // The first two segments name no place; the one of my own user makes it a search of my
    // folders. No contact is asked, so users() is empty, and the end comes from the task that
    // looks through the tree.
    KSearch *s = search()->newSearch(QStringLiteral("song"), QStringLiteral("folders://?:?/?:?/1:Alice"));
    QVERIFY(s->users().isEmpty());
    QSignalSpy finished(s, &KSearch::searchFinished);
    QVERIFY(spin([&] { return finished.count() == 1; }));
    QCOMPARE(s->items().size(), 100);
    // Of the numbers 0 to 149 the lower fifty fall out. The first result is then "song 050" and
    // the last "song 149".
    for (int i = 0; i < 100; ++i)
        QCOMPARE(s->items().at(i)->name(), QStringLiteral("song %1.mp3").arg(50 + i, 3, 10, QLatin1Char('0')));

    // Nothing matches: the search ends all the same, without results.
    KSearch *none = search()->newSearch(QStringLiteral("nothing"), QStringLiteral("folders://?:?/?:?/1:Alice"));
    QSignalSpy noneFinished(none, &KSearch::searchFinished);
    QVERIFY(spin([&] { return noneFinished.count() == 1; }));
    QVERIFY(none->items().isEmpty());
}

void tst_KNetworkSearch::equalDatesDropTheLaterFound()
{
    const QDateTime day(QDate(2021, 5, 5), QTime(0, 0), Qt::UTC);
    KSharedFolderMe *a = myFolder(QStringLiteral("A"), QString());
    // One older match first: 101 of the same later date push it out, then the last found.
    myFile(a, QStringLiteral("x old"), day.addDays(-1));
    // With the older file there are 102 matches for 100 places. The newer date pushes out "x old";
    // among the 101 equal ones the last to be found, "x 100", has to go.
    for (int i = 0; i < 101; ++i)
        myFile(a, QStringLiteral("x %1").arg(i), day);
    KSearch *s = search()->newSearch(QStringLiteral("x"), QStringLiteral("folders://?:?/?:?/1:Alice/A"));
    // A folder in the scope limits a search of my own just as it does for a contact, and the
    // prefix has the same form.
    QCOMPARE(s->pathPrefix(), QStringLiteral("\\\\Alice\\A"));
    QVERIFY(spin([&] { return s->isFinished(); }));
    QStringList names;
    for (KSharedItem *item : s->items())
        names << item->name();
    QCOMPARE(names.size(), 100);
    QVERIFY(!names.contains(QStringLiteral("x old")));
    QVERIFY(!names.contains(QStringLiteral("x 100")));
    // The first and the last of those kept are named as well, so a rule that let later finds
    // replace earlier ones would fail here.
    QVERIFY(names.contains(QStringLiteral("x 0")));
    QVERIFY(names.contains(QStringLiteral("x 99")));
}

void tst_KNetworkSearch::mySearchRunsUntilItsTaskReports()
{
    KSharedFolderMe *a = myFolder(QStringLiteral("A"), QString());
    myFile(a, QStringLiteral("blue moon.mp3"), QDateTime::currentDateTimeUtc());
    // While my tree changes the task waits; the search goes on waiting with it.
    myRoot()->pauseTasks();
    // Nobody is to be asked, just as in the scope rows that end on the next turn of the event
    // loop. Here the search must not end that way, because the task still owes its report.
    KSearch *s = search()->newSearch(QStringLiteral("moon"), QStringLiteral("folders://?:?/?:?/1:Alice"));
    QSignalSpy finished(s, &KSearch::searchFinished);
    // The turns of the event loop would be enough for a queued end to arrive. If the search is
    // open after them, it is really held by the task.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QVERIFY(!s->isFinished());
    myRoot()->resumeTasks();
    QVERIFY(spin([&] { return finished.count() == 1; }));
    QCOMPARE(s->items().size(), 1);
}

// Each version stands for one form of the answer. The first row comes to 0x30106, above 0x3001C,
// and gets paths in UTF-16; 0x300 lies between the borders and gets Latin paths; 0x2FF is below
// 0x300 and gets no chains, but a size and a time in the hit.
void tst_KNetworkSearch::contactRepliesPerVersion_data()
{
    QTest::addColumn<int>("version");
    QTest::newRow("version 3") << (3 << 16) + (1 << 8) + 6;
    QTest::newRow("version 3.0") << 0x300;
    QTest::newRow("older than 3.0") << 0x2FF;
}

void tst_KNetworkSearch::contactRepliesPerVersion()
{
    QFETCH(int, version);
    const QDateTime modified(QDate(2019, 3, 4), QTime(5, 6, 7), Qt::UTC);
    KSharedFolderMe *music =
        myFolder(QStringLiteral("Music"), QStringLiteral("<forallgroups>1</forallgroups><access>1</access>"));
    // The two dates differ on purpose of the checks below: both items were modified at the same
    // moment, but the directory was seen one day later and the song two. The order of the answers
    // follows the date seen, the time in the old form the modification.
    auto *deep = new KSharedDirectory(mDisk->filePath(QStringLiteral("Music/Blue Moon")), QStringLiteral("Blue Moon"),
                                      modified, modified.addDays(1));
    music->addChild(deep);
    KSharedFile *song = myFile(deep, QStringLiteral("blue - moon.mp3"), modified.addDays(2), 123456);
    // myFile() has set both dates to the day the song was seen. This puts the modification date
    // back to the common one, which the oldest form of the hit reports.
    song->setFileInfo(123456, modified);

    network()->updateObjectFromXml(mFix->element(kBob));
    ScriptedPeer &bob = mPeers->bob;
    // The greeting is made by hand here instead of through connectContact(), because the version
    // the peer claims has to be chosen for each row.
    QVERIFY(bob.dial(mHandOver->port(), QStringLiteral("alice-key")));
    TPeerProfile profile;
    profile.id = 2;
    profile.clientVersion = version;
    bob.send(ScriptedPeer::helloV3(profile));
    // My profile answers the greeting: once it is here, it is not taken for an answer.
    QVERIFY(!bob.waitFor(258).isEmpty());
    QVERIFY(contact(2)->isConnected());
    QCOMPARE(contact(2)->version(), version);
    bob.clearReceived();

    bob.send(cat({i16(KNetworkSearch::ItemSearchRequest), i32(77), str(QStringLiteral("*blue*moon*"), version)}));
    QVERIFY(!bob.waitFor(KNetworkSearch::ItemSearchEnd).isEmpty());
    QList<QByteArray> answers = bob.received();
    // A request for my share list may come in between at any moment and is no part of the answer.
    // With it in the list the positions checked below would shift.
    answers.removeIf([](const QByteArray &p) { return ScriptedPeer::codeOf(p) == KUserShare::ShareListRequest; });
    const QString dirPath = QStringLiteral("\\\\Alice\\Music\\Blue Moon");
    const QString songPath = dirPath + QStringLiteral("\\blue - moon.mp3");
    // Oldest first: the directory appeared a day before the song.
    QList<QByteArray> expected;
    if (version >= 0x300) {
        // A chain and a hit for the directory, a chain and a hit for the song, and the end. Each
        // chain goes right before its hit, as the asker can place a hit only in a tree he already
        // has.
        QCOMPARE(answers.size(), 5);
        QCOMPARE(ScriptedPeer::codeOf(answers.at(0)), qint16(KUserShare::ShareAncestorChain));
        QCOMPARE(ScriptedPeer::codeOf(answers.at(2)), qint16(KUserShare::ShareAncestorChain));
        // The chain gives Bob the folder and what lies below it down to the hit.
        QVERIFY(answers.at(0).startsWith(QByteArray(i16(KUserShare::ShareAncestorChain) + i32(2))));
        QVERIFY(answers.at(2).startsWith(QByteArray(i16(KUserShare::ShareAncestorChain) + i32(3))));
        QVERIFY(answers.at(2).contains(str(QStringLiteral("blue - moon.mp3"), version)));
        expected = {padded(hit(77, deep->id(), dirPath)), padded(hit(77, song->id(), songPath))};
        // Contacts below this version get the path in Latin characters. The code, the numbers and
        // their order stay the same.
        if (version < 0x3001C) {
            expected = {padded(cat({i16(0x502), i32(77), i32(deep->id()), latin(dirPath)})),
                        padded(cat({i16(0x502), i32(77), i32(song->id()), latin(songPath)}))};
        }
        QCOMPARE(answers.at(1).toHex(' '), expected.at(0).toHex(' '));
        QCOMPARE(answers.at(3).toHex(' '), expected.at(1).toHex(' '));
    } else {
        QCOMPARE(answers.size(), 3);
        // A Windows file time counts steps of 100 ns from the year 1601. The constant is the
        // distance in milliseconds from there to 1970, and 10000 steps make one millisecond; 1970
        // itself gives 116444736000000000.
        const quint64 fileTime = quint64(modified.toMSecsSinceEpoch() + 11644473600000LL) * 10000;
        // A directory has no size of its own and reports -1 there, where the song reports 123456.
        // Without a chain, size and time are all the old contact learns about the item besides its
        // path.
        QCOMPARE(
            answers.at(0).toHex(' '),
            padded(cat({i16(0x502), i32(77), i32(deep->id()), latin(dirPath), i64(-1), u64(fileTime)})).toHex(' '));
        QCOMPARE(answers.at(1).toHex(' '),
                 padded(cat({i16(0x502), i32(77), i32(song->id()), latin(songPath), i64(123456), u64(fileTime)}))
                     .toHex(' '));
    }
    QCOMPARE(answers.last().toHex(' '), padded(searchEnd(77)).toHex(' '));
}

void tst_KNetworkSearch::contactSeesOnlyItsFolders()
{
    const QDateTime when = QDateTime::currentDateTimeUtc();
    // Friends (Bob) see Open and Visible; Locked has a password; Carol sees only Theirs.
    myFile(myFolder(QStringLiteral("Open"), QStringLiteral("<group>4</group><access>3</access>")),
           QStringLiteral("moon open"), when);
    myFile(myFolder(QStringLiteral("Visible"), QStringLiteral("<group>4</group><access>1</access>")),
           QStringLiteral("moon visible"), when);
    // Locked grants the same group full access, more than the others do, and is still left out:
    // the password decides before the rights.
    KSharedFolderMe *locked = myFolder(QStringLiteral("Locked"), QStringLiteral("<group>4</group><access>7</access>"));
    locked->setPassword(QStringLiteral("pw"));
    myFile(locked, QStringLiteral("moon locked"), when);
    // Theirs has an access level but names no group and is not open to all groups. Bob does not
    // find it, and neither does Carol.
    KSharedFolderMe *theirs = myFolder(QStringLiteral("Theirs"), QStringLiteral("<access>3</access>"));
    myFile(theirs, QStringLiteral("moon theirs"), when);
    QVERIFY(connectBoth());

    mPeers->bob.send(request(5, QStringLiteral("*moon*")));
    QVERIFY(!mPeers->bob.waitFor(KNetworkSearch::ItemSearchEnd).isEmpty());
    QStringList paths;
    for (const QByteArray &p : mPeers->bob.received()) {
        // The chains that go before the hits are passed over; only the paths of the hits count
        // here.
        if (ScriptedPeer::codeOf(p) != KNetworkSearch::ItemSearchResult)
            continue;
        // The first two bytes are the message code, which the reader does not expect. The version
        // has to be set before the path is read, since the form of the text depends on it.
        KCnxMsgIn in(p.mid(2));
        in.setPeerVersion(contact(2)->version());
        qint32 id = 0, itemId = 0;
        QString path;
        in >> id >> itemId >> path;
        paths << path;
    }
    // Both files carry the same date, so the order of the hits is not fixed by it. Sorting keeps
    // the comparison independent of that.
    paths.sort();
    QCOMPARE(paths,
             (QStringList{QStringLiteral("\\\\Alice\\Open\\moon open"),
                          QStringLiteral("\\\\Alice\\Visible\\moon visible")}));
    // Carol is in no group of mine: she hears the end alone.
    mPeers->carol.send(request(6, QStringLiteral("*moon*")));
    // A contact who may see nothing still gets an end. Without it his search would wait for me
    // until the connection is lost.
    QCOMPARE(mPeers->carol.waitFor(KNetworkSearch::ItemSearchEnd).toHex(' '), padded(searchEnd(6)).toHex(' '));
    QCOMPARE(mPeers->carol.countOf(KNetworkSearch::ItemSearchResult), 0);
}

void tst_KNetworkSearch::requestsAreBounded()
{
    myFile(myFolder(QStringLiteral("Open"), QStringLiteral("<forallgroups>1</forallgroups><access>3</access>")),
           QStringLiteral("moon"), QDateTime::currentDateTimeUtc());
    QVERIFY(connectBoth());
    // The reference reaches the limits in use, so the change counts for the very next request. The
    // copy brings the old values back for the tests that follow.
    KNetworkSearch::TRequestLimits &limits = KNetworkSearch::requestLimits();
    const KNetworkSearch::TRequestLimits saved = limits;
    limits.total = 3;
    // While my tree changes nothing runs: every request waits, or is answered at once.
    myRoot()->pauseTasks();
    for (qint32 id = 1; id <= 4; ++id)
        mPeers->bob.send(request(id, QStringLiteral("*moon*")));
    QVERIFY(deliver(mPeers->bob, QByteArray()));
    // Two wait for Bob; the third and fourth hear at once that nothing was found.
    QCOMPARE(myRoot()->taskCount(), 2);
    QList<QByteArray> ends;
    for (const QByteArray &p : mPeers->bob.received()) {
        if (ScriptedPeer::codeOf(p) == KNetworkSearch::ItemSearchEnd)
            ends << p;
    }
    // The refused requests are answered with a bare end under their own numbers, in the order they
    // came. For the asker a refusal looks the same as a search that found nothing.
    QCOMPARE(ends, (QList<QByteArray>{padded(searchEnd(3)), padded(searchEnd(4))}));
    // Carol takes the last place of all; her second request is over the total.
    QVERIFY(deliver(mPeers->carol, request(10, QStringLiteral("*moon*"))));
    QVERIFY(deliver(mPeers->carol, request(11, QStringLiteral("*moon*"))));
    QCOMPARE(myRoot()->taskCount(), 3);
    QCOMPARE(mPeers->carol.countOf(KNetworkSearch::ItemSearchEnd), 1);
    // With Bob's two and Carol's first the total of 3 is used up. Carol has only one request
    // waiting herself, so it is the total that refuses her second.
    QCOMPARE(mPeers->carol.waitFor(KNetworkSearch::ItemSearchEnd), padded(searchEnd(11)));
    limits = saved;

    // Once they have run, the places are free again; an overlong text never takes one.
    myRoot()->resumeTasks();
    // Two of Bob's ends came at once with the refusals and two come now from the tasks. For Carol
    // it is one of each.
    QVERIFY(spin([&] { return mPeers->bob.countOf(KNetworkSearch::ItemSearchEnd) == 4; }));
    QVERIFY(spin([&] { return mPeers->carol.countOf(KNetworkSearch::ItemSearchEnd) == 2; }));
    mPeers->carol.clearReceived();
    myRoot()->pauseTasks();
    // One character over the limit is refused at once, with no task waiting. Exactly the limit,
    // three lines on, is accepted and takes a place, which shows that the limit itself is still
    // allowed.
    QVERIFY(deliver(mPeers->carol, request(12, QString(KNetworkSearch::MaxRequestText + 1, u'm'))));
    QCOMPARE(mPeers->carol.waitFor(KNetworkSearch::ItemSearchEnd), padded(searchEnd(12)));
    QCOMPARE(myRoot()->taskCount(), 0);
    QVERIFY(deliver(mPeers->carol, request(13, QString(KNetworkSearch::MaxRequestText, u'm'))));
    QCOMPARE(myRoot()->taskCount(), 1);
    QCOMPARE(mPeers->carol.countOf(KNetworkSearch::ItemSearchEnd), 1);
    myRoot()->resumeTasks();
    QVERIFY(spin([&] { return mPeers->carol.countOf(KNetworkSearch::ItemSearchEnd) == 2; }));
}

namespace {
// The bytes depend only on size and seed. The same pair gives the same content again, and another
// seed gives a file of equal size with other content, as the namesake in
// crcSearchAnswersTheFirstCopy needs it. They are filled in words of 32 bits: 700 KiB are 179200
// of them.
QByteArray fileContent(qint64 size, quint32 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator(seed).fillRange(reinterpret_cast<quint32 *>(data.data()), int(size / 4));
    return data;
}
// Creates the directories on the way, as the entries in the tree do not make any on disk. True
// means that every byte was taken, so a full disk shows up as a failed check and not as a wrong
// CRC.
bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}
QByteArray crcFound(qint32 transferId, const QString &path)
{
    return cat({i16(KShareTaskSearchCrc::TrafficCrcFound), i32(transferId), utf16(path)});
}
} // namespace

// A contact is answered only for files he could also fetch: the folder has to be open to his
// group, to allow more than being seen, and to have no password. The size sets a further border at
// 512 KiB.
void tst_KNetworkSearch::crcSearch_data()
{
    QTest::addColumn<QString>("definition");
    QTest::addColumn<bool>("password");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("answered");

    const int big = 600 * 1024;
    QTest::newRow("read only") << "<forallgroups>1</forallgroups><access>3</access>" << false << big << true;
    QTest::newRow("full access") << "<group>4</group><access>7</access>" << false << big << true;
    QTest::newRow("only visible") << "<forallgroups>1</forallgroups><access>1</access>" << false << big << false;
    QTest::newRow("not Bob's group") << "<access>7</access>" << false << big << false;
    QTest::newRow("password") << "<forallgroups>1</forallgroups><access>7</access>" << true << big << false;
    // The border itself belongs to the files that are answered: 524288 bytes are enough, 524287
    // are not.
    QTest::newRow("exactly 512 KiB") << "<forallgroups>1</forallgroups><access>3</access>" << false << 512 * 1024
                                     << true;
    QTest::newRow("under 512 KiB") << "<forallgroups>1</forallgroups><access>3</access>" << false << 512 * 1024 - 1
                                   << false;
}

void tst_KNetworkSearch::crcSearch()
{
    QFETCH(QString, definition);
    QFETCH(bool, password);
    QFETCH(int, size);
    QFETCH(bool, answered);
    const QDateTime when(QDate(2022, 2, 2), QTime(2, 2), Qt::UTC);
    KSharedFolderMe *folder = myFolder(QStringLiteral("Films"), definition);
    if (password)
        folder->setPassword(QStringLiteral("pw"));
    auto *dir = new KSharedDirectory(mDisk->filePath(QStringLiteral("Films/New")), QStringLiteral("New"), when, when);
    folder->addChild(dir);
    KSharedFile *film = myFile(dir, QStringLiteral("film.avi"), when, size);
    QVERIFY(writeFile(film->localPath(), fileContent(size, 7)));
    // The asker's copy: what it holds gives the CRC it asks for (0 for a small file).
    const quint32 crc = KSharedFile::createCrcFromFile(film->localPath());
    // A file under 512 KiB has the CRC 0. That value stands for "none" and cannot be used to tell
    // files apart, so such files are not searched for.
    QCOMPARE(crc != 0, size >= 512 * 1024);
    QVERIFY(connectContact(mPeers->bob, kBob, 2, QString()));

    // The task is deleted when it is done, and the QPointer turns null then. That is the only sign
    // of the end that also comes when nothing was found, as this search sends no message in that
    // case.
    QPointer<KShareTask> task = new KShareTaskSearchCrc(contact(2), 31, size, crc);
    myRoot()->addTask(task);
    QVERIFY(spin([&] { return task.isNull(); }));
    QVERIFY(deliver(mPeers->bob, QByteArray()));
    if (answered) {
        QCOMPARE(mPeers->bob.waitFor(KShareTaskSearchCrc::TrafficCrcFound).toHex(' '),
                 padded(crcFound(31, QStringLiteral("\\\\Alice\\Films\\New\\film.avi"))).toHex(' '));
        // Read once, the CRC stays with the file.
        QCOMPARE(film->crc(), crc);
    } else {
        // In these rows nothing at all may be sent. The file is there with the right content, so
        // only the rights or the size can have kept it back.
        QCOMPARE(mPeers->bob.countOf(KShareTaskSearchCrc::TrafficCrcFound), 0);
    }
}

// Four files claim the same size, and three of them have the content asked for. The task goes
// through the folders in their order and inside a folder through directories before files, so Zero
// comes first, then One\Deep, and there it stops.
void tst_KNetworkSearch::crcSearchAnswersTheFirstCopy()
{
    const QDateTime when(QDate(2022, 2, 2), QTime(2, 2), Qt::UTC);
    const QByteArray data = fileContent(700 * 1024, 9);
    const QString grant = QStringLiteral("<forallgroups>1</forallgroups><access>3</access>");
    // A namesake of the right size but other content, then in folder One the copy inside
    // Deep (met before the copy beside Deep), then one in folder Two.
    KSharedFolderMe *zero = myFolder(QStringLiteral("Zero"), grant);
    KSharedFolderMe *one = myFolder(QStringLiteral("One"), grant);
    KSharedFolderMe *two = myFolder(QStringLiteral("Two"), grant);
    KSharedFile *namesake = myFile(zero, QStringLiteral("copy.bin"), when, data.size());
    // Same name and size as the true copy, but another seed. Its CRC has to be read and compared
    // before the task may go on.
    QVERIFY(writeFile(namesake->localPath(), fileContent(data.size(), 10)));
    auto *deep = new KSharedDirectory(mDisk->filePath(QStringLiteral("One/Deep")), QStringLiteral("Deep"), when, when);
    one->addChild(deep);
    KSharedFile *inside = myFile(deep, QStringLiteral("copy.bin"), when, data.size());
    KSharedFile *beside = myFile(one, QStringLiteral("beside.bin"), when, data.size());
    KSharedFile *other = myFile(two, QStringLiteral("copy.bin"), when, data.size());
    for (KSharedFile *f : {inside, beside, other})
        QVERIFY(writeFile(f->localPath(), data));
    // Reads the content without leaving the CRC in the entry of the file. That keeps the check
    // further down meaningful, where other->crc() must still be 0.
    const quint32 crc = KSharedFile::createCrcFromFile(other->localPath());
    QVERIFY(crc != 0);
    QVERIFY(connectBoth());

    QPointer<KShareTask> task = new KShareTaskSearchCrc(contact(3), 8, data.size(), crc);
    myRoot()->addTask(task);
    QVERIFY(spin([&] { return task.isNull(); }));
    QCOMPARE(mPeers->carol.waitFor(KShareTaskSearchCrc::TrafficCrcFound).toHex(' '),
             padded(crcFound(8, QStringLiteral("\\\\Alice\\One\\Deep\\copy.bin"))).toHex(' '));
    QCOMPARE(mPeers->carol.countOf(KShareTaskSearchCrc::TrafficCrcFound), 1);
    // The search stopped there: the copies after it were never read.
    QVERIFY(namesake->crc() != 0);
    // An entry gets its CRC when the task reads the file. Zero here means that the file was not
    // touched, while the namesake before the hit has been read.
    QCOMPARE(beside->crc(), quint32(0));
    QCOMPARE(other->crc(), quint32(0));
    QCOMPARE(mPeers->bob.countOf(KShareTaskSearchCrc::TrafficCrcFound), 0);
}

void tst_KNetworkSearch::resultsModelStatusFollowsTheContacts()
{
    QVERIFY(connectBoth());
    KSearch *s = search()->newSearch(QStringLiteral("blue moon"), kAllScope);
    QVERIFY(!mPeers->carol.waitFor(KNetworkSearch::ItemSearchRequest).isEmpty());
    KSearchItemModel model;
    // Checks the model at each of its signals and reports broken indexes or wrong row counts as
    // failures of the test. It runs beside the explicit checks below.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setPath(s->path());
    QCOMPARE(model.search(), s);
    QCOMPARE(model.currentPath(), s->path());
    // The state of the whole search hangs on the root, so it is asked for with an invalid index.
    const auto status = [&] { return model.data(QModelIndex(), SummaryRole).toString(); };
    // Two or more awaited contacts are counted, a single one is called by name, as the check after
    // Bob's end shows. The marker in front goes away once the search is completed.
    QCOMPARE(status(), QStringLiteral("[UPDATING]Searching... (Waiting for 2 users result)"));
    QVERIFY(!model.data(QModelIndex(), PictureRole).value<QPixmap>().isNull());

    // Hits of both contacts come as rows at the end, in their order.
    mPeers->carol.send(chain({folderRecord(QStringLiteral("Pics"), 1), fileRecord(QStringLiteral("moon.jpg"), 10)}));
    QVERIFY(deliver(mPeers->carol, hit(s->id(), 10, QStringLiteral("\\\\Carol\\Pics\\moon.jpg"))));
    mPeers->bob.send(
        chain({folderRecord(QStringLiteral("Music"), 1), fileRecord(QStringLiteral("Blue Moon.mp3"), 10)}));
    QVERIFY(deliver(mPeers->bob, hit(s->id(), 10, QStringLiteral("\\\\Bob\\Music\\Blue Moon.mp3"))));
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("moon.jpg"));
    QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("Blue Moon.mp3"));

    // Each end is a change of the root: views read the status line again.
    QSignalSpy changed(&model, &KItemModel::rootChanged);
    QVERIFY(deliver(mPeers->bob, searchEnd(s->id())));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(status(), QStringLiteral("[UPDATING]Searching...(Waiting for Carol's result)"));
    QVERIFY(deliver(mPeers->carol, searchEnd(s->id())));
    QCOMPARE(status(), QStringLiteral("The search is completed"));
    QCOMPARE(model.rowCount(), 2);

    // A hit taken after the end still comes as a last row.
    QVERIFY(KUserShare::ensurePath(QStringLiteral("\\\\Bob\\Music\\Late")));
    // The model stays connected to a search that has ended and must not take the end for the last
    // change.
    s->addItem(QStringLiteral("\\\\Bob\\Music\\Late"));
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.index(2, 0).data().toString(), QStringLiteral("Late"));

    // No contact awaited and no end yet: a search of my own folders until its task reports.
    KSearch *mine = search()->newSearch(QStringLiteral("x"), QStringLiteral("folders://-1:All/?/1:Alice"));
    // Changing the path drops the three rows of the search before. The "?" and the user's segment
    // lead to my own folders, even below the set of all users.
    model.setPath(mine->path());
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(status(), QStringLiteral("[UPDATING]Searching..."));
    QVERIFY(spin([&] { return mine->isFinished(); }));
    QCOMPARE(status(), QStringLiteral("The search is completed"));
}

void tst_KNetworkSearch::resultsModelRowsFollowTheSearch()
{
    QVERIFY(connectBoth());
    KSearch *s = search()->newSearch(QStringLiteral("x"), kAllScope);
    const QStringList paths = {QStringLiteral("\\\\Bob\\F\\a"), QStringLiteral("\\\\Bob\\F\\b"),
                               QStringLiteral("\\\\Carol\\G\\c")};
    for (const QString &p : paths)
        QVERIFY(KUserShare::ensurePath(p));
    KSearchItemModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setPath(s->path());
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    for (const QString &p : paths)
        s->addItem(p);
    QCOMPARE(inserted.count(), 3);
    // The arguments of rowsInserted are the parent, the first and the last row. The third item
    // must come in as row 2, at the end.
    QCOMPARE(inserted.at(2).at(1).toInt(), 2);
    // The item belongs to the row, so any column leads to it; column 3 is taken as an example.
    QCOMPARE(model.sharedItem(model.index(1, 3)), KSharedItem::findByPath(paths.at(1)));
    QVERIFY(!model.sharedItem(QModelIndex()));
    // The results are a flat list. Even the row of a folder has no rows below it, whatever the
    // folder holds in its tree.
    QVERIFY(!model.index(0, 0, model.index(0, 0)).isValid());
    QCOMPARE(model.rowCount(model.index(0, 0)), 0);

    // A change of an item repaints its whole row.
    emit KSharedItem::findByPath(paths.at(1))->modified();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex(), model.index(1, 0));
    // The range goes from the first to the last column, as a changed item can alter its name,
    // size, date and rating at once.
    QCOMPARE(changed.at(0).at(1).toModelIndex(), model.index(1, KSearchItemModel::ColumnCount - 1));

    // An item deleted from its tree leaves as one row removal.
    KSharedItem *middle = KSharedItem::findByPath(paths.at(1));
    // The pointer dies here, and the model must have let go of it by then. Row 1 is reported as
    // removed, and "c" moves up from row 2 to take its place.
    middle->parentItem()->deleteChild(middle);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.at(0).at(1).toInt(), 1);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("c"));

    // Carol's disconnection empties her tree: her row goes, Bob's stays.
    mPeers->carol.abort();
    QVERIFY(spin([&] { return model.rowCount() == 1; }));
    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("a"));
}

// A row gives the records of a chain, the path of its last item and the size text expected for it.
// The counts are those of the record, since the tree here holds only the items that happened to be
// on the way to a hit.
void tst_KNetworkSearch::resultsModelSizesComeFromTheRecords_data()
{
    QTest::addColumn<QList<QByteArray>>("records");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("size");
    const QByteArray music = folderRecord(QStringLiteral("Music"), 1);
    QTest::newRow("shared folder") << QList<QByteArray>{music} << QStringLiteral("\\\\Bob\\Music")
                                   << QStringLiteral("10 B (1 file)");
    // A contact's directory is not summed here: its record says what it holds.
    QTest::newRow("directory") << QList<QByteArray>{music, countedDirectoryRecord(QStringLiteral("Live"), 11, 3, 6144)}
                               << QStringLiteral("\\\\Bob\\Music\\Live") << QStringLiteral("6.0 KB (3 files)");
    // Live claims 3 files with 6144 bytes, and 1999 below it claims 2 with 2048. The hit shows its
    // own numbers, 2048 / 1024 = 2.0 KB, and takes nothing from its parent.
    QTest::newRow("directory below a directory")
        << QList<QByteArray>{music, countedDirectoryRecord(QStringLiteral("Live"), 11, 3, 6144),
                             countedDirectoryRecord(QStringLiteral("1999"), 12, 2, 2048)}
        << QStringLiteral("\\\\Bob\\Music\\Live\\1999") << QStringLiteral("2.0 KB (2 files)");
    QTest::newRow("protected folder") << QList<QByteArray>{protectedFolderRecord(QStringLiteral("Private"), 2)}
                                      << QStringLiteral("\\\\Bob\\Private") << QStringLiteral("Unknown");
    QTest::newRow("file") << QList<QByteArray>{music, fileRecord(QStringLiteral("Blue Moon.mp3"), 10)}
                          << QStringLiteral("\\\\Bob\\Music\\Blue Moon.mp3") << QStringLiteral("10 B");
}

// A hit shows in the Size column what its record told of it, whatever its kind.
void tst_KNetworkSearch::resultsModelSizesComeFromTheRecords()
{
    QFETCH(QList<QByteArray>, records);
    QFETCH(QString, path);
    QFETCH(QString, size);
    QVERIFY(connectBoth());
    KSearch *s = search()->newSearch(QStringLiteral("x"), kBobScope);
    KSearchItemModel model;
    model.setPath(s->path());
    // The chain goes first, so that the item with its counts is in the tree when the hit asks for
    // it by path.
    mPeers->bob.send(chain(records));
    QVERIFY(deliver(mPeers->bob, hit(s->id(), 10, path)));
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.index(0, KSearchItemModel::SizeColumn).data().toString(), size);
}

void tst_KNetworkSearch::resultsModelColumnsAndSortKeys()
{
    QVERIFY(connectBoth());
    KSharedItem *folder = KUserShare::ensurePath(QStringLiteral("\\\\Bob\\Music"));
    QVERIFY(folder);
    const QDateTime when(QDate(2021, 3, 4), QTime(5, 6), Qt::UTC);
    auto *live = new KSharedDirectory(QString(), QStringLiteral("Live"), when, when);
    folder->addChild(live);
    // A size beyond 32 bits, so that a narrower number anywhere on the way to the sort key would
    // show.
    auto *big = new KSharedFile(QStringLiteral("a big.mkv"), 5000000000LL, when, when);
    folder->addChild(big);
    big->setCustomXml(QStringLiteral("<rating>4</rating>"));
    KSearch *s = search()->newSearch(QStringLiteral("x"), kBobScope);
    // The file goes in first and the folder last, the reverse of the order by name. The sorting at
    // the end therefore has something to do.
    for (KSharedItem *item : {static_cast<KSharedItem *>(big), static_cast<KSharedItem *>(live), folder})
        s->addItem(item->filePath());
    KSearchItemModel model;
    model.setPath(s->path());
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.columnCount(), 6);

    QStringList headers;
    for (int c = 0; c < model.columnCount(); ++c)
        headers << model.headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headers,
             (QStringList{QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Type"),
                          QStringLiteral("Modification date"), QStringLiteral("Rating"), QStringLiteral("Location")}));
    QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
    QVERIFY(!model.headerData(6, Qt::Horizontal).isValid());

    const auto cell = [&](int row, int column, int role) { return model.index(row, column).data(role); };
    // Row 0 the file, 1 the directory, 2 the folder.
    QCOMPARE(cell(0, 0, SortRole).toString(), QStringLiteral("3_a big.mkv"));
    QCOMPARE(cell(1, 0, SortRole).toString(), QStringLiteral("2_Live"));
    QCOMPARE(cell(2, 0, SortRole).toString(), QStringLiteral("1_Music"));
    QCOMPARE(cell(0, 1, SortRole).toLongLong(), 5000000000LL);
    // Nothing has told the sizes of the directory and the folder, as they were made here without a
    // record. They sort as 0.
    QCOMPARE(cell(1, 1, SortRole).toLongLong(), 0LL);
    QCOMPARE(cell(2, 1, SortRole).toLongLong(), 0LL);
    QCOMPARE(cell(0, 1, Qt::DisplayRole).toString(), big->sizeText());
    QCOMPARE(cell(0, 2, Qt::DisplayRole).toString(), big->data(TypeTextRole).toString());
    QCOMPARE(cell(0, 2, SortRole).toString(), big->data(TypeTextRole).toString());
    QCOMPARE(cell(0, 3, Qt::DisplayRole).toString(), KTranslator::dateTimeText(when));
    QCOMPARE(cell(1, 3, SortRole).toDateTime(), when);
    // The folder was made by ensurePath() and has no date. The cell stays empty and the sort key
    // is an invalid date, not some default day.
    QCOMPARE(cell(2, 3, Qt::DisplayRole).toString(), QString());
    QVERIFY(!cell(2, 3, SortRole).toDateTime().isValid());
    QCOMPARE(cell(0, 4, Qt::DisplayRole).toInt(), 4);
    QCOMPARE(cell(0, 4, SortRole).toInt(), 4);
    QCOMPARE(cell(1, 4, Qt::DisplayRole).toInt(), 0);
    QCOMPARE(cell(0, 5, Qt::DisplayRole).toString(), KTranslator::formatLocation(big->filePath()));
    QCOMPARE(cell(0, 5, SortRole), cell(0, 5, Qt::DisplayRole));
    QCOMPARE(cell(0, 0, LocationRole), cell(0, 5, Qt::DisplayRole));
    // The alignment may hold a vertical part as well. The mask leaves the horizontal one, right
    // for sizes and left for names.
    QCOMPARE(cell(0, 1, Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask, int(Qt::AlignRight));
    QCOMPARE(cell(0, 0, Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask, int(Qt::AlignLeft));
    // The rest is the shared-item roles of the base.
    QCOMPARE(cell(0, 3, SharedItemRole).value<KSharedItem *>(), static_cast<KSharedItem *>(big));
    QCOMPARE(cell(0, 0, Qt::EditRole).toString(), QStringLiteral("a big.mkv"));

    // Sorting by name puts folders, then directories, then files.
    QSortFilterProxyModel sorted;
    // Compares the sort keys of column 0: "1_Music", "2_Live", "3_a big.mkv". By the bare names
    // Live would come before Music.
    sorted.setSourceModel(&model);
    sorted.setSortRole(SortRole);
    sorted.sort(0);
    QCOMPARE(sorted.index(0, 0).data().toString(), QStringLiteral("Music"));
    QCOMPARE(sorted.index(2, 0).data().toString(), QStringLiteral("a big.mkv"));
}

// Renaming needs full access and the name column. Dropping needs the right to write, a directory
// as the target and a contact of version 3. The state column sets an operation that is still
// running on the item.
void tst_KNetworkSearch::resultsModelFlags_data()
{
    QTest::addColumn<QString>("owner");
    QTest::addColumn<int>("access");
    QTest::addColumn<bool>("version3");
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<bool>("drops");
    QTest::addColumn<bool>("selectable");

    QTest::newRow("read only") << "Bob" << 3 << true << "D" << 0 << 0 << false << false << true;
    QTest::newRow("write, version 3") << "Bob" << 5 << true << "D" << 0 << 0 << false << true << true;
    QTest::newRow("write, older contact") << "Bob" << 5 << false << "D" << 0 << 0 << false << false << true;
    QTest::newRow("write, a file") << "Bob" << 5 << true << "f" << 0 << 0 << false << false << true;
    QTest::newRow("full, name column") << "Bob" << 7 << true << "D" << 0 << 0 << true << true << true;
    // Only the name can be edited, so the same directory loses that flag in column 2. Dropping
    // goes by the row and stays possible.
    QTest::newRow("full, other column") << "Bob" << 7 << true << "D" << 2 << 0 << false << true << true;
    QTest::newRow("full, a file") << "Bob" << 7 << true << "f" << 0 << 0 << true << false << true;
    // While an item is being renamed or deleted it allows nothing, not even being selected,
    // although the access is full.
    QTest::newRow("renaming") << "Bob" << 7 << true << "D" << 0 << int(KSharedItem::Renaming) << false << false
                              << false;
    QTest::newRow("deleting") << "Bob" << 7 << true << "f" << 0 << int(KSharedItem::Deleting) << false << false
                              << false;
    // In the results my own items can be selected but neither renamed nor used as a drop target,
    // whatever access the folder has.
    QTest::newRow("mine") << "Alice" << 7 << true << "D" << 0 << 0 << false << false << true;
}

void tst_KNetworkSearch::resultsModelFlags()
{
    QFETCH(QString, owner);
    QFETCH(int, access);
    QFETCH(bool, version3);
    QFETCH(QString, item);
    QFETCH(int, column);
    QFETCH(int, state);
    QFETCH(bool, editable);
    QFETCH(bool, drops);
    QFETCH(bool, selectable);
    QVERIFY(connectBoth());
    const QDateTime when(QDate(2021, 3, 4), QTime(5, 6), Qt::UTC);
    KSharedFolder *folder = nullptr;
    if (owner == QLatin1String("Bob")) {
        folder = qobject_cast<KSharedFolder *>(KUserShare::ensurePath(QStringLiteral("\\\\Bob\\W")));
        folder->addChild(new KSharedDirectory(QString(), QStringLiteral("D"), when, when));
        // Lowers the version of the connected contact afterwards, so that the rest of the row is
        // the same as for a contact of version 3.
        if (!version3)
            contact(2)->setVersionNumber(0x200);
    } else {
        folder = myFolder(QStringLiteral("W"), QStringLiteral("<access>7</access>"));
        folder->addChild(new KSharedDirectory(mDisk->filePath(QStringLiteral("W/D")), QStringLiteral("D"), when, when));
    }
    QVERIFY(folder);
    folder->setAccessLevel(access);
    folder->addChild(new KSharedFile(QStringLiteral("f"), 10, when, when));
    KSharedItem *target = folder->childByName(item);
    target->setFlags(state);
    KSearch *s = search()->newSearch(QStringLiteral("x"), kAllScope);
    // Items put in by path are not checked against a sender, so one of my own can stand in the
    // results too. A hit from Bob for the same item would be dropped.
    s->addItem(target->filePath());
    KSearchItemModel model;
    model.setPath(s->path());
    QCOMPARE(model.rowCount(), 1);
    const Qt::ItemFlags flags = model.flags(model.index(0, column));
    QCOMPARE(bool(flags & Qt::ItemIsEditable), editable);
    QCOMPARE(bool(flags & Qt::ItemIsDropEnabled), drops);
    QCOMPARE(bool(flags & Qt::ItemIsSelectable), selectable);
    // Enabled and selectable go together: a row is either open to the user or fully locked.
    // Dragging is off in each row of the table.
    QCOMPARE(bool(flags & Qt::ItemIsEnabled), selectable);
    QVERIFY(!(flags & Qt::ItemIsDragEnabled));
    QCOMPARE(model.flags(QModelIndex()), Qt::NoItemFlags);
    target->clearFlags(state);
}

void tst_KNetworkSearch::resultsModelActions()
{
    KActionList actions(nullptr);
    QVERIFY(connectBoth());
    for (const QString &p : {QStringLiteral("\\\\Bob\\F\\a"), QStringLiteral("\\\\Bob\\F\\b")})
        QVERIFY(KUserShare::ensurePath(p));
    KSearch *s = search()->newSearch(QStringLiteral("x"), kBobScope);
    s->addItem(QStringLiteral("\\\\Bob\\F\\a"));
    s->addItem(QStringLiteral("\\\\Bob\\F\\b"));
    KSearchItemModel model;
    model.setPath(s->path());
    // The id of an action is kept in its data. Comparing ids keeps the test away from the texts
    // and the objects.
    const auto ids = [](const QList<QAction *> &list) {
        QList<int> result;
        for (QAction *a : list)
            result << a->data().toInt();
        return result;
    };
    // One row: its own actions, then the way to its place.
    const QList<int> one = ids(model.actions({model.index(0, 0)}));
    QVERIFY(!one.isEmpty());
    QCOMPARE(one.last(), int(ActionGoToLocation));
    QCOMPARE(one.count(int(ActionGoToLocation)), 1);
    // Two rows can lie in two places, so the way to "the" place is offered for a single row only.
    QVERIFY(!ids(model.actions({model.index(0, 0), model.index(1, 0)})).contains(int(ActionGoToLocation)));
    QVERIFY(model.rootActions().isEmpty());

    // Going there opens the item's directory and selects it there.
    QSignalSpy requested(&model, &KItemModel::pathRequested);
    QVERIFY(model.execAction(ActionGoToLocation, {model.index(1, 0)}, nullptr));
    QCOMPARE(requested.count(), 1);
    // The path leads to the directory that holds the item and leaves out the item. Its name comes
    // in the second argument: for "\\Bob\F\b" the path ends in "2:Bob/F" and the argument is
    // "selectitem:b".
    QVERIFY2(requested.at(0).at(0).toString().endsWith(QLatin1String("2:Bob/F")),
             qPrintable(requested.at(0).at(0).toString()));
    QCOMPARE(requested.at(0).at(1).toString(), QStringLiteral("selectitem:b"));
}

void tst_KNetworkSearch::resultsModelWithoutSearch_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("unknown id") << "search://-1/?/?/999:Search results";
    QTest::newRow("folders path") << kAllScope;
    QTest::newRow("empty") << QString();
}

// Shows a real search first and then a path that leads to none. The model must give up the first
// search completely and still be usable, with its columns but no rows and no status.
void tst_KNetworkSearch::resultsModelWithoutSearch()
{
    QFETCH(QString, path);
    KSearch *s = search()->newSearch(QStringLiteral("x"), kAllScope);
    KSearchItemModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setPath(s->path());
    QVERIFY(model.search());
    model.setPath(path);
    QVERIFY(!model.search());
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), 6);
    QVERIFY(!model.data(QModelIndex(), SummaryRole).isValid());
    QCOMPARE(model.currentPath(), path);
    // The search shown before reaches the model no more.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // No contact is connected, so the search left behind ends by itself on the event loop. It goes
    // through its last signals while the model shows something else.
    QVERIFY(spin([&] { return s->isFinished(); }));
    QCOMPARE(changed.count(), 0);
}

// The model is made before the network goes and lives on after it. It has to drop its row when the
// search is destroyed, since the item behind that row goes too.
void tst_KNetworkSearch::resultsModelOutlivesItsSearch()
{
    QVERIFY(connectBoth());
    QVERIFY(KUserShare::ensurePath(QStringLiteral("\\\\Bob\\F\\x")));
    KSearchItemModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    KSearch *s = search()->newSearch(QStringLiteral("x"), kAllScope);
    s->addItem(QStringLiteral("\\\\Bob\\F\\x"));
    model.setPath(s->path());
    QCOMPARE(model.rowCount(), 1);
    // Signing out takes the network's searches: the page keeps an empty list.
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    // The same order as in cleanup(), which finds these members empty afterwards and takes care of
    // the rest. The model, a local object, is still there in between.
    mPeers.reset();
    mHandOver.reset();
    mServices.reset();
    mFix.reset();
    QCOMPARE(removed.count(), 1);
    QVERIFY(!model.search());
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!model.data(QModelIndex(), SummaryRole).isValid());
    // No network is left that could know a search with this number. Setting the path must not lead
    // to the manager the model used before.
    model.setPath(QStringLiteral("search://-1/?/?/1:x"));
    QCOMPARE(model.rowCount(), 0);
}

// Supplies main() with the application object and runs the slots of the class, with init() and
// cleanup() around each data row.
QTEST_MAIN(tst_KNetworkSearch)
#include "tst_knetworksearch.moc"
