#include "core/kclock.h"
#include "core/kimportv2.h"
#include "ktestsecretstore.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

namespace {
// The fixed time of every import here, and how the log writes it.
const QDateTime kNow(QDate(2026, 12, 15), QTime(23, 30, 0));
const QString kCreated = QStringLiteral("Import created: Tue Dec 15 23:30:00 2026");

// A version-2 scrambled text: the marker, then two hexadecimal digits per bit-inverted byte.
QString scrambled(const QByteArray &plain)
{
    QString text = QStringLiteral("0x410F1294");
    for (char c : plain)
        text += QStringLiteral("%1").arg(uchar(~uchar(c)), 2, 16, QLatin1Char('0'));
    return text;
}

QString configFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Orvendal");
}

QString oldStorePath()
{
    return configFolder() + QStringLiteral("/Tessaloom.conf");
}

QString storePath()
{
    return configFolder() + QStringLiteral("/TessaLoom.conf");
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Version 2's settings file as that version wrote it.
void writeOldStore(const QByteArray &text)
{
    QDir().mkpath(configFolder());
    QFile file(oldStorePath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// The saved user of every system fixture: scrambled name and password, stored.
QByteArray savedUserStore(const QByteArray &extra = QByteArray())
{
    return "[General]\n"
           "SessionUsername="
        + scrambled("Alice").toLatin1()
        + "\n"
          "SessionPassword="
        + scrambled("s3cret!").toLatin1()
        + "\n"
          "SessionStorePassword=true\n"
          "SessionPort=4000\n"
        + extra
        + "\n"
          "[Kernel]\n"
          "Distribution="
        + scrambled("acme").toLatin1()
        + "\n\n"
          "[kernel]\n"
          "StartupEnabled=false\n";
}
} // namespace

class tst_KImportV2 : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void unscramble_data();
    void unscramble();
    void logWithoutAFolderStaysSilent();

    void systemFirstAndSecondRun();
    void systemKeepsWhatThisVersionHolds_data();
    void systemKeepsWhatThisVersionHolds();
    void systemSavedPassword_data();
    void systemSavedPassword();
    void systemBadValuesChangeNothing_data();
    void systemBadValuesChangeNothing();
    void systemWithoutVersion2();

private:
    QString logText() const { return QString::fromUtf8(fileBytes(mLogFolder + QStringLiteral("/importv2.log"))); }
    void runSystem()
    {
        KImportV2 import(mLogFolder);
        import.importSystem();
    }

    QString mLogFolder;
};

void tst_KImportV2::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Orvendal"));
    QCoreApplication::setApplicationName(QStringLiteral("TessaLoom"));
    KClock::set([] { return kNow; });
    mLogFolder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

void tst_KImportV2::init()
{
    QSettings().clear();
    QSettings(QStringLiteral("Orvendal"), QStringLiteral("Tessaloom")).clear();
    QDir(mLogFolder).removeRecursively();
    QDir().mkpath(mLogFolder);
}

void tst_KImportV2::cleanup()
{
    QSettings().sync();
}

void tst_KImportV2::unscramble_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("plain");
    QTest::newRow("plain text unchanged") << QStringLiteral("Alice") << QStringLiteral("Alice");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("marker alone") << QStringLiteral("0x410F1294") << QString();
    QTest::newRow("abc") << QStringLiteral("0x410F12949e9d9c") << QStringLiteral("abc");
    QTest::newRow("upper-case digits") << QStringLiteral("0x410F12949E9D9C") << QStringLiteral("abc");
    QTest::newRow("odd length drops the last digit") << QStringLiteral("0x410F12949e9d9") << QStringLiteral("ab");
    QTest::newRow("marker in another case is plain") << QStringLiteral("0x410f12949e9d9c")
                                                     << QStringLiteral("0x410f12949e9d9c");
    QTest::newRow("Latin-1 byte") << QStringLiteral("0x410F129416") << QStringLiteral("\u00e9");
    QTest::newRow("bytes 00 and ff") << QStringLiteral("0x410F1294ff00") << QStringLiteral("\u0000\u00ff");
}

void tst_KImportV2::unscramble()
{
    QFETCH(QString, value);
    QFETCH(QString, plain);
    QCOMPARE(KImportV2::unscramble(value), plain);
}

void tst_KImportV2::logWithoutAFolderStaysSilent()
{
    // No folder, or one that cannot hold the log: the import runs all the same.
    writeOldStore(savedUserStore());
    QFile blocker(mLogFolder + QStringLiteral("/importv2.log"));
    QDir().mkpath(blocker.fileName());
    {
        KImportV2 import(mLogFolder);
        import.importSystem();
    }
    {
        KImportV2 import{QString()};
        import.log(QStringLiteral("nowhere"));
    }
    QCOMPARE(QSettings().value(QStringLiteral("Branding")).toString(), QStringLiteral("acme"));
}

void tst_KImportV2::systemFirstAndSecondRun()
{
    KTestSecretStore keychain;
    writeOldStore(savedUserStore());
    runSystem();

    QSettings store;
    QCOMPARE(store.value(QStringLiteral("SystemImported")).toBool(), true);
    QCOMPARE(store.value(QStringLiteral("Branding")).toString(), QStringLiteral("acme"));
    QCOMPARE(store.value(QStringLiteral("ConnectAtBoot")).toBool(), false);
    QCOMPARE(store.value(QStringLiteral("WOpenNetwork/users/Alice")).toString(), QStringLiteral("yes;"));
    QCOMPARE(store.value(QStringLiteral("WOpenNetwork/defaultUser")).toString(), QStringLiteral("Alice"));
    QCOMPARE(store.value(QStringLiteral("Network/Port")).toInt(), 4000);
    QCOMPARE(keychain.secrets, (QHash<QString, QString>{{QStringLiteral("Alice"), QStringLiteral("s3cret!")}}));

    const QString first = kCreated
        + QStringLiteral("\n\n"
                         "System parameters:\n"
                         "  Branding(acme) imported\n"
                         "  Boot connect(0) imported\n"
                         "  Username(Alice), password(***) and store password(1) imported\n"
                         "  Default user(Alice) imported\n"
                         "  Port(4000) imported\n"
                         "System parameters imported\n"
                         "\n"
                         "\n"
                         "Import deleted\n"
                         "\n");
    QCOMPARE(logText(), first);

    // The password is in no file this version wrote.
    store.sync();
    const QByteArray settingsBytes = fileBytes(storePath());
    QVERIFY(!settingsBytes.isEmpty());
    QVERIFY(!settingsBytes.contains("s3cret!"));
    QVERIFY(!logText().contains(QStringLiteral("s3cret!")));

    // A second start: one line more in the log, not a byte more in the settings.
    runSystem();
    QSettings().sync();
    QCOMPARE(fileBytes(storePath()), settingsBytes);
    QCOMPARE(logText(),
             first + kCreated
                 + QStringLiteral("\n\n"
                                  "System parameters:\n"
                                  "System parameters already imported\n"
                                  "\n"
                                  "Import deleted\n"
                                  "\n"));
}

void tst_KImportV2::systemKeepsWhatThisVersionHolds_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("held");
    QTest::addColumn<QStringList>("notLogged");
    QTest::newRow("branding") << QStringLiteral("Branding") << QVariant(QStringLiteral("mine"))
                              << QStringList{QStringLiteral("Branding")};
    QTest::newRow("connect at boot") << QStringLiteral("ConnectAtBoot") << QVariant(true)
                                     << QStringList{QStringLiteral("Boot connect")};
    // A known user keeps its entry, and the default user comes only with an imported one.
    QTest::newRow("saved user") << QStringLiteral("WOpenNetwork/users/Alice") << QVariant(QStringLiteral("no;"))
                                << QStringList{QStringLiteral("Username"), QStringLiteral("Default user")};
    QTest::newRow("default user") << QStringLiteral("WOpenNetwork/defaultUser") << QVariant(QStringLiteral("bob"))
                                  << QStringList{QStringLiteral("Default user")};
    QTest::newRow("port") << QStringLiteral("Network/Port") << QVariant(5000) << QStringList{QStringLiteral("Port")};
}

void tst_KImportV2::systemKeepsWhatThisVersionHolds()
{
    QFETCH(QString, key);
    QFETCH(QVariant, held);
    QFETCH(QStringList, notLogged);
    KTestSecretStore keychain;
    writeOldStore(savedUserStore());
    QSettings().setValue(key, held);
    runSystem();

    QSettings store;
    QCOMPARE(store.value(key).toString(), held.toString());
    const QStringList all{QStringLiteral("Branding"), QStringLiteral("Boot connect"), QStringLiteral("Username"),
                          QStringLiteral("Default user"), QStringLiteral("Port")};
    const QString log = logText();
    for (const QString &what : all)
        QCOMPARE(log.contains(QStringLiteral("  ") + what + u'('), !notLogged.contains(what));
    if (notLogged.contains(QStringLiteral("Username")))
        QVERIFY(keychain.secrets.isEmpty());
    // The rows not held are still imported.
    QCOMPARE(store.value(QStringLiteral("Network/Port")).toInt(), key == QLatin1String("Network/Port") ? 5000 : 4000);
    QCOMPARE(store.value(QStringLiteral("SystemImported")).toBool(), true);
}

void tst_KImportV2::systemSavedPassword_data()
{
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("storeFlag");
    QTest::addColumn<bool>("keychainAnswers");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("logLine");
    QTest::newRow("stored") << QByteArray("s3cret!") << QByteArray("true") << true << QStringLiteral("yes;")
                            << QStringLiteral("  Username(Bob), password(***) and store password(1) imported");
    QTest::newRow("not stored") << QByteArray("s3cret!") << QByteArray("false") << true << QStringLiteral("no;")
                                << QStringLiteral("  Username(Bob), password(***) and store password(0) imported");
    QTest::newRow("flag absent") << QByteArray("s3cret!") << QByteArray() << true << QStringLiteral("no;")
                                 << QStringLiteral("  Username(Bob), password(***) and store password(0) imported");
    QTest::newRow("stored but empty") << QByteArray() << QByteArray("true") << true << QStringLiteral("no;")
                                      << QStringLiteral("  Username(Bob), password(***) and store password(1) imported");
    // Nothing keeps the password: it is dropped, never left in the settings.
    QTest::newRow("keychain refuses") << QByteArray("s3cret!") << QByteArray("true") << false << QStringLiteral("no;")
                                      << QStringLiteral("  Username(Bob), password(***) and store password(1) imported");
}

void tst_KImportV2::systemSavedPassword()
{
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, storeFlag);
    QFETCH(bool, keychainAnswers);
    QFETCH(QString, entry);
    QFETCH(QString, logLine);
    KTestSecretStore keychain;
    keychain.unavailable = !keychainAnswers;
    // A plain (not scrambled) name and password are used as they stand.
    QByteArray text = "[General]\nSessionUsername=Bob\nSessionPassword=" + password + "\n";
    if (!storeFlag.isEmpty())
        text += "SessionStorePassword=" + storeFlag + "\n";
    writeOldStore(text);
    runSystem();

    QSettings store;
    QCOMPARE(store.value(QStringLiteral("WOpenNetwork/users/Bob")).toString(), entry);
    QCOMPARE(store.value(QStringLiteral("WOpenNetwork/defaultUser")).toString(), QStringLiteral("Bob"));
    if (entry == QLatin1String("yes;"))
        QCOMPARE(keychain.secrets.value(QStringLiteral("Bob")), QString::fromLatin1(password));
    else
        QVERIFY(keychain.secrets.isEmpty());
    QVERIFY(logText().contains(logLine + u'\n'));
    store.sync();
    if (!password.isEmpty()) {
        QVERIFY(!fileBytes(storePath()).contains(password));
        QVERIFY(!logText().contains(QString::fromLatin1(password)));
    }
}

void tst_KImportV2::systemBadValuesChangeNothing_data()
{
    QTest::addColumn<QByteArray>("store");
    QTest::addColumn<QString>("key");
    QTest::newRow("port 0") << QByteArray("[General]\nSessionPort=0\n") << QStringLiteral("Network/Port");
    QTest::newRow("port 65536") << QByteArray("[General]\nSessionPort=65536\n") << QStringLiteral("Network/Port");
    QTest::newRow("port -1") << QByteArray("[General]\nSessionPort=-1\n") << QStringLiteral("Network/Port");
    QTest::newRow("port not a number") << QByteArray("[General]\nSessionPort=http\n") << QStringLiteral("Network/Port");
    QTest::newRow("boot flag not a flag") << QByteArray("[kernel]\nStartupEnabled=maybe\n")
                                          << QStringLiteral("ConnectAtBoot");
    QTest::newRow("branding of the marker alone") << QByteArray("[Kernel]\nDistribution=0x410F1294\n")
                                                  << QStringLiteral("Branding");
    QTest::newRow("user name of the marker alone")
        << QByteArray("[General]\nSessionUsername=0x410F1294\nSessionPassword=x\nSessionStorePassword=true\n")
        << QStringLiteral("WOpenNetwork/defaultUser");
    // A separator in the name would write into another group of the settings.
    QTest::newRow("user name with a separator")
        << QByteArray("[General]\nSessionUsername=") + scrambled("a/b").toLatin1()
            + QByteArray("\nSessionPassword=x\nSessionStorePassword=true\n")
        << QStringLiteral("WOpenNetwork/defaultUser");
}

void tst_KImportV2::systemBadValuesChangeNothing()
{
    QFETCH(QByteArray, store);
    QFETCH(QString, key);
    KTestSecretStore keychain;
    writeOldStore(store);
    runSystem();
    QSettings settings;
    QVERIFY(!settings.contains(key));
    QCOMPARE(settings.childGroups().contains(QStringLiteral("WOpenNetwork")), false);
    QVERIFY(keychain.secrets.isEmpty());
    QVERIFY(settings.value(QStringLiteral("SystemImported")).toBool());
    QVERIFY(logText().contains(QStringLiteral("System parameters imported\n")));
}

void tst_KImportV2::systemWithoutVersion2()
{
    // No version-2 file at all: the defaults of its table, the start's own.
    runSystem();
    QSettings store;
    QCOMPARE(store.value(QStringLiteral("ConnectAtBoot")).toBool(), true);
    QCOMPARE(store.value(QStringLiteral("Network/Port")).toInt(), 3728);
    QVERIFY(!store.contains(QStringLiteral("Branding")));
    QVERIFY(!store.childGroups().contains(QStringLiteral("WOpenNetwork")));
}

QTEST_GUILESS_MAIN(tst_KImportV2)
#include "tst_kimportv2.moc"
