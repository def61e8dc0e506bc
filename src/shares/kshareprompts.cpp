/*
 * Holds one process-wide set of callbacks, empty until install() replaces it whole, and tests the
 * question callback before calling it.
 */
#include "shares/kshareprompts.h"

namespace {
TSharePrompts &installed()
{
    static TSharePrompts prompts;
    return prompts;
}
} // namespace

void KSharePrompts::install(const TSharePrompts &prompts)
{
    installed() = prompts;
}

const TSharePrompts &KSharePrompts::prompts()
{
    return installed();
}

bool KSharePrompts::ask(const QString &title, const QString &text, QWidget *parent)
{
    return installed().ask && installed().ask(title, text, parent);
}
