// Changing the configuration record: FIELD=VALUE assignments checked against
// the field they go into (its width, and the range that makes sense for it)
// and written together or not at all.
#pragma once

#include <string>
#include <vector>

#include "set/game_set.h"
#include "formats/sources.h"

struct Assignment {
    std::string field;   // as written; compared in upper case
    std::string value;   // UTF-8 as written
    std::string origin;  // where it came from, for messages ("settings.txt: line 4")
};

// "FIELD=VALUE"; false with the reason when there is no '=' or no field name.
bool parse_assignment(const std::string& text, const std::string& origin, Assignment& out, std::string& error);
// A file of FIELD=VALUE lines; blank lines and lines starting with '#' are skipped.
bool read_settings_file(const std::string& path, std::vector<Assignment>& out, std::vector<Problem>& problems);

// Checks every assignment, then writes them all into record 1 of the
// configuration table (appending it when the table has none). Prints what is
// wrong; returns 0, or 1 when nothing was written.
int apply_settings(const GameSet& set, const std::vector<Assignment>& assignments);

// The settings of a new game: labels, name, title, colours, melodies, pointers at 1.
std::vector<Assignment> default_settings(const GameSet& set);
