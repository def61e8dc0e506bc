#include "network/commands/kcommandprompts.h"

#include <QPointer>

namespace {
TCommandPrompts &installed()
{
    static TCommandPrompts prompts;
    return prompts;
}
} // namespace

void KCommandPrompts::install(const TCommandPrompts &prompts)
{
    installed() = prompts;
}

const TCommandPrompts &KCommandPrompts::prompts()
{
    return installed();
}

QObject *KCommandPrompts::viewObject(QWidget *view)
{
    return view && installed().viewObject ? installed().viewObject(view) : nullptr;
}

void KCommandPrompts::showFailure(EServerCommandError status, QObject *view)
{
    using Code = EServerCommandError;
    if (status == Code::OK || status == Code::ABORTED || status == Code::SID_NOT_FOUND)
        return;
    if (installed().showError)
        installed().showError(status, view);
}

void KCommandPrompts::askText(QObject *command, const TTextEdit &edit, QWidget *parent,
                              const std::function<void(const QString &)> &start)
{
    if (!installed().editText) {
        command->deleteLater();
        return;
    }
    QPointer<QObject> guard(command);
    installed().editText(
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
