/*
 * Sizes and paints item rows, places their name editors and reports refused names. A refused key
 * travels from the validator's signal through nameInvalid() to the balloon, while Return is caught
 * earlier, in the event filter, before the base delegate can commit the text. Painting a details
 * row also checks whether its text is cut and asks for a wider column by signal.
 */
#include "widgets/kviewdelegate.h"

#include "core/kitem.h"
#include "widgets/itempainting.h"
#include "widgets/kvalidator.h"
#include "widgets/wdialog.h"
#include "widgets/werror.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace {
bool isIconSize(const QSize &size)
{
    // These two sizes mark an icon item; with any other the base delegate's size is used.
    return size == KItem::thumbnailSize() || size == QSize(32, 32);
}
} // namespace

KViewDelegate::KViewDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{ }

int KViewDelegate::iconTextGap(const QSize &iconSize)
{
    return iconSize.height() == 32 ? 2 : 8;
}

QSize KViewDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QSize icon = option.decorationSize;
    if (!isIconSize(icon))
        return QStyledItemDelegate::sizeHint(option, index);
    // Room for the icon, the gap, two lines of text and 4 spare pixels. A 32 by 32 icon with a
    // line spacing of 15 gives 112 by 68, since 32 + 2 + 30 + 4 is 68.
    return QSize(qMax(112, icon.width() + 4),
                 icon.height() + iconTextGap(icon) + 2 * option.fontMetrics.lineSpacing() + 4);
}

void KViewDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // A decoration on top means an icon item, which has no column to widen.
    if (option.decorationPosition != QStyleOptionViewItem::Top)
        noteCutText(option, index);
    QStyledItemDelegate::paint(painter, option, index);
}

QWidget *KViewDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto *edit = qobject_cast<QLineEdit *>(editor))
        edit->setFrame(true);
    return editor;
}

void KViewDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                         const QModelIndex &index) const
{
    if (!editor || option.decorationPosition != QStyleOptionViewItem::Top) {
        QStyledItemDelegate::updateEditorGeometry(editor, option, index);
        return;
    }
    const QRect rect = option.rect;
    const QSize icon = option.decorationSize;
    int width = editor->sizeHint().width();
    // The width comes from the model's text, not from what has been typed since.
    if (qobject_cast<QLineEdit *>(editor))
        width = editor->fontMetrics().horizontalAdvance(index.data(Qt::EditRole).toString()) + 4;
    // Centred under the icon, but never left of the cell. In a cell at 10 and 112 wide, an editor
    // 64 wide starts at 34; one 204 wide would start at -36, so it starts at 10 and runs out to
    // the right.
    const int x = qMax(rect.left(), rect.left() + rect.width() / 2 - width / 2);
    const int y = rect.top() + icon.height() + iconTextGap(icon);
    editor->setGeometry(x, y, width, editor->sizeHint().height());
}

void KViewDelegate::showRefusedKey(QObject *validator, const QString &title)
{
    auto *checker = qobject_cast<KValidator *>(validator);
    // The line edit is found through the validator's parent, so a validator parented to anything
    // else shows no balloon.
    auto *edit = checker ? qobject_cast<QLineEdit *>(checker->parent()) : nullptr;
    if (!edit || !qobject_cast<const KValidator *>(edit->validator()))
        return;
    WError::showError(title, checker->invalidText(QValidator::Invalid), edit->parentWidget(), edit, false);
}

bool KViewDelegate::refuseUnacceptableReturn(QObject *editor, QEvent *event, const QString &title)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent *>(event)->key();
    auto *edit = qobject_cast<QLineEdit *>(editor);
    auto *validator = edit ? qobject_cast<const KValidator *>(edit->validator()) : nullptr;
    if ((key != Qt::Key_Return && key != Qt::Key_Enter) || !validator)
        return false;
    // Acceptable asks about a text about to be committed, not about a refused key. An empty answer
    // lets the key go on to the delegate.
    const QString text = validator->invalidText(QValidator::Acceptable);
    if (text.isEmpty())
        return false;
    // The name stays in the editor for the user to mend.
    WError::showError(title, text, edit->parentWidget(), edit, true);
    return true;
}

void KViewDelegate::fitNameEditor(QLineEdit *edit, KValidator *validator, int maxLength) const
{
    connect(validator, &KValidator::invalid, this, &KViewDelegate::nameInvalid);
    edit->setValidator(validator);
    edit->setMaxLength(maxLength);
}

void KViewDelegate::noteCutText(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // A width of 0 means the text fits or its column has already asked for as much, so repeated
    // paints emit nothing new.
    if (const int wanted = mCut.widthToAsk(*this, option, index))
        emit textCut(index.column(), wanted);
}

void KViewDelegate::nameInvalid()

{
    // sender() is the validator only while its signal is being delivered; called directly, this
    // slot shows nothing.
    showRefusedKey(sender(), tr("Invalid name"));
}

bool KViewDelegate::eventFilter(QObject *object, QEvent *event)
{
    // The refusal must come first: the base filter would take Return as the end of editing.
    return refuseUnacceptableReturn(object, event, tr("Invalid name"))
        || QStyledItemDelegate::eventFilter(object, event);
}

QStyleOptionViewItem KViewDelegate::paintRowBackground(QPainter *painter, const QStyleOptionViewItem &given)
{
    QStyleOptionViewItem option(given);
    if (option.state & QStyle::State_AutoRaise)
        option.state &= ~QStyle::State_MouseOver;
    if (option.state & QStyle::State_Enabled)
        paintItemBackground(painter, option, true);
    // Cleared only after the background is painted, which reads these states; a disabled row loses
    // them too, though it got no background.
    option.state &= ~(QStyle::State_Selected | QStyle::State_MouseOver | QStyle::State_HasFocus);
    return option;
}
