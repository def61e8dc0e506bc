#include "media/kthumbnailmaker.h"

#include "core/klog.h"
#include "core/picturefit.h"
#include "platform/kfilename.h"
#include "platform/kprogramlibrary.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <atomic>
#include <sys/stat.h>

namespace {

bool thumbCancelled(const std::atomic_bool *cancel)
{
    return cancel && cancel->load();
}

// Set by the comic-book library (tl_archive) as it loads: minizip and libarchive, with
// what they pull in, load with the first comic book, not with the program.
std::atomic<KThumbnailMaker::ArchiveReader> sZipReader{nullptr};
std::atomic<KThumbnailMaker::ArchiveReader> sRarReader{nullptr};

KThumbnailMaker::ArchiveReader thumbArchiveReader(const std::atomic<KThumbnailMaker::ArchiveReader> &registered)
{
    if (!registered.load())
        loadProgramLibrary(QStringLiteral("tl_archive"));
    return registered.load();
}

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
    if (const ArchiveReader read = thumbArchiveReader(sZipReader))
        return read(localFile, sourceSize, cancel);
    return QImage();
}

QImage KThumbnailMaker::loadRarPicture(const QString &localFile, QSize *sourceSize, const std::atomic_bool *cancel)
{
    if (const ArchiveReader read = thumbArchiveReader(sRarReader))
        return read(localFile, sourceSize, cancel);
    return QImage();
}

void KThumbnailMaker::setArchiveReaders(ArchiveReader zip, ArchiveReader rar)
{
    sZipReader = zip;
    sRarReader = rar;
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
