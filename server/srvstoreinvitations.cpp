// The store's side of answering invitations: the contacts limit of each user.
#include "srvstore.h"

#include <QSqlQuery>
#include <QVariant>

// A limit of 0 or less deletes the user's row, so contactsLimit answers 0 again. Deleting a row
// that isn't there also succeeds.
bool SrvStore::setContactsLimit(qint64 user, int limit)
{
    QSqlQuery &query =
        statement(limit > 0 ? QStringLiteral("INSERT INTO contact_limits (user, maxcontacts) VALUES (?, ?)"
                                             " ON CONFLICT (user) DO UPDATE SET maxcontacts = "
                                             "excluded.maxcontacts")
                            : QStringLiteral("DELETE FROM contact_limits WHERE user = ?"));
    query.addBindValue(user);
    // The DELETE has a single question mark, so the limit is bound only for the insert.
    if (limit > 0)
        query.addBindValue(limit);
    const bool ok = query.exec();
    query.finish();
    return ok;
}

int SrvStore::contactsLimit(qint64 user) const
{
    QSqlQuery &query = statement(QStringLiteral("SELECT maxcontacts FROM contact_limits WHERE user = ?"));
    query.addBindValue(user);
    // 0 stands for no limit set, and also for a failed query.
    const int limit = query.exec() && query.next() ? query.value(0).toInt() : 0;
    query.finish();
    return limit;
}
