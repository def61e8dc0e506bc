#include "chat/ui/wchatoptions.h"
#include "core/ktranslator.h"
#include "core/ui/kmain.h"
#include "core/ui/wgeneraloptions.h"
#include "network/knetwork.h"
#include "network/ui/wnetworkoptions.h"
#include "network/upnp/knetworkupnp.h"
#include "platform/knetworkadapters.h"
#include "platform/knetworkadapterslinux.h"
#include "profiles/ui/woptioncontainer.h"
#include "transfers/ui/wtrafficoptions.h"
#include "users/kuseraddress.h"
#include "users/kuserme.h"
#include "widgets/kintvalidator.h"
#include "widgets/kvalidator.h"
#include "widgets/wtabdialogbutton.h"
#include "widgets/wdialog.h"
#include "widgets/werror.h"
#include "urlcatcher.h"
#include "spin.h"

#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusObjectPath>
#include <QComboBox>
#include <QDomDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

// A page of a later subsystem, hosted through the same interface: it records when it is
// applied and what the general page had stored by then.
class TestOptionPage : public QWidget
{
    Q_OBJECT
public:
    static QStringList applied;
    explicit TestOptionPage(QWidget *parent)
        : QWidget(parent)
    { }
    static QString optionTitle() { return QStringLiteral("Test"); }
    static QIcon optionIcon() { return QIcon(); }
    static QString optionDescription() { return QStringLiteral("Test page"); }
    void connectToContainer(QDialog *dialog) { connect(dialog, &QDialog::accepted, this, &TestOptionPage::apply); }
public slots:
    void apply()
    {
        applied << objectName() + QLatin1Char(':') + QSettings().value(QStringLiteral("ConnectAtBoot")).toString();
    }
};
QStringList TestOptionPage::applied;

// Adapters handed in by the test in place of the system's.
class TestAdapters : public KNetworkAdapters
{
public:
    QList<TNetworkAdapter> list;
    QList<TNetworkAdapter> adapters() const override { return list; }
};

// NetworkManager as far as the DHCP question goes: devices by interface name, each with
// its DHCP lease object ("/" for none). It answers from a thread of its own, on a private
// bus, since the question blocks the asking thread.
class FakeNmDevice : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager.Device")
    Q_PROPERTY(QDBusObjectPath Dhcp4Config READ dhcp4Config)
public:
    FakeNmDevice(const QString &lease, QObject *parent)
        : QObject(parent)
        , mLease(lease)
    { }
    QDBusObjectPath dhcp4Config() const { return QDBusObjectPath(mLease); }

private:
    QString mLease;
};

class FakeNetworkManager : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager")
public:
    bool ok = false;

public slots:
    QDBusObjectPath GetDeviceByIpIface(const QString &iface)
    {
        if (!mDevices.contains(iface)) {
            sendErrorReply(QStringLiteral("org.freedesktop.NetworkManager.UnknownDevice"), QStringLiteral("none"));
            return QDBusObjectPath();
        }
        return QDBusObjectPath(mDevices.value(iface));
    }

    void start(const QString &address)
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("fake-nm"));
        const QString base = QStringLiteral("/org/freedesktop/NetworkManager");
        ok = bus.isConnected() && bus.registerObject(base, this, QDBusConnection::ExportAllSlots);
        const QList<QPair<QString, QString>> devices = {
            {QStringLiteral("eth0"), base + QStringLiteral("/DHCP4Config/5")},
            {QStringLiteral("wlan0"), QStringLiteral("/")},
        };
        int n = 2;
        for (const auto &device : devices) {
            const QString path = base + QStringLiteral("/Devices/") + QString::number(n++);
            mDevices.insert(device.first, path);
            ok = ok
                && bus.registerObject(path, new FakeNmDevice(device.second, this),
                                      QDBusConnection::ExportAllProperties);
        }
        ok = ok && bus.registerService(QStringLiteral("org.freedesktop.NetworkManager"));
    }

    void stop()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-nm"));
        qDeleteAll(children());
    }

private:
    QHash<QString, QString> mDevices;
};

// The options dialog with its general and network pages, against the application's
// network, whose state the tests set. UPnP never discovers anything here.
class tst_WOptionContainer : public QObject
{
    Q_OBJECT

    TestAdapters mAdapters;
    UrlCatcher mUrls;
    QStringList mLanguageFolders;

    static KNetwork *network() { return KMain::instance()->network(); }
    static WGeneralOptions *generalPage(WOptionContainer *dialog)
    {
        return qobject_cast<WGeneralOptions *>(dialog->frames().value(0)->page());
    }
    static WNetworkOptions *networkPage(WOptionContainer *dialog)
    {
        return qobject_cast<WNetworkOptions *>(dialog->frames().value(1)->page());
    }
    static void pressOk(WOptionContainer *dialog) { dialog->buttonBox()->button(QDialogButtonBox::Ok)->click(); }
    static void pressCancel(WOptionContainer *dialog)
    {
        dialog->buttonBox()->button(QDialogButtonBox::Cancel)->click();
    }
    // Signed in as alice (once for the whole run), with the given address record.
    static void signIn(const QString &addressXml)
    {
        QDomDocument doc;
        QVERIFY(doc.setContent(QStringLiteral("<answer><meid>1</meid><sid>S-1</sid><me><id>1</id><name>alice</name>")
                               + addressXml + QStringLiteral("</me><groups/></answer>")));
        if (!KUserMe::me())
            network()->applyOpenAnswer(doc.documentElement());
        QVERIFY(KUserMe::me());
        KUserMe::me()->address()->readFromXml(
            doc.documentElement().firstChildElement(QStringLiteral("me")).firstChildElement(QStringLiteral("address")));
        network()->setState(KNetwork::Opened, 0);
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void openedSignedOut();
    void setCurrentPage_data();
    void setCurrentPage();
    void disabledPageIsNotShownButApplied();
    void okAppliesEveryPageOnce();
    void cancelAppliesNothing();
    void openedSignedIn_data();
    void openedSignedIn();
    void trafficPageMapping_data();
    void trafficPageMapping();
    void trafficPageSpeedLimitBox();
    void trafficPageWithoutManager();
    void trafficPageFolderDialogStart();

    void generalPageLanguages_data();
    void generalPageLanguages();
    void generalPageWithoutCatalogue();

    void portChoiceLoaded_data();
    void portChoiceLoaded();
    void portApplied_data();
    void portApplied();
    void validatorBalloon();
    void adapterRows_data();
    void adapterRows();
    void routerLinkOpensOnlyTheRouter();
    void routeTable();
    void dhcpFromNetworkManager();
    void upnpSwitchedOff();
    void upnpAnswerAwaited();
};

void tst_WOptionContainer::initTestCase()
{
    KValidator::setBeep([] {});
    KNetworkAdapters::setReplacement(&mAdapters);
    mLanguageFolders = QDir::searchPaths(QStringLiteral("languages"));
}

void tst_WOptionContainer::cleanupTestCase()
{
    KNetworkAdapters::setReplacement(nullptr);
}

void tst_WOptionContainer::init()
{
    QSettings().clear();
    KNetworkUPnP::setEnabledSetting(false);
    QSettings().setValue(QStringLiteral("Network/PrivateAddress"), QStringLiteral("192.168.7.20"));
    mAdapters.list.clear();
    mUrls.urls.clear();
    TestOptionPage::applied.clear();
    network()->setState(KNetwork::Closed, 0);
}

void tst_WOptionContainer::cleanup()
{
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (qobject_cast<WOptionContainer *>(window) || qobject_cast<WError *>(window))
            delete window;
    }
    network()->setState(KNetwork::Closed, 0);
    QDir::setSearchPaths(QStringLiteral("languages"), mLanguageFolders);
}

void tst_WOptionContainer::openedSignedOut()
{
    WOptionContainer dialog(nullptr);
    QCOMPARE(dialog.title(), QStringLiteral("Options"));
    QCOMPARE(dialog.sizeHint(), QSize(500, 570));
    QCOMPARE(dialog.frames().size(), 4);
    QCOMPARE(dialog.frames().at(0)->title(), QStringLiteral("General"));
    QCOMPARE(dialog.frames().at(0)->description(), QStringLiteral("Modify your general settings"));
    QCOMPARE(dialog.frames().at(1)->title(), QStringLiteral("Network"));
    QCOMPARE(dialog.frames().at(1)->description(), QStringLiteral("Modify your network configuration"));
    QVERIFY(generalPage(&dialog));
    QVERIFY(networkPage(&dialog));
    QVERIFY(dialog.frames().at(0)->isEnabled());
    QVERIFY(dialog.frames().at(1)->isEnabled());
    // The traffic page is there, greyed: it cannot be picked while signed out.
    QCOMPARE(dialog.frames().at(2)->title(), QStringLiteral("Traffic"));
    QVERIFY(!dialog.frames().at(2)->isEnabled());
    QVERIFY(!dialog.pageButton(2)->isEnabled());
    QVERIFY(qobject_cast<WTrafficOptions *>(dialog.frames().at(2)->page()));
    // So is the chat page.
    QCOMPARE(dialog.frames().at(3)->title(), QStringLiteral("Chat"));
    QCOMPARE(dialog.frames().at(3)->description(), QStringLiteral("Modify your chat settings"));
    QVERIFY(!dialog.frames().at(3)->isEnabled());
    QVERIFY(qobject_cast<WChatOptions *>(dialog.frames().at(3)->page()));
    // The network page shows, and no subtitle until another page is picked.
    QCOMPARE(dialog.currentIndex(), 1);
    QCOMPARE(dialog.subTitle(), QString());
    QVERIFY(!networkPage(&dialog)->connectionLabel());

    dialog.pageButton(0)->click();
    QCOMPARE(dialog.currentIndex(), 0);
    QCOMPARE(dialog.subTitle(), QStringLiteral("Modify your general settings"));
}

void tst_WOptionContainer::setCurrentPage_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("subTitle");
    const QString general = QStringLiteral("Modify your general settings");
    QTest::newRow("-1: general") << -1 << 0 << general;
    QTest::newRow("0: network, already shown") << 0 << 1 << QString();
    QTest::newRow("3: general") << 3 << 0 << general;
    QTest::newRow("4: general, as the main window asks") << 4 << 0 << general;
    QTest::newRow("5: general") << 5 << 0 << general;
    // The transfer page is greyed while signed out: it cannot be shown.
    QTest::newRow("1: disabled tab") << 1 << 1 << QString();
}

void tst_WOptionContainer::setCurrentPage()
{
    QFETCH(int, page);
    QFETCH(int, tab);
    QFETCH(QString, subTitle);
    WOptionContainer dialog(nullptr);
    QCOMPARE(dialog.setCurrentPage(page), 1);
    QCOMPARE(dialog.currentIndex(), tab);
    QCOMPARE(dialog.subTitle(), subTitle);
    // The previous tab comes back.
    QCOMPARE(dialog.setCurrentPage(0), tab);
    QCOMPARE(dialog.currentIndex(), 1);
}

void tst_WOptionContainer::disabledPageIsNotShownButApplied()
{
    QPointer<WOptionContainer> dialog = new WOptionContainer(nullptr);
    TestOptionPage *page = dialog->addOptionPage<TestOptionPage>(false);
    page->setObjectName(QStringLiteral("transfers"));
    QCOMPARE(dialog->frames().size(), 5);
    QVERIFY(!dialog->frames().at(4)->isEnabled());
    QVERIFY(!page->isEnabled());
    QVERIFY(!dialog->pageButton(4)->isEnabled());

    QCOMPARE(dialog->setCurrentPage(1), 1);
    QCOMPARE(dialog->currentIndex(), 1);
    QCOMPARE(dialog->subTitle(), QString());

    dialog->show();
    pressOk(dialog);
    QTRY_VERIFY(!dialog);
    QCOMPARE(TestOptionPage::applied, QStringList(QStringLiteral("transfers:true")));
}

void tst_WOptionContainer::okAppliesEveryPageOnce()
{
    QSettings().setValue(QStringLiteral("Network/Port"), 5000);
    QPointer<WOptionContainer> dialog = new WOptionContainer(nullptr);
    dialog->addOptionPage<TestOptionPage>(true)->setObjectName(QStringLiteral("transfers"));
    dialog->addOptionPage<TestOptionPage>(false)->setObjectName(QStringLiteral("chat"));
    generalPage(dialog)->startupBox()->setChecked(false);
    networkPage(dialog)->defaultPortButton()->click();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));

    pressOk(dialog);
    // A second press while the dialog fades out changes nothing.
    pressOk(dialog);
    QTRY_VERIFY(!dialog);
    // The general page ran first: the later pages see its value stored.
    QCOMPARE(TestOptionPage::applied, (QStringList{QStringLiteral("transfers:false"), QStringLiteral("chat:false")}));
    QCOMPARE(QSettings().value(QStringLiteral("ConnectAtBoot")).toBool(), false);
    QCOMPARE(KMain::instance()->connectAtBoot(), false);
    QCOMPARE(QSettings().value(QStringLiteral("Network/Port")).toInt(), 3728);
}

void tst_WOptionContainer::cancelAppliesNothing()
{
    QSettings().setValue(QStringLiteral("Network/Port"), 5000);
    QSettings().setValue(QStringLiteral("ConnectAtBoot"), true);
    QPointer<WOptionContainer> dialog = new WOptionContainer(nullptr);
    dialog->addOptionPage<TestOptionPage>(true);
    generalPage(dialog)->startupBox()->setChecked(false);
    networkPage(dialog)->defaultPortButton()->click();
    dialog->show();
    pressCancel(dialog);
    QTRY_VERIFY(!dialog);
    QVERIFY(TestOptionPage::applied.isEmpty());
    QCOMPARE(QSettings().value(QStringLiteral("ConnectAtBoot")).toBool(), true);
    QCOMPARE(QSettings().value(QStringLiteral("Network/Port")).toInt(), 5000);
    QVERIFY(!QSettings().contains(QStringLiteral("Kernel/Language")));
}

void tst_WOptionContainer::openedSignedIn_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("text");
    QTest::newRow("relayed") << QStringLiteral("<relayip>198.51.100.7</relayip><publicip>203.0.113.9</publicip>"
                                               "<privateip>192.168.7.20</privateip><port>4100</port>")
                             << QStringLiteral("You are connected through Pathmere.<br>Your public IP address "
                                               "is 203.0.113.9.<br>You are using port 4100.");
    QTest::newRow("direct") << QStringLiteral("<publicip>203.0.113.10</publicip><port>3728</port>")
                            << QStringLiteral("You are connected directly.<br>Your public IP "
                                              "address is 203.0.113.10.<br>You are using port 3728.");
}

void tst_WOptionContainer::openedSignedIn()
{
    QFETCH(QString, address);
    QFETCH(QString, text);
    signIn(QStringLiteral("<address><key>00000000000000000000000000007919</key>") + address
           + QStringLiteral("</address>"));
    WOptionContainer dialog(nullptr);
    QLabel *connection = networkPage(&dialog)->connectionLabel();
    QVERIFY(connection);
    QCOMPARE(connection->text(), text);

    // Later changes of the network are not followed.
    network()->setState(KNetwork::Closed, 0);
    QCOMPARE(networkPage(&dialog)->connectionLabel(), connection);
}

namespace {
// What the traffic page shows for a settings key.
QString trafficShown(WTrafficOptions *page, const QString &key)
{
    if (key == QLatin1String("TrafficMaxDownloads"))
        return page->maxDownloadsLabel()->text() + u'@' + QString::number(page->maxDownloadsSlider()->value());
    if (key == QLatin1String("TrafficMaxUploads"))
        return page->maxUploadsLabel()->text() + u'@' + QString::number(page->maxUploadsSlider()->value());
    if (key == QLatin1String("TrafficMaxDownloadsPerUser"))
        return page->maxDownloadsPerUserLabel()->text();
    if (key == QLatin1String("TrafficUploadSpeedLimit"))
        return QString::number(page->speedLimitBox()->value());
    if (key == QLatin1String("TrafficLimitUploadSpeedWhileIdle"))
        return page->idleBox()->isChecked() ? QStringLiteral("ticked") : QStringLiteral("unticked");
    return QString();
}
} // namespace

void tst_WOptionContainer::trafficPageMapping_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QVariant>("saved");
    QTest::newRow("downloads: no limit is Max")
        << "TrafficMaxDownloads" << QVariant(32767) << "Max@17" << QVariant(32767);
    QTest::newRow("downloads: 25 is beyond the slider, Max")
        << "TrafficMaxDownloads" << QVariant(25) << "Max@17" << QVariant(32767);
    QTest::newRow("downloads: 16") << "TrafficMaxDownloads" << QVariant(16) << "16@16" << QVariant(16);
    QTest::newRow("downloads: none") << "TrafficMaxDownloads" << QVariant(0) << "0@0" << QVariant(0);
    QTest::newRow("uploads: 3") << "TrafficMaxUploads" << QVariant(3) << "3@3" << QVariant(3);
    QTest::newRow("downloads per user: 12 shows 8")
        << "TrafficMaxDownloadsPerUser" << QVariant(12) << "8" << QVariant(8);
    // 50 bytes a second is 0 KB/s, below the box's least value.
    QTest::newRow("speed: the default 50 B/s") << "TrafficUploadSpeedLimit" << QVariant() << "2" << QVariant(2048);
    QTest::newRow("speed: 10 KB/s") << "TrafficUploadSpeedLimit" << QVariant(10240) << "10" << QVariant(10240);
    // The box says the opposite of the setting.
    QTest::newRow("idle: limited while idle")
        << "TrafficLimitUploadSpeedWhileIdle" << QVariant(true) << "unticked" << QVariant(true);
    QTest::newRow("idle: not limited") << "TrafficLimitUploadSpeedWhileIdle" << QVariant(false) << "ticked"
                                       << QVariant(false);
}

void tst_WOptionContainer::trafficPageMapping()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(QString, shown);
    QFETCH(QVariant, saved);
    if (stored.isValid())
        QSettings().setValue(QStringLiteral("1/Traffic/") + key, stored);
    signIn(QStringLiteral("<address><key>00000000000000000000000000007919</key></address>"));
    QPointer<WOptionContainer> dialog = new WOptionContainer(nullptr);
    QCOMPARE(dialog->frames().size(), 4);
    QCOMPARE(dialog->frames().at(2)->title(), QStringLiteral("Traffic"));
    QCOMPARE(dialog->frames().at(2)->description(), QStringLiteral("Modify your traffic settings"));
    auto *page = qobject_cast<WTrafficOptions *>(dialog->frames().at(2)->page());
    QVERIFY(page);
    QCOMPARE(trafficShown(page, key), shown);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    pressOk(dialog);
    QTRY_VERIFY(!dialog);
    QCOMPARE(QSettings().value(QStringLiteral("1/Traffic/") + key).toString(), saved.toString());
}

void tst_WOptionContainer::trafficPageSpeedLimitBox()
{
    QSettings().setValue(QStringLiteral("1/Traffic/TrafficLimitUploadSpeed"), false);
    QSettings().setValue(QStringLiteral("1/Traffic/TrafficUploadSpeedLimit"), 7 * 1024);
    signIn(QStringLiteral("<address><key>00000000000000000000000000007919</key></address>"));
    QPointer<WOptionContainer> dialog = new WOptionContainer(nullptr);
    auto *page = qobject_cast<WTrafficOptions *>(dialog->frames().at(2)->page());
    QVERIFY(page);
    const QList<QWidget *> greyed{page->speedLimitBox(), page->speedUnitLabel(), page->idleBox()};
    for (QWidget *w : greyed)
        QVERIFY(!w->isEnabled());
    page->limitSpeedBox()->setChecked(true);
    for (QWidget *w : greyed)
        QVERIFY(w->isEnabled());
    page->speedLimitBox()->setValue(9);
    page->idleBox()->setChecked(true);
    page->limitSpeedBox()->setChecked(false);
    for (QWidget *w : greyed)
        QVERIFY(!w->isEnabled());
    // Greyed values are saved all the same.
    dialog->show();
    pressOk(dialog);
    QTRY_VERIFY(!dialog);
    QCOMPARE(QSettings().value(QStringLiteral("1/Traffic/TrafficLimitUploadSpeed")).toBool(), false);
    QCOMPARE(QSettings().value(QStringLiteral("1/Traffic/TrafficUploadSpeedLimit")).toInt(), 9 * 1024);
    QCOMPARE(QSettings().value(QStringLiteral("1/Traffic/TrafficLimitUploadSpeedWhileIdle")).toBool(), false);
}

void tst_WOptionContainer::trafficPageWithoutManager()
{
    // Signed out the page is there but greyed, and it applies nothing.
    WOptionContainer dialog(nullptr);
    QVERIFY(dialog.findChild<WTrafficOptions *>());
    QVERIFY(!dialog.findChild<WTrafficOptions *>()->isEnabled());
    WTrafficOptions page(nullptr);
    QCOMPARE(page.maxDownloadsLabel()->text(), QStringLiteral("Max"));
    page.apply();
    QVERIFY(!QSettings().contains(QStringLiteral("1/Traffic/TrafficMaxDownloads")));
}

void tst_WOptionContainer::trafficPageFolderDialogStart()
{
    QTemporaryDir dir;
    const QString chosen = dir.filePath(QStringLiteral("downloads"));
    QSettings().setValue(QStringLiteral("1/Traffic/TrafficDownloadPath"), chosen);
    signIn(QStringLiteral("<address><key>00000000000000000000000000007919</key></address>"));
    WOptionContainer dialog(nullptr);
    auto *page = qobject_cast<WTrafficOptions *>(dialog.frames().at(2)->page());
    QVERIFY(page);
    QCOMPARE(page->downloadPath(), chosen);
    QCOMPARE(page->startFolder(), chosen);
    QVERIFY(QDir(chosen).removeRecursively());
    QCOMPARE(page->startFolder(), QDir::homePath());
}

void tst_WOptionContainer::generalPageLanguages_data()
{
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("stored");
    QTest::newRow("saved code listed") << QStringLiteral("fr") << QStringLiteral("fr") << QStringLiteral("fr");
    QTest::newRow("English saved") << QStringLiteral("en") << QStringLiteral("en") << QStringLiteral("en");
    // Another case is another code: nothing is selected, and OK stores the empty text.
    QTest::newRow("saved code in another case") << QStringLiteral("FR") << QString() << QString();
    // Nothing saved: the program runs in its own language, which the list shows.
    QTest::newRow("nothing saved") << QString() << QStringLiteral("en") << QStringLiteral("en");
}

void tst_WOptionContainer::generalPageLanguages()
{
    QFETCH(QString, saved);
    QFETCH(QString, selected);
    QFETCH(QString, stored);
    KMain::instance()->setGeneralOptions({true, saved});

    WGeneralOptions page(nullptr);
    QVERIFY(page.startupBox()->isChecked());
    // The program's own catalogues, built beside the test: its own language and French.
    const int french = page.languageList()->findData(QStringLiteral("fr"));
    QVERIFY(french >= 0);
    QCOMPARE(page.languageList()->itemText(french), QStringLiteral("Français"));
    const int english = page.languageList()->findData(QStringLiteral("en"));
    QVERIFY(english >= 0);
    QCOMPARE(page.languageList()->itemText(english), QStringLiteral("English"));
    QCOMPARE(page.languageList()->currentIndex(), selected.isEmpty() ? -1 : page.languageList()->findData(selected));

    page.startupBox()->setChecked(false);
    page.apply();
    QCOMPARE(QSettings().value(QStringLiteral("Kernel/Language")).toString(), stored);
    QCOMPARE(QSettings().value(QStringLiteral("ConnectAtBoot")).toBool(), false);
    // Nothing is reloaded: the running language, English (nothing was saved at start), stays.
    QCOMPARE(KMain::instance()->translator()->languageCode(), QStringLiteral("EN"));

    // Either language can be chosen (back) and is what OK stores.
    for (const QString &code : {QStringLiteral("fr"), QStringLiteral("en")}) {
        page.languageList()->setCurrentIndex(page.languageList()->findData(code));
        page.apply();
        QCOMPARE(QSettings().value(QStringLiteral("Kernel/Language")).toString(), code);
    }
}

void tst_WOptionContainer::generalPageWithoutCatalogue()
{
    QTemporaryDir empty;
    QDir::setSearchPaths(QStringLiteral("languages"), {empty.path()});
    KMain::instance()->setGeneralOptions({true, QStringLiteral("fr")});
    WGeneralOptions page(nullptr);
    QCOMPARE(page.languageList()->count(), 0);
    QCOMPARE(page.languageList()->currentIndex(), -1);
    page.apply();
    QCOMPARE(QSettings().value(QStringLiteral("Kernel/Language")).toString(), QString());
    QCOMPARE(QSettings().value(QStringLiteral("ConnectAtBoot")).toBool(), true);
}

void tst_WOptionContainer::portChoiceLoaded_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("manual");
    QTest::addColumn<QString>("field");
    QTest::newRow("nothing stored") << QVariant() << false << QString();
    QTest::newRow("3728") << QVariant(3728) << false << QString();
    QTest::newRow("0") << QVariant(0) << true << QStringLiteral("0");
    QTest::newRow("80") << QVariant(80) << true << QStringLiteral("80");
    QTest::newRow("40000") << QVariant(40000) << true << QStringLiteral("40000");
}

void tst_WOptionContainer::portChoiceLoaded()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, manual);
    QFETCH(QString, field);
    if (stored.isValid())
        QSettings().setValue(QStringLiteral("Network/Port"), stored);
    WNetworkOptions page(nullptr);
    QCOMPARE(page.manualPortButton()->isChecked(), manual);
    QCOMPARE(page.defaultPortButton()->isChecked(), !manual);
    QCOMPARE(page.manualPort()->text(), field);
    QCOMPARE(page.manualPort()->isEnabled(), manual);

    // The radios drive the field.
    (manual ? page.defaultPortButton() : page.manualPortButton())->click();
    QCOMPARE(page.manualPort()->isEnabled(), !manual);
}

void tst_WOptionContainer::portApplied_data()
{
    QTest::addColumn<bool>("manual");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("listened");
    QTest::newRow("default") << false << QString() << 3728 << 3728;
    QTest::newRow("default wins over the field") << false << QStringLiteral("5000") << 3728 << 3728;
    QTest::newRow("manual 5000") << true << QStringLiteral("5000") << 5000 << 5000;
    QTest::newRow("manual empty: 0, the default listens") << true << QString() << 0 << 3728;
    QTest::newRow("manual 65536: 65535") << true << QStringLiteral("65536") << 65535 << 65535;
    QTest::newRow("manual 80, short but kept") << true << QStringLiteral("80") << 80 << 80;
}

void tst_WOptionContainer::portApplied()
{
    QFETCH(bool, manual);
    QFETCH(QString, typed);
    QFETCH(int, stored);
    QFETCH(int, listened);
    QSettings().setValue(QStringLiteral("Network/Port"), 4000);
    WNetworkOptions page(nullptr);
    page.manualPort()->clear();
    QTest::keyClicks(page.manualPort(), typed);
    QCOMPARE(page.manualPort()->text(), typed);
    (manual ? page.manualPortButton() : page.defaultPortButton())->click();
    page.apply();
    QCOMPARE(QSettings().value(QStringLiteral("Network/Port")).toInt(), stored);
    QCOMPARE(KNetwork::portSetting(), quint16(stored));
    QCOMPARE(network()->port(), quint16(listened));
    network()->setPort(KNetwork::defaultPort());
}

void tst_WOptionContainer::validatorBalloon()
{
    QSettings().setValue(QStringLiteral("Network/Port"), 4000);
    WNetworkOptions page(nullptr);
    page.show();
    QSignalSpy refused(page.portValidator(), &KIntValidator::invalid);
    QTest::keyClicks(page.manualPort(), QStringLiteral("x"));
    QCOMPARE(refused.size(), 1);
    QCOMPARE(page.manualPort()->text(), QStringLiteral("4000"));
    auto findBalloon = [&page]() -> WError * {
        if (WError *child = page.findChild<WError *>())
            return child;
        const QList<QWidget *> windows = QApplication::topLevelWidgets();
        for (QWidget *window : windows) {
            if (auto *error = qobject_cast<WError *>(window))
                return error;
        }
        return nullptr;
    };
    QTRY_VERIFY(findBalloon());
    WError *balloon = findBalloon();
    QCOMPARE(balloon->title(), QStringLiteral("Invalid port number"));
    QCOMPARE(balloon->text(), QStringLiteral("The port number must be between 1025 and 65536"));
    QVERIFY(balloon->isBalloon());
    QCOMPARE(balloon->anchor(), page.manualPort());
}

void tst_WOptionContainer::adapterRows_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("router");
    QTest::addColumn<QString>("dhcp");
    QTest::newRow("second adapter holds the address")
        << QStringLiteral("192.168.7.20") << QStringLiteral("192.168.7.1") << QStringLiteral("Yes");
    QTest::newRow("first adapter, no DHCP")
        << QStringLiteral("10.1.1.5") << QStringLiteral("10.1.1.1") << QStringLiteral("No");
    QTest::newRow("no adapter holds it") << QStringLiteral("172.16.0.9") << QString() << QStringLiteral("No");
    QTest::newRow("adapter without gateway") << QStringLiteral("10.9.9.9") << QString() << QStringLiteral("Yes");
}

void tst_WOptionContainer::adapterRows()
{
    QFETCH(QString, address);
    QFETCH(QString, router);
    QFETCH(QString, dhcp);
    mAdapters.list = {
        {QStringLiteral("eth0"), {QStringLiteral("10.1.1.5")}, {QStringLiteral("10.1.1.1")}, false},
        {QStringLiteral("wlan0"),
         {QStringLiteral("192.168.7.21"), QStringLiteral("192.168.7.20")},
         {QStringLiteral("192.168.7.1"), QStringLiteral("192.168.7.254")},
         true},
        // The first adapter that holds the address counts.
        {QStringLiteral("wlan1"), {QStringLiteral("192.168.7.20")}, {QStringLiteral("192.168.7.99")}, false},
        {QStringLiteral("tun0"), {QStringLiteral("10.9.9.9")}, {}, true},
    };
    QSettings().setValue(QStringLiteral("Network/PrivateAddress"), address);
    WNetworkOptions page(nullptr);
    QCOMPARE(page.localAddress(), address);
    QCOMPARE(page.routerAddress(), router);
    QCOMPARE(page.dhcpLabel()->text(), dhcp);
    QCOMPARE(page.routerLabel()->text(),
             router.isEmpty() ? QString() : QStringLiteral("<a href=\"http://%1\">%1</a>").arg(router));
}

void tst_WOptionContainer::routerLinkOpensOnlyTheRouter()
{
    mAdapters.list = {
        {QStringLiteral("eth0"), {QStringLiteral("192.168.7.20")}, {QStringLiteral("192.168.7.1")}, true}};
    {
        WNetworkOptions page(nullptr);
        emit page.routerLabel()->linkActivated(QStringLiteral("http://elsewhere.example/"));
        QCOMPARE(mUrls.urls, QList<QUrl>{QUrl(QStringLiteral("http://192.168.7.1/"))});
    }

    // Whatever the system calls the gateway goes into the label as text, and opens nothing.
    mUrls.urls.clear();
    const QString hostile = QStringLiteral("1.2.3.4\"><img src=x>");
    mAdapters.list = {{QStringLiteral("eth0"), {QStringLiteral("192.168.7.20")}, {hostile}, true}};
    WNetworkOptions page(nullptr);
    QVERIFY(page.routerLabel()->text().contains(hostile.toHtmlEscaped()));
    QVERIFY(!page.routerLabel()->text().contains(QLatin1String("<img")));
    emit page.routerLabel()->linkActivated(QStringLiteral("http://1.2.3.4"));
    QVERIFY(mUrls.urls.isEmpty());
    QCOMPARE(WNetworkOptions::routerUrl(hostile), QUrl());
    QCOMPARE(WNetworkOptions::routerUrl(QStringLiteral("router.local")), QUrl());
    QCOMPARE(WNetworkOptions::routerUrl(QStringLiteral("10.0.0.1")), QUrl(QStringLiteral("http://10.0.0.1/")));
}

void tst_WOptionContainer::routeTable()
{
    // /proc/net/route: addresses in the kernel's byte order; flag 0x2 marks a gateway.
    const QByteArray table = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
                             "wlan0\t0010A8C0\t00000000\t0001\t0\t0\t600\t00FFFFFF\t0\t0\t0\n"
                             "wlan0\t0000000A\tFE07A8C0\t0003\t0\t0\t600\t000000FF\t0\t0\t0\n"
                             "eth0\t00000000\t0101010A\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                             "wlan0\t00000000\t0107A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
                             "wlan0\t00000000\t0207A8C0\t0001\t0\t0\t600\t00000000\t0\t0\t0\n"
                             "wlan0 garbage\n";
    QCOMPARE(KNetworkAdaptersLinux::gatewaysOf(table, QStringLiteral("wlan0")),
             (QStringList{QStringLiteral("192.168.7.1"), QStringLiteral("192.168.7.254")}));
    QCOMPARE(KNetworkAdaptersLinux::gatewaysOf(table, QStringLiteral("eth0")), QStringList(QStringLiteral("10.1.1.1")));
    QCOMPARE(KNetworkAdaptersLinux::gatewaysOf(table, QStringLiteral("wlan")), QStringList());
    QCOMPARE(KNetworkAdaptersLinux::gatewaysOf(QByteArray(), QStringLiteral("wlan0")), QStringList());
}

void tst_WOptionContainer::dhcpFromNetworkManager()
{
    // A private bus stands in for the system bus.
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    QVERIFY2(daemon.waitForStarted(), "dbus-daemon is missing (scripts/install-deps.sh installs it)");
    QTRY_VERIFY(daemon.canReadLine());
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();

    {
        QDBusConnection client = QDBusConnection::connectToBus(address, QStringLiteral("asker"));
        QVERIFY(client.isConnected());
        // NetworkManager not running: no DHCP, at once.
        QVERIFY(!KNetworkAdaptersLinux::isDhcpByNetworkManager(QStringLiteral("eth0"), client));

        QThread thread;
        FakeNetworkManager manager;
        manager.moveToThread(&thread);
        thread.start();
        QMetaObject::invokeMethod(&manager, "start", Qt::BlockingQueuedConnection, Q_ARG(QString, address));
        QVERIFY(manager.ok);
        QTRY_VERIFY(client.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.NetworkManager")));

        QVERIFY(KNetworkAdaptersLinux::isDhcpByNetworkManager(QStringLiteral("eth0"), client));
        QVERIFY(!KNetworkAdaptersLinux::isDhcpByNetworkManager(QStringLiteral("wlan0"), client));
        QVERIFY(!KNetworkAdaptersLinux::isDhcpByNetworkManager(QStringLiteral("tun0"), client));

        QMetaObject::invokeMethod(&manager, "stop", Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
        QDBusConnection::disconnectFromBus(QStringLiteral("asker"));
    }
    // No bus at all.
    QVERIFY(!KNetworkAdaptersLinux::isDhcpByNetworkManager(QStringLiteral("eth0"),
                                                           QDBusConnection(QStringLiteral("none"))));
    daemon.kill();
    daemon.waitForFinished();
}

void tst_WOptionContainer::upnpSwitchedOff()
{
    QSignalSpy asked(network(), &KNetwork::initializeUPnP);
    WNetworkOptions page(nullptr);
    QCOMPARE(asked.size(), 0);
    QCOMPARE(page.upnpLabel()->text(), QStringLiteral("No"));
    QVERIFY(page.upnpLabel()->isEnabled());
    QVERIFY(page.upnpBusy()->isHidden());
}

void tst_WOptionContainer::upnpAnswerAwaited()
{
    KNetworkUPnP *upnp = network()->upnp();
    // The router is never asked here: the network's request goes nowhere.
    QVERIFY(disconnect(network(), &KNetwork::initializeUPnP, upnp, &KNetworkUPnP::runInit));
    KNetworkUPnP::setEnabledSetting(true);
    QSignalSpy asked(network(), &KNetwork::initializeUPnP);
    {
        WNetworkOptions page(nullptr);
        QCOMPARE(asked.size(), 1);
        QVERIFY(!asked.at(0).at(0).value<KServerCommand *>());
        QCOMPARE(page.upnpLabel()->text(), QStringLiteral("No"));
        QVERIFY(!page.upnpLabel()->isEnabled());
        QVERIFY(!page.upnpBusy()->isHidden());
        QVERIFY(page.upnpBusy()->movie());

        emit upnp->initialized();
        QCOMPARE(page.upnpLabel()->text(), QStringLiteral("No"));
        QVERIFY(page.upnpLabel()->isEnabled());
        QVERIFY(page.upnpBusy()->isHidden());
    }
    upnp->connectToNetwork(network());
}

int main(int argc, char **argv)
{
    KMain app(argc, argv);
    tst_WOptionContainer test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_woptioncontainer.moc"
