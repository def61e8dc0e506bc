/*
 * Stores a chat's messages so that the newest can be reached from the end of the file. Appending,
 * reading and trimming check the header first and then ask wholeEnd where the undamaged part
 * stops. From there read and trim step backwards over the lengths, while lastGoodEnd walks
 * forwards when the tail is torn. KChatMessage alone knows the inside of a record.
 */
#include "chat/kchathistory.h"

#include "chat/kchatmessage.h"
#include "core/klog.h"

#include <QDataStream>
#include <QFile>
#include <QSaveFile>

namespace {

QString versionText()
{
    return QStringLiteral("1.0.1");
}

// Two bytes of magic, four of string length and ten for the five UTF-16 characters of the version
// make 16, which is HeaderSize. A version of another length would move the first record.
QByteArray header()
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_0);
    out << qint16(KChatHistory::Magic) << versionText();
    return bytes;
}

bool headerValid(QFile &file)
{
    if (file.size() < KChatHistory::HeaderSize || !file.seek(0))
        return false;
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_4_0);
    qint16 magic = 0;
    quint32 bytes = 0;
    in >> magic >> bytes;
    if (in.status() != QDataStream::Ok || quint16(magic) != KChatHistory::Magic || bytes > 64 || (bytes & 1))
        return false;
    const QByteArray raw = file.read(bytes);
    if (raw.size() != qsizetype(bytes))
        return false;
    QString version;
    for (qsizetype i = 0; i + 1 < raw.size(); i += 2)
        version += QChar(ushort((uchar(raw.at(i)) << 8) | uchar(raw.at(i + 1))));
    // Compared as text, character by character: 1.0.0 passes, 1.0.2 is refused as newer.
    return version <= versionText();
}

bool readLength(QFile &file, qint64 at, quint64 *length)
{
    if (at < 0 || !file.seek(at))
        return false;
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_4_0);
    in >> *length;
    return in.status() == QDataStream::Ok;
}

// Whether a whole record of length bytes starts at start (after the header) and is
// followed by its length.
bool recordFits(QFile &file, qint64 start, quint64 length)
{
    // The length is bounded while still unsigned; a huge value would turn negative in the
    // conversion to qint64 below.
    if (start < KChatHistory::HeaderSize || length == 0 || length > quint64(file.size()))
        return false;
    const qint64 end = start + qint64(length);
    if (end + 8 > file.size() || !file.seek(start))
        return false;
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_4_0);
    return KChatMessage::skipMessageRecord(in, end) && file.pos() == end;
}

// The end of the last whole record, walking forwards from the header.
qint64 lastGoodEnd(QFile &file)
{
    qint64 good = KChatHistory::HeaderSize;
    const qint64 size = file.size();
    while (good < size && file.seek(good)) {
        QDataStream in(&file);
        in.setVersion(QDataStream::Qt_4_0);
        // Stopping at size - 8 leaves room for the trailing length. A record of 100 bytes at 16
        // ends at 116, its length must read 100, and good moves on to 124.
        if (!KChatMessage::skipMessageRecord(in, size - 8))
            break;
        const qint64 end = file.pos();
        quint64 length = 0;
        in >> length;
        if (in.status() != QDataStream::Ok || length != quint64(end - good))
            break;
        good = end + 8;
    }
    return good;
}

// The end of the whole records: the file's end when its last record is whole.
qint64 wholeEnd(QFile &file)
{
    const qint64 size = file.size();
    if (size <= KChatHistory::HeaderSize)
        return KChatHistory::HeaderSize;
    quint64 length = 0;
    // Only the last record is tested here, so an append to an intact file need not parse all of
    // it. A torn tail costs the walk from the front.
    if (readLength(file, size - 8, &length) && length <= quint64(size)
        && recordFits(file, size - 8 - qint64(length), length))
        return size;
    return lastGoodEnd(file);
}

} // namespace

bool KChatHistory::isValid(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && headerValid(file);
}

bool KChatHistory::append(const QString &path, const KChatMessage &message)
{
    {
        QFile existing(path);
        if (existing.exists() && existing.size() > 0 && existing.open(QIODevice::ReadOnly) && !headerValid(existing)) {
            existing.close();
            // Not ours, or newer than we know: kept aside rather than lost.
            QFile::remove(path + QStringLiteral(".old"));
            // QFile::rename does not overwrite, hence the removal of an earlier .old file above.
            // If renaming fails the file is removed, so that a new one can start with a proper
            // header.
            if (!QFile::rename(path, path + QStringLiteral(".old")))
                QFile::remove(path);
        }
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    if (file.size() == 0) {
        file.write(header());
    } else {
        // A torn tail left in place would stop the backward walk and hide the older records in
        // front of it.
        const qint64 end = wholeEnd(file);
        if (end != file.size()) {
            qCWarning(lcChat) << "cutting a torn record off" << path;
            file.resize(end);
        }
    }
    if (!file.seek(file.size()))
        return false;
    QDataStream out(&file);
    out.setVersion(QDataStream::Qt_4_0);
    const qint64 start = file.pos();
    KChatMessage::writeMessageRecord(out, message);
    out << quint64(file.pos() - start);
    const bool written = out.status() == QDataStream::Ok;
    const qint64 size = file.pos();
    // Closing writes out the buffered bytes before trim opens the path anew. Trimming starts above
    // 1048576 + 262144 = 1310720 bytes.
    file.close();
    // A contact who writes faster than the network closes must not fill the disk.
    if (size > SizeLimit + TrimMargin)
        trim(path);
    return written;
}

QList<KChatMessage *> KChatHistory::read(const QString &path, int limit, bool *older, const TAccept &accept,
                                         KNetwork *network)
{
    QList<KChatMessage *> result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !headerValid(file))
        return result;
    qint64 end = wholeEnd(file);
    int count = 0;
    bool more = false;
    while (end > HeaderSize) {
        quint64 length = 0;
        if (!readLength(file, end - 8, &length) || length == 0 || length > quint64(end - 8 - HeaderSize))
            break;
        const qint64 start = end - 8 - qint64(length);
        // Tested after a plausible length was found, so older turns true only if another record
        // lies before those already counted.
        if (limit > 0 && count >= limit) {
            more = true;
            break;
        }
        ++count;
        if (!file.seek(start))
            break;
        QDataStream in(&file);
        in.setVersion(QDataStream::Qt_4_0);
        auto *m = new KChatMessage;
        if (!KChatMessage::readMessageRecord(in, m, network, start + qint64(length))
            || file.pos() != start + qint64(length)) {
            delete m;
            break;
        }
        if (!accept || accept(*m))
            result.prepend(m);
        else
            delete m;
        // Strictly before this record, or the walk ends.
        end = start;
    }
    // A file that cannot be opened or has no valid header returned earlier and left older as the
    // caller set it.
    if (older)
        *older = more;
    return result;
}

void KChatHistory::trim(const QString &path, qint64 limit)
{
    QFile file(path);
    if (file.size() <= limit || !file.open(QIODevice::ReadOnly) || !headerValid(file))
        return;
    // Backwards over the lengths: where the newest records of at most limit bytes begin.
    const qint64 whole = wholeEnd(file);
    qint64 cut = whole;
    while (cut > HeaderSize) {
        quint64 length = 0;
        if (!readLength(file, cut - 8, &length) || length == 0 || length > quint64(cut - 8 - HeaderSize))
            break;
        const qint64 start = cut - 8 - qint64(length);
        // Lengths count, the header does not. With the limit at 1048576 and two records of 600000
        // bytes, the newest takes 600008 and both would take 1200016, so one stays. If the newest
        // alone exceeds the limit, only a header is left.
        if (whole - start > limit)
            break;
        cut = start;
    }
    if (!file.seek(cut))
        return;
    const QByteArray kept = file.read(whole - cut);
    file.close();
    // QSaveFile writes aside and replaces the file on commit, so a failure leaves the old history
    // in place.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return;
    out.write(header());
    out.write(kept);
    if (!out.commit())
        qCWarning(lcChat) << "cannot trim" << path;
}
