#include "startup/file_set.h"

#include <cstdio>

#include "data/set_files.h"
#include "globals.h"
#include "platform/tables/file_names.h"

std::string base_name_from(const std::string& argument) {
    std::size_t name_start = argument.find_last_of('/');
    name_start = (name_start == std::string::npos) ? 0 : name_start + 1;
    std::size_t period = argument.find('.', name_start);
    return period == std::string::npos ? argument : argument.substr(0, period);
}

void form_file_set(const std::string& base) {
    const GameSetFiles files = game_set_files(base);
    base_name = files.base;
    cfg_file_name = files.cfg;
    hof_file_name = files.hof;
    hpx_file_name = files.hpx;
    hnx_file_name = files.hnx;
    for (int c = 0; c < 6; ++c) question_file_names[c] = files.questions[c];
}

// Looks for the file as the table kit will open it (last component upper-cased,
// matched regardless of case), so a table that the test finds is one the kit opens.
int file_exists(const std::string& name) {
    FoundFile found = find_table_file(table_file_name(name, ""));
    if (found.outcome == FoundFile::ambiguous) return 1;  // the kit's error page names the candidates
    if (found.outcome != FoundFile::found) return 0;
    std::FILE* f = std::fopen(found.path.c_str(), "rb");
    if (!f) return 0;
    std::fclose(f);
    return 1;
}
