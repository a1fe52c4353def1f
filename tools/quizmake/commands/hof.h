// quizmake hof: the hall of fame listed best first.
#pragma once

#include <ostream>

#include "set/set_name.h"

// The hall of fame best first, through the points index as the game lists it.
int list_hall_of_fame(const FileSet& set, std::ostream& out);
