// The store's side of deleting, blocking, renaming and annotating, and of the searches.
#include "srvstore.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

namespace {

// Statements come from the store's cache and outlive the call, so the helpers here finish each one
// after use; otherwise a half-read result would keep its read lock on the SQLite file. True means
// only that the statement ran, even if it touched no row; use changed() where that matters.
bool execute(QSqlQuery &query)
{
    const bool ok = query.exec();
    query.finish();
    return ok;
}

// Rows the statement changed, -1 when it failed; read before finishing, which makes the
// query inactive and its count unknown.
int changed(QSqlQuery &query)
{
    const int rows = query.exec() ? query.numRowsAffected() : -1;
    query.finish();
    return rows;
}

// One fetched row is enough for the answer. A query that fails counts as no row, so the caller
// can't tell an error from an absence.
bool exists(QSqlQuery &query)
{
    const bool found = query.exec() && query.next();
    query.finish();
    return found;
}

// The first column of the first row. No row, a NULL column and a failed query all come back as
// empty text.
QString firstText(QSqlQuery &query)
{
    QString text;
    if (query.exec() && query.next())
        text = query.value(0).toString();
    query.finish();
    return text;
}

// Collects the first column of every row in the order the SQL gives, so callers put their own
// ORDER BY in the statement. A failed query yields an empty list, the same as no match.
QList<qint64> idList(QSqlQuery &query)
{
    QList<qint64> result;
    if (query.exec()) {
        while (query.next())
            result << query.value(0).toLongLong();
    }
    query.finish();
    return result;
}

// LIKE with the text taken literally: its wildcards are escaped.
QString likePattern(const QString &text)
{
    QString escaped = text;
    // The backslash must be doubled first: done later, it would also double the backslashes put
    // before % and _. With all three steps "5%_a" becomes "%5\%\_a%", which finds that text
    // anywhere in a name. The pattern works only in a LIKE that declares ESCAPE '\'.
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('%'), QLatin1String("\\%"));
    escaped.replace(QLatin1Char('_'), QLatin1String("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

} // namespace

// Undoes the contact in both directions within one transaction, so a failure can't leave one side
// still listing the other. True is also returned when the two were no contacts, since deleting
// nothing is no error.
bool SrvStore::removeContact(qint64 a, qint64 b)
{
    // The false keeps Qt from opening the connection here if it is closed.
    QSqlDatabase db = QSqlDatabase::database(mConnection, false);
    db.transaction();
    bool ok = true;
    // For users 3 and 7 the first pass removes 7 from 3's contacts, from the groups 3 owns and
    // from 3's notes; the second pass does the same with the roles swapped.
    for (const auto &pair : {qMakePair(a, b), qMakePair(b, a)}) {
        QSqlQuery &contact = statement(QStringLiteral("DELETE FROM contacts WHERE user = ? AND contact = ?"));
        contact.addBindValue(pair.first);
        contact.addBindValue(pair.second);
        ok = ok && execute(contact);
        // Each side's groups and notes for the other go with the contact.
        QSqlQuery &groups = statement(QStringLiteral(
            "DELETE FROM group_members WHERE user = ? AND grp IN (SELECT id FROM groups WHERE owner = ?)"));
        // Bound in the opposite order to the other two statements: the member comes first here,
        // then the owner of the groups.
        groups.addBindValue(pair.second);
        groups.addBindValue(pair.first);
        ok = ok && execute(groups);
        QSqlQuery &notes = statement(QStringLiteral("DELETE FROM user_notes WHERE owner = ? AND user = ?"));
        notes.addBindValue(pair.first);
        notes.addBindValue(pair.second);
        ok = ok && execute(notes);
    }
    if (!ok) {
        db.rollback();
        return false;
    }
    return db.commit();
}

// Blocking works one way and writes only the ban row; contacts and invitations between the two are
// left to removeContact and withdrawInvitation. OR IGNORE lets a row that is already there stand
// with its first creation time, and the call still returns true.
bool SrvStore::ban(qint64 user, qint64 banned)
{
    if (user == banned)
        return false;
    QSqlQuery &query = statement(QStringLiteral("INSERT OR IGNORE INTO bans (user, banned, created) VALUES (?, ?, ?)"));
    query.addBindValue(user);
    query.addBindValue(banned);
    query.addBindValue(QDateTime::currentSecsSinceEpoch());
    return execute(query);
}

// True only if a ban was lifted; a user who wasn't blocked gives false, as does a failed
// statement.
bool SrvStore::unban(qint64 user, qint64 banned)
{
    QSqlQuery &query = statement(QStringLiteral("DELETE FROM bans WHERE user = ? AND banned = ?"));
    query.addBindValue(user);
    query.addBindValue(banned);
    return changed(query) > 0;
}

// Asks whether user has blocked banned, not the reverse. A caller that cares about both directions
// has to ask twice.
bool SrvStore::isBanned(qint64 user, qint64 banned) const
{
    QSqlQuery &query = statement(QStringLiteral("SELECT 1 FROM bans WHERE user = ? AND banned = ?"));
    query.addBindValue(user);
    query.addBindValue(banned);
    return exists(query);
}

QList<qint64> SrvStore::bannedBy(qint64 user) const
{
    QSqlQuery &query = statement(QStringLiteral("SELECT banned FROM bans WHERE user = ? ORDER BY banned"));
    query.addBindValue(user);
    return idList(query);
}

// Matches only the invitation going from sender to recipient; one sent the other way stays. False
// when there was none.
bool SrvStore::withdrawInvitation(qint64 sender, qint64 recipient)
{
    QSqlQuery &query = statement(QStringLiteral("DELETE FROM invitations WHERE sender = ? AND recipient = ?"));
    query.addBindValue(sender);
    query.addBindValue(recipient);
    return changed(query) > 0;
}

// SQLite counts the rows matched, not the values altered, so setting the same group again still
// returns true. False means that no such invitation is waiting or that the statement failed.
bool SrvStore::setInvitationGroup(qint64 sender, qint64 recipient, qint64 group)
{
    QSqlQuery &query = statement(QStringLiteral("UPDATE invitations SET grp = ? WHERE sender = ? AND recipient = ?"));
    query.addBindValue(group);
    query.addBindValue(sender);
    query.addBindValue(recipient);
    return changed(query) > 0;
}

// Removes a group or a quorl along with its members, all or nothing. Both member tables are
// cleared whatever the group's type, so the type needn't be looked up.
bool SrvStore::deleteGroup(qint64 id)
{
    QSqlDatabase db = QSqlDatabase::database(mConnection, false);
    db.transaction();
    bool ok = true;
    bool deleted = false;
    for (const QString &sql : {QStringLiteral("DELETE FROM group_members WHERE grp = ?"),
                               QStringLiteral("DELETE FROM quorl_members WHERE grp = ?"),
                               QStringLiteral("DELETE FROM groups WHERE id = ?")}) {
        QSqlQuery &query = statement(sql);
        query.addBindValue(id);
        const int rows = changed(query);
        ok = ok && rows >= 0;
        // Overwritten on each pass, so after the loop it tells only about the last statement, the
        // one on groups; that one must stay last. If 4 member rows go but no group has the id, the
        // counts are 4, 0, 0, deleted ends false and the member rows are rolled back.
        deleted = rows > 0;
    }
    if (!ok || !deleted) {
        db.rollback();
        return false;
    }
    return db.commit();
}

bool SrvStore::renameGroup(qint64 id, const QString &name)
{
    // Trimming serves only this test: a name of nothing but spaces is refused, while one with
    // spaces around it is stored as given. The length is counted in UTF-16 units, so a character
    // outside the basic plane takes two.
    if (name.trimmed().isEmpty() || name.size() > maxNameLength)
        return false;
    QSqlQuery &query = statement(QStringLiteral("UPDATE groups SET name = ? WHERE id = ?"));
    query.addBindValue(name);
    query.addBindValue(id);
    return changed(query) > 0;
}

// Unlike leaveQuorl, this returns true even if the member wasn't in the group.
bool SrvStore::removeFromGroup(qint64 group, qint64 member)
{
    QSqlQuery &query = statement(QStringLiteral("DELETE FROM group_members WHERE grp = ? AND user = ?"));
    query.addBindValue(group);
    query.addBindValue(member);
    return execute(query);
}

// Surname and comments share one row per owner and user. The upsert names only its own column, so
// an existing row keeps its comments; "excluded" is the row the insert would have added.
bool SrvStore::setSurname(qint64 owner, qint64 user, const QString &surname)
{
    QSqlQuery &query = statement(QStringLiteral("INSERT INTO user_notes (owner, user, surname) VALUES (?, ?, ?)"
                                                " ON CONFLICT (owner, user) DO UPDATE SET surname = excluded.surname"));
    query.addBindValue(owner);
    query.addBindValue(user);
    query.addBindValue(surname);
    return execute(query);
}

// The counterpart of setSurname on the same row: the surname already there survives.
bool SrvStore::setComments(qint64 owner, qint64 user, const QString &comments)
{
    QSqlQuery &query =
        statement(QStringLiteral("INSERT INTO user_notes (owner, user, comments) VALUES (?, ?, ?)"
                                 " ON CONFLICT (owner, user) DO UPDATE SET comments = excluded.comments"));
    query.addBindValue(owner);
    query.addBindValue(user);
    query.addBindValue(comments);
    return execute(query);
}

QString SrvStore::surname(qint64 owner, qint64 user) const
{
    QSqlQuery &query = statement(QStringLiteral("SELECT surname FROM user_notes WHERE owner = ? AND user = ?"));
    query.addBindValue(owner);
    query.addBindValue(user);
    return firstText(query);
}

QString SrvStore::comments(qint64 owner, qint64 user) const
{
    QSqlQuery &query = statement(QStringLiteral("SELECT comments FROM user_notes WHERE owner = ? AND user = ?"));
    query.addBindValue(owner);
    query.addBindValue(user);
    return firstText(query);
}

// The profiles row also holds the ex-directory flag, so only statustext is updated when the row
// exists; replacing the whole row would reset the other columns.
bool SrvStore::setStatusText(qint64 user, const QString &text)
{
    QSqlQuery &query = statement(QStringLiteral("INSERT INTO profiles (user, statustext) VALUES (?, ?)"
                                                " ON CONFLICT (user) DO UPDATE SET statustext = excluded.statustext"));
    query.addBindValue(user);
    query.addBindValue(text);
    return execute(query);
}

QString SrvStore::statusText(qint64 user) const
{
    QSqlQuery &query = statement(QStringLiteral("SELECT statustext FROM profiles WHERE user = ?"));
    query.addBindValue(user);
    return firstText(query);
}

bool SrvStore::setExDirectory(qint64 user, bool exDirectory)
{
    QSqlQuery &query =
        statement(QStringLiteral("INSERT INTO profiles (user, exdirectory) VALUES (?, ?)"
                                 " ON CONFLICT (user) DO UPDATE SET exdirectory = excluded.exdirectory"));
    query.addBindValue(user);
    query.addBindValue(exDirectory ? 1 : 0);
    return execute(query);
}

// A user without a profiles row matches nothing and so counts as listed.
bool SrvStore::isExDirectory(qint64 user) const
{
    QSqlQuery &query = statement(QStringLiteral("SELECT 1 FROM profiles WHERE user = ? AND exdirectory <> 0"));
    query.addBindValue(user);
    return exists(query);
}

// A quorl starts as an ordinary group, so addGroup's checks and its error results apply here too;
// the type is set in a second step.
SrvStore::EResult SrvStore::addQuorl(qint64 leader, const QString &name, qint64 *id)
{
    qint64 made = 0;
    const EResult result = addGroup(leader, name, &made);
    if (result != EResult::Ok)
        return result;
    QSqlQuery &query = statement(QStringLiteral("UPDATE groups SET type = 'QUORL' WHERE id = ?"));
    query.addBindValue(made);
    if (!execute(query))
        return EResult::Failed;
    // The caller's variable is written only once both steps have succeeded.
    if (id)
        *id = made;
    return EResult::Ok;
}

// Also serves to change the state of someone already in the quorl. The state isn't checked here,
// so the caller must pass one of the known words exactly; quorlMemberCount, for one, compares with
// 'ACCEPTED'.
bool SrvStore::joinQuorl(qint64 quorl, qint64 user, const QString &state, const QString &message)
{
    TSrvGroup group;
    // The leader gets no member row: quorlMemberCount adds him on its own and would otherwise
    // count him twice.
    if (!groupById(quorl, &group) || group.type != QLatin1String("QUORL") || group.owner == user)
        return false;
    // REPLACE swaps the whole row, so a call without a message drops the one stored with an
    // earlier state.
    QSqlQuery &query = statement(
        QStringLiteral("INSERT OR REPLACE INTO quorl_members (grp, user, state, message) VALUES (?, ?, ?, ?)"));
    query.addBindValue(quorl);
    query.addBindValue(user);
    query.addBindValue(state);
    query.addBindValue(message);
    return execute(query);
}

// Deletes the member row whatever its state, so an unanswered invitation or a refusal goes the
// same way as a membership.
bool SrvStore::leaveQuorl(qint64 quorl, qint64 user)
{
    QSqlQuery &query = statement(QStringLiteral("DELETE FROM quorl_members WHERE grp = ? AND user = ?"));
    query.addBindValue(quorl);
    query.addBindValue(user);
    return changed(query) > 0;
}

// Rows of every state are returned, refused ones included; the caller picks by the second value of
// the pair.
QList<QPair<qint64, QString>> SrvStore::quorlsJoined(qint64 user) const
{
    QList<QPair<qint64, QString>> result;
    QSqlQuery &query = statement(QStringLiteral("SELECT grp, state FROM quorl_members WHERE user = ? ORDER BY grp"));
    query.addBindValue(user);
    if (query.exec()) {
        while (query.next())
            result.append({query.value(0).toLongLong(), query.value(1).toString()});
    }
    query.finish();
    return result;
}

// With 3 accepted members and 1 invited the result is 4: the accepted ones plus the leader. An
// unknown quorl or a failed query gives 1, never 0, so the count can't tell whether the quorl
// exists.
int SrvStore::quorlMemberCount(qint64 quorl) const
{
    QSqlQuery &query =
        statement(QStringLiteral("SELECT COUNT(*) FROM quorl_members WHERE grp = ? AND state = 'ACCEPTED'"));
    query.addBindValue(quorl);
    int count = 0;
    if (query.exec() && query.next())
        count = query.value(0).toInt();
    query.finish();
    // The leader is a member too.
    return count + 1;
}

QList<qint64> SrvStore::searchUsers(const QString &text, bool like, int offset, int limit) const
{
    // Suspended users are never found. An equal name matches in either mode, even an ex-directory
    // one; the LIKE branch works only when the second value is 1. COALESCE is needed because a
    // user without a profiles row has NULL there, and NULL = 0 isn't true, which would hide him
    // from partial searches.
    QSqlQuery &query =
        statement(QStringLiteral("SELECT u.id FROM users u LEFT JOIN profiles p ON p.user = u.id"
                                 " WHERE u.suspended = 0 AND (u.name = ? OR (? <> 0 AND COALESCE(p.exdirectory, 0) = 0"
                                 " AND u.name LIKE ? ESCAPE '\\'))"
                                 " ORDER BY u.id LIMIT ? OFFSET ?"));
    query.addBindValue(text);
    query.addBindValue(like ? 1 : 0);
    query.addBindValue(likePattern(text));
    // SQLite takes a negative LIMIT as no limit at all, so a negative value is raised to 0 and
    // returns nothing.
    query.addBindValue(qMax(0, limit));
    query.addBindValue(qMax(0, offset));
    return idList(query);
}

QList<qint64> SrvStore::searchQuorls(const QString &text, int offset, int limit) const
{
    // A private quorl only under its exact name.
    QSqlQuery &query = statement(QStringLiteral("SELECT id FROM groups WHERE type = 'QUORL' AND name LIKE ? ESCAPE '\\'"
                                                " AND (exdirectory = 0 OR name = ? COLLATE NOCASE)"
                                                " ORDER BY id LIMIT ? OFFSET ?"));
    // The text is bound twice, once as the escaped pattern and once plain for the exact
    // comparison. An empty text makes the pattern "%%", which matches any name and so lists the
    // quorls that aren't private.
    query.addBindValue(likePattern(text));
    query.addBindValue(text);
    query.addBindValue(qMax(0, limit));
    query.addBindValue(qMax(0, offset));
    return idList(query);
}

// Returns the id of the new message, or 0 when it could not be stored.
qint64 SrvStore::holdChatMessage(qint64 recipient, qint64 sender, const QString &text, const QString &html)
{
    QSqlQuery &query = statement(
        QStringLiteral("INSERT INTO chat_messages (recipient, sender, created, text, html) VALUES (?, ?, ?, ?, ?)"));
    query.addBindValue(recipient);
    query.addBindValue(sender);
    query.addBindValue(QDateTime::currentSecsSinceEpoch());
    query.addBindValue(text);
    query.addBindValue(html);
    // The id has to be read before finish(), because an inactive query no longer reports it.
    const qint64 id = query.exec() ? query.lastInsertId().toLongLong() : 0;
    query.finish();
    return id;
}

int SrvStore::heldCount(qint64 recipient, qint64 sender) const
{
    // The two cases are separate SQL texts and so separate cached statements; the second value may
    // be bound only when the text has a second placeholder.
    QSqlQuery &query =
        statement(sender ? QStringLiteral("SELECT COUNT(*) FROM chat_messages WHERE recipient = ? AND sender = ?")
                         : QStringLiteral("SELECT COUNT(*) FROM chat_messages WHERE recipient = ?"));
    query.addBindValue(recipient);
    if (sender)
        query.addBindValue(sender);
    const int count = query.exec() && query.next() ? query.value(0).toInt() : 0;
    query.finish();
    return count;
}

// Ids must be greater than afterId, so a caller can pass the last id it got to fetch only what
// came later. Reading removes nothing; dropHeld does that for each message.
QList<TSrvChatMessage> SrvStore::heldFor(qint64 recipient, qint64 afterId) const
{
    QSqlQuery &query = statement(QStringLiteral("SELECT id, sender, created, text, html FROM chat_messages"
                                                " WHERE recipient = ? AND id > ? ORDER BY id"));
    query.addBindValue(recipient);
    query.addBindValue(afterId);
    QList<TSrvChatMessage> list;
    // The selected columns follow the field order of TSrvChatMessage, which is filled by position;
    // a new column or field must keep both in step.
    if (query.exec()) {
        while (query.next())
            list.append({query.value(0).toLongLong(), query.value(1).toLongLong(), query.value(2).toLongLong(),
                         query.value(3).toString(), query.value(4).toString()});
    }
    query.finish();
    return list;
}

// The recipient is part of the condition, so an id belonging to someone else's message deletes
// nothing and returns false.
bool SrvStore::dropHeld(qint64 recipient, qint64 id)
{
    QSqlQuery &query = statement(QStringLiteral("DELETE FROM chat_messages WHERE recipient = ? AND id = ?"));
    query.addBindValue(recipient);
    query.addBindValue(id);
    const bool done = query.exec() && query.numRowsAffected() > 0;
    query.finish();
    return done;
}
