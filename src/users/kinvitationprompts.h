#pragma once
#include <QList>

#include <functional>

class KGroup;
class KUser;
class QWidget;

// How the logic opens the dialog that answers invitations: the windows install these
// once (the logic has no window of its own). Without them nothing opens.
struct TInvitationPrompts
{
    // Without blocking: accept the invitations of these users, into the group when one
    // is given (the group then cannot be changed).
    std::function<void(const QList<KUser *> &users, KGroup *group, QWidget *parent)> acceptUsers;
    // Without blocking: refuse the invitations of these users, blocking them on request.
    std::function<void(const QList<KUser *> &users, QWidget *parent)> refuseUsers;
};

namespace KInvitationPrompts {
void install(const TInvitationPrompts &prompts);
const TInvitationPrompts &prompts();
void acceptUsers(const QList<KUser *> &users, KGroup *group, QWidget *parent);
void refuseUsers(const QList<KUser *> &users, QWidget *parent);
}
