/*
 * Draws a user's cell in one of three ways, chosen in paint(). With the decoration on top, a
 * picture is drawn with two centred lines of text under it; otherwise column 0 gets a small icon
 * and a name line, and the other columns go to the toolkit's delegate. Colours come from the
 * palette group that paint() sets, so the helpers rely on the option it hands them. The picture
 * and the text under it share one gap, so their areas must be changed together.
 */
#include "users/ui/kuserdelegate.h"

#include "core/kitemroles.h"
#include "users/kuser.h"
#include "widgets/itempainting.h"
#include "widgets/kobjectvalidator.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>

namespace {

QStyle *styleFor(const QStyleOptionViewItem &option)
{
    // An option need not carry a widget; the application's style then stands in.
    return option.widget ? option.widget->style() : QApplication::style();
}

QPixmap disabledPixmap(const QStyleOptionViewItem &option, const QPixmap &pixmap)
{
    return styleFor(option)->generatedIconPixmap(QIcon::Disabled, pixmap, &option);
}

int textMargin(const QStyleOptionViewItem &option)
{
    return KViewDelegate::iconTextGap(option.decorationSize);
}

QColor halfOpaque(QColor color)
{
    color.setAlphaF(0.5);
    return color;
}

} // namespace

KUserDelegate::KUserDelegate(QObject *parent)
    : KViewDelegate(parent)
{ }

void KUserDelegate::paint(QPainter *painter, const QStyleOptionViewItem &given, const QModelIndex &index) const
{
    // The view's own option: the toolkit's would shrink the decoration to the icon's size.
    QStyleOptionViewItem option = paintRowBackground(painter, given);
    const bool dimmed = index.data(DimmedRole).toBool();
    // Taken from the option as given, so a cell that is not dimmed keeps the view's own active,
    // inactive or disabled colours.
    const QPalette::ColorGroup group = dimmed ? QPalette::Disabled : given.palette.currentColorGroup();
    option.palette.setCurrentColorGroup(group);
    if (option.decorationPosition == QStyleOptionViewItem::Top) {
        paintPicture(painter, option, index);
        paintTextUnder(painter, option, index);
        return;
    }
    if (index.column() != 0) {
        // The toolkit chooses its text colours by this flag, not by the palette's current group,
        // so dimming has to clear it here.
        if (dimmed)
            option.state &= ~QStyle::State_Enabled;
        noteCutText(option, index);
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    paintSmallIcon(painter, option, index);
    paintNameLine(painter, option, index);
}

void KUserDelegate::paintPicture(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QSize size = option.decorationSize;
    QPixmap picture;
    // Only the large icons are big enough for an avatar.
    if (size == QSize(81, 81))
        picture = index.data(PictureRole).value<QPixmap>();
    const QIcon badgeIcon = index.data(Qt::DecorationRole).value<QIcon>();
    bool badge = false;
    // Without an avatar the icon itself becomes the picture, and a badge would only repeat it.
    if (picture.isNull())
        picture = badgeIcon.pixmap(size, QIcon::Normal, QIcon::Off);
    else
        badge = index.data(BadgeRole).toBool();
    if (!(option.state & QStyle::State_Enabled))
        picture = disabledPixmap(option, picture);
    const int lineSpacing = option.fontMetrics.lineSpacing();
    // Leaves room below for the gap and two lines. With an 81 pixel picture, gap 4 and line
    // spacing 15, the bottom loses 4 + 30 + 2 = 36 pixels, so a cell 119 high keeps rows 2 to 82,
    // exactly the picture's height.
    const QRect area = option.rect.adjusted(2, 2, -2, -(textMargin(option) + 2 * lineSpacing + 2));
    const int x = area.left() + area.width() / 2 - picture.width() / 2;
    // bottom() is the last row inside the area, hence the 1: 82 + 1 - 81 puts the picture at row
    // 2.
    const int y = area.bottom() + 1 - picture.height();
    painter->drawPixmap(x, y, picture);
    if (badge) {
        const QPixmap small = badgeIcon.pixmap(QSize(24, 16), QIcon::Normal, QIcon::Off);
        // The badge reaches 4 pixels past the picture's right edge: for a picture at x 10, 81
        // wide, a badge 24 wide starts at 71 and ends at 95, against 91.
        painter->drawPixmap(x + picture.width() + 4 - small.width(), area.bottom() - small.height(), small);
    }
}

void KUserDelegate::paintTextUnder(QPainter *painter, const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    // The editor stands in place of the text, which would otherwise show around it.
    if (option.state & QStyle::State_Editing)
        return;
    // Begins where the picture's area and the gap end: 2 + 81 + 4 = 87 in the cell of 119, leaving
    // rows 87 to 116, just two lines of 15. The name sits at the top of this area and the second
    // line at its bottom, so a lower cell would make them overlap.
    const QRect area = option.rect.adjusted(2, textMargin(option) + option.decorationSize.height() + 2, -2, -2);
    const QFontMetrics &metrics = option.fontMetrics;
    const QString name = metrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, area.width());
    const QString second = metrics.elidedText(index.data(SubTextRole).toString(), Qt::ElideRight, area.width());
    const QColor text = option.palette.color(QPalette::Text);
    painter->save();
    painter->setFont(option.font);
    painter->setPen(text);
    painter->drawText(area, Qt::AlignHCenter | Qt::AlignTop, name);
    painter->setPen(halfOpaque(text));
    painter->drawText(area, Qt::AlignHCenter | Qt::AlignBottom, second);
    painter->restore();
}

void KUserDelegate::paintSmallIcon(QPainter *painter, const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    QPixmap pixmap = icon.pixmap(option.decorationSize, QIcon::Normal, QIcon::Off);
    if (!(option.state & QStyle::State_Enabled))
        pixmap = disabledPixmap(option, pixmap);
    painter->drawPixmap(option.rect.left() + 2, option.rect.top(), pixmap);
}

void KUserDelegate::paintNameLine(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (option.state & QStyle::State_Editing)
        return;
    // The icon is drawn 2 pixels from the left, so the text starts right after it: a 16 pixel icon
    // covers 2 to 17 and the text begins at 18.
    const QRect area = option.rect.adjusted(option.decorationSize.width() + 2, 0, -2, 0);
    const QFontMetrics &metrics = option.fontMetrics;
    const QString name = index.data(Qt::DisplayRole).toString();
    const QString shown = metrics.elidedText(name, Qt::ElideRight, area.width());
    QString extra;
    int width = 0;
    // Only the tree view (the details mode) says where the cell stands in its row.
    if (option.viewItemPosition != QStyleOptionViewItem::Invalid && shown == name) {
        width = metrics.horizontalAdvance(name);
        // The status line needs more than four average characters of room. At 6 pixels each, a
        // name of 100 in an area of 130 leaves 30, more than 24, so the line is shown, cut to 30
        // if longer; with 24 left it is omitted.
        if (area.width() - width > 4 * metrics.averageCharWidth()) {
            const QString line = index.data(StatusLineRole).toString();
            if (!line.isEmpty())
                extra = metrics.elidedText(QStringLiteral(" - ") + line, Qt::ElideRight, area.width() - width);
        }
    }
    const QColor text = option.palette.color(QPalette::Text);
    painter->save();
    painter->setFont(option.font);
    painter->setPen(text);
    painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter, shown);
    if (!extra.isEmpty()) {
        painter->setPen(halfOpaque(text));
        // Moved right by the name's width, so that the extra text continues the same line in the
        // paler colour.
        painter->drawText(area.adjusted(width, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, extra);
    }
    painter->restore();
}

QWidget *KUserDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    QWidget *editor = KViewDelegate::createEditor(parent, option, index);
    // Only a line edit gets the name rules; another editor, or none, is returned as the base class
    // made it.
    if (auto *edit = qobject_cast<QLineEdit *>(editor))
        fitNameEditor(edit, new KObjectValidator(index.data(TypedObjectRole).value<KUser *>(), edit), 32);

    return editor;
}
