/*
 * Reads little-endian fields one after another from a received payload. The operators get their
 * bytes from takeBytes, directly or by way of take, which checks the end and moves the position.
 * Once a field does not fit, the position jumps to the end and mBad stays set, so later numbers
 * read as zero and a caller can read a whole message before asking isBad. The sender's version
 * picks the form of strings and dates, so it must be set before those are read.
 */
#include "network/wire/kcnxmsgin.h"

#include "network/wire/kcnxmsgout.h"
#include "network/wire/kcnxpeer.h"

#include <QtEndian>

KCnxMsgIn::KCnxMsgIn(const QByteArray &payload)
    : mPayload(payload)
{ }

KCnxMsgIn::~KCnxMsgIn() = default;

void KCnxMsgIn::setPeer(KCnxPeer *sender)
{
    // A null sender resets the version too, so setPeerVersion has to come after this call to have
    // an effect.
    mPeer = sender;
    mPeerVersion = sender ? sender->wireVersion() : NoVersion;
}

const char *KCnxMsgIn::takeBytes(qsizetype size)
{
    // Compared with what is left, as adding size to mPos could overflow. A negative size fails
    // too, which the string reader uses to mark a message bad.
    if (size < 0 || size > mPayload.size() - mPos) {
        // Whatever follows a short field is no longer aligned: nothing more is read.
        mPos = mPayload.size();
        mBad = true;
        return nullptr;
    }
    const char *data = mPayload.constData() + mPos;
    mPos += size;
    return data;
}

template <typename T> T KCnxMsgIn::take()
{
    const char *data = takeBytes(sizeof(T));
    return data ? qFromLittleEndian<T>(data) : T(0);
}

KCnxMsgIn &KCnxMsgIn::operator>>(qint16 &value)
{
    value = take<qint16>();
    return *this;
}

KCnxMsgIn &KCnxMsgIn::operator>>(quint16 &value)
{
    value = take<quint16>();
    return *this;
}

KCnxMsgIn &KCnxMsgIn::operator>>(qint32 &value)
{
    value = take<qint32>();
    return *this;
}

KCnxMsgIn &KCnxMsgIn::operator>>(quint32 &value)
{
    value = take<quint32>();
    return *this;
}

KCnxMsgIn &KCnxMsgIn::operator>>(qint64 &value)
{
    value = take<qint64>();
    return *this;
}

KCnxMsgIn &KCnxMsgIn::operator>>(quint64 &value)
{
    value = take<quint64>();
    return *this;
}

KCnxMsgIn &KCnxMsgIn::operator>>(QString &value)
{
    value.clear();
    if (KCnxMsgOut::isUnicodeVersion(mPeerVersion)) {
        const quint32 bytes = take<quint32>();
        if (mBad)
            return *this;
        // The mark of a null string. It is an odd number, so it has to be tested before the check
        // for even lengths.
        if (bytes == 0xFFFFFFFF) {
            value = QString();
            return *this;
        }
        if (bytes % 2 != 0) {
            takeBytes(-1);
            return *this;
        }
        const char *data = takeBytes(qsizetype(bytes));
        if (!data)
            return *this;
        // Sized only after takeBytes has found the bytes, so a false count cannot ask for more
        // memory than the payload bears out.
        value.resize(qsizetype(bytes / 2));
        QChar *out = value.data();
        for (quint32 i = 0; i < bytes / 2; ++i)
            out[i] = QChar(qFromLittleEndian<quint16>(data + 2 * i));
        return *this;
    }
    const quint16 size = take<quint16>();
    if (mBad || size == 0) {
        value = QLatin1String("");
        return *this;
    }
    if (const char *data = takeBytes(size))
        value = QString::fromLatin1(data, size);
    return *this;
}

KCnxMsgIn &KCnxMsgIn::operator>>(QByteArray &value)
{
    value.clear();
    // A missing count reads as 0, which yields an empty array while the message stays marked bad.
    const quint16 size = take<quint16>();
    if (const char *data = takeBytes(size))
        value = QByteArray(data, size);
    return *this;
}

KCnxMsgIn &KCnxMsgIn::operator>>(QDateTime &value)
{
    if (!KCnxMsgOut::isVersion3OrLater(mPeerVersion)) {
        const quint64 fileTime = take<quint64>();
        value = mBad ? QDateTime() : KCnxMsgOut::fromFileTime(fileTime);
        return *this;
    }
    // Nine bytes: Julian day, milliseconds since midnight, kind of time. Day 0 stands for a null
    // date and 0xFFFFFFFF milliseconds for a null time.
    const quint32 day = take<quint32>();
    const quint32 msecs = take<quint32>();
    const quint8 zone = take<quint8>();
    if (mBad) {
        value = QDateTime();
        return *this;
    }
    const QDate date = day == 0 ? QDate() : QDate::fromJulianDay(day);
    const QTime time = msecs == 0xFFFFFFFF ? QTime() : QTime::fromMSecsSinceStartOfDay(int(msecs));
    switch (zone) {
    case 2: value = QDateTime(date, time, Qt::UTC); break;
    case 3: value = QDateTime(date, time, Qt::OffsetFromUTC, 0); break;
    default: value = QDateTime(date, time, Qt::LocalTime); break;
    }
    return *this;
}

KCnxMsgIn &KCnxMsgIn::operator>>(QSize &value)
{
    const qint32 width = take<qint32>();
    const qint32 height = take<qint32>();
    value = mBad ? QSize() : QSize(width, height);
    return *this;
}
