/*
 * Reads markup once from left to right and writes a new text from it, never copying a tag as it
 * came. filter finds each "<", sends the text before it through safeText, has readTag split the
 * tag into a name and decoded attributes, and has writeTag build it again from what the policy
 * allows, with keptValue judging each value. The names of elements written but not yet closed
 * stand on a local list, so the result is balanced however the input nests. Nothing is kept
 * between calls but constant tables and expressions.
 */
#include "core/khtmlfilter.h"

#include <QPair>
#include <QRegularExpression>

namespace {

// Elements whose whole content goes with them: scripts, styles, frames and the like.
bool dropsContent(const QString &name)
{
    // Lower case, as readTag makes every name. filter asks this before it looks at the policy, so
    // listing one of these there does not bring it back.
    static const QStringList names = {
        QStringLiteral("script"),   QStringLiteral("style"),     QStringLiteral("iframe"),   QStringLiteral("object"),
        QStringLiteral("embed"),    QStringLiteral("noscript"),  QStringLiteral("textarea"), QStringLiteral("title"),
        QStringLiteral("template"), QStringLiteral("svg"),       QStringLiteral("math"),     QStringLiteral("select"),
        QStringLiteral("xmp"),      QStringLiteral("noembed"),   QStringLiteral("noframes"), QStringLiteral("frameset"),
        QStringLiteral("applet"),   QStringLiteral("plaintext"), QStringLiteral("head")};
    return names.contains(name);
}

bool isVoid(const QString &name)
{
    return name == QLatin1String("br") || name == QLatin1String("img");
}

// One character reference at text[at] ('&'), decoded; -1 in *length when it is none.
QString decodeReference(const QString &text, qsizetype at, qsizetype *length)
{
    // \G holds the match to the given position, so a reference further on is not taken for this
    // one. The semicolon is optional here: "&#106" is decoded too, and a policy check sees the
    // letter and not its number.
    static const QRegularExpression reference(
        QStringLiteral("\\G&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[A-Za-z][A-Za-z0-9]{0,31});?"));
    const QRegularExpressionMatch match = reference.match(text, at);
    *length = -1;
    if (!match.hasMatch())
        return QString();
    const QString name = match.captured(1);
    uint code = 0;
    bool ok = false;
    // The prefix is cut before the conversion: "&#x41;" gives "41" in base 16, code 65, the letter
    // A, and a length of 6. A name leaves ok false and goes on to the table below.
    if (name.startsWith(QLatin1String("#x")) || name.startsWith(QLatin1String("#X")))
        code = name.mid(2).toUInt(&ok, 16);
    else if (name.startsWith(u'#'))
        code = name.mid(1).toUInt(&ok, 10);
    if (ok) {
        *length = match.capturedLength();
        // Zero, half of a surrogate pair and numbers past the end of Unicode are no characters;
        // the replacement character stands in, and the reference still counts as read.
        if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return QString(QChar::ReplacementCharacter);
        const char32_t c = code;
        return QString::fromUcs4(&c, 1);
    }
    static const QHash<QString, QString> named = {
        {QStringLiteral("amp"), QStringLiteral("&")},     {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},      {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")},    {QStringLiteral("nbsp"), QString(QChar(0xA0))},
        {QStringLiteral("colon"), QStringLiteral(":")},   {QStringLiteral("Tab"), QStringLiteral("\t")},
        {QStringLiteral("NewLine"), QStringLiteral("\n")}};
    const auto found = named.constFind(name);
    if (found == named.constEnd())
        return QString();
    *length = match.capturedLength();
    return *found;
}

// Decodes once and does not look at its own output again: "&amp;lt;" becomes "&lt;" and not "<".
// The result is plain text for the checks; writeTag escapes it again.
QString decodeAttribute(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value.at(i) == u'&') {
            qsizetype length = -1;
            const QString decoded = decodeReference(value, i, &length);
            if (length > 0) {
                out += decoded;
                i += length - 1;
                continue;
            }
        }
        out += value.at(i);
    }
    return out;
}

// Text between tags: references stay as written, anything else that could start markup
// is escaped.
QString safeText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'&') {
            // Stricter than the pattern for attributes: without its semicolon a reference is
            // escaped, so "&lt" becomes "&amp;lt". One with a semicolon passes even if its name is
            // unknown here, since a reference cannot open a tag.
            static const QRegularExpression reference(
                QStringLiteral("\\G&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[A-Za-z][A-Za-z0-9]{0,31});"));
            const QRegularExpressionMatch match = reference.match(text, i);
            if (match.hasMatch()) {
                out += match.captured();
                i += match.capturedLength() - 1;
            } else {
                out += QLatin1String("&amp;");
            }
        } else if (c == u'<') {
            out += QLatin1String("&lt;");
        } else if (c == u'>') {
            out += QLatin1String("&gt;");
        } else if (c == u'"') {
            out += QLatin1String("&quot;");
        } else {
            out += c;
        }
    }
    return out;
}

// A value made of plain words, numbers, colours and quoted names: no url(), no
// expression, no escape, no at-rule.
bool isPlainStyleValue(const QString &value)
{
    static const QRegularExpression plain(QStringLiteral("^[#A-Za-z0-9 ,.%'-]+$"));
    return !value.isEmpty() && value.size() <= KHtmlFilter::MaxStyleValue && plain.match(value).hasMatch();
}

// A tag as readTag took it apart: name and attribute names in lower case, values decoded.
// Attributes stay in their written order, repeats included, which matters to writeTag, where the
// first usable one wins.
struct TTag
{
    QString name;
    bool closing = false;
    QList<QPair<QString, QString>> attributes;
};

// Reads the tag at html[at] ('<'); the position after it, or -1 when it never ends.
qsizetype readTag(const QString &html, qsizetype at, TTag *tag)
{
    const qsizetype n = html.size();
    qsizetype i = at + 1;
    if (i < n && html.at(i) == u'/') {
        tag->closing = true;
        ++i;
    }
    const qsizetype nameStart = i;
    // The name ends at the first character that is not an ASCII letter, digit or underscore. What
    // follows is read as an attribute: "<o:p>" is an "o" with an attribute ":p".
    while (i < n && html.at(i).unicode() < 0x80 && (html.at(i).isLetterOrNumber() || html.at(i) == u'_'))
        ++i;
    tag->name = html.mid(nameStart, i - nameStart).toLower();
    while (i < n) {
        const QChar c = html.at(i);
        if (c == u'>')
            return i + 1;
        // A "/" counts as a blank, so "<br/>" and "<br>" read the same, and a self-closed "<svg/>"
        // is still an opening tag.
        if (c.isSpace() || c == u'/') {
            ++i;
            continue;
        }
        const qsizetype attrStart = i;
        while (i < n && !html.at(i).isSpace() && html.at(i) != u'=' && html.at(i) != u'>' && html.at(i) != u'/')
            ++i;
        const QString attr = html.mid(attrStart, i - attrStart).toLower();
        while (i < n && html.at(i).isSpace())
            ++i;
        QString value;
        if (i < n && html.at(i) == u'=') {
            ++i;
            while (i < n && html.at(i).isSpace())
                ++i;
            if (i < n && (html.at(i) == u'"' || html.at(i) == u'\'')) {
                const QChar quote = html.at(i);
                // A ">" inside quotes belongs to the value. A quote that never closes leaves the
                // tag unfinished, and filter then drops the rest of the input.
                const qsizetype end = html.indexOf(quote, i + 1);
                if (end < 0)
                    return -1;
                value = html.mid(i + 1, end - i - 1);
                i = end + 1;
            } else {
                const qsizetype valueStart = i;
                while (i < n && !html.at(i).isSpace() && html.at(i) != u'>')
                    ++i;
                value = html.mid(valueStart, i - valueStart);
            }
        }
        // A stray "=" gives an empty name; its value is read past and dropped, which also keeps
        // this loop moving forward.
        if (!attr.isEmpty())
            tag->attributes.append({attr, decodeAttribute(value)});
    }
    return -1;
}

// Returns the value to write, still unescaped, or an empty string to leave the attribute out. An
// attribute without a rule here is left out even if the policy lists it, so allowing a new one
// needs a branch here as well.
QString keptValue(const TTag &tag, const QString &attr, const QString &value, const KHtmlFilter::TPolicy &policy)
{
    if (attr == QLatin1String("style"))
        return KHtmlFilter::safeStyle(value, policy.styleProperties);
    if (attr == QLatin1String("href"))
        return policy.href ? policy.href(value) : QString();
    if (attr == QLatin1String("src"))
        return policy.image && tag.name == QLatin1String("img") ? policy.image(value) : QString();
    if (attr == QLatin1String("width") || attr == QLatin1String("height")) {
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,4}$"));
        return digits.match(value).hasMatch() ? value : QString();
    }
    if (attr == QLatin1String("title") || attr == QLatin1String("alt"))
        return value.left(KHtmlFilter::MaxText);
    if (attr == QLatin1String("align")) {
        static const QStringList words = {QStringLiteral("left"), QStringLiteral("right"), QStringLiteral("center"),
                                          QStringLiteral("justify")};
        return words.contains(value.trimmed().toLower()) ? value.trimmed().toLower() : QString();
    }
    if (attr == QLatin1String("dir")) {
        static const QStringList words = {QStringLiteral("ltr"), QStringLiteral("rtl")};
        return words.contains(value.trimmed().toLower()) ? value.trimmed().toLower() : QString();
    }
    return QString();
}

QString writeTag(const TTag &tag, const KHtmlFilter::TPolicy &policy)
{
    const QStringList allowed = policy.elements.value(tag.name);
    QString out = u'<' + tag.name;
    QStringList written;
    bool pictureRefused = false;
    bool pictureKept = false;
    for (const auto &[attr, value] : tag.attributes) {
        if (!allowed.contains(attr))
            continue;
        // Judged before the test for repeats, so a second "src" is checked too and can still
        // refuse the picture.
        const QString kept = keptValue(tag, attr, value, policy);
        if (attr == QLatin1String("src")) {
            // A picture with one refused source is no picture of ours.
            pictureRefused = pictureRefused || kept.isEmpty();
            pictureKept = !kept.isEmpty();
        }
        if (kept.isEmpty() || written.contains(attr))
            continue;
        written << attr;
        // The decoded value is escaped again, so a quote that came in as a reference cannot end
        // the attribute.
        out += u' ' + attr + QLatin1String("=\"") + kept.toHtmlEscaped() + u'"';
    }
    if (tag.name == QLatin1String("img") && (pictureRefused || !pictureKept))
        return QString();
    return out + (isVoid(tag.name) ? QLatin1String(" />") : QLatin1String(">"));
}

} // namespace

QString KHtmlFilter::safeStyle(const QString &style, const QStringList &properties)
{
    QStringList kept;
    for (const QString &declaration : style.split(u';')) {
        const qsizetype colon = declaration.indexOf(u':');
        if (colon < 0)
            continue;
        const QString property = declaration.left(colon).trimmed().toLower();
        const QString value = declaration.mid(colon + 1).trimmed();
        if (properties.contains(property) && isPlainStyleValue(value))
            kept << property + u':' + value + u';';
    }
    return kept.join(u' ');
}

QString KHtmlFilter::filter(const QString &html, const TPolicy &policy)
{
    QString out;
    out.reserve(html.size());
    QStringList open;
    const qsizetype n = html.size();
    qsizetype textStart = 0;
    qsizetype i = 0;
    // Writes the text from textStart up to end. A branch that consumes markup must then move
    // textStart past it, or the markup would come out as text at the next flush.
    const auto flushText = [&](qsizetype end) {
        if (end > textStart)
            out += safeText(html.mid(textStart, end - textStart));
    };
    while (i < n) {
        i = html.indexOf(u'<', i);
        if (i < 0)
            break;
        const QChar next = i + 1 < n ? html.at(i + 1) : QChar();
        if (html.mid(i, 4) == QLatin1String("<!--")) {
            flushText(i);
            const qsizetype end = html.indexOf(QLatin1String("-->"), i + 4);
            i = end < 0 ? n : end + 3;
            textStart = i;
            continue;
        }
        if (next == u'!' || next == u'?') {
            flushText(i);
            const qsizetype end = html.indexOf(u'>', i);
            i = end < 0 ? n : end + 1;
            textStart = i;
            continue;
        }
        const bool closing = next == u'/';
        const QChar first = i + 1 + closing < n ? html.at(i + 1 + closing) : QChar();
        if (!(first.unicode() < 0x80 && first.isLetter())) {
            // A "<" that starts no tag is text.
            ++i;
            continue;
        }
        flushText(i);
        TTag tag;
        const qsizetype after = readTag(html, i, &tag);
        if (after < 0) {
            // An unfinished tag: what follows it is no text of ours.
            i = n;
            textStart = n;
            break;
        }
        i = after;
        textStart = i;
        if (!tag.closing && dropsContent(tag.name)) {
            // The name must be followed by a blank, "/" or ">", so "</scripts>" does not end a
            // script. Nothing in between is read as markup, and without an end tag the rest of the
            // input goes.
            const QRegularExpression end(QStringLiteral("</%1[\\s/>]").arg(tag.name),
                                         QRegularExpression::CaseInsensitiveOption);
            const QRegularExpressionMatch match = end.match(html, i);
            if (!match.hasMatch()) {
                i = n;
                textStart = n;
                break;
            }
            const qsizetype close = html.indexOf(u'>', match.capturedStart());
            i = close < 0 ? n : close + 1;
            textStart = i;
            continue;
        }
        // textStart already stands after the tag, so an element the policy does not name loses its
        // tags and keeps its text.
        if (!policy.elements.contains(tag.name))
            continue;
        if (tag.closing) {
            // Only what was opened here closes here, so a text never closes the page's own blocks.
            const qsizetype at = open.lastIndexOf(tag.name);
            if (at < 0)
                continue;
            // Elements opened later are closed first: with p, b and i open, "</b>" writes
            // "</i></b>" and leaves p.
            while (open.size() > at)
                out += QLatin1String("</") + open.takeLast() + u'>';
            continue;
        }
        const QString written = writeTag(tag, policy);
        if (written.isEmpty())
            continue;
        out += written;
        if (!isVoid(tag.name)) {
            // Bounded nesting: a deeper element is written as its text only.
            if (open.size() >= MaxDepth) {
                // Takes back the tag just added. Void elements do not come here and are written at
                // any depth.
                out.chop(written.size());
                continue;
            }
            open.append(tag.name);
        }
    }
    flushText(n);
    while (!open.isEmpty())
        out += QLatin1String("</") + open.takeLast() + u'>';
    return out;
}
