#pragma once
#include <QIcon>

// The icons of users: a figure (red for me, blue for the others; female or male), dimmed
// when not connected, with the mark of the relation and, at 24 pixels, the presence.
// relation is 0 (me), 16 (contact), 32 (invited), 48 (refused), 64 (invites me) or 80
// (blocked); state 0 (here), 4 (busy), 8 (not connected) or 12 (connected). All are drawn
// together when the first is asked for.
QIcon userIcon(int relation, int state, bool female);
// Lets the icons go (at the end of the program).
void releaseUserIcons();
