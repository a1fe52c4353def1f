// The set a command names: PATH/BASE, its files named as the game names them.
#pragma once

#include <string>

#include "data/set_files.h"

// BASE is cut at its first period and upper-cased, as the game does with its
// argument, and PATH kept as given. False with the reason when no base name is left.
bool set_from_argument(const std::string& argument, FileSet& set, std::string& error);
