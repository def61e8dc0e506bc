/*
 * Builds the body of an outgoing message by appending each value in little-endian form, and hands
 * the message to its contact through send. The peer version settled in the constructor chooses
 * between UTF-16 and Latin-1 strings and between the day-and-time and file-time forms of a date.
 * Fields carry no name or type, so the order of writing is the format.
 */
#include "network/wire/kcnxmsgout.h"

#include "network/wire/kcnxpeer.h"

#include <QtEndian>

namespace {
constexpr quint64 kFileTimeUnitsPerSecond = 10000000;
constexpr quint64 kSecondsFrom1601To1970 = 11644473600ULL;
}

static int versionFor(const KCnxPeer *peer, int peerVersion)
{
    // An explicit version wins over the contact's; PeerVersion asks for the contact's own, and
    // without a contact that is NoVersion.
    if (peerVersion != KCnxMsgOut::PeerVersion)
        return peerVersion;
    return peer ? peer->wireVersion() : KCnxMsgOut::NoVersion;
}

KCnxMsgOut::KCnxMsgOut(KCnxPeer *peer, int peerVersion)
    : mPeer(peer)
    , mPeerVersion(versionFor(peer, peerVersion))
{ }

KCnxMsgOut::~KCnxMsgOut() = default;

template <typename T> void KCnxMsgOut::appendLittleEndian(T value)
{
    uchar bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    mBody.append(reinterpret_cast<const char *>(bytes), sizeof(T));
}

KCnxMsgOut &KCnxMsgOut::operator<<(qint16 value)
{
    appendLittleEndian(value);
    return *this;
}

KCnxMsgOut &KCnxMsgOut::operator<<(quint16 value)
{
    appendLittleEndian(value);
    return *this;
}

KCnxMsgOut &KCnxMsgOut::operator<<(qint32 value)
{
    appendLittleEndian(value);
    return *this;
}

KCnxMsgOut &KCnxMsgOut::operator<<(quint32 value)
{
    appendLittleEndian(value);
    return *this;
}

KCnxMsgOut &KCnxMsgOut::operator<<(quint8 value)
{
    // Takes four bytes on the wire, not one: 5 goes out as 05 00 00 00. appendByte writes a single
    // byte.
    appendLittleEndian(quint32(value));
    return *this;
}

KCnxMsgOut &KCnxMsgOut::operator<<(qint64 value)
{
    appendLittleEndian(value);
    return *this;
}

KCnxMsgOut &KCnxMsgOut::operator<<(quint64 value)
{
    appendLittleEndian(value);
    return *this;
}

KCnxMsgOut &KCnxMsgOut::operator<<(const QString &value)
{
    if (isUnicodeVersion(mPeerVersion)) {
        // The count is in bytes, two for each UTF-16 unit: Hi gives 4, then 48 00 69 00. A null
        // string goes out as 0, like an empty one.
        appendLittleEndian(quint32(value.size()) * 2);
        for (const QChar c : value)
            appendLittleEndian(c.unicode());
    } else {
        const QByteArray latin1 = value.toLatin1();
        // The count field holds 65535 at most. The count and the append use the same value, so the
        // next field starts where a reader looks for it.
        const quint16 size = quint16(latin1.size());
        appendLittleEndian(size);
        mBody.append(latin1.constData(), size);
    }
    return *this;
}

KCnxMsgOut &KCnxMsgOut::operator<<(const QByteArray &value)
{
    const quint16 size = quint16(value.size());
    appendLittleEndian(size);
    mBody.append(value.constData(), size);
    return *this;
}

KCnxMsgOut &KCnxMsgOut::operator<<(const QDateTime &value)
{
    // With NoVersion the day-and-time form is written. Noon UTC on 1 January 2000 goes as day
    // 2451545, 43200000 milliseconds and kind 2, nine bytes in all.
    if (mPeerVersion != NoVersion && !isVersion3OrLater(mPeerVersion)) {
        appendLittleEndian(toFileTime(value));
        return *this;
    }
    const QDate date = value.date();
    const QTime time = value.time();
    // A null date or time goes as the values older clients used for them.
    appendLittleEndian(date.isValid() ? quint32(date.toJulianDay()) : quint32(0));
    appendLittleEndian(time.isValid() ? quint32(time.msecsSinceStartOfDay()) : quint32(0xFFFFFFFF));
    switch (value.timeSpec()) {
    case Qt::UTC: appendByte(2); break;
    case Qt::OffsetFromUTC: appendByte(3); break;
    default: appendByte(0xFF); break;
    }
    return *this;
}

KCnxMsgOut &KCnxMsgOut::operator<<(const QSize &value)
{
    appendLittleEndian(qint32(value.width()));
    appendLittleEndian(qint32(value.height()));
    return *this;
}

void KCnxMsgOut::appendByte(uchar byte)
{
    mBody.append(char(byte));
}

// KCnxMsgOut::send is defined with the contact it hands the message to
// (kuseraccepted.cpp), so that the wire code builds without the users.

quint64 KCnxMsgOut::toFileTime(const QDateTime &value)
{
    if (!value.isValid())
        return 0;
    // Unsigned arithmetic: dates outside the form's range wrap instead of overflowing.
    const quint64 seconds = quint64(value.toSecsSinceEpoch()) + kSecondsFrom1601To1970;
    // Whole seconds only. The start of 1970 in UTC gives 11644473600 * 10000000 =
    // 116444736000000000.
    return seconds * kFileTimeUnitsPerSecond;
}

QDateTime KCnxMsgOut::fromFileTime(quint64 fileTime)
{
    // Made signed before the subtraction, so times before 1970 come out negative: 0 gives
    // -11644473600 seconds, the start of 1601 in UTC and not an invalid date.
    const qint64 seconds = qint64(fileTime / kFileTimeUnitsPerSecond) - qint64(kSecondsFrom1601To1970);
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime);
}

KCnxMsgOut &KCnxMsgOut::send(int flag)
{
    // With another flag or no contact nothing is sent, and the return value does not show it.
    if (flag == 0 && mPeer)
        mPeer->send(this, 0);
    return *this;
}
