#pragma once
#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <initializer_list>

// Peer message fields written straight from their wire forms, apart from the writer
// and reader under test, so that tests can state expected bytes field by field.
namespace WireBytes {

inline QByteArray i16(qint16 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

inline QByteArray u16(quint16 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

inline QByteArray i32(qint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

inline QByteArray u32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

inline QByteArray i64(qint64 v)
{
    QByteArray b(8, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

inline QByteArray u64(quint64 v)
{
    QByteArray b(8, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// The newer date form: Julian day, milliseconds of the day, then 2 for UTC.
inline QByteArray utcDate(quint32 julianDay, quint32 msecs)
{
    return u32(julianDay) + u32(msecs) + QByteArray(1, '\2');
}

// Older string form: 16-bit length, then Latin-1 bytes.
inline QByteArray latin(const QString &s)
{
    const QByteArray l = s.toLatin1();
    return u16(quint16(l.size())) + l;
}

// Newer string form: 32-bit byte count, then UTF-16 code units, little-endian.
inline QByteArray utf16(const QString &s)
{
    QByteArray b = i32(qint32(s.size() * 2));
    for (QChar c : s)
        b += u16(c.unicode());
    return b;
}

// A string in the form that a peer of this client version reads.
inline QByteArray str(const QString &s, int version)
{
    return version > 0x3001B ? utf16(s) : latin(s);
}

inline QByteArray cat(std::initializer_list<QByteArray> parts)
{
    QByteArray out;
    for (const QByteArray &p : parts)
        out += p;
    return out;
}

// A received body as the frame hands it over: zero bytes up to a multiple of 8.
inline QByteArray padded(const QByteArray &body)
{
    QByteArray out = body;
    while (out.size() % 8 != 0)
        out.append('\0');
    return out;
}

} // namespace WireBytes
