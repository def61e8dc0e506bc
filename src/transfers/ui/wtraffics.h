#pragma once
#include "mainwindow/ui/wpagetab.h"

#include <QList>
#include <QMetaObject>
#include <QModelIndex>
#include <QTimer>

class KNetworkTraffic;
class KTrafficItemModel;
class KTrafficItemProxyModel;
class QAction;
class QActionGroup;
class QMenu;
class WItemDetails;
class WToolBar;
class WTreeView;

// The transfers page: a tool bar (display filter, clean-up, cancel every shutdown, then
// the actions of the selection), every transfer in one tree, and the details of the
// selection when there is room. The header's layout and the filter are kept per user.
class WTraffics : public WPageTab
{
    Q_OBJECT
public:
    // From this many selected rows on the tree stops re-sorting and re-filtering.
    static constexpr int FrozenSelection = 5;
    // Rows that change many times a second (a folder of small files) repaint the tree at
    // most once in this long: its updates pause meanwhile and resume with one repaint.
    static constexpr int RepaintMs = 200;
    // Changes within RepaintMs that show as they come, before the repaints wait.
    static constexpr int RepaintBurst = 1;

    explicit WTraffics(QWidget *parent = nullptr);
    ~WTraffics() override;

    WToolBar *toolBar() const { return mToolBar; }
    WTreeView *view() const { return mView; }
    KTrafficItemModel *model() const { return mModel; }
    KTrafficItemProxyModel *proxy() const { return mProxy; }
    WItemDetails *details() const { return mDetails; }
    QAction *displayAction() const { return mDisplayAction; }
    QAction *cleanUpAction() const { return mCleanUpAction; }
    QAction *cancelShutdownsAction() const { return mCancelShutdownsAction; }
    QActionGroup *filterGroup() const { return mFilterGroup; }
    QList<QAction *> selectionActions() const { return mSelectionActions; }
    const QTimer &selectionTimer() const { return mSelectionTimer; }
    // The menu a right click at this point of the view's viewport offers; null when it
    // would be empty. The caller owns it.
    QMenu *contextMenu(const QPoint &pos);

public slots:
    void setPath(const QString &path, const QVariant &argument) override;
    void setPath(const QString &path);
    void onSelectionChanged();
    void updateSelectionActions(const QModelIndex &index);
    void updateSelectionActions();
    void activateSelection();
    void execAction(qint32 id);
    void callContextMenu(const QPoint &pos);
    void setNextFilter();
    void changeFilter(QAction *action);
    void changeSortColumn(QAction *action);
    void changeSortOrder(QAction *action);
    void deleteUnusedTraffics();
    void cancelAllShutdowns();
    void saveState();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QModelIndexList selectedRows() const;
    // A change of the tree's rows: the first of a quiet time shows at once, the next ones
    // with the repaint at the end of RepaintMs.
    void rowsChanged();
    void resumeRepaint();
    void readState();

    KNetworkTraffic *mManager = nullptr;
    WToolBar *mToolBar = nullptr;
    WTreeView *mView = nullptr;
    KTrafficItemModel *mModel = nullptr;
    KTrafficItemProxyModel *mProxy = nullptr;
    WItemDetails *mDetails = nullptr;
    QAction *mCleanUpAction = nullptr;
    QAction *mDisplayAction = nullptr;
    QAction *mCancelShutdownsAction = nullptr;
    QActionGroup *mFilterGroup = nullptr;
    QMenu *mFilterMenu = nullptr;
    QList<QAction *> mSelectionActions;
    QTimer mSelectionTimer;
    QTimer mRepaintTimer;
    int mChangesMeanwhile = 0;
    QMetaObject::Connection mProgramActions;
};
