/*
 * Runs the chat manager against a scripted HTTP server within one sign-in shared by the cases.
 * Held messages go in through handleServerElement() and outgoing ones through sendMessage(); the
 * manager then sends its delete and send commands, and the script answers them according to the
 * status members. Before each case init() resets those members and adds contacts 2, 3 and 4, and
 * cleanup() waits until both commands are idle before removing them. The server's list of requests
 * grows over the whole run, so cases that count requests note its size first.
 */
#include "appnetwork.h"
#include "chat/kchatmessage.h"
#include "chat/knetworkchat.h"
#include "chat/kpublicchat.h"
#include "chat/kuserchat.h"
#include "core/ui/kmain.h"
#include "network/commands/kservercommand.h"
#include "network/knetwork.h"
#include "scriptedhttpserver.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"
#include "spin.h"

#include <QRegularExpression>
#include <QUrlQuery>
#include <QtTest>

using namespace AppNetwork;

namespace {
// The answer brings the user but no contacts; those are added by init() so that each case starts
// with fresh ones.
const QString kSignIn = QStringLiteral("<answer><meid>1</meid><sid>S-1</sid><me><id>1</id><name>alice</name></me>"
                                       "<groups></groups></answer>");

// The values of one list parameter ("ids[0]", "ids[1]", ...) of a form body.
QStringList listParam(const QByteArray &body, const QString &key)
{
    // The brackets are still percent-encoded in the body, so the names are looked up in that form,
    // such as ids%5B0%5D for index 0. Counting starts at 0 and ends at the first missing index, so
    // entries after a gap are not returned.
    const QUrlQuery query(QString::fromUtf8(body));
    QStringList values;
    for (int i = 0;; ++i) {
        const QString name = key + QStringLiteral("%5B") + QString::number(i) + QStringLiteral("%5D");
        if (!query.hasQueryItem(name))
            return values;
        values << query.queryItemValue(name, QUrl::FullyDecoded);
    }
}

QString command(const ScriptedHttpServer::Request &r)
{
    // Takes what follows the last slash, so the folder in which the server keeps its commands does
    // not matter.
    return QString::fromLatin1(r.path).section(QLatin1Char('/'), -1);
}

QString held(int id, int sender, const QString &text)
{
    // The text is filled in last, so that a "%1" inside it is not taken for a place marker. It
    // goes into the XML unescaped and so must not hold markup characters.
    return QStringLiteral("<chatmessage><id>%1</id><senderid>%2</senderid><creationdate>2026-12-01T10:00:00Z"
                          "</creationdate><text>%3</text><html></html></chatmessage>")
        .arg(id)
        .arg(sender)
        .arg(text);
}
} // namespace

// The chat manager and the central server, scripted: held messages and their deletion in
// batches, the queue of messages for offline contacts, their retries and what survives a
// restart.
class TestKNetworkChatQueue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void heldMessagesAreDeletedInBatches();
    void aFailedDeletionWaits();
    void offlineRecipientsGoThroughTheServer();
    void transientFailuresKeepTheMessage();
    void refusalLeavesANote();
    void idsAndQueueSurviveARestart();
    void invitationNoticeOnlyFromTheServer();

private:
    KNetworkChat *chat() const { return network()->chat(); }
    // Returns matching requests of the whole run, oldest first, so a count taken earlier serves as
    // the index of the first new one.
    QList<ScriptedHttpServer::Request> requests(const QString &name) const;

    ScriptedHttpServer mServer;
    // Answers by command; DeleteObjects confirms every id it names unless told not to.
    QString mSendStatus = QStringLiteral("OK");
    // The status and the confirmations are separate switches: an answer can fail while naming the
    // ids, or say OK and confirm none of them.
    QString mDeleteStatus = QStringLiteral("OK");
    bool mDeleteConfirms = true;
    // The next DeleteObjects answer alone is as told above; those after it confirm with OK,
    // so a retry that comes sooner than the test looks finds the server mended.
    bool mDeleteOnce = false;
};

void TestKNetworkChatQueue::initTestCase()
{
    QVERIFY(signIn(mServer, kSignIn));
    // intervals() gives access to the manager's own values, so this holds for the whole run. Such
    // short times let several retries fit into one QTRY wait, which is five seconds by default.
    KNetworkChat::intervals().deleteRetryMs = 300;
    KNetworkChat::intervals().sendRetryFirstMs = 100;
    KNetworkChat::intervals().sendRetryLastMs = 400;
    // The members are read when a request arrives, not now, so a case changes the server's
    // behaviour just by setting them.
    mServer.setScript([this](const ScriptedHttpServer::Request &r) {
        ScriptedHttpServer::Reply reply;
        const QString name = command(r);
        // The confirmation uses the same element that makes the manager drop an id from
        // idsToDelete(). Without it the id stays in the list and is asked for again.
        if (name == QLatin1String("cmd_deleteobjects.php")) {
            QByteArray more;
            for (const QString &id : listParam(r.body, QStringLiteral("ids")))
                if (mDeleteConfirms)
                    more += "<chatmessagenotfound><id>" + id.toLatin1() + "</id></chatmessagenotfound>";
            reply.body = ScriptedHttpServer::statusAnswer(mDeleteStatus.toLatin1(), more);
            // The reply is already built at this point, so it still carries the old status; the
            // reset affects only the answers after it.
            if (mDeleteOnce) {
                mDeleteStatus = QStringLiteral("OK");
                mDeleteConfirms = true;
                mDeleteOnce = false;
            }
        } else if (name == QLatin1String("cmd_sendchatmessage.php")) {
            // "broken" is a word between the tests and this script, not a status: it produces a
            // body that cannot be parsed, as opposed to a readable refusal.
            reply.body = mSendStatus == QLatin1String("broken")
                ? QByteArray("not xml")
                : ScriptedHttpServer::statusAnswer(mSendStatus.toLatin1());
        } else {
            reply.body = ScriptedHttpServer::statusAnswer("OK");
        }
        return reply;
    });
}

void TestKNetworkChatQueue::init()
{
    // cleanup() removes these contacts after each case, so they are made anew here.
    for (int id : {2, 3, 4})
        network()->updateObjectFromXml(
            parse(QStringLiteral("<accepteduser><id>%1</id><name>user%1</name></accepteduser>").arg(id)));
    mSendStatus = QStringLiteral("OK");
    mDeleteStatus = QStringLiteral("OK");
    mDeleteConfirms = true;
    mDeleteOnce = false;
}

void TestKNetworkChatQueue::cleanup()
{
    // An answer still on its way would otherwise arrive in the next case and change its counts or
    // its queue.
    QTRY_VERIFY(!chat()->sendCommand()->isPending() && !chat()->deleteCommand()->isPending());
    for (int id : {2, 3, 4}) {
        // A contact may be gone already: idsAndQueueSurviveARestart() deletes contact 4 itself.
        if (KUser *u = user(id))
            network()->users()->deleteUser(u);
    }
    // queuedRecipients() has one inner list per queued message. Removing a contact takes it out of
    // these lists, and one message left with no recipients is accepted here as well as an empty
    // queue.
    QTRY_VERIFY(chat()->queuedRecipients().isEmpty()
                || chat()->queuedRecipients() == QList<QList<qint32>>{QList<qint32>()});
}

QList<ScriptedHttpServer::Request> TestKNetworkChatQueue::requests(const QString &name) const
{
    QList<ScriptedHttpServer::Request> list;
    for (const auto &r : mServer.requests()) {
        if (command(r) == name)
            list << r;
    }
    return list;
}

void TestKNetworkChatQueue::heldMessagesAreDeletedInBatches()
{
    // Requests of earlier cases are still in the list; this is the index of the first one made
    // here.
    const qsizetype before = requests(QStringLiteral("cmd_deleteobjects.php")).size();
    // 70 held messages as the sign-in answer brings them, one of them twice.
    for (int i = 1; i <= 70; ++i)
        QVERIFY(chat()->handleServerElement(parse(held(1000 + i, 2, QStringLiteral("m%1").arg(i)))));
    // Id 1001 comes a second time with another text. It must add neither a line to the history nor
    // an id to the batches, so both totals stay at 70.
    QVERIFY(chat()->handleServerElement(parse(held(1001, 2, QStringLiteral("again")))));
    QTRY_VERIFY(chat()->idsToDelete().isEmpty());
    // The ids can be dropped while the command is still finishing, so an empty list alone does not
    // mean that the last request is over.
    QTRY_VERIFY(!chat()->deleteCommand()->isPending());
    const auto sent = requests(QStringLiteral("cmd_deleteobjects.php")).mid(before);
    QList<qsizetype> sizes;
    for (const auto &r : sent) {
        sizes << listParam(r.body, QStringLiteral("ids")).size();
        // ids and types are parallel lists: each id needs a type at the same index.
        QCOMPARE(listParam(r.body, QStringLiteral("types")).size(), sizes.last());
        QVERIFY(listParam(r.body, QStringLiteral("types")).first() == QLatin1String("CHATMESSAGE"));
    }
    // The first id goes out alone as soon as it comes in. The other 69 gather while that request
    // runs and follow in batches of at most 33: 33 + 33 + 3.
    QCOMPARE(sizes, (QList<qsizetype>{1, 33, 33, 3}));
    // Each landed once in Bob's private history.
    const QList<KChatMessage *> all = contact(2)->chat()->completeHistory();
    QCOMPARE(all.size(), 70);
    QCOMPARE(all.first()->text(), QStringLiteral("m1"));
    QVERIFY(all.first()->fromServer());
    // completeHistory() hands over message objects that the caller has to delete.
    qDeleteAll(all);
    // invitationNoticeOnlyFromTheServer() later counts this contact's history and expects only its
    // own three lines.
    contact(2)->chat()->deleteHistory();
    // A sender who is not a contact: dropped, yet deleted on the server.
    QVERIFY(chat()->handleServerElement(parse(held(2001, 77, QStringLiteral("x")))));
    QTRY_VERIFY(chat()->idsToDelete().isEmpty());
}

void TestKNetworkChatQueue::aFailedDeletionWaits()
{
    // When each deletion reached the server: a retry comes no sooner than the retry time
    // after the request that failed, however slowly the machine runs.
    QElapsedTimer clock;
    clock.start();
    QList<qint64> at;
    // Context object for the connection below. It is declared after the clock and the list that
    // the lambda refers to, so it is destroyed first and ends the connection while both still
    // exist.
    QObject stamping;
    connect(&mServer, &ScriptedHttpServer::requestReceived, &stamping, [&] {
        if (command(mServer.requests().last()) == QLatin1String("cmd_deleteobjects.php"))
            at << clock.elapsed();
    });
    // A coarse timer may fire up to 5% early.
    const int retryMs = KNetworkChat::intervals().deleteRetryMs * 95 / 100;

    // mDeleteConfirms stays true, so the script adds a confirmation for 3001 even to this failing
    // answer. The id is still asked for again, so a confirmation counts only together with a good
    // status.
    mDeleteStatus = QStringLiteral("USER_NOT_FOUND");
    mDeleteOnce = true;
    const qsizetype before = requests(QStringLiteral("cmd_deleteobjects.php")).size();
    QVERIFY(chat()->handleServerElement(parse(held(3001, 3, QStringLiteral("x")))));
    QTRY_COMPARE(requests(QStringLiteral("cmd_deleteobjects.php")).size(), before + 1);
    // Kept, and asked again; nothing more until the retry time.
    QTRY_VERIFY(chat()->idsToDelete().isEmpty());
    // Exactly two requests for 3001: the one that failed and one retry. A manager that retried at
    // once or in a loop would show more.
    QCOMPARE(requests(QStringLiteral("cmd_deleteobjects.php")).size(), before + 2);
    QCOMPARE(listParam(requests(QStringLiteral("cmd_deleteobjects.php")).last().body, QStringLiteral("ids")),
             QStringList{QStringLiteral("3001")});
    QCOMPARE(at.size(), 2);
    // 95% of the 300 ms set in initTestCase() is 285 ms, the least distance allowed between the
    // two requests.
    QVERIFY2(at[1] - at[0] >= retryMs, QByteArray::number(at[1] - at[0]).constData());
    // An answer that confirms nothing does not start an endless round either: the next
    // asking waits for the retry time too.
    mDeleteConfirms = false;
    // This time the status is OK but the answer names no id, so 3002 stays in the list until the
    // second request confirms it.
    mDeleteOnce = true;
    QVERIFY(chat()->handleServerElement(parse(held(3002, 3, QStringLiteral("y")))));
    QTRY_VERIFY(chat()->idsToDelete().isEmpty());
    // Two requests for 3001 and two for 3002 make four, and the last pair is at[2] and at[3].
    QCOMPARE(requests(QStringLiteral("cmd_deleteobjects.php")).size(), before + 4);
    QCOMPARE(listParam(requests(QStringLiteral("cmd_deleteobjects.php")).last().body, QStringLiteral("ids")),
             QStringList{QStringLiteral("3002")});
    QCOMPARE(at.size(), 4);
    QVERIFY2(at[3] - at[2] >= retryMs, QByteArray::number(at[3] - at[2]).constData());
}

void TestKNetworkChatQueue::offlineRecipientsGoThroughTheServer()
{
    const qsizetype before = requests(QStringLiteral("cmd_sendchatmessage.php")).size();
    // One message for two offline contacts must lead to one request that lists both ids, not to
    // one request for each contact.
    chat()->sendMessage(KChatMessage::createOutgoing(network(), {contact(2), contact(4)}, QStringLiteral("hi/there")),
                        ChatPublicText);
    QTRY_COMPARE(requests(QStringLiteral("cmd_sendchatmessage.php")).size(), before + 1);
    const QByteArray body = requests(QStringLiteral("cmd_sendchatmessage.php")).last().body;
    // The "&" after each number makes the match exact: without it "=2" would also be found in
    // "=20".
    QVERIFY2(body.contains("ids%5B0%5D=2&") && body.contains("ids%5B1%5D=4&"), body.constData());
    const QUrlQuery query(QString::fromUtf8(body));
    // The slash is doubled in the plain text field only; the html field keeps "hi/there" as it was
    // written.
    QCOMPARE(query.queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded), QStringLiteral("hi//there"));
    QVERIFY(query.queryItemValue(QStringLiteral("html"), QUrl::FullyDecoded).contains(QStringLiteral("hi/there")));
    QTRY_VERIFY(chat()->queuedRecipients().isEmpty());
}

void TestKNetworkChatQueue::transientFailuresKeepTheMessage()
{
    // An unreadable answer leaves open whether the message was taken, so it has to stay in the
    // queue and be sent again.
    mSendStatus = QStringLiteral("broken");
    const qsizetype before = requests(QStringLiteral("cmd_sendchatmessage.php")).size();
    chat()->sendMessage(KChatMessage::createOutgoing(network(), {contact(3)}, QStringLiteral("one")), ChatPrivateText);
    chat()->sendMessage(KChatMessage::createOutgoing(network(), {contact(4)}, QStringLiteral("two")), ChatPrivateText);
    // Sent, refused as unreadable, sent again later: always the first, the second waits.
    QTRY_VERIFY(requests(QStringLiteral("cmd_sendchatmessage.php")).size() >= before + 3);
    // All requests so far name contact 3 alone: the message at the head blocks the queue, which
    // keeps the order of sending.
    for (const auto &r : requests(QStringLiteral("cmd_sendchatmessage.php")).mid(before))
        QCOMPARE(listParam(r.body, QStringLiteral("ids")), QStringList{QStringLiteral("3")});
    // One inner list per message, in the order of sending. Neither message has left the queue
    // after at least three attempts.
    QCOMPARE(chat()->queuedRecipients(), (QList<QList<qint32>>{{3}, {4}}));
    // Now the retry of the first message succeeds and the second follows, so the last request is
    // the one for contact 4.
    mSendStatus = QStringLiteral("OK");
    QTRY_VERIFY(chat()->queuedRecipients().isEmpty());
    QCOMPARE(listParam(requests(QStringLiteral("cmd_sendchatmessage.php")).last().body, QStringLiteral("ids")),
             QStringList{QStringLiteral("4")});
}

void TestKNetworkChatQueue::refusalLeavesANote()
{
    // This answer can be read and is a definite refusal, so unlike in
    // transientFailuresKeepTheMessage() the message leaves the queue and is not kept for another
    // attempt.
    mSendStatus = QStringLiteral("USER_NOT_FOUND");
    KUserChat *carol = contact(3)->chat();
    chat()->sendMessage(KChatMessage::createOutgoing(network(), {contact(3)}, QStringLiteral("lost")), ChatPrivateText);
    QTRY_VERIFY(chat()->queuedRecipients().isEmpty());
    const QList<KChatMessage *> last = carol->lastMessages();
    QVERIFY(!last.isEmpty());
    // The user learns of the loss from a line in the chat itself, which carries the note as its
    // info text.
    QCOMPARE(last.last()->infoText(), QStringLiteral("This message could not be delivered"));
    qDeleteAll(last);
    carol->deleteHistory();
}

void TestKNetworkChatQueue::idsAndQueueSurviveARestart()
{
    // Both commands are made to fail, so that one queued message and one held id are left over
    // when the network closes.
    mSendStatus = QStringLiteral("broken");
    mDeleteStatus = QStringLiteral("USER_NOT_FOUND");
    QVERIFY(chat()->handleServerElement(parse(held(4001, 3, QStringLiteral("x")))));
    chat()->sendMessage(KChatMessage::createOutgoing(network(), {contact(4)}, QStringLiteral("later")),
                        ChatPrivateText);
    // Waits for the failed answers to be in, so that the network is not closed in the middle of a
    // request.
    QTRY_VERIFY(!chat()->sendCommand()->isPending() && !chat()->deleteCommand()->isPending());
    QVERIFY(QFile::exists(chat()->queueFilePath()));
    QVERIFY(QFile::exists(chat()->idsFilePath()));
    // Signed out: what is left stays on disk.
    chat()->networkClosed();
    // While signed in, removing a contact also takes it out of the queue, as cleanup() relies on.
    // After networkClosed() it must not, or the file would lose the message for contact 4.
    network()->users()->deleteUser(contact(4));
    QVERIFY(QFile::exists(chat()->queueFilePath()));
    mSendStatus = QStringLiteral("OK");
    mDeleteStatus = QStringLiteral("OK");
    // Taken before reopening, so index "sends" below is the first request made from the restored
    // queue.
    const qsizetype sends = requests(QStringLiteral("cmd_sendchatmessage.php")).size();
    chat()->networkOpened();
    QTRY_VERIFY(chat()->queuedRecipients().isEmpty());
    QTRY_VERIFY(chat()->idsToDelete().isEmpty());
    // Contact 4 has been deleted meanwhile, yet its id is still in the request: the recipients
    // come from the file and not from the contact list.
    QCOMPARE(listParam(requests(QStringLiteral("cmd_sendchatmessage.php")).at(sends).body, QStringLiteral("ids")),
             QStringList{QStringLiteral("4")});
    // The file goes once the queue is empty, which may be a moment later, so this is waited for.
    // An empty list leaves no ids file either.
    QTRY_VERIFY(!QFile::exists(chat()->queueFilePath()));
    QVERIFY(!QFile::exists(chat()->idsFilePath()));
}

// A contact's held texts that start with the marker of the server's notice of an accepted
// invitation are that contact's words; the notice shows once, for one I invited who became
// my contact in this sign-in.
void TestKNetworkChatQueue::invitationNoticeOnlyFromTheServer()
{
    const QString marker = QStringLiteral("__INVITATIONACCEPTED__");
    // Three forms of the marker: with the word for no message, with a text, and alone. Contact 2
    // was never invited in this sign-in, so each has to stay as written.
    const QStringList bobTexts{marker + QStringLiteral("__NOMESSAGE__"), marker + QStringLiteral("hi"), marker};
    for (int i = 0; i < bobTexts.size(); ++i)
        QVERIFY(chat()->handleServerElement(parse(held(5001 + i, 2, bobTexts.at(i)))));
    // The order matters: user 5 is first an invited user and then a contact. That change is what
    // entitles this contact to the notice, while contact 2 was added as a contact straight away.
    network()->updateObjectFromXml(parse(QStringLiteral("<inviteduser><id>5</id><name>user5</name></inviteduser>")));
    network()->updateObjectFromXml(parse(QStringLiteral("<accepteduser><id>5</id><name>user5</name></accepteduser>")));
    QVERIFY(chat()->handleServerElement(parse(held(5011, 5, marker + QStringLiteral("__NOMESSAGE__")))));
    // The second text with the marker comes after the notice has been shown, so it is treated as
    // the contact's own words.
    QVERIFY(chat()->handleServerElement(parse(held(5012, 5, marker + QStringLiteral("thanks")))));

    const QList<KChatMessage *> bob = contact(2)->chat()->completeHistory();
    QCOMPARE(bob.size(), bobTexts.size());
    for (int i = 0; i < bob.size(); ++i) {
        // An empty info text together with the unchanged text shows that the line was not turned
        // into a notice.
        QCOMPARE(bob.at(i)->infoText(), QString());
        QCOMPARE(bob.at(i)->text(), bobTexts.at(i));
    }
    qDeleteAll(bob);
    contact(2)->chat()->deleteHistory();
    const QList<KChatMessage *> dave = contact(5)->chat()->completeHistory();
    QCOMPARE(dave.size(), 2);
    // The first line has become the notice; the second keeps its marker and has no info text.
    QCOMPARE(dave.at(0)->infoText(), QStringLiteral("The invitation you made has been accepted."));
    QCOMPARE(dave.at(1)->infoText(), QString());
    QCOMPARE(dave.at(1)->text(), marker + QStringLiteral("thanks"));
    qDeleteAll(dave);
    contact(5)->chat()->deleteHistory();
    // cleanup() removes only contacts 2, 3 and 4, so this one has to go here or it would stay in
    // the shared sign-in.
    network()->users()->deleteUser(contact(5));
    QTRY_VERIFY(chat()->idsToDelete().isEmpty());
}

// QTEST_MAIN would create a plain Qt application; here a KMain is needed. It is built before the
// test object and so outlives it and the server it holds. The result of qExec() is the exit code,
// zero when no case failed.
int main(int argc, char **argv)
{
    KMain app(argc, argv);
    TestKNetworkChatQueue test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_knetworkchatqueue.moc"
