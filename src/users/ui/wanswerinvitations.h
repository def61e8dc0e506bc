#pragma once
#include "network/commands/kcmdobjects.h"
#include "users/kgroup.h"
#include "users/kuser.h"
#include "widgets/wdialog.h"

#include <QList>
#include <QPointer>

class KUserInviteMe;
class QCheckBox;
class QLineEdit;
class WGroupComboBox;

// Accepts ("AcceptUsers") or refuses ("RefuseUsers") the invitations of users who invite
// me, in one command, with an optional message and either the group the new contacts go
// into or whether the refused users are blocked. Tells when I, or an inviting user,
// have no room left for another contact.
class WAnswerInvitations : public WDialog
{
    Q_OBJECT
public:
    static constexpr int MaxMessageLength = 256;

    WAnswerInvitations(const QString &command, const QList<KUser *> &users, KGroup *group, QWidget *parent);

    static WAnswerInvitations *acceptUsers(const QList<KUser *> &users, KGroup *group, QWidget *parent);
    static WAnswerInvitations *acceptUsers(const QList<KUserInviteMe *> &users, KGroup *group, QWidget *parent);
    static WAnswerInvitations *refuseUsers(const QList<KUser *> &users, QWidget *parent);
    static WAnswerInvitations *refuseUsers(const QList<KUserInviteMe *> &users, QWidget *parent);
    // What the dialog ends with when I (myLimit) or the inviting users have no room left
    // for another contact; oneUser when it answered a single user.
    static QString limitText(bool myLimit, bool oneUser);
    QString command() const { return mCommand; }
    QList<KUser *> users() const;
    QLineEdit *messageEdit() const { return mMessageEdit; }
    WGroupComboBox *groupBox() const { return mGroupBox; }
    QCheckBox *blockBox() const { return mBlockBox; }
    // The command while it runs (null before and after).
    KCmdObjects *pendingCommand() const { return mPending; }

public slots:
    void sendAnswer();
    void answerDone();

private:
    QString mCommand;
    QPointer<KGroup> mGroup;
    QList<QPointer<KUser>> mUsers;
    QLineEdit *mMessageEdit = nullptr;
    WGroupComboBox *mGroupBox = nullptr;
    QCheckBox *mBlockBox = nullptr;
    QPointer<KCmdObjects> mPending;
};
