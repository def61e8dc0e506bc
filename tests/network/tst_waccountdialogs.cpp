/*
 * Drives the dialogs for creating an account, retrieving a password and changing the validation
 * e-mail as a user would, by filling fields, sending keys and clicking buttons. A scripted HTTP
 * server records each request, so the exact bytes can be compared, and gives the answer a test has
 * chosen. Links are caught instead of opened, and beeps are counted instead of heard. Before each
 * test the server answers OK again and the counters are cleared; after it the dialogs still open
 * are deleted. The sign-in test at the end also changes the application's network state and closes
 * it again.
 */
#include "core/ktranslator.h"
#include "core/ui/kmain.h"
#include "network/commands/kservercommand.h"
#include "network/knetwork.h"
#include "network/ui/wchangevalidationemail.h"
#include "network/ui/wcreateuser.h"
#include "network/ui/wopennetwork.h"
#include "network/ui/wretrievepassword.h"
#include "scriptedhttpserver.h"
#include "widgets/kvalidator.h"
#include "widgets/werror.h"
#include "widgets/wlinkbutton.h"
#include "widgets/wprogress.h"
#include "urlcatcher.h"
#include "spin.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QtTest>

using E = EServerCommandError;

namespace {
// What every command adds after its own parameters while no one is signed in.
const QByteArray kCommon = "&ver=3.01.006&lg=EN&branding=";
// Raised by the hook set in initTestCase(); one beep stands for one refused key.
int sBeeps = 0;

// Looks through all widgets and not just a dialog's children, so it also finds an error whose
// dialog has already gone.
QList<WError *> allErrors()
{
    QList<WError *> errors;
    for (QWidget *widget : QApplication::allWidgets()) {
        if (auto *error = qobject_cast<WError *>(widget))
            errors << error;
    }
    return errors;
}

// Gives null when the dialog has no such button at the moment, which some tests use to check which
// buttons are shown.
QPushButton *button(WDialog *dialog, QDialogButtonBox::StandardButton which)
{
    return dialog->buttonBox()->button(which);
}
} // namespace

// The account creation, password retrieval and validation e-mail dialogs against a
// scripted command server: what they check, the bytes they send, what they show.
class tst_WAccountDialogs : public QObject
{
    Q_OBJECT

    ScriptedHttpServer mServer;
    UrlCatcher mUrls;

    // Sends Ok and waits for the request it makes; false when none comes.
    bool okSends(WDialog *dialog)
    {
        // Counted before the click, so that a request of an earlier step in the same test cannot
        // be taken for the new one.
        const qsizetype before = mServer.requests().size();
        button(dialog, QDialogButtonBox::Ok)->click();
        return QTest::qWaitFor([&] { return mServer.requests().size() > before; }, TestWait::ceiling());
    }
    // Needs at least one recorded request, so call it after okSends() has returned true.
    QByteArray lastBody() const { return mServer.requests().last().body; }

    // Fills the fields by setText(), which does not go through key events, so rows can hold text
    // that typing would refuse. The dialog has no parent; cleanup() or its own closing deletes it.
    static WCreateUser *createUser(const QString &name, const QString &password, const QString &confirmation,
                                   const QString &email, const QString &emailConfirmation)
    {
        auto *dialog = new WCreateUser(nullptr);
        dialog->userNameField()->setText(name);
        dialog->passwordField()->setText(password);
        dialog->passwordConfirmationField()->setText(confirmation);
        dialog->emailField()->setText(email);
        dialog->emailConfirmationField()->setText(emailConfirmation);
        dialog->show();
        return dialog;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(mServer.listen());
        QSettings().setValue(QStringLiteral("Network/CommandServer"), mServer.url());
        // The validator's beep is replaced for the whole run, so nothing sounds and the tests can
        // count refusals.
        KValidator::setBeep([] { ++sBeeps; });
    }

    void init()
    {
        // Also undoes a script left by a test that refused or stalled, so each test starts with a
        // server that accepts.
        mServer.answerWith(ScriptedHttpServer::statusAnswer("OK"));
        mUrls.urls.clear();
        sBeeps = 0;
        // Without this setting the request ends in an empty community value, which the expected
        // bodies rely on.
        QSettings().remove(QStringLiteral("Community"));
    }

    void cleanup()
    {
        // Dialogs made without a parent have nobody else to delete them, also when a check failed
        // halfway through the test.
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<WDialog *>(widget))
                delete widget;
        }
    }

    void createUserChecks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("emailConfirmation");
        // The field the balloon points at; empty when the request goes out.
        QTest::addColumn<QString>("anchor");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("passwordAfter");
        QTest::addColumn<QString>("confirmationAfter");
        QTest::addColumn<QByteArray>("body");

        const QString pw = QStringLiteral("secret-1");
        const QString mail = QStringLiteral("a@x.org");
        // Five characters are one too few for a name; the next two rows pass with 6 and 16.
        QTest::newRow("5 characters") << "abcde" << pw << pw << mail << mail << "userName"
                                      << "Invalid user" << pw << pw << QByteArray();
        QTest::newRow("6 characters") << "abc.de" << pw << pw << mail << mail << QString() << QString() << pw << pw
                                      << QByteArray("u=abc.de&p=secret-1&email=a%40x.org&mailing=YES&community=");
        // All the signs a name may hold. In the body just the star is escaped, as %2A; dot, dash
        // and underscore stay as they are.
        QTest::newRow("16 characters, every sign")
            << "Ab9.-*_cdefghijk" << pw << pw << mail << mail << QString() << QString() << pw << pw
            << QByteArray("u=Ab9.-%2A_cdefghijk&p=secret-1&email=a%40x.org&mailing=YES&community=");
        // A password that is too short empties both password fields, as the confirmation is of no
        // use without it.
        QTest::newRow("short password clears both") << "abcdef"
                                                    << "abc"
                                                    << "abc" << mail << mail << "password"
                                                    << "Invalid password" << QString() << QString() << QByteArray();
        // Here the password itself is good, so it stays and just the confirmation is emptied.
        QTest::newRow("different confirmation")
            << "abcdef" << pw << "secret-2" << mail << mail << "passwordConfirmation"
            << "Invalid password" << pw << QString() << QByteArray();
        // Both addresses are equal, so it is the missing @ that is refused, and the balloon points
        // at the first of the two fields.
        QTest::newRow("no @") << "abcdef" << pw << pw << "a.x.org"
                              << "a.x.org"
                              << "email"
                              << "Invalid email address" << pw << pw << QByteArray();
        // The two addresses match once blanks are trimmed and case is ignored. What goes out is
        // the trimmed address in lower case.
        QTest::newRow("addresses equal up to case and blanks")
            << "abcdef" << pw << pw << "  Alice@Example.ORG "
            << "alice@example.org\t" << QString() << QString() << pw << pw
            << QByteArray("u=abcdef&p=secret-1&email=alice%40example.org&mailing=YES&community=");
        QTest::newRow("addresses differ") << "abcdef" << pw << pw << mail << "b@x.org"
                                          << "emailConfirmation"
                                          << "Invalid email address" << pw << pw << QByteArray();
    }

    void createUserChecks()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        QFETCH(QString, email);
        QFETCH(QString, emailConfirmation);
        QFETCH(QString, anchor);
        QFETCH(QString, title);
        QFETCH(QString, passwordAfter);
        QFETCH(QString, confirmationAfter);
        QFETCH(QByteArray, body);

        WCreateUser *dialog = createUser(name, password, confirmation, email, emailConfirmation);
        // The box starts ticked, which is where mailing=YES in the expected bodies comes from.
        QVERIFY(dialog->mailingBox()->isChecked());
        const qsizetype before = mServer.requests().size();
        // An empty anchor marks a row whose request goes out; the other rows must be stopped
        // before anything is sent.
        if (anchor.isEmpty()) {
            QVERIFY(okSends(dialog));
            // The body is compared as a whole, so an extra parameter or another order fails too.
            QCOMPARE(lastBody(), body + kCommon);
            QVERIFY(mServer.requests().last().path.endsWith("/commands/cmd_createuser.php"));
            // The request has reached the server before the answer is back, so the final text is
            // read after the command has ended.
            QTRY_VERIFY(!dialog->command()->isPending());
            QCOMPARE(dialog->progress()->finishText(),
                     QStringLiteral("Congratulations ! Your user is now created.\nYou should receive an email in a few "
                                    "minutes."));
            QVERIFY(allErrors().isEmpty());
            return;
        }
        // Clicked directly and not through okSends(), which would wait out its full time limit
        // when nothing is sent.
        button(dialog, QDialogButtonBox::Ok)->click();
        const QList<WError *> errors = dialog->findChildren<WError *>();
        // Exactly one balloon, present as soon as click() returns: the checks stop at the first
        // field that fails.
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors.first()->isBalloon());
        // The data rows are built before there is a dialog, so they name a field by text and this
        // map finds the widget.
        const QMap<QString, QWidget *> fields = {{"userName", dialog->userNameField()},
                                                 {"password", dialog->passwordField()},
                                                 {"passwordConfirmation", dialog->passwordConfirmationField()},
                                                 {"email", dialog->emailField()},
                                                 {"emailConfirmation", dialog->emailConfirmationField()}};
        // A name missing from the map gives null here, so a misspelt row fails instead of passing
        // unnoticed.
        QCOMPARE(errors.first()->anchor(), fields.value(anchor));
        QCOMPARE(errors.first()->title(), title);
        QCOMPARE(dialog->passwordField()->text(), passwordAfter);
        QCOMPARE(dialog->passwordConfirmationField()->text(), confirmationAfter);
        QCOMPARE(dialog->userNameField()->text(), name);
        QVERIFY(!dialog->isInProgress());
        // Gives a request sent by mistake time to arrive before the count is compared.
        QTest::qWait(50);
        QCOMPARE(mServer.requests().size(), before);
    }

    void createUserRefusesKeystrokes_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<int>("refused");
        QTest::newRow("allowed set") << "aZ09.-*_"
                                     << "aZ09.-*_" << 0;
        QTest::newRow("blank") << "ab c"
                               << "abc" << 1;
        // A letter outside the ASCII set is dropped and the ones around it stay.
        QTest::newRow("accent") << QStringLiteral("caf\u00e9s") << "cafs" << 1;
        // Unicode case folding turns this sign into a plain k, and the long s of the next row into
        // s. A check that ignores case could let them in, so both must be refused.
        QTest::newRow("Kelvin sign") << QStringLiteral("\u212Aelvin") << "elvin" << 1;
        QTest::newRow("long s") << QStringLiteral("a\u017Fb") << "ab" << 1;
    }

    void createUserRefusesKeystrokes()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(int, refused);
        auto *dialog = new WCreateUser(nullptr);
        dialog->show();
        // The name and the password take the same set of characters, so each row is typed into
        // both.
        for (QLineEdit *field : {dialog->userNameField(), dialog->passwordField()}) {
            // Set back per field, so the count compared below belongs to one field.
            sBeeps = 0;
            field->setFocus();
            // One key event per character, as a keyboard layout that has it would send.
            for (const QChar c : typed) {
                // The key code says nothing and the character travels as the event's text, so the
                // field has to judge the text.
                QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
                QApplication::sendEvent(field, &press);
            }
            QCOMPARE(field->text(), kept);
            QCOMPARE(sBeeps, refused);
            const QList<WError *> errors = dialog->findChildren<WError *>();
            // A refusal must show a balloon, and a row without one must show none.
            QCOMPARE(bool(refused), !errors.isEmpty());
            if (refused) {
                QCOMPARE(errors.last()->anchor(), field);
                QCOMPARE(errors.last()->title(),
                         field == dialog->userNameField() ? QStringLiteral("Invalid user")
                                                          : QStringLiteral("Invalid password"));
                // The balloons of this field are removed, or the second field would start with
                // errors that are not its own.
                for (WError *error : errors)
                    delete error;
            }
        }
    }

    // The balloon of a refused key leaves the text unselected: the next key adds to it.
    void createUserKeepsTypingAfterARefusedKey()
    {
        auto *dialog = new WCreateUser(nullptr);
        dialog->show();
        // The window has to be on screen first, so that focus and the balloon act as they do for a
        // user.
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        for (QLineEdit *field : {dialog->userNameField(), dialog->passwordField()}) {
            field->setFocus();
            // The blank is refused between b and c. If its balloon selected the text, the c would
            // replace ab and leave just c; the field must end as abc.
            for (const QChar c : QStringLiteral("ab c")) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
                QApplication::sendEvent(field, &press);
                // Turns the event loop between two keys, so the balloon has time to appear and to
                // affect the field.
                QTest::qWait(20);
            }
            QCOMPARE(field->text(), QStringLiteral("abc"));
            QVERIFY(!field->hasSelectedText());
        }
    }

    void createUserSendsTheChoices()
    {
        // The ampersand checks the escaping: it must go out as %26, or it would end the community
        // value and begin a new parameter.
        QSettings().setValue(QStringLiteral("Community"), QStringLiteral("chess & co"));
        WCreateUser *dialog =
            createUser(QStringLiteral("Newbie"), QStringLiteral("Secret.1"), QStringLiteral("Secret.1"),
                       QStringLiteral("n@x.org"), QStringLiteral("n@x.org"));
        // Unticked by hand, which must turn the value into NO and not leave the parameter out.
        dialog->mailingBox()->setChecked(false);
        QVERIFY(okSends(dialog));
        QCOMPARE(lastBody(),
                 QByteArray("u=Newbie&p=Secret.1&email=n%40x.org&mailing=NO&community=chess%20%26%20co") + kCommon);
        QTRY_VERIFY(!dialog->command()->isPending());
        // The password goes nowhere but the request.
        QSettings settings;
        // Writes waiting changes to the file first; otherwise the search below could miss a
        // password that was stored but not yet written.
        settings.sync();
        QFile file(settings.fileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("Secret.1"));
        // After success the dialog offers Close, which shows that it has left the form.
        QCOMPARE(button(dialog, QDialogButtonBox::Close) != nullptr, true);
    }

    void createUserServerRefusal_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<qint32>("code");
        // The server's word and the error code have different names here: USER_ALREADY_EXISTS must
        // become NAME_ALREADY_EXISTS.
        QTest::newRow("name taken") << QByteArray("USER_ALREADY_EXISTS") << qint32(E::NAME_ALREADY_EXISTS);
        QTest::newRow("invalid name") << QByteArray("INVALID_NAME") << qint32(E::INVALID_NAME);
    }

    void createUserServerRefusal()
    {
        QFETCH(QByteArray, status);
        QFETCH(qint32, code);
        mServer.answerWith(ScriptedHttpServer::statusAnswer(status));
        WCreateUser *dialog =
            createUser(QStringLiteral("taken1"), QStringLiteral("secret-1"), QStringLiteral("secret-1"),
                       QStringLiteral("a@x.org"), QStringLiteral("a@x.org"));
        QVERIFY(okSends(dialog));
        // The refusal comes back through the command, so the balloon appears some time after the
        // request was seen and has to be waited for.
        QTRY_VERIFY(!dialog->findChildren<WError *>().isEmpty());
        WError *error = dialog->findChildren<WError *>().first();
        QCOMPARE(error->code(), code);
        QVERIFY(error->isBalloon());
        // Both refusals concern the name, so the balloon points at that field.
        QCOMPARE(error->anchor(), dialog->userNameField());
        QVERIFY(!dialog->isInProgress());
        // The form stays filled for another try.
        QCOMPARE(dialog->passwordField()->text(), QStringLiteral("secret-1"));
        QCOMPARE(dialog->emailConfirmationField()->text(), QStringLiteral("a@x.org"));
        // The Ok button is back, so the user can correct the name and send the same form again.
        QCOMPARE(button(dialog, QDialogButtonBox::Ok) != nullptr, true);
    }

    void createUserLinks()
    {
        // The dialog goes away by itself in this test, so it is held by a pointer that turns null.
        QPointer<WCreateUser> dialog = new WCreateUser(nullptr);
        dialog->show();
        dialog->privacyLink()->click();
        QCOMPARE(mUrls.urls, QList<QUrl>{QUrl(KTranslator::websiteUrl(QStringLiteral("legal")))});
        // Back to the sign-in dialog.
        dialog->connectionLink()->click();
        // Read right after the click, while the dialog still exists. Its deletion comes with a
        // later turn of the event loop, which the next line waits for.
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        QTRY_VERIFY(!dialog);
    }

    void retrievePasswordSendsTheNameAsTyped()
    {
        WRetrievePassword *dialog = WRetrievePassword::showDialog(QStringLiteral("  bob "), nullptr);
        // The name comes in already selected as a whole, blanks included, so typing replaces it.
        QCOMPARE(dialog->userNameField()->selectedText(), QStringLiteral("  bob "));
        QVERIFY(okSends(dialog));
        // The blanks around the name are sent as %20 and not trimmed, in contrast to the password
        // and address of the e-mail dialog.
        QCOMPARE(lastBody(), QByteArray("u=%20%20bob%20") + kCommon);
        QVERIFY(mServer.requests().last().path.endsWith("/commands/cmd_retrievepassword.php"));
        QTRY_VERIFY(!dialog->command()->isPending());
        QCOMPARE(
            dialog->progress()->finishText(),
            QStringLiteral(
                "Your password just sent to your email address, you should receive it soon (An average of 5 minutes)."));
        // Taken before the click, because closing deletes the dialog and the plain pointer would
        // then say nothing about it.
        QPointer<WRetrievePassword> alive(dialog);
        button(dialog, QDialogButtonBox::Close)->click();
        QTRY_VERIFY(!alive);
    }

    void retrievePasswordErrorThenAgain()
    {
        mServer.answerWith(ScriptedHttpServer::statusAnswer("USER_NOT_FOUND"));
        WRetrievePassword *dialog = WRetrievePassword::showDialog(QStringLiteral("nobody"), nullptr);
        QVERIFY(okSends(dialog));
        QTRY_VERIFY(!dialog->findChildren<WError *>().isEmpty());
        WError *error = dialog->findChildren<WError *>().first();
        QCOMPARE(error->code(), qint32(E::USER_NOT_FOUND));
        QCOMPARE(error->anchor(), dialog->userNameField());
        QVERIFY(!dialog->isInProgress());

        mServer.answerWith(ScriptedHttpServer::statusAnswer("OK"));
        // The same dialog is used again: after an error the form must take a new name and send it,
        // not repeat the old one.
        dialog->userNameField()->setText(QStringLiteral("somebody"));
        QVERIFY(okSends(dialog));
        QCOMPARE(lastBody(), QByteArray("u=somebody") + kCommon);
        QTRY_VERIFY(!dialog->command()->isPending());
        QVERIFY(dialog->progress());
    }

    void changeEmailTrimsPasswordAndAddress()
    {
        WChangeValidationEmail *dialog =
            WChangeValidationEmail::showDialog(QStringLiteral(" bob"), QStringLiteral("old@x.org"), nullptr);
        QCOMPARE(dialog->emailField()->text(), QStringLiteral("old@x.org"));
        dialog->passwordField()->setText(QStringLiteral("  pass 1\t"));
        dialog->emailField()->setText(QStringLiteral(" New@X.org  "));
        QVERIFY(okSends(dialog));
        // Password and address lose the blanks and the tab at their ends, but the blank inside the
        // password stays, as %20. The name keeps its leading blank, and the address keeps its
        // capitals, unlike in the dialog that creates a user.
        QCOMPARE(lastBody(), QByteArray("u=%20bob&p=pass%201&email=New%40X.org") + kCommon);
        QVERIFY(mServer.requests().last().path.endsWith("/commands/cmd_changeemail.php"));
        QTRY_VERIFY(!dialog->command()->isPending());
        QCOMPARE(dialog->progress()->finishText(),
                 QStringLiteral("Validation email just sent to you. You should receive it soon."));
    }

    void changeEmailErrorThenAgain()
    {
        mServer.answerWith(ScriptedHttpServer::statusAnswer("WRONG_PASSWORD"));
        WChangeValidationEmail *dialog =
            WChangeValidationEmail::showDialog(QStringLiteral("bob"), QStringLiteral("b@x.org"), nullptr);
        dialog->passwordField()->setText(QStringLiteral("wrong1"));
        QVERIFY(okSends(dialog));
        QTRY_VERIFY(!dialog->findChildren<WError *>().isEmpty());
        WError *error = dialog->findChildren<WError *>().first();
        QCOMPARE(error->code(), qint32(E::WRONG_PASSWORD));
        // No field to point at: the error dialog.
        QVERIFY(!error->isBalloon());
        QVERIFY(error->dialog());
        QVERIFY(!dialog->isInProgress());
        // The error has its own dialog here, which is removed before the second try just as a user
        // would close it.
        delete error->dialog();

        mServer.answerWith(ScriptedHttpServer::statusAnswer("OK"));
        dialog->passwordField()->setText(QStringLiteral("right1"));
        QVERIFY(okSends(dialog));
        QCOMPARE(lastBody(), QByteArray("u=bob&p=right1&email=b%40x.org") + kCommon);
    }

    void changeEmailShowsTheNameAsText()
    {
        WChangeValidationEmail *dialog =
            WChangeValidationEmail::showDialog(QStringLiteral("<i>x&y"), QStringLiteral("b@x.org"), nullptr);
        const QString text = dialog->messageLabel()->text();
        // The name holds characters that mean something in rich text. They must arrive escaped
        // inside the bold part, so the user sees the name as it is and not as formatting.
        QVERIFY2(text.contains(QLatin1String("<b>&lt;i&gt;x&amp;y</b>")), qPrintable(text));
        // The label really reads its text as rich text, which is what makes the escaping above
        // necessary.
        QCOMPARE(dialog->messageLabel()->textFormat(), Qt::RichText);
        QVERIFY(!dialog->messageLabel()->isEnabled());
    }

    void contactLinks()
    {
        WRetrievePassword *retrieve = WRetrievePassword::showDialog(QStringLiteral("bob"), nullptr);
        retrieve->contactLink()->click();
        WChangeValidationEmail *change =
            WChangeValidationEmail::showDialog(QStringLiteral("bob"), QStringLiteral("b@x.org"), nullptr);
        change->contactLink()->click();
        const QUrl contact(KTranslator::websiteUrl(QStringLiteral("help_contact")));
        // Both dialogs lead to the same contact page, so the same address is expected twice, in
        // the order of the clicks.
        QCOMPARE(mUrls.urls, (QList<QUrl>{contact, contact}));
    }

    void cancelDuringProgressShowsNothing_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("create user") << 0;
        QTest::newRow("retrieve password") << 1;
        QTest::newRow("change e-mail") << 2;
    }

    void cancelDuringProgressShowsNothing()
    {
        QFETCH(int, which);
        // The server takes the request and never answers.
        mServer.setScript([](const ScriptedHttpServer::Request &) { return ScriptedHttpServer::Reply{200, {}, true}; });
        // Guarded, since cancelling makes the dialog delete itself and the test waits for that.
        QPointer<WDialog> dialog;
        KServerCommand *command = nullptr;
        if (which == 0) {
            WCreateUser *create =
                createUser(QStringLiteral("abcdef"), QStringLiteral("secret-1"), QStringLiteral("secret-1"),
                           QStringLiteral("a@x.org"), QStringLiteral("a@x.org"));
            dialog = create;
            command = create->command();
        } else if (which == 1) {
            WRetrievePassword *retrieve = WRetrievePassword::showDialog(QStringLiteral("bob"), nullptr);
            dialog = retrieve;
            command = retrieve->command();
        } else {
            WChangeValidationEmail *change =
                WChangeValidationEmail::showDialog(QStringLiteral("bob"), QStringLiteral("b@x.org"), nullptr);
            dialog = change;
            command = change->command();
        }
        // Attached before the request goes out, so that each done() from the start to the cancel
        // is counted.
        QSignalSpy done(command, &KServerCommand::done);
        QVERIFY(okSends(dialog));
        QVERIFY(dialog->isInProgress());
        button(dialog, QDialogButtonBox::Cancel)->click();
        // Checked straight after the click: cancelling aborts the command, which emits done()
        // before click() returns, and does so once.
        QCOMPARE(done.size(), 1);
        QCOMPARE(command->status(), E::ABORTED);
        QTRY_VERIFY(!dialog);
        // An error shown late, after the dialog has gone, would turn up in this time. A cancelled
        // command must end without a message.
        QTest::qWait(50);
        QVERIFY(allErrors().isEmpty());
    }

    void signInDialogOpensTheAccountDialogs()
    {
        WOpenNetwork *signIn = WOpenNetwork::showDialog(false, true, nullptr);
        // The blanks are there on purpose: both dialogs opened below must receive the name just as
        // it stands in the field.
        signIn->userNameField()->setEditText(QStringLiteral(" carol "));
        WLinkButton *retrieveLink = nullptr;
        for (WLinkButton *link : signIn->findChildren<WLinkButton *>()) {
            // The link is found by the English text it shows, so this step depends on the language
            // the run uses.
            if (link->text() == QLatin1String("Retrieve password..."))
                retrieveLink = link;
        }
        QVERIFY(retrieveLink);
        QVERIFY(retrieveLink->isVisible());
        retrieveLink->click();
        // Looked up among the children of the sign-in dialog, so it must exist as soon as click()
        // returns and belong to that dialog.
        auto *retrieve = signIn->findChild<WRetrievePassword *>();
        QVERIFY(retrieve);
        QVERIFY(retrieve->isVisible());
        QCOMPARE(retrieve->userNameField()->text(), QStringLiteral(" carol "));

        // A sign-in refused for an address never validated offers to change it.
        KNetwork *network = KMain::instance()->network();
        // The refusal has to meet a sign-in that is under way, so the network is put into Opening
        // before it is aborted.
        network->setState(KNetwork::Opening);
        // The text that goes with the error is the address on record; it has to show up in the
        // e-mail field of the dialog offered next.
        network->abort(E::EMAIL_NOT_VALIDATED, QStringLiteral("carol@x.org"));
        QTRY_VERIFY(!signIn->findChildren<WError *>().isEmpty());
        WError *error = signIn->findChildren<WError *>().last();
        QVERIFY(error->dialog());
        // Yes accepts the offer, and the dialog for changing the address opens within the click.
        button(error->dialog(), QDialogButtonBox::Yes)->click();
        auto *change = signIn->findChild<WChangeValidationEmail *>();
        QVERIFY(change);
        QCOMPARE(change->userName(), QStringLiteral(" carol "));
        QCOMPARE(change->emailField()->text(), QStringLiteral("carol@x.org"));
        // Deletes the two dialogs opened from it as well, since they are its children, so the test
        // leaves none of them for cleanup().
        delete signIn;
        network->setState(KNetwork::Closed, 0);
    }
};

int main(int argc, char **argv)
{
    // Made before the test object, whose members and widgets need a running application; it also
    // provides the network used by the sign-in test.
    KMain app(argc, argv);
    tst_WAccountDialogs test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_waccountdialogs.moc"
