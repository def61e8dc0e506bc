#pragma once
#include "users/kgroup.h"
#include "users/kuser.h"
#include "widgets/wtreeview.h"

#include <QMap>
#include <QPair>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTimer>

#include <optional>

class KNetworkViewModel;
class KNetworkViewProxyModel;
class KObject;
class QMenu;
class QMimeData;

// The tree of the signed-in user's network in the My Network pane: selecting a row asks
// for its page, the main window's paths select rows back, rows offer their actions in a
// context menu, users are dragged into groups or onto "Banned users", Delete removes,
// F2 renames in place. The display options and which rows are expanded are kept in the
// signed-in user's settings, group "WNetworkView".
class WNetworkView : public WTreeView
{
    Q_OBJECT
public:
    WNetworkView(KNetworkViewModel *model, QWidget *parent = nullptr);
    ~WNetworkView() override;

    KNetworkViewModel *networkModel() const { return mModel; }
    KNetworkViewProxyModel *proxy() const { return mProxy; }
    int sortingType() const;
    int userNameType() const;
    bool isShowingUnconnectedUsers() const { return mShowUnconnectedUsers; }
    bool isShowingInvitedUsers() const { return mShowInvitedUsers; }
    bool isShowingBannedUsers() const { return mShowBannedUsers; }
    bool isGroupingUnconnectedUsers() const { return mGroupUnconnectedUsers; }
    QString filter() const { return mFilter; }
    QModelIndex dropIndex() const { return mDropIndex; }

    // Selects and shows the row of a path without asking for it again.
    void selectPath(const QString &path);
    // Builds the path of a row and asks for it.
    void pathForIndex(const QModelIndex &index);
    // The context menu of the row (a proxy index), null when it has none; the caller owns it.
    QMenu *contextMenu(const QModelIndex &index);
    // Carries out an entry chosen in the context menu of the row.
    void runContextAction(QAction *action, const QModelIndex &index);

    // The auto-scroll step while dragging near an edge, in milliseconds.
    static constexpr int AutoScrollInterval = 50;

signals:
    void filterCleared();
    void pathRequested(const QString &path);
    void showUnconnectedUsers(bool show);
    void showBannedUsers(bool show);
    void showInvitedUsers(bool show);

public slots:
    void sortByName();
    void sortByCreationDate();
    void sortByConnexionDate();
    void sortByStatus();
    void displayBySurname();
    void displayByBoth();
    void setShowUnconnectedUsers(bool show);
    void setShowInvitedUsers(bool show);
    void setShowBannedUsers(bool show);
    void setGroupUnconnectedUsers(bool group);
    void setFilter(const QString &text);
    void callDeleteIndexes(const QModelIndexList &indexes, bool ban);
    void callDeleteIndexes(const QModelIndexList &indexes);
    void banUsers(const QModelIndexList &indexes);
    void callContextMenu(const QPoint &point);
    void mySelectionChanged();
    void callMySelectionChanged();
    void doAutoScroll();
    void indexExpandedOrCollapsed(const QModelIndex &index);
    void onAcceptInvit(const QList<KUser *> &users, KGroup *group);
    void onAcceptInvit(const QList<KUser *> &users);
    void onRefuseInvit(const QList<KUser *> &users);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event = nullptr) const override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    QVariant setting(const QString &key, const QVariant &defaultValue) const;
    void writeSetting(const QString &key, const QVariant &value);
    bool expansionSetting(KObject *object) const;
    void restoreExpansion(const QModelIndex &index);
    void focusObjectPage();
    QMenu *groupsMenu(const QString &title, const QMimeData *data, bool copy, QWidget *parent);
    void recordExpansion(const QModelIndex &parent);
    void applyRecordedExpansion(const QModelIndex &parent);
    void setSortingType(int role);

    bool mShowUnconnectedUsers = true;
    bool mShowInvitedUsers = true;
    bool mShowBannedUsers = false;
    bool mGroupUnconnectedUsers = false;
    std::optional<QPoint> mPressPos;
    QTimer mAutoScrollTimer;
    QPersistentModelIndex mDropIndex;
    KNetworkViewProxyModel *mProxy;
    QString mFilter;
    // The rows expanded when the search began, by object: a new filter moves the rows.
    QList<QPointer<KObject>> mExpandedBeforeFilter;
    QMap<KObject *, QPair<QString, QString>> mLastPaths;
    KNetworkViewModel *mModel;
    // Expansion restored from the settings is not written back.
    bool mRestoring = false;
    // Sorted from the first time shown: names are sorted as the locale sorts them, which
    // loads the locale's collation, and a window left in the tray shows none.
    bool mSorted = false;
};
