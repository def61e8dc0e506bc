/*
 * Tracks whether the cursor is over a button and gives painters a hover flag and a fading level.
 * Enter and Leave events run testMouse(), whose answer goes through setHovered(). While the flag
 * is set, a 100 ms timer repeats the test; a change of the flag also starts a 20 ms timer that
 * moves the level until it settles.
 */
#include "widgets/wabstractbutton.h"

#include <QCursor>
#include <QEvent>

WAbstractButton::WAbstractButton(QWidget *parent)
    : QAbstractButton(parent)
{
    mTestTimer.setInterval(100);
    mAnimateTimer.setInterval(20);
    connect(&mTestTimer, &QTimer::timeout, this, &WAbstractButton::testMouse);
    connect(&mAnimateTimer, &QTimer::timeout, this, &WAbstractButton::animate);
}

bool WAbstractButton::isHovered() const
{
    return isEnabled() && !isDown() && !isChecked() && mHovered;
}

double WAbstractButton::hoverLevel() const
{
    if (!isEnabled() || isDown() || isChecked())
        return 0.0;
    return mHoverLevel;
}

void WAbstractButton::setHovered(bool hovered)
{
    if (hovered == mHovered)
        return;
    mHovered = hovered;
    if (mHovered)
        mTestTimer.start();
    else
        mTestTimer.stop();
    if (!mAnimateTimer.isActive())
        mAnimateTimer.start();
    update();
}

void WAbstractButton::testMouse()
{
    setHovered(hitButton(mapFromGlobal(QCursor::pos())));
}

void WAbstractButton::animate()
{
    if (isDown() || isChecked() || !isEnabled()) {
        mHoverLevel = 0.0;
        mAnimateTimer.stop();
    } else if (mHovered && mHoverLevel < 1.0) {
        // Rises by about 0.3, 0.6, 0.9 and then 1.0 by the clamp; the next tick stops the timer.
        mHoverLevel = qMin(1.0, mHoverLevel + 0.3);
    } else if (!mHovered && mHoverLevel > 0.0) {
        mHoverLevel = qMax(0.0, mHoverLevel - 0.2);
    } else {
        mAnimateTimer.stop();
    }
    update();
}

bool WAbstractButton::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::Leave: testMouse(); break;
    // Disabling reaches the first branch of animate(), so the level drops to zero without a fade.
    case QEvent::EnabledChange: animate(); break;
    default: break;
    }
    return QAbstractButton::event(event);
}
