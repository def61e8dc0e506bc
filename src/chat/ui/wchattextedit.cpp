#include "chat/ui/wchattextedit.h"

#include "shares/kshareditem.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>
#include <QTextImageFormat>
#include <QUrl>

namespace {
// Removes the font-family and font-size declarations of a style value: from the start of
// the name up to and including the next ";".
QString withoutFontDeclarations(QString style)
{
    for (const QLatin1String name : {QLatin1String("font-family:"), QLatin1String("font-size:")}) {
        qsizetype at;
        while ((at = style.indexOf(name)) >= 0) {
            const qsizetype end = style.indexOf(u';', at);
            style.remove(at, end < 0 ? style.size() - at : end - at + 1);
        }
    }
    return style;
}

// The value of a tag's style attribute (between the quotes after "style=").
QString styleOf(const QString &tag)
{
    const qsizetype at = tag.indexOf(QLatin1String("style=\""));
    if (at < 0)
        return QString();
    const qsizetype start = at + 7;
    const qsizetype end = tag.indexOf(u'"', start);
    return end < 0 ? QString() : tag.mid(start, end - start);
}
} // namespace

WChatTextEdit::WChatTextEdit(bool readOnly, QWidget *parent)
    : QTextBrowser(parent)
{
    // TODO(KTextDocument): the document that turns typed shortcuts into pictures and serves
    // the image cache's pictures, shortcuts detected only when editable.
    setReadOnly(readOnly);
    setFrameShape(QFrame::NoFrame);
    setMinimumSize(32, 32);
    setOpenLinks(false);
}

WChatTextEdit::~WChatTextEdit() = default;

QString WChatTextEdit::simplifiedHtml() const
{
    return simplifyHtml(toHtml());
}

QString WChatTextEdit::simplifyHtml(const QString &html)
{
    QString text = html;
    const qsizetype last = text.lastIndexOf(QLatin1String("</p>"));
    if (last >= 0)
        text.truncate(last);

    QString head;
    const qsizetype first = text.indexOf(QLatin1String("<p "));
    if (first >= 0) {
        head = text.left(first);
        const qsizetype close = text.indexOf(u'>', first);
        text.remove(0, close < 0 ? text.size() : close + 1);
    } else {
        head = text;
        text.clear();
    }

    for (qsizetype at = text.indexOf(QLatin1String("<p ")); at >= 0; at = text.indexOf(QLatin1String("<p "), at)) {
        const qsizetype close = text.indexOf(u'>', at);
        if (close < 0)
            break;
        text.replace(at, close - at + 1, QLatin1String("<p>"));
        at += 3;
    }

    for (qsizetype at = text.indexOf(QLatin1String("<span ")); at >= 0;
         at = text.indexOf(QLatin1String("<span "), at)) {
        const qsizetype close = text.indexOf(u'>', at);
        if (close < 0)
            break;
        const QString tag = text.mid(at, close - at + 1);
        const QString rewritten =
            QLatin1String("<span style=\"") + withoutFontDeclarations(styleOf(tag)) + QLatin1String("\">");
        text.replace(at, tag.size(), rewritten);
        at += rewritten.size();
    }

    QString bodyStyle;
    const qsizetype body = head.indexOf(QLatin1String("<body style=\""));
    if (body >= 0) {
        const qsizetype start = body + 13;
        const qsizetype end = head.indexOf(u'"', start);
        if (end >= 0)
            bodyStyle = withoutFontDeclarations(head.mid(start, end - start));
    }
    return QLatin1String("<p style=\"") + bodyStyle + QLatin1String("\">") + text + QLatin1String("</p>");
}

void WChatTextEdit::insertImage(const QString &name)
{
    const QImage picture(name);
    QTextCursor cursor = textCursor();
    const QTextCharFormat current = cursor.charFormat();
    QTextImageFormat format;
    format.setName(name);
    // A picture that cannot be read is inserted with no size: nothing shows.
    format.setWidth(picture.width());
    format.setHeight(picture.height());
    format.setFont(current.font());
    format.setForeground(current.foreground());
    cursor.insertImage(format);
    setTextCursor(cursor);
}

void WChatTextEdit::insertLink(const QString &url, const QString &text)
{
    insertHtml(QStringLiteral("&nbsp;<a href=\"%1\" title=\"%1\">%2</a>&nbsp;")
                   .arg(url.toHtmlEscaped(), text.toHtmlEscaped()));
}

void WChatTextEdit::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (enter && mSendOnReturn && (modifiers == Qt::NoModifier || modifiers == Qt::KeypadModifier)) {
        emit returnPressed();
        event->accept();
        return;
    }
    QTextBrowser::keyPressEvent(event);
}

bool WChatTextEdit::canInsertFromMimeData(const QMimeData *source) const
{
    if (source->hasUrls())
        return true;
    if (source->hasImage())
        return mAcceptImages;
    return QTextBrowser::canInsertFromMimeData(source);
}

void WChatTextEdit::insertFromMimeData(const QMimeData *source)
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    if (source->hasUrls()) {
        const QList<QUrl> urls = source->urls();
        for (const QUrl &url : urls) {
            if (url.isLocalFile()) {
                // TODO(KNetworkCache::images): a picture joins the image cache and is inserted as one.
                const QString path = QDir::toNativeSeparators(url.toLocalFile());
                const QUrl shared = KSharedItem::urlForLocalPath(path);
                if (!shared.isEmpty())
                    insertLink(shared.toString(), shared.toString());
                else
                    textCursor().insertText(QLatin1Char(' ') + path + QLatin1Char(' '));
            } else {
                QString text = url.toString();
                const qsizetype lineFeed = text.indexOf(u'\n');
                if (lineFeed >= 0)
                    text.truncate(lineFeed);
                insertLink(text, text);
            }
        }
    } else if (source->hasImage()) {
        // TODO(KNetworkCache::images): a pasted picture joins the image cache and is inserted from it.
    } else {
        QTextBrowser::insertFromMimeData(source);
    }
    QGuiApplication::restoreOverrideCursor();
}
