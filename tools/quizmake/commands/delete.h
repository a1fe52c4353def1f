// quizmake delete: questions taken out of a category's table. The table is
// written anew without them, since the game asks records marked deleted like
// any other.
#pragma once

#include <string>
#include <vector>

#include "set/set_name.h"

// records: record numbers ("4") or ranges ("4-7") as list shows them. Nothing
// is written unless every one names a record of the category. Returns the exit
// status (2 for a record that is not a number or a range).
int delete_questions(const FileSet& set, int category, const std::vector<std::string>& records);
