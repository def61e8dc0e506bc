// The stand-in server's answers, byte for byte, against answers it gave before: status
// line, headers and XML body. The random parts of a store (peer keys, creation times) are
// fixed by hand before the server starts; a sign-in's random sid and its day are the only texts masked.
// TL_WRITE_ANSWERS=1 writes the files anew (and a copy of the seeded store when there is
// none) instead of comparing.
#include "serverlauncher.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtEndian>
#include <QtTest>

namespace {

// The path is built from the source directory set at compile time, so the answers are found
// whatever directory the test is run from.
const QString kAnswersDir = QStringLiteral(TL_SOURCE_DIR "/tests/server/answers");
const QString kStoreFile = QStringLiteral("tessaloom-server.sqlite");

// An unset variable or one that is not a number reads as 0, so only the value 1 turns writing on
// and comparing is the normal case.
bool writing()
{
    return qEnvironmentVariableIntValue("TL_WRITE_ANSWERS") == 1;
}

using RawHttp::exchange;

using RawHttp::post;

// Gives 32 lower-case hex digits. The changepassword requests prove the current password with this
// digest, while signIn sends the password itself.
QByteArray md5(const QByteArray &password)
{
    return QCryptographicHash::hash(password, QCryptographicHash::Md5).toHex();
}

// Begins with an ampersand, so it can follow a field directly, and ends with an empty value, so
// whatever is added after it must bring its own ampersand.
const QByteArray kCommon = "&ver=3.01.006&lg=&branding=";

// Name and password go into the body without percent-encoding, so pass only characters that stand
// for themselves in a form.
QByteArray signIn(const QByteArray &name, const QByteArray &password)
{
    return post("opennetwork",
                "p=" + password + "&auth=1234&port=3728&privateip=192.168.1.20&pathmere=YES&u=" + name + kCommon);
}

// Empty when the answer holds no sid of exactly 32 lower-case hex digits, as after a refused
// sign-in. Latin-1 maps each byte to one character, so picture bytes pass through the search
// without trouble.
QByteArray sidOf(const QByteArray &answer)
{
    static const QRegularExpression sid(QStringLiteral("<sid>([0-9a-f]{32})</sid>"));
    return sid.match(QString::fromLatin1(answer)).captured(1).toLatin1();
}

// Both masks are as long as the text they replace, so a Content-Length in the recorded headers
// still agrees with the body.
QByteArray masked(QByteArray answer)
{
    const QByteArray sid = sidOf(answer);
    // With an empty sid the replacement would look for an empty sid element and put 32 letters
    // into it, which would hide that the server gave none.
    if (!sid.isEmpty())
        answer.replace(QByteArray("<sid>" + sid + "</sid>"), QByteArray("<sid>" + QByteArray(32, 'S') + "</sid>"));
    // The day of a sign-in is the day the test runs; the mask keeps the length. Bytes,
    // not text: some answers are pictures.
    const QByteArray open("<lastconnection>");
    const QByteArray day("YYYY-MM-DD");
    // An answer can describe several users, so the search goes on one byte past each tag found,
    // which also keeps it from finding the same tag again.
    for (qsizetype at = answer.indexOf(open); at >= 0; at = answer.indexOf(open, at + 1)) {
        // Only a value of exactly ten characters is masked: the closing tag must start right after
        // them. An empty element stays as it is, so a day appearing where there was none still
        // shows as a difference.
        if (answer.mid(at + open.size() + day.size(), 2) == "</")
            answer.replace(at + open.size(), day.size(), day);
    }
    return answer;
}

// Fixes what the store drew at random or from the clock, so answers repeat.
bool fixRandomColumns(const QString &file)
{
    bool ok = false;
    {
        // The inner block destroys the database handle and the query before removeDatabase runs;
        // Qt warns that the connection is still in use if either is alive at that point.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fix"));
        db.setDatabaseName(file);
        QSqlQuery query(db);
        // Stops at the first failure. Values depend on the id, so mixing up two users would show:
        // user 2 gets the key 15838 padded with zeros to 32 digits, and the creation time
        // 1700000000 + 2 * 86400 = 1700172800.
        ok = db.open()
            && query.exec(QStringLiteral("UPDATE users SET peerkey = printf('%032d', id * 7919),"
                                         " created = 1700000000 + id * 86400"))
            && query.exec(QStringLiteral("UPDATE invitations SET created = 1700000000"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fix"));
    return ok;
}

// Runs the requests of one script in order and compares each answer (sid masked) with
// the file of its step, or writes it.
class Recorder
{
public:
    // Only stores the directory. It must exist before the first step in writing mode, because
    // QFile creates files but no folders.
    Recorder(quint16 port, const QString &dir)
        : mPort(port)
        , mDir(dir)
    { }

    // The answer is returned unmasked, since callers take the real sid from it for their later
    // requests. The file name carries the step's number, so adding or removing a step in the
    // middle renames the files of all steps after it.
    QByteArray step(const QString &name, const QByteArray &request)
    {
        const QByteArray answer = exchange(mPort, request);
        // The counter goes up before use and in both modes: the first step called signin-alice is
        // 01-signin-alice.http. Two digits are a minimum, so step 100 simply gets three.
        const QString file = QStringLiteral("%1/%2-%3.http").arg(mDir).arg(++mIndex, 2, 10, QLatin1Char('0')).arg(name);
        if (writing()) {
            QFile out(file);
            if (out.open(QIODevice::WriteOnly))
                out.write(masked(answer));
        } else {
            QFile in(file);
            // A missing file only warns here; the expected bytes are then empty, and the step
            // counts as differing as soon as the server answered something.
            if (!in.open(QIODevice::ReadOnly))
                qWarning("no answer file %s", qPrintable(file));
            const QByteArray expected = in.readAll();
            if (masked(answer) != expected) {
                // The %s output stops at a zero byte, so a picture is printed cut short, although
                // the comparison above covers all its bytes.
                qWarning("%s\n got: %s\nwant: %s", qPrintable(name), masked(answer).constData(), expected.constData());
                // A difference is noted and the script goes on, so one run reports all the steps
                // that changed.
                mDiffering << name;
            }
        }
        return answer;
    }

    // Stays empty in writing mode, where nothing is compared, so the final check of a script
    // passes then.
    QStringList differing() const { return mDiffering; }

private:
    quint16 mPort;
    QString mDir;
    // Number of the last step taken, 0 before the first.
    int mIndex = 0;
    QStringList mDiffering;
};

// PNG stores its numbers with the highest byte first: 81 becomes 00 00 00 51 in hex.
QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

// A PNG signature and header chunk: the server reads pictures from their headers alone.
QByteArray png(quint32 side, qsizetype size = 64)
{
    // The header chunk announces 13 bytes: 4 for the width, 4 for the height and the 5 added on
    // the next line. The same side is used twice, so the picture is square.
    QByteArray b = QByteArray("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + be32(side) + be32(side);
    // The explicit length of 5 is needed because the literal contains zero bytes, where QByteArray
    // would otherwise stop. The checksum is left at zero, so this serves only readers that do not
    // verify it. The result has 33 bytes before padding, and a smaller size would not cut it.
    b += QByteArray("\x08\x06\x00\x00\x00", 5) + be32(0);
    return b.leftJustified(size, '\0');
}

// Only the values are percent-encoded; names must be plain. Base64 needs this, since a bare plus
// sign in a form means a space. There is no ampersand at either end, so kCommon can follow
// directly.
QByteArray form(const QList<QPair<QByteArray, QByteArray>> &params)
{
    QByteArrayList pieces;
    for (const auto &p : params)
        pieces << p.first + '=' + p.second.toPercentEncoding();
    return pieces.join('&');
}

// The path is inserted as given, so callers encode the query themselves.
QByteArray getPage(const QByteArray &path)
{
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

} // namespace

// The shared mServer serves answersAsBefore alone. The other two tests start servers of their own,
// so what one script changes in its store cannot alter the answers of another.
class TestSrvAnswers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void answersAsBefore();
    void everyCommandAsBefore();
    void oldStoreStillVerifies_data();
    void oldStoreStillVerifies();

private:
    ServerLauncher mServer;
};

void TestSrvAnswers::initTestCase()
{
    // Both texts contain characters that XML must escape, and the group name also has a letter
    // outside ASCII, so the recorded answers cover escaping and encoding.
    QVERIFY(
        mServer.seedNeighbourhood(QStringLiteral("let's <share> & \"talk\""), QStringLiteral("Friends & <Co> \"é\"")));
    const QString store = QDir(mServer.dataDir()).filePath(kStoreFile);
    // Done before the store is copied, so the kept copy has the fixed values as well.
    QVERIFY(fixRandomColumns(store));
    // The kept store stays the one an older server wrote: it is what still has to verify.
    if (writing() && !QFile::exists(kAnswersDir + u'/' + kStoreFile)) {
        QVERIFY(QDir().mkpath(kAnswersDir));
        QVERIFY(QFile::copy(store, kAnswersDir + u'/' + kStoreFile));
    }
    mServer.setRelay(true);
    // One version above the 3.01.006 that the requests in kCommon report, so the answers are those
    // given to a client that is behind.
    mServer.setServerOptions({QStringLiteral("--latest-version"), QStringLiteral("3.01.007")});
    QVERIFY(mServer.start());
}

// One script, in order: later requests need the sessions that earlier ones opened.
void TestSrvAnswers::answersAsBefore()
{
    Recorder recorder(mServer.port(), kAnswersDir);
    const auto runStep = [&recorder](const QString &name, const QByteArray &request) {
        return recorder.step(name, request);
    };
    QByteArray aliceSid, bobSid;
    aliceSid = sidOf(runStep(QStringLiteral("signin-alice"), signIn("alice", "secret1")));
    // Later requests are built from this sid; without it they would all be recorded as refusals,
    // so the script stops here.
    QCOMPARE(aliceSid.size(), 32);
    bobSid = sidOf(runStep(QStringLiteral("signin-bob"), signIn("bob", "secret2")));
    QCOMPARE(bobSid.size(), 32);
    runStep(QStringLiteral("everything"),
            post("getobjects", "types%5B0%5D=UNKNOWN&ids%5B0%5D=0" + kCommon + "&sid=" + aliceSid));
    // The codes %5B and %5D are square brackets, so the fields read types[0]=USER, ids[0]=2 and so
    // on, paired by index. The list mixes ordinary pairs with group 99, a chat message and an id
    // that is no number, to record how one answer deals with them together.
    runStep(QStringLiteral("some-objects"),
            post("getobjects",
                 "types%5B0%5D=USER&ids%5B0%5D=2&types%5B1%5D=USER&ids%5B1%5D=7&types%5B2%5D=GROUP&ids%5B2%5D=0"
                 "&types%5B3%5D=GROUP&ids%5B3%5D=1&types%5B4%5D=GROUP&ids%5B4%5D=3&types%5B5%5D=GROUP&ids%5B5%5D=99"
                 "&types%5B6%5D=CHATMESSAGE&ids%5B6%5D=5&types%5B7%5D=USER&ids%5B7%5D=x"
                     + kCommon + "&sid=" + aliceSid));
    // Index 1 has a type but no id.
    runStep(QStringLiteral("objects-unpaired"),
            post("getobjects", "types%5B0%5D=USER&ids%5B0%5D=2&types%5B1%5D=USER" + kCommon + "&sid=" + aliceSid));
    runStep(QStringLiteral("objects-no-sid"), post("getobjects", "types%5B0%5D=USER&ids%5B0%5D=2" + kCommon));
    // The password is a real one, but bob's.
    runStep(QStringLiteral("signin-wrong-password"), signIn("alice", "secret2"));
    runStep(QStringLiteral("signin-unknown"), signIn("zed", "secret1"));
    runStep(QStringLiteral("signin-not-validated"), signIn("nina", "secret7"));
    runStep(QStringLiteral("signin-suspended"), signIn("otto", "secret8"));
    // This command carries no sid: the account's id and the digest of its current password stand
    // for the session. User 2 is bob, so the digest of alice's password must fail.
    runStep(QStringLiteral("password-wrong"),
            post("changepassword", "id=2&currentpassword=" + md5("secret1") + "&newpassword=secret4" + kCommon));
    // The digest is right this time, which leaves the new password as the only thing to refuse. It
    // has to come before the successful change, after which secret2 no longer proves anything.
    runStep(QStringLiteral("password-invalid"),
            post("changepassword", "id=2&currentpassword=" + md5("secret2") + "&newpassword=bad" + kCommon));
    // From here on bob's password is secret4.
    runStep(QStringLiteral("password-right"),
            post("changepassword", "id=2&currentpassword=" + md5("secret2") + "&newpassword=secret4" + kCommon));
    runStep(QStringLiteral("signin-new-password"), signIn("bob", "secret4"));
    runStep(QStringLiteral("signout-bob"),
            post("closenetwork", "ver=3.01.006&lg=&branding=&sid=" + sidOf(signIn("bob", "secret4"))));
    runStep(QStringLiteral("bob-signed-out"),
            post("getobjects", "types%5B0%5D=USER&ids%5B0%5D=2" + kCommon + "&sid=" + aliceSid));
    runStep(QStringLiteral("signout-again"), post("closenetwork", "ver=3.01.006&lg=&branding=&sid=" + bobSid));
    runStep(QStringLiteral("unknown-command"), post("nosuchthing", "a=1"));
    runStep(QStringLiteral("get"), "GET /commands/cmd_changepassword.php HTTP/1.1\r\n\r\n");
    runStep(
        QStringLiteral("no-length"),
        "POST /commands/cmd_changepassword.php HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\n");
    // Two million bytes are announced and none are sent, so the answer has to rest on the header
    // alone.
    runStep(QStringLiteral("too-long"),
            "POST /commands/cmd_changepassword.php HTTP/1.1\r\nContent-Length: 2000000\r\n\r\n");
    // The body is a complete, empty chunked one, so the transfer encoding itself is what the
    // server answers to.
    runStep(QStringLiteral("chunked"),
            "POST /commands/cmd_changepassword.php HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n");
    // The third argument replaces the content type of a form; the fields are otherwise ordinary.
    runStep(QStringLiteral("not-a-form"), post("changepassword", "id=2", "text/plain"));
    runStep(QStringLiteral("bad-escape"), post("changepassword", "id=%zz"));
    runStep(QStringLiteral("not-http"), "HELLO\r\n\r\n");
    QVERIFY2(recorder.differing().isEmpty(), qPrintable(recorder.differing().join(u' ')));
}

// Every other command the stand-in serves and its website, each with its refusals, on a
// server of its own: the avatars, searches, notes, renames, moves, invitations, quorls,
// deletions, mails and new accounts, in an order where each step finds what it needs.
void TestSrvAnswers::everyCommandAsBefore()
{
    ServerLauncher server;
    QVERIFY(server.seedNeighbourhood(QStringLiteral("hi"), QStringLiteral("Friends & <Co> \"é\"")));
    // hugo (10) invites bob, who is at his limit of contacts; gina leads a quorl (4) that
    // alice belongs to and bob is invited into; alice leads one (5) with erin; frank is
    // ex-directory; alice has a picture.
    QCOMPARE(server.addUserId(QStringLiteral("hugo"), QStringLiteral("secret3")), 10);
    const QString picture = QDir(server.dataDir()).filePath(QStringLiteral("alice.png"));
    QFile file(picture);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(png(81));
    // Closing writes the buffered bytes to disk before the setavatar command reads the file.
    file.close();
    // The two addquorl commands must keep their order: the requests below count on 4 for Knitters
    // and 5 for Readers.
    for (const QStringList &args : {
             QStringList{QStringLiteral("invite"), QStringLiteral("hugo"), QStringLiteral("bob"),
                         QStringLiteral("hey")},
             QStringList{QStringLiteral("contactslimit"), QStringLiteral("bob"), QStringLiteral("2")},
             QStringList{QStringLiteral("addquorl"), QStringLiteral("gina"), QStringLiteral("Knitters"),
                         QStringLiteral("alice"), QStringLiteral("bob:INVITED")},
             QStringList{QStringLiteral("addquorl"), QStringLiteral("alice"), QStringLiteral("Readers"),
                         QStringLiteral("erin")},
             QStringList{QStringLiteral("exdirectory"), QStringLiteral("frank"), QStringLiteral("yes")},
             QStringList{QStringLiteral("setavatar"), QStringLiteral("alice"), picture},
         })
        QVERIFY2(server.run(args) == 0, qPrintable(args.join(u' ')));
    // Comes after the commands above, since they add a user and an invitation whose random columns
    // need fixing too, and before the server opens the store.
    QVERIFY(fixRandomColumns(QDir(server.dataDir()).filePath(kStoreFile)));
    QVERIFY(server.start());

    // A folder of its own keeps these files apart from those of answersAsBefore, whose numbers
    // also start at 01.
    Recorder r(server.port(), kAnswersDir + QStringLiteral("/commands"));
    if (writing())
        QVERIFY(QDir().mkpath(kAnswersDir + QStringLiteral("/commands")));
    const QByteArray alice = sidOf(r.step(QStringLiteral("signin-alice"), signIn("alice", "secret1")));
    const QByteArray bob = sidOf(r.step(QStringLiteral("signin-bob"), signIn("bob", "secret2")));
    const QByteArray dave = sidOf(r.step(QStringLiteral("signin-dave"), signIn("dave", "secret3")));
    // Most of what follows is sent with one of these sessions, so a failed sign-in ends the test
    // here.
    QVERIFY(!alice.isEmpty() && !bob.isEmpty() && !dave.isEmpty());
    const QByteArray asAlice = kCommon + "&sid=" + alice;
    const QByteArray noSid = kCommon;

    // Pictures: by name for anyone, by id for a signed-in user; uploads of my own objects.
    r.step(QStringLiteral("getavatar-by-name"), post("getavatar", "accept=1&type=USER&u=ALICE" + noSid));
    r.step(QStringLiteral("getavatar-unknown-name"), post("getavatar", "type=USER&u=zed" + noSid));
    // Asking by id needs a session, unlike asking by name just above.
    r.step(QStringLiteral("getavatar-no-sid"), post("getavatar", "type=USER&id=1" + noSid));
    r.step(QStringLiteral("getavatar-bad-id"), post("getavatar", "type=USER&id=x" + asAlice));
    r.step(QStringLiteral("getavatar-user"), post("getavatar", "type=USER&id=2" + asAlice));
    r.step(QStringLiteral("getavatar-unknown-user"), post("getavatar", "type=USER&id=99" + asAlice));
    r.step(QStringLiteral("getavatar-group"), post("getavatar", "type=GROUP&id=1" + asAlice));
    r.step(QStringLiteral("getavatar-quorl"), post("getavatar", "type=GROUP&id=4" + asAlice));
    // Group 3 is not one of alice's; the upload, rename and acceptance steps below use it again
    // for the same reason.
    r.step(QStringLiteral("getavatar-hidden-group"), post("getavatar", "type=GROUP&id=3" + asAlice));
    r.step(QStringLiteral("getavatar-bad-type"), post("getavatar", "type=CHAT&id=1" + asAlice));
    // Has a side of 81, the size the accepted uploads carry; the refused thumbnail below differs
    // only in its side of 80.
    const QByteArray thumbnail = png(81).toBase64();
    // Sends the good thumbnail each time, so a refused upload has its cause in the arguments given
    // and not in the thumbnail.
    const auto upload = [&](const QByteArray &id, const QByteArray &type, const QByteArray &format,
                            const QByteArray &data) {
        return post("putavatar",
                    form({{"id", id}, {"type", type}, {"format", format}, {"data", data}, {"thumbnail", thumbnail}})
                        + asAlice);
    };
    r.step(QStringLiteral("putavatar-mine"), upload("1", "USER", "png", png(100).toBase64()));
    r.step(QStringLiteral("putavatar-group"), upload("2", "GROUP", "png", png(100).toBase64()));
    r.step(QStringLiteral("putavatar-other-user"), upload("2", "USER", "png", png(100).toBase64()));
    r.step(QStringLiteral("putavatar-not-my-group"), upload("3", "GROUP", "png", png(100).toBase64()));
    // The letters are valid base64 for 82500 bytes, so the encoding gives no reason for refusal.
    r.step(QStringLiteral("putavatar-too-large"), upload("1", "USER", "png", QByteArray(110000, 'A')));
    // The data still starts as a PNG; only the declared format changes.
    r.step(QStringLiteral("putavatar-wrong-format"), upload("1", "USER", "gif", png(100).toBase64()));
    // Written out in full because upload cannot take another thumbnail.
    r.step(QStringLiteral("putavatar-bad-thumbnail"),
           post("putavatar",
                form({{"id", "1"},
                      {"type", "USER"},
                      {"format", "png"},
                      {"data", png(100).toBase64()},
                      {"thumbnail", png(80).toBase64()}})
                    + asAlice));
    r.step(QStringLiteral("putavatar-no-sid"), post("putavatar", "id=1&type=USER&format=png" + noSid));

    // Status texts, notes, searches.
    r.step(QStringLiteral("statustext-mine"), post("changestatustext", "id=1&text=gone+fishing" + asAlice));
    // Decodes to "<b> & co", so characters that XML must escape go in as text about another user.
    r.step(QStringLiteral("statustext-notes"), post("changestatustext", "id=2&text=%3Cb%3E+%26+co" + asAlice));
    r.step(QStringLiteral("statustext-stranger"), post("changestatustext", "id=7&text=x" + asAlice));
    r.step(QStringLiteral("statustext-bad-id"), post("changestatustext", "id=x&text=x" + asAlice));
    r.step(QStringLiteral("statustext-no-sid"), post("changestatustext", "id=1&text=x" + noSid));
    r.step(QStringLiteral("searchusers-id"), post("searchusers", "id=2" + asAlice));
    r.step(QStringLiteral("searchusers-me"), post("searchusers", "id=1" + asAlice));
    r.step(QStringLiteral("searchusers-like"), post("searchusers", "name=E&like=YES&offset=0" + asAlice));
    r.step(QStringLiteral("searchusers-offset"), post("searchusers", "name=e&like=YES&offset=2" + asAlice));
    // The same hidden user is looked for twice: here by a part of his name, next by his whole name
    // in capitals.
    r.step(QStringLiteral("searchusers-exdirectory-like"), post("searchusers", "name=fra&like=YES" + asAlice));
    r.step(QStringLiteral("searchusers-exdirectory-exact"), post("searchusers", "name=FRANK&like=NO" + asAlice));
    r.step(QStringLiteral("searchusers-no-sid"), post("searchusers", "name=e&like=YES" + noSid));
    r.step(QStringLiteral("searchquorls"), post("searchquorls", "name=nit&offset=0" + asAlice));
    r.step(QStringLiteral("searchquorls-all"), post("searchquorls", "name=&offset=0" + asAlice));
    r.step(QStringLiteral("searchquorls-no-sid"), post("searchquorls", "name=nit" + noSid));

    // Renames and moves.
    const QByteArray user2 = "types%5B0%5D=USER&ids%5B0%5D=2";
    // Like user2, it has no ampersand at either end: it opens a body, or follows a field that ends
    // in one.
    const QByteArray group2 = "types%5B0%5D=GROUP&ids%5B0%5D=2";
    r.step(QStringLiteral("rename-surname"), post("renameobject", user2 + "&name=Bobby" + asAlice));
    // Must come before the next step, where group 1 asks for the same name in capitals and finds
    // it taken.
    r.step(QStringLiteral("rename-group"), post("renameobject", group2 + "&name=Office" + asAlice));
    r.step(QStringLiteral("rename-group-taken"),
           post("renameobject", "types%5B0%5D=GROUP&ids%5B0%5D=1&name=OFFICE" + asAlice));
    // The code %23 is a number sign, so the name asked for is a#b.
    r.step(QStringLiteral("rename-group-invalid"), post("renameobject", group2 + "&name=a%23b" + asAlice));
    r.step(QStringLiteral("rename-group-empty"), post("renameobject", group2 + "&name=" + asAlice));
    r.step(QStringLiteral("rename-not-mine"),
           post("renameobject", "types%5B0%5D=GROUP&ids%5B0%5D=3&name=Mine" + asAlice));
    r.step(QStringLiteral("rename-nothing"), post("renameobject", "name=x" + asAlice));
    r.step(QStringLiteral("rename-no-sid"), post("renameobject", user2 + "&name=x" + noSid));
    r.step(QStringLiteral("move-copy"), post("moveusers", "sources%5B0%5D=1&dest=2&copy=YES&" + user2 + asAlice));
    r.step(QStringLiteral("move-out"),
           post("moveusers", "sources%5B0%5D=1&dest=-1&types%5B0%5D=USER&ids%5B0%5D=5" + asAlice));
    r.step(QStringLiteral("move-to-unknown-group"), post("moveusers", "sources%5B0%5D=1&dest=99&" + user2 + asAlice));
    r.step(QStringLiteral("move-stranger"),
           post("moveusers", "sources%5B0%5D=0&dest=2&types%5B0%5D=USER&ids%5B0%5D=7" + asAlice));
    // The user is named but no source group goes with him.
    r.step(QStringLiteral("move-unpaired"), post("moveusers", "dest=2&" + user2 + asAlice));

    // Invitations.
    r.step(QStringLiteral("accept-not-inviting"),
           post("acceptusers", "message=&group=0&banish=NO&types%5B0%5D=USER&ids%5B0%5D=7" + asAlice));
    // The refused attempts for user 3 come before the acceptance that succeeds, because that one
    // uses up the invitation.
    r.step(QStringLiteral("accept-unknown-group"),
           post("acceptusers", "message=&group=99&banish=NO&types%5B0%5D=USER&ids%5B0%5D=3" + asAlice));
    r.step(QStringLiteral("accept-into-others-group"),
           post("acceptusers", "message=&group=3&banish=NO&types%5B0%5D=USER&ids%5B0%5D=3" + asAlice));
    r.step(QStringLiteral("accept"),
           post("acceptusers", "message=welcome&group=1&banish=NO&types%5B0%5D=USER&ids%5B0%5D=3" + asAlice));
    // Sent in bob's session: hugo, user 10, invites him, and his limit was set to 2 before the
    // start.
    r.step(QStringLiteral("accept-at-my-limit"),
           post("acceptusers", "message=&group=0&banish=NO&types%5B0%5D=USER&ids%5B0%5D=10" + kCommon + "&sid=" + bob));
    // Sent in dave's session, where user 1 is alice, who invited him.
    r.step(
        QStringLiteral("refuse-banish"),
        post("refuseusers", "message=no&group=0&banish=YES&types%5B0%5D=USER&ids%5B0%5D=1" + kCommon + "&sid=" + dave));
    r.step(QStringLiteral("refuse-nothing-to-refuse"),
           post("refuseusers", "message=&group=0&banish=NO&types%5B0%5D=USER&ids%5B0%5D=6" + asAlice));
    r.step(QStringLiteral("refuse-no-sid"),
           post("refuseusers", "message=&group=0&banish=NO&types%5B0%5D=USER&ids%5B0%5D=3" + noSid));

    // Quorls left, objects deleted.
    const QByteArray quorl4 = "types%5B0%5D=GROUP&ids%5B0%5D=4";
    r.step(QStringLiteral("leave-quorl"), post("leavequorl", quorl4 + asAlice));
    // The same request as before, now that alice is no longer a member.
    r.step(QStringLiteral("leave-quorl-again"), post("leavequorl", quorl4 + asAlice));
    r.step(QStringLiteral("leave-own-quorl"), post("leavequorl", "types%5B0%5D=GROUP&ids%5B0%5D=5" + asAlice));
    r.step(QStringLiteral("leave-no-sid"), post("leavequorl", quorl4 + noSid));
    r.step(QStringLiteral("delete-contact"), post("deleteobjects", "types%5B0%5D=USER&ids%5B0%5D=6" + asAlice));
    r.step(QStringLiteral("delete-banish"),
           post("deleteobjects", "banish=YES&types%5B0%5D=USER&ids%5B0%5D=5" + asAlice));
    // Depends on the step before, which blocked user 5: the same command without banish then meets
    // a blocked user instead of a contact.
    r.step(QStringLiteral("delete-unblock"), post("deleteobjects", "types%5B0%5D=USER&ids%5B0%5D=5" + asAlice));
    // One request with three different cases: alice's own group 2, number 0, and group 3, which is
    // not hers.
    r.step(QStringLiteral("delete-groups"),
           post("deleteobjects",
                "types%5B0%5D=GROUP&ids%5B0%5D=2&types%5B1%5D=GROUP&ids%5B1%5D=0&types%5B2%5D=GROUP&ids%5B2%5D=3"
                    + asAlice));
    r.step(QStringLiteral("delete-unpaired"), post("deleteobjects", "types%5B0%5D=USER" + asAlice));
    r.step(QStringLiteral("delete-no-sid"), post("deleteobjects", "types%5B0%5D=USER&ids%5B0%5D=2" + noSid));
    // Records the state left by all the changes above, so a step that answered as before but
    // stored something else shows up here.
    r.step(QStringLiteral("everything-after"), post("getobjects", "types%5B0%5D=UNKNOWN&ids%5B0%5D=0" + asAlice));

    // Mails: forgotten passwords up to the hourly bound, new addresses.
    r.step(QStringLiteral("retrieve-unknown"), post("retrievepassword", "u=zed" + noSid));
    r.step(QStringLiteral("retrieve"), post("retrievepassword", "u=ERIN" + noSid));
    // With the recorded request above, these make ten for erin, so the next recorded one is the
    // eleventh. They go through exchange directly and so use up no step numbers or files.
    for (int i = 0; i < 9; ++i)
        exchange(server.port(), post("retrievepassword", "u=erin" + noSid));
    r.step(QStringLiteral("retrieve-too-many"), post("retrievepassword", "u=erin" + noSid));
    r.step(QStringLiteral("changeemail-unknown"), post("changeemail", "u=zed&p=secret3&email=a%40b.org" + noSid));
    r.step(QStringLiteral("changeemail-wrong-password"),
           post("changeemail", "u=gina&p=secret9&email=a%40b.org" + noSid));
    // The password is right, so the suspended account alone decides the answer.
    r.step(QStringLiteral("changeemail-suspended"), post("changeemail", "u=otto&p=secret8&email=a%40b.org" + noSid));
    // The plus sign decodes to a space, which leaves an address without an at sign.
    r.step(QStringLiteral("changeemail-invalid"), post("changeemail", "u=gina&p=secret3&email=gina+x" + noSid));
    r.step(QStringLiteral("changeemail"), post("changeemail", "u=gina&p=secret3&email=gina%40example.net" + noSid));
    // Erin is used here, not gina, because her requests above have already reached the bound.
    r.step(QStringLiteral("changeemail-too-many"), post("changeemail", "u=erin&p=secret3&email=e%40b.org" + noSid));

    // New accounts; the new one waits for its address.
    const auto newUser = [](const QByteArray &name, const QByteArray &password, const QByteArray &email,
                            const QByteArray &community) {
        // Unlike signIn, this encodes its values, so names and passwords with a space reach the
        // server intact. Each refused call below has one bad field, and none of them creates the
        // account, so the name is still free for the successful one.
        return post("createuser",
                    form({{"u", name}, {"p", password}, {"email", email}, {"mailing", "YES"}, {"community", community}})
                        + kCommon);
    };
    r.step(QStringLiteral("createuser-short-name"), newUser("ab", "secret5", "n@example.org", ""));
    r.step(QStringLiteral("createuser-bad-name"), newUser("new user", "secret5", "n@example.org", ""));
    r.step(QStringLiteral("createuser-bad-password"), newUser("newcomer", "se cret", "n@example.org", ""));
    r.step(QStringLiteral("createuser-bad-email"), newUser("newcomer", "secret5", "n.example.org", ""));
    r.step(QStringLiteral("createuser-long-community"),
           newUser("newcomer", "secret5", "n@example.org", QByteArray(65, 'c')));
    r.step(QStringLiteral("createuser"), newUser("newcomer", "secret5", "n@example.org", "knitting"));
    // Password and address are new, so only the name, equal but for its capitals, can clash.
    r.step(QStringLiteral("createuser-taken-any-case"), newUser("NewComer", "secret6", "m@example.org", ""));
    r.step(QStringLiteral("signin-newcomer"), signIn("newcomer", "secret5"));

    // The website's pages.
    r.step(QStringLiteral("page-news"), getPage("/software-website/news.php"));
    // The name decodes to "<b>alice&co". Its ampersand is sent as %26, since a bare one would end
    // the parameter, and the page has to deal with markup inside a name.
    r.step(QStringLiteral("page-news-user"),
           getPage("/software-website/news.php?param_user_name=%3Cb%3Ealice%26co&lg=en"));
    r.step(QStringLiteral("page-advertising"), getPage("/software-website/advertising.php"));
    // The code %22 puts a double quote inside the community's name.
    r.step(QStringLiteral("page-logo"),
           getPage("/software-website/logo.php?param_target_community=Knit%22ers&param_target_state=1"));
    r.step(QStringLiteral("page-logo-grey"),
           getPage("/software-website/logo.php?param_target_community=Knitters&param_target_state=0"));
    r.step(QStringLiteral("page-logo-empty"), getPage("/software-website/logo.php"));
    r.step(QStringLiteral("page-redirect"), getPage("/software-website/redirect.php?param_page=help_contact"));
    r.step(QStringLiteral("page-playtraffic"),
           getPage("/software-website/playtraffic.php?param_page=" + QByteArray(80, 'p')));
    r.step(QStringLiteral("page-unknown"), getPage("/software-website/nothing.php"));

    // Requests the front refuses before any command.
    r.step(QStringLiteral("piece-without-value"), post("changepassword", "id=2&sid"));
    // The byte C3 opens a two-byte UTF-8 sequence, and 28 cannot continue it: the escapes are well
    // formed, the text they give is not.
    r.step(QStringLiteral("not-utf8"), post("changepassword", "id=%C3%28"));
    r.step(QStringLiteral("upper-case-path"), post("ChangePassword", "a=1"));
    r.step(QStringLiteral("put"), "PUT /commands/cmd_getobjects.php HTTP/1.1\r\nContent-Length: 0\r\n\r\n");
    r.step(QStringLiteral("length-not-a-number"),
           "POST /commands/cmd_getobjects.php HTTP/1.1\r\nContent-Length: 1x\r\n\r\n");
    r.step(QStringLiteral("header-without-colon"), "POST /commands/cmd_getobjects.php HTTP/1.1\r\nNoColon\r\n\r\n");
    QVERIFY2(r.differing().isEmpty(), qPrintable(r.differing().join(u' ')));
}

// Each row is one request and the status word expected in its answer. Every row gets a fresh copy
// of the kept store, so the password changed in one row does not affect the next.
void TestSrvAnswers::oldStoreStillVerifies_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("status");
    QTest::newRow("right password") << signIn("alice", "secret1") << QByteArray("OK");
    QTest::newRow("wrong password") << signIn("alice", "secret2") << QByteArray("WRONG_PASSWORD");
    QTest::newRow("other account") << signIn("erin", "secret3") << QByteArray("OK");
    // The digest is compared with an account whose password was stored by the older server, so
    // this tests another way of proving it than the sign-ins above.
    QTest::newRow("digest proves it") << post(
        "changepassword", "id=4&currentpassword=" + md5("secret3") + "&newpassword=secret5" + kCommon)
                                      << QByteArray("OK");
    QTest::newRow("wrong digest") << post("changepassword",
                                          "id=5&currentpassword=" + md5("secret4") + "&newpassword=secret5" + kCommon)
                                  << QByteArray("WRONG_PASSWORD");
}

// A store the server wrote before: its password hashes still prove the same passwords.
void TestSrvAnswers::oldStoreStillVerifies()
{
    // While writing, the kept store may have just been made from this run's own seed, and checking
    // it would say nothing about an older one.
    if (writing())
        QSKIP("writing the answers");
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, status);
    ServerLauncher old;
    const QString store = QDir(old.dataDir()).filePath(kStoreFile);
    // QFile::copy does not overwrite, so the new data directory must not hold a store yet, and the
    // copy has to be in place before the server starts.
    QVERIFY(QFile::copy(kAnswersDir + u'/' + kStoreFile, store));
    // The copy takes over the permissions of its source, which may be read-only in a source tree,
    // while the server has to write to its store.
    QFile::setPermissions(store, QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY(old.start());
    const QByteArray answer = exchange(old.port(), request);
    // Only the status element is compared, because sids and days differ from run to run and are
    // not masked here. The whole answer is printed on failure.
    QVERIFY2(answer.contains(QByteArray("<status>" + status + "</status>")), answer.constData());
}

// Creates a core application without a GUI, so this test runs where there is no display.
QTEST_GUILESS_MAIN(TestSrvAnswers)
#include "tst_srvanswers.moc"
