// A game's files, every one named from its set's base name.
#pragma once

#include <string>

struct GameSetFiles {
    std::string base;
    std::string cfg;            // BASE.CFG
    std::string hof;            // BASE.HOF, the hall of fame
    std::string hpx;            // BASE.HPX, its points index
    std::string hnx;            // BASE.HNX, its name index
    std::string questions[6];   // BASE1.DBF .. BASE6.DBF, categories 1..6 at 0..5
};

GameSetFiles game_set_files(const std::string& base);
