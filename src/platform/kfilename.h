#pragma once
#include <QByteArray>
#include <QIODevice>
#include <QString>

class QFile;

// File names as this system holds them: the file system's bytes read as UTF-8, each byte
// that is not part of valid UTF-8 kept as the lone code unit U+DC80 to U+DCFF (the
// "surrogate escape"), so that two names differing only in such bytes stay two names and
// each opens its own file. The toolkit's own encoding turns every such unit into U+FFFD's
// bytes: a name that may hold them goes to the file system through encode() or open().
class KFileName
{
public:
    static QString decode(const char *bytes, qsizetype length);
    static QString decode(const QByteArray &bytes) { return decode(bytes.constData(), bytes.size()); }
    // The bytes decode() read; other lone surrogates become U+FFFD's bytes, as the
    // toolkit's own encoding makes them.
    static QByteArray encode(const QString &name);
    // Whether the name holds an escaped byte (encode() then differs from UTF-8).
    static bool hasEscapes(const QString &name);
    // Opens file on path for reading, by its bytes. A name with escaped bytes is opened
    // by descriptor: the file then reports no name of its own.
    static bool openForReading(QFile &file, const QString &path, QIODevice::OpenMode extra = {});
};
