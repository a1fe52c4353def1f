// The browser's stand-in for the room's lobby. The browser's machine serves no
// room, so the players are always asked for at the keyboard and the lobby is
// never reached; leaving it out keeps its code out of the site's download.
#include "startup/room_lobby.h"

#include "platform/machine.h"

void room_lobby() { program_exit(1, "quizwheel: this edition serves no room"); }
