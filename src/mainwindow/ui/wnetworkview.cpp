/*
 * Shows the network model as a tree through a proxy that filters, sorts and names the users. A
 * choice in the tree passes through callMySelectionChanged, mySelectionChanged and pathForIndex
 * and leaves as pathRequested; selectPath goes the other way and marks the row of a path without
 * asking for it again. Display options, sorting and open groups are read from the settings and
 * written as the user changes them. mPressPos ties press, release and drag together, and
 * mDropIndex does so for drag moves, drop and highlight. Deletions and moves are handed to
 * commands.
 */
#include "mainwindow/ui/wnetworkview.h"

#include "chat/knetworkchat.h"
#include "chat/kpublicchat.h"
#include "chat/kuserchat.h"
#include "core/kactionlist.h"
#include "core/kitemroles.h"
#include "core/ktranslator.h"
#include "core/ui/kmain.h"
#include "mainwindow/knetworkviewmodel.h"
#include "mainwindow/knetworkviewproxymodel.h"
#include "mainwindow/ui/knetworkviewdelegate.h"
#include "mainwindow/ui/wnetworkwindow.h"
#include "network/commands/kcmddeleteobjects.h"
#include "network/commands/kcmdobjects.h"
#include "network/knetwork.h"
#include "users/kgroup.h"
#include "users/kgrouplist.h"
#include "core/kmainservices.h"
#include "core/kprompts.h"
#include "users/kuseraccepted.h"
#include "users/kuserinviteme.h"
#include "users/kuserinvitemelist.h"
#include "users/kuserlist.h"
#include "widgets/itempainting.h"
#include "widgets/wview.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QSettings>
#include <QStyleOptionViewItem>

#include <algorithm>

namespace {
const char kGroup[] = "WNetworkView";

KObject *objectAt(const QModelIndex &index)
{
    return index.data(ObjectRole).value<KObject *>();
}

// The kind is tested before the cast, so callers may pass a row of another kind, or an invalid
// index, and get null.
KUser *userOf(const QModelIndex &index)
{
    KObject *object = objectAt(index);
    return object && object->kind() == KObject::USER ? static_cast<KUser *>(object) : nullptr;
}

// The settings key of a row's open state: group 12 gives "Group_12", the set with id -1 gives
// "Group_-1". A row without an object reads "Group_0", but indexExpandedOrCollapsed writes nothing
// for it.
QString groupKey(KObject *object)
{
    return QStringLiteral("Group_%1").arg(object ? object->id() : 0);
}

bool actionTextLessThan(const QAction *a, const QAction *b)
{
    return KTranslator::removeAccents(a->text()).toLower() < KTranslator::removeAccents(b->text()).toLower();
}
} // namespace

// The order matters here. The options are read first and given to the proxy before it is made the
// view's model, so the tree is first filled with them applied. They go to the proxy directly and
// not through the setters, which would write them back. The selection model is connected after
// setModel because setModel puts a new one in place.
WNetworkView::WNetworkView(KNetworkViewModel *model, QWidget *parent)
    : WTreeView(parent)
    , mProxy(new KNetworkViewProxyModel(this))
    , mModel(model)
{
    mShowUnconnectedUsers = setting(QStringLiteral("ShowUnconnectedUsers"), true).toBool();
    mShowInvitedUsers = setting(QStringLiteral("ShowInvitedUsers"), true).toBool();
    mGroupUnconnectedUsers = setting(QStringLiteral("GroupUnconnectedUsers"), false).toBool();
    mShowBannedUsers = setting(QStringLiteral("ShowBannedUsers"), false).toBool();
    int sortingType = setting(QStringLiteral("SortingType"), SortByNameRole).toInt();
    // A stored number outside the range of sorting roles falls back to sorting by name.
    if (sortingType < SortByNameRole || sortingType > SortByCreationDateRole)
        sortingType = SortByNameRole;
    const int userNameType = setting(QStringLiteral("UserNameType"), 0).toInt();

    mAutoScrollTimer.setInterval(AutoScrollInterval);
    connect(&mAutoScrollTimer, &QTimer::timeout, this, &WNetworkView::doAutoScroll);
    connect(this, &QTreeView::expanded, this, &WNetworkView::indexExpandedOrCollapsed);
    connect(this, &QTreeView::collapsed, this, &WNetworkView::indexExpandedOrCollapsed);

    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(ScrollPerPixel);
    setAcceptDrops(true);
    setDragEnabled(true);
    setDropIndicatorShown(false);
    setSelectionMode(SingleSelection);
    setSelectionBehavior(SelectRows);
    setEditTriggers(EditKeyPressed);
    // A negative delay keeps groups from opening by themselves while a drag rests on them.
    setAutoExpandDelay(-1);
    // A double click is taken by mouseDoubleClickEvent to focus the object page, so it must not
    // open or close the row as well.
    setExpandsOnDoubleClick(false);
    setFocusPolicy(Qt::StrongFocus);
    setIndentation(10);
    setIconSize(QSize(24, 16));
    viewport()->setAttribute(Qt::WA_Hover);
    // The delegate paints the selection; the branch area beside a row stays plain.
    QPalette plain = palette();
    plain.setColor(QPalette::Highlight, Qt::transparent);
    setPalette(plain);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // Queued, so the menu, which runs an event loop of its own, opens after the event that asked
    // for it has been dealt with.
    connect(this, &QWidget::customContextMenuRequested, this, &WNetworkView::callContextMenu, Qt::QueuedConnection);

    mProxy->setShowUnconnectedUsers(mShowUnconnectedUsers);
    mProxy->setShowInvitedUsers(mShowInvitedUsers);
    mProxy->setShowBannedUsers(mShowBannedUsers);
    mProxy->setGroupUnconnectedUsers(mGroupUnconnectedUsers);
    mProxy->setSortRole(sortingType);
    mProxy->setSourceModel(model);
    mProxy->setUserNameType(userNameType);
    setModel(mProxy);
    setItemDelegate(new KNetworkViewDelegate(this));

    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &WNetworkView::callMySelectionChanged);
    if (model) {
        connect(model, &KNetworkViewModel::banUsers, this, &WNetworkView::banUsers);
        connect(model, &KNetworkViewModel::acceptInvit, this,
                qOverload<const QList<KUser *> &, KGroup *>(&WNetworkView::onAcceptInvit));
        connect(model, &KNetworkViewModel::refuseInvit, this, &WNetworkView::onRefuseInvit);
        // mLastPaths is keyed by pointer. A key left behind could match a new object made at the
        // same address and give it the old one's path.
        if (KNetwork *network = model->network()) {
            // A path remembered for an object must not outlive it.
            connect(network, &KNetwork::objectDeleted, this, [this](KObject *object) { mLastPaths.remove(object); });
            if (KUserList *users = network->users())
                connect(users, &KUserList::userAboutToBeDeleted, this,
                        [this](KUser *user) { mLastPaths.remove(user); });
        }
    }

    // Rows already in the model were not announced as inserted, so they are passed through
    // rowsInserted by hand to get their stored open state. An empty model gives an end of -1,
    // which rowsInserted turns away.
    rowsInserted(QModelIndex(), 0, mProxy->rowCount() - 1);

    header()->setStretchLastSection(true);
    header()->resizeSection(0, 0);
    header()->hide();
}

WNetworkView::~WNetworkView() = default;

// Sorting is put off until the first show, and mSorted keeps later shows from repeating it. The
// column and order are given outright because setSortingEnabled alone takes them from the header's
// indicator, which need not be ascending.
void WNetworkView::showEvent(QShowEvent *event)
{
    if (!mSorted) {
        mSorted = true;
        setSortingEnabled(true);
        sortByColumn(0, Qt::AscendingOrder);
    }
    WTreeView::showEvent(event);
}

// Without a model, network or settings the default is returned, so the view also works with
// nothing stored. beginGroup changes how later keys are read on the shared settings object, so it
// needs its endGroup before the return.
QVariant WNetworkView::setting(const QString &key, const QVariant &defaultValue) const
{
    KNetwork *network = mModel ? mModel->network() : nullptr;
    QSettings *settings = network ? network->settings() : nullptr;
    if (!settings)
        return defaultValue;
    if (KMain *main = KMain::instance())
        main->checkSettingsGroup(true);
    settings->beginGroup(QLatin1String(kGroup));
    const QVariant value = settings->value(key, defaultValue);
    settings->endGroup();
    return value;
}

// Without settings a change is dropped here and holds for this view's lifetime, since the callers
// keep it in the proxy or in a member too.
void WNetworkView::writeSetting(const QString &key, const QVariant &value)
{
    KNetwork *network = mModel ? mModel->network() : nullptr;
    QSettings *settings = network ? network->settings() : nullptr;
    if (!settings)
        return;
    if (KMain *main = KMain::instance())
        main->checkSettingsGroup(true);
    settings->beginGroup(QLatin1String(kGroup));
    settings->setValue(key, value);
    settings->endGroup();
}

// A group with nothing stored opens, as the default is true.
bool WNetworkView::expansionSetting(KObject *object) const
{
    return setting(groupKey(object), true).toBool();
}

int WNetworkView::sortingType() const
{
    return mProxy->sortRole();
}

int WNetworkView::userNameType() const
{
    return mProxy->userNameType();
}

// The proxy's role is the one record of the current sorting; an unchanged role returns before the
// settings are touched.
void WNetworkView::setSortingType(int role)
{
    if (mProxy->sortRole() == role)
        return;
    mProxy->setSortRole(role);
    writeSetting(QStringLiteral("SortingType"), role);
}

void WNetworkView::sortByName()
{
    setSortingType(SortByNameRole);
}

void WNetworkView::sortByConnexionDate()
{
    setSortingType(SortByConnectionDateRole);
}

void WNetworkView::sortByStatus()
{
    setSortingType(SortByStatusRole);
}

void WNetworkView::sortByCreationDate()
{
    setSortingType(SortByCreationDateRole);
}

// Type 0 shows the surname alone and type 1 adds the user name in brackets. The number is stored
// as it is, so the two values must keep their meaning.
void WNetworkView::displayBySurname()
{
    if (mProxy->userNameType() == 0)
        return;
    mProxy->setUserNameType(0);
    writeSetting(QStringLiteral("UserNameType"), 0);
}

void WNetworkView::displayByBoth()
{
    if (mProxy->userNameType() == 1)
        return;
    mProxy->setUserNameType(1);
    writeSetting(QStringLiteral("UserNameType"), 1);
}

// The early return ends the round trip with the menus: the signal sets an action's mark, and if
// that toggles the action it calls this again with the value already held. The member is therefore
// set before the signal goes out.
void WNetworkView::setShowUnconnectedUsers(bool show)
{
    if (show == mShowUnconnectedUsers)
        return;
    mShowUnconnectedUsers = show;
    writeSetting(QStringLiteral("ShowUnconnectedUsers"), show);
    mProxy->setShowUnconnectedUsers(show);
    doItemsLayout();
    emit showUnconnectedUsers(show);
}

void WNetworkView::setShowInvitedUsers(bool show)
{
    if (show == mShowInvitedUsers)
        return;
    mShowInvitedUsers = show;
    writeSetting(QStringLiteral("ShowInvitedUsers"), show);
    mProxy->setShowInvitedUsers(show);
    doItemsLayout();
    emit showInvitedUsers(show);
}

void WNetworkView::setShowBannedUsers(bool show)
{
    if (show == mShowBannedUsers)
        return;
    mShowBannedUsers = show;
    writeSetting(QStringLiteral("ShowBannedUsers"), show);
    mProxy->setShowBannedUsers(show);
    doItemsLayout();
    // The banned row can be mapped while the proxy lets it through. If it is still filtered out,
    // mapFromSource gives an invalid index and restoreExpansion does nothing.
    if (show && mModel)
        restoreExpansion(
            mProxy->mapFromSource(mModel->index(KNetworkViewModel::bannedRow(), 0, mModel->networkRootIndex())));
    emit showBannedUsers(show);
}

void WNetworkView::setGroupUnconnectedUsers(bool group)
{
    if (group == mGroupUnconnectedUsers)
        return;
    mGroupUnconnectedUsers = group;
    writeSetting(QStringLiteral("GroupUnconnectedUsers"), group);
    mProxy->setGroupUnconnectedUsers(group);
    doItemsLayout();
    if (group && mModel)
        restoreExpansion(
            mProxy->mapFromSource(mModel->index(KNetworkViewModel::unconnectedRow(), 0, mModel->networkRootIndex())));
}

// setExpanded emits expanded or collapsed before it returns. mRestoring is up during that call so
// that indexExpandedOrCollapsed does not store a restored state as if the user had chosen it.
void WNetworkView::restoreExpansion(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    mRestoring = true;
    setExpanded(index, expansionSetting(objectAt(index)));
    mRestoring = false;
}

// Stores what the user opens or closes: closing group 12 writes false under "Group_12". Restores
// are skipped, and so are changes during a search, when groups stand open for the matches and not
// by choice.
void WNetworkView::indexExpandedOrCollapsed(const QModelIndex &index)
{
    if (mRestoring || !mFilter.isEmpty())
        return;
    KObject *object = objectAt(index);
    if (object)
        writeSetting(groupKey(object), isExpanded(index));
}

// Gives new rows their open state, which the base class does not know. Rows inserted together
// share a parent and thus a level, so the first one tells whether they are top rows or sets; users
// are left alone. Under a top row the method calls itself for the sets already there, and a top
// row without children passes an end of -1, which returns at once.
void WNetworkView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    if (start < 0 || end < 0 || end < start)
        return;
    WTreeView::rowsInserted(parent, start, end);
    QAbstractItemModel *m = model();
    if (!m)
        return;
    const QModelIndex first = m->index(start, 0, parent);
    const qint64 level = first.data(LevelRole).toLongLong();
    if (level != KNetworkViewModel::LevelTop && level != KNetworkViewModel::LevelSet)
        return;
    for (int row = start; row <= end; ++row) {
        const QModelIndex index = m->index(row, 0, parent);
        // During a search a new row is opened so that matches below it show; its stored state
        // waits until the search ends.
        if (!mFilter.isEmpty())
            expand(index);
        else
            restoreExpansion(index);
        if (level == KNetworkViewModel::LevelTop)
            rowsInserted(index, 0, m->rowCount(index) - 1);
    }
}

// Walks the tree depth first and notes which rows are open, looking below closed rows too. Objects
// are noted, not indexes, because the search removes and brings back rows. The pointers are later
// compared and not followed.
void WNetworkView::recordExpansion(const QModelIndex &parent)
{
    for (int row = 0; row < mProxy->rowCount(parent); ++row) {
        const QModelIndex index = mProxy->index(row, 0, parent);
        // Rows that could hold users count even while empty: the search expands them too.
        if (index.data(LevelRole).toLongLong() == KNetworkViewModel::LevelUser)
            continue;
        if (isExpanded(index))
            mExpandedBeforeFilter.append(objectAt(index));
        recordExpansion(index);
    }
}

// Puts back what recordExpansion noted. A row that came during the search is not in the list and
// is closed. The caller must hold mRestoring: the filter is empty by now, so without it these
// changes would be written to the settings.
void WNetworkView::applyRecordedExpansion(const QModelIndex &parent)
{
    for (int row = 0; row < mProxy->rowCount(parent); ++row) {
        const QModelIndex index = mProxy->index(row, 0, parent);
        if (index.data(LevelRole).toLongLong() == KNetworkViewModel::LevelUser)
            continue;
        setExpanded(index, mExpandedBeforeFilter.contains(objectAt(index)));
        applyRecordedExpansion(index);
    }
}

// Compares the text without accents, case and outer blanks, so " Zoé" and "zoe" are the same
// search. The open rows are noted on the step from no filter to some filter: going from "a" to
// "an" keeps the note made before "a", when the tree still had the user's own state.
void WNetworkView::setFilter(const QString &text)
{
    const QString filter = KTranslator::removeAccents(text.trimmed()).toLower();
    if (filter == mFilter)
        return;
    const bool cleared = filter.isEmpty();
    if (!cleared && mFilter.isEmpty()) {
        mExpandedBeforeFilter.clear();
        recordExpansion(QModelIndex());
    }
    // Set before the proxy filters, because filtering inserts rows and rowsInserted reads mFilter
    // to choose between opening a row and restoring it.
    mFilter = filter;
    mProxy->setFilterWildcard(filter);
    if (cleared) {
        mRestoring = true;
        applyRecordedExpansion(QModelIndex());
        mRestoring = false;
        mExpandedBeforeFilter.clear();
        emit filterCleared();
    } else {
        expandAll();
    }
}

// Selects on release instead of press, so that starting a drag does not change the page shown.
// With A selected, a press on B does nothing and a release on B selects it; a release on C, or
// after startDrag has cleared mPressPos, selects nothing. With no selection the press already
// selects. A key press moves the selection at once, and a call without an event leaves it alone.
QItemSelectionModel::SelectionFlags WNetworkView::selectionCommand(const QModelIndex &index, const QEvent *event) const
{
    Q_UNUSED(index);
    if (!event)
        return QItemSelectionModel::NoUpdate;
    const auto select = QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<const QMouseEvent *>(event);
        const QModelIndex pressed = mPressPos ? indexAt(*mPressPos) : QModelIndex();
        const QModelIndex under = indexAt(mouse->position().toPoint());
        const bool same = pressed.isValid() && pressed == under;
        if (event->type() == QEvent::MouseButtonRelease && same)
            return select;
        if (event->type() == QEvent::MouseButtonPress && same && !selectionModel()->hasSelection())
            return select;
        return QItemSelectionModel::NoUpdate;
    }
    case QEvent::KeyPress: return select;
    default: return QItemSelectionModel::NoUpdate;
    }
}

void WNetworkView::mousePressEvent(QMouseEvent *event)
{
    // Stored before the base class runs, because its press handling asks selectionCommand, which
    // compares this position with the event's.
    mPressPos = event->position().toPoint();
    WTreeView::mousePressEvent(event);
}

void WNetworkView::mouseDoubleClickEvent(QMouseEvent *)
{
    focusObjectPage();
}

void WNetworkView::focusObjectPage()
{
    KNetwork *network = mModel ? mModel->network() : nullptr;
    if (WNetworkWindow *window = network ? network->mainWindow() : nullptr)
        window->focusObjectPage(Qt::ShortcutFocusReason);
}

void WNetworkView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // An open editor takes its own Return; this is the tree's.
        focusObjectPage();
        return;
    case Qt::Key_Delete: callDeleteIndexes(selectedIndexes(), false); return;
    default: WTreeView::keyPressEvent(event);
    }
}

// Queued, so the selection model has finished its change before a path is asked for. If it changes
// several times meanwhile, the queued calls read the selection as it stands then.
void WNetworkView::callMySelectionChanged()
{
    QMetaObject::invokeMethod(this, &WNetworkView::mySelectionChanged, Qt::QueuedConnection);
}

void WNetworkView::mySelectionChanged()
{
    const QModelIndexList selected = selectedIndexes();
    if (selected.size() == 1)
        pathForIndex(selected.first());
}

void WNetworkView::pathForIndex(const QModelIndex &index)
{
    KObject *object = objectAt(index);
    if (!object)
        return;
    KUser *user = userOf(index);
    QString page;
    QString rest;
    if (user) {
        page = user->isAccepted() && static_cast<KUserAccepted *>(user)->isConnected() ? QStringLiteral("folders")
                                                                                       : QStringLiteral("profile");
    } else if (object->kind() == KObject::USERSET) {
        page = object->id() == -1 ? QStringLiteral("folders") : QStringLiteral("users");
    } else if (object->kind() == KObject::GROUP) {
        page = static_cast<KGroup *>(object)->connectedUsers().isEmpty() ? QStringLiteral("users")
                                                                         : QStringLiteral("folders");
    }
    // A row that is current returns to the page and folders that selectPath last noted for its
    // object, in place of the page chosen above.
    if (index == currentIndex() && mLastPaths.contains(object)) {
        page = mLastPaths.value(object).first;
        rest = mLastPaths.value(object).second;
    }

    QString segments;
    const QModelIndex parent = index.parent();
    if (parent.isValid()) {
        KObject *root = KNetwork::objectFromPath(page + QLatin1String("://-1"));
        segments = QLatin1String("-1:") + (root ? root->title() : QString()) + u'/';
        if (user) {
            KObject *set = objectAt(parent);
            segments += (set ? QString::number(set->id()) + u':' + set->title() : QStringLiteral("?")) + u'/';
        }
    } else if (user) {
        segments = QStringLiteral("?/?/");
    }
    segments += QString::number(object->id()) + u':' + object->title();
    // Question marks fill the places of the group and user, so that folders do not slide into
    // them. With "/docs" noted, the set -1 without a parent row gives "-1:Title/?/?/docs", and
    // group 12 under a parent gives "-1:Title/12:Team/?/docs". A user's path has those places
    // filled already.
    if (!rest.isEmpty()) {
        if (object->kind() == KObject::USERSET)
            segments += QLatin1String("/?/?");
        else if (object->kind() == KObject::GROUP)
            segments += QLatin1String("/?");
    }
    // Unread messages lead to their chat.
    if (object->kind() == KObject::USERSET && object->id() == -1) {
        // Tested after the remembered page and so stronger than it: unread messages win over the
        // page last visited.
        KNetwork *network = mModel ? mModel->network() : nullptr;
        KNetworkChat *chat = network ? network->chat() : nullptr;
        if (chat && chat->publicChat() && chat->publicChat()->hasUnreadMessages())
            page = QStringLiteral("chat");
    } else if (user && user->isAccepted()) {
        KUserChat *chat = static_cast<KUserAccepted *>(user)->chat();
        if (chat && chat->hasUnreadMessages())
            page = QStringLiteral("chat");
    }
    emit pathRequested(page + QLatin1String("://") + segments + rest);
}

// Marks the row of a path that is already shown. The selection signal is cut for the duration,
// since the change would otherwise come back as a new pathRequested. The last statement joins it
// again, so a return added in between would leave the tree deaf to the user's choices.
void WNetworkView::selectPath(const QString &path)
{
    disconnect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &WNetworkView::callMySelectionChanged);
    QStringList folders;
    KObject *object = KNetwork::objectFromPath(path, &folders);
    bool selected = false;
    auto makeCurrent = [this, &selected](const QModelIndex &row) {
        if (row != currentIndex())
            selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        selected = true;
    };
    // The model can hold an object in several places, as with a user in two groups. Places the
    // proxy filters out map to invalid indexes and are dropped.
    auto shownRows = [this](KObject *o) {
        QModelIndexList rows;
        if (!mModel)
            return rows;
        for (const QModelIndex &source : mModel->indexesForObject(o, true)) {
            const QModelIndex row = mProxy->mapFromSource(source);
            if (row.isValid())
                rows.append(row);
        }
        return rows;
    };
    const QModelIndexList rows = object ? shownRows(object) : QModelIndexList();
    if (!rows.isEmpty()) {
        QString rest;
        for (const QString &folder : std::as_const(folders))
            rest += u'/' + folder;
        // Noted for pathForIndex: with the folders docs and a on a path of the folders page, this
        // keeps "folders" and "/docs/a". Objects without a shown row are not noted.
        mLastPaths.insert(object, {path.section(QLatin1String("://"), 0, 0), rest});
        if (rows.size() == 1) {
            makeCurrent(rows.first());
        } else {
            // With several rows the path's second segment decides: "12:Team" means the row under
            // group 12, and a negative id means a root set. A missing segment or a "?" reads as 0.
            const QStringList segments = path.section(QLatin1String("://"), 1).split(u'/', Qt::SkipEmptyParts);
            const int id = segments.value(1).section(u':', 0, 0).toInt();
            KNetwork *network = mModel ? mModel->network() : nullptr;
            KObject *set = nullptr;
            if (network && segments.size() > 1)
                set =
                    id < 0 ? network->rootObject(id) : (network->groups() ? network->groups()->groupById(id) : nullptr);
            const QModelIndexList setRows = set ? shownRows(set) : QModelIndexList();
            if (setRows.size() == 1) {
                // Stands if none of the rows lies under the set named in the path.
                QModelIndex chosen = rows.last();
                for (const QModelIndex &row : rows) {
                    if (row.parent() == setRows.first()) {
                        chosen = row;
                        break;
                    }
                }
                makeCurrent(chosen);
            }
        }
    }
    // A path with no row to show must not leave the former row marked.
    if (!selected)
        selectionModel()->clearSelection();
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &WNetworkView::callMySelectionChanged);
}

void WNetworkView::callDeleteIndexes(const QModelIndexList &indexes)
{
    callDeleteIndexes(indexes, false);
}

void WNetworkView::banUsers(const QModelIndexList &indexes)
{
    callDeleteIndexes(indexes, true);
}

// Sorts the rows into refusals, moves and deletions. counted holds how many of a user's
// memberships are to go. A user in groups 12 and 15 picked under 12 counts 1 of 2 and is moved out
// of 12; picked under both, the count is 2 and the user is deleted. Someone who invites us is
// refused instead, which is asked when there is no user to remove.
void WNetworkView::callDeleteIndexes(const QModelIndexList &indexes, bool ban)
{
    QList<KUser *> refusals;
    QMap<KUser *, int> counted;
    QList<KUser *> users;
    QList<qint32> sources;
    QList<KGroup *> groups;
    for (const QModelIndex &index : indexes) {
        KObject *object = objectAt(index);
        if (!object)
            continue;
        if (KUser *user = userOf(index)) {
            if (user->isInviteMe()) {
                refusals.append(user);
                continue;
            }
            KObject *parent = objectAt(index.parent());
            if (!parent)
                continue;
            ++counted[user];
            users.append(user);
            // users and sources run in parallel: the same place holds a user and the id of the set
            // it is to leave. Additions and removals must be made to both.
            sources.append(parent->id());
        } else if (object->kind() == KObject::GROUP && object->id() > 0) {
            if (!groups.contains(static_cast<KGroup *>(object)))
                groups.append(static_cast<KGroup *>(object));
        }
    }
    // A deleted group takes its memberships with it, so its users are counted as if picked there.
    // Those who are in no other group are then deleted along with it.
    for (KGroup *group : std::as_const(groups)) {
        for (KUser *user : group->users()) {
            ++counted[user];
            users.append(user);
            sources.append(group->id());
        }
    }
    if (counted.isEmpty() && !refusals.isEmpty()) {
        KMainServices::prompts().refuseUsers(refusals, nullptr);
        return;
    }
    QList<KObject *> deletions;
    for (qsizetype i = 0; i < users.size();) {
        KUser *user = users.at(i);
        // A negative source is a root set and not a group: there is no membership to take away, so
        // removing the user there means deletion. After a removal i stays, because the next entry
        // has moved into its place.
        if (counted.value(user) == user->groups().size() || sources.at(i) < 0) {
            if (!deletions.contains(user))
                deletions.append(user);
            users.removeAt(i);
            sources.removeAt(i);
        } else {
            ++i;
        }
    }
    // What is left are users who keep another group, so they are moved, not copied, from their
    // source to -1.
    if (!users.isEmpty())
        KCmdObjects::moveUsers(users, sources, -1, false, this);
    for (KGroup *group : std::as_const(groups))
        deletions.append(group);
    if (!deletions.isEmpty())
        KCmdDeleteObjects::confirmAndDelete(deletions, parentWidget(), ban);
}

// A menu of the groups whose dropMimeData takes these users, sorted by name without regard to
// accents or case. With no such group the menu is returned disabled, so its entry still shows.
QMenu *WNetworkView::groupsMenu(const QString &title, const QMimeData *data, bool copy, QWidget *parent)
{
    auto *menu = new QMenu(title, parent);
    KNetwork *network = mModel ? mModel->network() : nullptr;
    QList<QAction *> actions;
    if (network && network->groups()) {
        for (KGroup *group : network->groups()->groups()) {
            if (!group->dropMimeData(data))
                continue;
            auto *action = new QAction(group->name(), menu);
            // The lower 32 bits hold the group's id and the upper ones 1 for a move or 3 for a
            // copy: group 12 gives 4294967308 or 12884901900. The cast to quint32 keeps the sign
            // of a negative id out of the upper half. runContextAction takes this apart again.
            action->setData(qint64(quint32(group->id())) | (qint64(copy ? 3 : 1) << 32));
            actions.append(action);
        }
    }
    std::sort(actions.begin(), actions.end(), actionTextLessThan);
    if (actions.isEmpty())
        menu->setEnabled(false);
    else
        menu->addActions(actions);
    return menu;
}

// The caller owns the menu. Null is returned for a row that cannot be dragged, has no object or
// has nothing to offer; until release the unique_ptr deletes the menu on those ways out.
QMenu *WNetworkView::contextMenu(const QModelIndex &index)
{
    KObject *object = objectAt(index);
    if (!index.isValid() || !(model()->flags(index) & Qt::ItemIsDragEnabled) || !object)
        return nullptr;
    auto menu = std::make_unique<QMenu>(this);
    if (KActionList *list = KActionList::instance()) {
        for (qint32 id : object->actions()) {
            if (QAction *action = list->cloneAction(id, menu.get())) {
                // A plain id leaves the upper half 0, which is how runContextAction tells these
                // actions from the group targets.
                action->setData(qint64(id));
                menu->addAction(action);
            }
        }
    }
    KUser *user = userOf(index);
    KObject *parent = objectAt(index.parent());
    // Moving and copying start from a group, so a row under another kind of set gets no group
    // menus.
    if (user && (user->isAccepted() || user->isInvited()) && parent && parent->kind() == KObject::GROUP) {
        std::unique_ptr<QMimeData> data(model()->mimeData({index}));
        if (data) {
            menu->addSeparator();
            menu->addMenu(groupsMenu(tr("Move user into group"), data.get(), false, menu.get()));
            menu->addMenu(groupsMenu(tr("Copy user into group"), data.get(), true, menu.get()));
        }
    }
    if (menu->actions().isEmpty())
        return nullptr;
    return menu.release();
}

void WNetworkView::callContextMenu(const QPoint &point)
{
    // The row under the pointer becomes current as after a real press.
    QMouseEvent move(QEvent::MouseMove, point, viewport()->mapToGlobal(point), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(viewport(), &move);
    QMouseEvent press(QEvent::MouseButtonPress, point, viewport()->mapToGlobal(point), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(viewport(), &press);
    // No drag starts from that press.
    mPressPos.reset();

    // Persistent, because exec runs an event loop in which rows may move or go. The index follows
    // its row, or becomes invalid and the chosen action is dropped.
    const QPersistentModelIndex index = indexAt(point);
    std::unique_ptr<QMenu> menu(contextMenu(index));
    if (!menu)
        return;
    QAction *chosen = menu->exec(viewport()->mapToGlobal(point));
    if (chosen && index.isValid())
        runContextAction(chosen, index);
}

// Splits the action's number. 4294967308 gives high 1 and low 12, a move to group 12; 12884901900
// gives high 3, whose second bit means copy. A high of 0 means that low is an action id.
void WNetworkView::runContextAction(QAction *action, const QModelIndex &index)
{
    KObject *object = objectAt(index);
    if (!action || !object)
        return;
    const qint64 value = action->data().toLongLong();
    const qint32 low = static_cast<qint32>(value & 0x7FFFFFFF);
    const qint64 high = value >> 32;
    if (high < 1) {
        switch (low) {
        case ActionDeleteCategory:
        case ActionDeleteCommunity:
        case ActionDeleteUser:
        case ActionCancelBanishment:
        case ActionRemoveInvitation: callDeleteIndexes({index}, false); return;
        case ActionAcceptAllInvitations:
        case ActionRefuseAllInvitations: {
            // These two actions concern everyone who has invited us, not just the row the menu was
            // opened on.
            QList<KUser *> users;
            KNetwork *network = mModel ? mModel->network() : nullptr;
            if (network && network->users()) {
                for (KUserInviteMe *user : network->users()->inviteMeList()->users())
                    users.append(user);
            }
            if (low == ActionAcceptAllInvitations)
                KMainServices::prompts().acceptUsers(users, nullptr, this);
            else
                KMainServices::prompts().refuseUsers(users, this);
            return;
        }
        case ActionRenameUser: edit(index); return;
        // Actions that need nothing from the tree are left to the object itself.
        default: object->execAction(low, this); return;
        }
    }
    KUser *user = userOf(index);
    KObject *parent = objectAt(index.parent());
    if (user && parent && parent->kind() == KObject::GROUP)
        KCmdObjects::moveUsers({user}, {parent->id()}, low, (high & 2) != 0, this);
}

void WNetworkView::onAcceptInvit(const QList<KUser *> &users, KGroup *group)
{
    KMainServices::prompts().acceptUsers(users, group, nullptr);
}

void WNetworkView::onAcceptInvit(const QList<KUser *> &users)
{
    onAcceptInvit(users, nullptr);
}

void WNetworkView::onRefuseInvit(const QList<KUser *> &users)
{
    KMainServices::prompts().refuseUsers(users, nullptr);
}

// Drags the row that was pressed, which need not be the selected one, since a press leaves an
// existing selection alone. Clearing mPressPos keeps the release that ends the drag from selecting
// a row.
void WNetworkView::startDrag(Qt::DropActions supportedActions)
{
    if (!mPressPos)
        return;
    const QModelIndex index = indexAt(*mPressPos);
    mPressPos.reset();
    if (!index.isValid() || !(model()->flags(index) & Qt::ItemIsEnabled))
        return;
    QMimeData *data = model()->mimeData({index});
    if (!data)
        return;
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    const QPixmap picture = WView::dragPixmap({index}, this);
    drag->setPixmap(picture);
    // Holds the picture at the middle of its lower edge: one of 100 by 20 is held at 50, 16.
    drag->setHotSpot(QPoint(picture.width() / 2, picture.height() - 4));
    drag->exec(supportedActions, Qt::MoveAction);
}

// Drags without users are turned away here, before a target is looked for.
void WNetworkView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!event->mimeData()->hasFormat(KObject::kindMimeType(KObject::USER))) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setState(DraggingState);
}

// Finds the row a drop would go to. Over a user that is the group or set around it. The event is
// ignored first and accepted when that set takes the data, so the pointer shows a refusal
// everywhere else.
void WNetworkView::dragMoveEvent(QDragMoveEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const int margin = autoScrollMargin();
    if ((pos.y() < margin || pos.y() > viewport()->height() - margin) && !mAutoScrollTimer.isActive())
        mAutoScrollTimer.start();

    // The former target is kept for comparison, so the view is repainted when the target changes
    // and not on each move of the pointer.
    const QPersistentModelIndex previous = mDropIndex;
    mDropIndex = QPersistentModelIndex();
    event->ignore();
    QModelIndex index = indexAt(pos);
    if (index.data(LevelRole).toLongLong() == KNetworkViewModel::LevelUser)
        index = index.parent();
    if (index.isValid() && (model()->flags(index) & Qt::ItemIsDropEnabled)) {
        mDropIndex = index;
        KObject *object = objectAt(index);
        if (object && (object->kind() == KObject::GROUP || object->kind() == KObject::USERSET)
            && static_cast<KUserSet *>(object)->dropMimeData(event->mimeData()))
            event->acceptProposedAction();
    }
    if (previous != mDropIndex)
        viewport()->update();
}

void WNetworkView::dragLeaveEvent(QDragLeaveEvent *)
{
    if (mDropIndex.isValid()) {
        mDropIndex = QPersistentModelIndex();
        viewport()->update();
    }
    mAutoScrollTimer.stop();
    setState(NoState);
}

void WNetworkView::dropEvent(QDropEvent *event)
{
    // Copied before mDropIndex is cleared: the highlight goes first, and the model still gets the
    // row.
    const QModelIndex drop = mDropIndex;
    if (mDropIndex.isValid()) {
        mDropIndex = QPersistentModelIndex();
        viewport()->update();
    }
    setState(NoState);
    if (drop.isValid()
        && model()->dropMimeData(event->mimeData(), event->proposedAction(), drop.row(), drop.column(), drop.parent()))
        event->acceptProposedAction();
    else
        event->ignore();
}

// Reads the pointer itself instead of waiting for drag events, so scrolling goes on while it rests
// near an edge. Scrolling is per pixel, so a tick moves 20 pixels: in a view 300 high, up from y
// 15 and above, down from y 285 and below. The bar holds the value at its ends, and between the
// edges the timer stops itself.
void WNetworkView::doAutoScroll()
{
    const QPoint pos = viewport()->mapFromGlobal(QCursor::pos());
    QScrollBar *bar = verticalScrollBar();
    if (pos.y() <= 15)
        bar->setValue(bar->value() - 20);
    else if (pos.y() > viewport()->height() - 16)
        bar->setValue(bar->value() + 20);
    else
        mAutoScrollTimer.stop();
}

// The highlight is painted after the rows and so lies over them.
void WNetworkView::paintEvent(QPaintEvent *event)
{
    WTreeView::paintEvent(event);
    if (!mDropIndex.isValid())
        return;
    const QModelIndex drop = mDropIndex;
    QRect rect = visualRect(drop);
    if (isExpanded(drop)) {
        // The highlight frames the group with its users.
        const QModelIndex next = drop.sibling(drop.row() + 1, 0);
        if (next.isValid()) {
            // The frame ends just above the next row of the same level: with the group at 40 and
            // the next one at 120 it runs from 40 to 119. The last group has no such row, so its
            // last child sets the end.
            rect.setBottom(visualRect(next).top() - 1);
        } else {
            const int rows = model()->rowCount(drop);
            if (rows > 0)
                rect.setBottom(visualRect(model()->index(rows - 1, 0, drop)).bottom());
        }
    }
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    QStyleOptionViewItem option;
    option.initFrom(this);
    // Set after initFrom, which fills in the rectangle of the whole widget.
    option.rect = rect;
    paintDropHighlight(&painter, option);
}
