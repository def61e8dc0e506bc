/*
 * Holds pages as proxy widgets in a graphics scene and slides from one to the next vertically.
 * setCurrentIndex() records the old and new page and starts the time line; animatePages() moves
 * both on each step, and animationFinished() hides the old one. Without animation the swap is done
 * at once. Each switch also rebuilds the column of bullets on the left, in the 8 pixels the pages
 * leave free.
 */
#include "mainwindow/ui/wstackedpage.h"

#include "core/pngpicture.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QResizeEvent>
#include <QTimeLine>

WStackedPage::WStackedPage(QWidget *parent)
    : QGraphicsView(parent)
    , mScene(new QGraphicsScene(this))
    , mTimeLine(new QTimeLine(300, this))
{
    setScene(mScene);
    setFrameStyle(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setBackgroundBrush(Qt::NoBrush);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    connect(mTimeLine, &QTimeLine::valueChanged, this, &WStackedPage::animatePages);
    connect(mTimeLine, &QTimeLine::finished, this, &WStackedPage::animationFinished);
}

WStackedPage::~WStackedPage()
{
    // The view lets go of the scene before it is deleted. The scene takes its proxies along, and
    // each proxy its widget, so the pages end here.
    setScene(nullptr);
    delete mScene;
}

// The widget must have no parent, as a scene embeds only top-level widgets. It waits hidden just
// below the visible area; in a view 300 wide it is 289 wide, from x 8 to 297.
void WStackedPage::addPage(QWidget *widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, Qt::transparent);
    widget->setPalette(palette);
    QGraphicsProxyWidget *proxy = mScene->addWidget(widget);
    mPages.append(proxy);
    proxy->hide();
    proxy->setPos(8, height());
    proxy->resize(qMax(0, width() - 11), height());
}

QWidget *WStackedPage::page(int index) const
{
    return index >= 0 && index < mPages.size() ? mPages.at(index)->widget() : nullptr;
}

bool WStackedPage::isAnimating() const
{
    return mTimeLine->state() == QTimeLine::Running;
}

void WStackedPage::setCurrentIndex(int index, bool animate)
{
    if (index == mCurrent || index < 0 || index >= mPages.size())
        return;
    mPrevious = mCurrent;
    mCurrent = index;
    // An animated switch leaves the previous page visible, as it still has to slide out. On the
    // first switch there may be none, hence the test for an index below 0.
    if (!animate && mPrevious >= 0) {
        mPages.at(mPrevious)->hide();
        mPages.at(mPrevious)->setPos(8, height());
    }
    QGraphicsProxyWidget *current = mPages.at(mCurrent);
    current->setPos(8, animate ? height() : 0);
    current->show();
    if (animate) {
        mTimeLine->stop();
        mTimeLine->start();
    } else {
        mTimeLine->stop();
    }
    updateBullets();
}

void WStackedPage::setCurrentPage(QWidget *widget, bool animate)
{
    for (int i = 0; i < mPages.size(); ++i) {
        if (mPages.at(i)->widget() == widget) {
            setCurrentIndex(i, animate);
            return;
        }
    }
}

// Value runs from 0 to 1. At 0.25 and height 400 the new page is at y 300 and the old at -100, so
// the two stay edge to edge.
void WStackedPage::animatePages(qreal value)
{
    if (mCurrent >= 0)
        mPages.at(mCurrent)->setPos(8, height() * (1 - value));
    if (mPrevious >= 0 && mPrevious != mCurrent)
        mPages.at(mPrevious)->setPos(8, -height() * value);
}

void WStackedPage::animationFinished()
{
    if (mPrevious >= 0 && mPrevious != mCurrent)
        mPages.at(mPrevious)->hide();
}

void WStackedPage::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    // A fixed scene rectangle keeps pages parked below from enlarging the scene and shifting the
    // view.
    mScene->setSceneRect(0, 0, width() - 8, height());
    for (QGraphicsProxyWidget *proxy : std::as_const(mPages))
        proxy->widget()->resize(qMax(0, width() - 11), height());
    // During an animation the next step places the pages by the new height, so the position is
    // left alone.
    if (!isAnimating() && mCurrent >= 0)
        mPages.at(mCurrent)->setPos(8, 0);
}

// Bullets appear only when the first page is disabled and at least two others are enabled. With
// pages 1, 2 and 4 enabled, three stand at y 6, 14 and 22. Deleting the old items also takes them
// out of the scene.
void WStackedPage::updateBullets()
{
    qDeleteAll(mBullets);
    mBullets.clear();
    mBulletStates.clear();
    // A page counts while its widget is enabled.
    if (mPages.isEmpty() || mPages.first()->widget()->isEnabled())
        return;
    QList<int> counting;
    for (int i = 1; i < mPages.size(); ++i) {
        if (mPages.at(i)->widget()->isEnabled())
            counting.append(i);
    }
    if (counting.size() < 2)
        return;
    const QPixmap on = pngPixmap(QStringLiteral(":/witemdetails/on"));
    const QPixmap off = pngPixmap(QStringLiteral(":/witemdetails/off"));
    int y = 6;
    for (int i : std::as_const(counting)) {
        const bool current = i == mCurrent;
        QGraphicsPixmapItem *bullet = mScene->addPixmap(current ? on : off);
        bullet->setPos(1, y);
        mBullets.append(bullet);
        mBulletStates.append(current);
        y += 8;
    }
}

QList<bool> WStackedPage::bullets() const
{
    return mBulletStates;
}
