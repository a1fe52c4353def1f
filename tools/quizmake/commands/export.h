// quizmake export: every question written out as CSV.
#pragma once

#include <ostream>

#include "set/set_name.h"

// Writes every question as CSV: the header row, then one row per question.
int export_questions(const FileSet& set, std::ostream& out);
