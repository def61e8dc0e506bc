#include "testmainapp.h"
#include "listenport.h"
#include "network/commands/kcommandprompts.h"
#include "testprompts.h"
#include "network/knetwork.h"
#include "network/upnp/knetworkupnp.h"
#include "serverlauncher.h"
#include "users/kgroup.h"
#include "users/kgrouplist.h"
#include "users/kuser.h"
#include "users/kuserlist.h"
#include "users/kusermodel.h"
#include "users/kuserset.h"
#include "spin.h"

#include <QGuiApplication>
#include <QDataStream>
#include <QMimeData>
#include <QSettings>
#include <QtTest>

#include <memory>

// The user model against the real stand-in server: what its moves, removals from a group
// and renames send is applied there, and the answer's elements come back into the sets.
class TestKUserModelServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void dropMovesAndCopies();
    void deleteLeavesTheGroupOnly();
    void renameAndClear();

private:
    static KNetwork *network() { return TestMainApp::instance()->network(); }
    static KUser *user(const char *name) { return network()->users()->userByName(QString::fromLatin1(name)); }
    static KGroup *group(const char *name) { return network()->groups()->groupByName(QString::fromLatin1(name)); }
    static QModelIndex rowOf(const KUserModel &model, KUser *user);
    static bool drop(KUserModel &model, KUser *user, qint32 source, Qt::DropAction action);

    ServerLauncher mServer;
    std::unique_ptr<KUserSet> mAll;
    int mQuestions = 0;
    TestPrompts mPrompts;
};

void TestKUserModelServer::initTestCase()
{
    QVERIFY(TestMainApp::instance());
    QVERIFY(mServer.seedNeighbourhood(QStringLiteral("hello"), QStringLiteral("Friends")));
    QVERIFY(mServer.start());
    QSettings().setValue(QStringLiteral("Network/CommandServer"), mServer.url());
    KNetworkUPnP::setEnabledSetting(false);
    // Below the kernel's own range: no socket of a test beside this one is given it
    // between the pick and the sign-in's listener.
    const quint16 port = freeListenPort();
    QVERIFY(port);
    QSettings().setValue(QStringLiteral("Network/Port"), port);
    network()->setPort(KNetwork::portSetting());
    mPrompts.onConfirmDelete = [this](const TDeleteQuestion &, QWidget *) {
        ++mQuestions;
        return TDeleteAnswer();
    };

    network()->open(QStringLiteral("alice"), QStringLiteral("secret1"));
    QTRY_COMPARE_WITH_TIMEOUT(network()->state(), int(KNetwork::Opened), 60000);
    QVERIFY(user("bob") && user("erin") && user("frank"));
    QVERIFY(group("Friends") && group("Work"));
    // The network tree's set of all users, which drags from it name as their source.
    mAll = std::make_unique<KUserSet>(-1);
    for (KUser *u : network()->users()->users())
        mAll->addUser(u);
    network()->addRootObject(mAll.get());
}

void TestKUserModelServer::cleanupTestCase()
{
    network()->removeRootObject(mAll.get());
    mAll.reset();
}

QModelIndex TestKUserModelServer::rowOf(const KUserModel &model, KUser *user)
{
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.userAt(model.index(row, 0)) == user)
            return model.index(row, 0);
    }
    return QModelIndex();
}

bool TestKUserModelServer::drop(KUserModel &model, KUser *user, qint32 source, Qt::DropAction action)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << qint32(user->id()) << source;
    QMimeData data;
    data.setData(QStringLiteral("kobject/user"), bytes);
    return model.dropMimeData(&data, action, -1, -1, QModelIndex());
}

void TestKUserModelServer::dropMovesAndCopies()
{
    KGroup *work = group("Work");
    KGroup *friends = group("Friends");
    KUserModel model;
    model.setPath(QStringLiteral("users://-1/%1").arg(work->id()));
    QCOMPARE(model.userSet(), work);
    const int before = model.rowCount();

    // Frank, in no group, dragged from all users: the server puts him in Work.
    KUser *frank = user("frank");
    QVERIFY(!rowOf(model, frank).isValid());
    QVERIFY(drop(model, frank, -1, Qt::MoveAction));
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(model, frank).isValid(), 20000);
    QCOMPARE(model.rowCount(), before + 1);

    // Bob copied from Friends stays there; dragged again as a move from Friends he leaves it.
    KUser *bob = user("bob");
    QVERIFY(drop(model, bob, friends->id(), Qt::CopyAction));
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(model, bob).isValid() && !bob->isBusy(), 20000);
    QVERIFY(bob->groups().contains(friends));
    model.setPath(QStringLiteral("users://-1/%1").arg(friends->id()));
    QVERIFY(drop(model, frank, work->id(), Qt::MoveAction));
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(model, frank).isValid() && !frank->isBusy(), 20000);
    QVERIFY(!frank->groups().contains(work));
}

void TestKUserModelServer::deleteLeavesTheGroupOnly()
{
    // Erin is in Friends and in Work: leaving Work asks nothing and keeps her a contact.
    KGroup *work = group("Work");
    KUser *erin = user("erin");
    QVERIFY(erin->groups().contains(work));
    QVERIFY(erin->groups().size() > 1);
    KUserModel model;
    model.setPath(QStringLiteral("users://-1/%1").arg(work->id()));
    model.deleteUsers({rowOf(model, erin)}, nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(!rowOf(model, erin).isValid() && !erin->isBusy(), 20000);
    QCOMPARE(mQuestions, 0);
    QVERIFY(user("erin") && user("erin")->isAccepted());
    QVERIFY(!erin->groups().contains(work));
}

void TestKUserModelServer::renameAndClear()
{
    KUserModel model;
    model.setPath(QStringLiteral("users://-1"));
    KUser *bob = user("bob");
    const QModelIndex row = rowOf(model, bob);
    QVERIFY(model.setData(row, QStringLiteral(" Uncle Bob "), Qt::EditRole));
    QTRY_COMPARE_WITH_TIMEOUT(row.data().toString(), QStringLiteral("Uncle Bob"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!bob->isBusy(), 20000);
    QVERIFY(model.setData(row, QString(), Qt::EditRole));
    QTRY_COMPARE_WITH_TIMEOUT(row.data().toString(), QStringLiteral("Bob"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!bob->isBusy(), 20000);
    QVERIFY(!model.setData(row, QString(), Qt::EditRole));
}

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    TestMainApp services;
    TestKUserModelServer test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_kusermodelserver.moc"
