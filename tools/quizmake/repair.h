// A table's record count against its file: another program, or a write cut
// short between a record and the count behind it, can leave whole records the
// header does not count (the next append would overwrite them) or a count
// beyond the end of the file. check reports it; repair sets the count from the file.
#pragma once

#include <cstdint>
#include <string>

#include "game_set.h"

struct RecordCount {
    std::int64_t counted = 0;  // bytes 4 to 7 of the header
    std::int64_t whole = 0;    // whole records between the header and the end of the file
};

// The two numbers of a table whose record length is known (the kit opened it);
// false when the file cannot be read.
bool read_record_count(const std::string& path, int record_length, RecordCount& out);

// Says for every table of the set whose count differs from its file what the
// count becomes, then writes it (a hall of fame also gets its indexes rebuilt);
// with dry_run it only says so. Returns the exit status.
int repair_set(const GameSet& set, bool dry_run);
