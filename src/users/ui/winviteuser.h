#pragma once
#include "network/commands/kcmdsearchusers.h"
#include "users/kgroup.h"
#include "widgets/wwizard.h"

#include <QList>
#include <QPointer>

class KUser;

// The "User invitation" wizard: a user of the program found by name, friends reached
// through the website, or friends reached by e-mail. It holds what its pages share: the
// destination group, the last user search and the users it found.
class WInviteUser : public WWizard
{
    Q_OBJECT
public:
    enum EPage {
        PageWelcome = 0,
        PageName = 1,
        PageUsers = 2,
        PageEmail = 4
    };

    WInviteUser(KGroup *group, const QString &name, const QString &message, QWidget *parent);
    ~WInviteUser() override;

    static WInviteUser *inviteNew(QWidget *parent);
    static WInviteUser *inviteUserByName(const QString &name, const QString &message, QWidget *parent);
    // One user by name into a group (a blocked user dropped on the group).
    static WInviteUser *inviteUserIntoGroup(const QString &name, KGroup *group, const QString &message,
                                            QWidget *parent);
    // Null for no user.
    static WInviteUser *inviteUser(KUser *user, QWidget *parent);
    static WInviteUser *inviteIntoGroup(KGroup *group, QWidget *parent);

    KGroup *group() const { return mGroup; }
    bool hasGroup() const { return mHadGroup; }
    QString name() const { return mName; }
    QString message() const { return mMessage; }
    TUserSearchCriteria criteria() const { return mCriteria; }
    void setCriteria(const TUserSearchCriteria &criteria) { mCriteria = criteria; }
    bool isAllFound() const { return mAllFound; }
    void setAllFound(bool allFound) { mAllFound = allFound; }
    QList<TUserDetails *> users() const { return mUsers; }
    void clearUsers();
    // The wizard owns the record from now on.
    void addUser(TUserDetails *user);

private:
    QPointer<KGroup> mGroup;
    bool mHadGroup = false;
    QString mName;
    QString mMessage;
    TUserSearchCriteria mCriteria;
    bool mAllFound = false;
    QList<TUserDetails *> mUsers;
};
