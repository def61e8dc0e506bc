/*
 * Turns an image into one block of bytes and back. Both directions share one layout: eight header
 * fields, the colour table, then the pixel lines copied as they lie in memory. Reading checks the
 * header and the total length before it copies any pixels, and the returned image owns its pixels.
 */
#include "core/rawpicture.h"

#include <QtEndian>

#include <cstring>

// Little-endian 32-bit fields: magic, width, height, format, bytes per line, colour
// count, dots per metre across and down (0: the image's own default, as for a file that
// names no resolution); then the colour table and the lines.
namespace {
constexpr quint32 kMagic = 0x50524c54; // "TLRP"
constexpr int kFields = 8;
constexpr int kLargestSide = 4096;

void put(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}
} // namespace

QByteArray rawPicture(const QImage &image, bool withResolution)
{
    if (image.isNull())
        return {};
    QByteArray out;
    put(out, kMagic);
    put(out, quint32(image.width()));
    put(out, quint32(image.height()));
    put(out, quint32(image.format()));
    put(out, quint32(image.bytesPerLine()));
    const QList<QRgb> colours = image.colorTable();
    put(out, quint32(colours.size()));
    put(out, withResolution ? quint32(image.dotsPerMeterX()) : 0);
    put(out, withResolution ? quint32(image.dotsPerMeterY()) : 0);
    for (QRgb colour : colours)
        put(out, colour);
    // Lines go out with their padding, which is why the header carries the bytes per line.
    for (int y = 0; y < image.height(); ++y)
        out.append(reinterpret_cast<const char *>(image.constScanLine(y)), image.bytesPerLine());
    return out;
}

QImage fromRawPicture(const QByteArray &bytes)
{
    if (bytes.size() < kFields * 4)
        return {};
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    quint32 field[kFields];
    for (int i = 0; i < kFields; ++i)
        field[i] = qFromLittleEndian<quint32>(data + 4 * i);
    const quint32 width = field[1], height = field[2], format = field[3], bytesPerLine = field[4];
    const quint32 colourCount = field[5];
    // The sides are bounded before the image is allocated, so damaged fields cannot ask for a huge
    // one.
    if (field[0] != kMagic || width == 0 || height == 0 || width > kLargestSide || height > kLargestSide
        || format <= QImage::Format_Invalid || format >= QImage::NImageFormats || colourCount > 256)
        return {};
    QImage image(static_cast<int>(width), static_cast<int>(height), static_cast<QImage::Format>(format));
    // The copy below relies on this: equal line lengths keep memcpy inside each line, and the
    // exact total keeps reads inside the bytes. A 16 by 16 picture of 32-bit pixels without
    // colours needs 32 + 64 * 16 = 1056 bytes.
    if (image.isNull() || quint32(image.bytesPerLine()) != bytesPerLine
        || qsizetype(kFields + colourCount) * 4 + qsizetype(bytesPerLine) * height != bytes.size())
        return {};
    // Zero in either field leaves both at the default.
    if (field[6] && field[7]) {
        image.setDotsPerMeterX(int(field[6]));
        image.setDotsPerMeterY(int(field[7]));
    }
    const uchar *at = data + kFields * 4;
    if (colourCount) {
        QList<QRgb> colours(colourCount);
        for (quint32 i = 0; i < colourCount; ++i, at += 4)
            colours[i] = qFromLittleEndian<quint32>(at);
        image.setColorTable(colours);
    }
    for (quint32 y = 0; y < height; ++y, at += bytesPerLine)
        std::memcpy(image.scanLine(int(y)), at, bytesPerLine);
    return image;
}
