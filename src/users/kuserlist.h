#pragma once
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

class QDomElement;
class KNetwork;
class KUser;
class KUserMe;
class KUserAcceptedList;
class KUserInvitedList;
class KUserInviteMeList;
class KUserBannedList;

// Every user object of the signed-in network. The only place where users are made,
// replaced and deleted, always from the server's user elements.
class KUserList : public QObject
{
    Q_OBJECT
public:
    explicit KUserList(KNetwork *network);
    ~KUserList() override;

    void createUser(const QDomElement &element);
    bool updateUser(const QDomElement &element);
    void deleteUser(KUser *user);

    KUser *userById(int id) const { return mById.value(id); }
    KUser *userByName(const QString &name) const { return mByName.value(name.toLower()); }
    QList<KUser *> users() const { return mById.values(); }
    KUserMe *me() const { return mMe; }

    KUserAcceptedList *acceptedList() const { return mAccepted; }
    KUserInvitedList *invitedList() const { return mInvited; }
    KUserInviteMeList *inviteMeList() const { return mInviteMe; }
    KUserBannedList *bannedList() const { return mBanned; }

signals:
    void userAdded(KUser *user);
    void userModified(KUser *user);
    void userAboutToBeDeleted(KUser *user);

public slots:
    void emit_userModified();

private:
    KNetwork *mNetwork;
    QMap<int, KUser *> mById;
    QMap<QString, KUser *> mByName;
    KUserMe *mMe = nullptr;
    KUserAcceptedList *mAccepted;
    KUserInvitedList *mInvited;
    KUserInviteMeList *mInviteMe;
    KUserBannedList *mBanned;
};
