#pragma once
#include "transfers/ktrafficitemmodel.h"

// The windows behind the transfer model's questions: the deletion questions, the password
// prompt of a folder that refused a transfer, and the progress of a bulk action.
namespace WTrafficPrompts {
TTrafficPrompts prompts();
void install();
}
