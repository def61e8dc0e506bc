#pragma once
#include "core/kthumbnail.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>

class QIODevice;

// Thumbnails of local files, made on a worker: pictures, a folder's "folder.jpg", the first
// page of a comic book (ZIP or RAR). Every file is taken as hostile: what it declares is
// checked before anything is decoded or allocated, and a file that fails ends quickly.
namespace KThumbnailMaker {

constexpr int PreviewSide = 117;
constexpr int ThumbnailSide = 81;
// Thumbnail data above this end in None: a message must stay below 65,000 bytes.
constexpr int MaxThumbnailData = 61440;
// A picture declaring more pixels is not decoded.
constexpr qint64 MaxPixels = 100'000'000;
// A received picture declaring a wider or higher side is not decoded.
constexpr int MaxReceivedSide = 1024;
// Archive entries: one announcing or holding more bytes is passed over; at most this
// many entries are looked at and this many bytes inflated in all.
constexpr qint64 MaxEntryBytes = 32 * 1024 * 1024;
constexpr int MaxEntries = 10000;
constexpr qint64 MaxArchiveBytes = 128 * 1024 * 1024;

// The upright picture of a device, reduced while decoding where the format allows it (no
// smaller than twice the preview side); sourceSize gets the declared upright size. Null
// for an unreadable picture, one declaring more than MaxPixels, or a side above
// maxSide when that is valid.
QImage readPicture(QIODevice *device, QSize *sourceSize, const QSize &maxSide = QSize());
// The picture of a local file: a ".cbz" or ".cbr" file through its archive (chosen by
// its first bytes, whatever the suffix), any other through the image reader.
QImage loadPicture(const QString &localFile, QSize *sourceSize, const std::atomic_bool *cancel = nullptr);
// The first page of an archive: of a ZIP, the entry first by lower-case name that
// decodes; of a RAR, the smallest lower-case name among the entries that decode.
QImage loadZipPicture(const QString &localFile, QSize *sourceSize, const std::atomic_bool *cancel = nullptr);
QImage loadRarPicture(const QString &localFile, QSize *sourceSize, const std::atomic_bool *cancel = nullptr);
// The two above are read by the comic-book library (libtl_archive beside the program, with
// minizip and libarchive), loaded by the first of them; it sets its readers as it loads.
// Null when it cannot be loaded: no picture.
using ArchiveReader = QImage (*)(const QString &localFile, QSize *sourceSize, const std::atomic_bool *cancel);
void setArchiveReaders(ArchiveReader zip, ArchiveReader rar);
// The renditions of a picture: JPEG preview within 117 x 117, PNG thumbnail within 81 x 81
// (mode 1 scaled, other modes fitted and framed). False when encoding fails or the PNG
// is larger than MaxThumbnailData.
bool makeRenditions(const QImage &picture, int mode, TThumbnailPicture *out);
// The thumbnail as PNG into data; false when encoding fails or it is larger than
// MaxThumbnailData.
bool encodeThumbnail(const QImage &image, QByteArray *data);
// The whole creation of localFile: false when nothing could be made (or cancelled).
bool create(const QString &localFile, int mode, TThumbnailPicture *out, const std::atomic_bool *cancel = nullptr);
// A picture received from a contact, checked as hostile and fitted into 81 x 81; null
// when it does not decode or declares a side above MaxReceivedSide.
QImage receivedImage(const QByteArray &data);

} // namespace KThumbnailMaker
