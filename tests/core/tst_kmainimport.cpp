#include "core/ui/kmain.h"
#include "network/knetwork.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

// The application object reads its settings before the version-2 import runs: what the
// import brings over must count on the very start that imports it.
class tst_KMainImport : public QObject
{
    Q_OBJECT
private slots:
    void importedSettingsCountAtOnce();
};

void tst_KMainImport::importedSettingsCountAtOnce()
{
    KMain *app = KMain::instance();
    QVERIFY(app->connectAtBoot());
    QCOMPARE(app->branding(), QString());
    QCOMPARE(app->network()->port(), KNetwork::defaultPort());

    app->importSystemSettings();
    QVERIFY(!app->connectAtBoot());
    QCOMPARE(app->branding(), QStringLiteral("acme"));
    QCOMPARE(app->network()->port(), quint16(4555));
    QVERIFY(QFile::exists(app->dataLocation() + QStringLiteral("/importv2.log")));
}

int main(int argc, char **argv)
{
    // Version 2's settings, and none of this version yet: the first start after an upgrade.
    {
        const QString folder =
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Orvendal");
        QDir().mkpath(folder);
        QFile old(folder + QStringLiteral("/Tessaloom.conf"));
        if (!old.open(QIODevice::WriteOnly))
            return 1;
        old.write("[General]\nSessionPort=4555\n\n[Kernel]\nDistribution=acme\n\n[kernel]\nStartupEnabled=false\n");
    }
    KMain app(argc, argv);
    tst_KMainImport test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_kmainimport.moc"
