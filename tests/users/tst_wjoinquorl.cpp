/*
 * Drives the join wizard by clicking its buttons against a scripted server, then checks both what
 * the pages show and which command bodies were posted. Sign-in happens once, and the later tests
 * share that network and the server's request log. A test usually scripts the answers, walks a
 * wizard to the page it needs through searched(), and reads the newest body of a command through
 * bodyOf(). Answers arrive through the event loop, so a script must be set before the click that
 * needs it, and its effects are awaited with QTRY macros.
 */
#include "appnetwork.h"
#include "commandbodies.h"
#include "kapplinks.h"
#include "scriptedhttpserver.h"
#include "core/kmainservices.h"
#include "core/ktranslator.h"
#include "core/ui/kmain.h"
#include "mainwindow/ui/wnetworkusers.h"
#include "network/knetwork.h"
#include "users/kgroup.h"
#include "users/kgrouplist.h"
#include "users/kquorl.h"
#include "users/ui/wjoinquorl.h"
#include "users/ui/wjoinquorlinvite.h"
#include "users/ui/wjoinquorlresults.h"
#include "users/ui/wjoinquorlsearch.h"
#include "widgets/werror.h"
#include "widgets/wlabelmovie.h"
#include "widgets/wprogress.h"
#include "spin.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

using Code = EServerCommandError;
using AppNetwork::network;

namespace {

// My own id is 1 here. A quorl with leader 1 is therefore mine, while the default leader 40 in
// quorl() is somebody else.
const QString kSignIn =
    QStringLiteral("<answer><meid>1</meid><sid>S-1</sid><me><id>1</id><name>bob</name></me>"
                   "<groups><group><id>0</id><type>CATEGORY</type><name></name></group></groups></answer>");

// The id doubles as the number of users, so quorl(7, "Jazz") reports 7 users and a test can
// foresee that column. Name and extra fields go into the XML as they are: a caller that wants
// markup characters in a name must escape them itself.
QByteArray quorl(int id, const QByteArray &name, int leader = 40, const QByteArray &more = QByteArray())
{
    return "<group><id>" + QByteArray::number(id) + "</id><name>" + name + "</name><leader>"
        + QByteArray::number(leader) + "</leader><leadername>LEO</leadername><userscount>" + QByteArray::number(id)
        + "</userscount>" + more + "</group>";
}

// Ids and names count up together: quorls(6, 2) gives "Quorl 6" with id 6 and "Quorl 7" with id 7.
QByteArray quorls(int first, int count)
{
    QByteArray all;
    for (int i = 0; i < count; ++i)
        all += quorl(first + i, "Quorl " + QByteArray::number(first + i));
    return all;
}

// Searches all widgets of the application, hidden ones and those without a parent included, so a
// test needs no pointer to the error window it expects. An error left over from an earlier test
// would be found as well, which is why cleanup() deletes them.
QList<WError *> errors()
{
    QList<WError *> list;
    for (QWidget *widget : QApplication::allWidgets()) {
        if (auto *error = qobject_cast<WError *>(widget))
            list << error;
    }
    return list;
}

// The cast is not checked at run time, so ask only for buttons that are push buttons.
QPushButton *button(WJoinQuorl *wizard, int which)
{
    return static_cast<QPushButton *>(wizard->button(which));
}

} // namespace

// The wizard that asks to join a community, on the application's own network talking to
// a scripted server that answers each command by its path.
class tst_WJoinQuorl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void oneHitSkipsTheList();
    void pagesOfFive();
    void myQuorlsCannotBeChosen();
    void languageBox_data();
    void languageBox();
    void failedSearchAtTheName();
    void details();
    void pictureFallsBack();
    void joining();
    void paneOpensTheWizard();

private:
    // Answers "SearchQuorls" with found, "GetAvatar" with picture, "InviteQuorl" with join.
    void script(const QByteArray &found, const QByteArray &picture = ScriptedHttpServer::statusAnswer("OK"),
                const QByteArray &join = ScriptedHttpServer::statusAnswer("OK"))
    {
        // The answers are captured by value because the server calls the function long after
        // script() has returned. Only found is wrapped in an OK answer here; picture and join must
        // already be complete answers. Any command that is neither a search nor a picture request
        // gets join.
        mServer.setScript([found, picture, join](const ScriptedHttpServer::Request &request) {
            ScriptedHttpServer::Reply reply;
            reply.body = request.path.contains("searchquorls") ? ScriptedHttpServer::statusAnswer("OK", found)
                : request.path.contains("getavatar")           ? picture
                                                               : join;
            return reply;
        });
    }
    QByteArray bodyOf(const QByteArray &command) const
    {
        // Walks backwards so that the latest request of the command wins when a test has sent it
        // more than once. A command that was not sent gives an empty array.
        for (int i = mServer.requests().size() - 1; i >= 0; --i) {
            const ScriptedHttpServer::Request &request = mServer.requests().at(i);
            if (request.path == "/commands/cmd_" + command + ".php") {
                QByteArray body = request.body;
                const QByteArray tail = commandTail("S-1");
                // Each body must end with the fields common to the commands of session S-1. They
                // are cut off so that tests compare just the command's own fields; without them
                // the marked text makes the comparison fail and shows the body in the log.
                if (!body.endsWith(tail))
                    return "(no common tail) " + body;
                body.chop(tail.size());
                return body;
            }
        }
        return QByteArray();
    }
    // A wizard that searched and shows the page after the search.
    WJoinQuorl *searched(const QByteArray &found, int page);

    ScriptedHttpServer mServer;
    // Guarded pointers, because a wizard can be gone before cleanup() runs: joining() closes its
    // own, and the pane takes its wizard along. Deleting the null pointer that is left does
    // nothing.
    QList<QPointer<WJoinQuorl>> mWizards;
};

void tst_WJoinQuorl::initTestCase()
{
    // A failed check in initTestCase makes QtTest skip the test functions, none of which could
    // work without a session.
    QVERIFY(AppNetwork::signIn(mServer, kSignIn));
    KAppLinks::install(KMain::instance());
}

void tst_WJoinQuorl::init()
{
    // Starts each test with a search that finds nothing, so that answers scripted by the previous
    // test cannot reach this one.
    script(QByteArray());
}

void tst_WJoinQuorl::cleanup()
{
    for (const QPointer<WJoinQuorl> &wizard : std::as_const(mWizards))
        delete wizard.data();
    mWizards.clear();
    // The errors are listed after the wizards are deleted, so an error that went with its wizard
    // is not deleted a second time.
    for (WError *error : errors())
        delete error;
}

// Searches with the page's initial input, then waits for the page that suits the number of hits:
// one quorl leads to PageInvite, several lead to PageResults. It sets the script anew, with plain
// OK answers for pictures and joining.
WJoinQuorl *tst_WJoinQuorl::searched(const QByteArray &found, int page)
{
    script(found);
    auto *wizard = new WJoinQuorl(nullptr);
    mWizards << wizard;
    wizard->show();
    button(wizard, QWizard::NextButton)->click();
    // On failure QTRY_COMPARE leaves its function with a bare return, which a function returning a
    // pointer cannot contain. Inside the lambda it can, but the wizard is then returned even when
    // the wait has failed.
    [&] { QTRY_COMPARE_WITH_TIMEOUT(wizard->currentId(), page, 20000); }();
    return wizard;
}

void tst_WJoinQuorl::oneHitSkipsTheList()
{
    WJoinQuorl *wizard = searched(quorl(7, "Jazz"), WJoinQuorl::PageInvite);
    QCOMPARE(wizard->title(), QStringLiteral("Join community"));
    QCOMPARE(button(wizard, QWizard::FinishButton)->text(), QStringLiteral("Join"));
    QCOMPARE(bodyOf("searchquorls"), QByteArray("name=&searchlg=&searchaccess=NO&offset=0"));
    QCOMPARE(wizard->selectedIndex(), 0);
    QCOMPARE(wizard->selectedQuorl().id, 7);
    // Back from the quorl keeps the results: Next goes on without a search.
    const auto searches = [this] {
        // Counts over the whole log, which also holds searches of earlier tests, so only the
        // difference between two calls means something.
        int n = 0;
        for (const ScriptedHttpServer::Request &request : mServer.requests())
            n += request.path == "/commands/cmd_searchquorls.php";
        return n;
    };
    const int before = searches();
    wizard->back();
    QCOMPARE(wizard->currentId(), int(WJoinQuorl::PageSearch));
    button(wizard, QWizard::NextButton)->click();
    // Compared without waiting: a page change that needs no answer from the server must be
    // complete when click() returns.
    QCOMPARE(wizard->currentId(), int(WJoinQuorl::PageInvite));
    // Gives a search sent by mistake time to reach the server before the count is taken.
    QTest::qWait(50);
    QCOMPARE(searches(), before);
}

void tst_WJoinQuorl::pagesOfFive()
{
    // Six hits arrive but five rows are shown; the sixth only tells that there are more. The next
    // search starts at offset 5 and brings ids 6 and 7, which makes 5 + 2 = 7 rows, with "Quorl 7"
    // at index 6 and no quorl listed twice.
    WJoinQuorl *wizard = searched(quorls(1, 6), WJoinQuorl::PageResults);
    auto *results = qobject_cast<WJoinQuorlResults *>(wizard->currentPage());
    QCOMPARE(results->list()->topLevelItemCount(), 5);
    QCOMPARE(results->countLabel()->text(), QStringLiteral("Result restricted to the first 5 communities found."));
    QVERIFY(results->moreButton()->isVisible());
    QVERIFY(!button(wizard, QWizard::NextButton)->isEnabled());

    script(quorls(6, 2));
    results->moreButton()->click();
    QCOMPARE(wizard->pageProgress()->text(), QStringLiteral("Searching next communities..."));
    QTRY_COMPARE_WITH_TIMEOUT(results->list()->topLevelItemCount(), 7, 20000);
    QCOMPARE(bodyOf("searchquorls"), QByteArray("name=&searchlg=&searchaccess=NO&offset=5"));
    QCOMPARE(results->countLabel()->text(), QStringLiteral("7 communities found"));
    QVERIFY(!results->moreButton()->isVisible());
    QCOMPARE(results->list()->topLevelItem(6)->text(0), QStringLiteral("Quorl 7"));
    QCOMPARE(results->list()->topLevelItem(6)->text(1), QStringLiteral("LEO"));
    QCOMPARE(results->list()->topLevelItem(6)->text(2), QStringLiteral("7"));

    // Activating the selected row goes on with it.
    results->list()->setCurrentItem(results->list()->topLevelItem(3));
    QVERIFY(button(wizard, QWizard::NextButton)->isEnabled());
    results->activateItem(results->list()->topLevelItem(3));
    QCOMPARE(wizard->currentId(), int(WJoinQuorl::PageInvite));
    // Ids start at 1 and rows at 0, so row 3 holds quorl 4.
    QCOMPARE(wizard->selectedQuorl().id, 4);

    // Back to the search page forgets the results: Next searches anew.
    wizard->back();
    // The first step back leads to the list, the second to the search page. After a single hit one
    // step is enough, and there the results are kept.
    wizard->back();
    QCOMPARE(wizard->currentId(), int(WJoinQuorl::PageSearch));
    QVERIFY(wizard->results().isEmpty());
}

void tst_WJoinQuorl::myQuorlsCannotBeChosen()
{
    WJoinQuorl *wizard = searched(quorl(1, "Mine", 1) + quorl(2, "Theirs"), WJoinQuorl::PageResults);
    auto *results = qobject_cast<WJoinQuorlResults *>(wizard->currentPage());
    QTreeWidgetItem *mine = results->list()->topLevelItem(0);
    QVERIFY(!mine->flags().testFlag(Qt::ItemIsEnabled));
    QVERIFY(!mine->flags().testFlag(Qt::ItemIsSelectable));
    QVERIFY(results->list()->topLevelItem(1)->flags().testFlag(Qt::ItemIsSelectable));
    // A direct call passes by the item's flags, so this checks that activateItem() itself refuses
    // a quorl of mine.
    results->activateItem(mine);
    QCOMPARE(wizard->currentId(), int(WJoinQuorl::PageResults));
}

void tst_WJoinQuorl::languageBox_data()
{
    QTest::addColumn<bool>("language");
    QTest::addColumn<bool>("active");
    QTest::newRow("both ticked") << true << true;
    QTest::newRow("none ticked") << false << false;
}

void tst_WJoinQuorl::languageBox()
{
    QFETCH(bool, language);
    QFETCH(bool, active);
    script(QByteArray());
    auto *wizard = new WJoinQuorl(nullptr);
    mWizards << wizard;
    auto *search = qobject_cast<WJoinQuorlSearch *>(wizard->currentPage());
    // The blanks at both ends must be trimmed and the rest percent-encoded: "  jazz & co " is sent
    // as jazz%20%26%20co. A bare ampersand would split the field.
    search->nameEdit()->setText(QStringLiteral("  jazz & co "));
    search->languageBox()->setChecked(language);
    search->activeBox()->setChecked(active);
    const int requests = mServer.requests().size();
    button(wizard, QWizard::NextButton)->click();
    QTRY_COMPARE_WITH_TIMEOUT(mServer.requests().size(), requests + 1, 20000);
    // Taken from the running translator, so the expected body fits whatever language the test runs
    // in.
    const QByteArray code = language ? KMainServices::instance()->translator()->languageCode().toUtf8() : QByteArray();
    QCOMPARE(bodyOf("searchquorls"),
             "name=jazz%20%26%20co&searchlg=" + code.toPercentEncoding() + "&searchaccess=" + (active ? "YES" : "NO")
                 + "&offset=0");
    // Nothing found: the page stays, without an error.
    QTRY_VERIFY_WITH_TIMEOUT(!wizard->pageProgress(), 20000);
    QCOMPARE(wizard->currentId(), int(WJoinQuorl::PageSearch));
    QVERIFY(errors().isEmpty());
}

void tst_WJoinQuorl::failedSearchAtTheName()
{
    // Every request gets this error now, whatever its path.
    mServer.answerWith(ScriptedHttpServer::statusAnswer("TOO_MUCH_QUORLS"));
    auto *wizard = new WJoinQuorl(nullptr);
    mWizards << wizard;
    button(wizard, QWizard::NextButton)->click();
    QTRY_VERIFY_WITH_TIMEOUT(!errors().isEmpty(), 20000);
    QCOMPARE(errors().first()->code(), qint32(Code::TOO_MUCH_QUORLS));
    QCOMPARE(wizard->currentId(), int(WJoinQuorl::PageSearch));
}

void tst_WJoinQuorl::details()
{
    // After parsing, the name is <i>Jazz</i> with real angle brackets, so the label has to escape
    // it again or it would turn italic.
    WJoinQuorl *wizard = searched(quorl(3, "&lt;i&gt;Jazz&lt;/i&gt;", 40,
                                        "<tags>&lt;b&gt;swing</tags><description>Old &amp; new</description>"
                                        "<creationdate>2020-01-02</creationdate>"),
                                  WJoinQuorl::PageInvite);
    auto *invite = qobject_cast<WJoinQuorlInvite *>(wizard->currentPage());
    const QString text = invite->detailsLabel()->text();
    // Names and texts of the server are shown as text.
    QVERIFY(text.startsWith(QStringLiteral("<b>&lt;i&gt;Jazz&lt;/i&gt;</b><br>")));
    // Without a loaded translation Qt keeps "user(s)" as written and only fills in the number, so
    // both forms are accepted.
    QVERIFY(text.contains(QStringLiteral("3 user(s)")) || text.contains(QStringLiteral("3 users")));
    QVERIFY(text.contains(QStringLiteral("Led by Leo")));
    QVERIFY(text.contains(QStringLiteral("Tags: &lt;b&gt;swing")));
    QVERIFY(invite->descriptionLabel()->text().endsWith(QStringLiteral(" Old &amp; new")));

    WJoinQuorl *bare = searched(quorl(4, "Bare"), WJoinQuorl::PageInvite);
    auto *page = qobject_cast<WJoinQuorlInvite *>(bare->currentPage());
    QVERIFY(page->detailsLabel()->text().contains(QStringLiteral("No tags")));
    QVERIFY(page->descriptionLabel()->text().endsWith(QStringLiteral(" No description")));
}

void tst_WJoinQuorl::pictureFallsBack()
{
    // Scripted by hand, since searched() would replace the refused picture with an OK answer.
    script(quorl(5, "Solo"), ScriptedHttpServer::statusAnswer("QUORL_NOT_FOUND"));
    auto *wizard = new WJoinQuorl(nullptr);
    mWizards << wizard;
    button(wizard, QWizard::NextButton)->click();
    QTRY_COMPARE_WITH_TIMEOUT(wizard->currentId(), int(WJoinQuorl::PageInvite), 20000);
    auto *invite = qobject_cast<WJoinQuorlInvite *>(wizard->currentPage());
    // The page is shown before the picture's answer is in, hence the second wait.
    QTRY_COMPARE_WITH_TIMEOUT(invite->picture()->movieData(), KQuorl::defaultAvatar(), 20000);
    const QByteArray asked = bodyOf("getavatar");
    QVERIFY(asked.contains("type=GROUP"));
    // The id must be followed by a separator or the end of the body, so that id=50 does not pass
    // for 5.
    QVERIFY(asked.contains("id=5&") || asked.endsWith("id=5"));
}

void tst_WJoinQuorl::joining()
{
    QPointer<WJoinQuorl> wizard = searched(quorl(8, "Knit"), WJoinQuorl::PageInvite);
    auto *invite = qobject_cast<WJoinQuorlInvite *>(wizard->currentPage());
    invite->messageEdit()->setText(QStringLiteral("  Let me in  "));

    // A refusal is shown; the page stays for another try.
    script(quorl(8, "Knit"), ScriptedHttpServer::statusAnswer("OK"),
           ScriptedHttpServer::statusAnswer("QUORL_NOT_FOUND"));
    button(wizard, QWizard::FinishButton)->click();
    // Checked right after the click, while the answer is still outstanding: Join stays disabled
    // until then, so a second click cannot send the invitation twice.
    QCOMPARE(wizard->pageProgress()->text(), QStringLiteral("Sending invitation..."));
    QVERIFY(!button(wizard, QWizard::FinishButton)->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!errors().isEmpty(), 20000);
    QCOMPARE(bodyOf("invitequorl"), QByteArray("id=8&message=Let%20me%20in"));
    QVERIFY(!wizard->pageProgress());
    QVERIFY(button(wizard, QWizard::FinishButton)->isEnabled());

    // Accepted: the answer's quorl joins my groups, and only Close is left.
    script(quorl(8, "Knit"), ScriptedHttpServer::statusAnswer("OK"),
           ScriptedHttpServer::statusAnswer("OK",
                                            "<group><id>8</id><type>QUORL</type><name>Knit</name>"
                                            "<leader>40</leader><state>INVITED</state></group>"));
    button(wizard, QWizard::FinishButton)->click();
    // The same button changes from Join to Close, so the next click on it must close the wizard
    // instead of sending again.
    QTRY_COMPARE_WITH_TIMEOUT(button(wizard, QWizard::FinishButton)->text(), QStringLiteral("Close"), 20000);
    QCOMPARE(wizard->pageProgress()->finishText(),
             QStringLiteral("Invitation sent. Answer will generate notification."));
    QVERIFY(!button(wizard, QWizard::BackButton)->isVisible());
    QVERIFY(!button(wizard, QWizard::CancelButton)->isVisible());
    auto *knit = qobject_cast<KQuorl *>(network()->groups()->groupById(8));
    QVERIFY(knit);
    QCOMPARE(knit->membershipState(), QuorlInvited);
    const int requests = mServer.requests().size();
    button(wizard, QWizard::FinishButton)->click();
    // The guarded pointer turns null once the wizard has been deleted. The request count, taken
    // before the click, shows that closing sends nothing.
    QTRY_VERIFY_WITH_TIMEOUT(!wizard, TestWait::ceiling());
    QCOMPARE(mServer.requests().size(), requests);
}

void tst_WJoinQuorl::paneOpensTheWizard()
{
    WNetworkUsers pane(network());
    // The action is found by its text. If no text matches, nothing is triggered and the check for
    // the wizard below fails.
    for (QAction *action : pane.addMenu()->actions()) {
        if (action->text() == QLatin1String("Join community"))
            action->trigger();
    }
    auto *wizard = pane.findChild<WJoinQuorl *>();
    QVERIFY(wizard);
    // The pane on the stack is the wizard's ancestor and deletes it at the end of this function,
    // so the pointer kept here is already null in cleanup().
    mWizards << wizard;
    QVERIFY(wizard->isVisible());
    QCOMPARE(wizard->currentId(), int(WJoinQuorl::PageSearch));
}

int main(int argc, char **argv)
{
    // The application object has to be a KMain and must exist before the first widget, so the test
    // has its own main() instead of QTEST_MAIN.
    KMain app(argc, argv);
    tst_WJoinQuorl test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_wjoinquorl.moc"
