// quizmake set: the configuration record changed by FIELD=VALUE assignments checked against
// the field they go into (its width, and the range that makes sense for it)
// and written together or not at all.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "formats/settings_text.h"
#include "set/set_name.h"

// Checks every assignment, then writes them all into record 1 of the
// configuration table (appending it when the table has none). Prints what is
// wrong; returns 0, or 1 when nothing was written.
int apply_settings(const FileSet& set, const std::vector<Assignment>& assignments);

// The settings of a new game: labels, name, the title given, colours, melodies, pointers at 1.
std::vector<Assignment> default_settings(const FileSet& set, const std::string& title);

// The title a new set in the code page starts with (UTF-8): in the first of
// the languages asked for that has a catalog (catalog_of gives its bytes),
// where the page holds every letter of it; else the English.
std::string new_set_title(const std::vector<std::string>& languages,
                          const std::function<std::string(const std::string&)>& catalog_of, int page);
