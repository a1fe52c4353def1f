// A player's record: the name typed at the start, the results of this game.
#pragma once

#include <cstdint>

struct Player {
    char name[10] = {};  // at most 9 characters and the terminator
    std::int16_t points = 0;
    std::int16_t correct = 0;
    std::int16_t wrong = 0;
    std::int16_t won[6] = {};
};
