#include "core/ui/kmain.h"
#include "core/ktranslator.h"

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
    void lookAndPictures();
    void noteLatestVersion();
    void generalOptionsRoundTrip();
    void brandingFromSettings();
};

void tst_KMainObject::identityAndFolders()
{
    KMain *app = KMain::instance();
    QVERIFY(app);
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("TessaLoom"));
    QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Orvendal"));
    QCOMPARE(QCoreApplication::organizationDomain(), KMain::productDomain());
    QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("3.01.006"));
    QCOMPARE(app->latestVersion(), QStringLiteral("3.01.006"));
    QVERIFY(app->installId() != 0);
    QVERIFY(app->isFirstRun());
    QVERIFY(app->connectAtBoot());
    QVERIFY(app->isPresent());
    QVERIFY(!QGuiApplication::quitOnLastWindowClosed());
    QCOMPARE(QThreadPool::globalInstance()->expiryTimeout(), -1);
    QVERIFY(app->translator());

    QCOMPARE(app->kernelDirectory(), QCoreApplication::applicationDirPath());
    QCOMPARE(QDir::searchPaths(QStringLiteral("languages")),
             QStringList{app->kernelDirectory() + QStringLiteral("/languages")});
    QCOMPARE(QDir::searchPaths(QStringLiteral("sounds")),
             QStringList{app->kernelDirectory() + QStringLiteral("/sounds")});
    QCOMPARE(QDir::searchPaths(QStringLiteral("images")),
             QStringList{app->kernelDirectory() + QStringLiteral("/images")});

    const QString expectedData = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Orvendal/TessaLoom");
    QCOMPARE(app->dataLocation(), expectedData);
    QVERIFY(QFileInfo(expectedData).isDir());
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
    QVERIFY(firstPixels.first() != firstPixels.at(4));

    const QPixmap icon = QApplication::windowIcon().pixmap(16, 16);
    QVERIFY(!icon.isNull());
    QCOMPARE(icon.size(), QSize(16, 16));
}

void tst_KMainObject::noteLatestVersion()
{
    // The largest text offered is kept, compared as text, not as versions.
    KMain *app = KMain::instance();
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
    options.connectAtBoot = false;
    options.language = QStringLiteral("fr");
    app->setGeneralOptions(options);

    QCOMPARE(app->connectAtBoot(), false);
    QCOMPARE(app->generalOptions().connectAtBoot, false);
    QCOMPARE(app->generalOptions().language, QStringLiteral("fr"));
    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("ConnectAtBoot")).toBool(), false);
    QCOMPARE(settings.value(QStringLiteral("Kernel/Language")).toString(), QStringLiteral("fr"));
    // Takes effect at the next start only.
    QVERIFY(app->translator()->languageCode().isEmpty());
}

void tst_KMainObject::brandingFromSettings()
{
    KMain *app = KMain::instance();
    QSettings().setValue(QStringLiteral("Branding"), QStringLiteral("acme"));
    app->setBranding(QStringLiteral("from the server"));
    QCOMPARE(app->branding(), QStringLiteral("from the server"));
    app->loadBranding();
    QCOMPARE(app->branding(), QStringLiteral("acme"));
}

int main(int argc, char **argv)
{
    KMain app(argc, argv);
    tst_KMainObject test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_kmainobject.moc"
