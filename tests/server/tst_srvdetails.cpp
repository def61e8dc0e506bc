/*
 * Drives a started server over HTTP and checks that a saved user record comes back through a
 * search, and that a refused save leaves the stored record as it was. Commands go out as form
 * bodies through command(), the XML answers are read with rootOf() and textAt(), and record()
 * fetches a user's details by id. The test functions share one server and two sign-ins made in
 * initTestCase(), so what one function saves is still there for the next. The first function
 * expects a record without saved details and has to run before the other one.
 */
#include "serverlauncher.h"

#include <QDate>
#include <QDomDocument>
#include <QtTest>

namespace {

using RawHttp::post;

// The reply must hold the blank line that ends the HTTP headers; the 4 skips its two line ends.
QByteArray bodyOf(const QByteArray &reply)
{
    return reply.mid(reply.indexOf("\r\n\r\n") + 4);
}

// The returned element shares its nodes by reference count, so its subtree stays readable after
// the local document is gone.
QDomElement rootOf(const QByteArray &body)
{
    QDomDocument doc;
    doc.setContent(body);
    return doc.documentElement();
}

// A missing tag gives a null element, and the text of that is empty too. A caller who must know
// that an element is absent has to ask isNull() on the element instead.
QString textAt(const QDomElement &parent, const QString &path)
{
    QDomElement e = parent;
    for (const QString &tag : path.split(u'/'))
        e = e.firstChildElement(tag);
    return e.text();
}

// The names of the 71 taste parameters, in the order the client sends them.
QList<QByteArray> tasteNames()
{
    return {"hobAnimals",     "hobArts",        "hobBars",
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
}

using Params = QList<QPair<QByteArray, QByteArray>>;

// A save that the server takes: alice (1) in Sweden, female, born 1990, two tastes ticked.
Params goodParams()
{
    Params p{{"id", "1"},
             {"notifications%5BOFFLINEMESSAGE%5D", "EMAIL"},
             {"fullname", "Alice+Lind"},
             {"country", "se"},
             {"gender", "F"},
             {"birthdate", "1990-02-03"},
             {"exdirectory", "NO"},
             {"showinnews", "YES"},
             {"email", "alice%40example.org"},
             {"description", "Weaver"},
             {"frequency", "OFTEN"}};
    // A taste that is not ticked is sent as "0" and not left out, since the server refuses a save
    // in which one is missing.
    for (const QByteArray &name : tasteNames())
        p.append({name, name == "hobTravel" || name == "musR_and_b" ? "1" : "0"});
    return p;
}

// Names and values are joined as they are, so the caller passes them already encoded, as
// "Alice+Lind" or "alice%40example.org".
QByteArray form(const Params &params)
{
    QByteArray body;
    for (const auto &pair : params)
        body += (body.isEmpty() ? "" : "&") + pair.first + '=' + pair.second;
    return body;
}

// Works on a copy and leaves the caller's list alone. A name that is not in the list is appended,
// which is how the "unknown event" row sends a second notification beside the good one. The name
// has to be spelled in its encoded form to match.
Params replaced(Params params, const QByteArray &name, const QByteArray &value)
{
    bool found = false;
    for (auto &pair : params) {
        if (pair.first == name) {
            pair.second = value;
            found = true;
        }
    }
    if (!found)
        params.append({name, value});
    return params;
}

// The list is taken by value, so the rows built from one good list do not affect each other.
Params removed(Params params, const QByteArray &name)
{
    params.removeIf([&name](const QPair<QByteArray, QByteArray> &pair) { return pair.first == name; });
    return params;
}

} // namespace

// "changedetails" and the whole record "searchusers" gives by id.
class tst_SrvDetails : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test runs the slots in the order declared here. This one must stay ahead of
    // refusalsChangeNothing(), which saves alice's details and would spoil the check for the
    // values before a first save.
    void savedDetailsComeBack();
    void refusalsChangeNothing_data();
    void refusalsChangeNothing();

private:
    QByteArray signIn(const QByteArray &name, const QByteArray &password);
    // The session and the client's fixed parameters follow the given body, which must not be empty
    // because they start with an ampersand.
    QByteArray command(const QByteArray &name, const QByteArray &sid, const QByteArray &body)
    {
        return bodyOf(RawHttp::exchange(mServer.port(), post(name, body + "&ver=3.01.006&lg=en&branding=&sid=" + sid)));
    }
    // Gives a null element when the answer holds no "userdetails". What it holds depends on whose
    // session asks: the owner gets more than another user.
    QDomElement record(const QByteArray &sid, int id)
    {
        return rootOf(command("searchusers", sid, "id=" + QByteArray::number(id))).firstChildElement("userdetails");
    }

    ServerLauncher mServer;
    QByteArray mAlice;
    QByteArray mBob;
};

// Gives an empty string when the answer carries no "sid", so a failed sign-in shows up in the
// check at the end of initTestCase().
QByteArray tst_SrvDetails::signIn(const QByteArray &name, const QByteArray &password)
{
    const QByteArray reply =
        bodyOf(RawHttp::exchange(mServer.port(),
                                 post("opennetwork",
                                      "p=" + password
                                          + "&auth=t0k&port=3728&privateip=192.168.1.20&pathmere=YES"
                                            "&u="
                                          + name + "&ver=3.01.006&lg=en&branding=")));
    return textAt(rootOf(reply), QStringLiteral("sid")).toLatin1();
}

void tst_SrvDetails::initTestCase()
{
    // The steps build on each other: the sign-ins go to the port of the running server. A failure
    // here makes Qt Test skip the test functions, which could do nothing without the two sessions.
    QVERIFY(mServer.seedNeighbourhood(QStringLiteral("hi"), QStringLiteral("Friends")));
    QVERIFY(mServer.start());
    mAlice = signIn("alice", "secret1");
    mBob = signIn("bob", "secret2");
    QVERIFY(!mAlice.isEmpty() && !mBob.isEmpty());
}

void tst_SrvDetails::savedDetailsComeBack()
{
    // Before any save: empty values, the day of the sign-in as the last connection.
    QDomElement before = record(mBob, 1);
    // The expected day is taken in UTC, so the server has to report its day in UTC too.
    QCOMPARE(textAt(before, "lastconnection"), QDateTime::currentDateTimeUtc().date().toString(Qt::ISODate));
    QCOMPARE(textAt(before, "frequency"), QStringLiteral("UNKNOWN"));

    const QDomElement answer = rootOf(command("changedetails", mAlice, form(goodParams())));
    QCOMPARE(textAt(answer, "status"), QStringLiteral("OK"));
    QCOMPARE(textAt(answer, "me/id"), QStringLiteral("1"));

    // Another user sees the public record; the address and the notifications stay mine.
    const QDomElement seen = record(mBob, 1);
    // The plus sign in the sent "Alice+Lind" has become a space.
    QCOMPARE(textAt(seen, "fullname"), QStringLiteral("Alice Lind"));
    QCOMPARE(textAt(seen, "country"), QStringLiteral("se"));
    QCOMPARE(textAt(seen, "gender"), QStringLiteral("F"));
    QCOMPARE(textAt(seen, "birthdate"), QStringLiteral("1990-02-03"));
    QCOMPARE(textAt(seen, "description"), QStringLiteral("Weaver"));
    QCOMPARE(textAt(seen, "frequency"), QStringLiteral("OFTEN"));
    QCOMPARE(textAt(seen, "showinnews"), QStringLiteral("YES"));
    QCOMPARE(textAt(seen, "exdirectory"), QStringLiteral("NO"));
    // The three letters in front of a taste's name choose the parent element and the rest is the
    // tag in lower case: "hobTravel" is found at hobbies/travel, "musR_and_b" at musics/r_and_b.
    QCOMPARE(textAt(seen, "moreinfos/hobbies/travel"), QStringLiteral("1"));
    QCOMPARE(textAt(seen, "moreinfos/musics/r_and_b"), QStringLiteral("1"));
    // Of the 25 hobbies sent, 24 were "0" and get no element at all, so the ticked one is the
    // single child.
    QCOMPARE(seen.firstChildElement("moreinfos").firstChildElement("hobbies").childNodes().count(), 1);
    // Asked with isNull(), because textAt() would give the same empty text for an element that is
    // there but empty.
    QVERIFY(seen.firstChildElement("email").isNull());
    QVERIFY(seen.firstChildElement("notification").isNull());
    const QDomElement mine = record(mAlice, 1);
    QCOMPARE(textAt(mine, "email"), QStringLiteral("alice@example.org"));
    // The name in the brackets of the sent parameter becomes the type, and its value the ways.
    QCOMPARE(textAt(mine, "notification/type"), QStringLiteral("OFFLINEMESSAGE"));
    QCOMPARE(textAt(mine, "notification/ways"), QStringLiteral("EMAIL"));
}

void tst_SrvDetails::refusalsChangeNothing_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("status");

    const Params good = goodParams();
    const QByteArray invalid = "INVALID_PARAMETERS";
    // The session is alice's, whose id is 1, so a form that is otherwise good is refused for the
    // id alone and with a status of its own.
    QTest::newRow("someone else's id") << form(replaced(good, "id", "2")) << QByteArray("ACCESS_DENIED");
    QTest::newRow("full name of 33") << form(replaced(good, "fullname", QByteArray(33, 'a'))) << invalid;
    // The %09 is decoded to a tab, so the check has to look at the decoded text.
    QTest::newRow("control character") << form(replaced(good, "fullname", "a%09b")) << invalid;
    QTest::newRow("upper-case country") << form(replaced(good, "country", "SE")) << invalid;
    QTest::newRow("no such country") << form(replaced(good, "country", "zz")) << invalid;
    QTest::newRow("gender") << form(replaced(good, "gender", "X")) << invalid;
    QTest::newRow("no such day") << form(replaced(good, "birthdate", "1990-02-30")) << invalid;
    QTest::newRow("before 1900") << form(replaced(good, "birthdate", "1899-12-31")) << invalid;
    // Two days ahead of the UTC date is in the future in every time zone, and stays so if midnight
    // passes between building the row and sending it.
    QTest::newRow("tomorrow") << form(
        replaced(good, "birthdate", QDateTime::currentDateTimeUtc().date().addDays(2).toString(Qt::ISODate).toLatin1()))
                              << invalid;
    // Flags are compared with case: "YES" is taken, "yes" is not.
    QTest::newRow("flag") << form(replaced(good, "exdirectory", "yes")) << invalid;
    QTest::newRow("bad address") << form(replaced(good, "email", "nobody")) << invalid;
    QTest::newRow("description of 1025") << form(replaced(good, "description", QByteArray(1025, 'd'))) << invalid;
    QTest::newRow("frequency") << form(replaced(good, "frequency", "DAILY")) << invalid;
    // The good notification is still in the form, so one unknown event is enough to refuse the
    // whole save.
    QTest::newRow("unknown event") << form(replaced(good, "notifications%5BBIRTHDAY%5D", "EMAIL")) << invalid;
    QTest::newRow("unknown way") << form(replaced(good, "notifications%5BOFFLINEMESSAGE%5D", "SMS")) << invalid;
    QTest::newRow("taste missing") << form(removed(good, "movOthers")) << invalid;
    QTest::newRow("taste not 0 or 1") << form(replaced(good, "hobArts", "2")) << invalid;
    QTest::newRow("flag missing") << form(removed(good, "showinnews")) << invalid;
}

void tst_SrvDetails::refusalsChangeNothing()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, status);

    // Saving the good details first gives each row the same starting record, so a row can also be
    // run alone.
    QCOMPARE(textAt(rootOf(command("changedetails", mAlice, form(goodParams()))), "status"), QStringLiteral("OK"));
    QDomDocument before;
    // The element comes from another document, so it is imported with its whole subtree before it
    // can be appended here. Alice asks for her own record, which brings the address and the
    // notifications into the comparison as well.
    before.appendChild(before.importNode(record(mAlice, 1), true));
    QCOMPARE(textAt(rootOf(command("changedetails", mAlice, body)), "status"), QString::fromLatin1(status));
    QDomDocument after;
    after.appendChild(after.importNode(record(mAlice, 1), true));
    // Comparing the serialized text catches a change in any field the record shows, without a list
    // of fields to keep up to date.
    QCOMPARE(after.toString(), before.toString());
}

QTEST_GUILESS_MAIN(tst_SrvDetails)
#include "tst_srvdetails.moc"
