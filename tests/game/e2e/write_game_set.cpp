// Writes the tests' small game set (three questions a category, "ABCD"[(c + n) % 4]
// right for question n of category c) with two champions, for the game played in tmux.
// Usage: write_game_set DIRECTORY BASE
#include <cstdio>
#include <exception>

#include "game_fixture.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DIRECTORY BASE\n", argv[0]);
        return 2;
    }
    try {
        GameFiles game;
        game.champions = {{"ANN   ", 300, 5, 2}, {"ZED   ", 50, 1, 3}};
        write_game_files(argv[1], argv[2], game);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
