#pragma once
#include <QTextBrowser>

// The chat's rich-text widget. Editable, it is the editor inside every rich-text input
// (chat, blog and comment editors): Return may send, dropped addresses become links, and
// the content comes out as simplified HTML.
class WChatTextEdit : public QTextBrowser
{
    Q_OBJECT
public:
    explicit WChatTextEdit(bool readOnly, QWidget *parent = nullptr);
    ~WChatTextEdit() override;

    void setSendOnReturn(bool send) { mSendOnReturn = send; }
    bool sendOnReturn() const { return mSendOnReturn; }
    void setAcceptImages(bool accept) { mAcceptImages = accept; }
    bool acceptImages() const { return mAcceptImages; }

    // The content as one paragraph element whose style is the body's, without font family
    // and size (those belong to the reader), every further paragraph tag bare.
    QString simplifiedHtml() const;
    // The same reduction applied to an HTML text.
    static QString simplifyHtml(const QString &html);

signals:
    void returnPressed();

public slots:
    // TODO(KNetworkCache::images): names of the shared image cache load from the cache's bytes.
    void insertImage(const QString &name);
    void insertLink(const QString &url, const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    // TODO(WChat): the message view's queue, corner button and context menu come with the chat page.
    bool mSendOnReturn = true;
    bool mAcceptImages = true;
};
