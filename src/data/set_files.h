// A set's ten files, every one named from its base name. The game, the lock's
// hooks, the end of the game and quizmake all name a set's files here.
#pragma once

#include <string>
#include <vector>

struct FileSet {
    std::string base_name;               // PATH/BASE: the files are found beside it
    std::string cfg_file_name;           // BASE.CFG, the configuration
    std::string hof_file_name;           // BASE.HOF, the hall of fame
    std::string hpx_file_name;           // BASE.HPX, its points index
    std::string hnx_file_name;           // BASE.HNX, its name index
    std::string question_file_names[6];  // BASE1.DBF .. BASE6.DBF, categories 1..6 at 0..5

    // The configuration, the six question tables, the hall of fame and its
    // two indexes, in that order.
    std::vector<std::string> all_files() const;
};

// The files of the set of this base name. Nothing is cut or changed: an empty
// base names ".CFG", "1.DBF" and so on.
FileSet file_set_of(const std::string& base_name);
