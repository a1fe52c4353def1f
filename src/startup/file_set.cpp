#include "startup/file_set.h"

#include "data/set_files.h"
#include "globals.h"

std::string base_name_from(const std::string& argument) {
    std::size_t name_start = argument.find_last_of('/');
    name_start = (name_start == std::string::npos) ? 0 : name_start + 1;
    std::size_t period = argument.find('.', name_start);
    return period == std::string::npos ? argument : argument.substr(0, period);
}

void form_file_set(const std::string& base) {
    const GameSetFiles files = game_set_files(base);
    game.base_name = files.base;
    game.cfg_file_name = files.cfg;
    game.hof_file_name = files.hof;
    game.hpx_file_name = files.hpx;
    game.hnx_file_name = files.hnx;
    for (int c = 0; c < 6; ++c) game.question_file_names[c] = files.questions[c];
}
