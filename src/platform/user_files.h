// The player's own files: the folder where a program keeps its data for one
// user, and making a folder there as a copy of an installed one.
#pragma once

#include <string>

// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share; empty
// when neither is set.
std::string user_data_home();

// Makes the folder `to` (and any missing parents, private to the user) holding
// a copy of every file directly in `from`. All or nothing: the copy is made
// beside `to` and renamed into place, so `to` never holds half of it. True
// when `to` holds the copy afterwards (also when another process made it first).
bool copy_folder(const std::string& from, const std::string& to);
