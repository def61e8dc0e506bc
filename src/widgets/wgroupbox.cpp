/*
 * Paints a white framed section by hand, without the base class's own painting. The contents
 * margins are the measure everything shares: init sets them, event puts them back when they
 * change, and both minimumSizeHint and paintEvent place the header by them. Measuring and painting
 * also take the same titleFont, so the width asked for agrees with the title drawn.
 */
#include "widgets/wgroupbox.h"

#include "core/pngpicture.h"

#include <QEvent>
#include <QPainter>
#include <QtMath>

namespace {
const QMargins kMargins(10, 35, 15, 2);
}

WGroupBox::WGroupBox(QWidget *parent)
    : QGroupBox(parent)
{
    init();
}

WGroupBox::WGroupBox(const QString &title, QWidget *parent)
    : QGroupBox(title, parent)
{
    init();
}

void WGroupBox::init()
{
    setContentsMargins(kMargins);
}

bool WGroupBox::event(QEvent *event)
{
    // The base class goes first, since its handling may change the margins. Setting them back
    // sends another ContentsRectChange, which finds them equal to kMargins and so ends the
    // recursion.
    const bool result = QGroupBox::event(event);
    // The toolkit's group box measures its frame anew on every title, font or style
    // change; ours keeps its own.
    if (event->type() == QEvent::ContentsRectChange && contentsMargins() != kMargins)
        setContentsMargins(kMargins);
    return result;
}

QFont WGroupBox::titleFont() const
{
    QFont bold = font();
    bold.setBold(true);
    bold.setPointSize(11);
    return bold;
}

QSize WGroupBox::minimumSizeHint() const
{
    // A title 100.3 pixels wide needs 12 + 101 + 15 + 2 = 130; paintEvent's header is then 130 - 1
    // - 15 - 12 = 102 wide, so nothing is elided. A 32-pixel picture adds 39.
    QSize size = QGroupBox::minimumSizeHint();
    // The title starts 12 pixels in and ends at the right margin (see paintEvent).
    int need = 12 + qCeil(QFontMetricsF(titleFont()).horizontalAdvance(title())) + contentsMargins().right() + 2;
    if (!mPixmap.isNull())
        need += qCeil(mPixmap.deviceIndependentSize().width()) + 7;
    size.setWidth(qMax(size.width(), need));
    return size;
}

QSize WGroupBox::sizeHint() const
{
    return QGroupBox::sizeHint().expandedTo(minimumSizeHint());
}

void WGroupBox::setVisibility(qint32 visibility)
{
    mVisibility = visibility;
    switch (visibility) {
    case 1:
        mVisibilityText = tr("Visible to: Nobody");
        mVisibilityPixmap = pngPixmap(QStringLiteral(":/wgroupbox/visible_myuser.png"));
        break;
    case 2:
        mVisibilityText = tr("Visible to: My users");
        mVisibilityPixmap = pngPixmap(QStringLiteral(":/wgroupbox/visible_users.png"));
        break;
    case 3:
        mVisibilityText = tr("Visible to: All");
        mVisibilityPixmap = pngPixmap(QStringLiteral(":/wgroupbox/visible_all.png"));
        break;
    default:
        // Values other than 0 pass paintEvent's first test, so both must be empty for a value such
        // as 4 to draw nothing.
        mVisibilityText.clear();
        mVisibilityPixmap = QPixmap();
        break;
    }
}

void WGroupBox::setPixmap(const QPixmap &pixmap)
{
    mPixmap = pixmap;
    // The picture's width counts in minimumSizeHint, so the layout has to ask again.
    updateGeometry();
    update();
}

void WGroupBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half pixel puts one-pixel lines on pixel centres, which keeps them sharp under
    // antialiasing. A box 200 wide gets lines at 0.5 and 199.5, both inside the widget.
    const QRectF r = QRectF(rect()).translated(0.5, 0.5).adjusted(0, 0, -1, -1);

    painter.setPen(QColor(241, 241, 241));
    painter.setBrush(Qt::white);
    painter.drawRect(r);
    const QRectF inner = r.adjusted(1, 1, -1, -1);
    painter.setPen(QColor(219, 219, 219));
    painter.drawLine(inner.topLeft(), inner.bottomLeft());
    painter.drawLine(inner.topRight(), inner.bottomRight());
    painter.drawLine(inner.bottomLeft(), inner.bottomRight());
    const QRectF inner2 = r.adjusted(2, 2, -2, -2);
    painter.setPen(QColor(201, 201, 201));
    painter.drawLine(inner2.bottomLeft(), inner2.bottomRight());

    const QMargins m = contentsMargins();
    QRectF header(QPointF(12, 0), QPointF(r.width() - m.right(), m.top() + 11));

    if (!mPixmap.isNull()) {
        // Width and height are limited separately, without keeping the proportions.
        const QSizeF size = QSizeF(mPixmap.deviceIndependentSize()).boundedTo(header.size());
        const QRectF target(header.left(), header.top() + (header.height() - size.height()) / 2, size.width(),
                            size.height());
        painter.drawPixmap(target, mPixmap, QRectF(mPixmap.rect()));
        header.setLeft(header.left() + size.width() + 7);
    }

    const QFont normal = painter.font();
    const QFont bold = titleFont();
    painter.setFont(bold);
    const QFontMetricsF boldMetrics(bold);
    painter.setPen(QColor(128, 128, 128));
    const QString shownTitle = boldMetrics.elidedText(title(), Qt::ElideRight, header.width());
    QRectF drawn;
    painter.drawText(header, Qt::AlignLeft | Qt::AlignVCenter, shownTitle, &drawn);
    // Only the space the title leaves goes to the visibility line.
    header.setLeft(header.left() + drawn.width());
    painter.setFont(normal);

    if (mVisibility == 0)
        return;
    const QFontMetricsF metrics(normal);
    // Half the height difference moves the smaller text down towards the title's baseline: heights
    // of 18 and 14 give 2 pixels.
    const qreal lower = (boldMetrics.height() - metrics.height()) / 2;
    if (!mVisibilityPixmap.isNull()) {
        const QSizeF size = mVisibilityPixmap.deviceIndependentSize();
        const QPointF at(header.right() - size.width(), header.top() + (header.height() - size.height()) / 2 + lower);
        painter.drawPixmap(at, mVisibilityPixmap);
        header.setRight(header.right() - size.width() - 5);
    }
    if (mVisibilityText.isEmpty() || header.width() <= 0)
        return;
    const QString line = metrics.elidedText(mVisibilityText, Qt::ElideRight, header.width());
    // Only the vertical place is kept from this measurement; the sides are widened back to the
    // header's.
    QRectF bounds = metrics.boundingRect(header, Qt::AlignRight | Qt::AlignVCenter, line);
    bounds.setLeft(header.left());
    bounds.setRight(header.right());
    bounds.translate(0, lower);
    // name() leaves out the alpha, so the text is painted opaque.
    painter.setPen(QColor(palette().color(QPalette::Disabled, QPalette::Text).name()));
    painter.drawText(bounds, Qt::AlignRight | Qt::AlignBottom, line);
}
