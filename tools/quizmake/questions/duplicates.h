// Questions asked twice: two questions are the same when their texts are,
// the lines joined, case and runs of blanks ignored.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "formats/page_text.h"
#include "formats/sources.h"
#include "set/set_name.h"

// The text by which questions are compared: the page's bytes with its lines
// joined (a line break counts as a blank), letters in upper case, every run of
// blanks one blank, none at the ends.
std::string question_key(std::string_view text, int page);
std::string question_key(const std::string (&lines)[3], int page);

// For each key, the index of the first earlier key equal to it, or npos.
std::vector<std::size_t> earlier_same(const std::vector<std::string>& keys);

// Adds a problem for every source question that is already in one of the
// set's categories (but those in replaced, 1 to 6, whose questions the
// sources replace) or that came earlier in the sources, their texts
// converted as into_set says. Sources whose text cannot be converted are left
// to the other checks. False after a printed failure to read the set.
bool find_duplicates(const FileSet& set, const std::vector<int>& replaced, const std::vector<SourceQuestion>& sources,
                     const PageConversion& into_set, std::vector<Problem>& problems);
