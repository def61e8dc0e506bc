#pragma once
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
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
    // Users I invited are remembered between sign-ins, the newest this many, so that one
    // who comes back as a contact is known as made mine by this sign-in.
    static constexpr int MaxInvitedKept = 1000;

    explicit KUserList(KNetwork *network);
    ~KUserList() override;

    void createUser(const QDomElement &element);
    bool updateUser(const QDomElement &element);
    void deleteUser(KUser *user);

    KUser *userById(int id) const { return mById.value(id); }
    KUser *userByName(const QString &name) const { return mByName.value(name.toLower()); }
    QList<KUser *> users() const { return mById.values(); }
    KUserMe *me() const { return mMe; }
    // Whether the user, one I invited, became my contact in this sign-in; true once.
    bool takeNewContact(int id);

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
    void keepInvited(int id);
    void forgetInvited(int id);
    void saveInvited();

    KNetwork *mNetwork;
    QMap<int, KUser *> mById;
    QMap<QString, KUser *> mByName;
    KUserMe *mMe = nullptr;
    KUserAcceptedList *mAccepted;
    KUserInvitedList *mInvited;
    KUserInviteMeList *mInviteMe;
    KUserBannedList *mBanned;
    QList<int> mInvitedKept; // oldest first
    QSet<int> mNewContacts;
};
