// Questions asked twice: two questions are the same when their texts are,
// the lines joined, case and runs of blanks ignored.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "set/game_set.h"
#include "formats/sources.h"

// The text by which questions are compared: code page 437 with its lines
// joined (a line break counts as a blank), letters in upper case, every run of
// blanks one blank, none at the ends.
std::string question_key(std::string_view cp437_text);
std::string question_key(const std::string (&lines)[3]);

// For each key, the index of the first earlier key equal to it, or npos.
std::vector<std::size_t> earlier_same(const std::vector<std::string>& keys);

// Adds a problem for every source question that is already in one of the
// set's categories (but those in replaced, 1 to 6, whose questions the
// sources replace) or that came earlier in the sources. Sources whose text
// cannot be converted are left to the other checks. False after a printed
// failure to read the set.
bool find_duplicates(const GameSet& set, const std::vector<int>& replaced, const std::vector<SourceQuestion>& sources,
                     std::vector<Problem>& problems);
