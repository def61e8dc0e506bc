#include "clientlauncher.h"
#include "core/ui/kmain.h"
#include "kapplinks.h"
#include "network/commands/kcmdsearchusers.h"
#include "platform/ksecretstore.h"
#include "profiles/ui/wchangepasswd.h"
#include "profiles/ui/wuserdetails.h"
#include "serverlauncher.h"
#include "signedinhere.h"
#include "spin.h"
#include "testkeychain.h"

#include <QDomDocument>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

// My profile and my password changed in this process's own client, seen by the server,
// another user and a whole client of mine started afterwards in the same keyring.
class tst_TessaLoomProfile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(ClientLauncher::keyringMissing().isEmpty(), qPrintable(ClientLauncher::keyringMissing()));
        mAliceId = mServer.addUserId(QStringLiteral("alice"), QStringLiteral("alice-pass1"));
        QVERIFY(mAliceId > 0);
        QVERIFY(mServer.addUserId(QStringLiteral("bob"), QStringLiteral("bob-pass2")) > 0);
        QVERIFY(mServer.befriend(QStringLiteral("alice"), QStringLiteral("bob")));
        QVERIFY(mServer.start());
        KAppLinks::install(KMain::instance());
        SignedInHere::useServer(mServer, false);
        QVERIFY(SignedInHere::open(QStringLiteral("alice"), QStringLiteral("alice-pass1")));
    }

    void detailsReachOtherUsers()
    {
        auto *dialog = new WUserDetails(nullptr);
        QPointer<WUserDetails> guard(dialog);
        dialog->show();
        QVERIFY(TestWait::spin([&] { return dialog->isLoaded(); }, TestWait::ceiling()));
        dialog->fullNameEdit()->setText(QStringLiteral("Alice Lind"));
        dialog->buttonBox()->button(QDialogButtonBox::Ok)->click();
        QVERIFY(TestWait::spin([&] { return !guard; }, TestWait::ceiling()));

        const QDomDocument bob = mServer.signInByHand(QStringLiteral("bob"), QStringLiteral("bob-pass2"), 3728);
        const QString sid = bob.documentElement().firstChildElement(QStringLiteral("sid")).text();
        QVERIFY(!sid.isEmpty());
        const QByteArray reply =
            RawHttp::exchange(mServer.port(),
                              RawHttp::post("searchusers",
                                            "id=" + QByteArray::number(mAliceId)
                                                + "&ver=3.01.006&lg=en&branding=&sid=" + sid.toLatin1()));
        QDomDocument answer;
        QVERIFY(answer.setContent(reply.mid(reply.indexOf("\r\n\r\n") + 4)));
        const QDomElement record = answer.documentElement().firstChildElement(QStringLiteral("userdetails"));
        QCOMPARE(record.firstChildElement(QStringLiteral("fullname")).text(), QStringLiteral("Alice Lind"));
        QVERIFY(record.firstChildElement(QStringLiteral("email")).isNull());
    }

    void newPasswordSignsInByItself()
    {
        QString why;
        QVERIFY2(saveSecretInKeychain(QStringLiteral("alice"), QStringLiteral("alice-pass1"), this, &why),
                 qPrintable(why));
        QSettings().setValue(QStringLiteral("WOpenNetwork/users/alice"), QStringLiteral("yes;"));

        auto *dialog = new WChangePasswd(nullptr);
        dialog->setCloseDelay(10);
        QSignalSpy changed(dialog, &WChangePasswd::acceptChangePassword);
        dialog->show();
        dialog->currentPasswordField()->setText(QStringLiteral("alice-pass1"));
        dialog->newPasswordField()->setText(QStringLiteral("alice-pass9"));
        dialog->confirmationField()->setText(QStringLiteral("alice-pass9"));
        dialog->buttonBox()->button(QDialogButtonBox::Save)->click();
        QVERIFY(changed.wait(TestWait::ceiling()));
        delete dialog;
        QString secret;
        bool read = false;
        KSecretStore::instance()->readSecret(QStringLiteral("alice"), this, [&](const QString &s) {
            secret = s;
            read = true;
        });
        QVERIFY(TestWait::spin([&] { return read; }, TestWait::ceiling()));
        QCOMPARE(secret, QStringLiteral("alice-pass9"));
        QSettings settings;
        settings.sync();
        QCOMPARE(settings.value(QStringLiteral("WOpenNetwork/users/alice")).toString(), QStringLiteral("yes;"));
        QVERIFY(SignedInHere::close());

        // A whole client of alice in the same folders and keyring signs in with it.
        ClientProcess *alice = mClients.start(QStringLiteral("alice"), {QStringLiteral("-system:startup")}, {}, true);
        QVERIFY(alice);
        QCOMPARE(alice->waitSignedIn(), QByteArray("OK"));
        QVERIFY2(alice->quit(), mClients.logs().constData());
    }

private:
    ServerLauncher mServer;
    ClientLauncher mClients{mServer};
    qint64 mAliceId = 0;
};

int main(int argc, char **argv)
{
    KMain app(argc, argv);
    tst_TessaLoomProfile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tessaloomprofile.moc"
