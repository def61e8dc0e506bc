#pragma once
#include <QListView>

// The item browser's icon and list view: keyboard moves that follow the layout, a click
// on empty space clears the selection, the wheel scrolls sideways in List mode, drop
// targets are highlighted and only drag-enabled rows are dragged.
class WListView : public QListView
{
    Q_OBJECT
public:
    explicit WListView(QWidget *parent = nullptr);

protected slots:
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void initViewItemOption(QStyleOptionViewItem *option) const override;

private:
    QModelIndex nextSelectable(int row) const;
    QModelIndex previousSelectable(int row) const;
    QModelIndex toolkitMove(CursorAction action, Qt::KeyboardModifiers modifiers, CursorAction fallback);
};
