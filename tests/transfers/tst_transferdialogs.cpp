#include "core/kactionid.h"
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

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kMe = QStringLiteral("<me><id>1</id><name>alice</name></me>");

// A transfer the test starts and steers; deleting it goes through the manager.
class Item : public KTrafficItem
{
public:
    Item(TrafficKind kind, KNetworkTraffic *traffic)
        : KTrafficItem(kind, true, QStringLiteral("\\\\bob\\Shared\\a.avi"), nullptr, traffic)
    {
        setState(Downloading);
    }
    qint64 size() const override { return 1000; }
    qint64 doneBytes() const override { return 0; }
    void deleteByUser() override { manager()->deleteTrafficItem(this); }
    // A slow transfer: each action costs this long.
    void abort(qint32 reason) override
    {
        if (costMs > 0)
            QTest::qSleep(costMs);
        KTrafficItem::abort(reason);
    }
    int costMs = 0;
};

class RecordingPowerOff : public KPowerOff
{
public:
    void powerOff() override { ++calls; }
    int calls = 0;
};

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

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QPushButton *button(WDialog *dialog, QDialogButtonBox::StandardButton which)
{
    return dialog->buttonBox()->button(which);
}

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

private:
    TestMainServices mServices;
};

void TestTransferDialogs::initTestCase()
{
    TestApp::useProgramSettings();
    qRegisterMetaType<QList<TOverwriteFile>>();
}

// Each step answers the entry shown: y (Yes), n (No), Y/N (with the box ticked), c (Cancel all).
void TestTransferDialogs::overwriteFlows_data()
{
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
    QTest::newRow("first and third exist, no then yes")
        << three << QStringList{"a.txt", "c.txt"} << "ny" << QStringList{"a.txt", "c.txt"}
        << QStringList{"b.txt", "c.txt!"} << true;
    QTest::newRow("yes with the box marks every later conflict")
        << three << three << "Y" << QStringList{"a.txt"} << QStringList{"a.txt!", "b.txt!", "c.txt!"} << true;
    QTest::newRow("no with the box drops every later conflict")
        << three << QStringList{"a.txt", "c.txt"} << "N" << QStringList{"a.txt"} << QStringList{"b.txt"} << true;
    QTest::newRow("cancel all after a yes")
        << three << three << "yc" << QStringList{"a.txt", "b.txt"} << QStringList() << true;
}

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
    QCOMPARE(box->isVisibleTo(dialog), hasBox);
    QCOMPARE(button(dialog, QDialogButtonBox::Cancel) != nullptr, hasBox);
    if (hasBox)
        QCOMPARE(button(dialog, QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel all"));

    QStringList seen;
    for (const QChar answer : answers) {
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        seen << dialog->files().at(dialog->current()).name;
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
    QCOMPARE(spy.count(), 1);
}

void TestTransferDialogs::overwriteWithoutConflictNeverShows()
{
    QTemporaryDir dir;
    const QList<TOverwriteFile> list{planned(dir.path(), QStringLiteral("a.txt")),
                                     planned(dir.path(), QStringLiteral("b.txt"))};
    QPointer<WOverwrite> dialog = WOverwrite::create(list, nullptr);
    // Connected after the constructor returned, as the creator does.
    QSignalSpy spy(dialog.data(), &WOverwrite::overwriteAccepted);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(spy.count(), 0);
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(names(spy.at(0).at(0).value<QList<TOverwriteFile>>()), names(list));
    QTRY_VERIFY(!dialog);
}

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
    mServices.sounds.clear();
    RecordingPowerOff recorder;
    KPowerOff::setInstance(&recorder);
    QPointer<WCountDown> dialog = new WCountDown;
    dialog->setInterval(5);
    QSignalSpy accepted(dialog.data(), &QDialog::accepted);
    // What the windows connect when the manager asks for the count-down.
    connect(dialog.data(), &QDialog::accepted, &recorder, &KPowerOff::powerOff);
    QCOMPARE(dialog->text(), QStringLiteral("Your computer will shutdown in 30 seconds"));
    QStringList texts;
    connect(dialog->findChild<QProgressBar *>(), &QProgressBar::valueChanged, this, [&] { texts << dialog->text(); });
    dialog->show();
    QTRY_COMPARE(accepted.count(), 1);
    QCOMPARE(recorder.calls, 1);
    QCOMPARE(mServices.sounds, QStringList(5, QStringLiteral("beep")));
    QCOMPARE(texts.first(), QStringLiteral("Your computer will shutdown in 29 seconds"));
    QCOMPARE(texts.last(), QStringLiteral("Your computer will shutdown in 1 seconds"));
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
    QTest::qWait(200);
    QCOMPARE(recorder.calls, 0);
    KPowerOff::setInstance(nullptr);
}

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
    QVERIFY(!dialog.grab().isNull());
}

QTEST_MAIN(TestTransferDialogs)
#include "tst_transferdialogs.moc"
