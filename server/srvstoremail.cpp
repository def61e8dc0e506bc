/*
 * Checks and stores what an account is made from, and keeps outgoing mails in a table. createUser
 * tests its input before insertUser is called, and setEmail holds a changed address to the same
 * rule. Mails are only queued, listed and counted here: reading the outbox removes nothing, so
 * rows stay countable for mailsSince.
 */
#include "srvstore.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QVariant>

bool SrvStore::isValidNewName(const QString &name)
{
    // ASCII only: a case-blind [A-Z] would also take the Kelvin sign and the long s.
    static const QRegularExpression rule(QStringLiteral("^[A-Za-z0-9.*_\\-]{6,16}$"));
    return rule.match(name).hasMatch();
}

// A loose test of form: an "@" anywhere is enough, and whether the address exists is not looked
// at.
bool SrvStore::isValidEmail(const QString &email)
{
    if (!email.contains(u'@') || email.size() > maxNewEmailLength)
        return false;
    // An address goes into mails and the log: no control characters, no blanks.
    for (const QChar c : email) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F)
            return false;
    }
    return true;
}

SrvStore::EResult SrvStore::createUser(const TSrvNewUser &user, qint64 *id)
{
    if (!isValidNewName(user.name) || !isValidPassword(user.password) || !isValidEmail(user.email)
        || user.community.size() > maxCommunityLength)
        return EResult::Invalid;
    return insertUser(user.name, user.password, user.email, false, user.mailing, user.community, id);
}

// The password is not read back, so choices->password keeps what it held. If the user isn't found,
// the whole of choices is left untouched.
bool SrvStore::newUserChoices(qint64 id, TSrvNewUser *choices) const
{
    QSqlQuery &query = statement(QStringLiteral("SELECT name, email, mailing, community FROM users WHERE id = ?"));
    query.addBindValue(id);
    const bool found = query.exec() && query.next();
    if (found) {
        choices->name = query.value(0).toString();
        choices->email = query.value(1).toString();
        choices->mailing = query.value(2).toBool();
        choices->community = query.value(3).toString();
    }
    query.finish();
    return found;
}

bool SrvStore::setEmail(qint64 id, const QString &email)
{
    if (!isValidEmail(email))
        return false;
    // The address and its validated mark change in one statement, so a new address can't inherit
    // the mark of the old one.
    QSqlQuery &query = statement(QStringLiteral("UPDATE users SET email = ?, emailvalidated = 0 WHERE id = ?"));
    query.addBindValue(email);
    query.addBindValue(id);
    return query.exec() && query.numRowsAffected() == 1;
}

bool SrvStore::queueMail(const TSrvMail &mail)
{
    QSqlQuery &query =
        statement(QStringLiteral("INSERT INTO outbox (user, recipient, kind, text, created) VALUES (?, ?, ?, ?, ?)"));
    query.addBindValue(mail.user);
    query.addBindValue(mail.recipient);
    query.addBindValue(mail.kind);
    query.addBindValue(mail.text);
    // A created time of 0 means now, in seconds since 1970.
    query.addBindValue(mail.created ? mail.created : QDateTime::currentSecsSinceEpoch());
    return query.exec();
}

QList<TSrvMail> SrvStore::outbox() const
{
    QList<TSrvMail> mails;
    QSqlQuery &query = statement(QStringLiteral("SELECT user, recipient, kind, text, created FROM outbox ORDER BY id"));
    if (!query.exec())
        return mails;
    while (query.next()) {
        // The columns must stay in the order in which TSrvMail takes its values, since the braces
        // match them by position.
        mails.append({query.value(0).toLongLong(), query.value(1).toString(), query.value(2).toString(),
                      query.value(3).toString(), query.value(4).toLongLong()});
    }
    query.finish();
    return mails;
}

// The start is inclusive and in the same seconds as created: with mails at 100, 160 and 200, since
// 160 counts 2. A failed query counts as 0.
int SrvStore::mailsSince(qint64 user, qint64 since) const
{
    QSqlQuery &query = statement(QStringLiteral("SELECT COUNT(*) FROM outbox WHERE user = ? AND created >= ?"));
    query.addBindValue(user);
    query.addBindValue(since);
    const int count = query.exec() && query.next() ? query.value(0).toInt() : 0;
    query.finish();
    return count;
}
