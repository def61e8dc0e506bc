#include "users/kuseracceptedlist.h"

#include "network/knetwork.h"
#include "users/kuseraccepted.h"

KUserAcceptedList::KUserAcceptedList(KNetwork *network)
    : QObject(network)
{
}

KUserAccepted *KUserAcceptedList::createUser(int id)
{
    auto *contact = new KUserAccepted(qobject_cast<KNetwork *>(parent()), id);
    mContacts.append(contact);
    emit userAdded(contact);
    return contact;
}

void KUserAcceptedList::removeUser(KUserAccepted *contact)
{
    // A queued contact leaves the dial queues here once there are dial queues.
    emit userAboutToBeDeleted(contact);
    mContacts.removeOne(contact);
}
