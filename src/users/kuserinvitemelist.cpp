#include "users/kuserinvitemelist.h"

#include "network/knetwork.h"
#include "users/kuserinviteme.h"

KUserInviteMeList::KUserInviteMeList(KNetwork *network)
    : QObject(network)
{
}

KUserInviteMe *KUserInviteMeList::createUser(int id)
{
    auto *user = new KUserInviteMe(qobject_cast<KNetwork *>(parent()), id);
    emit userAboutToBeAdded(user);
    mUsers.append(user);
    emit userAddedToList(user);
    return user;
}

void KUserInviteMeList::removeUser(KUserInviteMe *user)
{
    emit userAboutToBeRemoved(user);
    mUsers.removeOne(user);
    emit userRemovedFromList(user);
}
