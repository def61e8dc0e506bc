#pragma once
#include <QModelIndexList>
#include <QPixmap>
#include <QWidget>

// The item browser of every KItemModel. So far its drag picture, which the list and tree
// views and the network tree show while dragging rows.
class WView : public QWidget
{
    Q_OBJECT
public:
    // TODO(WView): the browser itself (view modes, proxy, actions, context menu, details).
    explicit WView(QWidget *parent = nullptr);
    ~WView() override;

    // One row: its thumbnail over its text; several: the users picture over "N users".
    // A null pixmap without rows.
    static QPixmap dragPixmap(const QModelIndexList &indexes, QWidget *widget);
};
