/*
 * Draws the rows of the network tree and sets up the inline editor for renaming. paint prepares
 * the background and clipping, then hands user rows to paintUser, which takes its rectangles and
 * shortened texts from userRow, and other rows to paintNode. Texts, fonts, colours and icons are
 * read from the index by role, so the delegate keeps no row data of its own. Editing runs through
 * a line edit whose validator reports refused input back here, and the accepted text goes to the
 * model by setData.
 */
#include "mainwindow/ui/knetworkviewdelegate.h"

#include "core/kitemroles.h"
#include "core/kobject.h"
#include "users/kuser.h"
#include "widgets/itempainting.h"
#include "widgets/kobjectvalidator.h"
#include "widgets/kviewdelegate.h"
#include "widgets/wdialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>

namespace {
KObject *objectOf(const QModelIndex &index)
{
    return index.data(ObjectRole).value<KObject *>();
}

bool isUserRow(const QModelIndex &index)
{
    KObject *object = objectOf(index);
    return object && object->kind() == KObject::USER;
}

bool isMeRow(const QModelIndex &index)
{
    KObject *object = objectOf(index);
    return object && object->kind() == KObject::USER && static_cast<KUser *>(object)->isMe();
}

// Measuring and painting both take the font from here, so elided texts and widths match what is
// drawn.
QFont rowFont(const QModelIndex &index)
{
    const QVariant font = index.data(Qt::FontRole);
    return font.isValid() ? font.value<QFont>() : QApplication::font();
}

QColor rowColour(const QModelIndex &index)
{
    const QVariant colour = index.data(Qt::ForegroundRole);
    return colour.isValid() ? colour.value<QColor>() : QColor(Qt::black);
}

QIcon::Mode iconMode(const QStyleOptionViewItem &option)
{
    return (option.state & QStyle::State_Enabled) ? QIcon::Normal : QIcon::Disabled;
}
} // namespace

KNetworkViewDelegate::KNetworkViewDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{ }

// Lays out a user row from left to right: icon, name, status, alert icon. For a rectangle 200 wide
// starting at 0 with an alert, the icon area starts at 3, the name runs from 29 to 180, and the
// alert takes 181 to 196. Without an alert the name may run to 196.
KNetworkViewDelegate::TUserRow KNetworkViewDelegate::userRow(const QStyleOptionViewItem &option,
                                                             const QModelIndex &index)
{
    TUserRow row;
    QRect r = option.rect.adjusted(3, 1, -1, -1);
    const bool alert = !index.data(AlertIconRole).value<QIcon>().isNull();
    const int alertWidth = alert ? 16 : 0;
    // The icon area spans the whole row, and left alignment keeps the icon at its start. The name
    // begins 26 pixels further on.
    row.icon = r;
    r.setLeft(r.left() + 26);
    r.setRight(r.right() - (alertWidth + 2));
    const QFontMetrics nameMetrics(rowFont(index));
    row.nameText = nameMetrics.elidedText(index.data(DisplayTextRole).toString(), Qt::ElideRight, r.width());
    row.name = r;
    // The status begins where the drawn name ends, so the width left for it depends on the elided
    // text, not the full one.
    r.setLeft(r.left() + nameMetrics.horizontalAdvance(row.nameText));
    const QString status = index.data(StatusTextRole).toString();
    // The status is dropped unless more than 32 pixels remain. A name of 100 pixels in the example
    // above leaves 52, enough to show it; a name that fills its space leaves too few.
    if (!status.isEmpty() && r.width() > 32) {
        row.statusText =
            QFontMetrics(QApplication::font()).elidedText(QLatin1String(" - ") + status, Qt::ElideRight, r.width());
        row.status = r;
    }
    if (alert)
        row.alert = QRect(r.right() + 1, r.top(), 16, r.height());
    return row;
}

void KNetworkViewDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The option is const, so state and rectangle are changed on a copy, which the background and
    // the row painters then share.
    QStyleOptionViewItem opt(option);
    // No hover follows a drag over the rows.
    if (opt.state & QStyle::State_AutoRaise)
        opt.state &= ~QStyle::State_MouseOver;
    opt.rect.setRight(opt.rect.right() - 1);
    // The view uses the same painter for other rows, so the clip, font and pen set below must be
    // undone by the restore at the end.
    painter->save();
    painter->setClipRect(opt.rect);
    // The own row is 36 high by sizeHint. Taking 7 off the top and 2 off the bottom leaves 27 for
    // background and content, with a gap around them. The clip was set before this and still
    // covers the whole cell.
    if (isMeRow(index))
        opt.rect.adjust(0, 7, 0, -2);
    paintGlossyItemBackground(painter, opt);
    if (isUserRow(index))
        paintUser(painter, opt, index);
    else
        paintNode(painter, opt, index);
    painter->restore();
}

void KNetworkViewDelegate::paintUser(QPainter *painter, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    const TUserRow row = userRow(option, index);
    const QIcon::Mode mode = iconMode(option);
    index.data(IconRole).value<QIcon>().paint(painter, row.icon, Qt::AlignLeft | Qt::AlignVCenter, mode, QIcon::Off);
    const QColor colour = rowColour(index);
    painter->setFont(rowFont(index));
    painter->setPen(colour);
    painter->drawText(row.name, Qt::AlignLeft | Qt::AlignVCenter, row.nameText);
    if (!row.statusText.isEmpty()) {
        // The status uses the row's colour at half opacity, so it follows whatever colour the
        // model gives.
        QColor faint = colour;
        faint.setAlphaF(0.5f);
        painter->setPen(faint);
        // This must stay the font userRow measured the status with, or the elided text would no
        // longer fit its rectangle.
        painter->setFont(QApplication::font());
        painter->drawText(row.status, Qt::AlignLeft | Qt::AlignVCenter, row.statusText);
    }
    if (!row.alert.isNull())
        index.data(AlertIconRole)
            .value<QIcon>()
            .paint(painter, row.alert, Qt::AlignRight | Qt::AlignVCenter, mode, QIcon::Off);
}

void KNetworkViewDelegate::paintNode(QPainter *painter, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    const QIcon alert = index.data(AlertIconRole).value<QIcon>();
    const int alertWidth = alert.isNull() ? 0 : 16;
    painter->setFont(rowFont(index));
    painter->setPen(rowColour(index));
    // The right edge leaves room for the alert icon plus 4 pixels. In a rectangle from 0 to 199
    // with an alert, the text area ends at 179 and the icon starts at 180.
    QRect r = option.rect.adjusted(2, 0, -(alertWidth + 4), 0);
    const QString text =
        painter->fontMetrics().elidedText(index.data(DisplayTextRole).toString(), Qt::ElideRight, r.width());
    painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, text);
    r.setLeft(r.left() + painter->fontMetrics().horizontalAdvance(text));
    if (!alert.isNull())
        alert.paint(painter, QRect(r.right() + 1, r.top(), 16, r.height()), Qt::AlignRight | Qt::AlignVCenter,
                    iconMode(option), QIcon::Off);
}

QSize KNetworkViewDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    KObject *object = objectOf(index);
    int width = 0;
    // Rows of other kinds, or without an object, ask for no width but still get a height.
    if (object
        && (object->kind() == KObject::USER || object->kind() == KObject::GROUP
            || object->kind() == KObject::USERSET)) {
        width = QFontMetrics(rowFont(index)).horizontalAdvance(index.data(DisplayTextRole).toString());
        // The 26 pixels match the offset of the name in userRow. The status and the alert icon are
        // not counted, so a column sized by this hint may elide them or the name.
        if (object->kind() == KObject::USER)
            width += 26;
    }
    return QSize(width, isMeRow(index) ? 36 : 22);
}

QWidget *KNetworkViewDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                            const QModelIndex &index) const
{
    auto *edit = new QLineEdit(parent);
    // The tree hides its own highlight; the editor shows a selected text as usual.
    QPalette selection = edit->palette();
    selection.setColor(QPalette::Highlight, QApplication::palette(edit).color(QPalette::Highlight));
    edit->setPalette(selection);
    // The editor is the validator's parent, so both go away together when editing ends.
    auto *validator = new KObjectValidator(objectOf(index), edit);
    connect(validator, &KValidator::invalid, this, &KNetworkViewDelegate::onInvalidInput);
    edit->setValidator(validator);
    return edit;
}

void KNetworkViewDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *edit = qobject_cast<QLineEdit *>(editor))
        edit->setText(index.data(EditTextRole).toString());
}

void KNetworkViewDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    // The text goes to the model the view passes in, with an index of that same model, so this
    // also works through a proxy.
    if (auto *edit = qobject_cast<QLineEdit *>(editor))
        model->setData(index, edit->text(), Qt::EditRole);
}

void KNetworkViewDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                                const QModelIndex &index) const
{
    QRect rect = option.rect;
    // The user's icon stays visible beside the editor.
    if (isUserRow(index))
        rect.setLeft(rect.left() + 28);
    editor->setGeometry(rect);
}

void KNetworkViewDelegate::onInvalidInput()
{
    // sender() is the validator that emitted the signal, so this slot is meaningful only when
    // called through that connection.
    KViewDelegate::showRefusedKey(sender(), tr("Invalid input"));
}

// The acceptance check runs before the base filter. When it consumes the event, the base class
// never sees the key and so neither commits the text nor closes the editor.
bool KNetworkViewDelegate::eventFilter(QObject *object, QEvent *event)
{
    // Nothing is sent while the name is not acceptable.
    return KViewDelegate::refuseUnacceptableReturn(object, event, tr("Invalid input"))
        || QStyledItemDelegate::eventFilter(object, event);
}
