/*
 * Keeps accounts, contacts, invitations, groups, avatars and sessions in one SQLite database. open
 * must succeed before the other calls: it makes the connection and brings the schema up to date,
 * and the methods then run prepared statements cached by their SQL text. Passwords are stored as a
 * salted PBKDF2 key of their MD5 text. That slow derivation can be handed to the caller: a call
 * then fails, leaves a pending derivation to be taken and computed elsewhere, and succeeds when it
 * is repeated after setDerivedKey.
 */
#include "srvstore.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <openssl/evp.h>

namespace {

// Stored in each user's row next to the hash, and checks use the row's own count, so a change here
// leaves existing passwords valid and applies to hashes made afterwards.
constexpr int hashIterations = 20000;
// The stored hashes have this length and sameBytes refuses a different one, so a change would make
// every existing password fail.
constexpr int hashLength = 32;
// Checked in addUser but not in insertUser, whose callers must bound the address themselves.
constexpr int maxEmailLength = 254;

// Each step brings the store one version further; later commands append steps.
const QList<QStringList> schemaSteps = {
    {
        QStringLiteral("CREATE TABLE users ("
                       " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                       " name TEXT NOT NULL UNIQUE COLLATE NOCASE,"
                       " email TEXT NOT NULL,"
                       " salt BLOB NOT NULL,"
                       " hash BLOB NOT NULL,"
                       " iterations INTEGER NOT NULL,"
                       " peerkey TEXT NOT NULL,"
                       " suspended INTEGER NOT NULL DEFAULT 0,"
                       " emailvalidated INTEGER NOT NULL DEFAULT 1,"
                       " created INTEGER NOT NULL)"),
        QStringLiteral("CREATE TABLE contacts ("
                       " user INTEGER NOT NULL REFERENCES users(id),"
                       " contact INTEGER NOT NULL REFERENCES users(id),"
                       " PRIMARY KEY (user, contact))"),
        QStringLiteral("CREATE TABLE invitations ("
                       " sender INTEGER NOT NULL REFERENCES users(id),"
                       " recipient INTEGER NOT NULL REFERENCES users(id),"
                       " message TEXT NOT NULL DEFAULT '',"
                       " created INTEGER NOT NULL,"
                       " PRIMARY KEY (sender, recipient))"),
        QStringLiteral("CREATE TABLE groups ("
                       " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                       " owner INTEGER NOT NULL REFERENCES users(id),"
                       " name TEXT NOT NULL,"
                       " password TEXT NOT NULL DEFAULT '',"
                       " type TEXT NOT NULL DEFAULT 'CATEGORY')"),
        QStringLiteral("CREATE TABLE group_members ("
                       " grp INTEGER NOT NULL REFERENCES groups(id),"
                       " user INTEGER NOT NULL REFERENCES users(id),"
                       " PRIMARY KEY (grp, user))"),
    },
    {
        QStringLiteral("CREATE TABLE sessions ("
                       " sid TEXT PRIMARY KEY,"
                       " user INTEGER NOT NULL UNIQUE REFERENCES users(id),"
                       " publicip TEXT NOT NULL,"
                       " privateip TEXT NOT NULL,"
                       " port INTEGER NOT NULL,"
                       " created INTEGER NOT NULL)"),
    },
    {
        QStringLiteral("ALTER TABLE users ADD COLUMN version TEXT NOT NULL DEFAULT ''"),
    },
    {
        // What a new account chose, and the mails the server would have sent.
        QStringLiteral("ALTER TABLE users ADD COLUMN mailing INTEGER NOT NULL DEFAULT 0"),
        QStringLiteral("ALTER TABLE users ADD COLUMN community TEXT NOT NULL DEFAULT ''"),
        QStringLiteral("CREATE TABLE outbox ("
                       " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                       " user INTEGER NOT NULL REFERENCES users(id),"
                       " recipient TEXT NOT NULL,"
                       " kind TEXT NOT NULL,"
                       " text TEXT NOT NULL,"
                       " created INTEGER NOT NULL)"),
    },
    // Blocked users, my own names and notes for other users, status texts and directory
    // listing, and the members of quorls other than their leader.
    {
        QStringLiteral("CREATE TABLE bans ("
                       " user INTEGER NOT NULL REFERENCES users(id),"
                       " banned INTEGER NOT NULL REFERENCES users(id),"
                       " created INTEGER NOT NULL,"
                       " PRIMARY KEY (user, banned))"),
        QStringLiteral("CREATE TABLE user_notes ("
                       " owner INTEGER NOT NULL REFERENCES users(id),"
                       " user INTEGER NOT NULL REFERENCES users(id),"
                       " surname TEXT NOT NULL DEFAULT '',"
                       " comments TEXT NOT NULL DEFAULT '',"
                       " PRIMARY KEY (owner, user))"),
        QStringLiteral("CREATE TABLE profiles ("
                       " user INTEGER PRIMARY KEY REFERENCES users(id),"
                       " statustext TEXT NOT NULL DEFAULT '',"
                       " exdirectory INTEGER NOT NULL DEFAULT 0)"),
        QStringLiteral("CREATE TABLE quorl_members ("
                       " grp INTEGER NOT NULL REFERENCES groups(id),"
                       " user INTEGER NOT NULL REFERENCES users(id),"
                       " state TEXT NOT NULL DEFAULT 'ACCEPTED',"
                       " PRIMARY KEY (grp, user))"),
    },
    // How many contacts a user may have; no row: no limit.
    {
        QStringLiteral("CREATE TABLE contact_limits ("
                       " user INTEGER PRIMARY KEY REFERENCES users(id),"
                       " maxcontacts INTEGER NOT NULL)"),
    },
    {
        QStringLiteral("CREATE TABLE avatars ("
                       " kind TEXT NOT NULL,"
                       " object INTEGER NOT NULL,"
                       " version INTEGER NOT NULL,"
                       " format TEXT NOT NULL,"
                       " data BLOB NOT NULL,"
                       " thumbnail BLOB NOT NULL,"
                       " PRIMARY KEY (kind, object))"),
    },
    // The public and private details a user keeps with "ChangeDetails", and the day of the
    // last sign-in.
    {
        QStringLiteral("CREATE TABLE details ("
                       " user INTEGER PRIMARY KEY REFERENCES users(id),"
                       " fullname TEXT NOT NULL DEFAULT '',"
                       " gender TEXT NOT NULL DEFAULT '',"
                       " birthdate TEXT NOT NULL DEFAULT '',"
                       " country TEXT NOT NULL DEFAULT '',"
                       " description TEXT NOT NULL DEFAULT '',"
                       " frequency TEXT NOT NULL DEFAULT 'UNKNOWN',"
                       " showinnews INTEGER NOT NULL DEFAULT 0,"
                       " hobbies INTEGER NOT NULL DEFAULT 0,"
                       " musics INTEGER NOT NULL DEFAULT 0,"
                       " movies INTEGER NOT NULL DEFAULT 0,"
                       " notifications TEXT NOT NULL DEFAULT '')"),
        QStringLiteral("ALTER TABLE users ADD COLUMN lastconnection TEXT NOT NULL DEFAULT ''"),
    },
    // What a quorl's leader tells about it, and the invitation pass of the default group.
    {
        QStringLiteral("ALTER TABLE groups ADD COLUMN description TEXT NOT NULL DEFAULT ''"),
        QStringLiteral("ALTER TABLE groups ADD COLUMN tags TEXT NOT NULL DEFAULT ''"),
        QStringLiteral("ALTER TABLE groups ADD COLUMN exdirectory INTEGER NOT NULL DEFAULT 0"),
        QStringLiteral("ALTER TABLE profiles ADD COLUMN grouppassword TEXT NOT NULL DEFAULT ''"),
    },
    // Chat messages held for recipients who were not connected.
    {
        QStringLiteral("CREATE TABLE chat_messages ("
                       " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                       " recipient INTEGER NOT NULL REFERENCES users(id),"
                       " sender INTEGER NOT NULL REFERENCES users(id),"
                       " created INTEGER NOT NULL,"
                       " text TEXT NOT NULL,"
                       " html TEXT NOT NULL)"),
        QStringLiteral("CREATE INDEX chat_messages_recipient ON chat_messages (recipient, id)"),
    },
    // The group an invitation was made for, and what a user asking to join a quorl wrote.
    {
        QStringLiteral("ALTER TABLE invitations ADD COLUMN grp INTEGER NOT NULL DEFAULT 0"),
        QStringLiteral("ALTER TABLE quorl_members ADD COLUMN message TEXT NOT NULL DEFAULT ''"),
    },
};

// Takes the system generator's output in words of 4 bytes and cuts the surplus: 16 bytes are 4
// words, while 5 bytes would be 2 words cut from 8.
QByteArray randomBytes(int count)
{
    QByteArray bytes;
    while (bytes.size() < count) {
        const quint32 word = QRandomGenerator::system()->generate();
        bytes.append(reinterpret_cast<const char *>(&word), sizeof word);
    }
    bytes.truncate(count);
    return bytes;
}

// Compares without stopping at the first difference.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    char diff = 0;
    // Equal bytes XOR to 0 and the OR keeps each bit that differed: 0x41 against 0x43 leaves 0x02,
    // which no later byte can clear.
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= char(a.at(i) ^ b.at(i));
    return diff == 0;
}

} // namespace

// The object's address goes into the connection name, because Qt keeps connections in a table
// shared by the process: two stores alive at once must not replace each other's.
SrvStore::SrvStore()
    : mConnection(QStringLiteral("srvstore-%1").arg(quintptr(this), 0, 16))
{ }

SrvStore::~SrvStore()
{
    // The cached queries go first, since removeDatabase expects that no query uses the connection
    // any more.
    mStatements.clear();
    // A store that was never opened, or whose data folder could not be made, has no connection to
    // remove.
    if (QSqlDatabase::contains(mConnection)) {
        // The QSqlDatabase here is a temporary that ends with the statement. Held in a local
        // variable it would still refer to the connection when removeDatabase runs.
        QSqlDatabase::database(mConnection, false).close();
        QSqlDatabase::removeDatabase(mConnection);
    }
}

// error must not be null: each failure writes to it unchecked. A connection that was added before
// a failure stays registered until the destructor removes it.
bool SrvStore::open(const QString &dataDir, QString *error)
{
    if (!QDir().mkpath(dataDir)) {
        *error = QStringLiteral("cannot make the data folder %1").arg(dataDir);
        return false;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), mConnection);
    db.setDatabaseName(QDir(dataDir).filePath(QStringLiteral("tessaloom-server.sqlite")));
    if (!db.open()) {
        *error = db.lastError().text();
        return false;
    }
    QSqlQuery(db).exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    return migrate(error);
}

// Answers for the connection alone; whether the schema is up to date is told by the result of
// open.
bool SrvStore::isOpen() const
{
    return QSqlDatabase::contains(mConnection) && QSqlDatabase::database(mConnection, false).isOpen();
}

// Runs the schema steps that the store lacks. user_version holds the number of steps already done
// and is 0 in a new file, so a store at 3 continues with index 3, the step that adds mailing, and
// is then marked 4. Steps already in use must therefore keep their place and content.
bool SrvStore::migrate(QString *error)
{
    QSqlDatabase db = QSqlDatabase::database(mConnection, false);
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next()) {
        *error = query.lastError().text();
        return false;
    }
    const int version = query.value(0).toInt();
    // A store with more steps than this list knows has a schema the statements here were not
    // written for, so it is left untouched.
    if (version > schemaSteps.size()) {
        *error = QStringLiteral("the store is of a newer version (%1)").arg(version);
        return false;
    }
    for (int step = version; step < schemaSteps.size(); ++step) {
        // One transaction for each step: SQLite rolls back table changes as well, so a failed
        // statement leaves the store at the last complete step and the next open resumes there.
        db.transaction();
        for (const QString &statement : schemaSteps.at(step)) {
            if (!query.exec(statement)) {
                *error = query.lastError().text();
                db.rollback();
                return false;
            }
        }
        query.exec(QStringLiteral("PRAGMA user_version = %1").arg(step + 1));
        if (!db.commit()) {
            *error = db.lastError().text();
            return false;
        }
    }
    return true;
}

// With Unicode properties on, \w covers letters and digits of other scripts too. The length counts
// UTF-16 units, so a letter outside the basic plane counts as two.
bool SrvStore::isValidName(const QString &name)
{
    static const QRegularExpression rule(QStringLiteral("^[\\w.\\-]+$"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    return !name.isEmpty() && name.size() <= maxNameLength && rule.match(name).hasMatch();
}

// The permitted characters are all ASCII, so the Latin-1 conversion in md5Hex loses nothing of a
// password accepted here.
bool SrvStore::isValidPassword(const QString &password)
{
    static const QRegularExpression rule(QStringLiteral("^[A-Za-z0-9.*_\\-]{6,16}$"));
    return rule.match(password).hasMatch();
}

// Gives 32 lower-case hex digits. This text, not the password, is the secret that derive
// stretches, which lets checkPasswordDigest and storeHash work for a caller that holds only the
// digest.
QString SrvStore::md5Hex(const QString &password)
{
    return QString::fromLatin1(QCryptographicHash::hash(password.toLatin1(), QCryptographicHash::Md5).toHex());
}

// Checks the input, then stores the account with its email already marked as validated, no mailing
// and no community.
SrvStore::EResult SrvStore::addUser(const QString &name, const QString &password, const QString &email, qint64 *id)
{
    if (!isValidName(name) || !isValidPassword(password) || email.isEmpty() || email.size() > maxEmailLength)
        return EResult::Invalid;
    return insertUser(name, password, email, true, false, QString(), id);
}

// Does not check name, password or email; that is up to the caller. While derivations are deferred
// the first call returns Failed with a derivation pending, and the same call has to be made again
// once the key is set. id may be null and is written only on Ok.
SrvStore::EResult SrvStore::insertUser(const QString &name, const QString &password, const QString &email,
                                       bool emailValidated, bool mailing, const QString &community, qint64 *id)
{
    TSrvUser existing;
    // Looked up first so that a taken name is told apart from other failures. The column compares
    // with NOCASE, so "Anna" finds "anna"; SQLite folds only ASCII letters this way.
    if (userByName(name, &existing))
        return EResult::AlreadyExists;
    QByteArray salt, hash;
    // Nothing has been written at this point, so a run that stops here to wait for a key leaves no
    // half-made account behind.
    if (!freshHash(md5Hex(password), &salt, &hash))
        return EResult::Failed;
    const QByteArray key = randomBytes(16);

    QSqlQuery &query = statement(
        QStringLiteral("INSERT INTO users (name, email, salt, hash, iterations, peerkey, created, emailvalidated,"
                       " mailing, community) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // Values bind by position: their order must follow the column list in the statement above.
    query.addBindValue(name);
    query.addBindValue(email);
    query.addBindValue(salt);
    query.addBindValue(hash);
    query.addBindValue(hashIterations);
    query.addBindValue(QString::fromLatin1(key.toHex()));
    query.addBindValue(QDateTime::currentSecsSinceEpoch());
    query.addBindValue(emailValidated ? 1 : 0);
    query.addBindValue(mailing ? 1 : 0);
    // A null text would be NULL, which the column refuses.
    query.addBindValue(community.isNull() ? QStringLiteral("") : community);
    if (!query.exec())
        return EResult::Failed;
    if (id)
        *id = query.lastInsertId().toLongLong();
    return EResult::Ok;
}

SrvStore::EResult SrvStore::befriend(const QString &name1, const QString &name2)
{
    TSrvUser a, b;
    if (!userByName(name1, &a) || !userByName(name2, &b))
        return EResult::NotFound;
    return makeContacts(a.id, b.id);
}

// A contact is two rows, one for each direction, so isContact and contactsOf need to look at one
// column only. Both rows and the removal of invitations are committed together.
SrvStore::EResult SrvStore::makeContacts(qint64 aId, qint64 bId)
{
    TSrvUser a, b;
    if (!userById(aId, &a) || !userById(bId, &b))
        return EResult::NotFound;
    if (a.id == b.id)
        return EResult::Invalid;
    QSqlDatabase db = QSqlDatabase::database(mConnection, false);
    db.transaction();
    // IGNORE lets users who are already contacts pass as Ok, and it fills in a missing direction
    // if only one row exists.
    QSqlQuery &contact = statement(QStringLiteral("INSERT OR IGNORE INTO contacts (user, contact) VALUES (?, ?)"));
    // Each exec starts the bind positions over, so the same prepared statement takes the second
    // pair.
    for (const auto &pair : {qMakePair(a.id, b.id), qMakePair(b.id, a.id)}) {
        contact.addBindValue(pair.first);
        contact.addBindValue(pair.second);
        if (!contact.exec()) {
            // Without the rollback the first direction could remain alone, and one user would have
            // a contact who does not have them.
            db.rollback();
            return EResult::Failed;
        }
    }
    // Accepted contacts have no invitation left between them.
    QSqlQuery &invitations = statement(QStringLiteral(
        "DELETE FROM invitations WHERE (sender = ? AND recipient = ?) OR (sender = ? AND recipient = ?)"));
    // The pair is bound both ways round, because each of the two may have invited the other.
    invitations.addBindValue(a.id);
    invitations.addBindValue(b.id);
    invitations.addBindValue(b.id);
    invitations.addBindValue(a.id);
    invitations.exec();
    return db.commit() ? EResult::Ok : EResult::Failed;
}

// The key is (sender, recipient), so a repeated invitation replaces the message, time and group of
// the earlier one, while an invitation in the other direction is a row of its own. The group is
// stored as given, without a look at the groups table; 0 is the column's default.
SrvStore::EResult SrvStore::invite(qint64 from, qint64 to, const QString &message, qint64 group)
{
    TSrvUser a, b;
    if (!userById(from, &a) || !userById(to, &b))
        return EResult::NotFound;
    if (from == to)
        return EResult::Invalid;
    QSqlQuery &query =
        statement(QStringLiteral("INSERT OR REPLACE INTO invitations (sender, recipient, message, created, grp)"
                                 " VALUES (?, ?, ?, ?, ?)"));
    query.addBindValue(from);
    query.addBindValue(to);
    // A null message binds as NULL; under OR REPLACE SQLite puts the column's default '' in its
    // place instead of refusing the row.
    query.addBindValue(message);
    query.addBindValue(QDateTime::currentSecsSinceEpoch());
    query.addBindValue(group);
    return query.exec() ? EResult::Ok : EResult::Failed;
}

// The column numbers follow the SELECT lists in userById and userByName; a column added to one of
// the three has to be added to all.
static void readUserRow(const QSqlQuery &query, TSrvUser *user)
{
    user->id = query.value(0).toLongLong();
    user->name = query.value(1).toString();
    user->email = query.value(2).toString();
    user->peerKey = query.value(3).toString();
    user->suspended = query.value(4).toBool();
    user->emailValidated = query.value(5).toBool();
    user->created = query.value(6).toLongLong();
    user->version = query.value(7).toString();
}

// A statement that stopped on a row keeps the database locked for other processes (the
// seeding commands) until it is finished.
static bool readUser(QSqlQuery &query, TSrvUser *user)
{
    // When no row is found, or the statement fails, *user keeps its former content.
    const bool found = query.exec() && query.next();
    if (found)
        readUserRow(query, user);
    query.finish();
    return found;
}

bool SrvStore::userById(qint64 id, TSrvUser *user) const
{
    QSqlQuery &query = statement(QStringLiteral(
        "SELECT id, name, email, peerkey, suspended, emailvalidated, created, version FROM users WHERE id = ?"));
    query.addBindValue(id);
    return readUser(query, user);
}

// Finds the name whatever the case of its ASCII letters, and gives back the spelling that was
// stored.
bool SrvStore::userByName(const QString &name, TSrvUser *user) const
{
    QSqlQuery &query = statement(QStringLiteral(
        "SELECT id, name, email, peerkey, suspended, emailvalidated, created, version FROM users WHERE name = ?"));
    query.addBindValue(name);
    return readUser(query, user);
}

// Collects the first column of every row. A statement that fails gives an empty list, the same as
// no rows, so callers cannot tell the two apart.
static QList<qint64> ids(QSqlQuery &query)
{
    QList<qint64> result;
    if (!query.exec())
        return result;
    while (query.next())
        result << query.value(0).toLongLong();
    query.finish();
    return result;
}

QList<qint64> SrvStore::contactsOf(qint64 id) const
{
    QSqlQuery &query = statement(QStringLiteral("SELECT contact FROM contacts WHERE user = ? ORDER BY contact"));
    query.addBindValue(id);
    return ids(query);
}

// Asks about one direction only; makeContacts writes both, so either order of the arguments gives
// the same answer for contacts it made.
bool SrvStore::isContact(qint64 user, qint64 contact) const
{
    QSqlQuery &query = statement(QStringLiteral("SELECT 1 FROM contacts WHERE user = ? AND contact = ?"));
    query.addBindValue(user);
    query.addBindValue(contact);
    const bool found = query.exec() && query.next();
    query.finish();
    return found;
}

QList<qint64> SrvStore::invitationsTo(qint64 id) const
{
    QSqlQuery &query = statement(QStringLiteral("SELECT sender FROM invitations WHERE recipient = ? ORDER BY sender"));
    query.addBindValue(id);
    return ids(query);
}

QList<qint64> SrvStore::invitationsFrom(qint64 id) const
{
    QSqlQuery &query =
        statement(QStringLiteral("SELECT recipient FROM invitations WHERE sender = ? ORDER BY recipient"));
    query.addBindValue(id);
    return ids(query);
}

// The primary key allows one row at most for the two users. On false the target is left as it was.
bool SrvStore::invitation(qint64 sender, qint64 recipient, TSrvInvitation *invitation) const
{
    QSqlQuery &query =
        statement(QStringLiteral("SELECT message, created, grp FROM invitations WHERE sender = ? AND recipient = ?"));
    query.addBindValue(sender);
    query.addBindValue(recipient);
    if (!query.exec() || !query.next())
        return false;
    // The SELECT does not return the two ids, so they are taken from the arguments.
    invitation->sender = sender;
    invitation->recipient = recipient;
    invitation->message = query.value(0).toString();
    invitation->created = query.value(1).toLongLong();
    invitation->group = query.value(2).toLongLong();
    query.finish();
    return true;
}

// Password and type are left to the column defaults, '' and 'CATEGORY'. Group names are not
// unique, so an owner can have two groups of the same name.
SrvStore::EResult SrvStore::addGroup(qint64 owner, const QString &name, qint64 *id)
{
    TSrvUser user;
    if (!userById(owner, &user))
        return EResult::NotFound;
    // Trimming serves only to refuse a name of nothing but spaces; an accepted name is stored with
    // the spaces around it.
    if (name.trimmed().isEmpty() || name.size() > maxNameLength)
        return EResult::Invalid;
    QSqlQuery &query = statement(QStringLiteral("INSERT INTO groups (owner, name) VALUES (?, ?)"));
    query.addBindValue(owner);
    query.addBindValue(name);
    if (!query.exec())
        return EResult::Failed;
    if (id)
        *id = query.lastInsertId().toLongLong();
    return EResult::Ok;
}

// Only contacts of the group's owner can become members. Adding a member twice is Ok and changes
// nothing.
SrvStore::EResult SrvStore::addToGroup(qint64 group, qint64 member)
{
    TSrvGroup g;
    if (!groupById(group, &g))
        return EResult::NotFound;
    if (!isContact(g.owner, member))
        return EResult::Invalid;
    QSqlQuery &query = statement(QStringLiteral("INSERT OR IGNORE INTO group_members (grp, user) VALUES (?, ?)"));
    query.addBindValue(group);
    query.addBindValue(member);
    return query.exec() ? EResult::Ok : EResult::Failed;
}

// Reads by position, so groupsOf and groupById must select these eight columns in the same order.
static void readGroup(const QSqlQuery &query, TSrvGroup *group)
{
    group->id = query.value(0).toLongLong();
    group->owner = query.value(1).toLongLong();
    group->name = query.value(2).toString();
    group->password = query.value(3).toString();
    group->type = query.value(4).toString();
    group->description = query.value(5).toString();
    group->tags = query.value(6).toString();
    group->exDirectory = query.value(7).toInt() != 0;
}

QList<TSrvGroup> SrvStore::groupsOf(qint64 owner) const
{
    QList<TSrvGroup> result;
    QSqlQuery &query =
        statement(QStringLiteral("SELECT id, owner, name, password, type, description, tags, exdirectory FROM groups"
                                 " WHERE owner = ? ORDER BY id"));
    query.addBindValue(owner);
    if (!query.exec())
        return result;
    // The rows are copied out before returning, because the query is shared: the next call with
    // the same SQL text would restart it.
    while (query.next()) {
        TSrvGroup group;
        readGroup(query, &group);
        result << group;
    }
    query.finish();
    return result;
}

bool SrvStore::groupById(qint64 id, TSrvGroup *group) const
{
    QSqlQuery &query = statement(QStringLiteral("SELECT id, owner, name, password, type, description, tags, exdirectory"
                                                " FROM groups WHERE id = ?"));
    query.addBindValue(id);
    if (!query.exec() || !query.next())
        return false;
    readGroup(query, group);
    query.finish();
    return true;
}

// An avatar is keyed by kind and id together, so objects of different kinds may share an id.
bool SrvStore::avatarOf(const QString &kind, qint64 id, TSrvAvatar *avatar) const
{
    QSqlQuery &query =
        statement(QStringLiteral("SELECT version, format, data, thumbnail FROM avatars WHERE kind = ? AND object = ?"));
    query.addBindValue(kind);
    query.addBindValue(id);
    const bool found = query.exec() && query.next();
    if (found) {
        avatar->version = query.value(0).toInt();
        avatar->format = query.value(1).toString();
        avatar->data = query.value(2).toByteArray();
        avatar->thumbnail = query.value(3).toByteArray();
    }
    query.finish();
    return found;
}

// 0 stands for no avatar, since setAvatar counts from 1; a failed query gives 0 too.
qint32 SrvStore::avatarVersion(const QString &kind, qint64 id) const
{
    QSqlQuery &query = statement(QStringLiteral("SELECT version FROM avatars WHERE kind = ? AND object = ?"));
    query.addBindValue(kind);
    query.addBindValue(id);
    const qint32 version = query.exec() && query.next() ? query.value(0).toInt() : 0;
    query.finish();
    return version;
}

SrvStore::EResult SrvStore::setAvatar(const QString &kind, qint64 id, const QString &format, const QByteArray &data,
                                      const QByteArray &thumbnail, qint32 *version)
{
    QSqlDatabase db = QSqlDatabase::database(mConnection, false);
    db.transaction();
    // REPLACE removes the old row, so its version must be read beforehand, and inside the
    // transaction so that no other writer comes between. A first avatar gets 0 + 1 = 1, its
    // replacement 2.
    const qint32 next = avatarVersion(kind, id) + 1;
    QSqlQuery &query = statement(QStringLiteral("INSERT OR REPLACE INTO avatars"
                                                " (kind, object, version, format, data, thumbnail)"
                                                " VALUES (?, ?, ?, ?, ?, ?)"));
    query.addBindValue(kind);
    query.addBindValue(id);
    query.addBindValue(next);
    query.addBindValue(format);
    // Bound as blobs even when empty, so that the column never reads as NULL.
    query.addBindValue(data.isNull() ? QByteArray("") : data);
    query.addBindValue(thumbnail.isNull() ? QByteArray("") : thumbnail);
    // Reached with an insert or a commit that failed; in both cases the rollback ends the open
    // transaction, which would otherwise swallow later writes.
    if (!query.exec() || !db.commit()) {
        db.rollback();
        return EResult::Failed;
    }
    // Written only after the commit, so a caller never sees a version that was not stored.
    if (version)
        *version = next;
    return EResult::Ok;
}

// The join keeps to groups owned by the first user, so groups of other owners that hold the same
// member are left out.
QList<qint64> SrvStore::groupsWith(qint64 owner, qint64 member) const
{
    QSqlQuery &query = statement(QStringLiteral("SELECT g.id FROM groups g JOIN group_members m ON m.grp = g.id"
                                                " WHERE g.owner = ? AND m.user = ? ORDER BY g.id"));
    query.addBindValue(owner);
    query.addBindValue(member);
    return ids(query);
}

// The session id is 16 random bytes written as 32 hex digits. The user column is unique, so
// REPLACE also deletes the user's earlier session: signing in again ends the one before. A null
// string means that nothing was stored.
QString SrvStore::openSession(qint64 user, const QString &publicIp, const QString &privateIp, int port)
{
    const QString sid = QString::fromLatin1(randomBytes(16).toHex());
    // A client without a private address still signs in: the columns take no NULL.
    QSqlQuery &query =
        statement(QStringLiteral("INSERT OR REPLACE INTO sessions (sid, user, publicip, privateip, port, created)"
                                 " VALUES (?, ?, COALESCE(?, ''), COALESCE(?, ''), ?, ?)"));
    query.addBindValue(sid);
    query.addBindValue(user);
    query.addBindValue(publicIp);
    query.addBindValue(privateIp);
    query.addBindValue(port);
    query.addBindValue(QDateTime::currentSecsSinceEpoch());
    return query.exec() ? sid : QString();
}

// The column order is that of the SELECT in both sessionBySid and sessionOf. *session is written
// only when a row was found.
static bool readSession(QSqlQuery &query, TSrvSession *session)
{
    if (!query.exec() || !query.next())
        return false;
    session->sid = query.value(0).toString();
    session->user = query.value(1).toLongLong();
    session->publicIp = query.value(2).toString();
    session->privateIp = query.value(3).toString();
    session->port = query.value(4).toInt();
    query.finish();
    return true;
}

bool SrvStore::sessionBySid(const QString &sid, TSrvSession *session) const
{
    if (sid.isEmpty())
        return false;
    QSqlQuery &query =
        statement(QStringLiteral("SELECT sid, user, publicip, privateip, port FROM sessions WHERE sid = ?"));
    query.addBindValue(sid);
    return readSession(query, session);
}

// One row at most, since the user column is unique.
bool SrvStore::sessionOf(qint64 user, TSrvSession *session) const
{
    QSqlQuery &query =
        statement(QStringLiteral("SELECT sid, user, publicip, privateip, port FROM sessions WHERE user = ?"));
    query.addBindValue(user);
    return readSession(query, session);
}

// True only if a row was deleted, so closing an unknown session, or the same one twice, gives
// false.
bool SrvStore::closeSession(const QString &sid)
{
    QSqlQuery &query = statement(QStringLiteral("DELETE FROM sessions WHERE sid = ?"));
    query.addBindValue(sid);
    return query.exec() && query.numRowsAffected() == 1;
}

bool SrvStore::setClientVersion(qint64 user, const QString &version)
{
    static const QRegularExpression versionText(QStringLiteral("^[0-9A-Fa-f]{1,8}(\\.[0-9A-Fa-f]{1,8}){1,2}$"));
    if (!versionText.match(version).hasMatch())
        return false;
    QSqlQuery &query = statement(QStringLiteral("UPDATE users SET version = ? WHERE id = ?"));
    query.addBindValue(version);
    query.addBindValue(user);
    // SQLite counts each row the UPDATE matched, so storing the same version again is still true;
    // false means no such user or a failed statement.
    return query.exec() && query.numRowsAffected() == 1;
}

bool SrvStore::isSignedInAs(qint64 user, const QString &sid) const
{
    TSrvSession session;
    TSrvUser account;
    // The order matters: session is filled by the first call and read by the next test. The
    // account is read afresh on each call, so a suspension counts at once although the session row
    // stays.
    return sessionBySid(sid, &session) && session.user == user && userById(user, &account) && !account.suspended;
}

bool SrvStore::checkPassword(qint64 id, const QString &password) const
{
    return checkPasswordDigest(id, md5Hex(password));
}

// Accepts the digest in either case of its hex letters. With derivations deferred, false can mean
// a wrong password or a key not there yet; takePendingDerivation called afterwards tells which, as
// it returns a value only in the second case.
bool SrvStore::checkPasswordDigest(qint64 id, const QString &md5HexText) const
{
    QSqlQuery &query = statement(QStringLiteral("SELECT salt, hash, iterations FROM users WHERE id = ?"));
    query.addBindValue(id);
    if (!query.exec() || !query.next())
        return false;
    // Salt and iteration count come from the user's row, so a hash made with an earlier count is
    // checked with that count.
    TSrvKeyDerivation derivation{md5HexText.toLower().toLatin1(), query.value(0).toByteArray(), query.value(2).toInt()};
    const QByteArray hash = query.value(1).toByteArray();
    // Finished before the slow derivation, so that no lock on the database is held meanwhile.
    query.finish();
    // A row without a positive count cannot be derived, so its password never matches.
    if (derivation.iterations <= 0)
        return false;
    if (!mDeferDerivations)
        return sameBytes(derive(derivation), hash);
    for (const auto &[done, key] : mDerived) {
        if (done == derivation)
            return sameBytes(key, hash);
    }
    // Derived on another thread; the caller asks again with the key.
    mPendingDerivation = derivation;
    return false;
}

// Makes the salt and key for a new password, at once or, when deferred, in two runs. The digest is
// taken as given and must be in lower case, because checkPasswordDigest lowers its own before
// deriving.
bool SrvStore::freshHash(const QString &md5HexText, QByteArray *salt, QByteArray *key)
{
    const QByteArray secret = md5HexText.toLatin1();
    if (!mDeferDerivations) {
        *salt = randomBytes(16);
        *key = derive({secret, *salt, hashIterations});
        return !key->isEmpty();
    }
    for (const auto &[done, derived] : std::as_const(mDerived)) {
        // The salt is not compared: an earlier run drew it at random, and the finished derivation
        // brings it back. The fresh mark keeps out keys that were derived for checking a password
        // against a stored salt.
        if (done.fresh && done.secret == secret && done.iterations == hashIterations) {
            *salt = done.salt;
            *key = derived;
            // An empty key from a failed derivation ends as a failure here and does not ask for
            // another derivation.
            return !key->isEmpty();
        }
    }
    // Only one derivation is pending at a time; a later request replaces one that was not taken.
    mPendingDerivation = TSrvKeyDerivation{secret, randomBytes(16), hashIterations, true};
    return false;
}

// Switching, in either direction, drops the pending request and all keys received so far. It
// therefore has to come before the first run of a call and not between that run and its
// repetition.
void SrvStore::setDeferDerivations(bool defer)
{
    mDeferDerivations = defer;
    mPendingDerivation.reset();
    mDerived = {};
}

std::optional<TSrvKeyDerivation> SrvStore::takePendingDerivation()
{
    std::optional<TSrvKeyDerivation> pending;
    // The swap empties the member, so a request is handed out once; moving from an optional would
    // leave it holding a value.
    pending.swap(mPendingDerivation);
    return pending;
}

// Keys add up until setDeferDerivations clears them. An empty key is kept as well: the repeated
// call then fails for good rather than asking for the same derivation again.
void SrvStore::setDerivedKey(const TSrvKeyDerivation &derivation, const QByteArray &key)
{
    mDerived.append({derivation, key});
}

// Works on its argument alone and touches neither the database nor the store's fields, so it can
// run on another thread.
QByteArray SrvStore::derive(const TSrvKeyDerivation &derivation)
{
    // Left uninitialized because a successful derivation fills all 32 bytes, and on failure the
    // array is not returned.
    QByteArray key(hashLength, Qt::Uninitialized);
    const bool ok = PKCS5_PBKDF2_HMAC(derivation.secret.constData(), int(derivation.secret.size()),
                                      reinterpret_cast<const unsigned char *>(derivation.salt.constData()),
                                      int(derivation.salt.size()), derivation.iterations, EVP_sha256(), hashLength,
                                      reinterpret_cast<unsigned char *>(key.data()))
        == 1;
    // An empty key matches no stored hash.
    return ok ? key : QByteArray();
}

// Gives the one query kept for this SQL text, prepared on first use. Since all callers with the
// same text share it, a result must be read before the text is run again. The first use has to
// come after open, as the query stays tied to the connection it was made with.
QSqlQuery &SrvStore::statement(const QString &sql) const
{
    // The table holds pointers, so a QSqlQuery reference stays valid while further statements are
    // added, as makeContacts needs with its two.
    std::unique_ptr<QSqlQuery> &query = mStatements[sql];
    if (!query) {
        query = std::make_unique<QSqlQuery>(QSqlDatabase::database(mConnection, false));
        // Rows are read once, in order: a query that may scroll back sets up a cache of
        // rows on every run, a fair part of a cheap command's time.
        query->setForwardOnly(true);
        query->prepare(sql);
    }
    return *query;
}

bool SrvStore::setPassword(qint64 id, const QString &password)
{
    if (!isValidPassword(password))
        return false;
    return storeHash(id, md5Hex(password));
}

// False means that the key is still to be derived, that no user has this id, or that the update
// failed. In the deferred case, a pending derivation marks the first.
bool SrvStore::storeHash(qint64 id, const QString &md5HexText)
{
    QByteArray salt, hash;
    if (!freshHash(md5HexText, &salt, &hash))
        return false;
    QSqlQuery &query = statement(QStringLiteral("UPDATE users SET salt = ?, hash = ?, iterations = ? WHERE id = ?"));
    query.addBindValue(salt);
    query.addBindValue(hash);
    // Written together with the hash: checks derive with the row's count, and a count left from an
    // older hash would make the new password fail.
    query.addBindValue(hashIterations);
    query.addBindValue(id);
    return query.exec() && query.numRowsAffected() == 1;
}

// A column name cannot be bound as a value, so it becomes part of the SQL text, and each column
// gets a cached statement of its own. The name matches without regard to ASCII case; an unknown
// one gives false.
bool SrvStore::setFlag(const char *column, const QString &name, bool value)
{
    // The column is one of ours, never text from outside.
    QSqlQuery &query = statement(QStringLiteral("UPDATE users SET %1 = ? WHERE name = ?").arg(QLatin1String(column)));
    query.addBindValue(value ? 1 : 0);
    query.addBindValue(name);
    return query.exec() && query.numRowsAffected() == 1;
}

bool SrvStore::setEmailValidated(const QString &name, bool validated)
{
    return setFlag("emailvalidated", name, validated);
}

// Leaves the user's session row in place; isSignedInAs reads this flag and refuses the session
// while it is set, so lifting the suspension makes the same session valid again.
bool SrvStore::setSuspended(const QString &name, bool suspended)
{
    return setFlag("suspended", name, suspended);
}
