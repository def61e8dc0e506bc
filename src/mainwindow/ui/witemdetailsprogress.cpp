/*
 * Paints a transfer: an icon and a progress bar with its text on top, and a table of details from
 * tableTop down. The setters store values and ask for a repaint, most of them only on a real
 * change, and paintEvent() draws from what is stored.
 */
#include "mainwindow/ui/witemdetailsprogress.h"

#include "widgets/itempainting.h"

#include <QPainter>

WItemDetailsProgress::WItemDetailsProgress(QWidget *parent)
    : QWidget(parent)
    , mColor(palette().color(QPalette::Text))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize WItemDetailsProgress::sizeHint() const
{
    // The vertical policy is fixed, so this is the page's height; the minimum set by the pane wins
    // when larger.
    return QSize(100, qMax(4 * fontMetrics().lineSpacing(), minimumHeight()));
}

void WItemDetailsProgress::setIcon(const QPixmap &icon)
{
    mIcon = icon;
    update();
}

void WItemDetailsProgress::setProgress(double progress)
{
    // Clamped before comparing, so going from 1.0 to 1.2 causes no repaint.
    progress = qBound(0.0, progress, 1.0);
    if (progress == mProgress)
        return;
    mProgress = progress;
    update();
}

void WItemDetailsProgress::setColor(const QColor &color)
{
    if (color == mColor)
        return;
    mColor = color;
    update();
}

void WItemDetailsProgress::setProgressText(const QString &text)
{
    if (text == mProgressText)
        return;
    mProgressText = text;
    update();
}

void WItemDetailsProgress::setTable(const QString &html)
{
    if (html == mTable)
        return;
    mTable = html;
    // Uses the font of this moment, so the widget's font has to be set before the table.
    mDocument.setDefaultFont(font());
    mDocument.setHtml(html);
    mDocument.setDocumentMargin(2);
    update();
}

// At most 100 wide: a widget of 300 leaves 300 - 19 = 281 and gets 100, one of 80 gets 61.
QRect WItemDetailsProgress::barRect() const
{
    QRect bar = rect().adjusted(14, 2, -5, 0);
    bar.setWidth(qMin(100, bar.width()));
    bar.setHeight(9);
    return bar;
}

void WItemDetailsProgress::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.save();
    painter.translate(0, tableTop);
    // The clip is in the shifted coordinates, hence the height less tableTop.
    mDocument.drawContents(&painter, QRectF(0, 0, width(), height() - tableTop));
    painter.restore();
    if (!mIcon.isNull())
        painter.drawPixmap(2, -4, mIcon);
    const QRect bar = barRect();
    paintProgressBar(&painter, bar, mProgress, mColor);
    if (!mProgressText.isEmpty())
        painter.drawText(bar.right() + 6, bar.top() + 8, mProgressText);
}
