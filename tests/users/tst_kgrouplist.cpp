/*
 * Checks how a network's group list is built from sign-in XML, changed by later elements and kept
 * in step with the users in it. The tests that need a network build their own UsersFixture from
 * kMe and kGroups, so no state passes from one test or data row to the next. Elements given to
 * updateGroup() change the groups, while elements given to the user list move users between them;
 * the results are read back through the lists, the signals and the group objects. Name and
 * password rules are checked through static functions of KGroup.
 */
#include "network/knetwork.h"
#include "network/knetworkupdate.h"
#include "users/kgroup.h"
#include "users/kgrouplist.h"
#include "users/kquorl.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "usersfixture.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace {
// Id 1 is what the quorl tests compare a leader with to decide whether the quorl is mine.
const QString kMe = QStringLiteral("<me><id>1</id><name>Me</name></me>");
// The ids stand out of order (5, 0, 3) so that a list returned as 0, 3, 5 proves sorting. Group 0
// has an empty name and group 3 has no type, which exercises the fallbacks for both.
const QString kGroups = QStringLiteral(
    "<group><id>5</id><type>QUORL</type><name>Club</name></group>"
    "<group><id>0</id><type>CATEGORY</type><name/></group>"
    "<group><id>3</id><name>Family</name><password>pw</password><creationdate>2010-02-03</creationdate></group>");

// Keeps the order of the list, so comparing the result checks the sorting as well as the content.
QList<int> ids(const QList<KGroup *> &groups)
{
    QList<int> out;
    for (KGroup *g : groups)
        out.append(g->id());
    return out;
}
} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data is not a test itself: it fills
// the table for the slot of the same name, which then runs once per row.
class tst_KGroupList : public QObject
{
    Q_OBJECT
private slots:
    void signInGroups();
    void repeatedIdInSignInUpdatesOneGroup();
    void updateGroup_data();
    void updateGroup();
    void groupNotFound();
    void membershipSignals();
    void connectedMembers();
    void quorlActions_data();
    void quorlActions();
    void groupActions();
    void checkName_data();
    void checkName();
    void checkPassword_data();
    void checkPassword();
};

void tst_KGroupList::signInGroups()
{
    UsersFixture f(kMe, kGroups);
    KGroupList *list = f.network()->groups();
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas
    // into more macro arguments.
    QCOMPARE(ids(list->groups()), (QList<int>{0, 3, 5}));
    QVERIFY(qobject_cast<KQuorl *>(list->groupById(5)));
    QVERIFY(!qobject_cast<KQuorl *>(list->groupById(3)));
    QCOMPARE(list->groupById(5)->groupType(), GroupQuorl);
    QCOMPARE(list->groupById(3)->groupType(), GroupPlain);
    // The element for group 0 had an empty name, so this text is supplied by the program.
    QCOMPARE(list->defaultGroup()->name(), QStringLiteral("Default group"));
    QCOMPARE(list->groupById(3)->password(), QStringLiteral("pw"));
    QCOMPARE(list->groupById(3)->creationDate(), QDate(2010, 2, 3));
    QCOMPARE(list->groupById(3)->kind(), KObject::GROUP);
    // The lookup ignores case: "fAMILY" finds "Family".
    QCOMPARE(list->groupByName(QStringLiteral("fAMILY")), list->groupById(3));
    QVERIFY(!list->groupByName(QStringLiteral("nobody")));
    auto *club = qobject_cast<KQuorl *>(list->groupById(5));
    // The sign-in element of the club carried no state, so the membership stays unknown until a
    // later element tells it.
    QCOMPARE(club->membershipState(), QuorlUnknown);
    QVERIFY(!club->isRenamable());
    QVERIFY(list->groupById(3)->isRenamable());
}

void tst_KGroupList::repeatedIdInSignInUpdatesOneGroup()
{
    // Two objects under one id would leave the first unowned, its members pointing at it.
    UsersFixture f(kMe, kGroups + QStringLiteral("<group><id>3</id><name>Kin</name></group>"));
    KGroupList *list = f.network()->groups();
    QCOMPARE(ids(list->groups()), (QList<int>{0, 3, 5}));
    QCOMPARE(list->groupById(3)->name(), QStringLiteral("Kin"));
    // The second element has no password; a missing child leaves the earlier value alone, while
    // the name it does carry replaces "Family".
    QCOMPARE(list->groupById(3)->password(), QStringLiteral("pw"));
    f.network()->users()->updateUser(
        f.element(QStringLiteral("<accepteduser><id>8</id><name>Dan</name><group>3</group></accepteduser>")));
    QCOMPARE(ids(f.network()->users()->userById(8)->groups()), QList<int>{3});
}

// The groups column holds the ids expected after the update, in ascending order; handled is the
// value updateGroup() must return.
void tst_KGroupList::updateGroup_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<bool>("handled");
    QTest::addColumn<QList<int>>("groups");
    QTest::addColumn<int>("queuedGroup"); // -1: nothing queued
    QTest::newRow("new plain group") << "<group><id>9</id><name>Nine</name></group>" << true << QList<int>{0, 3, 5, 9}
                                     << -1;
    // Id 2 must land between 0 and 3, which a list that merely appended would fail.
    QTest::newRow("new quorl") << "<group><id>2</id><type>QUORL</type><name>Two</name></group>" << true
                               << QList<int>{0, 2, 3, 5} << -1;
    QTest::newRow("needupdate, unknown id")
        << "<group><id>9</id><needupdate>1</needupdate></group>" << true << QList<int>{0, 3, 5} << 9;
    // The name X must not be applied: such an element only queues a request for the group, and
    // updateGroup() checks that the name is still "Family".
    QTest::newRow("needupdate, known id")
        << "<group><id>3</id><needupdate>1</needupdate><name>X</name></group>" << true << QList<int>{0, 3, 5} << 3;
    QTest::newRow("not a group") << "<accepteduser><id>9</id></accepteduser>" << false << QList<int>{0, 3, 5} << -1;
    // An unknown id still counts as handled, though there is nothing to remove.
    QTest::newRow("not found, unknown id")
        << "<groupnotfound><id>9</id></groupnotfound>" << true << QList<int>{0, 3, 5} << -1;
    QTest::newRow("not found, known id") << "<groupnotfound><id>3</id></groupnotfound>" << true << QList<int>{0, 5}
                                         << -1;
}

void tst_KGroupList::updateGroup()
{
    QFETCH(QString, xml);
    QFETCH(bool, handled);
    QFETCH(QList<int>, groups);
    QFETCH(int, queuedGroup);
    UsersFixture f(kMe, kGroups);
    KGroupList *list = f.network()->groups();
    QCOMPARE(list->updateGroup(f.element(xml)), handled);
    QCOMPARE(ids(list->groups()), groups);
    QList<KNetworkUpdate::TObjectRef> queued;
    // Otherwise the expected queue stays empty, so rows with -1 also prove that no request was
    // queued.
    if (queuedGroup >= 0)
        queued.append({KObject::GROUP, queuedGroup});
    QCOMPARE(f.network()->updater()->queue(), queued);
    // Group 3 is gone in the row that reports it as not found, hence the guard.
    if (list->groupById(3))
        QCOMPARE(list->groupById(3)->name(), QStringLiteral("Family"));
}

// Removes a group that still has a member and follows the order of the announcements, then checks
// that the member and the remaining quorl take further elements.
void tst_KGroupList::groupNotFound()
{
    UsersFixture f(kMe, kGroups);
    KGroupList *list = f.network()->groups();
    KUserList *users = f.network()->users();
    users->updateUser(f.element(
        QStringLiteral("<accepteduser><id>8</id><name>Dan</name><group>3</group><group>5</group></accepteduser>")));
    KUser *dan = users->userById(8);
    // QPointer turns null when the object is destroyed, so it can be tested afterwards where a
    // plain pointer would dangle.
    QPointer<KGroup> family = list->groupById(3);

    // Declared before context and so destroyed after it: the connections end while the strings
    // they write to still exist.
    QStringList order;
    QObject context; // gone before the fixture tears the groups down
    connect(list, &KGroupList::groupAboutToBeRemoved, &context,
            [&](KGroup *g) { order << QStringLiteral("about:%1").arg(g->id()); });
    connect(list, &KGroupList::groupRemoved, &context, [&](KGroup *g) {
        order << QStringLiteral("removed:%1").arg(g->id());
        // In a lambda a failed QVERIFY records the failure but returns from the lambda only; the
        // test function goes on.
        QVERIFY(!list->groupById(3));
    });
    connect(f.network(), &KNetwork::objectDeleted, &context, [&](KObject *) {
        order << QStringLiteral("deleted");
        // objectDeleted comes after the group is destroyed, so a receiver must not use the pointer
        // it is handed as a live group.
        QVERIFY(family.isNull());
    });
    QVERIFY(list->updateGroup(f.element(QStringLiteral("<groupnotfound><id>3</id></groupnotfound>"))));
    QCOMPARE(order, (QStringList{"about:3", "removed:3", "deleted"}));
    // The member no longer points at the removed group and can be updated safely.
    QCOMPARE(ids(dan->groups()), QList<int>{5});
    // The groups in an element replace the user's earlier ones: he was in 5 and ends in 0 alone.
    users->updateUser(f.element(QStringLiteral("<accepteduser><id>8</id><group>0</group></accepteduser>")));
    QCOMPARE(ids(dan->groups()), QList<int>{0});

    // A later element of a quorl without "QUORL" keeps it a quorl.
    list->updateGroup(
        f.element(QStringLiteral("<group><id>5</id><type>CATEGORY</type><description>d</description></group>")));
    auto *club = qobject_cast<KQuorl *>(list->groupById(5));
    QVERIFY(club);
    QCOMPARE(club->description(), QStringLiteral("d"));
}

void tst_KGroupList::membershipSignals()
{
    UsersFixture f(kMe, kGroups);
    KGroupList *list = f.network()->groups();
    QStringList order;
    KUser *seen = nullptr;
    QObject context; // gone before the fixture tears the groups down
    connect(list, &KGroupList::userAboutToBeAddedToGroup, &context,
            [&](KUser *, KGroup *g) { order << QStringLiteral("aboutToAdd:%1").arg(g->id()); });
    connect(list, &KGroupList::userAddedToGroup, &context, [&](KUser *u, KGroup *g) {
        order << QStringLiteral("added:%1").arg(g->id());
        QVERIFY(u->groups().contains(g)); // the user's list already holds the group
        seen = u;
    });
    connect(list, &KGroupList::userAboutToBeRemovedFromGroup, &context, [&](KUser *u, KGroup *g) {
        order << QStringLiteral("aboutToRemove:%1").arg(g->id());
        QVERIFY(u->groups().contains(g));
    });
    connect(list, &KGroupList::userRemovedFromGroup, &context, [&](KUser *u, KGroup *g) {
        order << QStringLiteral("removed:%1").arg(g->id());
        QVERIFY(!u->groups().contains(g));
    });
    KUserList *users = f.network()->users();
    users->updateUser(
        f.element(QStringLiteral("<invitemeuser><id>8</id><name>Dan</name><group>3</group></invitemeuser>")));
    // No group has id 42, so the user falls back to the default group 0.
    users->updateUser(f.element(QStringLiteral("<invitemeuser><id>8</id><group>42</group></invitemeuser>")));
    QCOMPARE(seen, users->userById(8));
    // The first element gives the two signals for 3. The second adds the user to 0 before taking
    // him out of 3, so the move never leaves him without a group.
    QCOMPARE(order,
             (QStringList{"aboutToAdd:3", "added:3", "aboutToAdd:0", "added:0", "aboutToRemove:3", "removed:3"}));
    order.clear();
    // Deleting the user takes it out of its groups.
    users->updateUser(f.element(QStringLiteral("<usernotfound><id>8</id></usernotfound>")));
    QCOMPARE(order, (QStringList{"aboutToRemove:0", "removed:0"}));
    // The default group must not keep a pointer to the deleted user.
    QCOMPARE(list->defaultGroup()->count(), 0);
}

void tst_KGroupList::connectedMembers()
{
    UsersFixture f(kMe, kGroups);
    KUserList *users = f.network()->users();
    KGroup *family = f.network()->groups()->groupById(3);
    users->updateUser(f.element(QStringLiteral("<accepteduser><id>8</id><name>Dan</name></accepteduser>")));
    auto *dan = qobject_cast<KUserAccepted *>(users->userById(8));
    dan->setState(StateConnected, 0);
    // The spy starts after Dan has connected, so it counts only what happens from his joining
    // onwards.
    QSignalSpy modified(family, &KObject::modified);
    // Joining while connected: in the connected set at once.
    users->updateUser(f.element(QStringLiteral("<accepteduser><id>8</id><group>3</group></accepteduser>")));
    QCOMPARE(family->connectedUsers(), QList<KUserAccepted *>{dan});
    dan->setState(StateUnconnected, 1);
    QVERIFY(family->connectedUsers().isEmpty());
    dan->setState(StateConnected, 0);
    QCOMPARE(family->connectedUsers(), QList<KUserAccepted *>{dan});
    // Joining, disconnecting and connecting again must be announced; a lower bound is used because
    // further signals do no harm.
    QVERIFY(modified.count() >= 3);
    // Leaving the group takes it out of the connected set, and later state changes
    // are no longer followed.
    users->updateUser(f.element(QStringLiteral("<accepteduser><id>8</id><group>0</group></accepteduser>")));
    QVERIFY(family->connectedUsers().isEmpty());
    // Going off and on again would put Dan back into the set if the group he left still listened
    // to him.
    dan->setState(StateUnconnected, 1);
    dan->setState(StateConnected, 0);
    QVERIFY(family->connectedUsers().isEmpty());
    QCOMPARE(f.network()->groups()->defaultGroup()->connectedUsers(), QList<KUserAccepted *>{dan});
}

void tst_KGroupList::quorlActions_data()
{
    // The body is placed inside an element for group 5, after its id.
    QTest::addColumn<QString>("body");
    QTest::addColumn<QList<qint32>>("actions");
    QTest::addColumn<bool>("mine");
    QTest::newRow("not yet told") << "" << QList<qint32>{37} << false;
    QTest::newRow("accepted") << "<state>ACCEPTED</state>" << QList<qint32>{36} << false;
    // The states are applied in order and the last one counts, so the actions return to 37.
    QTest::newRow("accepted then refused")
        << "<state>ACCEPTED</state><state>REFUSED</state>" << QList<qint32>{37} << false;
    QTest::newRow("invited") << "<state>INVITED</state>" << QList<qint32>{37} << false;
    // The text is matched with its case: "accepted" is not recognised and the earlier ACCEPTED
    // stands, giving 36.
    QTest::newRow("unknown state text kept")
        << "<state>ACCEPTED</state><state>accepted</state>" << QList<qint32>{36} << false;
    // The leader's id equals mine in kMe, so the leader's actions replace the 36 that ACCEPTED
    // alone would give.
    QTest::newRow("I lead it") << "<leader>1</leader><state>ACCEPTED</state>" << QList<qint32>{33, 34, 35} << true;
    QTest::newRow("someone else leads it") << "<leader>2</leader>" << QList<qint32>{37} << false;
}

void tst_KGroupList::quorlActions()
{
    QFETCH(QString, body);
    QFETCH(QList<qint32>, actions);
    QFETCH(bool, mine);
    UsersFixture f(kMe, kGroups);
    auto *club = qobject_cast<KQuorl *>(f.network()->groups()->groupById(5));
    QSignalSpy changed(club, &KItem::actionsChanged);
    f.network()->groups()->updateGroup(f.element(QStringLiteral("<group><id>5</id>%1</group>").arg(body)));
    QCOMPARE(club->actions(), actions);
    QCOMPARE(club->isMine(), mine);
    QCOMPARE(club->isLeader(), mine);
    // An element with only the id must emit nothing. The invited row must emit although its action
    // list is still 37.
    QCOMPARE(changed.isEmpty(), body.isEmpty());
    // A busy quorl offers no actions, whatever its membership.
    club->setBusy(1);
    QVERIFY(club->actions().isEmpty());
    // A quorl takes no drops.
    QVERIFY(!club->dropMimeData(nullptr));
}

void tst_KGroupList::groupActions()
{
    UsersFixture f(kMe, kGroups);
    KGroupList *list = f.network()->groups();
    QCOMPARE(list->defaultGroup()->actions(), (QList<qint32>{28, 29}));
    // A plain group has action 30 in addition to those of the default group.
    QCOMPARE(list->groupById(3)->actions(), (QList<qint32>{28, 29, 30}));
    QVERIFY(list->groupById(3)->hasAction(30));
    QVERIFY(!list->defaultGroup()->hasAction(30));
}

// An empty answer means the name is accepted; otherwise the answer is the text to show.
void tst_KGroupList::checkName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("group");
    QTest::addColumn<QString>("answer");
    const QString general = QStringLiteral("The name should have between 1 and 32 chars.\nYou can't use #/+&\\.");
    const QString used = QStringLiteral("This name is already used");
    QTest::newRow("free") << "Friends" << 3 << "";
    // One character beyond the limit of 32.
    QTest::newRow("33 characters") << QString(33, QLatin1Char('n')) << 3 << general;
    QTest::newRow("slash") << "a/b" << 3 << general;
    QTest::newRow("plus") << "a+b" << 3 << general;
    QTest::newRow("empty for a plain group") << "" << 3 << general;
    // The default group may have an empty name, which the row above refuses for group 3.
    QTest::newRow("empty for the default group") << "" << 0 << "";
    // Names are compared without regard to case, so "CLUB" clashes with "Club" of group 5.
    QTest::newRow("another group's name in other case") << "CLUB" << 3 << used;
    // A group does not clash with itself, so it may change the case of its own name.
    QTest::newRow("its own name") << "FAMILY" << 3 << "";
    // No group here is called "Friends"; a name ending in a blank gets this answer rather than the
    // general one.
    QTest::newRow("trailing blank") << "Friends " << 3 << used;
}

void tst_KGroupList::checkName()
{
    QFETCH(QString, name);
    QFETCH(int, group);
    QFETCH(QString, answer);
    UsersFixture f(kMe, kGroups);
    QCOMPARE(KGroup::checkName(name, f.network()->groups()->groupById(group)), answer);
}

void tst_KGroupList::checkPassword_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::newRow("letters") << "secret" << true;
    QTest::newRow("mixed allowed") << "a1._*-Z" << true;
    // Letters and digits are not limited to ASCII: this is a Cyrillic word followed by an
    // Arabic-Indic digit.
    QTest::newRow("other scripts") << QString::fromUtf8("пароль٣") << true;
    QTest::newRow("16 characters") << QString(16, QLatin1Char('x')) << true;
    // The limit is 16: the row above just fits and this one is a character too long.
    QTest::newRow("17 characters") << QString(17, QLatin1Char('x')) << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blank inside") << "two words" << false;
    QTest::newRow("slash") << "a/b" << false;
}

void tst_KGroupList::checkPassword()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    // checkPassword() answers with an empty string when the password is acceptable, so ok is
    // compared with isEmpty().
    QCOMPARE(KGroup::checkPassword(text).isEmpty(), ok);
}

// The Q_OBJECT class is defined in this source file, so moc's output has to be included after it
// for the test to link.
QTEST_MAIN(tst_KGroupList)
#include "tst_kgrouplist.moc"
