/*
 * Drives the chat page and its message view and input with key presses, clicks and link calls,
 * then checks what the widgets show, what the chats store and which payloads reach two scripted
 * peers. Each test starts from a fresh network with both contacts connected, and most then open a
 * page and point it at a chat by path. Messages reach the view through a queue, so its text is
 * read after the queue is empty. The later tests leave the page out and use the view or the input
 * alone. A helper answers modal dialogs and has to be armed before the call that opens one.
 */
#include "chat/kchatmessage.h"
#include "chat/kgroupchat.h"
#include "chat/knetworkchat.h"
#include "chat/kpublicchat.h"
#include "chat/kuserchat.h"
#include "chat/ui/wchat.h"
#include "chat/ui/wchattextedit.h"
#include "chat/ui/wchattextinput.h"
#include "chat/ui/wcheckboxaction.h"
#include "hostilehtml.h"
#include "core/kactionlist.h"
#include "core/ktranslator.h"
#include "network/knetwork.h"
#include "peerhandover.h"
#include "scriptedpeer.h"
#include "sharefixture.h"
#include "spin.h"
#include "testapp.h"
#include "testmainservices.h"
#include "urlcatcher.h"
#include "users/kgroup.h"
#include "users/kgrouplist.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"
#include "users/kuserset.h"
#include "usersfixture.h"
#include "widgets/wcolorbutton.h"
#include "widgets/wdialog.h"
#include "widgets/wtextinput.h"
#include "widgets/werror.h"
#include "widgets/wwarning.h"
#include "wirebytes.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolBar>
#include <QtTest>

using namespace WireBytes;
using namespace ShareContacts::BobInFriends;

namespace {
// Answers the next modal dialog or message box with a button, once it shows; its text
// goes to *text when given.
void answerNextModal(QDialogButtonBox::StandardButton button, QString *text = nullptr)
{
    // Arm this before the call that opens the dialog: the dialog's own event loop is what runs the
    // timer. While no modal widget is active the function arms itself again, so a call whose
    // dialog never comes keeps polling. What text points to must live until the dialog is
    // answered.
    QTimer::singleShot(0, qApp, [button, text] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal) {
            answerNextModal(button, text);
            return;
        }
        // A message box is asked first because it holds its own buttons and question text.
        // QMessageBox and QDialogButtonBox give their standard buttons equal values, so the cast
        // between them keeps the meaning. The box must really have that button, since the result
        // is used without a null check.
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            if (text)
                *text = box->text();
            box->button(QMessageBox::StandardButton(int(button)))->click();
            return;
        }
        // For a WDialog the question is its subtitle; other modal widgets leave *text as it was.
        if (auto *dialog = qobject_cast<WDialog *>(modal); dialog && text)
            *text = dialog->subTitle();
        if (auto *buttons = modal->findChild<QDialogButtonBox *>())
            buttons->button(button)->click();
    });
}

// Whether a received payload is this body followed by the frame's padding alone.
bool isBody(const QByteArray &payload, const QByteArray &body)
{
    // The rest must be shorter than 8 bytes and consist of zeros only. A body of 10 bytes thus
    // matches payloads of 10 to 17 bytes, while a longer message that merely begins alike is
    // turned down.
    return payload.startsWith(body) && payload.size() - body.size() < 8
        && payload.mid(body.size()).count('\0') == payload.size() - body.size();
}

QString plainOf(WChatTextEdit *view)
{
    return view->document()->toPlainText();
}
} // namespace

// The chat page over a signed-in network whose contacts Bob (in Friends) and Carol are
// scripted peers on loopback: switching chats, history, sending, writing notices, bell,
// links, the view's headers, scrolling and menu, and the input's stored format.
class tst_WChat : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these slots by name through the meta-object: init() and cleanup() run around
    // each test and each of its data rows, and a slot ending in _data fills the rows for the test
    // it is named after. Renaming one of a pair parts them.
    void initTestCase();
    void init();
    void cleanup();
    void switchingKeepsDraftAndBox();
    void historyLinkAndFullHistory_data();
    void historyLinkAndFullHistory();
    void sendWritesHistoryAndPeer();
    void returnKeys();
    void tooLongIsRefused();
    void writingNotices();
    void bellFollowsTheChat();
    void warningStripShowsTheChatsState();
    void links_data();
    void links();
    void recommendationIsConfirmed();
    void noChatDoesNothing();
    void headers_data();
    void headers();
    void linesOutOfSightBlinkTheCorner();
    void browseFoldersOnlyInsideTheName();
    void viewReadsOnlyOwnPictures();
    void viewAndInputReadNoFile_data();
    void viewAndInputReadNoFile();
    void inputDefaultsAndStoredFormat();

private:
    KNetwork *network() const { return mFix->network(); }
    KNetworkChat *chat() const { return network()->chat(); }
    // The cast is unchecked, so the id has to be that of an accepted user; the tests pass 2, which
    // is Bob. After the user is deleted the pointer must not be used.
    KUserAccepted *contact(int id) const { return static_cast<KUserAccepted *>(network()->users()->userById(id)); }
    // 4 is the id of the group Friends, the same number that stands before its name in the chat
    // paths.
    KGroup *friends() const { return network()->groups()->groupById(4); }
    ScriptedPeer &peer(int id) { return id == 2 ? mBob : mCarol; }
    void openPage();
    // Waits until the view drew everything queued.
    bool drained()
    {
        // Call it in a QVERIFY before reading the view's text: lines still in the queue aren't in
        // the document yet.
        return TestWait::spin([this] { return mPage->view()->queuedCount() == 0; });
    }
    void type(const QString &text);
    void writeHistory(KChat *c, int count);

    // init() builds these anew for each test and cleanup() releases them in an order of its own,
    // because the services, the hand-over and the page all work on the network reached through
    // mFix.
    std::unique_ptr<UsersFixture> mFix;
    std::unique_ptr<TestMainServices> mApp;
    std::unique_ptr<QTemporaryDir> mDisk;
    std::unique_ptr<PeerHandOver> mHandOver;
    std::unique_ptr<KActionList> mActions;
    std::unique_ptr<WChat> mPage;
    // Collects the addresses that get opened, for links() to compare. The file and smb schemes are
    // listed although such links are refused: if one were opened after all, it would turn up here
    // and fail the test.
    UrlCatcher mUrls{{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto"), QStringLiteral("file"),
                      QStringLiteral("smb")}};
    ScriptedPeer mBob;
    ScriptedPeer mCarol;
};

void tst_WChat::initTestCase()
{
    TestApp::useProgramSettings();
}

// Builds the state each test relies on. The fixture comes first, since the services and the
// hand-over are given its network, and both contacts are connected before any page exists.
void tst_WChat::init()
{
    mFix = std::make_unique<UsersFixture>(ShareContacts::kMe, kGroups);
    mApp = std::make_unique<TestMainServices>(network());
    mDisk = std::make_unique<QTemporaryDir>();
    mApp->dataDir = mDisk->path();
    mActions = std::make_unique<KActionList>(nullptr);
    auto *all = new KUserSet(-1, network());
    all->setName(QStringLiteral("All users"));
    network()->addRootObject(all);
    mHandOver = std::make_unique<PeerHandOver>(network(), QStringLiteral("alice-key"));
    // Histories of the tests before stay behind.
    QDir(chat()->chatFolder()).removeRecursively();
    // Opened only after the old history folder is gone, so that the chats start without stored
    // messages.
    chat()->networkOpened();
    // Bob becomes user 2 and Carol user 3, each on a loopback address of its own.
    QVERIFY(ShareContacts::connect(*mFix, *mHandOver, mBob, kBob, 2, QStringLiteral("127.0.0.1")));
    QVERIFY(ShareContacts::connect(*mFix, *mHandOver, mCarol, kCarol, 3, QStringLiteral("127.0.0.2")));
    // Drops what arrived while connecting, so that the counts in the tests cover only their own
    // traffic.
    mBob.clearReceived();
    mCarol.clearReceived();
    // Later code uses the group and its chat without checking for null, so their absence has to
    // show up here.
    QVERIFY(friends() && friends()->chat());
}

// Takes everything down from the outside in: page, connections, chats, then the network and the
// services around it.
void tst_WChat::cleanup()
{
    // The page goes first, while the chats and the network it works on still exist.
    mPage.reset();
    mBob.abort();
    mCarol.abort();
    // Has to come before mFix is reset, because chat() is reached through the fixture's network.
    chat()->networkClosed();
    mHandOver.reset();
    mFix.reset();
    mActions.reset();
    mApp.reset();
    mDisk.reset();
    // Wipes the application's settings, so that nothing one test stored there is read by the next.
    QSettings().clear();
    // Objects given to deleteLater() are normally freed only when control returns to the event
    // loop; this frees them now instead of in the middle of the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Opens the page without a chat; a test picks one with setPath(). Waiting for exposure matters
// because isVisible() is true only for widgets whose window is shown.
void tst_WChat::openPage()
{
    mPage = std::make_unique<WChat>();
    mPage->resize(600, 500);
    mPage->show();
    QVERIFY(QTest::qWaitForWindowExposed(mPage.get()));
}

// Sends real key events to the editor instead of setting its text, so whatever the page does while
// the user types happens here too.
void tst_WChat::type(const QString &text)
{
    mPage->input()->edit()->setFocus();
    QTest::keyClicks(mPage->input()->edit(), text);
}

// Puts "record 0" to "record count-1" straight into the chat's history, without sending or drawing
// them. Each message is freed after its own append, so the history must not depend on the object
// staying alive. The recipient is Bob, whichever chat is passed.
void tst_WChat::writeHistory(KChat *c, int count)
{
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<KChatMessage> m(
            KChatMessage::createOutgoing(network(), {contact(2)}, QStringLiteral("record %1").arg(i)));
        c->appendToHistory(*m);
    }
}

// One page serves several chats in turn. The draft and the flag for offline users belong to the
// chat, while the box is a single widget that keeps its tick across switches.
void tst_WChat::switchingKeepsDraftAndBox()
{
    openPage();
    QCheckBox *box = mPage->forceOfflineBox();
    QVERIFY(box);
    mPage->setPath(QStringLiteral("chat://-1:All users/4:Friends"));
    QCOMPARE(mPage->currentChat(), friends()->chat());
    QCOMPARE(mPage->view()->audienceLabel(), QStringLiteral("for Friends"));
    QVERIFY(mPage->forceOfflineAction()->isVisible());
    QVERIFY(mPage->makeMeTurnAction()->toolTip().contains(QStringLiteral("\"Friends\"")));
    // Ticking the box sets the flag on the chat shown at that moment, here the group's.
    box->setChecked(true);
    QVERIFY(friends()->chat()->sendToOfflineUsers());
    type(QStringLiteral("half a thought"));

    // The same path again reloads nothing: what the view shows stays.
    mPage->view()->append(QStringLiteral("marker"));
    mPage->setPath(QStringLiteral("chat://-1:All users/4:Friends"));
    QVERIFY(plainOf(mPage->view()).contains(QStringLiteral("marker")));

    // A private chat: no box, no audience, the draft stays with the group.
    mPage->setPath(QStringLiteral("chat://-1:All users/4:Friends/2:Bob"));
    QCOMPARE(mPage->currentChat(), contact(2)->chat());
    QVERIFY(!mPage->forceOfflineAction()->isVisible());
    QCOMPARE(mPage->view()->audienceLabel(), QString());
    QCOMPARE(mPage->input()->toPlainText(), QString());
    QVERIFY(!plainOf(mPage->view()).contains(QStringLiteral("marker")));

    // The public chat: the box again, still ticked, and the public chat's flag untouched.
    mPage->setPath(QStringLiteral("chat://-1:All users"));
    QCOMPARE(mPage->currentChat(), chat()->publicChat());
    QVERIFY(mPage->forceOfflineAction()->isVisible());
    // The box is still ticked from the group, yet the public chat's flag is false: showing a chat
    // does not write the box's state into it.
    QVERIFY(box->isChecked());
    QVERIFY(!chat()->publicChat()->sendToOfflineUsers());
    // Unticking acts on the public chat alone, so the group's flag set earlier stays true although
    // the box is now empty.
    box->setChecked(false);
    QVERIFY(!chat()->publicChat()->sendToOfflineUsers());
    QVERIFY(friends()->chat()->sendToOfflineUsers());

    // Back to the group: its draft.
    mPage->setPath(QStringLiteral("chat://-1:All users/4:Friends"));
    QCOMPARE(mPage->input()->toPlainText(), QStringLiteral("half a thought"));

    // Paths that name no chat leave it shown.
    for (const QString &path : {QStringLiteral("folders://-1:All users/4:Friends/2:Bob"),
                                QStringLiteral("chat://?/?/1:Alice"), QStringLiteral("chat://?/?/99:Nobody")}) {
        // In turn a path of another scheme, the signed-in user herself, and an id that no user
        // has. The group chat has to stay current after each.
        mPage->setPath(path);
        QCOMPARE(mPage->currentChat(), friends()->chat());
    }
}

// The two rows sit on either side of the limit: 20 records are shown whole, and with 21 the oldest
// is held back behind a link.
void tst_WChat::historyLinkAndFullHistory_data()
{
    QTest::addColumn<int>("records");
    QTest::newRow("20: no link") << 20;
    QTest::newRow("21: the link") << 21;
}

void tst_WChat::historyLinkAndFullHistory()
{
    QFETCH(int, records);
    // Written before the page opens, so the view has to fetch the records from the stored history.
    writeHistory(contact(2)->chat(), records);
    openPage();
    mPage->setPath(QStringLiteral("chat://?/?/2:Bob"));
    QVERIFY(drained());
    const QString shown = plainOf(mPage->view());
    QCOMPARE(shown.contains(QStringLiteral("Load full history")), records > 20);
    QVERIFY(shown.contains(QStringLiteral("record %1").arg(records - 1)));
    // With 21 records the view shows 1 to 20, so record 0 must be missing. The line break or the
    // end of the text closes the match, so only a line that ends in that number counts.
    QCOMPARE(shown.contains(QStringLiteral("record 0\n")) || shown.endsWith(QStringLiteral("record 0")), records <= 20);
    QVERIFY(mPage->deleteHistoryAction()->isEnabled());
    if (records <= 20)
        return;
    // The link's own target, as a click gives it.
    const int at = shown.indexOf(QStringLiteral("Load full history"));
    QTextCursor cursor(mPage->view()->document());
    // A cursor's character format is that of the character before it. At the link's first position
    // that would be the character ahead of the link, so the cursor is set two characters in.
    cursor.setPosition(at + 2);
    QCOMPARE(cursor.charFormat().anchorHref(), QStringLiteral("chat://localhost/readcompletehistory"));
    // Emitting the view's signal runs the page's own handler without having to aim a mouse click
    // at the link.
    emit mPage->view()->anchorClicked(QUrl(cursor.charFormat().anchorHref()));
    QVERIFY(drained());
    const QString full = plainOf(mPage->view());
    QVERIFY(!full.contains(QStringLiteral("Load full history")));
    for (int i = 0; i < records; ++i)
        QVERIFY2(full.contains(QStringLiteral("record %1").arg(i)), qPrintable(QString::number(i)));

    // Delete history empties the view and the file.
    mPage->deleteHistoryAction()->trigger();
    // Checked without waiting for the queue: the view has to be empty as soon as the action
    // returns.
    QVERIFY(plainOf(mPage->view()).isEmpty());
    QVERIFY(!mPage->deleteHistoryAction()->isEnabled());
    QVERIFY(!contact(2)->chat()->isHistoryValid());
}

// Follows one message the whole way: from the input to the peer, into the history and into the
// view, first in a private chat and then in a group.
void tst_WChat::sendWritesHistoryAndPeer()
{
    openPage();
    mPage->setPath(QStringLiteral("chat://?/?/2:Bob"));
    QVERIFY(!mPage->input()->sendButton()->isEnabled());
    type(QStringLiteral("hello Bob"));
    QVERIFY(mPage->input()->sendButton()->isEnabled());
    mPage->input()->sendButton()->click();
    const QByteArray sent = mBob.waitFor(ChatPrivateText);
    // Looks for the encoded words from the fifth byte of their encoding on, anywhere in the
    // payload, so markup around the words doesn't matter.
    QVERIFY(sent.contains(utf16(QStringLiteral("hello Bob")).mid(4)));
    QCOMPARE(mPage->input()->toPlainText(), QString());
    QVERIFY(!mPage->input()->sendButton()->isEnabled());
    // The caller owns the messages in this list, hence the qDeleteAll() once they have been
    // checked.
    const QList<KChatMessage *> stored = contact(2)->chat()->lastMessages();
    QCOMPARE(stored.size(), 1);
    QVERIFY(stored.first()->html().contains(QStringLiteral("hello Bob")));
    QVERIFY(stored.first()->sender()->isMe());
    qDeleteAll(stored);
    QVERIFY(drained());
    QVERIFY(plainOf(mPage->view()).contains(QStringLiteral("Alice (")));
    QVERIFY(plainOf(mPage->view()).contains(QStringLiteral("hello Bob")));
    QVERIFY(mPage->deleteHistoryAction()->isEnabled());
    // A private text goes to its one recipient only, even though Carol is connected as well.
    QCOMPARE(mCarol.countOf(ChatPrivateText), 0);

    // The group chat: 513 to each member, the header with the audience.
    mPage->setPath(QStringLiteral("chat://-1:All users/4:Friends"));
    type(QStringLiteral("hi friends"));
    mPage->input()->sendButton()->click();
    QVERIFY(!mBob.waitFor(ChatPublicText).isEmpty());
    QVERIFY(drained());
    QVERIFY(plainOf(mPage->view()).contains(QStringLiteral("Alice for Friends (")));
    QVERIFY(TestWait::spin([this] { return mCarol.countOf(ChatPublicText) == 0; }, 200));
}

void tst_WChat::returnKeys()
{
    openPage();
    mPage->setPath(QStringLiteral("chat://?/?/2:Bob"));
    WChatTextEdit *edit = mPage->input()->edit();
    edit->setFocus();
    // Empty: Return sends nothing.
    QTest::keyClick(edit, Qt::Key_Return);
    // A count of zero proves something only once traffic has had a chance to move, so an empty
    // delivery from Bob comes first. The same step stands before other checks that nothing was
    // sent.
    QVERIFY(ShareContacts::deliver(mBob, QByteArray()));
    QCOMPARE(mBob.countOf(ChatPrivateText), 0);
    // Shift+Return breaks the line, Return sends, keypad Enter too.
    QTest::keyClicks(edit, QStringLiteral("one"));
    QTest::keyClick(edit, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(edit, QStringLiteral("two"));
    QCOMPARE(mPage->input()->toPlainText(), QStringLiteral("one\ntwo"));
    QTest::keyClick(edit, Qt::Key_Return);
    QVERIFY(!mBob.waitFor(ChatPrivateText).isEmpty());
    QCOMPARE(mPage->input()->toPlainText(), QString());
    QTest::keyClicks(edit, QStringLiteral("three"));
    QTest::keyClick(edit, Qt::Key_Enter, Qt::KeypadModifier);
    // Two, because waitFor() leaves the payload it found among the received ones: "one" and "two"
    // went out as one message, "three" as the second.
    QVERIFY(TestWait::spin([this] { return mBob.countOf(ChatPrivateText) == 2; }));
}

void tst_WChat::tooLongIsRefused()
{
    openPage();
    mPage->setPath(QStringLiteral("chat://?/?/2:Bob"));
    // Exactly MaxHtmlLength characters, set in one go instead of typed. This length is already
    // refused.
    mPage->input()->setText(QString(WChat::MaxHtmlLength, u'x'));
    mPage->input()->sendButton()->click();
    auto *balloon = mPage->findChild<WError *>();
    QVERIFY(balloon);
    QCOMPARE(balloon->text(), QStringLiteral("The message is too long."));
    QVERIFY(balloon->isBalloon());
    // Kept in the input; nothing stored or sent.
    QCOMPARE(mPage->input()->toPlainText().size(), WChat::MaxHtmlLength);
    QVERIFY(!contact(2)->chat()->isHistoryValid());
    QVERIFY(ShareContacts::deliver(mBob, QByteArray()));
    QCOMPARE(mBob.countOf(ChatPrivateText), 0);
}

// Covers both directions: the notices sent to Bob while the user types, and the indicator shown
// when Bob sends the same notice.
void tst_WChat::writingNotices()
{
    openPage();
    mPage->setPath(QStringLiteral("chat://?/?/2:Bob"));
    // Shortens the timer to 100 ms, so that repeated notices and the silence after them can be
    // observed within a short test.
    mPage->writingTimer()->setInterval(100);
    // The two bodies differ in their third byte alone: 01 while writing, 00 once stopped.
    const QByteArray writing = QByteArray::fromHex("060201000000");
    const QByteArray stopped = QByteArray::fromHex("060200000000");
    // Compares the beginning only, so padding behind the body doesn't matter. The list of received
    // payloads is never cleared in this test, so each count is a total since its start.
    const auto notices = [this](const QByteArray &body) {
        int n = 0;
        for (const QByteArray &p : mBob.received())
            n += p.startsWith(body) ? 1 : 0;
        return n;
    };
    type(QStringLiteral("a"));
    // Kept up while the text stays.
    QVERIFY(TestWait::spin([&] { return notices(writing) >= 3; }));
    QCOMPARE(notices(stopped), 0);
    // Emptied: one stop at the next tick, then silence.
    QTest::keyClick(mPage->input()->edit(), Qt::Key_Backspace);
    QVERIFY(TestWait::spin([&] { return notices(stopped) == 1; }));
    QVERIFY(!mPage->writingTimer()->isActive());
    // The total at this point is the reference: after 300 ms, three intervals of the shortened
    // timer, it must not have grown.
    const int writes = notices(writing);
    QTest::qWait(300);
    QCOMPARE(notices(writing), writes);
    QCOMPARE(notices(stopped), 1);
    // Send stops at once, without a second stop later.
    type(QStringLiteral("b"));
    mPage->input()->sendButton()->click();
    // The second stop in total: one came from emptying the input, this one from sending. The wait
    // below shows that no timer tick adds a third.
    QVERIFY(TestWait::spin([&] { return notices(stopped) == 2; }));
    QTest::qWait(300);
    QCOMPARE(notices(stopped), 2);

    // Bob writes: the indicator shows, and goes with his text.
    QVERIFY(ShareContacts::deliver(mBob, writing));
    QVERIFY(mPage->input()->writingIndicator()->isVisible());
    QCOMPARE(mPage->input()->writingIndicator()->text(), QStringLiteral("Bob is writing message"));
    // Bob's text alone has to hide the indicator; no stop notice is delivered before it.
    QVERIFY(ShareContacts::deliver(mBob, i16(ChatPrivateText) + utf16(QStringLiteral("there"))));
    QVERIFY(!mPage->input()->writingIndicator()->isVisible());
}

void tst_WChat::bellFollowsTheChat()
{
    // This interval belongs to no single chat, so it is set back to 15000 further down. At that
    // length the wait for the bell to return would outlast the five seconds QTRY_VERIFY allows by
    // default.
    KChat::intervals().bellMs = 300;
    openPage();
    mPage->setPath(QStringLiteral("chat://?/?/2:Bob"));
    QVERIFY(mPage->bellAction()->isEnabled());
    mPage->bellAction()->trigger();
    QVERIFY(!mBob.waitFor(ChatBell).isEmpty());
    // Refused while the chat waits; back afterwards.
    QVERIFY(!mPage->bellAction()->isEnabled());
    // Called directly, because the disabled action would swallow a trigger. Finding one "Bell
    // sent" line and one bell at Bob shows that the method itself refuses during the wait.
    mPage->sendBell();
    QVERIFY(drained());
    QCOMPARE(plainOf(mPage->view()).count(QStringLiteral("Bell sent")), 1);
    QTRY_VERIFY(mPage->bellAction()->isEnabled());
    KChat::intervals().bellMs = 15000;
    QCOMPARE(mBob.countOf(ChatBell), 1);
    // The line has no clickable sender.
    const QTextBlock block =
        mPage->view()->document()->findBlock(plainOf(mPage->view()).indexOf(QStringLiteral("Bell sent")));
    QVERIFY(!block.userData());
}

void tst_WChat::warningStripShowsTheChatsState()
{
    openPage();
    mPage->setPath(QStringLiteral("chat://?/?/2:Bob"));
    QVERIFY(!mPage->warning()->isVisible());
    // Changed on the local user object, with no message from Bob; the strip has to follow at once,
    // as nothing here waits for events.
    contact(2)->setStatus(StatusAway);
    QVERIFY(mPage->warning()->isVisible());
    QCOMPARE(mPage->warning()->text(), QStringLiteral("Bob is away"));
}

// An empty path means that no other page is requested, and an empty opened column that no address
// is opened. Rows with both empty are links that must do nothing at all.
void tst_WChat::links_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("opened");
    const QString bob = QStringLiteral("folders://-1:All users/4:Friends/2:Bob");
    // The link says bob while the contact is called Bob, so names are matched regardless of case.
    QTest::newRow("user alone") << "tessaloom://bob" << bob << ""
                                << "";
    // The slash at the end marks a folder: the whole of /a/b becomes the path and nothing is
    // selected.
    QTest::newRow("folder") << "tessaloom://Bob/a/b/" << bob + "/a/b"
                            << ""
                            << "";
    // Without a slash at the end the last part is an item: /a is opened, and b travels as the
    // argument selectitem:b.
    QTest::newRow("item") << "tessaloom://bob/a/b" << bob + "/a"
                          << "selectitem:b"
                          << "";
    // In the source each backslash is doubled; the link itself reads \\Bob\a\b and has to give the
    // same result as the row before.
    QTest::newRow("windows path") << "\\\\Bob\\a\\b" << bob + "/a"
                                  << "selectitem:b"
                                  << "";
    QTest::newRow("me") << "tessaloom://alice/x/"
                        << "folders://?/?/1:Alice/x"
                        << ""
                        << "";
    // Carol is in no group, so a question mark stands in the group's place in the path.
    QTest::newRow("in no group") << "tessaloom://carol"
                                 << "folders://-1:All users/?/3:Carol"
                                 << ""
                                 << "";
    QTest::newRow("chat, no part") << "chat://localhost/"
                                   << ""
                                   << ""
                                   << "";
    // A known action, but without the second part that names the user, so it can't be carried out.
    QTest::newRow("chat, one part") << "chat://localhost/makemeturn_cancelrequest"
                                    << ""
                                    << ""
                                    << "";
    QTest::newRow("chat, two parts, unknown action") << "chat://localhost/dance/x_user_2"
                                                     << ""
                                                     << ""
                                                     << "";
    // The user id is there, but this action also needs a name in the link.
    QTest::newRow("invite request without a name") << "chat://localhost/makemeturn_inviterequest/x_user_2"
                                                   << ""
                                                   << ""
                                                   << "";
    QTest::newRow("file: refused") << "file:///etc/passwd"
                                   << ""
                                   << ""
                                   << "";
    QTest::newRow("smb: refused") << "smb://host/share"
                                  << ""
                                  << ""
                                  << "";
    QTest::newRow("https: opened") << "https://example.org/a"
                                   << ""
                                   << ""
                                   << "https://example.org/a";
}

void tst_WChat::links()
{
    QFETCH(QString, link);
    QFETCH(QString, path);
    QFETCH(QString, argument);
    QFETCH(QString, opened);
    openPage();
    mPage->setPath(QStringLiteral("chat://?/?/2:Bob"));
    // Created after setPath(), so that it records only requests caused by the link.
    QSignalSpy requested(mPage.get(), &WPageTab::pathRequested);
    mUrls.urls.clear();
    mPage->linkClicked(QUrl(link));
    QCOMPARE(requested.size(), path.isEmpty() ? 0 : 1);
    // The recorded arguments are read only when a request was expected; with none there is no
    // first entry to index.
    if (!path.isEmpty()) {
        QCOMPARE(requested.at(0).at(0).toString(), path);
        QCOMPARE(requested.at(0).at(1).toString(), argument);
    }
    QCOMPARE(mUrls.urls, opened.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(opened)});
    QVERIFY(!QApplication::activeModalWidget());
    // The rows with chat links must not send Bob anything, and the empty delivery gives such a
    // message time to arrive before the count.
    QVERIFY(ShareContacts::deliver(mBob, QByteArray()));
    QCOMPARE(mBob.countOf(ChatPrivateAppMessage), 0);
}

void tst_WChat::recommendationIsConfirmed()
{
    openPage();
    mPage->setPath(QStringLiteral("chat://?/?/2:Bob"));
    // An unknown user: the question, answered No, opens nothing.
    QString asked;
    // Armed first, because linkClicked() returns only after its question is answered; by then
    // asked holds the text.
    answerNextModal(QDialogButtonBox::No, &asked);
    mPage->linkClicked(QUrl(QStringLiteral("tessaloom://zed/a")));
    QCOMPARE(asked, QStringLiteral("'zed' isn't in your network.<br><br>Do you want to invite him ?"));
    QVERIFY(!QApplication::activeModalWidget());
    // Refusing and cancelling a request go at once.
    mPage->linkClicked(QUrl(QStringLiteral("chat://localhost/makemeturn_refuserequest/x_user_2")));
    // The number at the end of the link picks the user, here Bob. The body for a refusal ends with
    // the value 4, the one for an acceptance further down with 3.
    QVERIFY(isBody(mBob.waitFor(ChatPrivateAppMessage), QByteArray::fromHex("0A020100000004000000")));
    // Removes the refusal, so that the count of zero after Cancel and the later wait concern the
    // acceptance alone.
    mBob.clearReceived();
    // Accepting asks first: Cancel sends nothing, OK sends step 3.
    answerNextModal(QDialogButtonBox::Cancel);
    mPage->linkClicked(QUrl(QStringLiteral("chat://localhost/makemeturn_acceptrequest/x_user_2")));
    QVERIFY(ShareContacts::deliver(mBob, QByteArray()));
    QCOMPARE(mBob.countOf(ChatPrivateAppMessage), 0);
    answerNextModal(QDialogButtonBox::Ok, &asked);
    mPage->linkClicked(QUrl(QStringLiteral("chat://localhost/makemeturn_acceptrequest/x_user_2")));
    QCOMPARE(asked, QStringLiteral("Are you sure you want to recommend Bob to your contacts ?"));
    QVERIFY(isBody(mBob.waitFor(ChatPrivateAppMessage), QByteArray::fromHex("0A020100000003000000")));
    // Accepting for me does nothing; for a stranger, the error.
    mPage->linkClicked(QUrl(QStringLiteral("chat://localhost/makemeturn_acceptrequest/x_user_1")));
    QVERIFY(!QApplication::activeModalWidget());
}

// Calls the page's entry points while no chat is set. Each has to return without using a chat
// pointer, and none may send or store anything.
void tst_WChat::noChatDoesNothing()
{
    openPage();
    type(QStringLiteral("nobody hears"));
    mPage->sendMessage();
    mPage->sendBell();
    mPage->makeMeTurn();
    mPage->saveSplitter();
    mPage->linkClicked(QUrl(QStringLiteral("chat://localhost/readcompletehistory")));
    mPage->linkClicked(QUrl(QStringLiteral("chat://localhost/makemeturn_cancelrequest/x_user_2")));
    QVERIFY(!network()->settings()->contains(QStringLiteral("WChatQSplitter")));
    QVERIFY(ShareContacts::deliver(mBob, QByteArray()));
    // Other payloads may arrive on the connection, so only codes from ChatPublicText to
    // ChatPrivateAppMessage count as a failure.
    for (const QByteArray &p : mBob.received())
        QVERIFY2(ScriptedPeer::codeOf(p) < ChatPublicText || ScriptedPeer::codeOf(p) > ChatPrivateAppMessage,
                 p.toHex().constData());
    // A chat that goes leaves the page without one.
    mPage->setPath(QStringLiteral("chat://?/?/2:Bob"));
    QVERIFY(mPage->currentChat());
    // Deleting the user takes his chat with him. The page must let go of its pointer at that
    // moment, or the sendMessage() below would work on a freed object.
    network()->users()->deleteUser(contact(2));
    QVERIFY(!mPage->currentChat());
    mPage->sendMessage();
    QVERIFY(!mPage->writingTimer()->isActive());
}

// %1 stands for the message's time, which the test fills in. The audience appears only in the
// user's own messages, so "held, group" expects the same header as "held". Lines with an info text
// have no sender or time, just that text.
void tst_WChat::headers_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("audience");
    QTest::addColumn<QString>("expected");
    QTest::newRow("mine, private") << "mine"
                                   << ""
                                   << "Alice (%1) &gt; ";
    QTest::newRow("mine, group") << "mine"
                                 << "for Friends"
                                 << "Alice for Friends (%1) &gt; ";
    QTest::newRow("held by the server") << "held"
                                        << ""
                                        << "Bob (Offline %1) &gt; ";
    QTest::newRow("held, group") << "held"
                                 << "for Friends"
                                 << "Bob (Offline %1) &gt; ";
    QTest::newRow("bell line") << "bell"
                               << "for Friends"
                               << "Bell sent";
    QTest::newRow("step line") << "step"
                               << ""
                               << "You cancelled";
    QTest::newRow("a title with markup") << "markup"
                                         << ""
                                         << "&lt;b&gt;Bo&lt;/b&gt; (%1) &gt; ";
}

void tst_WChat::headers()
{
    QFETCH(QString, kind);
    QFETCH(QString, audience);
    QFETCH(QString, expected);
    // True makes a view for messages; the chat input's editor is tested with false further down.
    WChatTextEdit view(true);
    view.setAudienceLabel(audience);
    std::unique_ptr<KChatMessage> m;
    if (kind == QLatin1String("held")) {
        m.reset(KChatMessage::fromServerElement(
            network(),
            mFix->element(QStringLiteral("<chatmessage><id>5</id><senderid>2</senderid>"
                                         "<creationdate>2026-03-04T05:06:07Z</creationdate>"
                                         "<text>hi</text></chatmessage>"))));
    } else if (kind == QLatin1String("markup")) {
        // Parsing the XML turns the entities into real tags inside the surname. The header has to
        // escape them again, or the name would be drawn in bold.
        network()->users()->createUser(mFix->element(
            QStringLiteral("<accepteduser><id>9</id><name>mark</name><surname>&lt;b&gt;Bo&lt;/b&gt;</surname>"
                           "</accepteduser>")));
        m.reset(KChatMessage::createFromUser(network()->users()->userById(9), QStringLiteral("x")));
    } else {
        m.reset(KChatMessage::createOutgoing(network(), {contact(2)}, QStringLiteral("x")));
        // An info text turns the ordinary outgoing message into a notice line, for which
        // headerOf() returns the text itself.
        if (kind == QLatin1String("bell"))
            m->setInfoText(QStringLiteral("Bell sent"));
        else if (kind == QLatin1String("step"))
            m->setInfoText(QStringLiteral("You cancelled"));
    }
    QVERIFY(m);
    const QString time = KTranslator::dateTimeText(m->time());
    // The time is filled in only where there is a place for it, since arg() on a string without %1
    // prints a warning.
    QCOMPARE(view.headerOf(*m), expected.contains(QLatin1String("%1")) ? expected.arg(time) : expected);
    // Drawn: the title shows as text.
    view.show();
    // The view is given a bare pointer, and the message is kept alive here until the queue has
    // been drawn.
    view.addMessage(m.get());
    QTRY_COMPARE(view.queuedCount(), 0);
    if (kind == QLatin1String("markup"))
        QVERIFY(view.document()->toPlainText().startsWith(QStringLiteral("<b>Bo</b> (")));
}

void tst_WChat::linesOutOfSightBlinkTheCorner()
{
    WChatTextEdit view(true);
    // Low enough that the 30 lines added below can't all fit, which gives the scroll bar a range.
    view.resize(300, 120);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    std::unique_ptr<KChatMessage> m(KChatMessage::createOutgoing(network(), {contact(2)}, QStringLiteral("line")));
    for (int i = 0; i < 30; ++i)
        view.addMessage(m.get());
    QTRY_COMPARE(view.queuedCount(), 0);
    QScrollBar *bar = view.verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    // While the view stands at its end it follows new lines, so nothing goes unseen and the corner
    // stays still.
    QTRY_COMPARE(bar->value(), bar->maximum());
    QVERIFY(!view.isBlinking());

    // Scrolled up: new lines leave the view where it is and blink the corner.
    bar->setValue(0);
    view.addMessage(m.get());
    QTRY_COMPARE(view.queuedCount(), 0);
    QCOMPARE(bar->value(), 0);
    QVERIFY(view.hasUnseenLines());
    QVERIFY(view.isBlinking());
    QSignalSpy blinked(view.cornerButton(), &QAbstractButton::toggled);
    // Waits for a little more than two blink intervals: the blinking must not move the text back
    // to the end.
    QTest::qWait(WChatTextEdit::BlinkMs * 2 + 100);
    QCOMPARE(bar->value(), 0);
    // The button brings the end back; the blinking stops with its icon shown.
    view.cornerButton()->click();
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(!view.hasUnseenLines());
    QTRY_VERIFY(!view.isBlinking());
    QVERIFY(!view.cornerButton()->icon().isNull());
}

void tst_WChat::browseFoldersOnlyInsideTheName()
{
    WChatTextEdit view(true);
    view.show();
    std::unique_ptr<KChatMessage> m(KChatMessage::createFromUser(contact(2), QStringLiteral("hello")));
    view.addMessage(m.get());
    QTRY_COMPARE(view.queuedCount(), 0);
    // "Bob (...) > hello": positions 0 and 3 are the name's edges.
    const struct
    {
        int position;
        bool offered;
    } cases[] = {{0, false}, {1, true}, {2, true}, {3, false}, {8, false}};
    // The name fills characters 0 to 2, so only the cursor positions 1 and 2 have a letter of it
    // on both sides.
    for (const auto &c : cases)
        QCOMPARE(bool(view.senderAt(c.position)), c.offered);
    // The menu over the name offers it, and its click asks for the folders.
    const QRect at = view.cursorRect([&] {
        QTextCursor cursor(view.document());
        cursor.setPosition(1);
        return cursor;
    }());
    // The rectangle is that of the cursor between the first and second letter; two pixels further
    // right the point lies on the second letter, inside the name.
    std::unique_ptr<QMenu> menu(view.createContextMenu(at.center() + QPoint(2, 0)));
    QAction *browse = nullptr;
    for (QAction *a : menu->actions())
        browse = a->data().toInt() == ActionBrowseFolders && !a->isSeparator() ? a : browse;
    QVERIFY(browse);
    // The menu entry reports through the same signal as a clicked link, so the page can handle it
    // as a link to that user.
    QSignalSpy clicked(&view, &QTextBrowser::anchorClicked);
    browse->trigger();
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(clicked.at(0).at(0).toUrl(), QUrl(QStringLiteral("tessaloom://Bob")));
}

void tst_WChat::viewReadsOnlyOwnPictures()
{
    QTemporaryDir dir;
    // The picture on disk measures 4 x 4, so the size alone tells whether the file was read or the
    // 1 x 1 substitute was returned.
    QImage(4, 4, QImage::Format_ARGB32).save(dir.filePath(QStringLiteral("p.png")));
    WChatTextEdit view(true);
    const auto image = [&view](const QString &name) {
        return view.loadResource(QTextDocument::ImageResource, QUrl(name)).value<QImage>();
    };
    QVERIFY(!image(QStringLiteral("qrc:/smileys/star.png")).isNull());
    // Drawn as the document asks for it.
    view.setHtml(
        QStringLiteral("<img src=\":/smileys/star.png\"><img src=\"%1\">").arg(dir.filePath(QStringLiteral("p.png"))));
    QCOMPARE(view.document()
                 ->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("qrc:/smileys/star.png")))
                 .value<QImage>()
                 .isNull(),
             false);
    // A blank pixel in place of the 4 x 4 file: not even a null picture, which would let
    // the toolkit read the file itself.
    QCOMPARE(image(dir.filePath(QStringLiteral("p.png"))).size(), QSize(1, 1));
    // The same file named as a file URL must get the substitute too, not just the bare path.
    QCOMPARE(image(QUrl::fromLocalFile(dir.filePath(QStringLiteral("p.png"))).toString()).size(), QSize(1, 1));
    QVERIFY(!view.loadResource(QTextDocument::ImageResource, QUrl(dir.filePath(QStringLiteral("p.png")))).isNull());
    // The input reads no file either, nor does any view a style sheet.
    WChatTextEdit input(false);
    QCOMPARE(input.loadResource(QTextDocument::ImageResource, QUrl(dir.filePath(QStringLiteral("p.png"))))
                 .value<QImage>()
                 .size(),
             QSize(1, 1));
    // A request for a style sheet gets no substitute: the result is an invalid variant.
    QVERIFY(
        !input.loadResource(QTextDocument::StyleSheetResource, QUrl(dir.filePath(QStringLiteral("p.png")))).isValid());
}

void tst_WChat::viewAndInputReadNoFile_data()
{
    HostileHtml::addRows();
}

// A contact's text naming a local file, drawn raw (as a history written before received
// texts were cleaned holds it) by the message view, and set into the chat input and
// the widget kit's rich-text input: no file is opened.
void tst_WChat::viewAndInputReadNoFile()
{
    QFETCH(QString, html);
    FifoProbe probe;
    QVERIFY(probe.isValid());
    // A named object, so it lasts until the end of the test and still applies while the widgets
    // below are drawn.
    const HostileHtml::WorkingFolder here(HostileHtml::relativeFolder(probe));
    const QString hostile = HostileHtml::fill(html, probe);

    WChatTextEdit view(true);
    view.resize(300, 200);
    view.show();
    std::unique_ptr<KChatMessage> m(KChatMessage::createFromUser(contact(2), QString()));
    m->setHtml(hostile);
    view.addMessage(m.get());
    QTRY_COMPARE(view.queuedCount(), 0);
    // grab() renders the widget into a pixmap at once, which makes the document lay out and ask
    // for its pictures before the probe is read. The two inputs are grabbed for the same reason.
    view.grab();

    WChatTextInput input;
    input.resize(300, 200);
    input.show();
    input.setDraftHtml(hostile);
    input.grab();
    WTextInput kit(true);
    kit.setText(hostile);
    kit.grab();
    // Read once, after all three widgets have drawn the text, so a file opened by any of them
    // fails the row.
    QCOMPARE(probe.opened(), 0);
}

// Checks the input's defaults first, then that each change of format is stored as it is made and
// taken up by the next input.
void tst_WChat::inputDefaultsAndStoredFormat()
{
    QSettings *settings = network()->settings();
    {
        // The inner block ends this input's life before the second is created, so the values can
        // pass between them only through the settings.
        WChatTextInput input;
        QCOMPARE(input.sizeBox()->count(), 16);
        QCOMPARE(input.sizeBox()->currentText(), QStringLiteral("12"));
        QCOMPARE(input.fontBox()->currentFont().family(), QApplication::font().family());
        QCOMPARE(input.colorButton()->color(), input.palette().color(QPalette::Text));
        // Nothing is stored before a change.
        QVERIFY(!settings->contains(QStringLiteral("WChatTextInputQFont")));
        // One change stores the whole format, not only the part that changed: after bold alone,
        // the colour and the untouched size 12 are there as well.
        input.boldAction()->trigger();
        QVERIFY(settings->contains(QStringLiteral("WChatTextInputQFont")));
        QVERIFY(settings->contains(QStringLiteral("WChatTextInputQColor")));
        QCOMPARE(settings->value(QStringLiteral("WChatTextInputFontSize")).toInt(), 12);
        input.sizeBox()->setCurrentText(QStringLiteral("20"));
        QCOMPARE(settings->value(QStringLiteral("WChatTextInputFontSize")).toInt(), 20);
        input.colorButton()->setColor(QColor(200, 10, 10));
        QCOMPARE(settings->value(QStringLiteral("WChatTextInputQColor")).value<QColor>(), QColor(200, 10, 10));
    }
    // The next input starts where the last one stopped.
    WChatTextInput input;
    QCOMPARE(input.sizeBox()->currentText(), QStringLiteral("20"));
    QVERIFY(input.boldAction()->isChecked());
    QCOMPARE(input.colorButton()->color(), QColor(200, 10, 10));
    // The restored size must also apply to the text typed next, not merely be shown in the box.
    QCOMPARE(input.currentCharFormat().font().pointSize(), 20);
}

// The test class is declared in a .cpp file, so the meta-object code generated for it has to be
// included below; without it the Q_OBJECT class doesn't link.
QTEST_MAIN(tst_WChat)
#include "tst_wchat.moc"
