/*
 * Exercises the editor that creates or changes a category or a community, from its fields to the
 * requests it sends. A test opens it through a factory, an action or the user pane; pressing Ok
 * checks name and pass, and a bad one gets a balloon at its field without any request. Otherwise a
 * create or modify command goes to the scripted server, followed by an upload if a picture was
 * chosen. Server and signed-in network are shared: init() resets the answers and cleanup() deletes
 * the windows, but groups made along the way stay in the network.
 */
#include "appnetwork.h"
#include "commandbodies.h"
#include "kapplinks.h"
#include "scriptedhttpserver.h"
#include "core/kactionid.h"
#include "core/kmainservices.h"
#include "core/ui/kmain.h"
#include "mainwindow/ui/wnetworkusers.h"
#include "network/knetwork.h"
#include "users/kgroup.h"
#include "users/kgrouplist.h"
#include "users/kquorl.h"
#include "users/ui/wgroupedit.h"
#include "widgets/wdialog.h"
#include "widgets/werror.h"
#include "widgets/wlabelmovie.h"
#include "widgets/wprogress.h"
#include "widgets/wtabdialogbutton.h"
#include "spin.h"

#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using Code = EServerCommandError;
using AppNetwork::group;
using AppNetwork::network;

namespace {

// bob (1) leads the community Jazz (9); Knit (10) is led by someone else.
const QString kSignIn = QStringLiteral(
    "<answer><meid>1</meid><sid>S-1</sid><me><id>1</id><name>bob</name></me>"
    "<groups><group><id>0</id><type>CATEGORY</type><name></name></group>"
    "<group><id>5</id><type>CATEGORY</type><name>Zoo</name><password>zoo1</password></group>"
    "<group><id>6</id><type>CATEGORY</type><name>Work</name></group>"
    "<group><id>9</id><type>QUORL</type><name>Jazz</name><leader>1</leader><state>ACCEPTED</state>"
    "<description>Swing &lt;b&gt;only&lt;/b&gt;</description><tags>swing bebop</tags><exdirectory>1</exdirectory>"
    "</group>"
    "<group><id>10</id><type>QUORL</type><name>Knit</name><leader>40</leader><state>ACCEPTED</state></group>"
    "</groups></answer>");

// Builds a one-coloured square PNG in memory. The same side gives the same bytes each time, which
// pictures() needs when it compares the stored picture with a fresh pngBytes(40).
QByteArray pngBytes(int side)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return bytes;
}

// Searches all widgets, since actions and the pane hand back no pointer. Hidden editors are left
// out, because a closed one may still be waiting for its deletion.
QList<WGroupEdit *> openEditors()
{
    QList<WGroupEdit *> editors;
    for (QWidget *widget : QApplication::allWidgets()) {
        auto *editor = qobject_cast<WGroupEdit *>(widget);
        if (editor && editor->isVisible())
            editors << editor;
    }
    return editors;
}

// Finds errors wherever they sit, as a balloon inside an editor or in a dialog of their own after
// the editor has closed, which is the case answers() needs.
QList<WError *> errors()
{
    QList<WError *> list;
    for (QWidget *widget : QApplication::allWidgets()) {
        if (auto *error = qobject_cast<WError *>(widget))
            list << error;
    }
    return list;
}

// Deletes at once instead of closing, so no window or error is left over for the counts of the
// next test.
void closeAll()
{
    QList<QPointer<QWidget>> windows;
    for (QWidget *widget : QApplication::allWidgets()) {
        // An error shown without a parent has a dialog of its own.
        if (qobject_cast<WGroupEdit *>(widget) || qobject_cast<WError *>(widget)
            || (qobject_cast<WDialog *>(widget) && !widget->parentWidget()))
            windows << widget;
    }
    // Deleting an editor also deletes the errors inside it. Their guards are null by then, and
    // deleting null does nothing.
    for (const QPointer<QWidget> &window : windows)
        delete window.data();
}

// A negative id asks for a new group, and 0 is a real one, the default group. The type matters for
// new groups alone; an existing one brings its own kind.
WGroupEdit *editor(int type, int groupId)
{
    return groupId < 0 ? (type == GroupQuorl ? WGroupEdit::createQuorl(nullptr) : WGroupEdit::createGroup(nullptr))
                       : WGroupEdit::editGroup(group(groupId), nullptr);
}

QStringList pageTexts(WGroupEdit *dialog)
{
    QStringList texts;
    // Relies on pageButton() returning null past the last page, which ends the loop without a page
    // count.
    for (int i = 0; dialog->pageButton(i); ++i)
        texts << dialog->pageButton(i)->text();
    return texts;
}

} // namespace

// The group editor on the application's own network, talking to a scripted server.
class tst_WGroupEdit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void construction_data();
    void construction();
    void tagsAreCleaned_data();
    void tagsAreCleaned();
    void bodies_data();
    void bodies();
    void checksAtOk_data();
    void checksAtOk();
    void refusals_data();
    void refusals();
    void answers_data();
    void answers();
    void pictures();
    void actionsOpenTheEditor();
    void paneOpensTheEditor();

private:
    // The session id has to match the sid in kSignIn; the bodies the tests expect are written
    // without it.
    QByteArray lastBody() const { return lastCommandBody(mServer, "S-1"); }
    // Answers "CreateGroup" and "ModifyGroup" with group, "PutAvatar" with picture.
    void answer(const QByteArray &group, const QByteArray &picture = ScriptedHttpServer::statusAnswer("OK"))
    {
        // The two answers are captured by copy, because the script runs when a request arrives,
        // long after the arguments of this method are gone.
        mServer.setScript([group, picture](const ScriptedHttpServer::Request &request) {
            ScriptedHttpServer::Reply reply;
            reply.body = request.path.contains("putavatar") ? picture : group;
            return reply;
        });
    }
    // Lists the paths in order of arrival, so mid(n) gives what was sent after the first n
    // requests.
    QList<QByteArray> paths() const
    {
        QList<QByteArray> list;
        for (const ScriptedHttpServer::Request &request : mServer.requests())
            list << request.path;
        return list;
    }

    // Keeps its requests over the whole run, which is why tests compare with a count taken just
    // before the click.
    ScriptedHttpServer mServer;
};

void tst_WGroupEdit::initTestCase()
{
    QVERIFY(AppNetwork::signIn(mServer, kSignIn));
    KAppLinks::install(KMain::instance());
    // bob has id 1, the leader of Jazz, while Knit is led by 40. The rows on editable and
    // read-only pictures in construction_data() depend on this difference.
    QVERIFY(group(9)->isMine());
    QVERIFY(!group(10)->isMine());
}

void tst_WGroupEdit::init()
{
    // Undoes the script of the test before: group commands and uploads both get a plain OK that
    // names no new group.
    answer(ScriptedHttpServer::statusAnswer("OK"));
}

void tst_WGroupEdit::cleanup()
{
    closeAll();
}

// The expected group is also what groupId() must return, so -1 stands for a group that does not
// exist yet.
void tst_WGroupEdit::construction_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("group");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subTitle");
    QTest::addColumn<QStringList>("pages");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("nameEnabled");
    QTest::addColumn<QString>("password");
    // -1: no picture; else whether it is read-only.
    QTest::addColumn<int>("pictureReadOnly");

    // Communities have a third page that categories lack. The picture, the tags and the private
    // box are likewise expected for communities alone.
    const QStringList two{"Main", "Invitations"};
    const QStringList three{"Main", "Invitations", "Customization"};
    QTest::newRow("new category") << int(GroupPlain) << -1 << "New category"
                                  << "Describe your category" << two << QString() << true << QString() << -1;
    QTest::newRow("new community") << int(GroupQuorl) << -1 << "New community"
                                   << "Describe your community" << three << QString() << true << QString() << 0;
    // The pass from the sign-in is filled in when an existing group is opened; the field hides it
    // by its echo mode.
    QTest::newRow("my category") << int(GroupPlain) << 5 << "Category: Zoo"
                                 << "Describe your category" << two << "Zoo" << true << "zoo1" << -1;
    // Group 0 has an empty name in the sign-in, and the editor shows "Default group" in its place,
    // in the title as well as in the name field.
    QTest::newRow("the default group") << int(GroupPlain) << 0 << "Category: Default group"
                                       << "Describe your category" << two << "Default group" << true << QString() << -1;
    // The name of an existing community cannot be edited, not even by its leader, but the leader
    // may change the picture.
    QTest::newRow("a community I lead") << int(GroupQuorl) << 9 << "Community: Jazz"
                                        << "Describe your community" << three << "Jazz" << false << QString() << 0;
    QTest::newRow("a community not mine") << int(GroupQuorl) << 10 << "Community: Knit"
                                          << "Describe your community" << three << "Knit" << false << QString() << 1;
}

void tst_WGroupEdit::construction()
{
    QFETCH(int, type);
    QFETCH(int, group);
    QFETCH(QString, title);
    QFETCH(QString, subTitle);
    QFETCH(QStringList, pages);
    QFETCH(QString, name);
    QFETCH(bool, nameEnabled);
    QFETCH(QString, password);
    QFETCH(int, pictureReadOnly);

    WGroupEdit *dialog = editor(type, group);
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(dialog->isModal());
    QCOMPARE(dialog->groupType(), EGroupType(type));
    QCOMPARE(dialog->groupId(), group);
    QCOMPARE(dialog->title(), title);
    QCOMPARE(dialog->subTitle(), subTitle);
    QCOMPARE(pageTexts(dialog), pages);
    QCOMPARE(dialog->minimumSize(), QSize(450, 400));
    QCOMPARE(dialog->nameEdit()->text(), name);
    QCOMPARE(dialog->nameEdit()->maxLength(), 32);
    QCOMPARE(dialog->nameEdit()->isEnabled(), nameEnabled);
    QCOMPARE(dialog->nameLabel()->isEnabled(), nameEnabled);
    QCOMPARE(dialog->nameLabel()->text(),
             type == GroupQuorl ? QStringLiteral("Community name:") : QStringLiteral("Category name:"));
    QCOMPARE(dialog->passwordEdit()->text(), password);
    QCOMPARE(dialog->passwordEdit()->maxLength(), 16);
    QCOMPARE(dialog->passwordEdit()->echoMode(), QLineEdit::Password);
    // One number carries two facts: from 0 up there is a picture, and 1 means that it is
    // read-only. The null check further down keeps categories out of the checks on the picture
    // itself.
    QCOMPARE(dialog->picture() != nullptr, pictureReadOnly >= 0);
    QCOMPARE(dialog->tagsEdit() != nullptr, type == GroupQuorl);
    QCOMPARE(dialog->privateBox() != nullptr, type == GroupQuorl);
    if (dialog->picture()) {
        QCOMPARE(dialog->picture()->isReadOnly(), pictureReadOnly == 1);
        QCOMPARE(dialog->picture()->size(), QSize(81, 81));
    }
    // Jazz is the one group in kSignIn with tags, a description and the exdirectory mark, so the
    // filled fields are checked on it.
    if (group == 9) {
        QCOMPARE(dialog->tagsEdit()->text(), QStringLiteral("swing bebop"));
        // The escaped markup of the answer must appear as typed characters, so that "<b>" is part
        // of the text and does not turn it bold.
        QCOMPARE(dialog->descriptionEdit()->toPlainText(), QStringLiteral("Swing <b>only</b>"));
        QVERIFY(dialog->privateBox()->isChecked());
    }
    // The pass's explanation names the kind.
    bool named = false;
    // The explanation is looked for in all labels of the dialog, and one match is enough.
    for (QLabel *label : dialog->findChildren<QLabel *>())
        named = named
            || label->text().contains(type == GroupQuorl ? "put it in your community." : "put it in your category.");
    QVERIFY(named);
}

void tst_WGroupEdit::tagsAreCleaned_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent");
    QTest::newRow("a comma after a word goes") << "rock, jazz"
                                               << "rock jazz";
    // Runs of blanks are shortened before the signs are removed. "rock - jazz" has single blanks
    // at that point, and taking out the hyphen leaves two side by side.
    QTest::newRow("a lone hyphen leaves two blanks") << "rock - jazz"
                                                     << "rock  jazz";
    QTest::newRow("blank runs and ends") << "  rock \t\n jazz  "
                                         << "rock jazz";
    QTest::newRow("letters of any script, digits, underscore") << "été 1990 hip_hop ジャズ"
                                                               << "été 1990 hip_hop ジャズ";
    // The ends are trimmed before the removal as well: "rock !" does not end in a blank until the
    // exclamation mark is gone, and by then nothing trims it.
    QTest::newRow("a removal at the end leaves the blank") << "rock !"
                                                           << "rock ";
    // Signs are removed one by one and tags are not recognised, so the letters of "<b>" and "</b>"
    // stay and give "bxb". The ampersand leaves its two blanks behind.
    QTest::newRow("markup") << "<b>x</b> & y"
                            << "bxb  y";
}

// cleanTags() is static and works on the text alone, so neither a dialog nor the server takes
// part.
void tst_WGroupEdit::tagsAreCleaned()
{
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    QCOMPARE(WGroupEdit::cleanTags(typed), sent);
}

// A creation sends the type and no id, a change the id and no type. Tags, description and
// exdirectory are sent for communities only.
void tst_WGroupEdit::bodies_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("group");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("tags");
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("secret");
    QTest::addColumn<QString>("progress");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");

    // The outer blanks of the name go, the inner ones stay. An empty pass is still sent as an
    // empty field.
    QTest::newRow("new category, name trimmed, empty pass")
        << int(GroupPlain) << -1 << " Work and co "
        << ""
        << ""
        << "" << false << "Creating category..." << QByteArray("/commands/cmd_creategroup.php")
        << QByteArray("name=Work%20and%20co&password=&type=CATEGORY");
    // The tags first become "walks, hills - fun_day", then lose comma and hyphen, which leaves the
    // double %20 before fun_day. The description loses its outer white space but keeps the inner
    // line break as %0A.
    QTest::newRow("new community")
        << int(GroupQuorl) << -1 << "Hikers"
        << "welcome"
        << " walks,  hills - fun_day "
        << "  Up\nand down \n"
        << true << "Creating community..." << QByteArray("/commands/cmd_creategroup.php")
        << QByteArray("name=Hikers&password=welcome&tags=walks%20hills%20%20fun_day&description=Up%0Aand%20down"
                      "&exdirectory=YES&type=QUORL");
    // Zoo is a name in use, yet it is accepted here: a group may keep its own name, and the check
    // for names already used must not hold that against it.
    QTest::newRow("my category, name unchanged")
        << int(GroupPlain) << 5 << "Zoo"
        << "zoo1"
        << ""
        << "" << false << "Updating category..." << QByteArray("/commands/cmd_modifygroup.php")
        << QByteArray("name=Zoo&password=zoo1&id=5");
    // The title shown in the field is sent as the name, although the group's own name is empty in
    // the sign-in.
    QTest::newRow("the default group") << int(GroupPlain) << 0 << "Default group"
                                       << "welcome"
                                       << ""
                                       << "" << false << "Updating category..."
                                       << QByteArray("/commands/cmd_modifygroup.php")
                                       << QByteArray("name=Default%20group&password=welcome&id=0");
    // A community's name is sent as it is, unchecked: the field cannot be edited.
    QTest::newRow("my community, name untouched")
        << int(GroupQuorl) << 9 << " J#zz "
        << ""
        << "swing"
        << "" << false << "Updating community..." << QByteArray("/commands/cmd_modifygroup.php")
        << QByteArray("name=%20J%23zz%20&password=&tags=swing&description=&exdirectory=NO&id=9");
}

void tst_WGroupEdit::bodies()
{
    QFETCH(int, type);
    QFETCH(int, group);
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, tags);
    QFETCH(QString, description);
    QFETCH(bool, secret);
    QFETCH(QString, progress);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);

    // Guarded, because the editor deletes itself after a successful answer and its turning null is
    // what the test waits for at the end.
    QPointer<WGroupEdit> dialog = editor(type, group);
    dialog->nameEdit()->setText(name);
    dialog->passwordEdit()->setText(password);
    // For a category these three fields do not exist and their accessors give null, so the values
    // in the row stay unused.
    if (type == GroupQuorl) {
        dialog->tagsEdit()->setText(tags);
        dialog->descriptionEdit()->setPlainText(description);
        dialog->privateBox()->setChecked(secret);
    }
    const int requests = mServer.requests().size();
    dialog->buttonBox()->button(QDialogButtonBox::Ok)->click();
    // Checked before the event loop runs again, so the answer cannot have ended the progress yet.
    QVERIFY(dialog->isInProgress());
    QCOMPARE(dialog->progress()->text(), progress);
    QCOMPARE(dialog->buttonBox()->standardButtons(), QDialogButtonBox::Cancel);
    QTRY_COMPARE_WITH_TIMEOUT(mServer.requests().size(), requests + 1, 20000);
    QCOMPARE(mServer.requests().last().path, path);
    QCOMPARE(lastBody(), body);
    // An OK without a new group and without a picture closes the dialog.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog, 20000);
    QVERIFY(errors().isEmpty());
}

void tst_WGroupEdit::checksAtOk_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");

    // One text serves both an empty name and one with a forbidden character; a name already in use
    // has a text of its own.
    const QString general = QStringLiteral("The name should have between 1 and 32 chars.\nYou can't use #/+&\\.");
    const QString pass = QStringLiteral("The password must have between 1 and 16 characters. It can only contain "
                                        "letters, digits or the following characters: -.*_");
    // Three blanks are trimmed to nothing before the length is checked, so they count as an empty
    // name.
    QTest::newRow("empty") << -1 << "   "
                           << "" << 0 << "Invalid name" << general;
    QTest::newRow("slash") << -1 << "a/b"
                           << "" << 0 << "Invalid name" << general;
    // The comparison ignores case, so "zOO" collides with Zoo.
    QTest::newRow("another group's name in other case") << -1 << "zOO"
                                                        << "" << 0 << "Invalid name"
                                                        << "This name is already used";
    // Categories and communities share one set of names: category 5 cannot be called "jazz" while
    // the community Jazz exists.
    QTest::newRow("a community's name") << 5 << "jazz"
                                        << "" << 0 << "Invalid name"
                                        << "This name is already used";
    QTest::newRow("a pass with a blank") << 5 << "Zoo"
                                         << "we come" << 1 << "Invalid password" << pass;
    // The name is valid here so that the check gets as far as the pass, whose field is on page 1.
    QTest::newRow("a pass with a slash") << -1 << "New"
                                         << "a/b" << 1 << "Invalid password" << pass;
}

void tst_WGroupEdit::checksAtOk()
{
    QFETCH(int, group);
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(int, page);
    QFETCH(QString, title);
    QFETCH(QString, text);

    WGroupEdit *dialog = editor(GroupPlain, group);
    dialog->nameEdit()->setText(name);
    dialog->passwordEdit()->setText(password);
    // Starts on the page without the offending field, so the index checked after the click shows
    // that the editor turned to the right page itself.
    dialog->setCurrentIndex(page == 0 ? 1 : 0);
    const int requests = mServer.requests().size();
    dialog->buttonBox()->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(dialog->currentIndex(), page);
    const QList<WError *> shown = dialog->findChildren<WError *>();
    QCOMPARE(shown.size(), 1);
    QVERIFY(shown.first()->isBalloon());
    QCOMPARE(shown.first()->anchor(), page == 0 ? dialog->nameEdit() : dialog->passwordEdit());
    QCOMPARE(shown.first()->title(), title);
    QCOMPARE(shown.first()->text(), text);
    QVERIFY(!dialog->isInProgress());
    // Lets the event loop run for a moment. A request sent despite the failed check would go out
    // now and change the count.
    QTest::qWait(50);
    QCOMPARE(mServer.requests().size(), requests);
}

// The status is the word the server answers with, and the code is what the error widget must
// report for it.
void tst_WGroupEdit::refusals_data()
{
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<int>("code");
    QTest::newRow("invalid name") << QByteArray("INVALID_NAME") << int(Code::INVALID_NAME);
    QTest::newRow("name taken") << QByteArray("NAME_ALREADY_EXISTS") << int(Code::NAME_ALREADY_EXISTS);
    QTest::newRow("too many communities") << QByteArray("TOO_MUCH_QUORLS") << int(Code::TOO_MUCH_QUORLS);
    QTest::newRow("not mine") << QByteArray("QUORL_NOT_FOUND") << int(Code::QUORL_NOT_FOUND);
}

void tst_WGroupEdit::refusals()
{
    QFETCH(QByteArray, status);
    QFETCH(int, code);

    answer(ScriptedHttpServer::statusAnswer(status));
    QPointer<WGroupEdit> dialog = WGroupEdit::createQuorl(nullptr);
    // A name that passes the checks at Ok, so that the server's status alone decides the outcome.
    dialog->nameEdit()->setText(QStringLiteral("Hikers"));
    // Starts on the last page, so that being on page 0 afterwards shows that the refusal brought
    // the user back to the name.
    dialog->setCurrentIndex(2);
    dialog->buttonBox()->button(QDialogButtonBox::Ok)->click();
    QTRY_VERIFY_WITH_TIMEOUT(!errors().isEmpty(), 20000);
    WError *error = errors().first();
    QCOMPARE(error->code(), code);
    // At the name field when the code concerns one field; the dialog stays for another try.
    QCOMPARE(error->isBalloon(), WError::commandKeepsAnchor(code));
    // Just a balloon points at a field; an error of the other kind has no anchor to compare.
    if (error->isBalloon())
        QCOMPARE(error->anchor(), dialog->nameEdit());
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    // A refusal must end the progress and bring Ok back, or the user could not correct the name
    // and try again.
    QVERIFY(!dialog->isInProgress());
    QCOMPARE(dialog->currentIndex(), 0);
    QCOMPARE(dialog->buttonBox()->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
}

void tst_WGroupEdit::answers_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<bool>("picture");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("pictureAnswer");
    // The id groupCreated names, 0 for none; the id a picture is sent for, 0 for none.
    QTest::addColumn<int>("created");
    QTest::addColumn<int>("uploaded");
    QTest::addColumn<int>("pictureError");

    // The name carries the id, as in "Hikers 71", because these groups stay in the network. A
    // group called plain "Hikers" would make the next row fail the check for names already used.
    const auto made = [](int id) {
        return ScriptedHttpServer::statusAnswer("OK",
                                                "<idcreated>" + QByteArray::number(id) + "</idcreated><group><id>"
                                                    + QByteArray::number(id) + "</id><type>QUORL</type><name>Hikers "
                                                    + QByteArray::number(id)
                                                    + "</name><leader>1</leader><state>ACCEPTED</state></group>");
    };
    const QByteArray ok = ScriptedHttpServer::statusAnswer("OK");
    QTest::newRow("made, no picture") << -1 << false << made(71) << ok << 71 << 0 << 0;
    QTest::newRow("made, a picture") << -1 << true << made(72) << ok << 72 << 72 << 0;
    // An OK without idcreated leaves no id to upload for, so the chosen picture is not sent and a
    // single request remains.
    QTest::newRow("no id made: no signal, no upload") << -1 << true << ok << ok << 0 << 0 << 0;
    // For an existing group the id is known beforehand: the upload goes to 9, and groupCreated
    // stays silent because nothing was made.
    QTest::newRow("changed, a picture") << 9 << true << ok << ok << 0 << 9 << 0;
    // The group exists by the time its picture is refused, so groupCreated is still expected for
    // 73 and the error comes in addition.
    QTest::newRow("a refused picture is told")
        << -1 << true << made(73) << ScriptedHttpServer::statusAnswer("AVATAR_TOO_LARGE") << 73 << 73
        << int(Code::AVATAR_TOO_LARGE);
}

void tst_WGroupEdit::answers()
{
    QFETCH(int, group);
    QFETCH(bool, picture);
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, pictureAnswer);
    QFETCH(int, created);
    QFETCH(int, uploaded);
    QFETCH(int, pictureError);

    // The local answer hides the method of the same name, hence the explicit this.
    this->answer(answer, pictureAnswer);
    QPointer<WGroupEdit> dialog = editor(GroupQuorl, group);
    // The spy keeps what it recorded after the dialog is deleted, so the signals can be counted
    // once the pointer has turned null.
    QSignalSpy made(dialog.data(), &WGroupEdit::groupCreated);
    if (group < 0)
        dialog->nameEdit()->setText(QStringLiteral("Hikers"));
    if (picture) {
        dialog->setAvatar(QImage::fromData(pngBytes(100)));
        QVERIFY(!dialog->newAvatar().isEmpty());
    }
    const int requests = mServer.requests().size();
    dialog->buttonBox()->button(QDialogButtonBox::Ok)->click();
    // The editor closes in every row, also when the picture is refused; what was wrong with the
    // picture is then told apart from it.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog, 20000);
    QCOMPARE(made.size(), created ? 1 : 0);
    if (created) {
        auto *group = made.first().first().value<KGroup *>();
        QVERIFY(group);
        QCOMPARE(group->id(), created);
        QCOMPARE(group->groupType(), GroupQuorl);
    }
    // Read as soon as the editor has gone and without waiting again, so the upload must have
    // reached the server before the editor closes.
    const QList<QByteArray> sent = paths().mid(requests);
    QCOMPARE(sent.size(), uploaded ? 2 : 1);
    if (uploaded) {
        QCOMPARE(sent.last(), QByteArray("/commands/cmd_putavatar.php"));
        // Only the start is compared: it names the group and the kind of owner, while the picture
        // data that follows would be long.
        QVERIFY(mServer.requests().last().body.startsWith(
            QByteArray("id=" + QByteArray::number(uploaded) + "&type=GROUP&")));
    }
    // Waits, because the error may appear a little after the editor closes. Without an expected
    // error the count is 0 from the start.
    QTRY_COMPARE_WITH_TIMEOUT(errors().size(), pictureError ? 1 : 0, TestWait::ceiling());
    if (pictureError) {
        QCOMPARE(errors().first()->code(), pictureError);
        QVERIFY(!errors().first()->isBalloon());
    }
}

void tst_WGroupEdit::pictures()
{
    QTemporaryDir dir;
    WGroupEdit *dialog = WGroupEdit::createQuorl(nullptr);
    // Kept to show that a rejected file leaves the displayed picture as it was, besides leaving
    // newAvatar() empty.
    const QByteArray before = dialog->picture()->movieData();

    // A file beyond the upload's bound is not read: the picture stays.
    const QString huge = dir.filePath(QStringLiteral("huge.png"));
    QFile file(huge);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(pngBytes(10));
    // Stretches a real PNG to one byte over the bound, so the size is the reason for turning it
    // down and not the contents.
    QVERIFY(file.resize(KCmdPutAvatar::MaxSourceBytes + 1));
    file.close();
    dialog->setAvatar(huge);
    QVERIFY(dialog->newAvatar().isEmpty());
    QCOMPARE(dialog->picture()->movieData(), before);

    // A missing file changes nothing; a readable one becomes the new picture.
    dialog->setAvatar(dir.filePath(QStringLiteral("none.png")));
    QVERIFY(dialog->newAvatar().isEmpty());
    const QString small = dir.filePath(QStringLiteral("small.png"));
    QFile smallFile(small);
    QVERIFY(smallFile.open(QIODevice::WriteOnly));
    smallFile.write(pngBytes(40));
    smallFile.close();
    dialog->setAvatar(small);
    // A picture from a file is kept byte for byte and not encoded again, and the same bytes are
    // displayed.
    QCOMPARE(dialog->newAvatar(), pngBytes(40));
    QCOMPARE(dialog->picture()->movieData(), pngBytes(40));

    // A dropped picture is kept as PNG; a null one changes nothing.
    dialog->setAvatar(QImage());
    QCOMPARE(dialog->newAvatar(), pngBytes(40));
    dialog->setAvatar(QImage::fromData(pngBytes(12)));
    // An image has no file bytes of its own, so it is encoded here; the check looks for the start
    // of the PNG signature.
    QVERIFY(dialog->newAvatar().startsWith("\x89PNG"));
    QVERIFY(dialog->newAvatar() != pngBytes(40));

    // A pending picture is never replaced by the community's own.
    WGroupEdit *mine = WGroupEdit::editGroup(group(9), nullptr);
    const QByteArray own = mine->picture()->movieData();
    mine->setAvatar(QImage::fromData(pngBytes(30)));
    const QByteArray chosen = mine->newAvatar();
    // Emitted by hand, as if new picture data had arrived for the community while the editor is
    // open with another picture chosen.
    emit group(9)->avatarDataChanged();
    QCOMPARE(mine->picture()->movieData(), chosen);
    // Gives the check above its meaning: if both pictures had the same bytes, it could not tell
    // which one is shown.
    QVERIFY(chosen != own);
}

void tst_WGroupEdit::actionsOpenTheEditor()
{
    QVERIFY(group(5)->execAction(ActionEditCategory, nullptr));
    QCOMPARE(openEditors().size(), 1);
    QCOMPARE(openEditors().first()->groupId(), 5);
    closeAll();
    // The default group can be edited like any other category; its id 0 must not be taken for "no
    // group".
    QVERIFY(group(0)->execAction(ActionEditCategory, nullptr));
    QCOMPARE(openEditors().size(), 1);
    QCOMPARE(openEditors().first()->groupId(), 0);
    closeAll();
    QVERIFY(group(9)->execAction(ActionEditCommunity, nullptr));
    QCOMPARE(openEditors().size(), 1);
    QCOMPARE(openEditors().first()->groupId(), 9);
    QCOMPARE(openEditors().first()->groupType(), GroupQuorl);
}

void tst_WGroupEdit::paneOpensTheEditor()
{
    // The pane is a local object, so the editors it owns go with it when the test ends, before
    // cleanup() runs.
    WNetworkUsers pane(network());
    // The menu's entries are found by their text, so the test does not depend on their order.
    QMap<QString, QAction *> add;
    for (QAction *action : pane.addMenu()->actions())
        add.insert(action->text(), action);
    QSignalSpy requested(&pane, &WNetworkUsers::pathRequested);

    // Opens the editor without blocking, so it can be examined right after the trigger.
    add.value(QStringLiteral("Create category"))->trigger();
    QCOMPARE(openEditors().size(), 1);
    WGroupEdit *plain = openEditors().first();
    QCOMPARE(plain->groupType(), GroupPlain);
    QCOMPARE(plain->groupId(), -1);
    QCOMPARE(plain->parentWidget(), &pane);
    // The new group is shown once the server made it.
    emit plain->groupCreated(group(6));
    // The signal was emitted without pressing Ok, so neither the server nor a new group is
    // involved; this tests the pane's reaction alone.
    QCOMPARE(requested.size(), 1);
    // Each step of the path is an id and a title joined by a colon, so group 6 named Work becomes
    // "6:Work" below "All users".
    QCOMPARE(requested.first().first().toString(), QStringLiteral("users://-1:All users/6:Work"));
    closeAll();

    add.value(QStringLiteral("Create community"))->trigger();
    QCOMPARE(openEditors().size(), 1);
    QCOMPARE(openEditors().first()->groupType(), GroupQuorl);
    emit openEditors().first()->groupCreated(group(9));
    // The spy counts on from the first half, so the community's request is the second and is read
    // with last().
    QCOMPARE(requested.size(), 2);
    QCOMPARE(requested.last().first().toString(), QStringLiteral("users://-1:All users/9:Jazz"));
}

// The application object comes first, since the test creates widgets and initTestCase() needs
// KMain::instance(); it is destroyed after the test object and its server.
int main(int argc, char **argv)
{
    KMain app(argc, argv);
    tst_WGroupEdit test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_wgroupedit.moc"
