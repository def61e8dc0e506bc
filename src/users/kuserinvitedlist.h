#pragma once
#include <QList>
#include <QObject>

class KNetwork;
class KUser;
class KUserInvited;

// The users I invited, in creation order; the user list owns them.
class KUserInvitedList : public QObject
{
    Q_OBJECT
public:
    explicit KUserInvitedList(KNetwork *network);

    KUserInvited *createUser(int id);
    void removeUser(KUserInvited *user);
    QList<KUserInvited *> users() const { return mUsers; }

private:
    QList<KUserInvited *> mUsers;
};
