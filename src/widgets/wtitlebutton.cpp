/*
 * Draws a flat button with an icon on the left and its text beside it, over a rounded background
 * that fades in with the hover level. sizeHint and paintEvent both measure the icon through
 * iconExtent, so the room asked for matches what is drawn.
 */
#include "widgets/wtitlebutton.h"

#include <QPainter>
#include <QStyle>

WTitleButton::WTitleButton(const QIcon &icon, const QString &text, QWidget *parent)
    : WAbstractButton(parent)
{
    setIcon(icon);
    setText(text);
}

QSize WTitleButton::iconExtent() const
{
    if (icon().isNull())
        return {0, 0};
    // QIcon may return less than the 128 pixels asked for but not more, so a 16-pixel icon
    // measures 16 by 16. The size is in logical pixels, as the layout needs it.
    return icon().pixmap(QSize(128, 128), QIcon::Normal, QIcon::Off).deviceIndependentSize().toSize();
}

QSize WTitleButton::sizeHint() const
{
    const QString label = text();
    const qint64 iconKey = icon().cacheKey();
    // The cached size counts only while text, icon and font are all unchanged; the invalid size at
    // the start forces the first measurement. Anything else that comes to influence the size must
    // join this comparison.
    if (mSizeCache.size.isValid() && mSizeCache.text == label && mSizeCache.iconKey == iconKey
        && mSizeCache.font == font())
        return mSizeCache.size;
    const QSize is = iconExtent();
    // The 2 is the gap that paintEvent leaves between icon and text, the 4 is spare room at the
    // end: icon 16 and text 40 give 62.
    const int width = is.width() + fontMetrics().horizontalAdvance(label) + 2 + 4;
    mSizeCache = {label, iconKey, font(), QSize(width, qMax(is.height(), fontMetrics().height()))};
    return mSizeCache.size;
}

void WTitleButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double level = hoverLevel();
    if (level > 0.0 || isDown()) {
        // A half-faded hover gives an alpha of 13 and a full one 26, while a pressed button jumps
        // to 128 whatever its hover level.
        const int alpha = isDown() ? 128 : int(level * 26);
        painter.setPen(QColor(0, 0, 0, alpha));
        painter.setBrush(QColor(180, 180, 180, alpha));
        painter.drawRoundedRect(QRectF(rect()).translated(0.5, 0.5).adjusted(0, 0, -1, -1), 2.5, 2.5);
    }
    const QSize is = iconExtent();
    if (!icon().isNull()) {
        const QPixmap pixmap = icon().pixmap(QSize(128, 128), devicePixelRatioF(),
                                             isEnabled() ? QIcon::Normal : QIcon::Disabled, QIcon::Off);
        painter.drawPixmap(QStyle::alignedRect(layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter, is, rect()),
                           pixmap);
    }
    QRect textRect = rect();
    textRect.setLeft(is.width() + 2);
    painter.setPen(isEnabled() ? QColor(100, 100, 100) : QColor(160, 160, 160));
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text());
}
