/*
 * Splits a path into clickable crumbs and reports a click as a request for another path. setPath()
 * rebuilds mItems with each crumb's text, width and full path; updateHidden() then derives
 * mFirstVisible from the width available. crumbAt() and paintEvent() walk the same layout, a first
 * slot followed by the crumbs from mFirstVisible on, so a change to the slot widths must reach
 * both. The mouse handlers keep hover and press as flags in the crumbs, and a release emits
 * pathRequested() for the crumb still pressed.
 */
#include "mainwindow/ui/wpath.h"

#include "core/pngpicture.h"
#include "mainwindow/navigationpaths.h"

#include <QFontInfo>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

namespace {
const QColor outlineColour(176, 176, 176);
const QColor pressedStops[4] = {{250, 244, 233}, {252, 228, 165}, {247, 168, 15}, {251, 237, 119}};
const QColor hoveredStops[4] = {{252, 249, 244}, {253, 241, 210}, {251, 211, 135}, {253, 246, 187}};
// The second and third stops nearly coincide, so the colour breaks sharply just above the middle
// instead of blending.
const qreal stopAt[4] = {0.0, 0.43, 0.44, 1.0};
} // namespace

WPath::WPath(QWidget *parent)
    : QWidget(parent)
    , mHome(pngPixmap(QStringLiteral(":/wpath/home.png")))
    , mBack(pngPixmap(QStringLiteral(":/wpath/back.png")))
    , mArrow(pngPixmap(QStringLiteral(":/wpath/rightarrow.png")))
{
    QFont larger = font();
    // pixelSize() is -1 for a font set in points; QFontInfo then gives the size really used.
    const int pixels = larger.pixelSize() > 0 ? larger.pixelSize() : QFontInfo(larger).pixelSize();
    larger.setPixelSize(pixels + 2);
    setFont(larger);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMouseTracking(true);
}

WPath::~WPath() = default;

void WPath::setPath(const QString &path)
{
    mItems.clear();
    const qsizetype mark = path.indexOf(QLatin1String("://"));
    const QString page = mark < 0 ? path : path.left(mark);
    const QString rest = mark < 0 ? QString() : path.mid(mark + 3);
    const QStringList segments = rest.isEmpty() ? QStringList() : rest.split(u'/');
    // Every crumb but the last stands for a place that lists its children: a profile's
    // parents are shown as users, a search's as folders.
    QString parentPage = page;
    if (page == QLatin1String("profile"))
        parentPage = QStringLiteral("users");
    else if (page == QLatin1String("search"))
        parentPage = QStringLiteral("folders");

    const QFontMetrics metrics(font());
    // Starts with one slash only, because each segment brings its own: the first one completes the
    // "://".
    QString accumulated = QStringLiteral(":/");
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QString &segment = segments.at(i);
        // A "?" stays in the paths of the crumbs after it but gets no crumb itself.
        if (segment == QLatin1String("?")) {
            accumulated += QLatin1String("/?");
            continue;
        }
        WPathItem item;
        const qsizetype colon = segment.indexOf(u':');
        item.name = colon < 0 ? segment : segment.mid(colon + 1);
        accumulated += u'/' + segment;
        // On a search page with segments "1:A" and "2:B", crumb A gets a folders path ending in
        // "1:A", and crumb B, the last, a search path with both segments.
        item.path = (i == segments.size() - 1 ? page : parentPage) + accumulated;
        item.width = metrics.horizontalAdvance(item.name) + 8;
        // Whether a crumb needs an arrow shows only when another follows, so the previous one is
        // widened afterwards. A 40 pixel name makes a width of 48, and 56 with an 8 pixel arrow.
        if (!mItems.isEmpty()) {
            WPathItem &previous = mItems.last();
            previous.nextName = item.name;
            previous.flags |= WPathItem::Arrow;
            previous.width += mArrow.width();
        }
        mItems.append(item);
    }
    updateGeometry();
    updateHidden();
    update();
}

QSize WPath::sizeHint() const
{
    int width = 0;
    for (const WPathItem &item : mItems)
        width += item.width;
    return QSize(width, fontMetrics().height() + 6);
}

// Hides crumbs from the second on until the rest fits; the last is never hidden. With widths 50,
// 60, 70 and 80 in a bar of 200, the room beside the first is 150 and the others need 210.
// Dropping the 60 leaves 150, which fits, so mFirstVisible becomes 2 and the first slot stands for
// crumb 1.
void WPath::updateHidden()
{
    if (mItems.isEmpty())
        return;
    const int first = mItems.first().width;
    int full = sizeHint().width() - first;
    const int room = width() - first;
    qint32 index = 1;
    while (room < full && index < mItems.size() - 1) {
        full -= mItems.at(index).width;
        ++index;
    }
    if (index != mFirstVisible) {
        mFirstVisible = index;
        update();
    }
}

void WPath::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateHidden();
}

int WPath::firstSlotWidth() const
{
    if (mItems.isEmpty())
        return 0;
    return mFirstVisible <= 1 ? mItems.first().width : mBack.width() + 2;
}

// Takes the slot widths off x from the left; y plays no part. With a first slot of 22 and crumbs 2
// and 3 of 70 and 80, x 100 leaves 78, then 8, which lies in crumb 3.
int WPath::crumbAt(const QPoint &pos) const
{
    if (mItems.isEmpty() || pos.x() < 0)
        return -1;
    int x = pos.x();
    const int first = firstSlotWidth();
    // mFirstVisible is 1 even for a single crumb, so the slot's crumb is the one before it.
    if (x < first)
        return qMin(mFirstVisible, qint32(mItems.size())) - 1;
    x -= first;
    for (qsizetype i = mFirstVisible; i < mItems.size(); ++i) {
        if (x < mItems.at(i).width)
            return int(i);
        x -= mItems.at(i).width;
    }
    return -1;
}

int WPath::hoveredCrumb() const
{
    for (qsizetype i = 0; i < mItems.size(); ++i) {
        if (mItems.at(i).flags & WPathItem::Hovered)
            return int(i);
    }
    return -1;
}

int WPath::pressedCrumb() const
{
    for (qsizetype i = 0; i < mItems.size(); ++i) {
        if (mItems.at(i).flags & WPathItem::Pressed)
            return int(i);
    }
    return -1;
}

// With the button held the hover flag stays on the crumb the press began on, and only its Pressed
// flag follows the pointer. Without it the hover moves to the crumb under the pointer. At most one
// crumb is hovered, which hoveredCrumb() relies on.
void WPath::moveTo(const QPoint &pos, bool leftHeld)
{
    const int under = crumbAt(pos);
    const int hovered = hoveredCrumb();
    if (leftHeld) {
        // The crumb pressed shows pressed only while the pointer is over it.
        if (hovered < 0)
            return;
        WPathItem &item = mItems[hovered];
        const qint32 flags = under == hovered ? item.flags | WPathItem::Pressed : item.flags & ~WPathItem::Pressed;
        if (flags != item.flags) {
            item.flags = flags;
            update();
        }
        return;
    }
    if (under == hovered)
        return;
    if (hovered >= 0)
        mItems[hovered].flags &= ~WPathItem::Hovered;
    if (under >= 0)
        mItems[under].flags |= WPathItem::Hovered;
    update();
}

void WPath::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int under = crumbAt(event->position().toPoint());
    if (under < 0)
        return;
    // A press without a move before it (a touch, a test) hovers the crumb too.
    for (WPathItem &item : mItems)
        item.flags &= ~WPathItem::Hovered;
    mItems[under].flags |= WPathItem::Pressed | WPathItem::Hovered;
    update();
}

void WPath::mouseMoveEvent(QMouseEvent *event)
{
    moveTo(event->position().toPoint(), event->buttons() & Qt::LeftButton);
}

void WPath::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Moving off the crumb has cleared its Pressed flag, so a release elsewhere finds none and
    // requests nothing.
    const int pressed = pressedCrumb();
    if (pressed >= 0) {
        mItems[pressed].flags &= ~WPathItem::Pressed;
        update();
        // The up arrow goes one level up from the place shown.
        const int target = mFirstVisible > 1 && pressed == mFirstVisible - 1 ? int(mItems.size()) - 2 : pressed;
        // A copy, because a slot that calls setPath() clears mItems during the emit. With five
        // crumbs and mFirstVisible 3, the up arrow's crumb is 2 but the target is 3, the parent of
        // the last.
        const WPathItem item = mItems.at(target);
        // The window shows the new place at once, which rebuilds the crumbs.
        emit pathRequested(item.path, QString(SelectItemArgument + item.nextName));
    }
    // Hover is worked out again, as the crumbs under the pointer may have been replaced.
    moveTo(event->position().toPoint(), false);
}

void WPath::leaveEvent(QEvent *event)
{
    const int hovered = hoveredCrumb();
    if (hovered >= 0) {
        mItems[hovered].flags &= ~WPathItem::Hovered;
        update();
    }
    QWidget::leaveEvent(event);
}

void WPath::paintEvent(QPaintEvent *)
{
    if (mItems.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int h = height();
    int x = 0;
    const bool arrowSlot = mFirstVisible > 1;
    // The first slot shows the crumb just before mFirstVisible: crumb 0 while nothing is hidden,
    // otherwise the last hidden one.
    QList<int> order{int(qMin(mFirstVisible, qint32(mItems.size()))) - 1};
    for (qsizetype i = mFirstVisible; i < mItems.size(); ++i)
        order << int(i);
    for (qsizetype s = 0; s < order.size(); ++s) {
        const WPathItem &item = mItems.at(order.at(s));
        const bool first = s == 0;
        const int w = first ? firstSlotWidth() : item.width;
        const int right = qMin(x + w, width());
        const QRectF slot = QRectF(x, 0, right - x, h).translated(0.5, 0.5);
        if (item.flags & (WPathItem::Pressed | WPathItem::Hovered)) {
            // A pressed crumb is usually hovered too, so Pressed is tested first.
            const QColor *stops = (item.flags & WPathItem::Pressed) ? pressedStops : hoveredStops;
            QLinearGradient gradient(slot.topLeft(), slot.bottomLeft());
            for (int k = 0; k < 4; ++k)
                gradient.setColorAt(stopAt[k], stops[k]);
            painter.setBrush(gradient);
            painter.setPen(outlineColour);
            // Only the separating edges show: the bar draws the top and bottom.
            painter.drawRect(slot.adjusted(first ? -1 : 0, -1, 0, 1));
        }
        if (first && arrowSlot) {
            painter.drawPixmap(x + (w - mBack.width()) / 2, (h - mBack.height()) / 2, mBack);
        } else {
            // The 3 is the gap right of the arrow. A 40 pixel name with an 8 pixel arrow has a
            // slot of 56, which leaves 56 - 4 - 11 = 41 for the text, so it is not elided unless
            // the bar's edge cuts the slot.
            const int arrowRoom = (item.flags & WPathItem::Arrow) ? mArrow.width() + 3 : 0;
            if (!item.name.isEmpty()) {
                const QRect text(x + 4, 0, qMax(0, right - x - 4 - arrowRoom), h);
                painter.setPen(palette().color(QPalette::WindowText));
                painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                                 fontMetrics().elidedText(item.name, Qt::ElideRight, text.width()));
            } else if (first) {
                // A first crumb without a name would be blank, so the home picture takes its
                // place.
                painter.drawPixmap(x + 4, (h - mHome.height()) / 2, mHome);
            }
            if (item.flags & WPathItem::Arrow)
                painter.drawPixmap(x + w - 3 - mArrow.width(), (h - mArrow.height()) / 2, mArrow);
        }
        x += w;
        if (x >= width())
            break;
    }
}
