// The file set: every data file of a game is named from one base name.
#pragma once

#include <string>

#include "platform/tables/file_names.h"  // file_exists, for the game's own tests of its files

// The base name an argument (or the program's own file name) gives: cut at the
// first period of its file-name part. A directory part is kept, so the game's
// files are then looked for in that directory.
std::string base_name_from(const std::string& argument);

// Forms the game's file set, every file name of the game, from this base name.
void form_file_set(const std::string& base);
