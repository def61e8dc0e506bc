/*
 * Paints a row of tabs by hand and turns mouse and drag positions into a hovered and a current
 * index. Of the geometry only the left margin and a width per tab are kept, and painting and hit
 * testing both add the widths up from there. Adding, inserting and removing a tab end in
 * layoutTabs, which announces the new minimum width. Both indices use -1 for none and are moved
 * along with the list when tabs before them come or go.
 */
#include "widgets/wtabsbar.h"

#include <QtMath>

#include <QDragMoveEvent>
#include <QFontInfo>
#include <QMouseEvent>
#include <QPainter>

WTabsBar::WTabsBar(QWidget *parent)
    : QWidget(parent)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setAcceptDrops(true);
    // The size is taken from QFontInfo because a font set in points reports -1 as its pixel size.
    // The bar's height follows from this enlarged font.
    QFont f = parent ? parent->font() : font();
    f.setPixelSize(QFontInfo(f).pixelSize() + 2);
    setFont(f);
    setFixedHeight(QFontMetrics(f).lineSpacing() + 10);
    mDragTimer.setSingleShot(true);
    mDragTimer.setInterval(1000);
    connect(&mDragTimer, &QTimer::timeout, this, &WTabsBar::dragTimeout);
}

int WTabsBar::textWidth(const QString &text) const
{
    // Whole pixels, rounded up: a text the painter finds a fraction wider would be elided.
    return qCeil(QFontMetricsF(font()).horizontalAdvance(text));
}

void WTabsBar::addTab(const QString &text, const QVariant &data)
{
    // The 24 pixels are the room beside the text, and paintEvent takes the same 24 off again
    // before eliding: a text 50 wide gives a tab 74 wide and is drawn in 50. Both numbers must
    // change together.
    mTabs.append({text, data, textWidth(text) + 24});
    layoutTabs();
}

// An index out of range is clamped, so -5 inserts in front and a large one appends. With no
// current tab, -1 is raised to 0 and the first tab becomes current, without currentChanged being
// emitted. addTab leaves the current tab alone.
void WTabsBar::insertTab(int index, const QString &text, const QVariant &data)
{
    index = qBound(0, index, count());
    mTabs.insert(index, {text, data, textWidth(text) + 24});
    if (mCurrentTab < 0 || mCurrentTab >= index)
        ++mCurrentTab;
    if (mHoveredTab >= index)
        ++mHoveredTab;
    layoutTabs();
}

// Removing the current tab leaves none current and emits no currentChanged; choosing a successor
// is up to the caller. A current tab further right moves down by one, so with tab 3 current,
// removing tab 1 makes it 2.
void WTabsBar::removeTab(int index)
{
    if (index < 0 || index >= count())
        return;
    mTabs.remove(index);
    if (mCurrentTab == index)
        mCurrentTab = -1;
    else if (mCurrentTab > index)
        --mCurrentTab;
    if (mHoveredTab == index)
        mHoveredTab = -1;
    else if (mHoveredTab > index)
        --mHoveredTab;
    layoutTabs();
}

QVariant WTabsBar::tabData(int index) const
{
    return index >= 0 && index < count() ? mTabs.at(index).data : QVariant();
}

QString WTabsBar::tabText(int index) const
{
    return index >= 0 && index < count() ? mTabs.at(index).text : QString();
}

QRect WTabsBar::tabRect(int index) const
{
    int x = mTabsLeft;
    for (int i = 0; i < index && i < count(); ++i)
        x += mTabs.at(i).width;
    return index >= 0 && index < count() ? QRect(x, 0, mTabs.at(index).width, height()) : QRect();
}

// Returns the first tab whose right edge lies beyond the position. With widths 60 and 80, x from
// 91 to 150 gives 0, 151 to 230 gives 1, and anything further right gives -1. The height of the
// position plays no part.
int WTabsBar::tabAt(const QPoint &pos) const
{
    if (pos.x() < mTabsLeft || pos.x() >= width())
        return -1;
    int right = mTabsLeft;
    for (int i = 0; i < count(); ++i) {
        right += mTabs.at(i).width;
        if (right > pos.x())
            return i;
    }
    return -1;
}

void WTabsBar::layoutTabs()
{
    int w = mTabsLeft;
    for (const TTab &tab : mTabs)
        w += tab.width;
    setMinimumWidth(w);
    emit minimumWidthChanged();
    updateGeometry();
    update();
}

// Sets the tab silently, for a caller that already knows of the change; updateCurrentTab does the
// same and emits currentChanged. The index is stored as given, without a range check.
void WTabsBar::setCurrentTab(int index)
{
    if (index == mCurrentTab)
        return;
    mCurrentTab = index;
    update();
}

void WTabsBar::updateCurrentTab(int index)
{
    if (index == mCurrentTab)
        return;
    mCurrentTab = index;
    update();
    emit currentChanged(index);
}

void WTabsBar::setHoveredTab(int index)
{
    if (index == mHoveredTab)
        return;
    mHoveredTab = index;
    update();
}

void WTabsBar::leaveEvent(QEvent *event)
{
    setHoveredTab(-1);
    QWidget::leaveEvent(event);
}

void WTabsBar::mouseMoveEvent(QMouseEvent *event)
{
    setHoveredTab(tabAt(event->position().toPoint()));
}

void WTabsBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int index = tabAt(event->position().toPoint());
    if (index >= 0)
        updateCurrentTab(index);
}

void WTabsBar::dragEnterEvent(QDragEnterEvent *event)
{
    // Accepted so that moves follow; nothing is ever dropped on the bar.
    event->acceptProposedAction();
}

void WTabsBar::dragMoveEvent(QDragMoveEvent *event)
{
    // Refused ahead of the early return below, so that moves within the same tab are refused too.
    event->ignore();
    const int index = tabAt(event->position().toPoint());
    // Moves within one tab must not reach the timer: restarting it on them would keep the second
    // from running out under a slightly moving pointer. Reaching another tab starts the wait
    // afresh, and leaving the tabs stops it.
    if (index == mHoveredTab)
        return;
    if (index < 0)
        mDragTimer.stop();
    else
        mDragTimer.start();
    setHoveredTab(index);
}

void WTabsBar::dragLeaveEvent(QDragLeaveEvent *)
{
    mDragTimer.stop();
    setHoveredTab(-1);
}

void WTabsBar::dragTimeout()
{
    if (mHoveredTab >= 0)
        updateCurrentTab(mHoveredTab);
}

void WTabsBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor dark(55, 55, 55);
    // Half a pixel puts the one-pixel pen on the centre of the bottom row, so antialiasing does
    // not smear it over two rows: at a height of 30 the line lies at 29.5.
    const qreal baseY = height() - 1 + 0.5;
    painter.setPen(dark);
    painter.drawLine(QPointF(-0.5, baseY), QPointF(width() + 0.5, baseY));

    static const QColor currentStops[4] = {{255, 255, 255}, {248, 248, 248}, {240, 240, 240}, {255, 255, 255}};
    static const QColor hoverStops[4] = {{252, 249, 244}, {253, 241, 210}, {251, 211, 135}, {253, 246, 187}};
    static const QColor otherStops[4] = {{245, 245, 245}, {240, 240, 240}, {215, 215, 215}, {150, 150, 150}};
    int x = mTabsLeft;
    for (int i = 0; i < count(); ++i) {
        const TTab &tab = mTabs.at(i);
        QRect tabRect(x, 0, tab.width, height());
        x += tab.width;
        const bool current = i == mCurrentTab;
        // Other tabs start two pixels lower, which makes the current one stand out above them.
        if (!current)
            tabRect.setTop(tabRect.top() + 2);
        // The rounded bottom corners lie below the bar: only the top corners show.
        const QRectF outline = QRectF(tabRect).adjusted(0.5, 0.5, -1.5, 9.5);
        painter.setPen(dark);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(outline, 4.5, 4.5);
        const QColor *stops = current ? currentStops : (i == mHoveredTab ? hoverStops : otherStops);
        QLinearGradient gradient(tabRect.topLeft(), tabRect.bottomLeft());
        gradient.setColorAt(0, stops[0]);
        // Two stops almost on top of each other make the hard edge of the gloss, where a wider
        // distance would blend them.
        gradient.setColorAt(0.43, stops[1]);
        gradient.setColorAt(0.44, stops[2]);
        gradient.setColorAt(1, stops[3]);
        painter.setPen(Qt::white);
        painter.setBrush(gradient);
        // Drawn one pixel inside the dark outline, so that a white rim shows between the outline
        // and the gradient.
        painter.drawRoundedRect(outline.adjusted(1, 1, -1, 0), 4.5, 4.5);
        if (!current) {
            // Only the current tab opens into the page below.
            painter.setPen(dark);
            // The same height as the base line drawn first, which the tab's fill has just covered:
            // with a bottom of 29 this is 29.5 again.
            const qreal y = tabRect.bottom() + 1 - 0.5;
            painter.drawLine(QPointF(tabRect.left() - 0.5, y), QPointF(tabRect.right() + 1 + 0.5, y));
        }
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(tabRect, Qt::AlignCenter, fontMetrics().elidedText(tab.text, Qt::ElideRight, tab.width - 24));
    }
}
