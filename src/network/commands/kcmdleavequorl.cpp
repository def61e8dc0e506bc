/*
 * Asks the user to confirm leaving a community or cancelling a join, then sends the command for
 * it. confirmLeave() builds the command and gives the prompt two callbacks: one starts the
 * command, the other deletes it unsent. Once started, the command frees itself through its base
 * class.
 */
#include "network/commands/kcmdleavequorl.h"

#include "core/kmainservices.h"
#include "network/commands/kcommandprompts.h"
#include "users/kquorl.h"

#include <QPointer>

KCmdLeaveQuorl::KCmdLeaveQuorl()
    : KCmdObjects(2)
{ }

void KCmdLeaveQuorl::startLeave()
{
    startCommand(QStringLiteral("LeaveQuorl"));
}

QString KCmdLeaveQuorl::questionTitle(const KQuorl *quorl)
{
    // Any state other than QuorlAccepted counts as a join still pending; questionText() makes the
    // same choice, so title and text agree.
    return quorl->membershipState() != QuorlAccepted ? tr("Cancel join") : tr("Leave community");
}

QString KCmdLeaveQuorl::questionText(const KQuorl *quorl)
{
    // The title comes from the server: escaped before it joins the rich text.
    const QString name = QLatin1String("<b>") + quorl->title().toHtmlEscaped() + QLatin1String("</b>");
    const QString text = quorl->membershipState() != QuorlAccepted
        ? tr("You are about to cancel the invitation to community %1.").arg(name)
        : tr("You are about to leave the community %1.").arg(name);
    return text + QLatin1String("<br><br>") + tr("Are you sure ?");
}

void KCmdLeaveQuorl::confirmLeave(KQuorl *quorl, QWidget *parent)
{
    if (!quorl)
        return;
    auto *command = new KCmdLeaveQuorl;
    command->addObject(quorl);
    command->setView(parent);
    // The callbacks run later, when the command may already be gone; the guard is then null and
    // they do nothing.
    QPointer<KCmdLeaveQuorl> guard(command);
    KMainServices::prompts().askCommand(
        questionTitle(quorl), questionText(quorl), parent, command,
        [guard] {
            if (guard)
                guard->startLeave();
        },
        [guard] {
            if (guard)
                guard->deleteLater();
        });
}
