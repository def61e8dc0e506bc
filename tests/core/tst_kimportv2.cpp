#include "core/kclock.h"
#include "core/kimportv2.h"
#include "ktestsecretstore.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

namespace {
// The fixed time of every import here, and how the log writes it.
const QDateTime kNow(QDate(2026, 12, 15), QTime(23, 30, 0));
// Each block that an import adds to the log is expected to begin with this line. The exact
// comparisons of the log hold because initTestCase() sets KClock to kNow; with the real time the
// text would differ from run to run.
const QString kCreated = QStringLiteral("Import created: Tue Dec 15 23:30:00 2026");

// A version-2 scrambled text: the marker, then two hexadecimal digits per bit-inverted byte.
QString scrambled(const QByteArray &plain)
{
    // Upper and lower case matter in the marker: unscramble_data() has a row where a small f makes
    // the same text count as plain.
    QString text = QStringLiteral("0x410F1294");
    // The letter a is 0x61, its inverse is 0x9e, so "abc" becomes the marker followed by 9e9d9c.
    // The outer uchar cast is needed because ~ works on int and would give a negative number;
    // width 2 with a 0 as fill keeps a byte such as 0xff, inverted to 0, at two digits.
    for (char c : plain)
        text += QStringLiteral("%1").arg(uchar(~uchar(c)), 2, 16, QLatin1Char('0'));
    return text;
}

// Has to match where QSettings puts its files for the organization name set in initTestCase(),
// since the tests read and write these files directly beside the QSettings objects.
QString configFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Orvendal");
}

// This name and the one in storePath() differ in the case of one letter alone. The tests therefore
// need a file system that tells the cases apart; elsewhere both versions would share one file.
QString oldStorePath()
{
    return configFolder() + QStringLiteral("/Tessaloom.conf");
}

// The file behind a default-constructed QSettings, once initTestCase() has set the organization
// and application names.
QString storePath()
{
    return configFolder() + QStringLiteral("/TessaLoom.conf");
}

// A missing or unreadable file gives the same empty result as an empty one. A check that some text
// is absent would then pass for nothing, so systemFirstAndSecondRun() first checks that the bytes
// are not empty.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Version 2's settings file as that version wrote it.
void writeOldStore(const QByteArray &text)
{
    // The folder may not exist yet when a test writes the first file in it, and QFile does not
    // create missing folders.
    QDir().mkpath(configFolder());
    QFile file(oldStorePath());
    // Truncate drops whatever an earlier test left. A failed QVERIFY here marks the test as failed
    // but returns from this helper alone, so the calling test still runs on.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// The saved user of every system fixture: scrambled name and password, stored.
QByteArray savedUserStore(const QByteArray &extra = QByteArray())
{
    // QSettings reads the keys of [General] as keys without a group. The groups Kernel and kernel
    // differ in case only and hold different keys; the first-run test expects both to be read, the
    // branding from one and the boot flag from the other.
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

// Qt Test calls a slot once per row of the slot with the same name plus _data, and runs init() and
// cleanup() around each of those rows. Rows therefore do not see each other's settings, log or
// definitions, and a new slot may count on the same empty start.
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

    void trafficWholeRun();
    void trafficRows_data();
    void trafficRows();
    void chatWholeRun();
    void chatRows_data();
    void chatRows();

    void sharesDefinitions_data();
    void sharesDefinitions();
    void sharesWholeRun();
    void sharesHostileRecords_data();
    void sharesHostileRecords();
    void sharesFolderThatCannotBeMade();

    void valuesBoundedBySettings_data();
    void valuesBoundedBySettings();

private:
    QString logText() const { return QString::fromUtf8(fileBytes(mLogFolder + QStringLiteral("/importv2.log"))); }
    // The import object ends with this call, so a test that reads the log afterwards also finds
    // the closing "Import deleted" line. Calling it twice stands for two starts of the program.
    void runSystem()
    {
        KImportV2 import(mLogFolder);
        import.importSystem();
    }

    // Set once in initTestCase(). It is also the parent of definitionsFolder(), so emptying it in
    // init() removes the shared-folder definitions together with the log.
    QString mLogFolder;
};

// The names must be set first: both the file a default QSettings opens and the
// AppLocalDataLocation path asked for in the last line are built from them. The fixed clock makes
// the log and the creation dates comparable as exact text.
void tst_KImportV2::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Orvendal"));
    QCoreApplication::setApplicationName(QStringLiteral("TessaLoom"));
    KClock::set([] { return kNow; });
    mLogFolder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

// Clears the settings of both versions, since systemWithoutVersion2() writes no old store and
// would otherwise find the one of an earlier test. Removing the whole log folder also gets rid of
// the directory that logWithoutAFolderStaysSilent() creates under the log's own name. The folder
// is then made again, empty.
void tst_KImportV2::init()
{
    QSettings().clear();
    QSettings(QStringLiteral("Orvendal"), QStringLiteral("Tessaloom")).clear();
    QDir(mLogFolder).removeRecursively();
    QDir().mkpath(mLogFolder);
}

// QSettings may hold changes in memory for a while; this puts them in the file before the next
// init() clears it.
void tst_KImportV2::cleanup()
{
    QSettings().sync();
}

// The rows fix the edges of the format: without the exact marker a text comes back as it is, the
// marker alone gives an empty text, and digits are accepted in either case.
void tst_KImportV2::unscramble_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("plain");
    QTest::newRow("plain text unchanged") << QStringLiteral("Alice") << QStringLiteral("Alice");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("marker alone") << QStringLiteral("0x410F1294") << QString();
    QTest::newRow("abc") << QStringLiteral("0x410F12949e9d9c") << QStringLiteral("abc");
    QTest::newRow("upper-case digits") << QStringLiteral("0x410F12949E9D9C") << QStringLiteral("abc");
    // The digits 9e9d9 hold two full pairs and one left over: 9e gives a, 9d gives b, and the last
    // 9 is no byte, so it is dropped instead of making the whole text fail.
    QTest::newRow("odd length drops the last digit") << QStringLiteral("0x410F12949e9d9") << QStringLiteral("ab");
    QTest::newRow("marker in another case is plain")
        << QStringLiteral("0x410f12949e9d9c") << QStringLiteral("0x410f12949e9d9c");
    // Hexadecimal 16 inverted is e9, which is one Latin-1 character. Read as UTF-8, a lone e9
    // would not be valid, so the row tells the two readings apart.
    QTest::newRow("Latin-1 byte") << QStringLiteral("0x410F129416") << QStringLiteral("\u00e9");
    // The digits ff and 00 invert to the bytes 00 and ff. The expected text is two characters
    // long, which means a zero byte must not end the result.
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
    // This object serves to build the path and is not opened. The next line makes a directory of
    // that name, so the log can't be opened as a file.
    QFile blocker(mLogFolder + QStringLiteral("/importv2.log"));
    QDir().mkpath(blocker.fileName());
    {
        KImportV2 import(mLogFolder);
        import.importSystem();
    }
    {
        // The braces matter: with round brackets around QString() the line would declare a
        // function and create no import at all.
        KImportV2 import{QString()};
        import.log(QStringLiteral("nowhere"));
    }
    // The branding arrived in the settings although the log could not be written, so a failing log
    // does not stop the import.
    QCOMPARE(QSettings().value(QStringLiteral("Branding")).toString(), QStringLiteral("acme"));
}

void tst_KImportV2::systemFirstAndSecondRun()
{
    // The import is not handed this object, yet the password is expected in its secrets map. It
    // therefore has to exist before runSystem() and stay alive until the checks are done.
    KTestSecretStore keychain;
    writeOldStore(savedUserStore());
    runSystem();

    QSettings store;
    QCOMPARE(store.value(QStringLiteral("SystemImported")).toBool(), true);
    QCOMPARE(store.value(QStringLiteral("Branding")).toString(), QStringLiteral("acme"));
    QCOMPARE(store.value(QStringLiteral("ConnectAtBoot")).toBool(), false);
    // The entry "yes;" goes with a password that the keychain took; systemSavedPassword_data()
    // shows the cases that end in "no;".
    QCOMPARE(store.value(QStringLiteral("WOpenNetwork/users/Alice")).toString(), QStringLiteral("yes;"));
    QCOMPARE(store.value(QStringLiteral("WOpenNetwork/defaultUser")).toString(), QStringLiteral("Alice"));
    QCOMPARE(store.value(QStringLiteral("Network/Port")).toInt(), 4000);
    QCOMPARE(keychain.secrets, (QHash<QString, QString>{{QStringLiteral("Alice"), QStringLiteral("s3cret!")}}));

    // The whole text is compared, so a change to the order of the rows, the blanks in front or the
    // empty lines breaks this test. Flags are written as 0 and 1, and the password appears as
    // three stars.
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
    // The sync before this line is needed because the bytes are read from the file and not through
    // QSettings. They serve twice: to look for the password now, and as the state that the second
    // run must leave unchanged.
    const QByteArray settingsBytes = fileBytes(storePath());
    QVERIFY(!settingsBytes.isEmpty());
    QVERIFY(!settingsBytes.contains("s3cret!"));
    QVERIFY(!logText().contains(QStringLiteral("s3cret!")));

    // A second start: one line more in the log, not a byte more in the settings.
    runSystem();
    // Without this sync, a change made by the second run could still be waiting in memory and the
    // comparison of the file would miss it.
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

// Each row puts one value in this version's store before the import, and lists the log rows that
// must then be missing. All other rows of the same old store must still come over.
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
    // Unlike the row above, the user's entry is still imported here. Only the choice of the
    // default user stays with what this version already holds, so Username is logged and Default
    // user is not.
    QTest::newRow("default user") << QStringLiteral("WOpenNetwork/defaultUser") << QVariant(QStringLiteral("bob"))
                                  << QStringList{QStringLiteral("Default user")};
    QTest::newRow("port") << QStringLiteral("Network/Port") << QVariant(5000) << QStringList{QStringLiteral("Port")};
}

// The held value is compared as text, which works for a flag, a number and a string alike and does
// not depend on the type QSettings hands back.
void tst_KImportV2::systemKeepsWhatThisVersionHolds()
{
    QFETCH(QString, key);
    QFETCH(QVariant, held);
    QFETCH(QStringList, notLogged);
    KTestSecretStore keychain;
    writeOldStore(savedUserStore());
    // The temporary object is gone at the end of the line, so the value is in the store before the
    // import looks for it.
    QSettings().setValue(key, held);
    runSystem();

    QSettings store;
    QCOMPARE(store.value(key).toString(), held.toString());
    const QStringList all{QStringLiteral("Branding"), QStringLiteral("Boot connect"), QStringLiteral("Username"),
                          QStringLiteral("Default user"), QStringLiteral("Port")};
    // The loop below looks for two blanks, the name and an opening bracket, for example "  Port(".
    // That form belongs to the row of an imported value, so the heading lines can't match by
    // accident. The check goes both ways: a row in notLogged must be missing and any other must be
    // there.
    const QString log = logText();
    for (const QString &what : all)
        QCOMPARE(log.contains(QStringLiteral("  ") + what + u'('), !notLogged.contains(what));
    if (notLogged.contains(QStringLiteral("Username")))
        QVERIFY(keychain.secrets.isEmpty());
    // The rows not held are still imported.
    QCOMPARE(store.value(QStringLiteral("Network/Port")).toInt(), key == QLatin1String("Network/Port") ? 5000 : 4000);
    QCOMPARE(store.value(QStringLiteral("SystemImported")).toBool(), true);
}

// Only a set flag, a password that is not empty and a keychain that answers give "yes;". If one of
// the three is lacking the entry is "no;", but the user still comes over and becomes the default
// user.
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
    // The log shows the flag as version 2 held it, not what became of the password. That is why it
    // says store password(1) here and in the last row although the entry reads "no;", and why the
    // stars appear even for an empty password.
    QTest::newRow("stored but empty") << QByteArray() << QByteArray("true") << true << QStringLiteral("no;")
                                      << QStringLiteral(
                                             "  Username(Bob), password(***) and store password(1) imported");
    // Nothing keeps the password: it is dropped, never left in the settings.
    QTest::newRow("keychain refuses") << QByteArray("s3cret!") << QByteArray("true") << false << QStringLiteral("no;")
                                      << QStringLiteral(
                                             "  Username(Bob), password(***) and store password(1) imported");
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
    // An empty storeFlag leaves the line out altogether, so the "flag absent" row tests a missing
    // key and not an empty value.
    if (!storeFlag.isEmpty())
        text += "SessionStorePassword=" + storeFlag + "\n";
    writeOldStore(text);
    runSystem();

    QSettings store;
    QCOMPARE(store.value(QStringLiteral("WOpenNetwork/users/Bob")).toString(), entry);
    QCOMPARE(store.value(QStringLiteral("WOpenNetwork/defaultUser")).toString(), QStringLiteral("Bob"));
    // When the entry says "no;", the keychain must be empty too: the settings and the keychain may
    // not disagree about whether a password is kept.
    if (entry == QLatin1String("yes;"))
        QCOMPARE(keychain.secrets.value(QStringLiteral("Bob")), QString::fromLatin1(password));
    else
        QVERIFY(keychain.secrets.isEmpty());
    QVERIFY(logText().contains(logLine + u'\n'));
    store.sync();
    // An empty text is contained in any other, so without this condition the "stored but empty"
    // row would fail the two checks that the password is absent.
    if (!password.isEmpty()) {
        QVERIFY(!fileBytes(storePath()).contains(password));
        QVERIFY(!logText().contains(QString::fromLatin1(password)));
    }
}

// The port rows mark the edges of the range 1 to 65535: 0, 65536 and -1 are refused. A value that
// is present but bad is not replaced by the default either; compare systemWithoutVersion2(), where
// a missing port becomes 3728 and a missing boot flag becomes true.
void tst_KImportV2::systemBadValuesChangeNothing_data()
{
    QTest::addColumn<QByteArray>("store");
    QTest::addColumn<QString>("key");
    QTest::newRow("port 0") << QByteArray("[General]\nSessionPort=0\n") << QStringLiteral("Network/Port");
    QTest::newRow("port 65536") << QByteArray("[General]\nSessionPort=65536\n") << QStringLiteral("Network/Port");
    QTest::newRow("port -1") << QByteArray("[General]\nSessionPort=-1\n") << QStringLiteral("Network/Port");
    QTest::newRow("port not a number") << QByteArray("[General]\nSessionPort=http\n") << QStringLiteral("Network/Port");
    QTest::newRow("boot flag not a flag")
        << QByteArray("[kernel]\nStartupEnabled=maybe\n") << QStringLiteral("ConnectAtBoot");
    QTest::newRow("branding of the marker alone")
        << QByteArray("[Kernel]\nDistribution=0x410F1294\n") << QStringLiteral("Branding");
    QTest::newRow("user name of the marker alone")
        << QByteArray("[General]\nSessionUsername=0x410F1294\nSessionPassword=x\nSessionStorePassword=true\n")
        << QStringLiteral("WOpenNetwork/defaultUser");
    // A separator in the name would write into another group of the settings.
    QTest::newRow("user name with a separator") << QByteArray("[General]\nSessionUsername=")
            + scrambled("a/b").toLatin1() + QByteArray("\nSessionPassword=x\nSessionStorePassword=true\n")
                                                << QStringLiteral("WOpenNetwork/defaultUser");
}

// None of the rows may create a user, so the WOpenNetwork group must not exist at all, which also
// covers an entry under users. SystemImported is set all the same: bad values are dropped for good
// and not looked at again at the next start.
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

// Two defaults are written, boot connection on and port 3728. The branding and the saved user have
// none, so their keys stay absent.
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

namespace {
// The signed-in user's settings as the network keeps them: the group of the user's id.
struct TUserStore
{
    // The imports of a user get settings already inside the group of the user's id and must leave
    // that group open; the whole-run tests check group() for this. Several QSettings objects on
    // one file in one process share their data, so a test's own store object sees what was written
    // through this one.
    TUserStore() { settings.beginGroup(QStringLiteral("42")); }
    QSettings settings;
};

// Only the group of the user signing in may be read: Bob's limit of 9 must not turn up in Alice's
// settings. The idle key holds 2, which has to arrive as a plain true.
const QByteArray kTrafficStore = "[Alice]\n"
                                 "TrafficDownloadDirectory="
    + scrambled("/home/alice/Downloads/v2").toLatin1()
    + "\n"
      "TrafficMaxDownloads=5\n"
      "TrafficMaxDownloadsPerComputer=2\n"
      "TrafficDownloadSound=false\n"
      "TrafficMaxUploads=3\n"
      "TrafficMaxUploadsPerComputer=4\n"
      "TrafficMaxSpeedUploads=20480\n"
      "TrafficMaxSpeedWhenAfk=2\n"
      "\n"
      "[Bob]\n"
      "TrafficMaxDownloads=9\n"
      "SoundChatPublic=false\n";
} // namespace

// Imports a full set of traffic values, then signs in again after the user has changed some. The
// first run passes "alice" and the second "Alice", while the mark TrafficImported sits in group
// 42, so the case of the name does not lead to a second import.
void tst_KImportV2::trafficWholeRun()
{
    writeOldStore(kTrafficStore);
    {
        TUserStore user;
        KImportV2 import(mLogFolder);
        // The version-2 group is the user's name in any case.
        import.importTraffic(user.settings, QStringLiteral("alice"));
        QCOMPARE(user.settings.group(), QStringLiteral("42"));
    }
    QSettings store;
    store.beginGroup(QStringLiteral("42"));
    QCOMPARE(store.value(QStringLiteral("TrafficImported")).toBool(), true);
    store.beginGroup(QStringLiteral("Traffic"));
    // Nine keys come from eight old values: the speed 20480 gives both the limit and the flag that
    // turns limiting on. These two share the one log row "Max upload speed".
    const QVariantMap expected{
        {QStringLiteral("TrafficDownloadPath"), QStringLiteral("/home/alice/Downloads/v2")},
        {QStringLiteral("TrafficMaxDownloads"), 5},
        {QStringLiteral("TrafficMaxDownloadsPerUser"), 2},
        {QStringLiteral("TrafficDownloadSound"), false},
        {QStringLiteral("TrafficMaxUploads"), 3},
        {QStringLiteral("TrafficMaxUploadsPerUser"), 4},
        {QStringLiteral("TrafficUploadSpeedLimit"), 20480},
        {QStringLiteral("TrafficLimitUploadSpeed"), true},
        {QStringLiteral("TrafficLimitUploadSpeedWhileIdle"), true},
    };
    // Comparing the number of keys finds any extra key that was written, which the loop over the
    // expected ones would not notice.
    QCOMPARE(store.childKeys().size(), expected.size());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(store.value(it.key()).toString(), it.value().toString());

    const QString first = kCreated
        + QStringLiteral("\n\n"
                         "Traffic parameters:\n"
                         "  Download directory(/home/alice/Downloads/v2) imported\n"
                         "  Max downloads(5) imported\n"
                         "  Max downloads per user(2) imported\n"
                         "  Download sound(0) imported\n"
                         "  Max uploads(3) imported\n"
                         "  Max uploads per user(4) imported\n"
                         "  Max upload speed(20480) imported\n"
                         "  Limit upload speed while idle(1) imported\n"
                         "Traffic parameters imported\n"
                         "\n"
                         "\n"
                         "Import deleted\n"
                         "\n");
    QCOMPARE(logText(), first);

    // Once per user: the second sign-in changes nothing, even what the user changed since.
    store.setValue(QStringLiteral("TrafficMaxDownloads"), 7);
    // A removed key is no longer held, so a check key by key would bring the old 3 back. That it
    // stays away shows that the mark for the whole import is what stops the second run.
    store.remove(QStringLiteral("TrafficMaxUploads"));
    {
        TUserStore user;
        KImportV2 import(mLogFolder);
        import.importTraffic(user.settings, QStringLiteral("Alice"));
    }
    QCOMPARE(store.value(QStringLiteral("TrafficMaxDownloads")).toInt(), 7);
    QVERIFY(!store.contains(QStringLiteral("TrafficMaxUploads")));
    QCOMPARE(
        logText(),
        first + kCreated
            + QStringLiteral("\n\nTraffic parameters:\nTraffic parameters already imported\n\nImport deleted\n\n"));
}

// Without version-2 values just the two flags are written, sound on and no limit while idle. The
// limits and the folder have no default here, so their keys stay absent unless the old value is
// usable.
void tst_KImportV2::trafficRows_data()
{
    // Each row: the user's version-2 lines, a key this version already holds (or none),
    // and the keys of the "Traffic" group afterwards (absent: not written).
    QTest::addColumn<QByteArray>("old");
    QTest::addColumn<QString>("held");
    QTest::addColumn<QVariantMap>("after");
    const QVariantMap defaults{{QStringLiteral("TrafficDownloadSound"), true},
                               {QStringLiteral("TrafficLimitUploadSpeedWhileIdle"), false}};
    // Adds a row's own keys to the two defaults; a key given in both takes the row's value, as in
    // the "idle flag -3" row.
    const auto with = [&defaults](const QVariantMap &more) {
        QVariantMap map = defaults;
        for (auto it = more.cbegin(); it != more.cend(); ++it)
            map.insert(it.key(), it.value());
        return map;
    };
    QTest::newRow("nothing of version 2: the two flags' defaults") << QByteArray() << QString() << defaults;
    QTest::newRow("-1 means not imported")
        << QByteArray("TrafficMaxDownloads=-1\nTrafficMaxUploads=-1\nTrafficMaxSpeedUploads=-1\n") << QString()
        << defaults;
    QTest::newRow("speed 0: a limit of 0, not limited")
        << QByteArray("TrafficMaxSpeedUploads=0\n") << QString()
        << with({{QStringLiteral("TrafficUploadSpeedLimit"), 0}, {QStringLiteral("TrafficLimitUploadSpeed"), false}});
    QTest::newRow("speed 1: limited") << QByteArray("TrafficMaxSpeedUploads=1\n") << QString()
                                      << with({{QStringLiteral("TrafficUploadSpeedLimit"), 1},
                                               {QStringLiteral("TrafficLimitUploadSpeed"), true}});
    // The limit and its flag go together: if the limit is already held, the flag is not written
    // either, since it would then belong to a speed the user did not choose here.
    QTest::newRow("speed held: neither key written")
        << QByteArray("TrafficMaxSpeedUploads=100\n") << QStringLiteral("TrafficUploadSpeedLimit") << defaults;
    QTest::newRow("idle flag 0") << QByteArray("TrafficMaxSpeedWhenAfk=0\n") << QString() << defaults;
    // Any integer other than 0 counts as on, negative ones included.
    QTest::newRow("idle flag -3") << QByteArray("TrafficMaxSpeedWhenAfk=-3\n") << QString()
                                  << with({{QStringLiteral("TrafficLimitUploadSpeedWhileIdle"), true}});
    // The word true is not accepted where a number is expected. The key is then left out
    // altogether and does not fall back to false, so only the sound default remains in the
    // expected map.
    QTest::newRow("idle flag not an integer") << QByteArray("TrafficMaxSpeedWhenAfk=true\n") << QString()
                                              << QVariantMap{{QStringLiteral("TrafficDownloadSound"), true}};
    QTest::newRow("limit not a number") << QByteArray("TrafficMaxUploads=four\n") << QString() << defaults;
    QTest::newRow("sound held") << QByteArray("TrafficDownloadSound=false\n") << QStringLiteral("TrafficDownloadSound")
                                << QVariantMap{{QStringLiteral("TrafficLimitUploadSpeedWhileIdle"), false}};
    QTest::newRow("plain download folder")
        << QByteArray("TrafficDownloadDirectory=/srv/dl\n") << QString()
        << with({{QStringLiteral("TrafficDownloadPath"), QStringLiteral("/srv/dl")}});
    // A folder of another system, or no folder at all, leaves the default to the manager.
    QTest::newRow("Windows download folder")
        << QByteArray("TrafficDownloadDirectory=\"C:\\\\Downloads\"\n") << QString() << defaults;
    QTest::newRow("relative download folder")
        << QByteArray("TrafficDownloadDirectory=../../x\n") << QString() << defaults;
    QTest::newRow("download folder of the marker alone")
        << QByteArray("TrafficDownloadDirectory=0x410F1294\n") << QString() << defaults;
    QTest::newRow("download folder held")
        << QByteArray("TrafficDownloadDirectory=/srv/dl\n") << QStringLiteral("TrafficDownloadPath") << defaults;
}

// Each row is placed under [Alice] and imported into 42/Traffic. The value "held" is a text that
// no import would write, so finding it afterwards proves that the key was not touched.
void tst_KImportV2::trafficRows()
{
    QFETCH(QByteArray, old);
    QFETCH(QString, held);
    QFETCH(QVariantMap, after);
    writeOldStore("[Alice]\n" + old);
    QSettings store;
    store.beginGroup(QStringLiteral("42/Traffic"));
    if (!held.isEmpty())
        store.setValue(held, QStringLiteral("held"));
    {
        TUserStore user;
        KImportV2 import(mLogFolder);
        import.importTraffic(user.settings, QStringLiteral("Alice"));
    }
    // The held key is taken out before the comparison because the expected maps list just what the
    // import writes. With no held key the name is empty and nothing is removed. Both lists are
    // sorted since their order carries no meaning.
    QStringList keys = store.childKeys();
    keys.removeAll(held);
    QStringList expectedKeys = after.keys();
    keys.sort();
    expectedKeys.sort();
    QCOMPARE(keys, expectedKeys);
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        QCOMPARE(store.value(it.key()).toString(), it.value().toString());
    if (!held.isEmpty())
        QCOMPARE(store.value(held).toString(), QStringLiteral("held"));
}

// Four flags come from two old keys each for public and private chat. Alice has no
// NotifyChatPrivate, so it takes the default, on; Bob's false must not be used in its place.
// SoundChatPrivate=0 shows that a digit counts as a flag as well as a word.
void tst_KImportV2::chatWholeRun()
{
    writeOldStore("[Alice]\nSoundChatPublic=false\nNotifyChatPublic=true\nSoundChatPrivate=0\n"
                  "[Bob]\nNotifyChatPrivate=false\n");
    {
        TUserStore user;
        KImportV2 import(mLogFolder);
        import.importChat(user.settings, QStringLiteral("ALICE"));
        QCOMPARE(user.settings.group(), QStringLiteral("42"));
    }
    QSettings store;
    store.beginGroup(QStringLiteral("42"));
    QVERIFY(store.value(QStringLiteral("ChatImported")).toBool());
    store.beginGroup(QStringLiteral("Chat"));
    QCOMPARE(store.value(QStringLiteral("Public/SoundAlert")).toBool(), false);
    QCOMPARE(store.value(QStringLiteral("Public/VisualAlert")).toBool(), true);
    QCOMPARE(store.value(QStringLiteral("Private/SoundAlert")).toBool(), false);
    QCOMPARE(store.value(QStringLiteral("Private/VisualAlert")).toBool(), true);
    const QString first = kCreated
        + QStringLiteral("\n\n"
                         "Chat parameters:\n"
                         "  Public sound alert(0) imported\n"
                         "  Public visual alert(1) imported\n"
                         "  Private sound alert(0) imported\n"
                         "  Private visual alert(1) imported\n"
                         "Chat parameters imported\n"
                         "\n"
                         "\n"
                         "Import deleted\n"
                         "\n");
    QCOMPARE(logText(), first);

    // Turns on what version 2 had off. If the second sign-in imported again, the value would go
    // back to false.
    store.setValue(QStringLiteral("Public/SoundAlert"), true);
    {
        TUserStore user;
        KImportV2 import(mLogFolder);
        import.importChat(user.settings, QStringLiteral("Alice"));
    }
    QCOMPARE(store.value(QStringLiteral("Public/SoundAlert")).toBool(), true);
    QCOMPARE(logText(),
             first + kCreated
                 + QStringLiteral("\n\nChat parameters:\nChat parameters already imported\n\nImport deleted\n\n"));
}

// Any of the four keys that a row names in neither list must be there and be true. offAfter lists
// keys that are false, absentAfter keys that are not written.
void tst_KImportV2::chatRows_data()
{
    QTest::addColumn<QByteArray>("old");
    QTest::addColumn<QString>("held");
    QTest::addColumn<QStringList>("offAfter");
    QTest::addColumn<QStringList>("absentAfter");
    QTest::newRow("no version-2 group: all on") << QByteArray() << QString() << QStringList() << QStringList();
    // The held value is true while version 2 says false, so both lists stay empty: the key must
    // remain on.
    QTest::newRow("held keeps its value") << QByteArray("[Alice]\nNotifyChatPrivate=false\n")
                                          << QStringLiteral("Private/VisualAlert") << QStringList() << QStringList();
    // The word loud is no flag, and its key is left out instead of getting the default. The other
    // bad-free value of the same group still comes over.
    QTest::newRow("a flag that is not one")
        << QByteArray("[Alice]\nSoundChatPrivate=loud\nNotifyChatPublic=false\n") << QString()
        << QStringList{QStringLiteral("Public/VisualAlert")} << QStringList{QStringLiteral("Private/SoundAlert")};
}

void tst_KImportV2::chatRows()
{
    QFETCH(QByteArray, old);
    QFETCH(QString, held);
    QFETCH(QStringList, offAfter);
    QFETCH(QStringList, absentAfter);
    // Unlike in trafficRows(), the row's text brings its own [Alice] line, so the first row really
    // is a file without any group.
    writeOldStore(old);
    QSettings store;
    store.beginGroup(QStringLiteral("42/Chat"));
    if (!held.isEmpty())
        store.setValue(held, true);
    {
        TUserStore user;
        KImportV2 import(mLogFolder);
        import.importChat(user.settings, QStringLiteral("Alice"));
    }
    for (const QString &key : {QStringLiteral("Public/SoundAlert"), QStringLiteral("Public/VisualAlert"),
                               QStringLiteral("Private/SoundAlert"), QStringLiteral("Private/VisualAlert")}) {
        // A missing key would read as false, so its presence is checked first, and the value only
        // for keys that exist.
        QCOMPARE(store.contains(key), !absentAfter.contains(key));
        if (store.contains(key))
            QCOMPARE(store.value(key).toBool(), !offAfter.contains(key));
    }
}

namespace {
// The 42 in the path is the same user id as the group opened by TUserStore. The folder lies below
// the log folder and so disappears in init().
QString definitionsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/42/sharedfolders");
}

// The folder rule of my shared folders, as the share root hands it over.
QString nameRule(const QString &name)
{
    // An empty result means the name is accepted; any other text refuses it. A name of 200
    // characters still passes, one of 201 does not. This test has to come first because front()
    // and back() further down need a name that is not empty.
    if (name.isEmpty() || name.size() > 200)
        return QStringLiteral("length");
    for (QChar c : name) {
        if (QStringLiteral("\\/:*?\"<>|").contains(c) || c.unicode() < 0x20)
            return QStringLiteral("character");
    }
    if (name.front().isSpace() || name.front() == u'.' || name.back().isSpace() || name.back() == u'.')
        return QStringLiteral("ends");
    return QString();
}

// Version 2's folder records of user Alice, one "name=record" a line; a plain record is
// quoted as the settings store writes it (a ";" outside quotes starts a comment there).
void writeSharings(const QByteArray &lines)
{
    // For example Sharings\Music=/srv/music;#;0;0;1 becomes Sharings\Music="/srv/music;#;0;0;1".
    // Lines without an equals sign, values that bring their own quotes and scrambled values, which
    // hold no semicolon, go in unchanged. In the settings file the backslash in the key separates
    // group and key, so the folder names are the keys below Sharings.
    QByteArray text = "[Alice]\n";
    for (const QByteArray &line : lines.split('\n')) {
        const qsizetype at = line.indexOf('=');
        const QByteArray value = line.mid(at + 1);
        if (at < 0 || value.startsWith('"') || value.startsWith("0x"))
            text += line + '\n';
        else
            text += line.left(at + 1) + '"' + value + "\"\n";
    }
    writeOldStore(text);
}

// Puts DATE in place of the creation date so that the expected bodies need no time. The 14 is the
// length of the opening tag, <creationdate>. Text without both tags comes back as it was.
QByteArray masked(QByteArray xml)
{
    const int from = xml.indexOf("<creationdate>");
    const int to = xml.indexOf("</creationdate>");
    if (from >= 0 && to > from)
        xml.replace(from + 14, to - from - 14, "DATE");
    return xml;
}

// The name goes in without escaping, so this is for names that need none, such as Music.
QByteArray definitionXml(const QByteArray &name, const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<sharedfolder>\n"
           "  <name>"
        + name + "</name>\n" + body + "</sharedfolder>\n";
}

// Every file under the test's own root folder (home, config, data, temp).
QStringList allFiles()
{
    QDir root(QDir::homePath());
    root.cdUp();
    QStringList files;
    QDirIterator it(root.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

// One sign-in as far as shared folders go. The rule for names is handed over as a function, so the
// import refuses exactly what nameRule() refuses.
void runShares(const QString &logFolder, const QString &user = QStringLiteral("Alice"))
{
    TUserStore store;
    KImportV2 import(logFolder);
    import.importShares(store.settings, user, definitionsFolder(), &nameRule);
}
} // namespace

// A record has five fields parted by semicolons: source, password, flags, quota and groups. A
// password of # stands for none. Each row gives the XML expected between the name and the closing
// tag.
void tst_KImportV2::sharesDefinitions_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QByteArray>("body");
    const QByteArray tail = "  <creationdate>DATE</creationdate>\n";
    // 72 is 64 + 8. The 8 gives access 7 and the 64 makes the folder available from HTTP; the
    // scrambled record, with 8 alone, has the same access without HTTP. The 5000 is not taken over
    // since the flags do not contain 16.
    QTest::newRow("flags 0x48: full access, from HTTP, quota field unused")
        << QByteArray("/srv/music;#;72;5000;1")
        << "  <source>/srv/music</source>\n  <access>7</access>\n  <availablefromhttp>1</availablefromhttp>\n"
           "  <quota>0</quota>\n"
            + tail + "  <password/>\n  <forallgroups>1</forallgroups>\n";
    // 18 is 16 + 2: the 2 gives access 5, and the 16 makes the quota field count, so 5000 is
    // written. In the next row the same 5000 with flags 0 ends as 0.
    QTest::newRow("flags 0x12: read/write with its quota")
        << QByteArray("/srv/music;#;18;5000;1")
        << "  <source>/srv/music</source>\n  <access>5</access>\n  <availablefromhttp>0</availablefromhttp>\n"
           "  <quota>5000</quota>\n"
            + tail + "  <password/>\n  <forallgroups>1</forallgroups>\n";
    QTest::newRow("flags 0: read only, no quota")
        << QByteArray("/srv/music;#;0;5000;1")
        << "  <source>/srv/music</source>\n  <access>3</access>\n  <availablefromhttp>0</availablefromhttp>\n"
           "  <quota>0</quota>\n"
            + tail + "  <password/>\n  <forallgroups>1</forallgroups>\n";
    // The first number decides: 0 means only the groups listed after it, here 12 and 34, while 1
    // means all groups and whatever follows is dropped. The quotes keep QSettings from splitting
    // the value into a list at the commas.
    QTest::newRow("groups 0,12,34")
        << QByteArray("\"/srv/music;#;0;0;0,12,34\"")
        << "  <source>/srv/music</source>\n  <access>3</access>\n  <availablefromhttp>0</availablefromhttp>\n"
           "  <quota>0</quota>\n"
            + tail + "  <password/>\n  <forallgroups>0</forallgroups>\n  <group>12</group>\n  <group>34</group>\n";
    QTest::newRow("groups 0: no group")
        << QByteArray("/srv/music;#;0;0;0")
        << "  <source>/srv/music</source>\n  <access>3</access>\n  <availablefromhttp>0</availablefromhttp>\n"
           "  <quota>0</quota>\n"
            + tail + "  <password/>\n  <forallgroups>0</forallgroups>\n";
    QTest::newRow("groups empty: all")
        << QByteArray("/srv/music;#;0;0;")
        << "  <source>/srv/music</source>\n  <access>3</access>\n  <availablefromhttp>0</availablefromhttp>\n"
           "  <quota>0</quota>\n"
            + tail + "  <password/>\n  <forallgroups>1</forallgroups>\n";
    QTest::newRow("groups 1,5: all")
        << QByteArray("/srv/music;#;0;0;1,5")
        << "  <source>/srv/music</source>\n  <access>3</access>\n  <availablefromhttp>0</availablefromhttp>\n"
           "  <quota>0</quota>\n"
            + tail + "  <password/>\n  <forallgroups>1</forallgroups>\n";
    // The & and < of the password must be escaped or the XML would be broken; a > may stand as it
    // is. The two fields after the fifth do not make the record invalid.
    QTest::newRow("a password, escaped; fields after the fifth ignored")
        << QByteArray("/srv/music;p&<w>;2;0;1;extra;more")
        << "  <source>/srv/music</source>\n  <access>5</access>\n  <availablefromhttp>0</availablefromhttp>\n"
           "  <quota>0</quota>\n"
            + tail + "  <password>p&amp;&lt;w></password>\n  <forallgroups>1</forallgroups>\n";
    QTest::newRow("scrambled record")
        << scrambled("/srv/music;#;8;0;1").toLatin1()
        << "  <source>/srv/music</source>\n  <access>7</access>\n  <availablefromhttp>0</availablefromhttp>\n"
           "  <quota>0</quota>\n"
            + tail + "  <password/>\n  <forallgroups>1</forallgroups>\n";
}

// The folder is removed first, so the import has to create it as well as the file, and the access
// rights checked at the end are those the import gave.
void tst_KImportV2::sharesDefinitions()
{
    QFETCH(QByteArray, record);
    QFETCH(QByteArray, body);
    QDir(definitionsFolder()).removeRecursively();
    writeSharings("Sharings\\Music=" + record + "\n");
    runShares(mLogFolder);

    const QString path = definitionsFolder() + QStringLiteral("/Music.xml");
    const QByteArray written = fileBytes(path);
    QCOMPARE(QString::fromUtf8(masked(written)), QString::fromUtf8(definitionXml("Music", body)));
    QVERIFY(written.contains("<creationdate>2026-12-15T23:30:00</creationdate>"));
    // Definitions can contain a password, so the file may be readable and writable for its owner
    // and nobody else. The mask 0x7777 covers owner, user, group and others; the 0x0077 used for
    // the folder covers group and others.
    QCOMPARE(QFile::permissions(path) & 0x7777,
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    QCOMPARE(QFile::permissions(definitionsFolder()) & 0x0077, QFileDevice::Permissions());
}

// Five records meet five outcomes: one already defined, one imported and three skipped for
// different reasons. A skipped record does not hold up the rest, and the import still counts as
// done.
void tst_KImportV2::sharesWholeRun()
{
    QDir().mkpath(definitionsFolder());
    {
        // An existing definition is never replaced, whatever the case of its name.
        QFile mine(definitionsFolder() + QStringLiteral("/kept.xml"));
        QVERIFY(mine.open(QIODevice::WriteOnly));
        mine.write("mine");
    }
    // In the key, %20 and %26 are the settings file's escapes for a blank and an ampersand, so
    // that folder is called Rock & Roll. Short has four fields. The doubled backslash inside the
    // quotes is read as one, which gives the source C:\Music.
    writeSharings("Sharings\\Kept=/srv/kept;#;0;0;1\n"
                  "Sharings\\Rock%20%26%20Roll="
                  + scrambled("/srv/rock;#;0;0;1").toLatin1()
                  + "\n"
                    "Sharings\\Short=/srv/short;#;0;0\n"
                    "Sharings\\dot.=/srv/dot;#;0;0;1\n"
                    "Sharings\\Windows=\"C:\\\\Music;#;0;0;1\"\n");
    runShares(mLogFolder, QStringLiteral("alice"));

    QCOMPARE(fileBytes(definitionsFolder() + QStringLiteral("/kept.xml")), QByteArray("mine"));
    QVERIFY(
        fileBytes(definitionsFolder() + QStringLiteral("/Rock & Roll.xml")).contains("<name>Rock &amp; Roll</name>"));
    // A case-blind comparison of names is what keeps Kept from being written beside kept.xml. That
    // record leaves no row in the log either.
    QCOMPARE(QDir(definitionsFolder()).entryList(QDir::Files, QDir::Name),
             (QStringList{QStringLiteral("Rock & Roll.xml"), QStringLiteral("kept.xml")}));
    QSettings store;
    QVERIFY(store.value(QStringLiteral("42/ShareImported")).toBool());
    // The rows follow the sorted keys, with capitals before small letters, so dot. comes after
    // Windows and not where it stands in the file.
    const QString first = kCreated
        + QStringLiteral("\n\n"
                         "Share parameters:\n"
                         "  Shared folder(Rock & Roll) imported\n"
                         "  Shared folder(Short) skipped: the record has fewer than five fields\n"
                         "  Shared folder(Windows) skipped: the source is not a folder of this system\n"
                         "  Shared folder(dot.) skipped: the name cannot be used\n"
                         "Share parameters imported\n"
                         "\n"
                         "\n"
                         "Import deleted\n"
                         "\n");
    QCOMPARE(logText(), first);

    // Removed since: not brought back at the next sign-in.
    QVERIFY(QFile::remove(definitionsFolder() + QStringLiteral("/Rock & Roll.xml")));
    runShares(mLogFolder);
    QVERIFY(!QFile::exists(definitionsFolder() + QStringLiteral("/Rock & Roll.xml")));
    QCOMPARE(logText(),
             first + kCreated
                 + QStringLiteral("\n\nShare parameters:\nShare parameters already imported\n\nImport deleted\n\n"));
}

// Each line spoils one part of an otherwise good record, so the skip can be put down to that part.
// The tail holds no password, flags 0, quota 0 and all groups.
void tst_KImportV2::sharesHostileRecords_data()
{
    QTest::addColumn<QByteArray>("line");
    const QByteArray good = ";#;0;0;1";
    QTest::newRow("name .") << "Sharings\\.=/srv/a" + good;
    QTest::newRow("name ..") << "Sharings\\..=/srv/a" + good;
    QTest::newRow("name with a colon") << "Sharings\\a%3Ab=/srv/a" + good;
    QTest::newRow("name with a star") << "Sharings\\a*b=/srv/a" + good;
    // The escape %5C puts a real backslash in the name, unlike a bare backslash, which would start
    // another group level.
    QTest::newRow("name with a backslash escape") << "Sharings\\a%5Cb=/srv/a" + good;
    QTest::newRow("name with a tab") << "Sharings\\a%09b=/srv/a" + good;
    QTest::newRow("name beginning with a blank") << "Sharings\\%20a=/srv/a" + good;
    QTest::newRow("name of 201 characters") << "Sharings\\" + QByteArray(201, 'n') + "=/srv/a" + good;
    QTest::newRow("name of 100000 characters") << "Sharings\\" + QByteArray(100000, 'n') + "=/srv/a" + good;
    QTest::newRow("source ../../x") << "Sharings\\X=../../x" + good;
    QTest::newRow("source relative") << "Sharings\\X=music" + good;
    QTest::newRow("source empty") << "Sharings\\X=" + good;
    QTest::newRow("source C:\\Music") << "Sharings\\X=\"C:\\\\Music" + good + "\"";
    QTest::newRow("source of 100000 characters") << "Sharings\\X=/" + QByteArray(100000, 's') + good;
    // The text is scrambled because a line end can't stand in a plain value of this file:
    // writeSharings() would split the record there. The control character in the last row is
    // carried the same way.
    QTest::newRow("source with a line end") << "Sharings\\X=" + scrambled("/srv/a\nb;#;0;0;1").toLatin1();
    QTest::newRow("record of 100000 characters") << "Sharings\\X=/srv/a;" + QByteArray(100000, '#') + ";0;0;1";
    QTest::newRow("flags not a number") << QByteArray("Sharings\\X=/srv/a;#;x;0;1");
    // The flags are 16 here and in the next row so that the quota field counts; without that flag
    // it is not used.
    QTest::newRow("quota not a number") << QByteArray("Sharings\\X=/srv/a;#;16;lots;1");
    QTest::newRow("negative quota") << QByteArray("Sharings\\X=/srv/a;#;16;-5;1");
    // One bad number refuses the whole record. Keeping just the 12 would define the folder with
    // other groups than version 2 had.
    QTest::newRow("group not a number") << QByteArray("Sharings\\X=\"/srv/a;#;0;0;0,12,x\"");
    QTest::newRow("password with a control character") << "Sharings\\X=" + scrambled("/srv/a;p\x01;0;0;1").toLatin1();
}

void tst_KImportV2::sharesHostileRecords()
{
    QFETCH(QByteArray, line);
    QDir(definitionsFolder()).removeRecursively();
    writeSharings(line + "\n");
    // Settings still waiting in memory are written out first, so that the list taken next reflects
    // a settled state. The same is done after the import.
    QSettings().sync();
    const QStringList before = allFiles();
    runShares(mLogFolder);
    QSettings().sync();

    // Only the log and the settings changed; no definition anywhere.
    QStringList after = allFiles();
    after.removeAll(mLogFolder + QStringLiteral("/importv2.log"));
    after.removeAll(storePath());
    QStringList expected = before;
    expected.removeAll(mLogFolder + QStringLiteral("/importv2.log"));
    expected.removeAll(storePath());
    // The lists hold paths, so this finds a file created or removed anywhere below the root, for
    // example by a name such as .. that leads out of the definitions folder. The log and the
    // settings file are left out on both sides because the import may create them.
    QCOMPARE(after, expected);
    QVERIFY(logText().contains(QStringLiteral(") skipped: ")));
    // Some rows carry 100000 characters, so this holds only if the log shortens what it quotes.
    QVERIFY(logText().size() < 2000);
    // Skipped for good: a later sign-in has nothing more to bring over.
    QVERIFY(QSettings().value(QStringLiteral("42/ShareImported")).toBool());
}

// A definition that can't be written is treated unlike a bad record: the failure may pass, so
// ShareImported stays unset and the next sign-in tries again.
void tst_KImportV2::sharesFolderThatCannotBeMade()
{
    // A file where the definitions folder belongs.
    QDir(definitionsFolder()).removeRecursively();
    // Only the parent is made. The file created next then takes the very path where the import
    // needs a folder.
    QDir().mkpath(QFileInfo(definitionsFolder()).path());
    {
        QFile blocker(definitionsFolder());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    writeSharings("Sharings\\Music=/srv/music;#;0;0;1\n");
    runShares(mLogFolder);
    QVERIFY(!QSettings().value(QStringLiteral("42/ShareImported")).toBool());
    QVERIFY(
        logText().contains(QStringLiteral("Share parameters:\n"
                                          "  Shared folder(Music) not imported: its definition cannot be written\n"
                                          "Share parameters not all imported: tried again at the next sign-in\n\n")));

    // The next sign-in, once the folder can be made, brings it over.
    QVERIFY(QFile::remove(definitionsFolder()));
    runShares(mLogFolder);
    QVERIFY(QSettings().value(QStringLiteral("42/ShareImported")).toBool());
    QVERIFY(QFile::exists(definitionsFolder() + QStringLiteral("/Music.xml")));
    // Just the end of the log is compared, since the block of the failed first attempt stands
    // before it.
    QVERIFY(logText().endsWith(QStringLiteral("Share parameters:\n"
                                              "  Shared folder(Music) imported\n"
                                              "Share parameters imported\n\n\nImport deleted\n\n")));
}

// The rows come in pairs around each limit, the longest value that lands and one that is a
// character too long: 64 for the branding, 16 for a user name, 16 for a password and 4096 for a
// download folder.
void tst_KImportV2::valuesBoundedBySettings_data()
{
    // Each row: the import, the version-2 file, where the value would land ("setting:KEY"
    // in this version's store, "keychain:USER", "definition:NAME"), whether it lands, and
    // a line the log must hold.
    QTest::addColumn<QString>("import");
    QTest::addColumn<QByteArray>("old");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("lands");
    QTest::addColumn<QString>("logLine");
    // The four helpers each build an old store with one value to vary, scrambled so that long
    // texts and line ends reach the import unchanged. The stated return type makes the sum a
    // QByteArray even if Qt's string builder is on, where + gives an expression that still refers
    // to temporaries.
    const auto branding = [](const QByteArray &text) -> QByteArray {
        return "[Kernel]\nDistribution=" + scrambled(text).toLatin1() + "\n";
    };
    const auto savedUser = [](const QByteArray &name, const QByteArray &password) -> QByteArray {
        return "[General]\nSessionUsername=" + scrambled(name).toLatin1()
            + "\nSessionPassword=" + scrambled(password).toLatin1() + "\nSessionStorePassword=true\n";
    };
    const auto downloads = [](const QByteArray &path) -> QByteArray {
        return "[Alice]\nTrafficDownloadDirectory=" + scrambled(path).toLatin1() + "\n";
    };
    const auto folder = [](const QByteArray &password) -> QByteArray {
        return "[Alice]\nSharings\\Music=" + scrambled("/srv/music;" + password + ";0;0;1").toLatin1() + "\n";
    };
    const QString brandingKey = QStringLiteral("setting:Branding");
    QTest::newRow("branding of 64") << "system" << branding(QByteArray(64, 'b')) << brandingKey << true
                                    << QString(QStringLiteral("  Branding(") + QString(64, u'b')
                                               + QStringLiteral(") imported"));
    QTest::newRow("branding of 65") << "system" << branding(QByteArray(65, 'b')) << brandingKey << false
                                    << QString(QStringLiteral("  Branding(") + QString(65, u'b')
                                               + QStringLiteral(
                                                   ") not imported: more than 64 characters, or not one line"));
    // The log quotes the first 200 characters and then three dots, which keeps it under the 1000
    // characters checked for all rows.
    QTest::newRow("branding of 200000") << "system" << branding(QByteArray(200000, 'b')) << brandingKey << false
                                        << QString(QStringLiteral("  Branding(") + QString(200, u'b')
                                                   + QStringLiteral(
                                                       "...) not imported: more than 64 characters, or not one line"));
    // The carriage return and the line feed each show as a question mark, so a value can't add a
    // line of its own to the log.
    QTest::newRow("branding of two lines") << "system" << branding("acme\r\nX-Evil: 1") << brandingKey << false
                                           << QStringLiteral("  Branding(acme??X-Evil: 1) not imported: more than 64 "
                                                             "characters, or not one line");
    QTest::newRow("user name of 16") << "system" << savedUser(QByteArray(16, 'u'), "s3cret!")
                                     << QString(QStringLiteral("setting:WOpenNetwork/users/") + QString(16, u'u'))
                                     << true
                                     << QString(QStringLiteral("  Default user(") + QString(16, u'u')
                                                + QStringLiteral(") imported"));
    // With the name refused, no entry for the user may appear; the password that came with it has
    // no user to belong to.
    QTest::newRow("user name of 17") << "system" << savedUser(QByteArray(17, 'u'), "s3cret!")
                                     << QString(QStringLiteral("setting:WOpenNetwork/users/") + QString(17, u'u'))
                                     << false
                                     << QString(QStringLiteral("  Username(") + QString(17, u'u')
                                                + QStringLiteral(") not imported"));
    QTest::newRow("password of 16") << "system" << savedUser("Alice", QByteArray(16, 'p')) << "keychain:Alice" << true
                                    << QStringLiteral(
                                           "  Username(Alice), password(***) and store password(1) imported");
    // The log gives the reason but not the value, unlike the rows for other settings that are too
    // long.
    QTest::newRow("password of 17") << "system" << savedUser("Alice", QByteArray(17, 'p')) << "keychain:Alice" << false
                                    << QStringLiteral("  Password not imported: longer than 16 characters");
    // The 4096 characters include the leading slash: 1 + 4095. The expected line stops after a few
    // letters because the log shortens the path.
    QTest::newRow("download folder of 4096")
        << "traffic" << downloads(QByteArray(1, '/') + QByteArray(4095, 'd'))
        << "setting:42/Traffic/TrafficDownloadPath" << true << QStringLiteral("  Download directory(/ddd");
    QTest::newRow("download folder of 4097") << "traffic" << downloads(QByteArray(1, '/') + QByteArray(4096, 'd'))
                                             << "setting:42/Traffic/TrafficDownloadPath" << false
                                             << QStringLiteral("not imported: not a folder of this system");
    QTest::newRow("folder password of 16") << "shares" << folder(QByteArray(16, 'p')) << "definition:Music" << true
                                           << QStringLiteral("  Shared folder(Music) imported");
    QTest::newRow("folder password of 17")
        << "shares" << folder(QByteArray(17, 'p')) << "definition:Music" << false
        << QStringLiteral("  Shared folder(Music) skipped: the password is longer than 16 "
                          "characters");
}

// A value longer than the setting it lands in takes is left behind and logged (never a
// password); one of the longest length still comes.
void tst_KImportV2::valuesBoundedBySettings()
{
    QFETCH(QString, import);
    QFETCH(QByteArray, old);
    QFETCH(QString, target);
    QFETCH(bool, lands);
    QFETCH(QString, logLine);
    KTestSecretStore keychain;
    QDir(definitionsFolder()).removeRecursively();
    writeOldStore(old);
    // Anything other than system or traffic runs the share import, so a row with a misspelt name
    // would land there.
    if (import == QLatin1String("system")) {
        runSystem();
    } else if (import == QLatin1String("traffic")) {
        TUserStore user;
        KImportV2 importer(mLogFolder);
        importer.importTraffic(user.settings, QStringLiteral("Alice"));
    } else {
        runShares(mLogFolder);
    }
    QSettings().sync();

    // Takes all that follows the first colon: "setting:Branding" gives Branding, and the part
    // before the colon picks the place to look in.
    const QString where = target.section(u':', 1);
    if (target.startsWith(QLatin1String("setting:")))
        QCOMPARE(QSettings().contains(where), lands);
    else if (target.startsWith(QLatin1String("keychain:")))
        QCOMPARE(keychain.secrets.contains(where), lands);
    else
        QCOMPARE(QFile::exists(definitionsFolder() + u'/' + where + QStringLiteral(".xml")), lands);
    // On failure the message shows the first 600 characters of the log, as the expected line alone
    // would not tell what was written instead.
    QVERIFY2(logText().contains(logLine), qPrintable(logText().left(600)));
    // The log stays small and never holds a password.
    QVERIFY(logText().size() < 1000);
    // A run of 16 is also found inside the password of 17, so one check covers both lengths.
    QVERIFY(!logText().contains(QString(16, u'p')));
    // What is left behind is not tried again.
    if (import == QLatin1String("system"))
        QVERIFY(QSettings().value(QStringLiteral("SystemImported")).toBool());
}

// The tests need a QCoreApplication for the names and paths but no window system. The include
// after this line brings in the code moc makes for the class; it is needed because the class is
// declared in a source file and not in a header.
QTEST_GUILESS_MAIN(tst_KImportV2)
#include "tst_kimportv2.moc"
