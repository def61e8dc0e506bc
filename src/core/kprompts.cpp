/*
 * Keeps empty user lists from reaching the invitation dialogs, and settles questions that no
 * window can show by calling back before returning.
 */
#include "core/kprompts.h"

void KInvitationPrompts::acceptUsers(const QList<KUser *> &users, KGroup *group, QWidget *parent)
{
    if (!users.isEmpty())
        acceptInvitations(users, group, parent);
}

void KInvitationPrompts::refuseUsers(const QList<KUser *> &users, QWidget *parent)
{
    if (!users.isEmpty())
        refuseInvitations(users, parent);
}

// A question nobody can ask is rejected at once.
void KNoPrompts::editText(const TTextEdit &, QWidget *, QObject *, std::function<void(const QString &)>,
                          std::function<void()> rejected)
{
    // Calling an empty std::function throws, so a caller may pass none.
    if (rejected)
        rejected();
}

void KNoPrompts::askCommand(const QString &, const QString &, QWidget *, QObject *, std::function<void()>,
                            std::function<void()> rejected)
{
    // The callback runs inside this call, so the caller's state must be ready before it asks.
    if (rejected)
        rejected();
}
