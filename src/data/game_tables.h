// The game's tables as one set: one program at a time writes them (a lock
// taken at the start and at the end of the game), nothing rewrites them while
// a game is played on them (the set is in use from start to end; other games
// may use it too), and the end of a game is
// journalled with what it was about to store, so that a crash at any moment
// leaves the old files or all of the results, never a part.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "data/player.h"
#include "data/set_files.h"
#include "platform/tables/table_kit.h"
#include "platform/store/store.h"

// The question pointers a game moved, element c-1 for category c: the record
// it moved the pointer to, or nothing where it left the pointer as it found it.
using PointerMoves = std::array<std::optional<double>, 6>;

// What the lock's taker passes to the table kit: the waiting line, the replay
// of an end of a game left in the set's journal, the set's ten files (the only
// ones its journal may name) and what to do about a journal that cannot be used.
TableSetHooks game_set_hooks(const std::string& base, void (*waiting)());

// The end of the game as the journal keeps it: the question pointers the game
// moved and every player's name, points, correct and wrong answers. A number
// the tables could not take is named on the error page and ends the program
// (status 1) before anything is written.
std::string end_of_game_intent(const FileSet& files, const PointerMoves& moves, const Player* players,
                               int count);
// Stores the results an intent holds in the set of this base name as the end
// of that game did (pointers first, then each player in order), and closes the
// tables; 0 when done, -1 when the intent is not one of ours or holds a number
// the tables cannot take (nothing is written then).
int replay_end_of_game(const std::string& base, const std::string& intent);

// Writes the moved pointers into the configuration table, which it opens for
// writing and leaves open and selected; a pointer not moved keeps what the
// table holds now (another game may have moved it since this one began).
// Ends the program (status 1) when the table cannot be opened.
TableHandle write_question_pointers(const std::string& cfg_file, const PointerMoves& moves);
