/*
 * Shows the users and groups of a network as a tree: my own user and the network root on top,
 * three fixed sets and the groups below the root, users below those. An index holds no pointer,
 * only its level and its parent's row, so each lookup goes back to the live lists. The lists
 * signal before and after a change, and the paired begin and end slots turn this into row
 * announcements, joined by pending flags. The fixed sets belong to the model, which fills them
 * itself. Edits and drops become commands, prompts or signals and do not move rows here.
 */
#include "mainwindow/knetworkviewmodel.h"

#include "core/kclock.h"
#include "core/kitemroles.h"
#include "core/klog.h"
#include "core/kmainservices.h"
#include "core/kprompts.h"
#include "core/ktranslator.h"
#include "core/pngpicture.h"
#include "network/commands/kcmdobjects.h"
#include "network/commands/kcmdrenameobject.h"
#include "network/knetwork.h"
#include "shares/kusershare.h"
#include "users/kgroup.h"
#include "users/kgrouplist.h"
#include "users/kuseraccepted.h"
#include "users/kuseracceptedlist.h"
#include "users/kuserbannedlist.h"
#include "users/kuserinvited.h"
#include "users/kuserinviteme.h"
#include "users/kuserinvitemelist.h"
#include "users/kuserlist.h"
#include "users/kuserme.h"
#include "users/kuserset.h"

#include <QColor>
#include <QCoreApplication>
#include <QDataStream>
#include <QIODevice>
#include <QFont>
#include <QFontInfo>
#include <QIcon>
#include <QMimeData>

namespace {
const QColor kOrange(244, 129, 32);
const QColor kNodeGrey(123, 123, 123);

// A later date sorts first: today plus the days since the date.
QString dateKey(const QDate &date)
{
    const QDate today = KClock::now().date();
    // Three days ago becomes three days from now, so the most recent date has the smallest key. An
    // invalid date lands about a hundred years ahead and sorts behind them. Year, month, day order
    // makes text order equal date order.
    const QDate key = date.isValid() ? today.addDays(date.daysTo(today)) : today.addDays(36500);
    return key.toString(QStringLiteral("yyyy.MM.dd"));
}

KUser *asUser(KObject *object)
{
    // The kind is checked before the cast, and null gives null, so callers can pass on the result
    // of a lookup unchecked.
    return object && object->kind() == KObject::USER ? static_cast<KUser *>(object) : nullptr;
}

KUserAccepted *asContact(KObject *object)
{
    KUser *user = asUser(object);
    return user && user->isAccepted() ? static_cast<KUserAccepted *>(user) : nullptr;
}

bool isConnectedContact(KObject *object)
{
    KUserAccepted *contact = asContact(object);
    return contact && contact->isConnected();
}
} // namespace

// The negative ids mark the fixed sets in dragged data: dropMimeData() tests for -3 and -4. The
// constructor connects the signals first and fills the sets last.
KNetworkViewModel::KNetworkViewModel(KNetwork *network, QObject *parent)
    : QAbstractItemModel(parent)
    , mNetwork(network)
    , mUnconnectedUsers(new KUserSet(-2))
    , mAllUsers(new KUserSet(-1))
    , mBannedUsers(new KUserSet(-3))
    , mReceivedInvitations(new KUserSet(-4))
{
    mBannedUsers->setDropEnabled(true);
    if (mNetwork) {
        mNetwork->addRootObject(mAllUsers);
        mNetwork->addRootObject(mUnconnectedUsers);
        mNetwork->addRootObject(mBannedUsers);
        mNetwork->addRootObject(mReceivedInvitations);
    }

    KGroupList *groups = mNetwork ? mNetwork->groups() : nullptr;
    KUserList *users = mNetwork ? mNetwork->users() : nullptr;
    if (groups) {
        connect(groups, &KGroupList::groupAboutToBeAdded, this, &KNetworkViewModel::beginGroupAdded);
        connect(groups, &KGroupList::groupAdded, this, &KNetworkViewModel::endGroupAdded);
        connect(groups, &KGroupList::groupAboutToBeRemoved, this, &KNetworkViewModel::beginRemoveGroup);
        connect(groups, &KGroupList::groupRemoved, this, &KNetworkViewModel::endRemoveGroup);
        connect(groups, &KGroupList::userAboutToBeAddedToGroup, this, &KNetworkViewModel::beginUserAddedToGroup);
        connect(groups, &KGroupList::userAddedToGroup, this, &KNetworkViewModel::endUserAddedToGroup);
        connect(groups, &KGroupList::userAboutToBeRemovedFromGroup, this, &KNetworkViewModel::beginRemoveUserFromGroup);
        connect(groups, &KGroupList::userRemovedFromGroup, this, &KNetworkViewModel::endRemoveUserFromGroup);
    }
    if (mNetwork)
        connect(mNetwork, &KNetwork::objectModified, this, &KNetworkViewModel::updateObject);
    if (users) {
        connect(users, &KUserList::userAdded, this, &KNetworkViewModel::updateUser);
        connect(users, &KUserList::userAboutToBeDeleted, this, &KNetworkViewModel::onUserAboutToBeDeleted);
        connect(users->acceptedList(), &KUserAcceptedList::userConnected, this, &KNetworkViewModel::onUserConnected);
        connect(users->acceptedList(), &KUserAcceptedList::userDisconnected, this,
                &KNetworkViewModel::onUserDisconnected);
        KUserKindList *banned = users->bannedList();
        connect(banned, &KUserKindList::userAboutToBeAdded, this, &KNetworkViewModel::beginUserAddedToBanned);
        connect(banned, &KUserKindList::userAddedToList, this, &KNetworkViewModel::endUserAddedToBanned);
        connect(banned, &KUserKindList::userAboutToBeRemoved, this, &KNetworkViewModel::beginRemoveUserFromBanned);
        connect(banned, &KUserKindList::userRemovedFromList, this, &KNetworkViewModel::endRemoveUserFromBanned);
        KUserKindList *inviteMe = users->inviteMeList();
        connect(inviteMe, &KUserKindList::userAboutToBeAdded, this, &KNetworkViewModel::beginUserAddedToInvitedMe);
        connect(inviteMe, &KUserKindList::userAddedToList, this, &KNetworkViewModel::endUserAddedToInvitedMe);
        connect(inviteMe, &KUserKindList::userAboutToBeRemoved, this, &KNetworkViewModel::beginRemoveUserFromInvitedMe);
        connect(inviteMe, &KUserKindList::userRemovedFromList, this, &KNetworkViewModel::endRemoveUserFromInvitedMe);
    }
    if (KNetworkChat *chat = mNetwork ? mNetwork->chat() : nullptr) {
        connect(chat, &KNetworkChat::allMessRead, this, &KNetworkViewModel::onChatNotif);
        connect(chat, &KNetworkChat::messReceivedForVisualAlert, this, &KNetworkViewModel::onChatNotif);
    }
    // The counts in the rows of the fixed sets follow their members.
    for (KUserSet *set : {mAllUsers, mUnconnectedUsers, mBannedUsers, mReceivedInvitations})
        connect(set, &KObject::modified, this, [this, set] {
            // Held back while appendToSet() or removeFromSet() is between its begin and end calls,
            // when the view must not be told of other changes; both refresh the row themselves
            // afterwards.
            if (!mSilentSets)
                updateObject(set);
        });

    mUnconnectedUsers->setName(tr("Unconnected users"));
    mAllUsers->setName(tr("All users"));
    mBannedUsers->setName(tr("Banned users"));
    mReceivedInvitations->setName(tr("Received Invitations"));

    if (!users)
        return;
    // No view can be attached yet, so the sets are filled without announcing rows. The order of
    // the tests decides: a blocked user goes only to the blocked set, and an unconnected contact
    // goes both to all users and to the unconnected ones.
    for (KUser *user : users->users()) {
        if (user->isBanned()) {
            mBannedUsers->addUser(user);
        } else if (user->isInviteMe()) {
            mReceivedInvitations->addUser(user);
        } else if ((user->isAccepted() || user->isInvited()) && !user->isMe()) {
            mAllUsers->addUser(user);
            if (user->isAccepted() && !static_cast<KUserAccepted *>(user)->isConnected())
                mUnconnectedUsers->addUser(user);
        }
    }
}

KNetworkViewModel::~KNetworkViewModel()
{
    const QList<KUserSet *> sets{mAllUsers, mUnconnectedUsers, mBannedUsers, mReceivedInvitations};
    for (KUserSet *set : sets) {
        // The handlers go first, so that nothing calls back into the model while it is torn down.
        // All sets leave the network before any is deleted, so it never keeps a root object that
        // is gone.
        set->disconnect(this);
        if (mNetwork)
            mNetwork->removeRootObject(set);
    }
    for (KUserSet *set : sets)
        delete set;
}

quint32 KNetworkViewModel::level(const QModelIndex &index)
{
    // The internal id packs the level into the LevelMask bits and the parent's row into the rest.
    // An invalid index gives 0, which index() treats as the invisible root.
    return index.isValid() ? static_cast<quint32>(index.internalId()) & LevelMask : 0;
}

bool KNetworkViewModel::isTopLevelIndex(const QModelIndex &index)
{
    return level(index) == LevelTop;
}

QList<KGroup *> KNetworkViewModel::groupList() const
{
    KGroupList *groups = mNetwork ? mNetwork->groups() : nullptr;
    return groups ? groups->groups() : QList<KGroup *>();
}

KGroup *KNetworkViewModel::groupAt(int position) const
{
    // A position past the end gives null as well, through value().
    return position >= 0 ? groupList().value(position) : nullptr;
}

// Rows 0 to 2 are the fixed sets and the groups follow in list order, so the first group is row 3.
// groupRow() is the way back and adds the same 3. A row without a group gives null.
KUserSet *KNetworkViewModel::setOfRow(int row) const
{
    switch (row) {
    case 0: return mReceivedInvitations;
    case 1: return mUnconnectedUsers;
    case 2: return mBannedUsers;
    default: return groupAt(groupPosition(row));
    }
}

KUserSet *KNetworkViewModel::fixedSet(int id) const
{
    switch (id) {
    // This set has no row among the others: it is the object of the network root row itself.
    case -1: return mAllUsers;
    case -2: return mUnconnectedUsers;
    case -3: return mBannedUsers;
    case -4: return mReceivedInvitations;
    default: return nullptr;
    }
}

QModelIndex KNetworkViewModel::networkRootIndex() const
{
    return createIndex(networkRootRow(), 0, quintptr(LevelTop));
}

QModelIndex KNetworkViewModel::setIndex(int row) const
{
    // Must carry the same id that index() builds for this row, or the two would not compare equal
    // and a view would take them for different items.
    return createIndex(row, 0, quintptr(LevelSet | networkRootRow()));
}

int KNetworkViewModel::groupRow(KGroup *group) const
{
    const int position = group ? static_cast<int>(groupList().indexOf(group)) : -1;
    return position < 0 ? -1 : position + 3;
}

void KNetworkViewModel::setUserNameType(int type)
{
    // Read at the next displayName() call: 1 puts the surname first, any other value shows the
    // title. No dataChanged is emitted here.
    mUserNameType = type;
}

QModelIndex KNetworkViewModel::index(int row, int column, const QModelIndex &parent) const
{
    // Rows past the end would name no object and read outside the lists.
    if (row < 0 || column != 0 || row >= rowCount(parent))
        return QModelIndex();
    switch (level(parent)) {
    case LevelTop: return createIndex(row, column, quintptr(LevelSet | parent.row()));
    // A user's index keeps the row of its set, not the set: the fifth user of the first group has
    // row 4 and id LevelUser | 3. parent() needs nothing else to find the way up.
    case LevelSet: return createIndex(row, column, quintptr(LevelUser | parent.row()));
    default: return createIndex(row, column, quintptr(LevelTop));
    }
}

QModelIndex KNetworkViewModel::parent(const QModelIndex &index) const
{
    switch (level(index)) {
    case LevelSet: return networkRootIndex();
    // Clearing the level bits leaves the row of the set that index() stored.
    case LevelUser: return setIndex(static_cast<int>(index.internalId() & ~quintptr(LevelMask)));
    default: return QModelIndex();
    }
}

int KNetworkViewModel::rowCount(const QModelIndex &parent) const
{
    // My own user and the network root.
    if (!parent.isValid())
        return 2;
    if (parent.column() != 0)
        return 0;
    switch (level(parent)) {
    // My own row has no children. With two groups the network root has 2 + 3 = 5 rows, so this
    // count and setOfRow() must change together.
    case LevelTop: return parent.row() == networkRootRow() ? static_cast<int>(groupList().size()) + 3 : 0;
    case LevelSet: {
        KUserSet *set = setOfRow(parent.row());
        return set ? set->count() : 0;
    }
    default: return 0;
    }
}

int KNetworkViewModel::columnCount(const QModelIndex &) const
{
    return 1;
}

KObject *KNetworkViewModel::objectForIndex(const QModelIndex &index) const
{
    switch (level(index)) {
    case LevelTop:
        if (index.row() == networkRootRow())
            return mAllUsers;
        return mNetwork ? mNetwork->me() : nullptr;
    case LevelSet: return setOfRow(index.row());
    case LevelUser: {
        KUserSet *set = setOfRow(static_cast<int>(index.internalId() & ~quintptr(LevelMask)));
        // value() gives null for a row past the end, so an outdated index yields no object instead
        // of reading outside the list.
        return set ? set->users().value(index.row()) : nullptr;
    }
    default: return nullptr;
    }
}

// One user can stand in several rows: one per group and, with all set, one per fixed set that
// holds it. An unconnected contact in two groups gives three indexes with all, two without. Fixed
// sets themselves are found only with all.
QModelIndexList KNetworkViewModel::indexesForObject(KObject *object, bool all) const
{
    QModelIndexList list;
    if (!object)
        return list;
    if (object->kind() == KObject::GROUP) {
        const int row = groupRow(static_cast<KGroup *>(object));
        if (row >= 0)
            list.append(setIndex(row));
        return list;
    }
    if (KUser *user = asUser(object)) {
        if (user->isMe()) {
            list.append(createIndex(0, 0, quintptr(LevelTop)));
            return list;
        }
        for (KGroup *group : user->groups()) {
            const int row = groupRow(group);
            // The position is looked up on each call, since an index is only a row number; a group
            // that is not listed or does not hold the user adds nothing.
            const int position = static_cast<int>(group->users().indexOf(user));
            if (row >= 0 && position >= 0)
                list.append(createIndex(position, 0, quintptr(LevelUser | row)));
        }
        if (all) {
            const QList<QPair<KUserSet *, int>> sets{{mBannedUsers, bannedRow()},
                                                     {mUnconnectedUsers, unconnectedRow()},
                                                     {mReceivedInvitations, invitationsRow()}};
            for (const auto &set : sets) {
                const int position = static_cast<int>(set.first->users().indexOf(user));
                if (position >= 0)
                    list.append(createIndex(position, 0, quintptr(LevelUser | set.second)));
            }
        }
        return list;
    }
    if (object == mAllUsers) {
        if (all)
            list.append(networkRootIndex());
    } else if (object == mReceivedInvitations || object == mUnconnectedUsers || object == mBannedUsers) {
        if (all)
            list.append(setIndex(object == mReceivedInvitations    ? invitationsRow()
                                     : object == mUnconnectedUsers ? unconnectedRow()
                                                                   : bannedRow()));
    }
    return list;
}

QString KNetworkViewModel::displayName(KObject *object, const int *format) const
{
    if (!object)
        return QString();
    KUser *user = asUser(object);
    if (!user || user->isMe())
        return object->title();
    // A format passed in overrides the user's setting. With 1, surname Doe and login JANE give
    // "Doe (Jane)"; without a surname the login stands alone.
    if ((format ? *format : mUserNameType) != 1)
        return object->title();
    QString login = user->name().toLower();
    if (!login.isEmpty())
        login[0] = login[0].toUpper();
    if (user->surname().isEmpty())
        return login;
    return user->surname() + QLatin1String(" (") + login + u')';
}

QString KNetworkViewModel::displayText(KObject *object, const QModelIndex &index) const
{
    // The busy text replaces the name and the counts alike.
    if (object->isBusy())
        return KObject::busyText(object->busyState());
    if (asUser(object))
        return displayName(object);
    if (object->kind() == KObject::USERSET) {
        auto *set = static_cast<KUserSet *>(object);
        int count = set->count();
        if (set == mUnconnectedUsers) {
            // A contact can already read as connected while it is still in this set, so it is
            // taken off the number shown: five members with one just connected show (4).
            for (KUser *user : set->users()) {
                if (isConnectedContact(user))
                    --count;
            }
        }
        return displayName(object) + QStringLiteral(" (%1)").arg(count);
    }
    if (object->kind() == KObject::GROUP) {
        auto *group = static_cast<KGroup *>(object);
        // The counts appear only when the index is the group's own row; otherwise the plain name
        // is returned.
        if (groupAt(groupPosition(index.row())) != group)
            return displayName(object);
        int members = 0;
        for (KUser *user : group->users()) {
            // Blocked members do not count in the total: six members, one of them blocked, with
            // two connected show (2/5).
            if (!user->isBanned())
                ++members;
        }
        return displayName(object) + QStringLiteral(" (%1/%2)").arg(group->connectedUsers().size()).arg(members);
    }
    return displayName(object);
}

QString KNetworkViewModel::statusText(KObject *object) const
{
    KUser *user = asUser(object);
    if (!user)
        return QString();
    if (KUserAccepted *contact = asContact(user)) {
        // A connection being set up or closed hides the contact's own status text until it
        // settles.
        switch (contact->state()) {
        case StateSearching: return QCoreApplication::translate("KNetworkViewModel", "Searching...");
        case StateDisconnecting: return QCoreApplication::translate("KNetworkViewModel", "Disconnecting...");
        case StateConnecting: return QCoreApplication::translate("KNetworkViewModel", "Negotiating...");
        default: return contact->statusText();
        }
    }
    if (user->isMe())
        return static_cast<KUserMe *>(user)->statusText();
    if (user->isInvited()) {
        auto *invited = static_cast<KUserInvited *>(user);
        // An invitation still open has no status; only a refused one shows its message.
        return invited->isRefused() ? invited->message() : QString();
    }
    if (user->isInviteMe())
        return static_cast<KUserInviteMe *>(user)->message();
    return QString();
}

// Keys are text, and their first character ranks the rows before date or name count. My own user
// starts with 0 in each order, which keeps it ahead of the network root with its 1.
QVariant KNetworkViewModel::sortKey(KObject *object, int role) const
{
    const QString name = displayName(object);
    KUser *user = asUser(object);
    if (user && user->isMe()) {
        if (role == SortByStatusRole)
            return QString(u'0' + user->name());
        return QString(u'0' + name);
    }
    if (KUserAccepted *contact = asContact(object)) {
        switch (role) {
        case SortByConnectionDateRole:
            // Connected contacts all get today's date, so only the name orders them. The 0 puts
            // them before the unconnected ones with 1, which run from the latest connection to the
            // oldest; other users follow with 2.
            if (contact->isConnected())
                return QString(u'0' + dateKey(KClock::now().date()) + name);
            return QString(u'1' + dateKey(contact->lastConnection()) + name);
        case SortByStatusRole:
            // Status comes first, then the login: status 4 and login anna give "4anna". An
            // unconnected contact has the login alone, so one that begins with a letter sorts
            // behind the digits.
            if (contact->isConnected())
                return QString(QString::number(contact->status()) + contact->name());
            return contact->name();
        case SortByCreationDateRole: return QString(u'2' + dateKey(contact->creationDate()) + name);
        default: return QString(u'1' + name);
        }
    }
    if (user) {
        switch (role) {
        case SortByConnectionDateRole: return QString(u'2' + name);
        case SortByStatusRole: return QString(QLatin1String("100") + user->name());
        // Same form as for contacts, so users of both kinds mix by creation date, newest first.
        case SortByCreationDateRole: return QString(u'2' + dateKey(user->creationDate()) + name);
        default: return QString(u'1' + name);
        }
    }
    if (object->kind() == KObject::GROUP) {
        if (role == SortByStatusRole)
            return QStringLiteral("1");
        // The 1 places groups after the received invitations (0) and before the unconnected (2)
        // and blocked (3) sets.
        return QString(u'1' + name);
    }
    // The fixed sets: -4 first, then -1, -2 and -3; only the name and creation keys add the name.
    const QChar rank = object == mReceivedInvitations ? u'0'
        : object == mAllUsers                         ? u'1'
        : object == mUnconnectedUsers                 ? u'2'
                                                      : u'3';
    if (role == SortByNameRole || role == SortByCreationDateRole)
        return QString(rank + name);
    return QString(rank);
}

QIcon KNetworkViewModel::alertIcon(KObject *object) const
{
    if (object->isBusy())
        return QIcon();
    if (KUserAccepted *contact = asContact(object)) {
        KNetworkChat *chats = mNetwork ? mNetwork->chat() : nullptr;
        // A row shows one alert at most, so the order is the priority: unread private chat, then
        // new shared files, then new blog content. The blog counts only while the contact is
        // connected.
        if (chats && contact->chatHasUnread() && chats->chatSettings().privateVisualAlert)
            return pngIcon(QStringLiteral(":/icons/alert-chat-private.png"));
        if (contact->share() && contact->share()->newFileCount() > 0)
            return pngIcon(QStringLiteral(":/icons/alert-folder.png"));
        if (contact->isConnected() && contact->blogHasNewContent())
            return pngIcon(QStringLiteral(":/icons/alert-blog.png"));
        return QIcon();
    }
    KNetworkChat *chats = mNetwork ? mNetwork->chat() : nullptr;
    // Public chat belongs to no single user, so its alert sits on the network root row.
    if (object == mAllUsers && chats && chats->publicChatHasUnread() && chats->chatSettings().publicVisualAlert)
        return pngIcon(QStringLiteral(":/icons/alert-chat-public.png"));
    return QIcon();
}

QVariant KNetworkViewModel::data(const QModelIndex &index, int role) const
{
    KObject *object = objectForIndex(index);
    if (!object)
        return QVariant();
    KUser *user = asUser(object);
    switch (role) {
    case Qt::DisplayRole:
    case DisplayTextRole: return displayText(object, index);
    case Qt::DecorationRole:
    case IconRole: return user ? user->icon() : QIcon();
    case Qt::EditRole:
    case EditTextRole: return object->title();
    case Qt::ToolTipRole: {
        if (!user)
            return QString();
        // The tip shows surname and login whatever name type is set.
        const int format = 1;
        QString tip = displayName(object, &format);
        const QString status = statusText(object);
        if (!status.isEmpty())
            tip += QLatin1String(" - ") + status;
        return tip;
    }
    case Qt::FontRole: {
        QFont font;
        // A font sized in points reports -1 as its own pixel size; QFontInfo gives the size really
        // used.
        const int pixels = QFontInfo(font).pixelSize();
        font.setPixelSize(pixels + (user ? 1 : 2));
        if (object == mReceivedInvitations && mReceivedInvitations->count() > 0)
            font.setBold(true);
        return font;
    }
    case Qt::ForegroundRole:
        // Black is for me and connected contacts; invited, blocked and inviting users are grey
        // like unconnected ones.
        if (user)
            return QColor(user->isMe() || isConnectedContact(user) ? Qt::black : Qt::gray);
        if (object == mReceivedInvitations && mReceivedInvitations->count() > 0)
            return kOrange;
        return kNodeGrey;
    case ItemRole: return QVariant::fromValue<KItem *>(object);
    case PictureRole: return user ? QVariant(user->avatarPixmap()) : QVariant();
    case ObjectRole: return QVariant::fromValue<KObject *>(object);
    // True for groups and sets, which have no connection of their own; a user must be a connected
    // contact.
    case ConnectedRole: return !user || isConnectedContact(user);
    case PendingRole: return object->isBusy();
    case StatusTextRole:
        if (!user)
            return QVariant();
        return object->isBusy() ? QString() : statusText(object);
    case AlertIconRole: return alertIcon(object);
    case SortByNameRole:
    case SortByConnectionDateRole:
    case SortByStatusRole:
    case SortByCreationDateRole: return sortKey(object, role);
    case FilterRole: {
        const int format = 1;
        // Always the long form without accents, so a filter can match surname or login whichever
        // name type is shown.
        return KTranslator::removeAccents(displayName(object, &format));
    }
    case LevelRole: return qint64(level(index));
    default: return QVariant();
    }
}

// An edit becomes a rename command and the row is not touched here; a changed object comes back
// through objectModified. The text is trimmed before the comparison, so added outer spaces alone
// send no command. True is returned even when nothing was sent.
bool KNetworkViewModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole)
        return true;
    KObject *object = objectForIndex(index);
    const QString text = value.toString().trimmed();
    if (object && text != index.data(EditTextRole).toString())
        KCmdRenameObject::rename(object, text);
    return true;
}

QStringList KNetworkViewModel::mimeTypes() const
{
    return {KObject::kindMimeType(KObject::USER)};
}

Qt::DropActions KNetworkViewModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

Qt::ItemFlags KNetworkViewModel::flags(const QModelIndex &index) const
{
    // The root takes nothing: what a view drops outside the rows has no target.
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    KObject *object = objectForIndex(index);
    // A busy object can be selected, but not dragged, renamed or dropped on.
    if (!object || object->isBusy())
        return flags;
    flags |= Qt::ItemIsDragEnabled;
    if (object->isRenamable())
        flags |= Qt::ItemIsEditable;
    KUser *user = asUser(object);
    // Of the fixed sets only the blocked one takes drops; dropMimeData() asks for this same flag
    // again.
    if (object->kind() == KObject::GROUP || object == mBannedUsers || (user && !user->isMe()))
        flags |= Qt::ItemIsDropEnabled;
    return flags;
}

// All or nothing: one index that is not a draggable user row cancels the whole drag, as the view
// starts none without data. For each user the data holds two qint32, user id then source id, so
// two users take 16 bytes. dropMimeData() must read them in this order.
QMimeData *KNetworkViewModel::mimeData(const QModelIndexList &indexes) const
{
    if (indexes.isEmpty())
        return nullptr;
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    QString text;
    for (const QModelIndex &index : indexes) {
        KUser *user = asUser(objectForIndex(index));
        if (!user || user->isMe() || user->isBanned() || level(index) != LevelUser)
            return nullptr;
        // The same user can be dragged from different rows, so the set it came from travels along.
        KObject *source = objectForIndex(index.parent());
        if (!source || (source->kind() != KObject::GROUP && source->kind() != KObject::USERSET))
            return nullptr;
        stream << qint32(user->id()) << qint32(source->id());
        text += user->title() + u' ';
    }
    auto *data = new QMimeData;
    data->setData(KObject::kindMimeType(KObject::USER), bytes);
    data->setText(text.trimmed());
    return data;
}

bool KNetworkViewModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                     const QModelIndex &parent)
{
    // The receiver is the item at row and column below parent, not parent itself, so the caller
    // must pass the position of the group or set dropped on.
    const QModelIndex target = index(row, column, parent);
    KObject *targetObject = objectForIndex(target);
    if (!targetObject || (targetObject->kind() != KObject::GROUP && targetObject->kind() != KObject::USERSET))
        return false;
    // Only a row that takes drops does: a drop on another set would read as a removal.
    if (!(flags(target) & Qt::ItemIsDropEnabled))
        return false;
    const qint32 dest = targetObject->id();
    const bool copy = action == Qt::CopyAction;
    auto *group = targetObject->kind() == KObject::GROUP ? static_cast<KGroup *>(targetObject) : nullptr;

    const QString type = KObject::kindMimeType(KObject::USER);
    if (!data || !data->hasFormat(type))
        return false;
    KUserList *userList = mNetwork ? mNetwork->users() : nullptr;
    if (!userList)
        return false;
    QList<KUser *> users;
    QList<qint32> sources;
    QDataStream stream(data->data(type));
    while (!stream.atEnd()) {
        qint32 userId = 0;
        qint32 sourceId = 0;
        stream >> userId >> sourceId;
        // A truncated pair ends the reading.
        if (stream.status() != QDataStream::Ok)
            break;
        // Ids are resolved anew, and a user that is no longer in the list is left out.
        KUser *user = userList->userById(userId);
        if (!user)
            continue;
        users.append(user);
        // A fixed set is no group to move from, so a user dragged out of one counts as coming from
        // its first group: source -2 with groups 7 and 9 becomes 7. The negative id stays only for
        // blocked or inviting users without a group, and the tests below rely on that.
        if (sourceId >= 0)
            sources.append(sourceId);
        else if (!user->groups().isEmpty())
            sources.append(user->groups().first()->id());
        else if (user->isBanned() || user->isInviteMe())
            sources.append(sourceId);
    }

    // The first source decides for the whole drop; users who are not inviting me are then left
    // out. This stands before the general move because accepting an invitation is not a change of
    // group.
    if (!sources.isEmpty() && sources.first() == -4 && group) {
        QList<KUser *> inviting;
        for (KUser *user : std::as_const(users)) {
            if (user->isInviteMe())
                inviting.append(user);
        }
        emit acceptInvit(inviting, group);
        return true;
    }
    if (sources.size() == 1 && sources.first() == -3 && group) {
        // A blocked user dropped on a group is invited again, into it.
        KMainServices::prompts().inviteUserByName(users.first()->name(), group, QString(), nullptr);
        return true;
    }
    // On the blocked set a drop is split: inviting users are refused, the rest are blocked. For
    // those, only group rows are collected, so a user in two groups adds two rows and the fixed
    // sets add none.
    if (dest == -3 && !sources.isEmpty()) {
        QList<KUser *> refusals;
        QModelIndexList rows;
        for (KUser *user : std::as_const(users)) {
            if (user->isInviteMe())
                refusals.append(user);
            else
                rows += indexesForObject(user, false);
        }
        if (!refusals.isEmpty())
            emit refuseInvit(refusals);
        if (!rows.isEmpty())
            emit banUsers(rows);
        return true;
    }
    if (!users.isEmpty()) {
        KCmdObjects::moveUsers(users, sources, dest, copy);
        return true;
    }
    return false;
}

// The caller must make sure that the user is not in the set yet. The row is announced at the end,
// at the count before the change, which holds only as long as addUser() appends.
void KNetworkViewModel::appendToSet(KUserSet *set, int row, KUser *user)
{
    const int count = set->count();
    beginInsertRows(setIndex(row), count, count);
    mSilentSets = true;
    set->addUser(user);
    mSilentSets = false;
    endInsertRows();
    // Refreshes the count in the set's row, now that the insertion is closed and the model
    // consistent.
    updateObject(set);
}

void KNetworkViewModel::removeFromSet(KUserSet *set, int row, KUser *user)
{
    const int position = static_cast<int>(set->users().indexOf(user));
    // A user who is not there is no error, so callers need not look first.
    if (position < 0)
        return;
    beginRemoveRows(setIndex(row), position, position);
    mSilentSets = true;
    set->removeUser(user);
    mSilentSets = false;
    endRemoveRows();
    updateObject(set);
}

void KNetworkViewModel::beginGroupAdded(KGroup *group)
{
    // The group list is kept by id: a new group takes its place among them, which is
    // the end only when its id is the highest.
    int position = 0;
    for (KGroup *known : groupList()) {
        if (known->id() < group->id())
            ++position;
    }
    // With groups 2, 5 and 9, a new group 7 has two before it and goes to row 2 + 3 = 5.
    beginInsertRows(networkRootIndex(), position + 3, position + 3);
    // Tells the end slot that an announcement is open, as an end call without its begin would
    // upset the model.
    mGroupRowsPending = true;
}

void KNetworkViewModel::endGroupAdded(KGroup *)
{
    if (!mGroupRowsPending)
        return;
    mGroupRowsPending = false;
    endInsertRows();
}

void KNetworkViewModel::beginRemoveGroup(KGroup *group)
{
    // The group must still be in the list here: once it is gone, its row can no longer be found.
    const int row = groupRow(group);
    if (row < 0)
        return;
    beginRemoveRows(networkRootIndex(), row, row);
    mGroupRowsPending = true;
}

void KNetworkViewModel::endRemoveGroup(KGroup *)
{
    if (!mGroupRowsPending)
        return;
    mGroupRowsPending = false;
    endRemoveRows();
}

void KNetworkViewModel::beginUserAddedToGroup(KUser *, KGroup *group)
{
    const int row = groupRow(group);
    if (row < 0)
        return;
    // The count before the change is the row the new member will take.
    beginInsertRows(setIndex(row), group->count(), group->count());
    mUserRowsPending = true;
}

void KNetworkViewModel::endUserAddedToGroup(KUser *user, KGroup *group)
{
    // The group's insertion has to be closed before appendToSet() opens one of its own below.
    if (mUserRowsPending) {
        mUserRowsPending = false;
        endInsertRows();
    }
    if (user->isBanned()) {
        if (!mBannedUsers->users().contains(user))
            appendToSet(mBannedUsers, bannedRow(), user);
    } else if (!user->isMe() && !user->isInviteMe()) {
        auto *contact = asContact(user);
        if (contact && !contact->isConnected() && !mUnconnectedUsers->users().contains(user))
            appendToSet(mUnconnectedUsers, unconnectedRow(), user);
        // This set's members have no rows, so nothing is announced; its modified signal can
        // refresh the count in the root row.
        if (!mAllUsers->users().contains(user))
            mAllUsers->addUser(user);
    }
    updateObject(group);
}

void KNetworkViewModel::beginRemoveUserFromGroup(KUser *user, KGroup *group)
{
    const QList<KGroup *> groups = user->groups();
    // Leaving the last group also takes the user out of the unconnected and the full set. This
    // comes before the announcement below, because removeFromSet() opens and closes a removal of
    // its own and the two must not nest.
    if (groups.size() == 1 && groups.first() == group) {
        removeFromSet(mUnconnectedUsers, unconnectedRow(), user);
        if (mAllUsers->users().contains(user))
            mAllUsers->removeUser(user);
    }
    const int row = groupRow(group);
    const int position = static_cast<int>(group->users().indexOf(user));
    // Without an announcement the flag stays clear, and endRemoveUserFromGroup() then only
    // refreshes the group.
    if (row < 0 || position < 0)
        return;
    beginRemoveRows(setIndex(row), position, position);
    mUserRowsPending = true;
}

void KNetworkViewModel::endRemoveUserFromGroup(KUser *, KGroup *group)
{
    if (mUserRowsPending) {
        mUserRowsPending = false;
        endRemoveRows();
    }
    updateObject(group);
}

// The fixed sets change only here, so each change is announced and made at once.
void KNetworkViewModel::beginUserAddedToBanned(KUser *) { }

void KNetworkViewModel::endUserAddedToBanned(KUser *user)
{
    // endUserAddedToGroup() may have put the user in already; a second row for the same user must
    // not appear.
    if (!mBannedUsers->users().contains(user))
        appendToSet(mBannedUsers, bannedRow(), user);
}

void KNetworkViewModel::beginRemoveUserFromBanned(KUser *) { }

void KNetworkViewModel::endRemoveUserFromBanned(KUser *user)
{
    // The position is looked up in the model's own set, which still holds the user though the
    // network's list has let go.
    removeFromSet(mBannedUsers, bannedRow(), user);
}

void KNetworkViewModel::beginUserAddedToInvitedMe(KUser *) { }

void KNetworkViewModel::endUserAddedToInvitedMe(KUser *user)
{
    if (!mReceivedInvitations->users().contains(user))
        appendToSet(mReceivedInvitations, invitationsRow(), user);
}

void KNetworkViewModel::beginRemoveUserFromInvitedMe(KUser *) { }

void KNetworkViewModel::endRemoveUserFromInvitedMe(KUser *user)
{
    removeFromSet(mReceivedInvitations, invitationsRow(), user);
    if (mReceivedInvitations->count() == 0)
        updateObject(mReceivedInvitations);
}

void KNetworkViewModel::updateObject(KObject *object)
{
    // One signal per index, since the rows lie under different parents and a dataChanged range
    // must stay within one.
    for (const QModelIndex &index : indexesForObject(object, true))
        emit dataChanged(index, index);
}

void KNetworkViewModel::updateUser(KUser *user)
{
    updateObject(user);
    logUserRows(user);
}

void KNetworkViewModel::logUserRows(KUser *user) const
{
    // Collecting the rows is work done only for the log, so it is skipped when the category is
    // off.
    if (!user || !lcMainWindow().isDebugEnabled())
        return;
    const bool connected = isConnectedContact(user);
    for (const QModelIndex &row : indexesForObject(user, true)) {
        KObject *parent = objectForIndex(row.parent());
        qCDebug(lcMainWindow) << "tree row" << displayName(user) << "in" << (parent ? parent->title() : QString())
                              << (connected ? "connected" : "unconnected");
    }
}

void KNetworkViewModel::onChatNotif(ECHATTYPE type)
{
    // The public chat alert is drawn on the network root row, whose object is mAllUsers; other
    // chat types change nothing here.
    if (type == CHAT_PUBLIC)
        updateObject(mAllUsers);
}

void KNetworkViewModel::onUserConnected(KUserAccepted *contact)
{
    removeFromSet(mUnconnectedUsers, unconnectedRow(), contact);
    // The connected count in the title of each of its groups has changed.
    for (KGroup *group : contact->groups())
        updateObject(group);
    logUserRows(contact);
}

void KNetworkViewModel::onUserDisconnected(KUserAccepted *contact)
{
    // A contact without a group gets no row here, which matches beginRemoveUserFromGroup() taking
    // it out with its last group.
    if (!mUnconnectedUsers->users().contains(contact) && !contact->groups().isEmpty())
        appendToSet(mUnconnectedUsers, unconnectedRow(), contact);
    for (KGroup *group : contact->groups())
        updateObject(group);
    logUserRows(contact);
}

// The sets hold plain pointers, so the user has to leave them while it still exists.
void KNetworkViewModel::onUserAboutToBeDeleted(KUser *user)
{
    removeFromSet(mUnconnectedUsers, unconnectedRow(), user);
    if (mAllUsers->users().contains(user))
        mAllUsers->removeUser(user);
}
