#include "network/commands/kcommandprompts.h"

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
