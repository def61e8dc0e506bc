/*
 * Builds archives and picture files in memory, field by field, so that a test can declare sizes
 * the data does not have. Small helpers turn numbers into fixed-width bytes, little-endian for
 * ZIP, RAR and TIFF, big-endian for PNG, and the block builders join them. Checksums are computed
 * over the bytes really written, so a false size still sits beside a matching CRC.
 */
#include "testarchives.h"

#include <QtEndian>

#include <zlib.h>

namespace {

QByteArray le16(quint16 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

quint32 crcOf(const QByteArray &bytes)
{
    return quint32(crc32(0, reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size())));
}

// Only the unpacked-size fields take this value; the packed size stays that of the data, so a
// reader still finds the next entry. Zero counts as a declared size, any negative number as none.
quint32 declared(const TestArchives::TEntry &e)
{
    return quint32(e.declaredSize >= 0 ? e.declaredSize : e.data.size());
}

QByteArray pngChunk(const char *type, const QByteArray &data)
{
    // The CRC covers the type and the data but not the length in front of them.
    const QByteArray body = QByteArray(type, 4) + data;
    return be32(quint32(data.size())) + body + be32(crcOf(body));
}

} // namespace

namespace TestArchives {

QByteArray zip(const QList<TEntry> &entries)
{
    QByteArray out;
    QByteArray central;
    for (const TEntry &e : entries) {
        const QByteArray name = e.name.toUtf8();
        const quint32 crc = crcOf(e.data);
        // Taken before the entry is appended, so it is where the local header starts; the central
        // record points back to it.
        const quint32 offset = quint32(out.size());
        // Version 2.0, UTF-8 names, stored, a fixed DOS time.
        const QByteArray common = le16(20) + le16(0x0800) + le16(0) + le16(0) + le16(0x5A21) + le32(crc)
            + le32(quint32(e.data.size())) + le32(declared(e)) + le16(quint16(name.size())) + le16(0);
        out += le32(0x04034b50) + common + name + e.data;
        const quint32 attributes = e.name.endsWith(u'/') ? 0x10 : 0x20;
        // The run of fields in common is the same in both headers. Here it comes after one more
        // version field and is followed by the comment length, disk number, attributes and offset.
        central +=
            le32(0x02014b50) + le16(20) + common + le16(0) + le16(0) + le16(0) + le32(attributes) + le32(offset) + name;
    }
    // Read before the directory is appended, because the end record needs where it starts as well
    // as its length.
    const quint32 centralOffset = quint32(out.size());
    out += central;
    out += le32(0x06054b50) + le16(0) + le16(0) + le16(quint16(entries.size())) + le16(quint16(entries.size()))
        + le32(quint32(central.size())) + le32(centralOffset) + le16(0);
    return out;
}

QByteArray rar4(const QList<TEntry> &entries)
{
    // A block: CRC16 (low half of the CRC-32 of what follows it), type, flags, size.
    const auto block = [](quint8 type, quint16 flags, const QByteArray &rest) -> QByteArray {
        // The 7 is the header's own fixed part: CRC 2, type 1, flags 2, size 2. With the 6 bytes
        // of the archive header the size is 13.
        const QByteArray tail = QByteArray(1, char(type)) + le16(flags) + le16(quint16(7 + rest.size())) + rest;
        return le16(quint16(crcOf(tail) & 0xFFFF)) + tail;
    };
    QByteArray out = QByteArray::fromHex("526172211a0700");
    out += block(0x73, 0x0000, QByteArray(6, '\0'));
    for (const TEntry &e : entries) {
        const bool folder = e.name.endsWith(u'/');
        QString name = e.name;
        if (folder)
            name.chop(1);
        const QByteArray name8 = name.toUtf8();
        // Long block (data follows); a folder has the dictionary bits all set.
        const quint16 flags = quint16(0x8000 | (folder ? 0x00E0 : 0));
        const QByteArray rest = le32(quint32(e.data.size())) + le32(declared(e)) + QByteArray(1, '\2')
            + le32(crcOf(e.data)) + le32(0x5A210000) + QByteArray(1, char(20)) + QByteArray(1, char(0x30))
            + le16(quint16(name8.size())) + le32(folder ? 0x10 : 0x20) + name8;
        // The data lies outside the block's size and header CRC; a reader skips it by the packed
        // size, the first field of rest.
        out += block(0x74, flags, rest) + e.data;
    }
    out += block(0x7B, 0x4000, QByteArray());
    return out;
}

QByteArray hugePngHeader(int width, int height)
{
    QByteArray ihdr = be32(quint32(width)) + be32(quint32(height));
    ihdr += QByteArray::fromHex("0800000000"); // 8-bit grey, deflate, adaptive, no interlace
    // Rows of zeros, deflated; the stream is cut after a few KiB.
    const QByteArray rows(4 * 1024 * 1024, '\0');
    // qCompress puts a four-byte length before the zlib stream, which PNG does not have, so it is
    // dropped.
    QByteArray packed = qCompress(rows, 9).mid(4).left(4096);
    return QByteArray::fromHex("89504e470d0a1a0a") + pngChunk("IHDR", ihdr) + pngChunk("IDAT", packed)
        + pngChunk("IEND", QByteArray());
}

QByteArray withOrientation(const QByteArray &jpeg, quint16 orientation)
{
    // APP1 "Exif": a little-endian TIFF header and one IFD holding the orientation.
    const QByteArray tiff = QByteArray("II*\0", 4) + le32(8) + le16(1) + le16(0x0112) + le16(3) + le32(1)
        + le16(orientation) + le16(0) + le32(0);
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray app1 = QByteArray::fromHex("ffe1");
    // The length counts its own two bytes but not the marker: 26 bytes of TIFF and 6 of prefix
    // give 34.
    const quint16 length = quint16(payload.size() + 2);
    app1 += char(length >> 8);
    app1 += char(length & 0xFF);
    app1 += payload;
    // The segment goes right behind the two-byte start marker, so the input must begin with one;
    // the rest follows unchanged.
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

} // namespace TestArchives
