// quizmake new: an empty game set with good default settings.
#pragma once

#include "set/set_name.h"

// Creates every table and index of an empty set with good default settings.
// Refuses when any file of the set exists, unless force. Every table names
// page (code_pages.h) in its header. Returns the exit status.
int make_new_set(const FileSet& set, bool force, int page);
