#pragma once
#include "wirebytes.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QRandomGenerator>
#include <QString>
#include <QtEndian>

#include <cstring>

// What the transfer tests share: the signed-in user and two contacts, the file date and
// contents the owners serve, and state records written field by field as clients leave them.
namespace TransferFixture {

inline const QString kMe =
    QStringLiteral("<me><id>1</id><name>Alice</name><address><publicip>203.0.113.5</publicip>"
                   "<privateip>192.168.1.10</privateip><port>3728</port><key>alice-key</key></address></me>");

// Bob shares my public address (never metered) and calls from 127.0.0.1; Carol is
// elsewhere and calls from 127.0.0.2.
inline const QString kBob = QStringLiteral(
    "<accepteduser><id>2</id><name>Bob</name><version>3.01.006</version><address><publicip>203.0.113.5</publicip>"
    "<privateip>127.0.0.1</privateip><port>3728</port><key>bob-key</key></address></accepteduser>");
inline const QString kCarol = QStringLiteral(
    "<accepteduser><id>3</id><name>Carol</name><version>3.01.006</version><address><publicip>198.51.100.7</publicip>"
    "<privateip>127.0.0.2</privateip><port>5000</port><key>carol-key</key></address></accepteduser>");

// The date form of a version-3 contact: julian day, milliseconds, UTC.
inline QByteArray date3(const QDateTime &when)
{
    QByteArray b =
        WireBytes::i32(qint32(when.date().toJulianDay())) + WireBytes::i32(when.time().msecsSinceStartOfDay());
    b.append('\x02');
    return b;
}

inline QDateTime fileDate()
{
    return QDateTime(QDate(2025, 6, 1), QTime(8, 0), Qt::UTC);
}

// Reproducible file contents, a different file per seed.
inline QByteArray content(qint64 size, quint32 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    gen.fillRange(reinterpret_cast<quint32 *>(data.data()), int(size / 4));
    return data;
}

} // namespace TransferFixture

// The fields of a state record as the toolkit's stream of older clients writes them:
// big-endian, strings as a byte length and UTF-16 units.
namespace Record {
inline QByteArray i32(qint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}
inline QByteArray u32(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}
inline QByteArray i64(qint64 v)
{
    QByteArray b(8, '\0');
    qToBigEndian(v, b.data());
    return b;
}
inline QByteArray str(const QString &s)
{
    QByteArray b = u32(quint32(s.size() * 2));
    for (QChar c : s) {
        b.append(char(c.unicode() >> 8));
        b.append(char(c.unicode() & 0xFF));
    }
    return b;
}
// Julian day, milliseconds of the day, 2 for UTC.
inline QByteArray utc(const QDateTime &when)
{
    return u32(quint32(when.date().toJulianDay())) + u32(quint32(when.time().msecsSinceStartOfDay()))
        + QByteArray(1, '\2');
}
inline QByteArray ranges(const QList<QPair<qint64, qint64>> &highestFirst)
{
    QByteArray b = u32(quint32(highestFirst.size()));
    for (const auto &[start, end] : highestFirst)
        b += i64(start) + i64(end);
    return b;
}
inline QByteArray version1(const QString &path, qint64 size, const QDateTime &date, quint32 crc,
                           const QString &password, bool paused, const QList<QPair<qint64, qint64>> &highestFirst,
                           qint32 endMark = 0x12345678)
{
    return i32(1) + str(path) + i64(size) + utc(date) + u32(crc) + str(password) + QByteArray(1, paused ? 1 : 0)
        + ranges(highestFirst) + i32(endMark);
}
// The 576-byte record of older clients, little-endian, then its ranges.
inline QByteArray legacy(const QString &path, qint64 size, const QDateTime &date, quint32 crc, const QString &password,
                         bool paused, const QList<QPair<qint64, qint64>> &ranges, qint32 endMark = 0x12345678)
{
    QByteArray b(576, '\0');
    qToLittleEndian<qint32>(576, b.data());
    const QByteArray p = path.toLatin1();
    memcpy(b.data() + 4, p.constData(), size_t(p.size()));
    qToLittleEndian<qint64>(size, b.data() + 516);
    const qint64 fileTime = (date.toSecsSinceEpoch() + 11644473600LL) * 10000000LL;
    qToLittleEndian<qint64>(fileTime, b.data() + 524);
    qToLittleEndian<quint32>(crc, b.data() + 532);
    const QByteArray w = password.toLatin1();
    memcpy(b.data() + 536, w.constData(), size_t(w.size()));
    qToLittleEndian<qint32>(paused ? 1 : 0, b.data() + 568);
    qToLittleEndian<qint32>(endMark, b.data() + 572);
    b += WireBytes::i32(qint32(ranges.size()));
    for (const auto &[start, end] : ranges)
        b += WireBytes::i64(start) + WireBytes::i64(end);
    return b;
}
} // namespace Record
