/*
 * Derives a base name from an argument and stores every file name built from it in game.file_set.
 */
#include "startup/file_set.h"

#include "data/set_files.h"
#include "globals.h"

std::string base_name_from(const std::string& argument) {
    std::size_t name_start = argument.find_last_of('/');
    name_start = (name_start == std::string::npos) ? 0 : name_start + 1;
    // The period is looked for only after the last slash: games/q.v2/DEMO.CFG gives
    // games/q.v2/DEMO.
    std::size_t period = argument.find('.', name_start);
    return period == std::string::npos ? argument : argument.substr(0, period);
}

void form_file_set(const std::string& base) { game.file_set = file_set_of(base); }
