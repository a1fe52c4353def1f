/*
 * Derives each file name of a set by appending a fixed suffix to the base name; all_files lists
 * them in the header's order.
 */
#include "data/set_files.h"

std::vector<std::string> FileSet::all_files() const {
    std::vector<std::string> files{cfg_file_name};
    files.insert(files.end(), std::begin(question_file_names), std::end(question_file_names));
    files.insert(files.end(), {hof_file_name, hpx_file_name, hnx_file_name});
    return files;
}

FileSet file_set_of(const std::string& base_name) {
    FileSet set;
    set.base_name = base_name;
    set.cfg_file_name = base_name + ".CFG";
    set.hof_file_name = base_name + ".HOF";
    set.hpx_file_name = base_name + ".HPX";
    set.hnx_file_name = base_name + ".HNX";
    // Category c's table is the base followed by c, so base QUIZ gives QUIZ3.DBF at index 2.
    for (int c = 1; c <= 6; ++c) set.question_file_names[c - 1] = base_name + std::to_string(c) + ".DBF";
    return set;
}
