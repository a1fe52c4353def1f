// The settings as the author writes them: FIELD=VALUE, on the command line
// or as lines of a file.
#pragma once

#include <string>
#include <vector>

#include "formats/sources.h"

struct Assignment {
    std::string field;   // as written; compared in upper case
    std::string value;   // UTF-8 as written
    std::string origin;  // where it came from, for messages ("settings.txt: line 4")
};

// "FIELD=VALUE"; false with the reason when there is no '=' or no field name.
bool parse_assignment(const std::string& text, const std::string& origin, Assignment& out, std::string& error);
// A file of FIELD=VALUE lines; blank lines and lines starting with '#' are skipped.
bool read_settings_file(const std::string& path, std::vector<Assignment>& out, std::vector<Problem>& problems);

