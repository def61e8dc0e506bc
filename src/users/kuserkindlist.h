#pragma once
#include <QList>
#include <QObject>

class KNetwork;
class KUser;

// What the views watch on a list of one kind of user (blocked users, users who invite
// me): the four signals around every change.
class KUserKindList : public QObject
{
    Q_OBJECT
signals:
    void userAboutToBeAdded(KUser *user);
    void userAddedToList(KUser *user);
    void userAboutToBeRemoved(KUser *user);
    void userRemovedFromList(KUser *user);

protected:
    explicit KUserKindList(KNetwork *network);

    KNetwork *network() const;
};

// The users of one kind, in creation order; the user list owns them, this list does not.
template <class User> class KUserKindListOf : public KUserKindList
{
public:
    User *createUser(int id)
    {
        auto *user = new User(network(), id);
        emit userAboutToBeAdded(user);
        mUsers.append(user);
        emit userAddedToList(user);
        return user;
    }

    // Signals are sent even for a user that is not in the list.
    void removeUser(User *user)
    {
        emit userAboutToBeRemoved(user);
        mUsers.removeOne(user);
        emit userRemovedFromList(user);
    }

    QList<User *> users() const { return mUsers; }

protected:
    using KUserKindList::KUserKindList;

private:
    QList<User *> mUsers;
};
