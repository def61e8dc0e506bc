#include "appnetwork.h"
#include "chat/kchatmessage.h"
#include "chat/kuserchat.h"
#include "clientlauncher.h"
#include "core/ui/kmain.h"
#include "mainwindow/ui/wnetworkwindow.h"
#include "mainwindow/ui/wobjectpage.h"
#include "mainwindow/ui/wpagetitle.h"
#include "network/knetwork.h"
#include "serverlauncher.h"
#include "signedinhere.h"
#include "spin.h"
#include "users/kgroup.h"
#include "users/kgrouplist.h"
#include "users/kuser.h"
#include "users/kuseraccepted.h"
#include "users/kuserinviteme.h"
#include "users/kuserlist.h"
#include "users/ui/wanswerinvitations.h"
#include "users/ui/winviteuser.h"
#include "users/ui/winviteuserusers.h"
#include "widgets/wprogress.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTreeWidget>
#include <QtTest>

// Bob's category Friends has the invitation pass "welcome". Alice, signed in in this
// process, finds Bob by name in the invitation wizard and invites him with a message that
// holds the pass: the stand-in makes them contacts at once, Bob's client hears of it
// through its admin channel and connects to Alice. Carol invites Alice, who accepts from
// Carol's page; Dave asks to join Alice's community "Readers", and Alice accepts him.
// Alice invites Erin, who answers from elsewhere.
class tst_TessaLoomInvitations : public QObject
{
    Q_OBJECT

    ServerLauncher mServer;
    ClientLauncher mClients{mServer};
    ClientProcess *mBob = nullptr;
    ClientProcess *mCarol = nullptr;
    qint64 mReaders = 0;

    static KNetwork *network() { return AppNetwork::network(); }
    QByteArray logs() { return mClients.logs(); }

    // The ids of Bob's groups that hold Alice, read from the stand-in's store.
    QList<qint64> bobsGroupsWithAlice()
    {
        QList<qint64> groups;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
            db.setDatabaseName(QDir(mServer.dataDir()).filePath(QStringLiteral("tessaloom-server.sqlite")));
            if (db.open()) {
                QSqlQuery query(db);
                query.prepare(QStringLiteral("SELECT g.id FROM groups g JOIN group_members m ON m.grp = g.id"
                                             " WHERE g.owner = ? AND m.user = ?"));
                query.addBindValue(mServer.idOf(QStringLiteral("bob")));
                query.addBindValue(mServer.idOf(QStringLiteral("alice")));
                if (query.exec()) {
                    while (query.next())
                        groups << query.value(0).toLongLong();
                }
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("peek"));
        return groups;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(ClientLauncher::keyringMissing().isEmpty(), qPrintable(ClientLauncher::keyringMissing()));
        QVERIFY(mServer.addUserId(QStringLiteral("alice"), QStringLiteral("alice-pass1")) > 0);
        QVERIFY(mServer.addUserId(QStringLiteral("bob"), QStringLiteral("bob-pass2")) > 0);
        QVERIFY(mServer.addUserId(QStringLiteral("carol"), QStringLiteral("carol-pass3")) > 0);
        QVERIFY(mServer.addUserId(QStringLiteral("dave"), QStringLiteral("dave-pass4")) > 0);
        QVERIFY(mServer.addUserId(QStringLiteral("erin"), QStringLiteral("erin-pass5")) > 0);
        QCOMPARE(mServer.run({QStringLiteral("invite"), QStringLiteral("alice"), QStringLiteral("erin"),
                              QStringLiteral("Hello Erin")}),
                 0);
        QCOMPARE(mServer.run({QStringLiteral("invite"), QStringLiteral("carol"), QStringLiteral("alice"),
                              QStringLiteral("Hello Alice")}),
                 0);
        QByteArray made;
        QCOMPARE(mServer.run({QStringLiteral("addquorl"), QStringLiteral("alice"), QStringLiteral("Readers")}, &made),
                 0);
        mReaders = made.trimmed().split(' ').last().toLongLong();
        QVERIFY(mReaders > 0);
        QCOMPARE(mServer.run({QStringLiteral("addgroup"), QStringLiteral("bob"), QStringLiteral("Friends")}), 0);
        QCOMPARE(mServer.run({QStringLiteral("grouppass"), QStringLiteral("bob"), QStringLiteral("Friends"),
                              QStringLiteral("welcome")}),
                 0);
        QVERIFY(mServer.start());
        QString why;
        mBob = mClients.startRemembered(QStringLiteral("bob"), QStringLiteral("bob-pass2"), &why);
        QVERIFY2(mBob, qPrintable(why));
        SignedInHere::useServer(mServer);
        QVERIFY2(mBob->waitSignedIn() == "OK", logs().constData());
        mCarol = mClients.startRemembered(QStringLiteral("carol"), QStringLiteral("carol-pass3"), &why);
        QVERIFY2(mCarol, qPrintable(why));
        QVERIFY2(mCarol->waitSignedIn() == "OK", logs().constData());
        QVERIFY2(SignedInHere::open(QStringLiteral("alice"), QStringLiteral("alice-pass1")), logs().constData());
    }

    void cleanupTestCase()
    {
        QVERIFY(SignedInHere::close());
        mClients.killAll();
    }

    void invitedByNameWithThePass()
    {
        const int bobId = int(mServer.idOf(QStringLiteral("bob")));
        QVERIFY(!network()->users()->userById(bobId));

        // Opened on a name, the wizard searches by itself and lists Bob.
        QPointer<WInviteUser> wizard = WInviteUser::inviteUserByName(QStringLiteral("bob"), QString(), nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(wizard->currentId(), int(WInviteUser::PageUsers), TestWait::ceiling());
        auto *users = qobject_cast<WInviteUserUsers *>(wizard->currentPage());
        QCOMPARE(users->list()->topLevelItemCount(), 1);
        QCOMPARE(users->list()->topLevelItem(0)->text(0), QStringLiteral("Bob"));
        // The one user found comes ticked.
        QCOMPARE(users->list()->topLevelItem(0)->checkState(0), Qt::Checked);
        users->messageEdit()->setText(QStringLiteral("Hi Bob, welcome aboard!"));
        auto *invite = static_cast<QPushButton *>(wizard->button(QWizard::FinishButton));
        QVERIFY(invite->isEnabled());
        invite->click();

        QTRY_COMPARE_WITH_TIMEOUT(invite->text(), QStringLiteral("Close"), TestWait::ceiling());
        QCOMPARE(wizard->pageProgress()->finishText(), QStringLiteral("Bob has accepted your invitation."));
        KUser *bob = network()->users()->userById(bobId);
        QVERIFY(bob && bob->isAccepted());
        invite->click();
        QTRY_VERIFY_WITH_TIMEOUT(!wizard, TestWait::ceiling());

        // In Bob's Friends on the server, and Bob's client connects to Alice.
        QCOMPARE(bobsGroupsWithAlice().size(), 1);
        const QByteArray bobSeesAlice =
            "contact " + QByteArray::number(mServer.idOf(QStringLiteral("alice"))) + " Connected";
        QVERIFY2(mBob->waitForLog(bobSeesAlice), logs().constData());
    }

    // Accepted from Carol's page, the invitation gives way to Carol the contact on the same
    // page. Both clients dial each other as they hear that they are contacts; one call
    // holds: neither side drops it in the seconds after (the lost call was redialled about
    // 10 s later).
    void acceptingAnInvitationShowsTheContact()
    {
        const int carolId = int(mServer.idOf(QStringLiteral("carol")));
        KUser *inviting = network()->users()->userById(carolId);
        QVERIFY(inviting && inviting->isInviteMe());
        // The window the network shows once signed in, made here when none was.
        std::unique_ptr<WNetworkWindow> own;
        WNetworkWindow *window = network()->mainWindow();
        if (!window) {
            own = std::make_unique<WNetworkWindow>(network(), nullptr);
            window = own.get();
        }
        window->cdPath(KNetwork::userPath(QStringLiteral("profile"), inviting, network()->rootObject(-4)));
        WObjectPage *page = window->objectPage();
        QCOMPARE(page->object(), inviting);

        // Every state Carol the contact goes through, from her making, while this test runs.
        QStringList states;
        int drops = 0;
        QObject watching;
        connect(network()->users(), &KUserList::userAdded, &watching,
                [&states, &drops, &watching, carolId](KUser *user) {
                    auto *contact = qobject_cast<KUserAccepted *>(user);
                    if (!contact || contact->id() != carolId)
                        return;
                    connect(contact, &KUserAccepted::stateChanged, &watching, [&states, contact](qint32) {
                        states << QString::number(contact->state()) + u'/' + QString::number(contact->closeReason());
                    });
                    connect(contact, &KUserAccepted::disconnected, &watching, [&drops] { ++drops; });
                });
        QPointer<WAnswerInvitations> dialog =
            WAnswerInvitations::acceptUsers(QList<KUser *>{inviting}, nullptr, window);
        dialog->buttonBox()->button(QDialogButtonBox::Ok)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog, TestWait::ceiling());

        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<KUserAccepted *>(page->object()), TestWait::ceiling());
        auto *carol = qobject_cast<KUserAccepted *>(page->object());
        QCOMPARE(carol->id(), carolId);
        QCOMPARE(page->titleBox()->title(), QStringLiteral("Carol"));
        QVERIFY2(page->path().startsWith(QStringLiteral("profile://")), qPrintable(states.join(u' ')));

        // Connected on both sides, then no drop for longer than the lost call took to come back.
        QTRY_VERIFY2_WITH_TIMEOUT(carol->isConnected(), qPrintable(states.join(u' ')), TestWait::ceiling());
        const QByteArray aliceId = QByteArray::number(mServer.idOf(QStringLiteral("alice")));
        const QByteArray carolSeesAlice = "contact " + aliceId + " Connected";
        QVERIFY2(mCarol->waitForLog(carolSeesAlice), logs().constData());
        TestWait::spin([] { return false; }, 20000);
        QVERIFY2(carol->isConnected() && drops == 0, qPrintable(states.join(u' ')));
        const QByteArray carolLog = mCarol->readLog();
        const QByteArray carolDrops = "contact " + aliceId + " Unconnected (reason 1)";
        QVERIFY2(carolLog.count(carolSeesAlice) == 1 && !carolLog.contains(carolDrops), carolLog.constData());
    }

    // Erin accepts Alice's invitation from elsewhere with a message: Alice's client, told
    // by the server, has Erin as a contact and the answer in Erin's chat.
    void inviterHearsTheAnswer()
    {
        const int erinId = int(mServer.idOf(QStringLiteral("erin")));
        KUser *invited = network()->users()->userById(erinId);
        QVERIFY(invited && invited->isInvited());
        const QDomDocument signedIn = mServer.signInByHand(QStringLiteral("erin"), QStringLiteral("erin-pass5"), 0);
        const QByteArray sid = signedIn.documentElement().firstChildElement(QStringLiteral("sid")).text().toLatin1();
        QVERIFY(!sid.isEmpty());
        const QByteArray aliceId = QByteArray::number(mServer.idOf(QStringLiteral("alice")));
        const QByteArray answered = RawHttp::exchange(mServer.port(),
                                                      RawHttp::post("acceptusers",
                                                                    "message=Glad+you+asked%2Fsee+you&group=0&banish=NO"
                                                                    "&types%5B0%5D=USER&ids%5B0%5D="
                                                                        + aliceId + "&sid=" + sid));
        QVERIFY2(answered.contains("<status>OK</status>"), answered.constData());

        QTRY_VERIFY_WITH_TIMEOUT(network()->users()->userById(erinId)
                                     && network()->users()->userById(erinId)->isAccepted(),
                                 TestWait::ceiling());
        auto *erin = static_cast<KUserAccepted *>(network()->users()->userById(erinId));
        QTRY_VERIFY_WITH_TIMEOUT(erin->chat()->hasUnreadMessages(), TestWait::ceiling());
        const QList<KChatMessage *> messages = erin->chat()->lastMessages();
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first()->infoText(), QStringLiteral("The invitation you made has been accepted : "));
        QVERIFY2(messages.first()->html().contains(QStringLiteral("Glad you asked/see you")),
                 qPrintable(messages.first()->html()));
        qDeleteAll(messages);
    }

    // Dave asks to join Readers while Alice is signed in: her client hears of it and shows
    // Dave among the community's users, with his message; accepting makes him a member on
    // both sides.
    void joinRequestReachesTheLeader()
    {
        const int daveId = int(mServer.idOf(QStringLiteral("dave")));
        KGroup *readers = network()->groups()->groupById(int(mReaders));
        QVERIFY(readers);
        QVERIFY(!network()->users()->userById(daveId));
        const QDomDocument signedIn = mServer.signInByHand(QStringLiteral("dave"), QStringLiteral("dave-pass4"), 0);
        const QByteArray sid = signedIn.documentElement().firstChildElement(QStringLiteral("sid")).text().toLatin1();
        QVERIFY(!sid.isEmpty());
        const QByteArray asked = RawHttp::exchange(
            mServer.port(),
            RawHttp::post("invitequorl", "id=" + QByteArray::number(mReaders) + "&message=Let+me+in&sid=" + sid));
        QVERIFY2(asked.contains("<status>OK</status>"), asked.constData());

        QTRY_VERIFY_WITH_TIMEOUT(network()->users()->userById(daveId), TestWait::ceiling());
        KUser *asking = network()->users()->userById(daveId);
        QVERIFY(asking->isInviteMe());
        QCOMPARE(static_cast<KUserInviteMe *>(asking)->message(), QStringLiteral("Let me in"));
        QVERIFY(readers->users().contains(asking));

        // Dave's own client signs in meanwhile.
        QString why;
        ClientProcess *dave = mClients.startRemembered(QStringLiteral("dave"), QStringLiteral("dave-pass4"), &why);
        QVERIFY2(dave, qPrintable(why));
        QVERIFY2(dave->waitSignedIn() == "OK", logs().constData());

        QPointer<WAnswerInvitations> dialog =
            WAnswerInvitations::acceptUsers(QList<KUser *>{asking}, nullptr, network()->mainWindow());
        dialog->buttonBox()->button(QDialogButtonBox::Ok)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog, TestWait::ceiling());
        QTRY_VERIFY_WITH_TIMEOUT(network()->users()->userById(daveId)
                                     && network()->users()->userById(daveId)->isAccepted(),
                                 TestWait::ceiling());
        QVERIFY(readers->users().contains(network()->users()->userById(daveId)));
        // Dave's client finds Alice in Readers.
        QVERIFY2(dave->waitForLog("tree row \"Alice\" in \"Readers\""), logs().constData());
    }
};

int main(int argc, char **argv)
{
    KMain app(argc, argv);
    tst_TessaLoomInvitations test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tessaloominvitations.moc"
