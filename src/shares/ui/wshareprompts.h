#pragma once
#include "shares/kshareprompts.h"

// The windows of the share models: the question box and in-place renaming. The dialogs of
// customizing, downloading, the shared-folder editor and uploads join them as they come.
namespace WSharePrompts {
TSharePrompts prompts();
void install();
}
