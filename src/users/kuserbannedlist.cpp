#include "users/kuserbannedlist.h"

#include "network/knetwork.h"
#include "users/kuserbanned.h"

KUserBannedList::KUserBannedList(KNetwork *network)
    : QObject(network)
{
}

KUserBanned *KUserBannedList::createUser(int id)
{
    auto *user = new KUserBanned(qobject_cast<KNetwork *>(parent()), id);
    emit userAboutToBeAdded(user);
    mUsers.append(user);
    emit userAddedToList(user);
    return user;
}

void KUserBannedList::removeUser(KUserBanned *user)
{
    emit userAboutToBeRemoved(user);
    mUsers.removeOne(user);
    emit userRemovedFromList(user);
}
