/*
 * Drives the chat options page through its widgets and compares the outcome with the stored
 * settings and the sound files on disk. Each test gets its own network from init(), already open
 * and with Bob as a contact, and cleanup() takes it down and empties the application's settings
 * again. A test first saves settings or writes files, then builds a page, because the page reads
 * the stored values when it is made. Changes stay in the page until apply() runs, either called
 * directly or brought about by accepting the dialog around it.
 */
#include "chat/kchatmessage.h"
#include "chat/knetworkchat.h"
#include "chat/kpublicchat.h"
#include "chat/kuserchat.h"
#include "chat/ui/wchatoptions.h"
#include "network/knetwork.h"
#include "testapp.h"
#include "testmainservices.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "usersfixture.h"
#include "spin.h"

#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// The signed-in user has id 1; init() adds Bob with id 2, the id that bob() looks up.
const QString kMe = QStringLiteral("<me><id>1</id><name>Alice</name></me>");

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

// WriteOnly empties a file that is already there, so the old bytes never remain behind shorter new
// ones. A partial write counts as a failure.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}
} // namespace

// The options dialog's "Chat" page over a signed-in network: the Emoticons mode both
// ways, the alert boxes, the sounds copied only when accepted, and the clear buttons
// with the check of private histories.
class tst_WChatOptions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestApp::useProgramSettings(); }
    void init();
    void cleanup();
    void emoticonsBothWays_data();
    void emoticonsBothWays();
    void alertsAndSoundRows();
    void soundCopiedOnlyWhenAccepted();
    void playChoosesTheRightFile();
    void clearButtonsWithoutHistories();
    void clearButtonsWithHistories();
    void signedOutWritesNothing();

private:
    KNetwork *network() const { return mFix->network(); }
    KNetworkChat *chat() const { return network()->chat(); }
    // The cast is unchecked and holds because init() creates user 2 from an accepteduser element.
    KUserAccepted *bob() const { return static_cast<KUserAccepted *>(network()->users()->userById(2)); }

    std::unique_ptr<UsersFixture> mFix;
    std::unique_ptr<TestMainServices> mApp;
    std::unique_ptr<QTemporaryDir> mDisk;
};

void tst_WChatOptions::init()
{
    mFix = std::make_unique<UsersFixture>(kMe, QString());
    mApp = std::make_unique<TestMainServices>(network());
    mDisk = std::make_unique<QTemporaryDir>();
    mApp->dataDir = mDisk->path();
    network()->users()->createUser(
        mFix->element(QStringLiteral("<accepteduser><id>2</id><name>Bob</name></accepteduser>")));
    // The state is set by hand, as no server takes part. The chat is opened only afterwards, once
    // its folder has been emptied, so that it starts without histories.
    network()->setState(KNetwork::Opened, 0);
    // Histories of the tests before stay behind.
    QDir(chat()->chatFolder()).removeRecursively();
    chat()->networkOpened();
}

void tst_WChatOptions::cleanup()
{
    if (chat())
        chat()->networkClosed();
    // The network goes first, while the services and the data folder still exist.
    mFix.reset();
    mApp.reset();
    mDisk.reset();
    QSettings().clear();
}

// The custom box can be used only while the smileys box is ticked, so customEnabled equals smileys
// in each row. Mode 1 is the row that tells the two boxes apart: smileys on, custom off.
void tst_WChatOptions::emoticonsBothWays_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("smileys");
    QTest::addColumn<bool>("custom");
    QTest::addColumn<bool>("customEnabled");
    QTest::newRow("0: none") << 0 << false << false << false;
    QTest::newRow("1: built-in only") << 1 << true << false << true;
    QTest::newRow("2: all") << 2 << true << true << true;
}

void tst_WChatOptions::emoticonsBothWays()
{
    QFETCH(int, mode);
    QFETCH(bool, smileys);
    QFETCH(bool, custom);
    QFETCH(bool, customEnabled);
    TChatSettings s;
    s.emoticons = mode;
    chat()->saveChatSettings(s);
    {
        WChatOptions page;
        QCOMPARE(page.smileysBox()->isChecked(), smileys);
        QCOMPARE(page.customSmileysBox()->isChecked(), custom);
        QCOMPARE(page.customSmileysBox()->isEnabled(), customEnabled);
        // Unchanged, it writes the mode back as it was.
        page.apply();
        // The raw key is read here, not the struct, so the stored form is checked too.
        QCOMPARE(network()->settings()->value(QStringLiteral("Chat/Emoticons")).toInt(), mode);
    }
    // Each mode written from the boxes.
    const struct
    {
        bool smileys;
        bool custom;
        // A tick in the custom box counts only together with the smileys box: {false, true} must
        // give 0, not some fourth mode.
        int mode;
    } ways[] = {{false, true, 0}, {true, false, 1}, {true, true, 2}};
    for (const auto &w : ways) {
        WChatOptions page;
        // The custom box is set first, so that in the first case its tick is already there when
        // the smileys box is cleared. setChecked() works on a disabled box as well.
        page.customSmileysBox()->setChecked(w.custom);
        page.smileysBox()->setChecked(w.smileys);
        QCOMPARE(page.customSmileysBox()->isEnabled(), w.smileys);
        page.apply();
        QCOMPARE(chat()->chatSettings().emoticons, w.mode);
        QCOMPARE(network()->settings()->value(QStringLiteral("Chat/Emoticons")).toInt(), w.mode);
    }
}

// The two alerts switched off differ in both side and kind, public sound and private blinking. A
// page that mixed up public with private, or sound with blinking, would show the wrong boxes.
void tst_WChatOptions::alertsAndSoundRows()
{
    TChatSettings s;
    s.publicSoundAlert = false;
    s.privateVisualAlert = false;
    chat()->saveChatSettings(s);
    WChatOptions page;
    page.show();
    QVERIFY(!page.publicSoundBox()->isChecked());
    QVERIFY(page.publicBlinkBox()->isChecked());
    QVERIFY(page.privateSoundBox()->isChecked());
    QVERIFY(!page.privateBlinkBox()->isChecked());
    QVERIFY(!page.publicPlayButton()->isEnabled() && !page.publicChooseButton()->isEnabled());
    QVERIFY(page.privatePlayButton()->isEnabled() && page.privateChooseButton()->isEnabled());
    // Clearing a sound box greys its buttons at once, and on the next showing too.
    page.privateSoundBox()->setChecked(false);
    QVERIFY(!page.privatePlayButton()->isEnabled() && !page.privateChooseButton()->isEnabled());
    page.hide();
    page.show();
    QVERIFY(!page.privatePlayButton()->isEnabled() && !page.privateChooseButton()->isEnabled());
    // Inside a QDialog an auto-default button can take the Enter key, so no button of the page may
    // be one.
    for (QPushButton *b : page.findChildren<QPushButton *>())
        QVERIFY(!b->autoDefault());
    page.publicBlinkBox()->setChecked(false);
    page.apply();
    // Two of the four values come from the settings saved at the start and two from boxes cleared
    // on the page, so this also shows that apply() keeps what was not touched.
    const TChatSettings written = chat()->chatSettings();
    QVERIFY(!written.publicSoundAlert && !written.publicVisualAlert);
    QVERIFY(!written.privateSoundAlert && !written.privateVisualAlert);
    QSettings *settings = network()->settings();
    QCOMPARE(settings->value(QStringLiteral("Chat/Public/VisualAlert")).toBool(), false);
    QCOMPARE(settings->value(QStringLiteral("Chat/Private/SoundAlert")).toBool(), false);
}

// A chosen sound is only remembered by the page until it is applied. The target file is filled
// with other bytes beforehand, so each step can tell "left alone" from "replaced".
void tst_WChatOptions::soundCopiedOnlyWhenAccepted()
{
    const QString chosen = mDisk->filePath(QStringLiteral("mine.wav"));
    QVERIFY(writeFile(chosen, "RIFF-new"));
    const QString target = chat()->customSoundPath(CHAT_PUBLIC);
    QVERIFY(writeFile(target, "RIFF-old"));

    // Cancelled: the old file stays.
    {
        QDialog dialog;
        auto *page = new WChatOptions(&dialog);
        // Ties the page to the dialog's outcome: apply() is not called in this block or the next
        // accepted one, so accept() alone has to bring the copy about.
        page->connectToContainer(&dialog);
        // The first argument picks the side: false is public, true is private.
        page->setChosenSound(false, chosen);
        QCOMPARE(page->chosenSound(false), chosen);
        dialog.reject();
    }
    QCOMPARE(readAll(target), QByteArray("RIFF-old"));
    // The folder it came from is where the next choice starts.
    QCOMPARE(WChatOptions().soundsFolder(), mDisk->path());

    // Accepted, even with the sound box clear: replaced, nothing else in the folder.
    const QStringList before = QDir(chat()->chatFolder()).entryList(QDir::Files);
    {
        QDialog dialog;
        auto *page = new WChatOptions(&dialog);
        page->connectToContainer(&dialog);
        page->publicSoundBox()->setChecked(false);
        page->setChosenSound(false, chosen);
        dialog.accept();
    }
    QCOMPARE(readAll(target), QByteArray("RIFF-new"));
    // The target existed when the list was taken, so an equal list means the copy left no extra
    // file behind.
    QCOMPARE(QDir(chat()->chatFolder()).entryList(QDir::Files), before);
    QCOMPARE(readAll(chat()->customSoundPath(CHAT_PRIVATE)), QByteArray("<none>"));

    // A chosen file gone by then: the old sound stays whole.
    QVERIFY(QFile::remove(chosen));
    {
        WChatOptions page;
        page.setChosenSound(false, chosen);
        page.apply();
    }
    QCOMPARE(readAll(target), QByteArray("RIFF-new"));
}

// Two plays in a row show the order of preference: the stored custom sound while nothing is
// chosen, then the chosen file although it has not been applied yet. The services record the paths
// in mApp->sounds.
void tst_WChatOptions::playChoosesTheRightFile()
{
    const QString chosen = mDisk->filePath(QStringLiteral("ring.wav"));
    QVERIFY(writeFile(chosen, "RIFF"));
    const QString custom = chat()->customSoundPath(CHAT_PRIVATE);
    QVERIFY(writeFile(custom, "RIFF"));
    WChatOptions page;
    page.playPrivateSoundAlert();
    page.setChosenSound(true, chosen);
    page.playPrivateSoundAlert();
    QCOMPARE(mApp->sounds, (QStringList{custom, chosen}));
}

// The private button is grey both during the check and after it finds nothing, so the icon is what
// tells the two states apart.
void tst_WChatOptions::clearButtonsWithoutHistories()
{
    WChatOptions page;
    QVERIFY(!page.clearPublicButton()->isEnabled());
    page.show();
    // Not yet checked: the icon beside a greyed button, until the check ends.
    QVERIFY(page.updatingIcon() && page.updatingIcon()->isVisible());
    QVERIFY(!page.clearPrivateButton()->isEnabled());
    QTRY_VERIFY(!page.updatingIcon()->isVisible());
    QVERIFY(!page.clearPrivateButton()->isEnabled());
}

// One message goes into both the public history and Bob's, so each clear button has something to
// remove.
void tst_WChatOptions::clearButtonsWithHistories()
{
    std::unique_ptr<KChatMessage> m(KChatMessage::createOutgoing(network(), {bob()}, QStringLiteral("x")));
    chat()->publicChat()->appendToHistory(*m);
    bob()->chat()->appendToHistory(*m);
    WChatOptions page;
    page.show();
    QVERIFY(page.clearPublicButton()->isEnabled());
    // The check finds Bob's history: the icon goes and the button comes.
    QVERIFY(!page.clearPrivateButton()->isEnabled());
    QTRY_VERIFY(page.clearPrivateButton()->isEnabled());
    QVERIFY(!page.updatingIcon()->isVisible());
    // Clearing takes effect within the click; nothing is waited for before the history and the
    // button are looked at.
    page.clearPublicButton()->click();
    QVERIFY(!chat()->publicChat()->isHistoryValid());
    QVERIFY(!page.clearPublicButton()->isEnabled());
    page.clearPrivateButton()->click();
    QVERIFY(!bob()->chat()->isHistoryValid());
    QVERIFY(!page.clearPrivateButton()->isEnabled());
}

// The page must also open and apply without a signed-in network. A box and a sound are changed
// first, so that apply() has something it could wrongly write.
void tst_WChatOptions::signedOutWritesNothing()
{
    // The path is taken while the chat is still open, and the last check looks at this same path.
    const QString custom = chat()->customSoundPath(CHAT_PRIVATE);
    chat()->networkClosed();
    network()->setState(KNetwork::Closed, 0);
    const QString chosen = mDisk->filePath(QStringLiteral("mine.wav"));
    QVERIFY(writeFile(chosen, "RIFF"));
    WChatOptions page;
    page.show();
    QVERIFY(!page.clearPublicButton()->isEnabled());
    QVERIFY(!page.clearPrivateButton()->isEnabled());
    page.smileysBox()->setChecked(false);
    page.setChosenSound(true, chosen);
    page.apply();
    QVERIFY(!network()->settings()->contains(QStringLiteral("Chat/Emoticons")));
    QVERIFY(!QFile::exists(custom));
}

QTEST_MAIN(tst_WChatOptions)
#include "tst_wchatoptions.moc"
