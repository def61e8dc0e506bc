#pragma once
#include <QPixmap>
#include <QWidget>

// Five stars: shows a rating of 0 to 5 and lets the user pick another with the mouse.
class WRating : public QWidget
{
    Q_OBJECT
public:
    explicit WRating(QWidget *parent = nullptr);

    void setRating(qint32 rating);
    // The stars shown now, which the user may have picked.
    qint32 rating() const { return mShownRating; }
    // Whether the user picked a rating other than the one last given.
    bool isModified() const { return mShownRating != mRating; }
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return mReadOnly; }
    qint32 hoverStars() const { return mHoverStars; }

    QSize sizeHint() const override;

signals:
    void ratingEdited(qint32 rating);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap mStarOn;
    QPixmap mStarOnOver;
    QPixmap mStarOff;
    QPixmap mStarOver;
    qint32 mRating = 0;
    qint32 mShownRating = 0;
    qint32 mHoverStars = -1;
    qint32 mPressedStars = -1;
    bool mReadOnly = false;
};
