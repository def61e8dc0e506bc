#pragma once
#include "network/knetwork.h"

class KMain;

// Where the logic meets the windows: the logic tells through signals and installed
// prompts, and these links answer with the windows that show it. The client installs
// them once at start; tests that need the windows' answers install them too.
namespace KAppLinks {
// How the network's links ask and hand their work to the windows.
KNetwork::TLinkPrompts windowPrompts();
// The windows' link prompts, and the links of the application object's network.
void install(KMain *app);
// The windows that answer one network's signals.
void linkNetwork(KNetwork *network);
}
