/*
 * Checks what the profile page shows for each kind of user, with a launched server giving the
 * answers. initTestCase seeds the store, starts the server and signs alice in; the tests then find
 * users in the one shared network object and open pages through showLoaded. They share that server
 * and session, so their order counts: kinds needs the relations as seeded, invitingAtTheLimit then
 * marks carol as full, and shownUserNotFound, which cuts dave off from alice, comes last. main
 * runs them under the application object that the widgets need.
 */
#include "appnetwork.h"
#include "core/kactionid.h"
#include "core/kclock.h"
#include "core/ktranslator.h"
#include "core/ui/kmain.h"
#include "network/knetwork.h"
#include "network/knetworkupdate.h"
#include "profiles/ui/wprofile.h"
#include "profiles/ui/wuserprofile.h"
#include "serverlauncher.h"
#include "signedinhere.h"
#include "spin.h"
#include "users/kuserinviteme.h"
#include "users/kuserlist.h"
#include "users/ui/wanswerinvitations.h"
#include "widgets/wgroupbox.h"
#include "widgets/wprogress.h"
#include "widgets/wtoolbar.h"

#include <QAction>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QtTest>

namespace {

using AppNetwork::network;

// Searches the users known to the signed-in session, not the server's store; a null result means
// the name is not among them, and showLoaded tests for it.
KUser *userNamed(const QString &name)
{
    return network()->users()->userByName(name);
}

// Keeps the order of the bar, so comparing the result checks the order of the buttons too. An
// action without data would count as 0.
QList<int> toolBarIds(const WObjectProfile &profile)
{
    QList<int> ids;
    for (QAction *action : profile.toolBar()->actions())
        ids << action->data().toInt();
    return ids;
}

} // namespace

// The user profile of each kind of user, loaded from the stand-in server's own answers:
// alice signed in here, her contact, the users she invited, the one who invites her, the
// one she blocked, and a user the server stops telling her about while he is shown.
class tst_WUserProfileServer : public QObject
{
    Q_OBJECT

    ServerLauncher mServer;

    // A profile page on the user named, once its load has ended.
    static bool showLoaded(WProfile &page, const QString &name)
    {
        KUser *user = userNamed(name);
        if (!user)
            return false;
        page.setPath(QStringLiteral("profile://?/?/%1:%2").arg(user->id()).arg(name));
        WUserProfile *profile = page.userProfile();
        // The user is compared first, so a page that took another user fails at once instead of
        // waiting. Leaving RUNNING in whatever way ends the wait; the caller checks which state
        // followed.
        return profile->user() == user
            && TestWait::spin([profile] { return profile->progress()->state() != WProgress::RUNNING; },
                              TestWait::ceiling());
    }

private slots:
    void initTestCase()
    {
        // The first text comes back as carol's message in kinds, tags included, so both places
        // must change together.
        QVERIFY(mServer.seedNeighbourhood(QStringLiteral("Join my <b>weavers</b>"), QStringLiteral("Friends")));
        // Alice invites gina with a message, blocks frank; carol has no room for a contact.
        QCOMPARE(mServer.run({QStringLiteral("invite"), QStringLiteral("alice"), QStringLiteral("gina"),
                              QStringLiteral("Hello Gina, it's Alice")}),
                 0);
        QCOMPARE(mServer.run({QStringLiteral("ban"), QStringLiteral("alice"), QStringLiteral("frank")}), 0);
        QVERIFY(mServer.befriend(QStringLiteral("carol"), QStringLiteral("bob")));
        // Bob is already carol's contact, so a limit of 1 leaves no place for alice.
        QCOMPARE(mServer.run({QStringLiteral("contactslimit"), QStringLiteral("carol"), QStringLiteral("1")}), 0);
        QVERIFY(mServer.start());
        SignedInHere::useServer(mServer, false);
        QVERIFY(SignedInHere::open(QStringLiteral("alice"), QStringLiteral("secret1")));
        for (const char *name : {"alice", "bob", "carol", "dave", "gina", "frank"})
            QVERIFY2(userNamed(QString::fromLatin1(name)), name);
    }

    void cleanupTestCase() { SignedInHere::close(); }

    // Sections are given by their index in the profile, and buttons in toolbar order. An empty
    // notice also means that the notice's box is hidden.
    void kinds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QList<bool>>("sections");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QList<int>>("buttons");

        // The first two sections are hidden for these four users, whereas alice lacks only the
        // first and bob only the second.
        const QList<bool> others{false, false, true, true, true, true};
        QTest::newRow("me") << "alice" << QList<bool>{false, true, true, true, true, true} << QString()
                            << QList<int>{ActionEditMyProfile, ActionEditMyMessage};
        QTest::newRow("contact") << "bob" << QList<bool>{true, false, true, true, true, true} << QString()
                                 << QList<int>{ActionRenameUser, ActionEditNote, ActionShareOnFacebook,
                                               ActionDeleteUser};
        QTest::newRow("invited") << "dave" << others
                                 << "This is the profile of an invited user, therefore the displayed information "
                                    "may not be complete"
                                 << QList<int>{ActionModifyInvitation, ActionRemoveInvitation};
        // Gina differs from dave only by the message sent with her invitation: sections and
        // buttons stay the same, the notice changes.
        QTest::newRow("invited with a message")
            << "gina" << others
            << "This is the profile of an invited user to whom you sent this message: \"Hello Gina, it's "
               "Alice\""
            << QList<int>{ActionModifyInvitation, ActionRemoveInvitation};
        QTest::newRow("inviting with a message")
            << "carol" << others
            << "This is the profile of a user who invites you with this message: \"Join my "
               "<b>weavers</b>\""
            << QList<int>{ActionAcceptInvitation, ActionRefuseInvitation};
        QTest::newRow("banned") << "frank" << others
                                << "This is the profile of a banned user, therefore the displayed information may "
                                   "not be complete"
                                << QList<int>{ActionCancelBanishment};
    }

    void kinds()
    {
        QFETCH(QString, name);
        QFETCH(QList<bool>, sections);
        QFETCH(QString, notice);
        QFETCH(QList<int>, buttons);

        WProfile page;
        page.resize(560, 720);
        page.show();
        QVERIFY(showLoaded(page, name));
        WUserProfile *profile = page.userProfile();
        // showLoaded accepts whatever state follows RUNNING; here the load must have ended in
        // FADING_OUT.
        QCOMPARE(profile->progress()->state(), int(WProgress::FADING_OUT));
        QCOMPARE(profile->value(QStringLiteral("User name:"))->text(), name);
        // isVisibleTo tells whether a section would show if the profile did, so the state of the
        // windows around it does not matter.
        for (int i = 0; i < sections.size(); ++i)
            QCOMPARE(profile->section(i)->isVisibleTo(profile), sections.at(i));
        QCOMPARE(profile->kindNotice()->text(), notice);
        QCOMPARE(profile->kindNotice()->parentWidget()->isVisibleTo(profile), !notice.isEmpty());
        // This holds for carol too, although she is full on the server: alice's side learns it
        // only from a refused acceptance, which must therefore not run before this test.
        QVERIFY(!profile->limitNotice()->parentWidget()->isVisibleTo(profile));
        QCOMPARE(toolBarIds(*profile), buttons);
        // Only alice has signed in: the server keeps the day, today; the others have none.
        const QString lastConnection = profile->value(QStringLiteral("Last connection:"))->text();
        if (name == QLatin1String("alice")) {
            QCOMPARE(lastConnection,
                     KTranslator::dateText(KClock::today()) + QStringLiteral(" (")
                         + KTranslator::relativeDayText(KClock::today()) + QStringLiteral(")"));
            QCOMPARE(profile->value(QStringLiteral("Email:"))->text(), QStringLiteral("alice@example.org"));
        } else {
            QCOMPARE(lastConnection, QString());
            QCOMPARE(profile->value(QStringLiteral("Email:"))->text(), QString());
        }
        if (name == QLatin1String("bob"))
            QVERIFY(
                profile->value(QStringLiteral("Status:"))->text().startsWith(QStringLiteral("Accepted in my network")));
    }

    // Carol has no room for another contact: once accepting her was refused for it, her
    // profile says so.
    void invitingAtTheLimit()
    {
        // The cast gives null unless carol is still held as someone inviting alice, so an earlier
        // test must not settle her invitation.
        auto *carol = qobject_cast<KUserInviteMe *>(userNamed(QStringLiteral("carol")));
        QVERIFY(carol);
        // Unset before the attempt, so the flag checked below can only come from the server's
        // refusal.
        QVERIFY(!carol->isLimitReached());
        QPointer<WAnswerInvitations> answer =
            WAnswerInvitations::acceptUsers(QList<KUserInviteMe *>{carol}, nullptr, nullptr);
        QVERIFY(answer);
        answer->sendAnswer();
        // The QPointer is tested first because it turns null if the dialog is deleted; the wait
        // then runs to its ceiling and fails.
        QVERIFY(TestWait::spin([&] { return answer && !answer->pendingCommand(); }, TestWait::ceiling()));
        QVERIFY(carol->isLimitReached());
        delete answer.data();

        WProfile page;
        QVERIFY(showLoaded(page, QStringLiteral("carol")));
        WUserProfile *profile = page.userProfile();
        QVERIFY(profile->limitNotice()->parentWidget()->isVisibleTo(profile));
        QCOMPARE(profile->limitNotice()->text(), QStringLiteral("This user has reached his contacts limits"));
        // Both notices show together: the refusal leaves carol an inviting user.
        QVERIFY(profile->kindNotice()->parentWidget()->isVisibleTo(profile));
    }

    // Dave blocks alice while she looks at his profile: the server no longer knows him to
    // her, and the page shows nobody and offers nothing.
    void shownUserNotFound()
    {
        WProfile page;
        QVERIFY(showLoaded(page, QStringLiteral("dave")));
        WUserProfile *profile = page.userProfile();
        // Without buttons at the start, the empty bar checked below would prove nothing.
        QVERIFY(!toolBarIds(*profile).isEmpty());
        // The id is kept as a number because the user object is expected to leave the list.
        const qint32 id = userNamed(QStringLiteral("dave"))->id();
        QCOMPARE(mServer.run({QStringLiteral("ban"), QStringLiteral("dave"), QStringLiteral("alice")}), 0);
        // The ban was made on the server alone; queueing dave for an update makes the client ask
        // about him again.
        network()->updater()->addObjectToUpdate(KObject::USER, id);
        QVERIFY(TestWait::spin([&] { return !profile->user(); }, TestWait::ceiling()));
        QVERIFY(!network()->users()->userById(id));
        QVERIFY(toolBarIds(*profile).isEmpty());
        QCOMPARE(profile->value(QStringLiteral("Status:"))->text(), QString());
        QVERIFY(!profile->kindNotice()->parentWidget()->isVisibleTo(profile));
        // The page still answers the next path.
        QVERIFY(showLoaded(page, QStringLiteral("bob")));
        QCOMPARE(profile->value(QStringLiteral("User name:"))->text(), QStringLiteral("bob"));
    }
};

int main(int argc, char **argv)
{
    // Built before the test object and destroyed after it, so the application exists for the whole
    // life of the test.
    KMain app(argc, argv);
    tst_WUserProfileServer test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_wuserprofileserver.moc"
