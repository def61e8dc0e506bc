#pragma once
#include <QTreeView>

// The details view of the item browser, base of the transfers list and the network tree:
// faint column separators, the drop highlight over a whole row, collapsing a branch
// deselects what it hides, and a rubber band selects the rows it crosses.
class WTreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit WTreeView(QWidget *parent = nullptr);

public slots:
    void deselectAllChildren(const QModelIndex &parent);

protected slots:
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags flags) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void initViewItemOption(QStyleOptionViewItem *option) const override;
};
