/*
 * Shows one item model in one of four layouts and rebuilds the view, proxy, header and details
 * pane whenever the model or the layout changes. Data runs from the model through a filtering and
 * sorting proxy to the view, so the indexes from selectedRows belong to the proxy. Selection
 * changes pass through a short timer into the action list, which menus, activation and shortcuts
 * draw on. Header changes are stored in the current network's settings and read back by
 * updateSections. Nothing can be shown before setModel has been given a model.
 */
#include "widgets/wview.h"

#include "core/kactionlist.h"
#include "core/kitem.h"
#include "core/kitemmodel.h"
#include "core/klinkopener.h"
#include "core/ktranslator.h"
#include "core/pngpicture.h"
#include "mainwindow/ui/witemdetails.h"
#include "network/kcurrentnetwork.h"
#include "widgets/itempainting.h"
#include "widgets/ktextcolumns.h"
#include "widgets/kviewdelegate.h"
#include "widgets/wheaderview.h"
#include "widgets/wlistview.h"
#include "widgets/wrequestpassword.h"
#include "widgets/wtreeview.h"

#include <QAbstractItemDelegate>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QDataStream>
#include <QImageReader>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QStyleOptionViewItem>
#include <QUrl>

WView::WView(QWidget *parent)
    : QWidget(parent)
    , mDisplayAction(new QAction(pngIcon(QStringLiteral(":/actions/display")), tr("Display"), this))
    , mDisplayMenu(new QMenu(this))
    , mModeGroup(new QActionGroup(this))
{
    // Further selection changes restart the timer, so dragging a rubber band over many items
    // updates the actions once, 400 ms after the last change.
    mSelectionTimer.setSingleShot(true);
    mSelectionTimer.setInterval(400);
    connect(&mSelectionTimer, &QTimer::timeout, this, &WView::updateSelectionActions);
    mModeGroup->setExclusive(true);
    connect(mModeGroup, &QActionGroup::triggered, this, &WView::changeViewMode);
    // The numbers are the modes used throughout the class and stored in the settings: 1 is the
    // tree with columns, 2 the list, 3 and 4 the icon views. Renumbering them would change the
    // meaning of stored values.
    const QList<QPair<QString, int>> modes = {
        {tr("Large icons"), 4}, {tr("Small icons"), 3}, {tr("List"), 2}, {tr("Details"), 1}};
    for (const auto &mode : modes) {
        QAction *entry = mDisplayMenu->addAction(mode.first);
        entry->setCheckable(true);
        entry->setData(mode.second);
        mModeGroup->addAction(entry);
    }
    mDisplayMenu->addSeparator();
    mDisplayMenu->setTitle(tr("Display"));
    mDisplayAction->setIconVisibleInMenu(false);
    mDisplayAction->setMenu(mDisplayMenu);
    connect(mDisplayAction, &QAction::triggered, this, &WView::setNextViewMode);
}

WView::~WView()
{
    // Takes the view down before the model and the delegate it uses, while all members are still
    // alive. Left to the parent's destructor, the children would go in their own order.
    setModel(nullptr, nullptr);
}

const QList<qint32> &WView::activationOrder()
{
    // Ranked: defaultAction takes the first of these that the selection offers, so an item that
    // can be both browsed and downloaded is browsed.
    static const QList<qint32> order = {ActionViewUser, ActionBrowseFolders, ActionBrowseFolder, ActionStartDownload,
                                        ActionOpenWithShell};
    return order;
}

// Takes ownership of the model and the delegate. The old view goes first, as it still refers to
// both. A null model leaves the browser empty, and a delegate passed along with it is deleted.
void WView::setModel(KItemModel *model, QAbstractItemDelegate *delegate)
{
    if (model && model == mModel)
        return;
    // The focus would be lost with the old view, so it is remembered here and handed to the new
    // one at the end.
    const bool hadFocus = mView && mView->hasFocus();
    clearView();
    delete mModel;
    delete mDelegate;
    mModel = model;
    mDelegate = nullptr;
    mMode = 0;
    if (!model) {
        delete delegate;
        return;
    }
    model->setParent(this);
    mDelegate = delegate;
    if (delegate)
        delegate->setParent(this);
    if (auto *rows = qobject_cast<KViewDelegate *>(delegate))
        connect(rows, &KViewDelegate::textCut, this, &WView::widenColumn, Qt::QueuedConnection);
    connect(model, &KItemModel::passwordRequested, this, &WView::requestPassword);
    connect(model, &KItemModel::selectRequested, this, &WView::selectName);
    connect(model, &QAbstractItemModel::dataChanged, this, &WView::updateSelectionActions);
    connect(model, &KItemModel::rootChanged, this, [this] {
        if (mView)
            mView->viewport()->update();
        updateSelectionActions();
    });
    // Zero asks for the mode stored for this kind of model.
    setViewMode(0);
    if (hadFocus && mView)
        mView->setFocus();
}

void WView::clearView()
{
    if (!mView)
        return;
    setFocusProxy(nullptr);
    // In details mode the header belongs to the tree and goes with it; in the other modes it is a
    // child of this widget and must be deleted here. mMode must therefore still hold the old mode
    // when this runs.
    if (mMode != 1)
        delete mHeader;
    mHeader = nullptr;
    delete mDetails;
    mDetails = nullptr;
    // The proxy is the view's child and goes with it.
    delete mView;
    mView = nullptr;
    mProxy = nullptr;
    mHeaderConnections.clear();
}

// One digit per column, 1 for a column with a title: Name, an untitled one and Size give 101. Used
// in the settings key, it makes models with the same pattern of columns share their view mode.
QString WView::columnDigits() const
{
    QString digits;
    if (!mModel)
        return digits;
    const int columns = mModel->columnCount(QModelIndex());
    for (int i = 0; i < columns; ++i)
        digits += mModel->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString().isEmpty() ? u'0' : u'1';
    return digits;
}

// One digit per section, 1 for a hidden one, so the columns in the example above give 010. The
// result depends on what is hidden at the time of the call.
QString WView::hiddenDigits() const
{
    QString digits;
    if (!mHeader)
        return digits;
    for (int i = 0; i < mHeader->count(); ++i)
        digits += mHeader->isSectionHidden(i) ? u'1' : u'0';
    return digits;
}

void WView::setViewMode(int mode)
{
    // Asking for the mode already shown does nothing, while 0 gets through and builds the view
    // anew.
    if (!mModel || (mode != 0 && mode == mMode))
        return;
    // Must come before mMode is assigned below, because clearView decides by the old mode who owns
    // the header.
    clearView();
    const QString key = QStringLiteral("WView/Mode") + columnDigits();
    QSettings *settings = KCurrentNetwork::settings();
    // A mode asked for is stored; a mode of 0 is replaced by the stored one, or by large icons if
    // there is none.
    if (mode != 0) {
        if (settings)
            settings->setValue(key, mode);
    } else {
        mode = settings ? settings->value(key, 4).toInt() : 4;
        // Only the four modes exist; anything else read back shows the first.
        if (mode < 1 || mode > 4)
            mode = 4;
    }
    mMode = mode;

    if (mode == 1) {
        auto *tree = new WTreeView(this);
        tree->setRootIsDecorated(false);
        tree->setIconSize(mSmallIconSize);
        mHeader = new WHeaderView(Qt::Horizontal, tree);
        tree->setHeader(mHeader);
        mWidener = new KTextColumnWidener(tree);
        if (auto *rows = qobject_cast<KViewDelegate *>(mDelegate))
            rows->forgetCutTexts();
        mView = tree;
    } else {
        auto *list = new WListView(this);
        if (mode == 2) {
            list->setViewMode(QListView::ListMode);
            list->setIconSize(mSmallIconSize);
            list->setSelectionRectVisible(true);
            list->setResizeMode(QListView::Adjust);
            list->setWrapping(true);
        } else {
            list->setViewMode(QListView::IconMode);
            // Static keeps the icons in their grid, so dragging one starts a drag instead of
            // rearranging the view.
            list->setMovement(QListView::Static);
            list->setWrapping(true);
            list->setWordWrap(true);
            // The list may then measure one item for all, which matters with many rows.
            list->setUniformItemSizes(true);
            list->setResizeMode(QListView::Adjust);
            list->setIconSize(mode == 4 ? KItem::thumbnailSize() : QSize(32, 32));
            list->setSpacing(8);
        }
        mView = list;
    }

    mProxy = new QSortFilterProxyModel(mView);
    mProxy->setFilterRole(FilterTextRole);
    mProxy->setFilterRegularExpression(mFilter);
    // Without a filter the proxy does not sort by itself, so a changed item stays in place until
    // the next explicit sort. With a filter, changed items must be tested again as they come.
    mProxy->setDynamicSortFilter(!mFilter.pattern().isEmpty());
    mProxy->setSortRole(SortKeyRole);
    mProxy->setSortLocaleAware(true);
    mProxy->setSourceModel(mModel);
    // A reset may bring other columns, so what is hidden and which layout applies is worked out
    // again.
    connect(mProxy, &QAbstractItemModel::modelReset, this, &WView::updateSections);
    mView->setModel(mProxy);

    mView->setFrameStyle(QFrame::NoFrame);
    mView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    mView->setSelectionBehavior(QAbstractItemView::SelectRows);
    mView->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    mView->setContextMenuPolicy(Qt::CustomContextMenu);
    mView->setAcceptDrops(true);
    mView->viewport()->setAcceptDrops(true);
    mView->setDragEnabled(true);
    mView->setDragDropMode(QAbstractItemView::DragDrop);
    // The view does not take ownership of a delegate, which is why the same one can serve view
    // after view.
    if (mDelegate)
        mView->setItemDelegate(mDelegate);
    connect(mView, &QWidget::customContextMenuRequested, this, &WView::callContextMenu);
    // Queued, so the action runs once the view has finished with the click or key. An action that
    // changes the mode would otherwise delete the view inside its own event handler.
    connect(mView, &QAbstractItemView::activated, this, &WView::activateSelection, Qt::QueuedConnection);
    // The selection model is created when the view gets its model, so this has to stay below
    // setModel. The connection is made anew for every view.
    connect(mView->selectionModel(), &QItemSelectionModel::selectionChanged, &mSelectionTimer,
            qOverload<>(&QTimer::start));

    // The list views have no header of their own. This one stands above the list, works on the
    // same proxy and selection, and has its clicks turned into sorting by sortModel.
    if (mode != 1) {
        mHeader = new WHeaderView(Qt::Horizontal, this);
        mHeader->setModel(mProxy);
        mHeader->setSelectionModel(mView->selectionModel());
        mHeader->setFixedHeight(mHeader->sizeHint().height());
        connect(mHeader, &QHeaderView::sortIndicatorChanged, this, &WView::sortModel);
    }
    mHeader->setSortIndicatorShown(true);
    mHeader->setSectionsClickable(true);
    mHeader->setSectionsMovable(true);
    connectHeaderState(true);
    // From here on the tree sorts by itself when the indicator changes, so it needs no connection
    // to sortModel.
    if (mode == 1)
        static_cast<QTreeView *>(mView)->setSortingEnabled(true);

    updateSections();
    // The list modes sort only when told; a layout restored unchanged tells nothing.
    if (mode != 1)
        sortModel(mHeader->sortIndicatorSection(), mHeader->sortIndicatorOrder());
    mDetails = new WItemDetails(mView, this);
    // Called directly rather than through the timer, so the actions of the old selection do not
    // linger for a new view with nothing selected.
    updateSelectionActions();
    checkViewModeAction();
    setFocusProxy(mView);
    layoutChildren();
    // Children created after their parent is already visible stay hidden until shown.
    mView->show();
    if (mode != 1)
        mHeader->show();
}

// Switches the storing of header changes on or off. It always drops the old connections first, so
// switching on twice does not store twice. Sorting is connected elsewhere and goes on working
// while storing is off.
void WView::connectHeaderState(bool on)
{
    for (const QMetaObject::Connection &c : std::as_const(mHeaderConnections))
        disconnect(c);
    mHeaderConnections.clear();
    if (!on || !mHeader)
        return;
    mHeaderConnections = {
        connect(mHeader, &QHeaderView::sectionMoved, this, &WView::saveState),
        connect(mHeader, &QHeaderView::sectionResized, this, &WView::saveState),
        connect(mHeader, &QHeaderView::sortIndicatorChanged, this, &WView::saveState),
    };
    // Kept in the same list, so that widths set by the program do not reach the widener as the
    // user's.
    if (mWidener)
        mHeaderConnections << connect(mHeader, &QHeaderView::sectionResized, mWidener.data(),
                                      &KTextColumnWidener::noteResized);
}

void WView::widenColumn(int column, int width)
{
    // The call arrives queued, and by then the view may have changed to a mode without columns.
    if (mMode != 1 || !mWidener)
        return;
    // The texts' room is no layout of the user's to keep: the stored one stays as the user
    // left it, and the texts widen it again next time.
    connectHeaderState(false);
    mWidener->widen(column, width);
    connectHeaderState(true);
}

void WView::checkViewModeAction()
{
    // Setting the check mark does not emit the group's triggered signal, so this cannot lead back
    // into changeViewMode.
    for (QAction *entry : mModeGroup->actions())
        entry->setChecked(entry->data().toInt() == mMode);
}

QAction *WView::addDisplayAction(const QString &text)
{
    return mDisplayMenu->addAction(text);
}

// The filter is also kept in the member, since a change of mode builds a new proxy that has to
// start with it.
void WView::setFilter(const QRegularExpression &filter)
{
    mFilter = filter;
    if (!mProxy)
        return;
    mProxy->setFilterRegularExpression(filter);
    mProxy->setDynamicSortFilter(!filter.pattern().isEmpty());
}

void WView::setListIconSize(const QSize &size)
{
    mSmallIconSize = size;
    // The two icon modes have sizes of their own and are left alone; the size is kept for the next
    // list or tree.
    if (mView && (mMode == 1 || mMode == 2))
        mView->setIconSize(size);
}

QList<QAction *> WView::actions() const
{
    if (!mModel)
        return {};
    // The actions of the place shown come first, then those of the selected rows. For the
    // selection alone, mSelectionActions is used.
    return mModel->rootActions() + mModel->actions(selectedRows());
}

QString WView::currentPath() const
{
    return mModel ? mModel->currentPath() : QString();
}

QItemSelectionModel *WView::selectionModel() const
{
    return mView ? mView->selectionModel() : nullptr;
}

QModelIndexList WView::selectedRows() const
{
    return mView && mView->selectionModel() ? mView->selectionModel()->selectedRows() : QModelIndexList();
}

void WView::updateSections()
{
    if (!mView || !mHeader || !mModel)
        return;
    // Neither hiding sections nor restoring the layout is a change of the user's to keep.
    connectHeaderState(false);
    const int columns = mModel->columnCount(QModelIndex());
    // Untitled columns are hidden. This must be done before restoreState, whose settings key is
    // built from which sections are hidden.
    for (int i = 0; i < columns; ++i)
        mHeader->setSectionHidden(i, mModel->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString().isEmpty());
    restoreState();
    connectHeaderState(true);
}

// Writes the sort column and order, then the position and width of each visible section in logical
// order, as big-endian 32-bit numbers. Two visible sections make 8 + 2 * 8 = 24 bytes.
// restoreState reads in exactly this order, so both must change together.
void WView::saveState()
{
    QSettings *settings = KCurrentNetwork::settings();
    if (!mHeader || !settings)
        return;
    QByteArray state;
    QDataStream out(&state, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::BigEndian);
    out << qint32(mHeader->sortIndicatorSection()) << qint32(mHeader->sortIndicatorOrder());
    for (int i = 0; i < mHeader->count(); ++i) {
        if (!mHeader->isSectionHidden(i))
            out << qint32(mHeader->visualIndex(i)) << qint32(mHeader->sectionSize(i));
    }
    settings->setValue(QStringLiteral("WView/State") + hiddenDigits(), state);
}

void WView::restoreState()
{
    if (!mHeader)
        return;
    QSettings *settings = KCurrentNetwork::settings();
    const QByteArray state =
        settings ? settings->value(QStringLiteral("WView/State") + hiddenDigits()).toByteArray() : QByteArray();
    // Nothing stored, or no settings at all: the first column gets room for about 50 characters
    // and the order is ascending by it.
    if (state.isEmpty()) {
        mHeader->resizeSection(0, 50 * fontMetrics().averageCharWidth());
        if (auto *header = qobject_cast<WHeaderView *>(mHeader))
            header->fitSectionsToTitles();
        mHeader->setSortIndicator(0, Qt::AscendingOrder);
        return;
    }
    QDataStream in(state);
    in.setByteOrder(QDataStream::BigEndian);
    qint32 section = 0;
    qint32 order = 0;
    in >> section >> order;
    mHeader->setSortIndicator(section, order == 1 ? Qt::DescendingOrder : Qt::AscendingOrder);
    for (int i = 0; i < mHeader->count(); ++i) {
        if (mHeader->isSectionHidden(i))
            continue;
        qint32 visual = 0;
        qint32 size = 0;
        in >> visual >> size;
        // A layout stored for fewer sections ends here.
        if (in.status() != QDataStream::Ok)
            break;
        // The section's present position is asked for anew, since moves made for earlier sections
        // may have shifted it. Positions outside the header and negative widths are skipped.
        if (visual >= 0 && visual < mHeader->count())
            mHeader->moveSection(mHeader->visualIndex(i), visual);
        if (size >= 0)
            mHeader->resizeSection(i, size);
    }
}

void WView::changeViewMode(QAction *action)
{
    if (action)
        setViewMode(action->data().toInt());
}

void WView::setNextViewMode()
{
    // Steps through details, list, small icons and large icons, then starts over at details.
    setViewMode(mMode >= 4 ? 1 : mMode + 1);
}

void WView::changeSortColumn(QAction *action)
{
    // Setting the indicator is enough: the header reports the change, and from that the list modes
    // sort through sortModel, the tree by itself, and the layout is stored.
    if (mHeader && action)
        mHeader->setSortIndicator(action->data().toInt(), mHeader->sortIndicatorOrder());
}

void WView::changeSortOrder(QAction *action)
{
    if (mHeader && action)
        mHeader->setSortIndicator(mHeader->sortIndicatorSection(),
                                  action->data().toInt() == 1 ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void WView::sortModel(int column, Qt::SortOrder order)
{
    if (mView && mView->model())
        mView->model()->sort(column, order);
}

// The first action in activationOrder that the current selection also has, or null. It reads
// mSelectionActions, so callers bring that list up to date beforehand.
QAction *WView::defaultAction() const
{
    KActionList *list = KActionList::instance();
    if (!list)
        return nullptr;
    for (qint32 id : activationOrder()) {
        QAction *action = list->action(id);
        if (action && mSelectionActions.contains(action))
            return action;
    }
    return nullptr;
}

void WView::activateSelection()
{
    // A double click or Enter acts on a single item; with several selected it does nothing.
    if (selectedRows().size() != 1)
        return;
    // The selection timer may still be running from the click that led here, and the list would
    // then belong to the previous selection.
    updateSelectionActions();
    if (QAction *action = defaultAction())
        execAction(action->data().toInt());
}

void WView::execAction(qint32 id)
{
    if (!mModel || !mView)
        return;
    mModel->execAction(id, selectedRows(), mView);
}

void WView::selectName(const QString &name)
{
    if (!mView || !mView->model() || mView->model()->rowCount() == 0)
        return;
    QAbstractItemModel *model = mView->model();
    // Compares whole names without regard to case, among the top-level rows, and stops at the
    // first hit. As it asks the proxy, a name that is filtered out is not found.
    const QModelIndexList hits = model->match(model->index(0, 0), NameRole, name, 1, Qt::MatchFixedString);
    if (!hits.isEmpty())
        mView->setCurrentIndex(hits.first());
}

void WView::requestPassword(const QString &path, qint32 code)
{
    // The prompt that is open answers for every request; one already answered and fading
    // out does not, or a refusal arriving meanwhile would go unsaid.
    const QList<WRequestPassword *> prompts = findChildren<WRequestPassword *>(QString(), Qt::FindDirectChildrenOnly);
    for (const WRequestPassword *open : prompts) {
        if (!open->isClosing())
            return;
    }
    WRequestPassword *prompt = WRequestPassword::showRequest(path, code, this);
    if (!prompt || !mModel)
        return;
    const QMetaObject *meta = mModel->metaObject();
    // Not every model has these slots, so they are looked up by name at run time and connected if
    // present. The signature must be in its normalized form, without spaces, to be found.
    if (meta->indexOfSlot("setPassword(QString,QString,qint32)") >= 0)
        connect(prompt, SIGNAL(passwordAccepted(QString, QString, qint32)), mModel,
                SLOT(setPassword(QString, QString, qint32)));
    if (meta->indexOfSlot("cdRoot()") >= 0)
        connect(prompt, SIGNAL(passwordRejected(QString)), mModel, SLOT(cdRoot()));
}

void WView::updateSelectionActions()
{
    const QList<QAction *> actions = mModel && mView ? mModel->actions(selectedRows()) : QList<QAction *>();
    // An unchanged list ends here, so listeners of actionsChanged are not made to rebuild for
    // nothing when the model merely reports new data.
    if (actions == mSelectionActions)
        return;
    for (QAction *action : std::as_const(mSelectionActions))
        removeAction(action);
    mSelectionActions = actions;
    // Added to the browser so that their shortcuts work while it has the focus.
    for (QAction *action : std::as_const(mSelectionActions))
        addAction(action);
    emit actionsChanged();
}

bool WView::canPasteImage() const
{
    const QModelIndexList rows = selectedRows();
    if (rows.size() != 1 || !rows.first().data(ThumbnailEditableRole).toBool())
        return false;
    const QMimeData *data = QApplication::clipboard()->mimeData();
    if (!data)
        return false;
    const QList<QUrl> urls = data->urls();
    // A single address on the clipboard decides by itself: the file it names must be a readable
    // image, whatever else the clipboard holds.
    if (urls.size() == 1)
        return QImageReader(urls.first().toLocalFile()).canRead();
    return data->hasImage();
}

void WView::callContextMenu(const QPoint &point)
{
    if (!mView)
        return;
    // The selection answers as to a left press there: an unselected item becomes the
    // selection, empty space clears it, a selected item keeps the whole selection.
    QWidget *viewport = mView->viewport();
    const QPoint global = viewport->mapToGlobal(point);
    // Both events are sent and not posted, so the selection has already changed when it is read
    // below. They carry no modifiers, so a held Ctrl key does not toggle the item.
    QMouseEvent move(QEvent::MouseMove, point, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QMouseEvent press(QEvent::MouseButtonPress, point, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    if (mDetails)
        mDetails->updateDetailsFromView();

    auto *menu = new QMenu(this);
    // A closed menu goes; the next right click makes a new one.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (mView->selectionModel()->hasSelection()) {
        // The press has just restarted the selection timer, and the menu cannot wait for it.
        updateSelectionActions();
        menu->addActions(mSelectionActions);
        menu->addSeparator();
        menu->addAction(tr("Copy address"), this, &WView::copySelectionToClipboard);
        if (canPasteImage())
            menu->addAction(tr("Paste image"), this, &WView::pasteImageFromClipboard);
        menu->addAction(tr("Report illegal..."), this, &WView::reportIllegalSelection);
        menu->setDefaultAction(defaultAction());
    } else {
        // The display menu belongs to the browser and is merely shown here; it outlives this menu
        // and is used again by the next one.
        menu->addMenu(mDisplayMenu);
        QMenu *sortMenu = menu->addMenu(tr("Sort by"));
        // The groups are children of the sort menu, so they disappear with it and their
        // connections need no cleaning up.
        auto *columns = new QActionGroup(sortMenu);
        for (int i = 0; mHeader && i < mHeader->count(); ++i) {
            const QString text = mView->model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
            // Untitled columns are the ones hidden in the header and are left out here too. The
            // entry carries the column's logical index, so moved columns do not matter.
            if (text.isEmpty())
                continue;
            QAction *entry = sortMenu->addAction(text);
            entry->setCheckable(true);
            entry->setData(i);
            entry->setChecked(mHeader->sortIndicatorSection() == i);
            columns->addAction(entry);
        }
        connect(columns, &QActionGroup::triggered, this, &WView::changeSortColumn);
        sortMenu->addSeparator();
        auto *orders = new QActionGroup(sortMenu);
        // The numbers are the values of Qt::AscendingOrder and Qt::DescendingOrder, which the
        // check mark below compares with and changeSortOrder reads back.
        const QList<QPair<QString, int>> orderEntries = {{tr("Ascending order"), 0}, {tr("Descending order"), 1}};
        for (const auto &order : orderEntries) {
            QAction *entry = sortMenu->addAction(order.first);
            entry->setCheckable(true);
            entry->setData(order.second);
            entry->setChecked(mHeader && int(mHeader->sortIndicatorOrder()) == order.second);
            orders->addAction(entry);
        }
        connect(orders, &QActionGroup::triggered, this, &WView::changeSortOrder);
        menu->addSeparator();
        menu->addActions(mModel->rootActions());
    }
    if (menu->actions().isEmpty()) {
        // A menu that was not shown is not closed either, so it has to be deleted by hand.
        delete menu;
        return;
    }
    menu->popup(global);
}

void WView::copySelectionToClipboard()
{
    // The addresses are offered both as URLs and as text, one to a line, so that file managers and
    // editors can each take what suits them. Rows without an address are skipped, and if none is
    // left the clipboard keeps its content.
    QList<QUrl> urls;
    QString text;
    for (const QModelIndex &row : selectedRows()) {
        const QUrl url = row.data(UrlRole).toUrl();
        if (url.isEmpty())
            continue;
        urls.append(url);
        text += url.toString() + QStringLiteral("\r\n");
    }
    if (urls.isEmpty())
        return;
    auto *data = new QMimeData;
    data->setUrls(urls);
    data->setText(text);
    QApplication::clipboard()->setMimeData(data);
}

void WView::pasteImageFromClipboard()
{
    const QModelIndexList rows = selectedRows();
    if (rows.size() != 1 || !mView)
        return;
    const QMimeData *data = QApplication::clipboard()->mimeData();
    if (!data)
        return;
    // Image data is taken first and no file is read then. Otherwise a single address is read as a
    // local image file, and one that cannot be decoded changes nothing.
    if (data->hasImage()) {
        mView->model()->setData(rows.first(), qvariant_cast<QImage>(data->imageData()), ThumbnailRole);
        return;
    }
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1)
        return;
    // Decoding a large file blocks the window, so the wait cursor covers just this part.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QImageReader reader(urls.first().toLocalFile());
    const QImage image = reader.read();
    QApplication::restoreOverrideCursor();
    if (!image.isNull())
        mView->model()->setData(rows.first(), image, ThumbnailRole);
}

void WView::reportIllegalSelection()
{
    const QModelIndexList rows = selectedRows();
    if (rows.isEmpty())
        return;
    // The address goes into the page key encoded, so it cannot add parameters of its own.
    QString key = QStringLiteral("illegal!")
        + QString::fromLatin1(QUrl::toPercentEncoding(rows.first().data(UrlRole).toUrl().toString()));
    // The first address stands for all; the dots merely say that more were selected.
    if (rows.size() > 1)
        key += QStringLiteral("!...");
    KLinkOpener::open(QUrl(KTranslator::websiteUrl(key)));
}

void WView::layoutChildren()
{
    if (!mView)
        return;
    const int w = width();
    const int h = height();
    int d = mDetails ? mDetails->sizeHint().height() : 0;
    if (mDetails) {
        // The details pane is shown if it takes less than a third of the height: at 100 pixels it
        // needs 301, and at 300 it is hidden. Its height then becomes 0 and the view gets the
        // room.
        if (3 * d < h) {
            mDetails->setGeometry(0, h - d, w, d);
            mDetails->show();
        } else {
            mDetails->hide();
            d = 0;
        }
    }
    // The tree contains its header, while for the lists the separate one takes a strip at the top.
    // With a height of 600, a header of 24 and details of 100, the list starts at 24 and is 476
    // high.
    if (mMode == 1) {
        mView->setGeometry(0, 0, w, h - d);
    } else if (mHeader) {
        const int e = mHeader->sizeHint().height();
        mHeader->setGeometry(0, 0, w, e);
        mView->setGeometry(0, e, w, h - e - d);
    }
}

void WView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void WView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A program-wide action or shortcut acts on the selection of the browser shown.
    if (KActionList *list = KActionList::instance(); list && !mProgramActions)
        mProgramActions = connect(list, &KActionList::actionTriggered, this, &WView::execAction);
}

void WView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A hidden browser must not act on shortcuts meant for the one shown. Emptying the handle lets
    // the next showEvent connect again.
    disconnect(mProgramActions);
    mProgramActions = {};
}

// Draws what follows the pointer during a drag: the item's own picture and name for one item, a
// common picture and the number for several. Without items or a widget to take font and palette
// from, the result is a null pixmap.
QPixmap WView::dragPixmap(const QModelIndexList &indexes, QWidget *widget)
{
    if (indexes.isEmpty() || !widget)
        return QPixmap();
    const QSize thumbnail = KItem::thumbnailSize();
    const QFontMetrics metrics(widget->font());
    // Two pixels either side of the thumbnail, but no more than 112 in all: a thumbnail 96 wide
    // gives 100, one 120 wide gives 112.
    const int width = qMin(112, thumbnail.width() + 4);
    const int height = thumbnail.height() + metrics.lineSpacing() + 8;

    QPixmap icon;
    QString text;
    if (indexes.size() == 1) {
        icon = qvariant_cast<QPixmap>(indexes.first().data(ThumbnailRole));
        text = indexes.first().data(Qt::DisplayRole).toString();
    } else {
        icon = pngPixmap(QStringLiteral(":/largeicons/users"));
        text = tr("%1 users").arg(indexes.size());
    }
    // The 8 pixels are the margins of 4 on both sides in which the text is drawn below.
    text = metrics.elidedText(text, Qt::ElideRight, width - 8);

    QPixmap canvas(width, height);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setFont(widget->font());
    // Background and picture let the target show through; the text is drawn later at full opacity
    // to stay readable.
    painter.setOpacity(0.7);
    QStyleOptionViewItem option;
    option.initFrom(widget);
    option.rect = canvas.rect();
    // Replaces the state taken over from the widget, so the background looks the same whether or
    // not the widget has the focus.
    option.state = QStyle::State_Selected;
    paintItemBackground(&painter, option, true);
    if (!icon.isNull())
        painter.drawPixmap(width / 2 - icon.width() / 2, 4, icon);
    painter.setOpacity(1);
    painter.setPen(widget->palette().color(QPalette::Text));
    painter.drawText(canvas.rect().adjusted(4, 4, -4, -4), Qt::AlignBottom | Qt::AlignHCenter, text);
    // Painting must be finished before the pixmap is handed out, as a pixmap should not be copied
    // while a painter is active on it.
    painter.end();
    return canvas;
}
