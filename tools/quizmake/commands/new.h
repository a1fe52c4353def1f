// Making a new game set, and the hall of fame's upkeep: rebuilding its two
// indexes and listing it.
#pragma once

#include <ostream>

#include "set/game_set.h"

// Creates every table and index of an empty set with good default settings.
// Refuses when any file of the set exists, unless force. Returns the exit status.
int make_new_set(const GameSet& set, bool force);
// Rebuilds the points index and the name index from the hall-of-fame table,
// under the set's lock in one change. Returns the exit status.
int reindex_hall_of_fame(const GameSet& set);
// The rebuild itself, inside a change the caller holds on the locked set: the
// indexes are made from the table as the change sees it (its held writes
// included). The number of records indexed, or -1 after the kit's message.
int rebuild_hall_of_fame_indexes(const GameSet& set);
// Says how many records the rebuilt indexes hold.
void tell_hall_of_fame_indexed(const GameSet& set, int records);
// The hall of fame best first, through the points index as the game lists it.
int list_hall_of_fame(const GameSet& set, std::ostream& out);
