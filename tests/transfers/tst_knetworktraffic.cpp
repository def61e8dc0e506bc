#include "network/knetwork.h"
#include "transfers/knetworktraffic.h"
#include "usersfixture.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

// The transfer manager of a fresh sign-in: its settings, their bounds and its folders.
class TestKNetworkTraffic : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void cleanup() { QSettings().remove(QStringLiteral("1/Traffic")); }
    void settingsAreBounded_data();
    void settingsAreBounded();
    void defaultDownloadFolder();
    void chosenDownloadFolderIsKept();
    void takesItsOwnCodes();
};

void TestKNetworkTraffic::settingsAreBounded_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<qint64>("read");
    QTest::newRow("downloads: default") << "TrafficMaxDownloads" << QVariant() << qint64(32767);
    QTest::newRow("downloads: above") << "TrafficMaxDownloads" << QVariant(99999) << qint64(32767);
    QTest::newRow("uploads: default") << "TrafficMaxUploads" << QVariant() << qint64(4);
    QTest::newRow("uploads: above") << "TrafficMaxUploads" << QVariant(99) << qint64(16);
    QTest::newRow("uploads: below") << "TrafficMaxUploads" << QVariant(-5) << qint64(0);
    QTest::newRow("per user downloads: default") << "TrafficMaxDownloadsPerUser" << QVariant() << qint64(1);
    QTest::newRow("per user uploads: above") << "TrafficMaxUploadsPerUser" << QVariant(17) << qint64(16);
    QTest::newRow("speed limit: default, in bytes") << "TrafficUploadSpeedLimit" << QVariant() << qint64(50);
    QTest::newRow("speed limit: above") << "TrafficUploadSpeedLimit" << QVariant(5000000) << qint64(1048576);
    QTest::newRow("speed limit: not a number") << "TrafficUploadSpeedLimit" << QVariant("fast") << qint64(0);
}

void TestKNetworkTraffic::settingsAreBounded()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(qint64, read);
    if (stored.isValid())
        QSettings().setValue(QStringLiteral("1/Traffic/") + key, stored);
    UsersFixture f(QStringLiteral("<me><id>1</id><name>alice</name></me>"), QString());
    KNetworkTraffic *traffic = f.network()->traffic();
    QVERIFY(traffic);
    const QMap<QString, qint64> values = {
        {"TrafficMaxDownloads", traffic->maxDownloads()},
        {"TrafficMaxUploads", traffic->maxUploads()},
        {"TrafficMaxDownloadsPerUser", traffic->maxDownloadsPerUser()},
        {"TrafficMaxUploadsPerUser", traffic->maxUploadsPerUser()},
        {"TrafficUploadSpeedLimit", traffic->uploadSpeedLimit()},
    };
    QCOMPARE(values.value(key), read);
    QCOMPARE(traffic->uploadBlockSize(), qint64(8192));
    QCOMPARE(traffic->downloadSpeed(), 0.0);
}

void TestKNetworkTraffic::defaultDownloadFolder()
{
    UsersFixture f(QStringLiteral("<me><id>1</id><name>Al*ce</name></me>"), QString());
    KNetworkTraffic *traffic = f.network()->traffic();
    const QString expected =
        QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QLatin1Char('/')
                                 + QCoreApplication::applicationName() + QStringLiteral(" Downloads/al_ce"));
    QCOMPARE(traffic->downloadPath(), expected);
    QVERIFY(QFileInfo(expected).isDir());
    // Written back, so that the options page shows it.
    QCOMPARE(QSettings().value(QStringLiteral("1/Traffic/TrafficDownloadPath")).toString(), expected);
    QCOMPARE(traffic->pushPath(), f.network()->dataPath() + QDir::separator() + QStringLiteral("uploads"));
    QVERIFY(QFileInfo(traffic->pushPath()).isDir());
}

void TestKNetworkTraffic::chosenDownloadFolderIsKept()
{
    QTemporaryDir dir;
    const QString chosen = dir.filePath(QStringLiteral("mine/downloads"));
    QSettings().setValue(QStringLiteral("1/Traffic/TrafficDownloadPath"), chosen);
    UsersFixture f(QStringLiteral("<me><id>1</id><name>alice</name></me>"), QString());
    QCOMPARE(f.network()->traffic()->downloadPath(), chosen);
    QVERIFY(QFileInfo(chosen).isDir());
}

void TestKNetworkTraffic::takesItsOwnCodes()
{
    UsersFixture f(QStringLiteral("<me><id>1</id><name>alice</name></me>"), QString());
    KNetworkTraffic *traffic = f.network()->traffic();
    QList<bool> taken;
    for (qint16 code : {qint16(0x3FF), qint16(0x400), qint16(1025), qint16(0x4FF), qint16(0x500)})
        taken << traffic->dispatchMessage(code, nullptr, nullptr);
    QCOMPARE(taken, (QList<bool>{false, true, true, true, false}));
}

QTEST_MAIN(TestKNetworkTraffic)
#include "tst_knetworktraffic.moc"
