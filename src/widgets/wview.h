#pragma once
#include <QList>
#include <QModelIndexList>
#include <QPixmap>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>

class KItemModel;
class KTextColumnWidener;
class QAbstractItemDelegate;
class QAbstractItemView;
class QAction;
class QActionGroup;
class QHeaderView;
class QItemSelectionModel;
class QMenu;
class QSortFilterProxyModel;
class WItemDetails;

// The item browser of every KItemModel: the model through a sorting and filtering proxy in
// one of four view modes (4 large icons, 3 small icons, 2 list, 1 details), the model's
// actions for the selection as menu entries and shortcuts, a default action on
// activation, a context menu of its own, and the details pane of the selection under the
// view when there is room. The mode and the column layout are kept per signed-in user and
// per set of columns.
class WView : public QWidget
{
    Q_OBJECT
public:
    explicit WView(QWidget *parent = nullptr);
    ~WView() override;

    // Takes both; the same model again changes nothing.
    void setModel(KItemModel *model, QAbstractItemDelegate *delegate);
    KItemModel *model() const { return mModel; }
    QAction *displayAction() const { return mDisplayAction; }
    QAction *addDisplayAction(const QString &text);
    void setFilter(const QRegularExpression &filter);
    // The icon size of the list and details modes.
    void setListIconSize(const QSize &size);
    QList<QAction *> actions() const;
    QString currentPath() const;
    QItemSelectionModel *selectionModel() const;

    int viewMode() const { return mMode; }
    QAbstractItemView *view() const { return mView; }
    QHeaderView *header() const { return mHeader; }
    WItemDetails *details() const { return mDetails; }
    QSortFilterProxyModel *proxy() const { return mProxy; }
    QMenu *displayMenu() const { return mDisplayMenu; }
    QList<QAction *> selectionActions() const { return mSelectionActions; }
    // The rows selected now (column 0, as the view's model gives them).
    QModelIndexList selectedRows() const;

    // One row: its thumbnail over its text; several: the users picture over "N users".
    // A null pixmap without rows.
    static QPixmap dragPixmap(const QModelIndexList &indexes, QWidget *widget);

    // The ids whose action runs on activation and is the menu's default, first offered first.
    static const QList<qint32> &activationOrder();

signals:
    void actionsChanged();

public slots:
    void saveState();
    void restoreState();
    void changeViewMode(QAction *action);
    void setNextViewMode();
    void changeSortColumn(QAction *action);
    void changeSortOrder(QAction *action);
    void sortModel(int column, Qt::SortOrder order);
    void activateSelection();
    void execAction(qint32 id);
    void selectName(const QString &name);
    void requestPassword(const QString &path, qint32 code);
    void updateSections();
    void updateSelectionActions();
    void callContextMenu(const QPoint &point);
    void copySelectionToClipboard();
    void pasteImageFromClipboard();
    void reportIllegalSelection();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void clearView();
    void setViewMode(int mode);
    void checkViewModeAction();
    void layoutChildren();
    void connectHeaderState(bool on);
    // A details column too narrow for a painted text grows to show it whole (up to
    // KTextColumnWidener::WidestTextColumn average characters), unless the user narrowed it.
    void widenColumn(int column, int width);
    QString columnDigits() const;
    QString hiddenDigits() const;
    QAction *defaultAction() const;
    bool canPasteImage() const;

    KItemModel *mModel = nullptr;
    QAbstractItemDelegate *mDelegate = nullptr;
    QAbstractItemView *mView = nullptr;
    QHeaderView *mHeader = nullptr;
    QPointer<KTextColumnWidener> mWidener;
    WItemDetails *mDetails = nullptr;
    QSortFilterProxyModel *mProxy = nullptr;
    int mMode = 0;
    QAction *mDisplayAction;
    QMenu *mDisplayMenu;
    QActionGroup *mModeGroup;
    QRegularExpression mFilter;
    QSize mSmallIconSize{16, 16};
    QTimer mSelectionTimer;
    QList<QAction *> mSelectionActions;
    QList<QMetaObject::Connection> mHeaderConnections;
    QMetaObject::Connection mProgramActions;
};
