#pragma once
#include "shares/kshareprompts.h"

// The windows of the share models: the question box, in-place renaming, the customization
// and downloads dialogs. The shared-folder editor and uploads join them as they come.
namespace WSharePrompts {
TSharePrompts prompts();
void install();
}
