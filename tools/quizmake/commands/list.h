// Listing the questions: aligned columns for a person at a terminal, CSV in
// the import format (with the record number and the next-question mark as
// extra columns) for a program or a file.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "set/set_name.h"

// The header row of the listing's CSV; import reads it and ignores record and next.
std::vector<std::string> listing_header();

// The categories an operand of 1 to 6 names, or all six for 0.
std::vector<int> chosen_categories(int category);
// Category 1 to 6 from a number or a label of the set; 0 after telling that
// none matches, -1 after a printed failure to read the labels.
int category_argument(const FileSet& set, const std::string& written);

// Writes the questions of category (1 to 6, or 0 for all) with the record each
// category asks next marked. Returns the exit status.
int list_questions(const FileSet& set, int category, bool as_table, std::ostream& out);
// The listing's CSV of category (1 to 6, or 0 for all) into out; false after a printed failure.
bool listing_csv(const FileSet& set, int category, std::string& out);

// True when out is standard output and that is a terminal.
bool is_terminal(const std::ostream& out);
