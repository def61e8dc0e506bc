#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

// Comic-book archives for tests, written from their block layouts (stored entries, no
// compression), so that the readers under test meet bytes no archiver of ours wrote.
namespace TestArchives {

struct TEntry
{
    QString name; // ending in "/" for a folder
    QByteArray data;
    // The size the headers announce; -1: the real one.
    qint64 declaredSize = -1;
};

// A ZIP archive of stored entries (names in UTF-8).
QByteArray zip(const QList<TEntry> &entries);
// A RAR 4 archive of stored entries (method 0x30), with header and data CRCs.
QByteArray rar4(const QList<TEntry> &entries);
// The PNG header of a picture that declares this size, then a few KiB of image data that
// never end: what a reader that trusts the header would allocate for.
QByteArray hugePngHeader(int width, int height);
// A JPEG with an EXIF orientation (6: turned a quarter clockwise to be upright).
QByteArray withOrientation(const QByteArray &jpeg, quint16 orientation);

} // namespace TestArchives
