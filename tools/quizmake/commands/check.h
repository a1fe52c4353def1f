// Checking a whole game set the way the game will use it: every table and
// index opens, every field the game reads is there and fits its window, every
// question can be answered, the pointers lie in their tables, and the hall of
// fame's indexes agree with its records.
#pragma once

#include <ostream>

#include "set/set_name.h"

// Lists every problem and warning with its file, record and field. Returns 1
// when there is a problem, 0 when there are none (warnings alone: 0).
int check_set(const FileSet& set, std::ostream& out);
