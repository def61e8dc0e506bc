/*
 * Runs the server's account store, its form-body parser and its command layer through their rules,
 * with a store in a temporary directory wherever a test needs one. The store tests call SrvStore
 * directly and read back what it kept. The command tests go through Seeded, which fills a store,
 * signs two accounts in, sends a form body through SrvParams into SrvCommands::run and hands back
 * the XML answer. That answer is then compared, and the store is asked whether the change really
 * happened. Test functions share no objects, so one can run alone.
 */
#include "srvcommands.h"
#include "srvrequest.h"
#include "srvstore.h"

#include <QPasswordDigestor>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

// Qt Test calls the private slots in the order of their declaration. A slot whose name ends in
// _data is no test: it runs first and fills the table from which its namesake fetches one row per
// run. A new test must be declared here, or it is never called.
class TestSrvStore : public QObject
{
    Q_OBJECT

private slots:
    void accountsAndPasswords();
    void passwordsAreSaltedHashes();
    void keyDerivation_data();
    void keyDerivation();
    void deferredChecks();
    void deferredNewPasswords();
    void refusedAccounts_data();
    void refusedAccounts();
    void contactsSurviveReopening();
    void changesSayWhetherAnythingChanged();
    void sessions();
    void clientVersions_data();
    void clientVersions();
    void groupsHoldOnlyContacts();
    void formBody_data();
    void formBody();
    void listsAndMaps();
    void contactCommands();
    void invitationAnswers();
    void searches();
    void newAccountsAndTheirMails();
};

void TestSrvStore::accountsAndPasswords()
{
    // Declared before the store and so destroyed after it: the store lets go of its database file
    // before the directory is deleted. The other tests keep the same order.
    QTemporaryDir dir;
    SrvStore store;
    QString error;
    // QVERIFY2 prints the store's own error text on failure. A failed check also returns from the
    // test function, so the lines below can rely on an open store.
    QVERIFY2(store.open(dir.path(), &error), qPrintable(error));
    qint64 id = 0;
    QCOMPARE(store.addUser(QStringLiteral("Alice"), QStringLiteral("secret1"), QStringLiteral("a@x.org"), &id),
             SrvStore::EResult::Ok);
    // Names are one account whatever their letter case.
    QCOMPARE(store.addUser(QStringLiteral("alice"), QStringLiteral("secret2"), QStringLiteral("b@x.org")),
             SrvStore::EResult::AlreadyExists);
    // The lookup ignores case but gives back the name as it was first written: "ALICE" finds
    // "Alice". The refused second account must not have changed that spelling.
    TSrvUser user;
    QVERIFY(store.userByName(QStringLiteral("ALICE"), &user));
    QCOMPARE(user.id, id);
    QCOMPARE(user.name, QStringLiteral("Alice"));
    // addUser makes the peer key by itself; no separate call is needed before it is there.
    QCOMPARE(user.peerKey.size(), 32);

    QVERIFY(store.checkPassword(id, QStringLiteral("secret1")));
    // Passwords keep their letter case, unlike names.
    QVERIFY(!store.checkPassword(id, QStringLiteral("Secret1")));
    // One account exists, so id + 1 belongs to nobody. An unknown user fails like a wrong
    // password.
    QVERIFY(!store.checkPassword(id + 1, QStringLiteral("secret1")));
    // The digest form proves the same password.
    QCOMPARE(SrvStore::md5Hex(QStringLiteral("secret1")), QStringLiteral("e5e86212b9af265ceaa0d65f329d0f32"));
    QVERIFY(store.checkPasswordDigest(id, QStringLiteral("e5e86212b9af265ceaa0d65f329d0f32")));
    // This method takes the MD5 text, not the password. The password itself handed in here must
    // fail, or the two forms would be mixed up.
    QVERIFY(!store.checkPasswordDigest(id, QStringLiteral("secret1")));

    // A new password ends the old one at once; there is no time in which both verify.
    QVERIFY(store.setPassword(id, QStringLiteral("other-1")));
    QVERIFY(!store.checkPassword(id, QStringLiteral("secret1")));
    QVERIFY(store.checkPassword(id, QStringLiteral("other-1")));
    // "short" has five characters, one fewer than "12345" plus one more digit would give, and is
    // refused by the same length rule. The refusal must leave the stored password as it was, which
    // the next line checks.
    QVERIFY(!store.setPassword(id, QStringLiteral("short")));
    QVERIFY(store.checkPassword(id, QStringLiteral("other-1")));
}

// Looks at the database from outside the store: first as raw bytes, then through a second SQLite
// connection, since the store's own methods cannot show what is written on disk.
void TestSrvStore::passwordsAreSaltedHashes()
{
    QTemporaryDir dir;
    {
        // The inner block ends the store's life, so its connection is closed before the file is
        // read.
        SrvStore store;
        QString error;
        QVERIFY(store.open(dir.path(), &error));
        // Both accounts get the same password on purpose. Their hashes can then differ only
        // through their salts, which the comparison further down relies on.
        QVERIFY(store.addUser(QStringLiteral("a"), QStringLiteral("same-pass"), QStringLiteral("a@x.org"))
                == SrvStore::EResult::Ok);
        QVERIFY(store.addUser(QStringLiteral("b"), QStringLiteral("same-pass"), QStringLiteral("b@x.org"))
                == SrvStore::EResult::Ok);
    }
    QFile file(dir.filePath(QStringLiteral("tessaloom-server.sqlite")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(!bytes.contains("same-pass"));
    // The digest proves the password just as well as the password does, through
    // checkPasswordDigest, so it must not be found in the file either.
    QVERIFY(!bytes.contains(SrvStore::md5Hex(QStringLiteral("same-pass")).toLatin1()));
    {
        // The connection has a name of its own, to stay apart from others in the process. The
        // block makes the database and query objects go away before removeDatabase, which warns
        // about a connection still in use otherwise.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
        db.setDatabaseName(file.fileName());
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("SELECT hash, salt FROM users ORDER BY id")));
        QVERIFY(query.next());
        const QByteArray hashA = query.value(0).toByteArray(), saltA = query.value(1).toByteArray();
        QVERIFY(query.next());
        // Same password, different hash: two rows with equal hashes would show that their users
        // chose the same password.
        QVERIFY(query.value(0).toByteArray() != hashA);
        QVERIFY(query.value(1).toByteArray() != saltA);
        // 32 bytes is the length of a SHA-256 result and the key length that keyDerivation asks of
        // the reference function.
        QCOMPARE(hashA.size(), 32);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("peek"));
}

void TestSrvStore::keyDerivation_data()
{
    QTest::addColumn<QByteArray>("secret");
    QTest::addColumn<QByteArray>("salt");
    QTest::addColumn<int>("iterations");
    // This row is also compared with fixed bytes, chosen by its iteration count of 1.
    QTest::newRow("one round") << QByteArray("passwd") << QByteArray("salt") << 1;
    // The secret here is the MD5 text of "secret1", the form in which the store feeds passwords to
    // the derivation. The salt starts with a zero byte, so code that took it for a zero-terminated
    // string would see an empty salt.
    QTest::newRow("a digest, as stored") << QByteArray("e5e86212b9af265ceaa0d65f329d0f32")
                                         << QByteArray::fromHex("00ff10203040506070809a0b0c0d0e0f") << 20000;
    // PBKDF2 appends a four-byte block number to the salt: 100 + 4 = 104 bytes, more than one
    // 64-byte block of SHA-256. This covers the hashing of input that spans blocks.
    QTest::newRow("long salt") << QByteArray("x") << QByteArray(100, '\xA5') << 3;
}

// The stored hashes are PBKDF2 with HMAC-SHA-256, 32 bytes: the same bytes as before.
void TestSrvStore::keyDerivation()
{
    QFETCH(QByteArray, secret);
    QFETCH(QByteArray, salt);
    QFETCH(int, iterations);
    // derive is static and gets what it needs in its argument, so a key can be worked out without
    // an open store. Deferred derivations build on that.
    const QByteArray key = SrvStore::derive({secret, salt, iterations});
    // Qt's own PBKDF2 serves as the reference. If the two differ, passwords hashed earlier no
    // longer verify.
    QCOMPARE(key, QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, secret, salt, iterations, 32));
    // Fixed bytes keep the test from resting on Qt's function alone. The condition looks at the
    // iteration count only, so another row with one iteration would also be held against these
    // bytes.
    if (iterations == 1)
        QCOMPARE(key.toHex(), QByteArray("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"));
}

// While deferring, a check leaves its derivation to take and fails; given the key it
// answers, for that derivation only.
void TestSrvStore::deferredChecks()
{
    QTemporaryDir dir;
    SrvStore store;
    QString error;
    QVERIFY(store.open(dir.path(), &error));
    qint64 id = 0;
    // The account is added before deferring starts, so its hash is made at once and the result is
    // Ok. While deferring, making an account needs two calls, as deferredNewPasswords shows.
    QCOMPARE(store.addUser(QStringLiteral("amy"), QStringLiteral("secret1"), QStringLiteral("a@x.org"), &id),
             SrvStore::EResult::Ok);
    store.setDeferDerivations(true);
    // Switching deferral on leaves nothing to take; it is a check that does so.
    QVERIFY(!store.takePendingDerivation());
    // The password is right and the answer is still false. While deferring, false means either
    // "wrong" or "not known yet", and a caller tells them apart by asking for a pending derivation
    // afterwards.
    QVERIFY(!store.checkPassword(id, QStringLiteral("secret1")));
    const std::optional<TSrvKeyDerivation> right = store.takePendingDerivation();
    QVERIFY(right);
    // The job carries the MD5 text in place of the password, so whoever computes the key never
    // handles the password.
    QCOMPARE(right->secret, SrvStore::md5Hex(QStringLiteral("secret1")).toLatin1());
    // Taking a job removes it from the store: the same one is not handed out twice for one check.
    QVERIFY(!store.takePendingDerivation());
    QVERIFY(!store.checkPassword(id, QStringLiteral("secret2")));
    const std::optional<TSrvKeyDerivation> wrong = store.takePendingDerivation();
    QVERIFY(wrong);

    // The derivation goes back together with its key, because the store uses it to decide which
    // later check the key answers.
    store.setDerivedKey(*right, SrvStore::derive(*right));
    QVERIFY(store.checkPassword(id, QStringLiteral("secret1")));
    // Nothing is pending after a check that found its key. This is how a caller knows that the
    // answer is final.
    QVERIFY(!store.takePendingDerivation());
    // Another password is not proven by that key: it waits for its own.
    QVERIFY(!store.checkPassword(id, QStringLiteral("secret2")));
    // Taken and dropped: it asks for the same work as the job taken earlier for this password,
    // whose key is handed in next.
    QVERIFY(store.takePendingDerivation());
    // The key of the earlier job still serves, although the check was repeated since. What counts
    // is the content of the derivation, not the call that left it.
    store.setDerivedKey(*wrong, SrvStore::derive(*wrong));
    QVERIFY(!store.checkPassword(id, QStringLiteral("secret2")));
    // Now false is final: the key was there and did not match the stored hash, so no derivation is
    // left.
    QVERIFY(!store.takePendingDerivation());

    // Without deferring, checks answer at once.
    store.setDeferDerivations(false);
    // With deferral off, the same calls derive the key themselves and leave nothing pending,
    // whatever the answer.
    QVERIFY(store.checkPassword(id, QStringLiteral("secret1")));
    QVERIFY(!store.checkPassword(id, QStringLiteral("secret2")));
    QVERIFY(!store.takePendingDerivation());
}

// A new password's hash waits for its key as a check does: nothing changes until the key
// is given, and then the password it stores is the one that verifies.
void TestSrvStore::deferredNewPasswords()
{
    QTemporaryDir dir;
    SrvStore store;
    QString error;
    QVERIFY(store.open(dir.path(), &error));
    qint64 id = 0;
    QCOMPARE(store.addUser(QStringLiteral("amy"), QStringLiteral("secret1"), QStringLiteral("a@x.org"), &id),
             SrvStore::EResult::Ok);
    store.setDeferDerivations(true);

    // False stands for "not yet" here. The caller must take the derivation, have its key computed
    // and then call setPassword again with the same password.
    QVERIFY(!store.setPassword(id, QStringLiteral("secret2")));
    const std::optional<TSrvKeyDerivation> job = store.takePendingDerivation();
    QVERIFY(job);
    // fresh marks a derivation made for a hash about to be stored. A check's derivation has it
    // unset, because a check works with the salt already in the database.
    QVERIFY(job->fresh);
    QCOMPARE(job->secret, SrvStore::md5Hex(QStringLiteral("secret2")).toLatin1());
    // The salt is chosen when the job is left, so that the key computed from it and the salt
    // stored later belong together.
    QCOMPARE(job->salt.size(), 16);
    // A check's key is no new password's, though the password is the same.
    QVERIFY(!store.checkPassword(id, QStringLiteral("secret2")));
    // The old password is still in force, so this check derives from the old salt. Its key could
    // not be stored as the new hash without tying that hash to a salt chosen for another password.
    const std::optional<TSrvKeyDerivation> check = store.takePendingDerivation();
    QVERIFY(check && !check->fresh);
    store.setDerivedKey(*check, SrvStore::derive(*check));
    QVERIFY(!store.setPassword(id, QStringLiteral("secret2")));
    // The derivation taken here is dropped. The second attempt left a job of its own, yet the key
    // of the first one, given next, still lets setPassword through.
    QVERIFY(store.takePendingDerivation());
    store.setDerivedKey(*job, SrvStore::derive(*job));
    // Only the repeated call writes the hash. setDerivedKey by itself changes no account.
    QVERIFY(store.setPassword(id, QStringLiteral("secret2")));
    QVERIFY(!store.takePendingDerivation());

    // A new account is made only once its key is there.
    TSrvNewUser newcomer{QStringLiteral("newcomer"), QStringLiteral("secret3"), QStringLiteral("n@x.org"), false,
                         QString()};
    // Failed, not Invalid: the data is in order but the key is missing. Under deferral a caller
    // should look for a pending derivation before it reports a failure.
    QCOMPARE(store.createUser(newcomer), SrvStore::EResult::Failed);
    const std::optional<TSrvKeyDerivation> made = store.takePendingDerivation();
    QVERIFY(made && made->fresh);
    TSrvUser user;
    // The first call must leave no half-made account behind, or the second one would find the name
    // taken and answer AlreadyExists.
    QVERIFY(!store.userByName(QStringLiteral("newcomer"), &user));
    store.setDerivedKey(*made, SrvStore::derive(*made));
    qint64 newId = 0;
    // The same values are passed again, and this time the account is made with the key handed in
    // above.
    QCOMPARE(store.createUser(newcomer, &newId), SrvStore::EResult::Ok);

    // Deferral is switched off to let the checks below answer directly. They prove that the stored
    // hashes and salts fit, for the changed password and for the new account.
    store.setDeferDerivations(false);
    QVERIFY(store.checkPassword(id, QStringLiteral("secret2")));
    QVERIFY(!store.checkPassword(id, QStringLiteral("secret1")));
    QVERIFY(store.checkPassword(newId, QStringLiteral("secret3")));
    QVERIFY(!store.checkPassword(newId, QStringLiteral("secret2")));
}

// Every row breaks one rule and keeps to the others, so that an Invalid can be pinned on that
// rule. A new row should do the same.
void TestSrvStore::refusedAccounts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("email");
    QTest::newRow("empty name") << QString() << QStringLiteral("secret1") << QStringLiteral("a@x.org");
    // The name is refused for its characters as a whole; it is not cleaned up and then accepted.
    QTest::newRow("quote in name") << QStringLiteral("a'; DROP TABLE users;--") << QStringLiteral("secret1")
                                   << QStringLiteral("a@x.org");
    QTest::newRow("blank in name") << QStringLiteral("a b") << QStringLiteral("secret1") << QStringLiteral("a@x.org");
    // 65 characters, to lie above the length allowed for a name.
    QTest::newRow("long name") << QString(65, u'a') << QStringLiteral("secret1") << QStringLiteral("a@x.org");
    // Five characters and, in the next row, 17: one below and one above the range that passwords
    // must keep to.
    QTest::newRow("short password") << QStringLiteral("bob") << QStringLiteral("12345") << QStringLiteral("a@x.org");
    QTest::newRow("long password") << QStringLiteral("bob") << QString(17, u'a') << QStringLiteral("a@x.org");
    QTest::newRow("odd password") << QStringLiteral("bob") << QStringLiteral("abc def") << QStringLiteral("a@x.org");
    QTest::newRow("no email") << QStringLiteral("bob") << QStringLiteral("secret1") << QString();
}

void TestSrvStore::refusedAccounts()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, email);
    QTemporaryDir dir;
    SrvStore store;
    QString error;
    QVERIFY(store.open(dir.path(), &error));
    // Invalid tells the caller that the data itself is at fault, in contrast to AlreadyExists and
    // Failed, for which the same data may be well formed.
    QCOMPARE(store.addUser(name, password, email), SrvStore::EResult::Invalid);
    TSrvUser user;
    // The refusal must come before anything is written, so a lookup of the refused name, the empty
    // one included, finds nobody.
    QVERIFY(!store.userByName(name, &user));
}

void TestSrvStore::contactsSurviveReopening()
{
    QTemporaryDir dir;
    // Declared outside the block because the ids stay valid when the database is opened again.
    qint64 a = 0, b = 0, c = 0;
    {
        SrvStore store;
        QString error;
        QVERIFY(store.open(dir.path(), &error));
        QVERIFY(store.addUser(QStringLiteral("a"), QStringLiteral("secret1"), QStringLiteral("a@x.org"), &a)
                == SrvStore::EResult::Ok);
        QVERIFY(store.addUser(QStringLiteral("b"), QStringLiteral("secret1"), QStringLiteral("b@x.org"), &b)
                == SrvStore::EResult::Ok);
        QVERIFY(store.addUser(QStringLiteral("c"), QStringLiteral("secret1"), QStringLiteral("c@x.org"), &c)
                == SrvStore::EResult::Ok);
        // The inviter comes first, the invited user second. Both c and b invite a; only the
        // invitation from b is settled below.
        QCOMPARE(store.invite(c, a, QStringLiteral("hello")), SrvStore::EResult::Ok);
        QCOMPARE(store.invite(b, a, QString()), SrvStore::EResult::Ok);
        // befriend goes by name and ignores case, so "B" is the account "b". It makes the two
        // contacts without asking for an invitation.
        QCOMPARE(store.befriend(QStringLiteral("a"), QStringLiteral("B")), SrvStore::EResult::Ok);
        // An unknown name and one's own name get different results: the first may exist one day,
        // the second can never be a contact.
        QCOMPARE(store.befriend(QStringLiteral("a"), QStringLiteral("nobody")), SrvStore::EResult::NotFound);
        QCOMPARE(store.befriend(QStringLiteral("a"), QStringLiteral("a")), SrvStore::EResult::Invalid);
    }
    SrvStore store;
    QString error;
    QVERIFY(store.open(dir.path(), &error));
    // One call to befriend is seen from both users. A contact held on one side only would break
    // the answers of isContact.
    QCOMPARE(store.contactsOf(a), QList<qint64>{b});
    QCOMPARE(store.contactsOf(b), QList<qint64>{a});
    // An open invitation does not make c a contact.
    QCOMPARE(store.contactsOf(c), QList<qint64>{});
    // Becoming contacts ends the invitation between them; others stay.
    QCOMPARE(store.invitationsTo(a), QList<qint64>{c});
    QVERIFY(store.checkPassword(c, QStringLiteral("secret1")));
}

// An empty "kept" means that the announced text is refused. The valid form has two or three parts
// with dots between them.
void TestSrvStore::clientVersions_data()
{
    QTest::addColumn<QString>("announced");
    QTest::addColumn<QString>("kept");
    // The leading zeros come back unchanged: the version is stored as text, not taken apart into
    // numbers.
    QTest::newRow("three parts") << QStringLiteral("3.01.006") << QStringLiteral("3.01.006");
    QTest::newRow("two hexadecimal parts") << QStringLiteral("2.5a") << QStringLiteral("2.5a");
    QTest::newRow("none") << QString() << QString();
    QTest::newRow("one part") << QStringLiteral("3") << QString();
    QTest::newRow("four parts") << QStringLiteral("1.2.3.4") << QString();
    // The text has a digit and a dot but also markup. Refusing it keeps such characters out of
    // what the store hands on.
    QTest::newRow("markup") << QStringLiteral("3.1</version><x>") << QString();
    // The second part has nine digits, to lie above the length allowed for a part.
    QTest::newRow("part too long") << QStringLiteral("3.123456789") << QString();
}

// The store keeps the version text a sign-in announced, and a later sign-in's replaces it;
// anything but a version text leaves the earlier one.
void TestSrvStore::clientVersions()
{
    QFETCH(QString, announced);
    QFETCH(QString, kept);
    QTemporaryDir dir;
    qint64 id = 0;
    {
        SrvStore store;
        QString error;
        QVERIFY(store.open(dir.path(), &error));
        QVERIFY(store.addUser(QStringLiteral("a"), QStringLiteral("secret1"), QStringLiteral("a@x.org"), &id)
                == SrvStore::EResult::Ok);
        TSrvUser user;
        QVERIFY(store.userById(id, &user));
        QCOMPARE(user.version, QString());
        // The return value says whether the text was accepted: for "2.5a" kept is not empty and
        // true is expected, for "3" kept is empty and false is expected.
        QCOMPARE(store.setClientVersion(id, announced), !kept.isEmpty());
    }
    SrvStore store;
    QString error;
    QVERIFY(store.open(dir.path(), &error));
    TSrvUser user;
    QVERIFY(store.userByName(QStringLiteral("a"), &user));
    // Read from a store opened anew, so the version comes from the database and not from memory.
    QCOMPARE(user.version, kept);
    // The rows with a refused text end here; the others go on to see a stored version meet a bad
    // one and then a newer one.
    if (!kept.isEmpty()) {
        // "bad" consists of hexadecimal digits but has no dot, so it fails as a single part does,
        // like "3" in the table.
        QVERIFY(!store.setClientVersion(id, QStringLiteral("bad")));
        QVERIFY(store.setClientVersion(id, QStringLiteral("3.2.1")));
        QVERIFY(store.userById(id, &user));
        QCOMPARE(user.version, QStringLiteral("3.2.1"));
    }
}

// Undoing something reports whether there was anything to undo: the first time yes,
// the second time no.
void TestSrvStore::changesSayWhetherAnythingChanged()
{
    // The calls up to joinQuorl set up one thing of each kind; the second half undoes them. The
    // setup must succeed, or the first "yes" below would fail for the wrong reason.
    QTemporaryDir dir;
    SrvStore store;
    QString error;
    QVERIFY(store.open(dir.path(), &error));
    qint64 a = 0, b = 0, c = 0;
    QCOMPARE(store.addUser(QStringLiteral("amy"), QStringLiteral("secret1"), QStringLiteral("a@x.org"), &a),
             SrvStore::EResult::Ok);
    QCOMPARE(store.addUser(QStringLiteral("ben"), QStringLiteral("secret1"), QStringLiteral("b@x.org"), &b),
             SrvStore::EResult::Ok);
    QCOMPARE(store.addUser(QStringLiteral("cat"), QStringLiteral("secret1"), QStringLiteral("c@x.org"), &c),
             SrvStore::EResult::Ok);
    QCOMPARE(store.makeContacts(a, b), SrvStore::EResult::Ok);
    QCOMPARE(store.invite(a, c, QStringLiteral("hi")), SrvStore::EResult::Ok);
    QVERIFY(store.ban(b, c));
    qint64 group = 0, quorl = 0;
    QCOMPARE(store.addGroup(a, QStringLiteral("Friends"), &group), SrvStore::EResult::Ok);
    QCOMPARE(store.addToGroup(group, b), SrvStore::EResult::Ok);
    QCOMPARE(store.addQuorl(c, QStringLiteral("Knitters"), &quorl), SrvStore::EResult::Ok);
    // The user joins with the state "ACCEPTED", which makes a a member at once.
    QVERIFY(store.joinQuorl(quorl, a, QStringLiteral("ACCEPTED")));

    QVERIFY(store.renameGroup(group, QStringLiteral("Pals")));
    // No group has this id, as one group was made in this database. Renaming must report that it
    // met no row.
    QVERIFY(!store.renameGroup(group + 100, QStringLiteral("Pals")));
    // The arguments have the order of invite: first the inviter, then the invited user.
    QVERIFY(store.withdrawInvitation(a, c));
    QVERIFY(!store.withdrawInvitation(a, c));
    QVERIFY(store.unban(b, c));
    QVERIFY(!store.unban(b, c));
    QVERIFY(store.leaveQuorl(quorl, a));
    QVERIFY(!store.leaveQuorl(quorl, a));
    // The group still holds b. Deleting it drops the membership with it but not the contact, which
    // removeContact finds right after.
    QVERIFY(store.deleteGroup(group));
    QVERIFY(!store.deleteGroup(group));
    QVERIFY(store.removeContact(a, b));
    // Removing a contact from one side ends it on both, the counterpart of how makeContacts starts
    // it.
    QVERIFY(!store.isContact(a, b) && !store.isContact(b, a));
    // The account is named, not given by id, and the name ignores case as in the other lookups.
    QVERIFY(store.setSuspended(QStringLiteral("BEN"), true));
    QVERIFY(!store.setSuspended(QStringLiteral("nobody"), true));
}

void TestSrvStore::sessions()
{
    QTemporaryDir dir;
    SrvStore store;
    QString error;
    QVERIFY(store.open(dir.path(), &error));
    qint64 a = 0, b = 0;
    QVERIFY(store.addUser(QStringLiteral("a"), QStringLiteral("secret1"), QStringLiteral("a@x.org"), &a)
            == SrvStore::EResult::Ok);
    QVERIFY(store.addUser(QStringLiteral("b"), QStringLiteral("secret1"), QStringLiteral("b@x.org"), &b)
            == SrvStore::EResult::Ok);
    const QString first = store.openSession(a, QStringLiteral("198.51.100.7"), QStringLiteral("192.168.1.2"), 3728);
    // A session id has 32 characters; clients send it back as "sid" with their commands.
    QCOMPARE(first.size(), 32);
    TSrvSession session;
    QVERIFY(store.sessionBySid(first, &session));
    QCOMPARE(session.user, a);
    QCOMPARE(session.publicIp, QStringLiteral("198.51.100.7"));
    QCOMPARE(session.privateIp, QStringLiteral("192.168.1.2"));
    QCOMPARE(session.port, 3728);
    QVERIFY(!store.sessionOf(b, &session));
    // An empty id must not match, or a request without "sid" could land in somebody's session.
    QVERIFY(!store.sessionBySid(QString(), &session));
    // The quote is part of the value that is looked for and has no effect on the query itself.
    QVERIFY(!store.sessionBySid(QStringLiteral("' OR 1=1 --"), &session));
    // What the relay asks of a hello: the user's own, current session.
    QVERIFY(store.isSignedInAs(a, first));
    QVERIFY(!store.isSignedInAs(b, first));
    // Session ids are compared letter for letter, unlike account names.
    QVERIFY(!store.isSignedInAs(a, first.toUpper()));
    QVERIFY(!store.isSignedInAs(a, QString()));
    // b has no session at all. A missing session and an empty id must not count as equal.
    QVERIFY(!store.isSignedInAs(b, QString()));

    // Signing in again replaces the earlier session.
    const QString second = store.openSession(a, QStringLiteral("198.51.100.8"), QString(), 4000);
    QVERIFY(second != first);
    // The first id stops working as soon as the second session opens, since a user has one session
    // at a time.
    QVERIFY(!store.sessionBySid(first, &session));
    QVERIFY(store.sessionOf(a, &session));
    QCOMPARE(session.sid, second);
    QCOMPARE(session.port, 4000);
    QVERIFY(!store.isSignedInAs(a, first));
    QVERIFY(store.isSignedInAs(a, second));
    // A suspended account keeps no tunnel, even with its session.
    QVERIFY(store.setSuspended(QStringLiteral("a"), true));
    QVERIFY(!store.isSignedInAs(a, second));
    // Suspension does not end the session, it only stops it from counting. Lifting it makes the
    // same id good again without a new sign-in.
    QVERIFY(store.setSuspended(QStringLiteral("a"), false));
    QVERIFY(store.isSignedInAs(a, second));

    QVERIFY(store.closeSession(second));
    // Closing reports whether there was a session to close, so the second call answers false.
    QVERIFY(!store.closeSession(second));
    QVERIFY(!store.sessionOf(a, &session));
    QVERIFY(!store.isSignedInAs(a, second));
}

void TestSrvStore::groupsHoldOnlyContacts()
{
    QTemporaryDir dir;
    SrvStore store;
    QString error;
    QVERIFY(store.open(dir.path(), &error));
    qint64 a = 0, b = 0, c = 0;
    QVERIFY(store.addUser(QStringLiteral("a"), QStringLiteral("secret1"), QStringLiteral("a@x.org"), &a)
            == SrvStore::EResult::Ok);
    QVERIFY(store.addUser(QStringLiteral("b"), QStringLiteral("secret1"), QStringLiteral("b@x.org"), &b)
            == SrvStore::EResult::Ok);
    QVERIFY(store.addUser(QStringLiteral("c"), QStringLiteral("secret1"), QStringLiteral("c@x.org"), &c)
            == SrvStore::EResult::Ok);
    QCOMPARE(store.befriend(QStringLiteral("a"), QStringLiteral("b")), SrvStore::EResult::Ok);
    qint64 friends = 0, work = 0;
    QCOMPARE(store.addGroup(a, QStringLiteral("Friends"), &friends), SrvStore::EResult::Ok);
    QCOMPARE(store.addGroup(a, QStringLiteral("Work"), &work), SrvStore::EResult::Ok);
    // A name of blanks alone counts as empty. The null pointer shows that a caller who does not
    // need the new id can leave it out.
    QCOMPARE(store.addGroup(a, QStringLiteral("  "), nullptr), SrvStore::EResult::Invalid);
    // No user has the id 99, so the owner is missing: NotFound, not Invalid.
    QCOMPARE(store.addGroup(99, QStringLiteral("Nobody's"), nullptr), SrvStore::EResult::NotFound);
    QCOMPARE(store.addToGroup(friends, b), SrvStore::EResult::Ok);
    // Adding a member again is not an error; the result is Ok and groupsWith further down still
    // lists the group once.
    QCOMPARE(store.addToGroup(friends, b), SrvStore::EResult::Ok);   // once only
    QCOMPARE(store.addToGroup(work, c), SrvStore::EResult::Invalid); // not a contact of a
    QCOMPARE(store.addToGroup(work, a), SrvStore::EResult::Invalid); // nor is the owner
    QCOMPARE(store.addToGroup(404, b), SrvStore::EResult::NotFound);
    // The owner comes first, the member second: a has b in a group, while b has no group that
    // could hold a.
    QCOMPARE(store.groupsWith(a, b), QList<qint64>{friends});
    QCOMPARE(store.groupsWith(b, a), QList<qint64>{});
    const QList<TSrvGroup> groups = store.groupsOf(a);
    // Groups come in the order in which they were made, so the indexes below can be relied on.
    // Work is listed although both attempts to fill it were refused.
    QCOMPARE(groups.size(), 2);
    QCOMPARE(groups.at(0).name, QStringLiteral("Friends"));
    QCOMPARE(groups.at(1).type, QStringLiteral("CATEGORY"));
    QVERIFY(store.groupsOf(b).isEmpty());
    QVERIFY(store.isContact(a, b) && store.isContact(b, a) && !store.isContact(a, c));
    QCOMPARE(store.invite(c, a, QStringLiteral("hi")), SrvStore::EResult::Ok);
    TSrvInvitation invitation;
    QVERIFY(store.invitation(c, a, &invitation));
    QCOMPARE(invitation.message, QStringLiteral("hi"));
    // An invitation has a direction: c invites a, and asking for the reverse finds nothing.
    QVERIFY(!store.invitation(a, c, &invitation));
    QCOMPARE(store.invitationsFrom(c), QList<qint64>{a});
}

void TestSrvStore::formBody_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("valid");
    // Keys and values in one flat list, by turns: "a=1&b=x%20y" becomes a, 1, b, "x y".
    QTest::addColumn<QStringList>("pairs");
    QTest::newRow("plain") << QByteArray("a=1&b=x%20y") << true << QStringList{"a", "1", "b", "x y"};
    QTest::newRow("plus is a blank") << QByteArray("a=x+y") << true << QStringList{"a", "x y"};
    // An empty value is allowed, but a missing equals sign and an empty key further down are not.
    QTest::newRow("empty value") << QByteArray("a=&b=") << true << QStringList{"a", "", "b", ""};
    // Escapes are bytes of UTF-8: C3 A9 is one character, as is E2 82 AC. Decoding each byte by
    // itself would give five characters in place of two.
    QTest::newRow("utf-8") << QByteArray("n%C3%A9=%E2%82%AC") << true
                           << QStringList{QStringLiteral("n\u00e9"), QStringLiteral("\u20ac")};
    // Nothing to parse is not an error; it gives no pairs.
    QTest::newRow("empty body") << QByteArray() << true << QStringList{};
    QTest::newRow("bad escape") << QByteArray("a=%zz") << false << QStringList{};
    QTest::newRow("cut escape") << QByteArray("a=%4") << false << QStringList{};
    QTest::newRow("no equals") << QByteArray("a=1&b") << false << QStringList{};
    QTest::newRow("empty key") << QByteArray("=1") << false << QStringList{};
    // The byte FF occurs nowhere in UTF-8. The escape is well formed, so it is the decoded text
    // that fails.
    QTest::newRow("not utf-8") << QByteArray("a=%FF") << false << QStringList{};
    // Repeating "a=1" gives "a=1a=1a=1"; putting "&" between each "1a" turns it into
    // "a=1&a=1&a=1". With maxParams + 1 repeats the body has one pair more than allowed.
    QTest::newRow("too many pieces") << QByteArray("a=1").repeated(SrvParams::maxParams + 1).replace("1a", "1&a")
                                     << false << QStringList{};
}

void TestSrvStore::formBody()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, valid);
    QFETCH(QStringList, pairs);
    SrvParams params;
    QCOMPARE(params.parse(body), valid);
    // After a failed parse the test does not look at the parameters; callers have to go by the
    // return value.
    if (!valid)
        return;
    QStringList got;
    // all() keeps the order of the body, and the comparison below depends on it.
    for (const auto &param : params.all())
        got << param.first << param.second;
    QCOMPARE(got, pairs);
}

void TestSrvStore::listsAndMaps()
{
    SrvParams params;
    // %5B and %5D are the square brackets: ids[0]=4, ids[1]=9, ids[3]=7, m[b]=2, m[a]=1, ver=3.
    // Since ids[2] is missing, the list stops after 9 and the 7 is left out.
    QVERIFY(params.parse("ids%5B0%5D=4&ids%5B1%5D=9&ids%5B3%5D=7&m%5Bb%5D=2&m%5Ba%5D=1&ver=3"));
    // A list ends at its first missing index.
    QCOMPARE(params.list(QStringLiteral("ids")), QStringList({"4", "9"}));
    const QMap<QString, QString> map = params.map(QStringLiteral("m"));
    QCOMPARE(map.size(), 2);
    QCOMPARE(map.value(QStringLiteral("a")), QStringLiteral("1"));
    QCOMPARE(params.value(QStringLiteral("ver")), QStringLiteral("3"));
    QVERIFY(!params.has(QStringLiteral("sid")));
}

namespace {
// A store with alice, bob (her contact), carol (blocked by her), dave (invited by her)
// and erin (a stranger, out of the directory), alice and bob signed in.
struct Seeded
{
    // First member, so destroyed last, after the store has closed its file.
    QTemporaryDir dir;
    SrvStore store;
    SrvCommands commands;
    // QMap's operator[] answers 0 for a name that is not in the map, so a misspelt name shows up
    // as an unknown user and not as an error.
    QMap<QString, qint64> ids;
    QString aliceSid;
    // Address, port and the user the notice is about, in the order in which the commands sent
    // them.
    QList<std::tuple<QString, int, qint64>> notices;

    // Returns a bool because the QVERIFY macros leave a function with a plain return and so fit
    // only functions without a result. Callers wrap it in QVERIFY.
    bool make()
    {
        QString error;
        if (!store.open(dir.path(), &error))
            return false;
        for (const char *name : {"alice", "bob", "carol", "dave", "erin"}) {
            qint64 id = 0;
            if (store.addUser(QLatin1String(name), QStringLiteral("secret1"), QStringLiteral("x@x.org"), &id)
                != SrvStore::EResult::Ok)
                return false;
            ids.insert(QLatin1String(name), id);
        }
        store.befriend(QStringLiteral("alice"), QStringLiteral("bob"));
        store.ban(ids["alice"], ids["carol"]);
        store.invite(ids["alice"], ids["dave"], QStringLiteral("hi"));
        store.setExDirectory(ids["erin"], true);
        // Both sessions share one address, so the port is what tells in a notice who was reached:
        // 4001 is alice, 4002 is bob.
        aliceSid = store.openSession(ids["alice"], QStringLiteral("127.0.0.1"), QString(), 4001);
        store.openSession(ids["bob"], QStringLiteral("127.0.0.1"), QString(), 4002);
        // Records notices instead of sending them. The lambda holds this object's address, so a
        // Seeded must stay where it was made for as long as commands run.
        commands.options().adminNotice = [this](const QString &ip, int port, qint64 about) {
            notices.append({ip, port, about});
        };
        return !aliceSid.isEmpty();
    }

    // Runs a command as alice: her session id is appended to the body, which must not bring a
    // "sid" of its own. A command from anybody else has to be called through commands directly.
    QString run(const QString &name, const QByteArray &body)
    {
        SrvParams params;
        if (!params.parse(body + "&sid=" + aliceSid.toLatin1()))
            return QStringLiteral("(bad body)");
        QString answer = QString::fromUtf8(commands.run(name, store, params, QHostAddress::LocalHost));
        // Drops the XML declaration and its line break, so that tests can compare a whole answer
        // beginning with its answer element.
        answer.remove(QRegularExpression(QStringLiteral("^<\\?xml[^>]*>\n")));
        return answer;
    }
};
} // namespace

void TestSrvStore::contactCommands()
{
    Seeded s;
    QVERIFY(s.make());
    const qint64 alice = s.ids["alice"], bob = s.ids["bob"], carol = s.ids["carol"], dave = s.ids["dave"];

    // A surname and notes for my contact come back in its element; empty clears.
    QString answer =
        s.run(QStringLiteral("renameobject"), "name=Bobby&types%5B0%5D=USER&ids%5B0%5D=" + QByteArray::number(bob));
    QVERIFY2(answer.contains(QStringLiteral("<surname>Bobby</surname>")), qPrintable(answer));
    // The id decides what the text is: a contact's id makes it alice's notes on that contact, her
    // own id makes it her status text.
    answer = s.run(QStringLiteral("changestatustext"), "text=owes%20me&id=" + QByteArray::number(bob));
    QVERIFY2(answer.contains(QStringLiteral("<comments>owes me</comments>")), qPrintable(answer));
    // The answer carries the contact's whole element, so it shows that setting the notes left the
    // surname alone.
    QVERIFY(answer.contains(QStringLiteral("<surname>Bobby</surname>")));
    answer = s.run(QStringLiteral("renameobject"), "name=&types%5B0%5D=USER&ids%5B0%5D=" + QByteArray::number(bob));
    QVERIFY2(answer.contains(QStringLiteral("<surname/>")), qPrintable(answer));
    // The surname and notes are alice's own view of bob; he is not told of them.
    QVERIFY(s.notices.isEmpty());

    // My status text goes to my signed-in contacts' clients.
    answer = s.run(QStringLiteral("changestatustext"), "text=at%20work&id=" + QByteArray::number(alice));
    QVERIFY2(answer.contains(QStringLiteral("<me>"))
                 && answer.contains(QStringLiteral("<statustext>at work</statustext>")),
             qPrintable(answer));
    // Of the seeded users, bob alone is both a contact and signed in, so one notice goes out: to
    // his port 4002, about alice.
    QCOMPARE(s.notices.size(), 1);
    QCOMPARE(s.notices.first(), std::make_tuple(QStringLiteral("127.0.0.1"), 4002, alice));
    s.notices.clear();
    // Notes on a stranger: refused.
    QCOMPARE(s.run(QStringLiteral("changestatustext"), "text=x&id=" + QByteArray::number(s.ids["erin"])),
             QStringLiteral("<answer><status>USER_NOT_FOUND</status></answer>"));

    // Groups: renamed with the name rules; never group 0; not another's.
    qint64 friends = 0, work = 0;
    QCOMPARE(s.store.addGroup(alice, QStringLiteral("Friends"), &friends), SrvStore::EResult::Ok);
    QCOMPARE(s.store.addGroup(alice, QStringLiteral("Work"), &work), SrvStore::EResult::Ok);
    QVERIFY(s.store.addToGroup(friends, bob) == SrvStore::EResult::Ok);
    // Begins with "&" because it follows the name in the body. Types and ids are parallel lists:
    // type 0 belongs to id 0.
    const QByteArray workRef = "&types%5B0%5D=GROUP&ids%5B0%5D=" + QByteArray::number(work);
    // "friends" clashes with "Friends": group names, like account names, are compared without
    // regard to case.
    QCOMPARE(s.run(QStringLiteral("renameobject"), "name=friends" + workRef),
             QStringLiteral("<answer><status>NAME_ALREADY_EXISTS</status></answer>"));
    // %2F is a slash, which a group name may not contain.
    QCOMPARE(s.run(QStringLiteral("renameobject"), "name=a%2Fb" + workRef),
             QStringLiteral("<answer><status>INVALID_NAME</status></answer>"));
    answer = s.run(QStringLiteral("renameobject"), "name=Jobs" + workRef);
    QVERIFY2(answer.contains(QStringLiteral("<name>Jobs</name>")), qPrintable(answer));

    // Moving Bob from Friends to Work, then out of Work.
    const QByteArray bobRef = "&types%5B0%5D=USER&ids%5B0%5D=" + QByteArray::number(bob);
    // copy=NO takes bob out of the source group as he enters the destination, so Work alone holds
    // him afterwards.
    s.run(QStringLiteral("moveusers"),
          "sources%5B0%5D=" + QByteArray::number(friends) + "&dest=" + QByteArray::number(work) + "&copy=NO" + bobRef);
    QCOMPARE(s.store.groupsWith(alice, bob), QList<qint64>{work});
    // -1 stands for no destination: bob is only taken out of the source group and stays a contact.
    s.run(QStringLiteral("moveusers"), "sources%5B0%5D=" + QByteArray::number(work) + "&dest=-1" + bobRef);
    QVERIFY(s.store.groupsWith(alice, bob).isEmpty());

    // Deleting: group 0 and a stranger get an objecterror; my group goes.
    answer = s.run(QStringLiteral("deleteobjects"),
                   "types%5B0%5D=GROUP&types%5B1%5D=GROUP&types%5B2%5D=USER&ids%5B0%5D=0&ids%5B1%5D="
                       + QByteArray::number(work) + "&ids%5B2%5D=" + QByteArray::number(s.ids["erin"]));
    // Each item is judged by itself. Group 0 is refused with an error of its own, and the rest of
    // the list is still carried out.
    QVERIFY2(answer.contains(QStringLiteral("<objecterror><type>GROUP</type><id>0</id><error>NOT_ALLOWED</error>"
                                            "</objecterror>")),
             qPrintable(answer));
    // For a group just deleted, "not found" is the success report: it tells the client that this
    // id no longer exists.
    QVERIFY(answer.contains(QStringLiteral("<groupnotfound><id>%1</id></groupnotfound>").arg(work)));
    QVERIFY(answer.contains(QStringLiteral("<type>USER</type>")));
    TSrvGroup gone;
    QVERIFY(!s.store.groupById(work, &gone));

    // A blocked user unblocked, my invitation withdrawn: both "not found" now.
    answer = s.run(QStringLiteral("deleteobjects"),
                   "types%5B0%5D=USER&types%5B1%5D=USER&ids%5B0%5D=" + QByteArray::number(carol)
                       + "&ids%5B1%5D=" + QByteArray::number(dave));
    // The same request means different things by relation: carol is unblocked, dave's invitation
    // is withdrawn. In both cases no relation to alice is left, which the answer reports as "not
    // found".
    QCOMPARE(answer,
             QStringLiteral("<answer><status>OK</status><usernotfound><id>%1</id></usernotfound>"
                            "<usernotfound><id>%2</id></usernotfound></answer>")
                 .arg(carol)
                 .arg(dave));
    QVERIFY(!s.store.isBanned(alice, carol));
    TSrvInvitation invitation;
    QVERIFY(!s.store.invitation(alice, dave, &invitation));

    // My contact deleted with banish: gone on both sides, blocked, and told.
    s.notices.clear();
    // With banish the answer names bob as a blocked user instead of a missing one, since a
    // relation to him remains.
    answer = s.run(QStringLiteral("deleteobjects"), "banish=YES" + bobRef);
    QCOMPARE(answer,
             QStringLiteral("<answer><status>OK</status><banneduser><id>%1</id><name>bob</name></banneduser>"
                            "</answer>")
                 .arg(bob));
    QVERIFY(!s.store.isContact(alice, bob));
    QVERIFY(!s.store.isContact(bob, alice));
    QVERIFY(s.store.isBanned(alice, bob));
    // bob learns of it through his open session at port 4002; the notice names alice, whose
    // relation to him changed.
    QCOMPARE(s.notices, (QList<std::tuple<QString, int, qint64>>{{QStringLiteral("127.0.0.1"), 4002, alice}}));
}

// Accepting and refusing the users who invite me: contacts on both sides, into my group;
// the limits of contacts per user; blocking on refusal; the inviter told.
void TestSrvStore::invitationAnswers()
{
    Seeded s;
    QVERIFY(s.make());
    const qint64 alice = s.ids["alice"], bob = s.ids["bob"], carol = s.ids["carol"];
    for (const char *name : {"fred", "gina", "hank"}) {
        qint64 id = 0;
        QCOMPARE(s.store.addUser(QLatin1String(name), QStringLiteral("secret1"), QStringLiteral("x@x.org"), &id),
                 SrvStore::EResult::Ok);
        s.ids.insert(QLatin1String(name), id);
    }
    const qint64 erin = s.ids["erin"], fred = s.ids["fred"], gina = s.ids["gina"], hank = s.ids["hank"];
    // Four open invitations to alice, used up one after another by the steps below; their order
    // matters.
    for (qint64 inviter : {erin, fred, gina, hank})
        QCOMPARE(s.store.invite(inviter, alice, QStringLiteral("join me")), SrvStore::EResult::Ok);
    // Among the inviters fred alone gets a session, so any notice in this test must go to port
    // 4003.
    s.store.openSession(fred, QStringLiteral("127.0.0.1"), QString(), 4003);
    qint64 work = 0, bobsGroup = 0, band = 0;
    QCOMPARE(s.store.addGroup(alice, QStringLiteral("Work"), &work), SrvStore::EResult::Ok);
    QCOMPARE(s.store.addGroup(bob, QStringLiteral("Bob's"), &bobsGroup), SrvStore::EResult::Ok);
    QCOMPARE(s.store.addQuorl(alice, QStringLiteral("Band"), &band), SrvStore::EResult::Ok);
    // Builds the parallel lists that the commands expect: for two users, types[0] and types[1],
    // both USER, then ids[0] and ids[1]. The result starts with "&" and so has to follow another
    // parameter.
    const auto refs = [](const QList<qint64> &ids) {
        QByteArray body;
        for (int i = 0; i < ids.size(); ++i)
            body += "&types%5B" + QByteArray::number(i) + "%5D=USER";
        for (int i = 0; i < ids.size(); ++i)
            body += "&ids%5B" + QByteArray::number(i) + "%5D=" + QByteArray::number(ids.at(i));
        return body;
    };

    // Only a group of my own (or a quorl I lead or belong to, as a drop on the community
    // sends) takes the new contacts.
    for (qint64 group : {bobsGroup, qint64(999)}) {
        // Somebody else's group and one that does not exist get the same answer. The group is
        // settled before any user is, so erin's invitation is still there afterwards.
        QCOMPARE(s.run(QStringLiteral("acceptusers"),
                       "message=&group=" + QByteArray::number(group) + "&banish=NO" + refs({erin})),
                 QStringLiteral("<answer><status>GROUP_NOT_FOUND</status></answer>"));
    }
    TSrvInvitation invitation;
    QVERIFY(s.store.invitation(erin, alice, &invitation));

    // Two inviters accepted into Work; carol, who does not invite me, is refused.
    QString answer =
        s.run(QStringLiteral("acceptusers"),
              "message=welcome&group=" + QByteArray::number(work) + "&banish=NO" + refs({erin, carol, fred}));
    QVERIFY2(answer.contains(QStringLiteral("<objecterror><type>USER</type><id>%1</id><error>NOT_ALLOWED</error>"
                                            "</objecterror>")
                                 .arg(carol)),
             qPrintable(answer));
    // carol stands between erin and fred in the list. Both being accepted shows that a refused
    // user does not stop the ones after it.
    QCOMPARE(answer.count(QStringLiteral("<accepteduser>")), 2);
    QVERIFY(answer.contains(QStringLiteral("<group>%1</group>").arg(work)));
    for (qint64 user : {erin, fred}) {
        QVERIFY(s.store.isContact(alice, user));
        QVERIFY(s.store.isContact(user, alice));
        // Accepting uses the invitation up, as befriend does.
        QVERIFY(!s.store.invitation(user, alice, &invitation));
        QCOMPARE(s.store.groupsWith(alice, user), QList<qint64>{work});
    }
    // carol was blocked when the store was seeded. The failed acceptance must not lift that.
    QVERIFY(s.store.isBanned(alice, carol));
    // Only fred is signed in to be told.
    QCOMPARE(s.notices, (QList<std::tuple<QString, int, qint64>>{{QStringLiteral("127.0.0.1"), 4003, alice}}));
    s.notices.clear();

    // Gina has room for one contact and has it: MAX_HIM, and her invitation stays.
    QCOMPARE(s.store.makeContacts(gina, bob), SrvStore::EResult::Ok);
    QVERIFY(s.store.setContactsLimit(gina, 1));
    QCOMPARE(s.store.contactsLimit(gina), 1);
    // The command as a whole succeeds and the reason stands with the user. Group 0 passes the
    // group check here although no group was made with that id.
    QCOMPARE(s.run(QStringLiteral("acceptusers"), "message=&group=0&banish=NO" + refs({gina})),
             QStringLiteral("<answer><status>OK</status><objecterror><type>USER</type><id>%1</id><error>MAX_HIM"
                            "</error></objecterror></answer>")
                 .arg(gina));
    // The invitation stays, so gina can still be accepted once she has room.
    QVERIFY(s.store.invitation(gina, alice, &invitation));
    QVERIFY(!s.store.isContact(alice, gina));

    // I am at my own limit (bob, erin, fred): MAX_ME, whoever invites me.
    QVERIFY(s.store.setContactsLimit(alice, 3));
    answer = s.run(QStringLiteral("acceptusers"), "message=&group=0&banish=NO" + refs({hank, gina}));
    QVERIFY2(answer.contains(QStringLiteral("<id>%1</id><error>MAX_ME</error>").arg(hank)), qPrintable(answer));
    // gina is at her own limit too, yet the error is MAX_ME: alice's limit is looked at before the
    // inviter's.
    QVERIFY(answer.contains(QStringLiteral("<id>%1</id><error>MAX_ME</error>").arg(gina)));
    QVERIFY(!s.store.isContact(alice, hank));
    QVERIFY(s.store.setContactsLimit(alice, 0));
    QCOMPARE(s.store.contactsLimit(alice), 0);
    // An acceptance that failed tells nobody.
    QVERIFY(s.notices.isEmpty());

    // Refused: the invitation goes; with banish the inviter is blocked.
    answer = s.run(QStringLiteral("refuseusers"), "message=no&group=0&banish=YES" + refs({hank}));
    QCOMPARE(answer,
             QStringLiteral("<answer><status>OK</status><banneduser><id>%1</id><name>hank</name></banneduser>"
                            "</answer>")
                 .arg(hank));
    QVERIFY(s.store.isBanned(alice, hank));
    QVERIFY(!s.store.invitation(hank, alice, &invitation));
    // gina does invite alice, fred no longer does, because he became a contact above. Only an open
    // invitation can be refused.
    answer = s.run(QStringLiteral("refuseusers"), "message=&group=0&banish=NO" + refs({gina, fred}));
    // The error for fred comes before the report on gina, although she is first in the request.
    // arg() fills the lowest marker first, hence %1 for gina in the second place.
    QCOMPARE(answer,
             QStringLiteral("<answer><status>OK</status>"
                            "<objecterror><type>USER</type><id>%2</id><error>NOT_ALLOWED</error></objecterror>"
                            "<usernotfound><id>%1</id></usernotfound></answer>")
                 .arg(gina)
                 .arg(fred));
    QVERIFY(!s.store.isBanned(alice, gina));
    QVERIFY(!s.store.invitation(gina, alice, &invitation));
    // Refusing somebody who is already a contact leaves the contact in place.
    QVERIFY(s.store.isContact(alice, fred));

    // Lists that do not pair up, or a caller without a session.
    QCOMPARE(s.run(QStringLiteral("refuseusers"), "banish=NO&types%5B0%5D=USER"),
             QStringLiteral("<answer><status>INVALID_PARAMETERS</status></answer>"));
    // Parsed by hand, because Seeded::run would append alice's valid session id.
    SrvParams stranger;
    QVERIFY(stranger.parse("group=0" + refs({gina}) + "&sid=nope"));
    QVERIFY(s.commands.run(QStringLiteral("acceptusers"), s.store, stranger, QHostAddress::LocalHost)
                .contains("<status>SID_NOT_FOUND</status>"));
}

void TestSrvStore::searches()
{
    Seeded s;
    QVERIFY(s.make());
    // 55 names from user00 to user54. The number is padded to two digits, so that names sort like
    // their numbers and "USER07" below has a match.
    for (int i = 0; i < 55; ++i)
        QCOMPARE(s.store.addUser(QStringLiteral("user%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("secret1"),
                                 QStringLiteral("x@x.org")),
                 SrvStore::EResult::Ok);
    // Counts opening tags without attributes, one per entry found.
    const auto count = [](const QString &answer, const QString &tag) { return answer.count(u'<' + tag + u'>'); };
    QString answer = s.run(QStringLiteral("searchusers"), "like=YES&name=user&offset=0");
    // 55 users match but one answer holds 51. From offset 50 the remaining 55 - 50 = 5 come back.
    QCOMPARE(count(answer, QStringLiteral("userdetails")), 51);
    answer = s.run(QStringLiteral("searchusers"), "like=YES&name=user&offset=50");
    QCOMPARE(count(answer, QStringLiteral("userdetails")), 5);
    // Wildcards are taken literally; an exact search finds one.
    QCOMPARE(count(s.run(QStringLiteral("searchusers"), "like=YES&name=%25&offset=0"), QStringLiteral("userdetails")),
             0);
    // The exact search still ignores case: USER07 finds user07 and no other.
    QCOMPARE(count(s.run(QStringLiteral("searchusers"), "like=NO&name=USER07&offset=0"), QStringLiteral("userdetails")),
             1);
    // Erin is out of the directory: only her exact name finds her.
    QCOMPARE(count(s.run(QStringLiteral("searchusers"), "like=YES&name=eri&offset=0"), QStringLiteral("userdetails")),
             0);
    // With like=YES, "eri" does not find her but the full name does; the answer then carries the
    // mark that she is out of the directory.
    answer = s.run(QStringLiteral("searchusers"), "like=YES&name=erin&offset=0");
    QVERIFY2(answer.contains(QStringLiteral("<exdirectory>YES</exdirectory>")), qPrintable(answer));
    // By id: the relation to me; no one else's e-mail address.
    answer = s.run(QStringLiteral("searchusers"), "id=" + QByteArray::number(s.ids["bob"]));
    QVERIFY2(answer.contains(QStringLiteral("<type>accepteduser</type>")), qPrintable(answer));
    QVERIFY(!answer.contains(QStringLiteral("<email>")));
    answer = s.run(QStringLiteral("searchusers"), "id=" + QByteArray::number(s.ids["alice"]));
    // The address is left out for others but present in one's own entry.
    QVERIFY(answer.contains(QStringLiteral("<type>me</type>")) && answer.contains(QStringLiteral("<email>")));

    // Quorls: six at most, from the offset; leaving one I belong to.
    qint64 first = 0;
    // Eight quorls with "band" in their names, led by bob. The first one's id is kept for alice to
    // join and leave.
    for (int i = 0; i < 8; ++i) {
        qint64 id = 0;
        QCOMPARE(s.store.addQuorl(s.ids["bob"], QStringLiteral("band %1").arg(i), &id), SrvStore::EResult::Ok);
        if (i == 0)
            first = id;
    }
    QCOMPARE(count(s.run(QStringLiteral("searchquorls"), "name=band&searchlg=&searchaccess=NO&offset=0"),
                   QStringLiteral("group")),
             6);
    // Eight match, and from offset 5 there are 8 - 5 = 3 left, fewer than the six an answer can
    // hold.
    QCOMPARE(count(s.run(QStringLiteral("searchquorls"), "name=band&searchlg=&searchaccess=NO&offset=5"),
                   QStringLiteral("group")),
             3);
    QVERIFY(s.store.joinQuorl(first, s.ids["alice"], QStringLiteral("ACCEPTED")));
    answer = s.run(QStringLiteral("leavequorl"), "types%5B0%5D=GROUP&ids%5B0%5D=" + QByteArray::number(first));
    // As with deleted groups, "not found" reports success: the quorl is gone from alice's view,
    // though bob still leads it.
    QVERIFY2(answer.contains(QStringLiteral("<groupnotfound>")), qPrintable(answer));
    QVERIFY(s.store.quorlsJoined(s.ids["alice"]).isEmpty());
}

// An account made by its user keeps its choices and waits for its address to be
// validated; every changed address waits again; the outbox keeps the mails in order.
void TestSrvStore::newAccountsAndTheirMails()
{
    QTemporaryDir dir;
    SrvStore store;
    QString error;
    QVERIFY2(store.open(dir.path(), &error), qPrintable(error));
    qint64 id = 0;
    // The braces give name, password, address, the choice about mailings and the community, in
    // this order.
    QCOMPARE(store.createUser({QStringLiteral("New.User*1"), QStringLiteral("secret-1"), QStringLiteral("n@x.org"),
                               true, QStringLiteral("chess")},
                              &id),
             SrvStore::EResult::Ok);
    // A name taken in other letter case is refused even though password and address differ.
    QCOMPARE(store.createUser({QStringLiteral("NEW.USER*1"), QStringLiteral("secret-2"), QStringLiteral("m@x.org"),
                               false, QString()}),
             SrvStore::EResult::AlreadyExists);
    // The form's rules: 6 to 16 ASCII characters of the set, an "@" in the address.
    const QList<TSrvNewUser> refused = {
        {QStringLiteral("short"), QStringLiteral("secret-1"), QStringLiteral("a@x.org"), false, QString()},
        {QStringLiteral("seventeen-chars-x"), QStringLiteral("secret-1"), QStringLiteral("a@x.org"), false, QString()},
        {QStringLiteral("kelvin\u212A"), QStringLiteral("secret-1"), QStringLiteral("a@x.org"), false, QString()},
        {QStringLiteral("with space"), QStringLiteral("secret-1"), QStringLiteral("a@x.org"), false, QString()},
        {QStringLiteral("goodname"), QStringLiteral("short"), QStringLiteral("a@x.org"), false, QString()},
        {QStringLiteral("goodname"), QStringLiteral("secret-1"), QStringLiteral("ax.org"), false, QString()},
        {QStringLiteral("goodname"), QStringLiteral("secret-1"), QStringLiteral("a@x.org\nBcc: b@y"), false, QString()},
        {QStringLiteral("goodname"), QStringLiteral("secret-1"), QString(60, u'a') + QStringLiteral("@x.org"), false,
         QString()},
        {QStringLiteral("goodname"), QStringLiteral("secret-1"), QStringLiteral("a@x.org"), false, QString(65, u'c')},
    };
    // Each entry breaks one rule: names of 5 and 17 characters; U+212A, which lower-cases to an
    // ordinary k and so must be caught before case is folded; a blank; a short password; an
    // address without "@", one with a line break, which would start a new header line in a mail,
    // and one of 60 + 6 = 66 characters; a community of 65. addUser is looser: other tests give it
    // names of one letter.
    for (const TSrvNewUser &user : refused)
        QCOMPARE(store.createUser(user), SrvStore::EResult::Invalid);
    TSrvUser user;
    QVERIFY(!store.userByName(QStringLiteral("goodname"), &user));
    QVERIFY(store.userById(id, &user));
    QCOMPARE(user.name, QStringLiteral("New.User*1"));
    // The account works at once, password included; only its address still waits.
    QVERIFY(!user.emailValidated);
    QVERIFY(store.checkPassword(id, QStringLiteral("secret-1")));
    TSrvNewUser choices;
    QVERIFY(store.newUserChoices(id, &choices));
    QVERIFY(choices.mailing);
    QCOMPARE(choices.community, QStringLiteral("chess"));
    // The choices can be read back later, but the password cannot, as the store keeps only its
    // hash.
    QVERIFY(choices.password.isEmpty());

    QVERIFY(store.setEmailValidated(QStringLiteral("new.user*1"), true));
    // Replaces a validated address. The mark belongs to the address, not to the account, so it
    // must fall with the change; the check on emailValidated below shows it.
    QVERIFY(store.setEmail(id, QStringLiteral("other@x.org")));
    // A refused address leaves the one set just before, which the next lines read back.
    QVERIFY(!store.setEmail(id, QStringLiteral("no-at-sign")));
    QVERIFY(store.userById(id, &user));
    QCOMPARE(user.email, QStringLiteral("other@x.org"));
    QVERIFY(!user.emailValidated);

    QCOMPARE(store.mailsSince(id, 0), 0);
    // The last value is the time of creation. The store keeps 100 as given; the 0 of the next mail
    // makes it fill in the current time.
    QVERIFY(store.queueMail({id, QStringLiteral("n@x.org"), QStringLiteral("validation"), QStringLiteral("one"), 100}));
    QVERIFY(store.queueMail(
        {id, QStringLiteral("other@x.org"), QStringLiteral("password-reset"), QStringLiteral("two"), 0}));
    const QList<TSrvMail> mails = store.outbox();
    QCOMPARE(mails.size(), 2);
    // The recipient is the one given when the mail was queued; the account's later address does
    // not replace it.
    QCOMPARE(mails.at(0).recipient, QStringLiteral("n@x.org"));
    QCOMPARE(mails.at(1).kind, QStringLiteral("password-reset"));
    // Any present-day clock value is far above 100, so this proves that the 0 was replaced.
    QVERIFY(mails.at(1).created > 100);
    QCOMPARE(store.mailsSince(id, 0), 2);
    // The mail made at 100 lies before 101 and drops out, which leaves the second. Counting mails
    // from a given time on depends on the stored time being right.
    QCOMPARE(store.mailsSince(id, 101), 1);
}

// Starts the tests with an application object that needs no display. The .moc file is included
// below because a class with Q_OBJECT that is declared in a .cpp file needs its generated code in
// the same file.
QTEST_GUILESS_MAIN(TestSrvStore)
#include "tst_srvstore.moc"
