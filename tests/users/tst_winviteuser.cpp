/*
 * Drives the user invitation wizard through its own widgets and checks two things: what the pages
 * show, and what requests reach a scripted HTTP server. Signing in happens once, and the resulting
 * network object is shared by the tests, so init puts four known users back and resets the
 * server's answer, while cleanup deletes windows left open. The server replies with whatever was
 * last given to answerWith, so a test sets the answer before the click that sends a request.
 * Replies arrive through the event loop, which is why checks after a request wait with the QTRY
 * macros, while checks on progress texts follow the click directly.
 */
#include "appnetwork.h"
#include "commandbodies.h"
#include "kapplinks.h"
#include "scriptedhttpserver.h"
#include "urlcatcher.h"
#include "core/kactionid.h"
#include "core/ui/kmain.h"
#include "mainwindow/ui/wnetworkusers.h"
#include "network/knetwork.h"
#include "users/kgroup.h"
#include "users/kgrouplist.h"
#include "users/kuser.h"
#include "users/kuserme.h"
#include "users/ui/wgroupcombobox.h"
#include "users/ui/winviteuser.h"
#include "users/ui/winviteuseremail.h"
#include "users/ui/winviteusername.h"
#include "users/ui/winviteuserusers.h"
#include "users/ui/winviteuserwelcome.h"
#include "widgets/werror.h"
#include "widgets/wlinkbutton.h"
#include "widgets/wprogress.h"
#include "spin.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QtTest>

using Code = EServerCommandError;
using AppNetwork::group;
using AppNetwork::network;
using AppNetwork::parse;
using AppNetwork::user;

namespace {

// bob (1), with his contact carol (20), alice (21) whom he invited with "Old friends?"
// into Work, dave (22) who invites him, eve (23) whom he blocked.
const QString kSignIn = QStringLiteral(
    "<answer><meid>1</meid><sid>S-1</sid><me><id>1</id><name>bob</name></me>"
    "<groups><group><id>0</id><type>CATEGORY</type><name></name></group>"
    "<group><id>5</id><type>CATEGORY</type><name>Zoo</name></group>"
    "<group><id>6</id><type>CATEGORY</type><name>Work</name></group>"
    "<group><id>9</id><type>QUORL</type><name>Jazz</name><leader>1</leader><state>ACCEPTED</state></group>"
    "</groups></answer>");

// The element name sets how each user relates to bob, and rows and earlierInvitationPrefills
// depend on it. Alice's group 6 and her message are the values that earlierInvitationPrefills
// expects to find filled in.
const QStringList kUsers = {
    QStringLiteral("<accepteduser><id>20</id><name>carol</name><group>5</group></accepteduser>"),
    QStringLiteral("<inviteduser><id>21</id><name>alice</name><message>Old friends?</message><group>6</group>"
                   "</inviteduser>"),
    QStringLiteral("<invitemeuser><id>22</id><name>dave</name></invitemeuser>"),
    QStringLiteral("<banneduser><id>23</id><name>eve</name></banneduser>"),
};

// The name and the extra elements go into the XML as they are, so a caller must escape markup
// itself, as rows does with "Zoe &lt;Z&gt;".
QByteArray details(int id, const QByteArray &name, const QByteArray &more = QByteArray())
{
    return "<userdetails><id>" + QByteArray::number(id) + "</id><name>" + name + "</name>" + more + "</userdetails>";
}

// Ids are the name's number plus 100, which keeps them apart from the fixed users 1 to 44 used
// elsewhere. For example, manyDetails(50, 3) gives ids 150 to 152 with the names user50 to user52.
QByteArray manyDetails(int first, int count)
{
    QByteArray all;
    for (int i = 0; i < count; ++i)
        all += details(100 + first + i, "user" + QByteArray::number(first + i));
    return all;
}

// Finds wizards opened without a parent, which are top-level widgets. It serves the places where
// the code under test opens the wizard itself and hands back no pointer, as in entryPoints.
QList<WInviteUser *> wizards()
{
    QList<WInviteUser *> list;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *wizard = qobject_cast<WInviteUser *>(widget))
            list << wizard;
    }
    return list;
}

// Searches the whole widget set rather than the top-level windows, so an error that is a child of
// another window is found too. The order of that set is not defined, so errors().first() means
// something definite just when a single error exists.
QList<WError *> errors()
{
    QList<WError *> list;
    for (QWidget *widget : QApplication::allWidgets()) {
        if (auto *error = qobject_cast<WError *>(widget))
            list << error;
    }
    return list;
}

void closeAll()
{
    // Deleting a window also deletes its children, and a child may be in this list as well. Its
    // QPointer then turns null and the later delete does nothing, where a plain pointer would be
    // deleted twice.
    QList<QPointer<QWidget>> windows;
    for (QWidget *widget : QApplication::allWidgets()) {
        if (qobject_cast<WInviteUser *>(widget) || qobject_cast<WError *>(widget))
            windows << widget;
    }
    for (const QPointer<QWidget> &window : windows)
        delete window.data();
}

// Gives null when the current page is of another type, so the template argument also states which
// page the wizard is expected to be on. Call it after the page change, not before.
template <class Page> Page *page(WInviteUser *wizard)
{
    return qobject_cast<Page *>(wizard->currentPage());
}

// The cast is unchecked: the wizard's standard buttons have to be QPushButton objects.
QPushButton *button(WInviteUser *wizard, int which)
{
    return static_cast<QPushButton *>(wizard->button(which));
}

} // namespace

// The invitation wizard on the application's own network, talking to a scripted server.
class tst_WInviteUser : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs these slots in the order of declaration and calls init and cleanup around each
    // data row, not just around each function. A slot ending in _data fills the table for the
    // function of the same name.
    void initTestCase();
    void init();
    void cleanup();
    void openings_data();
    void openings();
    void welcomeChoices();
    void groupGoneClosesTheWizard();
    void emailPreview();
    void emailSending();
    void searchPages();
    void searchMoreEndsQuietly();
    void rows();
    void earlierInvitationPrefills();
    void invitationBody();
    void finalTexts_data();
    void finalTexts();
    void entryPoints();

private:
    // S-1 is the session id handed out in kSignIn; the two have to stay the same.
    QByteArray lastBody() const { return lastCommandBody(mServer, "S-1"); }
    // Opens the wizard on a name and waits for its search to bring page 2.
    WInviteUser *listed(const QByteArray &answer, const QString &name = QStringLiteral("x"), KGroup *into = nullptr);

    // One server records the requests of the whole run and its list keeps growing. Tests therefore
    // note the size first and compare with that, or look at the last request.
    ScriptedHttpServer mServer;
};

void tst_WInviteUser::initTestCase()
{
    QVERIFY(AppNetwork::signIn(mServer, kSignIn));
    KAppLinks::install(KMain::instance());
}

void tst_WInviteUser::init()
{
    // Sent again before each test because a test may have changed these users on the shared
    // network. Users outside this list are not reset.
    for (const QString &xml : kUsers)
        network()->updateObjectFromXml(parse(xml));
    // A bare OK without records is the default reply; a search that gets it counts as nothing
    // found.
    mServer.answerWith(ScriptedHttpServer::statusAnswer("OK"));
}

// Runs after a failed test as well, so a check that returns early leaves no wizard behind to upset
// the counts of the next test.
void tst_WInviteUser::cleanup()
{
    closeAll();
}

// With a group the wizard is opened into that group, otherwise by name alone. The given answer has
// to be in place before the wizard opens, since opening with a name starts the search.
WInviteUser *tst_WInviteUser::listed(const QByteArray &answer, const QString &name, KGroup *into)
{
    mServer.answerWith(ScriptedHttpServer::statusAnswer("OK", answer));
    WInviteUser *wizard = into ? WInviteUser::inviteUserIntoGroup(name, into, QString(), nullptr)
                               : WInviteUser::inviteUserByName(name, QString(), nullptr);
    // On failure the QTRY macro executes a plain return, which does not compile in a function that
    // returns a pointer. Inside the lambda it leaves just the lambda: the failure is recorded and
    // the wizard is still returned.
    [&] { QTRY_COMPARE_WITH_TIMEOUT(wizard->currentId(), int(WInviteUser::PageUsers), 20000); }();
    // Must come after the wait. Set earlier, the empty answer could reach the search in place of
    // the records and the wizard would stay on the name page.
    mServer.answerWith(ScriptedHttpServer::statusAnswer("OK"));
    return wizard;
}

void tst_WInviteUser::openings_data()
{
    // A group of -1 stands for no group, and an empty search for a row where no request may be
    // sent.
    QTest::addColumn<int>("group");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("first");
    QTest::addColumn<QByteArray>("search");

    QTest::newRow("neither") << -1 << QString() << int(WInviteUser::PageWelcome) << QByteArray();
    QTest::newRow("a group, no name") << 5 << QString() << int(WInviteUser::PageName) << QByteArray();
    QTest::newRow("a name") << -1 << "alice" << int(WInviteUser::PageName)
                            << QByteArray("like=NO&name=alice&searchcommunity=&searchlg=&searchaccess=NO&offset=0");
}

void tst_WInviteUser::openings()
{
    QFETCH(int, group);
    QFETCH(QString, name);
    QFETCH(int, first);
    QFETCH(QByteArray, search);

    // The search for a given name answers nothing found: the page stays.
    const int requests = mServer.requests().size();
    // The local int hides the imported helper of the same name, so AppNetwork::group has to be
    // written in full here.
    WInviteUser *wizard = group >= 0 ? WInviteUser::inviteIntoGroup(AppNetwork::group(group), nullptr)
                                     : WInviteUser::inviteUserByName(name, QString(), nullptr);
    QCOMPARE(wizard->title(), QStringLiteral("User invitation"));
    QCOMPARE(wizard->currentId(), first);
    QCOMPARE(button(wizard, QWizard::FinishButton)->text(), QStringLiteral("Invite"));
    QVERIFY(wizard->history().isEmpty());
    if (!search.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(mServer.requests().size(), requests + 1, 20000);
        QCOMPARE(mServer.requests().last().path, QByteArray("/commands/cmd_searchusers.php"));
        QCOMPARE(lastBody(), search);
        // The page is PageName before the reply too, so checking it at once would prove nothing.
        // Once the progress is gone the reply has been handled, and the page check shows that an
        // empty result does not move the wizard on.
        QTRY_VERIFY_WITH_TIMEOUT(!wizard->pageProgress(), 20000);
        QCOMPARE(wizard->currentId(), int(WInviteUser::PageName));
    } else {
        // Gives an unwanted request time to reach the server; without the pause the count would
        // match even if one had just been sent.
        QTest::qWait(50);
        QCOMPARE(mServer.requests().size(), requests);
    }
    // Holds for both starting pages: a wizard opened directly on the name page has no welcome page
    // behind it to go back to.
    QVERIFY(!button(wizard, QWizard::BackButton)->isEnabled());
    if (first == WInviteUser::PageWelcome) {
        auto *welcome = page<WInviteUserWelcome>(wizard);
        QVERIFY(welcome->existingButton()->isChecked());
        QCOMPARE(welcome->pictureNames().size(), 6);
        button(wizard, QWizard::NextButton)->click();
        QCOMPARE(wizard->currentId(), int(WInviteUser::PageName));
        QVERIFY(button(wizard, QWizard::BackButton)->isEnabled());
    } else {
        QCOMPARE(page<WInviteUserName>(wizard)->nameEdit()->text(), name);
    }
}

void tst_WInviteUser::welcomeChoices()
{
    // Collects the http and https addresses the wizard opens, so the test can read them from urls.
    UrlCatcher browser({QStringLiteral("http"), QStringLiteral("https")});
    // The wizard deletes itself once finished, and the QPointer turning null is how the test sees
    // that.
    QPointer<WInviteUser> wizard = WInviteUser::inviteNew(nullptr);
    auto *welcome = page<WInviteUserWelcome>(wizard);
    welcome->emailButton()->setChecked(true);
    button(wizard, QWizard::NextButton)->click();
    QCOMPARE(wizard->currentId(), int(WInviteUser::PageEmail));
    // Back on the welcome page, the pointer fetched earlier is still good, because the wizard
    // keeps its page objects while the user moves between them.
    wizard->back();

    // Friends: the page is the last, "Invite" opens the website page and ends the wizard.
    welcome->friendsButton()->setChecked(true);
    wizard->updateButtons();
    QVERIFY(button(wizard, QWizard::FinishButton)->isVisible());
    QVERIFY(!button(wizard, QWizard::NextButton)->isVisible());
    button(wizard, QWizard::FinishButton)->click();
    // Read straight after the click, so the address must be opened within the click itself. The
    // wizard's deletion is waited for, as it may come later from the event loop.
    QCOMPARE(browser.urls.size(), 1);
    QVERIFY(browser.urls.first().toString().contains(QStringLiteral("invite_home")));
    QTRY_VERIFY_WITH_TIMEOUT(!wizard, TestWait::ceiling());

    // With null arguments there is nobody to invite: the call returns null and opens no window.
    // The first wizard has to be gone by now, or the next check would find it.
    QVERIFY(!WInviteUser::inviteUser(nullptr, nullptr));
    QVERIFY(wizards().isEmpty());
}

void tst_WInviteUser::groupGoneClosesTheWizard()
{
    // A group made for this test alone, since removing 5, 6 or 9 would break the tests that look
    // them up later.
    KGroup *made = network()->groups()->createGroup(
        parse(QStringLiteral("<group><id>44</id><type>CATEGORY</type><name>Brief</name></group>")));
    QPointer<WInviteUser> wizard = WInviteUser::inviteIntoGroup(made, nullptr);
    network()->groups()->removeGroup(made);
    QTRY_VERIFY_WITH_TIMEOUT(!wizard, TestWait::ceiling());
}

void tst_WInviteUser::emailPreview()
{
    WInviteUser *wizard = WInviteUser::inviteNew(nullptr);
    page<WInviteUserWelcome>(wizard)->emailButton()->setChecked(true);
    button(wizard, QWizard::NextButton)->click();
    auto *email = page<WInviteUserEmail>(wizard);
    QVERIFY(email);

    // Nothing typed: the word "email" stands for the address, and Invite waits.
    QVERIFY(email->previewHtml().contains(QStringLiteral("<b>email</b>")));
    QVERIFY(!button(wizard, QWizard::FinishButton)->isEnabled());
    QVERIFY(!email->previewHtml().contains(QStringLiteral("Message from")));

    email->addressesEdit()->setText(QStringLiteral(" ann@x.org , b <en>@y.org,, cy@z.org "));
    email->messageEdit()->setText(QStringLiteral("  Come <b>along</b>  "));
    const QString html = email->previewHtml();
    QVERIFY(button(wizard, QWizard::FinishButton)->isEnabled());
    QVERIFY(html.contains(QStringLiteral("<b>ann@x.org</b>")));
    QVERIFY(!html.contains(QStringLiteral("y.org")));
    // The message is trimmed and then escaped, so typed tags appear as text: "  Come <b>along</b>
    // " becomes "Come &lt;b&gt;along&lt;/b&gt;". The bold tags around it belong to the preview.
    QVERIFY(html.contains(QStringLiteral("Message from Bob: <b>Come &lt;b&gt;along&lt;/b&gt;</b><br><br>")));
    QVERIFY(html.contains(QStringLiteral("Subject: </b>Bob invites you to check out")));
    // No placeholder may survive in the finished text. The pronoun checks apply just when the mail
    // template contains ${HIM}, and pass without looking further when it does not.
    QVERIFY(!html.contains(QStringLiteral("${")));
    QVERIFY(html.contains(QStringLiteral(" him ")) || !WInviteUserEmail::emailBody().contains("${HIM}"));

    // The gender belongs to the shared signed-in user, so it is set back to unknown below. An
    // unknown gender gives "him", a female one "her", once the preview has been rebuilt.
    network()->me()->setGender(GenderFemale);
    email->updatePreview();
    QVERIFY(email->previewHtml().contains(QStringLiteral(" her "))
            || !WInviteUserEmail::emailBody().contains("${HIM}"));
    network()->me()->setGender(GenderUnknown);

    // The text is split at commas, each part is trimmed and empty parts are dropped, so " , ,"
    // yields an empty list rather than three blank addresses.
    QCOMPARE(WInviteUserEmail::addresses(QStringLiteral(" a@x.org , b@y.org,, c@z.org ")),
             (QStringList{"a@x.org", "b@y.org", "c@z.org"}));
    QCOMPARE(WInviteUserEmail::addresses(QStringLiteral(" , ,")), QStringList());
}

void tst_WInviteUser::emailSending()
{
    QPointer<WInviteUser> wizard = WInviteUser::inviteNew(nullptr);
    page<WInviteUserWelcome>(wizard)->emailButton()->setChecked(true);
    button(wizard, QWizard::NextButton)->click();
    auto *email = page<WInviteUserEmail>(wizard);
    email->addressesEdit()->setText(QStringLiteral(" a@x.org , b@y.org,, c@z.org "));
    email->messageEdit()->setText(QStringLiteral(" Hi there "));

    // A refusal is shown; the page stays for another try.
    mServer.answerWith(ScriptedHttpServer::statusAnswer("TOO_MUCH_EMAILS"));
    const int requests = mServer.requests().size();
    button(wizard, QWizard::FinishButton)->click();
    // Checked before the event loop runs again: the progress and the disabled button are already
    // there when the click returns, so a second click cannot send the invitations twice.
    QVERIFY(wizard->pageProgress());
    QCOMPARE(wizard->pageProgress()->text(), QStringLiteral("Sending invitations..."));
    QVERIFY(!button(wizard, QWizard::FinishButton)->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!errors().isEmpty(), 20000);
    QCOMPARE(errors().first()->code(), qint32(Code::TOO_MUCH_EMAILS));
    QVERIFY(!wizard->pageProgress());
    QCOMPARE(mServer.requests().size(), requests + 1);
    QCOMPARE(mServer.requests().last().path, QByteArray("/commands/cmd_inviteemails.php"));
    // The addresses go out as an indexed array in the order typed, with brackets and @
    // percent-encoded. The message is trimmed, so " Hi there " is sent as Hi%20there.
    QCOMPARE(lastBody(),
             QByteArray("emails%5B0%5D=a%40x.org&emails%5B1%5D=b%40y.org&emails%5B2%5D=c%40z.org&message=Hi%20there"));
    // After the refusal the first wizard is still open, along with its error, so both are removed
    // before the second try.
    closeAll();

    wizard = WInviteUser::inviteNew(nullptr);
    page<WInviteUserWelcome>(wizard)->emailButton()->setChecked(true);
    button(wizard, QWizard::NextButton)->click();
    email = page<WInviteUserEmail>(wizard);
    email->addressesEdit()->setText(QStringLiteral("a@x.org"));
    mServer.answerWith(ScriptedHttpServer::statusAnswer("OK"));
    button(wizard, QWizard::FinishButton)->click();
    // One address gives the singular text, where the three addresses above gave the plural.
    QCOMPARE(wizard->pageProgress()->text(), QStringLiteral("Sending invitation..."));
    // After success the Finish button stays but is relabelled, so its text serves as the sign that
    // the reply has been handled.
    QTRY_COMPARE_WITH_TIMEOUT(button(wizard, QWizard::FinishButton)->text(), QStringLiteral("Close"), 20000);
    QCOMPARE(wizard->pageProgress()->finishText(), QStringLiteral("Invitation sent."));
    QVERIFY(!button(wizard, QWizard::BackButton)->isVisible());
    QVERIFY(!button(wizard, QWizard::CancelButton)->isVisible());
    QVERIFY(button(wizard, QWizard::FinishButton)->isEnabled());
    // Counted after the sending so the check at the end shows that the button, now reading
    // "Close", ends the wizard without sending again.
    const int sent = mServer.requests().size();
    button(wizard, QWizard::FinishButton)->click();
    QTRY_VERIFY_WITH_TIMEOUT(!wizard, TestWait::ceiling());
    QCOMPARE(mServer.requests().size(), sent);
}

void tst_WInviteUser::searchPages()
{
    // 51 records: 50 listed, the restricted text, the link; the next search from 50.
    WInviteUser *wizard = listed(manyDetails(0, 51));
    auto *users = page<WInviteUserUsers>(wizard);
    // The 51st record is not listed; its presence tells the wizard that more users exist, which is
    // what brings up the restricted text and the link.
    QCOMPARE(users->list()->topLevelItemCount(), 50);
    QCOMPARE(wizard->users().size(), 50);
    QCOMPARE(users->countLabel()->text(), QStringLiteral("Result restricted to the first 50 users found."));
    QVERIFY(users->moreLink()->isVisible());
    QVERIFY(!button(wizard, QWizard::FinishButton)->isEnabled());

    // The next search starts at offset 50, so the record held back before, user50, comes again as
    // the first of this answer. 50 rows plus 3 make 53, and row 52 is User52.
    mServer.answerWith(ScriptedHttpServer::statusAnswer("OK", manyDetails(50, 3)));
    const int requests = mServer.requests().size();
    users->moreLink()->click();
    QCOMPARE(wizard->pageProgress()->text(), QStringLiteral("Searching more users..."));
    QTRY_COMPARE_WITH_TIMEOUT(users->list()->topLevelItemCount(), 53, 20000);
    QCOMPARE(mServer.requests().size(), requests + 1);
    QCOMPARE(lastBody(), QByteArray("like=YES&name=x&searchcommunity=&searchlg=&searchaccess=NO&offset=50"));
    QCOMPARE(users->countLabel()->text(), QStringLiteral("53 users found"));
    // Three records stay within the limit of 50, so there is nothing more to fetch and the count
    // is shown as final.
    QVERIFY(!users->moreLink()->isVisible());
    QCOMPARE(users->list()->topLevelItem(52)->text(0), QStringLiteral("User52"));

    // Back and Next search anew.
    wizard->back();
    QCOMPARE(wizard->currentId(), int(WInviteUser::PageName));
    mServer.answerWith(ScriptedHttpServer::statusAnswer("OK", manyDetails(0, 2)));
    button(wizard, QWizard::NextButton)->click();
    QTRY_COMPARE_WITH_TIMEOUT(wizard->currentId(), int(WInviteUser::PageUsers), 20000);
    // The new result replaces the 53 rows instead of being added to them. The page object is the
    // same one as before.
    QCOMPARE(users->list()->topLevelItemCount(), 2);
    QCOMPARE(users->countLabel()->text(), QStringLiteral("2 users found"));
}

void tst_WInviteUser::searchMoreEndsQuietly()
{
    WInviteUser *wizard = listed(manyDetails(0, 51));
    auto *users = page<WInviteUserUsers>(wizard);
    mServer.answerWith(ScriptedHttpServer::statusAnswer("USER_NOT_FOUND"));
    users->moreLink()->click();
    // No error is expected, so the end of the progress is the one thing to wait for. It is already
    // showing when the click returns, as searchPages checks, so this cannot pass too early.
    QTRY_VERIFY_WITH_TIMEOUT(!wizard->pageProgress(), 20000);
    QVERIFY(errors().isEmpty());
    QCOMPARE(users->list()->topLevelItemCount(), 50);
    QVERIFY(users->moreLink()->isVisible());

    // Another failure is shown.
    mServer.answerWith(ScriptedHttpServer::statusAnswer("TOO_MUCH_USERS"));
    users->moreLink()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!errors().isEmpty(), 20000);
    QCOMPARE(users->list()->topLevelItemCount(), 50);

    // On the name page every failure is a balloon at the name field.
    closeAll();
    mServer.answerWith(ScriptedHttpServer::statusAnswer("USER_NOT_FOUND"));
    WInviteUser *named = WInviteUser::inviteUserByName(QStringLiteral("zed"), QString(), nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(!errors().isEmpty(), 20000);
    QVERIFY(errors().first()->isBalloon());
    QCOMPARE(errors().first()->anchor(), page<WInviteUserName>(named)->nameEdit());
}

void tst_WInviteUser::rows()
{
    const QByteArray answer = details(1, "BOB") + details(20, "carol") + details(21, "alice") + details(22, "dave")
        + details(23, "eve")
        + details(30, "zOE",
                  "<fullname>Zoe &lt;Z&gt;</fullname><country>FR</country><gender>F</gender>"
                  "<description>Likes &lt;b&gt;jazz&lt;/b&gt;\nand tea</description>");
    // Six cases in row order: bob himself, a contact, someone he invited, someone who invited him,
    // someone he blocked, and a stranger. Just the last two may be ticked.
    WInviteUser *wizard = listed(answer);
    auto *users = page<WInviteUserUsers>(wizard);
    QTreeWidget *list = users->list();
    QCOMPARE(list->topLevelItemCount(), 6);
    QStringList names, tips;
    QList<bool> enabled;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = list->topLevelItem(i);
        names << row->text(0);
        enabled << row->flags().testFlag(Qt::ItemIsEnabled);
        tips << row->toolTip(0);
        // The tip is the same on the first and the third column.
        QCOMPARE(row->toolTip(2), row->toolTip(0));
        QVERIFY(row->flags().testFlag(Qt::ItemIsUserCheckable));
        QCOMPARE(row->checkState(0), Qt::Unchecked);
    }
    // Names are shown with a capital first letter and the rest in lower case, whatever the server
    // sends: BOB becomes Bob and zOE becomes Zoe.
    QCOMPARE(names, (QStringList{"Bob", "Carol", "Alice", "Dave", "Eve", "Zoe"}));
    QCOMPARE(enabled, (QList<bool>{false, false, false, false, true, true}));
    // Bob's own row is disabled without a reason. An enabled row shows the description as escaped
    // HTML in a paragraph, with a line break as <br>; Eve has no description, hence the empty
    // paragraph.
    QCOMPARE(tips,
             (QStringList{QString(), "This user is already in your contacts", "You have already invited this user",
                          "This user has already invited you", "<p></p>",
                          "<p>Likes &lt;b&gt;jazz&lt;/b&gt;<br>and tea</p>"}));
    // The full name is shown as plain text, so its angle brackets appear unescaped here, unlike in
    // the tip. The country code FR is turned into a name.
    QCOMPARE(list->topLevelItem(5)->text(1), QStringLiteral("Zoe <Z>"));
    QCOMPARE(list->topLevelItem(5)->text(2), QStringLiteral("France"));

    // A double-click ticks an enabled row, never a disabled one; a tick allows Invite.
    users->toggleItem(list->topLevelItem(1));
    QCOMPARE(list->topLevelItem(1)->checkState(0), Qt::Unchecked);
    QVERIFY(!button(wizard, QWizard::FinishButton)->isEnabled());
    users->toggleItem(list->topLevelItem(5));
    QCOMPARE(list->topLevelItem(5)->checkState(0), Qt::Checked);
    QVERIFY(button(wizard, QWizard::FinishButton)->isEnabled());
    users->toggleItem(list->topLevelItem(5));
    QVERIFY(!button(wizard, QWizard::FinishButton)->isEnabled());

    // No destination: both kinds offered, the default group chosen.
    QVERIFY(users->groupBox()->isEnabled());
    QCOMPARE(users->groupBox()->filter(), GroupBoth);
    QCOMPARE(users->groupBox()->currentData().toInt(), 0);
}

void tst_WInviteUser::earlierInvitationPrefills()
{
    // The one user I invited before comes ticked with my group and message.
    WInviteUser *wizard = listed(details(21, "alice"), QStringLiteral("alice"));
    auto *users = page<WInviteUserUsers>(wizard);
    QCOMPARE(users->list()->topLevelItemCount(), 1);
    // Alice is disabled in rows, where she is one of six results. As the sole result she can be
    // ticked, which lets bob send the earlier invitation again.
    QVERIFY(users->list()->topLevelItem(0)->flags().testFlag(Qt::ItemIsEnabled));
    QCOMPARE(users->list()->topLevelItem(0)->checkState(0), Qt::Checked);
    // Group 6 and the message come from her entry in kUsers, not from the search answer, which
    // holds just an id and a name.
    QCOMPARE(users->groupBox()->currentData().toInt(), 6);
    QCOMPARE(users->messageEdit()->text(), QStringLiteral("Old friends?"));
    QVERIFY(button(wizard, QWizard::FinishButton)->isEnabled());
    closeAll();

    // Into a community: only communities offered, that one fixed.
    wizard = listed(details(30, "zoe"), QStringLiteral("zoe"), group(9));
    // The page has to be fetched again, because closeAll deleted the previous one with its wizard.
    users = page<WInviteUserUsers>(wizard);
    QVERIFY(!users->groupBox()->isEnabled());
    QCOMPARE(users->groupBox()->filter(), GroupQuorl);
    QCOMPARE(users->groupBox()->currentData().toInt(), 9);
}

void tst_WInviteUser::invitationBody()
{
    WInviteUser *wizard = listed(details(30, "zoe") + details(31, "yan") + details(32, "xia"));
    auto *users = page<WInviteUserUsers>(wizard);
    // Ticked from the bottom up on purpose: the ids are expected in list order, 30 before 32, not
    // in the order of ticking.
    users->list()->topLevelItem(2)->setCheckState(0, Qt::Checked);
    users->list()->topLevelItem(0)->setCheckState(0, Qt::Checked);
    // The combo box stores the group id as item data, so the entry is found by id and does not
    // depend on its position.
    users->groupBox()->setCurrentIndex(users->groupBox()->findData(5));
    users->messageEdit()->setText(QStringLiteral("  Hi   there \t you "));
    mServer.answerWith(ScriptedHttpServer::statusAnswer("GROUP_NOT_FOUND"));
    button(wizard, QWizard::FinishButton)->click();
    QCOMPARE(wizard->pageProgress()->text(), QStringLiteral("Sending invitations..."));
    QTRY_VERIFY_WITH_TIMEOUT(!errors().isEmpty(), 20000);
    QCOMPARE(mServer.requests().last().path, QByteArray("/commands/cmd_inviteusers.php"));
    // Each run of spaces and tabs in the message is sent as a single space and the ends are
    // trimmed, giving "Hi there you". The field itself keeps what was typed, as checked below.
    QCOMPARE(lastBody(), QByteArray("ids%5B0%5D=30&ids%5B1%5D=32&group=5&message=Hi%20there%20you"));
    // The refusal leaves the rows and the message.
    QVERIFY(!wizard->pageProgress());
    QCOMPARE(users->list()->topLevelItem(0)->checkState(0), Qt::Checked);
    QCOMPARE(users->messageEdit()->text(), QStringLiteral("  Hi   there \t you "));
}

void tst_WInviteUser::finalTexts_data()
{
    // The ids 40 to 44 are used once each. An answer can change a user's relation on the shared
    // network, and init does not restore these users, so a reused id might come up in a disabled
    // row.
    QTest::addColumn<QByteArray>("listed");
    QTest::addColumn<QList<int>>("ticked");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("text");

    QTest::newRow("accepted at once") << details(40, "fay") << QList<int>{0}
                                      << QByteArray("<accepteduser><id>40</id><name>fay</name></accepteduser>")
                                      << "Fay has accepted your invitation.";
    QTest::newRow("invited") << details(41, "gus") << QList<int>{0}
                             << QByteArray("<inviteduser><id>41</id><name>gus</name></inviteduser>")
                             << "Invitation sent. Answer will generate notification.";
    // The status is OK but no record comes back for the ticked user, which the wizard reports as
    // not sent.
    QTest::newRow("passed over") << details(42, "hal") << QList<int>{0} << QByteArray()
                                 << "Invitation has not been sent. Maybe because the user has already invited you.";
    // The answer names just one of the two ticked users and the text is still plural, so the
    // plural does not follow the number of records returned.
    QTest::newRow("two") << details(43, "ida") + details(44, "jo") << QList<int>{0, 1}
                         << QByteArray("<inviteduser><id>43</id><name>ida</name></inviteduser>")
                         << "Invitations sent. Answers will generate notifications.";
}

void tst_WInviteUser::finalTexts()
{
    QFETCH(QByteArray, listed);
    QFETCH(QList<int>, ticked);
    QFETCH(QByteArray, answer);
    QFETCH(QString, text);

    // The fetched column hides the method of the same name, hence this->.
    QPointer<WInviteUser> wizard = this->listed(listed);
    auto *users = page<WInviteUserUsers>(wizard);
    for (int row : ticked)
        users->list()->topLevelItem(row)->setCheckState(0, Qt::Checked);
    mServer.answerWith(ScriptedHttpServer::statusAnswer("OK", answer));
    button(wizard, QWizard::FinishButton)->click();
    QTRY_COMPARE_WITH_TIMEOUT(button(wizard, QWizard::FinishButton)->text(), QStringLiteral("Close"), 20000);
    QCOMPARE(wizard->pageProgress()->finishText(), text);
    QVERIFY(!button(wizard, QWizard::BackButton)->isVisible());
    QVERIFY(!button(wizard, QWizard::CancelButton)->isVisible());
    const int requests = mServer.requests().size();
    button(wizard, QWizard::FinishButton)->click();
    QTRY_VERIFY_WITH_TIMEOUT(!wizard, TestWait::ceiling());
    QCOMPARE(mServer.requests().size(), requests);
}

void tst_WInviteUser::entryPoints()
{
    // A group's and my community's "Add new contact": the wizard into them.
    QVERIFY(group(5)->execAction(ActionAddContactToCategory, nullptr));
    // These entry points do not return the wizard, so it is looked up among the open windows. The
    // closeAll between the cases keeps the count at one and first() unambiguous.
    QCOMPARE(wizards().size(), 1);
    QCOMPARE(wizards().first()->group(), group(5));
    QCOMPARE(wizards().first()->currentId(), int(WInviteUser::PageName));
    closeAll();
    QVERIFY(group(9)->execAction(ActionAddContactToCommunity, nullptr));
    QCOMPARE(wizards().first()->group(), group(9));
    closeAll();

    // A link's invitation: the name with its message.
    KAppLinks::windowPrompts().inviteFromLink(QStringLiteral("zoe"), QStringLiteral("welcome"));
    QCOMPARE(wizards().size(), 1);
    QCOMPARE(wizards().first()->name(), QStringLiteral("zoe"));
    QCOMPARE(wizards().first()->message(), QStringLiteral("welcome"));
    closeAll();

    // The pane's "Add user".
    WNetworkUsers pane(network());
    // The entry is found by its visible text. If none matches, nothing is triggered and the count
    // below fails.
    for (QAction *action : pane.addMenu()->actions()) {
        if (action->text() == QLatin1String("Add user"))
            action->trigger();
    }
    QCOMPARE(wizards().size(), 1);
    QVERIFY(!wizards().first()->group());
    QCOMPARE(wizards().first()->currentId(), int(WInviteUser::PageWelcome));
}

int main(int argc, char **argv)
{
    // KMain takes the place of the plain QApplication that QTEST_MAIN would create, and
    // initTestCase needs its instance. It is built before the test object and so outlives it,
    // along with the server the test holds.
    KMain app(argc, argv);
    tst_WInviteUser test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_winviteuser.moc"
