/*
 * Puts the main window and its dialogs on a screen of only 800 x 500 and checks that each lies
 * wholly on it, dialog buttons included. main sets up the offscreen screen before the application
 * exists; init points the command server at a closed port, so signIn supplies the answers itself.
 * Each data row then signs in, shows a window and compares its frame with the screen. The last
 * test also writes a saved place into the settings first, and signs out and in again to follow it
 * into a second session.
 */
#include "appnetwork.h"
#include "kapplinks.h"
#include "widgets/webengineasan.h"

#include "core/ui/kmain.h"
#include "mainwindow/ui/wnav.h"
#include "mainwindow/ui/wnetworkusers.h"
#include "mainwindow/ui/wnetworkwindow.h"
#include "mainwindow/ui/wobjectpage.h"
#include "mainwindow/ui/wshortcutbar.h"
#include "mainwindow/ui/wstatusbar.h"
#include "network/knetwork.h"
#include "network/ui/wopennetwork.h"
#include "profiles/ui/woptioncontainer.h"
#include "users/kuserlist.h"
#include "users/ui/winviteuser.h"
#include "widgets/wdialog.h"
#include "widgets/wwindowtitle.h"
#include "spin.h"

#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryFile>
#include <QtTest>

namespace {
using AppNetwork::parse;

// A screen of 1600 x 1000 pixels at twice the scale: 800 x 500 for the windows.
const QSize kScreen(800, 500);

QString describe(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Every top-level widget shown, dialogs included, lies wholly on the screen's free area.
bool liesOnScreen(QWidget *window, QString *why)
{
    // Both rectangles are in scaled pixels and screen coordinates. frameGeometry counts any frame
    // around the window, which geometry would leave out.
    const QRect area = window->screen()->availableGeometry();
    const QRect place = window->frameGeometry();
    if (area.contains(place))
        return true;
    *why = QStringLiteral("%1 at %2 on %3")
               .arg(QString::fromLatin1(window->metaObject()->className()), describe(place), describe(area));
    return false;
}
} // namespace

// The main window and its dialogs on a small screen, as a desktop scaled to twice its size
// gives it: each fits and can be used whole.
class tst_WNetworkWindowScaled : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void mainWindowFitsOnEveryPage_data();
    void mainWindowFitsOnEveryPage();
    void dialogsFitWithTheirButtonsInView_data();
    void dialogsFitWithTheirButtonsInView();
    void savedPlaceUsedOnlyWhereItFits_data();
    void savedPlaceUsedOnlyWhereItFits();

private:
    KNetwork *net() const { return KMain::instance()->network(); }
    WNetworkWindow *window() const { return net()->mainWindow(); }
    void signIn();
};

void tst_WNetworkWindowScaled::initTestCase()
{
    QVERIFY(KMain::instance() && net());
    // Proves that the setup in main took hold: 1600 / 2 by 1000 / 2 gives 800 x 500. The places
    // expected below hold for this size only.
    QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry().size(), kScreen);
}

void tst_WNetworkWindowScaled::init()
{
    // Listening without a port number lets the system pick a free one. The number is read while
    // the server still listens; once it is closed, connections to that address are refused.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
    const quint16 port = closed.serverPort();
    closed.close();
    QSettings().setValue(QStringLiteral("Network/CommandServer"), QStringLiteral("http://127.0.0.1:%1").arg(port));
}

void tst_WNetworkWindowScaled::cleanup()
{
    // Aborting comes first, because ending a session stores the window's place, as
    // savedPlaceUsedOnlyWhereItFits shows. The settings are cleared last so that no row starts
    // with a place left by the one before.
    net()->abort(EServerCommandError::ABORTED);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QSettings().clear();
}

void tst_WNetworkWindowScaled::signIn()
{
    // Signs in without a server: the network is put into the Opening state and handed a written
    // answer. The user gets id 1, and bob, id 7, joins group 12; the paths in the data rows rely
    // on these ids.
    net()->setState(KNetwork::Opening);
    net()->applyOpenAnswer(parse(QStringLiteral(
        "<answer><meid>1</meid><sid>s</sid><me><id>1</id><name>alice</name><gender>M</gender></me>"
        "<groups><group><id>0</id><name></name></group><group><id>12</id><name>Family</name></group></groups>"
        "</answer>")));
    net()->users()->createUser(
        parse(QStringLiteral("<accepteduser><id>7</id><name>bob</name><group>12</group></accepteduser>")));
    net()->sharedFoldersRead();
}

void tst_WNetworkWindowScaled::mainWindowFitsOnEveryPage_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("news") << QStringLiteral("news://?/?/1:Alice");
    QTest::newRow("my profile") << QStringLiteral("profile://?/?/1:Alice");
    QTest::newRow("my folders") << QStringLiteral("folders://?/?/1:Alice");
    QTest::newRow("my transfers") << QStringLiteral("traffics://?/?/1:Alice");
    QTest::newRow("my blog") << QStringLiteral("blog://?/?/1:Alice");
    QTest::newRow("all users") << QStringLiteral("users://-1:All users");
    QTest::newRow("a group") << QStringLiteral("users://-1:All users/12:Family");
    QTest::newRow("a contact's profile") << QStringLiteral("profile://-1:All users/12:Family/7:bob");
    QTest::newRow("a contact's chat") << QStringLiteral("chat://-1:All users/12:Family/7:bob");
    QTest::newRow("public chat") << QStringLiteral("chat://-1:All users");
    QTest::newRow("search") << QStringLiteral("folders://-1:All users");
}

void tst_WNetworkWindowScaled::mainWindowFitsOnEveryPage()
{
    QFETCH(QString, path);
    signIn();
    WNetworkWindow *w = window();
    QVERIFY(w);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->cdPath(path);
    QCOMPARE(w->shownPath(), path);
    // Whatever the page asks for is laid out before looking.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QString why;
    QVERIFY2(liesOnScreen(w, &why), qPrintable(why));
    // Its smallest size fits too: a window manager may not place it larger than the screen.
    QVERIFY(w->minimumSize().boundedTo(kScreen) == w->minimumSize());
}

void tst_WNetworkWindowScaled::dialogsFitWithTheirButtonsInView_data()
{
    // The number picks the dialog: 0 to 3 are page indexes in WOptionContainer, 4 and 5 ask the
    // main window for its own dialogs, and any other value opens the invitation.
    QTest::addColumn<int>("which");
    QTest::newRow("options, general") << 0;
    QTest::newRow("options, network") << 1;
    QTest::newRow("options, transfers") << 2;
    QTest::newRow("options, chat") << 3;
    QTest::newRow("about") << 4;
    QTest::newRow("licence") << 5;
    QTest::newRow("invitation") << 6;
}

void tst_WNetworkWindowScaled::dialogsFitWithTheirButtonsInView()
{
    QFETCH(int, which);
    signIn();
    WNetworkWindow *w = window();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QPointer<WDialog> dialog;
    if (which <= 3) {
        auto *options = new WOptionContainer(w);
        options->setCurrentIndex(which);
        options->show();
        dialog = options;
    } else if (which == 4) {
        dialog = w->about();
    } else if (which == 5) {
        dialog = w->aboutLicense();
    } else {
        dialog = WInviteUser::inviteNew(w);
    }
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QString why;
    QVERIFY2(liesOnScreen(dialog, &why), qPrintable(why));
    const QRect area = dialog->screen()->availableGeometry();
    for (QAbstractButton *button : dialog->buttonBox()->buttons()) {
        // A wizard keeps the buttons of other pages hidden.
        if (button->isHidden())
            continue;
        // A button's position is relative to its parent, so its top left corner is mapped to
        // global coordinates before it is compared with the screen.
        const QRect place(button->mapToGlobal(QPoint(0, 0)), button->size());
        QVERIFY2(button->isVisible() && area.contains(place), qPrintable(button->text() + u' ' + describe(place)));
    }
    delete dialog;
}

void tst_WNetworkWindowScaled::savedPlaceUsedOnlyWhereItFits_data()
{
    // A place kept by an earlier session, the free area of the screen it was kept on (none:
    // kept before the screen was), and where the window is then shown: the place kept, the
    // middle of this screen, or the place kept brought onto the screen.
    QTest::addColumn<QRect>("kept");
    QTest::addColumn<QRect>("keptScreen");
    QTest::addColumn<QString>("expected");
    const QRect here(QPoint(0, 0), kScreen);
    const QRect fits(20, 30, 720, 460);
    // Five sixths of 1600 x 1000, rounded down, in the middle of that screen: 1600 - 1333 leaves
    // 267, half of which is 133, and 1000 - 833 leaves 167, half of which is 83.
    const QRect large(133, 83, 1333, 833);
    QTest::newRow("kept on this screen") << fits << here << "kept";
    QTest::newRow("kept at normal scale, larger than this screen") << large << QRect(0, 0, 1600, 1000) << "middle";
    QTest::newRow("kept on a screen of another size") << fits << QRect(0, 0, 1024, 768) << "middle";
    QTest::newRow("kept before the screen was, fits") << fits << QRect() << "kept";
    QTest::newRow("kept before the screen was, larger") << large << QRect() << "brought";
}

void tst_WNetworkWindowScaled::savedPlaceUsedOnlyWhereItFits()
{
    QFETCH(QRect, kept);
    QFETCH(QRect, keptScreen);
    QFETCH(QString, expected);
    QByteArray record;
    QDataStream out(&record, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_0);
    // The rectangle goes in as its four edges, not as a size. QRect's right and bottom are
    // inclusive, so 20,30 720x460 is written as 20, 30, 739 and 489.
    out << quint32(0x01D9D0CB) << quint16(1) << quint16(0) << qint32(0) << qint32(0) << qint32(-1) << qint32(-1)
        << qint32(kept.left()) << qint32(kept.top()) << qint32(kept.right()) << qint32(kept.bottom()) << qint32(0)
        << quint8(0) << quint8(0);
    QSettings settings;
    const QString screenKey = QStringLiteral("1/") + QLatin1String(WNetworkWindow::ScreenKey);
    settings.setValue(QStringLiteral("1/") + QLatin1String(WNetworkWindow::GeometryKey), record);
    // A null rectangle stands for a record without a screen: the key is then left out altogether
    // rather than stored empty.
    if (!keptScreen.isNull())
        settings.setValue(screenKey, keptScreen);

    signIn();
    WNetworkWindow *w = window();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QString why;
    QVERIFY2(liesOnScreen(w, &why), qPrintable(why));
    if (expected == QLatin1String("kept")) {
        QCOMPARE(w->geometry(), kept);
    } else if (expected == QLatin1String("middle")) {
        // The middle five sixths of this screen, or the window's smallest size there.
        QCOMPARE(w->geometry().topLeft(), QPoint(66, 41));
        // The margin on each side is a twelfth of the screen, rounded down: 800 / 12 = 66 and 500
        // / 12 = 41. That leaves 800 - 132 = 668 by 500 - 82 = 418, unless the minimum size is
        // larger.
        QCOMPARE(w->geometry().size(), QSize(668, 418).expandedTo(w->minimumSize()));
    } else {
        // Where exactly the window lands is left open; it has to overlap the place kept, and
        // liesOnScreen has already required it to be wholly in view.
        QVERIFY(w->geometry().intersects(kept));
    }

    // Signing out keeps the place with this screen's area; the next session takes it back.
    const QRect place(40, 20, 700, 460);
    w->setGeometry(place);
    QTRY_COMPARE(w->geometry(), place);
    net()->abort(EServerCommandError::ABORTED);
    QCOMPARE(settings.value(screenKey).toRect(), QRect(QPoint(0, 0), kScreen));
    signIn();
    // window() is asked again because w was taken from the session that was aborted. The place has
    // to be back right after signIn, before any call to show.
    QCOMPARE(window()->geometry(), place);
}

int main(int argc, char **argv)
{
    // The offscreen platform's one screen, 1600 x 1000, drawn at twice the scale.
    QTemporaryFile screens;
    if (!screens.open())
        return 1;
    screens.write(R"({"screens": [{"name": "wide", "x": 0, "y": 0, "width": 1600, "height": 1000,
                      "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    // The platform plugin opens this file by name, so the text must have left the write buffer
    // before the application starts.
    screens.flush();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.fileName().toLocal8Bit());
    // Both variables are read while the application object is built, so they are set before KMain.
    // The file gives the screen a ratio of 1; the doubling comes from the scale factor alone.
    qputenv("QT_SCALE_FACTOR", "2");
    KMain app(argc, argv);
    KAppLinks::install(&app);
    tst_WNetworkWindowScaled test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_wnetworkwindowscaled.moc"
