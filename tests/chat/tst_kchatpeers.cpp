/*
 * Runs the chat of one signed-in user against three scripted contacts connected over loopback,
 * each posing as a different client version. Outgoing messages are compared with the bytes a
 * contact receives, and incoming frames with the signals, histories and notices they cause. init()
 * opens the chat and connects all three contacts for every row, then empties what they received,
 * so each test counts from zero. Because delivery runs over sockets, a check that something was
 * not sent first passes an empty probe through the same connection. The flood test also replaces
 * the program's clock, which cleanup() has to give back.
 */
#include "chat/kchatmessage.h"
#include "chat/knetworkchat.h"
#include "chat/kpublicchat.h"
#include "chat/kchathistory.h"
#include "chat/kuserchat.h"
#include "core/kclock.h"
#include "network/knetwork.h"
#include "peerhandover.h"
#include "scriptedpeer.h"
#include "sharefixture.h"
#include "spin.h"
#include "testmainservices.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"
#include "usersfixture.h"
#include "wirebytes.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTextDocument>
#include <QTemporaryDir>
#include <QtTest>

using namespace WireBytes;

namespace {
const QString kMe =
    QStringLiteral("<me><id>1</id><name>Alice</name><address><publicip>203.0.113.5</publicip>"
                   "<privateip>192.168.1.10</privateip><port>3728</port><key>alice-key</key></address></me>");
// Bob runs 3.01.006, Carol 3.0.16 (HTML in the older string form), Dave 2.5 (compact text).
constexpr int kBobVersion = (3 << 16) + (1 << 8) + 6;
// Version 3.x puts the major number at bit 16, so this is 196608 + 16 = 196624.
constexpr int kCarolVersion = (3 << 16) + 16;
// The 2.x layout differs, with the major number at bit 8: 0x205 is 517, which still compares lower
// than every 3.x number.
constexpr int kDaveVersion = 0x205;

QString contactXml(int id, const QString &name, const QString &from)
{
    return QStringLiteral("<accepteduser><id>%1</id><name>%2</name><address><publicip>198.51.100.%1</publicip>"
                          "<privateip>%3</privateip><port>5000</port><key>%2-key</key></address></accepteduser>")
        .arg(id)
        .arg(name, from);
}

// Whether a received payload is this body followed by the frame's padding alone.
bool isBody(const QByteArray &payload, const QByteArray &body)
{
    // Frames are filled up with zero bytes, fewer than eight of them. A 7-byte body in an 8-byte
    // payload passes if the last byte is zero, while a surplus of eight or any other value fails.
    return payload.startsWith(body) && payload.size() - body.size() < 8
        && payload.mid(body.size()).count('\0') == payload.size() - body.size();
}
} // namespace

// Chats with scripted contacts of three client versions over loopback: what goes on the
// wire byte for byte, what comes in, and the recommendation exchange.
class TestKChatPeers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void textsToEachVersion_data();
    void textsToEachVersion();
    void textsFromEachVersion_data();
    void textsFromEachVersion();
    void bellAndWriting();
    void codesAndKinds();
    void requestThenAccept();
    void offlineRecipientIsQueued();
    void floodIsPacedAndHistoryBounded_data();
    void floodIsPacedAndHistoryBounded();

private:
    KNetwork *network() const { return mFix->network(); }
    KNetworkChat *chat() const { return network()->chat(); }
    // The cast is unchecked, so the id must belong to an accepted contact who is still in the
    // list.
    KUserAccepted *contact(int id) const { return static_cast<KUserAccepted *>(network()->users()->userById(id)); }
    // Any id other than 2 or 3 gives Dave, so an unknown id is not noticed here.
    ScriptedPeer &peer(int id) { return id == 2 ? mBob : id == 3 ? mCarol : mDave; }
    // The newest record of a chat's history.
    QString lastHtml(KChat *c, QString *info = nullptr) const;

    std::unique_ptr<UsersFixture> mFix;
    std::unique_ptr<TestMainServices> mApp;
    std::unique_ptr<QTemporaryDir> mDisk;
    std::unique_ptr<PeerHandOver> mHandOver;
    // The peers live as long as the test object and are reused by all rows. cleanup() ends only
    // their connections, and init() connects them again.
    ScriptedPeer mBob;
    ScriptedPeer mCarol;
    ScriptedPeer mDave;
};

void TestKChatPeers::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestKChatPeers::init()
{
    mFix = std::make_unique<UsersFixture>(kMe, QString());
    mApp = std::make_unique<TestMainServices>(network());
    // A new folder for every row, so that the histories begin empty; several checks rely on
    // finding no earlier record.
    mDisk = std::make_unique<QTemporaryDir>();
    mApp->dataDir = mDisk->path();
    mHandOver = std::make_unique<PeerHandOver>(network(), QStringLiteral("alice-key"));
    chat()->networkOpened();
    const struct
    {
        int id;
        const char *name;
        const char *from;
        // Each contact connects from a loopback address of its own, the same one that its XML
        // gives as its private address.
        int version;
    } contacts[] = {{2, "Bob", "127.0.0.1", kBobVersion},
                    {3, "Carol", "127.0.0.2", kCarolVersion},
                    {4, "Dave", "127.0.0.3", kDaveVersion}};
    for (const auto &c : contacts) {
        QVERIFY(ShareContacts::connect(*mFix, *mHandOver, peer(c.id),
                                       contactXml(c.id, QString::fromLatin1(c.name), QString::fromLatin1(c.from)), c.id,
                                       QString::fromLatin1(c.from)));
        // The version decides the form in which texts are sent, so it must be set before a test
        // sends any.
        contact(c.id)->setVersionNumber(c.version);
        // Drops what arrived while connecting. Later counts such as countOf() would otherwise
        // include it.
        peer(c.id).clearReceived();
    }
    QCOMPARE(chat()->publicChat()->members().size(), 3);
}

void TestKChatPeers::cleanup()
{
    // The flood test installs a clock that stands at a fixed time. It is shared by the whole
    // process, so it must be taken back here, where it happens even after a failed check.
    KClock::set({});
    for (int id : {2, 3, 4})
        peer(id).abort();
    chat()->networkClosed();
    mHandOver.reset();
    mFix.reset();
    mApp.reset();
    mDisk.reset();
    // Objects passed to deleteLater() would wait for an event loop and could outlive this row.
    // Sending the pending deletions now finishes them before the next init().
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The messages read from the history belong to the caller, so the needed strings are copied out
// before the list is deleted. The word for "none" keeps an empty history apart from a message
// whose HTML is empty, as an information line may have.
QString TestKChatPeers::lastHtml(KChat *c, QString *info) const
{
    const QList<KChatMessage *> read = c->lastMessages();
    const QString html = read.isEmpty() ? QStringLiteral("<none>") : read.last()->html();
    if (info)
        *info = read.isEmpty() ? QString() : read.last()->infoText();
    qDeleteAll(read);
    return html;
}

// The same a/b leaves in three forms: two bytes a character for Bob, one for Carol, and for Dave
// the compact text, where the slash is doubled and three characters become four.
void TestKChatPeers::textsToEachVersion_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("3.01.006: HTML, UTF-16") << 2
                                            << QByteArray::fromHex("0202060000006100"
                                                                   "2F006200");
    QTest::newRow("3.0.16: HTML, Latin-1") << 3
                                           << QByteArray::fromHex("020203006"
                                                                  "12F62");
    QTest::newRow("2.5: compact text") << 4 << QByteArray::fromHex("02020400612F2F62");
}

void TestKChatPeers::textsToEachVersion()
{
    QFETCH(int, id);
    QFETCH(QByteArray, bytes);
    chat()->sendMessage(KChatMessage::createOutgoing(network(), {contact(id)}, QStringLiteral("a/b")), ChatPrivateText);
    const QByteArray got = peer(id).waitFor(ChatPrivateText);
    QVERIFY2(isBody(got, bytes), got.toHex().constData());
    // All recipients were connected, so nothing may be left waiting for the server.
    QVERIFY(chat()->queuedRecipients().isEmpty());
}

void TestKChatPeers::textsFromEachVersion_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("plain");
    QTest::newRow("3.01.006 HTML") << 2 << i16(ChatPrivateText) + utf16(QStringLiteral("<b>hi</b> a/b")) << "hi a/b";
    QTest::newRow("3.0.16 HTML in Latin-1")
        << 3 << i16(ChatPrivateText) + latin(QStringLiteral("<i>caf\xe9</i>")) << QString::fromLatin1("caf\xe9");
    // In compact text /b switches bold on and off around the x and the doubled slash is one slash,
    // so the reader sees x a/b.
    QTest::newRow("2.5 compact") << 4 << i16(ChatPrivateText) + latin(QStringLiteral("/bx/b a//b")) << "x a/b";
}

void TestKChatPeers::textsFromEachVersion()
{
    QFETCH(int, id);
    QFETCH(QByteArray, body);
    QFETCH(QString, plain);
    KUserChat *own = contact(id)->chat();
    QSignalSpy received(own, &KChat::messageReceived);
    QVERIFY(ShareContacts::deliver(peer(id), body));
    QCOMPARE(received.count(), 1);
    QVERIFY(own->hasUnreadMessages());
    QTextDocument doc;
    doc.setHtml(lastHtml(own));
    // The stored form is HTML whatever the sender's version was, so a document turns it into plain
    // text before comparing.
    QCOMPARE(doc.toPlainText().trimmed(), plain);
    // The file name joins the own id, 1, and the contact's id.
    QVERIFY(QFile::exists(chat()->chatFolder() + QStringLiteral("/chathistory_1_%1.dat").arg(id)));
    // Nothing of it reached the public chat.
    QCOMPARE(lastHtml(chat()->publicChat()), QStringLiteral("<none>"));
}

// A bell goes out as its own code to Bob, but as an ordinary private text to Dave, whose version
// is older. Sending one also blocks the next: canBell() turns false and reports it once.
void TestKChatPeers::bellAndWriting()
{
    for (int id : {2, 4}) {
        KUserChat *own = contact(id)->chat();
        QVERIFY(own->canBell());
        QSignalSpy bell(own, &KChat::canBellChanged);
        own->sendBell();
        QVERIFY(!own->canBell());
        QCOMPARE(bell.count(), 1);
        own->sendWriting(true);
    }
    QVERIFY(isBody(mBob.waitFor(ChatBell), i16(ChatBell)));
    QVERIFY(isBody(mDave.waitFor(ChatPrivateText), i16(ChatPrivateText) + latin(QStringLiteral("Bell !!"))));
    QVERIFY(isBody(mBob.waitFor(ChatPrivateWriting), QByteArray::fromHex("060201000000")));
    // 2.5 gets no writing notice; a probe proves the rest was read.
    QVERIFY(ShareContacts::deliver(mDave, QByteArray()));
    QCOMPARE(mDave.countOf(ChatPrivateWriting), 0);
    QCOMPARE(mDave.countOf(ChatBell), 0);

    // A bell received: its line, the bell sound, no chat sound.
    KUserChat *bob = contact(2)->chat();
    // The bell leaves an information line in the history, and the sound list must hold just the
    // one entry, so the usual message sound was not played as well.
    QVERIFY(ShareContacts::deliver(mBob, i16(ChatBell)));
    QString info;
    lastHtml(bob, &info);
    QCOMPARE(info, QStringLiteral("Bell received"));
    QCOMPARE(mApp->sounds, QStringList{QStringLiteral("bell")});

    // Writing: the line, then cleared when nothing follows.
    KChat::intervals().writingMs = 50;
    QSignalSpy writing(bob, &KChat::writingMessage);
    QVERIFY(ShareContacts::deliver(mBob, QByteArray::fromHex("060201000000")));
    QCOMPARE(bob->writingText(), QStringLiteral("Bob is writing message"));
    QTRY_VERIFY(bob->writingText().isEmpty());
    KChat::intervals().writingMs = 6000;
}

void TestKChatPeers::codesAndKinds()
{
    KPublicChat *pub = chat()->publicChat();
    KUserChat *bob = contact(2)->chat();
    QSignalSpy pubIn(pub, &KChat::messageReceived);
    QSignalSpy bobIn(bob, &KChat::messageReceived);
    QSignalSpy bobApp(bob, &KChat::appMessageReceived);
    // 515 is consumed by the public chat; a text of kind 2 does nothing.
    QVERIFY(ShareContacts::deliver(mBob, i16(515) + utf16(QStringLiteral("x"))));
    QVERIFY(ShareContacts::deliver(mBob, QByteArray::fromHex("0A020200000001000000")));
    // One sum covers public text, private text and application message: if any of the three
    // signals had fired, it would not be zero.
    QCOMPARE(pubIn.count() + bobIn.count() + bobApp.count(), 0);
    // 513 is the public chat's; 514 is refused by it and taken by the private chat.
    QVERIFY(ShareContacts::deliver(mBob, i16(ChatPublicText) + utf16(QStringLiteral("all"))));
    QVERIFY(ShareContacts::deliver(mBob, i16(ChatPrivateText) + utf16(QStringLiteral("me"))));
    QCOMPARE(pubIn.count(), 1);
    QCOMPARE(bobIn.count(), 1);
    // A received public text ends its sender's writing.
    QVERIFY(ShareContacts::deliver(mBob, QByteArray::fromHex("070201000000")));
    QCOMPARE(pub->writingText(), QStringLiteral("Bob is writing message"));
    QVERIFY(ShareContacts::deliver(mCarol, QByteArray::fromHex("070201000000")));
    QCOMPARE(pub->writingText(), QStringLiteral("Bob, Carol are writing message"));
    QVERIFY(ShareContacts::deliver(mBob, i16(ChatPublicText) + utf16(QStringLiteral("done"))));
    // Bob's text ends only his own notice. Carol has sent nothing since hers, so she stays in the
    // list.
    QCOMPARE(pub->writers(), QStringList{QStringLiteral("Carol")});
    // A hostile picture is dropped; a text left empty is dropped whole.
    QVERIFY(
        ShareContacts::deliver(mBob, i16(ChatPrivateText) + utf16(QStringLiteral("<img src=\"file:///etc/passwd\">"))));
    // The count is still 1 from the text "me" above: once the picture is removed nothing remains,
    // and no message is announced.
    QCOMPARE(bobIn.count(), 1);
}

void TestKChatPeers::requestThenAccept()
{
    KUserChat *bob = contact(2)->chat();
    QSignalSpy app(bob, &KChat::appMessageReceived);
    QVERIFY(ShareContacts::deliver(mBob, QByteArray::fromHex("0A020100000001000000")));
    QCOMPARE(app.count(), 1);
    // The third argument of the signal is the step of the exchange.
    QCOMPARE(app.at(0).at(2).value<ECHATSTEP>(), STEP_REQUEST);
    QString info;
    lastHtml(bob, &info);
    // This link is made on our side for the information line. The same target inside a contact's
    // HTML would be removed by cleanReceivedHtml().
    QVERIFY2(info.startsWith(QStringLiteral("<a href=\"chat://localhost/makemeturn_acceptrequest/")), qPrintable(info));
    QVERIFY(info.contains(QStringLiteral("Bob would like you to recommend to your users to invite him.")));

    bob->makeMeTurnStep(STEP_ACCEPT, network()->me(), contact(2));
    QVERIFY(isBody(mBob.waitFor(ChatPrivateAppMessage), QByteArray::fromHex("0A020100000003000000")));
    // One recommendation to each other connected contact, none to Bob.
    const QByteArray toCarol = mCarol.waitFor(ChatPublicText);
    QVERIFY(!toCarol.isEmpty());
    // Searching the raw bytes works because Carol's version gets one byte a character; in Bob's
    // two-byte form this would not match. For Dave only the arrival is checked, since compact text
    // keeps a link's text and drops its target.
    QVERIFY(toCarol.contains("makemeturn_inviterequest"));
    QVERIFY(!mDave.waitFor(ChatPublicText).isEmpty());
    QVERIFY(ShareContacts::deliver(mBob, QByteArray()));
    QCOMPARE(mBob.countOf(ChatPublicText), 0);
    QCOMPARE(mCarol.countOf(ChatPublicText), 1);
    QCOMPARE(mDave.countOf(ChatPublicText), 1);
}

void TestKChatPeers::offlineRecipientIsQueued()
{
    // Dave goes away: a public text reaches the two others and waits for the server for him.
    mDave.abort();
    // The lost connection is noticed only when the event loop runs, so sending right away could
    // still treat Dave as connected.
    QTRY_VERIFY(!contact(4)->isConnected());
    KPublicChat *pub = chat()->publicChat();
    pub->setSendToOfflineUsers(true);
    chat()->sendMessage(
        KChatMessage::createOutgoing(network(), {contact(2), contact(3), contact(4)}, QStringLiteral("x")),
        ChatPublicText);
    QVERIFY(!mBob.waitFor(ChatPublicText).isEmpty());
    QVERIFY(!mCarol.waitFor(ChatPublicText).isEmpty());
    // One entry per waiting message, each listing the ids still to be served: Bob and Carol were
    // reached directly, so only 4 remains.
    QCOMPARE(chat()->queuedRecipients(), (QList<QList<qint32>>{{4}}));
    // Everyone connected: nothing waits.
    chat()->sendMessage(KChatMessage::createOutgoing(network(), {contact(2), contact(3)}, QStringLiteral("y")),
                        ChatPublicText);
    QCOMPARE(chat()->queuedRecipients().size(), 1);
    // Dave leaves the contact list: his message goes without a request.
    network()->users()->deleteUser(contact(4));
    QCOMPARE(chat()->queuedRecipients().size(), 1);
    // The message itself stays in the queue, but its list of recipients is now empty.
    QVERIFY(chat()->queuedRecipients().first().isEmpty());
}

void TestKChatPeers::floodIsPacedAndHistoryBounded_data()
{
    QTest::addColumn<int>("code");
    QTest::newRow("public texts") << int(ChatPublicText);
    QTest::newRow("private texts") << int(ChatPrivateText);
}

void TestKChatPeers::floodIsPacedAndHistoryBounded()
{
    QFETCH(int, code);
    KChat *target = code == ChatPublicText ? static_cast<KChat *>(chat()->publicChat()) : contact(2)->chat();
    int texts = 0;
    QStringList notices;
    // Kept texts and the notice to the user arrive by the same signal. A message with an
    // information line is the notice; the others are counted.
    connect(target, &KChat::messageReceived, this, [&](KChat *, KChatMessage *m) {
        if (m->infoText().isEmpty())
            ++texts;
        else
            notices << m->infoText();
    });
    // Forty seconds of Bob sending fifty texts of 6,000 characters a second: 48 MB of
    // records if every one were kept.
    const QDateTime start(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    // 2,000 texts of 6,000 characters take 24 MB at two bytes a character, and a record holds both
    // the compact and the HTML form, which gives the 48 MB.
    const QString filler(6000, QLatin1Char('x'));
    qint64 largest = 0;
    for (int second = 0; second < 40; ++second) {
        // Time stands still within a second and moves on by one between rounds, so the pace is
        // tested without waiting 40 seconds.
        KClock::set([=] { return start.addSecs(second); });
        for (int i = 0; i < 50; ++i)
            mBob.send(i16(qint16(code)) + utf16(QStringLiteral("n%1 ").arg(second * 50 + i) + filler));
        // The empty probe follows the fifty texts on the same connection. Once it is through, they
        // have been handled, and the clock may move on.
        QVERIFY(ShareContacts::deliver(mBob, QByteArray()));
        // Measured after every round and not just at the end, because the file grows and is
        // trimmed in between.
        largest = qMax(largest, QFileInfo(target->historyPath()).size());
    }
    qInfo("after a 40 s flood: %d texts kept, history at most %lld bytes, %lld at the end", texts, largest,
          QFileInfo(target->historyPath()).size());
    // The burst, then the pace; one line tells the user.
    QCOMPARE(texts, KNetworkChat::TextBurst + 39 * KNetworkChat::TextsPerSecond);
    QCOMPARE(notices, QStringList{QStringLiteral("Bob sends messages too fast: the next ones are not kept.")});
    QVERIFY2(largest <= KChatHistory::SizeLimit + KChatHistory::TrimMargin, QByteArray::number(largest).constData());
    // The newest texts kept are the last ones taken.
    bool older = false;
    const QList<KChatMessage *> last = target->lastMessages(&older);
    QVERIFY(older);
    QVERIFY(!last.isEmpty());
    // Texts are numbered through, 50 a second, so the last second starts at 1950. Number 1951 is
    // its second text, the last one taken before the allowance ran out; the blank after the number
    // keeps it from matching a longer one.
    QVERIFY(last.last()->html().contains(QStringLiteral("n%1 ").arg(39 * 50 + 1)));
    qDeleteAll(last);

    // Quiet long enough for a whole burst: taken again, and a new flood is told again.
    KClock::set([=] { return start.addSecs(39 + KNetworkChat::TextBurst / KNetworkChat::TextsPerSecond); });
    // Five more than the burst: the surplus is refused and causes the second notice.
    for (int i = 0; i < KNetworkChat::TextBurst + 5; ++i)
        mBob.send(i16(qint16(code)) + utf16(QStringLiteral("again %1").arg(i)));
    QVERIFY(ShareContacts::deliver(mBob, QByteArray()));
    QCOMPARE(texts, 2 * KNetworkChat::TextBurst + 39 * KNetworkChat::TextsPerSecond);
    QCOMPARE(notices.size(), 2);
    // Another contact is paced apart.
    QVERIFY(ShareContacts::deliver(mCarol, i16(qint16(code)) + latin(QStringLiteral("hello"))));
    // Carol's text is taken although Bob's allowance is used up. As a private text it goes to her
    // own chat, which is not the one being counted, so the total is checked for public texts only.
    if (code == ChatPublicText)
        QCOMPARE(texts, 2 * KNetworkChat::TextBurst + 39 * KNetworkChat::TextsPerSecond + 1);
}

QTEST_MAIN(TestKChatPeers)
#include "tst_kchatpeers.moc"
