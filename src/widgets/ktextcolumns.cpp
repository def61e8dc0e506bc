#include "widgets/ktextcolumns.h"

#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTreeView>

namespace {
// More than the style's margins around a cell's text.
constexpr int kTextSlack = 24;
} // namespace

int KCutTexts::widthToAsk(const QStyledItemDelegate &delegate, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const
{
    // Most cells are far narrower than their column: their text's advance alone says so.
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty() || option.fontMetrics.horizontalAdvance(text) + kTextSlack <= option.rect.width())
        return 0;
    // The plain delegate's measure: a subclass's own size may be an icon item's.
    const int wanted = delegate.QStyledItemDelegate::sizeHint(option, index).width();
    if (wanted <= option.rect.width() || wanted <= mAsked.value(index.column()))
        return 0;
    mAsked.insert(index.column(), wanted);
    return wanted;
}

KTextColumnWidener::KTextColumnWidener(QTreeView *view)
    : QObject(view->header())
    , mView(view)
    , mHeader(view->header())
{ }

void KTextColumnWidener::widen(int column, int width)
{
    const int wanted = qMin(width, WidestTextColumn * mView->fontMetrics().averageCharWidth());
    if (column < 0 || column >= mHeader->count() || mNarrowedByUser.contains(column)
        || wanted <= mHeader->sectionSize(column))
        return;
    mWidening = true;
    mHeader->resizeSection(column, wanted);
    mWidening = false;
}

void KTextColumnWidener::noteResized(int column, int oldSize, int newSize)
{
    if (!mWidening && newSize < oldSize)
        mNarrowedByUser.insert(column);
}
