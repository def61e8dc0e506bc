/*
 * Draws a row of five stars and turns mouse input into a rating. Moving the mouse sets the hovered
 * count, a left press records that count, and the release makes it the shown rating and emits
 * ratingEdited. The value given by the caller is kept apart from the shown one, so a user's change
 * can be told. A count of -1 stands for no hover or no recorded press.
 */
#include "widgets/wrating.h"

#include "core/pngpicture.h"

#include <QMouseEvent>
#include <QPainter>

WRating::WRating(QWidget *parent)
    : QWidget(parent)
    , mStarOn(pngPixmap(QStringLiteral(":/wrating/staron.png")))
    , mStarOnOver(pngPixmap(QStringLiteral(":/wrating/staronover.png")))
    , mStarOff(pngPixmap(QStringLiteral(":/wrating/staroff.png")))
    , mStarOver(pngPixmap(QStringLiteral(":/wrating/starover.png")))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Without tracking, moves arrive only while a button is held, and there would be no hover
    // count for a press to record.
    setMouseTracking(true);
}

void WRating::setRating(qint32 rating)
{
    // Out-of-range values are clamped, 7 to 5. The call replaces a rating the user picked and does
    // not emit ratingEdited.
    mRating = qBound(0, rating, 5);
    if (mRating != mShownRating) {
        mShownRating = mRating;
        update();
    }
}

void WRating::setReadOnly(bool readOnly)
{
    if (readOnly == mReadOnly)
        return;
    mReadOnly = readOnly;
    // Drops a half-done gesture, so a press made before the switch cannot be completed after it.
    mHoverStars = -1;
    mPressedStars = -1;
    update();
}

QSize WRating::sizeHint() const
{
    const QSize star = mStarOn.deviceIndependentSize().toSize();
    // The 8 is four gaps of 2 pixels, matching the spacing in paintEvent and mouseMoveEvent.
    return {5 * star.width() + 8, star.height()};
}

void WRating::mouseMoveEvent(QMouseEvent *event)
{
    if (mReadOnly) {
        event->ignore();
        return;
    }
    const int starWidth = int(mStarOn.deviceIndependentSize().width());
    const int x = int(event->position().x());
    // The left half of the first star means 0. With stars 16 wide, x = 7 gives 0, 8 gives 1, 18
    // gives 2, and positions past the last star stay at 5.
    const qint32 stars = x < starWidth / 2 ? 0 : qMin(5, x / (starWidth + 2) + 1);
    if (stars != mHoverStars) {
        mHoverStars = stars;
        update();
    }
}

void WRating::leaveEvent(QEvent *event)
{
    if (!mReadOnly && mHoverStars != -1) {
        mHoverStars = -1;
        update();
    }
    QWidget::leaveEvent(event);
}

void WRating::mousePressEvent(QMouseEvent *event)
{
    if (mReadOnly || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    mPressedStars = mHoverStars;
    update();
}

void WRating::mouseReleaseEvent(QMouseEvent *event)
{
    if (mReadOnly || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    if (mPressedStars < 0)
        return;
    // The count from the press decides, wherever the button is released. The signal below is sent
    // even if the rating stays the same.
    if (mPressedStars != mShownRating) {
        mShownRating = mPressedStars;
        update();
    }
    emit ratingEdited(mShownRating);
}

void WRating::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int starWidth = int(mStarOn.deviceIndependentSize().width());
    for (int i = 0; i < 5; ++i) {
        const QPixmap *star = &mStarOff;
        // Hovered stars come first: with a rating of 4 and a hover of 2, two stars are mStarOver,
        // the next two mStarOnOver and the last mStarOff.
        if (i < mHoverStars)
            star = &mStarOver;
        else if (i < mShownRating)
            star = mHoverStars == -1 ? &mStarOn : &mStarOnOver;
        painter.drawPixmap((starWidth + 2) * i, 0, *star);
    }
}
