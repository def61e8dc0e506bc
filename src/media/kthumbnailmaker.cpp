#include "media/kthumbnailmaker.h"

#include "core/klog.h"
#include "core/picturefit.h"
#include "platform/kfilename.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QMap>

#include <archive.h>
#include <archive_entry.h>
#include <unzip.h>

#include <memory>
#include <sys/stat.h>

namespace {

bool thumbCancelled(const std::atomic_bool *cancel)
{
    return cancel && cancel->load();
}

// An entry's bytes, only when they came whole: a bad entry stops the ZIP walk.
struct TZipCloser
{
    void operator()(void *zip) const { unzClose(zip); }
};

struct TArchiveFreer
{
    void operator()(archive *a) const { archive_read_free(a); }
};

// A device read through this one tells whether its reader asked for more than it held:
// libjpeg then makes up an end and hands back grey rows for a truncated file, which we
// take as no picture. Unbuffered, so that its position is the device's.
class TThumbEndWatch : public QIODevice
{
public:
    explicit TThumbEndWatch(QIODevice *inner)
        : mInner(inner)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return mInner->isSequential(); }
    qint64 size() const override { return mInner->size(); }
    bool seek(qint64 pos) override { return QIODevice::seek(pos) && mInner->seek(pos); }
    bool readPastEnd() const { return mReadPastEnd; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = mInner->read(data, maxSize);
        if (n == 0 && maxSize > 0)
            mReadPastEnd = true;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QIODevice *mInner;
    bool mReadPastEnd = false;
};

// The pixels alone: a picture's texts (PNG chunks, JPEG comments) and colour profile stay
// with the file and never reach a contact.
QImage thumbBarePixels(const QImage &picture)
{
    QImage bare(picture.constBits(), picture.width(), picture.height(), picture.bytesPerLine(), picture.format());
    if (picture.format() == QImage::Format_Indexed8 || picture.format() == QImage::Format_Mono
        || picture.format() == QImage::Format_MonoLSB)
        bare.setColorTable(picture.colorTable());
    return bare.copy();
}

QImage thumbDecodeBytes(QByteArray &bytes, QSize *sourceSize)
{
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return QImage();
    return KThumbnailMaker::readPicture(&buffer, sourceSize);
}

} // namespace

QImage KThumbnailMaker::readPicture(QIODevice *device, QSize *sourceSize, const QSize &maxSide)
{
    if (!device || device->isSequential())
        return QImage();
    if (device->pos() != 0 && !device->seek(0))
        return QImage();
    TThumbEndWatch watched(device);
    QImageReader reader(&watched);
    reader.setAutoTransform(true);
    // Only what the header declares is trusted before any pixel is allocated; Qt's own
    // allocation limit stays on behind this.
    const QSize declared = reader.size();
    if (!declared.isValid() || declared.isEmpty())
        return QImage();
    if (qint64(declared.width()) * qint64(declared.height()) > MaxPixels)
        return QImage();
    if (maxSide.isValid() && (declared.width() > maxSide.width() || declared.height() > maxSide.height()))
        return QImage();
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize upright = turned ? declared.transposed() : declared;
    // A JPEG decodes straight at 1/2 to 1/8 of its size: a camera picture in a fraction of
    // the time and memory of a full decode.
    const int decodeSide = 2 * PreviewSide;
    if (reader.supportsOption(QImageIOHandler::ScaledSize)
        && (declared.width() > decodeSide || declared.height() > decodeSide)) {
        QSize target = declared.scaled(decodeSide, decodeSide, Qt::KeepAspectRatio);
        target = target.expandedTo(QSize(1, 1));
        reader.setScaledSize(target);
    }
    const QByteArray format = reader.format();
    QImage image = reader.read();
    if (image.isNull())
        return QImage();
    if (watched.readPastEnd() && format == "jpeg")
        return QImage();
    if (sourceSize)
        *sourceSize = upright;
    return image;
}

QImage KThumbnailMaker::loadPicture(const QString &localFile, QSize *sourceSize, const std::atomic_bool *cancel)
{
    // Only a regular file: a named pipe or a device would never end.
    struct stat info;
    if (::stat(KFileName::encode(localFile).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return QImage();
    QFile file;
    if (!KFileName::openForReading(file, localFile))
        return QImage();
    const QString lower = localFile.toLower();
    if (lower.endsWith(QLatin1String(".cbr")) || lower.endsWith(QLatin1String(".cbz"))) {
        const QByteArray head = file.peek(2);
        if (head == "PK") {
            file.close();
            return loadZipPicture(localFile, sourceSize, cancel);
        }
        if (head == "Ra") {
            file.close();
            return loadRarPicture(localFile, sourceSize, cancel);
        }
    }
    return readPicture(&file, sourceSize);
}

QImage KThumbnailMaker::loadZipPicture(const QString &localFile, QSize *sourceSize, const std::atomic_bool *cancel)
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
    for (int r = unzGoToFirstFile(zip.get()); r == UNZ_OK && looked < MaxEntries;
         r = unzGoToNextFile(zip.get()), ++looked) {
        if (thumbCancelled(cancel))
            return QImage();
        char entryName[1025];
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip.get(), &info, entryName, sizeof(entryName) - 1, nullptr, 0, nullptr, 0)
            != UNZ_OK)
            continue;
        entryName[qMin<uLong>(info.size_filename, sizeof(entryName) - 1)] = '\0';
        unz64_file_pos pos{};
        if (unzGetFilePos64(zip.get(), &pos) != UNZ_OK)
            continue;
        byName.insert(QString::fromUtf8(entryName).toLower(), pos);
    }
    qint64 inflated = 0;
    for (auto it = byName.cbegin(); it != byName.cend(); ++it) {
        if (thumbCancelled(cancel))
            return QImage();
        unz64_file_pos pos = it.value();
        unz_file_info64 info{};
        if (unzGoToFilePos64(zip.get(), &pos) != UNZ_OK
            || unzGetCurrentFileInfo64(zip.get(), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            break;
        // Folders have no bytes; a page announcing more than a picture needs is passed
        // over without allocating what it says, and so is one we cannot decipher.
        if (info.uncompressed_size == 0 || info.uncompressed_size > quint64(MaxEntryBytes) || (info.flag & 1))
            continue;
        const qint64 size = qint64(info.uncompressed_size);
        if (inflated + size > MaxArchiveBytes)
            break;
        if (unzOpenCurrentFile(zip.get()) != UNZ_OK)
            break;
        QByteArray bytes(size, Qt::Uninitialized);
        qint64 got = 0;
        while (got < size) {
            if (thumbCancelled(cancel))
                break;
            const int chunk = int(qMin<qint64>(size - got, 1 << 20));
            const int n = unzReadCurrentFile(zip.get(), bytes.data() + got, unsigned(chunk));
            if (n <= 0)
                break;
            got += n;
        }
        const int closed = unzCloseCurrentFile(zip.get());
        inflated += got;
        if (got != size || closed != UNZ_OK)
            break;
        const QImage image = thumbDecodeBytes(bytes, sourceSize);
        if (!image.isNull())
            return image;
    }
    return QImage();
}

QImage KThumbnailMaker::loadRarPicture(const QString &localFile, QSize *sourceSize, const std::atomic_bool *cancel)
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
    for (int looked = 0; looked < MaxEntries; ++looked) {
        if (thumbCancelled(cancel))
            return QImage();
        archive_entry *entry = nullptr;
        const int r = archive_read_next_header(rar.get(), &entry);
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
            break;
        if (archive_entry_filetype(entry) == AE_IFDIR)
            continue;
        const char *utf8 = archive_entry_pathname_utf8(entry);
        const char *raw = utf8 ? utf8 : archive_entry_pathname(entry);
        const QString name = QString::fromUtf8(raw ? raw : "").toLower();
        if (!best.isEmpty() && name > best)
            continue;
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > MaxEntryBytes)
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
            if (bytes.size() + n > MaxEntryBytes) {
                whole = false;
                break;
            }
            bytes.append(chunk, qsizetype(n));
            if (thumbCancelled(cancel))
                return QImage();
        }
        inflated += bytes.size();
        if (failed || inflated > MaxArchiveBytes)
            break;
        if (!whole)
            continue;
        QSize size;
        const QImage image = thumbDecodeBytes(bytes, &size);
        if (image.isNull())
            continue;
        result = image;
        best = name;
        if (sourceSize)
            *sourceSize = size;
    }
    return result;
}

bool KThumbnailMaker::makeRenditions(const QImage &sourcePicture, int mode, TThumbnailPicture *out)
{
    if (sourcePicture.isNull() || !out)
        return false;
    const QImage picture = thumbBarePixels(sourcePicture);
    QImage preview = picture;
    if (preview.width() > PreviewSide || preview.height() > PreviewSide)
        preview = picture.scaled(PreviewSide, PreviewSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    out->previewData.clear();
    {
        QBuffer buffer(&out->previewData);
        if (!buffer.open(QIODevice::WriteOnly) || !preview.save(&buffer, "jpg"))
            return false;
    }
    QImage image = picture;
    if (image.width() > ThumbnailSide || image.height() > ThumbnailSide) {
        image = mode == 1 ? picture.scaled(ThumbnailSide, ThumbnailSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                          : fitImage(picture, ThumbnailSide, ThumbnailSide, mode);
    }
    out->image = image;
    out->format = QByteArrayLiteral("png");
    return encodeThumbnail(image, &out->thumbnailData);
}

bool KThumbnailMaker::encodeThumbnail(const QImage &image, QByteArray *data)
{
    data->clear();
    QBuffer buffer(data);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "png"))
        return false;
    return data->size() <= MaxThumbnailData;
}

bool KThumbnailMaker::create(const QString &localFile, int mode, TThumbnailPicture *out, const std::atomic_bool *cancel)
{
    if (localFile.isEmpty() || !out || thumbCancelled(cancel))
        return false;
    QSize sourceSize;
    const QImage picture = loadPicture(localFile, &sourceSize, cancel);
    if (picture.isNull() || thumbCancelled(cancel))
        return false;
    out->sourceSize = sourceSize;
    struct stat info;
    if (::stat(KFileName::encode(localFile).constData(), &info) == 0)
        out->sourceDate = QDateTime::fromMSecsSinceEpoch(
            qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000, Qt::UTC);
    if (makeRenditions(picture, mode, out))
        return true;
    qCDebug(lcMedia) << "no thumbnail: data too large or not encoded";
    *out = TThumbnailPicture();
    return false;
}

QImage KThumbnailMaker::receivedImage(const QByteArray &data)
{
    QByteArray bytes = data;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return QImage();
    QImage image = readPicture(&buffer, nullptr, QSize(MaxReceivedSide, MaxReceivedSide));
    if (image.width() > ThumbnailSide || image.height() > ThumbnailSide)
        image = image.scaled(ThumbnailSide, ThumbnailSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}
