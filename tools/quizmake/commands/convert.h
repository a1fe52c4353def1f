// quizmake convert: a set's text re-encoded from the code page its tables name
// into another one.
#pragma once

#include "set/set_name.h"

// Re-encodes every text field of the set's eight tables into page (code_pages.h),
// rebuilds the name index where a name changed and names the page in every
// table's header, in one change of the locked set. A letter the page lacks
// refuses the whole conversion, listed with where it is; nothing is written then.
// Returns the exit status.
int convert_set(const FileSet& set, int page);
