/*
 * Drives KUserModel, KUserSetModel and KGroupModel over one signed-in network with a scripted
 * server, and checks their rows, roles, actions, drags and the command bodies they send. The
 * network lives for the whole run, so init() re-applies the XML of the known users before each
 * test and cleanup() undoes the rest. Changes enter as XML or as setter calls on users, and come
 * out as model data, signals and recorded requests. Questions for a window land in Prompts, which
 * records them and gives a preset answer. A test that expects a request notes the request count
 * first, acts, and then waits for the count to grow.
 */
#include "appnetwork.h"
#include "core/kactionlist.h"
#include "core/kclock.h"
#include "core/ktranslator.h"
#include "network/commands/kcommandprompts.h"
#include "testmainapp.h"
#include "testprompts.h"
#include "network/knetwork.h"
#include "commandbodies.h"
#include "scriptedhttpserver.h"
#include "shares/kusershare.h"
#include "users/kgroup.h"
#include "users/kgrouplist.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "shares/kgroupmodel.h"
#include "users/kusermodel.h"
#include "shares/kusersetmodel.h"
#include "users/kuserset.h"
#include "spin.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QDataStream>
#include <QDomDocument>
#include <QGuiApplication>
#include <QSortFilterProxyModel>
#include <QMimeData>
#include <QPainter>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QtTest>

#include <memory>

namespace {

using AppNetwork::contact;
using AppNetwork::group;
using AppNetwork::network;
using AppNetwork::parse;
using AppNetwork::user;

// What the windows would have been asked.
struct Prompts
{
    // Counts since the last clear(), so a test can tell a question that was not asked from one
    // answered with no.
    int deleteAsked = 0;
    TDeleteQuestion lastQuestion;
    // Set by a test before it acts; the confirmation hook returns it as it stands at the moment of
    // the call.
    TDeleteAnswer answer;
    // This list and acceptGroups grow together: entry i of one belongs to entry i of the other. A
    // null group means that the invitation was accepted into no group.
    QList<QList<KUser *>> accepted;
    QList<KGroup *> acceptGroups;
    QList<QList<KUser *>> refused;

    // Declared last, so it is destroyed first: its hooks write to the members above.
    std::unique_ptr<TestPrompts> installed;

    // The hooks capture this, so the object must stay at its address as long as they are
    // installed. initTestCase() calls this once; clear() resets the records between tests and
    // leaves the hooks in place.
    void install()
    {
        installed = std::make_unique<TestPrompts>();
        TestPrompts &p = *installed;
        p.onConfirmDelete = [this](const TDeleteQuestion &q, QWidget *) {
            ++deleteAsked;
            lastQuestion = q;
            return answer;
        };
        p.onViewObject = [](QWidget *view) { return reinterpret_cast<QObject *>(view); };
        // Errors of commands are dropped without a record, so no test here can check for them.
        p.onShowCommandError = [](EServerCommandError, QObject *) {};
        TestPrompts &i = p;
        i.onAcceptInvitations = [this](const QList<KUser *> &users, KGroup *group, QWidget *) {
            accepted.append(users);
            acceptGroups.append(group);
        };
        i.onRefuseInvitations = [this](const QList<KUser *> &users, QWidget *) { refused.append(users); };
    }
    // The answer is reset too, so a yes set by one test does not carry over to the next.
    void clear()
    {
        deleteAsked = 0;
        lastQuestion = TDeleteQuestion();
        answer = TDeleteAnswer();
        accepted.clear();
        acceptGroups.clear();
        refused.clear();
    }
};

// The session id S-1 is needed again wherever a command body is compared, as commandTail() and
// lastCommandBody() take it. Groups 5 and 6 are the ones that the user XML, the paths and the
// drops refer to by id.
const QString kSignIn = QStringLiteral(
    "<answer><meid>1</meid><sid>S-1</sid><me><id>1</id><name>alice</name><statustext>at home</statustext></me>"
    "<groups><group><id>0</id><type>CATEGORY</type><name></name></group>"
    "<group><id>5</id><type>CATEGORY</type><name>Friends</name></group>"
    "<group><id>6</id><type>CATEGORY</type><name>Work</name></group>"
    "</groups></answer>");

// Bob is in two groups, Carol in Friends only; Dave invites me, Erin is blocked, Fred is
// invited and has refused, Gina is invited.
const QStringList kUsers = {
    QStringLiteral("<accepteduser><id>2</id><name>bob</name><statustext>out &lt;b&gt;fishing</statustext>"
                   "<lastconnection>2026-12-10</lastconnection><version>3.1.0</version>"
                   "<group>5</group><group>6</group></accepteduser>"),
    QStringLiteral("<accepteduser><id>3</id><name>carol</name><surname>Aunt  C &amp; co</surname>"
                   "<comments>lent me &lt;i&gt;books</comments><lastconnection>2026-12-01</lastconnection>"
                   "<group>5</group></accepteduser>"),
    QStringLiteral("<invitemeuser><id>4</id><name>dave</name><message>hi there</message>"
                   "<lastconnection>2027-01-05</lastconnection></invitemeuser>"),
    QStringLiteral("<banneduser><id>7</id><name>erin</name></banneduser>"),
    QStringLiteral("<inviteduser><id>8</id><name>fred</name><message>join me</message><refused>1</refused>"
                   "</inviteduser>"),
    QStringLiteral("<inviteduser><id>9</id><name>gina</name><message>come</message><group>5</group></inviteduser>"),
    QStringLiteral("<invitemeuser><id>10</id><name>hank</name></invitemeuser>"),
    QStringLiteral("<banneduser><id>11</id><name>ivan</name></banneduser>"),
};

// Each pair is a user id and the id of the set the user is dragged from, written as two 32-bit
// integers in the default big-endian order of QDataStream. The casts fix the width: {{3, 5}, {2,
// 5}} gives 16 bytes holding 3, 5, 2, 5, with no count in front.
QByteArray userPairs(const QList<QPair<int, int>> &pairs)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    for (const auto &pair : pairs)
        out << qint32(pair.first) << qint32(pair.second);
    return bytes;
}

// Carries the single format that KUserModel lists in mimeTypes(), so a drop can be tested without
// a real drag. A source of -1 stands for the all-users set.
std::unique_ptr<QMimeData> userDrag(const QList<QPair<int, int>> &pairs)
{
    auto data = std::make_unique<QMimeData>();
    data->setData(QStringLiteral("kobject/user"), userPairs(pairs));
    return data;
}

// The action id is kept in QAction::data(). The order is preserved, so a comparison with an
// expected list checks the order of the actions as well as their presence.
QList<qint32> ids(const QList<QAction *> &actions)
{
    QList<qint32> result;
    for (QAction *action : actions)
        result.append(action->data().toInt());
    return result;
}

} // namespace

// The user model over a signed-in network with a scripted server: roles, sort keys,
// tooltip, actions, rename, drag and drop and deletions, with their command bodies.
class TestKUserModel : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots in declaration order, this one first. A slot with the suffix
    // _data fills the table of the slot it is named after, and init() and cleanup() run around
    // each row of that table, so every row gets new sets.
    void initTestCase();
    void init();
    void cleanup();
    void followsTheSet();
    void roles_data();
    void roles();
    void rootAndHeaders();
    void sortKeys_data();
    void sortKeys();
    void tooltipIsEscaped();
    void flags();
    void rename_data();
    void rename();
    void actions_data();
    void actions();
    void execActions();
    void dragData();
    void dropOntoGroup_data();
    void dropOntoGroup();
    void dropsRefused_data();
    void dropsRefused();
    void dropInvitingUserOpensAccept();
    void dropOntoBlockedAsksToDelete();
    void deleteUsers_data();
    void deleteUsers();
    void userSetModelPaths_data();
    void userSetModelPaths();
    void userSetModelFollowsConnections();
    void userSetModelRolesAndBrowse();
    void groupModelFollowsItsGroup();
    void groupModelSurvivesTheGroupsDeletion();

private:
    QModelIndex rowOf(const KUserModel &model, int userId, int column = 0) const;
    // Waits for the next request and gives its own parameters.
    QByteArray nextBody(int before);

    // Its list of requests grows over the whole run and nothing here empties it, so tests work
    // with a count taken beforehand and not with absolute positions.
    ScriptedHttpServer mServer;
    Prompts mPrompts;
    // The network tree's pseudo-sets: all users and blocked users.
    std::unique_ptr<KUserSet> mAll;
    // Both sets are owned here; the network is given plain pointers in init() and gives them up in
    // cleanup().
    std::unique_ptr<KUserSet> mBlocked;
};

// Runs once. The sign-in gives the network its own user and the groups that the XML of init()
// refers to. The clock is fixed before any table of expected values is built, so roles_data() can
// call KTranslator::daysAgoText() and get the text the model will give.
void TestKUserModel::initTestCase()
{
    QVERIFY(AppNetwork::signIn(mServer, kSignIn));
    mPrompts.install();
    // Today is fixed so that the days since a connection do not move.
    KClock::set([] { return QDateTime(QDate(2026, 12, 14), QTime(12, 0)); });
}

// Puts back what a test may have changed: re-applying the XML restores names, groups, status texts
// and versions. Connection state and status are not in that XML, which is why cleanup() and some
// tests reset them by hand.
void TestKUserModel::init()
{
    for (const QString &xml : kUsers)
        network()->updateObjectFromXml(parse(xml));
    // Gives each command of the test an OK, so that a user marked busy by it becomes free again
    // once the answer is in.
    mServer.answerWith(ScriptedHttpServer::statusAnswer("OK"));
    mPrompts.clear();
    mAll = std::make_unique<KUserSet>(-1);
    mAll->setObjectName(QStringLiteral("All users"));
    // Users 10 and 11 are left out; a test that needs them adds them before it sets the path. The
    // own user comes last, and dragData() removes him to leave an index past the end.
    for (int id : {2, 3, 4, 7, 8, 9, 1})
        mAll->addUser(user(id));
    network()->addRootObject(mAll.get());
    mBlocked = std::make_unique<KUserSet>(-3);
    // A pseudo-set refuses drops without this, as flags() checks for the all-users set;
    // dropOntoBlockedAsksToDelete() depends on it.
    mBlocked->setDropEnabled(true);
    mBlocked->addUser(user(7));
    network()->addRootObject(mBlocked.get());
}

// The sets leave the network before they are destroyed, as it holds plain pointers to them. Only
// user 2 is disconnected here: a test that connects user 3 has to disconnect him at its own end.
void TestKUserModel::cleanup()
{
    network()->removeRootObject(mAll.get());
    network()->removeRootObject(mBlocked.get());
    mAll.reset();
    mBlocked.reset();
    if (auto *bob = static_cast<KUserAccepted *>(user(2)))
        bob->setState(StateUnconnected, 0);
}

// Searches the shown rows by user id, so that tests do not depend on the order in which a set
// keeps its users. A user who is not shown gives an invalid index, which followsTheSet() uses to
// check that Carol has left.
QModelIndex TestKUserModel::rowOf(const KUserModel &model, int userId, int column) const
{
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, column);
        if (model.userAt(index) && model.userAt(index)->id() == userId)
            return index;
    }
    return QModelIndex();
}

// The argument must be the request count taken ahead of the action; taken later it could include
// the request already, and the wait would run to its ceiling. The result is the path, a blank and
// the body. If no request comes, the text returned equals no expected value, so the caller's
// comparison fails and shows why.
QByteArray TestKUserModel::nextBody(int before)
{
    if (!QTest::qWaitFor([&] { return mServer.requests().size() > before; }, TestWait::ceiling()))
        return QByteArray("(no request)");
    return mServer.requests().last().path + ' ' + lastCommandBody(mServer, "S-1");
}

namespace {
// What the model tester found, but for the root's own change notice (both indexes invalid),
// by which every item model of the program tells the details pane about its root.
QStringList sTesterFindings;
// Set when followsTheSet() installs testerMessages(), which passes on to it whatever it does not
// keep for itself.
QtMessageHandler sPreviousHandler = nullptr;
// A Qt message handler is a plain function with no context of its own, so the findings and the
// earlier handler have to be static. Messages of the tester's category are held back from the log;
// the others go to the earlier handler, so the normal test output continues.
void testerMessages(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (context.category && QByteArray(context.category) == "qt.modeltest") {
        // Naming either check is enough to drop a message: a change notice for the root has two
        // invalid indexes, and each of them is checked on its own.
        if (!text.contains(QLatin1String("topLeft.isValid()"))
            && !text.contains(QLatin1String("bottomRight.isValid()")))
            sTesterFindings.append(text);
        return;
    }
    sPreviousHandler(type, context, text);
}
} // namespace

// The tester is attached while the model is still empty, so it also watches the changes of path.
// Changes made to the network are then matched with the row signals they cause, down to the row
// and column numbers.
void TestKUserModel::followsTheSet()
{
    KUserModel model;
    sTesterFindings.clear();
    sPreviousHandler = qInstallMessageHandler(testerMessages);
    // The Qt Test macros return from the function on failure, so the guard is what puts the
    // earlier handler back in that case too.
    auto restore = qScopeGuard([] { qInstallMessageHandler(sPreviousHandler); });
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setPath(QStringLiteral("users://-1/5:Friends"));
    QCOMPARE(model.userSet(), group(5));
    QCOMPARE(model.rowCount(), group(5)->count());
    QCOMPARE(model.columnCount(), 3);

    // The spies are created after setPath(), so they count the changes of the set and not the
    // loading of it.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Erin joins as a contact of Friends, Carol leaves it, Bob changes his status text.
    network()->updateObjectFromXml(
        parse(QStringLiteral("<accepteduser><id>12</id><name>jack</name><group>5</group></accepteduser>")));
    QCOMPARE(inserted.count(), 1);
    // A user who joins the set is appended as the last row and not placed by name.
    QCOMPARE(model.userAt(model.index(model.rowCount() - 1, 0)), user(12));
    // Taken before the update, because afterwards the user has no row to look up. Argument 1 of
    // rowsRemoved is the first removed row.
    const int carolRow = rowOf(model, 3).row();
    // The XML lists the groups the user is in from now on, so naming 6 and not 5 takes her out of
    // the shown group.
    network()->updateObjectFromXml(
        parse(QStringLiteral("<accepteduser><id>3</id><name>carol</name><group>6</group></accepteduser>")));
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.first().at(1).toInt(), carolRow);
    QVERIFY(!rowOf(model, 3).isValid());
    static_cast<KUserAccepted *>(user(2))->setStatusText(QStringLiteral("back"));
    QVERIFY(!changed.isEmpty());
    const QModelIndex bob = rowOf(model, 2);
    // A changed user is announced as a whole row, from column 0 to the last of the three columns.
    QCOMPARE(changed.last().at(0).toModelIndex(), bob);
    QCOMPARE(changed.last().at(1).toModelIndex(), bob.siblingAtColumn(2));

    // A path that names a user shows nothing; a pseudo-set is shown.
    model.setPath(QStringLiteral("users://-1/5/2:bob"));
    QVERIFY(!model.userSet());
    QCOMPARE(model.rowCount(), 0);
    model.setPath(QStringLiteral("users://-1"));
    QCOMPARE(model.userSet(), mAll.get());
    QCOMPARE(model.currentPath(), QStringLiteral("users://-1"));
    // A set that goes away leaves the model empty.
    mAll.reset();
    QCOMPARE(model.rowCount(), 0);

    // User 12 is not in kUsers, so init() would neither reset nor remove him; he is reported as
    // not found so that later tests do not meet him in Friends.
    network()->updateObjectFromXml(parse(QStringLiteral("<usernotfound><id>12</id></usernotfound>")));
    QCOMPARE(sTesterFindings, QStringList());
}

// A state of -1 tells roles() to leave the state alone, as for users who are not contacts. A null
// display1 tells it to take the expected text from stateText(). Relative dates come from
// KTranslator and so follow its wording; with the clock at 14 December, 10 December is four days
// back.
void TestKUserModel::roles_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("state"); // contacts only
    QTest::addColumn<QString>("display1");
    QTest::addColumn<QString>("connectionClass");
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("dimmed");
    QTest::addColumn<QVariant>("freeText");
    QTest::addColumn<QVariant>("statusLine");
    QTest::addColumn<QString>("subText");

    const QString fourDays = KTranslator::daysAgoText(QDate(2026, 12, 10));
    QTest::newRow("connected contact") << 2 << int(StateConnected) << QString() // its state text
                                       << QStringLiteral("C") << QStringLiteral("User into your network") << false
                                       << QVariant(QStringLiteral("out <b>fishing"))
                                       << QVariant(QStringLiteral("out <b>fishing")) << QString();
    QTest::newRow("unconnected contact") << 2 << int(StateUnconnected) << fourDays << QStringLiteral("U")
                                         << QStringLiteral("User into your network") << true
                                         << QVariant(QStringLiteral("out <b>fishing"))
                                         << QVariant(QStringLiteral("out <b>fishing")) << fourDays;
    // A contact who is still connecting has the class, dimming and date text of an unconnected
    // one. The status line alone differs, showing the progress in place of his own text.
    QTest::newRow("contact being dialled")
        << 2 << int(StateConnecting) << fourDays << QStringLiteral("U") << QStringLiteral("User into your network")
        << true << QVariant(QStringLiteral("out <b>fishing")) << QVariant(QStringLiteral("Connecting...")) << fourDays;
    // No date known: the program's own word, not "Undefined date".
    const QString never = QStringLiteral("Unknown");
    QTest::newRow("me") << 1 << -1 << never << QStringLiteral("O") << QStringLiteral("Your user") << false
                        << QVariant(QStringLiteral("at home")) << QVariant() << never;
    QTest::newRow("inviting me") << 4 << -1 << KTranslator::daysAgoText(QDate(2027, 1, 5)) << QStringLiteral("O")
                                 << QStringLiteral("User who invites you") << true
                                 << QVariant(QStringLiteral("hi there")) << QVariant()
                                 << KTranslator::daysAgoText(QDate(2027, 1, 5));
    // This user's XML has neither a message nor a status text, and the free text is then an
    // invalid variant, not an empty string.
    QTest::newRow("blocked") << 7 << -1 << never << QStringLiteral("O") << QStringLiteral("User you have blocked")
                             << true << QVariant() << QVariant() << never;
    QTest::newRow("invited, refused") << 8 << -1 << never << QStringLiteral("O")
                                      << QStringLiteral("User who has refused you") << true
                                      << QVariant(QStringLiteral("join me")) << QVariant() << never;
    QTest::newRow("invited") << 9 << -1 << never << QStringLiteral("O") << QStringLiteral("User you have invited")
                             << true << QVariant(QStringLiteral("come")) << QVariant() << never;
}

// The state is set before the model gets its path, so the values are read from a settled row.
// Columns differ: the editable text and the icon belong to column 0, whereas the address of the
// user is given in column 2 as well.
void TestKUserModel::roles()
{
    QFETCH(int, id);
    QFETCH(int, state);
    QFETCH(QString, display1);
    QFETCH(QString, connectionClass);
    QFETCH(QString, description);
    QFETCH(bool, dimmed);
    QFETCH(QVariant, freeText);
    QFETCH(QVariant, statusLine);
    QFETCH(QString, subText);
    if (state >= 0)
        static_cast<KUserAccepted *>(user(id))->setState(static_cast<EUserState>(state), 0);
    KUserModel model;
    model.setPath(QStringLiteral("users://-1"));
    const QModelIndex index = rowOf(model, id);
    QVERIFY(index.isValid());
    KUser *u = user(id);
    QCOMPARE(index.data(Qt::DisplayRole).toString(), u->title());
    // The text depends on the state set above, so it is read here and not when the table is built.
    if (display1.isNull())
        display1 = static_cast<KUserAccepted *>(u)->stateText();
    QCOMPARE(index.siblingAtColumn(1).data().toString(), display1);
    QCOMPARE(index.siblingAtColumn(2).data().toString(), u->versionText());
    QCOMPARE(index.data(Qt::EditRole).toString(), u->title());
    QVERIFY(!index.siblingAtColumn(1).data(Qt::EditRole).isValid());
    QCOMPARE(index.data(ItemRole).value<KItem *>(), u);
    QCOMPARE(index.data(TypedObjectRole).value<KUser *>(), u);
    QCOMPARE(index.data(UrlRole).toUrl(), QUrl(QStringLiteral("tessaloom://") + u->name()));
    QCOMPARE(index.siblingAtColumn(2).data(UrlRole).toUrl(), QUrl(QStringLiteral("tessaloom://") + u->name()));
    QCOMPARE(index.data(ConnectionClassRole).toString(), connectionClass);
    QCOMPARE(index.data(DescriptionRole).toString(), description);
    QCOMPARE(index.data(DimmedRole).toBool(), dimmed);
    QCOMPARE(index.data(FreeTextRole), freeText);
    QCOMPARE(index.data(StatusLineRole), statusLine);
    QCOMPARE(index.data(SubTextRole).toString(), subText);
    QCOMPARE(index.data(BadgeRole).toBool(), true);
    QCOMPARE(index.data(NameRole).toString(), u->title());
    QCOMPARE(index.data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft));
    QCOMPARE(index.siblingAtColumn(2).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight));
    QVERIFY(index.data(Qt::DecorationRole).canConvert<QIcon>());
    QVERIFY(index.siblingAtColumn(1).data(Qt::DecorationRole).value<QIcon>().isNull());
    QCOMPARE(index.data(PictureRole).value<QPixmap>().size(), QSize(81, 81));
    // A column's tooltip: the date of a contact's last connection, else the display text.
    const QString tip1 = index.siblingAtColumn(1).data(Qt::ToolTipRole).toString();
    // Class U shows a relative text such as four days ago, so its tooltip adds the exact date.
    if (connectionClass == QLatin1String("U"))
        QCOMPARE(tip1, KTranslator::dateText(u->lastConnection()));
    else
        QCOMPARE(tip1, display1);

    // Busy: the busy text, and the status line falls back to the base model.
    u->setBusy(3);
    QCOMPARE(index.data().toString(), KObject::busyText(3));
    QVERIFY(!index.data(StatusLineRole).isValid());
    // The user outlives this row of the table, so a busy mark left on him would reach the tests
    // that follow.
    u->clearBusy();
}

// Covers the invalid index, which stands for the shown set itself. Before a path is set there is
// no title, header or flag to give, though RootRole answers even then. With group 6 shown, the
// root gives the group's title and avatar and takes drops.
void TestKUserModel::rootAndHeaders()
{
    KUserModel model;
    QCOMPARE(model.data(QModelIndex(), RootRole).toBool(), true);
    QVERIFY(!model.data(QModelIndex(), Qt::DisplayRole).isValid());
    QVERIFY(!model.headerData(0, Qt::Horizontal).isValid());
    QCOMPARE(model.flags(QModelIndex()), Qt::NoItemFlags);
    model.setPath(QStringLiteral("users://-1/6:Work"));
    QCOMPARE(model.data(QModelIndex(), Qt::DisplayRole).toString(), group(6)->title());
    QCOMPARE(model.data(QModelIndex(), AvatarDataRole).toByteArray(), group(6)->avatarData());
    QVERIFY(!model.data(QModelIndex(), DescriptionRole).isValid());
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name"));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Last connection"));
    QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Version"));
    QVERIFY(!model.headerData(3, Qt::Horizontal).isValid());
    QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
    QVERIFY(model.flags(QModelIndex()).testFlag(Qt::ItemIsDropEnabled));
    QCOMPARE(model.mimeTypes(), QStringList{QStringLiteral("kobject/user")});
    QCOMPARE(model.supportedDropActions(), Qt::CopyAction | Qt::MoveAction);
}

void TestKUserModel::sortKeys_data()
{
    QTest::addColumn<int>("status"); // -1: not connected
    QTest::addColumn<QDate>("last");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("key1");
    QTest::addColumn<QString>("key2");
    QTest::newRow("available") << 0 << QDate(2026, 12, 1) << QStringLiteral("3.1.0") << QStringLiteral("A_ 0_Bob")
                               << QStringLiteral("196864_Bob");
    QTest::newRow("away") << 2 << QDate(2026, 12, 1) << QStringLiteral("") << QStringLiteral("A_ 2_Bob")
                          << QStringLiteral("     0_Bob");
    QTest::newRow("13 days ago") << -1 << QDate(2026, 12, 1) << QString() << QStringLiteral("B_   13_Bob") << QString();
    // This date is 49 days ahead of the fixed clock. The negative difference counts as 0, so the
    // key keeps its form.
    QTest::newRow("a future date counts as today")
        << -1 << QDate(2027, 2, 1) << QString() << QStringLiteral("B_    0_Bob") << QString();
    // From 1 January 2000 to 14 December 2026 are 9844 days, which still fits the width of 5 with
    // one blank in front.
    QTest::newRow("years ago") << -1 << QDate(2000, 1, 1) << QString() << QStringLiteral("B_ 9844_Bob") << QString();
}

// A null version leaves the one from init() in place, and a null key2 skips the check of column 2.
// A status of -1 leaves Bob unconnected, so his key starts with B_ and is built from the date;
// otherwise it starts with A_ and is built from the status.
void TestKUserModel::sortKeys()
{
    QFETCH(int, status);
    QFETCH(QDate, last);
    QFETCH(QString, version);
    QFETCH(QString, key1);
    QFETCH(QString, key2);
    auto *bob = static_cast<KUserAccepted *>(user(2));
    bob->setLastConnection(last);
    if (!version.isNull())
        bob->setVersion(version);
    if (status >= 0) {
        bob->setStatus(status);
        bob->setState(StateConnected, 0);
    }
    KUserModel model;
    model.setPath(QStringLiteral("users://-1/5"));
    const QModelIndex index = rowOf(model, 2);
    QCOMPARE(index.data(SortRole).toString(), QStringLiteral("Bob"));
    QCOMPARE(index.siblingAtColumn(1).data(SortRole).toString(), key1);
    if (!key2.isNull())
        QCOMPARE(index.siblingAtColumn(2).data(SortRole).toString(), key2);
    // Connected contacts come first, whatever their status.
    QVERIFY(QStringLiteral("A_ 2_zed") < QStringLiteral("B_    0_abe"));
    // Neither cleanup() nor the XML of init() resets the status, so it is put back here.
    bob->setStatus(0);
}

// The tooltip is rich text, so an ampersand or a less-than sign typed by a user has to be written
// as an entity. Blanks in the title become non-breaking ones, or the two blanks in Carol's surname
// would be shown as one.
void TestKUserModel::tooltipIsEscaped()
{
    KUserModel model;
    model.setPath(QStringLiteral("users://-1/5"));
    // Carol: a surname with blanks and an ampersand, notes with markup, not connected.
    QCOMPARE(rowOf(model, 3).data(Qt::ToolTipRole).toString(),
             QStringLiteral("<b>Aunt&nbsp;&nbsp;C&nbsp;&amp;&nbsp;co</b>&nbsp;-&nbsp;carol"
                            "<br><br><i>lent me &lt;i&gt;books</i>"));
    // Bob: no surname (the title is the login with a capital), a status text with markup.
    QCOMPARE(rowOf(model, 2).data(Qt::ToolTipRole).toString(), QStringLiteral("<b>Bob</b><br>out &lt;b&gt;fishing"));
    // A surname equal to the login adds nothing.
    user(2)->setSurname(QStringLiteral("bob"));
    // The title changes from Bob to bob because a surname is shown as typed, while a login used as
    // the title gets a capital.
    QCOMPARE(rowOf(model, 2).data(Qt::ToolTipRole).toString(), QStringLiteral("<b>bob</b><br>out &lt;b&gt;fishing"));
    // Bob's XML has no surname to overwrite this one with, so it is cleared by hand.
    user(2)->setSurname(QString());
}

// Dragging and renaming belong to column 0; column 1 can be selected and nothing more. A busy user
// keeps the selectable flag alone, so he can be neither dragged nor renamed until he is free
// again.
void TestKUserModel::flags()
{
    KUserModel model;
    model.setPath(QStringLiteral("users://-1"));
    const Qt::ItemFlags all = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemIsEditable;
    QCOMPARE(model.flags(rowOf(model, 2)), all);
    QCOMPARE(model.flags(rowOf(model, 2, 1)), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    // Blocked users are not dragged but keep a renamable surname.
    QCOMPARE(model.flags(rowOf(model, 7)), Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable);
    user(2)->setBusy(1);
    QCOMPARE(model.flags(rowOf(model, 2)), Qt::ItemIsSelectable);
    user(2)->clearBusy();
    // Not a drop target: the pseudo-set refuses drops.
    QVERIFY(!model.flags(QModelIndex()).testFlag(Qt::ItemIsDropEnabled));
}

// The column named taken is what setData() returns, and in these rows it is true when a command
// goes out. The text is trimmed first: two blanks count as empty, and a blank before Bob leaves
// the present title, so neither sends anything. In the bodies, %5B and %5D are encoded square
// brackets, as in types[0] and ids[0].
void TestKUserModel::rename_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("new surname, trimmed")
        << 2 << QStringLiteral("  Bobby ") << true << QByteArray("name=Bobby&types%5B0%5D=USER&ids%5B0%5D=2");
    QTest::newRow("empty without a surname") << 2 << QStringLiteral("  ") << false << QByteArray();
    QTest::newRow("the same title") << 2 << QStringLiteral(" Bob") << false << QByteArray();
    // An empty name is sent if there is a surname to clear, as user 3 has. User 2 has none, so the
    // same input sends nothing for him.
    QTest::newRow("empty clears the surname")
        << 3 << QString() << true << QByteArray("name=&types%5B0%5D=USER&ids%5B0%5D=3");
}

void TestKUserModel::rename()
{
    QFETCH(int, id);
    QFETCH(QString, typed);
    QFETCH(bool, taken);
    QFETCH(QByteArray, body);
    KUserModel model;
    model.setPath(QStringLiteral("users://-1"));
    const QModelIndex index = rowOf(model, id);
    // Refused for two different reasons: the first call names the wrong column, the second the
    // wrong role.
    QVERIFY(!model.setData(index.siblingAtColumn(1), typed, Qt::EditRole));
    QVERIFY(!model.setData(index, typed, Qt::DisplayRole));
    const int before = mServer.requests().size();
    QCOMPARE(model.setData(index, typed, Qt::EditRole), taken);
    if (taken) {
        QCOMPARE(nextBody(before), "/commands/cmd_renameobject.php " + body);
        // The answer ends the busy state; waiting for it keeps a late answer from reaching the
        // next test.
        QTRY_VERIFY_WITH_TIMEOUT(!user(id)->isBusy(), 20000);
    } else {
        // Requests travel through the event loop, so it has to run for a while before an unchanged
        // count means that nothing was sent.
        QTest::qWait(50);
        QCOMPARE(mServer.requests().size(), before);
    }
}

// The kinds of users in a selection decide what it offers. Users of one kind get the actions of
// that kind. A contact together with an inviting or a blocked user leaves deletion as the common
// action, while an inviting and a blocked user have none in common, nor have the own user and a
// blocked one.
void TestKUserModel::actions_data()
{
    QTest::addColumn<QList<int>>("users");
    QTest::addColumn<QList<qint32>>("expected");
    QTest::newRow("one contact") << QList<int>{
        2} << QList<qint32>{ActionViewUser, ActionRenameUser, ActionEditNote, ActionShareOnFacebook, ActionDeleteUser};
    QTest::newRow("two inviting") << QList<int>{4, 10}
                                  << QList<qint32>{ActionAcceptInvitations, ActionRefuseInvitations};
    QTest::newRow("two blocked") << QList<int>{7, 11} << QList<qint32>{ActionCancelBanishment};
    QTest::newRow("blocked and contact") << QList<int>{7, 2} << QList<qint32>{ActionDeleteUsers};
    QTest::newRow("inviting and contact") << QList<int>{4, 3} << QList<qint32>{ActionDeleteUsers};
    QTest::newRow("inviting and blocked") << QList<int>{4, 7} << QList<qint32>{};
    QTest::newRow("me and a blocked user") << QList<int>{1, 7} << QList<qint32>{};
    QTest::newRow("nothing") << QList<int>{} << QList<qint32>{};
}

// Users 10 and 11 join the set first, or rowOf() would give invalid indexes for them. Root actions
// belong to the shown set: the pseudo-set has none, and group 5 offers to add a contact.
void TestKUserModel::actions()
{
    QFETCH(QList<int>, users);
    QFETCH(QList<qint32>, expected);
    mAll->addUser(user(10));
    mAll->addUser(user(11));
    KUserModel model;
    model.setPath(QStringLiteral("users://-1"));
    QModelIndexList selected;
    for (int id : users)
        selected.append(rowOf(model, id));
    QCOMPARE(ids(model.actions(selected)), expected);
    QVERIFY(model.rootActions().isEmpty());
    model.setPath(QStringLiteral("users://-1/5"));
    QCOMPARE(ids(model.rootActions()), QList<qint32>{ActionAddContactToCategory});
}

// An action ends here in one of two ways: the model asks for another page through pathRequested,
// or it hands the users to a prompt. The view is null in each call, and the accept and refuse
// hooks do not read it.
void TestKUserModel::execActions()
{
    mAll->addUser(user(10));
    KUserModel model;
    model.setPath(QStringLiteral("users://-1/5:Friends"));
    QSignalSpy paths(&model, &KItemModel::pathRequested);
    QVERIFY(model.execAction(ActionViewUser, {rowOf(model, 2)}, nullptr));
    QCOMPARE(paths.count(), 1);
    // The profile path also names the group that is shown, so it is built with 5 and not with
    // Bob's other group 6.
    QCOMPARE(paths.first().at(0).toString(), KNetwork::userPath(QStringLiteral("profile"), user(2), group(5)));
    QVERIFY(!paths.first().at(1).isValid());

    // Invitations of a group's selection go to that group; of a pseudo-set, to none.
    model.setPath(QStringLiteral("users://-1"));
    QVERIFY(model.execAction(ActionAcceptInvitations, {rowOf(model, 4), rowOf(model, 10)}, nullptr));
    QCOMPARE(mPrompts.accepted.value(0), (QList<KUser *>{user(4), user(10)}));
    QCOMPARE(mPrompts.acceptGroups.value(0), nullptr);
    QVERIFY(model.execAction(ActionRefuseInvitations, {rowOf(model, 4)}, nullptr));
    QCOMPARE(mPrompts.refused.value(0), QList<KUser *>{user(4)});
    // Without a set nothing runs.
    KUserModel empty;
    QVERIFY(!empty.execAction(ActionViewUser, {}, nullptr));
}

// A drag holds one pair for each selected row, in the order of the selection: Carol's two columns
// give one pair. The second number is the id of the shown set, 5 here, which tells the receiver
// where the users come from. An empty selection gives no data object at all.
void TestKUserModel::dragData()
{
    KUserModel model;
    QVERIFY(!model.mimeData({}));
    model.setPath(QStringLiteral("users://-1/5"));
    const QModelIndex bob = rowOf(model, 2);
    const QModelIndex carol = rowOf(model, 3);
    // The caller owns the object that mimeData() returns, hence the smart pointer.
    std::unique_ptr<QMimeData> data(model.mimeData({carol, carol.siblingAtColumn(1), bob}));
    QVERIFY(data);
    QCOMPARE(data->formats(), QStringList{QStringLiteral("kobject/user")});
    QCOMPARE(data->data(QStringLiteral("kobject/user")), userPairs({{3, 5}, {2, 5}}));
    // A row without a user (an index kept past its row's removal) spoils the whole drag.
    KUserModel all;
    all.setPath(QStringLiteral("users://-1"));
    const QModelIndex last = all.index(all.rowCount() - 1, 0);
    // A plain QModelIndex is not updated when rows go. It stays valid by its own row and column,
    // but now lies one past the last row, where there is no user.
    mAll->removeUser(user(1));
    QVERIFY(last.isValid());
    QVERIFY(!all.mimeData({all.index(0, 0), last}));
}

// Both bodies name the source -1 from the drag, the destination 6 and user 3. The drop action
// decides the copy parameter alone: NO for a move, YES for a copy.
void TestKUserModel::dropOntoGroup_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("move") << int(Qt::MoveAction)
                          << QByteArray("sources%5B0%5D=-1&dest=6&copy=NO&types%5B0%5D=USER&ids%5B0%5D=3");
    QTest::newRow("copy") << int(Qt::CopyAction)
                          << QByteArray("sources%5B0%5D=-1&dest=6&copy=YES&types%5B0%5D=USER&ids%5B0%5D=3");
}

// Row and column are -1 and the parent is invalid, which is how Qt reports a drop on the free area
// of a view. The destination is therefore the shown set.
void TestKUserModel::dropOntoGroup()
{
    QFETCH(int, action);
    QFETCH(QByteArray, body);
    KUserModel model;
    model.setPath(QStringLiteral("users://-1/6"));
    const int before = mServer.requests().size();
    auto data = userDrag({{3, -1}});
    QVERIFY(model.dropMimeData(data.get(), static_cast<Qt::DropAction>(action), -1, -1, QModelIndex()));
    // Read before the event loop runs again: the user is marked busy at once, not when the server
    // answers.
    QCOMPARE(user(3)->busyState(), 1);
    QCOMPARE(nextBody(before), "/commands/cmd_moveusers.php " + body);
    QTRY_VERIFY_WITH_TIMEOUT(!user(3)->isBusy(), 20000);
}

// Drops that must neither send nor ask anything. User 2 is in group 6 already, user 77 does not
// exist and user 11 is blocked. The ignore action counts as handled and returns true with nothing
// done; the other rows return false.
void TestKUserModel::dropsRefused_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QList<int>>("dropped");
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("result");
    QTest::newRow("two users") << QStringLiteral("users://-1/6") << QList<int>{3, 9} << int(Qt::MoveAction) << false;
    QTest::newRow("unknown ids only") << QStringLiteral("users://-1/6") << QList<int>{77} << int(Qt::MoveAction)
                                      << false;
    QTest::newRow("a member already") << QStringLiteral("users://-1/6") << QList<int>{2} << int(Qt::MoveAction)
                                      << false;
    QTest::newRow("a blocked user onto a group")
        << QStringLiteral("users://-1/6") << QList<int>{11} << int(Qt::MoveAction) << false;
    QTest::newRow("ignore action") << QStringLiteral("users://-1/6") << QList<int>{3} << int(Qt::IgnoreAction) << true;
    QTest::newRow("onto a pseudo-set") << QStringLiteral("users://-1") << QList<int>{3} << int(Qt::MoveAction) << false;
}

// Three records must stay untouched after the drop: the request count, the delete question and the
// accepted invitations. The wait gives a request time to arrive before the counts are compared.
void TestKUserModel::dropsRefused()
{
    QFETCH(QString, path);
    QFETCH(QList<int>, dropped);
    QFETCH(int, action);
    QFETCH(bool, result);
    KUserModel model;
    model.setPath(path);
    QList<QPair<int, int>> pairs;
    for (int id : dropped)
        pairs.append({id, 5});
    auto data = userDrag(pairs);
    const int before = mServer.requests().size();
    QCOMPARE(model.dropMimeData(data.get(), static_cast<Qt::DropAction>(action), -1, -1, QModelIndex()), result);
    QTest::qWait(50);
    QCOMPARE(mServer.requests().size(), before);
    QCOMPARE(mPrompts.deleteAsked, 0);
    QVERIFY(mPrompts.accepted.isEmpty());
}

// User 4 has invited us and is no contact yet, so the drop opens the acceptance prompt, with the
// shown group as the destination, and sends no move. The prompt here just records the call, so the
// request count must stay the same.
void TestKUserModel::dropInvitingUserOpensAccept()
{
    KUserModel model;
    model.setPath(QStringLiteral("users://-1/6"));
    auto data = userDrag({{4, -1}});
    const int before = mServer.requests().size();
    QVERIFY(model.dropMimeData(data.get(), Qt::MoveAction, -1, -1, QModelIndex()));
    QCOMPARE(mPrompts.accepted.value(0), QList<KUser *>{user(4)});
    QCOMPARE(mPrompts.acceptGroups.value(0), group(6));
    QTest::qWait(50);
    QCOMPARE(mServer.requests().size(), before);
}

// A drop on set -3 turns into a delete question whose checked flag is already on, while the delete
// actions ask with it off. A ban in the answer adds banish=YES to the body. The call returns false
// although the command is sent, so its result must not be read as nothing having happened.
void TestKUserModel::dropOntoBlockedAsksToDelete()
{
    KUserModel model;
    model.setPath(QStringLiteral("users://-3"));
    QVERIFY(model.flags(QModelIndex()).testFlag(Qt::ItemIsDropEnabled));
    auto data = userDrag({{3, 5}});
    mPrompts.answer.yes = true;
    mPrompts.answer.ban = true;
    const int before = mServer.requests().size();
    QVERIFY(!model.dropMimeData(data.get(), Qt::MoveAction, -1, -1, QModelIndex()));
    QCOMPARE(mPrompts.deleteAsked, 1);
    QVERIFY(mPrompts.lastQuestion.checked);
    QCOMPARE(nextBody(before), QByteArray("/commands/cmd_deleteobjects.php banish=YES&types%5B0%5D=USER&ids%5B0%5D=3"));
    QTRY_VERIFY_WITH_TIMEOUT(!user(3)->isBusy(), 20000);
}

// A contact who has another group is just taken out of the shown one by a move from 5 to -1, which
// goes out even with the answer no. One with no other group is deleted after a yes. A mixed
// selection is split: of 3, 2 and 9, user 2 leaves by a move, then 3 and 9 are deleted in one
// command.
void TestKUserModel::deleteUsers_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QList<int>>("users");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QByteArrayList>("bodies");
    const QByteArray move("/commands/cmd_moveusers.php ");
    const QByteArray del("/commands/cmd_deleteobjects.php ");
    QTest::newRow("contact in two groups leaves this one")
        << QStringLiteral("users://-1/5") << QList<int>{2} << false
        << QByteArrayList{move + "sources%5B0%5D=5&dest=-1&types%5B0%5D=USER&ids%5B0%5D=2"};
    QTest::newRow("contact alone in the group is deleted") << QStringLiteral("users://-1/5") << QList<int>{3} << true
                                                           << QByteArrayList{del + "types%5B0%5D=USER&ids%5B0%5D=3"};
    QTest::newRow("deletion refused") << QStringLiteral("users://-1/5") << QList<int>{3} << false << QByteArrayList{};
    QTest::newRow("split: one leaves, one goes")
        << QStringLiteral("users://-1/5") << QList<int>{3, 2, 9} << true
        << QByteArrayList{move + "sources%5B0%5D=5&dest=-1&types%5B0%5D=USER&ids%5B0%5D=2",
                          del + "types%5B0%5D=USER&types%5B1%5D=USER&ids%5B0%5D=3&ids%5B1%5D=9"};
    // In the all-users set it does not matter that user 2 has groups, so he is deleted like the
    // others. The own user is left out and the numbering closes up: 2 and 7 take the positions 0
    // and 1.
    QTest::newRow("pseudo-set always deletes, me skipped")
        << QStringLiteral("users://-1") << QList<int>{2, 1, 7} << true
        << QByteArrayList{del + "types%5B0%5D=USER&types%5B1%5D=USER&ids%5B0%5D=2&ids%5B1%5D=7"};
}

// A selection may cause two commands, so nextBody(), which reads the last request, is not enough.
// The requests are read by position from the earlier count on, which also checks their order.
void TestKUserModel::deleteUsers()
{
    QFETCH(QString, path);
    QFETCH(QList<int>, users);
    QFETCH(bool, yes);
    QFETCH(QByteArrayList, bodies);
    KUserModel model;
    model.setPath(path);
    QModelIndexList selected;
    for (int id : users)
        selected.append(rowOf(model, id));
    mPrompts.answer.yes = yes;
    const int before = mServer.requests().size();
    // The action id follows the number of selected users, as it does in the lists of
    // actions_data().
    QVERIFY(model.execAction(users.size() == 1 ? ActionDeleteUser : ActionDeleteUsers, selected, nullptr));
    QVERIFY(!mPrompts.lastQuestion.checked);
    if (!bodies.isEmpty())
        QVERIFY(
            QTest::qWaitFor([&] { return mServer.requests().size() >= before + bodies.size(); }, TestWait::ceiling()));
    QTest::qWait(50);
    // The wait above ends as soon as enough requests are in; the exact count after a further pause
    // catches one too many.
    QCOMPARE(mServer.requests().size(), before + bodies.size());
    for (qsizetype i = 0; i < bodies.size(); ++i) {
        const auto &request = mServer.requests().at(before + i);
        QVERIFY(request.body.endsWith(commandTail("S-1")));
        // The common end of a command body is checked and then cut off, so the table can hold just
        // the parameters of the command itself.
        const QByteArray own = request.body.left(request.body.size() - commandTail("S-1").size());
        QCOMPARE(request.path + ' ' + own, bodies.at(i));
    }
    for (int id : users)
        QTRY_VERIFY_WITH_TIMEOUT(!user(id)->isBusy(), 20000);
}

// Rows appear for the path of set -1 on the folders page, and a further part that names no id does
// not change that. Another page, the blocked set, a group, a user or an empty path gives no rows.
// The two rows are the contacts that the test connects.
void TestKUserModel::userSetModelPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("rows");
    QTest::newRow("all users") << "folders://-1:All users" << 2;
    QTest::newRow("all users, deeper") << "folders://-1:All users/?/" << 2;
    QTest::newRow("another page") << "users://-1:All users" << 0;
    QTest::newRow("blocked users") << "folders://-3:Blocked" << 0;
    QTest::newRow("a group") << "folders://-1/5:Friends" << 0;
    QTest::newRow("a user") << "folders://-1/5/2:bob" << 0;
    QTest::newRow("nothing") << "folders://" << 0;
}

// The path is kept as given even when it shows nothing. User 3 is disconnected at the end because
// cleanup() covers user 2 alone.
void TestKUserModel::userSetModelPaths()
{
    QFETCH(QString, path);
    QFETCH(int, rows);
    contact(2)->setState(StateConnected, 0);
    contact(3)->setState(StateConnected, 0);
    KUserSetModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setPath(path);
    QCOMPARE(model.rowCount(), rows);
    QCOMPARE(model.currentPath(), path);
    QCOMPARE(model.columnCount(), 4);
    contact(3)->setState(StateUnconnected, 0);
}

// The path is set once, and rows then come and go as the contacts change state. User 3 connects
// first, so user 2 lands in row 1 and moves up to row 0 when 3 goes.
void TestKUserModel::userSetModelFollowsConnections()
{
    KUserSetModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setPath(QStringLiteral("folders://-1:All users"));
    QCOMPARE(model.rowCount(), 0);
    contact(3)->setState(StateConnected, 0);
    contact(2)->setState(StateConnected, 0);
    // A contact that connects comes last; one that goes leaves its row.
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.index(1, 0).data(PlainNameRole).toString(), QStringLiteral("bob"));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Signals are public member functions in Qt, so the test can raise this one from outside
    // without a real change to the share.
    emit contact(2)->share()->modified();
    contact(2)->share()->setSize(5);
    QVERIFY(!changed.isEmpty());
    contact(3)->setState(StateUnconnected, 0);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.index(0, 0).data(PlainNameRole).toString(), QStringLiteral("bob"));
}

// Both contacts are connected before the path is set, so the model starts with two rows. Sizes are
// set while it is shown and must be read back through the same rows.
void TestKUserModel::userSetModelRolesAndBrowse()
{
    contact(2)->setState(StateConnected, 0);
    contact(3)->setState(StateConnected, 0);
    KUserSetModel model;
    model.setPath(QStringLiteral("folders://-1:All users"));
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("User"));
    QCOMPARE(model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("Size"));
    QVERIFY(!model.headerData(4, Qt::Horizontal).isValid());
    // The row is looked up and not assumed; the code below works with either of the two.
    const QModelIndex bob = model.indexOfObject(contact(2));
    QVERIFY(bob.isValid());
    contact(2)->share()->setSize(5000000000LL);
    // 5000000000 is above 4294967295, the largest unsigned 32-bit number, so this fails if the
    // size is narrowed on its way to the sort role.
    QCOMPARE(model.index(bob.row(), 3).data(SortRole).toLongLong(), 5000000000LL);
    // The type matters to a proxy that sorts: numbers go by value, whereas as text 10 would come
    // before 9.
    QCOMPARE(model.index(bob.row(), 1).data(SortRole).metaType().id(), QMetaType::Int);
    QCOMPARE(model.index(bob.row(), 0).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft));
    QCOMPARE(model.index(bob.row(), 2).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight));
    QCOMPARE(bob.data(UrlRole).toUrl(), QUrl(QStringLiteral("tessaloom://bob")));
    QCOMPARE(bob.data(TypedObjectRole).value<KUserAccepted *>(), contact(2));
    QCOMPARE(model.flags(bob), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    QVERIFY(!model.data(QModelIndex(), PictureRole).value<QPixmap>().isNull());
    // The share belongs to the contact and outlives the model, so its size is put back.
    contact(2)->share()->setSize(0);

    std::unique_ptr<QMimeData> drag(model.mimeData({bob, model.index(bob.row(), 2)}));
    // Two columns of one row give one pair, and its source is the id of the shown set, -1.
    QCOMPARE(drag->data(QStringLiteral("kobject/user")), userPairs({{2, -1}}));
    QVERIFY(!model.mimeData({}));

    // Browsing takes exactly one row.
    QSignalSpy requested(&model, &KItemModel::pathRequested);
    QCOMPARE(model.actions({bob}).size(), 1);
    // With two rows, 1 minus the row is the other one: 0 gives 1 and 1 gives 0.
    QVERIFY(model.actions({bob, model.index(1 - bob.row(), 0)}).isEmpty());
    QVERIFY(!model.execAction(39, {bob, model.index(1 - bob.row(), 0)}, nullptr));
    QVERIFY(!model.execAction(3, {bob}, nullptr));
    QCOMPARE(requested.count(), 0);
    QVERIFY(model.execAction(39, {bob}, nullptr));
    QCOMPARE(requested.count(), 1);
    QVERIFY(requested.at(0).at(0).toString().startsWith(QLatin1String("folders://")));
    // User 2 is in groups 5 and 6, and the path goes through 5, which comes first in his XML. The
    // path is printed on failure, since contains() would not show it.
    QVERIFY2(requested.at(0).at(0).toString().contains(QLatin1String("/5:Friends/2:")),
             qPrintable(requested.at(0).at(0).toString()));
    contact(3)->setState(StateUnconnected, 0);
}

// The second argument of setPath() names an item that is not there yet. The wish is kept while the
// group has no rows, and comes out as selectRequested once the contact has connected.
void TestKUserModel::groupModelFollowsItsGroup()
{
    KGroupModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy select(&model, &KItemModel::selectRequested);
    model.setPath(QStringLiteral("folders://-1/6:Work"), QStringLiteral("selectitem:bob"));
    QCOMPARE(model.group(), group(6));
    QCOMPARE(model.rowCount(), 0);
    contact(2)->setState(StateConnected, 0);
    contact(3)->setState(StateConnected, 0); // not in Work
    QCOMPARE(model.rowCount(), 1);
    // Retried for a while, as the request may come from the event loop after the row is already
    // in.
    QTRY_COMPARE(select.count(), 1);
    QCOMPARE(select.at(0).at(0).toString(), QStringLiteral("bob"));

    // "Parent folder" while a group is shown goes one level up.
    QSignalSpy requested(&model, &KItemModel::pathRequested);
    QCOMPARE(ids(model.rootActions()), QList<qint32>{3});
    QVERIFY(model.execAction(3, {}, nullptr));
    QCOMPARE(requested.at(0).at(0).toString(), QStringLiteral("folders://-1"));

    model.setPath(QStringLiteral("folders://-1:All users"));
    QVERIFY(!model.group());
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(model.rootActions().isEmpty());
    // Without a group the call still returns true but asks for no path, so the count stays at the
    // one request made above.
    QVERIFY(model.execAction(3, {}, nullptr));
    QCOMPARE(requested.count(), 1);
    contact(3)->setState(StateUnconnected, 0);
}

// The group goes away while the model shows it. Group 12 exists for this test alone, so 5 and 6
// stay intact for the others. User 2 is sent again with all three groups, because the XML states
// his whole membership.
void TestKUserModel::groupModelSurvivesTheGroupsDeletion()
{
    network()->updateObjectFromXml(
        parse(QStringLiteral("<group><id>12</id><type>CATEGORY</type><name>Gone soon</name></group>")));
    network()->updateObjectFromXml(parse(QStringLiteral(
        "<accepteduser><id>2</id><name>bob</name><group>5</group><group>6</group><group>12</group></accepteduser>")));
    QVERIFY(group(12));
    contact(2)->setState(StateConnected, 0);
    KGroupModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setPath(QStringLiteral("folders://-1/12:Gone soon"));
    QCOMPARE(model.rowCount(), 1);
    // The model must let go of the group during this call: group() is checked right after it, with
    // no event loop in between.
    network()->groups()->removeGroup(group(12));
    QVERIFY(!model.group());
    QCOMPARE(model.rowCount(), 0);
    // Nothing of the group is touched any more.
    contact(2)->setState(StateUnconnected, 0);
    // A connection left over from the deleted group would show itself here, by a new row or by an
    // access to the dead object.
    contact(2)->setState(StateConnected, 0);
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!model.data(QModelIndex(), AvatarDataRole).isValid());
}

// Icons and pixmaps need a GUI application object, so it is created first. The locals are
// destroyed in reverse order: the test with its server and sets goes before the services, and
// those before the application. The moc file is included at the end because the class with
// Q_OBJECT is declared in this source and not in a header.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    TestMainApp services;
    TestKUserModel test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_kusermodel.moc"
