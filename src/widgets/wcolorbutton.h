#pragma once
#include <QColor>
#include <QToolButton>

// The text-colour button of the rich-text inputs: its icon shows the colour, a click
// (or Ctrl+F) picks another.
class WColorButton : public QToolButton
{
    Q_OBJECT
public:
    explicit WColorButton(QWidget *parent = nullptr);

    QColor color() const { return mColor; }
    void setColor(const QColor &color);

signals:
    void colorChanged();

public slots:
    void chooseColor();

private:
    void updateIcon();

    QColor mColor = Qt::black;
};
