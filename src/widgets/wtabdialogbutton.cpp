/*
 * Paints a checkable tab by blending two fills: the plain or open look at 1 - hover and the hover
 * look at hover, with icon and text on top. The constructor settles the font and then the height,
 * while the width is left to the owner. Text that does not fit the given width is elided.
 */
#include "widgets/wtabdialogbutton.h"

#include <QFontInfo>
#include <QPainter>

WTabDialogButton::WTabDialogButton(const QIcon &icon, const QString &text, QWidget *parent)
    : WAbstractButton(parent)
{
    setCheckable(true);
    setAutoExclusive(true);
    setIconSize(QSize(16, 16));
    setIcon(icon);
    setText(text);
    QFont f = font();
    // QFontInfo gives a real pixel size even for a font set in points, where QFont::pixelSize() is
    // -1. This must come before the height is fixed, because sizeHint measures with the font.
    f.setPixelSize(QFontInfo(f).pixelSize() + 1);
    setFont(f);
    // Clicking a tab does not take the keyboard focus away from the page.
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(sizeHint().height());
}

QSize WTabDialogButton::sizeHint() const
{
    const QSize iconExtent = icon().isNull() ? QSize(0, 0) : iconSize();
    const QFontMetrics metrics = fontMetrics();
    // Twice the taller of text line and icon, plus 2: a line of 15 and an icon of 16 give 34.
    const int h = 2 * qMax(metrics.height(), iconExtent.height()) + 2;
    const QRect text = metrics.boundingRect(QRect(0, 0, 10000, h), Qt::AlignLeft | Qt::AlignVCenter, this->text());
    // A text 50 wide with a 16-pixel icon asks for 94. paintEvent spends 8 on margins and 20 on
    // icon and gap, leaving 66, so the text is not elided at this width.
    return {text.width() + 20 + iconExtent.width() + 8, h};
}

void WTabDialogButton::paintBackground(QPainter &painter, const QRectF &r, const QColor (&stops)[4], qreal alpha) const
{
    // Skips a fill that would not be seen, so one pass is enough when hover is exactly 0 or 1.
    if (alpha <= 0.0)
        return;
    QLinearGradient gradient(r.topLeft(), r.bottomLeft());
    // The near-equal middle positions produce a hard break in the shading instead of a smooth
    // change.
    const qreal positions[4] = {0.0, 0.43, 0.44, 1.0};
    for (int i = 0; i < 4; ++i) {
        QColor c = stops[i];
        c.setAlphaF(float(alpha));
        gradient.setColorAt(positions[i], c);
    }
    QColor pen(55, 55, 55);
    pen.setAlphaF(float(alpha));
    painter.setPen(pen);
    painter.setBrush(gradient);
    // The right corners fall outside the button: the tab opens towards the panel.
    painter.drawRoundedRect(r.adjusted(0, 0, 8, -1), 3, 3);
}

void WTabDialogButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel puts one-pixel lines on pixel centres; otherwise antialiasing would smear them
    // over two.
    QRectF r = QRectF(rect()).translated(0.5, 0.5);
    const qreal hover = hoverLevel();

    static const QColor checkedStops[4] = {{255, 255, 255}, {248, 248, 248}, {240, 240, 240}, {255, 255, 255}};
    static const QColor plainStops[4] = {{245, 245, 245}, {240, 240, 240}, {215, 215, 215}, {150, 150, 150}};
    static const QColor hoverStops[4] = {{252, 249, 244}, {253, 241, 210}, {251, 211, 135}, {253, 246, 187}};
    const bool open = isChecked() || isDown();
    paintBackground(painter, r, open ? checkedStops : plainStops, 1.0 - hover);
    paintBackground(painter, r, hoverStops, hover);

    // The line closes the tab towards the panel. A tab that is pressed but not yet checked has the
    // open fill and still keeps this line.
    if (!isChecked()) {
        const QRectF edge = r.adjusted(0, 0, -1, 0);
        painter.setPen(QColor(55, 55, 55));
        painter.drawLine(QPointF(edge.right(), edge.top()), QPointF(edge.right(), edge.bottom()));
    }

    r.adjust(4, 1, -4, -1);
    if (!icon().isNull()) {
        const QPixmap pixmap = icon().pixmap(iconSize(), isEnabled() ? QIcon::Normal : QIcon::Disabled);
        const QSizeF size = pixmap.deviceIndependentSize();
        painter.drawPixmap(QPointF(r.left(), r.top() + (r.height() - size.height()) / 2), pixmap);
        // Uses the nominal icon size, not the pixmap's, so texts line up even if an icon comes out
        // smaller.
        r.setLeft(r.left() + iconSize().width() + 4);
    }
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(r, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(text(), Qt::ElideRight, int(r.width())));
}
