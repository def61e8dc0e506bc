/*
 * Feeds a rich-text view from a message queue and turns pasted or dropped data into pictures,
 * links and text. Messages become header and body HTML as they come in, and a zero-delay
 * single-shot timer then draws one entry per pass, restarting itself until it finds the queue
 * empty. startQueue() does not start drawing in a hidden view; showEvent() does that once the view
 * appears. The scroll position read before queueing decides whether the view follows the newest
 * line or blinks its corner button. For output, the document's HTML is reduced by plain text
 * searches, without an HTML parser.
 */
#include "chat/ui/wchattextedit.h"

#include "chat/kchatmessage.h"
#include "chat/kchatshortcuts.h"
#include "chat/kheaderuserdata.h"
#include "chat/ktextdocument.h"
#include "chat/ui/kchatservices.h"
#include "chat/ui/wchatshortcut.h"
#include "chat/knetworkchat.h"
#include "core/kactionlist.h"
#include "core/kobject.h"
#include "core/ktranslator.h"
#include "network/kcurrentnetwork.h"
#include "network/knetworkcache.h"
#include "shares/kshareditem.h"
#include "users/kuser.h"
#include "users/kuserlist.h"
#include "widgets/wprogress.h"

#include <QAbstractTextDocumentLayout>
#include <QDataStream>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextImageFormat>
#include <QUrl>

namespace {
// Removes the font-family and font-size declarations of a style value: from the start of
// the name up to and including the next ";".
QString withoutFontDeclarations(QString style)
{
    // Each pass removes at least the name itself, so the search ends.
    // "color:red;font-size:9pt;margin:0" becomes "color:red;margin:0"; a last declaration without
    // ";" is removed to the end of the string.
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
    // 7 is the length of style=" including the opening quote. A missing closing quote gives an
    // empty style, not the rest of the tag.
    const qsizetype start = at + 7;
    const qsizetype end = tag.indexOf(u'"', start);
    return end < 0 ? QString() : tag.mid(start, end - start);
}

KUserList *currentUsers()
{
    return KCurrentNetwork::users();
}

} // namespace

TQueuedMessage::~TQueuedMessage()
{
    // Null once renderEntry() has given the data to a text block, so it is freed here only for
    // entries that were dropped or drawn without passing it on.
    delete userData;
}

WChatTextEdit::WChatTextEdit(bool readOnly, QWidget *parent)
    : QTextBrowser(parent)
{
    // Typed shortcuts become pictures only where the user types.
    setDocument(new KTextDocument(!readOnly, this));
    setReadOnly(readOnly);
    setFrameShape(QFrame::NoFrame);
    setMinimumSize(32, 32);
    if (readOnly) {
        mCorner = new QPushButton(style()->standardIcon(QStyle::SP_ToolBarVerticalExtensionButton), QString());
        mCorner->setFocusPolicy(Qt::NoFocus);
        setCornerWidget(mCorner);
        connect(mCorner, &QPushButton::clicked, this, &WChatTextEdit::scrollToMaximum);
        // Without tracking, moves arrive only while a button is held, and mouseMoveEvent() sets
        // its pointer only when none is.
        setMouseTracking(true);
    }
    // A clicked link is only reported through anchorClicked(); the browser must not load it in
    // place of the document.
    setOpenLinks(false);
    mBlinkTimer.setInterval(BlinkMs);
    connect(&mBlinkTimer, &QTimer::timeout, this, &WChatTextEdit::blinkCorner);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &WChatTextEdit::verticalScrollChanged);
    // Single shot, because updateFromMessagesQueue() restarts it after each entry. Input and
    // painting get their turn between two entries, so a long history does not freeze the window.
    mQueueTimer.setSingleShot(true);
    mQueueTimer.setInterval(0);
    connect(&mQueueTimer, &QTimer::timeout, this, &WChatTextEdit::updateFromMessagesQueue);
}

WChatTextEdit::~WChatTextEdit()
{
    // The queue only: clearing the document now would signal an owner already half gone.
    mQueueTimer.stop();
    qDeleteAll(mQueue);
    mQueue.clear();
}

WProgress *WChatTextEdit::progress() const
{
    return mProgress;
}

int WChatTextEdit::emoticons() const
{
    KNetworkChat *chat = KCurrentNetwork::chat();
    return chat ? chat->chatSettings().emoticons : 2;
}

QString WChatTextEdit::headerOf(const KChatMessage &message) const
{
    // An info text replaces the whole header and goes out as it stands, as HTML, without escaping.
    if (!message.infoText().isEmpty())
        return message.infoText();
    KUser *sender = message.sender();
    // The title is the sender's own choice: shown as text, never as markup.
    const QString name = sender ? sender->title().toHtmlEscaped() : QString();
    const QString time = KTranslator::dateTimeText(message.time()).toHtmlEscaped();
    // Tested before the audience label, so an own message that came from the server shows the
    // offline mark and not the label. The arg() call with several strings replaces them in one
    // pass: a name containing "%2" stays as typed.
    if (message.fromServer())
        return QStringLiteral("%1 (%3 %2) &gt; ").arg(name, time, tr("Offline"));
    if (sender && sender->isMe() && !mAudienceLabel.isEmpty())
        return QStringLiteral("%1 %3 (%2) &gt; ").arg(name, time, mAudienceLabel.toHtmlEscaped());
    return QStringLiteral("%1 (%2) &gt; ").arg(name, time);
}

void WChatTextEdit::addMessage(KChatMessage *message)
{
    // enqueueMessages() skips null pointers, so the end marker for a null message has to be queued
    // here.
    if (message) {
        enqueueMessages({message}, false);
        return;
    }
    mQueue.append(new TQueuedMessage);
    startQueue();
}

void WChatTextEdit::insertHistory(const QList<KChatMessage *> &messages)
{
    if (!messages.isEmpty() && isVisible()) {
        // The overlay starts here, which is why enqueueMessages() is called with showProgress
        // false. Starting the timer before anything is queued does no harm: it fires from the
        // event loop, after this method has returned.
        startProgress();
        // The scroll bar would jump with every record drawn.
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        if (!mQueueTimer.isActive())
            mQueueTimer.start(0);
    }
    enqueueMessages(messages, false);
}

void WChatTextEdit::enqueueMessages(const QList<KChatMessage *> &messages, bool showProgress)
{
    QScrollBar *bar = verticalScrollBar();
    // Read before anything is queued. A view too short to scroll has value and maximum equal and
    // so counts as being at the end.
    const bool atEnd = bar->value() == bar->maximum();
    if (!atEnd) {
        if (!mBlinkTimer.isActive())
            mBlinkTimer.start();
        mUnseen = true;
    }
    const bool wasEmpty = mQueue.isEmpty();
    for (const KChatMessage *message : messages) {
        if (!message)
            continue;
        auto *entry = new TQueuedMessage;
        entry->header = headerOf(*message);
        // The name opens the header, so its range starts at 0 in the block. The length is that of
        // the unescaped title, because document positions count shown characters: "a<b" takes 3,
        // though its escaped form has 6. Info texts carry no name and get no range.
        if (message->infoText().isEmpty() && message->sender())
            entry->userData = new KHeaderUserData(0, int(message->sender()->title().size()), message->sender());
        entry->body = message->html();
        mQueue.append(entry);
    }
    // The marker scrolls to the newest line once the batch is drawn. It is left out when the
    // reader has scrolled up, so new lines do not pull the view away.
    if (atEnd)
        mQueue.append(new TQueuedMessage);
    if (showProgress && wasEmpty && !mQueue.isEmpty() && isVisible())
        startProgress();
    startQueue();
}

void WChatTextEdit::startProgress()
{
    // The pointer is guarded and turns null if the overlay is deleted, in which case a new one is
    // made.
    if (!mProgress)
        mProgress = new WProgress(this);
    mProgress->start(tr("Reading history..."));
}

void WChatTextEdit::startQueue()
{
    if (!mQueueTimer.isActive() && !mQueue.isEmpty() && isVisible())
        mQueueTimer.start(0);
}

void WChatTextEdit::clearMessages()
{
    // With the timer stopped, the pass that normally fades the overlay out will not come, so it is
    // faded out below.
    mQueueTimer.stop();
    qDeleteAll(mQueue);
    mQueue.clear();
    document()->clear();
    if (mProgress)
        mProgress->fadeOut();
}

void WChatTextEdit::updateFromMessagesQueue()
{
    // The timer is also restarted after the last entry, and that extra pass ends the overlay.
    // Three messages and a marker take five passes: three draw, one scrolls, one finds the queue
    // empty.
    if (mQueue.isEmpty()) {
        if (mProgress)
            mProgress->fadeOut();
        return;
    }
    std::unique_ptr<TQueuedMessage> entry(mQueue.takeFirst());
    // Only the marker matches: headerOf() returns either a non-empty info text or a line with at
    // least the time brackets. The marker also brings back the scroll bar that insertHistory()
    // hides.
    if (entry->header.isEmpty() && entry->body.isEmpty()) {
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scrollToMaximum();
    } else {
        renderEntry(entry.get());
    }
    mQueueTimer.start(0);
}

void WChatTextEdit::renderEntry(TQueuedMessage *entry)
{
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    // An empty document already has one block, and the first message uses it; a new block there
    // would leave a blank line on top.
    if (!document()->isEmpty())
        cursor.insertBlock();
    if (entry->userData) {
        // The block owns the data from here on. The entry's pointer must be cleared, or its
        // destructor would delete the data a second time.
        cursor.block().setUserData(entry->userData);
        entry->userData = nullptr;
    }
    // The header is grey and plain whatever the format the previous body ended with.
    const QString grey = palette().color(QPalette::Disabled, QPalette::Text).name();
    // The header is appended after the arg() calls, so a "%1" inside a name is not taken for a
    // placeholder.
    cursor.insertHtml(QStringLiteral("<span style=\"color:%1; font-size:%2pt; font-weight:400; font-style:normal;\">")
                          .arg(grey)
                          .arg(12)
                      + entry->header + QLatin1String("</span>"));
    // The emoticon setting is read at drawing time, so a change applies to messages still waiting
    // in the queue.
    cursor.insertHtml(KChatMessage::unwrapShortcutPictures(entry->body, emoticons()));
}

void WChatTextEdit::scrollToMaximum()
{
    verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
}

void WChatTextEdit::verticalScrollChanged()
{
    // Only the flag is cleared. The next tick of blinkCorner() restores the icon and stops the
    // timer, so the button cannot be left blank.
    if (verticalScrollBar()->value() == verticalScrollBar()->maximum())
        mUnseen = false;
}

void WChatTextEdit::blinkCorner()
{
    if (mCorner) {
        // The icon alternates between shown and empty while lines are unseen. Once they are seen
        // it is set back before the timer stops below.
        if (mCorner->icon().isNull() || !mUnseen)
            mCorner->setIcon(style()->standardIcon(QStyle::SP_ToolBarVerticalExtensionButton));
        else
            mCorner->setIcon(QIcon());
    }
    if (!mUnseen && mBlinkTimer.isActive())
        mBlinkTimer.stop();
}

KUser *WChatTextEdit::senderAt(int position) const
{
    const QTextBlock block = document()->findBlock(position);
    const auto *data = block.isValid() ? dynamic_cast<const KHeaderUserData *>(block.userData()) : nullptr;
    if (!data || data->kind != KObject::USER)
        return nullptr;
    const int p = position - block.position();
    // Both ends are excluded: for a name of 4 characters starting at 0, positions 1 to 3 match, 0
    // and 4 do not.
    if (!(data->start < p && p < data->start + data->length))
        return nullptr;
    KUserList *users = currentUsers();
    return users ? users->userById(data->id) : nullptr;
}

QMenu *WChatTextEdit::createContextMenu(const QPoint &viewportPos)
{
    QMenu *menu = createStandardContextMenu(viewportPos);
    menu->addSeparator();
    // The layout's hit test works in document coordinates, so the scroll offsets are added to the
    // viewport point. An exact hit gives -1 beside the text, and then neither a sender nor a
    // picture is looked up.
    const QPoint at = viewportPos + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const int position = document()->documentLayout()->hitTest(at, Qt::ExactHit);
    KUser *sender = position >= 0 ? senderAt(position) : nullptr;
    const QString picture = position >= 0 ? pictureAt(position) : QString();
    if (!picture.isEmpty()) {
        KChatShortcuts *table = KChatServices::shortcuts();
        const bool bound = table && table->hasPicture(picture);
        QAction *entry = menu->addAction(bound ? tr("modify shortcut...") : tr("Create new shortcut..."));
        connect(entry, &QAction::triggered, this, [this, picture] { openShortcutDialog(picture); });
    }
    if (sender) {
        KActionList *list = KActionList::instance();
        if (QAction *browse = list ? list->cloneAction(ActionBrowseFolders, menu) : nullptr) {
            menu->addAction(browse);
            // The name is copied into the handler, so it does not depend on the user object while
            // the menu is open. The entry then takes the same route as a clicked link, through
            // anchorClicked().
            const QString name = sender->name();
            connect(browse, &QAction::triggered, this,
                    [this, name] { emit anchorClicked(QUrl(QStringLiteral("tessaloom://%1").arg(name))); });
        }
    }
    return menu;
}

QString WChatTextEdit::pictureAt(int position) const
{
    QTextCursor cursor(document());
    cursor.setPosition(position);
    // A cursor reports the format of the character before it, so it is moved one on to read the
    // character at the position itself: for position 5 it stands at 6.
    cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    const QTextCharFormat format = cursor.charFormat();
    if (!format.isImageFormat())
        return QString();
    // A picture of the image cache that is here; the program's own smileys have no entry.
    const QString name = format.toImageFormat().name();
    KNetworkCache *cache = KChatServices::cache();
    if (!cache || !KNetworkCache::isRessource(name) || cache->ressource(name).isEmpty())
        return QString();
    return name;
}

WChatShortcut *WChatTextEdit::openShortcutDialog(const QString &picture)
{
    auto *dialog = new WChatShortcut(picture, parentWidget());
    dialog->show();
    return dialog;
}

void WChatTextEdit::contextMenuEvent(QContextMenuEvent *event)
{
    // exec() blocks until the menu closes, and the menu with its own actions is deleted after
    // that.
    std::unique_ptr<QMenu> menu(createContextMenu(viewport()->mapFromGlobal(event->globalPos())));
    menu->exec(event->globalPos());
}

void WChatTextEdit::mouseMoveEvent(QMouseEvent *event)
{
    if (isReadOnly() && event->buttons() == Qt::NoButton)
        viewport()->setCursor(anchorAt(event->position().toPoint()).isEmpty() ? Qt::ArrowCursor
                                                                              : Qt::PointingHandCursor);
    QTextBrowser::mouseMoveEvent(event);
}

void WChatTextEdit::resizeEvent(QResizeEvent *event)
{
    QScrollBar *bar = verticalScrollBar();
    // Must be read before the base class lays the text out again: rewrapping changes the maximum,
    // and a view that stood at the end would no longer seem to.
    const bool atEnd = isReadOnly() && bar->value() == bar->maximum();
    QTextBrowser::resizeEvent(event);
    if (atEnd)
        scrollToMaximum();
}

void WChatTextEdit::showEvent(QShowEvent *event)
{
    if (!mQueue.isEmpty()) {
        startProgress();
        if (!mQueueTimer.isActive())
            mQueueTimer.start(0);
    }
    QTextBrowser::showEvent(event);
}

QVariant WChatTextEdit::loadResource(int type, const QUrl &name)
{
    // One gate for every resource, read-only or not: the document's. Never the browser's,
    // which reads files.
    auto *doc = qobject_cast<KTextDocument *>(document());
    return doc ? doc->allowedResource(type, name) : QVariant();
}

QString WChatTextEdit::simplifiedHtml() const
{
    return simplifyHtml(toHtml());
}

QString WChatTextEdit::simplifyHtml(const QString &html)
{
    QString text = html;
    // Cuts the last closing tag and everything behind it, the closing body and html tags included;
    // the return statement adds one "</p>" back.
    const qsizetype last = text.lastIndexOf(QLatin1String("</p>"));
    if (last >= 0)
        text.truncate(last);

    QString head;
    // Everything before the first paragraph is kept as head, only to read the body's style from
    // it. The first paragraph's own tag is dropped, since the result opens with a new one. Text
    // without a "<p " tag gives an empty paragraph.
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
        // The rewritten tag again begins with "<span ", so the search must go on behind it or it
        // would find the same tag for ever. Attributes other than style are not carried over.
        at += rewritten.size();
    }

    QString bodyStyle;
    const qsizetype body = head.indexOf(QLatin1String("<body style=\""));
    if (body >= 0) {
        // 13 is the length of <body style=" with its opening quote.
        const qsizetype start = body + 13;
        const qsizetype end = head.indexOf(u'"', start);
        if (end >= 0)
            bodyStyle = withoutFontDeclarations(head.mid(start, end - start));
    }
    return QLatin1String("<p style=\"") + bodyStyle + QLatin1String("\">") + text + QLatin1String("</p>");
}

void WChatTextEdit::insertImage(const QString &name)
{
    QImage picture;
    if (KNetworkCache::isRessource(name)) {
        KNetworkCache *cache = KChatServices::cache();
        picture = QImage::fromData(cache ? cache->ressource(name) : QByteArray());
    } else {
        picture = QImage(name);
    }
    QTextCursor cursor = textCursor();
    const QTextCharFormat current = cursor.charFormat();
    QTextImageFormat format;
    format.setName(name);
    // A picture that cannot be read is inserted with no size: nothing shows.
    format.setWidth(picture.width());
    format.setHeight(picture.height());
    // Text typed after the picture continues from the format before the cursor, so the picture
    // carries the current font and colour along.
    format.setFont(current.font());
    format.setForeground(current.foreground());
    cursor.insertImage(format);
    setTextCursor(cursor);
}

void WChatTextEdit::insertLink(const QString &url, const QString &text)
{
    // Both values are filled in by one arg() call. Chained calls would take the "%20" of an
    // address for a placeholder and damage the link. The hard spaces keep the link apart from its
    // neighbours, where plain ones at the edge of HTML could collapse.
    insertHtml(QStringLiteral("&nbsp;<a href=\"%1\" title=\"%1\">%2</a>&nbsp;")
                   .arg(url.toHtmlEscaped(), text.toHtmlEscaped()));
}

void WChatTextEdit::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Enter on the number pad arrives with KeypadModifier, so it sends as well. With Shift or
    // another modifier the key goes on to the base class.
    if (enter && mSendOnReturn && (modifiers == Qt::NoModifier || modifiers == Qt::KeypadModifier)) {
        emit returnPressed();
        event->accept();
        return;
    }
    QTextBrowser::keyPressEvent(event);
}

bool WChatTextEdit::canInsertFromMimeData(const QMimeData *source) const
{
    // The kinds are tested in the same order as in insertFromMimeData(): data with both addresses
    // and an image is treated as addresses.
    if (source->hasUrls())
        return true;
    if (source->hasImage())
        return mAcceptImages;
    // Users dragged from a list carry nothing else: the base would refuse them.
    if (source->hasFormat(KObject::kindMimeType(KObject::USER)))
        return true;
    return QTextBrowser::canInsertFromMimeData(source);
}

void WChatTextEdit::insertFromMimeData(const QMimeData *source)
{
    // Override cursors are stacked, so each one set needs its restore. No branch below may return
    // early, or the wait cursor would stay.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    if (source->hasUrls()) {
        const QList<QUrl> urls = source->urls();
        for (const QUrl &url : urls) {
            if (url.isLocalFile()) {
                const QString path = QDir::toNativeSeparators(url.toLocalFile());
                KNetworkCache *cache = KChatServices::cache();
                const QString picture = cache ? cache->addRessourceFromFile(path) : QString();
                // Tried in order: a picture taken into the cache, a link to the shared item, the
                // bare path as plain text. The shared address is looked up only if the cache gave
                // no name.
                const QUrl shared = picture.isEmpty() ? KSharedItem::urlForLocalPath(path) : QUrl();
                if (!picture.isEmpty())
                    insertImage(picture);
                else if (!shared.isEmpty())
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
        KNetworkCache *cache = KChatServices::cache();
        const QImage image = qvariant_cast<QImage>(source->imageData());
        const QString picture = mAcceptImages && cache ? cache->addRessourceFromImage(image) : QString();
        if (!picture.isEmpty())
            insertImage(picture);
    } else if (source->hasFormat(KObject::kindMimeType(KObject::USER))) {
        QDataStream stream(source->data(KObject::kindMimeType(KObject::USER)));
        KUserList *users = currentUsers();
        while (!stream.atEnd()) {
            qint32 id = 0;
            qint32 set = 0;
            // Each user is a pair of 32-bit numbers, 8 bytes; the second is read only to reach the
            // next pair. With 20 bytes, two users are read and the third pair fails the status
            // check, which ends the loop. An id not in the list is skipped and the rest still
            // inserted.
            stream >> id >> set;
            if (stream.status() != QDataStream::Ok)
                break;
            KUser *user = users ? users->userById(id) : nullptr;
            if (!user)
                continue;
            const QString link = QStringLiteral("tessaloom://%1").arg(user->name());
            insertLink(link, link);
        }
    } else {
        QTextBrowser::insertFromMimeData(source);
    }
    QGuiApplication::restoreOverrideCursor();
}
