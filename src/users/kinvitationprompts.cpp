/*
 * Keeps one process-wide set of dialog callbacks and forwards requests to it, dropping those with
 * no users or no callback.
 */
#include "users/kinvitationprompts.h"

namespace {
TInvitationPrompts &installed()
{
    // Built on the first call, so install() does not depend on the order of static initialisation.
    static TInvitationPrompts prompts;
    return prompts;
}
} // namespace

void KInvitationPrompts::install(const TInvitationPrompts &prompts)
{
    installed() = prompts;
}

const TInvitationPrompts &KInvitationPrompts::prompts()
{
    return installed();
}

void KInvitationPrompts::acceptUsers(const QList<KUser *> &users, KGroup *group, QWidget *parent)
{
    if (installed().acceptUsers && !users.isEmpty())
        installed().acceptUsers(users, group, parent);
}

void KInvitationPrompts::refuseUsers(const QList<KUser *> &users, QWidget *parent)
{
    if (installed().refuseUsers && !users.isEmpty())
        installed().refuseUsers(users, parent);
}
