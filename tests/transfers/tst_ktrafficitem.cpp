/*
 * Checks transfer items and the received-range book with Qt Test, from construction to the values
 * and signals a caller would see. Each test runs between init and cleanup, which build and drop a
 * network holding the contact Bob as user 2. Most tests make a local Item on that network, move it
 * with setState, take, addBytes or execAction, then read its getters or signal spies. The tests
 * named after ranges and bytes work on a bare KTrafficDownloadBlocks and need no contact. States
 * are plain numbers throughout: 1 completed, 2 waiting, 3 aborted or paused, 20 and 21 queued, 38
 * to 41 under way.
 */
#include "network/knetwork.h"
#include "network/wire/kcnxmsgin.h"
#include "testapp.h"
#include "testtrafficitem.h"
#include "transfers/knetworktraffic.h"
#include "transfers/ktrafficdownloadblocks.h"
#include "transfers/ktrafficitem.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "usersfixture.h"
#include "wirebytes.h"

#include <QSignalSpy>
#include <QtTest>

using namespace WireBytes;

namespace {

using TestTraffic::kBob;
using TestTraffic::kMe;

// A transfer of any kind, finished in a folder of its own.
class Item : public TestTraffic::Item
{
public:
    using TestTraffic::Item::Item;
    // A fixed path, so openGoesThroughTheHook knows what the opener must receive; no such file has
    // to exist.
    QString localOpenPath() const override { return QStringLiteral("/tmp/done/a.avi"); }
    // A message routed to the item, as the dispatcher hands it over.
    void take(qint16 code, const QByteArray &afterId)
    {
        // The reader is a local, so onMessage must take what it needs from it before returning.
        KCnxMsgIn in(afterId);
        onMessage(code, &in);
    }
};

} // namespace

// Transfer items: the state machine, its texts, the speed window, icons and actions; and
// the received-range book of a file download.
class TestKTrafficItem : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this once, before the first init, so the settings are in place when the first
    // network is built.
    void initTestCase() { TestApp::useProgramSettings(); }
    void init();
    void cleanup();
    // Qt Test pairs a test with its rows by the _data suffix, so the two names must change
    // together. init and cleanup run around every row, and no row sees state left by another.
    void setStateSignals_data();
    void setStateSignals();
    void stateTexts_data();
    void stateTexts();
    void pausesAndPeerAborts();
    void speedWindow();
    void remainingTimeUnknownWhileStalled();
    void progressAndNames();
    void actions_data();
    void actions();
    void openGoesThroughTheHook();
    void stateIcons();
    void previewType_data();
    void previewType();
    void ranges();
    void contiguousBytes();
    void nextRange_data();
    void nextRange();

private:
    KNetworkTraffic *traffic() const { return mFix->network()->traffic(); }
    // Gives null when user 2 is missing or of another type; init checks this once for all tests.
    KUserAccepted *bob() const { return qobject_cast<KUserAccepted *>(mFix->network()->users()->userById(2)); }
    // Owns the network behind traffic() and bob(), whose pointers are valid from init to cleanup.
    // Items are locals of the test functions, so they are gone before cleanup drops the network
    // they refer to.
    std::unique_ptr<UsersFixture> mFix;
};

void TestKTrafficItem::init()
{
    mFix = std::make_unique<UsersFixture>(kMe, QString());
    mFix->network()->updateObjectFromXml(mFix->element(kBob));
    // A failure in init makes Qt Test skip the test function, which is why the tests use bob()
    // without checking it.
    QVERIFY(bob());
}

void TestKTrafficItem::cleanup()
{
    // The opener is static and outlives a test. The one set in openGoesThroughTheHook refers to a
    // local list, so it must be cleared before another test could call it.
    KTrafficItem::setOpener({});
    mFix.reset();
}

void TestKTrafficItem::setStateSignals_data()
{
    QTest::addColumn<int>("fromState");
    QTest::addColumn<int>("fromError");
    QTest::addColumn<int>("toState");
    QTest::addColumn<int>("toError");
    QTest::addColumn<int>("stateChanges");
    QTest::addColumn<int>("modifications");
    QTest::addColumn<int>("completions");
    QTest::addColumn<bool>("keepsRemoteId");
    QTest::newRow("same state and error: nothing") << 20 << 0 << 20 << 0 << 0 << 0 << 0 << true;
    // Only the reason changes, from 16 to 7. That counts as a modification, but the contact's id
    // survives because the forgetting goes with a change of state.
    QTest::newRow("aborted, another reason: no state change") << 3 << 16 << 3 << 7 << 0 << 1 << 0 << true;
    QTest::newRow("queued to running keeps the contact's id") << 20 << 0 << 41 << 0 << 1 << 1 << 0 << true;
    QTest::newRow("running to queued by the contact") << 41 << 0 << 21 << 0 << 1 << 1 << 0 << true;
    // Moves among queued and running states (20, 21, 41) keep the id; entering 2, 3 or 1 from a
    // running state resets it to 0.
    QTest::newRow("running to waiting forgets it") << 41 << 0 << 2 << 0 << 1 << 1 << 0 << false;
    QTest::newRow("aborting forgets it") << 38 << 0 << 3 << 5 << 1 << 1 << 0 << false;
    QTest::newRow("completing") << 41 << 0 << 1 << 0 << 1 << 1 << 1 << false;
}

void TestKTrafficItem::setStateSignals()
{
    QFETCH(int, fromState);
    QFETCH(int, fromError);
    QFETCH(int, toState);
    QFETCH(int, toError);
    QFETCH(int, stateChanges);
    QFETCH(int, modifications);
    QFETCH(int, completions);
    QFETCH(bool, keepsRemoteId);
    Item item(KTrafficItem::DownloadSource, true, QStringLiteral("\\\\bob\\a.txt"), bob(), traffic());
    item.setState(fromState, fromError);
    // Set after the first setState, since entering a state such as 3 would reset it.
    item.setRemoteId(9);
    // The spies are attached after the starting state is set, so they count the tested transition
    // alone.
    QSignalSpy states(&item, &KTrafficItem::stateChanged);
    QSignalSpy actions(&item, &KItem::actionsChanged);
    QSignalSpy modified(&item, &KTrafficItem::modified);
    QSignalSpy completed(&item, &KTrafficItem::completed);
    item.setState(toState, toError);
    QCOMPARE(states.size(), stateChanges);
    // The second argument of stateChanged is the state being left. The guard keeps first() off an
    // empty list in rows that expect no signal.
    if (stateChanges)
        QCOMPARE(states.first().at(1).toInt(), fromState);
    // actionsChanged and modified share one expected count: both fire once for a real change,
    // including a change of reason alone.
    QCOMPARE(actions.size(), modifications);
    QCOMPARE(modified.size(), modifications);
    QCOMPARE(completed.size(), completions);
    QCOMPARE(item.state(), toState);
    // An abort takes the new reason even when the state was already 3; for another state that
    // stays the same, the old error is expected to stand.
    QCOMPARE(item.error(), toState == 3 ? toError : (fromState == toState ? fromError : toError));
    QCOMPARE(item.remoteId(), keepsRemoteId ? 9 : 0);
}

void TestKTrafficItem::stateTexts_data()
{
    QTest::addColumn<QString>("contact"); // "none", "offline" or "online"
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("text");
    QTest::newRow("completed") << "online" << 1 << 0 << "Completed";
    QTest::newRow("waiting, contact connected") << "online" << 2 << 0 << "Queued by Bob";
    QTest::newRow("waiting, contact away") << "offline" << 2 << 0 << "Offline user";
    QTest::newRow("waiting, no contact") << "none" << 2 << 0 << "User out of your private network";
    QTest::newRow("aborted without reason") << "online" << 3 << 0 << "Aborted";
    QTest::newRow("aborted, unknown reason") << "online" << 3 << 12 << "Aborted (Unknown error)";
    // Reasons sent by the contact carry 128 on top: 0x87 is 128 + 7, read as reason 7, and 144
    // below is 128 + 16, the contact's pause as opposed to my own 16.
    QTest::newRow("aborted by the contact") << "online" << 3 << 0x87 << "Aborted (Deleted)";
    QTest::newRow("aborted, destination") << "online" << 3 << 9 << "Aborted (Destination folder not found)";
    QTest::newRow("aborted, disk full") << "online" << 3 << 13 << "Aborted (Disk full)";
    QTest::newRow("paused by me") << "online" << 3 << 16 << "Paused by me";
    QTest::newRow("paused by the contact") << "online" << 3 << 144 << "Paused by Bob";
    QTest::newRow("paused by a contact gone") << "none" << 3 << 144 << "Paused";
    QTest::newRow("queued by me") << "online" << 20 << 0 << "Queued by me";
    QTest::newRow("queued by the contact") << "online" << 21 << 0 << "Queued by Bob";
    QTest::newRow("queued by someone gone") << "none" << 21 << 0 << "Queued by remote";
    QTest::newRow("requesting") << "online" << 38 << 0 << "Requesting...";
    QTest::newRow("preparing") << "online" << 39 << 0 << "Preparing...";
    QTest::newRow("uploading") << "online" << 40 << 0 << "Uploading...";
    QTest::newRow("downloading") << "online" << 41 << 0 << "Downloading...";
    QTest::newRow("no such state") << "online" << 7 << 0 << "";
}

void TestKTrafficItem::stateTexts()
{
    QFETCH(QString, contact);
    QFETCH(int, state);
    QFETCH(int, error);
    QFETCH(QString, text);
    // Bob is not connected when freshly loaded, so the "offline" rows need no step of their own.
    if (contact == QLatin1String("online"))
        bob()->setState(StateConnected, 0);
    const KUserAccepted *user = contact == QLatin1String("none") ? nullptr : bob();
    QCOMPARE(KTrafficItem::stateTextFor(user, state, error), text);
}

void TestKTrafficItem::pausesAndPeerAborts()
{
    // A pause of the contact's gives way to its later abort; a pause of mine does not.
    Item theirs(KTrafficItem::DownloadSource, true, QStringLiteral("\\\\bob\\a.txt"), bob(), traffic());
    theirs.setState(41);
    // The message carries the plain reason 16 and the item stores 16 + 128 = 144. isPaused() stays
    // false, as it tells of my own pause and not the contact's.
    theirs.take(1029, i32(16));
    QCOMPARE(theirs.error(), 144);
    QVERIFY(!theirs.isPaused());
    theirs.take(1029, i32(7));
    QCOMPARE(theirs.stateText(), QStringLiteral("Aborted (Deleted)"));

    Item mine(KTrafficItem::DownloadSource, true, QStringLiteral("\\\\bob\\b.txt"), bob(), traffic());
    // The pause goes through the action, as from a menu, and must end in the same state as error
    // 16, so the contact's abort below cannot replace it.
    mine.execAction(ActionPauseDownload, nullptr);
    QVERIFY(mine.isPaused());
    mine.take(1029, i32(7));
    QCOMPARE(mine.stateText(), QStringLiteral("Paused by me"));

    // A completed transfer stays completed; a short message changes nothing.
    Item done(KTrafficItem::Upload, false, QStringLiteral("\\\\alice\\c.txt"), bob(), traffic());
    done.setState(1);
    done.take(1029, i32(7));
    QCOMPARE(done.state(), 1);
    Item running(KTrafficItem::Upload, false, QStringLiteral("\\\\alice\\d.txt"), bob(), traffic());
    running.setState(40);
    // Three bytes are too few for the 32-bit reason, so the item must stay running instead of
    // aborting with a half-read value.
    running.take(1029, QByteArray(3, '\0'));
    QCOMPARE(running.state(), 40);
}

void TestKTrafficItem::speedWindow()
{
    Item item(KTrafficItem::DownloadSource, true, QStringLiteral("\\\\bob\\a.txt"), bob(), traffic());
    item.total = 100 * 1024;
    item.setState(41);
    // -1 means not measured, as distinct from 0.0, which is a measured standstill.
    QCOMPARE(item.speed(), -1.0);
    for (qint64 bytes : {1024, 2048, 3072}) {
        item.addBytes(bytes);
        item.updateSpeed();
    }
    // Three samples of 1, 2 and 3 KB, and the new second.
    QCOMPARE(item.speed(), 2.0);
    // 100 KB at 2 KB/s gives 50 seconds. addBytes feeds the speed window and leaves done alone,
    // otherwise the 6 KB added would shorten this.
    QCOMPARE(item.remainingTime(), 50);
    // The window now holds 6144 bytes over four samples; 2.05 KB/s differs by less than 5 %.
    item.addBytes(qint64(2.05 * 4 * 1024) - 6144 + 1);
    item.updateSpeed();
    QCOMPARE(item.speed(), 2.0);
    QCOMPARE(item.remainingTime(), 49);
    // Fifteen seconds at most: old samples leave the window.
    for (int i = 0; i < 20; ++i) {
        item.addBytes(10240);
        item.updateSpeed();
    }
    QCOMPARE(item.speed(), 10.0);
    // Leaving the running states forgets the measure.
    item.setState(20);
    QCOMPARE(item.speed(), -1.0);
    QCOMPARE(item.speedText(), QString());
}

void TestKTrafficItem::remainingTimeUnknownWhileStalled()
{
    Item item(KTrafficItem::DownloadFile, true, QStringLiteral("\\\\bob\\b.txt"), bob(), traffic());
    item.total = 100 * 1024;
    item.setState(41);
    // Nothing measured yet: no end to tell.
    QCOMPARE(item.remainingTimeText(), QStringLiteral("Unknown"));
    for (int i = 0; i < 3; ++i) {
        item.addBytes(2048);
        item.updateSpeed();
    }
    // 2 KB in each of three samples is 2 KB/s, and 100 KB at that rate takes 50 seconds.
    QCOMPARE(item.remainingTimeText(), QStringLiteral("00:00:50"));
    // The source stops sending: the window drains to nothing, and the time is unknown
    // again rather than counting down to a claimed end.
    for (int i = 0; i < 20; ++i)
        item.updateSpeed();
    QCOMPARE(item.speed(), 0.0);
    QCOMPARE(item.remainingTime(), -1);
    QCOMPARE(item.remainingTimeText(), QStringLiteral("Unknown"));
    // One more tick on an unknown time must leave it unknown, not count down from -1.
    item.updateSpeed();
    QCOMPARE(item.remainingTimeText(), QStringLiteral("Unknown"));
    // Bytes again: a new estimate.
    for (int i = 0; i < 15; ++i) {
        item.addBytes(1024);
        item.updateSpeed();
    }
    QVERIFY(item.remainingTime() > 0);
    QVERIFY(item.remainingTimeText().contains(QLatin1Char(':')));
}

void TestKTrafficItem::progressAndNames()
{
    Item item(KTrafficItem::DownloadFile, true, QStringLiteral("\\\\bob\\music\\a.mp3"), nullptr, traffic());
    // A negative size means unknown and shows no progress, while a size of 0 below counts as
    // finished; neither may reach the division of done by total.
    item.total = -1;
    QCOMPARE(item.progress(), 0.0);
    item.total = 0;
    QCOMPARE(item.progress(), 1.0);
    item.total = 400;
    item.done = 100;
    QCOMPARE(item.progress(), 0.25);
    QCOMPARE(item.fileName(), QStringLiteral("a.mp3"));
    // No contact is attached, yet a name is found from the path. The bare path further down has no
    // user component and gives "User deleted" instead.
    QCOMPARE(item.userName(), QStringLiteral("Bob"));
    Item bare(KTrafficItem::Upload, false, QStringLiteral("a.mp3"), nullptr, traffic());
    QCOMPARE(bare.userName(), QStringLiteral("User deleted"));
    QCOMPARE(bare.fileName(), QStringLiteral("a.mp3"));
    // A contact that signs up later is found by the path's first component.
    QCOMPARE(item.user(), nullptr);
    const QString carol = QStringLiteral("<accepteduser><id>3</id><name>bob2</name></accepteduser>");
    mFix->network()->updateObjectFromXml(mFix->element(carol));
    // bob2 merely begins with bob, so it must not be attached: the whole name has to match. Dave
    // below is matched by a contact named dave, so case does not count.
    QCOMPARE(item.user(), nullptr);
    Item later(KTrafficItem::DownloadFile, true, QStringLiteral("\\\\Dave\\x"), nullptr, traffic());
    mFix->network()->updateObjectFromXml(
        mFix->element(QStringLiteral("<accepteduser><id>4</id><name>dave</name></accepteduser>")));
    QVERIFY(later.user());
    QCOMPARE(later.user()->id(), 4);
}

void TestKTrafficItem::actions_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("userStarted");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("error");
    QTest::addColumn<QList<qint32>>("ids");
    using L = QList<qint32>;
    // The lists are compared in order, so these rows fix the menu order as well as its content.
    // Action 18 is offered while running and 19 while paused; a download aborted by the contact
    // offers both.
    QTest::newRow("my download, running") << 1 << true << 41 << 0 << L{18, 23, 20};
    QTest::newRow("my download, paused") << 1 << true << 3 << 16 << L{19, 23, 20};
    QTest::newRow("my download, aborted by the contact") << 1 << true << 3 << 0x87 << L{18, 19, 23, 20};
    QTest::newRow("my download, completed") << 1 << true << 1 << 0 << L{0};
    QTest::newRow("a folder download opens at once") << 0 << true << 2 << 0 << L{18, 23, 20, 0};
    QTest::newRow("an upload a contact asked for, queued") << 3 << false << 20 << 0 << L{23, 22};
    QTest::newRow("my push, running") << 3 << true << 40 << 0 << L{15, 23, 17};
    QTest::newRow("an HTTP upload") << 4 << false << 40 << 0 << L{};
}

void TestKTrafficItem::actions()
{
    QFETCH(int, kind);
    QFETCH(bool, userStarted);
    QFETCH(int, state);
    QFETCH(int, error);
    QFETCH(QList<qint32>, ids);
    Item item(KTrafficItem::TrafficKind(kind), userStarted, QStringLiteral("\\\\bob\\a.txt"), bob(), traffic());
    item.setState(state, error);
    QCOMPARE(item.actions(), ids);
    // An action that the item does not offer is refused with false, whatever its state.
    QVERIFY(!item.execAction(ActionRename, nullptr));
}

void TestKTrafficItem::openGoesThroughTheHook()
{
    QStringList opened;
    // Stands in for the real opener, so that no outside program starts and the path can be
    // inspected.
    KTrafficItem::setOpener([&opened](const QString &path) {
        opened << path;
        return true;
    });
    Item item(KTrafficItem::DownloadFile, true, QStringLiteral("\\\\bob\\a.avi"), bob(), traffic());
    // Refused while unfinished. The single entry expected in the list at the end also shows that
    // this first call did not reach the opener.
    QVERIFY(!item.execAction(ActionOpenWithShell, nullptr));
    item.setState(1);
    QVERIFY(item.execAction(ActionOpenWithShell, nullptr));
    QCOMPARE(opened, QStringList{QDir::toNativeSeparators(QStringLiteral("/tmp/done/a.avi"))});
}

void TestKTrafficItem::stateIcons()
{
    // QIcon has no equality operator, so the icons are compared by their pixels at one size.
    const auto same = [](const QIcon &icon, const char *name) {
        return icon.pixmap(16).toImage() == QIcon(QLatin1String(name)).pixmap(16).toImage();
    };
    // Without the resources, both sides of same() could be blank and compare equal, so their
    // presence is checked first.
    QVERIFY(!QIcon(QStringLiteral(":/traffics/download")).isNull());
    Item upload(KTrafficItem::Upload, false, QStringLiteral("\\\\alice\\a.txt"), bob(), traffic());
    upload.setState(3, 7);
    QVERIFY(same(upload.stateIcon(), ":/traffics/abortedupload"));
    upload.setState(20);
    QVERIFY(same(upload.stateIcon(), ":/traffics/upload"));
    Item download(KTrafficItem::DownloadFile, true, QStringLiteral("\\\\bob\\a.txt"), bob(), traffic());
    download.setState(3, 16);
    QVERIFY(same(download.stateIcon(), ":/traffics/aborteddownload"));
    // Running transfers blink with the manager's half-second tick.
    download.setState(41);
    // A running item shows no icon on an even count and its own on an odd one. A new manager
    // starts even, and animateBusyItems moves it on by one tick.
    QCOMPARE(traffic()->animationCounter() % 2, 0);
    QVERIFY(download.stateIcon().isNull());
    traffic()->animateBusyItems();
    QVERIFY(same(download.stateIcon(), ":/traffics/download"));
    download.setState(1);
    QVERIFY(same(download.stateIcon(), ":/traffics/completed"));
}

void TestKTrafficItem::previewType_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("done");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("type");
    QTest::newRow("avi in the video window") << "\\\\bob\\a.avi" << qint64(10) << 20 << 2;
    // The upper-case extension checks that matching ignores case.
    QTest::newRow("mkv in the video window") << "\\\\bob\\a.MKV" << qint64(10) << 20 << 2;
    QTest::newRow("divx in the video window") << "\\\\bob\\a.divx" << qint64(10) << 20 << 2;
    QTest::newRow("mp3 in a player") << "\\\\bob\\a.mp3" << qint64(10) << 20 << 1;
    // No bytes are done, but a running transfer can be previewed anyway; the next row has neither
    // bytes nor a running state and gets 0.
    QTest::newRow("mp4 in a player") << "\\\\bob\\a.mp4" << qint64(0) << 41 << 1;
    QTest::newRow("nothing yet") << "\\\\bob\\a.mp4" << qint64(0) << 20 << 0;
    QTest::newRow("not a medium") << "\\\\bob\\a.txt" << qint64(10) << 41 << 0;
    QTest::newRow("completed") << "\\\\bob\\a.avi" << qint64(10) << 1 << 0;
}

void TestKTrafficItem::previewType()
{
    QFETCH(QString, path);
    QFETCH(qint64, done);
    QFETCH(int, state);
    QFETCH(int, type);
    Item item(KTrafficItem::DownloadFile, true, path, bob(), traffic());
    item.done = done;
    item.setState(state);
    QCOMPARE(item.previewType(), type);
    // The same path and byte count as an upload give no preview, whichever type the row expects
    // for the download.
    Item upload(KTrafficItem::Upload, false, path, bob(), traffic());
    upload.done = done;
    QCOMPARE(upload.previewType(), 0);
}

void TestKTrafficItem::ranges()
{
    KTrafficDownloadBlocks blocks(nullptr);
    blocks.setRanges({{0, 100}});
    // addRange returns the end of the part it accepts, or 0 for nothing. Here the new range starts
    // where 0-100 ends, so the two become one entry.
    QCOMPARE(blocks.addRange(100, 200, false), 200);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE(blocks.ranges(), (QMap<qint64, qint64>{{0, 200}}));
    // The start, 150, is already received, so the whole range is refused even though 200-250 would
    // be new.
    QCOMPARE(blocks.addRange(150, 250, false), 0);
    QCOMPARE(blocks.addRange(250, 300, false), 300);
    QCOMPARE(blocks.ranges(), (QMap<qint64, qint64>{{0, 200}, {250, 300}}));
    // A dry run says what would be taken and takes nothing.
    QCOMPARE(blocks.addRange(200, 260, true), 250);
    QCOMPARE(blocks.total(), 250);
    QCOMPARE(blocks.addRange(200, 260, false), 250);
    // The taken part grows the range on its left but is not joined to the one on its right, so
    // touching entries are normal in the book.
    QCOMPARE(blocks.ranges(), (QMap<qint64, qint64>{{0, 250}, {250, 300}}));
    QCOMPARE(blocks.total(), 300);
    // The end of a range touching the next one takes nothing more.
    QCOMPARE(blocks.addRange(250, 260, false), 0);
    // Before the first range, cut at it.
    blocks.setRanges({{100, 200}});
    QCOMPARE(blocks.addRange(50, 150, false), 100);
    QCOMPARE(blocks.total(), 150);
    // Ranges from a damaged state file are left out.
    blocks.setRanges({{-5, 10}, {20, 10}, {30, 40}});
    QCOMPARE(blocks.ranges(), (QMap<qint64, qint64>{{30, 40}}));
}

void TestKTrafficItem::contiguousBytes()
{
    KTrafficDownloadBlocks blocks(nullptr);
    blocks.setRanges({{0, 100}, {100, 300}, {400, 500}});
    // The count crosses touching entries: from 50 through 100 to 300 is 250 bytes, where the gap
    // stops it. The second argument is an end position, not a length, so 50 to 60 below gives 10.
    QCOMPARE(blocks.contiguousBytes(50, 1000), 250);
    QCOMPARE(blocks.contiguousBytes(350, 1000), 0);
    QCOMPARE(blocks.contiguousBytes(50, 60), 10);
    QCOMPARE(blocks.contiguousBytes(450, 1000), 50);
}

void TestKTrafficItem::nextRange_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QMap<qint64, qint64>>("received");
    QTest::addColumn<QList<qint64>>("others");
    QTest::addColumn<int>("index");
    QTest::addColumn<qint64>("offset");
    // Being qint64, it makes the products match the column type; Qt Test rejects a row value of
    // another type.
    const qint64 mib = 1048576;
    using M = QMap<qint64, qint64>;
    using L = QList<qint64>;
    // The list holds the other sources' offsets, -1 for one without a position, so the number of
    // sources is its size plus one. With two sources on 10 MiB the slices are 2 MiB and are dealt
    // out in turn: source 0 has 0 and 4 MiB, source 1 has 2 MiB.
    QTest::newRow("10 MiB, first of two") << 10 * mib << M{} << L{-1} << 0 << qint64(0);
    QTest::newRow("10 MiB, second of two") << 10 * mib << M{} << L{-1} << 1 << 2 * mib;
    // Three sources on 3 MiB get slices of 1 MiB, a third of the file each, so the second starts
    // at 1 MiB.
    QTest::newRow("3 MiB, second of three") << 3 * mib << M{} << L{-1, -1} << 1 << mib;
    QTest::newRow("alone: the first gap") << 10 * mib << M{{0, 100}} << L{} << 0 << qint64(100);
    QTest::newRow("two: its own slice") << 10 * mib << M{{0, 100}} << L{100} << 1 << 2 * mib;
    // Slice 0 is received and the other source is at 3 MiB, in its own slice, so source 0 goes on
    // to its next one at 4 MiB.
    QTest::newRow("two: the next own slice after received data")
        << 10 * mib << M{{0, 3 * mib}} << L{3 * mib} << 0 << 4 * mib;
    // The one gap, 100-200, is already being filled from 100. Source 1 of two starts at its share
    // of the gap: 100 + 100 * 1 / 2 = 150.
    QTest::newRow("gap taken: its share of it")
        << qint64(1000) << M{{0, 100}, {200, 1000}} << L{100} << 1 << qint64(150);
    // Five sources share three bytes, and 3 / 5 is 0 in whole numbers. Source 2 must still get a
    // usable offset: byte 0 is received, byte 1 is taken, so 2 is left.
    QTest::newRow("tiny file, many sources") << qint64(3) << M{{0, 1}} << L{1, -1, -1, -1} << 2 << qint64(2);
}

void TestKTrafficItem::nextRange()
{
    QFETCH(qint64, size);
    using TRanges = QMap<qint64, qint64>;
    QFETCH(TRanges, received);
    QFETCH(QList<qint64>, others);
    QFETCH(int, index);
    QFETCH(qint64, offset);
    KTrafficDownloadBlocks blocks(nullptr);
    blocks.setRanges(received);
    QCOMPARE(blocks.nextRange(size, others, index), offset);
}

// Supplies main() and the application object that the pixmaps in stateIcons need. The moc output
// is included at the end because the Q_OBJECT class is defined in this source file and must be
// seen first.
QTEST_MAIN(TestKTrafficItem)
#include "tst_ktrafficitem.moc"
