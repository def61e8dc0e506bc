#pragma once
#include "transfers/ktrafficitemmodel.h"

// The windows behind the transfer model's questions: the deletion questions and the
// password prompt of a folder that refused a transfer.
namespace WTrafficPrompts {
TTrafficPrompts prompts();
void install();
}
