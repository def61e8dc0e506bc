/*
 * Turns the server's user elements into user objects and keeps them indexed by id and by
 * lower-case name until they are deleted. For each element updateUser settles on a postponed
 * refresh, a deletion, a change in place or a replacement, and hands new users to createUser;
 * deleteUser takes a user out of its per-type list and both indexes again. Beside this a bounded
 * list of invited ids is kept in the settings, so that an invited user who turns up as a contact
 * can be reported once through takeNewContact.
 */
#include "users/kuserlist.h"

#include "core/klog.h"
#include "network/knetwork.h"
#include "network/knetworkupdate.h"
#include "users/kuseraccepted.h"
#include "users/kuseracceptedlist.h"
#include "users/kuserbanned.h"
#include "users/kuserbannedlist.h"
#include "users/kuserinvited.h"
#include "users/kuserinvitedlist.h"
#include "users/kuserinviteme.h"
#include "users/kuserinvitemelist.h"
#include "users/kuserme.h"

#include <QDomElement>
#include <QSettings>

namespace {
const char *const kInvitedKey = "Users/Invited";
}

KUserList::KUserList(KNetwork *network)
    : QObject(network)
    , mNetwork(network)
    , mAccepted(new KUserAcceptedList(network))
    , mInvited(new KUserInvitedList(network))
    , mInviteMe(new KUserInviteMeList(network))
    , mBanned(new KUserBannedList(network))
{
    QSettings *settings = mNetwork ? mNetwork->settings() : nullptr;
    // The ids are stored as one text such as "12,40,7"; a missing setting reads as empty text and
    // gives an empty list.
    const QStringList kept = settings
        ? settings->value(QLatin1String(kInvitedKey)).toString().split(u',', Qt::SkipEmptyParts)
        : QStringList();
    for (const QString &text : kept) {
        bool ok = false;
        const int id = text.toInt(&ok);
        // Text that is no number, a repeated id and ids past the limit are dropped. The stored
        // order is kept, because keepInvited removes from the front.
        if (ok && !mInvitedKept.contains(id) && mInvitedKept.size() < MaxInvitedKept)
            mInvitedKept.append(id);
    }
}

KUserList::~KUserList()
{
    // The loop needs this copy, since deleteUser takes entries out of mById while it runs.
    const QList<KUser *> all = users();
    for (KUser *user : all) {
        if (user != mMe)
            deleteUser(user);
    }
    if (mMe)
        deleteUser(mMe);
    // deleteUser calls removeUser on these lists, so they must outlive the users.
    delete mAccepted;
    delete mInvited;
    delete mInviteMe;
    delete mBanned;
}

static int childNumber(const QDomElement &element, const char *tag)
{
    // A missing tag or text that is no number gives 0.
    return element.firstChildElement(QLatin1String(tag)).text().toInt();
}

void KUserList::createUser(const QDomElement &element)
{
    const int id = childNumber(element, "id");
    if (mById.contains(id))
        return;
    KUser *user = nullptr;
    switch (KUser::typeFromTag(element.tagName())) {
    case UserMe:
        // The signed-in user is made once; a "me" under another id would leave two.
        if (mMe)
            return;
        mMe = KUserMe::create(mNetwork, id);
        user = mMe;
        break;
    case UserAccepted: user = mAccepted->createUser(id); break;
    case UserInvited: user = mInvited->createUser(id); break;
    case UserInviteMe: user = mInviteMe->createUser(id); break;
    case UserBanned: user = mBanned->createUser(id); break;
    default: return;
    }
    // The name comes from the element, so it has to be read before the name index is filled.
    user->updateFromXml(element);
    mById.insert(id, user);
    mByName.insert(user->name().toLower(), user);
    if (user->type() == UserInvited) {
        keepInvited(id);
    } else if (user->type() == UserAccepted && mInvitedKept.contains(id)) {
        // Done before userAdded goes out, so its receivers can already ask takeNewContact.
        forgetInvited(id);
        mNewContacts.insert(id);
    }
    if (mNetwork)
        connect(user, &KObject::modified, mNetwork, &KNetwork::onModified);
    connect(user, &KObject::modified, this, &KUserList::emit_userModified);
    if (mNetwork)
        emit mNetwork->objectCreated(user);
    emit userAdded(user);
}

// False means only that the tag is no user type; true does not promise that a user was made or
// changed.
bool KUserList::updateUser(const QDomElement &element)
{
    const EUserType type = KUser::typeFromTag(element.tagName());
    if (type == UserNone)
        return false;
    const int id = childNumber(element, "id");
    if (childNumber(element, "needupdate") != 0) {
        // No details: the full element comes later through the refresher.
        if (mNetwork && mNetwork->updater())
            mNetwork->updater()->addObjectToUpdate(KObject::USER, id);
        return true;
    }
    KUser *user = mById.value(id);
    if (type == UserNotFound) {
        if (user && user->type() == UserInvited)
            forgetInvited(id);
        if (user && user != mMe) {
            qCInfo(lcUsers).nospace() << "user " << id << " not found";
            deleteUser(user);
        }
        return true;
    }
    if (user && user->type() != type) {
        if (user == mMe)
            return true;
        // When invited user 40 arrives as a contact, the id stays kept here; createUser then finds
        // 40 in mInvitedKept and moves it to mNewContacts. With another type the invitation is
        // over.
        if (user->type() == UserInvited && type != UserAccepted)
            forgetInvited(id);
        deleteUser(user);
        user = nullptr;
    }
    if (user)
        user->updateFromXml(element);
    else
        createUser(element);
    return true;
}

bool KUserList::takeNewContact(int id)
{
    return mNewContacts.remove(id);
}

void KUserList::keepInvited(int id)
{
    if (mInvitedKept.contains(id))
        return;
    if (mInvitedKept.size() >= MaxInvitedKept)
        mInvitedKept.removeFirst();
    mInvitedKept.append(id);
    saveInvited();
}

void KUserList::forgetInvited(int id)
{
    if (mInvitedKept.removeAll(id) > 0)
        saveInvited();
}

void KUserList::saveInvited()
{
    QSettings *settings = mNetwork ? mNetwork->settings() : nullptr;
    if (!settings)
        return;
    QStringList ids;
    ids.reserve(mInvitedKept.size());
    for (int id : std::as_const(mInvitedKept))
        ids.append(QString::number(id));
    if (ids.isEmpty())
        settings->remove(QLatin1String(kInvitedKey));
    else
        settings->setValue(QLatin1String(kInvitedKey), ids.join(u','));
}

void KUserList::deleteUser(KUser *user)
{
    // The closing steps run at once; the contact list then forgets the waiting contact.
    if (user->type() == UserAccepted) {
        auto *contact = static_cast<KUserAccepted *>(user);
        if (contact->state() != StateUnconnected)
            contact->abortConnection();
    }
    user->clearBusy();
    // Both signals go out while the user is still indexed, so receivers can still look it up.
    emit userAboutToBeDeleted(user);
    emit user->userAboutToBeDeleted(user);
    switch (user->type()) {
    case UserAccepted: mAccepted->removeUser(static_cast<KUserAccepted *>(user)); break;
    case UserInvited: mInvited->removeUser(static_cast<KUserInvited *>(user)); break;
    case UserInviteMe: mInviteMe->removeUser(static_cast<KUserInviteMe *>(user)); break;
    case UserBanned: mBanned->removeUser(static_cast<KUserBanned *>(user)); break;
    default: break;
    }
    mById.remove(user->id());
    // The name index was made under the name the user had then; drop whichever entry
    // points at this user so no dangling pointer stays behind after a rename.
    const QString key = user->name().toLower();
    if (mByName.value(key) == user)
        mByName.remove(key);
    else
        for (auto it = mByName.begin(); it != mByName.end(); ++it)
            if (it.value() == user) {
                // The iterator is invalid after the erase, so the loop must end here.
                mByName.erase(it);
                break;
            }
    if (user == mMe)
        mMe = nullptr;
    delete user;
}

void KUserList::emit_userModified()
{
    // sender() is set only while a signal is being delivered, so this must be reached through the
    // connection made in createUser.
    emit userModified(qobject_cast<KUser *>(sender()));
}
