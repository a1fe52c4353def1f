// quizmake show: the settings record in the form set --file reads, so that
// show > s.txt, an edit, and set --file s.txt change just what was edited.
#pragma once

#include <ostream>

#include "set/set_name.h"

// The labels, name, title, colours and melodies as FIELD=VALUE lines with
// comments; the question pointers are left out (the game moves them). Returns
// the exit status.
int show_settings(const FileSet& set, std::ostream& out);
