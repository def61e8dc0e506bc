#include "users/kuserinvitedlist.h"

#include "network/knetwork.h"
#include "users/kuserinvited.h"

KUserInvitedList::KUserInvitedList(KNetwork *network)
    : QObject(network)
{ }

KUserInvited *KUserInvitedList::createUser(int id)
{
    auto *user = new KUserInvited(qobject_cast<KNetwork *>(parent()), id);
    mUsers.append(user);
    return user;
}

void KUserInvitedList::removeUser(KUserInvited *user)
{
    mUsers.removeOne(user);
}
