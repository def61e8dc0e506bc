#pragma once
#include "widgets/wtextinput.h"

class QComboBox;
class QFontComboBox;
class QLabel;
class QPushButton;

// The chat page's message input: the rich-text input with a formatting bar laid out for
// chat (bold, italic, underline, colour, font family and size, smileys, "Add link"), the writing
// indicator and the Send button below. The chosen font, size and colour are kept per
// user; Return sends and Shift+Return breaks the line.
class WChatTextInput : public WTextInput
{
    Q_OBJECT
public:
    // The sizes the size box offers, in points.
    static const QStringList &fontSizes();

    explicit WChatTextInput(QWidget *parent = nullptr);
    ~WChatTextInput() override;

    void setWritingIndicator(const QString &text, bool visible);
    void setDraftHtml(const QString &html);

    void addToolAction(QAction *action) override;
    QTextCharFormat currentCharFormat() const override;

    QFontComboBox *fontBox() const { return mFontBox; }
    QComboBox *sizeBox() const { return mSizeBox; }
    QLabel *writingIndicator() const { return mWritingIndicator; }
    QPushButton *sendButton() const { return mSendButton; }

signals:
    void textChanged(const QString &text);
    void accepted();

public slots:
    void updateStyle() override;
    void updateAccept();
    void textChanged();
    void applyCharFormat(const QTextCharFormat &format);

private:
    void loadSettings();
    void saveSettings();

    QFontComboBox *mFontBox;
    QComboBox *mSizeBox;
    QLabel *mWritingIndicator;
    QPushButton *mSendButton;
    // Set while the stored format is put in place: those changes are not stored again.
    bool mLoading = false;
};
