/*
 * Keeps a user's personal details and day of last connection in the database. The details fill one
 * row per user and are read and written whole, while the last connection is a column of the users
 * table. The notifications map is flattened to one text on the way in and rebuilt on the way out,
 * so the two helpers must agree on their separators. Each method binds its values in the order of
 * the question marks and finishes its statement before it returns.
 */
#include "srvstore.h"

#include <QSqlQuery>
#include <QVariant>

namespace {

// "TYPE=WAYS" pairs joined by ";": event and way keys are capital letters and "_" only.
QString notificationsText(const QMap<QString, QString> &map)
{
    QStringList pairs;
    // QMap walks its keys in sorted order, so equal maps give equal texts: B=Y and A=X become
    // "A=X;B=Y". Nothing is escaped, so a ";" inside a value would split the pair on reading.
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        pairs.append(it.key() + QLatin1Char('=') + it.value());
    return pairs.join(QLatin1Char(';'));
}

// Splits each pair at its first "=", so later ones stay in the value. A pair with no "=" or with
// an empty key is dropped: "A=X;;=Y;B" gives only A with X.
QMap<QString, QString> notificationsMap(const QString &text)
{
    QMap<QString, QString> map;
    for (const QString &pair : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype at = pair.indexOf(QLatin1Char('='));
        if (at > 0)
            map.insert(pair.left(at), pair.mid(at + 1));
    }
    return map;
}

} // namespace

// A user without a row and a failed query both give a default-made TSrvDetails, so the caller
// can't tell them apart.
TSrvDetails SrvStore::details(qint64 user) const
{
    QSqlQuery &query = statement(QStringLiteral(
        "SELECT fullname, gender, birthdate, country, description, frequency, showinnews, hobbies, musics, movies,"
        " notifications FROM details WHERE user = ?"));
    query.addBindValue(user);
    TSrvDetails d;
    if (query.exec() && query.next()) {
        d.fullname = query.value(0).toString();
        d.gender = query.value(1).toString();
        d.birthdate = query.value(2).toString();
        d.country = query.value(3).toString();
        d.description = query.value(4).toString();
        d.frequency = query.value(5).toString();
        d.showInNews = query.value(6).toInt() != 0;
        // The sets are stored as signed 64-bit numbers. A set with its top bit on is negative in
        // the table, and this cast brings back the same bits.
        d.hobbies = quint64(query.value(7).toLongLong());
        d.musics = quint64(query.value(8).toLongLong());
        d.movies = quint64(query.value(9).toLongLong());
        d.notifications = notificationsMap(query.value(10).toString());
    }
    query.finish();
    return d;
}

bool SrvStore::setDetails(qint64 user, const TSrvDetails &d)
{
    // The whole row is replaced, so a caller that changes one field must pass the others with
    // their present values.
    QSqlQuery &query = statement(QStringLiteral(
        "INSERT OR REPLACE INTO details (user, fullname, gender, birthdate, country, description, frequency,"
        " showinnews, hobbies, musics, movies, notifications) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    query.addBindValue(user);
    query.addBindValue(d.fullname);
    query.addBindValue(d.gender);
    query.addBindValue(d.birthdate);
    query.addBindValue(d.country);
    query.addBindValue(d.description);
    query.addBindValue(d.frequency);
    query.addBindValue(d.showInNews ? 1 : 0);
    query.addBindValue(qint64(d.hobbies));
    query.addBindValue(qint64(d.musics));
    query.addBindValue(qint64(d.movies));
    query.addBindValue(notificationsText(d.notifications));
    const bool ok = query.exec();
    query.finish();
    return ok;
}

bool SrvStore::setLastConnection(qint64 user, const QString &day)
{
    QSqlQuery &query = statement(QStringLiteral("UPDATE users SET lastconnection = ? WHERE id = ?"));
    query.addBindValue(day);
    query.addBindValue(user);
    // An unknown user changes no row, which counts as failure although the SQL itself ran.
    const bool ok = query.exec() && query.numRowsAffected() == 1;
    query.finish();
    return ok;
}

QString SrvStore::lastConnection(qint64 user) const
{
    QSqlQuery &query = statement(QStringLiteral("SELECT lastconnection FROM users WHERE id = ?"));
    query.addBindValue(user);
    QString day;
    if (query.exec() && query.next())
        day = query.value(0).toString();
    query.finish();
    return day;
}
