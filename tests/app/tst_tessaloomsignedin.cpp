#include "platform/keychain/ksecretstorekeychain.h"
#include "clientlauncher.h"
#include "scriptedpeer.h"
#include "serverlauncher.h"
#include "spin.h"
#include "testimages.h"
#include "testkeychain.h"
#include "testpaths.h"
#include "wirebytes.h"

#include <QDomDocument>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// Whole clients as processes against the stand-in server, each with its own home,
// settings and data folders, started with the system so that they sign in silently with
// the sign-in the dialog saved (the password in the keyring of this D-Bus session).
class tst_TessaLoomSignedIn : public QObject
{
    Q_OBJECT

    using Client = ClientProcess;

    ServerLauncher mServer;
    ClientLauncher mClients{mServer};

    Client *startClient(const QString &name,
                        const QStringList &arguments = QStringList{QStringLiteral("-system:startup")})
    {
        return mClients.start(name, arguments);
    }

    QByteArray logs() { return mClients.logs(); }

private slots:
    void initTestCase()
    {
        QVERIFY2(ClientLauncher::keyringMissing().isEmpty(), qPrintable(ClientLauncher::keyringMissing()));
        QVERIFY(mServer.addUserId(QStringLiteral("alice"), QStringLiteral("alice-pass1")) > 0);
        QVERIFY(mServer.addUserId(QStringLiteral("bob"), QStringLiteral("bob-pass2")) > 0);
        QVERIFY(mServer.addUserId(QStringLiteral("carol"), QStringLiteral("carol-pass3")) > 0);
        QVERIFY(mServer.befriend(QStringLiteral("alice"), QStringLiteral("bob")));
        // The demo accounts as the run command seeds them, and a group of demo's.
        QVERIFY(mServer.addUserId(QStringLiteral("demo"), QStringLiteral("demo1234")) > 0);
        QVERIFY(mServer.addUserId(QStringLiteral("demo2"), QStringLiteral("demo1234")) > 0);
        QVERIFY(mServer.befriend(QStringLiteral("demo"), QStringLiteral("demo2")));
        QCOMPARE(mServer.run({QStringLiteral("addgroup"), QStringLiteral("demo"), QStringLiteral("Friends"),
                              QStringLiteral("demo2")}),
                 0);
        // Carol has a picture, which her sign-in dialog fetches by her name.
        QTemporaryFile picture;
        QVERIFY(picture.open());
        picture.write(TestImages::png(Qt::magenta, 24));
        picture.close();
        QCOMPARE(mServer.run({QStringLiteral("setavatar"), QStringLiteral("carol"), picture.fileName()}), 0);
        QVERIFY(mServer.start());
        for (const auto &[name, password] : {std::pair{"alice", "alice-pass1"},
                                             {"bob", "bob-pass2"},
                                             {"carol", "carol-pass3"},
                                             {"demo", "demo1234"},
                                             {"demo2", "demo1234"}}) {
            QString why;
            QVERIFY2(saveSecretInKeychain(QString::fromLatin1(name), QString::fromLatin1(password), this, &why),
                     qPrintable(QStringLiteral("the keyring did not keep the password: ") + why));
        }
    }

    void cleanup() { mClients.killAll(); }

    void silentStartSignsIn()
    {
        Client *carol = startClient(QStringLiteral("carol"));
        QVERIFY(carol);
        const QByteArray answer = carol->waitSignedIn();
        QVERIFY2(answer == "OK", logs().constData());
        QVERIFY(mServer.log().contains("cmd_opennetwork.php 200"));
        // The sign-in dialog, hidden as it is, fetched the avatar of the name it holds.
        const QString cacheName = QStringLiteral("USER_%1.xml").arg(mServer.idOf(QStringLiteral("carol")));
        QTRY_VERIFY2_WITH_TIMEOUT(!carol->file(cacheName).isEmpty(), logs().constData(), TestWait::ceiling());
        const QByteArray cached = carol->file(cacheName);
        QVERIFY2(cached.contains("<version>1</version>"), cached.constData());
        QVERIFY(cached.contains(QByteArray("<data>" + TestImages::png(Qt::magenta, 24).toBase64() + "</data>")));

        // The password never reaches the settings or the log.
        QFile file(carol->settingsFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray settings = file.readAll();
        QVERIFY(!settings.contains("carol-pass3"));
        QCOMPARE(
            QSettings(carol->settingsFile(), QSettings::IniFormat).value(QStringLiteral("WOpenNetwork/users/carol")),
            QVariant(QStringLiteral("yes;")));
        // "-system:quit" from a second copy signs out first, then the program ends; the
        // sign-out window fetches my avatar by name before the network closes.
        const qsizetype closes = mServer.log().count("cmd_closenetwork.php 200");
        const qsizetype logBefore = mServer.log().size();
        QVERIFY2(carol->quit(), logs().constData());
        QVERIFY(carol->log.contains("Quit: signing out first"));
        QTRY_VERIFY2_WITH_TIMEOUT(mServer.log().count("cmd_closenetwork.php 200") == closes + 1, logs().constData(),
                                  TestWait::ceiling());
        const QByteArray signOut = mServer.log().mid(logBefore);
        QVERIFY2(signOut.indexOf("cmd_getavatar.php 200") >= 0, signOut.constData());
        QVERIFY2(signOut.indexOf("cmd_getavatar.php 200") < signOut.indexOf("cmd_closenetwork.php 200"),
                 signOut.constData());
        QVERIFY(!carol->log.contains("carol-pass3"));
    }

    // A second start while signed out brings the first copy's sign-in dialog forward,
    // and a quit message then ends it at once.
    void secondStartShowsTheSignIn()
    {
        Client *carol = startClient(QStringLiteral("carol"), {});
        QVERIFY(carol);
        QVERIFY2(carol->waitForLog("Event loop started"), logs().constData());
        const qsizetype shown = carol->log.count("Open: the sign-in dialog is shown");

        QVERIFY(carol->runSecondCopy({}));
        TestWait::spin([&] { return carol->readLog().count("Open: the sign-in dialog is shown") > shown; },
                       TestWait::ceiling());
        QVERIFY2(carol->log.contains("Activate received"), logs().constData());
        QCOMPARE(carol->log.count("Open: the sign-in dialog is shown"), shown + 1);
        QCOMPARE(carol->process->state(), QProcess::Running);

        QVERIFY2(carol->quit(), logs().constData());
        QVERIFY(carol->log.contains("Quit: the program ends"));
    }

    // Quit while signed out ends the process at once: a sign-in dialog that keeps itself
    // open on close must not make the program ignore it and live on in the tray.
    void quitWhileSignedOutEndsTheProcess()
    {
        Client *carol = startClient(QStringLiteral("carol"), {});
        QVERIFY(carol);
        QVERIFY2(carol->waitForLog("Event loop started"), logs().constData());
        QProcess second;
        second.setProcessEnvironment(carol->environment());
        second.start(TestPaths::binary(QStringLiteral("tessaloom")), {QStringLiteral("-system:quit")});
        QVERIFY2(carol->waitForLog("Quit received"), logs().constData());
        // A program that ignored the quit lives on: only the ceiling ends this wait.
        QVERIFY2(carol->process->waitForFinished(TestWait::ceiling()), logs().constData());
        QCOMPARE(carol->process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(carol->process->exitCode(), 0);
        QVERIFY(carol->readLog().contains("Quit: the program ends"));
        QVERIFY(second.waitForFinished(TestWait::ceiling()));
    }

    // Where the web engine cannot start (as root with its sandbox on, taken here by a
    // normal user's run), signing in keeps the program: the news page says why in plain
    // text and the engine is never loaded.
    void webEngineThatCannotStartLeavesTheProgram()
    {
        Client *demo = mClients.start(QStringLiteral("demo"), {QStringLiteral("-system:startup")}, [](Client &client) {
            client.environmentChanges.insert(QStringLiteral("TESSALOOM_TEST_AS_ROOT"), QStringLiteral("1"));
            client.environmentChanges.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QString());
            return true;
        });
        QVERIFY(demo);
        QVERIFY2(demo->waitSignedIn() == "OK", logs().constData());
        const QByteArray news =
            "path shown \"news://?/?/" + QByteArray::number(mServer.idOf(QStringLiteral("demo"))) + ":Demo\"";
        QVERIFY2(demo->waitForLog(news), logs().constData());
        // Still there and answering, and the main window opens: its web views (made when
        // shown) say why instead.
        QCOMPARE(ClientLauncher::adminAnswer(demo->port, "UPDATE_USER -1"), QByteArray("OK"));
        QVERIFY(demo->runSecondCopy({}));
        QVERIFY2(demo->waitForLog("main window shown"), logs().constData());
        QVERIFY2(demo->waitForLog("web pages are not shown"), logs().constData());
        QFile maps(QStringLiteral("/proc/%1/maps").arg(demo->process->processId()));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        QVERIFY(!maps.readAll().contains("libQt6WebEngineCore"));
        QCOMPARE(demo->process->state(), QProcess::Running);
        QVERIFY2(demo->quit(), logs().constData());
    }

    // The same account signed in from a second place: the first client, at its next
    // word with the server, is told why it was signed out, and does not sign in again by
    // itself (which would sign the second place out in turn).
    void signedInElsewhereSaysWhy()
    {
        Client *first = startClient(QStringLiteral("bob"));
        QVERIFY(first);
        QVERIFY2(first->waitSignedIn() == "OK", logs().constData());
        Client *second = mClients.start(QStringLiteral("bob"), {QStringLiteral("-system:startup")}, [](Client &client) {
            client.environmentChanges.insert(QStringLiteral("TESSALOOM_INSTANCE_ID"),
                                             QStringLiteral("TessaLoomTest-bob-elsewhere"));
            return true;
        });
        QVERIFY(second);
        QVERIFY2(second->waitSignedIn() == "OK", logs().constData());
        // The server's notice makes the first client ask again, with its old session.
        ClientLauncher::adminAnswer(first->port, "UPDATE_USER -1");
        QVERIFY2(first->waitForLog("Signed out by the server: the sign-in dialog says why"), logs().constData());
        QCOMPARE(first->process->state(), QProcess::Running);
        QTest::qWait(1000);
        // Still there (without a tray, the dialog's going would end it), still signed out,
        // and the second place still in.
        QCOMPARE(first->process->state(), QProcess::Running);
        QVERIFY(ClientLauncher::adminAnswer(first->port, "UPDATE_USER -1") != "OK");
        QCOMPARE(ClientLauncher::adminAnswer(second->port, "UPDATE_USER -1"), QByteArray("OK"));
        QVERIFY2(second->quit(), logs().constData());
        QVERIFY2(first->quit(), logs().constData());
    }

    void contactsSeeEachOtherConnected()
    {
        // Alice first, so that Bob's sign-in already gives him her address.
        Client *alice = startClient(QStringLiteral("alice"));
        QVERIFY(alice);
        QVERIFY2(alice->waitSignedIn() == "OK", logs().constData());
        Client *bob = startClient(QStringLiteral("bob"));
        QVERIFY(bob);
        QVERIFY2(bob->waitSignedIn() == "OK", logs().constData());

        const QByteArray aliceSeesBob =
            "contact " + QByteArray::number(mServer.idOf(QStringLiteral("bob"))) + " Connected";
        const QByteArray bobSeesAlice =
            "contact " + QByteArray::number(mServer.idOf(QStringLiteral("alice"))) + " Connected";
        // Normally a few seconds; the ceiling leaves the 60 s redial tick time to try again
        // after a first call that went wrong.
        TestWait::spin(
            [&] {
                return (alice->readLog().contains(aliceSeesBob) && bob->readLog().contains(bobSeesAlice))
                    || alice->process->state() != QProcess::Running || bob->process->state() != QProcess::Running;
            },
            TestWait::ceiling());
        QVERIFY2(alice->readLog().contains(aliceSeesBob), logs().constData());
        QVERIFY2(bob->readLog().contains(bobSeesAlice), logs().constData());

        QVERIFY2(bob->quit(), logs().constData());
        QVERIFY2(alice->quit(), logs().constData());
    }

    // The demo seeding of the run command, plus a group: demo signs in at start-up, its
    // window is made on its news but stays hidden, and a second start brings it forward.
    void mainWindowOpensOnNewsAndComesForward()
    {
        Client *demo = startClient(QStringLiteral("demo"));
        QVERIFY(demo);
        QVERIFY2(demo->waitSignedIn() == "OK", logs().constData());
        const QByteArray news =
            "path shown \"news://?/?/" + QByteArray::number(mServer.idOf(QStringLiteral("demo"))) + ":Demo\"";
        QVERIFY2(demo->waitForLog(news), logs().constData());
        QVERIFY(!demo->log.contains("main window shown"));
        // Hidden, the window made no web view: the web engine's library, which the start
        // left out, is still out.
        const auto mapped = [demo] {
            QFile maps(QStringLiteral("/proc/%1/maps").arg(demo->process->processId()));
            return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
        };
        QVERIFY(!mapped().isEmpty());
        QVERIFY(!mapped().contains("/libtl_web.so"));
        QVERIFY(!mapped().contains("libQt6WebEngineCore"));

        Client *demo2 = startClient(QStringLiteral("demo2"));
        QVERIFY(demo2);
        QVERIFY2(demo2->waitSignedIn() == "OK", logs().constData());
        const QByteArray demoSeesDemo2 =
            "contact " + QByteArray::number(mServer.idOf(QStringLiteral("demo2"))) + " Connected";
        QVERIFY2(demo->waitForLog(demoSeesDemo2), logs().constData());
        // The tree shows demo2 connected in the group.
        QVERIFY2(demo->waitForLog("tree row \"Demo2\" in \"Friends\" connected"), logs().constData());

        QVERIFY(demo->runSecondCopy({}));
        QVERIFY2(demo->waitForLog("main window shown"), logs().constData());
        // Shown by Open, not by the hidden sign-in dialog when it closed.
        QVERIFY2(demo->log.indexOf("main window shown") > demo->log.indexOf("Activate received"), logs().constData());
        // Shown, its news page and banner brought the engine.
        QVERIFY(TestWait::spin([&] { return mapped().contains("libQt6WebEngineCore"); }, TestWait::ceiling()));
        QVERIFY(mapped().contains("/libtl_web.so"));
        QVERIFY2(demo2->quit(), logs().constData());
        QVERIFY2(demo->quit(), logs().constData());
    }

    // A contact scripted on the wire, signed in to the same server: the real client dials
    // it, and once they have greeted each other it asks for the contact's shared folders.
    void scriptedContactGetsShareListRequest()
    {
        QVERIFY(mServer.addUserId(QStringLiteral("samuel"), QStringLiteral("samuel-pass6")) > 0);
        QVERIFY(mServer.befriend(QStringLiteral("carol"), QStringLiteral("samuel")));
        // A first sign-in tells Samuel his key, the second where he listens.
        QDomDocument answer = mServer.signInByHand(QStringLiteral("samuel"), QStringLiteral("samuel-pass6"), 0);
        const QString key = ServerLauncher::keyOf(answer);
        QVERIFY(!key.isEmpty());
        ScriptedPeer samuel;
        const quint16 port = samuel.listen(key);
        QVERIFY(port);
        answer = mServer.signInByHand(QStringLiteral("samuel"), QStringLiteral("samuel-pass6"), port);
        QCOMPARE(answer.documentElement().firstChildElement(QStringLiteral("meid")).text().toLongLong(),
                 mServer.idOf(QStringLiteral("samuel")));

        Client *carol = startClient(QStringLiteral("carol"));
        QVERIFY(carol);
        QVERIFY2(carol->waitSignedIn() == "OK", logs().constData());
        QVERIFY2(samuel.waitForIncoming(1, TestWait::ceiling()), logs().constData());
        QVERIFY2(!samuel.waitFor(257, TestWait::ceiling()).isEmpty(), logs().constData());
        TPeerProfile profile;
        profile.id = qint32(mServer.idOf(QStringLiteral("samuel")));
        // His profile names no private address, unlike the server's record of him: Carol
        // keeps the call all the same when the server repeats that record.
        samuel.send(ScriptedPeer::profileV3(profile));
        const QByteArray request = samuel.waitFor(0x301, TestWait::ceiling());
        // Revision 0, Samuel's root, no password, value 0, as a contact of this version reads them.
        using namespace WireBytes;
        QVERIFY2(!request.isEmpty(), logs().constData());
        QCOMPARE(
            request.toHex(' '),
            padded(i16(0x301) + u32(0) + utf16(QStringLiteral("\\\\samuel")) + utf16(QString()) + i32(0)).toHex(' '));
        QCOMPARE(samuel.incomingCount(), 1);
        QVERIFY2(carol->quit(), logs().constData());
    }
};

QTEST_GUILESS_MAIN(tst_TessaLoomSignedIn)
#include "tst_tessaloomsignedin.moc"
