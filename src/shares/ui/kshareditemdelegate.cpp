/*
 * Paints the items of the share models from the data roles of their index. paint() settles the
 * enabled state and the palette group in its own copy of the option, then chooses the icon layout
 * by the decoration's position or the list layout by column, and the helpers rely on that copy.
 * Within a layout the order of the calls is the order of drawing, so later pictures lie over
 * earlier ones. The two "new" pictures are shared by all delegates through gPictures.
 */
#include "shares/ui/kshareditemdelegate.h"

#include "core/kitemroles.h"
#include "core/pngpicture.h"
#include "shares/ksharedcustom.h"
#include "shares/kshareditem.h"
#include "shares/ui/kshareditemvalidator.h"
#include "widgets/itempainting.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>

namespace {

// The program-wide pictures: made by the first delegate, gone when the program ends.
struct TPictures
{
    QPixmap newMark;
    QPixmap newBadge;
};
// Null until pictures() is first called, and again after dropPictures().
TPictures *gPictures = nullptr;

// Runs as a post routine of the application, since pixmaps should not outlive it. Setting the
// pointer to null keeps pictures() from handing out deleted pictures.
void dropPictures()
{
    delete gPictures;
    gPictures = nullptr;
}

// Puts the badge together from two ends of fixed width and a centre stretched to the translated
// word: ends of 4 pixels each around a word 20 wide make a badge 28 wide.
QPixmap makeBadge()
{
    const QPixmap left = pngPixmap(QStringLiteral(":/shareoverlays/newleft"));
    const QPixmap centre = pngPixmap(QStringLiteral(":/shareoverlays/newcenter"));
    const QPixmap right = pngPixmap(QStringLiteral(":/shareoverlays/newright"));
    // A narrow face at 7 points: the badge must stay small beside the picture.
    QFont font = QApplication::font();
    font.setPointSize(7);
    font.setStretch(QFont::Condensed);
    const QString text = KSharedItemDelegate::tr("New");
    const int t = QFontMetrics(font).horizontalAdvance(text);
    // The height is at least 1 even if the left picture did not load.
    QPixmap badge(left.width() + right.width() + t, qMax(1, left.height()));
    // A new pixmap's content is undefined, so it must be cleared before the pieces, which may be
    // partly transparent, are drawn on it.
    badge.fill(Qt::transparent);
    QPainter painter(&badge);
    painter.drawPixmap(0, 0, left);
    painter.drawPixmap(badge.width() - right.width(), 0, right);
    painter.drawPixmap(QRect(left.width(), 0, t, badge.height()), centre);
    painter.setFont(font);
    painter.setPen(QColor(0, 0, 0, 178));
    painter.drawText(badge.rect(), Qt::AlignCenter, text);
    return badge;
}

TPictures *pictures()
{
    if (!gPictures) {
        gPictures = new TPictures;
        gPictures->newMark = pngPixmap(QStringLiteral(":/shareoverlays/new"));
        // The word is translated at this moment, so a language installed later does not change the
        // badge.
        gPictures->newBadge = makeBadge();
        // Registered only where the pictures are made, so repeated calls do not add the routine
        // again.
        qAddPostRoutine(dropPictures);
    }
    return gPictures;
}

// An option may come without a widget, and then the application's style serves.
QStyle *styleOf(const QStyleOptionViewItem &option)
{
    return option.widget ? option.widget->style() : QApplication::style();
}

// A greyed row's pictures are greyed too.
QPixmap looked(const QStyleOptionViewItem &option, const QPixmap &pixmap)
{
    if (pixmap.isNull() || (option.state & QStyle::State_Enabled))
        return pixmap;
    return styleOf(option)->generatedIconPixmap(QIcon::Disabled, pixmap, &option);
}

// A picture's size where it is drawn: a scaled screen's icons have more pixels.
QSize drawnSize(const QPixmap &pixmap)
{
    // A pixmap of 32 by 32 pixels with a device pixel ratio of 2 is drawn 16 by 16, and the layout
    // has to count with 16.
    return pixmap.deviceIndependentSize().toSize();
}

QColor textColour(const QStyleOptionViewItem &option, const QModelIndex &index)
{
    // The colour comes from the palette's current group, which paint() has set, so a greyed row
    // gets its disabled colour here without a test. The orange below is no palette colour and is
    // made fainter by its alpha instead.
    if (!index.data(HasNewFilesRole).toBool())
        return option.palette.color(QPalette::Text);
    return (option.state & QStyle::State_Enabled) ? QColor(231, 128, 32) : QColor(231, 128, 32, 160);
}

} // namespace

KSharedItemDelegate::KSharedItemDelegate(QObject *parent)
    : KViewDelegate(parent)
{
    pictures();
}

QPixmap KSharedItemDelegate::newBadgePixmap()
{
    return pictures()->newBadge;
}

QPixmap KSharedItemDelegate::newMarkPixmap()
{
    return pictures()->newMark;
}

void KSharedItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &given, const QModelIndex &index) const
{
    QStyleOptionViewItem option = paintRowBackground(painter, given);
    // The model can grey a row that the view holds enabled. Both settings are needed: looked()
    // goes by the state flag, the text colour by the palette group.
    if (index.data(DisabledRole).toBool()) {
        option.state &= ~QStyle::State_Enabled;
        option.palette.setCurrentColorGroup(QPalette::Disabled);
    } else {
        // The group is taken from the option as given, not from the one that paintRowBackground()
        // returned.
        option.palette.setCurrentColorGroup(given.palette.currentColorGroup());
    }
    if (option.decorationPosition == QStyleOptionViewItem::Top) {
        paintIconRating(painter, option, index);
        paintIconPicture(painter, option, index);
        paintIconText(painter, option, index);
    } else if (index.column() == 0) {
        noteCutText(option, index);
        paintListIcon(painter, option, index);
        paintListText(painter, option, index);
    } else if (index.column() == 4) {
        paintRatingColumn(painter, option, index);
    } else {
        noteCutText(option, index);
        // Calls QStyledItemDelegate directly, past KViewDelegate, as paintRowBackground() has
        // already run for this row.
        QStyledItemDelegate::paint(painter, option, index);
    }
}

void KSharedItemDelegate::paintIconRating(QPainter *painter, const QStyleOptionViewItem &option,
                                          const QModelIndex &index) const
{
    const QSize d = option.decorationSize;
    const int rating = index.data(RatingRole).toInt();
    // Small icons get no stars, and neither do items with a rating of 0.
    if (d.height() <= 32 || rating == 0)
        return;
    const QPixmap strip = looked(option, KSharedCustom::smallRatingPixmap(rating));
    // The strip starts 2 pixels below the decoration's height: 50 pixels under the top of the item
    // for a decoration 48 high.
    const QRect r = option.rect.adjusted(2, d.height() + 2, -2, -2);
    painter->drawPixmap((r.left() + r.right()) / 2 - strip.width() / 2, r.top(), strip);
}

void KSharedItemDelegate::paintIconPicture(QPainter *painter, const QStyleOptionViewItem &option,
                                           const QModelIndex &index) const
{
    const QSize d = option.decorationSize;
    // The picture is asked for only at a decoration of 81 by 81; at other sizes, or when the item
    // has none, its icon is drawn.
    QPixmap picture = d == QSize(81, 81) ? index.data(PictureRole).value<QPixmap>() : QPixmap();
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    bool withIcon = false;
    if (picture.isNull())
        picture = icon.pixmap(d, QIcon::Normal, QIcon::Off);
    else
        // A folder's thumbnail carries the folder's icon; a file's picture is the file.
        withIcon = index.data(IsContainerRole).toBool() && !icon.isNull();
    picture = looked(option, picture);
    const QPixmap overlay = looked(option, index.data(OverlayRole).value<QPixmap>());
    const QIcon transfer = index.data(TransferIconRole).value<QIcon>();

    const int m = iconTextGap(d);
    // Keeps room for the gap and two lines of text: with a gap of 4 and lines of 15 the bottom
    // edge rises by 4 + 30 + 2 = 36.
    const QRect r = option.rect.adjusted(2, 2, -2, -(m + 2 * option.fontMetrics.lineSpacing() + 2));
    const QSize size = drawnSize(picture);
    const int x = r.left() + r.width() / 2 - size.width() / 2;
    // The picture stands on the bottom edge, so a low one stays close to its name. QRect::bottom()
    // is the last row inside, hence the 1: with a bottom of 80, a picture 81 high starts at 0.
    painter->drawPixmap(x, r.bottom() + 1 - size.height(), picture);

    // The marks start at a corner 4 pixels past the picture's right edge and are stacked upwards
    // from there, with bottom moving up by each type icon.
    int right = x + size.width() + 4;
    int bottom = r.bottom();
    int besideWidth = 0;
    if (withIcon) {
        const QPixmap small = icon.pixmap(QSize(16, 16), QIcon::Normal, QIcon::Off);
        const QSize s = drawnSize(small);
        painter->drawPixmap(right - s.width(), bottom + 1 - s.height(), small);
        bottom -= s.height() + 2;
        besideWidth = s.width();
    }
    if (!overlay.isNull()) {
        const QSize s = drawnSize(overlay);
        painter->drawPixmap(right - s.width(), bottom + 1 - s.height(), overlay);
        besideWidth = s.width();
    }
    if (index.data(HasNewFilesRole).toBool()) {
        // The badge goes to the left of what is in the corner already. For a picture at x 10 and
        // 81 wide, right is 95; an icon 16 wide moves it to 77, which leaves 67 pixels for the
        // badge.
        if (besideWidth > 0)
            right -= besideWidth + 2;
        // The word only where it fits on the picture (its length is the language's): else
        // the small mark says the same.
        QPixmap badge = looked(option, newBadgePixmap());
        if (drawnSize(badge).width() > right - x)
            badge = looked(option, newMarkPixmap());
        const QSize s = drawnSize(badge);
        painter->drawPixmap(right - s.width(), r.bottom() + 1 - s.height(), badge);
    }
    // Drawn last and from the picture's left edge, so it lies over the picture and the marks.
    if (!transfer.isNull()) {
        const QPixmap state = transfer.pixmap(d, QIcon::Normal, QIcon::Off);
        painter->drawPixmap(x, r.bottom() + 1 - drawnSize(state).height(), state);
    }
}

void KSharedItemDelegate::paintIconText(QPainter *painter, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    // While the name is edited the editor stands in this place, and the old name must not be drawn
    // as well.
    if (option.state & QStyle::State_Editing)
        return;
    const QSize d = option.decorationSize;
    const QRect r = option.rect.adjusted(2, iconTextGap(d) + d.height() + 2, -2, -2);
    const QString text = index.data(Qt::DisplayRole).toString();
    painter->save();
    painter->setFont(option.font);
    painter->setPen(textColour(option, index));
    const int wrapped = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
    // Measured with the painter's font, so the font has to be set first. Wrapping breaks only
    // between words, so a single long word can still be wider than the space; such a name, or one
    // with too many lines, is cut to one line with an ellipsis.
    const QRect needed = painter->boundingRect(r, wrapped, text);
    if (needed.width() > r.width() || needed.height() > r.height())
        painter->drawText(r, Qt::AlignHCenter | Qt::AlignTop,
                          option.fontMetrics.elidedText(text, Qt::ElideRight, r.width()));
    else
        painter->drawText(r, wrapped, text);
    painter->restore();
}

void KSharedItemDelegate::paintListIcon(QPainter *painter, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    const QSize d = option.decorationSize;
    const QPixmap icon =
        looked(option, index.data(Qt::DecorationRole).value<QIcon>().pixmap(d, QIcon::Normal, QIcon::Off));
    const QPixmap overlay = looked(option, index.data(SmallOverlayRole).value<QPixmap>());
    const int x = option.rect.left() + 2;
    const int y = option.rect.top();
    painter->drawPixmap(x, y, icon);
    // Drawing a null pixmap does nothing, so an item without an overlay needs no test.
    painter->drawPixmap(x, y, overlay);
    if (index.data(HasNewFilesRole).toBool()) {
        const QPixmap mark = looked(option, newMarkPixmap());
        const QSize s = drawnSize(mark);
        // Sets the mark into the lower right corner of the decoration's square: a mark 8 wide on a
        // 16-pixel icon starts 8 pixels in.
        painter->drawPixmap(x + d.width() - s.width(), y + d.height() - s.height(), mark);
    }
    const QIcon transfer = index.data(TransferIconRole).value<QIcon>();
    if (!transfer.isNull())
        painter->drawPixmap(x, y, transfer.pixmap(d, QIcon::Normal, QIcon::Off));
}

void KSharedItemDelegate::paintListText(QPainter *painter, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    if (option.state & QStyle::State_Editing)
        return;
    const QRect r = option.rect.adjusted(option.decorationSize.width() + 2, 0, -2, 0);
    QString text = index.data(Qt::DisplayRole).toString();
    painter->save();
    painter->setFont(option.font);
    painter->setPen(textColour(option, index));
    if (option.fontMetrics.horizontalAdvance(text) > r.width() || option.fontMetrics.height() > r.height())
        text = option.fontMetrics.elidedText(text, Qt::ElideRight, r.width());
    painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, text);
    painter->restore();
}

void KSharedItemDelegate::paintRatingColumn(QPainter *painter, const QStyleOptionViewItem &option,
                                            const QModelIndex &index) const
{
    const int rating = index.data(RatingRole).toInt();
    const QPixmap strip = KSharedCustom::ratingPixmap(rating);
    const QRect r = option.rect.adjusted(2, 0, -2, 0);
    // A column too narrow for the stars shows the rating as figures, such as "3/5", rather than a
    // strip cut off.
    if (r.width() < strip.width()) {
        painter->drawText(r, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("%1/5").arg(rating));
        return;
    }
    const QPixmap shown = looked(option, strip);
    painter->drawPixmap(r.left(), r.center().y() - shown.height() / 2, shown);
}

QWidget *KSharedItemDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                           const QModelIndex &index) const
{
    QWidget *editor = KViewDelegate::createEditor(parent, option, index);
    // The line edit is the validator's parent: it deletes the validator with itself, and
    // KSharedItemValidator::invalidText() reads the typed text through it.
    if (auto *edit = qobject_cast<QLineEdit *>(editor))
        fitNameEditor(edit, new KSharedItemValidator(index.data(SharedItemRole).value<KSharedItem *>(), edit), 200);

    return editor;
}
