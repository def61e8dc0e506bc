#include "appnetwork.h"
#include "clientlauncher.h"
#include "core/ui/kmain.h"
#include "network/knetwork.h"
#include "serverlauncher.h"
#include "signedinhere.h"
#include "spin.h"
#include "users/kuser.h"
#include "users/kuserlist.h"
#include "users/ui/winviteuser.h"
#include "users/ui/winviteuserusers.h"
#include "widgets/wprogress.h"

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
// through its admin channel and connects to Alice.
class tst_TessaLoomInvitations : public QObject
{
    Q_OBJECT

    ServerLauncher mServer;
    ClientLauncher mClients{mServer};
    ClientProcess *mBob = nullptr;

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
};

int main(int argc, char **argv)
{
    KMain app(argc, argv);
    tst_TessaLoomInvitations test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tessaloominvitations.moc"
