/*
 * Drives the dialog that accepts or refuses invitations, and the two group pickers, as real
 * widgets on a network signed in once from a written answer. The tests open dialogs through static
 * factories, user actions or a link, press their buttons, then check the widgets and the requests
 * the scripted server recorded. Network, users and server are shared by the whole run, so init()
 * applies the users' XML again and resets the server's answer, while cleanup() deletes leftover
 * dialogs. Counting prompts are installed before the first test and replaced by the window prompts
 * when the test object is destroyed.
 */
#include "appnetwork.h"
#include "kapplinks.h"
#include "widgets/webengineasan.h"
#include "core/kactionid.h"
#include "core/kmainservices.h"
#include "core/ktranslator.h"
#include "core/ui/kmain.h"
#include "network/commands/kcmdobjects.h"
#include "network/commands/kcommandprompts.h"
#include "network/knetwork.h"
#include "commandbodies.h"
#include "scriptedhttpserver.h"
#include "users/kgroup.h"
#include "users/kgrouplist.h"
#include "users/kuser.h"
#include "users/kuserinviteme.h"
#include "users/kuserinvitemelist.h"
#include "users/kuserlist.h"
#include "users/kuserset.h"
#include "users/ui/wanswerinvitations.h"
#include "users/ui/wgroupcombobox.h"
#include "users/ui/wgrouplist.h"
#include "users/ui/winviteuser.h"
#include "widgets/werror.h"
#include "widgets/wprogress.h"
#include "spin.h"

#include <QCheckBox>
#include <QDomDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

using Code = EServerCommandError;

namespace {

using AppNetwork::group;
using AppNetwork::network;
using AppNetwork::parse;
using AppNetwork::user;

// The windows' prompts, with the deletion question counted and answered No: only whether
// it was asked counts.
class CountingPrompts : public KAppPrompts
{
public:
    // Runs on through the whole program without a reset, so a test notes the value first and
    // checks the difference.
    int deleteAsked = 0;
    // The network outlives the test and still closes its main window.
    ~CountingPrompts() override { KMainServices::setPrompts(&KAppLinks::windowPrompts()); }
    // Opens no window, so an action that asks about a deletion returns at once instead of waiting
    // for someone to press a button.
    TDeleteAnswer confirmDelete(const TDeleteQuestion &, QWidget *) override
    {
        ++deleteAsked;
        return TDeleteAnswer();
    }
};

// Groups whose titles only sort right once folded: "Éclair" goes between "eagle" and
// "Zoo", not after "Zoo" as its first code point would put it.
const QString kSignIn = QStringLiteral(
    "<answer><meid>1</meid><sid>S-1</sid><me><id>1</id><name>bob</name></me>"
    "<groups><group><id>0</id><type>CATEGORY</type><name></name></group>"
    "<group><id>5</id><type>CATEGORY</type><name>Zoo</name></group>"
    "<group><id>6</id><type>CATEGORY</type><name>Éclair</name></group>"
    "<group><id>7</id><type>CATEGORY</type><name>eagle</name></group>"
    "<group><id>8</id><type>CATEGORY</type><name>&lt;b&gt;Band</name></group>"
    "<group><id>9</id><type>QUORL</type><name>Jazz</name><leader>40</leader><state>ACCEPTED</state></group>"
    "<group><id>10</id><type>QUORL</type><name>Ápero</name><leader>40</leader><state>ACCEPTED</state></group>"
    "</groups></answer>");

// One string per user, so init() can apply each as an update of its own. Ids 21 to 23 invite bob,
// 30 is blocked, 31 and 32 are invited by him. The refused mark on 32 is what makes
// deletionActions() expect ActionInviteAgain there, where 31 has ActionModifyInvitation.
const QStringList kUsers = {
    QStringLiteral("<invitemeuser><id>21</id><name>alice</name><message>hi</message></invitemeuser>"),
    QStringLiteral("<invitemeuser><id>22</id><name>carol</name></invitemeuser>"),
    QStringLiteral("<invitemeuser><id>23</id><name>dave</name></invitemeuser>"),
    QStringLiteral("<banneduser><id>30</id><name>mallory</name></banneduser>"),
    QStringLiteral("<inviteduser><id>31</id><name>trent</name></inviteduser>"),
    QStringLiteral("<inviteduser><id>32</id><name>peggy</name><refused>1</refused></inviteduser>"),
};

// Reads the titles from index 0 up, so comparing the result with a list checks the sorting as well
// as the contents.
QStringList comboTitles(const QComboBox &box)
{
    QStringList titles;
    for (int i = 0; i < box.count(); ++i)
        titles << box.itemText(i);
    return titles;
}

// Searches the application's windows because execAction() and the link prompt return no dialog
// pointer. Hidden ones are left out: a dialog closed with WA_DeleteOnClose is deleted later from
// the event loop, and must not count as open until then.
QList<WAnswerInvitations *> openDialogs()
{
    QList<WAnswerInvitations *> dialogs;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<WAnswerInvitations *>(widget);
        if (dialog && dialog->isVisible())
            dialogs << dialog;
    }
    return dialogs;
}

// Takes hidden dialogs too, unlike openDialogs(), and deletes at once rather than calling close(),
// so the next count is right without running the event loop.
void closeDialogs()
{
    // Deleting one window deletes the windows it owns: each is guarded first.
    QList<QPointer<WAnswerInvitations>> dialogs;
    // The guards are collected in full before the first deletion, since the list of plain pointers
    // being walked would go stale as windows take their children with them.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<WAnswerInvitations *>(widget))
            dialogs << dialog;
    }
    // A guard whose dialog already went with its owner gives null, and deleting null does nothing.
    for (const QPointer<WAnswerInvitations> &dialog : dialogs)
        delete dialog.data();
}

} // namespace

// The group pickers and the dialog that answers invitations, on the application's own
// network signed in from a written answer and talking to a scripted server.
class tst_WAnswerInvitations : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these slots by itself and runs them in the order declared here: initTestCase()
    // once, init() and cleanup() around each data row, and a slot ending in _data to fill the
    // table of its namesake. The order matters, because joinRequestOffersItsCommunity() adds
    // inviting users that actionsOpenTheAnswers() does not expect.
    void initTestCase();
    void init();
    void cleanup();
    void comboBoxFilters_data();
    void comboBoxFilters();
    void comboBoxAppendsLateGroups();
    void groupListTicking();
    void groupListFollowsTheGroups();
    void construction_data();
    void construction();
    void messageIsBounded();
    void bodies_data();
    void bodies();
    void answers_data();
    void answers();
    void wholeFailureKeepsTheDialog();
    void cancelLeavesTheCommandRunning();
    void actionsOpenTheAnswers();
    void deletionActions();
    void linkAcceptsOneUser();
    void joinRequestOffersItsCommunity_data();
    void joinRequestOffersItsCommunity();

private:
    // Keeps the order of the ids, which bodies() depends on: {22, 21} has to reach the server as
    // ids[0]=22 and ids[1]=21.
    QList<KUser *> usersOf(const QList<int> &ids) const
    {
        QList<KUser *> list;
        for (int id : ids)
            list << user(id);
        return list;
    }
    QByteArray lastOwnBody() const;

    // Its list of requests grows over the whole run. Tests therefore store the size before
    // pressing Ok and wait for that size plus one, instead of expecting a fixed number.
    ScriptedHttpServer mServer;
    // Declared before mDeleteAsked, which refers to its counter. Members are destroyed in reverse
    // order, so the window prompts are back in place before the server goes.
    CountingPrompts mWindows;
    int &mDeleteAsked = mWindows.deleteAsked;
    QList<KObject *> mDeleteObjects;
};

void tst_WAnswerInvitations::initTestCase()
{
    // Every test takes its users and groups from this sign-in. When a check fails here, Qt Test
    // skips the test slots altogether.
    QVERIFY(AppNetwork::signIn(mServer, kSignIn));
    KAppLinks::install(KMain::instance());
    // Comes last, so that nothing done in install() can take the place of the counting prompts.
    KMainServices::setPrompts(&mWindows);
}

// Brings the shared users back to a known state before each row. Earlier rows may have accepted,
// removed or flagged them, and the network keeps such changes from one test to the next.
void tst_WAnswerInvitations::init()
{
    for (const QString &xml : kUsers)
        network()->updateObjectFromXml(parse(xml));
    // The limit flag is not in the XML of kUsers, so it is cleared by hand. Otherwise a row of
    // answers() could find a flag set by the row before it.
    for (int id : {21, 22, 23}) {
        // The cast also shows that the update made the user an inviting one again, for example 21
        // after cancelLeavesTheCommandRunning() left it accepted.
        auto *inviting = qobject_cast<KUserInviteMe *>(user(id));
        QVERIFY(inviting);
        inviting->setLimitReached(false);
    }
    // A plain OK is the starting point for each row; tests that need another answer set it after
    // this and before they press Ok.
    mServer.answerWith(ScriptedHttpServer::statusAnswer("OK"));
}

// Qt Test calls this after a failed row as well, so a dialog left behind by an early return cannot
// upset the counts of the next test.
void tst_WAnswerInvitations::cleanup()
{
    closeDialogs();
}

QByteArray tst_WAnswerInvitations::lastOwnBody() const
{
    // Has to match the sid in kSignIn. The bodies written out in bodies_data() leave the session
    // out, so it is handed to the helper separately.
    return lastCommandBody(mServer, "S-1");
}

// The filter travels as an int and is cast back in the test. The ids run parallel to the titles:
// the entry at index i is the data expected on item i.
void tst_WAnswerInvitations::comboBoxFilters_data()
{
    QTest::addColumn<int>("filter");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QList<int>>("ids");

    // Sorted by folded title: "<" comes before the letters, then "default group", "eagle",
    // "eclair" and "zoo". Group 0 has an empty name in kSignIn and appears as "Default group".
    QTest::newRow("plain groups") << int(GroupPlain)
                                  << QStringList{"<b>Band", "Default group", "eagle", "Éclair", "Zoo"}
                                  << QList<int>{8, 0, 7, 6, 5};
    QTest::newRow("quorls") << int(GroupQuorl) << QStringList{"Ápero", "Jazz"} << QList<int>{10, 9};
    QTest::newRow("both") << int(GroupBoth)
                          << QStringList{"<b>Band", "Ápero", "Default group", "eagle", "Éclair", "Jazz", "Zoo"}
                          << QList<int>{8, 10, 0, 7, 6, 9, 5};
}

void tst_WAnswerInvitations::comboBoxFilters()
{
    QFETCH(int, filter);
    QFETCH(QStringList, titles);
    QFETCH(QList<int>, ids);

    WGroupComboBox box(static_cast<EGroupType>(filter));
    QVERIFY(!box.isEditable());
    QCOMPARE(comboTitles(box), titles);
    for (int i = 0; i < ids.size(); ++i)
        QCOMPARE(box.itemData(i).toInt(), ids.at(i));
    // Éclair is missing from the quorl row, so indexOf() gives -1 there; an item at -1 has no
    // data, hence the empty string. In the other two rows the sort role holds the folded key
    // "eclair".
    QCOMPARE(box.itemData(titles.indexOf(QStringLiteral("Éclair")), WGroupComboBox::SortRole).toString(),
             filter == GroupQuorl ? QString() : QStringLiteral("eclair"));
}

void tst_WAnswerInvitations::comboBoxAppendsLateGroups()
{
    // A list without quorls gives an empty quorl box; a group added later goes last.
    KGroupList groups(nullptr);
    // A list apart from the network's own, so the groups added here do not change the seven that
    // other tests count.
    groups.createGroup(parse(QStringLiteral("<group><id>3</id><type>CATEGORY</type><name>Work</name></group>")));
    WGroupComboBox quorls(&groups, GroupQuorl);
    QCOMPARE(quorls.count(), 0);

    WGroupComboBox box(&groups, GroupBoth);
    KGroup *late =
        groups.createGroup(parse(QStringLiteral("<group><id>4</id><type>CATEGORY</type><name>Arts</name></group>")));
    box.addGroup(late);
    QCOMPARE(comboTitles(box), (QStringList{"Work", "Arts"}));
    // Arts stands at index 1 behind Work although its key "arts" would sort first: addGroup()
    // appends without sorting again, yet still stores the id and the sort key.
    QCOMPARE(box.itemData(1).toInt(), 4);
    QCOMPARE(box.itemData(1, WGroupComboBox::SortRole).toString(), QStringLiteral("arts"));
}

void tst_WAnswerInvitations::groupListTicking()
{
    WGroupList list(QStringLiteral("Who sees it"));
    QVERIFY(list.titleLabel());
    // Plain text keeps a title that contains markup from being rendered as markup.
    QCOMPARE(list.titleLabel()->textFormat(), Qt::PlainText);
    QTreeWidgetItem *all = list.allGroupsItem();
    QCOMPARE(all->text(0), QStringLiteral("All groups"));
    // The tree has a single top item with one child per group. The five CATEGORY and two QUORL
    // groups of kSignIn make 7, so both kinds are listed.
    QCOMPARE(all->childCount(), 7);
    QCOMPARE(all->child(0)->text(0), QStringLiteral("<b>Band"));

    // Right after construction every group is ticked.
    QVERIFY(list.isAllGroupsChecked());
    QCOMPARE(list.checkedIds().size(), 7);

    // The given ids replace the present ticks instead of adding to them, so an empty list clears
    // all seven.
    list.setCheckedIds({});
    QCOMPARE(all->checkState(0), Qt::Unchecked);
    QVERIFY(list.checkedIds().isEmpty());

    // Unknown ids are skipped; some ticked shows "All groups" partly ticked.
    list.setCheckedIds({6, 999, 9});
    QCOMPARE(all->checkState(0), Qt::PartiallyChecked);
    QVERIFY(!list.isAllGroupsChecked());
    // Compared as a set, because this check is about which groups are ticked and not about their
    // order. Of {6, 999, 9} the ids 6 and 9 remain.
    const QList<qint32> ticked = list.checkedIds();
    QCOMPARE(QSet<qint32>(ticked.cbegin(), ticked.cend()), (QSet<qint32>{6, 9}));

    // A null entry is passed over, which leaves 5 as the one ticked group; it also shows that the
    // earlier ticks on 6 and 9 are gone.
    list.setCheckedGroups({group(5), nullptr});
    QCOMPARE(list.checkedIds(), QList<qint32>{5});

    // Ticking "All groups" passes on to every group.
    list.checkAllGroups();
    QCOMPARE(list.checkedIds().size(), 7);
    list.setCheckedGroups({});
    QCOMPARE(all->checkState(0), Qt::Unchecked);

    // Disabling clears the selection.
    list.tree()->setCurrentItem(all->child(1));
    // There must be a selection beforehand, or the check after setEnabled(false) would pass
    // without showing anything.
    QVERIFY(!list.tree()->selectedItems().isEmpty());
    list.setEnabled(false);
    QVERIFY(list.tree()->selectedItems().isEmpty());

    // An empty title creates no label at all, so code using titleLabel() has to expect null. The
    // braces matter: with round brackets this would declare a function.
    WGroupList untitled{QString()};
    QVERIFY(!untitled.titleLabel());
}

void tst_WAnswerInvitations::groupListFollowsTheGroups()
{
    KGroupList groups(nullptr);
    groups.createGroup(parse(QStringLiteral("<group><id>3</id><type>CATEGORY</type><name>Work</name></group>")));
    KGroup *home =
        groups.createGroup(parse(QStringLiteral("<group><id>4</id><type>CATEGORY</type><name>Home</name></group>")));
    WGroupList list(&groups, QString());
    QTreeWidgetItem *all = list.allGroupsItem();
    QVERIFY(list.isAllGroupsChecked());

    // A new group arrives unticked, even with every other group ticked.
    groups.createGroup(parse(QStringLiteral("<group><id>11</id><type>CATEGORY</type><name>Arts</name></group>")));
    QCOMPARE(all->childCount(), 3);
    // Arts takes row 0 because the tree inserts a new group at its sorted place, unlike
    // WGroupComboBox::addGroup(), which puts it last.
    QCOMPARE(all->child(0)->text(0), QStringLiteral("Arts"));
    QCOMPARE(all->child(0)->checkState(0), Qt::Unchecked);
    QCOMPARE(all->checkState(0), Qt::PartiallyChecked);
    QVERIFY(!list.isAllGroupsChecked());
    // The ids follow the rows of the tree, Home (4) before Work (3), although Work was created
    // first.
    QCOMPARE(list.checkedIds(), (QList<qint32>{4, 3}));

    // A new name shows at once; a removed group goes.
    home->updateFromXml(parse(QStringLiteral("<group><name>Zen</name></group>")));
    const QList<QTreeWidgetItem *> renamed = list.tree()->findItems(QStringLiteral("Zen"), Qt::MatchRecursive);
    QCOMPARE(renamed.size(), 1);
    // The user role holds the group's id. Finding 4 there ties the new title to the group that was
    // renamed.
    QCOMPARE(renamed.first()->data(0, Qt::UserRole).toInt(), 4);
    QVERIFY(list.tree()->findItems(QStringLiteral("Home"), Qt::MatchRecursive).isEmpty());
    // Takes away the group's row together with its tick: Arts and Work stay, and of these Work (3)
    // is still ticked.
    groups.removeGroup(home);
    QCOMPARE(all->childCount(), 2);
    QCOMPARE(list.checkedIds(), QList<qint32>{3});
}

// A group of -1 means no destination, and 77 one made outside the network's list. An empty current
// title marks the refusals, which have no group box, and an empty block text the acceptances,
// which have no block box.
void tst_WAnswerInvitations::construction_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QList<int>>("users");
    QTest::addColumn<int>("group");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("boxEnabled");
    QTest::addColumn<QString>("blockText");

    // A destination given by the caller is final: the box shows it, here 7 for eagle, and is
    // disabled.
    QTest::newRow("accept into a group") << true << QList<int>{21} << 7 << "Accept invitation"
                                         << "eagle" << false << QString();
    // The box keeps current the first group it was given, the default group (id 0).
    QTest::newRow("accept, no group") << true << QList<int>{21, 22} << -1 << "Accept invitations"
                                      << "Default group" << true << QString();
    // Group 77 is not among the box's items, so the default group stays current, but the box is
    // disabled all the same because a destination was given.
    QTest::newRow("accept into a group the box lacks") << true << QList<int>{21} << 77 << "Accept invitation"
                                                       << "Default group" << false << QString();
    // The number of users decides between singular and plural, both in the title and in the text
    // of the block box.
    QTest::newRow("refuse one") << false << QList<int>{21} << -1 << "Refuse invitation" << QString() << false
                                << "Block user";
    QTest::newRow("refuse two") << false << QList<int>{21, 22} << -1 << "Refuse invitations" << QString() << false
                                << "Block users";
}

void tst_WAnswerInvitations::construction()
{
    QFETCH(bool, accept);
    QFETCH(QList<int>, users);
    // Hides the group() helper inside this function, which is why the lookup further down is
    // qualified with its namespace.
    QFETCH(int, group);
    QFETCH(QString, title);
    QFETCH(QString, current);
    QFETCH(bool, boxEnabled);
    QFETCH(QString, blockText);

    KGroupList other(nullptr);
    KGroup *destination = nullptr;
    if (group == 77)
        destination = other.createGroup(parse(QStringLiteral("<group><id>77</id><name>Elsewhere</name></group>")));
    else if (group >= 0)
        destination = AppNetwork::group(group);

    // Both factories show the dialog themselves and return without waiting. It deletes itself when
    // closed, so the test holds a plain pointer and leaves one that is still open to cleanup().
    WAnswerInvitations *dialog = accept ? WAnswerInvitations::acceptUsers(usersOf(users), destination, nullptr)
                                        : WAnswerInvitations::refuseUsers(usersOf(users), nullptr);
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(dialog->isModal());
    QCOMPARE(dialog->title(), title);
    QCOMPARE(dialog->subTitle(), QStringLiteral("Join a message to your answer"));
    QCOMPARE(dialog->minimumHeight(), 250);
    QCOMPARE(dialog->messageEdit()->maxLength(), 256);
    QCOMPARE(dialog->command(), accept ? QStringLiteral("AcceptUsers") : QStringLiteral("RefuseUsers"));
    if (accept) {
        QVERIFY(!dialog->blockBox());
        QVERIFY(dialog->groupBox());
        // Seven entries, because the box offers categories and quorls together, as in the "both"
        // row of comboBoxFilters_data().
        QCOMPARE(dialog->groupBox()->count(), 7);
        QCOMPARE(dialog->groupBox()->currentText(), current);
        QCOMPARE(dialog->groupBox()->isEnabled(), boxEnabled);
    } else {
        QVERIFY(!dialog->groupBox());
        QVERIFY(dialog->blockBox());
        QCOMPARE(dialog->blockBox()->text(), blockText);
        QVERIFY(!dialog->blockBox()->isChecked());
    }
    // The captions are found by their text among all labels of the dialog; the one for the
    // destination group must be missing when users are refused.
    QStringList labels;
    for (QLabel *label : dialog->findChildren<QLabel *>())
        labels << label->text();
    QVERIFY(labels.contains(QStringLiteral("Message (Optional)")));
    QCOMPARE(labels.contains(QStringLiteral("Destination group")), accept);
}

void tst_WAnswerInvitations::messageIsBounded()
{
    WAnswerInvitations *dialog = WAnswerInvitations::refuseUsers(usersOf({21}), nullptr);
    dialog->messageEdit()->setFocus();
    // Types 300 characters, 44 more than the field takes, so its length has to stop at 256.
    QTest::keyClicks(dialog->messageEdit(), QString(300, u'x'));
    QCOMPARE(dialog->messageEdit()->text().size(), 256);
}

// The bodies are whole encoded strings, so they fix the order of the fields as well: message,
// group, banish, then every type, then every id.
void tst_WAnswerInvitations::bodies_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QList<int>>("users");
    QTest::addColumn<int>("group");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("block");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");

    // The message is not trimmed: both outer blanks arrive as %20. The ampersand becomes %26, so
    // it cannot end the field early, and é is sent as its two UTF-8 bytes, %C3%A9.
    QTest::newRow("accept into a group, message as typed")
        << true << QList<int>{21} << 6 << QStringLiteral(" Hi & wélcome ") << false
        << QByteArray("/commands/cmd_acceptusers.php")
        << QByteArray("message=%20Hi%20%26%20w%C3%A9lcome%20&group=6&banish=NO&types%5B0%5D=USER&ids%5B0%5D=21");
    // Types and ids are parallel lists, so two users give indexes 0 and 1 in each. Without a
    // destination the box stands on the default group, which is sent as 0.
    QTest::newRow("accept two, empty message, default group")
        << true << QList<int>{21, 22} << -1 << QString() << false << QByteArray("/commands/cmd_acceptusers.php")
        << QByteArray("message=&group=0&banish=NO&types%5B0%5D=USER&types%5B1%5D=USER&ids%5B0%5D=21&ids%5B1%5D=22");
    // The users go out in the order given, 22 before 21. A ticked block box turns into banish=YES,
    // and a refusal carries group=0 although it has no group box.
    QTest::newRow("refuse and block")
        << false << QList<int>{22, 21} << -1 << QStringLiteral("no") << true
        << QByteArray("/commands/cmd_refuseusers.php")
        << QByteArray("message=no&group=0&banish=YES&types%5B0%5D=USER&types%5B1%5D=USER&ids%5B0%5D=22&ids%5B1%5D=21");
    QTest::newRow("refuse without block")
        << false << QList<int>{23} << -1 << QString() << false << QByteArray("/commands/cmd_refuseusers.php")
        << QByteArray("message=&group=0&banish=NO&types%5B0%5D=USER&ids%5B0%5D=23");
}

void tst_WAnswerInvitations::bodies()
{
    QFETCH(bool, accept);
    QFETCH(QList<int>, users);
    QFETCH(int, group);
    QFETCH(QString, message);
    QFETCH(bool, block);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);

    KGroup *destination = group >= 0 ? AppNetwork::group(group) : nullptr;
    // The dialog deletes itself once it is done, so a guarded pointer is needed, and its turning
    // null is how the test sees that the dialog closed.
    QPointer<WAnswerInvitations> dialog = accept ? WAnswerInvitations::acceptUsers(usersOf(users), destination, nullptr)
                                                 : WAnswerInvitations::refuseUsers(usersOf(users), nullptr);
    dialog->messageEdit()->setText(message);
    // Dialogs that accept have no block box; for them the value in the row stays unused.
    if (dialog->blockBox())
        dialog->blockBox()->setChecked(block);
    const int requests = mServer.requests().size();
    dialog->buttonBox()->button(QDialogButtonBox::Ok)->click();

    // Busy while the command runs, with only Cancel to press.
    QVERIFY(dialog->isInProgress());
    QCOMPARE(dialog->progress()->text(),
             users.size() > 1 ? QStringLiteral("Sending answers") : QStringLiteral("Sending answer"));
    QCOMPARE(dialog->buttonBox()->standardButtons(), QDialogButtonBox::Cancel);
    // No event loop has run since the click, so the answer cannot have been handled yet and each
    // user still carries exactly one busy mark.
    for (int id : users)
        QCOMPARE(user(id)->busyState(), 1);
    QVERIFY(dialog->pendingCommand());

    QTRY_COMPARE_WITH_TIMEOUT(mServer.requests().size(), requests + 1, 20000);
    QCOMPARE(mServer.requests().last().path, path);
    QCOMPARE(lastOwnBody(), body);
    // An answer without per-user errors closes the dialog.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog, 20000);
    // The marks set when the command started have to be taken back when it ends, or the users
    // would look busy for good.
    for (int id : users)
        QCOMPARE(user(id)->busyState(), 0);
}

// An empty text means that the dialog should close by itself. The limited ids are the users whose
// limit flag has to be set afterwards; the others must be without it.
void tst_WAnswerInvitations::answers_data()
{
    QTest::addColumn<QList<int>>("users");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("limited");

    // The return type is written out so that the joined pieces become a real QByteArray. Where
    // Qt's string builder is switched on, a deduced type could refer to temporaries that are gone
    // after the return.
    const auto error = [](int id, const char *text) -> QByteArray {
        return "<objecterror><type>USER</type><id>" + QByteArray::number(id) + "</id><error>" + text
            + "</error></objecterror>";
    };
    QTest::newRow("accepted, no per-user error")
        << QList<int>{21, 22}
        << QByteArray("<accepteduser><id>21</id><name>alice</name><group>0</group></accepteduser>") << QString()
        << QList<int>{};
    // With one user answered the text speaks of "this user"; the next row has several and gets "at
    // least one user", even though just one of them is at the limit.
    QTest::newRow("only one, at his limit")
        << QList<int>{21} << error(21, "MAX_HIM")
        << "This user has reached his/her user limit. He/She cannot have any more user." << QList<int>{21};
    QTest::newRow("one of several at his limit")
        << QList<int>{21, 22, 23} << error(22, "MAX_HIM") + "<accepteduser><id>21</id><name>alice</name></accepteduser>"
        << "At least one user has reached his/her user limit. He/She cannot have any more user." << QList<int>{22};
    // MAX_ME decides the text wherever it stands among the errors, here in the middle. It says
    // nothing about user 22, who gets no flag, while 21 and 23 are still flagged for their
    // MAX_HIM.
    QTest::newRow("my limit wins") << QList<int>{21, 22, 23}
                                   << error(21, "MAX_HIM") + error(22, "MAX_ME") + error(23, "MAX_HIM")
                                   << "You have reached your user limit. You cannot have any more user."
                                   << QList<int>{21, 23};
    // NOT_ALLOWED produces no text, and 99 is not one of the users answered, so its MAX_HIM is
    // ignored. With nothing to tell, the dialog closes.
    QTest::newRow("other errors are not told")
        << QList<int>{21, 22} << error(21, "NOT_ALLOWED") + error(99, "MAX_HIM") << QString() << QList<int>{};
    // The answer removes the user it refuses: the dialog must not touch the old object,
    // and has no one left to tell about.
    QTest::newRow("a refused user the answer removes")
        << QList<int>{21, 22} << error(21, "MAX_HIM") + "<usernotfound><id>21</id></usernotfound>" << QString()
        << QList<int>{};
}

void tst_WAnswerInvitations::answers()
{
    QFETCH(QList<int>, users);
    QFETCH(QByteArray, answer);
    QFETCH(QString, text);
    QFETCH(QList<int>, limited);

    mServer.answerWith(ScriptedHttpServer::statusAnswer("OK", answer));
    QPointer<WAnswerInvitations> dialog = WAnswerInvitations::acceptUsers(usersOf(users), nullptr, nullptr);
    dialog->buttonBox()->button(QDialogButtonBox::Ok)->click();
    if (text.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(!dialog, 20000);
    } else {
        // Close as the only button marks the state of being finished with something to tell:
        // during the command it is Cancel, and before it Ok and Cancel.
        QTRY_COMPARE_WITH_TIMEOUT(dialog->buttonBox()->standardButtons(), QDialogButtonBox::Close, 20000);
        QVERIFY(dialog->progress());
        QCOMPARE(dialog->progress()->finishText(), text);
        // Limits of single users are told in the progress text; an error widget is for the failure
        // of the whole command, as in wholeFailureKeepsTheDialog().
        QVERIFY(dialog->findChildren<WError *>().isEmpty());
    }
    // Looks at all three inviting users and not just those in the row, so a flag set on the wrong
    // one is noticed. A user the answer removed gives null and is skipped.
    for (int id : {21, 22, 23}) {
        auto *inviting = qobject_cast<KUserInviteMe *>(user(id));
        if (inviting)
            QCOMPARE(inviting->isLimitReached(), limited.contains(id));
    }
    if (dialog) {
        // After a limit text only Close is left, and it closes.
        dialog->buttonBox()->button(QDialogButtonBox::Close)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog, TestWait::ceiling());
    }
}

void tst_WAnswerInvitations::wholeFailureKeepsTheDialog()
{
    // A failure is no success: the error shows over the dialog, which stays to try again.
    mServer.answerWith(ScriptedHttpServer::statusAnswer("TOO_MUCH_USERS"));
    QPointer<WAnswerInvitations> dialog = WAnswerInvitations::acceptUsers(usersOf({21}), group(5), nullptr);
    dialog->buttonBox()->button(QDialogButtonBox::Ok)->click();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->findChildren<WError *>().isEmpty(), 20000);
    WError *error = dialog->findChildren<WError *>().first();
    QCOMPARE(error->code(), qint32(Code::TOO_MUCH_USERS));
    QVERIFY(!dialog->isInProgress());
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->buttonBox()->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // The busy mark must go on failure too, or the user would stay marked while nothing is
    // running.
    QCOMPARE(user(21)->busyState(), 0);

    // Trying again sends again.
    const int requests = mServer.requests().size();
    // Has to change before the second click, since the server would otherwise refuse again.
    mServer.answerWith(ScriptedHttpServer::statusAnswer("OK"));
    dialog->buttonBox()->button(QDialogButtonBox::Ok)->click();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog, 20000);
    QCOMPARE(mServer.requests().size(), requests + 1);
}

void tst_WAnswerInvitations::cancelLeavesTheCommandRunning()
{
    mServer.answerWith(ScriptedHttpServer::statusAnswer(
        "OK", "<accepteduser><id>21</id><name>alice</name><group>0</group></accepteduser>"));
    QPointer<WAnswerInvitations> dialog = WAnswerInvitations::acceptUsers(usersOf({21}), nullptr, nullptr);
    dialog->buttonBox()->button(QDialogButtonBox::Ok)->click();
    // Taken before Cancel is pressed, while the dialog can still be asked. The command outlives
    // the dialog and needs a guard of its own.
    QPointer<KCmdObjects> command = dialog->pendingCommand();
    QVERIFY(command);
    dialog->buttonBox()->button(QDialogButtonBox::Cancel)->click();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog, TestWait::ceiling());
    // The answer still updates the user.
    QTRY_VERIFY_WITH_TIMEOUT(!command, 20000);
    // The state comes from the accepteduser element of the answer, which was handled after the
    // dialog had gone.
    QVERIFY(user(21)->isAccepted());
}

void tst_WAnswerInvitations::actionsOpenTheAnswers()
{
    KUser *alice = user(21);
    QCOMPARE(alice->actions(), (QList<qint32>{ActionAcceptInvitation, ActionRefuseInvitation}));

    // Nothing is done yet when the action returns: the dialog is open.
    QVERIFY(!alice->execAction(ActionAcceptInvitation, nullptr));
    QCOMPARE(openDialogs().size(), 1);
    WAnswerInvitations *dialog = openDialogs().first();
    QCOMPARE(dialog->command(), QStringLiteral("AcceptUsers"));
    QCOMPARE(dialog->users(), QList<KUser *>{alice});
    QVERIFY(dialog->groupBox()->isEnabled());
    // The item data is the group's id, so 0 means that the default group is offered when the
    // action names no destination.
    QCOMPARE(dialog->groupBox()->currentData().toInt(), 0);
    // Closed between the steps, because each of them expects to find exactly one open dialog.
    closeDialogs();

    QVERIFY(!alice->execAction(ActionRefuseInvitation, nullptr));
    QCOMPARE(openDialogs().size(), 1);
    QCOMPARE(openDialogs().first()->command(), QStringLiteral("RefuseUsers"));
    QCOMPARE(openDialogs().first()->blockBox()->text(), QStringLiteral("Block user"));
    closeDialogs();

    // The set of received invitations answers every user who invites me, also one it
    // does not hold.
    QList<KUser *> inviting;
    // Copied as base pointers to match the type that users() of the dialog returns. The order is
    // that of the network's list, and the dialog has to keep it.
    for (KUserInviteMe *user : network()->users()->inviteMeList()->users())
        inviting << user;
    QCOMPARE(inviting.size(), 3);
    KUserSet invitations(-4, nullptr);
    invitations.addUser(alice);
    QCOMPARE(invitations.actions(), (QList<qint32>{ActionAcceptAllInvitations, ActionRefuseAllInvitations}));
    // Returns true, whereas the actions on a single user return false with their dialog open.
    QVERIFY(invitations.execAction(ActionAcceptAllInvitations, nullptr));
    QCOMPARE(openDialogs().size(), 1);
    QCOMPARE(openDialogs().first()->users(), inviting);
    QCOMPARE(openDialogs().first()->title(), QStringLiteral("Accept invitations"));
    closeDialogs();
    QVERIFY(invitations.execAction(ActionRefuseAllInvitations, nullptr));
    QCOMPARE(openDialogs().size(), 1);
    QCOMPARE(openDialogs().first()->command(), QStringLiteral("RefuseUsers"));
    QCOMPARE(openDialogs().first()->users(), inviting);
    closeDialogs();
    // The set is a local object while alice belongs to the network, so the two are parted before
    // the set is destroyed.
    invitations.removeUser(alice);
}

void tst_WAnswerInvitations::deletionActions()
{
    KUser *blocked = user(30);
    KUser *invited = user(31);
    KUser *refused = user(32);
    QCOMPARE(blocked->actions(), QList<qint32>{ActionCancelBanishment});
    QCOMPARE(invited->actions(), (QList<qint32>{ActionModifyInvitation, ActionRemoveInvitation}));
    QCOMPARE(refused->actions(), (QList<qint32>{ActionInviteAgain, ActionRemoveInvitation}));

    const int asked = mDeleteAsked;
    // Both actions report true although the prompt answers No, so their result does not tell
    // whether anything was deleted; the counter tells that the question was asked.
    QVERIFY(blocked->execAction(ActionCancelBanishment, nullptr));
    QVERIFY(invited->execAction(ActionRemoveInvitation, nullptr));
    QCOMPARE(mDeleteAsked, asked + 2);

    // These open the invitation wizard on the user's name: nothing is done when they return.
    for (auto [user, action] : {std::pair{invited, ActionModifyInvitation}, {refused, ActionInviteAgain}}) {
        QVERIFY(!user->execAction(action, nullptr));
        QList<QPointer<WInviteUser>> wizards;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *wizard = qobject_cast<WInviteUser *>(widget))
                wizards << wizard;
        }
        // Each round deletes its wizard at the end, so that the second round finds just its own.
        QCOMPARE(wizards.size(), 1);
        QCOMPARE(wizards.first()->name(), user->name());
        delete wizards.first().data();
    }
    // Still two more than at the start: changing an invitation and inviting again ask nothing
    // about a deletion.
    QCOMPARE(mDeleteAsked, asked + 2);
    QVERIFY(openDialogs().isEmpty());
}

void tst_WAnswerInvitations::linkAcceptsOneUser()
{
    // Calls the window prompts directly instead of the counting ones installed in initTestCase().
    KAppLinks::windowPrompts().acceptInvitationFromLink(user(22));
    QCOMPARE(openDialogs().size(), 1);
    WAnswerInvitations *dialog = openDialogs().first();
    QCOMPARE(dialog->command(), QStringLiteral("AcceptUsers"));
    QCOMPARE(dialog->users(), QList<KUser *>{user(22)});
    QVERIFY(dialog->groupBox()->isEnabled());
}

// Users 24 and 26 name community 9, 25 names 10 and 21 names none. A community is offered when all
// the chosen users name the same one; as soon as they differ, or one names none, the default group
// is.
void tst_WAnswerInvitations::joinRequestOffersItsCommunity_data()
{
    QTest::addColumn<QList<int>>("users");
    QTest::addColumn<QString>("current");
    QTest::addColumn<int>("group");

    QTest::newRow("one asking to join") << QList<int>{24} << "Jazz" << 9;
    QTest::newRow("two asking to join the same") << QList<int>{24, 26} << "Jazz" << 9;
    QTest::newRow("two asking to join two") << QList<int>{24, 25} << "Default group" << 0;
    QTest::newRow("a request beside an invitation") << QList<int>{24, 21} << "Default group" << 0;
}

// Users asking to join my community name it among their groups: accepting them offers that
// community first (and still lets me choose), not the default group.
void tst_WAnswerInvitations::joinRequestOffersItsCommunity()
{
    QFETCH(QList<int>, users);
    QFETCH(QString, current);
    QFETCH(int, group);
    // Added here and not in kUsers, so that the tests declared earlier see exactly three inviting
    // users.
    for (const char *xml : {"<invitemeuser><id>24</id><name>erin</name><message>Let me in</message>"
                            "<group>9</group></invitemeuser>",
                            "<invitemeuser><id>25</id><name>finn</name><group>10</group></invitemeuser>",
                            "<invitemeuser><id>26</id><name>gus</name><group>9</group></invitemeuser>"})
        network()->updateObjectFromXml(parse(QString::fromLatin1(xml)));
    WAnswerInvitations *dialog = WAnswerInvitations::acceptUsers(usersOf(users), nullptr, nullptr);
    QCOMPARE(dialog->groupBox()->currentText(), current);
    QVERIFY(dialog->groupBox()->isEnabled());
    const int requests = mServer.requests().size();
    dialog->buttonBox()->button(QDialogButtonBox::Ok)->click();
    QTRY_COMPARE_WITH_TIMEOUT(mServer.requests().size(), requests + 1, 20000);
    // The separators on both sides make the match exact: "&group=9&" is not found in a body with
    // group=90.
    const QByteArray chosen = "&group=" + QByteArray::number(group) + '&';
    QVERIFY2(lastOwnBody().contains(chosen), lastOwnBody().constData());
}

// The application object must exist before any widget and before initTestCase() asks for
// KMain::instance(). The test object is created second and so destroyed first, which lets its
// prompts put the window prompts back while the application still exists.
int main(int argc, char **argv)
{
    KMain app(argc, argv);
    tst_WAnswerInvitations test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_wanswerinvitations.moc"
