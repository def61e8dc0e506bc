#include "appnetwork.h"
#include "clientlauncher.h"
#include "core/ktranslator.h"
#include "core/ui/kmain.h"
#include "network/commands/kcmdsearchusers.h"
#include "network/knetwork.h"
#include "platform/ksecretstore.h"
#include "profiles/ui/wchangepasswd.h"
#include "profiles/ui/weditnotifications.h"
#include "profiles/ui/wprofile.h"
#include "profiles/ui/wuserdetails.h"
#include "profiles/ui/wusermoreinfos.h"
#include "profiles/ui/wuserprofile.h"
#include "serverlauncher.h"
#include "signedinhere.h"
#include "spin.h"
#include "testkeychain.h"
#include "widgets/wlinkbutton.h"
#include "widgets/wprogress.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTextEdit>
#include <QtTest>

namespace {

using AppNetwork::network;

// The name as Pia types it at sign-in; the server knows her as "pia".
const QString kTyped = QStringLiteral("Pia");
const QString kOldPassword = QStringLiteral("pia-pass1");
const QString kNewPassword = QStringLiteral("pia.New-7");
const QString kEntry = QStringLiteral("WOpenNetwork/users/Pia");

// What the keychain holds for a key now; empty when nothing or no answer.
QString secretOf(const QString &key)
{
    QObject context;
    QString secret;
    bool answered = false;
    KSecretStore::instance()->readSecret(key, &context, [&](const QString &s) {
        secret = s;
        answered = true;
    });
    TestWait::spin([&] { return answered; }, TestWait::ceiling());
    return secret;
}

template <typename T> T *shownWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<T *>(widget); window && window->isVisible())
            return window;
    }
    return nullptr;
}

} // namespace

// My profile and my password changed through the dialogs in this process, signed in with a
// remembered password ("yes;"): once this process signed out, a whole client of mine in the
// same folders and keyring signs in by itself with the new password, and another user's
// "SearchUsers" gives back the details the dialog saved.
class tst_TessaLoomProfile : public QObject
{
    Q_OBJECT

    ServerLauncher mServer;
    ClientLauncher mClients{mServer};

    QByteArray logs() { return mClients.logs(); }

private slots:
    void initTestCase()
    {
        QVERIFY2(ClientLauncher::keyringMissing().isEmpty(), qPrintable(ClientLauncher::keyringMissing()));
        QVERIFY(mServer.start());
        SignedInHere::useServer(mServer, false);
    }

    void cleanupTestCase()
    {
        SignedInHere::close();
        mClients.killAll();
    }

    void changedHereSeenElsewhere()
    {
        const qint64 piaId = mServer.addUserId(QStringLiteral("pia"), kOldPassword);
        QVERIFY(piaId > 0);
        QVERIFY(mServer.addUserId(QStringLiteral("bob"), QStringLiteral("bob-pass2")) > 0);
        QVERIFY(mServer.befriend(QStringLiteral("pia"), QStringLiteral("bob")));

        // Pia's sign-in remembered as the sign-in dialog keeps it: the mark in the settings,
        // the password in the keyring, both under the name as she typed it.
        QString why;
        QVERIFY2(saveSecretInKeychain(kTyped, kOldPassword, this, &why), qPrintable(why));
        QSettings().setValue(kEntry, QStringLiteral("yes;"));
        QSettings().setValue(QStringLiteral("WOpenNetwork/defaultUser"), kTyped);
        QVERIFY2(SignedInHere::open(kTyped, kOldPassword), logs().constData());

        // My profile, loaded from the server, every page changed.
        QPointer<WUserDetails> details = WUserDetails::showDialog(nullptr);
        QVERIFY(TestWait::spin([&] { return details && details->isLoaded(); }, TestWait::ceiling()));
        details->fullNameEdit()->setText(QStringLiteral(" Pia Lind "));
        const int norway = details->countryBox()->findText(KTranslator::countryName(QStringLiteral("no")));
        QVERIFY(norway > 0);
        details->countryBox()->setCurrentIndex(norway);
        details->genderGroup()->button(1)->setChecked(true);
        details->birthdayBox()->setChecked(true);
        details->birthDateEdit()->setDate(QDate(1990, 2, 3));
        details->descriptionEdit()->setPlainText(QStringLiteral("Knits <b>socks</b> & shares patterns."));
        details->frequencyBox()->setCurrentIndex(FrequencyOften);
        details->showInNewsBox()->setChecked(true);
        details->notificationsPage()->setNotifications({{QStringLiteral("OFFLINEMESSAGE"), QStringLiteral("EMAIL")}});
        const quint64 hobbies = (quint64(1) << 22) | (quint64(1) << 24);
        const quint64 music = quint64(1) << 16;
        const quint64 movies = quint64(1) << 20;
        details->moreInfos()->setHobbies(hobbies);
        details->moreInfos()->setMusic(music);
        details->moreInfos()->setMovies(movies);

        // Its "Change password..." link, the password dialog, the new password.
        WLinkButton *link = nullptr;
        for (WLinkButton *button : details->findChildren<WLinkButton *>()) {
            if (button->text() == QLatin1String("Change password..."))
                link = button;
        }
        QVERIFY(link);
        link->click();
        QPointer<WChangePasswd> password = shownWindow<WChangePasswd>();
        QVERIFY(password);
        password->currentPasswordField()->setText(kOldPassword);
        password->newPasswordField()->setText(kNewPassword);
        password->confirmationField()->setText(kNewPassword);
        password->buttonBox()->button(QDialogButtonBox::Save)->click();
        // The success text, then the dialog closes by itself.
        QVERIFY2(TestWait::spin([&] { return !password; }, TestWait::ceiling()), logs().constData());
        // The keyring takes the new password under the name as typed (its write may still
        // be on its way).
        QString kept;
        QDeadlineTimer deadline(TestWait::ceiling());
        while ((kept = secretOf(kTyped)) != kNewPassword && !deadline.hasExpired())
            TestWait::spin([] { return false; }, 100);
        QCOMPARE(kept, kNewPassword);
        QSettings settings;
        settings.sync();
        QCOMPARE(settings.value(kEntry).toString(), QStringLiteral("yes;"));
        // The old password no longer opens the account.
        QVERIFY(ServerLauncher::keyOf(mServer.signInByHand(QStringLiteral("pia"), kOldPassword, 0)).isEmpty());

        details->buttonBox()->button(QDialogButtonBox::Ok)->click();
        QVERIFY2(TestWait::spin([&] { return !details; }, TestWait::ceiling()), logs().constData());
        QVERIFY(SignedInHere::close());

        // Neither password in the settings file.
        {
            QFile file(settings.fileName());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray text = file.readAll();
            QVERIFY(!text.contains(kNewPassword.toLatin1()));
            QVERIFY(!text.contains(kOldPassword.toLatin1()));
        }

        // Pia's whole client, in this process's folders and keyring, signs in by itself.
        ClientProcess *pia = mClients.start(kTyped, {QStringLiteral("-system:startup")}, {}, true);
        QVERIFY(pia);
        QVERIFY2(pia->waitSignedIn() == "OK", logs().constData());

        // Bob, here, asks the server for Pia: what she saved, without what is hers alone.
        QVERIFY2(SignedInHere::open(QStringLiteral("bob"), QStringLiteral("bob-pass2")), logs().constData());
        KCmdSearchUsers search;
        search.searchById(qint32(piaId));
        QVERIFY(TestWait::spin([&] { return !search.isPending(); }, TestWait::ceiling()));
        QCOMPARE(search.status(), EServerCommandError::OK);
        QCOMPARE(search.results().size(), 1);
        const TUserDetails *record = search.results().constFirst();
        QCOMPARE(record->name, QStringLiteral("pia"));
        QCOMPARE(record->fullname, QStringLiteral("Pia Lind"));
        QCOMPARE(record->country, QStringLiteral("no"));
        QCOMPARE(record->gender, 1);
        QCOMPARE(record->birthdate, QDate(1990, 2, 3));
        QCOMPARE(record->description, QStringLiteral("Knits <b>socks</b> & shares patterns."));
        QCOMPARE(record->frequency, int(FrequencyOften));
        QVERIFY(record->showinnews);
        QCOMPARE(record->hobbies, hobbies);
        QCOMPARE(record->musics, music);
        QCOMPARE(record->movies, movies);
        QVERIFY(record->email.isEmpty());
        QVERIFY(record->notifications.isEmpty());
        // Pia has just signed in again.
        QCOMPARE(record->lastconnection, QDate::currentDate());

        // Her profile page, as Bob sees it, shows the same.
        WProfile page;
        page.setPath(QStringLiteral("profile://?/?/%1:pia").arg(piaId));
        WUserProfile *profile = page.userProfile();
        QCOMPARE(page.stack()->currentWidget(), profile);
        QVERIFY(
            TestWait::spin([&] { return profile->progress()->state() != WProgress::RUNNING; }, TestWait::ceiling()));
        QCOMPARE(profile->value("Full name:")->text(), QStringLiteral("Pia Lind"));
        QCOMPARE(profile->value("Description:")->text(), QStringLiteral("Knits <b>socks</b> & shares patterns."));
        QCOMPARE(profile->value("Hobbies:")->text(), QStringLiteral("travel, others"));
        QCOMPARE(profile->value("Music:")->text(), QStringLiteral("r&b"));
        QCOMPARE(profile->value("Email:")->text(), QString());

        QVERIFY(SignedInHere::close());
        QVERIFY2(pia->quit(), logs().constData());
    }
};

int main(int argc, char **argv)
{
    KMain app(argc, argv);
    tst_TessaLoomProfile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tessaloomprofile.moc"
