#pragma once
#include "network/knetwork.h"

class KMain;
class WOpenNetwork;

// Where the logic meets the windows: the logic tells through signals and installed
// prompts, and these links answer with the windows that show it. The client installs
// them once at start; tests that need the windows' answers install them too.
namespace KAppLinks {
// The windows' link prompts, the program-wide actions' windows, and the links of the
// application object's network.
void install(KMain *app);
// How links talk to the user through the windows (message boxes, the sign-in dialog).
KNetwork::TLinkPrompts windowPrompts();
// How a network makes, opens and deletes its main window.
KNetwork::TMainWindowHooks mainWindowHooks();
// The windows that answer one network's signals.
void linkNetwork(KNetwork *network);
// The sign-in dialog (WOpenNetwork::showDialog). Without a tray to come back from,
// closing it while signed out ends the program: no invisible process is left.
WOpenNetwork *showSignIn(bool autoSignIn, bool show);
}
