/*
 * Feeds small XML elements to a KUserList through updateUser and checks which users come to exist,
 * change or die, and which signals tell of it. A test that needs users builds its own UsersFixture
 * with Alice signed in and three groups, so users don't carry over from one test to the next;
 * settings do, and the invitation test relies on that. An element finds its user by id and its tag
 * gives the kind: the same kind changes the existing object, while another kind destroys it and
 * makes a new one, except for Alice herself. Spies are created after the setup elements, so their
 * counts cover just the step under test.
 */
#include "network/knetwork.h"
#include "network/knetworkupdate.h"
#include "users/kgroup.h"
#include "users/kgrouplist.h"
#include "users/kuseraccepted.h"
#include "users/kuseracceptedlist.h"
#include "users/kuserbanned.h"
#include "users/kuserbannedlist.h"
#include "users/kuserinvited.h"
#include "users/kuserinviteme.h"
#include "users/kuserinvitemelist.h"
#include "users/kuserkindlist.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"
#include "usersfixture.h"

#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

// Alice takes id 1, so the tests give other ids to the users they add; meIsNeverReplaced reuses 1
// on purpose.
static const QString kMe = QStringLiteral(
    "<me><id>1</id><name>Alice</name><address><publicip>203.0.113.5</publicip><port>3728</port></address></me>");
// The ids are deliberately not in ascending order. Group 0, the one without a name, has to be here
// because groupMembership expects a user with an unknown group id to land in it.
static const QString kGroups = QStringLiteral(
    "<group><id>5</id><name>Five</name></group><group><id>0</id><name/></group><group><id>3</id><name>Three</name></group>");

// Builds one user element; "me", 9 and "<name>X</name>" give <me><id>9</id><name>X</name></me>.
// The first arg() fills both places of %1. The body goes in as it is, without escaping, so a
// caller must pass well-formed XML, and an empty body leaves an element with nothing but an id.
static QString userXml(const QString &tag, int id, const QString &body = QString())
{
    return QStringLiteral("<%1><id>%2</id>%3</%1>").arg(tag).arg(id).arg(body);
}

// Records what a holder of a user pointer learns from the user itself.
class Holder : public QObject
{
public:
    explicit Holder(KUser *user)
    {
        // The type is read inside the handler because the user is destroyed soon after the signal
        // and can't be asked later. Passing this as context ends the connection when the holder
        // goes away.
        connect(user, &KUser::userAboutToBeDeleted, this, [this](KUser *u) {
            told.append(u);
            typeWhenTold = u->type();
        });
    }
    // These pointers dangle once the users are deleted. Compare them as addresses, but don't
    // dereference them after the signal has been handled.
    QList<KUser *> told;
    // Stays -1 until the signal arrives, so a holder that was told nothing can be recognised.
    int typeWhenTold = -1;
};

// Qt Test runs the private slots in the order of declaration. A slot ending in _data isn't a test
// itself: it fills the table for the slot it is named after, which then runs once per row.
class tst_KUserList : public QObject
{
    Q_OBJECT
private slots:
    void tagMakesKind_data();
    void tagMakesKind();
    void kindChangeRemakesUser_data();
    void kindChangeRemakesUser();
    void meIsNeverReplaced_data();
    void meIsNeverReplaced();
    void secondMeIsIgnored();
    void needUpdateOnlyQueues();
    void sameKindUpdatesInPlace();
    void lookups();
    void renamedUserLeavesNoNameBehind();
    void version_data();
    void version();
    void versionToText_data();
    void versionToText();
    void groupMembership_data();
    void groupMembership();
    void fieldsAndSignals();
    void surnameCheck_data();
    void surnameCheck();
    void invitationFields();
    void kindListSignals_data();
    void kindListSignals();
    void newContactsFromMyInvitations();
};

void tst_KUserList::tagMakesKind_data()
{
    QTest::addColumn<QString>("tag");
    // The expected return value of updateUser, which is a separate matter from whether a user is
    // made: "usernotfound" is handled although nothing comes of it, while "group" is refused as
    // not being a user element.
    QTest::addColumn<bool>("handled");
    QTest::addColumn<int>("type"); // -1: nothing is made
    QTest::addColumn<QString>("klass");
    QTest::newRow("contact") << "accepteduser" << true << int(UserAccepted) << "KUserAccepted";
    QTest::newRow("invited") << "inviteduser" << true << int(UserInvited) << "KUserInvited";
    QTest::newRow("invites me") << "invitemeuser" << true << int(UserInviteMe) << "KUserInviteMe";
    QTest::newRow("blocked") << "banneduser" << true << int(UserBanned) << "KUserBanned";
    QTest::newRow("not found") << "usernotfound" << true << -1 << "";
    QTest::newRow("group tag") << "group" << false << -1 << "";
    QTest::newRow("unknown tag") << "someone" << false << -1 << "";
}

// Sends one element for an id not yet in the list. A tag that makes a user must announce it once
// on the list and once on the network; the other tags must leave no user and no userAdded signal.
void tst_KUserList::tagMakesKind()
{
    QFETCH(QString, tag);
    QFETCH(bool, handled);
    QFETCH(int, type);
    QFETCH(QString, klass);
    UsersFixture f(kMe, kGroups);
    KUserList *users = f.network()->users();
    QSignalSpy added(users, &KUserList::userAdded);
    QSignalSpy created(f.network(), &KNetwork::objectCreated);

    QCOMPARE(users->updateUser(f.element(userXml(tag, 42, QStringLiteral("<name>Bob</name>")))), handled);
    KUser *user = users->userById(42);
    // Rows with type -1 end here, so their empty class name is not compared with anything.
    if (type < 0) {
        QVERIFY(!user);
        QCOMPARE(added.count(), 0);
        return;
    }
    QVERIFY(user);
    QCOMPARE(int(user->type()), type);
    // The meta object names the real class of the object behind the KUser pointer, so this catches
    // a user that reports the right type but was built as another class.
    QCOMPARE(QString::fromLatin1(user->metaObject()->className()), klass);
    QCOMPARE(user->name(), QStringLiteral("Bob"));
    QCOMPARE(user->kind(), KObject::USER);
    QCOMPARE(added.count(), 1);
    QCOMPARE(created.count(), 1);
    QCOMPARE(created.at(0).at(0).value<KObject *>(), static_cast<KObject *>(user));
    // The relation lists hold exactly their own kind.
    QCOMPARE(users->acceptedList()->users().contains(qobject_cast<KUserAccepted *>(user)), type == UserAccepted);
    // For a user of another kind the cast gives null, and a list of real users holds no null. One
    // line therefore checks both directions: an invited user, for instance, must be missing from
    // all three lists.
    QCOMPARE(users->inviteMeList()->users().contains(qobject_cast<KUserInviteMe *>(user)), type == UserInviteMe);
    QCOMPARE(users->bannedList()->users().contains(qobject_cast<KUserBanned *>(user)), type == UserBanned);
}

void tst_KUserList::kindChangeRemakesUser_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("newType");
    QTest::newRow("contact becomes invited") << "accepteduser"
                                             << "inviteduser" << int(UserInvited);
    QTest::newRow("invitation accepted") << "invitemeuser"
                                         << "accepteduser" << int(UserAccepted);
    QTest::newRow("contact blocked") << "accepteduser"
                                     << "banneduser" << int(UserBanned);
    QTest::newRow("block lifted") << "banneduser"
                                  << "accepteduser" << int(UserAccepted);
    QTest::newRow("user gone") << "inviteduser"
                               << "usernotfound" << -1;
}

// The old object must be destroyed and a new one made under the same id, since the kind is fixed
// by the class. The old one has to say goodbye first, to its own holders and to those of the list,
// so that nobody keeps a pointer to it.
void tst_KUserList::kindChangeRemakesUser()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(int, newType);
    UsersFixture f(kMe, kGroups);
    KUserList *users = f.network()->users();
    // Group 3 gives the old user a second place that refers to it, which the deletion has to clear
    // as well.
    users->updateUser(f.element(userXml(from, 7, QStringLiteral("<name>Carol</name><group>3</group>"))));
    // QPointer turns null by itself when the object is destroyed, which makes the deletion visible
    // without touching freed memory.
    QPointer<KUser> old = users->userById(7);
    QVERIFY(old);
    KGroup *three = f.network()->groups()->groupById(3);
    QVERIFY(three->users().contains(old.data()));

    Holder holder(old);
    QSignalSpy listDeleted(users, &KUserList::userAboutToBeDeleted);
    // This element carries no group, so a membership in group 3 found afterwards could only be a
    // leftover of the old user.
    QVERIFY(users->updateUser(f.element(userXml(to, 7, QStringLiteral("<name>Carol</name>")))));

    // No event loop runs between the update and this check, so the old user has to be gone by the
    // time updateUser returns.
    QVERIFY(old.isNull());
    QCOMPARE(holder.told.size(), 1);
    QCOMPARE(holder.typeWhenTold, KUser::typeFromTag(from)); // told before it dies
    QCOMPARE(listDeleted.count(), 1);
    // The user is already destroyed here; contains() compares the pointer value and doesn't follow
    // it.
    QVERIFY(!three->users().contains(holder.told.first())); // groups follow the deletion
    KUser *now = users->userById(7);
    if (newType < 0) {
        QVERIFY(!now);
        QVERIFY(!users->userByName(QStringLiteral("carol")));
    } else {
        QVERIFY(now);
        QCOMPARE(int(now->type()), newType);
        // The new user has the same name as the old one, so the name lookup must lead to the new
        // object and not lose its entry along with the old one.
        QCOMPARE(users->userByName(QStringLiteral("carol")), now);
    }
}

// These tags would delete or remake any other user that has the id; here they arrive with Alice's
// own id.
void tst_KUserList::meIsNeverReplaced_data()
{
    QTest::addColumn<QString>("tag");
    QTest::newRow("other kind") << "inviteduser";
    QTest::newRow("not found") << "usernotfound";
    QTest::newRow("contact") << "accepteduser";
}

void tst_KUserList::meIsNeverReplaced()
{
    QFETCH(QString, tag);
    UsersFixture f(kMe, kGroups);
    KUserList *users = f.network()->users();
    KUserMe *me = users->me();
    QVERIFY(me);
    QVERIFY(me->isMine());
    QSignalSpy deleted(users, &KUserList::userAboutToBeDeleted);
    // The element counts as handled even though nothing is taken from it, not even the name. The
    // checks below make sure that the object, its name and both ways to reach it stay the same.
    QVERIFY(users->updateUser(f.element(userXml(tag, 1, QStringLiteral("<name>Mallory</name>")))));
    QCOMPARE(users->me(), me);
    QCOMPARE(users->userById(1), static_cast<KUser *>(me));
    QCOMPARE(me->name(), QStringLiteral("Alice"));
    QCOMPARE(deleted.count(), 0);
}

// There is one signed-in user per list. A second "me" element, even under a free id, is accepted
// by updateUser but must not leave a trace in the id lookup, the name lookup or the signals.
void tst_KUserList::secondMeIsIgnored()
{
    UsersFixture f(kMe, kGroups);
    KUserList *users = f.network()->users();
    KUserMe *me = users->me();
    QSignalSpy added(users, &KUserList::userAdded);
    QVERIFY(users->updateUser(f.element(userXml(QStringLiteral("me"), 9, QStringLiteral("<name>Mallory</name>")))));
    QCOMPARE(users->me(), me);
    QVERIFY(!users->userById(9));
    QVERIFY(!users->userByName(QStringLiteral("mallory")));
    QCOMPARE(added.count(), 0);
}

// An element with needupdate is a notice that the user has changed elsewhere, not the change
// itself. The list must ignore its other fields and its tag, and just ask the updater to fetch
// that user.
void tst_KUserList::needUpdateOnlyQueues()
{
    UsersFixture f(kMe, kGroups);
    KUserList *users = f.network()->users();
    users->updateUser(f.element(userXml(QStringLiteral("accepteduser"), 8, QStringLiteral("<name>Dan</name>"))));
    KUser *dan = users->userById(8);
    QSignalSpy modified(dan, &KObject::modified);
    QSignalSpy added(users, &KUserList::userAdded);

    // Known user, unknown user, a repeat, and a kind change: none is applied now.
    QVERIFY(users->updateUser(f.element(
        userXml(QStringLiteral("accepteduser"), 8, QStringLiteral("<needupdate>1</needupdate><name>Other</name>")))));
    QVERIFY(users->updateUser(f.element(
        userXml(QStringLiteral("inviteduser"), 9, QStringLiteral("<needupdate>2</needupdate><name>Eve</name>")))));
    QVERIFY(users->updateUser(
        f.element(userXml(QStringLiteral("accepteduser"), 8, QStringLiteral("<needupdate>1</needupdate>")))));
    QVERIFY(users->updateUser(
        f.element(userXml(QStringLiteral("banneduser"), 8, QStringLiteral("<needupdate>1</needupdate>")))));

    // The pointer must be the same, because the last element had another tag and would have remade
    // the user if it had been applied.
    QCOMPARE(users->userById(8), dan);
    QCOMPARE(dan->name(), QStringLiteral("Dan"));
    QVERIFY(!users->userById(9));
    QCOMPARE(modified.count(), 0);
    QCOMPARE(added.count(), 0);
    // Four elements leave two entries: 8 is queued by the first, and the third and fourth find it
    // waiting there. The order is that of the first request, so 8 comes before 9.
    const QList<KNetworkUpdate::TObjectRef> expected = {{KObject::USER, 8}, {KObject::USER, 9}};
    QCOMPARE(f.network()->updater()->queue(), expected);
}

// Pointers to a user stay valid as long as its kind stays the same. The element repeats the name
// and adds a surname, and that has to be reported once by the list and once by the network, with
// no userAdded.
void tst_KUserList::sameKindUpdatesInPlace()
{
    UsersFixture f(kMe, kGroups);
    KUserList *users = f.network()->users();
    users->updateUser(f.element(userXml(QStringLiteral("accepteduser"), 8, QStringLiteral("<name>Dan</name>"))));
    KUser *dan = users->userById(8);
    QSignalSpy added(users, &KUserList::userAdded);
    QSignalSpy userModified(users, &KUserList::userModified);
    QSignalSpy netModified(f.network(), &KNetwork::objectModified);
    users->updateUser(f.element(
        userXml(QStringLiteral("accepteduser"), 8, QStringLiteral("<name>Dan</name><surname>Danny</surname>"))));
    QCOMPARE(users->userById(8), dan);
    QCOMPARE(dan->surname(), QStringLiteral("Danny"));
    QCOMPARE(added.count(), 0);
    QCOMPARE(userModified.count(), 1);
    QCOMPARE(userModified.at(0).at(0).value<KUser *>(), dan);
    QCOMPARE(netModified.count(), 1);
}

void tst_KUserList::lookups()
{
    UsersFixture f(kMe, kGroups);
    KUserList *users = f.network()->users();
    users->updateUser(f.element(userXml(QStringLiteral("banneduser"), 30, QStringLiteral("<name>Zed</name>"))));
    users->updateUser(f.element(userXml(QStringLiteral("accepteduser"), 20, QStringLiteral("<name>Yan</name>"))));
    // An element without a parseable id addresses id 0.
    users->updateUser(f.element(QStringLiteral("<inviteduser><id>x</id><name>Nobody</name></inviteduser>")));
    // Names are found whatever their case: the user was added as "Zed".
    QCOMPARE(users->userByName(QStringLiteral("zED"))->id(), 30);
    QCOMPARE(users->userByName(QStringLiteral("nobody"))->id(), 0);
    QVERIFY(!users->userByName(QStringLiteral("nemo")));
    QList<int> ids;
    for (KUser *u : users->users())
        ids.append(u->id());
    // users() returns ascending ids, not the order of creation: 30 was added before 20, and 0 last
    // of all. The 1 is Alice, who came with the fixture.
    QCOMPARE(ids, (QList<int>{0, 1, 20, 30}));
}

// A rename doesn't move the entry in the name index, so the user stays reachable under its first
// name. Whoever removes a user must therefore clear the entry by that first name and not by the
// present one.
void tst_KUserList::renamedUserLeavesNoNameBehind()
{
    UsersFixture f(kMe, kGroups);
    KUserList *users = f.network()->users();
    users->updateUser(f.element(userXml(QStringLiteral("inviteduser"), 30, QStringLiteral("<name>Zed</name>"))));
    users->updateUser(f.element(userXml(QStringLiteral("inviteduser"), 30, QStringLiteral("<name>Zoe</name>"))));
    QCOMPARE(users->userById(30)->name(), QStringLiteral("Zoe"));
    // Indexed under the name it was made with.
    QCOMPARE(users->userByName(QStringLiteral("zed")), users->userById(30));
    // If the removal looked for "zoe", the entry for "zed" would stay behind and point to a
    // deleted user.
    users->updateUser(f.element(userXml(QStringLiteral("usernotfound"), 30)));
    QVERIFY(!users->userById(30));
    QVERIFY(!users->userByName(QStringLiteral("zed")));
    QVERIFY(!users->userByName(QStringLiteral("zoe")));
}

// The number of parts decides how the text is read. Two parts are hexadecimal and packed as major
// * 256 + minor; three parts are decimal and packed with shifts of 16 and 8 bits. Another number
// of parts gives 0.
void tst_KUserList::version_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("back");
    // 2 * 256 + 5 is 0x205. Writing it back pads the minor part to two digits, so the text needn't
    // come back as it was sent.
    QTest::newRow("two parts, hex") << "2.5" << 0x205 << "2.05";
    QTest::newRow("3.1") << "3.1" << 0x301 << "3.01";
    QTest::newRow("hex digits") << "2.1a" << 0x21A << "2.1a";
    // 3 * 65536 + 1 * 256 + 6 is 196870. The last part is written with three digits, the middle
    // one with two.
    QTest::newRow("three parts, decimal") << "3.01.006" << ((3 << 16) + (1 << 8) + 6) << "3.01.006";
    QTest::newRow("3.1.7") << "3.1.7" << ((3 << 16) + (1 << 8) + 7) << "3.01.007";
    QTest::newRow("one part") << "3" << 0 << "0.00";
    QTest::newRow("four parts") << "1.2.3.4" << 0 << "0.00";
    // An empty or unreadable part counts as 0 but still counts as a part, so "3." is read in the
    // two-part form and becomes 0x300.
    QTest::newRow("empty part") << "3." << 0x300 << "3.00";
    QTest::newRow("part not a number") << "3.zz" << 0x300 << "3.00";
    QTest::newRow("empty") << "" << 0 << "0.00";
    // A part too large for its place wraps around instead of overflowing.
    QTest::newRow("oversized part") << "99999.1.1" << int(0x869F0101u) << "159.01.001";
}

void tst_KUserList::version()
{
    QFETCH(QString, text);
    QFETCH(int, number);
    QFETCH(QString, back);
    UsersFixture f(kMe, kGroups);
    KUserList *users = f.network()->users();
    users->updateUser(
        f.element(userXml(QStringLiteral("inviteduser"), 4, QStringLiteral("<version>%1</version>").arg(text))));
    KUser *user = users->userById(4);
    QCOMPARE(user->version(), number);
    QCOMPARE(user->versionText(), back);
    // One limit serves both forms, because a three-part number with a major part of 1 or more is
    // at least 0x10000. The oversized row is negative as an int and so must count as older.
    QCOMPARE(user->isVersion3OrLater(), number >= 0x300);
}

void tst_KUserList::versionToText_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("readsBack"); // the short form writes its major part in decimal, reads it in hex
    QTest::newRow("0x205") << 0x205 << "2.05" << true;
    // The major byte 0xFF is written as "255", and reading that as hexadecimal gives 0x255,
    // another number. With a single-digit major part, as in the row above, both readings agree.
    QTest::newRow("0xFFFF") << 0xFFFF << "255.ff" << false;
    // The smallest number written in the three-part form; one less still gets the short one.
    QTest::newRow("0x10000") << 0x10000 << "1.00.000" << true;
    QTest::newRow("3.01.006") << ((3 << 16) + (1 << 8) + 6) << "3.01.006" << true;
    QTest::newRow("last byte three digits") << ((3 << 16) + (12 << 8) + 255) << "3.12.255" << true;
}

void tst_KUserList::versionToText()
{
    QFETCH(int, number);
    QFETCH(QString, text);
    QFETCH(bool, readsBack);
    QCOMPARE(KUser::versionToText(number), text);
    // Comparing with readsBack also makes the 0xFFFF row fail if the text should ever start to
    // read back to the same number.
    QCOMPARE(KUser::versionFromText(text) == number, readsBack);
}

// The user starts in groups 3 and 5. Group children in an element replace the whole membership,
// but an element without any leaves it alone.
void tst_KUserList::groupMembership_data()
{
    QTest::addColumn<QString>("second");    // group children of the second element
    QTest::addColumn<QList<int>>("groups"); // groups of the user afterwards, by id
    QTest::addColumn<int>("modifiedCount");
    QTest::newRow("no group children change nothing") << "" << QList<int>{3, 5} << 0;
    QTest::newRow("same groups change nothing") << "<group>5</group><group>3</group>" << QList<int>{3, 5} << 0;
    QTest::newRow("one group leaves the other") << "<group>5</group>" << QList<int>{5} << 1;
    // Here the user leaves 3, joins 0 and stays in 5, and still emits modified once: the signal
    // belongs to the element, not to the single group.
    QTest::newRow("two groups move out of others") << "<group>0</group><group>5</group>" << QList<int>{0, 5} << 1;
    // No group has the id 77, so the user goes to group 0 and leaves 3 and 5, rather than being
    // left without a group.
    QTest::newRow("unknown id falls back to group 0") << "<group>77</group>" << QList<int>{0} << 1;
    QTest::newRow("id not a number is group 0") << "<group>x</group><group>3</group>" << QList<int>{0, 3} << 1;
}

void tst_KUserList::groupMembership()
{
    QFETCH(QString, second);
    QFETCH(QList<int>, groups);
    QFETCH(int, modifiedCount);
    UsersFixture f(kMe, kGroups);
    KUserList *users = f.network()->users();
    users->updateUser(f.element(userXml(QStringLiteral("accepteduser"), 8,
                                        QStringLiteral("<name>Dan</name><group>3</group><group>5</group>"))));
    KUser *dan = users->userById(8);
    QSignalSpy modified(dan, &KObject::modified);
    // The name is repeated unchanged, so a modified signal can only come from the groups.
    users->updateUser(
        f.element(userXml(QStringLiteral("accepteduser"), 8, QStringLiteral("<name>Dan</name>") + second)));
    QList<int> ids;
    for (KGroup *g : dan->groups())
        ids.append(g->id());
    // The order of the user's groups is not part of what is promised here, so the ids are sorted
    // before they are compared.
    std::sort(ids.begin(), ids.end());
    QCOMPARE(ids, groups);
    // Each group's member list agrees with the user's own list.
    for (KGroup *g : f.network()->groups()->groups())
        QCOMPARE(g->users().contains(dan), groups.contains(g->id()));
    QCOMPARE(modified.count(), modifiedCount);
}

// Works through one user step by step, so the order matters: each element is judged against the
// values left by the ones before it.
void tst_KUserList::fieldsAndSignals()
{
    UsersFixture f(kMe, kGroups);
    KUserList *users = f.network()->users();
    users->updateUser(f.element(userXml(
        QStringLiteral("inviteduser"), 4,
        QStringLiteral("<name>bOB</name><gender>F</gender><creationdate>2009-03-01</creationdate>"
                       "<lastconnection>bad</lastconnection><comments>note</comments><avatar>0</avatar>"
                       "<community><name>Club</name><textcolor>#102030</textcolor><enabledcolor>#405060</enabledcolor>"
                       "<disabledcolor>#708090</disabledcolor></community>"))));
    KUser *bob = users->userById(4);
    // Without a surname the title is made from the name, with its case put right: "bOB" becomes
    // "Bob". Once a surname arrives further down, it takes the place of the name.
    QCOMPARE(bob->title(), QStringLiteral("Bob"));
    QCOMPARE(bob->gender(), GenderFemale);
    QCOMPARE(bob->creationDate(), QDate(2009, 3, 1));
    // A date that can't be read gives a null date and doesn't stop the fields after it from being
    // read.
    QVERIFY(bob->lastConnection().isNull());
    QCOMPARE(bob->comments(), QStringLiteral("note"));
    QCOMPARE(bob->communityName(), QStringLiteral("Club"));
    QCOMPARE(bob->communityTextColor(), QColor(0x10, 0x20, 0x30));
    QCOMPARE(bob->mimeType(), QStringLiteral("kobject/user"));

    QSignalSpy modified(bob, &KObject::modified);
    QSignalSpy community(bob, &KUser::communityChanged);
    QSignalSpy avatar(bob, &KObject::avatarDataChanged);
    QSignalSpy surname(bob, &KUser::surnameChanged);

    // Only the disabled colour changes.
    users->updateUser(f.element(userXml(
        QStringLiteral("inviteduser"), 4,
        QStringLiteral("<community><name>Club</name><textcolor>#102030</textcolor><enabledcolor>#405060</enabledcolor>"
                       "<disabledcolor>#000000</disabledcolor></community>"))));
    // The community's name and colours are compared one by one; a single different colour is
    // enough for one communityChanged and one modified.
    QCOMPARE(modified.count(), 1);
    QCOMPARE(community.count(), 1);

    // A gender change redraws the built-in picture while there is no avatar.
    users->updateUser(f.element(
        userXml(QStringLiteral("inviteduser"), 4, QStringLiteral("<gender>M</gender><surname>Bobby</surname>"))));
    QCOMPARE(avatar.count(), 1);
    QCOMPARE(surname.count(), 1);
    QCOMPARE(bob->title(), QStringLiteral("Bobby"));
    // Unknown gender text reads -1; an unchanged element emits nothing.
    users->updateUser(f.element(userXml(QStringLiteral("inviteduser"), 4, QStringLiteral("<gender>X</gender>"))));
    QCOMPARE(bob->gender(), GenderUnknown);
    // The step from M to X was a change and emitted modified, so the count starts again from zero.
    modified.clear();
    // "?" is as unknown as "X", so the gender stays the same. The element before this one had no
    // surname or comments, yet the old values count as unchanged here: a field missing from an
    // element keeps its value.
    users->updateUser(
        f.element(userXml(QStringLiteral("inviteduser"), 4,
                          QStringLiteral("<gender>?</gender><surname>Bobby</surname><comments>note</comments>"))));
    QCOMPARE(modified.count(), 0);
}

// The answer is an empty text when the surname may be used, otherwise the message to show. The
// rows refer to the three users made in surnameCheck: 10 is Boss with surname The Boss, 20 is Yan,
// 30 is Zed with surname Boss.
void tst_KUserList::surnameCheck_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("forUser"); // id of the user being named
    QTest::addColumn<QString>("answer");
    const QString used = QStringLiteral("This surname is already used for another user");
    const QString rules =
        QStringLiteral("Surname can't exceed 32 characters.\nFollowing characters are forbidden: #/&\\");
    QTest::newRow("empty") << "" << 20 << "";
    QTest::newRow("free name") << "Buddy" << 20 << "";
    // 32 characters is the longest surname that passes; the next row is one longer and is refused.
    QTest::newRow("32 characters") << QString(32, QLatin1Char('a')) << 20 << "";
    QTest::newRow("33 characters") << QString(33, QLatin1Char('a')) << 20 << rules;
    QTest::newRow("ampersand") << "Tom & Jerry" << 20 << rules;
    QTest::newRow("backslash") << "a\\b" << 20 << rules;
    QTest::newRow("leading blank") << " Buddy" << 20 << used;
    QTest::newRow("another user's login name") << "ZED" << 20 << used;
    QTest::newRow("another user's surname") << "the boss" << 20 << used;
    // A user's own login name is no clash, even in another case, as long as nobody else has it.
    QTest::newRow("own login name, other case") << "YAN" << 20 << "";
    // User 30 already has the surname Boss, but that doesn't help: it is also the login name of
    // user 10.
    QTest::newRow("own name when a lower id uses it") << "boss" << 30 << used;
}

void tst_KUserList::surnameCheck()
{
    QFETCH(QString, text);
    QFETCH(int, forUser);
    QFETCH(QString, answer);
    UsersFixture f(kMe, kGroups);
    KUserList *users = f.network()->users();
    users->updateUser(f.element(
        userXml(QStringLiteral("accepteduser"), 10, QStringLiteral("<name>Boss</name><surname>The Boss</surname>"))));
    users->updateUser(f.element(userXml(QStringLiteral("accepteduser"), 20, QStringLiteral("<name>Yan</name>"))));
    users->updateUser(f.element(
        userXml(QStringLiteral("banneduser"), 30, QStringLiteral("<name>Zed</name><surname>Boss</surname>"))));
    QCOMPARE(KUser::checkSurname(text, users->userById(forUser)), answer);
}

void tst_KUserList::invitationFields()
{
    UsersFixture f(kMe, kGroups);
    KUserList *users = f.network()->users();
    users->updateUser(
        f.element(userXml(QStringLiteral("inviteduser"), 4,
                          QStringLiteral("<name>Ivy</name><message>__LOCALIZED__:INVITEBYEMAIL</message>"))));
    auto *ivy = qobject_cast<KUserInvited *>(users->userById(4));
    QVERIFY(ivy);
    // The message arrives as a key and not as readable text, so the test asks just for something
    // to show and not for its wording.
    QVERIFY(!ivy->message().isEmpty());
    QCOMPARE(ivy->actions(), (QList<qint32>{51, 49}));
    QSignalSpy actions(ivy, &KItem::actionsChanged);
    QSignalSpy message(ivy, &KUserInvited::messageModified);
    users->updateUser(f.element(
        userXml(QStringLiteral("inviteduser"), 4, QStringLiteral("<refused>1</refused><message>Hi</message>"))));
    // The refusal swaps the first action from 51 to 50, and that has to be announced, because a
    // view showing the old actions would otherwise keep them.
    QCOMPARE(actions.count(), 1);
    QCOMPARE(message.count(), 1);
    QCOMPARE(ivy->actions(), (QList<qint32>{50, 49}));
    // The same element again must stay silent; both counts remain at 1.
    users->updateUser(f.element(
        userXml(QStringLiteral("inviteduser"), 4, QStringLiteral("<refused>1</refused><message>Hi</message>"))));
    QCOMPARE(actions.count(), 1);
    QCOMPARE(message.count(), 1);
    // A busy user offers no actions, whatever its invitation state.
    ivy->setBusy(2);
    QVERIFY(ivy->actions().isEmpty());
}

void tst_KUserList::kindListSignals_data()
{
    QTest::addColumn<QString>("tag");
    QTest::newRow("blocked") << "banneduser";
    QTest::newRow("invites me") << "invitemeuser";
}

// The views hear of every change before and after it, and see the list in creation order.
void tst_KUserList::kindListSignals()
{
    QFETCH(QString, tag);
    UsersFixture f(kMe, kGroups);
    KUserList *users = f.network()->users();
    const bool banned = tag == QLatin1String("banneduser");
    // The two branches have different pointer types, so one is cast to the common base to let the
    // conditional compile.
    KUserKindList *list = banned ? static_cast<KUserKindList *>(users->bannedList()) : users->inviteMeList();
    // Reads the list anew at every call. Called from within a signal handler, it shows what a view
    // would find at that very moment.
    auto ids = [&] {
        QList<int> out;
        if (banned) {
            for (KUserBanned *user : users->bannedList()->users())
                out << user->id();
        } else {
            for (KUserInviteMe *user : users->inviteMeList()->users())
                out << user->id();
        }
        return out;
    };
    QStringList events;
    // Returns a handler that writes the event, the user's id and the list's contents as one text,
    // such as "adding 4 [9]". It refers to events and ids of this function, so the connections
    // mustn't outlive them.
    auto record = [&](const char *what) {
        return [&events, &ids, what](KUser *user) {
            QStringList held;
            for (int id : ids())
                held << QString::number(id);
            events << QStringLiteral("%1 %2 [%3]").arg(QLatin1String(what)).arg(user->id()).arg(held.join(u','));
        };
    };
    connect(list, &KUserKindList::userAboutToBeAdded, this, record("adding"));
    connect(list, &KUserKindList::userAddedToList, this, record("added"));
    connect(list, &KUserKindList::userAboutToBeRemoved, this, record("removing"));
    connect(list, &KUserKindList::userRemovedFromList, this, record("removed"));

    users->updateUser(f.element(userXml(tag, 9)));
    users->updateUser(f.element(userXml(tag, 4)));
    // Unlike users(), which sorts by id, the kind lists keep the order in which the users were
    // made.
    QCOMPARE(ids(), (QList<int>{9, 4}));
    users->updateUser(f.element(userXml(QStringLiteral("usernotfound"), 9)));
    QCOMPARE(ids(), QList<int>{4});
    // The texts pin the timing. At "adding 4" the list still holds 9 alone, at "added 4" it holds
    // both; at "removing 9" the user is still there, and at "removed 9" it is gone.
    QCOMPARE(events,
             (QStringList{"adding 9 []", "added 9 [9]", "adding 4 [9]", "added 4 [9,4]", "removing 9 [9,4]",
                          "removed 9 [4]"}));
    // The handlers are bound to the test object, which lives on, while events and ids are
    // destroyed before the fixture. A signal sent while the fixture is torn down would otherwise
    // reach dead variables.
    disconnect(list, nullptr, this, nullptr);
}

// A contact made mine by this sign-in: one I invited, in this sign-in or an earlier one,
// who comes as a contact now; told once. A contact from before, or one who invited me, is
// none.
void tst_KUserList::newContactsFromMyInvitations()
{
    // Settings outlive the process, so invitations left by an earlier run would make plain
    // contacts look like accepted ones.
    QSettings().remove(QStringLiteral("1/Users/Invited"));
    {
        // Each block is one sign-in: the fixture dies at its end, and what the next block knows of
        // earlier invitations can come from the settings alone.
        UsersFixture f(kMe, kGroups);
        KUserList *users = f.network()->users();
        for (const auto &[tag, id] :
             {std::pair{"inviteduser", 7}, std::pair{"inviteduser", 8}, std::pair{"inviteduser", 11},
              std::pair{"accepteduser", 9}, std::pair{"invitemeuser", 10}})
            users->updateUser(f.element(userXml(QLatin1String(tag), id)));
        users->updateUser(f.element(userXml(QStringLiteral("accepteduser"), 7)));
        users->updateUser(f.element(userXml(QStringLiteral("accepteduser"), 10)));
        // 11 withdrawn.
        users->updateUser(f.element(userXml(QStringLiteral("usernotfound"), 11)));
        QVERIFY(users->takeNewContact(7));
        // Taking the news uses it up, so a second question about the same contact gets false.
        QVERIFY(!users->takeNewContact(7));
        QVERIFY(!users->takeNewContact(9));
        QVERIFY(!users->takeNewContact(10));
    }
    // Signed in again: 8 accepted meanwhile, 11 came back as a contact another way.
    {
        UsersFixture f(kMe, kGroups);
        KUserList *users = f.network()->users();
        for (int id : {7, 8, 11})
            users->updateUser(f.element(userXml(QStringLiteral("accepteduser"), id)));
        // 8 was still an open invitation when the first block ended and comes as a contact now. 7
        // has been told already, and 11 lost its invitation when it was reported as not found.
        QVERIFY(users->takeNewContact(8));
        QVERIFY(!users->takeNewContact(7));
        QVERIFY(!users->takeNewContact(11));
    }
    {
        UsersFixture f(kMe, kGroups);
        KUserList *users = f.network()->users();
        users->updateUser(f.element(userXml(QStringLiteral("accepteduser"), 8)));
        QVERIFY(!users->takeNewContact(8));
    }
    // Nothing is left to remember once 7 and 8 have become contacts and 11 has been withdrawn, so
    // the key itself must be gone.
    QVERIFY(!QSettings().contains(QStringLiteral("1/Users/Invited")));
}

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// after it; without that the test doesn't link.
QTEST_MAIN(tst_KUserList)
#include "tst_kuserlist.moc"
