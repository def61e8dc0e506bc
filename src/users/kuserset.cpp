/*
 * Holds an ordered list of users and turns its changes into signals that a model can follow: one
 * before the list changes, one after it, then modified(). A member's own modified() is passed on
 * as userModified(). Sets made with a kind also drop a member that announces its deletion, while
 * pseudo-sets leave that to their owner. Set -4 adds the actions that answer all invitations.
 */
#include "users/kuserset.h"
#include "core/kactionid.h"

#include "core/pngpicture.h"
#include "network/kcurrentnetwork.h"
#include "core/kmainservices.h"
#include "core/kprompts.h"
#include "users/kuser.h"
#include "users/kuserinvitemelist.h"
#include "users/kuserlist.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDataStream>
#include <QMimeData>

namespace {
// Both pictures are made in one go, so a plain picture that is not null means that the greyed one
// exists too.
QByteArray *sGroupPicture = nullptr;
QByteArray *sGroupPictureGreyed = nullptr;

void releaseGroupPictures()
{
    delete sGroupPicture;
    sGroupPicture = nullptr;
    delete sGroupPictureGreyed;
    sGroupPictureGreyed = nullptr;
}

QByteArray pngBytes(const QPixmap &pixmap)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    pixmap.save(&buffer, "PNG");
    return bytes;
}

void makeGroupPictures()
{
    if (sGroupPicture)
        return;
    const QPixmap plain = pngPixmap(QStringLiteral(":/avatars/group"));
    sGroupPicture = new QByteArray(pngBytes(plain));
    const QPixmap greyed = greyedPixmap(plain);
    sGroupPictureGreyed = new QByteArray(pngBytes(greyed));
    // Frees the bytes when the application object is destroyed; reached only by the call that made
    // them.
    qAddPostRoutine(releaseGroupPictures);
}
} // namespace

// The group pictures are made when first shown: reading and encoding them took a good
// part of the time from the server's answer to an open network.
KUserSet::KUserSet(EObjectType kind, qint32 id, QObject *parent)
    : KObject(kind, id, parent)
    , mFollowsDeletions(true)
{ }

KUserSet::KUserSet(qint32 id, QObject *parent)
    : KObject(USERSET, id, parent)
    , mFollowsDeletions(false)
{ }

QByteArray KUserSet::groupPicture(bool greyed)
{
    makeGroupPictures();
    return greyed ? *sGroupPictureGreyed : *sGroupPicture;
}

QList<qint32> KUserSet::actions() const
{
    // Depends on the set being empty or not, so addUser() and removeUser() emit actionsChanged()
    // when set -4 gains its first or loses its last user.
    if (!isBusy() && isInvitationSet() && !mUsers.isEmpty())
        return {ActionAcceptAllInvitations, ActionRefuseAllInvitations};
    return {};
}

bool KUserSet::execAction(int id, QWidget *view)
{
    if (id == ActionAcceptAllInvitations || id == ActionRefuseAllInvitations) {
        // Every user who invites me, also one this set does not hold.
        QList<KUser *> users;
        if (KUserList *list = KCurrentNetwork::users()) {
            for (KUserInviteMe *user : list->inviteMeList()->users())
                users.append(user);
        }
        if (id == ActionAcceptAllInvitations)
            KMainServices::prompts().acceptUsers(users, nullptr, view);
        else
            KMainServices::prompts().refuseUsers(users, view);
        return true;
    }
    return KObject::execAction(id, view);
}

QByteArray KUserSet::avatarData(bool *pending)
{
    if (pending)
        *pending = false;
    // Only the unconnected users, set -2, get the greyed picture.
    return groupPicture(id() == -2);
}

QString KUserSet::subTitle() const
{
    // A plain int(): the catalogue's extractor loses a call whose arguments hold a template.
    return QCoreApplication::translate("KUserSet", "%n user(s)", nullptr, int(mUsers.size()));
}

void KUserSet::addUser(KUser *user)
{
    // Listeners still see the old list here. attachUser() runs after the append and before
    // userAdded(), so a derived set has done its own part when they hear of the new user.
    emit userAboutToBeAdded(user);
    mUsers.append(user);
    attachUser(user);
    emit userAdded(user);
    if (mFollowsDeletions)
        connect(user, &KUser::userAboutToBeDeleted, this, &KUserSet::removeUser);
    connect(user, &KObject::modified, this, &KUserSet::emit_userModified);
    if (isInvitationSet() && mUsers.size() == 1)
        emit actionsChanged(this);
    emit modified();
}

void KUserSet::removeUser(KUser *user)
{
    // Both connections are cut first, so nothing the user emits during its removal comes back as
    // userModified() or as a second removal.
    if (mFollowsDeletions)
        disconnect(user, &KUser::userAboutToBeDeleted, this, &KUserSet::removeUser);
    disconnect(user, &KObject::modified, this, &KUserSet::emit_userModified);
    emit userAboutToBeRemoved(user);
    mUsers.removeOne(user);
    detachUser(user);
    emit userRemoved(user);
    if (isInvitationSet() && mUsers.isEmpty())
        emit actionsChanged(this);
    emit modified();
}

void KUserSet::emit_userModified()
{
    // sender() names the user only while a member's signal is being delivered, so this works as a
    // slot and not as a plain call.
    emit userModified(qobject_cast<KUser *>(sender()));
}

void KUserSet::attachUser(KUser *) { }

void KUserSet::detachUser(KUser *) { }

KUserList *KUserSet::userList() const
{
    return KCurrentNetwork::users();
}

bool KUserSet::dropNamesNewUser(const QMimeData *data, const std::function<bool(KUser *)> &isNew) const
{
    const QString type = kindMimeType(USER);
    if (!data || !data->hasFormat(type))
        return false;
    // The data is a run of pairs of 32-bit numbers, user id and source set. A cut-off pair ends
    // the reading, but the ids before it count: 20 bytes hold two whole pairs and half of a third,
    // which gives two ids.
    QList<qint32> ids;
    QDataStream stream(data->data(type));
    while (!stream.atEnd()) {
        qint32 userId = 0;
        qint32 sourceSet = 0;
        stream >> userId >> sourceSet;
        if (stream.status() != QDataStream::Ok)
            break;
        ids.append(userId);
    }
    KUserList *list = userList();
    if (!list)
        return false;
    for (qint32 userId : ids) {
        KUser *user = list->userById(userId);
        // One new user is enough: for ids 5 and 7 with 5 already in the set, 7 decides for true.
        // Ids missing from the user list are passed over.
        if (user && isNew(user))
            return true;
    }
    return false;
}

bool KUserSet::dropMimeData(const QMimeData *data)
{
    // Only answers whether the drop would bring someone new; it adds nobody.
    return mDropEnabled && dropNamesNewUser(data, [this](KUser *user) { return !mUsers.contains(user); });
}
