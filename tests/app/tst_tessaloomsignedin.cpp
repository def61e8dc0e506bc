#include "platform/ksecretstorekeychain.h"
#include "serverlauncher.h"
#include "testimages.h"
#include "testkeychain.h"
#include "testpaths.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Whole clients as processes against the stand-in server, each with its own home,
// settings and data folders, started with the system so that they sign in silently with
// the sign-in the dialog saved (the password in the keyring of this D-Bus session).
class tst_TessaLoomSignedIn : public QObject
{
    Q_OBJECT

    struct Client
    {
        QString name;
        QTemporaryDir root;
        quint16 port = 0;
        std::unique_ptr<QProcess> process;
        QByteArray log;

        QProcessEnvironment environment() const
        {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            for (const char *folder : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
                env.insert(QString::fromLatin1(folder), root.path() + QLatin1Char('/') + QString::fromLatin1(folder));
            env.insert(QStringLiteral("TESSALOOM_INSTANCE_ID"), QStringLiteral("TessaLoomTest-") + name);
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            env.insert(QStringLiteral("QT_LOGGING_RULES"),
                       QStringLiteral("tessaloom.*.info=true;tessaloom.contacts.debug=true"));
            return env;
        }
        QString settingsFile() const
        {
            return root.path() + QStringLiteral("/XDG_CONFIG_HOME/Orvendal/TessaLoom.conf");
        }
        // The log so far; the failure messages show it whole.
        const QByteArray &readLog()
        {
            if (process)
                log += process->readAllStandardError();
            return log;
        }
    };

    ServerLauncher mServer;
    QHash<QString, qint64> mIds;
    std::vector<std::unique_ptr<Client>> mClients;

    static quint16 freePort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        return probe.serverPort();
    }

    // One line on the admin channel of the client's listening port (two zero bytes
    // choose it); the answer, empty when nothing listens.
    static QByteArray adminAnswer(quint16 port, const QByteArray &line)
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), port);
        if (!socket.waitForConnected(2000))
            return QByteArray();
        socket.write(QByteArray("\x00\x00", 2) + line + '\n');
        QByteArray answer;
        QDeadlineTimer deadline(3000);
        while (answer.size() < 2 && !deadline.hasExpired() && socket.waitForReadyRead(200))
            answer += socket.readAll();
        answer += socket.readAll();
        return answer;
    }

    // Through the same code as the dialog, into the keyring of this session.
    bool saveInKeychain(const QString &name, const QString &password, QString *why)
    {
        return saveSecretInKeychain(name, password, this, why);
    }

    bool addUser(const QString &name, const QString &password)
    {
        QByteArray out;
        if (mServer.run({QStringLiteral("adduser"), name, password, name + QStringLiteral("@example.org")}, &out) != 0)
            return false;
        static const QRegularExpression idLine(QStringLiteral(" id (\\d+)"));
        const QRegularExpressionMatch match = idLine.match(QString::fromUtf8(out));
        mIds.insert(name, match.captured(1).toLongLong());
        return match.hasMatch();
    }

    // A client whose settings hold a saved sign-in of the user, started with the system.
    Client *startClient(const QString &name,
                        const QStringList &arguments = QStringList{QStringLiteral("-system:startup")})
    {
        auto client = std::make_unique<Client>();
        client->name = name;
        client->port = freePort();
        if (!client->root.isValid() || client->port == 0)
            return nullptr;
        {
            QSettings settings(client->settingsFile(), QSettings::IniFormat);
            settings.setValue(QStringLiteral("FirstRun"), false);
            settings.setValue(QStringLiteral("ConnectAtBoot"), true);
            settings.setValue(QStringLiteral("Network/CommandServer"), mServer.url());
            settings.setValue(QStringLiteral("Network/UPnP"), false);
            settings.setValue(QStringLiteral("Network/Port"), client->port);
            // Both clients are behind 127.0.0.1 as the server sees them, so they dial each
            // other's private address: it must be loopback too.
            settings.setValue(QStringLiteral("Network/PrivateAddress"), QStringLiteral("127.0.0.1"));
            settings.setValue(QStringLiteral("WOpenNetwork/defaultUser"), name);
            settings.setValue(QStringLiteral("WOpenNetwork/users/") + name, QStringLiteral("yes;"));
            settings.sync();
            if (settings.status() != QSettings::NoError)
                return nullptr;
        }
        client->process = std::make_unique<QProcess>();
        client->process->setProcessEnvironment(client->environment());
        Client *raw = client.get();
        connect(client->process.get(), &QProcess::readyReadStandardError, this, [raw] { raw->readLog(); });
        client->process->start(TestPaths::binary(QStringLiteral("tessaloom")), arguments);
        if (!client->process->waitForStarted(20000))
            return nullptr;
        mClients.push_back(std::move(client));
        return raw;
    }

    // Signed in once the admin channel takes a refresh of every object ("ERROR" while
    // the network is still opening, nothing while it does not listen yet).
    static QByteArray waitSignedIn(Client &client, int timeoutMs = 45000)
    {
        QByteArray answer;
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired() && client.process->state() == QProcess::Running) {
            answer = adminAnswer(client.port, "UPDATE_USER -1");
            if (answer == "OK")
                break;
            QTest::qWait(250);
        }
        return answer;
    }

    // A file the client wrote, found by name under its own folders; empty when none.
    static QByteArray clientFile(const Client &client, const QString &name)
    {
        QDirIterator it(client.root.path(), {name}, QDir::Files, QDirIterator::Subdirectories);
        if (!it.hasNext())
            return {};
        QFile file(it.next());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QByteArray logs()
    {
        QByteArray text;
        for (auto &client : mClients)
            text += "\n--- " + client->name.toUtf8() + ":\n" + client->readLog();
        return text + "\n--- server:\n" + mServer.log();
    }

    // Quits through the single-instance message and checks the copy ended cleanly: a
    // sanitizer report at the end of a signed-in run fails the test.
    bool quit(Client &client)
    {
        QProcess quitter;
        quitter.setProcessEnvironment(client.environment());
        quitter.start(TestPaths::binary(QStringLiteral("tessaloom")), {QStringLiteral("-system:quit")});
        if (!quitter.waitForFinished(30000) || !client.process->waitForFinished(60000))
            return false;
        client.readLog();
        return client.process->exitStatus() == QProcess::NormalExit && client.process->exitCode() == 0;
    }

private slots:
    void initTestCase()
    {
        // The saved sign-ins need the keyring that withkeyring.sh starts; without it these
        // tests would prove nothing, so they fail rather than skip.
        if (qEnvironmentVariableIsSet("TL_KEYRING_MISSING"))
            QFAIL(qPrintable(QStringLiteral("no keyring for the saved passwords: ")
                             + qEnvironmentVariable("TL_KEYRING_MISSING")));
        QVERIFY(addUser(QStringLiteral("alice"), QStringLiteral("alice-pass1")));
        QVERIFY(addUser(QStringLiteral("bob"), QStringLiteral("bob-pass2")));
        QVERIFY(addUser(QStringLiteral("carol"), QStringLiteral("carol-pass3")));
        QVERIFY(mServer.befriend(QStringLiteral("alice"), QStringLiteral("bob")));
        // Carol has a picture, which her sign-in dialog fetches by her name.
        QTemporaryFile picture;
        QVERIFY(picture.open());
        picture.write(TestImages::png(Qt::magenta, 24));
        picture.close();
        QCOMPARE(mServer.run({QStringLiteral("setavatar"), QStringLiteral("carol"), picture.fileName()}), 0);
        QVERIFY(mServer.start());
        for (const auto &[name, password] :
             {std::pair{"alice", "alice-pass1"}, {"bob", "bob-pass2"}, {"carol", "carol-pass3"}}) {
            QString why;
            QVERIFY2(saveInKeychain(QString::fromLatin1(name), QString::fromLatin1(password), &why),
                     qPrintable(QStringLiteral("the keyring did not keep the password: ") + why));
        }
    }

    void cleanup()
    {
        for (auto &client : mClients) {
            if (client->process->state() != QProcess::NotRunning) {
                client->process->kill();
                client->process->waitForFinished();
            }
        }
        mClients.clear();
    }

    void silentStartSignsIn()
    {
        Client *carol = startClient(QStringLiteral("carol"));
        QVERIFY(carol);
        const QByteArray answer = waitSignedIn(*carol);
        QVERIFY2(answer == "OK", logs().constData());
        QVERIFY(mServer.log().contains("cmd_opennetwork.php 200"));
        // The sign-in dialog, hidden as it is, fetched the avatar of the name it holds.
        const QString cacheName = QStringLiteral("USER_%1.xml").arg(mIds.value(QStringLiteral("carol")));
        QTRY_VERIFY2_WITH_TIMEOUT(!clientFile(*carol, cacheName).isEmpty(), logs().constData(), 20000);
        const QByteArray cached = clientFile(*carol, cacheName);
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
        QVERIFY2(quit(*carol), logs().constData());
        QVERIFY(carol->log.contains("Quit: signing out first"));
        QTRY_VERIFY2(mServer.log().count("cmd_closenetwork.php 200") == closes + 1, logs().constData());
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
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired() && !carol->readLog().contains("Event loop started"))
            QTest::qWait(50);
        QVERIFY2(carol->log.contains("Event loop started"), logs().constData());
        const qsizetype shown = carol->log.count("Open: the sign-in dialog is shown");

        QProcess second;
        second.setProcessEnvironment(carol->environment());
        second.start(TestPaths::binary(QStringLiteral("tessaloom")), QStringList());
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        deadline.setRemainingTime(30000);
        while (!deadline.hasExpired() && carol->readLog().count("Open: the sign-in dialog is shown") == shown)
            QTest::qWait(50);
        QVERIFY2(carol->log.contains("Activate received"), logs().constData());
        QCOMPARE(carol->log.count("Open: the sign-in dialog is shown"), shown + 1);
        QCOMPARE(carol->process->state(), QProcess::Running);

        QVERIFY2(quit(*carol), logs().constData());
        QVERIFY(carol->log.contains("Quit: the program ends"));
    }

    void contactsSeeEachOtherConnected()
    {
        // Alice first, so that Bob's sign-in already gives him her address.
        Client *alice = startClient(QStringLiteral("alice"));
        QVERIFY(alice);
        QVERIFY2(waitSignedIn(*alice) == "OK", logs().constData());
        Client *bob = startClient(QStringLiteral("bob"));
        QVERIFY(bob);
        QVERIFY2(waitSignedIn(*bob) == "OK", logs().constData());

        const QByteArray aliceSeesBob =
            "contact " + QByteArray::number(mIds.value(QStringLiteral("bob"))) + " Connected";
        const QByteArray bobSeesAlice =
            "contact " + QByteArray::number(mIds.value(QStringLiteral("alice"))) + " Connected";
        // Normally a few seconds; long enough for the 60 s redial tick to try again after
        // a first call that went wrong.
        QDeadlineTimer deadline(130000);
        while (!deadline.hasExpired()
               && !(alice->readLog().contains(aliceSeesBob) && bob->readLog().contains(bobSeesAlice))
               && alice->process->state() == QProcess::Running && bob->process->state() == QProcess::Running)
            QTest::qWait(100);
        QVERIFY2(alice->readLog().contains(aliceSeesBob), logs().constData());
        QVERIFY2(bob->readLog().contains(bobSeesAlice), logs().constData());

        QVERIFY2(quit(*bob), logs().constData());
        QVERIFY2(quit(*alice), logs().constData());
    }
};

QTEST_GUILESS_MAIN(tst_TessaLoomSignedIn)
#include "tst_tessaloomsignedin.moc"
