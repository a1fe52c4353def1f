// quizmake edit: the questions of a set, or of one category, in the author's
// editor as the listing's CSV; checked as import checks them when the editor
// is left, and written only when the whole file is good.
#pragma once

#include <istream>

#include "set/set_name.h"

// category: 1 to 6, or 0 for all. answers: where the author's reply comes
// from when the file has problems (edit again or abandon). Returns the exit
// status: 0 also when nothing was changed in the editor.
int edit_questions(const FileSet& set, int category, bool allow_duplicates, std::istream& answers);
