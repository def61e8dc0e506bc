/*
 * Draws one cell at a time: first the shared background, then the content chosen by column. The
 * name, progress and shutdown columns are painted by hand, and the others go through
 * QStyledItemDelegate with an adjusted option. A row without a parent is a category and a row
 * below one is a transfer; that test decides font, colour and fading. The colours and states set
 * up at the top of paint therefore serve all columns.
 */
#include "transfers/ui/ktrafficitemdelegate.h"

#include "core/kitemroles.h"
#include "transfers/ktrafficitemmodel.h"
#include "widgets/itempainting.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QBrush>
#include <QIcon>
#include <QPainter>
#include <QToolTip>

namespace {
constexpr qreal kFaded = 0.75;
constexpr qreal kFolderFaded = 0.55;
}

KTrafficItemDelegate::KTrafficItemDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{ }

void KTrafficItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    const bool category = !index.parent().isValid();
    if (category)
        opt.viewItemPosition = QStyleOptionViewItem::OnlyOne;
    paintItemBackground(painter, opt, true);
    // The background already had these states to work with; left in, QStyledItemDelegate would
    // draw selection, hover and focus again over it in the columns it paints.
    opt.state &= ~(QStyle::State_Selected | QStyle::State_MouseOver | QStyle::State_HasFocus);

    painter->save();
    QColor textColour = category ? QColor(123, 123, 123) : opt.palette.color(QPalette::Text);
    // The text gets the fading twice, through its colour and the painter's opacity, and ends at
    // about 0.56 (0.75 times 0.75); icons and the progress bar get it once.
    if (!category && !index.data(UserStartedRole).toBool()) {
        textColour.setAlphaF(kFaded);
        painter->setOpacity(kFaded);
        // The palette takes the faded colour to the columns painted by the base class, which do
        // not use textColour.
        opt.palette.setColor(QPalette::Text, textColour);
    }

    switch (index.column()) {
    case 0: {
        QRect textRect = opt.rect;
        if (category) {
            textRect.adjust(2, 0, -1, 0);
            QFont font = opt.font;
            // A font has its size in pixels or in points, and the getter for the other gives -1,
            // so the size in use is the one to enlarge.
            if (font.pixelSize() > 0)
                font.setPixelSize(font.pixelSize() + 2);
            else
                font.setPointSizeF(font.pointSizeF() + 1.5);
            painter->setFont(font);
        } else {
            const QSize size = opt.decorationSize;
            const QIcon::Mode mode = (opt.state & QStyle::State_Enabled) ? QIcon::Normal : QIcon::Disabled;
            // The icon's top lies 8 pixels above the middle of the row, which centres an icon 16
            // pixels high.
            const QPoint at(opt.rect.left() + 1, opt.rect.center().y() - 8);
            const QIcon icon = qvariant_cast<QIcon>(index.data(Qt::DecorationRole));
            painter->drawPixmap(at, icon.pixmap(size, mode));
            const QIcon state = qvariant_cast<QIcon>(index.data(StateIconRole));
            if (!state.isNull())
                painter->drawPixmap(at, state.pixmap(size, mode));
            textRect.adjust(size.width() + 2, 0, -1, 0);
            painter->setFont(opt.font);
        }
        const QString text =
            painter->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textRect.width());
        painter->setPen(textColour);
        const int alignment = index.data(Qt::TextAlignmentRole).isValid() ? index.data(Qt::TextAlignmentRole).toInt()
                                                                          : int(Qt::AlignLeft | Qt::AlignVCenter);
        QRect used;
        // drawText reports the room the name really took. In a text area 200 wide, a name of 120
        // and a gap of 6 leave 74 for the folder; a name that fills the area leaves none, and the
        // folder is left out.
        painter->drawText(textRect, alignment, text, &used);
        // The folder the file lies in, paler, in what room the name leaves.
        const QString folder = category ? QString() : index.data(KTrafficItemModel::FolderTextRole).toString();
        const int gap = painter->fontMetrics().horizontalAdvance(QStringLiteral("  "));
        const QRect rest = textRect.adjusted(used.width() + gap, 0, 0, 0);
        if (!folder.isEmpty() && rest.width() > gap) {
            QColor pale = textColour;
            pale.setAlphaF(pale.alphaF() * kFolderFaded);
            painter->setPen(pale);
            painter->drawText(rest, int(Qt::AlignLeft | Qt::AlignVCenter),
                              painter->fontMetrics().elidedText(folder, Qt::ElideMiddle, rest.width()));
        }
        break;
    }
    case 4: {
        const QVariant value = index.data(Qt::DisplayRole);
        // A transfer without a progress value gets an empty cell, which differs from a bar at
        // zero.
        if (!value.isNull() && value.isValid()) {
            const QColor colour = qvariant_cast<QBrush>(index.data(Qt::ForegroundRole)).color();
            paintProgressBar(painter, opt.rect.adjusted(3, 3, -3, -4), value.toDouble(), colour);
        }
        break;
    }
    case 7:
        if (index.data(Qt::DisplayRole).toBool()) {
            painter->setPen(textColour);
            painter->drawText(opt.rect, Qt::AlignCenter, tr("Yes"));
        }
        break;
    default: {
        // Categories do not ask for room, so a long category text cannot widen a column.
        if (!category) {
            if (const int wanted = mCut.widthToAsk(*this, opt, index))
                emit textCut(index.column(), wanted);
        }
        QStyledItemDelegate::paint(painter, opt, index);
        break;
    }
    }
    // Undoes opacity, font and pen before the next cell is painted. Every case has to leave by
    // break, as a return would skip this.
    painter->restore();
}

QSize KTrafficItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The same height for every row, whatever it holds: a decoration of 16 by 16 gives a hint of
    // 116 by 18.
    Q_UNUSED(index);
    return option.decorationSize + QSize(100, 2);
}

// Qt guesses whether a tip is rich text. Making it rich on purpose and escaping the name settles
// that: a name such as a<b>c appears letter for letter. The pre style keeps runs of spaces and
// stops wrapping.
QString KTrafficItemDelegate::plainToolTip(const QString &text)
{
    return QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

bool KTrafficItemDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                     const QModelIndex &index)
{
    if (!event || !view || event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString tip = index.data(Qt::ToolTipRole).toString();
    if (tip.isEmpty()) {
        // Takes away a tip still standing from the cell the mouse was on before.
        QToolTip::hideText();
        event->ignore();
        return false;
    }
    // With the cell's rectangle given, the tip goes away when the mouse leaves the cell.
    QToolTip::showText(event->globalPos(), plainToolTip(tip), view, option.rect);
    return true;
}
