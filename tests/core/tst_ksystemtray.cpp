/*
 * Drives the tray icon through network states and chat alerts, then compares the pictures, the
 * tool tip and the blink timer it ends up with. init gives each slot a new fixture and a new tray
 * built on the fixture's network, so alerts and blink phases do not carry over. The slots set
 * network states, emit most chat signals and call the timer's slot directly, so nothing depends on
 * real time passing. Pictures are compared as 16x16 images in one pixel format.
 */
#include "chat/kchatmessage.h"
#include "chat/knetworkchat.h"
#include "chat/kuserchat.h"
#include "core/kactionlist.h"
#include "core/ktranslator.h"
#include "core/ui/kmain.h"
#include "core/ui/ksystemtray.h"
#include "network/knetwork.h"
#include "testimages.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"
#include "usersfixture.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {
// Serves twice: as the signed-in user of the fixture, and inside the answer for the second sign-in
// in alertsOutliveTheSignOut.
const QString kMe = QStringLiteral("<me><id>1</id><name>Alice</name><gender>F</gender><address>"
                                   "<publicip>203.0.113.5</publicip><privateip>192.168.1.10</privateip>"
                                   "<port>3728</port><key>alice-key</key></address></me>");

// A null icon becomes a null image, so "no blink picture" compares equal to a default QImage. The
// others are brought to one size and format, because QIcon has no comparison of its own.
QImage image(const QIcon &icon)
{
    return icon.isNull() ? QImage() : icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage picture(const QString &path)
{
    return image(QIcon(path));
}
} // namespace

// The tray icon without a notification area (the offscreen platform has none): it follows
// the network and the chat alerts all the same and shows nothing.
class tst_KSystemTray : public QObject
{
    Q_OBJECT

    std::unique_ptr<UsersFixture> mFix;
    // Declared after mFix, so it is also destroyed first when the test object goes, as in cleanup.
    std::unique_ptr<KSystemTray> mTray;

    KNetwork *network() const { return mFix->network(); }

    // Passes through Opening on the way to Opened, so the tray sees both changes of a sign-in.
    void openNetwork()
    {
        network()->setState(KNetwork::Opening);
        network()->setState(KNetwork::Opened);
    }

private slots:
    void init()
    {
        mFix = std::make_unique<UsersFixture>(kMe, QString());
        mTray = std::make_unique<KSystemTray>(network());
    }

    void cleanup()
    {
        // The tray was built on the fixture's network, so it goes first.
        mTray.reset();
        mFix.reset();
        // Objects released with deleteLater would otherwise wait for an event loop, and none runs
        // between two slots.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // First, while nothing in this process has drawn a picture: the tray is made before
    // the sign-in dialog, and an icon read by its file name alone would load every
    // image-format plugin (and the libraries behind them) into the start.
    void madeWithoutImagePlugins()
    {
        // init has already made the tray, so this covers its construction. It has to come before
        // the next check, which draws the icon.
        QVERIFY(!TestImages::imagePluginLoaded());
        QVERIFY(!image(mTray->trayIcon()->icon()).isNull());
    }

    void nothingShownWithoutATrayHost()
    {
        // A precondition: with a real notification area the next check would mean something else.
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        QVERIFY(!mTray->trayIcon()->isVisible());
        QCOMPARE(mTray->trayIcon()->toolTip(), QStringLiteral("Disconnected"));
    }

    void picturesByState_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("status");
        // 0 none, 1 private, 2 public, 3 both; a negative value: raised, then the
        // network signs out.
        QTest::addColumn<int>("alerts");
        QTest::addColumn<QString>("steady");
        // "" none, "opened" the opened picture, "private" or "public" the badge over the
        // steady picture.
        QTest::addColumn<QString>("blink");
        QTest::addColumn<QString>("toolTip");

        // Both speeds use %1, and a single arg() call replaces every occurrence of it.
        const QString signedIn =
            QStringLiteral("0 connected users\nDownload: %1, Upload: %1").arg(KTranslator::formatSpeed(0));
        const QString closed = QStringLiteral(":/tray/closed_16x16.png");
        const QString opened = QStringLiteral(":/tray/opened_16x16.png");
        const QString away = QStringLiteral(":/tray/away_16x16.png");
        QTest::newRow("closed") << 0 << 0 << 0 << closed << ""
                                << "Disconnected";
        QTest::newRow("opening") << 1 << 0 << 0 << closed << "opened"
                                 << "Connecting...";
        QTest::newRow("opened") << 2 << 0 << 0 << opened << "" << signedIn;
        QTest::newRow("closing") << 3 << 0 << 0 << closed << "opened"
                                 << "Disconnecting...";
        QTest::newRow("busy") << 2 << 1 << 0 << away << "" << signedIn;
        QTest::newRow("away") << 2 << 2 << 0 << away << "" << signedIn;
        QTest::newRow("private message") << 2 << 0 << 1 << opened << "private"
                                         << "New private message";
        QTest::newRow("public message") << 2 << 0 << 2 << opened << "public"
                                        << "New public message";
        // With both alerts raised, the private one decides the badge and the tool tip.
        QTest::newRow("both messages") << 2 << 0 << 3 << opened << "private"
                                       << "New private message";
        QTest::newRow("away with a message") << 2 << 2 << 2 << away << "public"
                                             << "New public message";
        // Both alerts are still pending here, yet a closed network shows neither a badge nor a
        // message text.
        QTest::newRow("message over sign-out") << 0 << 0 << -3 << closed << ""
                                               << "Disconnected";
        // Signing out takes precedence over the alert: the opened picture blinks instead of the
        // badge.
        QTest::newRow("message while signing out") << 3 << 0 << 1 << closed << "opened"
                                                   << "Disconnecting...";
    }

    void picturesByState()
    {
        QFETCH(int, state);
        QFETCH(int, status);
        QFETCH(int, alerts);
        QFETCH(QString, steady);
        QFETCH(QString, blink);
        QFETCH(QString, toolTip);

        // Takes the sign off the table value. For -3, signOut is true and alerts becomes 3, so
        // both alerts are raised before the network goes through Closing to Closed.
        const bool signOut = alerts < 0;
        alerts = qAbs(alerts);
        if (state == KNetwork::Opening) {
            network()->setState(KNetwork::Opening);
        } else if (state != KNetwork::Closed || signOut) {
            // Closing, and Closed after a sign-out, are reached from an open network, because the
            // status and the alerts can only be set while the user and the chat exist.
            openNetwork();
            if (status)
                network()->me()->setStatus(status);
            // The value is a set of bits: 1 raises the private alert, 2 the public one, 3 both.
            if (alerts & 1)
                emit network()->chat()->messReceivedForVisualAlert(CHAT_PRIVATE);
            if (alerts & 2)
                emit network()->chat()->messReceivedForVisualAlert(CHAT_PUBLIC);
            if (state == KNetwork::Closing || signOut)
                network()->setState(KNetwork::Closing);
            if (signOut)
                network()->setState(KNetwork::Closed);
        }
        // Confirms that the steps above reached the row's state before the tray is judged.
        QCOMPARE(network()->state(), state);

        QCOMPARE(image(mTray->steadyIcon()), picture(steady));
        // Stays null when the row has no blink picture, which is what image() gives for a null
        // icon.
        QImage expectedBlink;
        if (blink == QLatin1String("opened"))
            expectedBlink = picture(QStringLiteral(":/tray/opened_16x16.png"));
        else if (!blink.isEmpty())
            expectedBlink = KSystemTray::alertIcon(QIcon(steady),
                                                   blink == QLatin1String("private") ? KSystemTray::PrivateBadge
                                                                                     : KSystemTray::PublicBadge)
                                .toImage()
                                .convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(image(mTray->blinkIcon()), expectedBlink);
        QCOMPARE(mTray->trayIcon()->toolTip(), toolTip);
        // No timer tick has run yet, so the icon still shows the steady picture even in rows that
        // blink.
        QCOMPARE(image(mTray->trayIcon()->icon()), picture(steady));
        // Blinking runs exactly while there is a blink picture.
        QCOMPARE(mTray->blinkTimer()->isActive(), !blink.isEmpty());
    }

    // The badge is the picture with the badge's pixels over it, transparent elsewhere.
    void badgeDrawnOverThePicture()
    {
        const QImage plain = picture(QStringLiteral(":/tray/opened_16x16.png"));
        const QImage badge = picture(QStringLiteral(":/tray/privatemsg_16x16.png"));
        const QImage drawn =
            KSystemTray::alertIcon(QIcon(QStringLiteral(":/tray/opened_16x16.png")), KSystemTray::PrivateBadge)
                .toImage()
                .convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(drawn.size(), QSize(16, 16));
        int covered = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                // Only fully opaque and fully transparent badge pixels are compared; the colour of
                // a half-transparent one depends on the blending.
                if (qAlpha(badge.pixel(x, y)) == 255) {
                    QCOMPARE(drawn.pixel(x, y), badge.pixel(x, y));
                    ++covered;
                } else if (qAlpha(badge.pixel(x, y)) == 0) {
                    QCOMPARE(drawn.pixel(x, y), plain.pixel(x, y));
                }
            }
        }
        // Without a minimum of covered pixels, an empty badge would pass the loop.
        QVERIFY(covered > 10);
    }

    // Every 700 ms the other picture, the blink picture first; driven here by the timer's
    // own slot rather than by waiting.
    void blinksEvery700ms()
    {
        network()->setState(KNetwork::Opening);
        QTimer *timer = mTray->blinkTimer();
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 700);
        const QImage steady = picture(QStringLiteral(":/tray/closed_16x16.png"));
        const QImage blink = picture(QStringLiteral(":/tray/opened_16x16.png"));
        QCOMPARE(image(mTray->trayIcon()->icon()), steady);
        // Odd ticks show the blink picture and even ones the steady one, so after tick 4 the icon
        // is back at the closed picture.
        for (int tick = 1; tick <= 4; ++tick) {
            mTray->on_mTimer_timeout();
            QCOMPARE(image(mTray->trayIcon()->icon()), tick % 2 ? blink : steady);
        }
        // Opened: steady again, whatever the phase was.
        mTray->on_mTimer_timeout();
        network()->setState(KNetwork::Opened);
        QVERIFY(!timer->isActive());
        // The variable blink holds the opened picture, which is the steady one now that the
        // network is open.
        QCOMPARE(image(mTray->trayIcon()->icon()), blink);
        // A late tick after the timer has stopped must not change the icon.
        mTray->on_mTimer_timeout();
        QCOMPARE(image(mTray->trayIcon()->icon()), blink);
    }

    // Reading the private messages shows the public alert; the alerts outlive a sign-out
    // and come back at the next sign-in until the chat reports them read.
    void alertsOutliveTheSignOut()
    {
        openNetwork();
        emit network()->chat()->messReceivedForVisualAlert(CHAT_PUBLIC);
        // Raised after the public alert and still shown first: the kind decides, not the order of
        // arrival.
        emit network()->chat()->messReceivedForVisualAlert(CHAT_PRIVATE);
        QCOMPARE(mTray->trayIcon()->toolTip(), QStringLiteral("New private message"));
        emit network()->chat()->allMessRead(CHAT_PRIVATE);
        QCOMPARE(mTray->trayIcon()->toolTip(), QStringLiteral("New public message"));
        // Raised again so that both alerts are pending when the network signs out.
        emit network()->chat()->messReceivedForVisualAlert(CHAT_PRIVATE);

        network()->setState(KNetwork::Closing);
        network()->setState(KNetwork::Closed);
        // The chat is gone after a sign-out, so this slot asks the network for it at each use
        // instead of keeping a pointer.
        QVERIFY(!network()->chat());
        QVERIFY(mTray->blinkIcon().isNull());
        // The alerts are remembered although nothing blinks any more.
        QVERIFY(mTray->privateAlert() && mTray->publicAlert());

        // The new sign-in needs an answer naming the own user before the network opens again.
        mFix->network()->applyOpenAnswer(
            mFix->element(QStringLiteral("<answer><meid>1</meid><sid>t</sid>%1<groups></groups></answer>").arg(kMe)));
        openNetwork();
        QCOMPARE(mTray->trayIcon()->toolTip(), QStringLiteral("New private message"));
        emit network()->chat()->allMessRead(CHAT_PRIVATE);
        emit network()->chat()->allMessRead(CHAT_PUBLIC);
        QVERIFY(mTray->blinkIcon().isNull());
        QVERIFY(!mTray->blinkTimer()->isActive());
        QVERIFY(mTray->trayIcon()->toolTip().startsWith(QStringLiteral("0 connected users")));
    }

    // A double click leads to the chat whose badge blinks: the private one first.
    void doubleClickOpensTheAlertingChat()
    {
        openNetwork();
        // This pointer may be kept, because the slot never signs out.
        KNetworkChat *chat = network()->chat();
        network()->users()->createUser(
            mFix->element(QStringLiteral("<accepteduser><id>2</id><name>Bob</name></accepteduser>")));
        auto *bob = qobject_cast<KUserAccepted *>(network()->users()->userById(2));
        QVERIFY(bob && bob->chat());
        QSignalSpy paths(chat, &KNetworkChat::pathRequested);
        const auto doubleClick = [this] { emit mTray->trayIcon()->activated(QSystemTrayIcon::DoubleClick); };
        doubleClick();
        // Without an alert, a double click asks for no chat.
        QCOMPARE(paths.size(), 0);

        emit chat->messReceivedForVisualAlert(CHAT_PUBLIC);
        // Without its sound: the tray is looked at, and a sound still loading when the
        // process ends leaves Qt Multimedia's loader unfreed, which the leak check reports.
        KChatMessage *hi = KChatMessage::createFromUser(bob, QStringLiteral("hi"));
        hi->setSoundAlert(false);
        // Raises the private alert by way of a received message, not by emitting the signal by
        // hand as other slots do.
        bob->chat()->receiveMessage(hi);
        QVERIFY(mTray->privateAlert() && mTray->publicAlert());
        doubleClick();
        // Both alerts are pending, but one double click asks for one chat only.
        QCOMPARE(paths.size(), 1);
        QVERIFY2(paths.at(0).at(0).toString().endsWith(QStringLiteral("/?/2:Bob")),
                 qPrintable(paths.at(0).at(0).toString()));

        // Reading Bob's messages drops the private alert and leaves the public one for the next
        // double click.
        bob->chat()->setUnreadMessages(false);
        QVERIFY(!mTray->privateAlert());
        doubleClick();
        QCOMPARE(paths.size(), 2);
        QVERIFY2(paths.at(1).at(0).toString().startsWith(QStringLiteral("chat://-1:")),
                 qPrintable(paths.at(1).at(0).toString()));
        QCOMPARE(paths.at(1).at(0).toString().indexOf(u'/', 8), -1);

        emit chat->allMessRead(CHAT_PUBLIC);
        doubleClick();
        QCOMPARE(paths.size(), 2);
    }

    void menuAndClicks()
    {
        const QList<QAction *> actions = mTray->menu()->actions();
        QCOMPARE(actions.size(), 5);
        // Compares pointers: the menu holds the shared actions themselves, so a change to one of
        // them shows here as well.
        QCOMPARE(actions.at(0), KActionList::aOpen);
        QCOMPARE(actions.at(1), KActionList::aCloseNetwork);
        QCOMPARE(actions.at(2)->text(), QStringLiteral("Private area in the browser"));
        QVERIFY(actions.at(3)->isSeparator());
        QCOMPARE(actions.at(4), KActionList::aQuit);
        QCOMPARE(mTray->menu()->defaultAction(), KActionList::aOpen);
        QCOMPARE(mTray->trayIcon()->contextMenu(), mTray->menu());

        // Spies on the shared action, so an opening is counted whichever way the tray triggers it.
        QSignalSpy opened(KActionList::aOpen, &QAction::triggered);
        QSignalSpy doubleClicked(mTray.get(), &KSystemTray::doubleClicked);
        // A double click counts in both columns: it opens the window and also sends the tray's own
        // signal. The context and middle buttons do neither.
        const struct
        {
            QSystemTrayIcon::ActivationReason reason;
            int opens;
            int doubleClicks;
        } clicks[] = {
            {QSystemTrayIcon::Trigger, 1, 0},
            {QSystemTrayIcon::DoubleClick, 1, 1},
            {QSystemTrayIcon::Context, 0, 0},
            {QSystemTrayIcon::MiddleClick, 0, 0},
        };
        for (const auto &click : clicks) {
            // Emptied for each row, so the counts belong to one click only.
            opened.clear();
            doubleClicked.clear();
            emit mTray->trayIcon()->activated(click.reason);
            QCOMPARE(opened.size(), click.opens);
            QCOMPARE(doubleClicked.size(), click.doubleClicks);
        }
    }
};

int main(int argc, char **argv)
{
    // Has to exist before the slots run, because init builds icons and a menu, which need the
    // application object.
    KMain app(argc, argv);
    tst_KSystemTray test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ksystemtray.moc"
