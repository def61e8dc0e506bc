/*
 * Drives the chat manager, reached as network()->chat(), through its public calls and checks what
 * it stores, plays and signals. The cases about ids and settings build a bare UsersFixture, feed
 * it XML elements or settings, and read back idsToDelete(), the ids file or QSettings; a second
 * fixture for the same user plays the next sign-in. The remaining cases use TAlerts, which adds
 * two contacts, a group and an app object that records the sounds asked for. Files and settings on
 * disk are shared between cases, so init() and TAlerts clear what an earlier one left.
 */
#include "chat/kchatmessage.h"
#include "chat/kgroupchat.h"
#include "chat/knetworkchat.h"
#include "chat/kpublicchat.h"
#include "chat/kuserchat.h"
#include "core/kitemroles.h"
#include "mainwindow/knetworkviewmodel.h"
#include "network/knetwork.h"
#include "testmainservices.h"
#include "users/kgroup.h"
#include "users/kgrouplist.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"
#include "usersfixture.h"
#include "spin.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QtTest>

namespace {
// Id 1 turns up again in what the manager stores for this user: the file
// servermessagestodelete1.dat and the settings group 1/Chat.
const QString kMe = QStringLiteral("<me><id>1</id><name>alice</name></me>");
}

// The chat manager of a fresh sign-in: its server-held message ids, their file across
// sign-ins, and its settings.
class TestKNetworkChat : public QObject
{
    Q_OBJECT

private slots:
    // Test mode points QStandardPaths at separate test folders, so it has to be on before the
    // first fixture asks for a path.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // No ids left over from the case before.
    void init() { QFile::remove(UsersFixture(kMe, QString()).network()->chat()->idsFilePath()); }
    // Qt Test runs the cases in the order declared and calls init() before each, once per row for
    // the data-driven one.
    void takesOnlyChatElements_data();
    void takesOnlyChatElements();
    void idsToDeleteOutliveTheSignIn();
    void hostileIdsFileIsIgnored();
    void settingsDefaultsAndSaving();
    void chatSoundsByPath();
    void alertsOfPrivateChats();
    void groupMessageRaisesThePublicEntry();
    void registryKeepsKindsApart();
    void privateHistoryCheck();
    void treeShowsChatAlerts();
    void privateChatPathWithoutGroup();

private:
    // Alice with Bob (2) and Carol (3), Bob in group 2 "Two": the same id as Bob's.
    struct TAlerts
    {
        TAlerts();
        ~TAlerts();
        KNetworkChat *chat() const { return fix.network()->chat(); }
        // The cast is unchecked and callers use the result at once, so id must be a contact that
        // still exists: 2 or 3 in this fixture.
        KUserAccepted *contact(int id) const
        {
            return static_cast<KUserAccepted *>(fix.network()->users()->userById(id));
        }
        // A text from a contact taken into its private chat.
        void privateText(int id, bool sound = true)
        {
            // The message is handed to the chat and not touched afterwards. The sound flag is set
            // first, because receiving the message is what raises the alert.
            KChatMessage *m = KChatMessage::createFromUser(contact(id), QStringLiteral("hi"));
            m->setSoundAlert(sound);
            contact(id)->chat()->receiveMessage(m);
        }
        // Members are destroyed in reverse order: app was given fix.network(), so it must go
        // before fix, and the temporary folder with the program's sounds goes last.
        QTemporaryDir dir;
        UsersFixture fix;
        TestMainServices app;
    };
};

// Group 2 comes in with the fixture itself, so it is known before the XML of Bob, which refers to
// it. Carol's XML names no group.
TestKNetworkChat::TAlerts::TAlerts()
    : fix(kMe, QStringLiteral("<group><id>2</id><name>Two</name></group>"))
    , app(fix.network())
{
    app.dataDir = dir.path();
    // The "sounds:" prefix now leads into this case's own temporary folder, which starts empty, so
    // a case decides which program sounds exist.
    QDir::setSearchPaths(QStringLiteral("sounds"), {dir.filePath(QStringLiteral("program"))});
    QDir().mkpath(dir.filePath(QStringLiteral("program")));
    for (const char *xml : {"<accepteduser><id>2</id><name>bob</name><group>2</group></accepteduser>",
                            "<accepteduser><id>3</id><name>carol</name></accepteduser>"})
        fix.network()->updateObjectFromXml(fix.element(QString::fromLatin1(xml)));
    // Nothing left of the case before: settings and histories live in the user's folders.
    chat()->saveChatSettings(TChatSettings());
    // Has to come before networkOpened(), which makes the chat folder again. In the other order
    // the cases would find no folder to put a custom sound in.
    QDir(chat()->chatFolder()).removeRecursively();
    chat()->networkOpened();
}

TestKNetworkChat::TAlerts::~TAlerts()
{
    // A destructor's body runs before its members are destroyed, so the manager closes while its
    // network and the temporary folder still exist.
    chat()->networkClosed();
    QSettings().remove(QStringLiteral("1/Chat"));
}

void TestKNetworkChat::takesOnlyChatElements_data()
{
    // One entry of "taken" belongs to each element, in order; "ids" is what idsToDelete() holds
    // after the last element.
    QTest::addColumn<QStringList>("elements");
    QTest::addColumn<QList<bool>>("taken");
    QTest::addColumn<QList<qint32>>("ids");
    // The elements 5, 9, 5 leave {5, 9}: the repeat is still taken, but the id keeps its first
    // place and is not added again.
    QTest::newRow("held messages are remembered once")
        << QStringList{"<chatmessage><id>5</id></chatmessage>", "<chatmessage><id>9</id></chatmessage>",
                       "<chatmessage><id>5</id></chatmessage>"}
        << QList<bool>{true, true, true} << QList<qint32>{5, 9};
    // Id 5 is added and then dropped. Id 8 was never held, yet its element still belongs to the
    // chat and is answered with true.
    QTest::newRow("not found drops the id")
        << QStringList{"<chatmessage><id>5</id></chatmessage>", "<chatmessagenotfound><id>5</id></chatmessagenotfound>",
                       "<chatmessagenotfound><id>8</id></chatmessagenotfound>"}
        << QList<bool>{true, true, true} << QList<qint32>{};
    // Both forms count, an id that is not a number and no id at all: the element is recognised by
    // its name, not by a usable id.
    QTest::newRow("a message without a number id is taken, nothing kept")
        << QStringList{"<chatmessage><id>x</id></chatmessage>", "<chatmessage/>"} << QList<bool>{true, true}
        << QList<qint32>{};
    // The id 5 inside these elements must not slip into the list, which is why the expected list
    // is empty as well as the answers false.
    QTest::newRow("other elements are not the chat's")
        << QStringList{"<accepteduser><id>5</id></accepteduser>", "<group><id>5</id></group>", "<chat/>"}
        << QList<bool>{false, false, false} << QList<qint32>{};
}

void TestKNetworkChat::takesOnlyChatElements()
{
    QFETCH(QStringList, elements);
    QFETCH(QList<bool>, taken);
    QFETCH(QList<qint32>, ids);
    UsersFixture f(kMe, QString());
    KNetworkChat *chat = f.network()->chat();
    QVERIFY(chat);
    QList<bool> result;
    for (const QString &xml : elements)
        result << chat->handleServerElement(f.element(xml));
    QCOMPARE(result, taken);
    QCOMPARE(chat->idsToDelete(), ids);
}

void TestKNetworkChat::idsToDeleteOutliveTheSignIn()
{
    // Declared outside the block so that the file can be read after the first fixture is gone; the
    // next sign-in can then know the ids only from disk.
    QString path;
    {
        UsersFixture f(kMe, QString());
        KNetworkChat *chat = f.network()->chat();
        path = chat->idsFilePath();
        QVERIFY(path.endsWith(QLatin1String("/servermessagestodelete1.dat")));
        chat->networkOpened();
        QVERIFY(QFileInfo(chat->chatFolder()).isDir());
        chat->handleServerElement(f.element(QStringLiteral("<chatmessage><id>7</id></chatmessage>")));
        // A negative id checks that the sign survives the file: -2 is written as fffffffe and must
        // be read back as -2.
        chat->handleServerElement(f.element(QStringLiteral("<chatmessage><id>-2</id></chatmessage>")));
        chat->networkClosed();
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // A count, then each id, all big-endian 32-bit.
    QCOMPARE(file.readAll().toHex(),
             QByteArray("00000002"
                        "00000007"
                        "fffffffe"));
    file.close();

    UsersFixture f(kMe, QString());
    KNetworkChat *chat = f.network()->chat();
    chat->networkOpened();
    QCOMPARE(chat->idsToDelete(), (QList<qint32>{7, -2}));
    // With 7 and then -2 confirmed the list is empty when the network closes, the case in which
    // the file has to disappear.
    chat->handleServerElement(f.element(QStringLiteral("<chatmessagenotfound><id>7</id></chatmessagenotfound>")));
    chat->handleServerElement(f.element(QStringLiteral("<chatmessagenotfound><id>-2</id></chatmessagenotfound>")));
    chat->networkClosed();
    // Nothing left to delete: no file.
    QVERIFY(!QFile::exists(path));
}

void TestKNetworkChat::hostileIdsFileIsIgnored()
{
    UsersFixture f(kMe, QString());
    KNetworkChat *chat = f.network()->chat();
    // networkOpened() has not run yet in this fixture, so the folder is made here; otherwise
    // opening the file for writing would fail.
    QDir().mkpath(QFileInfo(chat->idsFilePath()).path());
    QFile file(chat->idsFilePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The count is ffffffff, which is -1 or about 4.3 billion depending on the sign, with a single
    // id 1 behind it. Such a count voids the whole file, so even the 1 is not kept.
    file.write(QByteArray::fromHex("ffffffff00000001"));
    file.close();
    chat->networkOpened();
    QVERIFY(chat->idsToDelete().isEmpty());
    // A short file keeps what it holds.
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The count promises 3 ids but only 4 and 5 follow. Reading stops at the end of the data and
    // keeps those two, unlike the case above.
    file.write(QByteArray::fromHex("000000030000000400000005"));
    file.close();
    chat->networkOpened();
    QCOMPARE(chat->idsToDelete(), (QList<qint32>{4, 5}));
    QFile::remove(chat->idsFilePath());
}

void TestKNetworkChat::settingsDefaultsAndSaving()
{
    UsersFixture f(kMe, QString());
    KNetworkChat *chat = f.network()->chat();
    const TChatSettings defaults = chat->chatSettings();
    QCOMPARE(defaults.emoticons, 2);
    QVERIFY(defaults.publicSoundAlert && defaults.publicVisualAlert && defaults.privateSoundAlert
            && defaults.privateVisualAlert);
    // One general and one private value are changed; the others keep their defaults, so
    // publicSoundAlert must still read true in the second sign-in.
    TChatSettings changed = defaults;
    changed.emoticons = 0;
    changed.privateVisualAlert = false;
    chat->saveChatSettings(changed);
    // In the signed-in user's own group.
    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("1/Chat/Emoticons")).toInt(), 0);
    QCOMPARE(settings.value(QStringLiteral("1/Chat/Private/VisualAlert")).toBool(), false);

    // The second fixture has its own manager, so the values it reports have come through QSettings
    // and not from the memory of the first.
    UsersFixture again(kMe, QString());
    const TChatSettings read = again.network()->chat()->chatSettings();
    QCOMPARE(read.emoticons, 0);
    QCOMPARE(read.privateVisualAlert, false);
    QCOMPARE(read.publicSoundAlert, true);
    // Without this the defaults checked at the top would not be found by a later run.
    settings.remove(QStringLiteral("1/Chat"));
}

void TestKNetworkChat::chatSoundsByPath()
{
    TAlerts a;
    KNetworkChat *chat = a.chat();
    // Nothing to play: nothing played.
    a.privateText(2);
    QVERIFY(a.app.sounds.isEmpty());
    // The program's own sound, then the one the user put in the chat folder, which wins.
    const QString fallback = chat->defaultSoundPath(CHAT_PRIVATE);
    // The path is answered although no such file exists yet. Its folder is the one TAlerts set for
    // the "sounds" prefix.
    QCOMPARE(fallback, a.dir.filePath(QStringLiteral("program/chatprivate.wav")));
    // Opening for writing creates an empty file, and the temporary QFile closes it at the end of
    // the statement. The manager needs the file only to exist.
    QFile(fallback).open(QIODevice::WriteOnly);
    a.privateText(2);
    QCOMPARE(a.app.sounds, QStringList{fallback});
    const QString custom = chat->customSoundPath(CHAT_PRIVATE);
    QVERIFY(custom.endsWith(QStringLiteral("/chat/chatprivate.wav")));
    QFile(custom).open(QIODevice::WriteOnly);
    a.privateText(2);
    QCOMPARE(a.app.sounds.last(), custom);
    // The bell line flashes without the chat sound; my own lines raise nothing.
    QSignalSpy visual(chat, &KNetworkChat::messReceivedForVisualAlert);
    // sounds holds two entries by now, the fallback and the custom file, and must stay at two
    // while the visual signal is still sent.
    a.privateText(2, false);
    QCOMPARE(a.app.sounds.size(), 2);
    QCOMPARE(visual.count(), 1);
    QCOMPARE(visual.at(0).at(0).value<ECHATTYPE>(), CHAT_PRIVATE);
    KChatMessage *mine = KChatMessage::createFromUser(a.fix.network()->me(), QStringLiteral("me"));
    a.contact(2)->chat()->receiveMessage(mine);
    QCOMPARE(visual.count(), 1);
    // Alerts off: no sound, no flash.
    TChatSettings quiet = chat->chatSettings();
    quiet.privateSoundAlert = false;
    quiet.privateVisualAlert = false;
    // The saved settings apply at once to the running manager: the next text, from Carol, changes
    // neither count.
    chat->saveChatSettings(quiet);
    a.privateText(3);
    QCOMPARE(a.app.sounds.size(), 2);
    QCOMPARE(visual.count(), 1);
}

void TestKNetworkChat::alertsOfPrivateChats()
{
    TAlerts a;
    // Two unread chats are opened, then read one at a time: the count goes from 0 to 1 only when
    // the second one is cleared.
    QSignalSpy read(a.chat(), &KNetworkChat::allMessRead);
    a.privateText(2);
    a.privateText(3);
    QVERIFY(a.chat()->privateChats().value(2).alert && a.chat()->privateChats().value(3).alert);
    // Reading one of two says nothing; reading the last says all is read.
    a.contact(2)->chat()->setUnreadMessages(false);
    QCOMPARE(read.count(), 0);
    a.contact(3)->chat()->setUnreadMessages(false);
    QCOMPARE(read.count(), 1);
    QCOMPARE(read.at(0).at(0).value<ECHATTYPE>(), CHAT_PRIVATE);
}

void TestKNetworkChat::groupMessageRaisesThePublicEntry()
{
    TAlerts a;
    KGroupChat *group = a.fix.network()->groups()->groupById(2)->chat();
    QVERIFY(group);
    // Only Bob's XML names group 2, so Carol must not appear among the members.
    QCOMPARE(group->members(), QList<KUserAccepted *>{a.contact(2)});
    QSignalSpy visual(a.chat(), &KNetworkChat::messReceivedForVisualAlert);
    QSignalSpy read(a.chat(), &KNetworkChat::allMessRead);
    // The mark is set after both spies are attached, so the single visual signal expected below
    // covers the mark and the group message together.
    a.chat()->publicChat()->setUnreadMessages(true);
    group->receiveMessage(KChatMessage::createFromUser(a.contact(2), QStringLiteral("all")));
    QCOMPARE(visual.count(), 1);
    QCOMPARE(visual.at(0).at(0).value<ECHATTYPE>(), CHAT_PUBLIC);
    // The public chat is filed under -1, the id under which registryKeepsKindsApart() also looks
    // it up. The group's message shows there, not just under the group's own id 2.
    QVERIFY(a.chat()->publicChats().value(-1).alert);
    a.chat()->publicChat()->setUnreadMessages(false);
    QCOMPARE(read.count(), 1);
    QCOMPARE(read.at(0).at(0).value<ECHATTYPE>(), CHAT_PUBLIC);
    // The group's history is the public one.
    QCOMPARE(group->historyPath(), a.chat()->publicChat()->historyPath());
}

void TestKNetworkChat::registryKeepsKindsApart()
{
    TAlerts a;
    // Group 2 and Bob (2) share an id: each keeps its own entry.
    QCOMPARE(a.chat()->chat(2, CHAT_PRIVATE), a.contact(2)->chat());
    QCOMPARE(a.chat()->chat(2, CHAT_PUBLIC), a.fix.network()->groups()->groupById(2)->chat());
    QCOMPARE(a.chat()->chat(-1, CHAT_PUBLIC), a.chat()->publicChat());
    // A contact that goes takes its entry with it.
    a.fix.network()->users()->deleteUser(a.contact(3));
    QVERIFY(!a.chat()->privateChats().contains(3));
    QVERIFY(a.chat()->privateChats().contains(2));
}

void TestKNetworkChat::privateHistoryCheck()
{
    TAlerts a;
    // The spy must exist before the question is asked. wait() counts only signals that arrive
    // after it starts, so the check has to end later, from the event loop.
    QSignalSpy end(a.chat(), &KNetworkChat::checkOfPrivateHistoriesEnd);
    QVERIFY(a.chat()->arePrivateHistoriesEmpty());
    QVERIFY(end.wait(TestWait::ceiling()));
    QCOMPARE(end.last().at(0).toBool(), true);
    QVERIFY(a.chat()->arePrivateHistoriesEmpty());
    // One text is enough to turn the answer to false at once, with no second check to wait for.
    a.privateText(3);
    QVERIFY(!a.chat()->arePrivateHistoriesEmpty());
    a.chat()->clearAllPrivateHistories();
    QVERIFY(a.chat()->arePrivateHistoriesEmpty());
    QVERIFY(!QFile::exists(a.contact(3)->chat()->historyPath()));
}

void TestKNetworkChat::treeShowsChatAlerts()
{
    TAlerts a;
    KNetworkViewModel model(a.fix.network());
    // The alert picture of an object's first row, null when none.
    const auto alert = [&](KObject *object) {
        // Rows without an icon are passed over, so the picture comes from the first row that has
        // one. Icons cannot be compared directly, so both sides are drawn at 16 pixels and
        // compared as images.
        for (const QModelIndex &row : model.indexesForObject(object, true)) {
            const QIcon icon = row.data(AlertIconRole).value<QIcon>();
            if (!icon.isNull())
                return icon.pixmap(16).toImage();
        }
        return QImage();
    };
    const QImage privateAlert = QIcon(QStringLiteral(":/icons/alert-chat-private.png")).pixmap(16).toImage();
    const QImage publicAlert = QIcon(QStringLiteral(":/icons/alert-chat-public.png")).pixmap(16).toImage();
    // Two null images compare equal, so missing resources would let the comparisons below pass
    // without showing anything.
    QVERIFY(!privateAlert.isNull() && !publicAlert.isNull());
    KObject *all = a.fix.network()->rootObject(-1);
    QVERIFY(all);
    QVERIFY(alert(a.contact(3)).isNull());
    QVERIFY(alert(all).isNull());
    a.privateText(3);
    QCOMPARE(alert(a.contact(3)), privateAlert);
    a.chat()->publicChat()->setUnreadMessages(true);
    QCOMPARE(alert(all), publicAlert);
    // The visual alerts turned off hide both.
    TChatSettings off = a.chat()->chatSettings();
    off.privateVisualAlert = false;
    off.publicVisualAlert = false;
    // Both chats are still unread at this point; only the settings change, so the pictures depend
    // on the settings as well as on the unread state.
    a.chat()->saveChatSettings(off);
    QVERIFY(alert(a.contact(3)).isNull());
    QVERIFY(alert(all).isNull());
}

void TestKNetworkChat::privateChatPathWithoutGroup()
{
    TAlerts a;
    KNetworkViewModel model(a.fix.network());
    QSignalSpy paths(a.chat(), &KNetworkChat::pathRequested);
    // No private chat is unread yet, so there is nowhere to go and no path is requested.
    a.chat()->goToPrivateChatWindow();
    QCOMPARE(paths.count(), 0);
    a.privateText(3);
    a.chat()->goToPrivateChatWindow();
    QCOMPARE(paths.count(), 1);
    // Carol is in no group, so "?" stands where the group's part would be, followed by her id and
    // title.
    QVERIFY2(paths.last().at(0).toString().endsWith(QStringLiteral("/?/3:") + a.contact(3)->title()),
             qPrintable(paths.last().at(0).toString()));
    a.privateText(2);
    // With Carol read, Bob's is the only unread private chat left. His path has the group part
    // 2:Two and then his own id, which is also 2.
    a.contact(3)->chat()->setUnreadMessages(false);
    a.chat()->goToPrivateChatWindow();
    QVERIFY2(paths.last().at(0).toString().endsWith(QStringLiteral("/2:Two/2:") + a.contact(2)->title()),
             qPrintable(paths.last().at(0).toString()));
}

QTEST_MAIN(TestKNetworkChat)
#include "tst_knetworkchat.moc"
