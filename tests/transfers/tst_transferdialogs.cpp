/*
 * Drives the transfer dialogs through their real widgets and checks what they emit, show and leave
 * on disk. The overwrite and count-down tests need no network. The shutdown and bulk tests put
 * home-made transfers into the manager of a user network. The create-downloads tests go further: a
 * scripted peer plays Bob over loopback, his share tree is built by hand, and the test decides
 * when each folder request is answered or refused. The tests share one services object, so
 * whatever a test hangs on it has to be taken off or cleared again. Dialogs are held in QPointers,
 * because several checks wait for a dialog to delete itself.
 */
#include "core/kactionid.h"
#include "peerhandover.h"
#include "scriptedpeer.h"
#include "shares/kshareddirectory.h"
#include "shares/ksharedfile.h"
#include "shares/ksharedfolder.h"
#include "shares/kusershare.h"
#include "core/ktranslator.h"
#include "transfers/ktrafficdownloaddirectory.h"
#include "transfers/ktrafficdownloadfile.h"
#include "transfers/ui/wcreatedownloads.h"
#include "widgets/wrequestpassword.h"
#include "wirebytes.h"
#include "network/knetwork.h"
#include "platform/kpoweroff.h"
#include "testapp.h"
#include "testmainservices.h"
#include "transfers/knetworktraffic.h"
#include "transfers/ktrafficitem.h"
#include "transfers/ui/wcountdown.h"
#include "transfers/ui/woverwrite.h"
#include "transfers/ui/wprogresstraffics.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "usersfixture.h"
#include "widgets/wprogress.h"
#include "spin.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Carries no address or key, which is enough for the tests that never connect a peer.
const QString kMe = QStringLiteral("<me><id>1</id><name>alice</name></me>");
// The key here has to equal the one given to PeerHandOver and to dial() in BobShares::start.
const QString kAlice =
    QStringLiteral("<me><id>1</id><name>Alice</name><address><publicip>203.0.113.5</publicip>"
                   "<privateip>192.168.1.10</privateip><port>3728</port><key>alice-key</key></address></me>");
// Id 2 ties three places together: this element, the hello the scripted peer sends, and the lookup
// in bob().
const QString kBob = QStringLiteral(
    "<accepteduser><id>2</id><name>Bob</name><version>3.01.006</version><address><publicip>203.0.113.5</publicip>"
    "<privateip>127.0.0.1</privateip><port>3728</port><key>bob-key</key></address></accepteduser>");

// Bob, connected over loopback, with a share tree made by hand on my side: listings are
// answered only by their closing message.
struct BobShares
{
    // Members are destroyed in reverse order, so the peer goes first, then the hand-over and the
    // network, and the directory holding the downloads is removed last.
    QTemporaryDir dir;
    std::unique_ptr<UsersFixture> fix;
    std::unique_ptr<PeerHandOver> handOver;
    ScriptedPeer peer;
    TestMainServices *services = nullptr;

    // Runs before the members are destroyed, so the shared services object drops its pointer while
    // the network still exists and the next test does not find a dangling one.
    ~BobShares()
    {
        // Null when start() was never called.
        if (services)
            services->net = nullptr;
    }
    // The application's services name this network as the signed-in one.
    bool start(TestMainServices &app)
    {
        // Stored before anything can fail, so the destructor also resets the network pointer after
        // a start() that returned false.
        services = &app;
        // The group 1 is the id in kAlice. Downloads land in the temporary directory, and both the
        // setting and the directory exist before the network is created.
        QSettings().setValue(QStringLiteral("1/Traffic/TrafficDownloadPath"), dir.filePath(QStringLiteral("dl")));
        QDir().mkpath(dir.filePath(QStringLiteral("dl")));
        fix = std::make_unique<UsersFixture>(kAlice, QString());
        app.net = fix->network();
        handOver = std::make_unique<PeerHandOver>(fix->network(), QStringLiteral("alice-key"));
        // Bob has to be a known user before the peer dials in and introduces itself with his id.
        fix->network()->updateObjectFromXml(fix->element(kBob));
        if (!peer.dial(handOver->port(), QStringLiteral("alice-key")))
            return false;
        TPeerProfile me;
        me.id = 2;
        peer.send(ScriptedPeer::helloV3(me));
        // The wait comes first because it lets the connection proceed; bob() is then tested for
        // null before it is used. Clearing the received messages afterwards makes later counts
        // start at zero.
        const bool up = !peer.waitFor(258).isEmpty() && bob() && bob()->isConnected();
        peer.clearReceived();
        return up;
    }
    // Null when user 2 is not an accepted user, which start() relies on in its check.
    KUserAccepted *bob() const { return qobject_cast<KUserAccepted *>(fix->network()->users()->userById(2)); }
    KNetworkTraffic *traffic() const { return fix->network()->traffic(); }
    KSharedItem *folder(const QString &name)
    {
        auto *folder = new KSharedFolder(name, 0);
        bob()->share()->addChild(folder);
        return folder;
    }
    // The dates are fixed and in UTC, so nothing depends on the clock or time zone of the machine.
    static KSharedItem *file(KSharedItem *parent, const QString &name, qint64 size = 100)
    {
        auto *file = new KSharedFile(name, size, QDateTime(QDate(2026, 5, 1), QTime(9, 0), Qt::UTC),
                                     QDateTime(QDate(2026, 5, 1), QTime(9, 0), Qt::UTC));
        parent->addChild(file);
        return file;
    }
    static KSharedItem *directory(KSharedItem *parent, const QString &name)
    {
        auto *directory = new KSharedDirectory(name, 0);
        parent->addChild(directory);
        return directory;
    }
    // Ends the listing of one folder download. The id says which one, so two waiting folders can
    // be answered in either order.
    void listed(KTrafficDownloadDirectory *directory)
    {
        peer.send(WireBytes::cat({WireBytes::i16(1035), WireBytes::i32(directory->id())}));
    }
    // Refuses the listing request of one folder download. The trailing 6 is the value after which
    // the tests expect a password prompt.
    void refusedForPassword(KTrafficDownloadDirectory *directory)
    {
        peer.send(WireBytes::cat({WireBytes::i16(1029), WireBytes::i32(directory->id()), WireBytes::i32(6)}));
    }
    // Gives paths relative to the download directory with forward slashes, so expectations read
    // the same on every platform. The sort goes by character code: "Pics/Trip/b.jpg" comes before
    // "Pics/a.jpg" because T precedes a.
    QStringList localPaths(KTrafficDownloadDirectory *directory) const
    {
        QStringList out;
        for (KTrafficDownloadFile *file : directory->files())
            out << QDir(dir.filePath(QStringLiteral("dl")))
                       .relativeFilePath(QDir::fromNativeSeparators(file->localPath()));
        out.sort();
        return out;
    }
};

// Finds a waiting folder download by the last part of its path. The backslash in front makes the
// whole name count: "Pics" does not match a folder called "MyPics". Returns null when none fits,
// so callers check before use.
KTrafficDownloadDirectory *pendingNamed(WCreateDownloads *dialog, const QString &name)
{
    for (KTrafficDownloadDirectory *d : dialog->pendingDirectories()) {
        if (d->filePath().endsWith(QLatin1Char('\\') + name))
            return d;
    }
    return nullptr;
}

// A transfer the test starts and steers; deleting it goes through the manager.
class Item : public KTrafficItem
{
public:
    // Every item starts in the Downloading state, uploads too, so it counts as running and can be
    // paused or completed by the test.
    Item(TrafficKind kind, KNetworkTraffic *traffic)
        : KTrafficItem(kind, true, QStringLiteral("\\\\bob\\Shared\\a.avi"), nullptr, traffic)
    {
        setState(Downloading);
    }
    // With a fixed size and nothing ever done, an item only changes state when the test or an
    // action makes it.
    qint64 size() const override { return 1000; }
    qint64 doneBytes() const override { return 0; }
    void deleteByUser() override { manager()->deleteTrafficItem(this); }
    // A slow transfer: each action costs this long.
    void abort(qint32 reason) override
    {
        // The sleep blocks the calling thread, so it uses up the time slice of the bulk dialog
        // just as slow work would.
        if (costMs > 0)
            QTest::qSleep(costMs);
        KTrafficItem::abort(reason);
    }
    // Zero means no delay; only the test that stops half-way sets it.
    int costMs = 0;
};

// Stands in for the real power-off and counts the calls, so the machine running the tests stays
// on. The tests create it on the stack and install it by pointer, which is why they set the
// instance back to null before it goes out of scope.
class RecordingPowerOff : public KPowerOff
{
public:
    void powerOff() override { ++calls; }
    int calls = 0;
};

// Describes one download whose destination lies directly in dir. Whether it conflicts depends only
// on whether a file of that name exists there, which the tests arrange with writeFile.
TOverwriteFile planned(const QString &dir, const QString &name, qint64 size = 10)
{
    TOverwriteFile file;
    file.name = name;
    file.remotePath = QStringLiteral("\\\\bob\\Shared\\") + name;
    file.date = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    file.size = size;
    file.destination = dir + QLatin1Char('/') + name;
    return file;
}

// A file that cannot be opened reads as empty, so this only proves something when compared with
// non-empty content.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because QVERIFY leaves the function with a plain return. The QFile is closed at the
// end of the scope, so the bytes are on disk before a dialog looks for conflicts.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Null when the dialog has no such button; overwriteFlows uses that to check that Cancel is
// absent.
QPushButton *button(WDialog *dialog, QDialogButtonBox::StandardButton which)
{
    return dialog->buttonBox()->button(which);
}

// Folds the overwrite mark into the name for easy comparison: a file accepted for replacement
// reads "a.txt!", one without a conflict reads "a.txt".
QStringList names(const QList<TOverwriteFile> &files)
{
    QStringList out;
    for (const TOverwriteFile &f : files)
        out << f.name + (f.overwrite ? QStringLiteral("!") : QString());
    return out;
}

} // namespace

// The overwrite question, the shutdown count-down and the bulk transfer actions.
class TestTransferDialogs : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs initTestCase first and then the slots in the order declared here; a slot ending
    // in _data supplies the rows for the slot it is named after.
    void initTestCase();
    void overwriteFlows_data();
    void overwriteFlows();
    void overwriteWithoutConflictNeverShows();
    void overwriteBoxDisabledOnTheLast();
    void countDown();
    void countDownCancelled();
    void shutdownAfterTheLastMarkedTransfer();
    void bulkActionTable_data();
    void bulkActionTable();
    void bulkActionsQuickAndHidden();
    void bulkActionsSkipDeletedAndAbort();
    void progressBarOnTheOverlay();
    void createDownloadsWithFoldersAndAPassword();
    void createDownloadsHiddenBelow64Files_data();
    void createDownloadsHiddenBelow64Files();
    void createDownloadsCancelAndRejectedPrompt();

private:
    // Shared by all test functions, so recorded sounds and the network pointer carry over from one
    // to the next unless reset.
    TestMainServices mServices;
};

void TestTransferDialogs::initTestCase()
{
    TestApp::useProgramSettings();
    // QSignalSpy can only record an argument whose type is registered; without this the list sent
    // by overwriteAccepted could not be read back.
    qRegisterMetaType<QList<TOverwriteFile>>();
}

// Each step answers the entry shown: y (Yes), n (No), Y/N (with the box ticked), c (Cancel all).
void TestTransferDialogs::overwriteFlows_data()
{
    // "asked" lists the entries in the order the dialog shows them, and "result" the files it
    // hands back, in the notation of names(). "hasBox" covers both the check box and the Cancel
    // button, which appear together.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("answers");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QStringList>("result");
    QTest::addColumn<bool>("hasBox");

    const QStringList one{QStringLiteral("a.txt")};
    const QStringList three{QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")};
    QTest::newRow("one conflict, yes") << one << one << "y" << one << QStringList{"a.txt!"} << false;
    QTest::newRow("one conflict, no") << one << one << "n" << one << QStringList() << false;
    // b.txt does not exist, so it is never asked about and passes unmarked. The n drops a.txt and
    // the y marks c.txt, leaving b.txt and c.txt!.
    QTest::newRow("first and third exist, no then yes")
        << three << QStringList{"a.txt", "c.txt"} << "ny" << QStringList{"a.txt", "c.txt"}
        << QStringList{"b.txt", "c.txt!"} << true;
    QTest::newRow("yes with the box marks every later conflict")
        << three << three << "Y" << QStringList{"a.txt"} << QStringList{"a.txt!", "b.txt!", "c.txt!"} << true;
    // One answer settles both conflicts: c.txt is dropped without being shown, while b.txt stays
    // because it never was a conflict.
    QTest::newRow("no with the box drops every later conflict")
        << three << QStringList{"a.txt", "c.txt"} << "N" << QStringList{"a.txt"} << QStringList{"b.txt"} << true;
    // Cancelling also discards the a.txt already accepted. The signal still comes, with an empty
    // list.
    QTest::newRow("cancel all after a yes")
        << three << three << "yc" << QStringList{"a.txt", "b.txt"} << QStringList() << true;
}

// Replays one row by clicking real buttons, then checks the questions asked, the list emitted, the
// untouched files and the dialog's own deletion.
void TestTransferDialogs::overwriteFlows()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, existing);
    QFETCH(QString, answers);
    QFETCH(QStringList, asked);
    QFETCH(QStringList, result);
    QFETCH(bool, hasBox);

    QTemporaryDir dir;
    QList<TOverwriteFile> list;
    for (const QString &name : files)
        list << planned(dir.path(), name);
    for (const QString &name : existing)
        writeFile(dir.filePath(name), "mine");

    QPointer<WOverwrite> dialog = WOverwrite::create(list, nullptr);
    QSignalSpy spy(dialog.data(), &WOverwrite::overwriteAccepted);
    auto *box = dialog->findChild<QCheckBox *>();
    // isVisibleTo asks whether the box would show along with its dialog, so it does not depend on
    // the dialog being on screen.
    QCOMPARE(box->isVisibleTo(dialog), hasBox);
    QCOMPARE(button(dialog, QDialogButtonBox::Cancel) != nullptr, hasBox);
    if (hasBox)
        QCOMPARE(button(dialog, QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel all"));

    QStringList seen;
    for (const QChar answer : answers) {
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        // Read before the click, because the click moves the dialog on to the next conflict or
        // ends the walk.
        seen << dialog->files().at(dialog->current()).name;
        // Set on every step, since the tick must be in place when the button is pressed and must
        // not linger from the step before.
        box->setChecked(answer.isUpper());
        if (answer.toLower() == QLatin1Char('y'))
            button(dialog, QDialogButtonBox::Yes)->click();
        else if (answer.toLower() == QLatin1Char('n'))
            button(dialog, QDialogButtonBox::No)->click();
        else
            button(dialog, QDialogButtonBox::Cancel)->click();
    }
    QCOMPARE(seen, asked);
    // The end of the walk answers on the next turn of the event loop.
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(names(spy.at(0).at(0).value<QList<TOverwriteFile>>()), result);
    // The user's files stay until a download completes and replaces one.
    for (const QString &name : existing) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("mine"));
    }
    QTRY_VERIFY(!dialog);
    // Counted again after the deletion, to show that closing the dialog does not emit a second
    // answer.
    QCOMPARE(spy.count(), 1);
}

// The directory is empty, so neither destination exists and the whole list comes back unmarked and
// in order.
void TestTransferDialogs::overwriteWithoutConflictNeverShows()
{
    QTemporaryDir dir;
    const QList<TOverwriteFile> list{planned(dir.path(), QStringLiteral("a.txt")),
                                     planned(dir.path(), QStringLiteral("b.txt"))};
    QPointer<WOverwrite> dialog = WOverwrite::create(list, nullptr);
    // Connected after the constructor returned, as the creator does.
    QSignalSpy spy(dialog.data(), &WOverwrite::overwriteAccepted);
    QVERIFY(!dialog->isVisible());
    // Zero at this point shows that the answer is deferred. Were it emitted during construction,
    // no caller could have connected in time.
    QCOMPARE(spy.count(), 0);
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(names(spy.at(0).at(0).value<QList<TOverwriteFile>>()), names(list));
    QTRY_VERIFY(!dialog);
}

// The box applies an answer to later conflicts, so it is enabled on a.txt, with b.txt still to
// come, and disabled on b.txt, after which nothing remains.
void TestTransferDialogs::overwriteBoxDisabledOnTheLast()
{
    QTemporaryDir dir;
    const QList<TOverwriteFile> list{planned(dir.path(), QStringLiteral("a.txt")),
                                     planned(dir.path(), QStringLiteral("b.txt"))};
    writeFile(dir.filePath(QStringLiteral("a.txt")), "x");
    writeFile(dir.filePath(QStringLiteral("b.txt")), "x");
    QPointer<WOverwrite> dialog = WOverwrite::create(list, nullptr);
    auto *box = dialog->findChild<QCheckBox *>();
    QVERIFY(box->isEnabled());
    const QStringList texts = [&] {
        QStringList out;
        for (QLabel *label : dialog->findChildren<QLabel *>())
            out << label->text();
        return out;
    }();
    QVERIFY(texts.contains(QStringLiteral("a.txt")));
    QVERIFY(texts.contains(QStringLiteral("Do you want to overwrite this element")));
    button(dialog, QDialogButtonBox::Yes)->click();
    QCOMPARE(dialog->current(), 1);
    QVERIFY(!box->isEnabled());
    dialog->reject();
}

void TestTransferDialogs::countDown()
{
    // Drops sounds recorded by earlier tests, so the five beeps checked below belong to this
    // count-down.
    mServices.sounds.clear();
    RecordingPowerOff recorder;
    KPowerOff::setInstance(&recorder);
    // The program's English catalogue, as a user who chose no language has it: it counts
    // the last second as one.
    QDir::setSearchPaths(QStringLiteral("languages"),
                         {QCoreApplication::applicationDirPath() + QStringLiteral("/languages")});
    const QString testName = QCoreApplication::applicationName();
    // The name is changed only while the translator is constructed and restored at once, because a
    // default QSettings also derives its storage from the application name.
    QCoreApplication::setApplicationName(QStringLiteral("TessaLoom"));
    KTranslator english(nullptr);
    QCoreApplication::setApplicationName(testName);
    QCOMPARE(english.languageCode(), QStringLiteral("EN"));
    QPointer<WCountDown> dialog = new WCountDown;
    dialog->setInterval(5);
    QSignalSpy accepted(dialog.data(), &QDialog::accepted);
    // What the windows connect when the manager asks for the count-down.
    connect(dialog.data(), &QDialog::accepted, &recorder, &KPowerOff::powerOff);
    QCOMPARE(dialog->text(), QStringLiteral("Your computer will shut down in 30 seconds"));
    QStringList texts;
    // Samples the text at each step of the bar. The connection is made after construction, so the
    // initial 30 is checked separately above.
    connect(dialog->findChild<QProgressBar *>(), &QProgressBar::valueChanged, this, [&] { texts << dialog->text(); });
    dialog->show();
    QTRY_COMPARE(accepted.count(), 1);
    QCOMPARE(recorder.calls, 1);
    QCOMPARE(mServices.sounds, QStringList(5, QStringLiteral("beep")));
    QCOMPARE(texts.first(), QStringLiteral("Your computer will shut down in 29 seconds"));
    QCOMPARE(texts.last(), QStringLiteral("Your computer will shut down in 1 second"));
    // One text for each value from 29 down to 1; the final step adds none.
    QCOMPARE(texts.size(), 29);
    QTRY_VERIFY(!dialog);
    KPowerOff::setInstance(nullptr);
}

void TestTransferDialogs::countDownCancelled()
{
    RecordingPowerOff recorder;
    KPowerOff::setInstance(&recorder);
    QPointer<WCountDown> dialog = new WCountDown;
    dialog->setInterval(5);
    connect(dialog.data(), &QDialog::accepted, &recorder, &KPowerOff::powerOff);
    dialog->show();
    QTest::qWait(30);
    button(dialog, QDialogButtonBox::Cancel)->click();
    QTRY_VERIFY(!dialog);
    // Leaves time for a count-down that is still running to finish, so a power-off after the
    // cancel would be caught.
    QTest::qWait(200);
    QCOMPARE(recorder.calls, 0);
    KPowerOff::setInstance(nullptr);
}

// All three transfers are marked. Deleting one must neither ask for the shutdown nor hold it up:
// after the first completes the count is still 0, and it becomes 1 only when the second, the last
// one left, completes.
void TestTransferDialogs::shutdownAfterTheLastMarkedTransfer()
{
    UsersFixture fix(kMe, QString());
    KNetworkTraffic *traffic = fix.network()->traffic();
    QVERIFY(traffic);
    auto *first = new Item(KTrafficItem::Upload, traffic);
    auto *second = new Item(KTrafficItem::Upload, traffic);
    auto *dropped = new Item(KTrafficItem::Upload, traffic);
    for (KTrafficItem *item : {first, second, dropped})
        traffic->addTrafficItem(item);
    QSignalSpy asked(traffic, &KNetworkTraffic::shutdownRequested);
    for (KTrafficItem *item : {first, second, dropped})
        QVERIFY(item->execAction(ActionShutdownWhenCompleted, nullptr));
    traffic->deleteTrafficItem(dropped);
    first->setState(KTrafficItem::Completed);
    QCOMPARE(asked.count(), 0);
    second->setState(KTrafficItem::Completed);
    QCOMPARE(asked.count(), 1);
}

// Pins how a bulk action turns into the action for one kind of transfer. Bulk 25 gives 15 for both
// upload kinds but 18 for a download, and -1 means the bulk action has no counterpart. The ids are
// literal, so renumbering the actions makes these rows fail.
void TestTransferDialogs::bulkActionTable_data()
{
    QTest::addColumn<int>("bulk");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("action");
    QTest::newRow("pause upload") << 25 << int(KTrafficItem::Upload) << 15;
    QTest::newRow("pause http upload") << 25 << int(KTrafficItem::HttpUpload) << 15;
    QTest::newRow("pause download") << 25 << int(KTrafficItem::DownloadFile) << 18;
    QTest::newRow("resume upload") << 26 << int(KTrafficItem::Upload) << 16;
    QTest::newRow("resume folder download") << 26 << int(KTrafficItem::DownloadDirectory) << 19;
    QTest::newRow("delete upload") << 27 << int(KTrafficItem::Upload) << 17;
    QTest::newRow("delete source") << 27 << int(KTrafficItem::DownloadSource) << 20;
    QTest::newRow("another action") << 24 << int(KTrafficItem::DownloadFile) << -1;
}

void TestTransferDialogs::bulkActionTable()
{
    QFETCH(int, bulk);
    QFETCH(int, kind);
    QFETCH(int, action);
    QCOMPARE(WProgressTraffics::transferAction(bulk, kind), action);
}

void TestTransferDialogs::bulkActionsQuickAndHidden()
{
    UsersFixture fix(kMe, QString());
    KNetworkTraffic *traffic = fix.network()->traffic();
    QList<KTrafficItem *> items;
    for (int i = 0; i < 20; ++i) {
        auto *item = new Item(KTrafficItem::Upload, traffic);
        traffic->addTrafficItem(item);
        items << item;
    }
    // One already paused offers no pause: skipped, and still counted.
    items.at(3)->execAction(ActionPauseUpload, nullptr);
    QWidget parent;
    QPointer<WProgressTraffics> dialog = WProgressTraffics::create(ActionPauseTransfers, items, &parent);
    // The dialog suspends repainting of its parent while it works; the last check of the test
    // makes sure it is switched on again.
    QVERIFY(!parent.updatesEnabled());
    QCOMPARE(dialog->total(), 20);
    QTRY_VERIFY(!dialog);
    for (KTrafficItem *item : items)
        QVERIFY(item->isPaused());
    QVERIFY(parent.updatesEnabled());
}

void TestTransferDialogs::bulkActionsSkipDeletedAndAbort()
{
    UsersFixture fix(kMe, QString());
    KNetworkTraffic *traffic = fix.network()->traffic();
    QList<Item *> items;
    QList<KTrafficItem *> given;
    for (int i = 0; i < 40; ++i) {
        auto *item = new Item(KTrafficItem::Upload, traffic);
        item->costMs = 20;
        traffic->addTrafficItem(item);
        items << item;
        given << item;
    }
    QPointer<WProgressTraffics> dialog = WProgressTraffics::create(ActionPauseTransfers, given, nullptr);
    // Deleted another way before its turn: dropped, never touched.
    traffic->deleteTrafficItem(items.takeLast());
    QCOMPARE(dialog->remaining(), 39);
    // A slice ends after the transfer that passed 50 ms: at most three of 20 ms (fewer
    // when the machine is slow).
    dialog->doNextTraffic();
    const int taken = 39 - dialog->remaining();
    QVERIFY2(taken >= 1 && taken <= 3, qPrintable(QString::number(taken)));
    QVERIFY(dialog->isInProgress());
    // The deleted one counts as done.
    QCOMPARE(dialog->progress()->value(), taken);
    // Stops the rest but undoes nothing. Transfers are taken from the front, so the first ones
    // stay paused and all after them are still Downloading.
    dialog->reject();
    QTRY_VERIFY(!dialog);
    int paused = 0;
    for (Item *item : items)
        paused += item->isPaused() ? 1 : 0;
    QCOMPARE(paused, taken);
    for (int i = 0; i < paused; ++i)
        QVERIFY(items.at(i)->isPaused());
    for (int i = paused; i < items.size(); ++i)
        QCOMPARE(items.at(i)->state(), qint32(KTrafficItem::Downloading));
}

// Progress mode starts without a bar, and only a range set within it brings one up. Values above
// the range are clamped: 40 with a maximum of 10 becomes 10.
void TestTransferDialogs::progressBarOnTheOverlay()
{
    WDialog dialog(QDialogButtonBox::Cancel, nullptr, WDialog::MODAL);
    dialog.setProgressRange(0, 10); // outside progress mode: nothing
    dialog.startProgress(QStringLiteral("Working..."), QDialogButtonBox::Cancel);
    QVERIFY(!dialog.progress()->hasBar());
    dialog.setProgressRange(0, 10);
    dialog.setProgressValue(4);
    QVERIFY(dialog.progress()->hasBar());
    QCOMPARE(dialog.progress()->value(), 4);
    dialog.setProgressValue(40);
    QCOMPARE(dialog.progress()->value(), 10);
    dialog.resize(320, 240);
    dialog.show();
    // Rendering into a pixmap makes the overlay and its bar actually paint.
    QVERIFY(!dialog.grab().isNull());
}

void TestTransferDialogs::createDownloadsWithFoldersAndAPassword()
{
    BobShares bob;
    QVERIFY(bob.start(mServices));
    KSharedItem *pics = bob.folder(QStringLiteral("Pics"));
    BobShares::file(pics, QStringLiteral("a.jpg"));
    KSharedItem *trip = BobShares::directory(pics, QStringLiteral("Trip"));
    BobShares::file(trip, QStringLiteral("b.jpg"));
    // Bob is still downloading this one himself.
    BobShares::file(trip, QStringLiteral("c.jpg"))->setFlags(KSharedItem::Incomplete);
    KSharedItem *secret = bob.folder(QStringLiteral("Private"));
    BobShares::file(secret, QStringLiteral("d.txt"));
    KSharedItem *docs = bob.folder(QStringLiteral("Docs"));
    KSharedItem *e = BobShares::file(docs, QStringLiteral("e.txt"));
    // Mine already: the download replaces it only once it completes.
    writeFile(bob.dir.filePath(QStringLiteral("dl/e.txt")), "mine");

    QPointer<WCreateDownloads> dialog = WCreateDownloads::createDownloads({pics, secret, e}, nullptr);
    QVERIFY(dialog->isVisible());
    // Only the two folders need a listing from Bob; e.txt was picked as a file and goes straight
    // into the file list.
    QCOMPARE(dialog->pendingDirectories().size(), 2);
    KTrafficDownloadDirectory *picsDownload = pendingNamed(dialog, QStringLiteral("Pics"));
    KTrafficDownloadDirectory *secretDownload = pendingNamed(dialog, QStringLiteral("Private"));
    QVERIFY(picsDownload && secretDownload);
    // Message 1034 requests a folder's listing. If both requests are not in yet, this waits for
    // one.
    QVERIFY(bob.peer.countOf(1034) == 2 || !bob.peer.waitFor(1034).isEmpty());

    bob.refusedForPassword(secretDownload);
    WRequestPassword *prompt = nullptr;
    // The macro evaluates the assignment again on each try, so prompt ends up set as soon as the
    // widget exists.
    QTRY_VERIFY((prompt = dialog->findChild<WRequestPassword *>()) != nullptr);
    // The other folder's listing is taken while the prompt is open.
    bob.listed(picsDownload);
    QTRY_COMPARE(dialog->listedDirectories().size(), 1);
    // c.jpg is left out because it is flagged Incomplete.
    QCOMPARE(dialog->files().size(), 3); // e.txt, a.jpg, Trip/b.jpg
    QCOMPARE(dialog->subTitle(), QStringLiteral("3 files"));

    // Without this the wait below would be satisfied by the earlier requests instead of the one
    // repeated with the password.
    bob.peer.clearReceived();
    prompt->passwordEdit()->setText(QStringLiteral("s3cret"));
    prompt->buttonBox()->button(QDialogButtonBox::Ok)->click();
    QVERIFY(!bob.peer.waitFor(1034).isEmpty());
    QCOMPARE(secretDownload->password(), QStringLiteral("s3cret"));
    // The last outstanding listing; only after it is the file list complete and can be checked for
    // conflicts.
    bob.listed(secretDownload);

    // An existing destination is asked about: keep it (No), the rest is created.
    WOverwrite *overwrite = nullptr;
    QTRY_VERIFY((overwrite = dialog->findChild<WOverwrite *>()) != nullptr && overwrite->isVisible());
    overwrite->buttonBox()->button(QDialogButtonBox::No)->click();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog, TestWait::ceiling());
    // The folder downloads are still usable here although the dialog is gone: on success they
    // outlive it, unlike after a cancel.
    QCOMPARE(bob.localPaths(picsDownload), (QStringList{"Pics/Trip/b.jpg", "Pics/a.jpg"}));
    QCOMPARE(bob.localPaths(secretDownload), QStringList{"Private/d.txt"});
    // Answering No means no download is created for e.txt at all, so the file on disk keeps its
    // content.
    QVERIFY(!bob.traffic()->findDownloadSource(QStringLiteral("\\\\Bob\\Docs\\e.txt")));
    QCOMPARE(readAll(bob.dir.filePath(QStringLiteral("dl/e.txt"))), QByteArray("mine"));
}

// The two rows sit on either side of the limit at which the dialog becomes visible.
void TestTransferDialogs::createDownloadsHiddenBelow64Files_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<bool>("shown");
    QTest::newRow("63 files") << 63 << false;
    QTest::newRow("64 files") << 64 << true;
}

void TestTransferDialogs::createDownloadsHiddenBelow64Files()
{
    QFETCH(int, files);
    QFETCH(bool, shown);
    BobShares bob;
    QVERIFY(bob.start(mServices));
    KSharedItem *many = bob.folder(QStringLiteral("Many"));
    QList<KSharedItem *> picked;
    // Only loose files are picked, so no listing is awaited and the number of files alone decides.
    for (int i = 0; i < files; ++i)
        picked << BobShares::file(many, QStringLiteral("f%1.bin").arg(i));
    QPointer<WCreateDownloads> dialog = WCreateDownloads::createDownloads(picked, nullptr);
    // Checked before the event loop runs again, because the dialog closes by itself once the
    // downloads are made. They are created whether or not it was shown.
    QCOMPARE(dialog->isVisible(), shown);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog, TestWait::ceiling());
    for (int i = 0; i < files; ++i)
        QVERIFY(bob.traffic()->findDownloadSource(QStringLiteral("\\\\Bob\\Many\\f%1.bin").arg(i)));
}

void TestTransferDialogs::createDownloadsCancelAndRejectedPrompt()
{
    BobShares bob;
    QVERIFY(bob.start(mServices));
    KSharedItem *one = bob.folder(QStringLiteral("One"));
    BobShares::file(one, QStringLiteral("x.txt"));
    KSharedItem *two = bob.folder(QStringLiteral("Two"));
    BobShares::file(two, QStringLiteral("y.txt"));

    // A refused prompt drops that folder download; the other goes on waiting.
    QPointer<WCreateDownloads> dialog = WCreateDownloads::createDownloads({one, two}, nullptr);
    QPointer<KTrafficDownloadDirectory> first = pendingNamed(dialog, QStringLiteral("One"));
    QPointer<KTrafficDownloadDirectory> second = pendingNamed(dialog, QStringLiteral("Two"));
    QVERIFY(first && second);
    bob.refusedForPassword(first);
    WRequestPassword *prompt = nullptr;
    QTRY_VERIFY((prompt = dialog->findChild<WRequestPassword *>()) != nullptr);
    prompt->buttonBox()->button(QDialogButtonBox::Cancel)->click();
    // The QPointer turning null proves that the folder download itself was deleted, not just taken
    // off the waiting list.
    QTRY_VERIFY(!first);
    QCOMPARE(dialog->pendingDirectories().size(), 1);

    // Cancel while waiting: the folder downloads made for the dialog go with it.
    dialog->buttonBox()->button(QDialogButtonBox::Cancel)->click();
    QTRY_VERIFY(!dialog);
    QVERIFY(!second);
    // Bob never answered the listing for this folder, and the cancel must not create downloads
    // from what is already known of it.
    QVERIFY(bob.traffic()->findDownloadSource(QStringLiteral("\\\\Bob\\Two\\y.txt")) == nullptr);
}

// Supplies main() with the application object that widgets need. The moc output is included after
// it because the Q_OBJECT class is defined in this source file rather than in a header.
QTEST_MAIN(TestTransferDialogs)
#include "tst_transferdialogs.moc"
