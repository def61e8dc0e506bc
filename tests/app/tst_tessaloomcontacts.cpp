#include "core/ui/kmain.h"
#include "network/commands/kcmdchangestatustext.h"
#include "network/commands/kcmddeleteobjects.h"
#include "network/commands/kcmdrenameobject.h"
#include "network/commands/kcommandprompts.h"
#include "network/knetwork.h"
#include "network/upnp/knetworkupnp.h"
#include "platform/ksecretstorekeychain.h"
#include "serverlauncher.h"
#include "testkeychain.h"
#include "testpaths.h"
#include "core/kactionid.h"
#include "users/kgroup.h"
#include "users/kgrouplist.h"
#include "users/kuser.h"
#include "users/kuserlist.h"
#include "users/ui/wanswerinvitations.h"
#include "users/ui/wgroupcombobox.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Alice signed in in this process against the stand-in server, Bob a whole client as a
// process: what Alice does to Bob comes back from the server, and Bob's client hears of
// it through its admin channel. Dave (a process too) and Erin invite Alice, who accepts
// Dave into a group of hers and refuses Erin with a block.
class tst_TessaLoomContacts : public QObject
{
    Q_OBJECT

    struct Client
    {
        QString name;
        QTemporaryDir root;
        quint16 port = 0;
        std::unique_ptr<QProcess> process;
        QByteArray log;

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
    Client *mBob = nullptr;
    // How the questions and dialogs of the commands are answered here.
    bool mBan = false;
    std::function<void(const QString &)> mValidated;

    static KNetwork *network() { return KMain::instance()->network(); }

    static quint16 freePort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        return probe.serverPort();
    }

    static QProcessEnvironment environment(const Client &client)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *folder : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            env.insert(QString::fromLatin1(folder),
                       client.root.path() + QLatin1Char('/') + QString::fromLatin1(folder));
        env.insert(QStringLiteral("TESSALOOM_INSTANCE_ID"), QStringLiteral("TessaLoomTest-") + client.name);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"),
                   QStringLiteral("tessaloom.*.info=true;tessaloom.contacts.debug=true"));
        return env;
    }

    QByteArray logs()
    {
        QByteArray text;
        for (auto &client : mClients)
            text += "\n--- " + client->name.toUtf8() + ":\n" + client->readLog();
        return text + "\n--- server:\n" + mServer.log();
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

    bool saveInKeychain(const QString &name, const QString &password, QString *why)
    {
        return saveSecretInKeychain(name, password, this, why);
    }

    // A whole client, started with the system so that it signs in with its saved sign-in.
    Client *startClient(const QString &name)
    {
        auto client = std::make_unique<Client>();
        client->name = name;
        client->port = freePort();
        if (!client->root.isValid() || client->port == 0)
            return nullptr;
        {
            QSettings settings(client->root.path() + QStringLiteral("/XDG_CONFIG_HOME/Orvendal/TessaLoom.conf"),
                               QSettings::IniFormat);
            settings.setValue(QStringLiteral("FirstRun"), false);
            settings.setValue(QStringLiteral("ConnectAtBoot"), true);
            settings.setValue(QStringLiteral("Network/CommandServer"), mServer.url());
            settings.setValue(QStringLiteral("Network/UPnP"), false);
            settings.setValue(QStringLiteral("Network/Port"), client->port);
            settings.setValue(QStringLiteral("Network/PrivateAddress"), QStringLiteral("127.0.0.1"));
            settings.setValue(QStringLiteral("WOpenNetwork/defaultUser"), name);
            settings.setValue(QStringLiteral("WOpenNetwork/users/") + name, QStringLiteral("yes;"));
            settings.sync();
            if (settings.status() != QSettings::NoError)
                return nullptr;
        }
        client->process = std::make_unique<QProcess>();
        client->process->setProcessEnvironment(environment(*client));
        Client *raw = client.get();
        connect(client->process.get(), &QProcess::readyReadStandardError, this, [raw] { raw->readLog(); });
        client->process->start(TestPaths::binary(QStringLiteral("tessaloom")), {QStringLiteral("-system:startup")});
        if (!client->process->waitForStarted(20000))
            return nullptr;
        mClients.push_back(std::move(client));
        return raw;
    }

    // Signed in once the admin channel takes a refresh of every object.
    static bool waitSignedIn(Client &client)
    {
        QDeadlineTimer deadline(45000);
        while (!deadline.hasExpired() && client.process->state() == QProcess::Running) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), client.port);
            if (socket.waitForConnected(2000)) {
                socket.write(QByteArray("\x00\x00", 2) + "UPDATE_USER -1\n");
                QByteArray answer;
                QDeadlineTimer wait(3000);
                while (answer.size() < 2 && !wait.hasExpired() && socket.waitForReadyRead(200))
                    answer += socket.readAll();
                if (answer == "OK")
                    return true;
            }
            QTest::qWait(250);
        }
        return false;
    }

    static bool waitForLog(Client &client, const QByteArray &line, int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired() && !client.readLog().contains(line)
               && client.process->state() == QProcess::Running)
            QTest::qWait(100);
        return client.readLog().contains(line);
    }

    KUser *bob() const { return network()->users()->userById(int(mIds.value(QStringLiteral("bob")))); }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsSet("TL_KEYRING_MISSING"))
            QFAIL(qPrintable(QStringLiteral("no keyring for the saved passwords: ")
                             + qEnvironmentVariable("TL_KEYRING_MISSING")));
        QVERIFY(addUser(QStringLiteral("alice"), QStringLiteral("alice-pass1")));
        QVERIFY(addUser(QStringLiteral("bob"), QStringLiteral("bob-pass2")));
        QVERIFY(mServer.befriend(QStringLiteral("alice"), QStringLiteral("bob")));
        QVERIFY(addUser(QStringLiteral("dave"), QStringLiteral("dave-pass4")));
        QVERIFY(addUser(QStringLiteral("erin"), QStringLiteral("erin-pass5")));
        for (const char *inviter : {"dave", "erin"})
            QCOMPARE(mServer.run({QStringLiteral("invite"), QLatin1String(inviter), QStringLiteral("alice"),
                                  QStringLiteral("let us share")}),
                     0);
        QCOMPARE(mServer.run({QStringLiteral("addgroup"), QStringLiteral("alice"), QStringLiteral("Friends")}), 0);
        QVERIFY(mServer.start());
        QString why;
        QVERIFY2(saveInKeychain(QStringLiteral("bob"), QStringLiteral("bob-pass2"), &why), qPrintable(why));
        mBob = startClient(QStringLiteral("bob"));

        TCommandPrompts prompts;
        prompts.confirmDelete = [this](const TDeleteQuestion &, QWidget *) { return TDeleteAnswer{true, mBan}; };
        prompts.editText = [this](const TTextEdit &, QWidget *, QObject *, std::function<void(const QString &)> ok,
                                  std::function<void()>) { mValidated = std::move(ok); };
        KCommandPrompts::install(prompts);
        WAnswerInvitations::installPrompts();

        QSettings().setValue(QStringLiteral("Network/CommandServer"), mServer.url());
        QSettings().setValue(QStringLiteral("Network/Port"), freePort());
        QSettings().setValue(QStringLiteral("Network/PrivateAddress"), QStringLiteral("127.0.0.1"));
        KNetworkUPnP::setEnabledSetting(false);
        network()->setPort(KNetwork::portSetting());

        QVERIFY(mBob);
        QVERIFY2(waitSignedIn(*mBob), logs().constData());
        network()->open(QStringLiteral("alice"), QStringLiteral("alice-pass1"));
        QTRY_COMPARE_WITH_TIMEOUT(network()->state(), int(KNetwork::Opened), 60000);
        QVERIFY(bob());
    }

    void cleanupTestCase()
    {
        if (!network()->isClosed()) {
            network()->close();
            QTRY_VERIFY_WITH_TIMEOUT(network()->isClosed(), 30000);
        }
        for (auto &client : mClients) {
            if (client->process->state() != QProcess::NotRunning) {
                client->process->kill();
                client->process->waitForFinished();
            }
        }
    }

    void renamedContactShowsTheNewTitle()
    {
        QCOMPARE(bob()->title(), QStringLiteral("Bob"));
        KCmdRenameObject::editSurname(bob(), nullptr);
        QVERIFY(mValidated);
        mValidated(QStringLiteral("Bobby"));
        QTRY_COMPARE_WITH_TIMEOUT(bob()->title(), QStringLiteral("Bobby"), 20000);
        // An empty surname gives the name back.
        KCmdRenameObject::rename(bob(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(bob()->title(), QStringLiteral("Bob"), 20000);
        QVERIFY(!bob()->isBusy());
    }

    void notesComeBackAsComments()
    {
        mValidated = nullptr;
        KCmdChangeStatusText::editComments(bob(), nullptr);
        QVERIFY(mValidated);
        mValidated(QStringLiteral("  owes me a beer "));
        QTRY_COMPARE_WITH_TIMEOUT(bob()->comments(), QStringLiteral("owes me a beer"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!bob()->isBusy(), 20000);
    }

    void deletionWithBanBlocksAndTheOtherClientDropsMe()
    {
        const QByteArray dropped = "user " + QByteArray::number(mIds.value(QStringLiteral("alice"))) + " not found";
        QVERIFY2(!mBob->readLog().contains(dropped), logs().constData());
        mBan = true;
        QVERIFY(KCmdDeleteObjects::confirmAndDelete(bob(), nullptr, false));
        QTRY_VERIFY_WITH_TIMEOUT(bob() && bob()->isBanned(), 20000);
        QVERIFY(!bob()->isBusy());
        QVERIFY2(waitForLog(*mBob, dropped, 30000), logs().constData());
    }

    // Dave's client learns through its admin channel that Alice accepted, and the two
    // connect.
    void acceptedInviterConnects()
    {
        QString why;
        QVERIFY2(saveInKeychain(QStringLiteral("dave"), QStringLiteral("dave-pass4"), &why), qPrintable(why));
        Client *dave = startClient(QStringLiteral("dave"));
        QVERIFY(dave);
        QVERIFY2(waitSignedIn(*dave), logs().constData());
        const int daveId = int(mIds.value(QStringLiteral("dave")));
        KUser *inviting = network()->users()->userById(daveId);
        QVERIFY(inviting && inviting->isInviteMe());
        KGroup *friends = network()->groups()->groupByName(QStringLiteral("Friends"));
        QVERIFY(friends);

        QVERIFY(!inviting->execAction(ActionAcceptInvitation, nullptr));
        QPointer<WAnswerInvitations> dialog = openAnswer();
        QVERIFY(dialog);
        WGroupComboBox *box = dialog->groupBox();
        QVERIFY(box->isEnabled());
        box->setCurrentIndex(box->findData(friends->id()));
        dialog->messageEdit()->setText(QStringLiteral("welcome"));
        dialog->buttonBox()->button(QDialogButtonBox::Ok)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog, 20000);

        KUser *contact = network()->users()->userById(daveId);
        QVERIFY(contact && contact->isAccepted());
        QVERIFY(contact->groups().contains(friends));
        const QByteArray daveSeesAlice =
            "contact " + QByteArray::number(mIds.value(QStringLiteral("alice"))) + " Connected";
        QVERIFY2(waitForLog(*dave, daveSeesAlice, 130000), logs().constData());
    }

    void refusedInviterIsBlocked()
    {
        const int erinId = int(mIds.value(QStringLiteral("erin")));
        KUser *inviting = network()->users()->userById(erinId);
        QVERIFY(inviting && inviting->isInviteMe());
        QVERIFY(!inviting->execAction(ActionRefuseInvitation, nullptr));
        QPointer<WAnswerInvitations> dialog = openAnswer();
        QVERIFY(dialog);
        QCOMPARE(dialog->command(), QStringLiteral("RefuseUsers"));
        dialog->blockBox()->setChecked(true);
        dialog->buttonBox()->button(QDialogButtonBox::Ok)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog, 20000);
        KUser *blocked = network()->users()->userById(erinId);
        QVERIFY(blocked && blocked->isBanned());
        QVERIFY(!blocked->isBusy());
    }

private:
    static WAnswerInvitations *openAnswer()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<WAnswerInvitations *>(widget); dialog && dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }
};

int main(int argc, char **argv)
{
    KMain app(argc, argv);
    tst_TessaLoomContacts test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tessaloomcontacts.moc"
