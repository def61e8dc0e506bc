#pragma once
#include "core/kobject.h"

#include <QList>

#include <functional>

class QMimeData;
class KUser;
class KUserList;

// An ordered set of users of any kind that does not own them: the base of groups and
// quorls, and the class of the network tree's pseudo-sets -1 all users, -2 unconnected
// users, -3 blocked users and -4 received invitations.
class KUserSet : public KObject
{
    Q_OBJECT
public:
    // Groups and quorls: a member leaves by itself when it announces its deletion.
    KUserSet(EObjectType kind, qint32 id, QObject *parent = nullptr);
    // Pseudo-sets: their owner removes users before they are deleted.
    KUserSet(qint32 id, QObject *parent = nullptr);

    void setDropEnabled(bool enabled) { mDropEnabled = enabled; }
    bool isDropEnabled() const { return mDropEnabled; }
    QList<KUser *> users() const { return mUsers; }
    int count() const { return mUsers.size(); }

    QList<qint32> actions() const override;
    bool execAction(int id, QWidget *view) override;
    QByteArray avatarData(bool *pending = nullptr) override;
    QString subTitle() const override;

    virtual bool dropMimeData(const QMimeData *data);

    // The bytes of the group picture, plain or greyed.
    static QByteArray groupPicture(bool greyed);

signals:
    void userAboutToBeAdded(KUser *user);
    void userAdded(KUser *user);
    void userAboutToBeRemoved(KUser *user);
    void userRemoved(KUser *user);
    void userModified(KUser *user);

public slots:
    void addUser(KUser *user);
    void removeUser(KUser *user);
    void emit_userModified();

protected:
    virtual void attachUser(KUser *user);
    virtual void detachUser(KUser *user);
    // Whether "kobject/user" drag data names a known user for whom isNew holds; the
    // drop tests of a set and of a group differ only in what makes a user new.
    bool dropNamesNewUser(const QMimeData *data, const std::function<bool(KUser *)> &isNew) const;
    // The user list in which dropped ids are looked up: the signed-in network's.
    virtual KUserList *userList() const;

private:
    bool isInvitationSet() const { return kind() == USERSET && id() == -4; }

    QList<KUser *> mUsers;
    bool mDropEnabled = false;
    bool mFollowsDeletions;
};
