/*
 * Keeps one group of contacts in step with the server's data and tracks which of its members are
 * connected. Parsed XML goes through setters, and those for password and date emit modified() only
 * on a real change. Membership has two sides: the set inherited from KUserSet, and the user's own
 * list of groups, written by attachUser() and detachUser(). The set's signals drive onUserAdded()
 * and onUserRemoved(), which follow the connection signals of accepted contacts and maintain
 * mConnected.
 */
#include "users/kgroup.h"

#include "core/kactionid.h"
#include "core/pngpicture.h"

#include "core/kmainservices.h"
#include "core/kprompts.h"
#include "network/commands/kcmddeleteobjects.h"
#include "network/kcurrentnetwork.h"
#include "network/knetwork.h"
#include "users/kgrouplist.h"
#include "users/kuser.h"
#include "users/kuseraccepted.h"
#include "users/kuserlist.h"

#include <QCoreApplication>
#include <QDomElement>
#include <QFile>
#include <QIcon>

KGroup::KGroup(KGroupList *list, qint32 id, EGroupType type)
    : KUserSet(GROUP, id, nullptr)
    , mList(list)
    , mType(type)
{
    setDropEnabled(true);
    // Connected here, before KGroupList::createGroup() adds its relays: Qt runs direct slots in
    // connection order, so mConnected is up to date when the list announces the change.
    connect(this, &KUserSet::userAdded, this, &KGroup::onUserAdded);
    connect(this, &KUserSet::userRemoved, this, &KGroup::onUserRemoved);
    mChat = KUserParts::groupChat(this);
}

KGroup::~KGroup()
{
    // The chat was built on a pointer to this group, so it goes while the group is still whole.
    mChat.reset();
    // Members outlive their groups: they must not keep pointing at this one.
    const QList<KUser *> members = users();
    for (KUser *user : members)
        user->removeGroup(this);
}

KNetwork *KGroup::network() const
{
    return mList ? mList->network() : nullptr;
}

void KGroup::setPassword(const QString &password)
{
    if (password == mPassword)
        return;
    mPassword = password;
    emit modified();
}

void KGroup::setCreationDate(const QDate &date)
{
    if (date == mCreationDate)
        return;
    mCreationDate = date;
    emit modified();
}

// An absent child leaves its field alone, while a present but empty one is applied: an empty
// password child clears the password.
void KGroup::updateFromXml(const QDomElement &element)
{
    const QDomElement name = element.firstChildElement(QStringLiteral("name"));
    if (!name.isNull()) {
        const QString text = name.text();
        setName(text.isEmpty() && isDefault() ? QCoreApplication::translate("KGroup", "Default group") : text);
    }
    const QDomElement password = element.firstChildElement(QStringLiteral("password"));
    if (!password.isNull())
        setPassword(password.text());
    const QDomElement date = element.firstChildElement(QStringLiteral("creationdate"));
    if (!date.isNull())
        setCreationDate(QDate::fromString(date.text(), Qt::ISODate));
}

QString KGroup::checkName(const QString &name, KGroup *group)
{
    const QString general =
        QCoreApplication::translate("KGroup", "The name should have between 1 and 32 chars.\nYou can't use %1.")
            .arg(QStringLiteral("#/+&\\"));
    KGroupList *list = group ? group->mList : nullptr;
    if (!list) {
        // A new group is checked against the signed-in network's groups.
        list = KCurrentNetwork::groups();
    }
    // groupByName() ignores case, so "Work" clashes with "work". A group that finds itself is no
    // clash, which lets it change just the case of its name. With no list at all the search is
    // skipped.
    if (list) {
        KGroup *other = list->groupByName(name);
        if (other && other != group)
            return QCoreApplication::translate("KGroup", "This name is already used");
    }
    // Only the default group may go without a name; updateFromXml() then gives it a translated
    // one.
    if (name.isEmpty())
        return group && group->isDefault() ? QString() : general;
    // size() counts UTF-16 units: 32 pass and 33 fail, and an emoji usually takes two or more.
    if (name.size() > 32)
        return general;
    for (const QChar c : QStringLiteral("#/+&\\"))
        if (name.contains(c))
            return general;
    if (name.trimmed() != name)
        return QCoreApplication::translate("KGroup", "This name is already used");
    return QString();
}

QString KGroup::checkPassword(const QString &text)
{
    // Empty text fails here already; 16 characters pass and 17 fail. The loop stops at the first
    // bad character. isLetterOrNumber() follows Unicode, so accented letters pass too.
    bool ok = !text.isEmpty() && text.size() <= 16;
    for (const QChar c : text) {
        if (!ok)
            break;
        ok = c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('.') || c == QLatin1Char('*')
            || c == QLatin1Char('-');
    }
    if (ok)
        return QString();
    return QCoreApplication::translate(
        "KGroup",
        "The password must have between 1 and 16 characters. It can only contain letters, digits or the following characters: -.*_");
}

QIcon KGroup::icon() const
{
    return pngIcon(QStringLiteral(":/icons/group"));
}

// A busy group offers nothing. The default group, id 0, gets two actions, other groups three.
QList<qint32> KGroup::actions() const
{
    if (isBusy())
        return {};
    QList<qint32> ids = {ActionAddContactToCategory, ActionEditCategory};
    if (!isDefault())
        ids.append(ActionDeleteCategory);
    return ids;
}

bool KGroup::execAction(int id, QWidget *view)
{
    switch (id) {
    case ActionAddContactToCategory: KMainServices::prompts().inviteIntoGroup(this, view); return true;
    case ActionEditCategory: KMainServices::prompts().editGroup(this, view); return true;
    case ActionDeleteCategory:
        // actions() does not offer deletion for the default group; this check covers callers that
        // pass the id directly.
        if (isDefault())
            return false;
        KCmdDeleteObjects::confirmAndDelete(this, view, false);
        return true;
    default: return KUserSet::execAction(id, view);
    }
}

// The picture is a built-in resource read at once, so it is never pending; the result is empty if
// the resource cannot be opened.
QByteArray KGroup::avatarData(bool *pending)
{
    if (pending)
        *pending = false;
    QFile file(QStringLiteral(":/avatars/group"));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

KUserList *KGroup::userList() const
{
    KNetwork *net = network();
    return net ? net->users() : nullptr;
}

bool KGroup::dropMimeData(const QMimeData *data)
{
    // A user counts as new when their own group list lacks this group.
    return isDropEnabled() && dropNamesNewUser(data, [this](KUser *user) { return !user->groups().contains(this); });
}

// KUser::addGroup() appends without looking for duplicates and removeGroup() takes out one entry,
// so attach and detach must pair up.
void KGroup::attachUser(KUser *user)
{
    user->addGroup(this);
}

void KGroup::detachUser(KUser *user)
{
    user->removeGroup(this);
}

void KGroup::onUserAdded(KUser *user)
{
    if (!user->isAccepted())
        return;
    auto *contact = static_cast<KUserAccepted *>(user);
    connect(contact, &KUserAccepted::connected, this, &KGroup::addConnected);
    connect(contact, &KUserAccepted::disconnected, this, &KGroup::removeConnected);
    // A contact that is already connected will not signal it again now, so it is taken in here.
    if (contact->isConnected())
        mConnected.add(contact);
}

void KGroup::onUserRemoved(KUser *user)
{
    if (!user->isAccepted())
        return;
    auto *contact = static_cast<KUserAccepted *>(user);
    // Without these disconnects a former member who connects later would be put back into
    // mConnected.
    disconnect(contact, &KUserAccepted::connected, this, &KGroup::addConnected);
    disconnect(contact, &KUserAccepted::disconnected, this, &KGroup::removeConnected);
    if (contact->isConnected())
        mConnected.remove(contact);
}

// Relies on sender(), so it works only as a slot: a direct call finds no contact and does nothing.
void KGroup::addConnected()
{
    if (auto *contact = qobject_cast<KUserAccepted *>(sender())) {
        mConnected.add(contact);
        emit modified();
    }
}

void KGroup::removeConnected()
{
    if (auto *contact = qobject_cast<KUserAccepted *>(sender())) {
        mConnected.remove(contact);
        emit modified();
    }
}
