#pragma once
#include <QWidget>

class WLinkButton;

// A pale yellow warning strip with a warning sign and a word-wrapped text; once made
// clickable, the text becomes a link whose click the strip passes on. The text is plain
// text.
class WWarning : public QWidget
{
    Q_OBJECT
public:
    explicit WWarning(QWidget *parent = nullptr);

    QString text() const { return mText; }
    void setText(const QString &text);
    bool isClickable() const { return mClickable; }
    void setClickable(bool clickable);
    WLinkButton *linkButton() const { return mLinkButton; }

    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void fitLink();

    QString mText;
    bool mClickable = false;
    WLinkButton *mLinkButton = nullptr;
};
