/*
 * Calls the contact commands in a signed-in session and waits until the local user list shows the
 * result or another client has logged it. initTestCase prepares the accounts, invitations and
 * group, starts Bob's client and sets the callbacks in mPrompts, which stand in for the user's
 * answers. Text edits leave their OK callback in mValidated for a test to call, while invitations
 * open real dialogs that openAnswer finds among the windows. The tests share one session and run
 * in the order written, so Bob is renamed and given notes before he is blocked.
 */
#include "network/commands/kcmdchangestatustext.h"
#include "network/commands/kcmddeleteobjects.h"
#include "network/commands/kcmdrenameobject.h"
#include "network/commands/kcommandprompts.h"
#include "network/knetwork.h"
#include "platform/keychain/ksecretstorekeychain.h"
#include "appnetwork.h"
#include "clientlauncher.h"
#include "core/ui/kmain.h"
#include "serverlauncher.h"
#include "signedinhere.h"
#include "spin.h"
#include "testkeychain.h"
#include "testprompts.h"
#include "core/kactionid.h"
#include "users/kgroup.h"
#include "users/kgrouplist.h"
#include "users/kuser.h"
#include "users/kuserlist.h"
#include "users/ui/wanswerinvitations.h"
#include "users/ui/wgroupcombobox.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QPointer>
#include <QProcess>
#include <QtTest>

// Alice signed in in this process against the stand-in server, Bob a whole client as a
// process: what Alice does to Bob comes back from the server, and Bob's client hears of
// it through its admin channel. Dave (a process too) and Erin invite Alice, who accepts
// Dave into a group of hers and refuses Erin with a block.
class tst_TessaLoomContacts : public QObject
{
    Q_OBJECT

    using Client = ClientProcess;

    // Declared before mClients, which is built on it and is therefore destroyed first.
    ServerLauncher mServer;
    ClientLauncher mClients{mServer};
    // Set by initTestCase from mClients, whose killAll() ends the process.
    Client *mBob = nullptr;
    // How the questions and dialogs of the commands are answered here.
    bool mBan = false;
    // The OK callback of the latest text edit; calling it with a text acts as the user confirming
    // that text.
    std::function<void(const QString &)> mValidated;
    // The object commands' questions answered here; invitations go to their dialogs.
    TestPrompts mPrompts;

    static KNetwork *network() { return AppNetwork::network(); }

    QByteArray logs() { return mClients.logs(); }

    // Looked up afresh on each call, so no test holds a pointer to Bob across a change of the user
    // list.
    KUser *bob() const { return network()->users()->userById(int(mServer.idOf(QStringLiteral("bob")))); }

private slots:
    void initTestCase()
    {
        QVERIFY2(ClientLauncher::keyringMissing().isEmpty(), qPrintable(ClientLauncher::keyringMissing()));
        QVERIFY(mServer.addUserId(QStringLiteral("alice"), QStringLiteral("alice-pass1")) > 0);
        QVERIFY(mServer.addUserId(QStringLiteral("bob"), QStringLiteral("bob-pass2")) > 0);
        QVERIFY(mServer.befriend(QStringLiteral("alice"), QStringLiteral("bob")));
        QVERIFY(mServer.addUserId(QStringLiteral("dave"), QStringLiteral("dave-pass4")) > 0);
        QVERIFY(mServer.addUserId(QStringLiteral("erin"), QStringLiteral("erin-pass5")) > 0);
        // The invitations are stored before anyone signs in, so they are already waiting when
        // Alice's session opens. run() gives 0 on success.
        for (const char *inviter : {"dave", "erin"})
            QCOMPARE(mServer.run({QStringLiteral("invite"), QLatin1String(inviter), QStringLiteral("alice"),
                                  QStringLiteral("let us share")}),
                     0);
        QCOMPARE(mServer.run({QStringLiteral("addgroup"), QStringLiteral("alice"), QStringLiteral("Friends")}), 0);
        QVERIFY(mServer.start());
        QString why;
        mBob = mClients.startRemembered(QStringLiteral("bob"), QStringLiteral("bob-pass2"), &why);
        QVERIFY2(mBob, qPrintable(why));

        // mBan is read when the question is asked, not now, so a test can set it just before it
        // deletes.
        mPrompts.onConfirmDelete = [this](const TDeleteQuestion &, QWidget *) { return TDeleteAnswer{true, mBan}; };
        // No dialog is shown: the OK callback is kept for the test and the cancel callback is
        // dropped.
        mPrompts.onEditText = [this](const TTextEdit &, QWidget *, QObject *, std::function<void(const QString &)> ok,
                                     std::function<void()>) { mValidated = std::move(ok); };
        mPrompts.onAcceptInvitations = [](const QList<KUser *> &users, KGroup *group, QWidget *parent) {
            WAnswerInvitations::acceptUsers(users, group, parent);
        };
        mPrompts.onRefuseInvitations = [](const QList<KUser *> &users, QWidget *parent) {
            WAnswerInvitations::refuseUsers(users, parent);
        };

        // The server has to be chosen before open() signs Alice in.
        SignedInHere::useServer(mServer);

        // Bob's client is online before Alice signs in, so it can hear of whatever the tests do.
        QVERIFY2(mBob->waitSignedIn() == "OK", logs().constData());
        QVERIFY2(SignedInHere::open(QStringLiteral("alice"), QStringLiteral("alice-pass1")), logs().constData());
        // Proves once that Bob is in the list; the rename and notes tests then use him without a
        // null check.
        QVERIFY(bob());
    }

    void cleanupTestCase()
    {
        // Alice's session is closed first, while the other clients are still running.
        QVERIFY(SignedInHere::close());
        mClients.killAll();
    }

    void renamedContactShowsTheNewTitle()
    {
        QCOMPARE(bob()->title(), QStringLiteral("Bob"));
        KCmdRenameObject::editSurname(bob(), nullptr);
        // Checked without waiting, so the command must have asked for the text before it returned.
        QVERIFY(mValidated);
        mValidated(QStringLiteral("Bobby"));
        QTRY_COMPARE_WITH_TIMEOUT(bob()->title(), QStringLiteral("Bobby"), TestWait::ceiling());
        // An empty surname gives the name back.
        KCmdRenameObject::rename(bob(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(bob()->title(), QStringLiteral("Bob"), TestWait::ceiling());
        QVERIFY(!bob()->isBusy());
    }

    void notesComeBackAsComments()
    {
        // Clears the callback left by the rename test, which would otherwise satisfy the check
        // below.
        mValidated = nullptr;
        KCmdChangeStatusText::editComments(bob(), nullptr);
        QVERIFY(mValidated);
        // The spaces at both ends are there to show that the text comes back trimmed.
        mValidated(QStringLiteral("  owes me a beer "));
        QTRY_COMPARE_WITH_TIMEOUT(bob()->comments(), QStringLiteral("owes me a beer"), TestWait::ceiling());
        // The contact may stay busy a little longer than the new text takes to show, so this is
        // waited for too.
        QTRY_VERIFY_WITH_TIMEOUT(!bob()->isBusy(), TestWait::ceiling());
    }

    void deletionWithBanBlocksAndTheOtherClientDropsMe()
    {
        // With id 7 for Alice this is "user 7 not found".
        const QByteArray dropped = "user " + QByteArray::number(mServer.idOf(QStringLiteral("alice"))) + " not found";
        // The line must not be in the log yet, or the wait at the end could succeed on an old one.
        QVERIFY2(!mBob->readLog().contains(dropped), logs().constData());
        mBan = true;
        QVERIFY(KCmdDeleteObjects::confirmAndDelete(bob(), nullptr, false));
        // Bob may be missing from the list for a moment, hence the null check; in the end he must
        // be there as blocked, not gone.
        QTRY_VERIFY_WITH_TIMEOUT(bob() && bob()->isBanned(), TestWait::ceiling());
        QVERIFY(!bob()->isBusy());
        QVERIFY2(mBob->waitForLog(dropped), logs().constData());
    }

    // Dave's client learns through its admin channel that Alice accepted, and the two
    // connect.
    void acceptedInviterConnects()
    {
        QString why;
        Client *dave = mClients.startRemembered(QStringLiteral("dave"), QStringLiteral("dave-pass4"), &why);
        QVERIFY2(dave, qPrintable(why));
        QVERIFY2(dave->waitSignedIn() == "OK", logs().constData());
        const int daveId = int(mServer.idOf(QStringLiteral("dave")));
        KUser *inviting = network()->users()->userById(daveId);
        QVERIFY(inviting && inviting->isInviteMe());
        KGroup *friends = network()->groups()->groupByName(QStringLiteral("Friends"));
        QVERIFY(friends);

        // The action is expected to return false here; its effect is the dialog that is looked for
        // next.
        QVERIFY(!inviting->execAction(ActionAcceptInvitation, nullptr));
        QPointer<WAnswerInvitations> dialog = openAnswer();
        QVERIFY(dialog);
        WGroupComboBox *box = dialog->groupBox();
        QVERIFY(box->isEnabled());
        // findData turns the group's id into its row in the box, so the choice does not depend on
        // the order of the groups.
        box->setCurrentIndex(box->findData(friends->id()));
        dialog->messageEdit()->setText(QStringLiteral("welcome"));
        dialog->buttonBox()->button(QDialogButtonBox::Ok)->click();
        // The contact is checked below without waiting, so the dialog must not go away before the
        // user list has changed.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog, TestWait::ceiling());

        // Fetched again instead of reusing the earlier pointer, which may not outlive the change
        // from inviter to contact.
        KUser *contact = network()->users()->userById(daveId);
        QVERIFY(contact && contact->isAccepted());
        QVERIFY(contact->groups().contains(friends));
        const QByteArray daveSeesAlice =
            "contact " + QByteArray::number(mServer.idOf(QStringLiteral("alice"))) + " Connected";
        QVERIFY2(dave->waitForLog(daveSeesAlice), logs().constData());
    }

    void refusedInviterIsBlocked()
    {
        const int erinId = int(mServer.idOf(QStringLiteral("erin")));
        KUser *inviting = network()->users()->userById(erinId);
        QVERIFY(inviting && inviting->isInviteMe());
        QVERIFY(!inviting->execAction(ActionRefuseInvitation, nullptr));
        QPointer<WAnswerInvitations> dialog = openAnswer();
        QVERIFY(dialog);
        // Accepting and refusing use the same dialog class, and the command name tells which of
        // the two was opened.
        QCOMPARE(dialog->command(), QStringLiteral("RefuseUsers"));
        // The block is what makes the inviter stay in the list as banned, which the end of the
        // test relies on.
        dialog->blockBox()->setChecked(true);
        dialog->buttonBox()->button(QDialogButtonBox::Ok)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog, TestWait::ceiling());
        KUser *blocked = network()->users()->userById(erinId);
        QVERIFY(blocked && blocked->isBanned());
        QVERIFY(!blocked->isBusy());
    }

private:
    static WAnswerInvitations *openAnswer()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            // Only a visible dialog counts, so one that is hidden but not yet deleted is passed
            // over.
            if (auto *dialog = qobject_cast<WAnswerInvitations *>(widget); dialog && dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }
};

// KMain must exist before any widget is made, and it outlives the test object because it is
// declared first.
int main(int argc, char **argv)
{
    KMain app(argc, argv);
    tst_TessaLoomContacts test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tessaloomcontacts.moc"
