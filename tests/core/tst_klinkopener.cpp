#include "core/klinkopener.h"
#include "core/ktranslator.h"
#include "fakeopener.h"
#include "spin.h"

#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// The desktop's handler as a watched process: what it is handed, and a failure told.
class tst_KLinkOpener : public QObject
{
    Q_OBJECT

    // Every handler started has ended and been let go.
    static bool allEnded() { return KLinkOpener::instance()->findChildren<QProcess *>().isEmpty(); }

private slots:
    void initTestCase()
    {
        QSettings().setValue(QStringLiteral("Network/Website"), QStringLiteral("http://127.0.0.1:9"));
    }
    void cleanup()
    {
        KLinkOpener::setSettleTime(-1);
        QVERIFY(TestWait::spin(allEnded, TestWait::ceiling()));
    }

    void handlerEndsWith_data()
    {
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("failed");
        QTest::newRow("opened") << 0 << false;
        QTest::newRow("refused, as a browser run as root") << 1 << true;
        QTest::newRow("no method available") << 3 << true;
    }
    // The handler is handed the address alone; an exit code other than 0 is a failure.
    void handlerEndsWith()
    {
        QFETCH(int, exitCode);
        QFETCH(bool, failed);
        FakeOpener fake(exitCode);
        QSignalSpy failures(KLinkOpener::instance(), &KLinkOpener::openFailed);
        const QString page = QStringLiteral("http://127.0.0.1:9/software-website/redirect.php?param_page=x&a=b c");
        QVERIFY(KLinkOpener::open(QUrl(page)));
        QVERIFY(fake.waitForCalls(1));
        QVERIFY(TestWait::spin(allEnded, TestWait::ceiling()));
        QCOMPARE(fake.calls(), (QList<QStringList>{{QString::fromUtf8(QUrl(page).toEncoded())}}));
        QCOMPARE(failures.size(), failed ? 1 : 0);
        if (failed)
            QCOMPARE(failures.first(), (QVariantList{QUrl(page).toString(), false}));
    }

    // No handler on PATH: told at once, with the address.
    void noHandlerInstalled()
    {
        QTemporaryDir empty;
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(empty.path()));
        QSignalSpy failures(KLinkOpener::instance(), &KLinkOpener::openFailed);
        QVERIFY(KLinkOpener::open(QUrl(QStringLiteral("website://create_user"))));
        qputenv("PATH", path);
        QVERIFY(TestWait::spin([&] { return !failures.isEmpty(); }, TestWait::ceiling()));
        QCOMPARE(failures.first(), (QVariantList{KTranslator::websiteUrl(QStringLiteral("create_user")), false}));
    }

    // A folder is handed over as its path and, when nothing opens it, shown as its path.
    void folderShownAsItsPath()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("Tessa Loom Downloads"));
        QVERIFY(QDir().mkpath(path));
        FakeOpener fake(1);
        QSignalSpy failures(KLinkOpener::instance(), &KLinkOpener::openFailed);
        QVERIFY(KLinkOpener::openLocal(path));
        QVERIFY(!KLinkOpener::openLocal(QString()));
        QVERIFY(TestWait::spin([&] { return !failures.isEmpty(); }, TestWait::ceiling()));
        QCOMPARE(fake.calls(), (QList<QStringList>{{path}}));
        QCOMPARE(failures.first(), (QVariantList{QDir::toNativeSeparators(path), true}));
    }

    // A handler still running after the watch (a browser that stays open) has succeeded,
    // whatever it ends with later.
    void stillRunningIsSuccess()
    {
        KLinkOpener::setSettleTime(0);
        FakeOpener fake(1, true);
        QSignalSpy failures(KLinkOpener::instance(), &KLinkOpener::openFailed);
        QVERIFY(KLinkOpener::open(QUrl(QStringLiteral("https://127.0.0.1:9/"))));
        QVERIFY(fake.waitForCalls(1));
        // The watch's end is due: it comes before the handler, held until released, can end.
        QCoreApplication::processEvents();
        fake.release();
        QVERIFY(TestWait::spin(allEnded, TestWait::ceiling()));
        QCOMPARE(failures.size(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_KLinkOpener)
#include "tst_klinkopener.moc"
