#pragma once
#include <QFrame>
#include <QTextCharFormat>

class QAction;
class QToolButton;
class WChatTextEdit;
class WColorButton;
class WToolBar;

// The program's rich-text input: an edit under a formatting bar (bold, italic, underline,
// text colour, "Add link") whose controls and the edit's current format follow each
// other. The chat input derives from it; blog and comment editors embed it.
class WTextInput : public QFrame
{
    Q_OBJECT
public:
    explicit WTextInput(bool withBar, QWidget *parent = nullptr);
    ~WTextInput() override;

    QSize sizeHint() const override;

    WChatTextEdit *edit() const { return mEdit; }
    WToolBar *toolBar() const { return mToolBar; }
    QAction *boldAction() const { return mBoldAction; }
    QAction *italicAction() const { return mItalicAction; }
    QAction *underlineAction() const { return mUnderlineAction; }
    QAction *linkAction() const { return mLinkAction; }
    WColorButton *colorButton() const { return mColorButton; }
    // The smiley button, none unless a subclass gives one.
    QToolButton *smileyButton() const { return mSmileyButton; }

    virtual void addToolAction(QAction *action);
    // The format the controls stand for: the input's font with the three toggles, and the colour.
    virtual QTextCharFormat currentCharFormat() const;

    QString toHtml() const;
    // The content as one paragraph element without font family and size.
    QString simplifiedHtml() const;
    QString toPlainText() const;
    // Rich or plain text, as the text itself shows.
    void setText(const QString &text);
    void selectAll();
    void clear();

signals:
    void returnPressed();

public slots:
    virtual void updateStyle();
    void updateLinkStyle();
    void updateStyleAndSetFocus();
    void updateControls();
    void callCreateLink();
    void insertShortcut(const QString &name);

protected:
    // The subclass places the button itself.
    void setSmileyButton(QToolButton *button) { mSmileyButton = button; }

private:
    WChatTextEdit *mEdit;
    WToolBar *mToolBar;
    QAction *mBoldAction;
    QAction *mItalicAction;
    QAction *mUnderlineAction;
    QAction *mLinkAction;
    WColorButton *mColorButton;
    QToolButton *mSmileyButton = nullptr;
};
