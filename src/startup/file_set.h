// The file set: every data file of a game is named from one base name.
#pragma once

#include <string>

// The base name an argument (or the program's own file name) gives: cut at the
// first period of its file-name part. A directory part is kept, so the game's
// files are then looked for in that directory.
std::string base_name_from(const std::string& argument);

// Sets base_name and forms every file name of the game from it.
void form_file_set(const std::string& base);

// 1 when the named file can be opened for reading, else 0. Nothing is read.
int file_exists(const std::string& name);
