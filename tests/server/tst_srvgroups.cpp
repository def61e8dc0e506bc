// The stand-in's groups and invitations in-process: "CreateGroup", "ModifyGroup",
// "InviteEmails", "InviteUsers" and "InviteQuorl" with each refusal, who is told a
// group's pass, and private quorls in the search.
#include "srvcommands.h"
#include "srvpassguard.h"
#include "srvrequest.h"
#include "srvstore.h"

#include <QDomDocument>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

using Params = QList<QPair<QByteArray, QByteArray>>;

// Values come in as plain text and are percent-encoded here, so a "+" or "&" in a group name
// reaches the command as that character. The names go in unencoded, brackets included, as in
// "ids[0]".
QByteArray form(const Params &params)
{
    QByteArrayList pieces;
    for (const auto &p : params)
        pieces << p.first + '=' + p.second.toPercentEncoding();
    return pieces.join('&');
}

// The text of the first element on a path of tags below the root; a null string when
// the path does not exist.
QString text(const QDomDocument &doc, const QString &path)
{
    QDomElement e = doc.documentElement();
    for (const QString &tag : path.split(u'/')) {
        e = e.firstChildElement(tag);
        if (e.isNull())
            return QString();
    }
    // An element that is there but empty gives an empty string that is not null. Only isNull()
    // tells it from a missing path, because the equality of QString takes null and empty as the
    // same.
    return e.text().isNull() ? QStringLiteral("") : e.text();
}

// Test functions that fetch a column called "status" hide this function with their local variable
// and have to call it as ::status.
QString status(const QDomDocument &doc)
{
    return text(doc, QStringLiteral("status"));
}

// Every four-digit string once (a de Bruijn sequence of 10,003 digits): what a guesser
// packs into his messages, 1,021 guesses in 1,024 characters.
QString everyFourDigits()
{
    // The digits are built from Lyndon words, taken in rising order, whose length divides 4. The
    // first is "0", then come "0001", "0002" and so on, so the sequence begins 000010002.
    QString digits;
    QList<int> a(41, 0);
    // Here t is the place to fill next and p the length after which the digits so far repeat. a[0]
    // stays 0 and seeds the first place.
    std::function<void(int, int)> extend = [&](int t, int p) {
        if (t > 4) {
            // A word is taken once, as its shortest repeating part: 0000 has p = 1 and adds "0",
            // 0101 has p = 2 and adds "01". For 0010 p is 3, which does not divide 4, so nothing
            // is added.
            if (4 % p == 0) {
                for (int j = 1; j <= p; ++j)
                    digits += QChar(u'0' + a[j]);
            }
            return;
        }
        // Copying the digit p places back keeps the period. The loop below then tries the larger
        // digits, and each of those breaks the period, so the whole prefix becomes the new word
        // and t its length.
        a[t] = a[t - p];
        extend(t + 1, p);
        for (int j = a[t - p] + 1; j < 10; ++j) {
            a[t] = j;
            extend(t + 1, t);
        }
    };
    extend(1, 1);
    // The 10,000 digits hold every string once only when read as a ring. Repeating the first three
    // at the end turns the ring into a line and makes 10,003.
    return digits + digits.left(3);
}

} // namespace

// Lets addColumn and QFETCH carry the parameter list as a column of test data. The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(Params)

class TestSrvGroups : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> mDir;
    // Declared after the directory, so that it is destroyed first and its files are still there
    // while it closes.
    std::unique_ptr<SrvStore> mStore;
    // One object serves all tests. Its notice function is set once, while init() gives it a new
    // pass guard for each test.
    SrvCommands mCommands;
    // Filled by addUser() in init(). Tests compare with these members and do not rely on
    // particular numbers.
    qint64 mAlice = 0, mBob = 0, mCarol = 0, mDave = 0, mErin = 0, mFrank = 0, mGina = 0;
    qint64 mGinas = 0;
    // The passes' clock, in milliseconds.
    qint64 mNow = 0;
    qint64 mFriends = 0, mKnitters = 0, mCarols = 0, mReaders = 0;
    // Carol has a session as well, but its id is not kept; tests that speak as carol open another
    // one.
    QByteArray mAliceSid, mBobSid;
    // The users whose clients were told about whom, "told:about" by id.
    QStringList mTold;

    // Runs a command without a network: the parameters are encoded, parsed and handed to the
    // command as a request from the local host. Parameters that do not parse give an empty
    // document, whose status is a null string and so matches no expected status.
    QDomDocument run(const QByteArray &name, Params params, const QByteArray &sid)
    {
        // An empty session id leaves the parameter out altogether, which is how the tests send a
        // request without a session.
        if (!sid.isEmpty())
            params.append(qMakePair(QByteArray("sid"), sid));
        SrvParams parsed;
        if (!parsed.parse(form(params)))
            return {};
        QDomDocument doc;
        doc.setContent(mCommands.run(QString::fromLatin1(name), *mStore, parsed, QHostAddress::LocalHost));
        return doc;
    }

private slots:
    void initTestCase()
    {
        // The first number noted is the port given to openSession(), not a user id, so an expected
        // "3730:" means carol's client. The function stays in place for all tests; init() only
        // empties the list.
        mCommands.options().adminNotice = [this](const QString &, int port, qint64 about) {
            mTold << QStringLiteral("%1:%2").arg(port).arg(about);
        };
    }

    // A store of its own for each test: alice and bob are contacts; alice has the category
    // "Friends" and leads the quorl "Readers", which bob joined; carol leads "Knitters" and
    // has the category "Carol's".
    void init()
    {
        // Qt Test calls init() before each data row, so a row does not see the groups, invitations
        // or sent mail of the row before it.
        mDir = std::make_unique<QTemporaryDir>();
        mStore = std::make_unique<SrvStore>();
        mTold.clear();
        mNow = 0;
        // A new guard starts with full budgets, so guesses counted in one row do not weigh on the
        // next. It reads the time from mNow, which lets a test move on by hours without waiting.
        mCommands.options().passGuard = std::make_shared<SrvPassGuard>([this] { return mNow; });
        QString error;
        // A failed check in init() makes Qt Test skip the test function, so no test runs on a
        // store that did not open.
        QVERIFY2(mStore->open(mDir->path(), &error), qPrintable(error));
        QCOMPARE(
            mStore->addUser(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("a@x.org"), &mAlice),
            SrvStore::EResult::Ok);
        QCOMPARE(mStore->addUser(QStringLiteral("bob"), QStringLiteral("secret1"), QStringLiteral("b@x.org"), &mBob),
                 SrvStore::EResult::Ok);
        QCOMPARE(
            mStore->addUser(QStringLiteral("carol"), QStringLiteral("secret1"), QStringLiteral("c@x.org"), &mCarol),
            SrvStore::EResult::Ok);
        QCOMPARE(mStore->makeContacts(mAlice, mBob), SrvStore::EResult::Ok);
        QCOMPARE(mStore->addGroup(mAlice, QStringLiteral("Friends"), &mFriends), SrvStore::EResult::Ok);
        QCOMPARE(mStore->addQuorl(mAlice, QStringLiteral("Readers"), &mReaders), SrvStore::EResult::Ok);
        // Bob becomes a member directly in the store, without a request or a message.
        // inviteQuorl() relies on that when it expects his join message to be empty.
        QVERIFY(mStore->joinQuorl(mReaders, mBob, QStringLiteral("ACCEPTED")));
        QCOMPARE(mStore->addQuorl(mCarol, QStringLiteral("Knitters"), &mKnitters), SrvStore::EResult::Ok);
        QCOMPARE(mStore->addGroup(mCarol, QStringLiteral("Carol's"), &mCarols), SrvStore::EResult::Ok);
        // dave invites alice; erin blocked alice; alice blocked frank; gina's category
        // "Gina's" has the pass "welcome", carol's quorl the pass "knit1".
        for (auto [name, id] : {std::pair{"dave", &mDave}, {"erin", &mErin}, {"frank", &mFrank}, {"gina", &mGina}})
            QCOMPARE(mStore->addUser(QString::fromLatin1(name), QStringLiteral("secret1"),
                                     QString::fromLatin1(name) + QStringLiteral("@x.org"), id),
                     SrvStore::EResult::Ok);
        QCOMPARE(mStore->invite(mDave, mAlice, QStringLiteral("hi")), SrvStore::EResult::Ok);
        // The first user is the one who blocks. Erin's block and alice's block are set in opposite
        // directions because an invitation from alice treats them differently.
        QVERIFY(mStore->ban(mErin, mAlice));
        QVERIFY(mStore->ban(mAlice, mFrank));
        QCOMPARE(mStore->addGroup(mGina, QStringLiteral("Gina's"), &mGinas), SrvStore::EResult::Ok);
        // updateGroup() takes a whole group record, so the record is read first and only its pass
        // is changed.
        for (auto [id, pass] : {std::pair{mGinas, "welcome"}, {mKnitters, "knit1"}}) {
            TSrvGroup group;
            QVERIFY(mStore->groupById(id, &group));
            group.password = QString::fromLatin1(pass);
            QVERIFY(mStore->updateGroup(group));
        }
        // The ports tell the clients apart in mTold: 3728 is alice, 3729 bob, 3730 carol. Dave,
        // erin, frank and gina have no session here, so no client of theirs can be told.
        mAliceSid = mStore->openSession(mAlice, QStringLiteral("127.0.0.1"), QString(), 3728).toLatin1();
        mBobSid = mStore->openSession(mBob, QStringLiteral("127.0.0.1"), QString(), 3729).toLatin1();
        // carol is signed in too: her client is told (port 3730).
        QVERIFY(!mStore->openSession(mCarol, QStringLiteral("127.0.0.1"), QString(), 3730).isEmpty());
        QVERIFY(!mAliceSid.isEmpty() && !mBobSid.isEmpty());
    }

    // The store goes first, because destroying the directory object deletes the files the store
    // works on.
    void cleanup()
    {
        mStore.reset();
        mDir.reset();
    }

    // Most limits are tested in pairs, the longest value taken and the first one refused: 32 and
    // 33 characters for a name, 16 and 17 for a pass, 256 and 257 for tags, 2,048 and 2,049 for a
    // description.
    void createGroup_data()
    {
        QTest::addColumn<Params>("params");
        QTest::addColumn<QString>("status");

        // A category is sent without tags, description or privacy, and createGroup() expects none
        // of them back.
        const auto category = [](const QByteArray &name, const QByteArray &password = QByteArray()) {
            return Params{{"name", name}, {"password", password}, {"type", "CATEGORY"}};
        };
        const auto quorl = [](const QByteArray &name, const QByteArray &tags, const QByteArray &description) {
            return Params{{"name", name},        {"password", ""}, {"tags", tags}, {"description", description},
                          {"exdirectory", "NO"}, {"type", "QUORL"}};
        };
        QTest::newRow("category") << category("Work", "welcome") << "OK";
        QTest::newRow("quorl") << quorl("Hikers", "walks hills", "Up and down") << "OK";
        QTest::newRow("32 characters") << category(QByteArray(32, 'n')) << "OK";
        // Carol's "Knitters" does not stand in the way of a category of alice's. For a category
        // the user's own groups count; a quorl's name must also differ from other users' quorls,
        // as a row further down shows.
        QTest::newRow("a category named as another's quorl") << category("KNITTERS") << "OK";
        QTest::newRow("pass of 16") << category("Work", QByteArray(16, 'p')) << "OK";
        QTest::newRow("tags of 256, description of 2048")
            << quorl("Hikers", QByteArray(256, 't'), QByteArray(2048, 'd')) << "OK";
        QTest::newRow("empty name") << category("") << "INVALID_NAME";
        // Three blanks are refused like an empty name, although the length itself would be
        // allowed.
        QTest::newRow("blank name") << category("   ") << "INVALID_NAME";
        QTest::newRow("33 characters") << category(QByteArray(33, 'n')) << "INVALID_NAME";
        // Because form() encodes the values, even "&" arrives as part of the name and is refused
        // there, instead of splitting the parameter in two.
        for (const char *ch : {"#", "/", "+", "&", "\\"})
            QTest::addRow("holds %s", ch) << category(QByteArray("a") + ch + "b") << "INVALID_NAME";
        // Names are compared without regard to case, and across both types: the next row shows a
        // quorl clashing with alice's category "Friends".
        QTest::newRow("my group's name in other case") << category("fRIENDS") << "NAME_ALREADY_EXISTS";
        QTest::newRow("a quorl named as my category") << quorl("friends", "", "") << "NAME_ALREADY_EXISTS";
        QTest::newRow("a quorl named as another's quorl") << quorl("knitters", "", "") << "NAME_ALREADY_EXISTS";
        // A value that is too long but is not the name gives INVALID_PARAMETERS; INVALID_NAME is
        // kept for the name itself.
        QTest::newRow("pass of 17") << category("Work", QByteArray(17, 'p')) << "INVALID_PARAMETERS";
        QTest::newRow("tags of 257") << quorl("Hikers", QByteArray(257, 't'), "") << "INVALID_PARAMETERS";
        QTest::newRow("description of 2049") << quorl("Hikers", "", QByteArray(2049, 'd')) << "INVALID_PARAMETERS";
        QTest::newRow("unknown type") << Params{{"name", "Work"}, {"password", ""}, {"type", "BAND"}}
                                      << "INVALID_PARAMETERS";
    }

    void createGroup()
    {
        QFETCH(Params, params);
        QFETCH(QString, status);

        // Alice already has groups from init(), so the test looks at the growth of the list and
        // not at its size.
        const int before = mStore->groupsOf(mAlice).size();
        const QDomDocument answer = run("creategroup", params, mAliceSid);
        QCOMPARE(::status(answer), status);
        const QList<TSrvGroup> groups = mStore->groupsOf(mAlice);
        // A refusal must leave the list as long as it was, and the answer must lack both elements,
        // not just hold empty ones.
        if (status != QLatin1String("OK")) {
            QCOMPARE(groups.size(), before);
            QVERIFY(text(answer, QStringLiteral("idcreated")).isNull());
            QVERIFY(text(answer, QStringLiteral("group")).isNull());
            return;
        }
        QCOMPARE(groups.size(), before + 1);
        // Relies on groupsOf() giving the newest group last.
        const TSrvGroup made = groups.last();
        // Turns the sent list into a map, so that the expected values below come from the row
        // itself and need no further columns.
        QMap<QByteArray, QByteArray> sent;
        for (const auto &param : std::as_const(params))
            sent.insert(param.first, param.second);
        QCOMPARE(text(answer, QStringLiteral("idcreated")), QString::number(made.id));
        QCOMPARE(text(answer, QStringLiteral("group/id")), QString::number(made.id));
        QCOMPARE(text(answer, QStringLiteral("group/type")), QString::fromLatin1(sent.value("type")));
        QCOMPARE(text(answer, QStringLiteral("group/name")), QString::fromLatin1(sent.value("name")));
        // The creator is told the pass he chose, and the next check finds the same text in the
        // store.
        QCOMPARE(text(answer, QStringLiteral("group/password")), QString::fromLatin1(sent.value("password")));
        QCOMPARE(made.password, QString::fromLatin1(sent.value("password")));
        // A quorl's answer has fields that a category's lacks; for a category the expected value
        // of these is empty.
        const bool quorl = sent.value("type") == "QUORL";
        QCOMPARE(text(answer, QStringLiteral("group/description")),
                 quorl ? QString::fromLatin1(sent.value("description")) : QString());
        QCOMPARE(text(answer, QStringLiteral("group/tags")),
                 quorl ? QString::fromLatin1(sent.value("tags")) : QString());
        // The privacy flag changes its form on the way: "NO" is sent and "0" comes back.
        // modifyGroup() has the other case, "YES" and "1".
        QCOMPARE(text(answer, QStringLiteral("group/exdirectory")), quorl ? QStringLiteral("0") : QString());
        QCOMPARE(text(answer, QStringLiteral("group/leader")), quorl ? QString::number(mAlice) : QString());
        // The leader is a member of the new quorl from the start, without a request of his own.
        QCOMPARE(text(answer, QStringLiteral("group/state")), quorl ? QStringLiteral("ACCEPTED") : QString());
    }

    // Covers two ways to have no session: the first request carries no session id at all, the
    // second one that was not opened. Both get the same status.
    void createNeedsASession()
    {
        const Params params{{"name", "Work"}, {"password", ""}, {"type", "CATEGORY"}};
        QCOMPARE(status(run("creategroup", params, QByteArray())), QStringLiteral("SID_NOT_FOUND"));
        QCOMPARE(status(run("modifygroup", {{"name", "x"}, {"password", ""}, {"id", "1"}}, "0123")),
                 QStringLiteral("SID_NOT_FOUND"));
    }

    void tenQuorlsLedAtMost()
    {
        // alice leads one already.
        for (int i = 2; i <= 10; ++i) {
            const Params params{{"name", "Quorl " + QByteArray::number(i)},
                                {"password", ""},
                                {"tags", ""},
                                {"description", ""},
                                {"exdirectory", "NO"},
                                {"type", "QUORL"}};
            QCOMPARE(status(run("creategroup", params, mAliceSid)), QStringLiteral("OK"));
        }
        // Kept in a variable because bob sends the same request below.
        const Params eleventh{{"name", "Quorl 11"}, {"password", ""},      {"tags", ""},
                              {"description", ""},  {"exdirectory", "NO"}, {"type", "QUORL"}};
        QCOMPARE(status(run("creategroup", eleventh, mAliceSid)), QStringLiteral("TOO_MUCH_QUORLS"));
        // Categories are not counted; another user's quorls are his own.
        QCOMPARE(status(run("creategroup", {{"name", "Work"}, {"password", ""}, {"type", "CATEGORY"}}, mAliceSid)),
                 QStringLiteral("OK"));
        // Bob is a member of "Readers" but leads nothing, so membership does not count towards the
        // ten. That the name is still free also shows that alice's refused request left no quorl
        // behind.
        QCOMPARE(status(run("creategroup", eleventh, mBobSid)), QStringLiteral("OK"));
    }

    void modifyGroup_data()
    {
        // A group's name from init(), which modifyGroup() turns into its id, or else the text to
        // send as the id: "0" is the default group, "999" does not exist, and an empty text sends
        // no id.
        QTest::addColumn<QString>("group");
        QTest::addColumn<Params>("params");
        QTest::addColumn<QString>("status");
        // After an OK: the group element's name, pass, tags, description and privacy.
        QTest::addColumn<QStringList>("element");

        // The pass "open*1" goes with every quorl row, and the row that succeeds expects it back.
        const auto quorlParams = [](const QByteArray &name, const QByteArray &tags, const QByteArray &description,
                                    const QByteArray &exdirectory) {
            return Params{{"name", name},
                          {"password", "open*1"},
                          {"tags", tags},
                          {"description", description},
                          {"exdirectory", exdirectory}};
        };
        QTest::newRow("rename and pass") << "Friends" << Params{{"name", "Pals"}, {"password", "welcome"}} << "OK"
                                         << QStringList{"Pals", "welcome", "", "", ""};
        // The check for a name already taken has to leave out the group being changed, or a user
        // could not change the case of its letters.
        QTest::newRow("own name in other case") << "Friends" << Params{{"name", "FRIENDS"}, {"password", ""}} << "OK"
                                                << QStringList{"FRIENDS", "", "", "", ""};
        // The name sent for a quorl is ignored, not checked: this one has leading blanks and a
        // "#", which would be refused for a category, and the answer is still OK with the old
        // name.
        QTest::newRow("a quorl keeps its name")
            << "Readers" << quorlParams("  Other name#", "books tea", "We read.", "YES") << "OK"
            << QStringList{"Readers", "open*1", "books tea", "We read.", "1"};
        // The default group has no record among the groups. Its pass is kept with the user, and
        // the answer gives no name for it.
        QTest::newRow("the default group's pass") << "0" << Params{{"name", "Default group"}, {"password", "welcome"}}
                                                  << "OK" << QStringList{"", "welcome", "", "", ""};
        // Alice leads a quorl "Readers", so her category cannot take that name, in whatever case.
        QTest::newRow("another of my names")
            << "Friends" << Params{{"name", "readers"}, {"password", ""}} << "NAME_ALREADY_EXISTS" << QStringList();
        QTest::newRow("invalid name") << "Friends" << Params{{"name", "a/b"}, {"password", ""}} << "INVALID_NAME"
                                      << QStringList();
        QTest::newRow("empty name") << "Friends" << Params{{"name", ""}, {"password", ""}} << "INVALID_NAME"
                                    << QStringList();
        QTest::newRow("pass of 17") << "Friends" << Params{{"name", "Friends"}, {"password", QByteArray(17, 'p')}}
                                    << "INVALID_PARAMETERS" << QStringList();
        QTest::newRow("description of 2049") << "Readers" << quorlParams("Readers", "", QByteArray(2049, 'd'), "NO")
                                             << "INVALID_PARAMETERS" << QStringList();
        // Another user's quorl and another user's category give different statuses. An id that
        // does not exist is answered like the category.
        QTest::newRow("another's quorl") << "Knitters" << quorlParams("Knitters", "", "", "NO") << "QUORL_NOT_FOUND"
                                         << QStringList();
        QTest::newRow("another's category")
            << "Carol's" << Params{{"name", "Mine"}, {"password", ""}} << "GROUP_NOT_FOUND" << QStringList();
        QTest::newRow("no such group") << "999" << Params{{"name", "Mine"}, {"password", ""}} << "GROUP_NOT_FOUND"
                                       << QStringList();
        QTest::newRow("no id") << "" << Params{{"name", "Mine"}, {"password", ""}} << "INVALID_PARAMETERS"
                               << QStringList();
    }

    void modifyGroup()
    {
        QFETCH(QString, group);
        QFETCH(Params, params);
        QFETCH(QString, status);
        QFETCH(QStringList, element);

        const QMap<QString, qint64> ids{{QStringLiteral("Friends"), mFriends},
                                        {QStringLiteral("Readers"), mReaders},
                                        {QStringLiteral("Knitters"), mKnitters},
                                        {QStringLiteral("Carol's"), mCarols}};
        // A group that is not in the map is sent as it is written in the row, so "0" and "999" go
        // through unchanged.
        const QByteArray id = ids.contains(group) ? QByteArray::number(ids.value(group)) : group.toLatin1();
        if (!group.isEmpty())
            params.append(qMakePair(QByteArray("id"), id));
        // The groups are read from the store before and after the command. For a group outside the
        // map the id asked for is 0, and the result of the lookup is not checked, so the two
        // records are then compared just as they were left.
        TSrvGroup before;
        mStore->groupById(ids.value(group), &before);

        const QDomDocument answer = run("modifygroup", params, mAliceSid);
        QCOMPARE(::status(answer), status);
        TSrvGroup after;
        mStore->groupById(ids.value(group), &after);
        if (status != QLatin1String("OK")) {
            // A refused change must not show the group in the answer, nor alter its name, pass or
            // description in the store.
            QVERIFY(text(answer, QStringLiteral("group")).isNull());
            QCOMPARE(after.name, before.name);
            QCOMPARE(after.password, before.password);
            QCOMPARE(after.description, before.description);
            return;
        }
        // Holds for the default group too: its element comes back with the id 0 that was sent.
        QCOMPARE(text(answer, QStringLiteral("group/id")), QString::fromLatin1(id));
        // The order here has to match the "element" column: name, pass, tags, description,
        // privacy. A tag missing from the answer counts as an empty string, as for the tags of a
        // category.
        const QStringList got{
            text(answer, QStringLiteral("group/name")), text(answer, QStringLiteral("group/password")),
            text(answer, QStringLiteral("group/tags")), text(answer, QStringLiteral("group/description")),
            text(answer, QStringLiteral("group/exdirectory"))};
        QCOMPARE(got, element);
        // The store holds what the answer says.
        if (group == QLatin1String("0")) {
            // The default group is not found by groupById(), so its pass is read from the user
            // instead.
            QCOMPARE(mStore->defaultGroupPassword(mAlice), element.at(1));
        } else {
            QCOMPARE(after.name, element.at(0));
            QCOMPARE(after.password, element.at(1));
        }
    }

    // "Friends" starts without a pass, so one is set first; otherwise there would be nothing to
    // clear.
    void aClearedPassIsTold()
    {
        QCOMPARE(status(run("modifygroup",
                            {{"name", "Friends"}, {"password", "welcome"}, {"id", QByteArray::number(mFriends)}},
                            mAliceSid)),
                 QStringLiteral("OK"));
        // An empty pass is sent as a parameter with no value and means that the pass is taken
        // away, not that it stays as it was.
        const QDomDocument answer = run(
            "modifygroup", {{"name", "Friends"}, {"password", ""}, {"id", QByteArray::number(mFriends)}}, mAliceSid);
        QCOMPARE(status(answer), QStringLiteral("OK"));
        // An empty element, so that the client drops the pass it had.
        QCOMPARE(text(answer, QStringLiteral("group/password")), QStringLiteral(""));
    }

    // Both alice, who leads "Readers", and bob, a member, ask for the same object with the same
    // parameters, so the session alone decides what the answer holds.
    void passGoesToTheOwnerOnly()
    {
        TSrvGroup readers;
        QVERIFY(mStore->groupById(mReaders, &readers));
        readers.password = QStringLiteral("letmein");
        QVERIFY(mStore->updateGroup(readers));
        // Types and ids are two lists matched by their index, so "types[0]" says what "ids[0]" is.
        const Params ask{{"types[0]", "GROUP"}, {"ids[0]", QByteArray::number(mReaders)}};
        const QDomDocument mine = run("getobjects", ask, mAliceSid);
        QCOMPARE(text(mine, QStringLiteral("group/password")), QStringLiteral("letmein"));
        const QDomDocument member = run("getobjects", ask, mBobSid);
        QCOMPARE(text(member, QStringLiteral("group/name")), QStringLiteral("Readers"));
        // Bob's answer must lack the element. The check of the name before it makes sure that he
        // was given the group at all, since an empty answer would pass this check too.
        QVERIFY(text(member, QStringLiteral("group/password")).isNull());
    }

    // "Readers" is made private before the search and "Knitters" stays public. Both names contain
    // an "e", so the first row would find two quorls if privacy had no effect.
    void privateQuorlsOnlyByTheirName_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("a part of both names") << QByteArray("e") << QStringList{"Knitters"};
        QTest::newRow("the private one's part") << QByteArray("read") << QStringList();
        // The whole name finds a private quorl, and the case of its letters does not matter. The
        // part "read" in the row above does not find it.
        QTest::newRow("the private one's name in other case") << QByteArray("rEADERS") << QStringList{"Readers"};
        // An empty name matches the public quorls and still does not bring out the private one.
        QTest::newRow("everything") << QByteArray() << QStringList{"Knitters"};
    }

    void privateQuorlsOnlyByTheirName()
    {
        QFETCH(QByteArray, name);
        QFETCH(QStringList, found);
        TSrvGroup readers;
        QVERIFY(mStore->groupById(mReaders, &readers));
        readers.exDirectory = true;
        QVERIFY(mStore->updateGroup(readers));
        // Bob searches although he is a member of "Readers": being in a private quorl does not
        // make a part of its name enough.
        const QDomDocument answer = run("searchquorls", {{"name", name}, {"offset", "0"}}, mBobSid);
        QCOMPARE(status(answer), QStringLiteral("OK"));
        QStringList names;
        for (QDomElement e = answer.documentElement().firstChildElement(QStringLiteral("group")); !e.isNull();
             e = e.nextSiblingElement(QStringLiteral("group")))
            names << e.firstChildElement(QStringLiteral("name")).text();
        // Sorted, so that the test does not depend on the order of the results.
        names.sort();
        QCOMPARE(names, found);
    }

    void inviteEmails_data()
    {
        QTest::addColumn<QStringList>("emails");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("status");

        QTest::newRow("three") << QStringList{"ann@x.org", "ben@y.org", "cy@z.org"} << "Come!"
                               << "OK";
        // One more than a single request may hold. The row after it stays within that limit and is
        // refused by the hourly one, with the same status. The same address repeated counts each
        // time.
        QTest::newRow("twenty-one") << QStringList(21, QStringLiteral("ann@x.org")) << ""
                                    << "TOO_MUCH_EMAILS";
        QTest::newRow("twenty, past ten an hour") << QStringList(20, QStringLiteral("ann@x.org")) << ""
                                                  << "TOO_MUCH_EMAILS";
        QTest::newRow("none") << QStringList() << ""
                              << "INVALID_PARAMETERS";
        // One bad address refuses the whole request: inviteEmails() expects an empty outbox
        // although the first address is good.
        QTest::newRow("one without @") << QStringList{"ann@x.org", "ben"} << ""
                                       << "INVALID_EMAIL";
        QTest::newRow("one with a blank") << QStringList{"ann@x.org", "b en@y.org"} << ""
                                          << "INVALID_EMAIL";
        // 61 letters and the four characters of "@x.o" make 65.
        QTest::newRow("one of 65 characters") << QStringList{QString(61, u'a') + "@x.o"} << ""
                                              << "INVALID_EMAIL";
        QTest::newRow("a message of 1025") << QStringList{"ann@x.org"} << QString(1025, u'm') << "INVALID_PARAMETERS";
        QTest::newRow("a message of 1024") << QStringList{"ann@x.org"} << QString(1024, u'm') << "OK";
    }

    void inviteEmails()
    {
        QFETCH(QStringList, emails);
        QFETCH(QString, message);
        QFETCH(QString, status);

        // The addresses are sent as "emails[0]", "emails[1]" and so on. With an empty list there
        // is no such parameter, which is the case of the row "none".
        Params params;
        for (int i = 0; i < emails.size(); ++i)
            params.append(qMakePair(QByteArray("emails[" + QByteArray::number(i) + ']'), emails.at(i).toUtf8()));
        params.append(qMakePair(QByteArray("message"), message.toUtf8()));
        QCOMPARE(::status(run("inviteemails", params, mAliceSid)), status);
        const QList<TSrvMail> outbox = mStore->outbox();
        if (status != QLatin1String("OK")) {
            QVERIFY(outbox.isEmpty());
            return;
        }
        // One mail goes out per address, in the order sent, and each notes alice as the user who
        // caused it.
        QCOMPARE(outbox.size(), emails.size());
        for (int i = 0; i < emails.size(); ++i) {
            QCOMPARE(outbox.at(i).recipient, emails.at(i));
            QCOMPARE(outbox.at(i).kind, QStringLiteral("invitation"));
            QCOMPARE(outbox.at(i).user, mAlice);
        }
    }

    void inviteEmailsTenAnHour()
    {
        // Sends the given number of addresses in one request and returns its status. The addresses
        // start at f0 each time, so later calls repeat earlier ones, and these still count.
        const auto send = [this](int count) {
            Params params;
            for (int i = 0; i < count; ++i)
                params.append(qMakePair(QByteArray("emails[" + QByteArray::number(i) + ']'),
                                        QByteArray("f" + QByteArray::number(i) + "@x.org")));
            params.append(qMakePair(QByteArray("message"), QByteArray()));
            return status(run("inviteemails", params, mAliceSid));
        };
        QCOMPARE(send(8), QStringLiteral("OK"));
        // Three more would make 11. The request is refused as a whole and uses up nothing, so the
        // two sent next still fit and bring the count to ten.
        QCOMPARE(send(3), QStringLiteral("TOO_MUCH_EMAILS"));
        QCOMPARE(send(2), QStringLiteral("OK"));
        QCOMPARE(send(1), QStringLiteral("TOO_MUCH_EMAILS"));
        // The ten are the 8 and the 2; neither refused request put a part of its mails into the
        // outbox.
        QCOMPARE(mStore->outbox().size(), 10);
        QCOMPARE(status(run("inviteemails", {{"emails[0]", "a@b.org"}, {"message", ""}}, QByteArray())),
                 QStringLiteral("SID_NOT_FOUND"));
    }

    void inviteUsers_data()
    {
        // The names are turned into ids by inviteUsers(). The relations belong to the users by
        // position, and the list may be shorter than the users.
        QTest::addColumn<QStringList>("users");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("status");
        // After: each user's relation to alice ("contact", "invited", "none"), and the
        // tags of the answer's elements in order.
        QTest::addColumn<QStringList>("relations");
        QTest::addColumn<QStringList>("elements");

        QTest::newRow("a stranger is invited") << QStringList{"carol"} << "0"
                                               << "Hi"
                                               << "OK" << QStringList{"invited"} << QStringList{"inviteduser"};
        // Dave's own invitation is waiting, so inviting him back completes it. The answer then has
        // an "accepteduser" where a stranger gives an "inviteduser".
        QTest::newRow("one who invites me becomes a contact")
            << QStringList{"dave"} << "Friends"
            << ""
            << "OK" << QStringList{"contact"} << QStringList{"accepteduser"};
        // "welcome" is the pass of gina's category. It is found within the message although an
        // exclamation mark follows directly, and the next row has it as the last characters.
        QTest::newRow("his pass in the message: a contact at once")
            << QStringList{"gina"} << "0"
            << "Hi, welcome!"
            << "OK" << QStringList{"contact"} << QStringList{"accepteduser"};
        QTest::newRow("the pass at the end") << QStringList{"gina"} << "0"
                                             << "Hi, welcome"
                                             << "OK" << QStringList{"contact"} << QStringList{"accepteduser"};
        // One letter short of the pass, so gina is invited like a stranger.
        QTest::newRow("not his pass") << QStringList{"gina"} << "0"
                                      << "Hi, welcom"
                                      << "OK" << QStringList{"invited"} << QStringList{"inviteduser"};
        // The status stays OK and no element is given for erin or for alice herself, so the answer
        // holds carol alone.
        QTest::newRow("one who blocked me, and myself, passed over")
            << QStringList{"erin", "alice", "carol"} << "0"
            << ""
            << "OK" << QStringList{"none", "none", "invited"} << QStringList{"inviteduser"};
        // Inviting frank lifts alice's own block on him, which inviteUsers() checks in the store.
        // Erin's block on alice, in the other direction, stays out of alice's reach.
        QTest::newRow("one I blocked is invited again") << QStringList{"frank"} << "0"
                                                        << ""
                                                        << "OK" << QStringList{"invited"} << QStringList{"inviteduser"};
        QTest::newRow("into my community") << QStringList{"carol"} << "Readers"
                                           << ""
                                           << "OK" << QStringList{"invited"} << QStringList{"inviteduser"};
        // The group is checked before the invitation is made: carol remains without any relation
        // to alice when the group is not one alice can use.
        QTest::newRow("another's category") << QStringList{"carol"} << "Carol's"
                                            << ""
                                            << "GROUP_NOT_FOUND" << QStringList{"none"} << QStringList();
        QTest::newRow("a community I am not in") << QStringList{"carol"} << "Knitters"
                                                 << ""
                                                 << "GROUP_NOT_FOUND" << QStringList{"none"} << QStringList();
        QTest::newRow("no such group") << QStringList{"carol"} << "999"
                                       << ""
                                       << "GROUP_NOT_FOUND" << QStringList{"none"} << QStringList();
        // 200 times gina and once carol. One relation is listed, so the loop looks at the first
        // user, gina; that carol was not invited either follows from the check for invitations
        // from alice.
        QTest::newRow("201 users") << (QStringList(200, QStringLiteral("gina")) << QStringLiteral("carol")) << "0"
                                   << ""
                                   << "TOO_MUCH_USERS" << QStringList{"none"} << QStringList();
    }

    void inviteUsers()
    {
        QFETCH(QStringList, users);
        QFETCH(QString, group);
        QFETCH(QString, message);
        QFETCH(QString, status);
        QFETCH(QStringList, relations);
        QFETCH(QStringList, elements);

        // Holds users and groups together, which works because no user shares a name with a group.
        const QMap<QString, qint64> ids{{QStringLiteral("alice"), mAlice},       {QStringLiteral("carol"), mCarol},
                                        {QStringLiteral("dave"), mDave},         {QStringLiteral("erin"), mErin},
                                        {QStringLiteral("frank"), mFrank},       {QStringLiteral("gina"), mGina},
                                        {QStringLiteral("Friends"), mFriends},   {QStringLiteral("Readers"), mReaders},
                                        {QStringLiteral("Knitters"), mKnitters}, {QStringLiteral("Carol's"), mCarols}};
        Params params;
        for (int i = 0; i < users.size(); ++i)
            params.append(qMakePair(QByteArray("ids[" + QByteArray::number(i) + ']'),
                                    QByteArray::number(ids.value(users.at(i)))));
        params.append(qMakePair(QByteArray("group"),
                                ids.contains(group) ? QByteArray::number(ids.value(group)) : group.toLatin1()));
        params.append(qMakePair(QByteArray("message"), message.toUtf8()));
        const QDomDocument answer = run("inviteusers", params, mAliceSid);
        QCOMPARE(::status(answer), status);

        QStringList tags;
        for (QDomElement e = answer.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            // The status is left out, so that the "elements" column names just the elements about
            // users.
            if (e.tagName() != QLatin1String("status"))
                tags << e.tagName();
        }
        QCOMPARE(tags, elements);
        // Runs over the relations and not the users, since a row may give fewer relations than
        // users.
        for (int i = 0; i < relations.size(); ++i) {
            const qint64 id = ids.value(users.at(i));
            TSrvInvitation invitation;
            // Alice is in the list of one row, so she is kept from being asked about as her own
            // contact. A contact is looked for first and an invitation second.
            const QString relation = id != mAlice && mStore->isContact(mAlice, id) ? QStringLiteral("contact")
                : mStore->invitation(mAlice, id, &invitation)                      ? QStringLiteral("invited")
                                                                                   : QStringLiteral("none");
            QCOMPARE(relation, relations.at(i));
            if (relation == QLatin1String("invited"))
                QCOMPARE(invitation.message, message);
            // Both sides.
            QCOMPARE(mStore->isContact(id, mAlice), relation == QLatin1String("contact"));
        }
        // The group alice named in her invitation is where dave is placed on her side.
        if (QTest::currentDataTag() == QLatin1String("one who invites me becomes a contact"))
            QCOMPARE(mStore->groupsWith(mAlice, mDave), QList<qint64>{mFriends});
        // The pass belongs to "Gina's", so alice lands in that category on gina's side, although
        // gina did nothing herself.
        if (QTest::currentDataTag() == QLatin1String("his pass in the message: a contact at once"))
            QCOMPARE(mStore->groupsWith(mGina, mAlice), QList<qint64>{mGinas});
        if (QTest::currentDataTag() == QLatin1String("one I blocked is invited again"))
            QVERIFY(!mStore->isBanned(mAlice, mFrank));
        // A refused request must leave no invitation from alice to anyone, including users for
        // whom the row lists no relation.
        if (status != QLatin1String("OK"))
            QCOMPARE(mStore->invitationsFrom(mAlice), QList<qint64>());
        // carol's client hears of alice whenever carol was invited or made a contact.
        const int carol = users.indexOf(QStringLiteral("carol"));
        // In the row of 201 users carol is at index 200 with one relation listed, so the size is
        // tested before at() is called.
        const bool told = carol >= 0 && carol < relations.size() && relations.at(carol) != QLatin1String("none");
        // The list has to match exactly: one notice for carol's client at port 3730, or none at
        // all. The other users invited have no session, so nothing is noted for them.
        QCOMPARE(mTold, told ? QStringList{QStringLiteral("3730:%1").arg(mAlice)} : QStringList());
    }

    void inviteQuorl_data()
    {
        QTest::addColumn<QString>("quorl");
        // Holds a user's name, which inviteQuorl() replaces by his session id. An empty value
        // sends the request without a session.
        QTest::addColumn<QByteArray>("sid");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("state");

        QTest::newRow("asks to join") << "Knitters" << QByteArray("alice") << "Please"
                                      << "OK"
                                      << "INVITED";
        // "knit1" is the pass of "Knitters", so the request skips the wait for the leader.
        QTest::newRow("the pass lets in at once") << "Knitters" << QByteArray("alice") << "knit1 please"
                                                  << "OK"
                                                  << "ACCEPTED";
        QTest::newRow("a member stays one") << "Readers" << QByteArray("bob") << "again"
                                            << "OK"
                                            << "ACCEPTED";
        // The leader asking to join his own quorl gets INVALID_PARAMETERS, while a member who asks
        // again simply stays a member.
        QTest::newRow("my own") << "Readers" << QByteArray("alice") << ""
                                << "INVALID_PARAMETERS"
                                << "";
        // The id exists but belongs to a category, and the answer is the same as for an id that
        // does not exist.
        QTest::newRow("a category") << "Friends" << QByteArray("bob") << ""
                                    << "QUORL_NOT_FOUND"
                                    << "";
        QTest::newRow("no such quorl") << "999" << QByteArray("bob") << ""
                                       << "QUORL_NOT_FOUND"
                                       << "";
        QTest::newRow("no sid") << "Knitters" << QByteArray() << ""
                                << "SID_NOT_FOUND"
                                << "";
    }

    void inviteQuorl()
    {
        QFETCH(QString, quorl);
        QFETCH(QByteArray, sid);
        QFETCH(QString, message);
        QFETCH(QString, status);
        QFETCH(QString, state);

        const QMap<QString, qint64> ids{{QStringLiteral("Knitters"), mKnitters},
                                        {QStringLiteral("Readers"), mReaders},
                                        {QStringLiteral("Friends"), mFriends}};
        const QByteArray id = ids.contains(quorl) ? QByteArray::number(ids.value(quorl)) : quorl.toLatin1();
        const QByteArray session = sid == "alice" ? mAliceSid : sid == "bob" ? mBobSid : QByteArray();
        // In the row without a session this falls to bob, who is not in "Knitters"; the check
        // below then makes sure that he has no state there.
        const qint64 asker = sid == "alice" ? mAlice : mBob;
        const QDomDocument answer = run("invitequorl", {{"id", id}, {"message", message.toUtf8()}}, session);
        QCOMPARE(::status(answer), status);
        if (status != QLatin1String("OK")) {
            QVERIFY(text(answer, QStringLiteral("group")).isNull());
            // "Readers" is left out because alice leads it, so she has a state there which the
            // refusal does not take away.
            if (ids.contains(quorl) && quorl != QLatin1String("Readers"))
                QVERIFY(mStore->quorlState(ids.value(quorl), asker).isEmpty());
            return;
        }
        QCOMPARE(mStore->quorlState(ids.value(quorl), asker), state);
        // The leader's client is told.
        if (quorl == QLatin1String("Knitters"))
            QCOMPARE(mTold, QStringList{QStringLiteral("3730:%1").arg(asker)});
        QCOMPARE(text(answer, QStringLiteral("group/id")), QString::fromLatin1(id));
        QCOMPARE(text(answer, QStringLiteral("group/state")), state);
        // The pass is not told to a member.
        QVERIFY(text(answer, QStringLiteral("group/password")).isNull());
        // What the asker wrote stays with the request; a member keeps what he wrote before.
        QCOMPARE(mStore->quorlJoinMessage(ids.value(quorl), asker),
                 quorl == QLatin1String("Readers") ? QString() : message);
    }

    void passGuesses_data()
    {
        // Steps "minute sender target message": the message "pass" is a short one holding
        // the four-digit pass, "sliceN" the N-th 1,024 digits of every four-digit string
        // (1,021 guesses; the fifth, slice4, holds the pass). gina's category, carol's
        // category and carol's community "Knitters" share the pass.
        QTest::addColumn<QStringList>("steps");
        // What the last step's sender is then to its target: "contact" (a member of the
        // community) or "invited" (waiting for its leader).
        QTest::addColumn<QString>("relation");
        QTest::newRow("the pass at once") << QStringList{"0 alice gina pass"} << "contact";
        QTest::newRow("the pass among 1,021 guesses") << QStringList{"0 alice gina slice4"} << "contact";
        // The first message spends 1,021 of the 1,024 tries and leaves 3, so the fifth, which
        // needs 1,021 again, is not checked for the pass although it holds it.
        QTest::newRow("five messages of guesses, the pass in the fifth")
            << QStringList{"0 alice gina slice0", "0 alice gina slice1", "0 alice gina slice2", "0 alice gina slice3",
                           "0 alice gina slice4"}
            << "invited";
        // Gina's own budget is untouched here. Alice has 3 tries left after her guesses at carol,
        // and the short message needs 4.
        QTest::newRow("per sender: guesses at another user")
            << QStringList{"0 alice carol slice0", "0 alice gina pass"} << "invited";
        QTest::newRow("per sender: guesses at a community")
            << QStringList{"0 alice Knitters slice0", "0 alice gina pass"} << "invited";
        // Here alice has spent nothing, but bob's guesses left 3 tries on gina's budget. Both the
        // sender and the target must be able to pay.
        QTest::newRow("per target: another sender's guesses")
            << QStringList{"0 bob gina slice0", "0 alice gina pass"} << "invited";
        QTest::newRow("per target: a community")
            << QStringList{"0 bob Knitters slice0", "0 alice Knitters pass"} << "invited";
        // 1,021 of 1,024 spent: the short message's 4 tries are there again a minute on.
        QTest::newRow("the short pass a minute later")
            << QStringList{"0 bob gina slice0", "1 alice gina pass"} << "contact";
        // After 1,017 minutes there are 3 + 1,017 = 1,020 tries, one too few for the 1,021 in the
        // message. The next row waits one minute more and has exactly enough.
        QTest::newRow("the next 1,021 guesses not before 1,018 minutes")
            << QStringList{"0 alice gina slice0", "1017 alice gina slice4"} << "invited";
        QTest::newRow("the next 1,021 guesses after 1,018 minutes")
            << QStringList{"0 alice gina slice0", "1018 alice gina slice4"} << "contact";
        // Bob spent the tries and alice sends the last message, so it is the community's budget
        // that has to fill up again.
        QTest::newRow("a community's after 1,018 minutes")
            << QStringList{"0 bob Knitters slice0", "1018 alice Knitters slice4"} << "contact";
    }

    // A stranger guessing a four-digit pass: each message tries every four characters of it,
    // counted against the sender and against the target, and over budget a message holding
    // the pass is an invitation like any other.
    void passGuesses()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, relation);
        const QString digits = everyFourDigits();
        QCOMPARE(digits.size(), 10003);
        // The digits at 5,000 to 5,003. Each string occurs once in the sequence, so this one place
        // settles which slice holds the pass.
        const QString pass = digits.mid(5000, 4);
        // Slices start 1,021 digits apart and are 1,024 long, so neighbours share three digits and
        // no string is lost where they meet. Slice 4 covers the digits 4,084 to 5,107 and with
        // them the pass.
        const auto slice = [&digits](int n) { return digits.mid(1021 * n, 1024); };
        QVERIFY(slice(4).contains(pass));
        for (int n = 0; n < 4; ++n)
            QVERIFY(!slice(n).contains(pass));
        // A text of n characters offers n - 3 places for a four-digit pass: 1,024 give 1,021. "Hi
        // " and the pass are seven characters and give 4.
        QCOMPARE(SrvPassGuard::tries(slice(0), {pass}), qint64(1021));
        QCOMPARE(SrvPassGuard::tries(QStringLiteral("Hi ") + pass, {pass}), qint64(4));
        // The three targets get the same pass, so a row can change the target without changing the
        // number of tries.
        for (qint64 id : {mGinas, mCarols, mKnitters}) {
            TSrvGroup group;
            QVERIFY(mStore->groupById(id, &group));
            group.password = pass;
            QVERIFY(mStore->updateGroup(group));
        }

        const QMap<QString, QByteArray> sids{{QStringLiteral("alice"), mAliceSid}, {QStringLiteral("bob"), mBobSid}};
        const QMap<QString, qint64> users{{QStringLiteral("alice"), mAlice},
                                          {QStringLiteral("bob"), mBob},
                                          {QStringLiteral("carol"), mCarol},
                                          {QStringLiteral("gina"), mGina}};
        // These outlive the loop, because the checks after it look at the last step's sender,
        // target and message.
        qint64 sender = 0, target = 0;
        bool quorl = false;
        QString message;
        for (const QString &step : std::as_const(steps)) {
            const QStringList part = step.split(u' ');
            // Turns the step's minute into the guard's milliseconds; minute 1,018 becomes
            // 61,080,000.
            mNow = part.at(0).toLongLong() * 60000;
            sender = users.value(part.at(1));
            quorl = part.at(2) == QLatin1String("Knitters");
            target = quorl ? mKnitters : users.value(part.at(2));
            // The number behind the five letters of "slice" picks the slice, so "slice4" gives
            // slice(4).
            message =
                part.at(3) == QLatin1String("pass") ? QStringLiteral("Hi ") + pass : slice(part.at(3).mid(5).toInt());
            const QDomDocument answer = quorl
                ? run("invitequorl", {{"id", QByteArray::number(target)}, {"message", message.toUtf8()}},
                      sids.value(part.at(1)))
                : run("inviteusers",
                      {{"ids[0]", QByteArray::number(target)}, {"group", "0"}, {"message", message.toUtf8()}},
                      sids.value(part.at(1)));
            // The status is OK even for a message over budget, so the answer's status does not
            // show that the pass went unchecked. What happened is read from the store below.
            QCOMPARE(::status(answer), QStringLiteral("OK"));
        }
        if (quorl) {
            QCOMPARE(mStore->quorlState(target, sender),
                     relation == QLatin1String("contact") ? QStringLiteral("ACCEPTED") : QStringLiteral("INVITED"));
            return;
        }
        // A contact is entered on both sides, and a message over budget must not have made half of
        // one.
        QCOMPARE(mStore->isContact(sender, target), relation == QLatin1String("contact"));
        QCOMPARE(mStore->isContact(target, sender), relation == QLatin1String("contact"));
        TSrvInvitation invitation;
        // There is an invitation exactly when there is no contact; a pass that was accepted leaves
        // none waiting.
        QCOMPARE(mStore->invitation(sender, target, &invitation), relation == QLatin1String("invited"));
        // Over budget the invitation still goes, with what was written.
        if (relation == QLatin1String("invited"))
            QCOMPARE(invitation.message.size(), message.size());
    }

    void joinRequestGoesToTheLeader_data()
    {
        // The command that settles the request. The first four rows are carol's answers; with
        // "leavequorl" dave takes it back himself, and the group and banish columns go unused.
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("group");
        QTest::addColumn<QByteArray>("banish");
        QTest::addColumn<QString>("state");

        QTest::newRow("accepted") << QByteArray("acceptusers") << QByteArray("0") << QByteArray("NO") << "ACCEPTED";
        QTest::newRow("accepted by a drop on the community")
            << QByteArray("acceptusers") << QByteArray("Knitters") << QByteArray("NO") << "ACCEPTED";
        QTest::newRow("refused") << QByteArray("refuseusers") << QByteArray("0") << QByteArray("NO") << "REFUSED";
        QTest::newRow("refused and blocked")
            << QByteArray("refuseusers") << QByteArray("0") << QByteArray("YES") << "REFUSED";
        QTest::newRow("withdrawn by the asker") << QByteArray("leavequorl") << QByteArray() << QByteArray() << "";
    }

    // dave, a stranger to carol, asks to join her quorl "Knitters": carol's client is told
    // and finds him as a user who invites her into it, with his message; her answer makes
    // him a member and a contact (or refuses him with her message), and his client, told
    // in turn, finds the quorl's new state before carol's element.
    void joinRequestGoesToTheLeader()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, group);
        QFETCH(QByteArray, banish);
        QFETCH(QString, state);
        // Dave has no session from init(). His port 3731 tells his client from carol's in the
        // notices.
        const QByteArray daveSid = mStore->openSession(mDave, QStringLiteral("127.0.0.1"), QString(), 3731).toLatin1();
        // A second session for carol on the same port as the one in init(), whose id was not kept.
        // One notice is still all that is expected for her client.
        const QByteArray carolSid =
            mStore->openSession(mCarol, QStringLiteral("127.0.0.1"), QString(), 3730).toLatin1();
        const QByteArray knitters = QByteArray::number(mKnitters);
        const QByteArray dave = QByteArray::number(mDave);
        QDomDocument doc = run("invitequorl", {{"id", knitters}, {"message", "Let me in"}}, daveSid);
        QCOMPARE(::status(doc), QStringLiteral("OK"));
        QCOMPARE(mTold, QStringList{QStringLiteral("3730:%1").arg(mDave)});

        // Carol finds the request both when she asks for dave by id and when she asks for
        // "UNKNOWN" with id 0, which does not name him. The group in the element is the quorl he
        // wants to join.
        for (const Params &asked :
             {Params{{"types[0]", "USER"}, {"ids[0]", dave}}, Params{{"types[0]", "UNKNOWN"}, {"ids[0]", "0"}}}) {
            doc = run("getobjects", asked, carolSid);
            QCOMPARE(text(doc, QStringLiteral("invitemeuser/id")), QString::number(mDave));
            QCOMPARE(text(doc, QStringLiteral("invitemeuser/message")), QStringLiteral("Let me in"));
            QCOMPARE(text(doc, QStringLiteral("invitemeuser/group")), QString::number(mKnitters));
        }

        // Emptied so that the next checks see just the notices caused by the answer.
        mTold.clear();
        if (answer == "leavequorl") {
            // Withdrawing goes to the leader like the request did: carol's client is told about
            // dave again.
            doc = run("leavequorl", {{"types[0]", "GROUP"}, {"ids[0]", knitters}}, daveSid);
            QCOMPARE(::status(doc), QStringLiteral("OK"));
            QCOMPARE(mTold, QStringList{QStringLiteral("3730:%1").arg(mDave)});
        } else {
            // Carol answers as she would an invitation from a user, with dave as the object. The
            // quorl itself is named only in the row where she drops him on it.
            doc = run(answer,
                      {{"message", "Not now"},
                       {"group", group == "Knitters" ? knitters : group},
                       {"banish", banish},
                       {"types[0]", "USER"},
                       {"ids[0]", dave}},
                      carolSid);
            QCOMPARE(::status(doc), QStringLiteral("OK"));
            QVERIFY(text(doc, QStringLiteral("objecterror")).isNull());
            // Now the direction is reversed: dave's client is told about carol.
            QCOMPARE(mTold, QStringList{QStringLiteral("3731:%1").arg(mCarol)});
        }
        const bool accepted = state == QLatin1String("ACCEPTED");
        // A refusal stays on record as a state of its own, while a withdrawn request leaves no
        // state.
        QCOMPARE(mStore->quorlState(mKnitters, mDave), state);
        // Accepting someone into the quorl also makes him a contact of the leader.
        QCOMPARE(mStore->isContact(mCarol, mDave), accepted);
        QCOMPARE(mStore->isBanned(mCarol, mDave), banish == "YES");

        // carol's side: a member of her quorl, or no request left.
        doc = run("getobjects", {{"types[0]", "USER"}, {"ids[0]", dave}}, carolSid);
        QVERIFY(text(doc, QStringLiteral("invitemeuser")).isNull());
        // Gathers the groups under which carol has dave. Without an "accepteduser" element the
        // loop does not start and the list is empty.
        const QStringList daveGroups = [&] {
            QStringList groups;
            for (QDomElement g = doc.documentElement()
                                     .firstChildElement(QStringLiteral("accepteduser"))
                                     .firstChildElement(QStringLiteral("group"));
                 !g.isNull(); g = g.nextSiblingElement(QStringLiteral("group")))
                groups << g.text();
            return groups;
        }();
        // Under the quorl alone, whichever group carol chose: once, not also in her default group.
        QCOMPARE(daveGroups, accepted ? QStringList{QString::number(mKnitters)} : QStringList());

        // dave's side: the quorl's state, then carol with the quorl among her groups.
        doc = run("getobjects", {{"types[0]", "USER"}, {"ids[0]", QByteArray::number(mCarol)}}, daveSid);
        // The element after the first is checked by its position, because the client must learn of
        // the quorl's new state before it reads carol's element. After a withdrawal there is no
        // state to tell, and carol is a stranger to dave.
        const QDomElement first = doc.documentElement().firstChildElement();
        QCOMPARE(first.nextSiblingElement().tagName(),
                 state.isEmpty() ? QStringLiteral("usernotfound") : QStringLiteral("group"));
        if (!state.isEmpty()) {
            QCOMPARE(text(doc, QStringLiteral("group/state")), state);
            // The leader's answer replaces the request's message.
            QCOMPARE(text(doc, QStringLiteral("group/message")), QStringLiteral("Not now"));
        }
        if (accepted) {
            QStringList carolGroups;
            for (QDomElement g = doc.documentElement()
                                     .firstChildElement(QStringLiteral("accepteduser"))
                                     .firstChildElement(QStringLiteral("group"));
                 !g.isNull(); g = g.nextSiblingElement(QStringLiteral("group")))
                carolGroups << g.text();
            QCOMPARE(carolGroups, QStringList{QString::number(mKnitters)});
        }
    }

    void acceptingJoinsTheInvitersGroup_data()
    {
        QTest::addColumn<QString>("group");
        // The group gone before carol answers.
        QTest::addColumn<bool>("deleted");
        // Invited without a group, carol becomes a plain contact: no category and no community is
        // expected below.
        QTest::newRow("no group") << "0" << false;
        QTest::newRow("alice's category") << "Friends" << false;
        QTest::newRow("alice's community") << "Readers" << false;
        QTest::newRow("a community alice is a member of") << "Bobs" << false;
        // The invitation then names a group that no longer exists. Accepting must still work and
        // leave carol outside any group of alice's.
        QTest::newRow("the category deleted meanwhile") << "Friends" << true;
    }

    // alice invites carol into a group; carol accepts into no group of hers and lands in
    // the group alice chose, which alice's own element for the invitation named.
    void acceptingJoinsTheInvitersGroup()
    {
        QFETCH(QString, group);
        QFETCH(bool, deleted);
        qint64 bobs = 0;
        // A quorl made for this test, led by bob and joined by alice, so that alice invites into a
        // community she does not lead.
        QCOMPARE(mStore->addQuorl(mBob, QStringLiteral("Bobs"), &bobs), SrvStore::EResult::Ok);
        QVERIFY(mStore->joinQuorl(bobs, mAlice, QStringLiteral("ACCEPTED")));
        const QMap<QString, qint64> ids{{QStringLiteral("0"), 0},
                                        {QStringLiteral("Friends"), mFriends},
                                        {QStringLiteral("Readers"), mReaders},
                                        {QStringLiteral("Bobs"), bobs}};
        const qint64 groupId = ids.value(group);
        QDomDocument answer = run(
            "inviteusers",
            {{"ids[0]", QByteArray::number(mCarol)}, {"group", QByteArray::number(groupId)}, {"message", "Join us"}},
            mAliceSid);
        QCOMPARE(::status(answer), QStringLiteral("OK"));
        // The id 0 means that no group was chosen, and the answer then gives none.
        QCOMPARE(text(answer, QStringLiteral("inviteduser/group")), groupId ? QString::number(groupId) : QString());
        // carol sees the invitation without alice's group.
        const QByteArray carolSid =
            mStore->openSession(mCarol, QStringLiteral("127.0.0.1"), QString(), 3730).toLatin1();
        answer = run("getobjects", {{"types[0]", "USER"}, {"ids[0]", QByteArray::number(mAlice)}}, carolSid);
        QCOMPARE(text(answer, QStringLiteral("invitemeuser/message")), QStringLiteral("Join us"));
        // The group is alice's own arrangement; carol's element must not have the tag at all.
        QVERIFY(text(answer, QStringLiteral("invitemeuser/group")).isNull());

        // Deleted after the invitation and before the answer, so the invitation was made while the
        // group was still good.
        if (deleted)
            QVERIFY(mStore->deleteGroup(groupId));
        // Carol names no group of her own, so whatever group she ends up in on alice's side comes
        // from the invitation.
        answer = run("acceptusers",
                     {{"message", ""},
                      {"group", "0"},
                      {"banish", "NO"},
                      {"types[0]", "USER"},
                      {"ids[0]", QByteArray::number(mAlice)}},
                     carolSid);
        QCOMPARE(::status(answer), QStringLiteral("OK"));
        QVERIFY(mStore->isContact(mAlice, mCarol) && mStore->isContact(mCarol, mAlice));
        // The two kinds of group are checked in different places: a category shows in alice's
        // groupsWith(), a community in the quorl's state for carol.
        const bool category = group == QLatin1String("Friends") && !deleted;
        QCOMPARE(mStore->groupsWith(mAlice, mCarol), category ? QList<qint64>{mFriends} : QList<qint64>());
        const bool community = group == QLatin1String("Readers") || group == QLatin1String("Bobs");
        QCOMPARE(mStore->quorlState(groupId, mCarol), community ? QStringLiteral("ACCEPTED") : QString());
        // carol's own groups are hers to choose: none here.
        QCOMPARE(mStore->groupsWith(mCarol, mAlice), QList<qint64>());
    }

    // Dropped on a group, a user I invited has his invitation moved there (a community
    // too), and taken out of it with "dest" -1; a contact dropped on my community joins
    // it; a community I am not in is refused.
    void movingIntoGroupsAndCommunities()
    {
        // The invitation is put straight into the store without a group, so the moves below start
        // from group 0. Gina is made a contact for the second half.
        QCOMPARE(mStore->invite(mAlice, mCarol, QStringLiteral("Join us")), SrvStore::EResult::Ok);
        QCOMPARE(mStore->makeContacts(mAlice, mGina), SrvStore::EResult::Ok);
        // Moves one user for alice. The source is the group he is dragged from and 0 stands for
        // none.
        const auto move = [this](qint64 user, qint64 source, qint64 dest) {
            return run("moveusers",
                       {{"sources[0]", QByteArray::number(source)},
                        {"dest", QByteArray::number(dest)},
                        {"copy", "NO"},
                        {"types[0]", "USER"},
                        {"ids[0]", QByteArray::number(user)}},
                       mAliceSid);
        };
        // The -99 is an id that no move here uses, so a lost invitation cannot pass for one
        // without a group.
        const auto invitationGroup = [this] {
            TSrvInvitation invitation;
            return mStore->invitation(mAlice, mCarol, &invitation) ? invitation.group : -99;
        };

        // For someone who is only invited the move changes the invitation's group. Carol does not
        // become a member of "Readers" until she accepts.
        QDomDocument answer = move(mCarol, 0, mReaders);
        QCOMPARE(::status(answer), QStringLiteral("OK"));
        QCOMPARE(text(answer, QStringLiteral("inviteduser/group")), QString::number(mReaders));
        QCOMPARE(invitationGroup(), mReaders);
        answer = move(mCarol, mReaders, mFriends);
        QCOMPARE(text(answer, QStringLiteral("inviteduser/group")), QString::number(mFriends));
        QCOMPARE(invitationGroup(), mFriends);
        // Out of another group: the invitation keeps its own.
        QCOMPARE(::status(move(mCarol, mReaders, -1)), QStringLiteral("OK"));
        QCOMPARE(invitationGroup(), mFriends);
        // With the right source the group is taken away and the invitation goes back to 0, without
        // being withdrawn.
        answer = move(mCarol, mFriends, -1);
        QVERIFY(text(answer, QStringLiteral("inviteduser/group")).isNull());
        QCOMPARE(invitationGroup(), qint64(0));
        // The invitation itself stays as it was.
        TSrvInvitation invitation;
        QVERIFY(mStore->invitation(mAlice, mCarol, &invitation));
        QCOMPARE(invitation.message, QStringLiteral("Join us"));

        // Gina is a contact already, so the drop makes her a member at once, without a request or
        // an answer from her.
        QCOMPARE(::status(move(mGina, 0, mReaders)), QStringLiteral("OK"));
        QCOMPARE(mStore->quorlState(mReaders, mGina), QStringLiteral("ACCEPTED"));
        // Alice neither leads nor joined "Knitters", so she cannot bring gina into it, and gina is
        // left without a state there.
        QCOMPARE(::status(move(mGina, 0, mKnitters)), QStringLiteral("GROUP_NOT_FOUND"));
        QVERIFY(mStore->quorlState(mKnitters, mGina).isEmpty());
        QCOMPARE(::status(move(mCarol, 0, mCarols)), QStringLiteral("GROUP_NOT_FOUND"));
        // The refused move into carol's category left the invitation where it was.
        QCOMPARE(invitationGroup(), qint64(0));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestSrvGroups)
#include "tst_srvgroups.moc"
