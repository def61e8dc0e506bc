/*
 * Keeps a small framed box of three text lines in step with one KObject. setPath() resolves a path
 * and connects to the object's modified signal; objectModified() then copies texts and colours
 * into members and, if one of them changed, resizes and repaints. updateSize() caps the width at
 * the room the parent has, and shownLines() elides to what is left, so painting works from the
 * stored strings and does not touch the object. mObject is a guarded pointer that turns null when
 * the object is destroyed, so the methods using it test it first.
 */
#include "mainwindow/ui/wpagetitle.h"

#include "core/kactionlist.h"
#include "core/kobject.h"
#include "mainwindow/ui/wobjectpage.h"
#include "network/kcurrentnetwork.h"
#include "users/kuser.h"
#include "users/kuseraccepted.h"

#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

const QColor WPageTitle::activeColor(252, 228, 165);
const QColor WPageTitle::inactiveColor(208, 208, 208);

namespace {
const int titlePoints = 12;
const int linePoints = 8;
}

WPageTitle::WPageTitle(const QString &path, QWidget *parent)
    : QWidget(parent)
    , mBorderColor(inactiveColor)
    , mTextColor(Qt::black)
{
    // A resize of the parent changes the room for the title without any event arriving here, so
    // the parent's events are watched.
    if (parent)
        parent->installEventFilter(this);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &WPageTitle::callContextMenu);
    setContentsMargins(6, 2, 5, 2);
    setPath(path);
}

WPageTitle::~WPageTitle() = default;

void WPageTitle::setPath(const QString &path)
{
    KObject *object = KCurrentNetwork::objectFromPath(path);
    // Null equals null in two cases: no object was being followed, which returns at once, or the
    // followed one has been destroyed. In the second mFollowing is still true and the code goes on
    // to mark the title.
    if (object == mObject && (object || !mFollowing))
        return;
    if (mObject)
        disconnect(mObject, &KObject::modified, this, &WPageTitle::objectModified);
    mObject = object;
    if (object) {
        mFollowing = true;
        connect(object, &KObject::modified, this, &WPageTitle::objectModified);
        objectModified();
        return;
    }
    mFollowing = false;
    // The last title is kept and extended, as there is no object left to ask. With mFollowing
    // cleared, another call for a missing object returns early and does not add the suffix twice.
    mTitle += tr(" (Deleted)");
    mSubTitle.clear();
    mStatus.clear();
    updateSize();
    update();
}

void WPageTitle::objectModified()
{
    if (!mObject)
        return;
    KObject *object = mObject;
    const QString oldTitle = mTitle, oldSubTitle = mSubTitle, oldStatus = mStatus;
    const QColor oldBorder = mBorderColor, oldText = mTextColor;

    mStatus = object->statusText();
    // While the object is busy the busy text replaces the title and the status line is emptied;
    // the subtitle stays.
    if (object->isBusy()) {
        mTitle = KObject::busyText(object->busyState());
        mStatus.clear();
    } else {
        mTitle = object->title();
    }
    mSubTitle = object->subTitle();

    mTextColor = Qt::black;
    if (object->kind() == KObject::USER) {
        auto *user = static_cast<KUser *>(object);
        // The downcast is made only for an accepted user. For others contact stays null, and only
        // isMe() can make them active.
        auto *contact = user->isAccepted() ? static_cast<KUserAccepted *>(user) : nullptr;
        const bool active = user->isMe() || (contact && contact->isConnected());
        mBorderColor = active ? activeColor : inactiveColor;
        // A community's colour overrides active and inactive alike. The border takes it at half
        // the alpha: 255 becomes 127 by integer division.
        if (!user->communityName().isEmpty()) {
            mTextColor = user->communityTextColor();
            mBorderColor = mTextColor;
            mBorderColor.setAlpha(mTextColor.alpha() / 2);
        }
    } else if (object->kind() == KObject::USERSET && object->id() <= -2 && object->id() >= -4) {
        mBorderColor = inactiveColor;
    } else {
        mBorderColor = activeColor;
    }

    // The signal may come without a visible difference; comparing with the saved values spares the
    // resize and repaint.
    if (mTitle != oldTitle || mSubTitle != oldSubTitle || mStatus != oldStatus || mBorderColor != oldBorder
        || mTextColor != oldText) {
        updateSize();
        update();
    }
}

void WPageTitle::callContextMenu(const QPoint &point)
{
    KActionList *list = KActionList::instance();
    if (!mObject || !list)
        return;
    const QList<qint32> ids = mObject->actions();
    if (ids.isEmpty())
        return;
    // The clones get the menu as parent, so they are gone when this call ends. An id that yields
    // no clone is left out, and exec() returns null when the menu is dismissed.
    QMenu menu(mObject->title(), this);
    for (qint32 id : ids) {
        if (QAction *action = list->cloneAction(id, &menu))
            menu.addAction(action);
    }
    QAction *chosen = menu.exec(mapToGlobal(point));
    // The object may have gone while the menu was open.
    if (chosen && mObject)
        mObject->execAction(chosen->data().toInt(), this);
}

QFont WPageTitle::lineFont(int points) const
{
    QFont f = font();
    f.setPointSize(points);
    return f;
}

namespace {
// Whole pixels, rounded up: the box is made as wide as its texts really are.
int textWidth(const QFont &font, const QString &text)
{
    return qCeil(QFontMetricsF(font).horizontalAdvance(text));
}

QString fitted(const QFont &font, const QString &text, int width)
{
    return textWidth(font, text) <= width ? text : QFontMetrics(font).elidedText(text, Qt::ElideRight, width);
}
} // namespace

// As wide as the widest of the three lines. The height counts all three even when some are empty,
// so the box does not jump as a status comes and goes.
QSize WPageTitle::sizeHint() const
{
    const QFont big = lineFont(titlePoints), small = lineFont(linePoints);
    const QMargins m = contentsMargins();
    const int width = qMax(textWidth(big, mTitle), qMax(textWidth(small, mSubTitle), textWidth(small, mStatus)));
    return QSize(width + m.left() + m.right(),
                 QFontMetrics(big).lineSpacing() + 2 * QFontMetrics(small).lineSpacing() + m.top() + m.bottom());
}

QStringList WPageTitle::shownLines() const
{
    const int width = linesRect().width();
    const QFont big = lineFont(titlePoints), small = lineFont(linePoints);
    return {fitted(big, mTitle, width), fitted(small, mSubTitle, width), fitted(small, mStatus, width)};
}

void WPageTitle::updateSize()
{
    QWidget *parent = parentWidget();
    QSize size = sizeHint();
    if (parent) {
        auto *page = qobject_cast<WObjectPage *>(parent);
        // With 400 available and the box at x 100 the room is 295: a hint of 350 is cut to 295,
        // one of 200 stays. Negative room ends as width 0.
        const int room = (page ? page->availableTitleWidth() : parent->width()) - x() - 5;
        size.setWidth(qMax(0, qMin(size.width(), room)));
    }
    resize(size);
    // Called directly because resize() to the same size sends no resize event, while the texts may
    // still have changed.
    updateToolTip();
}

bool WPageTitle::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        updateSize();
    return QWidget::eventFilter(watched, event);
}

QRect WPageTitle::linesRect() const
{
    return contentsRect();
}

void WPageTitle::updateToolTip()
{
    const int width = linesRect().width();
    const bool elided =
        textWidth(lineFont(titlePoints), mTitle) > width || textWidth(lineFont(linePoints), mSubTitle) > width;
    // The tool tip is rich text, so a "<" in a title must be escaped. Both values go into one
    // arg() call, so a "%2" inside the title is not replaced by the subtitle.
    setToolTip(elided ? QStringLiteral("<b>%1</b><br>%2").arg(mTitle.toHtmlEscaped(), mSubTitle.toHtmlEscaped())
                      : QString());
}

void WPageTitle::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateToolTip();
}

void WPageTitle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    // The half pixel puts the one pixel outline on pixel centres, which keeps it sharp under
    // antialiasing.
    frame.addRoundedRect(QRectF(0.5, 0.5, width() - 2, height() - 2), 3, 3);
    painter.fillPath(frame, QColor(255, 255, 255, 51));
    painter.setPen(mBorderColor);
    painter.drawPath(frame);

    const QRect area = linesRect();
    const QFontMetrics bigMetrics(lineFont(titlePoints)), smallMetrics(lineFont(linePoints));
    const QStringList lines = shownLines();
    painter.setPen(mTextColor);
    // Drawn at another scale a text may come out a little wider than measured: not cut.
    QRect line(area.left(), area.top(), area.width(), bigMetrics.lineSpacing());
    painter.setFont(lineFont(titlePoints));
    painter.drawText(line, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, lines.at(0));
    painter.setFont(lineFont(linePoints));
    // bottom() is the last row inside the rectangle, so the next line starts one below it.
    line = QRect(area.left(), line.bottom() + 1, area.width(), smallMetrics.lineSpacing());
    painter.drawText(line, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, lines.at(1));
    line.translate(0, smallMetrics.lineSpacing());
    painter.drawText(line, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, lines.at(2));
}
