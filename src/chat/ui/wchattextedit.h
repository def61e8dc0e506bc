#pragma once
#include <QList>
#include <QPointer>
#include <QString>
#include <QTextBrowser>
#include <QTimer>

class KChatMessage;
class KHeaderUserData;
class KUser;
class QMenu;
class QPushButton;
class WChatShortcut;
class WProgress;

// One entry waiting to be drawn in the chat view: the header and body HTML are made when
// queued, so the message need not live until it is drawn. Both empty: the end marker.
struct TQueuedMessage
{
    TQueuedMessage() = default;
    TQueuedMessage(const TQueuedMessage &) = delete;
    TQueuedMessage &operator=(const TQueuedMessage &) = delete;
    ~TQueuedMessage();

    // Passes to the drawn block; deleted with the entry otherwise.
    KHeaderUserData *userData = nullptr;
    QString header;
    QString body;
};

// The chat's rich-text widget. Read-only, it is the chat page's message view: messages
// are queued as header and body HTML and drawn one per pass of the event loop, a corner
// button brings back the newest line and blinks while lines arrive out of sight, and a
// sender's name offers "Browse folders". Editable, it is the editor inside every
// rich-text input (chat, blog and comment editors): Return may send, dropped addresses
// become links, and the content comes out as simplified HTML.
class WChatTextEdit : public QTextBrowser
{
    Q_OBJECT
public:
    // The blink period of the corner button; tests read it.
    static constexpr int BlinkMs = 500;

    explicit WChatTextEdit(bool readOnly, QWidget *parent = nullptr);
    ~WChatTextEdit() override;

    void setSendOnReturn(bool send) { mSendOnReturn = send; }
    bool sendOnReturn() const { return mSendOnReturn; }
    void setAcceptImages(bool accept) { mAcceptImages = accept; }
    bool acceptImages() const { return mAcceptImages; }
    void setAudienceLabel(const QString &label) { mAudienceLabel = label; }
    QString audienceLabel() const { return mAudienceLabel; }

    // Queues history records (read at once, not kept), the history overlay over the view.
    void insertHistory(const QList<KChatMessage *> &messages);
    void enqueueMessages(const QList<KChatMessage *> &messages, bool showProgress);
    void clearMessages();
    int queuedCount() const { return int(mQueue.size()); }
    bool isQueueRunning() const { return mQueueTimer.isActive(); }
    bool hasUnseenLines() const { return mUnseen; }
    bool isBlinking() const { return mBlinkTimer.isActive(); }
    QPushButton *cornerButton() const { return mCorner; }
    WProgress *progress() const;

    // The header HTML of a message as the view draws it.
    QString headerOf(const KChatMessage &message) const;
    // The sender whose name holds a document position strictly inside it, null elsewhere.
    KUser *senderAt(int position) const;
    // The context menu for a point of the viewport; the caller owns it.
    QMenu *createContextMenu(const QPoint &viewportPos);
    // The picture of the image cache at a document position (empty for none, for a picture
    // that is not here and for the program's own smileys).
    QString pictureAt(int position) const;
    // The dialog that gives a picture its key sequence, shown without blocking.
    WChatShortcut *openShortcutDialog(const QString &picture);
    // The document's resources alone (KTextDocument::allowedResource); never a file.
    QVariant loadResource(int type, const QUrl &name) override;

    // The content as one paragraph element whose style is the body's, without font family
    // and size (those belong to the reader), every further paragraph tag bare.
    QString simplifiedHtml() const;
    // The same reduction applied to an HTML text.
    static QString simplifyHtml(const QString &html);

signals:
    void returnPressed();

public slots:
    // Queues one message (read at once, not kept); null queues the end marker.
    void addMessage(KChatMessage *message);
    // A name of the image cache from the cache's bytes, any other as a file or resource path.
    void insertImage(const QString &name);
    void insertLink(const QString &url, const QString &text);
    void scrollToMaximum();
    void updateFromMessagesQueue();
    void verticalScrollChanged();
    void blinkCorner();

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    void renderEntry(TQueuedMessage *entry);
    void startProgress();
    void startQueue();
    int emoticons() const;

    bool mSendOnReturn = true;
    bool mUnseen = false;
    QTimer mBlinkTimer;
    bool mAcceptImages = true;
    QList<TQueuedMessage *> mQueue;
    QPointer<WProgress> mProgress;
    QTimer mQueueTimer;
    QString mAudienceLabel;
    QPushButton *mCorner = nullptr;
};
