/*
 * Converts file names between the system's bytes and QString without losing bytes that are not
 * valid UTF-8. decode() checks each sequence strictly and turns every byte outside one into a lone
 * low surrogate; encode() finds those units and puts the bytes back. Encoded surrogates are
 * refused as UTF-8, so such a lone unit from decode() can only be an escaped byte.
 * openForReading() uses the same test to choose between Qt's own open and a descriptor.
 */
#include "platform/kfilename.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {
// Added to the byte itself: 0xE9 becomes U+DCE9. Bytes below 0x80 are valid alone, so escapes
// start at U+DC80.
constexpr char16_t EscapeBase = 0xDC00;

// An escape is a lone low surrogate of that range: after a high one it is half of a pair.
bool isEscapeAt(const QString &name, qsizetype i)
{
    const char16_t unit = name.at(i).unicode();
    return unit >= 0xDC80 && unit <= 0xDCFF && (i == 0 || !QChar::isHighSurrogate(name.at(i - 1).unicode()));
}

// The length of the valid UTF-8 sequence at in (at most left bytes), 0 when none starts there.
int sequenceLength(const uchar *in, qsizetype left)
{
    const uchar lead = in[0];
    int length = 0;
    uchar low = 0x80;
    uchar high = 0xBF;
    if (lead < 0x80)
        return 1;
    // 0xC0 and 0xC1 could only start overlong forms of ASCII; accepting them would make two
    // different names decode alike.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // Must come before the reads below: a sequence cut off by the end of the name would be read
    // past its last byte.
    if (left < length)
        return 0;
    if (in[1] < low || in[1] > high)
        return 0;
    for (int i = 2; i < length; ++i) {
        if (in[i] < 0x80 || in[i] > 0xBF)
            return 0;
    }
    return length;
}
} // namespace

QString KFileName::decode(const char *bytes, qsizetype length)
{
    const auto *in = reinterpret_cast<const uchar *>(bytes);
    QString name(length, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(name.data());
    char16_t *const begin = out;
    qsizetype i = 0;
    while (i < length) {
        const int n = sequenceLength(in + i, length - i);
        if (n == 0) {
            *out++ = char16_t(EscapeBase + in[i]);
            // One byte only, as the next may start a valid sequence: in 61 E9 62 the E9 is escaped
            // and 62 is still read as "b".
            ++i;
            continue;
        }
        char32_t code = 0;
        switch (n) {
        case 1: code = in[i]; break;
        case 2: code = char32_t(in[i] & 0x1F) << 6 | (in[i + 1] & 0x3F); break;
        case 3: code = char32_t(in[i] & 0x0F) << 12 | char32_t(in[i + 1] & 0x3F) << 6 | (in[i + 2] & 0x3F); break;
        default:
            code = char32_t(in[i] & 0x07) << 18 | char32_t(in[i + 1] & 0x3F) << 12 | char32_t(in[i + 2] & 0x3F) << 6
                | (in[i + 3] & 0x3F);
            break;
        }
        if (code > 0xFFFF) {
            // Four bytes always give two units: the name never outgrows its byte count.
            *out++ = QChar::highSurrogate(code);
            *out++ = QChar::lowSurrogate(code);
        } else {
            *out++ = char16_t(code);
        }
        i += n;
    }
    name.truncate(out - begin);
    return name;
}

QByteArray KFileName::encode(const QString &name)
{
    if (!hasEscapes(name))
        return name.toUtf8();
    QByteArray bytes;
    // A UTF-16 unit takes at most three bytes in UTF-8, so the array does not grow in the loop.
    bytes.reserve(name.size() * 3);
    qsizetype from = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (!isEscapeAt(name, i))
            continue;
        bytes += QStringView(name).mid(from, i - from).toUtf8();
        bytes += char(name.at(i).unicode() - EscapeBase);
        from = i + 1;
    }
    bytes += QStringView(name).mid(from).toUtf8();
    return bytes;
}

bool KFileName::hasEscapes(const QString &name)
{
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (isEscapeAt(name, i))
            return true;
    }
    return false;
}

bool KFileName::openForReading(QFile &file, const QString &path, QIODevice::OpenMode extra)
{
    if (file.isOpen())
        file.close();
    if (!hasEscapes(path)) {
        file.setFileName(path);
        return file.open(QIODevice::ReadOnly | extra);
    }
    int fd = -1;
    do {
        fd = ::open(encode(path).constData(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    // From a successful open on, the QFile closes the descriptor; until then it is closed here.
    if (!file.open(fd, QIODevice::ReadOnly | extra, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}
