// The files of one game, named from PATH/BASE the way the game names them from
// its base name.
#pragma once

#include <string>
#include <vector>

struct GameSet {
    std::string base;          // PATH/BASE with BASE upper-cased
    std::string cfg, hof, hpx, hnx;
    std::string questions[6];  // categories 1 to 6
    std::vector<std::string> all_files() const;
};

// BASE is cut at its first period and upper-cased, as the game does with its
// argument. False with the reason when no base name is left.
bool game_set_from(const std::string& argument, GameSet& set, std::string& error);
