#pragma once
#include <QHash>
#include <QObject>
#include <QSet>

class QHeaderView;
class QTreeView;
class QModelIndex;
class QStyleOptionViewItem;
class QStyledItemDelegate;

// What a delegate keeps of the text cells it painted too narrow for their texts: each
// column asks once for each wider width.
class KCutTexts
{
public:
    // The column's width that shows the cell's text whole, when the cell cuts it and no
    // such width was asked for its column yet; 0 otherwise. Measured as the plain item
    // delegate lays the text out, which is what every text cell of the program draws.
    int widthToAsk(const QStyledItemDelegate &delegate, const QStyleOptionViewItem &option,
                   const QModelIndex &index) const;
    // A new header (another view) asks anew.
    void forget() { mAsked.clear(); }

private:
    // The widest width asked for so far, per column.
    mutable QHash<int, int> mAsked;
};

// Grows a tree view's text columns to the widths their cells ask for, up to
// WidestTextColumn average characters of the view's font, and leaves a column the user
// narrowed as it is. Lives as the header's child.
class KTextColumnWidener : public QObject
{
    Q_OBJECT
public:
    // The widest a text column grows by itself, in average characters.
    static constexpr int WidestTextColumn = 60;

    explicit KTextColumnWidener(QTreeView *view);

    // Connect it (queued) to a delegate's cut text.
    void widen(int column, int width);
    // Connect it to the header's sectionResized once the stored layout is in place: a
    // column narrowed then is the user's.
    void noteResized(int column, int oldSize, int newSize);

private:
    QTreeView *mView;
    QHeaderView *mHeader;
    QSet<int> mNarrowedByUser;
    bool mWidening = false;
};
