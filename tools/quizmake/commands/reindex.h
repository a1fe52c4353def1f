// quizmake reindex: the hall of fame's points and name indexes rebuilt from
// its table (repair uses the rebuild too).
#pragma once

#include "set/set_name.h"

// Rebuilds the points index and the name index from the hall-of-fame table,
// under the set's lock in one change. Returns the exit status.
int reindex_hall_of_fame(const FileSet& set);
// The rebuild itself, inside a change the caller holds on the locked set: the
// indexes are made from the table as the change sees it (its held writes
// included). The number of records indexed, or -1 after the kit's message.
int rebuild_hall_of_fame_indexes(const FileSet& set);
// Says how many records the rebuilt indexes hold.
void tell_hall_of_fame_indexed(const FileSet& set, int records);
// The two indexes made on the selected hall-of-fame table; false after the kit's message.
bool make_hall_of_fame_indexes(const FileSet& set);
