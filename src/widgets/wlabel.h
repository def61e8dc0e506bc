#pragma once
#include <QWidget>

// A one-line label that elides its text and then shows the full text as its tooltip.
class WLabel : public QWidget
{
    Q_OBJECT
public:
    explicit WLabel(QWidget *parent = nullptr);

    QString text() const { return mText; }
    void setText(const QString &text);
    int indent() const { return mIndent; }
    void setIndent(int indent);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int mIndent = 0;
    QString mText;
};
