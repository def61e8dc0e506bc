/*
 * Tests the tree model of the user network and the proxy that sorts and filters it, from the shape
 * of the rows to drags, drops and renames. One sign-in at the start fills a network that all tests
 * share; before each run the same users are fed in again and a new model is built over it. Tests
 * then change the network through XML or contact states and read the effect back through the
 * model, or act on the model and look at its signals and at the requests that reach the server.
 * Because the network outlives each model, a test that adds groups or makes an object busy has to
 * undo it.
 */
#include "appnetwork.h"
#include "core/kclock.h"
#include "core/kitemroles.h"
#include "core/ktranslator.h"
#include "testmainapp.h"
#include "mainwindow/knetworkviewmodel.h"
#include "mainwindow/knetworkviewproxymodel.h"
#include "network/knetwork.h"
#include "commandbodies.h"
#include "scriptedhttpserver.h"
#include "testprompts.h"
#include "users/kgroup.h"
#include "users/kgrouplist.h"
#include "users/kuseraccepted.h"
#include "users/kuseracceptedlist.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"
#include "users/kuserset.h"
#include "spin.h"

#include <QGuiApplication>
#include <QAbstractItemModelTester>
#include <QDataStream>
#include <QDomDocument>
#include <QFontInfo>
#include <QMimeData>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

using AppNetwork::contact;
using AppNetwork::group;
using AppNetwork::network;
using AppNetwork::parse;
using AppNetwork::user;

// User 1 is the signed-in user. The groups have ids 0, 5, 6 and 7; 7 is the highest, which
// cleanup() relies on to tell added groups from these.
const QString kSignIn = QStringLiteral(
    "<answer><meid>1</meid><sid>S-1</sid><me><id>1</id><name>alice</name><statustext>at home</statustext></me>"
    "<groups><group><id>0</id><type>CATEGORY</type><name></name></group>"
    "<group><id>5</id><type>CATEGORY</type><name>Friends</name></group>"
    "<group><id>6</id><type>CATEGORY</type><name>Work</name></group>"
    "<group><id>7</id><type>CATEGORY</type><name>Band</name></group>"
    "</groups></answer>");

// Bob: a contact in three groups; Carol: a contact of Friends, connected by the tests that
// need it; Dave and Erin: users I invited (Erin refused); Finn and Gus invite me; Hal is blocked.
const QStringList kUsers = {
    QStringLiteral("<accepteduser><id>2</id><name>bob</name><statustext>out</statustext><group>5</group>"
                   "<group>6</group><group>7</group><lastconnection>2026-12-10</lastconnection>"
                   "<creationdate>2020-01-02</creationdate></accepteduser>"),
    QStringLiteral("<accepteduser><id>3</id><name>CAROL</name><surname>Caz</surname><group>5</group>"
                   "<creationdate>2021-03-04</creationdate></accepteduser>"),
    QStringLiteral("<inviteduser><id>4</id><name>dave</name><group>6</group><refused>0</refused>"
                   "<message>join</message></inviteduser>"),
    QStringLiteral("<inviteduser><id>8</id><name>erin</name><group>6</group><refused>1</refused>"
                   "<message>no thanks</message></inviteduser>"),
    QStringLiteral("<invitemeuser><id>9</id><name>finn</name><message>hello</message></invitemeuser>"),
    QStringLiteral("<invitemeuser><id>10</id><name>gus</name></invitemeuser>"),
    QStringLiteral("<banneduser><id>11</id><name>hal</name></banneduser>"),
};

// Each pair is a user id and the id of the row's parent it is dragged from, negative for a fixed
// set. The cast to unsigned keeps the bit pattern for the shifts: {2, -2} becomes 00 00 00 02 FF
// FF FF FE.
QByteArray pairs(const QList<QPair<qint32, qint32>> &list)
{
    // Written by hand: two big-endian 32-bit integers per user.
    QByteArray bytes;
    for (const auto &pair : list) {
        for (qint32 value : {pair.first, pair.second}) {
            const quint32 v = static_cast<quint32>(value);
            bytes.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
        }
    }
    return bytes;
}

} // namespace

// The network tree's model and its sorting and filtering proxy over the application's own
// network, signed in from a written answer; commands go to a scripted loopback server.
class tst_KNetworkViewModel : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs this once, and init() and cleanup() around each test function, and for
    // data-driven ones around each row.
    void initTestCase();
    void init();
    void cleanup();
    void shapeAndFixedSets();
    void boundsAndPastTheEnd();
    void roles_data();
    void roles();
    void invitationsLookFollowItsMembers();
    void fontsAndColours();
    void unconnectedCountSkipsConnected();
    void indexesForObject_data();
    void indexesForObject();
    void sortKeys_data();
    void sortKeys();
    void flags_data();
    void flags();
    void dragData_data();
    void dragData();
    void dropsAsSignals();
    void dropsAsMoveUsers_data();
    void dropsAsMoveUsers();
    void truncatedDropData();
    void dropsRefused_data();
    void dropsRefused();
    void blockedUserDroppedOnAGroup();
    void rename();
    void changesUnderTheTester();
    void deletedUsersLeaveTheSets();
    void rootObjectsRegistered();
    void proxyDefaultsAndFlags_data();
    void proxyDefaultsAndFlags();
    void proxySearchIgnoresFlags();
    void proxySortsByKey();

private:
    // The row of an object under the row of a parent object (null: the top level).
    QModelIndex rowOf(KObject *object, KObject *parent) const;
    // Turns the short names of the data tables, such as "set -4", "group 6" or "user 2", into
    // objects.
    KObject *named(const QString &what) const;
    QStringList childTitles(const QAbstractItemModel *model, const QModelIndex &parent) const;

    // The server and the signed-in network last for the whole run, while the model is replaced for
    // each test.
    ScriptedHttpServer mServer;
    std::unique_ptr<KNetworkViewModel> mModel;
};

void tst_KNetworkViewModel::initTestCase()
{
    QVERIFY(AppNetwork::signIn(mServer, kSignIn));
    // The sort keys are computed from today's date, so a fixed clock is what lets sortKeys_data()
    // spell them out.
    KClock::set([] { return QDateTime(QDate(2026, 12, 14), QTime(12, 0)); });
}

// Puts the users back as the tables expect them, since an earlier test may have connected, blocked
// or deleted them. Both contacts are set unconnected before the model is built, so that it starts
// with Bob and Carol in set -2.
void tst_KNetworkViewModel::init()
{
    for (const QString &xml : kUsers)
        network()->updateObjectFromXml(parse(xml));
    for (int id : {2, 3})
        contact(id)->setState(StateUnconnected, 0);
    mModel = std::make_unique<KNetworkViewModel>(network());
}

// Drops the model first, so the group removals below are not followed by a model about to go.
// Groups above 7 were added by a test; changesUnderTheTester() removes its own 9 and 12, but a
// failed check returns early and would leave them to the next test.
void tst_KNetworkViewModel::cleanup()
{
    mModel.reset();
    for (KGroup *g : network()->groups()->groups()) {
        if (g->id() > 7)
            network()->groups()->removeGroup(g);
    }
}

// An object can have several rows: Bob has one under each of his three groups and one under
// "Unconnected users". This asks for all of them, including those in fixed sets, and picks the one
// whose parent matches. The result is an invalid index when there is none.
QModelIndex tst_KNetworkViewModel::rowOf(KObject *object, KObject *parent) const
{
    for (const QModelIndex &index : mModel->indexesForObject(object, true)) {
        if (mModel->objectForIndex(index.parent()) == parent)
            return index;
    }
    return QModelIndex();
}

// "set -4" splits into the kind and the number. Whatever is neither a set nor a group is looked up
// as a user, so callers turn the empty name that means the top level into null themselves. Fixed
// sets come from the current model, which must exist.
KObject *tst_KNetworkViewModel::named(const QString &what) const
{
    const QStringList parts = what.split(u' ');
    const int id = parts.value(1).toInt();
    if (parts.first() == QLatin1String("set"))
        return mModel->fixedSet(id);
    if (parts.first() == QLatin1String("group"))
        return group(id);
    return user(id);
}

// Reads EditTextRole rather than the display text, so a group reads "Work" and not "Work (0/3)".
// It takes a plain item model so that it serves the source model and the proxy alike.
QStringList tst_KNetworkViewModel::childTitles(const QAbstractItemModel *model, const QModelIndex &parent) const
{
    QStringList titles;
    for (int row = 0; row < model->rowCount(parent); ++row)
        titles << model->index(row, 0, parent).data(EditTextRole).toString();
    return titles;
}

void tst_KNetworkViewModel::shapeAndFixedSets()
{
    KNetworkViewModel &m = *mModel;
    // The top level has two rows: the signed-in user, without children, and set -1, which is the
    // root of the network.
    QCOMPARE(m.rowCount(), 2);
    QCOMPARE(m.objectForIndex(m.index(0, 0)), network()->me());
    QCOMPARE(m.objectForIndex(m.index(1, 0)), m.fixedSet(-1));
    QCOMPARE(m.rowCount(m.index(0, 0)), 0);
    const QModelIndex root = m.networkRootIndex();
    QCOMPARE(root, m.index(1, 0));
    // Three fixed sets, then the four groups by id.
    QCOMPARE(childTitles(&m, root),
             (QStringList{"Received Invitations", "Unconnected users", "Banned users", "Default group", "Friends",
                          "Work", "Band"}));
    // The fixed sets take rows 0 to 2 and groups 0, 5, 6 and 7 take rows 3 to 6, so group 6 is at
    // row 5.
    QCOMPARE(m.groupRow(group(6)), 5);
    QCOMPARE(m.parent(m.index(5, 0, root)), root);
    const QModelIndex work = m.index(5, 0, root);
    QCOMPARE(childTitles(&m, work), (QStringList{"Bob", "Dave", "Erin"}));
    QCOMPARE(m.parent(m.index(2, 0, work)), work);
    // The internal id combines the level with the row of the parent: a user under Work, at row 5,
    // has 0x4000 + 5, and Work under the root, at row 1, has 0x2000 + 1. The levels are those
    // LevelRole returns.
    QCOMPARE(m.index(2, 0, work).internalId(), quintptr(0x4005));
    QCOMPARE(work.internalId(), quintptr(0x2001));
    QCOMPARE(root.internalId(), quintptr(0x1000));
    QCOMPARE(childTitles(&m, m.index(0, 0, root)), (QStringList{"Finn", "Gus"}));
    // Only contacts appear here. Dave and Erin are invited and not connected either, but they are
    // not in this set.
    QCOMPARE(childTitles(&m, m.index(1, 0, root)), (QStringList{"Bob", "Caz"}));
    QCOMPARE(childTitles(&m, m.index(2, 0, root)), (QStringList{"Hal"}));
    // -1 holds every contact and every user I invited, and has no rows of its own.
    QCOMPARE(m.fixedSet(-1)->count(), 4);
    // The signed-in user has a row of their own at the top and is not counted in "All users".
    QVERIFY(!m.fixedSet(-1)->users().contains(network()->me()));
    // Of the four fixed sets, "Banned users" is the one that accepts drops; flags_data() shows the
    // same through the item flags.
    QVERIFY(m.fixedSet(-3)->isDropEnabled());
    QVERIFY(!m.fixedSet(-1)->isDropEnabled() && !m.fixedSet(-2)->isDropEnabled() && !m.fixedSet(-4)->isDropEnabled());
}

void tst_KNetworkViewModel::boundsAndPastTheEnd()
{
    KNetworkViewModel &m = *mModel;
    const QModelIndex root = m.networkRootIndex();
    QVERIFY(!m.index(2, 0).isValid());
    QVERIFY(!m.index(-1, 0).isValid());
    QVERIFY(!m.index(0, 1).isValid());
    // The root has seven rows, 0 to 6, so 7 is the first one past the end.
    QVERIFY(!m.index(7, 0, root).isValid());
    // Row 4 is Friends, which holds Bob and Caz at rows 0 and 1.
    QVERIFY(!m.index(3, 0, m.index(4, 0, root)).isValid());
    QVERIFY(!m.index(0, 0, m.index(0, 0)).isValid());
    // An index made before a group went reads as nothing rather than past the list.
    const QModelIndex band = m.index(6, 0, root);
    // Bob is the member of Band, so this index names a user by rows alone; once the group is gone,
    // both the parent's row and the user's lie past the end.
    const QModelIndex bandUser = m.index(0, 0, band);
    QVERIFY(bandUser.isValid());
    network()->groups()->removeGroup(group(7));
    QVERIFY(!m.objectForIndex(band));
    QVERIFY(!m.objectForIndex(bandUser));
    QVERIFY(!band.data(DisplayTextRole).isValid());
    QCOMPARE(m.rowCount(band), 0);
    QVERIFY(!m.data(QModelIndex(), ObjectRole).isValid());
    // init() feeds only users in again, so the group has to be created here for the tests that
    // follow. It comes before Bob's XML, which names group 7 and puts him back into it.
    network()->groups()->createGroup(parse(QStringLiteral("<group><id>7</id><name>Band</name></group>")));
    network()->updateObjectFromXml(parse(kUsers.first()));
}

// Each row names an object and the parent whose row is meant, an empty parent being the top level.
// The titles show the count rules: sets show their number of users, groups show connected members
// out of all.
void tst_KNetworkViewModel::roles_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<qint64>("level");
    QTest::addColumn<bool>("hasIcon");

    QTest::newRow("me") << "user 1"
                        << ""
                        << "Alice"
                        << "Alice - at home"
                        << "at home" << false << qint64(0x1000) << true;
    QTest::newRow("network root") << "set -1"
                                  << ""
                                  << "All users (4)"
                                  << ""
                                  << "" << true << qint64(0x1000) << false;
    QTest::newRow("invitations") << "set -4"
                                 << "set -1"
                                 << "Received Invitations (2)"
                                 << ""
                                 << "" << true << qint64(0x2000) << false;
    QTest::newRow("unconnected") << "set -2"
                                 << "set -1"
                                 << "Unconnected users (2)"
                                 << ""
                                 << "" << true << qint64(0x2000) << false;
    QTest::newRow("banned") << "set -3"
                            << "set -1"
                            << "Banned users (1)"
                            << ""
                            << "" << true << qint64(0x2000) << false;
    // Work holds Bob, Dave and Erin and none of them is connected, hence 0/3. Invited users count
    // in the total.
    QTest::newRow("group, users not blocked") << "group 6"
                                              << "set -1"
                                              << "Work (0/3)"
                                              << ""
                                              << "" << true << qint64(0x2000) << false;
    QTest::newRow("contact, unconnected") << "user 2"
                                          << "group 5"
                                          << "Bob"
                                          << "Bob - out"
                                          << "out" << false << qint64(0x4000) << true;
    // The row shows the surname alone, while the tip adds the login. The login arrives as "CAROL"
    // and is shown as "Carol".
    QTest::newRow("contact with surname, format 1 in the tip") << "user 3"
                                                               << "group 5"
                                                               << "Caz"
                                                               << "Caz (Carol)"
                                                               << "" << false << qint64(0x4000) << true;
    // Dave's XML has the message "join", but while the invitation waits it is not shown as a
    // status. The next row has the refused case, where the message takes that place.
    QTest::newRow("invited, waiting") << "user 4"
                                      << "group 6"
                                      << "Dave"
                                      << "Dave"
                                      << "" << false << qint64(0x4000) << true;
    QTest::newRow("invited, refused: its message") << "user 8"
                                                   << "group 6"
                                                   << "Erin"
                                                   << "Erin - no thanks"
                                                   << "no thanks" << false << qint64(0x4000) << true;
    QTest::newRow("invites me: its message") << "user 9"
                                             << "set -4"
                                             << "Finn"
                                             << "Finn - hello"
                                             << "hello" << false << qint64(0x4000) << true;
    QTest::newRow("blocked") << "user 11"
                             << "set -3"
                             << "Hal"
                             << "Hal"
                             << "" << false << qint64(0x4000) << true;
}

void tst_KNetworkViewModel::roles()
{
    QFETCH(QString, object);
    QFETCH(QString, parent);
    QFETCH(QString, display);
    QFETCH(QString, tip);
    QFETCH(QString, status);
    QFETCH(bool, connected);
    QFETCH(qint64, level);
    QFETCH(bool, hasIcon);
    KObject *o = named(object);
    QVERIFY(o);
    // The same user can look up different rows, so the expected parent is part of the search and
    // not a detail checked later.
    const QModelIndex index = rowOf(o, parent.isEmpty() ? nullptr : named(parent));
    QVERIFY(index.isValid());
    QCOMPARE(index.data(Qt::DisplayRole).toString(), display);
    QCOMPARE(index.data(DisplayTextRole).toString(), display);
    QCOMPARE(index.data(EditTextRole).toString(), o->title());
    QCOMPARE(index.data(Qt::ToolTipRole).toString(), tip);
    QCOMPARE(index.data(StatusTextRole).toString(), status);
    // For users the status is a valid value even when it is empty; groups and sets return an
    // invalid one. PictureRole below follows the same split.
    QCOMPARE(index.data(StatusTextRole).isValid(), o->kind() == KObject::USER);
    QCOMPARE(index.data(ConnectedRole).toBool(), connected);
    QCOMPARE(index.data(LevelRole).toLongLong(), level);
    QCOMPARE(index.data(ObjectRole).value<KObject *>(), o);
    QCOMPARE(index.data(ItemRole).value<KItem *>(), static_cast<KItem *>(o));
    QCOMPARE(!index.data(IconRole).value<QIcon>().isNull(), hasIcon);
    QCOMPARE(index.data(PictureRole).isValid(), o->kind() == KObject::USER);
    QCOMPARE(index.data(PendingRole).toBool(), false);
    // For a user the filter text is the name in the longer format, which is the tip up to " - ":
    // "Finn - hello" gives "Finn" and "Caz (Carol)" stays whole. Accents are taken out, so a
    // search need not type them.
    const QString filtered = o->kind() == KObject::USER ? tip.section(QLatin1String(" - "), 0, 0) : o->title();
    QCOMPARE(index.data(FilterRole).toString(), KTranslator::removeAccents(filtered));
    QVERIFY(!index.data(Qt::UserRole).isValid());

    // A busy object shows what it is busy with, and no status.
    o->setBusy(3);
    // Busy state 3 stands for a rename; it is the state that rename() finds after setData().
    QCOMPARE(index.data(DisplayTextRole).toString(), QStringLiteral("Renaming..."));
    QCOMPARE(index.data(PendingRole).toBool(), true);
    if (o->kind() == KObject::USER)
        QCOMPARE(index.data(StatusTextRole).toString(), QString());
    // The object belongs to the shared network and init() does not clear the busy state, so it
    // would carry over into later tests.
    o->clearBusy();
}

// The "Received Invitations" row is orange and bold while it has members, grey and plain when
// empty. The look depends on its children, so the model has to report the row itself as changed
// when the last one leaves.
void tst_KNetworkViewModel::invitationsLookFollowItsMembers()
{
    const QModelIndex invitations = mModel->index(0, 0, mModel->networkRootIndex());
    const QColor orange(244, 129, 32);
    const QColor grey(123, 123, 123);
    QCOMPARE(invitations.data(Qt::ForegroundRole).value<QColor>(), orange);
    QVERIFY(invitations.data(Qt::FontRole).value<QFont>().bold());

    QSignalSpy changed(mModel.get(), &QAbstractItemModel::dataChanged);
    // A "usernotfound" answer removes the user, which takes Finn and Gus out of the set one after
    // the other.
    for (int id : {9, 10})
        network()->updateObjectFromXml(parse(QStringLiteral("<usernotfound><id>%1</id></usernotfound>").arg(id)));
    QCOMPARE(mModel->rowCount(invitations), 0);
    QCOMPARE(invitations.data(Qt::ForegroundRole).value<QColor>(), grey);
    QVERIFY(!invitations.data(Qt::FontRole).value<QFont>().bold());
    // Other rows may be reported as well, so it is enough that one of the signals starts at this
    // row.
    bool rowRefreshed = false;
    for (const auto &args : changed)
        rowRefreshed |= args.at(0).value<QModelIndex>() == invitations;
    QVERIFY(rowRefreshed);

    // The first arrival turns it orange and bold again.
    network()->updateObjectFromXml(parse(kUsers.at(4)));
    // kUsers.at(4) is Finn, who is the set's only member at this point.
    QCOMPARE(mModel->rowCount(invitations), 1);
    QCOMPARE(invitations.data(Qt::ForegroundRole).value<QColor>(), orange);
    QVERIFY(invitations.data(Qt::FontRole).value<QFont>().bold());
}

void tst_KNetworkViewModel::fontsAndColours()
{
    // QFontInfo gives the size really used; a QFont set in points returns -1 from pixelSize().
    const int base = QFontInfo(QFont()).pixelSize();
    const QModelIndex root = mModel->networkRootIndex();
    const QModelIndex bob = rowOf(user(2), group(5));
    const QModelIndex me = mModel->index(0, 0);
    // Sets and groups are two pixels larger than the default font, users one pixel.
    QCOMPARE(root.data(Qt::FontRole).value<QFont>().pixelSize(), base + 2);
    QCOMPARE(mModel->index(4, 0, root).data(Qt::FontRole).value<QFont>().pixelSize(), base + 2);
    QCOMPARE(bob.data(Qt::FontRole).value<QFont>().pixelSize(), base + 1);
    QCOMPARE(me.data(Qt::FontRole).value<QFont>().pixelSize(), base + 1);
    QCOMPARE(root.data(Qt::ForegroundRole).value<QColor>(), QColor(123, 123, 123));
    QCOMPARE(me.data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
    QCOMPARE(bob.data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::gray));
    // An invited user is grey like an unconnected contact, and a connected contact is black as the
    // signed-in user is.
    QCOMPARE(rowOf(user(4), group(6)).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::gray));
    // Bob's index stays usable here: connecting takes him out of set -2, but his row under Friends
    // does not move.
    contact(2)->setState(StateConnected, 0);
    QCOMPARE(bob.data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
    QCOMPARE(bob.data(ConnectedRole).toBool(), true);
}

void tst_KNetworkViewModel::unconnectedCountSkipsConnected()
{
    const QModelIndex row = mModel->index(1, 0, mModel->networkRootIndex());
    QCOMPARE(row.data().toString(), QStringLiteral("Unconnected users (2)"));
    // A member that is connected at this moment is never counted, even while still a member.
    network()->users()->acceptedList()->disconnect(mModel.get());
    // With the model cut off from the list's signals, Carol stays a member of the set while her
    // state changes, which separates the count in the text from the number of rows. Connecting
    // still counts as unconnected.
    contact(3)->setState(StateConnecting, 0);
    QCOMPARE(row.data().toString(), QStringLiteral("Unconnected users (2)"));
    contact(3)->setState(StateConnected, 0);
    QCOMPARE(row.data().toString(), QStringLiteral("Unconnected users (1)"));
    // Both users still have a row although the text now counts one: the count looks at each
    // member's state at the time it is read.
    QCOMPARE(mModel->rowCount(row), 2);
    // Back in step: the contact list's signals move members in and out.
    mModel = std::make_unique<KNetworkViewModel>(network());
    // The new model reads the states as it is built, so Carol, connected by now, is left out from
    // the start.
    QCOMPARE(mModel->fixedSet(-2)->users(), (QList<KUser *>{user(2)}));
    contact(2)->setState(StateConnected, 0);
    QCOMPARE(mModel->fixedSet(-2)->count(), 0);
    // The text of a group follows the states too: both of its members are connected, then one
    // after Carol disconnects.
    QCOMPARE(mModel->index(4, 0, mModel->networkRootIndex()).data().toString(), QStringLiteral("Friends (2/2)"));
    contact(3)->setState(StateUnconnected, 0);
    QCOMPARE(mModel->fixedSet(-2)->users(), (QList<KUser *>{user(3)}));
    QCOMPARE(mModel->index(4, 0, mModel->networkRootIndex()).data().toString(), QStringLiteral("Friends (1/2)"));
}

// With "all" false, rows inside fixed sets and the rows of the sets themselves are left out, so
// Bob keeps three rows of four and an inviting user has none. The rows come in group order, with
// the fixed set last.
void tst_KNetworkViewModel::indexesForObject_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<bool>("all");
    // Each row as "<parent object's id>/<row>", the top level as "top/<row>".
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("contact in three groups, all") << "user 2" << true << QStringList{"5/0", "6/0", "7/0", "-2/0"};
    QTest::newRow("contact in three groups") << "user 2" << false << QStringList{"5/0", "6/0", "7/0"};
    QTest::newRow("me") << "user 1" << true << QStringList{"top/0"};
    QTest::newRow("group") << "group 6" << false << QStringList{"-1/5"};
    QTest::newRow("fixed set, all") << "set -3" << true << QStringList{"-1/2"};
    QTest::newRow("fixed set, not all") << "set -3" << false << QStringList{};
    QTest::newRow("network root, all") << "set -1" << true << QStringList{"top/1"};
    QTest::newRow("inviting user, all") << "user 10" << true << QStringList{"-4/1"};
    QTest::newRow("inviting user") << "user 10" << false << QStringList{};
    QTest::newRow("blocked user, all") << "user 11" << true << QStringList{"-3/0"};
}

void tst_KNetworkViewModel::indexesForObject()
{
    QFETCH(QString, object);
    QFETCH(bool, all);
    QFETCH(QStringList, rows);
    QStringList got;
    for (const QModelIndex &index : mModel->indexesForObject(named(object), all)) {
        // Each index must lead back to the object it was asked for, so the two lookups are checked
        // against each other.
        QCOMPARE(mModel->objectForIndex(index), named(object));
        KObject *parent = mModel->objectForIndex(index.parent());
        // The parent's id is negative for a fixed set, so Bob's row among the unconnected reads
        // "-2/0".
        got << (parent ? QString::number(parent->id()) : QStringLiteral("top")) + u'/' + QString::number(index.row());
    }
    QCOMPARE(got, rows);
    QVERIFY(mModel->indexesForObject(nullptr, true).isEmpty());
}

// The keys are compared as text, which is why each starts with a rank digit and dates are written
// year first. Mirroring a date around today makes a recent one sort before an old one.
void tst_KNetworkViewModel::sortKeys_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QStringList>("keys"); // roles 140 to 143
    // Today is 2026-12-14: a date d sorts as today + (today - d).
    QTest::newRow("me") << "user 1"
                        << "" << QStringList{"0Alice", "0Alice", "0alice", "0Alice"};
    // Bob was last connected on 2026-12-10, 4 days before today, which mirrors to 2026.12.18. He
    // was created on 2020-01-02, 2538 days before, which mirrors to 2033.11.25. The leading 1 and
    // 2 are ranks, not part of the years.
    QTest::newRow("contact, unconnected")
        << "user 2"
        << "group 5" << QStringList{"1Bob", "12026.12.18Bob", "bob", "22033.11.25Bob"};
    // Dave has no creation date and gets one 36500 days ahead, which sorts him after Bob in that
    // key.
    QTest::newRow("invited") << "user 4"
                             << "group 6"
                             << QStringList{"1Dave", "2Dave", "100dave",
                                            "2" + QDate(2026, 12, 14).addDays(36500).toString("yyyy.MM.dd") + "Dave"};
    // The first digit orders the rows under the root whatever their names: invitations 0, groups
    // 1, unconnected users 2, banned users 3.
    QTest::newRow("group") << "group 6"
                           << "set -1" << QStringList{"1Work", "1Work", "1", "1Work"};
    QTest::newRow("-4") << "set -4"
                        << "set -1" << QStringList{"0Received Invitations", "0", "0", "0Received Invitations"};
    QTest::newRow("-1") << "set -1"
                        << "" << QStringList{"1All users", "1", "1", "1All users"};
    QTest::newRow("-2") << "set -2"
                        << "set -1" << QStringList{"2Unconnected users", "2", "2", "2Unconnected users"};
    QTest::newRow("-3") << "set -3"
                        << "set -1" << QStringList{"3Banned users", "3", "3", "3Banned users"};
}

void tst_KNetworkViewModel::sortKeys()
{
    QFETCH(QString, object);
    QFETCH(QString, parent);
    QFETCH(QStringList, keys);
    const QModelIndex index = rowOf(named(object), parent.isEmpty() ? nullptr : named(parent));
    QVERIFY(index.isValid());
    QStringList got;
    // Counts through the roles by number, so the four sort roles must stay consecutive and in this
    // order.
    for (int role = SortByNameRole; role <= SortByCreationDateRole; ++role)
        got << index.data(role).toString();
    QCOMPARE(got, keys);
}

// Every row here can be dragged as far as the flags go; mimeData() decides what a drag really
// carries and gives nothing for a group or for the signed-in user.
void tst_KNetworkViewModel::flags_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<int>("flags");
    const int base = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    const int drag = base | Qt::ItemIsDragEnabled;
    QTest::newRow("me: no drop, not renamable") << "user 1"
                                                << "" << drag;
    QTest::newRow("network root") << "set -1"
                                  << "" << drag;
    QTest::newRow("invitations") << "set -4"
                                 << "set -1" << drag;
    QTest::newRow("banned users take drops") << "set -3"
                                             << "set -1" << (drag | Qt::ItemIsDropEnabled);
    QTest::newRow("plain group, renamable") << "group 6"
                                            << "set -1" << (drag | Qt::ItemIsDropEnabled | Qt::ItemIsEditable);
    // The drop flag on a user does not mean a drop succeeds: dropsRefused_data() has a user as
    // target and expects a refusal.
    QTest::newRow("contact") << "user 2"
                             << "group 5" << (drag | Qt::ItemIsDropEnabled | Qt::ItemIsEditable);
    // An invited user differs from a contact in one flag, as it cannot be renamed.
    QTest::newRow("invited") << "user 4"
                             << "group 6" << (drag | Qt::ItemIsDropEnabled);
}

void tst_KNetworkViewModel::flags()
{
    QFETCH(QString, object);
    QFETCH(QString, parent);
    QFETCH(int, flags);
    KObject *o = named(object);
    const QModelIndex index = rowOf(o, parent.isEmpty() ? nullptr : named(parent));
    QCOMPARE(int(mModel->flags(index)), flags);
    // A busy object can be neither dragged, renamed nor dropped on.
    o->setBusy(1);
    // Only selecting remains while a command is under way for the object.
    QCOMPARE(int(mModel->flags(index)), int(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
    o->clearBusy();
    // An invalid index stands for the empty area and has no flags, so nothing can be dropped
    // there.
    QCOMPARE(int(mModel->flags(QModelIndex())), 0);
}

// The bytes keep the order of the indexes, and the text joins the shown names with spaces. An
// empty byte array means that mimeData() must return null.
void tst_KNetworkViewModel::dragData_data()
{
    QTest::addColumn<QStringList>("rows"); // "<user id>@<parent id>"
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("from a group") << QStringList{"2@6"} << pairs({{2, 6}}) << "Bob";
    QTest::newRow("two, from a group and a fixed set")
        << QStringList{"3@5", "9@-4"} << pairs({{3, 5}, {9, -4}}) << "Caz Finn";
    QTest::newRow("from unconnected users") << QStringList{"2@-2"} << pairs({{2, -2}}) << "Bob";
    QTest::newRow("me: nothing") << QStringList{"1@top"} << QByteArray() << "";
    // Bob alone could be dragged, but one blocked user in the selection cancels the whole drag.
    QTest::newRow("a blocked user spoils all") << QStringList{"2@6", "11@-3"} << QByteArray() << "";
    QTest::newRow("a group: nothing") << QStringList{"6@-1"} << QByteArray() << "";
    QTest::newRow("empty") << QStringList{} << QByteArray() << "";
}

void tst_KNetworkViewModel::dragData()
{
    QFETCH(QStringList, rows);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QModelIndexList indexes;
    for (const QString &row : rows) {
        const int id = row.section(u'@', 0, 0).toInt();
        const QString parent = row.section(u'@', 1);
        // Group 6 is the one group that the table drags, so this id is taken as a group and any
        // other as a user.
        KObject *object = id == 6 ? static_cast<KObject *>(group(6)) : user(id);
        // "top" means no parent, a negative number a fixed set, and the rest a group.
        KObject *parentObject = parent == QLatin1String("top") ? nullptr
            : parent.toInt() < 0                               ? mModel->fixedSet(parent.toInt())
                                                               : group(parent.toInt());
        const QModelIndex index = rowOf(object, parentObject);
        QVERIFY2(index.isValid(), qPrintable(row));
        indexes << index;
    }
    // mimeData() hands its result over to the caller, so the test has to delete it.
    std::unique_ptr<QMimeData> data(mModel->mimeData(indexes));
    QCOMPARE(bool(data), !bytes.isEmpty());
    if (!data)
        return;
    QCOMPARE(data->formats().first(), QStringLiteral("kobject/user"));
    QCOMPARE(data->data(QStringLiteral("kobject/user")), bytes);
    QCOMPARE(data->text(), text);
    QCOMPARE(mModel->mimeTypes(), QStringList{"kobject/user"});
}

// Drops that need the user's consent or another command leave the model as signals. The request
// count taken at the start shows at the end that the model sent nothing by itself.
void tst_KNetworkViewModel::dropsAsSignals()
{
    QSignalSpy accept(mModel.get(), &KNetworkViewModel::acceptInvit);
    QSignalSpy refuse(mModel.get(), &KNetworkViewModel::refuseInvit);
    QSignalSpy ban(mModel.get(), &KNetworkViewModel::banUsers);
    const int requests = mServer.requests().size();
    QMimeData data;
    data.setData(QStringLiteral("kobject/user"), pairs({{9, -4}, {10, -4}}));
    // The drop calls name the target by its own row, column 0 and its parent, not by passing the
    // target as the parent with row -1.
    const QModelIndex work = rowOf(group(6), mModel->fixedSet(-1));
    const QModelIndex banned = rowOf(mModel->fixedSet(-3), mModel->fixedSet(-1));

    // Two users who invite me dropped onto a group: one acceptance with both.
    QVERIFY(mModel->dropMimeData(&data, Qt::MoveAction, work.row(), 0, work.parent()));
    QCOMPARE(accept.size(), 1);
    QCOMPARE(accept.at(0).at(0).value<QList<KUser *>>(), (QList<KUser *>{user(9), user(10)}));
    QCOMPARE(accept.at(0).at(1).value<KGroup *>(), group(6));

    // Onto "Banned users": one refusal with both.
    QVERIFY(mModel->dropMimeData(&data, Qt::MoveAction, banned.row(), 0, banned.parent()));
    QCOMPARE(refuse.size(), 1);
    QCOMPARE(refuse.at(0).at(0).value<QList<KUser *>>(), (QList<KUser *>{user(9), user(10)}));
    // Users who invite me are refused, not banned, so the ban signal must stay silent here.
    QCOMPARE(ban.size(), 0);

    // A contact and an inviting user onto "Banned users": the contact's group rows are banned.
    data.setData(QStringLiteral("kobject/user"), pairs({{2, 5}, {9, -4}}));
    QVERIFY(mModel->dropMimeData(&data, Qt::MoveAction, banned.row(), 0, banned.parent()));
    QCOMPARE(refuse.size(), 2);
    QCOMPARE(refuse.at(1).at(0).value<QList<KUser *>>(), (QList<KUser *>{user(9)}));
    QCOMPARE(ban.size(), 1);
    // The drag came from Friends alone, yet the signal carries Bob's rows in all three of his
    // groups and leaves out the one among the unconnected.
    QCOMPARE(ban.at(0).at(0).value<QModelIndexList>(), mModel->indexesForObject(user(2), false));
    QCOMPARE(mServer.requests().size(), requests);
}

// The expected bodies are form-encoded: %5B and %5D are square brackets, so the first one reads
// sources[0]=5, dest=6, copy=NO, types[0]=USER, ids[0]=3.
void tst_KNetworkViewModel::dropsAsMoveUsers_data()
{
    QTest::addColumn<QByteArray>("pairs");
    QTest::addColumn<int>("target");
    QTest::addColumn<bool>("copy");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("from a group, moved") << pairs(
        {{3, 5}}) << 6 << false << QByteArray("sources%5B0%5D=5&dest=6&copy=NO&types%5B0%5D=USER&ids%5B0%5D=3");
    // A fixed set cannot be the source of a move, so -2 is replaced by Bob's first group, 5. The
    // target 0 is the default group.
    QTest::newRow("from unconnected users: the first group is the source, copied")
        << pairs({{2, -2}}) << 0 << true
        << QByteArray("sources%5B0%5D=5&dest=0&copy=YES&types%5B0%5D=USER&ids%5B0%5D=2");
    // No user has id 99. Dave is left and becomes entry 0, with his own source group 6.
    QTest::newRow("unknown users are skipped")
        << pairs({{99, 5}, {4, 6}}) << 7 << false
        << QByteArray("sources%5B0%5D=6&dest=7&copy=NO&types%5B0%5D=USER&ids%5B0%5D=4");
}

void tst_KNetworkViewModel::dropsAsMoveUsers()
{
    QFETCH(QByteArray, pairs);
    QFETCH(int, target);
    QFETCH(bool, copy);
    QFETCH(QByteArray, body);
    const int requests = mServer.requests().size();
    QMimeData data;
    data.setData(QStringLiteral("kobject/user"), pairs);
    const QModelIndex index = rowOf(group(target), mModel->fixedSet(-1));
    QVERIFY(mModel->dropMimeData(&data, copy ? Qt::CopyAction : Qt::MoveAction, index.row(), 0, index.parent()));
    // The command is sent asynchronously, so the test runs the event loop until one more request
    // has arrived.
    QTRY_COMPARE_WITH_TIMEOUT(mServer.requests().size(), requests + 1, 20000);
    QCOMPARE(mServer.requests().last().path, QByteArray("/commands/cmd_moveusers.php"));
    // "S-1" is the session id from the sign-in answer.
    QCOMPARE(lastCommandBody(mServer, "S-1"), body);
}

void tst_KNetworkViewModel::truncatedDropData()
{
    // A pair cut short ends the reading: the whole pair before it still counts.
    const int requests = mServer.requests().size();
    QMimeData data;
    // The length is given because the literal holds zero bytes. The six bytes are a whole user id,
    // 2, and half of the parent id, so Bob must not be in the command.
    data.setData(QStringLiteral("kobject/user"), pairs({{3, 5}}) + QByteArray("\0\0\0\2\0\0", 6));
    const QModelIndex work = rowOf(group(6), mModel->fixedSet(-1));
    QVERIFY(mModel->dropMimeData(&data, Qt::MoveAction, work.row(), 0, work.parent()));
    QTRY_COMPARE_WITH_TIMEOUT(mServer.requests().size(), requests + 1, 20000);
    QCOMPARE(lastCommandBody(mServer, "S-1"),
             QByteArray("sources%5B0%5D=5&dest=6&copy=NO&types%5B0%5D=USER&ids%5B0%5D=3"));
}

// Each row breaks one condition of a drop that would otherwise work: the format, the target or the
// users.
void tst_KNetworkViewModel::dropsRefused_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("pairs");
    QTest::addColumn<QString>("target");
    QTest::newRow("wrong type") << "text/plain" << pairs({{3, 5}}) << "group 6";
    QTest::newRow("onto a user") << "kobject/user" << pairs({{3, 5}}) << "user 2";
    QTest::newRow("onto the network root: would read as a removal") << "kobject/user" << pairs({{3, 5}}) << "set -1";
    QTest::newRow("onto received invitations") << "kobject/user" << pairs({{3, 5}}) << "set -4";
    QTest::newRow("nobody known") << "kobject/user" << pairs({{99, 5}}) << "group 6";
}

void tst_KNetworkViewModel::dropsRefused()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, pairs);
    QFETCH(QString, target);
    const int requests = mServer.requests().size();
    QMimeData data;
    data.setData(format, pairs);
    KObject *object = named(target);
    QModelIndex index;
    // Keeps the last row found. For "user 2" that is the one among the unconnected users; the
    // other targets have a single row.
    for (const QModelIndex &i : mModel->indexesForObject(object, true))
        index = i;
    QVERIFY(index.isValid());
    QVERIFY(!mModel->dropMimeData(&data, Qt::MoveAction, index.row(), 0, index.parent()));
    // Row -1 without a parent is a drop on the empty area of the view.
    QVERIFY(!mModel->dropMimeData(&data, Qt::MoveAction, -1, -1, QModelIndex()));
    // Gives the event loop time to deliver a request sent by mistake; counting at once would miss
    // it.
    QTest::qWait(50);
    QCOMPARE(mServer.requests().size(), requests);
}

void tst_KNetworkViewModel::blockedUserDroppedOnAGroup()
{
    // A blocked user dropped on a group is invited again into it, through the wizard.
    TestPrompts prompts;
    QString name;
    KGroup *into = nullptr;
    // Takes the place of the invitation wizard and records what it was asked for, so no window
    // opens.
    prompts.onInviteUserByName = [&](const QString &n, KGroup *g, const QString &, QWidget *) {
        name = n;
        into = g;
    };
    const int requests = mServer.requests().size();
    QMimeData data;
    data.setData(QStringLiteral("kobject/user"), pairs({{11, -3}}));
    QModelIndex index;
    for (const QModelIndex &i : mModel->indexesForObject(group(6), true))
        index = i;
    QVERIFY(mModel->dropMimeData(&data, Qt::MoveAction, index.row(), 0, index.parent()));
    QCOMPARE(prompts.calls, QStringList{"inviteUserByName"});
    // The wizard gets the login as stored, "hal", not the capitalised name the row shows.
    QCOMPARE(name, QStringLiteral("hal"));
    QCOMPARE(into, group(6));
    QTest::qWait(50);
    QCOMPARE(mServer.requests().size(), requests);
}

// Renaming goes through setData(), which trims the text, compares it with the current name and
// sends a command only for a real change. The object is busy from the call until the answer has
// come.
void tst_KNetworkViewModel::rename()
{
    const int requests = mServer.requests().size();
    const QModelIndex work = rowOf(group(6), mModel->fixedSet(-1));
    // The same name once trimmed sends nothing, and still reports success.
    QVERIFY(mModel->setData(work, QStringLiteral("  Work "), Qt::EditRole));
    // With the display role the call also returns true but sends nothing; the edit role is the one
    // that renames.
    QVERIFY(mModel->setData(work, QStringLiteral("Jobs"), Qt::DisplayRole));
    QTest::qWait(50);
    QCOMPARE(mServer.requests().size(), requests);
    QVERIFY(mModel->setData(work, QStringLiteral(" Jobs  "), Qt::EditRole));
    // The busy state is set before the call returns, so the row reads "Renaming..." without
    // waiting for the server.
    QCOMPARE(group(6)->busyState(), 3);
    QCOMPARE(work.data().toString(), QStringLiteral("Renaming..."));
    QTRY_COMPARE_WITH_TIMEOUT(mServer.requests().size(), requests + 1, 20000);
    QCOMPARE(mServer.requests().last().path, QByteArray("/commands/cmd_renameobject.php"));
    QCOMPARE(lastCommandBody(mServer, "S-1"), QByteArray("name=Jobs&types%5B0%5D=GROUP&ids%5B0%5D=6"));
    // Waiting for the end of the command also keeps the shared group from entering the next test
    // still busy.
    QTRY_COMPARE_WITH_TIMEOUT(group(6)->busyState(), 0, 20000);
}

void tst_KNetworkViewModel::changesUnderTheTester()
{
    KNetworkViewProxyModel proxy;
    proxy.setSourceModel(mModel.get());
    proxy.sort(0);
    // The testers check the models on each change signal and report an inconsistency as a test
    // failure. The proxy has one of its own, since it turns the model's row changes into moves of
    // its sorted rows.
    QAbstractItemModelTester modelTester(mModel.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester proxyTester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
    KUserList *users = network()->users();
    KGroupList *groups = network()->groups();

    // Groups come, also among the ones there (ids are kept in order), and go.
    groups->createGroup(parse(QStringLiteral("<group><id>12</id><name>Zoo</name></group>")));
    groups->createGroup(parse(QStringLiteral("<group><id>9</id><name>Art</name></group>")));
    // Group 9 was created after 12 but goes before it: ids 0, 5, 6, 7, 9 and 12 fill rows 3 to 8.
    QCOMPARE(mModel->groupRow(group(9)), 7);
    QCOMPARE(mModel->groupRow(group(12)), 8);
    QCOMPARE(mModel->index(7, 0, mModel->networkRootIndex()).data(EditTextRole).toString(), QStringLiteral("Art"));

    // Users join and leave groups; a new contact without a connection joins -1 and -2.
    users->updateUser(parse(QStringLiteral("<accepteduser><id>20</id><name>ivy</name><group>9</group>"
                                           "<group>12</group></accepteduser>")));
    QCOMPARE(mModel->rowCount(mModel->index(7, 0, mModel->networkRootIndex())), 1);
    QVERIFY(mModel->fixedSet(-2)->users().contains(user(20)));
    QVERIFY(mModel->fixedSet(-1)->users().contains(user(20)));
    // The update lists the user's groups in full, so leaving out group 9 takes Ivy out of it. She
    // is still in 12 and therefore still in the fixed sets.
    users->updateUser(
        parse(QStringLiteral("<accepteduser><id>20</id><name>ivy</name><group>12</group></accepteduser>")));
    QVERIFY(mModel->fixedSet(-2)->users().contains(user(20)));
    // Leaving the last group leaves the fixed sets too.
    groups->groupById(12)->removeUser(user(20));
    QVERIFY(!mModel->fixedSet(-2)->users().contains(user(20)));
    QVERIFY(!mModel->fixedSet(-1)->users().contains(user(20)));
    // Brings Ivy back with a group, so that the state changes below act on a contact again.
    users->updateUser(
        parse(QStringLiteral("<accepteduser><id>20</id><name>ivy</name><group>9</group></accepteduser>")));

    // Contacts connect and disconnect.
    contact(2)->setState(StateConnected, 0);
    QVERIFY(!mModel->fixedSet(-2)->users().contains(user(2)));
    contact(20)->setState(StateConnected, 0);
    contact(2)->setState(StateUnconnected, 0);
    QVERIFY(mModel->fixedSet(-2)->users().contains(user(2)));

    // Blocked and inviting lists change; a user changing kind moves between them.
    users->updateUser(parse(QStringLiteral("<banneduser><id>4</id><name>dave</name></banneduser>")));
    // Dave was invited, which put him in -1; once blocked he moves to -3 and leaves it.
    QVERIFY(mModel->fixedSet(-3)->users().contains(user(4)));
    QVERIFY(!mModel->fixedSet(-1)->users().contains(user(4)));
    users->updateUser(
        parse(QStringLiteral("<accepteduser><id>9</id><name>finn</name><group>5</group></accepteduser>")));
    QVERIFY(!mModel->fixedSet(-4)->users().contains(user(9)));
    QVERIFY(mModel->fixedSet(-2)->users().contains(user(9)));
    users->updateUser(parse(QStringLiteral("<invitemeuser><id>21</id><name>jo</name></invitemeuser>")));
    // A new inviting user goes to the end of the set.
    QCOMPARE(mModel->fixedSet(-4)->users().last(), user(21));
    users->updateUser(parse(QStringLiteral("<usernotfound><id>11</id></usernotfound>")));
    QCOMPARE(mModel->fixedSet(-3)->users(), (QList<KUser *>{user(4)}));

    // Groups go with their members.
    groups->removeGroup(group(9));
    groups->removeGroup(group(12));
    // Three fixed sets and the four groups of the sign-in are left. Finn, a contact by now, is
    // deleted below like the added users, and init() brings him back as an inviting user.
    QCOMPARE(mModel->rowCount(mModel->networkRootIndex()), 7);

    // Put back what the other tests expect.
    for (int id : {9, 20, 21})
        users->updateUser(parse(QStringLiteral("<usernotfound><id>%1</id></usernotfound>").arg(id)));
}

void tst_KNetworkViewModel::deletedUsersLeaveTheSets()
{
    // An invited user without a group sits in -1 only; its deletion must not leave it there.
    network()->users()->updateUser(parse(QStringLiteral("<inviteduser><id>30</id><name>kim</name></inviteduser>")));
    // Kim exists before this model does, so the model has to find her in the lists as it is built
    // and cannot rely on an arrival signal.
    mModel = std::make_unique<KNetworkViewModel>(network());
    QVERIFY(mModel->fixedSet(-1)->users().contains(user(30)));
    network()->users()->updateUser(parse(QStringLiteral("<usernotfound><id>30</id></usernotfound>")));
    QCOMPARE(mModel->fixedSet(-1)->count(), 4);
    // A contact without a group is counted unconnected until it goes.
    network()->users()->updateUser(parse(QStringLiteral("<accepteduser><id>31</id><name>lou</name></accepteduser>")));
    // Lou's tie to the default group is cut from the user's side and from the group's, so the next
    // model meets a contact that no group lists.
    network()->users()->userById(31)->removeGroup(network()->groups()->defaultGroup());
    network()->groups()->defaultGroup()->removeUser(user(31));
    mModel = std::make_unique<KNetworkViewModel>(network());
    QVERIFY(mModel->fixedSet(-2)->users().contains(user(31)));
    QAbstractItemModelTester tester(mModel.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    network()->users()->updateUser(parse(QStringLiteral("<usernotfound><id>31</id></usernotfound>")));
    // Bob and Carol are left. The tester watches the removal, which concerns a row in the fixed
    // set alone.
    QCOMPARE(mModel->fixedSet(-2)->users(), (QList<KUser *>{user(2), user(3)}));
}

void tst_KNetworkViewModel::rootObjectsRegistered()
{
    // The model registers its fixed sets with the network, which is how code without access to the
    // model reaches them.
    QCOMPARE(network()->rootObject(-1), mModel->fixedSet(-1));
    QCOMPARE(network()->rootObject(-4), mModel->fixedSet(-4));
    // The id of the last part decides; its name, "x" here, need not match the set.
    QCOMPARE(KNetwork::objectFromPath(QStringLiteral("users://-1:All users/-2:x")), mModel->fixedSet(-2));
    QCOMPARE(mModel->fixedSet(-1)->name(), QStringLiteral("All users"));
    mModel.reset();
    // The sets go with the model, so their registrations must go too or the network would keep
    // pointers to deleted objects.
    for (int id : {-1, -2, -3, -4})
        QVERIFY(!network()->rootObject(id));
}

void tst_KNetworkViewModel::proxyDefaultsAndFlags_data()
{
    QTest::addColumn<bool>("showUnconnected");
    QTest::addColumn<bool>("showInvited");
    QTest::addColumn<bool>("showBanned");
    QTest::addColumn<bool>("groupUnconnected");
    QTest::addColumn<QStringList>("under");   // rows under the root
    QTest::addColumn<QStringList>("work");    // users in Work
    QTest::addColumn<QStringList>("friends"); // users in Friends
    QTest::addColumn<QStringList>("unconnected");
    // The order comes from the sort keys: the invitations first, then the groups by name instead
    // of by id. "Unconnected users" and "Banned users" are hidden by default and added in the rows
    // that show them.
    const QStringList sets{"Received Invitations", "Band", "Default group", "Friends", "Work"};
    QTest::newRow("defaults") << true << true << false << false << sets << QStringList{"Bob", "Dave", "Erin"}
                              << QStringList{"Bob", "Caz"} << QStringList{};
    QTest::newRow("no invited: a refused invitation stays")
        << true << false << false << false << sets << QStringList{"Bob", "Erin"} << QStringList{"Bob", "Caz"}
        << QStringList{};
    QTest::newRow("no unconnected: only connected contacts")
        << false << true << false << false << sets << QStringList{"Dave", "Erin"} << QStringList{"Caz"}
        << QStringList{};
    // Grouping moves Bob out of Work and Friends into "Unconnected users". Carol is connected in
    // this test and stays in Friends.
    QTest::newRow("grouped unconnected") << true << true << false << true << (sets + QStringList{"Unconnected users"})
                                         << QStringList{"Dave", "Erin"} << QStringList{"Caz"} << QStringList{"Bob"};
    // The set keeps its row under the root, but Bob is shown neither there nor in his groups.
    QTest::newRow("grouped, shown nowhere")
        << false << true << false << true << (sets + QStringList{"Unconnected users"}) << QStringList{"Dave", "Erin"}
        << QStringList{"Caz"} << QStringList{};
    QTest::newRow("banned shown") << true << true << true << false << (sets + QStringList{"Banned users"})
                                  << QStringList{"Bob", "Dave", "Erin"} << QStringList{"Bob", "Caz"} << QStringList{};
}

void tst_KNetworkViewModel::proxyDefaultsAndFlags()
{
    QFETCH(bool, showUnconnected);
    QFETCH(bool, showInvited);
    QFETCH(bool, showBanned);
    QFETCH(bool, groupUnconnected);
    QFETCH(QStringList, under);
    QFETCH(QStringList, work);
    QFETCH(QStringList, friends);
    QFETCH(QStringList, unconnected);
    // One connected and one unconnected contact in Friends are needed to tell the settings apart.
    contact(3)->setState(StateConnected, 0);
    KNetworkViewProxyModel proxy;
    proxy.setSourceModel(mModel.get());
    proxy.setShowUnconnectedUsers(showUnconnected);
    proxy.setShowInvitedUsers(showInvited);
    proxy.setShowBannedUsers(showBanned);
    proxy.setGroupUnconnectedUsers(groupUnconnected);
    proxy.sort(0);
    const QModelIndex root = proxy.index(1, 0);
    QCOMPARE(proxy.rowCount(), 2);
    QCOMPARE(childTitles(&proxy, root), under);
    // Follows an object from the source model to the first of its rows that the proxy shows.
    // "(hidden)" keeps a filtered-out row apart from one that is shown without children.
    auto rowsOf = [&](KObject *object) {
        for (const QModelIndex &index : mModel->indexesForObject(object, true)) {
            const QModelIndex mapped = proxy.mapFromSource(index);
            if (mapped.isValid())
                return childTitles(&proxy, mapped);
        }
        return QStringList{QStringLiteral("(hidden)")};
    };
    QCOMPARE(rowsOf(group(6)), work);
    QCOMPARE(rowsOf(group(5)), friends);
    // Without grouping the set's row is hidden, and rowsOf() would return "(hidden)" instead of
    // the empty list in the table.
    if (groupUnconnected)
        QCOMPARE(rowsOf(mModel->fixedSet(-2)), unconnected);
}

void tst_KNetworkViewModel::proxySearchIgnoresFlags()
{
    KNetworkViewProxyModel proxy;
    proxy.setSourceModel(mModel.get());
    proxy.setShowUnconnectedUsers(false);
    proxy.setShowInvitedUsers(false);
    proxy.sort(0);
    const QModelIndex work = proxy.mapFromSource(rowOf(group(6), mModel->fixedSet(-1)));
    // With both settings off, Bob and Dave are hidden; Erin stays because her invitation was
    // refused.
    QCOMPARE(childTitles(&proxy, work), QStringList{"Erin"});
    // Searching looks for the text anywhere in the name, without case, "*" and "?" as wildcards.
    proxy.setFilterWildcard(QStringLiteral("av"));
    // Dave is found although waiting invitations are switched off: while there is a search text,
    // it alone decides which users show.
    QCOMPARE(childTitles(&proxy, work), QStringList{"Dave"});
    proxy.setFilterWildcard(QStringLiteral("B?b"));
    QCOMPARE(childTitles(&proxy, work), QStringList{"Bob"});
    proxy.setFilterWildcard(QStringLiteral("carol"));
    // Format 1 is searched: the login of a user shown by its surname is found.
    QCOMPARE(childTitles(&proxy, proxy.mapFromSource(rowOf(group(5), mModel->fixedSet(-1)))), QStringList{"Caz"});
    // Sets and groups are never filtered.
    QCOMPARE(proxy.rowCount(proxy.index(1, 0)), 5);
    // An empty pattern ends the search and the settings apply again.
    proxy.setFilterWildcard(QString());
    QCOMPARE(childTitles(&proxy, work), QStringList{"Erin"});
}

// Checks the order under the root, then that a change of name format or of sort role reaches rows
// that already exist.
void tst_KNetworkViewModel::proxySortsByKey()
{
    KNetworkViewProxyModel proxy;
    proxy.setSourceModel(mModel.get());
    proxy.setGroupUnconnectedUsers(true);
    proxy.setShowBannedUsers(true);
    proxy.sort(0);
    QCOMPARE(proxy.sortRole(), int(SortByNameRole));
    QCOMPARE(childTitles(&proxy, proxy.index(1, 0)),
             (QStringList{"Received Invitations", "Band", "Default group", "Friends", "Work", "Unconnected users",
                          "Banned users"}));
    // The name format changes names and keys at once.
    proxy.setGroupUnconnectedUsers(false);
    proxy.setUserNameType(1);
    // The format is set on the proxy but kept by the source model, so both show the same names.
    QCOMPARE(mModel->userNameType(), 1);
    // Persistent: the format change below rebuilds the proxy's rows, which leaves a plain
    // index pointing at freed memory.
    const QPersistentModelIndex friends = proxy.mapFromSource(rowOf(group(5), mModel->fixedSet(-1)));
    QCOMPARE(friends.model()->index(1, 0, friends).data().toString(), QStringLiteral("Caz (Carol)"));
    proxy.setUserNameType(0);
    QVERIFY(friends.isValid());
    // By name Bob comes before Caz, so the reversed order at the end can come only from the new
    // sort role and Carol's connection.
    contact(3)->setState(StateConnected, 0);
    proxy.setSortRole(SortByConnectionDateRole);
    // Connected first, then the latest connection.
    QCOMPARE(childTitles(&proxy, friends), (QStringList{"Caz", "Bob"}));
}

int main(int argc, char **argv)
{
    // Fonts and icons need a QGuiApplication. The services are created after it and before the
    // test object, so they are still there when the test's server and model are destroyed.
    QGuiApplication app(argc, argv);
    TestMainApp services;
    tst_KNetworkViewModel test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_knetworkviewmodel.moc"
