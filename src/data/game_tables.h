// The game's tables as one set: one program at a time writes them (a lock
// taken at the start and at the end of the game), nothing rewrites them while
// a game is played on them (the set is in use from start to end; other games
// may use it too), and the end of a game is
// journalled with what it was about to store, so that a crash at any moment
// leaves the old files or all of the results, never a part.
#pragma once

#include <string>

#include "platform/tables/table_kit.h"
#include "platform/store/store.h"

// Start-up, before anything is read: uses the set until the program ends
// (see use_table_set), finishes what a killed program left unfinished (the
// results of a game that could not store them are stored, and a line says
// so), then stops the program (error page, status 1) when the
// configuration table, the hall of fame or one of its indexes could not take
// the end of the game's writes. Writes nothing itself.
void prepare_game_set();

// Takes the set's lock, showing a line where the message window stands while
// another program holds it; ends the program with status 1 when it cannot.
void lock_game_set();

// What the lock's taker passes to the table kit: the waiting line, the replay,
// the set's ten files (the only ones its journal may name) and what to do
// about a journal that cannot be used.
TableSetHooks game_set_hooks(void (*waiting)());

// The end of the game as the journal keeps it: the question pointers the game
// moved and every player's name, points, correct and wrong answers, from the
// globals. A number the tables could not take is named on the error page and
// ends the program (status 1) before anything is written.
std::string end_of_game_intent();
// Stores the results an intent holds as the end of that game did (pointers
// first, then each player in order), and closes the tables; 0 when done, -1
// when the intent is not one of ours or holds a number the tables cannot take
// (nothing is written then). The globals are left as they were.
int replay_end_of_game(const std::string& intent);
