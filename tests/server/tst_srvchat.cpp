/*
 * Runs a real server process on loopback and talks to it in raw HTTP, checking the XML it sends
 * back. Requests are put together as form bodies, sent in one exchange each, and their answers cut
 * down to status, session id or lists of ids. What the server holds for a contact outlives the
 * single test, so the tests depend on their order and on which contact each one writes to.
 * Messages are read by signing in as the recipient, as they arrive in the sign-in answer.
 */
#include "serverlauncher.h"

#include <QDomDocument>
#include <QRegularExpression>
#include <QtTest>

namespace {
// Starts with '&', so it can only follow at least one parameter.
const QByteArray kCommon = "&ver=3.01.006&lg=&branding=";

// Only builds the request; the caller still has to send it with RawHttp::exchange. Name and
// password go in unencoded, so they must be plain letters and digits.
QByteArray signIn(const QByteArray &name, const QByteArray &password)
{
    // Port 9: nobody listens for the admin notice there.
    return RawHttp::post("opennetwork", "p=" + password + "&auth=1234&port=9&privateip=127.0.0.1&u=" + name + kCommon);
}

// Gives an empty array when the sign-in was refused, since a failed match captures nothing. That
// is why callers test for a size of 32.
QByteArray sidOf(const QByteArray &answer)
{
    static const QRegularExpression sid(QStringLiteral("<sid>([0-9a-f]{32})</sid>"));
    return sid.match(QString::fromLatin1(answer)).captured(1).toLatin1();
}

// Skips the HTTP head, whose end is the blank line of four bytes. Without one indexOf gives -1 and
// the cut falls at 3; an empty answer thus becomes an empty document, and its status reads as "".
QDomDocument answerOf(const QByteArray &http)
{
    QDomDocument doc;
    doc.setContent(http.mid(http.indexOf("\r\n\r\n") + 4));
    return doc;
}

QString statusOf(const QDomDocument &doc)
{
    return doc.documentElement().firstChildElement(QStringLiteral("status")).text();
}

// The ids of the elements of one tag anywhere in the answer.
QStringList idsOf(const QDomDocument &doc, const QString &tag)
{
    // Ids come in document order, which lets the tests compare whole lists. An element without an
    // id still adds an empty string, so none goes unnoticed.
    QStringList ids;
    const QDomNodeList nodes = doc.elementsByTagName(tag);
    for (int i = 0; i < nodes.size(); ++i)
        ids << nodes.at(i).firstChildElement(QStringLiteral("id")).text();
    return ids;
}
} // namespace

// The stand-in's chat commands over loopback: messages held for offline contacts, the
// refusals, their delivery in the sign-in answer and their deletion.
class TestSrvChat : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void refusals_data();
    void refusals();
    // Has to run before oneSendersShare: it expects exactly two messages held for bob and leaves
    // none, so that the share is then counted from zero. The accepted rows of refusals write to 6,
    // never to bob, for the same reason.
    void heldUntilDeleted();
    void oneSendersShare();
    void acceptedInvitationTellsTheInviter_data();
    void acceptedInvitationTellsTheInviter();

private:
    QByteArray exchange(const QByteArray &command, const QByteArray &body)
    {
        return RawHttp::exchange(mServer.port(), RawHttp::post(command, body));
    }
    // `params` must already be percent-encoded, with ids[0] written as ids%5B0%5D.
    QByteArray send(const QByteArray &sid, const QByteArray &params)
    {
        return exchange("sendchatmessage", params + kCommon + "&sid=" + sid);
    }

    ServerLauncher mServer;
    // Alice's session from initTestCase, shared by the tests up to oneSendersShare.
    QByteArray mAlice;
};

void TestSrvChat::initTestCase()
{
    // The users, passwords, ids and open invitations that the tests write out as constants come
    // from this seeding, so a change there has to be followed here.
    QVERIFY(mServer.seedNeighbourhood(QStringLiteral("hi"), QStringLiteral("Friends")));
    QVERIFY(mServer.start());
    mAlice = sidOf(RawHttp::exchange(mServer.port(), signIn("alice", "secret1")));
    // If this fails Qt Test runs none of the test functions, which spares a row of misleading
    // SID_NOT_FOUND failures.
    QCOMPARE(mAlice.size(), 32);
}

void TestSrvChat::refusals_data()
{
    // An empty value means Alice's session, put in by refusals().
    QTest::addColumn<QByteArray>("sid");
    QTest::addColumn<QByteArray>("params");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("errors");
    const QByteArray big(100001, 'x');
    QByteArray many;
    // Runs to 1000 inclusive and so names 1001 recipients. All are bob, a valid contact, which
    // leaves the number as the reason for the refusal.
    for (int i = 0; i <= 1000; ++i)
        many += "&ids%5B" + QByteArray::number(i) + "%5D=2";
    QTest::newRow("not signed in") << QByteArray("0123") << QByteArray("ids%5B0%5D=2&html=a&text=a") << "SID_NOT_FOUND"
                                   << QStringList();
    QTest::newRow("no recipient") << QByteArray() << QByteArray("html=a&text=a") << "INVALID_PARAMETERS"
                                  << QStringList();
    QTest::newRow("too many recipients") << QByteArray() << "html=a&text=a" + many << "INVALID_PARAMETERS"
                                         << QStringList();
    QTest::newRow("html too long") << QByteArray() << "ids%5B0%5D=2&text=a&html=" + big << "INVALID_PARAMETERS"
                                   << QStringList();
    QTest::newRow("text too long") << QByteArray() << "ids%5B0%5D=2&html=a&text=" + big << "INVALID_PARAMETERS"
                                   << QStringList();
    // gina (7) is no contact of alice, nor is alice herself: the others are still served.
    QTest::newRow("strangers refused, contacts kept")
        << QByteArray() << QByteArray("ids%5B0%5D=7&ids%5B1%5D=1&ids%5B2%5D=6&html=h&text=t") << "OK"
        << QStringList{QStringLiteral("7"), QStringLiteral("1")};
    // The text of the server's notice of an accepted invitation is never a user's; the
    // marker elsewhere in a text is only words.
    QTest::newRow("the server's notice") << QByteArray()
                                         << QByteArray("ids%5B0%5D=6&html=h&text=__INVITATIONACCEPTED____NOMESSAGE__")
                                         << "INVALID_PARAMETERS" << QStringList();
    QTest::newRow("the notice with words")
        << QByteArray() << QByteArray("ids%5B0%5D=6&html=h&text=__INVITATIONACCEPTED__hi") << "INVALID_PARAMETERS"
        << QStringList();
    // The '+' decodes to a space, so the text no longer begins with the marker and passes.
    QTest::newRow("the marker further on")
        << QByteArray() << QByteArray("ids%5B0%5D=6&html=h&text=+__INVITATIONACCEPTED__") << "OK" << QStringList();
}

void TestSrvChat::refusals()
{
    QFETCH(QByteArray, sid);
    QFETCH(QByteArray, params);
    QFETCH(QString, status);
    QFETCH(QStringList, errors);
    const QDomDocument answer = answerOf(send(sid.isEmpty() ? mAlice : sid, params));
    QCOMPARE(statusOf(answer), status);
    QCOMPARE(idsOf(answer, QStringLiteral("objecterror")), errors);
}

void TestSrvChat::heldUntilDeleted()
{
    // alice writes to bob (2), who is signed out, twice.
    QCOMPARE(statusOf(answerOf(send(mAlice, "ids%5B0%5D=2&html=%3Cb%3Ehi%3C%2Fb%3E&text=%2Fbhi"))),
             QStringLiteral("OK"));
    // An empty html is allowed as long as the message has a text.
    QCOMPARE(statusOf(answerOf(send(mAlice, "ids%5B0%5D=2&html=&text=again"))), QStringLiteral("OK"));
    // The raw answer is kept because both the held messages and bob's session id are taken from
    // it.
    const QByteArray signedIn = RawHttp::exchange(mServer.port(), signIn("bob", "secret2"));
    const QDomDocument bob = answerOf(signedIn);
    const QDomElement chat = bob.documentElement().firstChildElement(QStringLiteral("chat"));
    const QDomNodeList held = chat.elementsByTagName(QStringLiteral("chatmessage"));
    QCOMPARE(held.size(), 2);
    const QDomElement first = held.at(0).toElement();
    QCOMPARE(first.firstChildElement(QStringLiteral("senderid")).text(), QStringLiteral("1"));
    QCOMPARE(first.firstChildElement(QStringLiteral("html")).text(), QStringLiteral("<b>hi</b>"));
    QCOMPARE(first.firstChildElement(QStringLiteral("text")).text(), QStringLiteral("/bhi"));
    QVERIFY(first.firstChildElement(QStringLiteral("creationdate")).text().endsWith(QLatin1Char('Z')));
    const QString id1 = first.firstChildElement(QStringLiteral("id")).text();
    const QString id2 = held.at(1).toElement().firstChildElement(QStringLiteral("id")).text();
    // Compared as numbers, since as strings "10" would sort before "9". The older message comes
    // first and has the lower id.
    QVERIFY(id1.toLongLong() < id2.toLongLong());

    // Deleting the first (and one never held): each named once as not found; the second
    // rides along.
    const QByteArray bobSid = sidOf(signedIn);
    const QDomDocument deleted =
        answerOf(exchange("deleteobjects",
                          "types%5B0%5D=CHATMESSAGE&ids%5B0%5D=" + id1.toLatin1()
                              + "&types%5B1%5D=CHATMESSAGE&ids%5B1%5D=999999" + kCommon + "&sid=" + bobSid));
    QCOMPARE(statusOf(deleted), QStringLiteral("OK"));
    QCOMPARE(idsOf(deleted, QStringLiteral("chatmessagenotfound")), (QStringList{id1, QStringLiteral("999999")}));
    // alice cannot delete what is held for bob.
    answerOf(exchange("deleteobjects",
                      "types%5B0%5D=CHATMESSAGE&ids%5B0%5D=" + id2.toLatin1() + kCommon + "&sid=" + mAlice));
    // Shows two things at once: Alice's attempt left the second message in place, and having been
    // delivered at an earlier sign-in does not remove a message. Only the recipient's deletion
    // does.
    const QDomDocument again = answerOf(RawHttp::exchange(mServer.port(), signIn("bob", "secret2")));
    QCOMPARE(idsOf(again, QStringLiteral("chatmessage")), QStringList{id2});
    const QByteArray sid2 = sidOf(RawHttp::exchange(mServer.port(), signIn("bob", "secret2")));
    answerOf(
        exchange("deleteobjects", "types%5B0%5D=CHATMESSAGE&ids%5B0%5D=" + id2.toLatin1() + kCommon + "&sid=" + sid2));
    // One more sign-in is the way to see that the recipient's own deletion worked, as the answer
    // to deleteobjects is not looked at above.
    QVERIFY(idsOf(answerOf(RawHttp::exchange(mServer.port(), signIn("bob", "secret2"))), QStringLiteral("chatmessage"))
                .isEmpty());
}

// alice writes to bob while he is away until her share of what is held for him is
// used up; gina, his other contact, still gets through.
void TestSrvChat::oneSendersShare()
{
    // Must equal the server's limit per sender and recipient. A lower limit there fails inside the
    // loop, a higher one at the message after it.
    const int share = 100;
    for (int i = 0; i < share; ++i) {
        const QDomDocument answer = answerOf(send(mAlice, "ids%5B0%5D=2&html=&text=" + QByteArray::number(i)));
        QCOMPARE(statusOf(answer), QStringLiteral("OK"));
        // The status is OK even when a recipient was refused, so each answer is searched for an
        // objecterror as well; the message names the count reached.
        QVERIFY2(idsOf(answer, QStringLiteral("objecterror")).isEmpty(), QByteArray::number(i).constData());
    }
    // Message 101 is refused for bob alone, as an objecterror with his id, and not as a failure of
    // the command.
    const QDomDocument refused = answerOf(send(mAlice, "ids%5B0%5D=2&html=&text=more"));
    QCOMPARE(statusOf(refused), QStringLiteral("OK"));
    QCOMPARE(idsOf(refused, QStringLiteral("objecterror")), QStringList{QStringLiteral("2")});
    QCOMPARE(refused.documentElement()
                 .firstChildElement(QStringLiteral("objecterror"))
                 .firstChildElement(QStringLiteral("error"))
                 .text(),
             QStringLiteral("LIMIT_REACHED"));

    const QByteArray gina = sidOf(RawHttp::exchange(mServer.port(), signIn("gina", "secret3")));
    QCOMPARE(gina.size(), 32);
    // Bob already has 100 messages waiting, so this passes only if the limit is counted per sender
    // and not over all that is held for him.
    const QDomDocument other = answerOf(send(gina, "ids%5B0%5D=2&html=&text=hello"));
    QCOMPARE(statusOf(other), QStringLiteral("OK"));
    QVERIFY(idsOf(other, QStringLiteral("objecterror")).isEmpty());
}

void TestSrvChat::acceptedInvitationTellsTheInviter_data()
{
    QTest::addColumn<QByteArray>("accepter");
    QTest::addColumn<QByteArray>("inviter");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("held");
    // carol (3) invited alice (1); alice invited dave (4).
    QTest::newRow("alice answers carol") << QByteArray("alice") << QByteArray("carol") << QByteArray("See+you%2Fsoon")
                                         << QStringLiteral("__INVITATIONACCEPTED__See you//soon");
    QTest::newRow("dave answers alice, no message") << QByteArray("dave") << QByteArray("alice") << QByteArray()
                                                    << QStringLiteral("__INVITATIONACCEPTED____NOMESSAGE__");
}

// The inviter hears of an accepted invitation as a message held for him from the one who
// accepted: the marker and the answer's message.
void TestSrvChat::acceptedInvitationTellsTheInviter()
{
    QFETCH(QByteArray, accepter);
    QFETCH(QByteArray, inviter);
    QFETCH(QByteArray, message);
    QFETCH(QString, held);
    // Knows just the accounts of this test's rows: alice has secret1, carol and dave secret3. A
    // row with bob would need his secret2 added.
    const auto signInAs = [this](const QByteArray &name) {
        return RawHttp::exchange(mServer.port(),
                                 signIn(name, name == "alice" ? QByteArray("secret1") : QByteArray("secret3")));
    };
    const QByteArray accepterAnswer = signInAs(accepter);
    const QByteArray accepterSid = sidOf(accepterAnswer);
    const QString accepterId =
        answerOf(accepterAnswer).documentElement().firstChildElement(QStringLiteral("meid")).text();
    // The inviter signs in first only to learn his id, which acceptusers needs as the user being
    // accepted.
    const QDomDocument signedIn = answerOf(signInAs(inviter));
    const QString inviterId = signedIn.documentElement().firstChildElement(QStringLiteral("meid")).text();
    QVERIFY(!inviterId.isEmpty() && !accepterId.isEmpty());
    const QDomDocument accepted =
        answerOf(exchange("acceptusers",
                          "message=" + message + "&group=0&banish=NO&types%5B0%5D=USER&ids%5B0%5D="
                              + inviterId.toLatin1() + kCommon + "&sid=" + accepterSid));
    QCOMPARE(statusOf(accepted), QStringLiteral("OK"));
    QVERIFY(idsOf(accepted, QStringLiteral("objecterror")).isEmpty());

    QStringList fromAccepter;
    // A fresh sign-in is needed, because the notice was not yet there when the inviter's first
    // answer was made.
    const QDomNodeList messages = answerOf(signInAs(inviter)).elementsByTagName(QStringLiteral("chatmessage"));
    for (int i = 0; i < messages.size(); ++i) {
        const QDomElement m = messages.at(i).toElement();
        // Messages from other senders are passed over, so the list compared below holds what the
        // accepter caused: exactly one notice, neither missing nor doubled.
        if (m.firstChildElement(QStringLiteral("senderid")).text() == accepterId)
            fromAccepter << m.firstChildElement(QStringLiteral("text")).text();
    }
    QCOMPARE(fromAccepter, QStringList{held});
}

QTEST_MAIN(TestSrvChat)
#include "tst_srvchat.moc"
