#include "data/set_files.h"

GameSetFiles game_set_files(const std::string& base) {
    GameSetFiles files;
    files.base = base;
    files.cfg = base + ".CFG";
    files.hof = base + ".HOF";
    files.hpx = base + ".HPX";
    files.hnx = base + ".HNX";
    for (int c = 1; c <= 6; ++c) files.questions[c - 1] = base + std::to_string(c) + ".DBF";
    return files;
}
