/*
 * Writes a settings file in the old format, signs in against a scripted HTTP server and reads the
 * imported values back from the live network object. The file has to be on disk before the
 * sign-in. Options and chat settings are compared straight after it, the shared folder after a
 * read of its own, and the password's move and the import flags last.
 */
#include "appnetwork.h"
#include "chat/knetworkchat.h"
#include "ktestsecretstore.h"
#include "network/knetwork.h"
#include "scriptedhttpserver.h"
#include "testmainapp.h"
#include "shares/ksharedfolderme.h"
#include "shares/kusershare.h"
#include "transfers/knetworktraffic.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"
#include "spin.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

// The first sign-in after an upgrade, inside the application: what version 2 kept shows
// in the transfer options, the chat settings and my shared folders of that sign-in.
class tst_KImportV2SignIn : public QObject
{
    Q_OBJECT
private slots:
    void firstSignInBringsVersion2Over();

private:
    ScriptedHttpServer mServer;
};

void tst_KImportV2SignIn::firstSignInBringsVersion2Over()
{
    KTestSecretStore keychain;
    QTemporaryDir source;
    QVERIFY(source.isValid());
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Orvendal");
    QDir().mkpath(folder);
    {
        // The block ends the file object's life, which flushes and closes it before the sign-in.
        QFile old(folder + QStringLiteral("/Tessaloom.conf"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        // QSettings' INI format writes the key Sharings/Music with a backslash, and the quotes
        // keep the semicolons inside the value. The checks below find the folder's source in the
        // first field and its password in the second.
        old.write("[alice]\n"
                  "TrafficMaxUploads=2\n"
                  "TrafficMaxDownloadsPerComputer=3\n"
                  "TrafficMaxSpeedUploads=40960\n"
                  "TrafficDownloadDirectory="
                  + source.path().toUtf8()
                  + "/dl\n"
                    "NotifyChatPrivate=false\n"
                    "Sharings\\Music=\""
                  + source.path().toUtf8() + ";folder-pw;2;0;1\"\n");
    }

    QVERIFY(AppNetwork::signIn(mServer,
                               QStringLiteral("<answer><meid>7</meid><sid>S-1</sid>"
                                              "<me><id>7</id><name>Alice</name></me></answer>")));
    KNetwork *network = AppNetwork::network();
    const TTrafficOptions options = network->traffic()->options();
    QCOMPARE(options.maxUploads, 2);
    QCOMPARE(options.maxDownloadsPerUser, 3);
    // The old file has one number, the new options a switch and a limit: 40960 turns the switch on
    // and gives 40960 / 1024 = 40 KB.
    QCOMPARE(options.limitUploadSpeed, true);
    QCOMPARE(options.uploadSpeedLimitKB, 40);
    QCOMPARE(options.downloadPath, source.path() + QStringLiteral("/dl"));
    QVERIFY(QFileInfo(source.path() + QStringLiteral("/dl")).isDir());
    QCOMPARE(network->chat()->chatSettings().privateVisualAlert, false);
    QCOMPARE(network->chat()->chatSettings().publicVisualAlert, true);

    KUserShare *mine = network->users()->me()->share();
    QSignalSpy read(mine, &KUserShare::sharedFoldersRead);
    mine->readSharedFolders();
    // The signal may already come inside readSharedFolders(); wait() would then wait for another
    // one, so the count is looked at first.
    QVERIFY(read.size() == 1 || read.wait(TestWait::ceiling()));
    QCOMPARE(mine->children().size(), 1);
    auto *music = static_cast<KSharedFolderMe *>(mine->children().first());
    QCOMPARE(music->name(), QStringLiteral("Music"));
    QCOMPARE(music->source(), source.path());
    QCOMPARE(music->password(), QStringLiteral("folder-pw"));

    // The folder's password leaves its definition for the keychain.
    const QString definition = KSharedFolderMe::definitionsPath(network) + QStringLiteral("/Music.xml");
    // A file that can't be opened counts as still holding the password, so the polling below goes
    // on until the definition exists without it.
    const auto passwordInFile = [&definition] {
        QFile file(definition);
        return !file.open(QIODevice::ReadOnly) || file.readAll().contains("folder-pw");
    };
    QTRY_VERIFY(!passwordInFile());
    QVERIFY(keychain.secrets.values().contains(QStringLiteral("folder-pw")));

    // Each import ran once; a second sign-in reads what the user has now.
    QSettings settings;
    // The flags are kept per user, under the id 7 from the sign-in answer.
    settings.beginGroup(QStringLiteral("7"));
    QVERIFY(settings.value(QStringLiteral("TrafficImported")).toBool());
    QVERIFY(settings.value(QStringLiteral("ChatImported")).toBool());
    QVERIFY(settings.value(QStringLiteral("ShareImported")).toBool());
}

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    TestMainApp services;
    tst_KImportV2SignIn test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_kimportv2signin.moc"
