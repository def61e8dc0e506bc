/*
 * Draws a text button as a link and animates its underline. Mouse moves are tested against the
 * size of the content, and a change of hover starts a timer that steps the underline's strength
 * towards 1 or 0. Each step repaints, and paintEvent lays an underlined copy of the text over the
 * plain one at that strength. The size hint also serves as the clickable area and the focus
 * rectangle, so a change to it alters all three.
 */
#include "widgets/wlinkbutton.h"

#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

WLinkButton::WLinkButton(QWidget *parent)
    : QAbstractButton(parent)
{
    // Without tracking, moves arrive only while a mouse button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    mTimer.setInterval(20);
    connect(&mTimer, &QTimer::timeout, this, &WLinkButton::on_mTimer_timeout);
}

WLinkButton::WLinkButton(const QString &text, QWidget *parent)
    : WLinkButton(parent)
{
    setText(text);
}

WLinkButton::WLinkButton(const QIcon &icon, const QString &text, QWidget *parent)
    : WLinkButton(parent)
{
    setIcon(icon);
    setText(text);
}

void WLinkButton::setWordWrap(bool wordWrap)
{
    mWordWrap = wordWrap;
    // Wrapping changes the size hint, so the layout has to ask for it again.
    updateGeometry();
    update();
}

int WLinkButton::textFlags() const
{
    return Qt::AlignLeft | Qt::AlignVCenter | (mWordWrap ? Qt::TextWordWrap : 0);
}

QSize WLinkButton::iconExtent() const
{
    if (icon().isNull())
        return {0, 0};
    // The real size can be smaller than the one asked for, and the text is placed after the real
    // one.
    return icon().actualSize(iconSize());
}

QSize WLinkButton::sizeHint() const
{
    const QSize is = iconExtent();
    // Wrapped text is measured in the current width less the icon, so the hint changes as the
    // button is resized.
    const QRect within(0, 0, width() - is.width(), qMax(height(), is.height()));
    const QRect tr = fontMetrics().boundingRect(within, textFlags(), text());
    // The 4 pixels match the text's indent in paintEvent. Text of 80 by 14 with a 16 by 16 icon
    // gives 102 by 16.
    int w = tr.width() + 4;
    if (!icon().isNull())
        w += is.width() + 2;
    return {w, qMax(tr.height(), is.height())};
}

bool WLinkButton::hitButton(const QPoint &pos) const
{
    // The base class asks this for presses and mouseMoveEvent for hovering, so both use the same
    // area.
    return QRect(QPoint(0, 0), sizeHint()).contains(pos);
}

void WLinkButton::setTextHovered(bool hovered)
{
    mHovered = hovered;
    if (hovered) {
        setCursor(Qt::PointingHandCursor);
        // A timer already running is left alone: it reads mHovered on each tick, so a fade turns
        // round from where it stands.
        if (mUnderline < 1.0 && !mTimer.isActive())
            mTimer.start();
    } else {
        unsetCursor();
        if (mUnderline > 0.0 && !mTimer.isActive())
            mTimer.start();
    }
    update();
}

void WLinkButton::mouseMoveEvent(QMouseEvent *event)
{
    if (!isEnabled()) {
        if (mHovered)
            setTextHovered(false);
        return;
    }
    const bool over = hitButton(event->position().toPoint());
    if (over != mHovered)
        setTextHovered(over);
}

void WLinkButton::leaveEvent(QEvent *event)
{
    if (mHovered)
        setTextHovered(false);
    QAbstractButton::leaveEvent(event);
}

void WLinkButton::on_mTimer_timeout()
{
    // A full fade in takes 4 ticks, about 80 ms, and a full fade out 7, about 140 ms. The clamps
    // make the ends exact, and the tick after an end is reached stops the timer.
    if (mHovered && mUnderline < 1.0)
        mUnderline = qMin(1.0, mUnderline + 0.25);
    else if (!mHovered && mUnderline > 0.0)
        mUnderline = qMax(0.0, mUnderline - 0.15);
    else
        mTimer.stop();
    update();
}

void WLinkButton::focusInEvent(QFocusEvent *event)
{
    const Qt::FocusReason reason = event->reason();
    // Focus gained by a mouse click is not marked, so the dotted rectangle appears for keyboard
    // users only.
    mKeyboardFocus =
        reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
}

void WLinkButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    int flags = textFlags();
    // The style decides whether mnemonic underlines show; in both cases the '&' itself is not
    // drawn.
    const bool showMnemonic = style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, this);
    flags |= showMnemonic ? Qt::TextShowMnemonic : Qt::TextHideMnemonic;

    if (hasFocus() && mKeyboardFocus) {
        QColor focus(39, 197, 231);
        focus.setAlphaF(0.3f);
        painter.setPen(QPen(focus, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        const QSize hint = sizeHint();
        painter.drawRect(QRect(0, 0, hint.width() - 1, hint.height() - 2));
    }

    const int leftMargin = contentsMargins().left();
    int shift = 0;
    if (!icon().isNull()) {
        const QRect tr = painter.fontMetrics().boundingRect(rect(), flags, text());
        const QSize is = iconExtent();
        const QPixmap pixmap =
            icon().pixmap(iconSize(), devicePixelRatioF(), isEnabled() ? QIcon::Normal : QIcon::Disabled, QIcon::Off);
        // Centred on the text's height rather than the widget's, one pixel lower.
        painter.drawPixmap(QPoint(tr.left() + leftMargin, tr.center().y() - is.height() / 2 + 1), pixmap);
        shift = is.width() + leftMargin;
    }
    QRect textRect = rect();
    textRect.setLeft(textRect.left() + shift + 4);
    const QColor colour = isEnabled() ? QColor(244, 129, 32) : palette().color(QPalette::Disabled, QPalette::Text);
    painter.setPen(colour);
    painter.drawText(textRect, flags, text());

    // The second pass uses the same rectangle and alignment so its letters fall exactly on the
    // first, leaving the underline as the visible difference.
    if (isEnabled() && mUnderline > 0.0) {
        QFont underlined = font();
        underlined.setUnderline(true);
        painter.setFont(underlined);
        QColor faded = colour;
        faded.setAlphaF(float(mUnderline));
        painter.setPen(faded);
        painter.drawText(textRect, (flags & ~Qt::TextShowMnemonic) | Qt::TextHideMnemonic, text());
    }
}
