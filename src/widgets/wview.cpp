#include "widgets/wview.h"

#include "core/kitem.h"
#include "widgets/itempainting.h"

#include <QPainter>
#include <QStyleOptionViewItem>

WView::WView(QWidget *parent)
    : QWidget(parent)
{
}

WView::~WView() = default;

QPixmap WView::dragPixmap(const QModelIndexList &indexes, QWidget *widget)
{
    if (indexes.isEmpty() || !widget)
        return QPixmap();
    const QSize thumbnail = KItem::thumbnailSize();
    const QFontMetrics metrics(widget->font());
    const int width = qMin(112, thumbnail.width() + 4);
    const int height = thumbnail.height() + metrics.lineSpacing() + 8;

    QPixmap icon;
    QString text;
    if (indexes.size() == 1) {
        icon = qvariant_cast<QPixmap>(indexes.first().data(ThumbnailRole));
        text = indexes.first().data(Qt::DisplayRole).toString();
    } else {
        icon = QPixmap(QStringLiteral(":/largeicons/users"));
        text = tr("%1 users").arg(indexes.size());
    }
    text = metrics.elidedText(text, Qt::ElideRight, width - 8);

    QPixmap canvas(width, height);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setFont(widget->font());
    painter.setOpacity(0.7);
    QStyleOptionViewItem option;
    option.initFrom(widget);
    option.rect = canvas.rect();
    option.state = QStyle::State_Selected;
    paintItemBackground(&painter, option, true);
    if (!icon.isNull())
        painter.drawPixmap(width / 2 - icon.width() / 2, 4, icon);
    painter.setOpacity(1);
    painter.setPen(widget->palette().color(QPalette::Text));
    painter.drawText(canvas.rect().adjusted(4, 4, -4, -4), Qt::AlignBottom | Qt::AlignHCenter, text);
    painter.end();
    return canvas;
}
