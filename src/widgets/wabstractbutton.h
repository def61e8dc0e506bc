#pragma once
#include <QAbstractButton>
#include <QTimer>

// Base of the painted buttons: a hover flag that is re-checked while the mouse is over
// the button (a missed leave is still noticed) and a hover level that fades in and out.
class WAbstractButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit WAbstractButton(QWidget *parent = nullptr);

    bool isHovered() const;
    double hoverLevel() const;
    void setHovered(bool hovered);

public slots:
    void testMouse();
    void animate();

protected:
    bool event(QEvent *event) override;

private:
    bool mHovered = false;
    double mHoverLevel = 0.0;
    QTimer mTestTimer;
    QTimer mAnimateTimer;
};
