#pragma once
#include <QAbstractButton>
#include <QTimer>

// A text button drawn as a link: orange text whose underline fades in while the mouse is
// over the text. Only the text itself is clickable. Its text is plain text ('&' marks a
// mnemonic).
class WLinkButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit WLinkButton(QWidget *parent = nullptr);
    WLinkButton(const QString &text, QWidget *parent = nullptr);
    WLinkButton(const QIcon &icon, const QString &text, QWidget *parent = nullptr);

    void setWordWrap(bool wordWrap);
    bool wordWrap() const { return mWordWrap; }
    double underline() const { return mUnderline; }
    bool isHovered() const { return mHovered; }

    QSize sizeHint() const override;

private slots:
    void on_mTimer_timeout();

protected:
    bool hitButton(const QPoint &pos) const override;
    void focusInEvent(QFocusEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int textFlags() const;
    QSize iconExtent() const;
    void setTextHovered(bool hovered);

    bool mHovered = false;
    bool mKeyboardFocus = false;
    QTimer mTimer;
    double mUnderline = 0.0;
    bool mWordWrap = false;
};
