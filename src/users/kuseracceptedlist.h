#pragma once
#include "users/kuseracceptedset.h"

#include <QList>
#include <QObject>

class KNetwork;
class KUserAccepted;

// Every contact of the signed-in network, in creation order, and the set of those
// connected now. The user list owns the contacts. Dialling, the dial queues and the
// keep-alive join this class with the contacts' connections.
class KUserAcceptedList : public QObject
{
    Q_OBJECT
public:
    explicit KUserAcceptedList(KNetwork *network);

    KUserAccepted *createUser(int id);
    void removeUser(KUserAccepted *contact);
    QList<KUserAccepted *> users() const { return mContacts; }

    QList<KUserAccepted *> connectedUsers() const { return mConnected.users(); }
    KUserAcceptedSet *connectedSet() { return &mConnected; }

signals:
    void userAdded(KUserAccepted *contact);
    void userAboutToBeDeleted(KUserAccepted *contact);

private:
    QList<KUserAccepted *> mContacts;
    KUserAcceptedSet mConnected;
};
