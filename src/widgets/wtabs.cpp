/*
 * Joins a tab bar to a stack of pages so that a tab and its page have the same index. Adding puts
 * the tab in first and then the page; removing goes the other way, with the stack's signal taking
 * the tab out. A choice made in the bar arrives in updateCurrentIndex, which switches the page,
 * emits currentChanged and moves the focus.
 */
#include "widgets/wtabs.h"

#include "widgets/wtabsbar.h"

#include <QPainter>
#include <QStackedLayout>

WTabs::WTabs(QWidget *parent)
    : QWidget(parent)
{
    mBar = new WTabsBar(this);
    connect(mBar, &WTabsBar::minimumWidthChanged, this, &WTabs::updateMinimumWidth);
    // The top margin keeps pages below the bar, and the single pixels on the other sides leave
    // room for the border drawn in paintEvent.
    setContentsMargins(1, mBar->height(), 1, 1);
    setMinimumWidth(mBar->minimumWidth());
    mStack = new QStackedLayout(this);
    connect(mBar, &WTabsBar::currentChanged, this, &WTabs::updateCurrentIndex);
    connect(mStack, &QStackedLayout::widgetRemoved, mBar, &WTabsBar::removeTab);
}

int WTabs::addTab(QWidget *page, const QString &text, const QVariant &data)
{
    mBar->addTab(text, data);
    return mStack->addWidget(page);
}

int WTabs::insertTab(int index, QWidget *page, const QString &text, const QVariant &data)
{
    // Clamping here gives the bar and the stack the same position. The stack alone would append
    // for -1, whereas this puts the page first.
    index = qBound(0, index, mStack->count());
    mBar->insertTab(index, text, data);
    const int at = mStack->insertWidget(index, page);
    // A first page inserted into an empty stack shows by itself; the bar says which.
    if (mBar->currentTab() >= 0 && mStack->currentIndex() != mBar->currentTab())
        mStack->setCurrentIndex(mBar->currentTab());
    return at;
}

void WTabs::removeTab(QWidget *page)
{
    // The tab goes through widgetRemoved; removing it here as well would take out a second one.
    // The page itself is not deleted.
    mStack->removeWidget(page);
}

void WTabs::setCurrentIndex(int index)
{
    if (index < 0)
        return;
    // The stack goes first, so a currentChanged from the bar finds the index already current and
    // updateCurrentIndex returns. A change made by code thus neither emits currentChanged nor
    // moves the focus.
    mStack->setCurrentIndex(index);
    mBar->setCurrentTab(index);
}

int WTabs::currentIndex() const
{
    return mStack->currentIndex();
}

QWidget *WTabs::currentWidget() const
{
    return mStack->currentWidget();
}

int WTabs::count() const
{
    return mStack->count();
}

QVariant WTabs::tabData(int index) const
{
    return mBar->tabData(index);
}

int WTabs::tabBarHeight() const
{
    return mBar->height();
}

void WTabs::updateCurrentIndex(int index)
{
    if (index < 0 || index == mStack->currentIndex())
        return;
    mStack->setCurrentIndex(index);
    emit currentChanged(index);
    if (QWidget *page = mStack->currentWidget())
        page->setFocus();
}

void WTabs::updateMinimumWidth()
{
    setMinimumWidth(mBar->minimumWidth());
}

void WTabs::resizeEvent(QResizeEvent *event)
{
    // The bar is not part of the layout, so its width has to follow by hand.
    mBar->setGeometry(0, 0, width(), mBar->height());
    QWidget::resizeEvent(event);
}

void WTabs::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The sheet starts below the bar and gets lines on the left, bottom and right; its top edge is
    // left to the bar.
    const QRect sheet = rect().adjusted(0, mBar->height(), 0, 0);
    painter.fillRect(sheet, Qt::white);
    painter.setPen(QColor(204, 204, 204));
    painter.drawLine(sheet.topLeft(), sheet.bottomLeft());
    painter.drawLine(sheet.bottomLeft(), sheet.bottomRight());
    painter.drawLine(sheet.topRight(), sheet.bottomRight());
}
