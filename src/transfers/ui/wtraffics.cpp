/*
 * Shows the transfers in a sorted and filtered tree and keeps the tool bar, the context menu and
 * the details in step with its selection. Rows pass from the model through the proxy to the view.
 * A selection change starts a short timer, at whose end the model is asked for the fitting actions
 * and the tool bar swaps them in. Chosen program actions come back through execAction(), which
 * gives the model the selected rows. A second timer thins out repaints while rows change quickly.
 * Header layout and filter are saved on every change and read back once, at the end of
 * construction.
 */
#include "transfers/ui/wtraffics.h"

#include "core/kactionlist.h"
#include "core/kitemroles.h"
#include "core/ktranslator.h"
#include "core/pngpicture.h"
#include "mainwindow/ui/witemdetails.h"
#include "network/kcurrentnetwork.h"
#include "transfers/knetworktraffic.h"
#include "transfers/ktrafficitem.h"
#include "transfers/ktrafficitemmodel.h"
#include "transfers/ktrafficitemproxymodel.h"
#include "transfers/ui/ktrafficitemdelegate.h"
#include "widgets/ktextcolumns.h"
#include "widgets/wheaderview.h"
#include "widgets/wtoolbar.h"
#include "widgets/wtreeview.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QSettings>
#include <QVBoxLayout>

namespace {

const QString kStateKey = QStringLiteral("WTrafficsState");
const QString kFilterKey = QStringLiteral("WTrafficsFilter");

// Turns the number stored in a filter entry into the text the proxy filters by; 0 and unknown
// numbers give the empty filter. readState() maps the same letters back to a choice, so both
// places must change together.
QString filterOfChoice(int choice)
{
    if (choice == 1)
        return QStringLiteral("B");
    if (choice == 2)
        return QStringLiteral("Q");
    return QString();
}

} // namespace

WTraffics::WTraffics(QWidget *parent)
    : WPageTab(parent)
{
    mManager = KCurrentNetwork::traffic();

    // Each selection change restarts this timer, so sweeping over many rows asks the model for
    // actions once, 400 ms after the last change.
    mSelectionTimer.setSingleShot(true);
    mSelectionTimer.setInterval(400);
    connect(&mSelectionTimer, &QTimer::timeout, this, qOverload<>(&WTraffics::updateSelectionActions));

    mFilterGroup = new QActionGroup(this);
    connect(mFilterGroup, &QActionGroup::triggered, this, &WTraffics::changeFilter);
    mFilterMenu = new QMenu(tr("Display"), this);
    const QString choices[] = {tr("Display all transfers"), tr("Display only in progress or completed transfers"),
                               tr("Display only in progress, queued or completed transfers")};
    // The number goes into the entry's data for filterOfChoice(), while readState() picks the
    // entry by its position in the group. The two must stay equal.
    for (int i = 0; i < 3; ++i) {
        QAction *choice = mFilterMenu->addAction(choices[i]);
        choice->setData(i);
        choice->setCheckable(true);
        mFilterGroup->addAction(choice);
    }

    mDisplayAction = new QAction(pngIcon(QStringLiteral(":/actions/display")), tr("Display"), this);
    mDisplayAction->setIconVisibleInMenu(false);
    mDisplayAction->setMenu(mFilterMenu);
    // Triggering the action itself steps to the next filter; its menu picks one directly.
    connect(mDisplayAction, &QAction::triggered, this, &WTraffics::setNextFilter);
    mCleanUpAction = new QAction(pngIcon(QStringLiteral(":/actions/deleteunused")), QString(), this);
    mCleanUpAction->setToolTip(tr("Delete unused transfers"));
    connect(mCleanUpAction, &QAction::triggered, this, &WTraffics::deleteUnusedTraffics);
    mCancelShutdownsAction = new QAction(pngIcon(QStringLiteral(":/actions/cancelshutdownatend.png")), QString(), this);
    mCancelShutdownsAction->setToolTip(tr("Cancel all shutdowns"));
    connect(mCancelShutdownsAction, &QAction::triggered, this, &WTraffics::cancelAllShutdowns);

    mToolBar = new WToolBar(Qt::ToolButtonTextBesideIcon, this);
    mToolBar->addAction(mDisplayAction);
    mToolBar->addAction(mCleanUpAction);
    mToolBar->addAction(mCancelShutdownsAction);
    mToolBar->addSeparator();

    mModel = new KTrafficItemModel(mManager, this);
    connect(mModel, &KItemModel::pathRequested, this, &WPageTab::pathRequested);
    connect(mModel, &KItemModel::actionsChanged, this,
            qOverload<const QModelIndex &>(&WTraffics::updateSelectionActions));

    mProxy = new KTrafficItemProxyModel(this);
    mProxy->setSortRole(SortKeyRole);
    mProxy->setSortLocaleAware(true);
    mProxy->setFilterRole(FilterTextRole);
    mProxy->setDynamicSortFilter(true);
    mProxy->setSourceModel(mModel);
    mProxy->sort(0, Qt::AscendingOrder);

    mView = new WTreeView(this);
    mView->setFrameShape(QFrame::NoFrame);
    mView->setSelectionBehavior(QAbstractItemView::SelectRows);
    mView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto *header = new WHeaderView(Qt::Horizontal, mView);
    mView->setHeader(header);
    // Set before sorting is enabled, because the view then sorts by whatever column and order the
    // indicator shows.
    header->setSortIndicator(0, Qt::AscendingOrder);
    header->setSortIndicatorShown(true);
    header->setSectionsClickable(true);
    header->setSectionsMovable(true);
    mView->setSortingEnabled(true);
    mView->setModel(mProxy);
    mView->setContextMenuPolicy(Qt::CustomContextMenu);
    // The view measures one row and uses that height for all, so the delegate must not give rows
    // different heights.
    mView->setUniformRowHeights(true);
    auto *delegate = new KTrafficItemDelegate(mView);
    mView->setItemDelegate(delegate);
    auto *widener = new KTextColumnWidener(mView);
    // Queued, so that a signal sent while the delegate paints changes the column widths only after
    // the painting is over.
    connect(delegate, &KTrafficItemDelegate::textCut, widener, &KTextColumnWidener::widen, Qt::QueuedConnection);

    // Connected after setModel(), which gives the view a new selection model; a connection made
    // earlier would stay with the old one.
    connect(mView->selectionModel(), &QItemSelectionModel::selectionChanged, this, &WTraffics::onSelectionChanged);
    mRepaintTimer.setSingleShot(true);
    mRepaintTimer.setInterval(RepaintMs);
    connect(&mRepaintTimer, &QTimer::timeout, this, &WTraffics::resumeRepaint);
    connect(mProxy, &QAbstractItemModel::dataChanged, this, &WTraffics::rowsChanged);
    connect(mProxy, &QAbstractItemModel::rowsInserted, this, &WTraffics::rowsChanged);
    connect(mProxy, &QAbstractItemModel::rowsRemoved, this, &WTraffics::rowsChanged);
    connect(mProxy, &QAbstractItemModel::layoutChanged, this, &WTraffics::rowsChanged);
    connect(mView, &QWidget::customContextMenuRequested, this, &WTraffics::callContextMenu);
    // Queued, so that opening a file starts only after the view has finished handling the click or
    // key.
    connect(mView, &QAbstractItemView::activated, this, &WTraffics::activateSelection, Qt::QueuedConnection);
    connect(header, &QHeaderView::sectionMoved, this, &WTraffics::saveState);
    connect(header, &QHeaderView::sectionResized, this, &WTraffics::saveState);
    connect(header, &QHeaderView::sortIndicatorChanged, this, &WTraffics::saveState);

    // Top-level rows span the full width and start expanded. This needs the view's model to be
    // set, and it runs before readState() applies a stored filter that could hide some of these
    // rows from the loop.
    for (int row = 0; row < mProxy->rowCount(); ++row) {
        mView->setFirstColumnSpanned(row, QModelIndex(), true);
        mView->expand(mProxy->index(row, 0));
    }

    mDetails = new WItemDetails(mView, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(mToolBar);
    layout->addWidget(mView);
    layout->addWidget(mDetails);

    readState();
    // Sizes from here on are the user's or the texts'.
    connect(header, &QHeaderView::sectionResized, widener, &KTextColumnWidener::noteResized);
    updateSelectionActions();
}

WTraffics::~WTraffics()
{
    // The header's last moves must not write over the state while the page goes.
    if (mView && mView->header())
        disconnect(mView->header(), nullptr, this, nullptr);
}

// Restores filter and header layout. Without settings or a stored layout, the first filter choice
// and default column widths apply.
void WTraffics::readState()
{
    QSettings *settings = KCurrentNetwork::settings();
    const QString filter = settings ? settings->value(kFilterKey).toString() : QString();
    // Goes before any change to the header: resizing a section calls saveState(), which writes the
    // proxy's current filter and would otherwise replace the stored one with an empty text.
    mProxy->setFilterFixedString(filter);
    const int choice = filter == QLatin1String("B") ? 1 : filter == QLatin1String("Q") ? 2 : 0;
    // setChecked() does not emit triggered(), so changeFilter() does not run and nothing is saved
    // here.
    mFilterGroup->actions().at(choice)->setChecked(true);
    const QByteArray state = settings ? settings->value(kStateKey).toByteArray() : QByteArray();
    if (!state.isEmpty()) {
        mView->header()->restoreState(state);
        return;
    }
    mView->header()->resizeSection(0, 50 * fontMetrics().averageCharWidth());
    // The first layout shows a running download's texts whole, in the language shown.
    const qint64 size = 999 * 1024 * 1024 + 900 * 1024;
    // The size sample is 999 MB plus 900 KB, 1048449024 bytes, which still fits the int arithmetic
    // above. The user sample is built from "2/2 users" in the translation context of
    // KTrafficDownloadFile.
    const QHash<int, QString> samples{
        {KTrafficItemModel::StateColumn, KTrafficItem::stateTextFor(nullptr, KTrafficItem::Downloading, 0)},
        {KTrafficItemModel::UserColumn,
         QCoreApplication::translate("KTrafficDownloadFile", "%1/%2 users").arg(2).arg(2)},
        {KTrafficItemModel::SizeColumn, KTranslator::formatSizeProgress(size, size)}};
    if (auto *header = qobject_cast<WHeaderView *>(mView->header()))
        header->fitSectionsToTitles(samples);
}

void WTraffics::setPath(const QString &, const QVariant &)
{
    // Every "traffics" path shows the same tree.
}

void WTraffics::setPath(const QString &path)
{
    setPath(path, QVariant());
}

// Gives one proxy index per wholly selected row, in column 0, so a row counts once however many
// columns it has.
QModelIndexList WTraffics::selectedRows() const
{
    return mView->selectionModel() ? mView->selectionModel()->selectedRows(0) : QModelIndexList();
}

void WTraffics::onSelectionChanged()
{
    mSelectionTimer.start();
    // A large selection must not move under the user while the transfers change.
    const bool frozen = selectedRows().size() >= FrozenSelection;
    // The two values are equal only when the proxy is in the wrong mode, so it is touched just at
    // the threshold. With FrozenSelection at 5, the fifth selected row stops the sorting and going
    // back to four starts it again.
    if (mProxy->dynamicSortFilter() == frozen)
        mProxy->setDynamicSortFilter(!frozen);
}

// A valid index is a row of the source model whose actions changed; it matters only if that row is
// shown and selected. An invalid index means the whole selection is looked at anew.
void WTraffics::updateSelectionActions(const QModelIndex &index)
{
    if (index.isValid()) {
        // A row the filter hides has no proxy index, so it ends here as well.
        const QModelIndex shown = mProxy->mapFromSource(index);
        if (!shown.isValid() || !mView->selectionModel()->isRowSelected(shown.row(), shown.parent()))
            return;
    }
    const QList<QAction *> actions = mModel->actions(selectedRows());
    // Same actions in the same order: the tool bar keeps its buttons instead of rebuilding them.
    if (actions == mSelectionActions)
        return;
    // Taking an action off the bar does not delete it, so it can come back with a later selection.
    for (QAction *action : std::as_const(mSelectionActions))
        mToolBar->removeAction(action);
    mSelectionActions = actions;
    for (QAction *action : std::as_const(mSelectionActions))
        mToolBar->addAction(action);
}

void WTraffics::updateSelectionActions()
{
    updateSelectionActions(QModelIndex());
}

void WTraffics::activateSelection()
{
    const QModelIndexList rows = selectedRows();
    if (rows.size() != 1)
        return;
    // The delayed update may not have run yet for this selection, so the actions are refreshed
    // before they are searched.
    updateSelectionActions();
    KActionList *list = KActionList::instance();
    QAction *open = list ? list->action(ActionOpenWithShell) : nullptr;
    // Only a row without children opens, and only while the model offers the open action for it.
    if (!mProxy->hasChildren(rows.first()) && open && mSelectionActions.contains(open))
        execAction(ActionOpenWithShell);
}

void WTraffics::execAction(qint32 id)
{
    mModel->execAction(id, selectedRows(), mView);
}

QMenu *WTraffics::contextMenu(const QPoint &pos)
{
    QWidget *viewport = mView->viewport();
    QMouseEvent move(QEvent::MouseMove, QPointF(pos), viewport->mapToGlobal(QPointF(pos)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    // Selects what a left click there would, without finishing the click.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(pos), viewport->mapToGlobal(QPointF(pos)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // sendEvent() delivers at once, so the selection has already changed when selectedRows() is
    // read below. A posted event would arrive after the menu was built.
    QApplication::sendEvent(viewport, &press);
    mDetails->updateDetailsFromView();

    auto *menu = new QMenu(this);
    if (!selectedRows().isEmpty()) {
        updateSelectionActions();
        menu->addActions(mSelectionActions);
        KActionList *list = KActionList::instance();
        QAction *open = list ? list->action(ActionOpenWithShell) : nullptr;
        if (open && mSelectionActions.contains(open))
            menu->setDefaultAction(open);
    } else {
        // The menu shown here is the tool bar's own. The page is its parent, so it outlives this
        // context menu.
        menu->addMenu(mFilterMenu);
        QMenu *sortMenu = menu->addMenu(tr("Sort by"));
        QHeaderView *header = mView->header();
        // Owned by the submenu, so the groups and their connections go when the context menu is
        // deleted.
        auto *columns = new QActionGroup(sortMenu);
        for (int column = 0; column < mProxy->columnCount(); ++column) {
            const QString title = mProxy->headerData(column, Qt::Horizontal).toString();
            // Each entry carries its column number as data, so leaving out an untitled column does
            // not shift the others.
            if (title.isEmpty())
                continue;
            QAction *entry = sortMenu->addAction(title);
            entry->setData(column);
            entry->setCheckable(true);
            entry->setChecked(column == header->sortIndicatorSection());
            columns->addAction(entry);
        }
        connect(columns, &QActionGroup::triggered, this, &WTraffics::changeSortColumn);
        sortMenu->addSeparator();
        auto *orders = new QActionGroup(sortMenu);
        const QString orderTexts[] = {tr("Ascending order"), tr("Descending order")};
        // The loop values match Qt::AscendingOrder (0) and Qt::DescendingOrder (1), which the
        // comparison with the header's order relies on.
        for (int order = 0; order < 2; ++order) {
            QAction *entry = sortMenu->addAction(orderTexts[order]);
            entry->setData(order);
            entry->setCheckable(true);
            entry->setChecked(int(header->sortIndicatorOrder()) == order);
            orders->addAction(entry);
        }
        connect(orders, &QActionGroup::triggered, this, &WTraffics::changeSortOrder);
        menu->addSeparator();
        menu->addActions(mModel->rootActions());
    }
    if (menu->isEmpty()) {
        delete menu;
        return nullptr;
    }
    return menu;
}

void WTraffics::callContextMenu(const QPoint &pos)
{
    QMenu *menu = contextMenu(pos);
    if (!menu)
        return;
    // popup() returns at once, so the menu has to delete itself. Deletion is deferred because the
    // menu hides before the chosen entry is triggered.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    menu->popup(mView->viewport()->mapToGlobal(pos));
}

void WTraffics::setNextFilter()
{
    const QList<QAction *> choices = mFilterGroup->actions();
    const qsizetype marked = choices.indexOf(mFilterGroup->checkedAction());
    // Wraps around: from the last choice, (2 + 1) % 3 gives 0. With nothing checked, indexOf()
    // gives -1 and the first choice follows. trigger() checks the entry and leads to
    // changeFilter().
    choices.at((marked + 1) % choices.size())->trigger();
}

void WTraffics::changeFilter(QAction *action)
{
    mProxy->setFilterFixedString(filterOfChoice(action ? action->data().toInt() : 0));
    saveState();
}

// Moving the indicator is enough: its change signal makes the view sort and also calls
// saveState().
void WTraffics::changeSortColumn(QAction *action)
{
    QHeaderView *header = mView->header();
    header->setSortIndicator(action->data().toInt(), header->sortIndicatorOrder());
}

void WTraffics::changeSortOrder(QAction *action)
{
    QHeaderView *header = mView->header();
    header->setSortIndicator(header->sortIndicatorSection(),
                             action->data().toInt() == 1 ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void WTraffics::deleteUnusedTraffics()
{
    if (mManager)
        mManager->removeFinished();
}

void WTraffics::cancelAllShutdowns()
{
    if (mManager)
        mManager->cancelAllShutdowns();
}

void WTraffics::saveState()
{
    QSettings *settings = KCurrentNetwork::settings();
    if (!settings)
        return;
    settings->setValue(kStateKey, mView->header()->saveState());
    // Fixed strings are stored in the proxy as escaped patterns. Letters stay as they are, so "B"
    // and "Q" read back unchanged in readState().
    settings->setValue(kFilterKey, mProxy->filterRegularExpression().pattern());
}

// Traced with the constants: a change at 0 ms shows and starts the 200 ms timer. A second one at
// 50 ms brings the count to 1, which reaches RepaintBurst, and updates stop until the timer ends.
void WTraffics::rowsChanged()
{
    // Only what is on the screen repaints; a page drawn elsewhere (a picture) draws whole.
    if (!isVisible())
        return;
    if (!mRepaintTimer.isActive()) {
        mChangesMeanwhile = 0;
        mRepaintTimer.start();
        return;
    }
    // The first change shows as it comes; a stream of them waits for the end of the time.
    if (++mChangesMeanwhile >= RepaintBurst && mView->updatesEnabled())
        mView->setUpdatesEnabled(false);
}

void WTraffics::resumeRepaint()
{
    mChangesMeanwhile = 0;
    // Nothing was held back, so the timer stays off and the next change shows at once.
    if (mView->updatesEnabled())
        return;
    // One repaint, now, for what changed meanwhile; what changes next waits as long again.
    mView->setUpdatesEnabled(true);
    // Paints immediately; a merely scheduled paint could be lost if the next change switched
    // updates off first.
    mView->repaint();
    mRepaintTimer.start();
}

void WTraffics::showEvent(QShowEvent *event)
{
    WPageTab::showEvent(event);
    // Program-wide actions reach this page only while it is shown. The test keeps a repeated show
    // event from connecting twice, which would run each action twice.
    if (KActionList *list = KActionList::instance(); list && !mProgramActions)
        mProgramActions = connect(list, &KActionList::actionTriggered, this, &WTraffics::execAction);
}

void WTraffics::hideEvent(QHideEvent *event)
{
    WPageTab::hideEvent(event);
    disconnect(mProgramActions);
    mProgramActions = {};
    // Clearing a selection leads to onSelectionChanged(), so a frozen proxy sorts again and the
    // tool bar's actions are refreshed after the delay.
    mView->clearSelection();
}

void WTraffics::resizeEvent(QResizeEvent *event)
{
    WPageTab::resizeEvent(event);
    // With a size hint of 100 pixels for the details, they appear only when the page is taller
    // than 300.
    mDetails->setVisible(event->size().height() > 3 * mDetails->sizeHint().height());
}
