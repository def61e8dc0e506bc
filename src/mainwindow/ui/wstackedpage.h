#pragma once
#include <QGraphicsView>
#include <QList>

class QGraphicsPixmapItem;
class QGraphicsProxyWidget;
class QGraphicsScene;
class QTimeLine;

// A stack of pages of which one shows; a change slides the new page in from below while
// the old one leaves at the top. Bullets on the left tell the enabled pages apart.
class WStackedPage : public QGraphicsView
{
    Q_OBJECT
public:
    explicit WStackedPage(QWidget *parent = nullptr);
    ~WStackedPage() override;

    void addPage(QWidget *page);
    int count() const { return int(mPages.size()); }
    QWidget *page(int index) const;
    int currentIndex() const { return mCurrent; }
    QWidget *currentPage() const { return page(mCurrent); }
    bool isAnimating() const;
    void setCurrentIndex(int index, bool animate);
    void setCurrentPage(QWidget *page, bool animate);
    // The bullets shown now, top to bottom: true for the current page's.
    QList<bool> bullets() const;

public slots:
    void updateBullets();
    void animatePages(qreal value);
    void animationFinished();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QGraphicsScene *mScene;
    QList<QGraphicsProxyWidget *> mPages;
    QList<QGraphicsPixmapItem *> mBullets;
    QList<bool> mBulletStates;
    int mCurrent = -1;
    int mPrevious = -1;
    QTimeLine *mTimeLine;
};
