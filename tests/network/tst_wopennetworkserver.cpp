/*
 * Drives the program's own sign-in, sign-out, account creation, address change, password retrieval
 * and link handling through their windows, against a server started by the test. One network
 * object, one server and one settings store serve all the tests, so state carries over unless init
 * or cleanup resets it. Server accounts, the command URL, the prompts and the quit function are
 * set up once, before the first test. A typical test fills a dialog, clicks its button, waits for
 * the network state or an error child to change, then checks the dialog, the settings, the secret
 * store or the server's log and outbox.
 */
#include "core/kactionlist.h"
#include "core/kmainservices.h"
#include "core/ui/kmain.h"
#include "kapplinks.h"
#include "widgets/webengineasan.h"
#include "ktestsecretstore.h"
#include "network/commands/kcmdopennetwork.h"
#include "network/knetwork.h"
#include "network/upnp/knetworkupnp.h"
#include "network/commands/kservercommand.h"
#include "network/ui/wclosenetwork.h"
#include "network/ui/wchangevalidationemail.h"
#include "network/ui/wcreateuser.h"
#include "network/ui/wopennetwork.h"
#include "network/ui/wretrievepassword.h"
#include "listenport.h"
#include "serverlauncher.h"
#include "widgets/werror.h"
#include "widgets/wprogress.h"
#include "spin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QtTest>

// The program's own windows, but no question box that waits for a click: a link is
// accepted at once and its messages are kept.
class QuietPrompts : public KAppPrompts
{
public:
    // Message texts in the order they arrived; the first argument of informLink is dropped.
    QStringList informed;
    // The network outlives the test and still closes its main window.
    ~QuietPrompts() override { KMainServices::setPrompts(&KAppLinks::windowPrompts()); }
    void raiseWindows() override { }
    bool askLink(const QString &, const QString &) override { return true; }
    void informLink(const QString &, const QString &text) override { informed << text; }
};

// Signing in through the dialog against the real stand-in server on loopback.
class tst_WOpenNetworkServer : public QObject
{
    Q_OBJECT

    ServerLauncher mServer;
    // Counts calls of the quit function that initTestCase installs in place of really quitting, so
    // a test can tell both whether and when the program would have ended.
    int mQuits = 0;
    QuietPrompts mPrompts;
    // Bound to the list inside mPrompts, so it has to be declared after it: members are
    // initialised in declaration order. Clearing it empties the prompts' own list.
    QStringList &mInformed = mPrompts.informed;

    // Needs a KMain instance, which main creates before the test object.
    static KNetwork *network() { return KMain::instance()->network(); }

    // Finds the disconnection window by type among the top-level widgets, as the tests hold no
    // pointer to it from its creation. Gives null when there is none, which some tests check for
    // and cleanup passes to delete.
    static WCloseNetwork *closeDialog()
    {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<WCloseNetwork *>(window))
                return dialog;
        }
        return nullptr;
    }

    // Signs alice in through the dialog and waits for it to go.
    void signIn()
    {
        // A saved sign-in's keychain answer would fill the fields after us.
        QPointer<WOpenNetwork> dialog = WOpenNetwork::showDialog(false, true, nullptr);
        QTRY_VERIFY(!dialog->isLookingUpPassword());
        dialog->userNameField()->lineEdit()->setText(QStringLiteral("alice"));
        dialog->passwordField()->setText(QStringLiteral("alice-pass1"));
        dialog->buttonBox()->button(QDialogButtonBox::Ok)->click();
        // A failing QTRY macro returns from this helper only, not from the test that called it.
        // That is why callers look at QTest::currentTestFailed() before they go on.
        QTRY_COMPARE_WITH_TIMEOUT(network()->state(), int(KNetwork::Opened), 60000);
        // The QPointer turns null once the dialog is destroyed, so this waits for its deletion,
        // not just for it to be hidden.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog, TestWait::ceiling());
    }

    static WOpenNetwork *fill(const QString &name, const QString &password)
    {
        // Leaves the click on Ok to the caller. Unlike signIn it does not wait for a running
        // password lookup; askedForWhileConnectedStays does that itself first, then goes on with
        // its own pointer, relying on showDialog to hand back the dialog already open.
        WOpenNetwork *dialog = WOpenNetwork::showDialog(false, true, nullptr);
        dialog->userNameField()->lineEdit()->setText(name);
        dialog->passwordField()->setText(password);
        return dialog;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(mServer.addUser(QStringLiteral("alice"), QStringLiteral("alice-pass1"),
                                QStringLiteral("alice@example.org")));
        QVERIFY(mServer.addUser(QStringLiteral("bob"), QStringLiteral("bob-pass2"), QStringLiteral("bob@example.org")));
        // Makes bob part of alice's network, which linkWhileSignedOutIsHandledAfterSignIn depends
        // on for its message.
        QVERIFY(mServer.befriend(QStringLiteral("alice"), QStringLiteral("bob")));
        QVERIFY(mServer.start());
        QSettings().setValue(QStringLiteral("Network/CommandServer"), mServer.url());
        // The program's own windows for the program-wide actions and links, but no
        // question box that waits for a click, and no quitting the test.
        KAppLinks::install(KMain::instance());
        KMainServices::setPrompts(&mPrompts);
        KActionList::setQuitFunction([this] { ++mQuits; });
        // No router discovery; the sign-in still waits for the mapper's answer.
        KNetworkUPnP::setEnabledSetting(false);
    }

    void init()
    {
        mQuits = 0;
        mInformed.clear();
        // Runs before each test and each data row, so each gets a newly chosen port. The setting
        // has to be written first because setPort is given what KNetwork::portSetting() returns.
        QSettings().setValue(QStringLiteral("Network/Port"), freeListenPort());
        network()->setPort(KNetwork::portSetting());
    }

    void cleanup()
    {
        // Runs after failed tests too, so either window may be missing; deleting a null pointer
        // does nothing. The wait below keeps the next test from starting on a network still open,
        // which quitWhileSignedOutQuitsAtOnce checks at its start.
        delete closeDialog();
        delete WOpenNetwork::instance();
        if (!network()->isClosed()) {
            network()->close();
            QTRY_VERIFY_WITH_TIMEOUT(network()->isClosed(), 30000);
        }
    }

    void signInAndClose()
    {
        KTestSecretStore store;
        QPointer<WOpenNetwork> dialog = fill(QStringLiteral("alice"), QStringLiteral("alice-pass1"));
        dialog->savePasswordBox()->setChecked(true);
        dialog->buttonBox()->button(QDialogButtonBox::Ok)->click();
        QTRY_COMPARE_WITH_TIMEOUT(network()->state(), int(KNetwork::Opened), 60000);
        // The dialog outlives the Opened state for a short while, and its final text can be read
        // only in that time. The check also guards the dereference that follows.
        QVERIFY(dialog);
        QCOMPARE(dialog->progress()->finishText(), QStringLiteral("Connected"));
        QTRY_VERIFY_WITH_TIMEOUT(!dialog, TestWait::ceiling());
        // With the box ticked, the password itself lands in the secret store under the user name,
        // while the settings entry for that user holds only a marker.
        QCOMPARE(store.secrets.value(QStringLiteral("alice")), QStringLiteral("alice-pass1"));
        QCOMPARE(QSettings().value(QStringLiteral("WOpenNetwork/users/alice")).toString(), QStringLiteral("yes;"));
    }

    // Signed out by the server while the dialog still says "Connected": asked for again,
    // it stays (without a tray its going would end the program) and signs in once more.
    void askedForWhileConnectedStays()
    {
        KTestSecretStore store;
        QPointer<WOpenNetwork> dialog = WOpenNetwork::showDialog(false, true, nullptr);
        QTRY_VERIFY(!dialog->isLookingUpPassword());
        fill(QStringLiteral("alice"), QStringLiteral("alice-pass1"));
        // Its delay stretched: a busy machine's test still finds it saying "Connected".
        dialog->closeTimer()->setInterval(10000);
        dialog->buttonBox()->button(QDialogButtonBox::Ok)->click();
        QTRY_COMPARE_WITH_TIMEOUT(network()->state(), int(KNetwork::Opened), 60000);
        // A running close timer shows that the dialog has reached its connected stage, the moment
        // this test is about.
        QVERIFY(dialog && dialog->closeTimer()->isActive());
        // Asking for the sign-in must return the very same dialog, not a second one, and must also
        // cancel its pending close, as the wait below proves.
        QCOMPARE(KAppLinks::showSignIn(false, true), dialog.data());
        network()->close();
        QTRY_VERIFY_WITH_TIMEOUT(network()->isClosed(), 30000);
        // Past the delay after which it would have closed.
        QTest::qWait(dialog->closeTimer()->interval() + 500);
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(mQuits, 0);
        // Only the password is entered again; the name typed by fill is expected to be still
        // there.
        dialog->passwordField()->setText(QStringLiteral("alice-pass1"));
        dialog->buttonBox()->button(QDialogButtonBox::Ok)->click();
        QTRY_COMPARE_WITH_TIMEOUT(network()->state(), int(KNetwork::Opened), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog, TestWait::ceiling());
    }

    // With nothing to sign out of, the quit function has to run inside trigger() itself, hence a
    // plain compare instead of a waiting one, and no disconnection window may appear.
    void quitWhileSignedOutQuitsAtOnce()
    {
        QVERIFY(network()->isClosed());
        KActionList::aQuit->trigger();
        QCOMPARE(mQuits, 1);
        QVERIFY(!closeDialog());
    }

    // Quit from the sign-in dialog's title bar while signed in (a hidden dialog over an
    // opened network): signs out first, then quits once the disconnection window is gone.
    void quitWhileSignedInSignsOutFirst()
    {
        KTestSecretStore store;
        signIn();
        if (QTest::currentTestFailed())
            return;
        // The log also holds sign-outs from earlier tests, so the count is taken before and
        // compared after: with 3 entries now, exactly 4 are expected later.
        const qsizetype closesBefore = mServer.log().count("cmd_closenetwork.php 200");
        KActionList::aQuit->trigger();
        // The order is checked step by step: trigger() opens the disconnection window but does not
        // quit, the network closes while the count is still 0, the window goes, and only then does
        // the count reach 1. The last check waits, since quitting may follow the window's
        // destruction by a moment.
        QCOMPARE(mQuits, 0);
        QPointer<WCloseNetwork> dialog = closeDialog();
        QVERIFY(dialog);
        QTRY_VERIFY_WITH_TIMEOUT(network()->isClosed(), 30000);
        QCOMPARE(mServer.log().count("cmd_closenetwork.php 200"), closesBefore + 1);
        QCOMPARE(mQuits, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog, TestWait::ceiling());
        QTRY_COMPARE(mQuits, 1);
        // Nothing comes back to sign in again.
        QVERIFY(!WOpenNetwork::instance());
    }

    void disconnectLeadsToTheSignInDialog()
    {
        KTestSecretStore store;
        // The action's enabled state has to follow the network: off before signing in, on while
        // open, off again once closed.
        QVERIFY(!KActionList::aCloseNetwork->isEnabled());
        signIn();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(KActionList::aCloseNetwork->isEnabled());
        // signIn has already waited for its dialog to be destroyed, so an instance found further
        // down is a new one, brought up by the disconnection.
        QVERIFY(!WOpenNetwork::instance());
        KActionList::aCloseNetwork->trigger();
        QPointer<WCloseNetwork> dialog = closeDialog();
        QVERIFY(dialog);
        QTRY_VERIFY_WITH_TIMEOUT(network()->isClosed(), 30000);
        QVERIFY(!KActionList::aCloseNetwork->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!dialog, TestWait::ceiling());
        QTRY_VERIFY(WOpenNetwork::instance() && WOpenNetwork::instance()->isVisible());
        QCOMPARE(mQuits, 0);
        // Open while signed out shows that same dialog, without signing in.
        KActionList::aOpen->trigger();
        QVERIFY(WOpenNetwork::instance()->isVisible());
        QCOMPARE(network()->state(), int(KNetwork::Closed));
    }

    // A link confirmed while signed out opens the sign-in dialog, which signs in with the
    // saved password; the link is handled once the network is open.
    void linkWhileSignedOutIsHandledAfterSignIn()
    {
        KTestSecretStore store;
        // The same two entries that signInAndClose finds after saving a password, plus the default
        // user. They have to be in place before the link opens the dialog, since nothing is typed
        // or clicked here.
        store.secrets.insert(QStringLiteral("alice"), QStringLiteral("alice-pass1"));
        QSettings().setValue(QStringLiteral("WOpenNetwork/defaultUser"), QStringLiteral("alice"));
        QSettings().setValue(QStringLiteral("WOpenNetwork/users/alice"), QStringLiteral("yes;"));
        QVERIFY(!WOpenNetwork::instance());
        // The quiet prompts accept the link without waiting, so the invitation is pending and the
        // dialog exists by the time this call returns; the two checks after it do not wait.
        network()->inviteUserAtConnect(QStringLiteral("tessaloom://bob"));
        QVERIFY(network()->hasPendingInvitation());
        QVERIFY(WOpenNetwork::instance());
        QTRY_COMPARE_WITH_TIMEOUT(network()->state(), int(KNetwork::Opened), 60000);
        // Since alice and bob are already connected, the link ends in a message instead of an
        // invitation. Comparing the whole list, emptied by init, also proves that there was just
        // one message.
        QTRY_COMPARE(mInformed, QStringList{QStringLiteral("bob is already in your network")});
        QVERIFY(!network()->hasPendingInvitation());
    }

    // Column names and types must match the QFETCH lines of the test. The last column tells which
    // field the error should point at: alice exists, so her row blames the password; nobody was
    // never added, so that row blames the name.
    void wrongPasswordPointsAtTheField_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<qint32>("code");
        QTest::addColumn<bool>("atPassword");
        QTest::newRow("wrong password") << "alice"
                                        << "not-hers1" << qint32(EServerCommandError::WRONG_PASSWORD) << true;
        QTest::newRow("unknown user") << "nobody"
                                      << "whatever1" << qint32(EServerCommandError::USER_NOT_FOUND) << false;
    }

    void wrongPasswordPointsAtTheField()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(qint32, code);
        QFETCH(bool, atPassword);
        KTestSecretStore store;
        WOpenNetwork *dialog = fill(name, password);
        dialog->buttonBox()->button(QDialogButtonBox::Ok)->click();
        // A refusal shows up as a WError child of the dialog, so waiting for one is how the test
        // learns that the server has answered.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->findChildren<WError *>().isEmpty(), 60000);
        QCOMPARE(network()->state(), int(KNetwork::Closed));
        WError *error = dialog->findChildren<WError *>().first();
        QCOMPARE(error->code(), code);
        QVERIFY(error->isBalloon());
        // The two fields are of different widget classes; the casts give both branches of the
        // conditional one common pointer type, which QCOMPARE needs.
        QCOMPARE(error->anchor(),
                 atPassword ? static_cast<QWidget *>(dialog->passwordField())
                            : static_cast<QWidget *>(dialog->userNameField()));
        // The dialog must be ready for another attempt after a refusal.
        QVERIFY(!dialog->isInProgress());
    }

    // Refused for an address never validated, the sign-in offers a new one; the server
    // mails there, and once the address is validated the same sign-in goes through.
    void unvalidatedAddressIsChangedThenSignsIn()
    {
        QVERIFY(mServer.addUser(QStringLiteral("nina01"), QStringLiteral("nina-pass1"),
                                QStringLiteral("nina@example.org")));
        // Puts the new account into the refused state through the server's command line; run gives
        // 0 on success.
        QCOMPARE(mServer.run({QStringLiteral("emailvalidated"), QStringLiteral("nina01"), QStringLiteral("no")}), 0);
        KTestSecretStore store;
        WOpenNetwork *dialog = fill(QStringLiteral("nina01"), QStringLiteral("nina-pass1"));
        dialog->buttonBox()->button(QDialogButtonBox::Ok)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->findChildren<WError *>().isEmpty(), 60000);
        QCOMPARE(network()->state(), int(KNetwork::Closed));
        WError *error = dialog->findChildren<WError *>().first();
        QCOMPARE(error->code(), qint32(EServerCommandError::EMAIL_NOT_VALIDATED));
        // This error comes with its own question dialog, and its Yes button leads to the address
        // form.
        QVERIFY(error->dialog());
        QVERIFY2(error->text().contains(QLatin1String("nina@example.org")), qPrintable(error->text()));
        error->dialog()->buttonBox()->button(QDialogButtonBox::Yes)->click();

        // Found as a descendant of the sign-in dialog straight after the click, so the form has to
        // be created within it. Name and address are expected to be filled in already.
        auto *change = dialog->findChild<WChangeValidationEmail *>();
        QVERIFY(change);
        QCOMPARE(change->userName(), QStringLiteral("nina01"));
        QCOMPARE(change->emailField()->text(), QStringLiteral("nina@example.org"));
        // The spaces around both values are deliberate. The request still has to succeed, and the
        // outbox line checked below has a single space between the address and nina01, so the
        // trailing one must have been dropped.
        change->passwordField()->setText(QStringLiteral(" nina-pass1 "));
        change->emailField()->setText(QStringLiteral("nina.new@example.org "));
        change->buttonBox()->button(QDialogButtonBox::Ok)->click();
        // progress() may still be null just after the click, so it is tested before its text is
        // read.
        QTRY_VERIFY_WITH_TIMEOUT(change->progress() && !change->progress()->finishText().isEmpty(), 60000);
        QCOMPARE(change->progress()->finishText(),
                 QStringLiteral("Validation email just sent to you. You should receive it soon."));
        QByteArray outbox;
        QCOMPARE(mServer.run({QStringLiteral("outbox")}, &outbox), 0);
        QVERIFY2(outbox.contains("validation nina.new@example.org nina01: "), outbox.constData());
        QVERIFY(!outbox.contains("nina-pass1"));
        change->buttonBox()->button(QDialogButtonBox::Close)->click();

        // Marks the account as validated directly on the server, in place of following the mail.
        // The sign-in dialog still holds the name and password, so a click on Ok is enough to
        // retry.
        QCOMPARE(mServer.run({QStringLiteral("emailvalidated"), QStringLiteral("nina01"), QStringLiteral("yes")}), 0);
        dialog->buttonBox()->button(QDialogButtonBox::Ok)->click();
        QTRY_COMPARE_WITH_TIMEOUT(network()->state(), int(KNetwork::Opened), 60000);
        QVERIFY(!mServer.log().contains("nina-pass1"));
    }

    // The form's request as the stand-in takes it: the account is made, its name is
    // then taken in any case, and it waits for its address to be validated.
    void newAccountThroughTheForm()
    {
        // Fills both copies of the password and of the address, then submits. The window has no
        // parent, so the caller has to delete it.
        const auto create = [](const QString &name) {
            auto *dialog = new WCreateUser(nullptr);
            dialog->userNameField()->setText(name);
            for (QLineEdit *field : {dialog->passwordField(), dialog->passwordConfirmationField()})
                field->setText(QStringLiteral("new-pass*1"));
            for (QLineEdit *field : {dialog->emailField(), dialog->emailConfirmationField()})
                field->setText(QStringLiteral(" Newbie@Example.org"));
            dialog->show();
            dialog->buttonBox()->button(QDialogButtonBox::Ok)->click();
            return dialog;
        };
        QPointer<WCreateUser> made = create(QStringLiteral("Newbie.7"));
        QTRY_VERIFY_WITH_TIMEOUT(made->progress() && !made->progress()->finishText().isEmpty(), 60000);
        QVERIFY(made->findChildren<WError *>().isEmpty());
        delete made;
        QByteArray outbox;
        QCOMPARE(mServer.run({QStringLiteral("outbox")}, &outbox), 0);
        QVERIFY2(outbox.contains("validation newbie@example.org Newbie.7: "), outbox.constData());

        // Differs from the first name in case only, so it has to be refused as taken, with the
        // error pointing at the name field.
        QPointer<WCreateUser> again = create(QStringLiteral("NEWBIE.7"));
        QTRY_VERIFY_WITH_TIMEOUT(!again->findChildren<WError *>().isEmpty(), 60000);
        WError *error = again->findChildren<WError *>().first();
        QCOMPARE(error->code(), qint32(EServerCommandError::NAME_ALREADY_EXISTS));
        QCOMPARE(error->anchor(), again->userNameField());
        delete again;

        // A third spelling of the name. Getting EMAIL_NOT_VALIDATED instead of USER_NOT_FOUND
        // shows that sign-in ignores case as well, and that the account exists but is waiting for
        // validation.
        WOpenNetwork *dialog = fill(QStringLiteral("newbie.7"), QStringLiteral("new-pass*1"));
        dialog->buttonBox()->button(QDialogButtonBox::Ok)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->findChildren<WError *>().isEmpty(), 60000);
        QCOMPARE(dialog->findChildren<WError *>().first()->code(), qint32(EServerCommandError::EMAIL_NOT_VALIDATED));
        QCOMPARE(network()->lastErrorText(), QStringLiteral("newbie@example.org"));
    }

    // The name typed in the sign-in dialog has to carry over into the retrieval form. That form is
    // a descendant of the dialog, so deleting the dialog in cleanup removes it too.
    void retrievalForAnUnknownName()
    {
        WOpenNetwork *dialog = fill(QStringLiteral("nobody9"), QString());
        dialog->onRetrievePasswordClicked();
        auto *retrieve = dialog->findChild<WRetrievePassword *>();
        QVERIFY(retrieve);
        QCOMPARE(retrieve->userNameField()->text(), QStringLiteral("nobody9"));
        retrieve->buttonBox()->button(QDialogButtonBox::Ok)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!retrieve->findChildren<WError *>().isEmpty(), 60000);
        WError *error = retrieve->findChildren<WError *>().first();
        QCOMPARE(error->code(), qint32(EServerCommandError::USER_NOT_FOUND));
        QVERIFY(error->isBalloon());
        QCOMPARE(error->anchor(), retrieve->userNameField());
        QVERIFY(!retrieve->isInProgress());
    }
};

int main(int argc, char **argv)
{
    // Created before the test object, which uses KMain::instance(), and destroyed after it, so the
    // prompts are put back while the application still exists.
    KMain app(argc, argv);
    tst_WOpenNetworkServer test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_wopennetworkserver.moc"
