/*
 * Checks the application object that main builds once and that the slots share through
 * KMain::instance(). main first stores a branding and a port, so a slot can prove that the
 * constructor reads them. Qt Test runs the slots in declaration order, and several change the
 * shared object or the settings: noteLatestVersion raises the version that the first slot
 * compares, and generalOptionsRoundTrip turns off the connectAtBoot that it expects on. A new slot
 * that changes such state or spins the event loop therefore has to be placed with care.
 */
#include "core/kactionlist.h"
#include "core/ktranslator.h"
#include "core/ui/kmain.h"
#include "network/knetwork.h"
#include "platform/kpoweroff.h"
#include "testprompts.h"
#include "spin.h"

#include <QCursor>
#include <QHoverEvent>

#include <QMovie>
#include <QStandardPaths>
#include <QThreadPool>
#include <QtTest>

// The application object as the constructor leaves it, in this process.
class tst_KMainObject : public QObject
{
    Q_OBJECT
private slots:
    void identityAndFolders();
    void startSettingsWrittenOnceTheDialogIsUp();
    void lookAndPictures();
    void noteLatestVersion();
    void generalOptionsRoundTrip();
    void startReadsTheStoredBrandingAndPort();
    void brandingFromSettings();
    void soundFiles_data();
    void soundFiles();
    void playingAMissingSoundDoesNothing();
    void shutdownAsksThePlatform();
    void hoverMoveAtTheCursor();
    void logOffWhileSignedOutDoesNotWait();
    void logOffWaitIsBounded();
};

// Stands in for logind: counts the power-offs asked.
class KRecordingPowerOff : public KPowerOff
{
public:
    void powerOff() override { ++calls; }
    int calls = 0;
};

// Takes the hover events a widget gets.
class HoverCatcher : public QWidget
{
public:
    QList<QPointF> moves;

protected:
    // Records the position, then hands the event on, so the widget still behaves as a plain
    // QWidget.
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::HoverMove)
            moves << static_cast<QHoverEvent *>(event)->position();
        return QWidget::event(event);
    }
};

void tst_KMainObject::identityAndFolders()
{
    KMain *app = KMain::instance();
    QVERIFY(app);
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("TessaLoom"));
    QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Orvendal"));
    QCOMPARE(QCoreApplication::organizationDomain(), KMain::productDomain());
    QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("3.01.006"));
    // No newer version has been offered yet; noteLatestVersion raises this value later in the run.
    QCOMPARE(app->latestVersion(), QStringLiteral("3.01.006"));
    QVERIFY(app->installId() != 0);
    // main stores only a branding and a port, and these alone do not end the first run.
    QVERIFY(app->isFirstRun());
    QVERIFY(app->connectAtBoot());
    QVERIFY(app->isPresent());
    QVERIFY(!QGuiApplication::quitOnLastWindowClosed());
    // A negative expiry means that idle pool threads are kept instead of ending after a while.
    QCOMPARE(QThreadPool::globalInstance()->expiryTimeout(), -1);
    QVERIFY(app->translator());

    QCOMPARE(app->kernelDirectory(), QCoreApplication::applicationDirPath());
    // The whole list is compared, so a second folder added to a prefix fails as much as a wrong
    // one.
    QCOMPARE(QDir::searchPaths(QStringLiteral("languages")),
             QStringList{app->kernelDirectory() + QStringLiteral("/languages")});
    QCOMPARE(QDir::searchPaths(QStringLiteral("sounds")),
             QStringList{app->kernelDirectory() + QStringLiteral("/sounds")});
    QCOMPARE(QDir::searchPaths(QStringLiteral("images")),
             QStringList{app->kernelDirectory() + QStringLiteral("/images")});

    // Built from the environment, so XDG_DATA_HOME has to be set for the run; unset, the expected
    // path would start at the root.
    const QString expectedData = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Orvendal/TessaLoom");
    QCOMPARE(app->dataLocation(), expectedData);
    QVERIFY(QFileInfo(expectedData).isDir());
}

void tst_KMainObject::startSettingsWrittenOnceTheDialogIsUp()
{
    // No version-2 settings here: the first start's marks wait for the event loop's
    // first half second, then land on disk in one write.
    KMain *app = KMain::instance();
    const QString file = QSettings().fileName();
    // Reads the raw file, because a QSettings object would also show values still waiting in
    // memory. A file that cannot be opened counts as empty.
    auto onDisk = [&file] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    app->importSystemSettings();
    // No event loop has run since the call, so a delayed write cannot have happened yet.
    QVERIFY(!onDisk().contains("SystemImported"));
    QVERIFY(!onDisk().contains("FirstRun"));
    QTRY_VERIFY_WITH_TIMEOUT(onDisk().contains("SystemImported=true"), TestWait::ceiling());
    // One snapshot serves all the checks below: reading the file again for each key would let a
    // second, later write pass unnoticed.
    const QByteArray written = onDisk();
    QVERIFY2(written.contains("FirstRun=false"), written.constData());
    const QByteArray installId = "InstallId=" + QByteArray::number(app->installId());
    QVERIFY2(written.contains(installId), written.constData());
    // What a returning user had stays.
    QVERIFY2(written.contains("Port=4321"), written.constData());
}

void tst_KMainObject::lookAndPictures()
{
    const QPalette pal = QApplication::palette();
    QCOMPARE(pal.color(QPalette::Window), pal.color(QPalette::Base));

    QMovie *movie = KMain::instance()->updatingMovie();
    QVERIFY(movie && movie->isValid());
    QCOMPARE(movie->state(), QMovie::Running);
    QCOMPARE(movie->frameCount(), 8);
    QList<QRgb> firstPixels;
    for (int f = 0; f < movie->frameCount(); ++f) {
        // The movie is running, but no event loop turns in here, so it cannot move on between the
        // jump and the read.
        QVERIFY(movie->jumpToFrame(f));
        const QImage frame = movie->currentImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(frame.size(), QSize(16, 16));
        // A spinner: corners see through, the ring is drawn, and frames differ.
        QCOMPARE(qAlpha(frame.pixel(0, 0)), 0);
        int drawn = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                drawn += qAlpha(frame.pixel(x, y)) ? 1 : 0;
        QVERIFY(drawn > 20);
        firstPixels << frame.pixel(7, 2);
    }
    // Frames 0 and 4 are half of the eight-frame cycle apart, where the ring's top pixel should
    // differ clearly.
    QVERIFY(firstPixels.first() != firstPixels.at(4));

    const QPixmap icon = QApplication::windowIcon().pixmap(16, 16);
    QVERIFY(!icon.isNull());
    // QIcon does not enlarge a picture to the size asked, so a full 16x16 shows that the icon has
    // one at least that big.
    QCOMPARE(icon.size(), QSize(16, 16));
}

void tst_KMainObject::noteLatestVersion()
{
    // The largest text offered is kept, compared as text, not as versions.
    KMain *app = KMain::instance();
    // The steps build on each other. "10.0.0" loses to "3.01.006" because '1' sorts before '3';
    // "3.1" beats "3.01.010" because '1' sorts after '0' at the third character, and then also
    // beats "3.01.999".
    const QList<QPair<const char *, const char *>> steps = {
        {"3.01.001", "3.01.006"}, {"10.0.0", "3.01.006"}, {"3.01.010", "3.01.010"}, {"3.1", "3.1"}, {"3.01.999", "3.1"},
    };
    for (const auto &[offered, kept] : steps) {
        app->noteLatestVersion(QLatin1String(offered));
        QCOMPARE(app->latestVersion(), QLatin1String(kept));
    }
}

void tst_KMainObject::generalOptionsRoundTrip()
{
    KMain *app = KMain::instance();
    TGeneralOptions options;
    // The opposite of the value at the start, so a setter that did nothing would be caught.
    options.connectAtBoot = false;
    options.language = QStringLiteral("fr");
    app->setGeneralOptions(options);

    QCOMPARE(app->connectAtBoot(), false);
    QCOMPARE(app->generalOptions().connectAtBoot, false);
    QCOMPARE(app->generalOptions().language, QStringLiteral("fr"));
    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("ConnectAtBoot")).toBool(), false);
    QCOMPARE(settings.value(QStringLiteral("Kernel/Language")).toString(), QStringLiteral("fr"));
    // Takes effect at the next start only: the program runs on in English.
    QCOMPARE(app->translator()->languageCode(), QStringLiteral("EN"));
}

void tst_KMainObject::startReadsTheStoredBrandingAndPort()
{
    // Written before the application object was made (main below).
    KMain *app = KMain::instance();
    // Has to run before brandingFromSettings, which replaces the branding in the shared object.
    QCOMPARE(app->branding(), QStringLiteral("stored before the start"));
    QCOMPARE(app->network()->port(), quint16(4321));
}

void tst_KMainObject::brandingFromSettings()
{
    KMain *app = KMain::instance();
    QSettings().setValue(QStringLiteral("Branding"), QStringLiteral("acme"));
    // Differs from the stored "acme": if setBranding also wrote to the settings, loadBranding
    // would bring this text back and the last check would fail.
    app->setBranding(QStringLiteral("from the server"));
    QCOMPARE(app->branding(), QStringLiteral("from the server"));
    app->loadBranding();
    QCOMPARE(app->branding(), QStringLiteral("acme"));
}

void tst_KMainObject::soundFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("file");
    // A name without a dot gets ".wav"; one with a dot is taken as a complete file name.
    QTest::newRow("bell") << "bell"
                          << "bell.wav";
    QTest::newRow("with a dot") << "chime.ogg"
                                << "chime.ogg";
    QTest::newRow("completed") << "downloadcompleted"
                               << "downloadcompleted.wav";
}

void tst_KMainObject::soundFiles()
{
    QFETCH(QString, name);
    QFETCH(QString, file);
    KMain *app = KMain::instance();
    QCOMPARE(app->soundFile(name), app->kernelDirectory() + QStringLiteral("/sounds/") + file);
}

void tst_KMainObject::playingAMissingSoundDoesNothing()
{
    // The program's own sounds are beside it; one that is not plays nothing, quietly.
    KMain *app = KMain::instance();
    for (const char *name : {"bell", "beep", "downloadcompleted"})
        QVERIFY2(QFileInfo::exists(app->soundFile(QLatin1String(name))), name);
    // There is no result to compare; the check is that the call returns.
    app->playSound(QStringLiteral("no such sound"));
}

void tst_KMainObject::shutdownAsksThePlatform()
{
    KRecordingPowerOff recorder;
    // Has to be in place before the call, or the request would go to the real platform.
    KPowerOff::setInstance(&recorder);
    KMain::instance()->shutdownOperatingSystem();
    // Taken out before the comparison, because a failing QCOMPARE returns at once and would leave
    // a pointer to a dead local object.
    KPowerOff::setInstance(nullptr);
    QCOMPARE(recorder.calls, 1);
}

void tst_KMainObject::hoverMoveAtTheCursor()
{
    HoverCatcher widget;
    widget.resize(200, 100);
    widget.move(40, 60);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    QCursor::setPos(widget.mapToGlobal(QPoint(30, 20)));
    // Read back from the cursor instead of assuming (30, 20), so a platform that places the cursor
    // elsewhere still gives the right expectation.
    const QPointF expected = widget.mapFromGlobal(QCursor::pos());
    KMain::postHoverMove(&widget);
    // Posted: it comes from the event loop.
    QVERIFY(widget.moves.isEmpty());
    QTRY_COMPARE(widget.moves.size(), 1);
    QCOMPARE(widget.moves.first(), expected);
    // A null widget has to be accepted.
    KMain::postHoverMove(nullptr);
}

void tst_KMainObject::logOffWhileSignedOutDoesNotWait()
{
    KMain *app = KMain::instance();
    QVERIFY(app->network()->isClosed());
    app->setLogOffWaitMs(60000);
    QElapsedTimer clock;
    clock.start();
    app->signOutForLogOff();
    // Not the minute of the bound: half of it leaves room for a busy machine.
    QVERIFY(clock.elapsed() < 30000);
}

// A sign-out that never ends (a stalled server) holds the log-off no longer than the bound.
void tst_KMainObject::logOffWaitIsBounded()
{
    KMain *app = KMain::instance();
    int windows = 0;
    QObject stalled;
    TestPrompts hooks;
    // The hook captures locals by reference. Being declared after them, hooks is destroyed before
    // windows and stalled are.
    hooks.onCloseNetworkWindow = [&]() -> QObject * {
        ++windows;
        return &stalled;
    };
    app->network()->setState(KNetwork::Opened);
    app->setLogOffWaitMs(300);
    QElapsedTimer clock;
    clock.start();
    app->signOutForLogOff();
    const qint64 waited = clock.elapsed();
    QCOMPARE(windows, 1);
    // The bound is 300 ms; the lower limit of 250 allows for a timer firing slightly early, the
    // upper one for a slow machine.
    QVERIFY2(waited >= 250 && waited < 10000, qPrintable(QString::number(waited)));
    // Running out of time ends the wait only; the network is not forced to Closed.
    QVERIFY(!app->network()->isClosed());

    // One that ends in time ends the wait when the network closes.
    app->setLogOffWaitMs(60000);
    // Fires while signOutForLogOff is waiting, so that wait has to keep the event loop turning.
    QTimer::singleShot(50, app->network(), [app] { app->network()->setState(KNetwork::Closed); });
    clock.restart();
    app->signOutForLogOff();
    QVERIFY(app->network()->isClosed());
    QVERIFY(clock.elapsed() < 30000);
}

int main(int argc, char **argv)
{
    // A returning user's settings.
    {
        // The names are spelled out because no application object has set them yet. The enclosing
        // block destroys the object, which writes the values to disk before KMain is built.
        QSettings stored(QStringLiteral("Orvendal"), QStringLiteral("TessaLoom"));
        stored.setValue(QStringLiteral("Branding"), QStringLiteral("stored before the start"));
        stored.setValue(QStringLiteral("Network/Port"), 4321);
    }
    KMain app(argc, argv);
    tst_KMainObject test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_kmainobject.moc"
