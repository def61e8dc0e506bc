/*
 * Builds a stored ZIP archive in two passes. The first, begun by downloadDirectory() or
 * downloadList(), walks the share tree through addZipFolder() and addZipFile(), which fill
 * mEntries while mTotalLength adds up the exact size; finishZip() then checks the limits and opens
 * the upload with that length. In the second, each sendZipBlock() call sends at most one piece,
 * going through the entries and then the central directory. The 30, 16, 46 and 22 in the sums are
 * the fixed sizes of the records TZipEntry builds, so a changed record layout must change the sums
 * too.
 */
#include "core/crc32.h"
#include "media/kmediaserverclient.h"
#include "network/listener/kcnxhttp.h"
#include "platform/kfilename.h"
#include "shares/ksharedfile.h"
#include "shares/ksharedfolderme.h"
#include "shares/kshareditem.h"
#include "transfers/ktraffichttpupload.h"
#include "users/kuserme.h"

#include <QFile>
#include <QUrl>
#include <QtEndian>

#include <sys/stat.h>

// Folders as ZIP files made while they are sent: every file stored as it is, its CRC-32
// computed on the way and written after its data, the archive's length known before the
// first byte from the share tree alone.

namespace {

// ZIP fields are little-endian whatever the host is: 0x0800 is written as 00 08.
void put16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void put32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

constexpr quint16 kVersion = 20;
constexpr quint16 kDataDescriptorFlag = 0x0008;
constexpr quint16 kUtf8Flag = 0x0800;
constexpr char kUnixHost = 3;
// A regular file (0100000) with rw-r--r-- (0644), in the upper half of the attributes.
constexpr quint32 kUnixFileAttributes = quint32(0100644) << 16;

// A name that cannot stand in an archive entry as it is.
bool unfitName(const QString &name)
{
    for (const QChar c : name) {
        // The backslash separates levels in share paths and addZipFile() turns it into a slash, so
        // one inside a name would add a folder level.
        if (c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    }
    return false;
}

} // namespace

quint16 TZipEntry::flags() const
{
    // One character from 0x80 up sets the UTF-8 flag: "a.txt" gives 0x0008, "é.txt" gives 0x0808.
    // centralHeader() chooses its host system by the same flag.
    bool ascii = true;
    for (const QChar c : name)
        ascii = ascii && c.unicode() < 0x80;
    return ascii ? kDataDescriptorFlag : quint16(kDataDescriptorFlag | kUtf8Flag);
}

QByteArray TZipEntry::localHeader() const
{
    const QByteArray n = nameBytes();
    QByteArray out;
    out.reserve(30 + n.size());
    put32(out, 0x04034B50);
    put16(out, kVersion);
    put16(out, flags());
    put16(out, 0);
    put16(out, dosTime);
    put16(out, dosDate);
    // The CRC is not known before the data has been read; zero stands here and descriptor()
    // carries the real one.
    put32(out, 0);
    // Compressed and plain size are the same because the data is stored. The cast to 32 bits
    // relies on finishZip() having refused anything above MaxZipBytes.
    put32(out, quint32(size));
    put32(out, quint32(size));
    put16(out, quint16(n.size()));
    put16(out, 0);
    return out + n;
}

// Needs the finished CRC: sendZipBlock() inverts entry.crc just before it calls this.
QByteArray TZipEntry::descriptor() const
{
    QByteArray out;
    out.reserve(16);
    put32(out, 0x08074B50);
    put32(out, crc);
    put32(out, quint32(size));
    put32(out, quint32(size));
    return out;
}

QByteArray TZipEntry::centralHeader() const
{
    const QByteArray n = nameBytes();
    QByteArray out;
    out.reserve(46 + n.size());
    // Info-ZIP's unzip reads the names of an archive made on MS-DOS in the OEM code page
    // even when they are marked UTF-8: such names are said to come from Unix, with a
    // plain file's permissions (rw-r--r--) there. ASCII names keep the MS-DOS bytes.
    const bool utf8 = flags() & kUtf8Flag;
    put32(out, 0x02014B50);
    // Two version fields of two bytes each: the version that made the entry, with its host system
    // in the upper byte, then the version needed to extract it.
    out.append(char(kVersion));
    out.append(char(utf8 ? kUnixHost : 0));
    out.append(char(kVersion));
    out.append(char(0));
    put16(out, flags());
    put16(out, 0);
    put16(out, dosTime);
    put16(out, dosDate);
    put32(out, crc);
    put32(out, quint32(size));
    put32(out, quint32(size));
    put16(out, quint16(n.size()));
    put16(out, 0);
    put16(out, 0);
    put16(out, 0);
    put16(out, 0);
    put32(out, utf8 ? kUnixFileAttributes : 0);
    put32(out, quint32(headerOffset));
    return out + n;
}

QByteArray TZipEntry::endRecord(int count, qint64 centralSize, qint64 centralOffset)
{
    QByteArray out;
    out.reserve(22);
    put32(out, 0x06054B50);
    put16(out, 0);
    put16(out, 0);
    // The count appears twice, for this disk and for the whole archive, which are the same in an
    // archive of one part.
    put16(out, quint16(count));
    put16(out, quint16(count));
    put32(out, quint32(centralSize));
    put32(out, quint32(centralOffset));
    put16(out, 0);
    return out;
}

bool KMediaServerClient::startZip(KSharedItem *folder)
{
    // Must come before any addZipFile(), which cuts entry names relative to mServedItem and adds
    // nothing without one.
    setServedItem(folder);
    mAttachment = true;
    // Saved as a ZIP file, whatever the folder's name says.
    mAttachmentName = folder->name() + QStringLiteral(".zip");
    mContentType = QStringLiteral("application/zip");
    mEntries.clear();
    mEntryIndex = 0;
    mEntryCount = 0;
    mCentralIndex = 0;
    mCentralSize = 0;
    mArchiveBytes = 0;
    mTotalLength = 0;
    mPosition = 0;
    if (mFile)
        mFile->close();
    mFile = std::make_unique<QFile>();
    return true;
}

bool KMediaServerClient::downloadDirectory(const QString &argument)
{
    // Cutting the last four characters must leave more than two for the path. Failures also return
    // true: the answer is in mStatus.
    if (argument.size() <= 2 + 4) {
        mStatus = 404;
        return true;
    }
    KSharedItem *folder = myItem(argument.chopped(4));
    if (!folder || !folder->isFolderOrDirectory() || !isReachable(folder)) {
        mStatus = 404;
        return true;
    }
    startZip(folder);
    // The folder's own name needs no unfitName() test, as entry names begin below it.
    addZipFolder(folder->children(), 0);
    return finishZip(argument);
}

bool KMediaServerClient::downloadList(const QString &argument)
{
    const QString list = QUrl::fromPercentEncoding(field(QStringLiteral("list")).toLatin1());
    // Bars on both sides make whole ids match: a list "12|34" becomes "|12|34|", where id 2,
    // sought as "|2|", is not found.
    const QString choice = u'|' + list + u'|';
    if (argument.size() <= 2 + 8) {
        mStatus = 404;
        return true;
    }
    KSharedItem *folder = myItem(argument.chopped(8));
    // The user's root is let through without the reachability test; its children are still tested
    // one by one below.
    if (!folder || folder->isFile() || (!folder->isUserRoot() && !isReachable(folder))) {
        mStatus = 404;
        return true;
    }
    startZip(folder);
    qint64 offset = 0;
    const QList<KSharedItem *> children = folder->children();
    for (KSharedItem *child : children) {
        if (!choice.contains(u'|' + QString::number(child->id()) + u'|') || !isReachable(child))
            continue;
        if (child->isSharedFolder() && folder->isUserRoot() && mRemote) {
            const auto *shared = qobject_cast<const KSharedFolderMe *>(child);
            if (!shared || !shared->isAvailableFromHttp())
                continue;
        }
        // addZipFolder() tests the names of the items it is given, not that of their parent, so
        // the chosen folder's name is tested here.
        if (child->isFile())
            offset = addZipFile(child, offset);
        else if (child->isFolderOrDirectory() && !unfitName(child->name()))
            offset = addZipFolder(child->children(), offset);
    }
    return finishZip(argument);
}

// An archive with nothing in it is not found; one past the plain format's limits is refused
// before its first byte.
bool KMediaServerClient::finishZip(const QString &argument)
{
    if (mEntryCount == 0) {
        mStatus = 404;
        return true;
    }
    // The end record is counted before the limit is tested, so that MaxZipBytes covers the
    // complete archive.
    mTotalLength += 22;
    if (mEntryCount > MaxZipEntries || mTotalLength > MaxZipBytes) {
        mStatus = 413;
        return true;
    }
    createHttpUpload(argument, mTotalLength);
    return true;
}

qint64 KMediaServerClient::addZipFolder(const QList<KSharedItem *> &items, qint64 offset)
{
    // Depth first, without recursion: a deep tree cannot exhaust the stack.
    QList<QPair<QList<KSharedItem *>, int>> stack;
    stack.append({items, 0});
    while (!stack.isEmpty()) {
        // This reference is dead once a child list is appended to the stack, so it is not used
        // after that.
        auto &top = stack.last();
        if (top.second >= top.first.size()) {
            stack.removeLast();
            continue;
        }
        // Stepping on before a subfolder is pushed lets the walk resume at the next sibling when
        // that subfolder is done.
        KSharedItem *item = top.first.at(top.second++);
        // Past the limit the answer is refused anyway: counting on costs nothing more.
        if (mEntryCount > MaxZipEntries)
            return offset;
        // For a folder this leaves out everything below it. Folders get no entry of their own, so
        // empty ones do not appear.
        if (unfitName(item->name()))
            continue;
        if (item->isFile())
            offset = addZipFile(item, offset);
        else if (item->isFolderOrDirectory())
            stack.append({item->children(), 0});
    }
    return offset;
}

qint64 KMediaServerClient::addZipFile(KSharedItem *file, qint64 offset)
{
    const auto *shared = qobject_cast<const KSharedFile *>(file);
    if (!shared || unfitName(file->name()) || !mServedItem)
        return offset;
    TZipEntry entry;
    entry.sharePath = file->filePath();
    entry.localPath = file->localPath();
    entry.size = file->size();
    entry.date = shared->lastModified().toLocalTime();
    QString folderPath = mServedItem->filePath();
    // Without the closing separator a folder "a" would also match the start of "ab". Below "X\a",
    // the file "X\a\b\c.txt" becomes "b/c.txt".
    if (!folderPath.endsWith(u'\\'))
        folderPath += u'\\';
    entry.name = entry.sharePath.startsWith(folderPath) ? entry.sharePath.mid(folderPath.size()) : file->name();
    entry.name.replace(u'\\', u'/');
    dosDateTime(entry.date, &entry.dosDate, &entry.dosTime);
    // The starting value of a CRC-32; sendZipBlock() carries it from block to block and inverts it
    // at the end.
    entry.crc = 0xFFFFFFFF;
    entry.headerOffset = offset;
    const qint64 n = entry.nameBytes().size();
    // The total also holds the central header, the returned offset does not: a 5-byte name and 100
    // bytes of data add 202 here but move the offset by 151.
    mTotalLength += 30 + n + entry.size + 16 + 46 + n;
    ++mEntryCount;
    mEntries.append(entry);
    return offset + 30 + n + entry.size + 16;
}

// Asked just before an entry is sent: its header, the later offsets and the total length all rest
// on the size noted during the walk.
bool KMediaServerClient::entryStillMatches(const TZipEntry &entry) const
{
    KSharedItem *item = myItem(entry.sharePath);
    const auto *file = qobject_cast<const KSharedFile *>(item);
    if (!file || !item->isFile() || item->size() != entry.size || file->lastModified().toLocalTime() != entry.date)
        return false;
    // The disk may know of a change the share tree has not heard of yet.
    struct stat info;
    return ::stat(KFileName::encode(entry.localPath).constData(), &info) == 0 && S_ISREG(info.st_mode)
        && qint64(info.st_size) == entry.size;
}

// A piece can be larger than BlockSize, as a header and a descriptor may go with the data. An
// empty file is done in a single call.
void KMediaServerClient::sendZipBlock()
{
    if (mClosed || !mFile)
        return;
    QByteArray piece;
    bool ended = false;
    if (mEntryIndex < mEntryCount) {
        TZipEntry &entry = mEntries[mEntryIndex];
        // Position zero means the entry has not begun. Data moves it on at once, so the header
        // goes out once per entry.
        if (mPosition == 0) {
            if (!entryStillMatches(entry)) {
                finishStream();
                return;
            }
            piece += entry.localHeader();
            mArchiveBytes += 30 + entry.nameBytes().size();
            if (mHttpUpload) {
                mHttpUpload->setZipName(mHttpUpload->name() + QStringLiteral(" ( ") + entry.name
                                        + QStringLiteral(" )"));
                mHttpUpload->setTransferred(mArchiveBytes);
            }
            if (!KFileName::openForReading(*mFile, entry.localPath)) {
                // The header is already counted in mArchiveBytes, so it is sent before the stream
                // ends early.
                mCnx->sendData(piece);
                finishStream();
                return;
            }
        }
        const qint64 m = qMin<qint64>(entry.size - mPosition, BlockSize);
        if (m > 0) {
            const QByteArray data = mFile->isOpen() && (mFile->pos() == mPosition || mFile->seek(mPosition))
                ? mFile->read(m)
                : QByteArray();
            // A short read cannot be made good, since the header has promised the size; the stream
            // ends instead.
            if (data.size() != m) {
                mCnx->sendData(piece);
                finishStream();
                return;
            }
            entry.crc = crc32Update(reinterpret_cast<const uchar *>(data.constData()), int(m), entry.crc);
            piece += data;
            mPosition += m;
            mArchiveBytes += m;
            if (mHttpUpload)
                mHttpUpload->setTransferred(mArchiveBytes);
        }
        if (mPosition == entry.size) {
            mFile->close();
            // Must precede descriptor(), and the central header uses the same value later. An
            // empty file ends with 0xFFFFFFFF ^ 0xFFFFFFFF = 0.
            entry.crc ^= 0xFFFFFFFF;
            piece += entry.descriptor();
            mArchiveBytes += 16;
            mPosition = 0;
            ++mEntryIndex;
        }
    } else {
        // There is a last entry because finishZip() refuses an archive without any. The directory
        // begins where its descriptor ends: offset 151, a 5-byte name and 100 bytes give 302.
        const TZipEntry &last = mEntries.last();
        const qint64 centralOffset = last.headerOffset + 30 + last.nameBytes().size() + last.size + 16;
        // Headers are added whole, so the last one may carry the piece past BlockSize; the rest
        // waits for the next call.
        while (mCentralIndex < mEntryCount && piece.size() < BlockSize) {
            const QByteArray header = mEntries.at(mCentralIndex++).centralHeader();
            mCentralSize += header.size();
            piece += header;
        }
        mArchiveBytes += piece.size();
        // Only now is mCentralSize complete, which the end record needs.
        if (mCentralIndex == mEntryCount) {
            piece += TZipEntry::endRecord(mEntryCount, mCentralSize, centralOffset);
            mArchiveBytes += 22;
            ended = true;
        }
        if (mHttpUpload)
            mHttpUpload->setTransferred(mArchiveBytes);
    }
    mCnx->sendData(piece);
    if (ended)
        finishStream();
}
