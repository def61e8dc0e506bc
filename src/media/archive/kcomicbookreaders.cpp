/*
 * Finds the picture whose lower-case name comes first in a ZIP or RAR archive and decodes it in
 * memory. The ZIP reader lists the names first, then opens entries in sorted order until one
 * decodes; the RAR reader goes through the archive once, keeping the best picture so far. Both
 * share the thumbnail maker's limits on entries and bytes, look at the same kind of cancel flag as
 * they go, and answer with a null image when they have nothing. Static initialisation at the end
 * registers the two functions.
 */
#include "media/kthumbnailmaker.h"
#include "platform/kfilename.h"

#include <QBuffer>
#include <QFile>
#include <QMap>

#include <archive.h>
#include <archive_entry.h>
#include <unzip.h>

#include <memory>

// The comic-book readers, with minizip and libarchive: a library of their own, loaded with
// the first comic book to make a thumbnail of. Loading it hands them to the thumbnail maker.
namespace {

// A null flag means that the caller cannot cancel.
bool comicCancelled(const std::atomic_bool *cancel)
{
    return cancel && cancel->load();
}

// An entry's bytes, only when they came whole: a bad entry stops the ZIP walk.
struct TZipCloser
{
    // unique_ptr calls this only for a non-null handle, so a failed open closes nothing and every
    // early return closes an open archive.
    void operator()(void *zip) const { unzClose(zip); }
};

struct TArchiveFreer
{
    // Freeing also closes an archive that is still open.
    void operator()(archive *a) const { archive_read_free(a); }
};

// The buffer reads the caller's bytes without copying them. Names are not checked for a picture's
// extension: a null image from here is how the readers learn that an entry is no picture.
QImage comicDecodeBytes(QByteArray &bytes, QSize *sourceSize)
{
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return QImage();
    return KThumbnailMaker::readPicture(&buffer, sourceSize);
}

QImage readZipPicture(const QString &localFile, QSize *sourceSize, const std::atomic_bool *cancel)
{
    const QByteArray name8 = KFileName::encode(localFile);
    std::unique_ptr<void, TZipCloser> zip(unzOpen64(name8.constData()));
    if (!zip)
        return QImage();
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(zip.get(), &global) != UNZ_OK || global.number_entry == 0)
        return QImage();
    // Lower-case names in order; of equal names the last wins.
    QMap<QString, unz64_file_pos> byName;
    int looked = 0;
    // Entries skipped by continue count too, so a long listing ends at MaxEntries whatever it
    // holds.
    for (int r = unzGoToFirstFile(zip.get()); r == UNZ_OK && looked < KThumbnailMaker::MaxEntries;
         r = unzGoToNextFile(zip.get()), ++looked) {
        if (comicCancelled(cancel))
            return QImage();
        char entryName[1025];
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip.get(), &info, entryName, sizeof(entryName) - 1, nullptr, 0, nullptr, 0)
            != UNZ_OK)
            continue;
        // minizip adds no terminator when the name fills the space given. A name of 8 bytes ends
        // at index 8, one of 1030 is cut at 1024, the array's last place.
        entryName[qMin<uLong>(info.size_filename, sizeof(entryName) - 1)] = '\0';
        unz64_file_pos pos{};
        if (unzGetFilePos64(zip.get(), &pos) != UNZ_OK)
            continue;
        // The order is by character, not by number: page10.jpg comes before page2.jpg.
        byName.insert(QString::fromUtf8(entryName).toLower(), pos);
    }
    qint64 inflated = 0;
    for (auto it = byName.cbegin(); it != byName.cend(); ++it) {
        if (comicCancelled(cancel))
            return QImage();
        // A copy, since minizip wants a pointer it may write through and the map is walked as
        // const.
        unz64_file_pos pos = it.value();
        unz_file_info64 info{};
        if (unzGoToFilePos64(zip.get(), &pos) != UNZ_OK
            || unzGetCurrentFileInfo64(zip.get(), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            break;
        // Folders have no bytes; a page announcing more than a picture needs is passed
        // over without allocating what it says, and so is one we cannot decipher.
        if (info.uncompressed_size == 0 || info.uncompressed_size > quint64(KThumbnailMaker::MaxEntryBytes)
            || (info.flag & 1))
            continue;
        const qint64 size = qint64(info.uncompressed_size);
        // The announced size is charged before anything is unpacked, and a page over the total
        // ends the walk instead of giving way to a smaller one.
        if (inflated + size > KThumbnailMaker::MaxArchiveBytes)
            break;
        if (unzOpenCurrentFile(zip.get()) != UNZ_OK)
            break;
        // The bytes may start uninitialized because they are decoded only after all of them were
        // read.
        QByteArray bytes(size, Qt::Uninitialized);
        qint64 got = 0;
        while (got < size) {
            // Leaves the loop rather than the function, so that the entry is closed below; the
            // short count then ends the walk with a null image.
            if (comicCancelled(cancel))
                break;
            // Pieces of at most 1 MiB let the cancel flag be seen between them: 2.5 MiB goes as 1,
            // 1 and 0.5.
            const int chunk = int(qMin<qint64>(size - got, 1 << 20));
            const int n = unzReadCurrentFile(zip.get(), bytes.data() + got, unsigned(chunk));
            if (n <= 0)
                break;
            got += n;
        }
        // Closing an entry read to its end is when minizip reports a wrong CRC, so the result is
        // checked before decoding.
        const int closed = unzCloseCurrentFile(zip.get());
        inflated += got;
        if (got != size || closed != UNZ_OK)
            break;
        const QImage image = comicDecodeBytes(bytes, sourceSize);
        if (!image.isNull())
            return image;
    }
    return QImage();
}

// RAR entries come in stored order, so the walk goes on after a picture is found. With c, a, b
// stored, c is decoded, a replaces it, and b is passed over without unpacking.
QImage readRarPicture(const QString &localFile, QSize *sourceSize, const std::atomic_bool *cancel)
{
    std::unique_ptr<archive, TArchiveFreer> rar(archive_read_new());
    if (!rar)
        return QImage();
    archive_read_support_format_rar(rar.get());
    archive_read_support_format_rar5(rar.get());
    const QByteArray name8 = KFileName::encode(localFile);
    if (archive_read_open_filename(rar.get(), name8.constData(), 64 * 1024) != ARCHIVE_OK)
        return QImage();
    // Entries are read into memory: no file is written for them.
    QString best;
    QImage result;
    qint64 inflated = 0;
    for (int looked = 0; looked < KThumbnailMaker::MaxEntries; ++looked) {
        if (comicCancelled(cancel))
            return QImage();
        archive_entry *entry = nullptr;
        const int r = archive_read_next_header(rar.get(), &entry);
        // A warning still leaves a usable entry; the end of the archive or an error stops the walk
        // and keeps the picture found so far.
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
            break;
        if (archive_entry_filetype(entry) == AE_IFDIR)
            continue;
        const char *utf8 = archive_entry_pathname_utf8(entry);
        const char *raw = utf8 ? utf8 : archive_entry_pathname(entry);
        const QString name = QString::fromUtf8(raw ? raw : "").toLower();
        // An equal name is not skipped, so the later one wins, as in the ZIP reader. The next
        // header call passes over data left unread.
        if (!best.isEmpty() && name > best)
            continue;
        // The size may be unset, so the reading loop below also counts the real bytes.
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > KThumbnailMaker::MaxEntryBytes)
            continue;
        QByteArray bytes;
        bool whole = true;
        bool failed = false;
        char chunk[64 * 1024];
        for (;;) {
            const la_ssize_t n = archive_read_data(rar.get(), chunk, sizeof(chunk));
            if (n == 0)
                break;
            if (n < 0) {
                failed = true;
                break;
            }
            if (bytes.size() + n > KThumbnailMaker::MaxEntryBytes) {
                whole = false;
                break;
            }
            bytes.append(chunk, qsizetype(n));
            if (comicCancelled(cancel))
                return QImage();
        }
        // What was unpacked of an oversized entry counts towards the total as well.
        inflated += bytes.size();
        if (failed || inflated > KThumbnailMaker::MaxArchiveBytes)
            break;
        if (!whole)
            continue;
        // A local size, so that an entry that fails to decode cannot change the size reported for
        // the picture kept.
        QSize size;
        const QImage image = comicDecodeBytes(bytes, &size);
        if (image.isNull())
            continue;
        result = image;
        best = name;
        if (sourceSize)
            *sourceSize = size;
    }
    return result;
}

// The comma expression runs the registration and yields true for the constant. The pointers lead
// into this library, so it must stay loaded while the thumbnail maker may call them.
[[maybe_unused]] const bool registered = (KThumbnailMaker::setArchiveReaders(&readZipPicture, &readRarPicture), true);

} // namespace
