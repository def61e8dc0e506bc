/*
 * Runs the profile dialog, the notifications page and the password dialog against a scripted HTTP
 * server, then checks what the widgets show and the exact bodies they send. One sign-in serves the
 * whole run; each test starts with a fresh script that answers searches with the sample record,
 * and leftover windows are deleted afterwards. The server's request list is shared between tests,
 * so most of them compare request counts with one taken earlier rather than with fixed numbers.
 * Network results arrive through the event loop, which is why clicks are followed by a bounded
 * wait on a condition.
 */
#include "appnetwork.h"
#include "commandbodies.h"
#include "core/kactionid.h"
#include "core/kmainservices.h"
#include "core/ktranslator.h"
#include "core/ui/kmain.h"
#include "kapplinks.h"
#include "ktestsecretstore.h"
#include "network/commands/kcmdsearchusers.h"
#include "network/knetwork.h"
#include "profiles/ui/wchangepasswd.h"
#include "profiles/ui/weditnotifications.h"
#include "profiles/ui/wuserdetails.h"
#include "profiles/ui/wusermoreinfos.h"
#include "scriptedhttpserver.h"
#include "spin.h"
#include "users/kuserme.h"
#include "widgets/werror.h"
#include "widgets/wprogress.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDateEdit>
#include <QFile>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTextEdit>
#include <QTreeWidget>
#include <QValidator>
#include <QtTest>

using TestWait::spin;

using NotificationMap = QMap<QString, QString>;

namespace {

using AppNetwork::network;
using AppNetwork::parse;

// The user id 1 and the session S-1 given here come back later: the expected bodies start with
// id=1, and lastBody() passes the same session. Change them together.
const QString kSignIn =
    QStringLiteral("<answer><meid>1</meid><sid>S-1</sid><me><id>1</id><name>Alice</name></me><groups>"
                   "<group><id>0</id><type>CATEGORY</type><name></name></group></groups></answer>");

// Several tests depend on details of this record. The full name and description carry surrounding
// whitespace to show that editors keep it while saving trims it, and each taste group has one
// ticked entry so that a shifted bit is noticed.
const QByteArray kRecord = "<userdetails><id>1</id><name>Alice</name><type>me</type><email>a@example.org</email>"
                           "<exdirectory>YES</exdirectory><showinnews>NO</showinnews><fullname>  Alice Lind </fullname>"
                           "<gender>F</gender><birthdate>1990-02-03</birthdate><country>se</country>"
                           "<description> Weaver\n</description><frequency>OFTEN</frequency>"
                           "<notification><type>OFFLINEMESSAGE</type><ways>EMAIL</ways></notification>"
                           "<moreinfos><hobbies><travel>1</travel></hobbies><musics><r_and_b>1</r_and_b></musics>"
                           "<movies><others>1</others></movies></moreinfos></userdetails>";

// The taste parameters as written from the tables, bit order: hobbies, music, films.
QByteArray tastes(const QByteArrayList &ticked)
{
    // Position matters, as each group starts again at bit 0: 25 hobbies, 25 kinds of music, then
    // 21 of films. hobTravel is entry 22 of its group, musR_and_b entry 16 and movOthers entry 20,
    // the same bits that loadFillsEveryEditor() expects.
    const QByteArrayList names{"hobAnimals",     "hobArts",        "hobBars",
                               "hobBcinema",     "hobClubs",       "hobConcert",
                               "hobCollecting",  "hobComputing",   "hobCooking",
                               "hobEvening",     "hobFamily",      "hobGardening",
                               "hobInternet",    "hobMusic",       "hobOpera",
                               "hobRead",        "hobRestaurant",  "hobSports_watching",
                               "hobSports",      "hobTelevision",  "hobOutdoors",
                               "hobTheater",     "hobTravel",      "hobWorking_out",
                               "hobOthers",      "musBlues",       "musClassical",
                               "musCountry",     "musDance",       "musDisco",
                               "musElectronic",  "musFolk",        "musFunk",
                               "musGospel",      "musHard_rock",   "musIndie",
                               "musJazz",        "musLatino",      "musMood_relaxation",
                               "musOpera",       "musPop_rock",    "musR_and_b",
                               "musRap",         "musReggae",      "musSoul",
                               "musSoundtracks", "musTrip_hop",    "musVariety",
                               "musWorld",       "musOthers",      "movAction",
                               "movAdventure",   "movAnimated",    "movCartoon",
                               "movComedy",      "movDocumentary", "movDrama",
                               "movErotic",      "movFantasy",     "movHistorical",
                               "movHorror",      "movIndie",       "movMangas",
                               "movMusical",     "movPolice",      "movRomantic",
                               "movScifi",       "movShort",       "movWar",
                               "movWestern",     "movOthers"};
    QByteArray body;
    // Unticked names are written too, with 0, so the result has 71 parameters whatever is ticked.
    // A ticked name that is not in the list is ignored without a message, so a misspelling in a
    // test shows up only as a 0 in the expected body.
    for (const QByteArray &name : names)
        body += '&' + name + '=' + (ticked.contains(name) ? '1' : '0');
    return body;
}

template <typename T> QList<T *> openDialogs()
{
    QList<T *> dialogs;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        // A closed dialog can remain a top-level widget until it is deleted, so the type alone is
        // not enough and hidden ones are left out.
        if (auto *dialog = qobject_cast<T *>(widget); dialog && dialog->isVisible())
            dialogs << dialog;
    }
    return dialogs;
}

QAbstractButton *button(WDialog *dialog, QDialogButtonBox::StandardButton which)
{
    // The result is null when the box does not currently hold that button. Tests rely on this to
    // prove that Ok is absent after a failed load, so check for null before clicking where the
    // buttons may have changed.
    return dialog->buttonBox()->button(which);
}

} // namespace

// My profile, its notifications page and the password dialog, on the application's own
// network talking to a scripted server, with a keychain of the test's own.
class tst_WUserDetails : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these slots by name and runs the tests in declaration order. initTestCase()
    // runs once, init() and cleanup() run around each test and each data row, and a slot ending in
    // _data fills the table for the test of the same name, so a rename must cover both.
    void initTestCase();
    void init();
    void cleanup();
    void notifications_data();
    void notifications();
    void loadFillsEveryEditor();
    void okSendsTheWholeRecord();
    void unknownValuesSendEmpty();
    void failedLoadSendsNothing_data();
    void failedLoadSendsNothing();
    void failedSaveKeepsTheEntries();
    void savedProfileReloadsMine();
    void passwordChecks_data();
    void passwordChecks();
    void passwordRefusedCharacters();
    void passwordSent();
    void passwordChangeUpdatesTheKeychain_data();
    void passwordChangeUpdatesTheKeychain();

private:
    // SearchUsers answers with answer, every other command with status.
    void script(const QByteArray &searchAnswer, const QByteArray &otherStatus = "OK")
    {
        // The lambda is called for requests that arrive after script() has returned, so it holds
        // copies of both answers. Capturing them by reference would leave it reading dead
        // arguments.
        mServer.setScript([searchAnswer, otherStatus](const ScriptedHttpServer::Request &request) {
            ScriptedHttpServer::Reply reply;
            if (request.path.contains("searchusers"))
                reply.body = searchAnswer == "hold" ? QByteArray() : searchAnswer;
            reply.hold = searchAnswer == "hold" && request.path.contains("searchusers");
            // Successful commands other than the search also carry a small record of the signed-in
            // user, while a refusal carries its status with no content.
            if (!request.path.contains("searchusers"))
                reply.body = ScriptedHttpServer::statusAnswer(
                    otherStatus, otherStatus == "OK" ? "<me><id>1</id><name>Alice</name></me>" : "");
            return reply;
        });
    }
    WUserDetails *loadedDialog()
    {
        auto *dialog = new WUserDetails(nullptr);
        dialog->show();
        // A finished search may also have failed, so a non-null result does not mean that the
        // record was loaded; callers check isLoaded() for that. On timeout the dialog is not
        // deleted here but left to cleanup().
        if (!spin([dialog] { return !dialog->search()->isPending(); }, TestWait::ceiling()))
            return nullptr;
        return dialog;
    }
    int requestsTo(const QByteArray &command) const
    {
        // Counts over all requests the server has recorded, including those of earlier tests,
        // since init() does not empty the list. Take a count before the action and compare the
        // difference.
        int count = 0;
        for (const auto &request : mServer.requests())
            count += request.path.endsWith(QByteArray(QByteArray("cmd_") + command + ".php"));
        return count;
    }
    QByteArray lastBody() const { return lastCommandBody(mServer, "S-1"); }

    ScriptedHttpServer mServer;
    KTestSecretStore mSecrets;
};

void tst_WUserDetails::initTestCase()
{
    // Everything after this needs the signed-in user, so a failure here has to stop the run; Qt
    // Test skips the remaining tests when initTestCase() fails.
    QVERIFY(AppNetwork::signIn(mServer, kSignIn));
    KAppLinks::install(KMain::instance());
}

void tst_WUserDetails::init()
{
    // Restores the default answers, so a refusal or a broken record scripted by one test does not
    // reach the next.
    script(ScriptedHttpServer::statusAnswer("OK", kRecord));
}

void tst_WUserDetails::cleanup()
{
    // Deleting one window deletes the windows it owns: each is guarded first.
    QList<QPointer<QWidget>> windows;
    // A failed check returns from the test at once, leaving its heap-allocated dialog open.
    // Collecting such windows here keeps them from being counted by openDialogs() in a later test.
    // The guards turn null when an owner has already taken a window with it, and deleting null
    // does nothing.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<WUserDetails *>(widget) || qobject_cast<WChangePasswd *>(widget))
            windows << widget;
    }
    for (const QPointer<QWidget> &window : windows)
        delete window.data();
}

void tst_WUserDetails::notifications_data()
{
    // The three flags of ticked stand for tree rows 1 to 3, and back is what the page returns
    // without any user action.
    QTest::addColumn<NotificationMap>("given");
    QTest::addColumn<QList<bool>>("ticked");
    QTest::addColumn<NotificationMap>("back");

    using Map = NotificationMap;
    QTest::newRow("offline message") << Map{{"OFFLINEMESSAGE", "EMAIL"}} << QList<bool>{false, false, true}
                                     << Map{{"OFFLINEMESSAGE", "EMAIL"}};
    // The way is compared with its case: lower-case email ticks nothing, so nothing comes back.
    QTest::newRow("other case") << Map{{"INVITE_REQUEST", "email"}} << QList<bool>{false, false, false} << Map{};
    // Only what the page can show survives a round trip. BIRTHDAY has no row and is dropped, and
    // of SMS|EMAIL the tick keeps EMAIL alone.
    QTest::newRow("unknown keys") << Map{{"BIRTHDAY", "EMAIL"}, {"INVITE_ACCEPT", "SMS|EMAIL"}}
                                  << QList<bool>{false, true, false} << Map{{"INVITE_ACCEPT", "EMAIL"}};
    QTest::newRow("nothing") << Map{} << QList<bool>{false, false, false} << Map{};
}

void tst_WUserDetails::notifications()
{
    QFETCH(NotificationMap, given);
    QFETCH(QList<bool>, ticked);
    QFETCH(NotificationMap, back);

    WEditNotifications page;
    QCOMPARE(page.tree()->topLevelItemCount(), 4);
    // Row 0 is a heading that cannot be ticked; its second column stores the way that this column
    // stands for. The rows that can be ticked therefore start at 1, hence the row + 1 below.
    QCOMPARE(page.tree()->topLevelItem(0)->data(1, Qt::UserRole).toString(), QStringLiteral("EMAIL"));
    QVERIFY(!(page.tree()->topLevelItem(0)->flags() & Qt::ItemIsUserCheckable));
    page.setNotifications(given);
    for (int row = 0; row < 3; ++row)
        QCOMPARE(page.tree()->topLevelItem(row + 1)->checkState(1) == Qt::Checked, ticked.at(row));
    QCOMPARE(page.notifications(), back);

    // Only the first column follows the width.
    page.resize(500, 300);
    page.show();
    // The layout is applied through events, so the tree must first have reached the page width
    // less its margins. Measuring earlier would give a starting width that belongs to another
    // size.
    QTRY_COMPARE(page.tree()->width(),
                 page.width() - page.layout()->contentsMargins().left() - page.layout()->contentsMargins().right());
    const int wide = page.tree()->columnWidth(0);
    page.resize(380, 300);
    // The page shrinks from 500 to 380, and the whole difference of 120 must come off the first
    // column while the second stays at 20.
    QTRY_COMPARE(page.tree()->columnWidth(0), wide - 120);
    QCOMPARE(page.tree()->columnWidth(1), 20);
}

void tst_WUserDetails::loadFillsEveryEditor()
{
    WUserDetails *dialog = loadedDialog();
    QVERIFY(dialog);
    QCOMPARE(lastBody(), QByteArray("id=1"));
    QVERIFY(dialog->isLoaded());
    QVERIFY(button(dialog, QDialogButtonBox::Ok));
    QCOMPARE(dialog->emailEdit()->text(), QStringLiteral("a@example.org"));
    QVERIFY(dialog->exDirectoryBox()->isChecked());
    QVERIFY(!dialog->showInNewsBox()->isChecked());
    QCOMPARE(dialog->notificationsPage()->notifications(), (QMap<QString, QString>{{"OFFLINEMESSAGE", "EMAIL"}}));
    // The spaces are kept in the editor. Trimming belongs to saving, as okSendsTheWholeRecord()
    // shows.
    QCOMPARE(dialog->fullNameEdit()->text(), QStringLiteral("  Alice Lind "));
    QCOMPARE(dialog->countryBox()->currentText(), KTranslator::countryName(QStringLiteral("se")));
    QCOMPARE(dialog->genderGroup()->checkedId(), 1);
    QVERIFY(dialog->birthdayBox()->isChecked());
    QVERIFY(dialog->birthDateEdit()->isEnabled());
    QCOMPARE(dialog->birthDateEdit()->date(), QDate(1990, 2, 3));
    QCOMPARE(dialog->descriptionEdit()->toPlainText(), QStringLiteral(" Weaver\n"));
    QCOMPARE(dialog->frequencyBox()->currentText(), QStringLiteral("often"));
    // Bits count from 0 in the order used by tastes(): travel is the 23rd hobby, r_and_b the 17th
    // kind of music and others the 21st of films.
    QCOMPARE(dialog->moreInfos()->hobbies(), quint64(1) << 22);
    QCOMPARE(dialog->moreInfos()->music(), quint64(1) << 16);
    QCOMPARE(dialog->moreInfos()->movies(), quint64(1) << 20);
    QCOMPARE(dialog->countryBox()->itemText(0), QStringLiteral("Unknown"));
    QCOMPARE(dialog->birthDateEdit()->maximumDate(), QDate::currentDate());
}

void tst_WUserDetails::okSendsTheWholeRecord()
{
    WUserDetails *dialog = loadedDialog();
    QVERIFY(dialog);
    QPointer<WUserDetails> guard(dialog);
    const int saves = requestsTo("changedetails");
    button(dialog, QDialogButtonBox::Ok)->click();
    // The dialog deletes itself after a successful save, so the wait ends only when the request
    // has arrived and the guard is null. The raw pointer must not be used after this.
    QVERIFY(spin([&] { return requestsTo("changedetails") == saves + 1 && !guard; }, TestWait::ceiling()));
    // Written from the table of parameters: order, trimmed texts, the e-mail as typed.
    const QByteArray expected = "id=1&notifications%5BOFFLINEMESSAGE%5D=EMAIL&fullname=Alice%20Lind&country=se"
                                "&gender=F&birthdate=1990-02-03&exdirectory=YES&showinnews=NO&email=a%40example.org"
                                "&description=Weaver&frequency=OFTEN"
        + tastes({"hobTravel", "musR_and_b", "movOthers"});
    QCOMPARE(lastBody(), expected);
}

void tst_WUserDetails::unknownValuesSendEmpty()
{
    // Each value here is one the editors cannot represent: an unlisted country, an unknown gender
    // and 31 February. The missing fields check the defaults.
    script(ScriptedHttpServer::statusAnswer(
        "OK",
        "<userdetails><id>1</id><name>Alice</name><country>zz</country><gender>X</gender>"
        "<birthdate>1990-02-31</birthdate><email> a@b.c </email></userdetails>"));
    WUserDetails *dialog = loadedDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->countryBox()->currentIndex(), 0);
    // Id 2 is the choice for an unknown gender, which is sent as an empty value; F gives id 1.
    QCOMPARE(dialog->genderGroup()->checkedId(), 2);
    QVERIFY(!dialog->birthdayBox()->isChecked());
    QVERIFY(!dialog->birthDateEdit()->isEnabled());
    button(dialog, QDialogButtonBox::Ok)->click();
    // An earlier test may already have saved, so the count alone could be true at once. The prefix
    // singles out this save: the search body is just id=1, and a save of the sample record
    // continues with its notifications.
    QVERIFY(spin([&] { return requestsTo("changedetails") >= 1 && lastBody().startsWith("id=1&fullname"); },
                 TestWait::ceiling()));
    // The e-mail keeps its spaces as %20, unlike the trimmed name and description. With no
    // frequency in the record UNKNOWN is sent, and the two missing flags become NO.
    QVERIFY(lastBody().startsWith("id=1&fullname=&country=&gender=&birthdate=&exdirectory=NO&showinnews=NO"
                                  "&email=%20a%40b.c%20&description=&frequency=UNKNOWN&hobAnimals=0"));
}

void tst_WUserDetails::failedLoadSendsNothing_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("server error") << ScriptedHttpServer::statusAnswer("USER_NOT_FOUND");
    QTest::newRow("no record") << ScriptedHttpServer::statusAnswer("OK");
    // The record must be the only one: two valid copies count as a failed load just as none does.
    QTest::newRow("two records") << ScriptedHttpServer::statusAnswer("OK", kRecord + kRecord);
}

void tst_WUserDetails::failedLoadSendsNothing()
{
    QFETCH(QByteArray, answer);
    script(answer);
    // Taken before the dialog opens, so the comparison at the end covers both the failed load and
    // the retry.
    const int saves = requestsTo("changedetails");
    WUserDetails *dialog = loadedDialog();
    QVERIFY(dialog);
    QVERIFY(!dialog->isLoaded());
    QVERIFY(!button(dialog, QDialogButtonBox::Ok));
    QCOMPARE(dialog->progress()->finishText(), QStringLiteral("Your profile could not be loaded."));
    QCOMPARE(dialog->fullNameEdit()->text(), QString());
    // The only accepting button is Retry: it loads again and sends no details.
    const int searches = requestsTo("searchusers");
    // The good record has to be scripted before the click, or the retry would receive the failing
    // answer again.
    script(ScriptedHttpServer::statusAnswer("OK", kRecord));
    button(dialog, QDialogButtonBox::Retry)->click();
    // Both conditions are needed. The old search is no longer pending, so the second could hold
    // before the retry starts, and the first becomes true when the server sees the request, before
    // the dialog has handled the reply.
    QVERIFY(spin([&] { return requestsTo("searchusers") == searches + 1 && !dialog->search()->isPending(); },
                 TestWait::ceiling()));
    QCOMPARE(requestsTo("changedetails"), saves);
    QVERIFY(dialog->isLoaded());
    QVERIFY(button(dialog, QDialogButtonBox::Ok));
    QCOMPARE(dialog->fullNameEdit()->text(), QStringLiteral("  Alice Lind "));
}

void tst_WUserDetails::failedSaveKeepsTheEntries()
{
    WUserDetails *dialog = loadedDialog();
    QVERIFY(dialog);
    // Switched only after the load: searches still succeed, and the save is refused.
    script(ScriptedHttpServer::statusAnswer("OK", kRecord), "INVALID_PARAMETERS");
    dialog->fullNameEdit()->setText(QStringLiteral("Alice L"));
    const int saves = requestsTo("changedetails");
    button(dialog, QDialogButtonBox::Ok)->click();
    QVERIFY(spin([&] { return !dialog->findChildren<WError *>().isEmpty(); }, TestWait::ceiling()));
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->fullNameEdit()->text(), QStringLiteral("Alice L"));
    // A second OK builds a new command with the current entries.
    qDeleteAll(dialog->findChildren<WError *>());
    dialog->fullNameEdit()->setText(QStringLiteral("Alice M"));
    // Ok may not be back in the box immediately after the refusal, so wait for it before clicking.
    QTRY_VERIFY(button(dialog, QDialogButtonBox::Ok));
    button(dialog, QDialogButtonBox::Ok)->click();
    // Two more requests than before show that the first, refused save was not simply repeated or
    // dropped; the body then has to carry the newer name.
    QVERIFY(spin([&] { return requestsTo("changedetails") == saves + 2; }, TestWait::ceiling()));
    QVERIFY(lastBody().contains("&fullname=Alice%20M&"));
}

void tst_WUserDetails::savedProfileReloadsMine()
{
    KUserMe *me = KUserMe::me();
    QVERIFY(me->actions().contains(ActionEditMyProfile));
    // The spy is connected before the action runs, so no signal between opening the dialog and its
    // deletion is missed.
    QSignalSpy changed(me, &KUserMe::profileChanged);
    me->execAction(ActionEditMyProfile, nullptr);
    QList<WUserDetails *> dialogs = openDialogs<WUserDetails>();
    // Relies on cleanup() having removed the dialogs of earlier tests; a leftover visible one
    // would make this 2.
    QCOMPARE(dialogs.size(), 1);
    WUserDetails *dialog = dialogs.first();
    QVERIFY(spin([&] { return dialog->isLoaded(); }, TestWait::ceiling()));
    QPointer<WUserDetails> guard(dialog);
    button(dialog, QDialogButtonBox::Ok)->click();
    QVERIFY(spin([&] { return !guard; }, TestWait::ceiling()));
    // No further wait follows, so the signal must have come by the time the dialog is gone, and
    // exactly once for one save.
    QCOMPARE(changed.size(), 1);
}

void tst_WUserDetails::passwordChecks_data()
{
    // The anchor is an index into fields: 0 for the current password, 1 for the new one, 2 for the
    // confirmation. It says beside which editor the message must appear.
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");

    const QString empty = QStringLiteral("You must fill that field to change your password");
    // With several empty fields a single message is expected, at the first of them, so three empty
    // fields give anchor 0.
    QTest::newRow("all empty") << QStringList{"", "", ""} << 0 << "Empty field" << empty;
    QTest::newRow("current empty first") << QStringList{"", "abcdef", "abcdef"} << 0 << "Empty field" << empty;
    QTest::newRow("new empty") << QStringList{"old", "", "abcdef"} << 1 << "Empty field" << empty;
    QTest::newRow("confirmation empty") << QStringList{"old", "abcdef", ""} << 2 << "Empty field" << empty;
    QTest::newRow("five characters") << QStringList{"old", "abcde", "abcde"} << 1 << ""
                                     << "The password must have between 6 and 16 characters. It can only contain "
                                        "letters, digits or the following characters: -.*_";
    // Both entries have six characters, the allowed minimum, so length is not the reason for
    // refusal and only the last letter differs.
    QTest::newRow("different") << QStringList{"old", "abcdef", "abcdeg"} << 2 << "Invalid password"
                               << "The password confirmation is different.";
}

void tst_WUserDetails::passwordChecks()
{
    QFETCH(QStringList, fields);
    QFETCH(int, anchor);
    QFETCH(QString, title);
    QFETCH(QString, text);

    auto *dialog = new WChangePasswd(nullptr);
    dialog->show();
    const QList<QLineEdit *> edits{dialog->currentPasswordField(), dialog->newPasswordField(),
                                   dialog->confirmationField()};
    for (int i = 0; i < 3; ++i)
        edits.at(i)->setText(fields.at(i));
    const int before = requestsTo("changepassword");
    button(dialog, QDialogButtonBox::Save)->click();
    // Read straight after the click without waiting: these checks are made locally, so the message
    // must already exist.
    const QList<WError *> errors = dialog->findChildren<WError *>();
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first()->anchor(), edits.at(anchor));
    QCOMPARE(errors.first()->title(), title);
    QCOMPARE(errors.first()->text(), text);
    QVERIFY(!dialog->isInProgress());
    // Gives the event loop time to deliver a request sent by mistake; without it the unchanged
    // count would prove little.
    QTest::qWait(20);
    QCOMPARE(requestsTo("changepassword"), before);
}

void tst_WUserDetails::passwordRefusedCharacters()
{
    WChangePasswd dialog;
    dialog.show();
    for (QLineEdit *field : {dialog.currentPasswordField(), dialog.newPasswordField(), dialog.confirmationField()})
        QCOMPARE(field->maxLength(), 16);
    // Typed key by key, so each refused character is dropped on its own and the rest stay: the
    // space and the comma go, leaving abcd.
    QTest::keyClicks(dialog.newPasswordField(), QStringLiteral("ab c,d"));
    QCOMPARE(dialog.newPasswordField()->text(), QStringLiteral("abcd"));
    QVERIFY(!dialog.findChildren<WError *>().isEmpty());
    QCOMPARE(dialog.findChildren<WError *>().last()->anchor(), dialog.newPasswordField());
    QTest::keyClicks(dialog.confirmationField(), QStringLiteral("x y"));
    QCOMPARE(dialog.confirmationField()->text(), QStringLiteral("xy"));
    QCOMPARE(dialog.findChildren<WError *>().last()->anchor(), dialog.confirmationField());
    // An accented letter is refused too; the current password takes any character.
    QString accented = QStringLiteral("é");
    // validate() takes both arguments by non-const reference, so they must be named variables. The
    // position 1 is the cursor after the single letter.
    int at = 1;
    QCOMPARE(dialog.newPasswordField()->validator()->validate(accented, at), QValidator::Invalid);
    QVERIFY(!dialog.currentPasswordField()->validator());
    QTest::keyClicks(dialog.currentPasswordField(), QStringLiteral(" ,"));
    QCOMPARE(dialog.currentPasswordField()->text(), QStringLiteral(" ,"));
}

void tst_WUserDetails::passwordSent()
{
    // Refuses the password command, so the test can examine both the body sent and the message
    // shown in the dialog that stays open.
    script(ScriptedHttpServer::statusAnswer("OK", kRecord), "WRONG_PASSWORD");
    auto *dialog = new WChangePasswd(nullptr);
    dialog->show();
    dialog->currentPasswordField()->setText(QStringLiteral("olé-1"));
    dialog->newPasswordField()->setText(QStringLiteral("New.pass*1"));
    dialog->confirmationField()->setText(QStringLiteral("New.pass*1"));
    button(dialog, QDialogButtonBox::Save)->click();
    // Checked before the event loop runs again, so the reply cannot have been handled yet.
    QVERIFY(dialog->isInProgress());
    QVERIFY(spin([&] { return !dialog->command(); }, TestWait::ceiling()));
    // The digest of the Latin-1 bytes, as 32 lower-case hex digits.
    const QByteArray digest = QCryptographicHash::hash(QByteArray("ol\xe9-1"), QCryptographicHash::Md5).toHex();
    // The current password goes as its digest and the new one as percent-encoded text: the dot
    // stays as it is and the asterisk becomes %2A.
    QCOMPARE(lastBody(), "id=1&currentpassword=" + digest + "&newpassword=New.pass%2A1");
    const QList<WError *> errors = dialog->findChildren<WError *>();
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first()->anchor(), dialog->currentPasswordField());
    QCOMPARE(errors.first()->title(), QStringLiteral("Invalid password"));
    QCOMPARE(errors.first()->text(), QStringLiteral("The password you specified doesn't match."));
    QVERIFY(dialog->isVisible());
}

void tst_WUserDetails::passwordChangeUpdatesTheKeychain_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("secretAfter");

    // The signed-in name is Alice while the entry is alice. The secret stored under the entry's
    // own spelling must be the one replaced.
    QTest::newRow("remembered, other case") << "alice"
                                            << "yes;"
                                            << "New.pass1";
    QTest::newRow("not remembered") << "Alice"
                                    << "no;"
                                    << "old-secret";
    // An empty entry means that no settings key is written; the secret is then stored under Alice
    // and has to stay unchanged.
    QTest::newRow("no entry") << ""
                              << ""
                              << "old-secret";
}

void tst_WUserDetails::passwordChangeUpdatesTheKeychain()
{
    QFETCH(QString, entry);
    QFETCH(QString, value);
    QFETCH(QString, secretAfter);

    QSettings settings;
    // Settings and secrets outlive a data row, so both are emptied first; otherwise the entry of
    // an earlier row could still match.
    settings.remove(QStringLiteral("WOpenNetwork/users"));
    mSecrets.secrets.clear();
    const QString key = entry.isEmpty() ? QStringLiteral("Alice") : entry;
    if (!entry.isEmpty())
        settings.setValue(QStringLiteral("WOpenNetwork/users/") + entry, value);
    // The old secret is present in each row, so an update that should not happen is visible as a
    // changed value.
    mSecrets.secrets.insert(key, QStringLiteral("old-secret"));
    settings.sync();

    auto *dialog = new WChangePasswd(nullptr);
    dialog->setCloseDelay(50);
    QSignalSpy accepted(dialog, &WChangePasswd::acceptChangePassword);
    dialog->show();
    dialog->currentPasswordField()->setText(QStringLiteral("old-secret"));
    dialog->newPasswordField()->setText(QStringLiteral("New.pass1"));
    dialog->confirmationField()->setText(QStringLiteral("New.pass1"));
    button(dialog, QDialogButtonBox::Save)->click();
    QVERIFY(accepted.wait(TestWait::ceiling()));
    QCOMPARE(dialog->progress()->finishText(), QStringLiteral("Your password has been successfully changed"));
    QTRY_COMPARE(mSecrets.secrets.value(key), secretAfter);
    // Writes pending changes to the file, so that the value compared and the file read below
    // reflect the state after the change.
    settings.sync();
    if (!entry.isEmpty())
        QCOMPARE(settings.value(QStringLiteral("WOpenNetwork/users/") + entry).toString(), value);
    // The settings file never holds the password.
    QFile file(settings.fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains("New.pass1"));
    delete dialog;
}

int main(int argc, char **argv)
{
    // The application object comes first because widgets need it, and as locals are destroyed in
    // reverse order it also outlives the fixture with its server. A hand-written main is needed
    // since QTEST_MAIN would create a plain Qt application instead of KMain.
    KMain app(argc, argv);
    tst_WUserDetails test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_wuserdetails.moc"
