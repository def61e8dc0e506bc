/*
 * Keeps a column of tab buttons and a stack of pages in step, with a page's stack index serving as
 * its button's id. A click reaches setCurrentLayoutIndex through the button group, which switches
 * the stack, and the stack's own signal is passed on as currentChanged. setCurrentIndex clicks the
 * button instead of touching the stack, so both ways of changing page share one path.
 */
#include "widgets/wtabdialog.h"

#include "widgets/wtabdialogbutton.h"

#include <QStackedLayout>

WTabDialog::WTabDialog(QWidget *parent)
    : WDialog(parent, DELETE_ON_CLOSE | MODAL | TAB_LAYOUT)
{
    mButtonGroup.setExclusive(true);
    mStack = makePageStack();
    connect(&mButtonGroup, &QButtonGroup::idClicked, this, &WTabDialog::setCurrentLayoutIndex);
    connect(mStack, &QStackedLayout::currentChanged, this, &WTabDialog::currentChanged);
}

QRect WTabDialog::pageButtonsRect() const
{
    const QMargins m = baseMargins();
    const int top = m.top() + headerHeight();
    return QRect(m.left(), top, leftExtra(), height() - top - m.bottom() - buttonAreaHeight());
}

WTabDialogButton *WTabDialog::pageButton(int index) const
{
    return static_cast<WTabDialogButton *>(mButtonGroup.button(index));
}

void WTabDialog::addPage(QWidget *page, const QIcon &icon, const QString &text)
{
    // The count before adding is the new page's index, its button's id and its place in the
    // column.
    const int n = mStack->count();
    mStack->addWidget(page);

    auto *button = new WTabDialogButton(icon, text, this);
    // With buttons 40 high, the third one (n = 2) starts 88 pixels below the top of the column.
    button->move(pageButtonsRect().topLeft() + QPoint(0, (button->height() + 2) * n + 4));
    button->setEnabled(page->isEnabled());

    const int w = button->sizeHint().width();
    // A wider button widens the column and the earlier buttons; the new one has not joined the
    // group yet and gets its width below.
    if (w > leftExtra()) {
        setLeftExtra(w);
        for (QAbstractButton *other : mButtonGroup.buttons())
            other->setFixedWidth(w);
    }
    button->setFixedWidth(leftExtra());
    if (isVisible())
        button->show();

    // The stack makes its first page current by itself. Clicking before the button joins the group
    // checks it without sending idClicked.
    if (mStack->currentIndex() == n)
        button->click();
    mButtonGroup.addButton(button, n);
}

int WTabDialog::currentIndex() const
{
    return mStack->currentIndex();
}

int WTabDialog::setCurrentIndex(int index)
{
    const int previous = mStack->currentIndex();
    if (index != previous) {
        // An index without a button changes nothing, and neither does a disabled button, as
        // click() ignores it.
        if (QAbstractButton *button = mButtonGroup.button(index))
            button->click();
    }
    return previous;
}

void WTabDialog::setPageButtonsEnabled(bool enabled)
{
    for (QAbstractButton *button : mButtonGroup.buttons())
        button->setEnabled(enabled);
}

void WTabDialog::setCurrentLayoutIndex(int index)
{
    if (index == mStack->currentIndex())
        return;
    mStack->setCurrentIndex(index);
    if (QWidget *page = mStack->currentWidget())
        page->setFocus();
}
