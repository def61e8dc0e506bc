/*
 * Runs a server process through ServerLauncher and talks to it as a client would, over raw HTTP on
 * loopback and, in some tests, over plain TCP sockets to its relay. Answers are cut into status
 * code and body, then compared as XML trees, page text or pixels. Most tests share one seeded
 * server, the sign-up tests share a second one that starts when first needed, and the relay tests
 * launch their own. Qt Test runs the slots in declaration order and state carries over between
 * them, so a test that changes a shared account either restores it or stands after the tests that
 * rely on it.
 */
#include "serverlauncher.h"
#include "wirebytes.h"
#include "spin.h"

#include <QCryptographicHash>
#include <QDomDocument>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>
#include <QtTest>

namespace {

// The two parts of an answer most tests compare. A code of 0 means no status code could be read,
// as with an empty answer, so it never equals a real HTTP code.
struct Exchange
{
    int code = 0;
    QByteArray body;
};

// One raw HTTP exchange with the server on loopback.
Exchange exchange(quint16 port, const QByteArray &request)
{
    // The raw bytes hold status line, headers and body together. The headers are dropped here, so
    // a test that needs them, such as websitePictures, calls RawHttp::exchange itself.
    const QByteArray data = RawHttp::exchange(port, request);
    Exchange result;
    // "HTTP/1.1 404 Not Found" splits at the blanks into four pieces, and piece 1 is the code.
    // value(1) gives an empty array when there is no second piece, where at(1) would be out of
    // range; toInt then makes it 0.
    const QList<QByteArray> statusLine = data.left(data.indexOf("\r\n")).split(' ');
    result.code = statusLine.value(1).toInt();
    // The body begins after the blank line, hence the 4 for the bytes of "\r\n\r\n".
    result.body = data.mid(data.indexOf("\r\n\r\n") + 4);
    return result;
}

using RawHttp::post;

// Gives the digest as 32 lower-case hex digits. The changepassword command takes the current
// password in this form, while opennetwork takes it plain; the tests check that each refuses the
// other's form.
QByteArray md5(const QByteArray &password)
{
    return QCryptographicHash::hash(password, QCryptographicHash::Md5).toHex();
}

QByteArray statusOf(const QByteArray &answer)
{
    // Searches the bytes instead of parsing, so it also works on a body that is not well-formed
    // XML. For "<status>OK</status>" from is 0 and to is 10, so mid(8, 2) gives "OK"; 8 is the
    // length of the opening tag. A missing tag, or a closing tag ahead of the opening one, gives
    // an empty array.
    const qsizetype from = answer.indexOf("<status>"), to = answer.indexOf("</status>");
    return from < 0 || to < from ? QByteArray() : answer.mid(from + 8, to - from - 8);
}

QDomElement answerRoot(const QByteArray &body)
{
    QDomDocument doc;
    // The result of parsing is not looked at; callers notice a bad body because the values they
    // then read do not match. QDom nodes share their data by reference, so the returned root stays
    // usable after doc goes out of scope.
    doc.setContent(body);
    return doc.documentElement();
}

// Walks down one child per path piece: "address/key" under "me" goes to the first "address", then
// to its first "key". A null element has only null children and empty text, so a missing element
// reads the same as an empty one. Tests that must tell the two apart ask isNull() on the element
// itself.
QString text(const QDomElement &parent, const QString &path)
{
    QDomElement e = parent;
    for (const QString &tag : path.split(u'/'))
        e = e.firstChildElement(tag);
    return e.text();
}

// The elements under a parent as "tag:id", with the group ids of a user after a "+".
QStringList summary(const QDomElement &parent)
{
    // Entries stay in document order, so comparing the list also checks the order in which the
    // server writes its elements.
    QStringList result;
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        // A whole answer has its status among the objects while the "groups" and "users" lists
        // have none; skipping it lets both kinds of parent be summarised alike.
        if (e.tagName() == QLatin1String("status"))
            continue;
        QString item = e.tagName() + u':' + text(e, QStringLiteral("id"));
        // Takes direct "group" children only. A user 5 who is in groups 1 and 2 becomes
        // "accepteduser:5+1+2", and an element without such children stays at "tag:id".
        for (QDomElement g = e.firstChildElement(QStringLiteral("group")); !g.isNull();
             g = g.nextSiblingElement(QStringLiteral("group")))
            item += u'+' + g.text();
        result << item;
    }
    return result;
}

// A tunnel kept open after its hello, to see when the relay ends it.
struct KeptTunnel
{
    // The connection lives as long as this object: destroying the struct destroys the socket and
    // closes the tunnel from the client's side.
    QTcpSocket socket;
    // Says hello to the relay as a client's tunnel does (user id, session id) and gives the
    // first answer's code: 0xF008 when accepted, 0 when the relay closed the connection.
    quint16 hello(quint16 port, qint32 id, const QByteArray &sid)
    {
        // A connection that cannot be made also gives 0, so a 0 alone does not say whether the
        // relay refused the hello, never answered or could not be reached.
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (!socket.waitForConnected(TestWait::ceiling()))
            return 0;
        using namespace WireBytes;
        // The hello is the code 0xF000, the user id in four bytes, the length of the session id in
        // two, then the session id itself. With a 32 character session id that makes 2 + 4 + 2 +
        // 32 = 40 bytes before padded() has its say.
        const QByteArray body = padded(cat({u16(0xF000), i32(id), u16(quint16(sid.size())), sid}));
        // The leading length counts its own two bytes as well as the body, hence the + 2. It has
        // to be taken from the padded body, since that is what goes out.
        socket.write(u16(quint16(body.size() + 2)) + body);
        QByteArray answer;
        // TCP may deliver the answer in pieces, so this reads until the four bytes needed below
        // are there. bytesAvailable() is asked first because waitForReadyRead() waits for new data
        // and takes no account of bytes already buffered. The loop also ends when the wait fails,
        // by timeout or because the relay closed the connection.
        while (answer.size() < 4 && (socket.bytesAvailable() || socket.waitForReadyRead(TestWait::ceiling())))
            answer += socket.readAll();
        // The first two bytes are skipped and the next two are the code, low byte first. With
        // fewer than four bytes there is no code to read, and the result is 0.
        return answer.size() >= 4 ? qFromLittleEndian<quint16>(answer.constData() + 2) : 0;
    }
    // Unlike relayHello, this leaves the tunnel open in the object, ready for endsWithin.
    bool open(quint16 port, qint32 id, const QByteArray &sid) { return hello(port, id, sid) == 0xF008; }
    // Whether the relay closes it within the time.
    bool endsWithin(int ms)
    {
        // Returns as soon as the connection is gone, so a generous limit costs nothing when the
        // relay does close it. Expecting the opposite, as in !endsWithin(300), always spends the
        // full time.
        QElapsedTimer clock;
        clock.start();
        while (socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < ms) {
            // No event loop runs while a test function blocks, so the socket learns of the relay's
            // close inside this wait. Slices of 50 ms let the loop look at the state and the clock
            // again in between.
            socket.waitForReadyRead(50);
            // Anything the relay sends meanwhile is thrown away; only the end of the connection
            // matters here.
            socket.readAll();
        }
        return socket.state() != QAbstractSocket::ConnectedState;
    }
};

quint16 relayHello(quint16 port, qint32 id, const QByteArray &sid)
{
    // The temporary is destroyed at the end of this statement, so each call makes its own
    // connection and drops it once the code is known. No tunnel stays open to disturb a later
    // hello.
    return KeptTunnel().hello(port, id, sid);
}

} // namespace

// Qt Test calls initTestCase first, then the other private slots in the order they are declared. A
// slot whose name ends in _data is not a test: it fills the table for the slot of the same name,
// which then runs once per row. Moving a slot can therefore break others, as signInAnswer needs
// bob signed out and the last test deletes a contact that earlier ones list.
class TestTessaLoomServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void answers_data();
    void answers();
    void boundsHold_data();
    void boundsHold();
    void websitePages_data();
    void websitePages();
    void websitePictures();
    void seedingRefusals_data();
    void seedingRefusals();
    void signInAnswer();
    void signInRefusals_data();
    void signInRefusals();
    void objectsByRelation_data();
    void objectsByRelation();
    void contactAddressFollowsItsSession();
    void signOutEndsTheSession();
    void accountStatesRefuseTheSignIn_data();
    void accountStatesRefuseTheSignIn();
    void relayAndLatestVersionAreAnnounced();
    void relayTakesOnlyTheCurrentSession();
    void tunnelEndsWithItsSession();
    void dataSurvivesARestart();
    void createUserRefusals_data();
    void createUserRefusals();
    void newAccountWaitsForItsValidation();
    void signUpPage_data();
    void signUpPage();
    void passwordRetrievalLeavesANotice();
    // Last: it changes alice's status text and her contacts.
    void changesReachTheOtherClient();

private:
    // Signs in at mServer and returns the session id, empty when the sign-in is refused. With root
    // given, the whole answer goes there, refused or not.
    QByteArray signIn(const QByteArray &name, const QByteArray &password, QDomElement *root = nullptr);
    // Returns the raw answer body, so that a caller can take just its status or parse the objects.
    // The pairs must already be form-encoded.
    QByteArray getObjects(const QByteArray &sid, const QByteArray &pairs);

    // Called at the start of each test that uses mAccounts, so that any of them can be the first
    // or the only one to run.
    bool startAccounts();

    // Holds the seeded users for most tests and is started in initTestCase. Its accounts and
    // sessions last from test to test, and the accounts also outlive the restart in
    // dataSurvivesARestart.
    ServerLauncher mServer;
    // New accounts and their mails, apart from the seeded users above.
    ServerLauncher mAccounts;
};

void TestTessaLoomServer::initTestCase()
{
    // Ids and groups as seedNeighbourhood lists them; a group takes only its owner's contacts.
    QVERIFY(mServer.seedNeighbourhood(QStringLiteral("let's share"), QStringLiteral("Friends")));
    // Exit code 1 is the expected refusal. It must also leave no "Strangers" group behind, because
    // signInAnswer later expects alice to have groups 0, 1 and 2 and nothing else.
    QCOMPARE(mServer.run({"addgroup", "alice", "Strangers", "gina"}), 1);
    QVERIFY(mServer.start());
    QVERIFY(mServer.url().startsWith(QLatin1String("http://127.0.0.1:")));
}

void TestTessaLoomServer::answers_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("status");

    // Parameters a client sends along with its commands. Several rows leave them out and are still
    // answered by their own status, so changepassword does not insist on them.
    const QByteArray common = "&ver=3.01.006&lg=&branding=";
    // User 2 is bob, whose password is secret2. The digest sent is a proper one, but of alice's
    // password, so it is the comparison that fails and not the form of the value.
    QTest::newRow("wrong password") << post("changepassword",
                                            "id=2&currentpassword=" + md5("secret1") + "&newpassword=secret3" + common)
                                    << 200 << QByteArray("WRONG_PASSWORD");
    QTest::newRow("unknown user") << post("changepassword",
                                          "id=99&currentpassword=" + md5("secret2") + "&newpassword=secret3" + common)
                                  << 200 << QByteArray("USER_NOT_FOUND");
    // %27 decodes to an apostrophe, giving the id "b'ob". An id that is no number is answered like
    // a user who does not exist, not as a malformed request. The new password is missing as well,
    // and the user is still what gets reported.
    QTest::newRow("id not a number") << post("changepassword", "id=b%27ob&currentpassword=" + md5("secret2") + common)
                                     << 200 << QByteArray("USER_NOT_FOUND");
    QTest::newRow("plain password instead of its digest")
        << post("changepassword", "id=2&currentpassword=secret2&newpassword=secret3") << 200
        << QByteArray("WRONG_PASSWORD");
    // The next three rows fail while the form is decoded: "%zz" has no hex digits, "sid" has no
    // "=", and in %C3%28 the first byte opens a two-byte UTF-8 sequence that 0x28 cannot continue.
    // Each gives 400 before any account is looked at.
    QTest::newRow("malformed escape") << post("changepassword", "id=%zz") << 400 << QByteArray("BAD_REQUEST");
    QTest::newRow("piece without value") << post("changepassword", "id=2&sid") << 400 << QByteArray("BAD_REQUEST");
    QTest::newRow("not utf-8") << post("changepassword", "id=%C3%28") << 400 << QByteArray("BAD_REQUEST");
    // The body is a valid form and only the content type is wrong, so 415 must come from the
    // header alone.
    QTest::newRow("not a form") << post("changepassword", "id=2", "text/plain") << 415 << QByteArray("BAD_REQUEST");
    QTest::newRow("unknown command") << post("nosuchthing", "a=1") << 404 << QByteArray("UNKNOWN_COMMAND");
    QTest::newRow("a form to another website page")
        << QByteArray("POST /software-website/news.php HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded"
                      "\r\nContent-Length: 3\r\n\r\na=1")
        << 404 << QByteArray("UNKNOWN_PAGE");
    // The command part of the path is compared with its case, unlike user names, which are found
    // in any case.
    QTest::newRow("upper-case path") << post("ChangePassword", "a=1") << 404 << QByteArray("UNKNOWN_COMMAND");
    QTest::newRow("other path") << QByteArray("POST /index.php HTTP/1.1\r\nContent-Length: 0\r\n\r\n") << 404
                                << QByteArray("UNKNOWN_COMMAND");
    // The path is a known command, so the answer is 405 for the method and not 404.
    QTest::newRow("get") << QByteArray("GET /commands/cmd_changepassword.php HTTP/1.1\r\n\r\n") << 405
                         << QByteArray("BAD_REQUEST");
    // The content type is right and no body follows. Without a length the server cannot know where
    // a body would end, and must answer 411 instead of waiting for more.
    QTest::newRow("no length") << QByteArray(
        "POST /commands/cmd_changepassword.php HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\n")
                               << 411 << QByteArray("BAD_REQUEST");
    // Chunked encoding is a valid way to send a body, so it gets 501, not implemented, and not the
    // 411 of a request that merely lacks its length.
    QTest::newRow("chunked") << QByteArray(
        "POST /commands/cmd_changepassword.php HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n")
                             << 501 << QByteArray("BAD_REQUEST");
    QTest::newRow("not http") << QByteArray("HELLO\r\n\r\n") << 400 << QByteArray("BAD_REQUEST");
    // Last, as it changes bob's password back and forth.
    QTest::newRow("right password") << post("changepassword",
                                            "id=2&currentpassword=" + md5("secret2") + "&newpassword=secret2" + common)
                                    << 200 << QByteArray("OK");
}

void TestTessaLoomServer::answers()
{
    // QFETCH finds a column by the variable's name and type, so these must agree with the
    // addColumn calls of answers_data.
    QFETCH(QByteArray, request);
    QFETCH(int, code);
    QFETCH(QByteArray, status);
    const Exchange reply = exchange(mServer.port(), request);
    QCOMPARE(reply.code, code);
    // Checked for each row, the HTTP errors included: a client gets an XML body with a status in
    // it even when the request was no HTTP at all.
    QVERIFY2(reply.body.startsWith("<?xml"), reply.body.constData());
    QCOMPARE(statusOf(reply.body), status);
}

void TestTessaLoomServer::websitePages_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("holds");
    QTest::addColumn<QByteArray>("lacks");
    // The parameters a client's page request carries. The language is empty here, and the rows
    // using this query expect English text.
    const QByteArray query = "?param_version=3.01.006&param_lg=&param_branding=";
    QTest::newRow("news, signed out") << "/software-website/news.php" + query + "&param_page=news" << 200
                                      << QByteArray("href=\"website://help_contact\"") << QByteArray("Welcome back");
    // Values come unencoded from the client: read leniently, written escaped.
    QTest::newRow("news, signed in") << "/software-website/news.php" + query + "&param_user_name=<b>Alice" << 200
                                     << QByteArray("Welcome back, &lt;b&gt;Alice") << QByteArray("<b>Alice");
    // A French client asks in French, in any letter case; every text of the page follows.
    const QByteArray french = "?param_version=3.01.006&param_lg=FR&param_branding=";
    QTest::newRow("news in French, signed in")
        << "/software-website/news.php" + french + "&param_page=news&param_user_name=Alice" << 200
        << QByteArray("Bon retour, Alice") << QByteArray("Welcome");
    // Sent without version or branding, so the language alone must be enough to choose the texts.
    QTest::newRow("news in French, nothing in English")
        << QByteArray("/software-website/news.php?param_lg=fr&param_page=news") << 200 << QByteArray("Besoin d'aide ?")
        << QByteArray("Need help");
    QTest::newRow("news in French, the help link kept")
        << "/software-website/news.php" + french + "&param_page=news" << 200
        << QByteArray("href=\"website://help_contact\"") << QByteArray("Share folders");
    QTest::newRow("other key in French") << "/software-website/redirect.php" + french + "&param_page=help_contact"
                                         << 200 << QByteArray("<b id=\"key\">help_contact</b> ne fait pas partie")
                                         << QByteArray("stand-in");
    // The lacks column is empty in this row and the last two, which means there is nothing to rule
    // out; websitePages skips that check for them.
    QTest::newRow("other key") << "/software-website/redirect.php" + query + "&param_page=help_contact" << 200
                               << QByteArray("<b id=\"key\">help_contact</b>") << QByteArray();
    QTest::newRow("the sign-up form") << "/software-website/redirect.php" + query + "&param_page=create_user" << 200
                                      << QByteArray(
                                             "<form method=\"post\" action=\"redirect.php?param_page=create_user\"")
                                      << QByteArray("not part of the stand-in website");
    QTest::newRow("no such page") << QByteArray("/software-website/admin.php") << 404 << QByteArray("UNKNOWN_PAGE")
                                  << QByteArray();
    // This path exists as a command but takes only POST, so a GET gives 405, whereas the unknown
    // page above gives 404.
    QTest::newRow("outside the website") << QByteArray("/commands/cmd_getobjects.php") << 405
                                         << QByteArray("BAD_REQUEST") << QByteArray();
}

void TestTessaLoomServer::websitePages()
{
    QFETCH(QByteArray, path);
    QFETCH(int, code);
    QFETCH(QByteArray, holds);
    QFETCH(QByteArray, lacks);
    // The path goes into the request line as it stands. A row may hold raw "<" and ">" to act like
    // the client, but a blank would end the path early, because blanks separate the parts of that
    // line.
    const Exchange reply = exchange(mServer.port(), "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QCOMPARE(reply.code, code);
    QVERIFY2(reply.body.contains(holds), reply.body.constData());
    // Every array contains the empty one, so without this test a row with an empty lacks column
    // would always fail.
    if (!lacks.isEmpty())
        QVERIFY2(!reply.body.contains(lacks), reply.body.constData());
}

// The banner and the logos are pictures the server draws: a box of the banner's size, and
// a logo as wide as the community's name in its colour, grey when not active.
void TestTessaLoomServer::websitePictures()
{
    // Returns a null image for a wrong status, a wrong content type or data that is no PNG, so the
    // size and null checks further down catch each of these. It uses the raw answer because the
    // content type has to be seen.
    const auto picture = [this](const QByteArray &path) {
        const QByteArray data =
            RawHttp::exchange(mServer.port(), "GET /software-website/" + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        // Header names may come in any letter case, so the head is lowered before comparing. The
        // "\r\n" put before "content-type" below ties the match to the start of a header line.
        const QByteArray head = data.left(data.indexOf("\r\n\r\n")).toLower();
        if (!head.startsWith("http/1.1 200") || !head.contains("\r\ncontent-type: image/png"))
            return QImage();
        // Naming the format keeps QImage from trying its other decoders: data in another picture
        // format gives a null image, even under a PNG content type.
        return QImage::fromData(data.mid(data.indexOf("\r\n\r\n") + 4), "PNG");
    };
    const QImage banner = picture("advertising.php?param_version=3.01.006&param_page=advertising");
    QCOMPARE(banner.size(), QSize(234, 60));
    // The corner pixel and the one three in from it must have different colours, which tells the
    // box's edge from its inside.
    QCOMPARE(banner.pixelColor(0, 0), QColor(0xfb, 0xd3, 0x87));
    QCOMPARE(banner.pixelColor(3, 3), QColor(0xfd, 0xf6, 0xbb));
    // Some of the middle row is text.
    bool text = false;
    // Row 30 is the middle of the 60 rows. The colour must match exactly, so one pixel fully
    // covered by a letter is enough and the blended pixels at letter edges do not count.
    for (int x = 0; x < 234; ++x)
        text = text || banner.pixelColor(x, 30) == QColor(0x33, 0x33, 0x33);
    QVERIFY(text);
    // A French client gets the banner's French words, in the same box; an English one the
    // English words.
    const QImage french = picture("advertising.php?param_version=3.01.006&param_lg=FR&param_page=advertising");
    QCOMPARE(french.size(), banner.size());
    QVERIFY(french != banner);
    // QImage compares content, so this shows that asking for EN and naming no language, as the
    // first request did, give the same picture.
    QCOMPARE(picture("advertising.php?param_version=3.01.006&param_lg=EN&param_page=advertising"), banner);

    // The name is "Weavers & Co". Its "&" must be sent as %26, or it would end the parameter and
    // the logo would carry only the first word.
    const QImage active = picture("logo.php?param_target_community=Weavers%20%26%20Co&param_target_state=1");
    const QImage absent = picture("logo.php?param_target_community=Weavers%20%26%20Co&param_target_state=0");
    const QImage shorter = picture("logo.php?param_target_community=We&param_target_state=1");
    QVERIFY(!active.isNull() && !absent.isNull() && !shorter.isNull());
    // The state may change the colour but not the size. The width has to follow the name, which
    // the two-letter logo below shows by being narrower.
    QCOMPARE(active.size(), absent.size());
    QCOMPARE(active.height(), 30);
    QVERIFY(shorter.width() < active.width());
    // Looks near the top right, away from the bottom-left corner that is rounded off, so the pixel
    // shows the logo's own colour.
    QCOMPARE(absent.pixelColor(absent.width() - 2, 2), QColor(0xa0, 0xa0, 0xa0));
    QVERIFY(active.pixelColor(active.width() - 2, 2) != QColor(0xa0, 0xa0, 0xa0));
    // The same colour on every request.
    const QImage again = picture("logo.php?param_target_community=Weavers%20%26%20Co&param_target_state=1");
    QCOMPARE(again.pixelColor(2, 2), active.pixelColor(2, 2));
    // The name in white; the bottom-left corner rounded off.
    bool white = false;
    // Row 15 is half of the logo's 30 rows, where the letters of the name are crossed.
    for (int x = 0; x < active.width(); ++x)
        white = white || active.pixelColor(x, 15) == QColor(Qt::white);
    QVERIFY(white);
    // Alpha 0 means the rounded corner is left transparent, not painted in some background colour.
    // The corner opposite must be fully opaque, so only the left one is rounded.
    QCOMPARE(active.pixelColor(0, active.height() - 1).alpha(), 0);
    QCOMPARE(active.pixelColor(active.width() - 1, active.height() - 1).alpha(), 255);
}

void TestTessaLoomServer::boundsHold_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("code");
    // Only the headers are sent, with a length of 2000000 and no body after them. The server has
    // to refuse on the announced length; if it waited for the body first, no 413 would come.
    QTest::newRow("body above the bound is refused before it is sent") << QByteArray(
        "POST /commands/cmd_changepassword.php HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
        "Content-Length: 2000000\r\n\r\n") << 413;
    // The value has twenty nines, more than an unsigned 64-bit number can hold (about 1.8 times 10
    // to the 19th). It must be treated as no usable length, hence 411, and not wrap round to some
    // small number.
    QTest::newRow("length beyond any number")
        << QByteArray("POST /commands/cmd_changepassword.php HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n")
        << 411;
    QTest::newRow("headers above the bound") << QByteArray(
        "POST /commands/cmd_changepassword.php HTTP/1.1\r\nX-Fill: " + QByteArray(20000, 'x') + "\r\n\r\n")
                                             << 431;
    // 4097 is one more than 4096, so the sign-up page may take at most 4096 bytes of form. Here
    // too no body follows the headers.
    QTest::newRow("a sign-up form above its bound")
        << QByteArray("POST /software-website/redirect.php?param_page=create_user HTTP/1.1\r\n"
                      "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 4097\r\n\r\n")
        << 413;
}

void TestTessaLoomServer::boundsHold()
{
    QFETCH(QByteArray, request);
    QFETCH(int, code);
    // Just the code is compared, as these rows are about the refusal itself. The request after it
    // names a user who does not exist and so changes nothing.
    QCOMPARE(exchange(mServer.port(), request).code, code);
    // And the server still serves.
    QCOMPARE(statusOf(exchange(mServer.port(), post("changepassword", "id=99")).body), QByteArray("USER_NOT_FOUND"));
}

void TestTessaLoomServer::seedingRefusals_data()
{
    // The exit codes fall into two kinds. 1 means the command was understood but its data refused,
    // such as a taken name or an unknown contact; 2 means the command line itself was wrong, such
    // as an unknown command or missing arguments.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("taken name, other case") << QStringList{"adduser", "ALICE", "secret9", "a2@example.org"} << 1;
    QTest::newRow("bad password") << QStringList{"adduser", "carol", "123", "c@example.org"} << 1;
    QTest::newRow("unknown contact") << QStringList{"befriend", "alice", "nobody"} << 1;
    QTest::newRow("oneself") << QStringList{"befriend", "alice", "alice"} << 1;
    QTest::newRow("unknown seeding command") << QStringList{"dropall"} << 2;
    QTest::newRow("missing arguments") << QStringList{"adduser", "carol"} << 2;
}

void TestTessaLoomServer::seedingRefusals()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    // The commands run while the server is up. Being refused, they must leave the accounts as they
    // were, since later tests compare alice's contacts exactly.
    QCOMPARE(mServer.run(args), exitCode);
}

QByteArray TestTessaLoomServer::signIn(const QByteArray &name, const QByteArray &password, QDomElement *root)
{
    // The port 3728 and the private address are fixed here, and signInAnswer and
    // contactAddressFollowsItsSession look for these same values in the answers. The name and
    // password are put in unescaped, so a caller must pass text that is already fit for a form.
    const Exchange reply = exchange(mServer.port(),
                                    post("opennetwork",
                                         "p=" + password
                                             + "&auth=t0k&port=3728"
                                               "&privateip=192.168.1.20&pathmere=YES&u="
                                             + name + "&ver=3.01.006&lg=en&branding="));
    const QDomElement answer = answerRoot(reply.body);
    if (root)
        *root = answer;
    // A refused sign-in has no "sid" element, so text() gives an empty string and the caller can
    // test the result with isEmpty().
    return text(answer, QStringLiteral("sid")).toLatin1();
}

QByteArray TestTessaLoomServer::getObjects(const QByteArray &sid, const QByteArray &pairs)
{
    // In the pairs, %5B and %5D are square brackets: "types%5B0%5D=USER&ids%5B0%5D=2" reads as
    // types[0]=USER and ids[0]=2, that is user 2.
    return exchange(mServer.port(), post("getobjects", pairs + "&ver=3.01.006&lg=en&branding=&sid=" + sid)).body;
}

void TestTessaLoomServer::signInAnswer()
{
    QDomElement answer;
    // Signs in as "Alice" while the account was seeded as "alice". The name is found in any case,
    // and the answer below must give the stored spelling.
    const QByteArray sid = signIn("Alice", "secret1", &answer);
    QCOMPARE(text(answer, QStringLiteral("status")), QStringLiteral("OK"));
    QCOMPARE(sid.size(), 32);
    QCOMPARE(text(answer, QStringLiteral("meid")), QStringLiteral("1"));
    // Both elements must be present even though this server has no relay to list;
    // relayAndLatestVersionAreAnnounced checks that "tunnels" is then empty.
    QVERIFY(!answer.firstChildElement(QStringLiteral("tunnels")).isNull());
    QVERIFY(!answer.firstChildElement(QStringLiteral("chat")).isNull());

    const QDomElement me = answer.firstChildElement(QStringLiteral("me"));
    QCOMPARE(text(me, QStringLiteral("id")), QStringLiteral("1"));
    QCOMPARE(text(me, QStringLiteral("name")), QStringLiteral("alice"));
    // The account was made in initTestCase during this run, so its creation date is today's,
    // counted in UTC and not in local time.
    QCOMPARE(text(me, QStringLiteral("creationdate")), QDateTime::currentDateTimeUtc().date().toString(Qt::ISODate));
    // My address: the key kept for me, where the server saw me, what I posted.
    const QString myKey = text(me, QStringLiteral("address/key"));
    QCOMPARE(myKey.size(), 32);
    // The public address is the one the connection came from, while the private address and the
    // port are what signIn posted.
    QCOMPARE(text(me, QStringLiteral("address/publicip")), QStringLiteral("127.0.0.1"));
    QCOMPARE(text(me, QStringLiteral("address/privateip")), QStringLiteral("192.168.1.20"));
    QCOMPARE(text(me, QStringLiteral("address/port")), QStringLiteral("3728"));

    // Group 0 is the default group, which comes first, ahead of alice's own two. The last child is
    // therefore group 2, whose name is checked next.
    QCOMPARE(summary(answer.firstChildElement(QStringLiteral("groups"))),
             QStringList({"group:0", "group:1", "group:2"}));
    QCOMPARE(text(answer.firstChildElement(QStringLiteral("groups")).lastChildElement(), QStringLiteral("name")),
             QStringLiteral("Work"));
    // Accepted contacts come first in id order, then user 3, who invited alice, then user 4, whom
    // she invited. Only accepted contacts carry groups; 6 is in the default group alone.
    const QDomElement users = answer.firstChildElement(QStringLiteral("users"));
    QCOMPARE(
        summary(users),
        QStringList({"accepteduser:2+1", "accepteduser:5+1+2", "accepteduser:6+0", "invitemeuser:3", "inviteduser:4"}));
    // The first accepted user is bob, as his id 2 is the lowest. This test relies on his never
    // having signed in, so it must stay ahead of contactAddressFollowsItsSession, which signs him
    // in and leaves him so.
    const QDomElement bob = users.firstChildElement(QStringLiteral("accepteduser"));
    QCOMPARE(text(bob, QStringLiteral("name")), QStringLiteral("bob"));
    QCOMPARE(text(bob, QStringLiteral("address/key")).size(), 32);
    QVERIFY(text(bob, QStringLiteral("address/key")) != myKey);
    // bob is not signed in: no address to dial.
    QVERIFY(bob.firstChildElement(QStringLiteral("address")).firstChildElement(QStringLiteral("publicip")).isNull());
    QCOMPARE(text(users.firstChildElement(QStringLiteral("invitemeuser")), QStringLiteral("message")),
             QStringLiteral("let's share"));
}

void TestTessaLoomServer::signInRefusals_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("status");
    // secret2 is bob's password, so a password that is valid for another account must not open
    // this one.
    QTest::newRow("wrong password") << QByteArray("alice") << QByteArray("secret2") << QByteArray("WRONG_PASSWORD");
    QTest::newRow("digest instead of the password")
        << QByteArray("alice") << md5("secret1") << QByteArray("WRONG_PASSWORD");
    QTest::newRow("unknown user") << QByteArray("zoe") << QByteArray("secret1") << QByteArray("USER_NOT_FOUND");
    // An empty name is answered like an unknown one, not as a bad request.
    QTest::newRow("no user") << QByteArray() << QByteArray("secret1") << QByteArray("USER_NOT_FOUND");
}

void TestTessaLoomServer::signInRefusals()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, status);
    QDomElement answer;
    // A refusal must hand out neither a session id nor a "me" element, whatever the status says.
    QVERIFY(signIn(name, password, &answer).isEmpty());
    QCOMPARE(text(answer, QStringLiteral("status")).toLatin1(), status);
    QVERIFY(answer.firstChildElement(QStringLiteral("me")).isNull());
}

void TestTessaLoomServer::objectsByRelation_data()
{
    QTest::addColumn<QByteArray>("pairs");
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QStringList>("elements");
    QTest::newRow("one contact") << QByteArray("types%5B0%5D=USER&ids%5B0%5D=2") << QByteArray("OK")
                                 << QStringList{"accepteduser:2+1"};
    // Asks for ids 4, 3, 1 and 6 in that order and expects them back in it, so the server may
    // neither sort them nor group them by relation. Asking for one's own id gives "me" and not a
    // kind of contact.
    QTest::newRow("each relation in request order")
        << QByteArray("types%5B0%5D=USER&types%5B1%5D=USER&types%5B2%5D=USER&types%5B3%5D=USER"
                      "&ids%5B0%5D=4&ids%5B1%5D=3&ids%5B2%5D=1&ids%5B3%5D=6")
        << QByteArray("OK") << QStringList{"inviteduser:4", "invitemeuser:3", "me:1", "accepteduser:6+0"};
    // The answer names the id and nothing else, and has the same form as for the number 999 in the
    // next row, so it tells the caller nothing about the user.
    QTest::newRow("a stranger is not found")
        << QByteArray("types%5B0%5D=USER&ids%5B0%5D=7") << QByteArray("OK") << QStringList{"usernotfound:7"};
    QTest::newRow("no such user") << QByteArray("types%5B0%5D=USER&ids%5B0%5D=999") << QByteArray("OK")
                                  << QStringList{"usernotfound:999"};
    QTest::newRow("groups: mine, the default, another's")
        << QByteArray("types%5B0%5D=GROUP&types%5B1%5D=GROUP&types%5B2%5D=GROUP&ids%5B0%5D=2&ids%5B1%5D=0&ids%5B2%5D=3")
        << QByteArray("OK") << QStringList{"group:2", "group:0", "groupnotfound:3"};
    // A single UNKNOWN with id 0 asks for the lot. The objects come flat under the root, in the
    // same order as the lists of the sign-in answer: me, the groups, then the users by relation.
    QTest::newRow("everything") << QByteArray("types%5B0%5D=UNKNOWN&ids%5B0%5D=0") << QByteArray("OK")
                                << QStringList{"me:1",
                                               "group:0",
                                               "group:1",
                                               "group:2",
                                               "accepteduser:2+1",
                                               "accepteduser:5+1+2",
                                               "accepteduser:6+0",
                                               "invitemeuser:3",
                                               "inviteduser:4"};
    QTest::newRow("chat message") << QByteArray("types%5B0%5D=CHATMESSAGE&ids%5B0%5D=12") << QByteArray("OK")
                                  << QStringList{"chatmessagenotfound:12"};
    // Entry 0 has a kind the server does not know and entry 1 an id that is no number. Both are
    // passed over without an error, leaving the status OK and no elements.
    QTest::newRow("unknown kind and bad id are skipped")
        << QByteArray("types%5B0%5D=ROCKET&types%5B1%5D=USER&ids%5B0%5D=1&ids%5B1%5D=x") << QByteArray("OK")
        << QStringList{};
    // Types and ids belong together by index. Two types with one id cannot be paired, so the whole
    // request is refused, including the first pair, which would have been valid.
    QTest::newRow("lists of different lengths") << QByteArray("types%5B0%5D=USER&types%5B1%5D=USER&ids%5B0%5D=2")
                                                << QByteArray("INVALID_PARAMETERS") << QStringList{};
}

void TestTessaLoomServer::objectsByRelation()
{
    QFETCH(QByteArray, pairs);
    QFETCH(QByteArray, status);
    QFETCH(QStringList, elements);
    // Signing in afresh for each row ends the session of the row before, so no row depends on what
    // another one left.
    const QByteArray sid = signIn("alice", "secret1");
    QVERIFY(!sid.isEmpty());
    const QDomElement answer = answerRoot(getObjects(sid, pairs));
    QCOMPARE(text(answer, QStringLiteral("status")).toLatin1(), status);
    QCOMPARE(summary(answer), elements);
}

void TestTessaLoomServer::contactAddressFollowsItsSession()
{
    // Alice's session is opened first and must go on working after bob signs in, since a sign-in
    // replaces only the sessions of the same user.
    const QByteArray alice = signIn("alice", "secret1");
    QVERIFY(!signIn("bob", "secret2").isEmpty());
    // The root holds the status first and the requested objects after it, so the next sibling is
    // the one user asked for.
    const QDomElement bob = answerRoot(getObjects(alice, "types%5B0%5D=USER&ids%5B0%5D=2"))
                                .firstChildElement(QStringLiteral("status"))
                                .nextSiblingElement();
    QCOMPARE(bob.tagName(), QStringLiteral("accepteduser"));
    QCOMPARE(text(bob, QStringLiteral("address/publicip")), QStringLiteral("127.0.0.1"));
    QCOMPARE(text(bob, QStringLiteral("address/privateip")), QStringLiteral("192.168.1.20"));
    QCOMPARE(text(bob, QStringLiteral("address/port")), QStringLiteral("3728"));
    // The version bob's client announced at its sign-in.
    QCOMPARE(text(bob, QStringLiteral("version")), QStringLiteral("3.01.006"));
}

void TestTessaLoomServer::signOutEndsTheSession()
{
    const QByteArray first = signIn("erin", "secret3");
    const QByteArray second = signIn("erin", "secret3");
    // Both sign-ins use the same name and password, so a session id must be made anew each time
    // and not derived from the account.
    QVERIFY(!first.isEmpty() && first != second);
    // Asks for user 1. Only the status of the answer is compared, so it does not matter how erin
    // is related to that user.
    const QByteArray one = "types%5B0%5D=USER&ids%5B0%5D=1";
    // A new sign-in replaces the earlier session.
    QCOMPARE(statusOf(getObjects(first, one)), QByteArray("SID_NOT_FOUND"));
    // The refused request with the old session id must not have harmed the new session.
    QCOMPARE(statusOf(getObjects(second, one)), QByteArray("OK"));
    QCOMPARE(statusOf(getObjects("", one)), QByteArray("SID_NOT_FOUND"));
    QCOMPARE(statusOf(exchange(mServer.port(), post("closenetwork", "ver=3.01.006&sid=" + second)).body),
             QByteArray("OK"));
    QCOMPARE(statusOf(getObjects(second, one)), QByteArray("SID_NOT_FOUND"));
    // Closing twice reports the missing session the second time instead of giving OK again.
    QCOMPARE(statusOf(exchange(mServer.port(), post("closenetwork", "ver=3.01.006&sid=" + second)).body),
             QByteArray("SID_NOT_FOUND"));
}

void TestTessaLoomServer::accountStatesRefuseTheSignIn_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QString>("email");
    QTest::newRow("e-mail not validated: the address comes back")
        << QByteArray("nina") << QByteArray("secret7") << QByteArray("EMAIL_NOT_VALIDATED")
        << QStringLiteral("nina@example.org");
    QTest::newRow("suspended") << QByteArray("otto") << QByteArray("secret8") << QByteArray("USER_SUSPENDED")
                               << QString();
    // Without the password nothing is told of the account.
    QTest::newRow("suspended, wrong password")
        << QByteArray("otto") << QByteArray("secret7") << QByteArray("WRONG_PASSWORD") << QString();
    QTest::newRow("not validated, wrong password")
        << QByteArray("nina") << QByteArray("secret8") << QByteArray("WRONG_PASSWORD") << QString();
}

void TestTessaLoomServer::accountStatesRefuseTheSignIn()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, status);
    QFETCH(QString, email);
    QDomElement answer;
    QVERIFY(signIn(name, password, &answer).isEmpty());
    QCOMPARE(text(answer, QStringLiteral("status")).toLatin1(), status);
    // Compared in each row. text() gives an empty string for a missing element, which matches the
    // empty column where no address may be told.
    QCOMPARE(text(answer, QStringLiteral("email")), email);
    QVERIFY(answer.firstChildElement(QStringLiteral("me")).isNull());

    // Unknown user gives 1 and a value other than yes or no gives 2, the same split as in
    // seedingRefusals. Neither command changes an account, so repeating them for each row does no
    // harm.
    QCOMPARE(mServer.run({"suspend", "nobody", "yes"}), 1);
    QCOMPARE(mServer.run({"emailvalidated", "nina", "maybe"}), 2);
}

void TestTessaLoomServer::relayAndLatestVersionAreAnnounced()
{
    ServerLauncher relayed;
    QVERIFY(relayed.addUser(QStringLiteral("ivan"), QStringLiteral("secret9"), QStringLiteral("ivan@example.org")));
    relayed.setServerOptions({QStringLiteral("--relay"), QStringLiteral("127.0.0.2:0"),
                              QStringLiteral("--latest-version"), QStringLiteral("3.02.001")});
    QVERIFY(relayed.start());
    // The request is written out here because signIn() always talks to mServer.
    const Exchange reply = exchange(relayed.port(),
                                    post("opennetwork",
                                         "p=secret9&auth=t0k&port=3728&privateip="
                                         "&pathmere=YES&u=ivan&ver=3.01.006&lg=&branding="));
    const QDomElement answer = answerRoot(reply.body);
    QCOMPARE(text(answer, QStringLiteral("status")), QStringLiteral("OK"));
    QCOMPARE(text(answer, QStringLiteral("latestversion")), QStringLiteral("3.02.001"));
    QCOMPARE(text(answer, QStringLiteral("tunnels/tunnel/id")), QStringLiteral("1"));
    QCOMPARE(text(answer, QStringLiteral("tunnels/tunnel/ip")), QStringLiteral("127.0.0.2"));
    QCOMPARE(text(answer, QStringLiteral("me/address/relayip")), QStringLiteral("127.0.0.2"));
    QCOMPARE(text(answer, QStringLiteral("me/address/publicip")), QStringLiteral("127.0.0.1"));

    // Without the options: no tunnel, no version, no relay.
    QDomElement plain;
    // mServer was started without these options, which makes it the counterpart for the checks of
    // what must be absent.
    QVERIFY(!signIn("alice", "secret1", &plain).isEmpty());
    QVERIFY(plain.firstChildElement(QStringLiteral("tunnels")).firstChildElement().isNull());
    QVERIFY(plain.firstChildElement(QStringLiteral("latestversion")).isNull());
    QVERIFY(plain.firstChildElement(QStringLiteral("me"))
                .firstChildElement(QStringLiteral("address"))
                .firstChildElement(QStringLiteral("relayip"))
                .isNull());

    ServerLauncher badRelay;
    // The value has no port and is a name, not a numeric address. The server has to refuse to
    // start instead of running without the relay it was asked for.
    badRelay.setServerOptions({QStringLiteral("--relay"), QStringLiteral("relay.example.org")});
    QVERIFY(!badRelay.start());
}

void TestTessaLoomServer::relayTakesOnlyTheCurrentSession()
{
    ServerLauncher relayed;
    QVERIFY(relayed.addUser(QStringLiteral("ivan"), QStringLiteral("secret9"), QStringLiteral("ivan@example.org")));
    QVERIFY(relayed.addUser(QStringLiteral("jude"), QStringLiteral("secret9"), QStringLiteral("jude@example.org")));
    relayed.setRelay(true);
    QVERIFY(relayed.start());
    // Returns the session id and stores the user's id through the pointer, because a relay hello
    // needs both and the pair must belong together.
    const auto signInAt = [&relayed](const QByteArray &name, qint32 *id) {
        const QDomElement answer = answerRoot(exchange(relayed.port(),
                                                       post("opennetwork",
                                                            "p=secret9&auth=t0k&port=3728&privateip=&pathmere=YES&u="
                                                                + name + "&ver=3.01.006&lg=&branding="))
                                                  .body);
        *id = text(answer, QStringLiteral("meid")).toInt();
        return text(answer, QStringLiteral("sid")).toLatin1();
    };
    qint32 ivan = 0, jude = 0;
    const QByteArray first = signInAt("ivan", &ivan);
    const QByteArray judes = signInAt("jude", &jude);
    // Without this check an empty session id or an id of 0 would make the refusals below pass for
    // the wrong reason.
    QVERIFY(ivan > 0 && jude > 0 && !first.isEmpty() && !judes.isEmpty());

    QCOMPARE(relayHello(relayed.relayPort(), ivan, first), quint16(0xF008));
    // Another user's session, a made-up one, none at all: refused like an unknown user.
    QCOMPARE(relayHello(relayed.relayPort(), ivan, judes), quint16(0));
    // This one has 32 characters like a real session id, so it must fail because no such session
    // exists and not because of its shape.
    QCOMPARE(relayHello(relayed.relayPort(), ivan, "0123456789abcdef0123456789abcdef"), quint16(0));
    QCOMPARE(relayHello(relayed.relayPort(), ivan, QByteArray()), quint16(0));
    // Here the session id is a current one and only the user id is wrong, so the relay must check
    // the two together.
    QCOMPARE(relayHello(relayed.relayPort(), 9999, first), quint16(0));
    // A new sign-in ends the earlier session, and signing out ends the new one.
    const QByteArray second = signInAt("ivan", &ivan);
    QCOMPARE(relayHello(relayed.relayPort(), ivan, first), quint16(0));
    QCOMPARE(relayHello(relayed.relayPort(), ivan, second), quint16(0xF008));
    QCOMPARE(statusOf(exchange(relayed.port(), post("closenetwork", "ver=3.01.006&lg=&branding=&sid=" + second)).body),
             QByteArray("OK"));
    QCOMPARE(relayHello(relayed.relayPort(), ivan, second), quint16(0));
}

void TestTessaLoomServer::tunnelEndsWithItsSession()
{
    ServerLauncher relayed;
    QVERIFY(relayed.addUser(QStringLiteral("kim"), QStringLiteral("secret9"), QStringLiteral("kim@example.org")));
    relayed.setRelay(true);
    QVERIFY(relayed.start());
    qint32 kim = 0;
    // Each call is a new sign-in and so ends the session before it. The test uses that on purpose
    // for its first step.
    const auto signInAt = [&relayed, &kim]() {
        const QDomElement answer = answerRoot(exchange(relayed.port(),
                                                       post("opennetwork",
                                                            "p=secret9&auth=t0k&port=3728&privateip=&pathmere=YES&u=kim"
                                                            "&ver=3.01.006&lg=&branding="))
                                                  .body);
        kim = text(answer, QStringLiteral("meid")).toInt();
        return text(answer, QStringLiteral("sid")).toLatin1();
    };
    // A later sign-in ends the tunnel of the session before.
    const QByteArray first = signInAt();
    KeptTunnel one;
    QVERIFY(one.open(relayed.relayPort(), kim, first));
    // Shows first that the tunnel stays open when nothing happens. Without it, a relay that
    // dropped each tunnel shortly after the hello would pass the checks that follow.
    QVERIFY(!one.endsWithin(300));
    const QByteArray second = signInAt();
    QVERIFY(one.endsWithin(TestWait::ceiling()));
    // Signing out ends it.
    KeptTunnel two;
    QVERIFY(two.open(relayed.relayPort(), kim, second));
    QCOMPARE(statusOf(exchange(relayed.port(), post("closenetwork", "ver=3.01.006&lg=&branding=&sid=" + second)).body),
             QByteArray("OK"));
    QVERIFY(two.endsWithin(TestWait::ceiling()));
    // So does a suspension, made by another process on the same store.
    const QByteArray third = signInAt();
    KeptTunnel three;
    QVERIFY(three.open(relayed.relayPort(), kim, third));
    // The suspension comes from outside the server and no request follows it, so the server has to
    // notice the change by itself and end the tunnel.
    QCOMPARE(relayed.run({"suspend", "kim", "yes"}), 0);
    QVERIFY(three.endsWithin(TestWait::ceiling()));
}

void TestTessaLoomServer::dataSurvivesARestart()
{
    QCOMPARE(
        statusOf(exchange(mServer.port(),
                          post("changepassword", "id=1&currentpassword=" + md5("secret1") + "&newpassword=newpass1"))
                     .body),
        QByteArray("OK"));
    // The server may come back on another port, so the calls below ask mServer.port() again
    // instead of keeping a number from before the restart.
    const quint16 oldPort = mServer.port();
    mServer.stop();
    QVERIFY(mServer.start());
    QVERIFY(mServer.port() != 0);
    Q_UNUSED(oldPort);
    QCOMPARE(
        statusOf(exchange(mServer.port(),
                          post("changepassword", "id=1&currentpassword=" + md5("secret1") + "&newpassword=secret1"))
                     .body),
        QByteArray("WRONG_PASSWORD"));
    // Proves that the changed password was kept, and puts secret1 back at the same time.
    // changesReachTheOtherClient signs alice in with it later.
    QCOMPARE(
        statusOf(exchange(mServer.port(),
                          post("changepassword", "id=1&currentpassword=" + md5("newpass1") + "&newpassword=secret1"))
                     .body),
        QByteArray("OK"));
    // Seeded accounts came back too: bob's password still holds.
    QCOMPARE(
        statusOf(exchange(mServer.port(),
                          post("changepassword", "id=2&currentpassword=" + md5("secret2") + "&newpassword=secret2"))
                     .body),
        QByteArray("OK"));
    // One line per request in the server's log, never a parameter.
    const QByteArray log = mServer.log();
    QVERIFY(log.contains("POST /commands/cmd_changepassword.php 200"));
    // The seeded passwords used here begin with "secret", so this one search covers them, and the
    // next line covers the digest form that changepassword is sent.
    QVERIFY(!log.contains("secret"));
    QVERIFY(!log.contains(md5("secret1")));
}

bool TestTessaLoomServer::startAccounts()
{
    // Returning early also keeps "Taken1" from being added a second time, which would be refused
    // as a taken name and make this return false.
    if (mAccounts.isRunning())
        return true;
    // The user is added before the start, and a failure there skips the start, so true means that
    // both worked.
    return mAccounts.addUser(QStringLiteral("Taken1"), QStringLiteral("secret1"), QStringLiteral("t@example.org"))
        && mAccounts.start();
}

void TestTessaLoomServer::createUserRefusals_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("status");
    // Starts with "&" so that it can follow the fields of a row. The row "nothing" cuts that sign
    // off with mid(1) and so sends no name, password or address at all; the name is then what gets
    // reported.
    const QByteArray rest = "&mailing=YES&community=&ver=3.01.006&lg=&branding=";
    // A name must have 6 to 16 characters. This row and the next stand just outside both ends,
    // with 5 and 17.
    QTest::newRow("5 characters") << QByteArray("u=short&p=secret1&email=a%40x.org" + rest)
                                  << QByteArray("INVALID_NAME");
    QTest::newRow("17 characters") << QByteArray("u=abcdefghijklmnopq&p=secret1&email=a%40x.org" + rest)
                                   << QByteArray("INVALID_NAME");
    // The bytes E2 84 AA are the Kelvin sign, which looks like a K and becomes a plain "k" when
    // lowered by the Unicode rules. Since names are matched in any case, such a character could
    // make two spellings count as one name.
    QTest::newRow("Kelvin sign") << QByteArray("u=kelvin%E2%84%AA&p=secret1&email=a%40x.org" + rest)
                                 << QByteArray("INVALID_NAME");
    QTest::newRow("blank") << QByteArray("u=new%20user&p=secret1&email=a%40x.org" + rest) << QByteArray("INVALID_NAME");
    QTest::newRow("short password") << QByteArray("u=newuser&p=abc&email=a%40x.org" + rest)
                                    << QByteArray("INVALID_PASSWORD");
    QTest::newRow("no @") << QByteArray("u=newuser&p=secret1&email=ax.org" + rest) << QByteArray("INVALID_EMAIL");
    // %0A is a line break and %3A a colon, so the decoded address goes on with a line "Bcc:b@y".
    // In a mail's header that would count as a field of its own, so the address must be refused
    // although it holds an @.
    QTest::newRow("line break") << QByteArray("u=newuser&p=secret1&email=a%40x.org%0ABcc%3Ab%40y" + rest)
                                << QByteArray("INVALID_EMAIL");
    QTest::newRow("taken in another case")
        << QByteArray("u=TAKEN1&p=secret1&email=a%40x.org" + rest) << QByteArray("USER_ALREADY_EXISTS");
    QTest::newRow("nothing") << QByteArray(rest.mid(1)) << QByteArray("INVALID_NAME");
}

void TestTessaLoomServer::createUserRefusals()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, status);
    QVERIFY(startAccounts());
    QCOMPARE(statusOf(exchange(mAccounts.port(), post("createuser", body)).body), status);
    QByteArray out;
    QCOMPARE(mAccounts.run({QStringLiteral("outbox")}, &out), 0);
    // The outbox command prints the mails left so far. None may name "newuser", as a refused
    // sign-up must not send anything.
    QVERIFY2(!out.contains("newuser"), out.constData());
}

// A new account signs in only once its address is validated; a changed address waits
// again. Each step that would mail something leaves it in the outbox.
void TestTessaLoomServer::newAccountWaitsForItsValidation()
{
    QVERIFY(startAccounts());
    const quint16 port = mAccounts.port();
    const QByteArray common = "&ver=3.01.006&lg=&branding=";
    const auto status = [port](const QByteArray &command, const QByteArray &body) {
        return statusOf(exchange(port, post(command, body)).body);
    };
    // Signs in with the lower-case name and the account's right password, so the status depends on
    // the state of the account alone. The address in the answer, if there is one, goes out through
    // the pointer.
    const auto signInStatus = [port, common](QString *email) {
        const QDomElement answer =
            answerRoot(exchange(port,
                                post("opennetwork",
                                     "p=pass.word-1&auth=t0k&port=3728&privateip=&pathmere=YES&u=new*comer" + common))
                           .body);
        *email = text(answer, QStringLiteral("email"));
        return text(answer, QStringLiteral("status")).toLatin1();
    };
    // Runs the command anew on each call, so a check made after a step sees the mails that step
    // left.
    const auto outbox = [this] {
        QByteArray out;
        mAccounts.run({QStringLiteral("outbox")}, &out);
        return out;
    };

    // The name and the password contain "*", "." and "-", which must be accepted as well as
    // letters and digits.
    QCOMPARE(
        status("createuser", "u=New*Comer&p=pass.word-1&email=nc%40example.org&mailing=NO&community=chess" + common),
        QByteArray("OK"));
    // An account that still waits for its validation already holds its name, in any letter case.
    QCOMPARE(status("createuser", "u=new*comer&p=pass.word-2&email=x%40example.org&mailing=NO&community=" + common),
             QByteArray("USER_ALREADY_EXISTS"));
    QString email;
    QCOMPARE(signInStatus(&email), QByteArray("EMAIL_NOT_VALIDATED"));
    QCOMPARE(email, QStringLiteral("nc@example.org"));
    // The mail carries the name as it was first written, New*Comer, not the lower-case form used
    // to sign in.
    QVERIFY2(outbox().contains("validation nc@example.org New*Comer: "), outbox().constData());

    // The password is the proof; a wrong one changes nothing and mails nothing.
    QCOMPARE(status("changeemail", "u=new*comer&p=pass.word-2&email=other%40example.org" + common),
             QByteArray("WRONG_PASSWORD"));
    QCOMPARE(status("changeemail", "u=nobody1&p=pass.word-1&email=other%40example.org" + common),
             QByteArray("USER_NOT_FOUND"));
    QCOMPARE(status("changeemail", "u=new*comer&p=pass.word-1&email=no-at-sign" + common), QByteArray("INVALID_EMAIL"));
    // Two of the three refused requests named this address, so its absence shows that the checks
    // come before any mail is made.
    QVERIFY(!outbox().contains("other@example.org"));
    // The address can be changed before the first one was validated. It needs no session, which
    // such a user could not get, only name and password.
    QCOMPARE(status("changeemail", "u=new*comer&p=pass.word-1&email=other%40example.org" + common), QByteArray("OK"));
    QVERIFY2(outbox().contains("validation other@example.org New*Comer: "), outbox().constData());
    QCOMPARE(signInStatus(&email), QByteArray("EMAIL_NOT_VALIDATED"));
    QCOMPARE(email, QStringLiteral("other@example.org"));

    // Sets the state through the launcher's command, and the running server must go by it at the
    // very next sign-in, without a restart.
    QCOMPARE(mAccounts.run({QStringLiteral("emailvalidated"), QStringLiteral("new*comer"), QStringLiteral("yes")}), 0);
    QCOMPARE(signInStatus(&email), QByteArray("OK"));

    // Mails show on stderr, passwords nowhere.
    QTRY_VERIFY2(mAccounts.log().contains("mail validation to other@example.org for New*Comer"),
                 mAccounts.log().constData());
    // Searching for the common start "pass.word" covers the right password and the wrong one tried
    // above.
    QVERIFY(!mAccounts.log().contains("pass.word"));
    QVERIFY(!outbox().contains("pass.word"));
}

void TestTessaLoomServer::signUpPage_data()
{
    // The form as a browser posts it; the page's answer, what it holds and lacks; and how
    // a sign-in with the form's name and password is then answered.
    QTest::addColumn<QByteArray>("form");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("holds");
    QTest::addColumn<QByteArray>("lacks");
    QTest::addColumn<QByteArray>("signIn");
    // The name must stay the first field, since signUpPage cuts it out of the form by position.
    // Values are given already encoded.
    const auto form = [](const QByteArray &name, const QByteArray &password, const QByteArray &again,
                         const QByteArray &email) -> QByteArray {
        // The return type is written out because a chain of "+" can be a string builder expression
        // that refers to its parts; as a QByteArray the result owns its bytes.
        return "name=" + name + "&password=" + password + "&again=" + again + "&email=" + email;
    };
    QTest::newRow("made") << form("Sign.Up-1", "pass-word1", "pass-word1", "su%40example.org") << 200
                          << QByteArray("The account <b>Sign.Up-1</b> is made") << QByteArray("class=\"error\"")
                          << QByteArray("OK");
    QTest::newRow("name too short") << form("sign1", "pass-word1", "pass-word1", "su%40example.org") << 200
                                    << QByteArray("The user name must have 6 to 16 characters") << QByteArray("is made")
                                    << QByteArray("USER_NOT_FOUND");
    // The name decodes to "<script>alert(1)", which has exactly 16 characters. Its length is thus
    // allowed, and it must be refused for its characters. The form is shown again with the name in
    // it, so the value has to come back escaped.
    QTest::newRow("name with markup") << form("%3Cscript%3Ealert(1)", "pass-word1", "pass-word1", "su%40example.org")
                                      << 200 << QByteArray("value=\"&lt;script&gt;alert(1)\"") << QByteArray("<script>")
                                      << QByteArray("USER_NOT_FOUND");
    // In a form "+" stands for a blank, so the server sees "pass word". Its 9 characters are
    // within the length, and the blank is what breaks the rule.
    QTest::newRow("password not by the rule") << form("sign.up2", "pass+word", "pass+word", "su%40example.org") << 200
                                              << QByteArray("The password must have 6 to 16 characters")
                                              << QByteArray("is made") << QByteArray("USER_NOT_FOUND");
    QTest::newRow("passwords differ") << form("sign.up3", "pass-word1", "pass-word2", "su%40example.org") << 200
                                      << QByteArray("The two passwords differ") << QByteArray("is made")
                                      << QByteArray("USER_NOT_FOUND");
    QTest::newRow("address without @") << form("sign.up4", "pass-word1", "pass-word1", "example.org") << 200
                                       << QByteArray("The e-mail address must hold an @") << QByteArray("is made")
                                       << QByteArray("USER_NOT_FOUND");
    // The refill keeps the name and the address, never the password.
    QTest::newRow("name taken in another case") << form("TAKEN1", "pass-word1", "pass-word1", "su%40example.org") << 200
                                                << QByteArray("The user name TAKEN1 is taken")
                                                << QByteArray("value=\"pass-word1\"") << QByteArray("WRONG_PASSWORD");
    // A person reads this page, so an unreadable form gets 200 and a sentence, where a command
    // answers 400. There is no name to sign in with, hence the empty last column.
    QTest::newRow("not a form") << QByteArray("name=%zz") << 200 << QByteArray("The form could not be read")
                                << QByteArray("is made") << QByteArray();
}

// The website's sign-up page makes the account as "CreateUser" does and says how it went
// in words; a new account signs in at once.
void TestTessaLoomServer::signUpPage()
{
    QFETCH(QByteArray, form);
    QFETCH(int, code);
    QFETCH(QByteArray, holds);
    QFETCH(QByteArray, lacks);
    QFETCH(QByteArray, signIn);
    QVERIFY(startAccounts());
    const Exchange reply = exchange(mAccounts.port(),
                                    "POST /software-website/redirect.php?param_page=create_user HTTP/1.1\r\n"
                                    "Host: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                    "Content-Length: "
                                        + QByteArray::number(form.size()) + "\r\n\r\n" + form);
    QCOMPARE(reply.code, code);
    QVERIFY2(reply.body.contains(holds), reply.body.constData());
    QVERIFY2(!reply.body.contains(lacks), reply.body.constData());
    // An empty column means the row has no account to try, so the sign-in is left out.
    if (signIn.isEmpty())
        return;
    // Skips the 5 characters of "name=" and stops before the first "&". In "name=Sign.Up-1&..."
    // that sign is at 14, so mid(5, 9) gives "Sign.Up-1". The name stays encoded as it was and can
    // go straight into the next form.
    const QByteArray name = form.mid(5, form.indexOf('&') - 5);
    // Always signs in with pass-word1. For a refused form this shows that no account was made; for
    // TAKEN1 it finds the seeded Taken1, whose password is secret1, which is why that row expects
    // WRONG_PASSWORD.
    const QDomElement answer = answerRoot(
        exchange(
            mAccounts.port(),
            post("opennetwork", "p=pass-word1&auth=t0k&port=3728&privateip=&u=" + name + "&ver=3.01.006&lg=&branding="))
            .body);
    QCOMPARE(text(answer, QStringLiteral("status")).toLatin1(), signIn);
    QVERIFY(!mAccounts.log().contains("pass-word"));
}

void TestTessaLoomServer::passwordRetrievalLeavesANotice()
{
    QVERIFY(startAccounts());
    const quint16 port = mAccounts.port();
    const auto retrieve = [port](const QByteArray &name) {
        return statusOf(exchange(port, post("retrievepassword", "u=" + name + "&ver=3.01.006&lg=&branding=")).body);
    };
    // An unknown name is reported as such, and the requests refused here do not count towards the
    // limit tested below.
    QCOMPARE(retrieve("nobody1"), QByteArray("USER_NOT_FOUND"));
    // The name is looked up as it came, blanks and all.
    QCOMPARE(retrieve("%20Taken1"), QByteArray("USER_NOT_FOUND"));
    // The name is found in any case, while the notice must show it as stored, Taken1, and go to
    // the address stored with it.
    QCOMPARE(retrieve("taken1"), QByteArray("OK"));
    QByteArray out;
    QCOMPARE(mAccounts.run({QStringLiteral("outbox")}, &out), 0);
    QVERIFY2(out.contains("password-reset t@example.org Taken1: "), out.constData());
    QVERIFY(!out.contains("secret1"));
    // An account is not a mail cannon.
    int sent = 1;
    // The count starts at 1 for the request above, and nine more must succeed to bring it to 10.
    // At 10 the first condition stops the loop before another request is sent, so the one that
    // must be refused is the eleventh. An earlier refusal leaves sent below 10 and fails the
    // check.
    while (sent < 10 && retrieve("taken1") == "OK")
        ++sent;
    QCOMPARE(sent, 10);
    QCOMPARE(retrieve("taken1"), QByteArray("TOO_MUCH_EMAILS"));
}

// A change that concerns another signed-in user reaches that user's client on its admin
// channel, at the address and port of its sign-in: 00 00, "UPDATE_USER <my id>", "END".
void TestTessaLoomServer::changesReachTheOtherClient()
{
    // The test plays frank's client itself: it listens on a free port and signs him in with that
    // port, so the server's notices arrive here.
    QTcpServer frankClient;
    QVERIFY(frankClient.listen(QHostAddress::LocalHost, 0));
    const Exchange frank =
        exchange(mServer.port(),
                 post("opennetwork",
                      "p=secret3&auth=t0k&port=" + QByteArray::number(frankClient.serverPort())
                          + "&privateip=192.168.1.30&pathmere=YES&u=frank&ver=3.01.006&lg=en&branding="));
    QCOMPARE(statusOf(frank.body), QByteArray("OK"));
    const QByteArray alice = signIn("alice", "secret1");
    QVERIFY(!alice.isEmpty());
    // The length has to be given because the text begins with two zero bytes, and a plain literal
    // would end at the first. It is 2 + 13 for "UPDATE_USER 1" + 1 + 4 for "END" and its line
    // break, 20 in all.
    const QByteArray notice = QByteArray("\0\0UPDATE_USER 1\nEND\n", 20);

    // Each notice is expected on a connection of its own, so every call waits for a new one. The
    // text "(no connection)" makes a missing connection differ from one that brought no data.
    const auto nextNotice = [&frankClient]() -> QByteArray {
        if (!frankClient.waitForNewConnection(TestWait::ceiling()))
            return "(no connection)";
        // Taking ownership closes the connection when the lambda returns, instead of leaving the
        // socket to the server object until the end of the test.
        std::unique_ptr<QTcpSocket> socket(frankClient.nextPendingConnection());
        QByteArray data;
        // Reads on until the closing "END" line, as the notice may arrive in pieces. If the wait
        // fails first, the part received so far is returned and the comparison shows it.
        while (!data.endsWith("END\n") && socket->waitForReadyRead(TestWait::ceiling()))
            data += socket->readAll();
        return data;
    };
    // My status text, to my signed-in contacts.
    QCOMPARE(
        statusOf(exchange(mServer.port(), post("changestatustext", "id=1&text=away&ver=3.01.006&sid=" + alice)).body),
        QByteArray("OK"));
    QCOMPARE(nextNotice(), notice);
    // Frank deleted: his client hears of it, and his next look at me finds nothing.
    QCOMPARE(statusOf(exchange(mServer.port(),
                               post("deleteobjects", "types%5B0%5D=USER&ids%5B0%5D=6&ver=3.01.006&sid=" + alice))
                          .body),
             QByteArray("OK"));
    QCOMPARE(nextNotice(), notice);
    // Uses the session frank got at his sign-in, which the deletion does not end. The contact is
    // gone on both sides: alice deleted him, and he can no longer see her.
    const QDomElement me = answerRoot(getObjects(text(answerRoot(frank.body), QStringLiteral("sid")).toLatin1(),
                                                 "types%5B0%5D=USER&ids%5B0%5D=1"))
                               .firstChildElement(QStringLiteral("status"))
                               .nextSiblingElement();
    QCOMPARE(me.tagName(), QStringLiteral("usernotfound"));
}

// Makes a main() with a QCoreApplication, so no display is needed; QImage works without a GUI
// application. The .moc include below is required because the class with Q_OBJECT is defined in
// this source and not in a header.
QTEST_GUILESS_MAIN(TestTessaLoomServer)
#include "tst_tessaloomserver.moc"
