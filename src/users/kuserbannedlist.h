#pragma once
#include <QList>
#include <QObject>

class KNetwork;
class KUser;
class KUserBanned;

// The users I blocked, in creation order; the user list owns them.
class KUserBannedList : public QObject
{
    Q_OBJECT
public:
    explicit KUserBannedList(KNetwork *network);

    KUserBanned *createUser(int id);
    void removeUser(KUserBanned *user);
    QList<KUserBanned *> users() const { return mUsers; }

signals:
    void userAboutToBeAdded(KUser *user);
    void userAddedToList(KUser *user);
    void userAboutToBeRemoved(KUser *user);
    void userRemovedFromList(KUser *user);

private:
    QList<KUserBanned *> mUsers;
};
