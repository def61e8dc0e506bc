/*
 * Presents one user set as a flat table with a row for each user, and turns edits, drops and menu
 * actions on the rows into commands. The rows are not stored here: lookups ask the current set,
 * mSet, and the set's signals drive the begin and end calls that Qt requires around a change. The
 * invalid index stands for the set itself and gives its title, icon and avatar. setPath and
 * showUserSet exchange the set inside a model reset, and when the set is destroyed the table
 * becomes empty.
 */
#include "users/kusermodel.h"

#include "core/kactionlist.h"
#include "core/kclock.h"
#include "core/kmainservices.h"
#include "core/ktranslator.h"
#include "network/commands/kcmddeleteobjects.h"
#include "network/commands/kcmdobjects.h"
#include "network/commands/kcmdrenameobject.h"
#include "network/knetwork.h"
#include "users/kgroup.h"
#include "core/kprompts.h"
#include "users/kuseraccepted.h"
#include "users/kuserinvited.h"
#include "users/kuserinviteme.h"
#include "users/kuserlist.h"
#include "users/kuserset.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>
#include <QUrl>

namespace {

// updateUser takes its last column from this number, so a further column needs a change here as
// well as in data and headerData.
constexpr int ColumnCount = 3;

KUserAccepted *contactOf(KUser *user)
{
    // The cast relies on isAccepted being true for KUserAccepted objects alone; callers use the
    // null result as the test for "not a contact".
    return user && user->isAccepted() ? static_cast<KUserAccepted *>(user) : nullptr;
}

// A contact never seen connected has no date: say so rather than "Undefined date".
QString lastConnectionText(const QDate &date)
{
    return date.isNull() ? KUserModel::tr("Unknown") : KTranslator::daysAgoText(date);
}

// The parent of the dialogs a drop opens.
QWidget *dropDialogParent()
{
    KNetwork *network = KMainServices::currentNetwork();
    return network ? network->mainWindowWidget() : nullptr;
}

} // namespace

KUserModel::KUserModel(QObject *parent)
    : KItemModel(parent)
{ }

KUserModel::~KUserModel() = default;

QModelIndex KUserModel::index(int row, int column, const QModelIndex &parent) const
{
    return checkedIndex(row, column, parent, nullptr);
}

QModelIndex KUserModel::parent(const QModelIndex &) const
{
    return QModelIndex();
}

int KUserModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a user's row, and these have no children. Answering 0 there keeps the
    // table flat.
    if (parent.isValid() || !mSet)
        return 0;
    return mSet->count();
}

int KUserModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

KUser *KUserModel::userAt(const QModelIndex &index) const
{
    // An index of another model, such as a sorting one laid over this, is refused, because its row
    // number counts in a different order.
    if (!mSet || !index.isValid() || index.model() != this)
        return nullptr;
    const QList<KUser *> users = mSet->users();
    // The set may have shrunk since the index was made, so the row is checked against the present
    // list.
    return index.row() < users.size() ? users.at(index.row()) : nullptr;
}

// Asks through data instead of userAt, so indexes of a model laid over this one also work as long
// as it passes the role on. Indexes without a user are skipped.
QList<KUser *> KUserModel::usersOf(const QModelIndexList &indexes)
{
    QList<KUser *> users;
    for (const QModelIndex &index : indexes) {
        if (KUser *user = index.data(TypedObjectRole).value<KUser *>())
            users.append(user);
    }
    return users;
}

QVariant KUserModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid()) {
        if (role == RootRole)
            return true;
        if (!mSet)
            return QVariant();
        switch (role) {
        case Qt::DisplayRole: return mSet->title();
        case Qt::DecorationRole: return mSet->icon();
        case AvatarDataRole: return mSet->avatarData();
        default: return QVariant();
        }
    }
    KUser *u = userAt(index);
    if (!u)
        return QVariant();
    KUserAccepted *c = contactOf(u);
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        // A busy user shows what is going on in place of the title.
        if (column == 0)
            return u->isBusy() ? KObject::busyText(u->busyState()) : u->title();
        if (column == 1)
            return c && c->isConnected() ? c->stateText() : lastConnectionText(u->lastConnection());
        return u->versionText();
    case Qt::DecorationRole: return column == 0 ? u->icon() : QIcon();
    // The plain title, without the busy text DisplayRole may give. setData compares the typed name
    // with this value.
    case Qt::EditRole: return column == 0 ? QVariant(u->title()) : QVariant();
    case Qt::ToolTipRole:
        if (column == 0)
            return tooltip(index, u);
        // The cell shows the date through lastConnectionText; the tooltip adds the form that
        // dateText gives. For a connected contact the cell holds a state, so the base class
        // answers.
        if (column == 1 && c && !c->isConnected())
            return KTranslator::dateText(u->lastConnection());
        return KItemModel::data(index, role);
    case Qt::TextAlignmentRole: return column == 2 ? int(Qt::AlignRight) : int(Qt::AlignLeft);
    case ItemRole: return QVariant::fromValue<KItem *>(u);
    case UrlRole: return QUrl(QStringLiteral("tessaloom://") + u->name());
    case SortRole:
        if (column == 0)
            return u->title();
        // The keys are made for plain text comparison. "A_" puts connected contacts before
        // everyone else, and the padding makes numbers sort by size: 3 days give "B_    3_" and 12
        // days "B_   12_", where a blank comes before a digit. Without it 12 would come before 3.
        // The title at the end orders equal values.
        if (column == 1) {
            if (c && c->isConnected())
                return QStringLiteral("A_%1_%2").arg(c->status(), 2).arg(u->title());
            // A date in the future counts as today.
            const qint64 days = qMax<qint64>(0, u->lastConnection().daysTo(KClock::now().date()));
            return QStringLiteral("B_%1_%2").arg(days, 5).arg(u->title());
        }
        // Padded to six places for the same reason, so version 900 comes before 3000.
        return QStringLiteral("%1_%2").arg(u->version(), 6).arg(u->title());
    case ConnectionClassRole:
        if (c)
            return c->isConnected() ? QStringLiteral("C") : QStringLiteral("U");
        return QStringLiteral("O");
    case PictureRole: return u->avatarPixmap();
    case AvatarDataRole: return u->avatarData();
    case BadgeRole: return true;
    case DescriptionRole:
        switch (u->type()) {
        case UserMe: return tr("Your user");
        case UserAccepted: return tr("User into your network");
        case UserInviteMe: return tr("User who invites you");
        case UserBanned: return tr("User you have blocked");
        case UserInvited:
            return static_cast<KUserInvited *>(u)->isRefused() ? tr("User who has refused you")
                                                               : tr("User you have invited");
        default: return KItemModel::data(index, role);
        }
    case DimmedRole:
        // Contacts are dimmed while not connected. Other users are always dimmed, except the
        // signed-in one.
        if (c)
            return !c->isConnected();
        return !u->isMe();
    case ConnectionStateRole: return u->data(ConnectionStateRole).toString();
    case FreeTextRole:
        if (c || u->isMe())
            return static_cast<KUserMore *>(u)->statusText();
        if (u->isInvited())
            return static_cast<KUserInvited *>(u)->message();
        if (u->isInviteMe())
            return static_cast<KUserInviteMe *>(u)->message();
        return KItemModel::data(index, role);
    case SubTextRole:
        // A connected contact needs no date of its last connection.
        if (c && c->isConnected())
            return QString();
        return lastConnectionText(u->lastConnection());
    case StatusLineRole:
        if (u->isBusy() || !c)
            return KItemModel::data(index, role);
        // At both ends, connected or wholly unconnected, the contact's own text is shown. Only the
        // states in between, while a connection is under way, show the connection state.
        if (c->isConnected() || c->state() == StateUnconnected)
            return data(index, FreeTextRole);
        return data(index, ConnectionStateRole);
    case UserCommentsRole: return u->data(UserCommentsRole).toString();
    case TypedObjectRole: return QVariant::fromValue<KUser *>(u);
    default: return KItemModel::data(index, role);
    }
}

QString KUserModel::tooltip(const QModelIndex &index, KUser *user) const
{
    // Everything but the markup is the users' own text, so it is escaped.
    QString html = QStringLiteral("<b>") + user->title().toHtmlEscaped() + QStringLiteral("</b>");
    // Blanks that cannot break keep the bold name on one line.
    html.replace(u' ', QStringLiteral("&nbsp;"));
    // The blanks were replaced above, before these parts are added, so the lines from here on can
    // still wrap.
    if (!user->surname().isEmpty() && user->surname() != user->name())
        html += QStringLiteral("&nbsp;-&nbsp;") + user->name().toHtmlEscaped();
    // simplified folds line breaks and runs of blanks into single blanks, so a text of blanks
    // alone counts as empty and adds no line.
    const QString status = data(index, StatusLineRole).toString().simplified();
    if (!status.isEmpty())
        html += QStringLiteral("<br>") + status.toHtmlEscaped();
    const QString notes = data(index, UserCommentsRole).toString().simplified();
    if (!notes.isEmpty())
        html += QStringLiteral("<br><br><i>") + notes.toHtmlEscaped() + QStringLiteral("</i>");
    return html;
}

bool KUserModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || index.column() != 0)
        return false;
    KUser *user = index.data(TypedObjectRole).value<KUser *>();
    if (!user)
        return false;
    const QString typed = value.toString().trimmed();
    const QString old = index.data(Qt::EditRole).toString();
    // An empty name clears the surname; without one there is nothing to clear.
    if (typed.isEmpty() && user->surname().isEmpty())
        return false;
    // Closing the editor without a change must not start a rename.
    if (typed == old)
        return false;
    // No dataChanged is sent from here: the row is redrawn when the set reports userModified and
    // updateUser answers it.
    KCmdRenameObject::rename(user, typed);
    return true;
}

QVariant KUserModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!mSet || orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case 0: return tr("Name");
    case 1: return tr("Last connection");
    case 2: return tr("Version");
    default: return QVariant();
    }
}

QStringList KUserModel::mimeTypes() const
{
    return {KObject::kindMimeType(KObject::USER)};
}

QMimeData *KUserModel::mimeData(const QModelIndexList &indexes) const
{
    if (indexes.isEmpty() || !mSet)
        return nullptr;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    for (const QModelIndex &index : indexes) {
        // A selected row can bring one index per column; taking the first column alone writes each
        // user once.
        if (index.column() != 0)
            continue;
        KUser *user = index.data(TypedObjectRole).value<KUser *>();
        // One index without a user calls off the whole drag.
        if (!user)
            return nullptr;
        // Each user is written as a pair, its id and the id of the set it is dragged from.
        // dropMimeData reads the same two types in the same order, so both must change together.
        out << qint32(user->id()) << qint32(mSet->id());
    }
    auto *data = new QMimeData;
    data->setData(KObject::kindMimeType(KObject::USER), bytes);
    return data;
}

bool KUserModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int, int, const QModelIndex &)
{
    // The set has the first say and can refuse the data before anything is read from it.
    if (!mSet || !data || !mSet->dropMimeData(data))
        return false;
    if (action == Qt::IgnoreAction)
        return true;
    KNetwork *network = KMainServices::currentNetwork();
    KUserList *list = network ? network->users() : nullptr;
    if (!list)
        return false;
    QList<KUser *> moved;
    QList<qint32> sources;
    QDataStream in(data->data(KObject::kindMimeType(KObject::USER)));
    // Only the first two pairs matter: a drop of more than one user is refused anyway.
    while (!in.atEnd() && moved.size() < 2) {
        qint32 id = 0;
        qint32 source = 0;
        in >> id >> source;
        // A pair that is cut short sets the stream's status, so a half-read one is never used.
        if (in.status() != QDataStream::Ok)
            break;
        // An id the list does not know is passed over and does not count towards the two, so a
        // user deleted during the drag has no effect.
        if (KUser *user = list->userById(id)) {
            moved.append(user);
            // Stays in step with moved: the source at a position belongs to the user at that
            // position.
            sources.append(source);
        }
    }
    if (moved.size() != 1)
        return false;
    KUser *user = moved.first();
    QWidget *parent = dropDialogParent();
    if (mSet->kind() == KObject::GROUP) {
        if (user->isAccepted() || user->isInvited()) {
            // The last argument is true for a copy and false for a move.
            KCmdObjects::moveUsers(moved, sources, mSet->id(), action == Qt::CopyAction);
            return true;
        }
        if (user->isInviteMe()) {
            // Someone who invites me is no contact yet, so a drop on a group asks about accepting
            // the invitation, with that group passed along.
            KMainServices::prompts().acceptUsers(moved, qobject_cast<KGroup *>(mSet.data()), parent);
            return true;
        }
        return false;
    }
    if (mSet->id() == -3)
        KCmdDeleteObjects::confirmAndDelete(user, parent, true);
    return false;
}

Qt::DropActions KUserModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

Qt::ItemFlags KUserModel::flags(const QModelIndex &index) const
{
    // The root takes drops and nothing else: it is no row to select.
    if (!index.isValid())
        return mSet && mSet->isDropEnabled() ? Qt::ItemIsDropEnabled : Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsSelectable;
    KUser *user = userAt(index);
    // A busy user's row stays selectable but is not enabled, and returning here also keeps it from
    // being dragged or renamed.
    if (!user || user->isBusy())
        return result;
    result |= Qt::ItemIsEnabled;
    // Drag and rename belong to the first column, matching mimeData and setData, which pass over
    // or refuse the others.
    if (index.column() == 0) {
        if (!user->isBanned())
            result |= Qt::ItemIsDragEnabled;
        if (user->isRenamable())
            result |= Qt::ItemIsEditable;
    }
    return result;
}

QList<QAction *> KUserModel::rootActions()
{
    KActionList *list = KActionList::instance();
    if (!mSet || !list)
        return {};
    const QList<qint32> ids = mSet->actions();
    // At most one action is returned. The category action is tried first, and once the set offers
    // an id, the other is not tried even if the action list has no entry for it.
    for (qint32 id : {ActionAddContactToCategory, ActionAddContactToCommunity}) {
        if (ids.contains(id)) {
            if (QAction *action = list->action(id))
                return {action};
            return {};
        }
    }
    return {};
}

QList<QAction *> KUserModel::actions(const QModelIndexList &selected)
{
    QList<QAction *> result;
    KActionList *list = KActionList::instance();
    if (!list || selected.isEmpty())
        return result;
    // An id for which the action list has no action is left out silently.
    auto add = [&](qint32 id) {
        if (QAction *action = list->action(id))
            result.append(action);
    };
    if (selected.size() > 1) {
        int inviting = 0;
        int blocked = 0;
        bool others = false;
        for (const QModelIndex &index : selected) {
            KUser *user = index.data(TypedObjectRole).value<KUser *>();
            if (!user)
                continue;
            if (user->isInviteMe())
                ++inviting;
            else if (user->isBanned())
                ++blocked;
            else if (!user->isMe())
                others = true;
        }
        // The counts are held against the number of selected indexes, so these actions need a
        // selection of one kind. Two inviting users and one contact give 2 of 3, and only
        // ActionDeleteUsers is offered.
        if (inviting == selected.size()) {
            add(ActionAcceptInvitations);
            add(ActionRefuseInvitations);
        }
        if (blocked == selected.size())
            add(ActionCancelBanishment);
        if (others)
            add(ActionDeleteUsers);
        // A mix of inviting and blocked users alone reaches neither count and sets no other flag,
        // so the list is empty.
        return result;
    }
    if (selected.first().data(TypedObjectRole).value<KUser *>())
        add(ActionViewUser);
    result += KItemModel::actions(selected);
    return result;
}

bool KUserModel::execAction(int id, const QModelIndexList &selected, QWidget *view)
{
    if (!mSet)
        return false;
    // Null unless exactly one index is selected. The actions for a single user then do nothing,
    // yet still report the id as handled.
    KUser *user = selected.size() == 1 ? selected.first().data(TypedObjectRole).value<KUser *>() : nullptr;
    switch (id) {
    case ActionAddContactToCategory:
    case ActionAddContactToCommunity: mSet->execAction(id, view); return true;
    case ActionViewUser:
        if (user)
            emit pathRequested(KNetwork::userPath(QStringLiteral("profile"), user, mSet), QVariant());
        return true;
    case ActionRenameUser:
        // The same condition under which flags makes a row editable.
        if (user && user->isRenamable()) {
            KMainServices::prompts().editInPlace(view, selected.first());
        }
        return true;
    case ActionDeleteUser:
    case ActionDeleteUsers: deleteUsers(selected, view); return true;
    case ActionAcceptInvitations:
        // Only a group can receive the accepted users; from any other set null is passed.
        KMainServices::prompts().acceptUsers(
            usersOf(selected), mSet->kind() == KObject::GROUP ? qobject_cast<KGroup *>(mSet.data()) : nullptr, view);
        return true;
    case ActionRefuseInvitations: KMainServices::prompts().refuseUsers(usersOf(selected), view); return true;
    default: return KItemModel::execAction(id, selected, view);
    }
}

void KUserModel::deleteUsers(const QModelIndexList &indexes, QWidget *widget)
{
    if (!mSet)
        return;
    const bool inGroup = mSet->kind() == KObject::GROUP;
    QList<KUser *> ungroup;
    QList<qint32> sources;
    QList<KObject *> deleted;
    for (const QModelIndex &index : indexes) {
        KUser *user = index.data(TypedObjectRole).value<KUser *>();
        if (!user || user->isMe())
            continue;
        // In a group, contacts and invited users are at first only taken out of that group. Other
        // kinds of user, and all users shown outside a group, are to be deleted.
        if ((user->isAccepted() || user->isInvited()) && inGroup) {
            ungroup.append(user);
            sources.append(mSet->id());
        } else {
            deleted.append(user);
        }
    }
    // A user is deleted rather than left in no group.
    for (qsizetype i = 0; i < ungroup.size();) {
        // A user in groups 3 and 5 is just taken out of the one shown, while a user in 3 alone
        // moves to the deleted list.
        if (ungroup.at(i)->groups().size() == 1) {
            // takeAt moves the next user into position i, so i must not advance in this branch.
            deleted.append(ungroup.takeAt(i));
            // Removed at the same position, so that users and sources stay paired for moveUsers.
            sources.removeAt(i);
        } else {
            ++i;
        }
    }
    KItemViews &views = KMainServices::prompts();
    if (!ungroup.isEmpty()) {
        // The selection is cleared before the command can take the selected rows away.
        views.clearSelection(widget);
        KCmdObjects::moveUsers(ungroup, sources, -1, false, widget);
    }
    if (!deleted.isEmpty()) {
        auto *command = new KCmdDeleteObjects;
        command->addObjects(deleted);
        // Declining the question leaves the selection as it is and starts no deletion.
        if (command->confirm(widget, false)) {
            views.clearSelection(widget);
            command->start();
        }
    }
}

void KUserModel::setPath(const QString &path, const QVariant &)
{
    KObject *object = KNetwork::objectFromPath(path);
    KUserSet *set = nullptr;
    // A path that leads to nothing or to another kind of object leaves the set null, and the table
    // is then shown empty.
    if (object && (object->kind() == KObject::GROUP || object->kind() == KObject::USERSET))
        set = qobject_cast<KUserSet *>(object);
    // The number of rows and every user in them may change at once, so views are told to forget
    // their indexes. The exchange has to lie between the two reset calls.
    beginResetModel();
    setUserSet(set);
    setCurrentPath(path);
    endResetModel();
}

void KUserModel::showUserSet(KUserSet *set)
{
    beginResetModel();
    setUserSet(set);
    endResetModel();
}

// Sends no model signals of its own, so it must be called between beginResetModel and
// endResetModel, as setPath and showUserSet do.
void KUserModel::setUserSet(KUserSet *set)
{
    // Signals of the former set would otherwise go on inserting and removing rows here. It also
    // keeps connections from doubling when the same set is given again.
    if (mSet)
        disconnect(mSet, nullptr, this, nullptr);
    mSet = set;
    if (!set)
        return;
    connect(set, &KObject::modified, this, &KItemModel::updateRoot);
    connect(set, &KUserSet::userModified, this, &KUserModel::updateUser);
    // The signals for adding and removing come in pairs. The set must change its users between the
    // two, because Qt expects the old row count at the begin call and the new one at the end call.
    connect(set, &KUserSet::userAboutToBeAdded, this, &KUserModel::beginInsertUser);
    connect(set, &KUserSet::userAdded, this, &KUserModel::endInsertUser);
    connect(set, &KUserSet::userAboutToBeRemoved, this, &KUserModel::beginRemoveUser);
    connect(set, &KUserSet::userRemoved, this, &KUserModel::endRemoveUser);
    connect(set, &QObject::destroyed, this, &KUserModel::dropSet);
}

void KUserModel::dropSet()
{
    // The set is let go inside a reset, so views drop their rows and ask nothing more of an object
    // that is being destroyed.
    beginResetModel();
    mSet = nullptr;
    endResetModel();
}

void KUserModel::updateUser(KUser *user)
{
    if (!mSet)
        return;
    const int row = mSet->users().indexOf(user);
    // A user who is not in this set gives row -1 and no signal. The whole row is reported, since
    // one change can touch the title, the connection and the version.
    if (row >= 0)
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void KUserModel::beginInsertUser(KUser *)
{
    // The new user is announced behind the last row: with 4 users present this is row 4, counted
    // from 0. The set must therefore append.
    if (mSet)
        beginInsertRows(QModelIndex(), mSet->count(), mSet->count());
}

void KUserModel::endInsertUser(KUser *)
{
    if (mSet)
        endInsertRows();
}

void KUserModel::beginRemoveUser(KUser *user)
{
    if (!mSet)
        return;
    // The row can only be found while the user is still in the set, so it is looked up before the
    // removal.
    const int row = mSet->users().indexOf(user);
    if (row < 0)
        return;
    // Remembers that beginRemoveRows was really called. For a user not found above it stays false,
    // and endRemoveUser then makes no unmatched endRemoveRows call.
    mRemoving = true;
    beginRemoveRows(QModelIndex(), row, row);
}

void KUserModel::endRemoveUser(KUser *)
{
    if (!mRemoving)
        return;
    mRemoving = false;
    endRemoveRows();
}
