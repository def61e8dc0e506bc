/*
 * Paints a small icon with a glossy background that appears only while the button is hovered or
 * pressed. The edge flag picks between a shape that fills the field's end, with a dividing line
 * and an inner shadow, and a smaller inset one. Everything is drawn from the button's current
 * state on each paint.
 */
#include "widgets/wlineeditbutton.h"

#include <QPainter>

WLineEditButton::WLineEditButton(const QIcon &icon, bool edgeButton, QWidget *parent)
    : WAbstractButton(parent)
    , mEdgeButton(edgeButton)
{
    // With the 8 pixels added in sizeHint the button asks for 19 by 19.
    setIconSize(QSize(11, 11));
    setIcon(icon);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // A click must not take the focus from the field being edited.
    setFocusPolicy(Qt::NoFocus);
    // Over the field, the text cursor would promise typing.
    setCursor(Qt::ArrowCursor);
}

QSize WLineEditButton::sizeHint() const
{
    return iconSize() + QSize(8, 8);
}

void WLineEditButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).translated(0.5, 0.5);
    const bool pressed = isDown();
    const bool lit = isHovered() || pressed;
    if (lit) {
        QColor stops[4] = {{250, 250, 250}, {220, 220, 220}, {200, 200, 200}, {240, 240, 240}};
        if (pressed) {
            for (QColor &c : stops)
                c = c.darker(120);
        }
        QLinearGradient gradient(r.topLeft(), r.bottomLeft());
        gradient.setColorAt(0, stops[0]);
        // Two stops this close make a nearly sharp step across the middle instead of a smooth
        // blend.
        gradient.setColorAt(0.43, stops[1]);
        gradient.setColorAt(0.44, stops[2]);
        gradient.setColorAt(1, stops[3]);
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        // The edge shape starts left of the button, so the widget's border cuts off most of its
        // left rounding and only the right corners look round.
        if (mEdgeButton)
            painter.drawRoundedRect(r.adjusted(-3, 1, -1, -1.5), 3.5, 3.5);
        else
            painter.drawRoundedRect(r.adjusted(3, 2, -4, -4), 3, 3);
    }
    if (mEdgeButton && pressed) {
        // Three lines along the top and left, at 30, 20 and 10 percent black, make the button look
        // sunken.
        for (int i = 1; i <= 3; ++i) {
            painter.setPen(QColor(0, 0, 0, qRound((0.4 - i / 10.0) * 255)));
            painter.drawLine(QPointF(i, i), QPointF(r.right() - (4 - i), i));
            painter.drawLine(QPointF(i, i), QPointF(i, r.bottom() - 1));
        }
    }
    if (mEdgeButton && lit) {
        painter.setPen(QColor(100, 100, 100));
        painter.drawLine(QPointF(0, 1), QPointF(0, height() - 2));
    }
    const QPixmap pixmap = icon().pixmap(iconSize(), QIcon::Normal, QIcon::Off);
    const QSizeF size = pixmap.deviceIndependentSize();
    QPointF at((width() - size.width()) / 2, (height() - size.height()) / 2);
    // The icon moves with the press, down and right by one pixel.
    if (mEdgeButton && pressed)
        at += QPointF(1, 1);
    painter.drawPixmap(at, pixmap);
}
