#pragma once
#include <QList>
#include <QObject>

class KNetwork;
class KUser;
class KUserInviteMe;

// The users who invite me, in creation order; the user list owns them.
class KUserInviteMeList : public QObject
{
    Q_OBJECT
public:
    explicit KUserInviteMeList(KNetwork *network);

    KUserInviteMe *createUser(int id);
    void removeUser(KUserInviteMe *user);
    QList<KUserInviteMe *> users() const { return mUsers; }

signals:
    void userAboutToBeAdded(KUser *user);
    void userAddedToList(KUser *user);
    void userAboutToBeRemoved(KUser *user);
    void userRemovedFromList(KUser *user);

private:
    QList<KUserInviteMe *> mUsers;
};
