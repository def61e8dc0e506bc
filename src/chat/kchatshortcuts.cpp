#include "chat/kchatshortcuts.h"

#include "core/klog.h"
#include "network/knetworkservices.h"
#include "network/knetworkcache.h"
#include "users/kuser.h"

#include <QDomDocument>
#include <QFile>
#include <QSaveFile>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTextStream>

namespace {

struct TBuiltIn
{
    const char *picture;
    QList<const char *> sequences;
};

const QList<TBuiltIn> &builtInTable()
{
    static const QList<TBuiltIn> table = {
        {":/smileys/unhappy.png", {":-(", ":("}},
        {":/smileys/happy.png", {":-)", ":)"}},
        {":/smileys/heart.png", {"(l)"}},
        {":/smileys/star.png", {"(*)"}},
        {":/smileys/clock.png", {"(o)"}},
        {":/smileys/wink.png", {";)", ";-)"}},
        {":/smileys/wonder.png", {":-o", ":-O", ":o", ":O"}},
        {":/smileys/veryHappy.png", {":d", ":D", ":-d", ":-D"}},
        {":/smileys/tongue.png", {":p", ":P", ":-p", ":-P"}},
        {":/smileys/whistle.png", {":whistle:"}},
        {":/smileys/smile.png", {"=)"}},
    };
    return table;
}

QString xmlEscaped(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    out.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    out.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return out;
}

} // namespace

KChatShortcuts::KChatShortcuts(KNetworkCache *cache)
    : QObject(cache)
    , mCache(cache)
{
    for (const TBuiltIn &b : builtInTable()) {
        for (const char *s : b.sequences)
            mPictures.insert(QString::fromLatin1(s), QString::fromLatin1(b.picture));
    }
    // Ascending order: a built-in picture keeps the last of its sequences.
    for (auto it = mPictures.cbegin(); it != mPictures.cend(); ++it) {
        mSequences.insert(it.value(), it.key());
        mSizes.insert(it.key(), QSize(16, 16));
    }
    loadShortcuts();
}

KChatShortcuts::~KChatShortcuts() = default;

QStringList KChatShortcuts::builtInPictures()
{
    QStringList pictures;
    for (const TBuiltIn &b : builtInTable())
        pictures << QString::fromLatin1(b.picture);
    return pictures;
}

QString KChatShortcuts::shortcutsFilePath() const
{
    KNetwork *network = mCache ? mCache->network() : nullptr;
    return KNetworkServices::dataPath(network) + QStringLiteral("/chat_shortcuts.xml");
}

bool KChatShortcuts::isBuiltInPicture(const QString &picture) const
{
    return picture.startsWith(QLatin1String(":/smileys/")) && mSequences.contains(picture);
}

void KChatShortcuts::loadShortcuts()
{
    QFile file(shortcutsFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return;
    QDomDocument doc;
    if (!doc.setContent(&file))
        return;
    int read = 0;
    const QDomElement root = doc.documentElement();
    for (QDomElement e = root.firstChildElement(QStringLiteral("shortcut")); !e.isNull() && read < MaxFileEntries;
         e = e.nextSiblingElement(QStringLiteral("shortcut")), ++read) {
        const QString sequence = e.firstChildElement(QStringLiteral("sequence")).text();
        const QString url = e.firstChildElement(QStringLiteral("url")).text();
        const int width = e.firstChildElement(QStringLiteral("width")).text().toInt();
        const int height = e.firstChildElement(QStringLiteral("height")).text().toInt();
        if (sequence.isEmpty() || url.isEmpty() || isBuiltInPicture(url) || width <= 0 || height <= 0)
            continue;
        KUser *owner = KNetworkCache::ressourceOwner(url, mCache ? mCache->network() : nullptr);
        if (!owner || !owner->isMe())
            continue;
        mPictures.insert(sequence, url);
        mSizes.insert(sequence, QSize(width, height));
        mSequences.insert(url, sequence);
    }
}

void KChatShortcuts::saveShortcuts()
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<shortcuts>";
    for (auto it = mPictures.cbegin(); it != mPictures.cend(); ++it) {
        if (isBuiltInPicture(it.value()))
            continue;
        const QSize size = mSizes.value(it.key());
        text += "<shortcut><sequence>" + xmlEscaped(it.key()).toUtf8() + "</sequence><url>" + it.value().toUtf8()
            + "</url><width>" + QByteArray::number(size.width()) + "</width><height>"
            + QByteArray::number(size.height()) + "</height></shortcut>";
    }
    text += "</shortcuts>";
    QDomDocument doc;
    if (!doc.setContent(text))
        return;
    QSaveFile file(shortcutsFilePath());
    if (!file.open(QIODevice::WriteOnly))
        return;
    QTextStream out(&file);
    doc.save(out, 2, QDomNode::EncodingFromDocument);
    out.flush();
    if (!file.commit())
        qCWarning(lcChat) << "cannot write the chat shortcuts";
}

void KChatShortcuts::addShortcut(const QString &sequence, const QString &picture, const QSize &size)
{
    if (picture.isEmpty() || mPictures.value(sequence) == picture)
        return;
    mPictures.insert(sequence, picture);
    mSizes.insert(sequence, size);
    mSequences.insert(picture, sequence);
    saveShortcuts();
}

void KChatShortcuts::setShortcutSequence(const QString &picture, const QString &sequence)
{
    const QString old = mSequences.value(picture);
    const QSize size = mSizes.take(old);
    mPictures.remove(old);
    mSequences.insert(picture, sequence);
    mPictures.insert(sequence, picture);
    mSizes.insert(sequence, size);
    saveShortcuts();
}

void KChatShortcuts::removeShortcutPicture(const QString &picture)
{
    const QString sequence = mSequences.take(picture);
    mPictures.remove(sequence);
    mSizes.remove(sequence);
    saveShortcuts();
}

void KChatShortcuts::removeShortcutSequence(const QString &sequence)
{
    const QString picture = mPictures.take(sequence);
    mSequences.remove(picture);
    mSizes.remove(sequence);
    saveShortcuts();
}

void KChatShortcuts::replaceSequencesByPictures(QTextDocument *document, int position, int added) const
{
    if (!document)
        return;
    const int last = qMax(0, document->characterCount() - 1);
    const int start = qMax(0, position - 7);
    const int end = qMin(last, qMax(0, position + added - 1) + 7);
    if (end <= start)
        return;
    QTextCursor cursor(document);
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    // One character per position: a picture is U+FFFC, a paragraph break U+2029.
    QString window = cursor.selectedText();
    if (window.size() != end - start)
        return;
    for (QChar &c : window)
        c = c.toLower();
    if (window.isEmpty())
        return;
    cursor.joinPreviousEditBlock();
    for (auto it = mPictures.cbegin(); it != mPictures.cend(); ++it) {
        const QString &sequence = it.key();
        qsizetype i = window.indexOf(sequence);
        if (i < 0)
            continue;
        QTextImageFormat image;
        image.setName(it.value());
        const QSize size = mSizes.value(sequence);
        image.setWidth(size.width());
        image.setHeight(size.height());
        while (i >= 0) {
            window.replace(i, sequence.size(), QChar(0x00A0));
            QTextCursor select(document);
            select.setPosition(start + int(i));
            select.setPosition(start + int(i + sequence.size()), QTextCursor::KeepAnchor);
            const QTextCharFormat typed = select.charFormat();
            image.setFont(typed.font());
            image.setForeground(typed.foreground());
            select.insertImage(image);
            i = window.indexOf(sequence);
        }
    }
    cursor.endEditBlock();
}
