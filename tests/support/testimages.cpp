/*
 * Makes test pictures, either through Qt's image writers or, where the exact size or the frames
 * matter, by writing the chunks and blocks by hand. Padding goes into text or comment blocks, so
 * the pixels stay as they were. The GIF builders share one two-colour palette layout and one pixel
 * packer.
 */
#include "testimages.h"

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <QtEndian>

#include <zlib.h>

namespace TestImages {

QByteArray png(const QColor &colour, int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray encode(const QImage &image, const char *format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

QImage noise(const QSize &size, quint32 seed)
{
    // The generator is seeded, so the same size and seed give the same pixels on each run.
    QRandomGenerator random(seed);
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = 0xFF000000u | (random.generate() & 0xFFFFFFu);
    }
    return image;
}

QByteArray padPng(const QByteArray &png, qsizetype size)
{
    const QByteArray keyword("Comment", 8); // with its terminating zero
    // The new chunk costs 12 bytes for length, type and CRC, plus the keyword. Growing 100 bytes
    // to 130 leaves 10 of filler; a target less than 20 bytes above the original gives an empty
    // result.
    const qsizetype filler = size - png.size() - 12 - keyword.size();
    if (filler < 0 || png.size() < 12)
        return {};
    const QByteArray data = keyword + QByteArray(filler, 'x');
    QByteArray chunk(4, '\0');
    qToBigEndian(quint32(data.size()), chunk.data());
    const QByteArray typed = "tEXt" + data;
    chunk += typed;
    QByteArray crc(4, '\0');
    qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef *>(typed.constData()), uInt(typed.size()))), crc.data());
    chunk += crc;
    // The last chunk is IEND, twelve bytes.
    return png.left(png.size() - 12) + chunk + png.right(12);
}

namespace {

QByteArray le16(int v)
{
    QByteArray b(2, '\0');
    qToLittleEndian(quint16(v), b.data());
    return b;
}

// The pixels as 3-bit codes of a 2-bit minimum code size, a clear code before every two,
// so that the decoder's table never grows a bit: a valid stream without compression.
QByteArray gifPixels(int count, int colour)
{
    const int clear = 4, end = 5;
    QList<int> codes;
    for (int i = 0; i < count; ++i) {
        if (i % 2 == 0)
            codes << clear;
        codes << colour;
    }
    codes << end;
    QByteArray packed;
    quint32 acc = 0;
    int bits = 0;
    for (int code : codes) {
        // Codes are packed from the lowest bit up. Two pixels of colour 1 give the codes 4, 1, 1,
        // 5: the first three fill 0x4C, and the rest is flushed after the loop as 0x0A.
        acc |= quint32(code) << bits;
        bits += 3;
        while (bits >= 8) {
            packed += char(acc & 0xFF);
            acc >>= 8;
            bits -= 8;
        }
    }
    if (bits > 0)
        packed += char(acc & 0xFF);
    QByteArray blocks(1, '\x02');
    // GIF data goes in sub-blocks whose length is one byte, so at most 255 each; a zero length
    // ends them.
    for (qsizetype at = 0; at < packed.size(); at += 255) {
        const QByteArray piece = packed.mid(at, 255);
        blocks += char(piece.size()) + piece;
    }
    return blocks + '\0';
}

// The total must be 5 to 259, so that the block holds 1 to 255 bytes: a zero length would read as
// the terminator, and more does not fit its byte.
QByteArray comment(qsizetype total)
{
    // 0x21 0xFE, one block of (total - 4) bytes, the terminator.
    return QByteArray("\x21\xFE", 2) + char(total - 4) + QByteArray(total - 4, 'c') + '\0';
}

} // namespace

QByteArray animatedGif(const QSize &size, int frames, qsizetype bytes)
{
    QByteArray gif = "GIF89a" + le16(size.width()) + le16(size.height()) + QByteArray("\x80\x00\x00", 3);
    gif += QByteArray("\xFF\x00\x00\x00\x00\xFF", 6); // red and blue
    gif += QByteArray("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (int f = 0; f < frames; ++f) {
        // The delay is 10 hundredths of a second, and there is no transparent colour.
        gif += QByteArray("\x21\xF9\x04\x00\x0A\x00\x00\x00", 8);
        gif += '\x2C' + le16(0) + le16(0) + le16(size.width()) + le16(size.height()) + '\0';
        gif += gifPixels(size.width() * size.height(), f % 2);
    }
    // One byte is kept for the trailer. A remainder of zero needs no comment, while a negative one
    // or 1 to 4 cannot be filled.
    qsizetype left = bytes - gif.size() - 1;
    if (left != 0 && left < 5)
        return {};
    while (left > 0) {
        // Leaves either nothing or at least one whole block behind.
        qsizetype take = qMin<qsizetype>(left, 259);
        // With 262 left, taking 259 would strand 3 bytes, so 257 are taken and a smallest block of
        // 5 remains.
        if (left - take != 0 && left - take < 5)
            take = left - 5;
        gif += comment(take);
        left -= take;
    }
    return gif + '\x3B';
}

QByteArray stillGif(const QSize &size)
{
    QByteArray gif = "GIF89a" + le16(size.width()) + le16(size.height()) + QByteArray("\x80\x00\x00", 3);
    gif += QByteArray("\xFF\x00\x00\x00\x00\xFF", 6);
    gif += '\x2C' + le16(0) + le16(0) + le16(size.width()) + le16(size.height()) + '\0';
    return gif + gifPixels(size.width() * size.height(), 1) + '\x3B';
}

bool imagePluginLoaded()
{
    // This list of mapped files exists on Linux; where it cannot be opened the answer is false.
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
}

} // namespace TestImages
