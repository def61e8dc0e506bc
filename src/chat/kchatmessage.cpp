#include "chat/kchatmessage.h"

#include "chat/kchatshortcuts.h"
#include "chat/knetworkchat.h"
#include "chat/ktextdocument.h"
#include "core/kclock.h"
#include "core/khtmlfilter.h"
#include "network/kcurrentnetwork.h"
#include "network/knetworkcache.h"
#include "network/knetworkservices.h"
#include "network/wire/kcnxmsgin.h"
#include "users/kuser.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"

#include <QDataStream>
#include <QDomElement>
#include <QGuiApplication>
#include <QIODevice>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QUrl>

namespace {

// wrapShortcutPictures writes these marks and unwrapShortcutPictures looks for them.
// cleanReceivedHtml must list the same two element names, or received messages would lose them.
const QString kSeqOpen = QStringLiteral("<tessaloom_seq>");
const QString kSeqClose = QStringLiteral("</tessaloom_seq>");
const QString kImgOpen = QStringLiteral("<tessaloom_img>");
const QString kImgClose = QStringLiteral("</tessaloom_img>");
const QString kInvitationMarker = QStringLiteral("__INVITATIONACCEPTED__");

// The five built-in pictures that older clients know by number.
const QString kNumberedSmileys[] = {QStringLiteral(":/smileys/unhappy.png"), QStringLiteral(":/smileys/happy.png"),
                                    QStringLiteral(":/smileys/heart.png"), QStringLiteral(":/smileys/star.png"),
                                    QStringLiteral(":/smileys/clock.png")};

QDateTime chatNow()
{
    return KClock::now().toUTC();
}

KUserMe *meOf(KNetwork *network)
{
    return KNetworkServices::me(network);
}

bool showsNothing(const QString &html)
{
    KTextDocument doc(false);
    doc.setHtml(html);
    return doc.toPlainText().trimmed().isEmpty();
}

// A string of the Qt 4 stream form: a byte length (all ones for a null string), then
// UTF-16 big-endian; no longer than what is left before end.
bool readString(QDataStream &in, qint64 end, QString *out)
{
    quint32 bytes = 0;
    in >> bytes;
    if (in.status() != QDataStream::Ok)
        return false;
    if (bytes == 0xFFFFFFFFu) {
        *out = QString();
        return true;
    }
    // The length is compared with what is left before the buffer is reserved, so a damaged one
    // cannot ask for gigabytes. An odd count cannot hold 16-bit units.
    if ((bytes & 1u) || qint64(bytes) > end - in.device()->pos())
        return false;
    QByteArray raw(qsizetype(bytes), Qt::Uninitialized);
    if (in.readRawData(raw.data(), int(bytes)) != int(bytes))
        return false;
    QString s(qsizetype(bytes / 2), Qt::Uninitialized);
    for (qsizetype i = 0; i < s.size(); ++i)
        s[i] = QChar(ushort((uchar(raw.at(2 * i)) << 8) | uchar(raw.at(2 * i + 1))));
    *out = bytes == 0 ? QString(QLatin1String("")) : s;
    return true;
}

// Writes what readString reads: "hi" becomes the length 4 and the bytes 00 68 00 69. A null string
// is the all-ones length alone, so null and empty stay apart.
void writeString(QDataStream &out, const QString &s)
{
    if (s.isNull()) {
        out << quint32(0xFFFFFFFFu);
        return;
    }
    out << quint32(s.size() * 2);
    QByteArray raw(s.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < s.size(); ++i) {
        raw[2 * i] = char(s.at(i).unicode() >> 8);
        raw[2 * i + 1] = char(s.at(i).unicode() & 0xFF);
    }
    out.writeRawData(raw.constData(), int(raw.size()));
}

void writeTime(QDataStream &out, const QDateTime &time)
{
    QDateTime t = time;
    // Local times keep this value and are written as they stand; readTime takes everything except
    // 2 and 3 as local. Other valid times are turned into UTC first, so the moment is kept but not
    // the offset.
    quint8 kind = 0xFF;
    if (t.isValid() && t.timeSpec() != Qt::LocalTime) {
        t = t.toUTC();
        kind = 2;
    }
    const QDate d = t.date();
    const QTime tm = t.time();
    out << quint32(d.isValid() ? d.toJulianDay() : 0) << quint32(tm.isValid() ? tm.msecsSinceStartOfDay() : 0xFFFFFFFFu)
        << kind;
}

bool readTime(QDataStream &in, QDateTime *time)
{
    quint32 day = 0;
    quint32 ms = 0;
    quint8 kind = 0;
    in >> day >> ms >> kind;
    if (in.status() != QDataStream::Ok)
        return false;
    const QDate d = QDate::fromJulianDay(day);
    // A day has 86400000 milliseconds; that value or more, like the all-ones mark from writeTime,
    // gives a null time.
    const QTime t = ms == 0xFFFFFFFFu || ms >= 86400000u ? QTime() : QTime::fromMSecsSinceStartOfDay(int(ms));
    // Offsets were written as UTC; local times stay local.
    *time = QDateTime(d, t, kind == 2 || kind == 3 ? Qt::UTC : Qt::LocalTime);
    return true;
}

// A negative end stands for the end of the device, and an end beyond it is pulled back, so the
// length checks measure against bytes that exist.
qint64 endOf(QDataStream &in, qint64 end)
{
    const qint64 size = in.device() ? in.device()->size() : 0;
    return end < 0 || end > size ? size : end;
}

// Holds a record's plain values before ids are turned into users, which lets a record be skipped
// without a network.
struct TRecordFields
{
    qint32 id = 0;
    bool fromServer = false;
    QDateTime time;
    qint32 senderId = 0;
    QList<qint32> recipientIds;
    QString text;
    QString html;
    QString info;
};

// Reads in the exact order of writeMessageRecord. The names of sender and recipients are read only
// to get past them.
bool readFields(QDataStream &in, qint64 end, TRecordFields *f)
{
    if (!in.device())
        return false;
    end = endOf(in, end);
    quint8 server = 0;
    in >> f->id >> server;
    f->fromServer = server != 0;
    if (in.status() != QDataStream::Ok || !readTime(in, &f->time))
        return false;
    QString ignored;
    in >> f->senderId;
    if (in.status() != QDataStream::Ok || !readString(in, end, &ignored))
        return false;
    quint32 count = 0;
    in >> count;
    // Each id takes four bytes, so 1000 ids need 4000 bytes before end. The product is made in 64
    // bits because a damaged count could wrap in 32.
    if (in.status() != QDataStream::Ok || qint64(count) * 4 > end - in.device()->pos())
        return false;
    for (quint32 i = 0; i < count; ++i) {
        qint32 id = 0;
        in >> id;
        f->recipientIds << id;
    }
    in >> count;
    // The same bound holds for names, as even a null name takes the four bytes of its length.
    if (in.status() != QDataStream::Ok || qint64(count) * 4 > end - in.device()->pos())
        return false;
    for (quint32 i = 0; i < count; ++i) {
        if (!readString(in, end, &ignored))
            return false;
    }
    // The fixed-size fields are read without a look at end, so the position is compared once more
    // here.
    return readString(in, end, &f->text) && readString(in, end, &f->html) && readString(in, end, &f->info)
        && in.device()->pos() <= end;
}

} // namespace

KChatMessage::KChatMessage() = default;

KChatMessage::~KChatMessage() = default;

KUser *KChatMessage::sender() const
{
    return mSender.data();
}

QList<KUser *> KChatMessage::recipients() const
{
    QList<KUser *> users;
    for (const QPointer<KUser> &u : mRecipients) {
        if (u)
            users << u.data();
    }
    return users;
}

void KChatMessage::setRecipients(const QList<KUser *> &users)
{
    mRecipients.clear();
    for (KUser *u : users)
        mRecipients << QPointer<KUser>(u);
}

KChatMessage *KChatMessage::createOutgoing(KNetwork *network, const QList<KUser *> &users, const QString &html)
{
    auto *m = new KChatMessage;
    m->mSender = meOf(network);
    m->setRecipients(users);
    m->mTime = chatNow();
    m->mText = htmlToCompactText(html);
    m->mHtml = wrapShortcutPictures(html);
    return m;
}

// The html is stored as given, without filtering. createIncoming therefore starts from an empty
// string and sets the cleaned html itself.
KChatMessage *KChatMessage::createFromUser(KUser *user, const QString &html)
{
    auto *m = new KChatMessage;
    m->mSender = user;
    if (KUserMe *me = meOf(user ? user->network() : nullptr))
        m->mRecipients << QPointer<KUser>(me);
    m->mTime = chatNow();
    m->mHtml = html;
    m->mText = htmlToCompactText(html);
    return m;
}

// Reads one string whose form depends on the sender: html from version 3 on, compact text before
// that. Returns null for a message that is bad or shows nothing after cleaning, so callers must
// test the result.
KChatMessage *KChatMessage::createIncoming(KCnxMsgIn &message, KUser *user)
{
    QString s;
    message >> s;
    auto *m = createFromUser(user, QString());
    if (user && user->isVersion3OrLater()) {
        m->mHtml = cleanReceivedHtml(s);
        // Taken from the cleaned html, so what the filter removed does not come back through the
        // text.
        m->mText = htmlToCompactText(m->mHtml);
    } else {
        m->mText = s;
        m->mHtml = cleanReceivedHtml(compactTextToHtml(s));
    }
    if (message.isBad() || showsNothing(m->mHtml)) {
        delete m;
        return nullptr;
    }
    return m;
}

KChatMessage *KChatMessage::fromServerElement(KNetwork *network, const QDomElement &element)
{
    const auto child = [&](const char *tag) { return element.firstChildElement(QString::fromLatin1(tag)).text(); };
    auto *m = new KChatMessage;
    m->mId = child("id").toInt();
    KUserList *users = KNetworkServices::users(network);
    m->mSender = users ? users->userById(child("senderid").toInt()) : nullptr;
    m->mTime = QDateTime::fromString(child("creationdate"), Qt::ISODate);
    m->mFromServer = true;
    if (KUserMe *me = meOf(network))
        m->mRecipients << QPointer<KUser>(me);
    QString remaining;
    QString info = parseSpecialText(child("text"), &remaining);
    // Only the server tells of an accepted invitation, once, for a contact that this
    // sign-in made mine: the same text from anyone else is that sender's own words.
    if (!info.isEmpty() && !(users && m->mSender && users->takeNewContact(m->mSender->id()))) {
        // The marker goes back into the text, since parseSpecialText took it out of remaining.
        // takeNewContact is asked only when a marker was found, so an ordinary message does not
        // touch the new contacts.
        info.clear();
        remaining = child("text");
    }
    m->mText = remaining;
    if (!info.isEmpty())
        m->mInfoText = info;
    const QString html = child("html");
    m->mHtml = cleanReceivedHtml(html.isEmpty() ? compactTextToHtml(remaining) : html);
    // An acceptance without words has nothing to show in its html but has an info text, and is
    // kept.
    if (m->mInfoText.isEmpty() && showsNothing(m->mHtml)) {
        delete m;
        return nullptr;
    }
    return m;
}

const KChatShortcuts *KChatMessage::currentShortcuts()
{
    KNetworkChat *chat = KCurrentNetwork::chat();
    return chat ? chat->shortcuts() : nullptr;
}

// Walks the document fragment by fragment and writes a code where the format differs from the
// state noted so far. The codes b, i and u are switches: a plain a, a bold b and a plain c give
// a/bb/bc. compactTextToHtml reads the codes back.
QString KChatMessage::htmlToCompactText(const QString &html, const KChatShortcuts *shortcuts)
{
    KTextDocument doc(false);
    doc.setHtml(html);
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool link = false;
    QRgb colour = qRgb(0, 0, 0);
    QString out;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat format = fragment.charFormat();
            if (format.isImageFormat()) {
                const QString name = format.toImageFormat().name();
                QString code;
                // The number is the place in kNumberedSmileys plus one, three digits wide: the
                // heart, at index 2, gives /o003. Reordering the table would change what peers
                // see.
                for (int i = 0; i < 5; ++i) {
                    if (name == kNumberedSmileys[i])
                        code = QStringLiteral("/o%1").arg(i + 1, 3, 10, QLatin1Char('0'));
                }
                if (code.isEmpty())
                    code = shortcuts && shortcuts->hasPicture(name) ? shortcuts->sequenceOfPicture(name)
                                                                    : QStringLiteral("{Image}");
                // Equal pictures side by side can share one fragment, whose length tells how many
                // there are.
                for (int n = 0; n < fragment.length(); ++n)
                    out += code;
                continue;
            }
            // A link is written as its visible text between two /l codes; its address is not
            // carried. Format changes inside it are passed over, as compactTextToHtml applies no
            // codes between the two.
            if (format.isAnchor() != link) {
                out += QLatin1String("/l");
                link = format.isAnchor();
            } else if (!link) {
                const bool b = format.fontWeight() > QFont::Normal;
                if (b != bold) {
                    out += QLatin1String("/b");
                    bold = b;
                }
                if (format.fontItalic() != italic) {
                    out += QLatin1String("/i");
                    italic = format.fontItalic();
                }
                if (format.fontUnderline() != underline) {
                    out += QLatin1String("/u");
                    underline = format.fontUnderline();
                }
                const QRgb c = format.foreground().color().rgb() & 0xFFFFFF;
                if (c != (colour & 0xFFFFFF)) {
                    colour = c;
                    // Six hex digits without alpha, so pure red is /cff0000; the reader takes six
                    // characters after the c.
                    out += QStringLiteral("/c%1").arg(c, 6, 16, QLatin1Char('0'));
                }
            }
            QString text = fragment.text();
            // A slash starts a code, so a real one is doubled: 1/2 becomes 1//2.
            text.replace(QLatin1Char('/'), QLatin1String("//"));
            out += text;
        }
    }
    out.replace(QChar(0x2028), QLatin1Char('\n'));
    return out;
}

// Replays the codes into a document, where format is the state that a code changes for the text
// after it. A turn of the loop either ends it or removes at least a slash, so it ends for any
// input. Unknown codes and a lone slash at the end are dropped. The result is not filtered;
// createIncoming and fromServerElement pass it through cleanReceivedHtml.
QString KChatMessage::compactTextToHtml(const QString &input)
{
    QTextDocument doc;
    QTextCursor cursor(&doc);
    QTextCharFormat format;
    QFont font = QGuiApplication::font();
    font.setPointSize(12);
    format.setFont(font);
    format.setFontWeight(QFont::Normal);
    format.setFontItalic(false);
    format.setFontUnderline(false);
    format.setAnchor(false);
    QTextImageFormat picture;
    picture.setWidth(16);
    picture.setHeight(16);
    picture.setVerticalAlignment(QTextCharFormat::AlignTop);

    QString rest = input;
    rest.replace(QChar(0x0B), QLatin1Char('\n'));
    while (!rest.isEmpty()) {
        const qsizetype slash = rest.indexOf(QLatin1Char('/'));
        if (slash < 0) {
            cursor.insertText(rest, format);
            break;
        }
        if (slash > 0)
            cursor.insertText(rest.left(slash), format);
        rest.remove(0, slash + 1);
        if (rest.isEmpty())
            break;
        // Codes are matched without regard to case, so /B works like /b.
        const QChar code = rest.at(0).toLower();
        rest.remove(0, 1);
        switch (code.unicode()) {
        case '/': cursor.insertText(QStringLiteral("/"), format); break;
        case 'b': format.setFontWeight(format.fontWeight() == QFont::Bold ? QFont::Normal : QFont::Bold); break;
        case 'i': format.setFontItalic(!format.fontItalic()); break;
        case 'u': format.setFontUnderline(!format.fontUnderline()); break;
        case 'c':
            format.setForeground(QBrush(QColor(QLatin1Char('#') + rest.left(6))));
            rest.remove(0, 6);
            break;
        // Resets weight, slant, underline and link; the colour set by /c stays.
        case 'n':
            format.setFontWeight(QFont::Normal);
            format.setFontItalic(false);
            format.setFontUnderline(false);
            format.setAnchor(false);
            format.setAnchorHref(QString());
            break;
        // Collects the target up to the closing /l, undoing doubled slashes and dropping the slash
        // and letter of other codes: after the opening, a//b/l gives a/b. Without a closing /l the
        // whole rest is taken.
        case 'l': {
            QString target;
            qsizetype i = 0;
            for (; i < rest.size(); ++i) {
                if (rest.at(i) != QLatin1Char('/')) {
                    target += rest.at(i);
                    continue;
                }
                if (i + 1 >= rest.size())
                    break;
                const QChar next = rest.at(i + 1).toLower();
                ++i;
                if (next == QLatin1Char('/'))
                    target += QLatin1Char('/');
                else if (next == QLatin1Char('l'))
                    break;
            }
            rest.remove(0, qMin(i + 1, rest.size()));
            if (!target.isEmpty()) {
                // A copy carries the link, so the text that follows does not become part of it.
                QTextCharFormat anchor = format;
                anchor.setAnchor(true);
                anchor.setAnchorHref(target);
                cursor.insertText(target, anchor);
            }
            break;
        }
        case 'o': {
            // The three characters are used up even when they name no picture; what is not a
            // number reads as 0 and inserts nothing.
            const int n = rest.left(3).toInt();
            rest.remove(0, 3);
            if (n >= 1 && n <= 5) {
                picture.setName(kNumberedSmileys[n - 1]);
                cursor.insertImage(picture);
            }
            break;
        }
        default: break;
        }
    }
    return doc.toHtml();
}

// Finds only a source in double quotes; the 5 below is the length of the text searched for.
// Without the attribute the result is null, without a closing quote it is the rest of the tag.
QString KChatMessage::imageSource(const QString &tag)
{
    const qsizetype at = tag.indexOf(QLatin1String("src=\""));
    if (at < 0)
        return QString();
    const qsizetype from = at + 5;
    const qsizetype to = tag.indexOf(QLatin1Char('"'), from);
    return to < 0 ? tag.mid(from) : tag.mid(from, to - from);
}

// Puts the typed sequence in front of each picture that the shortcuts know, both inside marks, so
// that unwrapShortcutPictures can later choose between them. With null shortcuts the html comes
// back unchanged.
QString KChatMessage::wrapShortcutPictures(const QString &html, const KChatShortcuts *shortcuts)
{
    QString out = html;
    qsizetype at = out.indexOf(QLatin1String("<img"));
    while (at >= 0) {
        const qsizetype close = out.indexOf(QLatin1Char('>'), at);
        if (close < 0)
            break;
        const QString tag = out.mid(at, close - at + 1);
        const QString source = imageSource(tag);
        qsizetype next = close + 1;
        if (shortcuts && shortcuts->hasPicture(source)) {
            const QString wrapped =
                kSeqOpen + shortcuts->sequenceOfPicture(source) + kSeqClose + kImgOpen + tag + kImgClose;
            out.replace(at, tag.size(), wrapped);
            // The new text contains the image tag itself, so the search goes on behind it;
            // otherwise the same tag would be wrapped again without end.
            next = at + wrapped.size();
        }
        at = out.indexOf(QLatin1String("<img"), next);
    }
    return out;
}

// With emoticons 0 the typed sequence is shown and with 2 the picture. Another value shows
// built-in pictures and falls back to the sequence for the rest.
QString KChatMessage::unwrapShortcutPictures(const QString &html, int emoticons, const KChatShortcuts *shortcuts)
{
    QString out = html;
    qsizetype at = out.indexOf(kSeqOpen);
    while (at >= 0) {
        // A missing closing mark gives -1, which is below at and ends the loop.
        const qsizetype closeImg = out.indexOf(kImgClose);
        if (closeImg < at)
            break;
        const QString block = out.mid(at, closeImg + kImgClose.size() - at);
        const qsizetype seqEnd = block.indexOf(kSeqClose);
        const qsizetype imgStart = block.indexOf(kImgOpen);
        const QString sequence = seqEnd < 0 ? QString() : block.mid(kSeqOpen.size(), seqEnd - kSeqOpen.size());
        const QString tag = imgStart < 0
            ? QString()
            : block.mid(imgStart + kImgOpen.size(), block.size() - kImgClose.size() - imgStart - kImgOpen.size());
        QString replacement;
        if (emoticons == 0)
            replacement = sequence;
        else if (emoticons == 2)
            replacement = tag;
        else
            replacement = shortcuts && shortcuts->isBuiltInPicture(imageSource(tag)) ? tag : sequence;
        // Replaces each equal block in the text at once, so a picture used twice with the same
        // sequence takes one turn.
        out.replace(block, replacement);
        // Past what was put in, so that a hostile sequence cannot make the search loop.
        at = out.indexOf(kSeqOpen, at + replacement.size());
    }
    return out;
}

// A null result means ordinary text, which goes to remaining unchanged. The marker alone or
// followed by __NOMESSAGE__ gives the short sentence and nothing remaining; the marker followed by
// Hello gives the longer one and Hello.
QString KChatMessage::parseSpecialText(const QString &text, QString *remaining)
{
    if (!text.startsWith(kInvitationMarker)) {
        *remaining = text;
        return QString();
    }
    QString rest = text;
    rest.remove(kInvitationMarker);
    if (!rest.isEmpty() && rest != QLatin1String("__NOMESSAGE__")) {
        *remaining = rest;
        return tr("The invitation you made has been accepted : ");
    }
    *remaining = QString();
    return tr("The invitation you made has been accepted.");
}

bool KChatMessage::isAllowedPicture(const QString &source)
{
    // Anchored at both ends and limited to letters, so the pattern admits no subfolder and no
    // other resource.
    static const QRegularExpression smiley(QStringLiteral("^:/smileys/[A-Za-z]+\\.png$"));
    // The image cache's own form of a name, the one the documents read.
    return smiley.match(source).hasMatch() || KNetworkCache::isValidName(source);
}

QString KChatMessage::receivedLink(const QString &target)
{
    const QString trimmed = target.trimmed();
    for (const QChar c : trimmed) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return QString();
    }
    const QUrl url(trimmed, QUrl::TolerantMode);
    if (!url.isValid())
        return QString();
    const QString scheme = url.scheme().toLower();
    static const QStringList schemes = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto"),
                                        QStringLiteral("tessaloom")};
    // Of the chat's own actions, only the recommendation travels between users.
    const bool recommendation = scheme == QLatin1String("chat")
        && url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
        && url.path().startsWith(QLatin1String("/makemeturn_inviterequest/"));
    // An address without a scheme is refused as well. The exception fits the link that
    // KChat::recommendUser builds; if one changes, the other must follow.
    if (!schemes.contains(scheme) && !recommendation)
        return QString();
    // As the user sees it: the view takes it back as an address.
    return url.toString();
}

QString KChatMessage::cleanReceivedHtml(const QString &html)
{
    // What our own messages hold: the input's text formats, pictures of our own and of
    // the image cache, links, and the markup of shortcut pictures.
    static const KHtmlFilter::TPolicy policy = [] {
        // Built once, on the first call, and shared by later ones. Each element is listed with the
        // attributes that go with it.
        KHtmlFilter::TPolicy p;
        const QStringList styled = {QStringLiteral("style")};
        for (const char *name : {"body", "span", "b", "i", "u"})
            p.elements.insert(QString::fromLatin1(name), styled);
        p.elements.insert(QStringLiteral("p"),
                          {QStringLiteral("style"), QStringLiteral("align"), QStringLiteral("dir")});
        p.elements.insert(QStringLiteral("br"), {});
        p.elements.insert(QStringLiteral("a"), {QStringLiteral("href"), QStringLiteral("title")});
        p.elements.insert(QStringLiteral("img"),
                          {QStringLiteral("src"), QStringLiteral("width"), QStringLiteral("height"),
                           QStringLiteral("alt"), QStringLiteral("title"), QStringLiteral("style")});
        // Listed so that unwrapShortcutPictures can still find the pairs in a received message.
        p.elements.insert(QStringLiteral("tessaloom_seq"), {});
        p.elements.insert(QStringLiteral("tessaloom_img"), {});
        p.styleProperties = {QStringLiteral("color"),
                             QStringLiteral("font-family"),
                             QStringLiteral("font-size"),
                             QStringLiteral("font-weight"),
                             QStringLiteral("font-style"),
                             QStringLiteral("text-decoration"),
                             QStringLiteral("vertical-align"),
                             QStringLiteral("margin-top"),
                             QStringLiteral("margin-bottom"),
                             QStringLiteral("margin-left"),
                             QStringLiteral("margin-right"),
                             QStringLiteral("text-indent"),
                             QStringLiteral("-qt-block-indent"),
                             QStringLiteral("-qt-paragraph-type")};
        p.href = receivedLink;
        p.image = [](const QString &source) { return isAllowedPicture(source) ? source : QString(); };
        return p;
    }();
    return KHtmlFilter::filter(html, policy);
}

// The order is the file format and must match readFields. With no recipients and empty strings a
// record takes 42 bytes: 4 for the id, 1 for the flag, 9 for the time, 4 for the sender's id, 8
// for the two counts and 16 for four string lengths.
void KChatMessage::writeMessageRecord(QDataStream &out, const KChatMessage &m)
{
    out << m.mId << quint8(m.mFromServer ? 1 : 0);
    writeTime(out, m.mTime);
    out << qint32(m.mSender ? m.mSender->id() : 0);
    writeString(out, m.mSender ? m.mSender->name() : QString());
    // Taken once, so the lists of ids and names below hold the same users in the same order.
    const QList<KUser *> users = m.recipients();
    out << quint32(users.size());
    for (KUser *u : users)
        out << qint32(u->id());
    out << quint32(users.size());
    for (KUser *u : users)
        writeString(out, u->name());
    writeString(out, m.mText);
    writeString(out, m.mHtml);
    writeString(out, m.mInfoText);
}

// Fills the message even when the record is damaged and reports that through the result;
// KChatHistory::read then deletes it. An id that finds no user leaves the sender null or is left
// out of the recipients.
bool KChatMessage::readMessageRecord(QDataStream &in, KChatMessage *m, KNetwork *network, qint64 end)
{
    TRecordFields f;
    const bool whole = readFields(in, end, &f);
    KUserList *users = KNetworkServices::users(network);
    m->mId = f.id;
    m->mFromServer = f.fromServer;
    m->mTime = f.time;
    m->mSender = users ? users->userById(f.senderId) : nullptr;
    m->mRecipients.clear();
    for (qint32 id : std::as_const(f.recipientIds)) {
        if (KUser *u = users ? users->userById(id) : nullptr)
            m->mRecipients << QPointer<KUser>(u);
    }
    m->mText = f.text;
    m->mHtml = f.html;
    m->mInfoText = f.info;
    // The record does not hold this flag, so it comes back as true even for a message whose alert
    // was off.
    m->mSoundAlert = true;
    return whole;
}

// Parses in full and throws the values away, so the history's walks and its reading agree on where
// a record ends.
bool KChatMessage::skipMessageRecord(QDataStream &in, qint64 end)
{
    TRecordFields f;
    return readFields(in, end, &f);
}
