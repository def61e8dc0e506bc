/*
 * Turns a form-encoded request body into an ordered list of decoded key and value pairs and
 * answers lookups on it. parse cuts the body at each "&" and at the first "=" of a piece before
 * decode resolves the escapes, so an escaped "&" or "=" stays part of the text. The lookups scan
 * that list in wire order and find nothing until parse has run.
 */
#include "srvrequest.h"

#include <QStringDecoder>

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool decode(const QByteArray &piece, QString *text)
{
    QByteArray bytes;
    bytes.reserve(piece.size());
    for (qsizetype i = 0; i < piece.size(); ++i) {
        const char c = piece.at(i);
        if (c == '+') {
            bytes.append(' ');
        } else if (c == '%') {
            // An escape needs two more characters: in "%4" i is 0 and the size 2, so 0 + 2 >= 2
            // fails the piece.
            if (i + 2 >= piece.size())
                return false;
            const int high = hexValue(piece.at(i + 1));
            const int low = hexValue(piece.at(i + 2));
            if (high < 0 || low < 0)
                return false;
            bytes.append(char(high * 16 + low));
            i += 2;
        } else {
            bytes.append(c);
        }
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    *text = utf8(bytes);
    return !utf8.hasError();
}

} // namespace

bool SrvParams::parse(const QByteArray &body)
{
    mParams.clear();
    if (body.isEmpty())
        return true;
    const QList<QByteArray> pieces = body.split('&');
    if (pieces.size() > maxParams)
        return false;
    for (const QByteArray &piece : pieces) {
        // -1 means no "=", 0 an empty key; both are refused, and so is the empty piece in
        // "a=1&&b=2".
        const qsizetype eq = piece.indexOf('=');
        if (eq <= 0)
            return false;
        QString key, value;
        if (!decode(piece.left(eq), &key) || !decode(piece.mid(eq + 1), &value))
            return false;
        mParams.append({key, value});
    }
    return true;
}

bool SrvParams::has(const QString &key) const
{
    for (const auto &param : mParams)
        if (param.first == key)
            return true;
    return false;
}

QString SrvParams::value(const QString &key) const
{
    for (const auto &param : mParams)
        if (param.first == key)
            return param.second;
    return QString();
}

QStringList SrvParams::list(const QString &key) const
{
    QStringList result;
    for (int i = 0; i < maxParams; ++i) {
        const QString indexed = key + u'[' + QString::number(i) + u']';
        if (!has(indexed))
            break;
        result << value(indexed);
    }
    return result;
}

QMap<QString, QString> SrvParams::map(const QString &key) const
{
    QMap<QString, QString> result;
    const QString prefix = key + u'[';
    // With key "g", "g[12]" gives mid(2, 5 - 2 - 1) = "12". A repeated entry keeps its last value,
    // while value() returns the first.
    for (const auto &param : mParams)
        if (param.first.startsWith(prefix) && param.first.endsWith(u']'))
            result.insert(param.first.mid(prefix.size(), param.first.size() - prefix.size() - 1), param.second);
    return result;
}
