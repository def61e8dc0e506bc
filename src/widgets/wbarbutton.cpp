/*
 * Sizes and paints a bar button from its icon, text and flags. The size hint and paintEvent() use
 * the same paddings and the same iconExtent(), so a button given its hinted size has room for its
 * whole text. Painting goes from the back forwards: the gradient, the separator lines, the icon
 * with its overlay, then the text, elided if the button is narrower than hinted.
 */
#include "widgets/wbarbutton.h"

#include "core/pngpicture.h"

#include <QAction>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

WBarButton::WBarButton(qint32 flags, QWidget *parent)
    : WAbstractButton(parent)
    , mFlags(flags)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

WBarButton::WBarButton(const QIcon &icon, const QString &text, qint32 flags, QWidget *parent)
    : WBarButton(flags, parent)
{
    setIcon(icon);
    setText(text);
}

// Copies the action's icon, text and tooltip once; later changes to the action are not followed. A
// click on the button triggers the action.
WBarButton::WBarButton(QAction *action, qint32 flags, QWidget *parent)
    : WBarButton(flags, parent)
{
    setIcon(action->icon());
    setText(action->text());
    setToolTip(action->toolTip());
    connect(this, &QAbstractButton::clicked, action, &QAction::trigger);
}

void WBarButton::setExternalLink(bool externalLink)
{
    mExternalLink = externalLink;
    update();
}

void WBarButton::setTextShown(bool shown)
{
    if (mTextShown == shown)
        return;
    mTextShown = shown;
    // The text counts in sizeHint(), so the layout has to ask for it again; a repaint alone would
    // keep the old width.
    updateGeometry();
    update();
}

int WBarButton::textExtent() const
{
    return text().isEmpty() ? 0 : fontMetrics().horizontalAdvance(text());
}

QSize WBarButton::iconExtent() const
{
    if (icon().isNull())
        return {};
    // The size the icon really has when offered 128 pixels a side, not the size it will be
    // squeezed to in a small button.
    return icon().actualSize(QSize(128, 128), QIcon::Normal, QIcon::Off);
}

QSize WBarButton::minimumSizeHint() const
{
    const QSize is = iconExtent();
    // Without an icon the extent is invalid, with a height of -1, so the font height wins. A 16x16
    // icon and a font 14 high give 28x20; a text 50 wide makes the hint 78, and paintEvent() takes
    // off 8 of padding and 20 for the icon, leaving exactly 50.
    const int height = qMax(fontMetrics().height(), is.height()) + 4;
    const int width = 8 + (is.isValid() ? is.width() + 4 : 0);
    return {width, height};
}

QSize WBarButton::sizeHint() const
{
    QSize size = minimumSizeHint();
    if (mTextShown)
        size.rwidth() += textExtent();
    return size;
}

void WBarButton::paintBackground(QPainter &painter, const QColor *colours, qreal opacity) const
{
    if (opacity <= 0.0)
        return;
    const QRectF window = QRectF(painter.window()).translated(0.5, 0.5);
    QLinearGradient gradient(window.topLeft(), window.bottomLeft());
    // The two middle stops lie almost together, so the colour breaks sharply there and gives the
    // glossy edge.
    const qreal stops[4] = {0.0, 0.43, 0.44, 1.0};
    for (int i = 0; i < 4; ++i) {
        QColor c = colours[i];
        c.setAlphaF(float(opacity));
        gradient.setColorAt(stops[i], c);
    }
    // An end without its rounding flag runs past the edge and so looks square.
    const qreal left = (mFlags & ROUNDED_LEFT) ? 0 : 5;
    // Five pixels exceed the corner radius of 4.5, so the curve of a square end falls wholly
    // outside the widget.
    const qreal right = (mFlags & ROUNDED_RIGHT) ? 0 : 5;
    const QRectF r = window.adjusted(-left - 1, -1, right, 0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(r, 4.5, 4.5);
}

void WBarButton::paintEvent(QPaintEvent *)
{
    static const QColor released[4] = {{245, 245, 245}, {230, 230, 230}, {178, 178, 178}, {237, 237, 237}};
    static const QColor pressed[4] = {{250, 244, 233}, {252, 228, 165}, {247, 168, 15}, {251, 237, 119}};
    static const QColor hover[4] = {{252, 249, 244}, {253, 241, 210}, {251, 211, 135}, {253, 246, 187}};

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Hovered excludes down, checked and disabled, so the pressed and hover gradients do not
    // compete. The opacity is 1 for one gradient and 0 for the other, which paintBackground()
    // skips.
    const bool hovered = isHovered();
    const qreal h = hovered ? 1.0 : 0.0;
    const bool down = isEnabled() && isDown();
    paintBackground(painter, down ? pressed : released, 1.0 - h);
    paintBackground(painter, hover, h);

    const qreal left = 0.5, right = width() - 0.5, bottom = height();
    painter.setPen(QColor(176, 176, 176));
    if ((mFlags & SEPARATOR_LEFT) || ((mFlags & HOVER_SEPARATOR_LEFT) && hovered))
        painter.drawLine(QPointF(left, 0), QPointF(left, bottom));
    if ((mFlags & SEPARATOR_RIGHT) || ((mFlags & HOVER_SEPARATOR_RIGHT) && hovered))
        painter.drawLine(QPointF(right, 0), QPointF(right, bottom));

    QRect content = rect().adjusted(4, 2, -4, -2);
    if (!icon().isNull()) {
        const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
        const QSize inContent = icon().actualSize(content.size(), mode, QIcon::Off);
        const QPixmap pixmap = icon().pixmap(inContent, devicePixelRatioF(), mode, QIcon::Off);
        const QRect iconRect =
            QStyle::alignedRect(layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter, inContent, content);
        painter.drawPixmap(iconRect.topLeft(), pixmap);
        if (mExternalLink) {
            const QPixmap overlay = pngPixmap(QStringLiteral(":/overlays/external_link"));
            painter.drawPixmap(content.topLeft() + QPoint(inContent.width() - overlay.width() - 1, 1), overlay);
        }
        // Advances by the unsqueezed icon width, the same amount minimumSizeHint() reserved.
        content.setLeft(content.left() + iconExtent().width() + 4);
    }
    if (!mTextShown)
        return;
    painter.setPen(palette().color(QPalette::Text));
    // The size hint gives the text its whole advance; eliding against the fractional
    // width would still cut a text that fits.
    const QString shown = fontMetrics().horizontalAdvance(text()) <= content.width()
        ? text()
        : fontMetrics().elidedText(text(), Qt::ElideRight, content.width());
    painter.drawText(content, Qt::AlignLeft | Qt::AlignVCenter, shown);
}
