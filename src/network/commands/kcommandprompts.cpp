/*
 * Links the server commands to the application's prompt service, keeping back statuses that need
 * no message and shielding the callbacks from a deleted command.
 */
#include "network/commands/kcommandprompts.h"

#include "core/kmainservices.h"

#include <QPointer>

QObject *KCommandAsk::viewObject(QWidget *view)
{
    return view ? KMainServices::prompts().viewObject(view) : nullptr;
}

void KCommandAsk::showFailure(EServerCommandError status, QObject *view)
{
    using Code = EServerCommandError;
    if (status == Code::OK || status == Code::ABORTED || status == Code::SID_NOT_FOUND)
        return;
    KMainServices::prompts().showCommandError(status, view);
}

void KCommandAsk::askText(QObject *command, const TTextEdit &edit, QWidget *parent,
                          const std::function<void(const QString &)> &start)
{
    // If the command is deleted while the prompt is open, the guard becomes null and both
    // callbacks do nothing.
    QPointer<QObject> guard(command);
    KMainServices::prompts().editText(
        edit, parent, command,
        [guard, start](const QString &text) {
            if (guard)
                start(text);
        },
        [guard] {
            if (guard)
                guard->deleteLater();
        });
}
