// The store's side of groups and quorls made and changed by their owner.
#include "srvstore.h"

#include <QSqlQuery>
#include <QVariant>

namespace {
// Every text column is NOT NULL: a text never given is stored empty.
QString groupText(const QString &value)
{
    // Qt binds a null QString as SQL NULL, which such a column refuses, but an empty non-null one
    // as an empty text.
    return value.isNull() ? QStringLiteral("") : value;
}

// Runs a query whose values are already bound and collects its first column. A failed query gives
// an empty list, just as one without rows does.
QList<qint64> idsOf(QSqlQuery &query)
{
    QList<qint64> ids;
    if (query.exec()) {
        while (query.next())
            ids << query.value(0).toLongLong();
    }
    query.finish();
    return ids;
}
} // namespace

SrvStore::EResult SrvStore::createGroup(const TSrvGroup &group, qint64 *id)
{
    // The owner is read only to learn that the user exists; the record itself is not used further.
    TSrvUser owner;
    if (!userById(group.owner, &owner))
        return EResult::NotFound;
    // Trimming serves this test alone: a name of blanks is refused, but " Jazz " is stored with
    // its blanks.
    if (group.name.trimmed().isEmpty())
        return EResult::Invalid;
    QSqlQuery &query = statement(QStringLiteral("INSERT INTO groups (owner, name, password, type, description, tags,"
                                                " exdirectory) VALUES (?, ?, ?, ?, ?, ?, ?)"));
    query.addBindValue(group.owner);
    query.addBindValue(groupText(group.name));
    query.addBindValue(groupText(group.password));
    query.addBindValue(groupText(group.type));
    query.addBindValue(groupText(group.description));
    query.addBindValue(groupText(group.tags));
    query.addBindValue(group.exDirectory ? 1 : 0);
    const bool ok = query.exec();
    // The new id is read before finish, while the insert is still the statement's current result.
    const qint64 made = ok ? query.lastInsertId().toLongLong() : 0;
    query.finish();
    if (!ok)
        return EResult::Failed;
    // The caller may pass null when it doesn't need the id. On every other result *id is left as
    // it was.
    if (id)
        *id = made;
    return EResult::Ok;
}

// Owner and type are not among the columns set, so changing them in the passed group has no
// effect. False means that the query failed or that no group has this id.
bool SrvStore::updateGroup(const TSrvGroup &group)
{
    QSqlQuery &query = statement(QStringLiteral("UPDATE groups SET name = ?, password = ?, description = ?, tags = ?,"
                                                " exdirectory = ? WHERE id = ?"));
    query.addBindValue(groupText(group.name));
    query.addBindValue(groupText(group.password));
    query.addBindValue(groupText(group.description));
    query.addBindValue(groupText(group.tags));
    query.addBindValue(group.exDirectory ? 1 : 0);
    query.addBindValue(group.id);
    const bool ok = query.exec() && query.numRowsAffected() > 0;
    query.finish();
    return ok;
}

// Counts owned groups of type QUORL only, not those the user merely belongs to. A failed query
// also answers 0.
int SrvStore::quorlsLedBy(qint64 leader) const
{
    QSqlQuery &query = statement(QStringLiteral("SELECT COUNT(*) FROM groups WHERE owner = ? AND type = 'QUORL'"));
    query.addBindValue(leader);
    int count = 0;
    if (query.exec() && query.next())
        count = query.value(0).toInt();
    query.finish();
    return count;
}

bool SrvStore::quorlByName(const QString &name, TSrvGroup *group) const
{
    // In SQLite, NOCASE folds only the letters A to Z: "Jazz" finds "JAZZ", but "É" doesn't find
    // "é". If several names match, the lowest id wins.
    QSqlQuery &query = statement(
        QStringLiteral("SELECT id FROM groups WHERE type = 'QUORL' AND name = ? COLLATE NOCASE ORDER BY id LIMIT 1"));
    query.addBindValue(name);
    qint64 id = 0;
    const bool found = query.exec() && query.next();
    if (found)
        id = query.value(0).toLongLong();
    // The id is copied out and this statement finished before groupById does its own lookup. The
    // result is false if either step finds nothing.
    query.finish();
    return found && groupById(id, group);
}

QString SrvStore::defaultGroupPassword(qint64 user) const
{
    QSqlQuery &query = statement(QStringLiteral("SELECT grouppassword FROM profiles WHERE user = ?"));
    query.addBindValue(user);
    QString text;
    if (query.exec() && query.next())
        text = query.value(0).toString();
    query.finish();
    return text;
}

bool SrvStore::setDefaultGroupPassword(qint64 user, const QString &password)
{
    // An existing profile row gets only its group password changed. INSERT OR REPLACE would make
    // the row anew and lose its other columns.
    QSqlQuery &query =
        statement(QStringLiteral("INSERT INTO profiles (user, grouppassword) VALUES (?, ?)"
                                 " ON CONFLICT (user) DO UPDATE SET grouppassword = excluded.grouppassword"));
    query.addBindValue(user);
    query.addBindValue(groupText(password));
    const bool ok = query.exec();
    query.finish();
    return ok;
}

// An empty text means no membership row or a failed query. An owner is not sure to have a row:
// quorlsShared tests ownership apart from membership.
QString SrvStore::quorlState(qint64 quorl, qint64 user) const
{
    QSqlQuery &query = statement(QStringLiteral("SELECT state FROM quorl_members WHERE grp = ? AND user = ?"));
    query.addBindValue(quorl);
    query.addBindValue(user);
    QString state;
    if (query.exec() && query.next())
        state = query.value(0).toString();
    query.finish();
    return state;
}

QString SrvStore::quorlJoinMessage(qint64 quorl, qint64 user) const
{
    QSqlQuery &query = statement(QStringLiteral("SELECT message FROM quorl_members WHERE grp = ? AND user = ?"));
    query.addBindValue(quorl);
    query.addBindValue(user);
    QString message;
    if (query.exec() && query.next())
        message = query.value(0).toString();
    query.finish();
    return message;
}

QList<qint64> SrvStore::joinRequestsTo(qint64 leader) const
{
    // A user who waits for two quorls of the same leader has two INVITED rows; DISTINCT lists that
    // user once. quorlsRequested then tells which quorls they are.
    QSqlQuery &query =
        statement(QStringLiteral("SELECT DISTINCT m.user FROM quorl_members m JOIN groups g ON g.id = m.grp"
                                 " WHERE g.owner = ? AND m.state = 'INVITED' ORDER BY m.user"));
    query.addBindValue(leader);
    return idsOf(query);
}

QList<qint64> SrvStore::quorlsRequested(qint64 leader, qint64 user) const
{
    // Both ids are needed: the leader limits the answer to owned quorls, the user to one person's
    // open requests. Rows in another state, such as ACCEPTED, are left out.
    QSqlQuery &query = statement(QStringLiteral("SELECT g.id FROM quorl_members m JOIN groups g ON g.id = m.grp"
                                                " WHERE g.owner = ? AND m.user = ? AND m.state = 'INVITED'"
                                                " ORDER BY g.id"));
    query.addBindValue(leader);
    query.addBindValue(user);
    return idsOf(query);
}

QList<qint64> SrvStore::quorlsShared(qint64 a, qint64 b) const
{
    // Each person must own the quorl or be an accepted member of it. If a owns quorl 7 and b is
    // ACCEPTED there, 7 is listed; while b is only INVITED, it is not. EXISTS keeps each quorl to
    // one line, however many members it has.
    QSqlQuery &query = statement(
        QStringLiteral("SELECT g.id FROM groups g WHERE g.type = 'QUORL'"
                       " AND (g.owner = ? OR EXISTS (SELECT 1 FROM quorl_members m WHERE m.grp = g.id AND m.user = ?"
                       " AND m.state = 'ACCEPTED'))"
                       " AND (g.owner = ? OR EXISTS (SELECT 1 FROM quorl_members m WHERE m.grp = g.id AND m.user = ?"
                       " AND m.state = 'ACCEPTED'))"
                       " ORDER BY g.id"));
    // Each id is bound twice, once for the owner test and once for the member test, in the order
    // a, a, b, b.
    query.addBindValue(a);
    query.addBindValue(a);
    query.addBindValue(b);
    query.addBindValue(b);
    return idsOf(query);
}
