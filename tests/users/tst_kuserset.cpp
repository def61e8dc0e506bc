/*
 * Exercises user sets in memory: which actions a set offers, which drags it accepts, how it titles
 * and pictures itself, and which member signals an accepted-user set passes on. Each test builds
 * its own UsersFixture and fills it through addUsers, so users 10, 11 and 12 exist and only 10 is
 * in group 4. Sets are declared after the fixture and are therefore destroyed before the users
 * they point to. The drop tests feed hand-built bytes from userDrag to TestSet, which resolves the
 * ids in the fixture's list.
 */
#include "network/knetwork.h"
#include "shares/kusershare.h"
#include "users/kgroup.h"
#include "users/kgrouplist.h"
#include "users/kuseraccepted.h"
#include "users/kuseracceptedset.h"
#include "users/kuserlist.h"
#include "users/kuserset.h"
#include "usersfixture.h"

#include <QDataStream>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

namespace {

// A pseudo-set that looks dropped ids up in the fixture's user list.
class TestSet : public KUserSet
{
public:
    TestSet(qint32 id, KUserList *list)
        : KUserSet(id)
        , mList(list)
    { }

protected:
    // Dropped ids are resolved through this hook, so the override lets a drop succeed without a
    // signed-in network.
    KUserList *userList() const override { return mList; }

private:
    // Borrowed from the fixture's network, which has to outlive the set.
    KUserList *mList;
};

// Writes one pair of big-endian 32-bit integers per user, the id and then -1 as the source: id 12
// becomes 00 00 00 0c ff ff ff ff. The caller owns the result.
QMimeData *userDrag(const QList<int> &ids, const QByteArray &tail = QByteArray())
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    for (int id : ids)
        out << qint32(id) << qint32(-1);
    // Appended raw, because streaming a QByteArray would put its length in front. Nothing may be
    // streamed after this.
    bytes += tail;
    auto *data = new QMimeData;
    data->setData(QStringLiteral("kobject/user"), bytes);
    return data;
}

const QString kMe = QStringLiteral("<me><id>1</id><name>Me</name></me>");
const QString kGroups = QStringLiteral("<group><id>0</id><name/></group><group><id>4</id><name>Four</name></group>");

void addUsers(UsersFixture &f)
{
    // The first arg fills both %1 places, the second the optional group element. Id 10 gives the
    // name u10 and membership of group 4; 11 and 12 get no group element.
    for (int id : {10, 11, 12})
        f.network()->users()->updateUser(
            f.element(QStringLiteral("<accepteduser><id>%1</id><name>u%1</name>%2</accepteduser>")
                          .arg(id)
                          .arg(id == 10 ? QStringLiteral("<group>4</group>") : QString())));
}

} // namespace

class tst_KUserSet : public QObject
{
    Q_OBJECT
private slots:
    void invitationSetActions_data();
    void invitationSetActions();
    void drop_data();
    void drop();
    void dropRefusedWithoutRightData();
    void subTitleAndPictures();
    void acceptedSetRelays();
};

void tst_KUserSet::invitationSetActions_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("offers");
    QTest::newRow("received invitations") << int(KObject::USERSET) << -4 << true;
    QTest::newRow("all users") << int(KObject::USERSET) << -1 << false;
    QTest::newRow("blocked users") << int(KObject::USERSET) << -3 << false;
    // Same id as the first row but another kind, so the id alone must not bring the actions.
    QTest::newRow("a group with id -4") << int(KObject::GROUP) << -4 << false;
}

void tst_KUserSet::invitationSetActions()
{
    QFETCH(int, kind);
    QFETCH(int, id);
    QFETCH(bool, offers);
    UsersFixture f(kMe, kGroups);
    addUsers(f);
    KUserList *users = f.network()->users();
    KUserSet set(static_cast<KObject::EObjectType>(kind), id);
    QSignalSpy changed(&set, &KItem::actionsChanged);
    QSignalSpy modified(&set, &KObject::modified);
    const QList<qint32> both = {31, 32};

    set.addUser(users->userById(10));
    // Going from empty to one member is what makes the actions appear, hence exactly one signal.
    QCOMPARE(changed.count(), offers ? 1 : 0);
    QCOMPARE(set.actions(), offers ? both : QList<qint32>());
    set.addUser(users->userById(11));
    QCOMPARE(changed.count(), offers ? 1 : 0); // a second member changes nothing
    // A busy set hides its actions even though it still has two members.
    set.setBusy(1);
    QVERIFY(set.actions().isEmpty());
    set.clearBusy();
    // Starts the count afresh, so the checks below see only what the removals emit.
    changed.clear();
    set.removeUser(users->userById(10));
    QCOMPARE(changed.count(), 0);
    set.removeUser(users->userById(11));
    QCOMPARE(changed.count(), offers ? 1 : 0); // the last one leaves
    QVERIFY(set.actions().isEmpty());
    // This spy is never cleared: two additions, two removals and two busy switches make 6, whether
    // or not the set offers actions.
    QCOMPARE(modified.count(), 4 + 2); // each change, and busy on and off
}

void tst_KUserSet::drop_data()
{
    QTest::addColumn<QList<int>>("dropped");
    QTest::addColumn<bool>("setAccepts");   // pseudo-set holding users 10 and 11
    QTest::addColumn<bool>("groupAccepts"); // group 4 holding user 10
    QTest::newRow("only members") << QList<int>{10} << false << false;
    // User 11 is already in the pseudo-set but new to group 4, so the same drag gets opposite
    // answers.
    QTest::newRow("members of the set, not of the group") << QList<int>{10, 11} << false << true;
    QTest::newRow("one new user among members") << QList<int>{10, 11, 12} << true << true;
    QTest::newRow("only unknown ids") << QList<int>{77, 78} << false << false;
    // An unknown id is skipped rather than ending the search, so 12 behind it still counts.
    QTest::newRow("unknown then new") << QList<int>{77, 12} << true << true;
    QTest::newRow("nothing") << QList<int>{} << false << false;
}

void tst_KUserSet::drop()
{
    QFETCH(QList<int>, dropped);
    QFETCH(bool, setAccepts);
    QFETCH(bool, groupAccepts);
    UsersFixture f(kMe, kGroups);
    addUsers(f);
    KUserList *users = f.network()->users();
    TestSet set(-3, users);
    set.setDropEnabled(true);
    set.addUser(users->userById(10));
    set.addUser(users->userById(11));
    KGroup *group = f.network()->groups()->groupById(4);
    QVERIFY(group->isDropEnabled());

    std::unique_ptr<QMimeData> data(userDrag(dropped));
    QCOMPARE(set.dropMimeData(data.get()), setAccepts);
    QCOMPARE(group->dropMimeData(data.get()), groupAccepts);
    set.setDropEnabled(false);
    QVERIFY(!set.dropMimeData(data.get()));
    // A plain pseudo-set asks the signed-in network, which a test run has none of.
    KUserSet plain(-3);
    plain.setDropEnabled(true);
    QVERIFY(!plain.dropMimeData(data.get()));
    set.removeUser(users->userById(10));
    set.removeUser(users->userById(11));
}

void tst_KUserSet::dropRefusedWithoutRightData()
{
    UsersFixture f(kMe, kGroups);
    addUsers(f);
    TestSet set(-3, f.network()->users());
    set.setDropEnabled(true);
    QMimeData other;
    // Eight bytes are the length of one whole pair and the text names an existing user, so only
    // the format can cause the refusal.
    other.setData(QStringLiteral("kobject/group"), QByteArray(8, '\0'));
    other.setText(QStringLiteral("12"));
    QVERIFY(!set.dropMimeData(&other));
    QVERIFY(!set.dropMimeData(nullptr));
    // A cut-off pair is not read as a user.
    std::unique_ptr<QMimeData> cut(userDrag({}, QByteArray("\0\0\0\x0c\0\0", 6)));
    QVERIFY(!set.dropMimeData(cut.get()));
    // One complete pair for user 12 followed by two stray bytes: the pair counts and the remainder
    // is ignored. The explicit length is needed because the bytes are zeros.
    std::unique_ptr<QMimeData> whole(userDrag({12}, QByteArray("\0\0", 2)));
    QVERIFY(set.dropMimeData(whole.get()));
}

void tst_KUserSet::subTitleAndPictures()
{
    UsersFixture f(kMe, kGroups);
    addUsers(f);
    KUserSet set(-1);
    QCOMPARE(set.subTitle(), QStringLiteral("0 user(s)"));
    set.addUser(f.network()->users()->userById(10));
    QCOMPARE(set.subTitle(), QStringLiteral("1 user(s)"));
    set.removeUser(f.network()->users()->userById(10));

    KUserSet unconnected(-2);
    // Starts as true so that the check below proves the call wrote false.
    bool pending = true;
    const QByteArray greyed = unconnected.avatarData(&pending);
    QVERIFY(!pending);
    const QByteArray plain = set.avatarData();
    QVERIFY(!plain.isEmpty());
    QVERIFY(!greyed.isEmpty());
    QVERIFY(greyed != plain);
    QCOMPARE(KUserSet(-4).avatarData(), plain);
}

void tst_KUserSet::acceptedSetRelays()
{
    UsersFixture f(kMe, kGroups);
    addUsers(f);
    auto *a = qobject_cast<KUserAccepted *>(f.network()->users()->userById(11));
    auto *b = qobject_cast<KUserAccepted *>(f.network()->users()->userById(12));
    KUserAcceptedSet set;
    QSignalSpy added(&set, &KUserAcceptedSet::userAdded);
    QSignalSpy modified(&set, &KUserAcceptedSet::userModified);
    QSignalSpy own(&set, &KObject::modified);
    set.add(a);
    set.add(b);
    QCOMPARE(set.count(), 2);
    QCOMPARE(set.indexOf(b), 1);
    QCOMPARE(set.at(0), a);
    a->setSurname(QStringLiteral("A"));
    QCOMPARE(modified.count(), 1);
    QCOMPARE(modified.at(0).at(0).value<KUserAccepted *>(), a);
    set.remove(a);
    // A value different from the first one, so the silence cannot come from an unchanged surname.
    a->setSurname(QStringLiteral("AA"));
    QCOMPARE(modified.count(), 1); // no longer followed
    QCOMPARE(set.indexOf(a), -1);
    QCOMPARE(added.count(), 2);
    // Neither membership changes nor a member's edits reach the set's own modified signal; they go
    // out through userAdded and userModified.
    QCOMPARE(own.count(), 0);

    // A member's share tree changing is told with its root, and no longer once it left.
    QSignalSpy shares(&set, &KUserAcceptedSet::userShareModified);
    b->share()->emit_modified();
    QCOMPARE(shares.count(), 1);
    QCOMPARE(shares.at(0).at(0).value<KUserShare *>(), b->share());
    a->share()->emit_modified();
    QCOMPARE(shares.count(), 1);
}

QTEST_MAIN(tst_KUserSet)
#include "tst_kuserset.moc"
