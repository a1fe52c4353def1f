// A test base for play on a real game set: the fixture's tables written into a
// temporary directory, the configuration loaded, the question tables open and
// the game screen built, all as start-up does it, on the scripted machine.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/question_rotation.h"
#include "game/set_text.h"
#include "game_fixture.h"
#include "game_screen_fixture.h"
#include "platform/tables/table_kit.h"
#include "startup/configuration.h"

struct GameTablesTest : ::testing::Test {
    ScriptedMachine m;
    TempDir dir;
    GameFiles files;  // a test changes it before start()

    void SetUp() override { reset_for_play(); }
    void TearDown() override { close_all_tables(); }

    // Writes the game set and brings the game to where the first turn starts.
    void start(std::initializer_list<const char*> names) {
        write_game_files(dir.path(), "QUIZ", files);
        use_game_files(dir.path(), "QUIZ");
        load_configuration();
        open_question_tables();
        build_game_screen();
        game.player_count = 0;
        for (const char* name : names) {
            std::strncpy(game.players[game.player_count].name, name, sizeof game.players[game.player_count].name - 1);
            wn_put_set_text(game.players_window, 0, 9 * game.player_count + 4, name, game.window_attr);
            wn_locate(game.players_window, 2, 9 * game.player_count + 4);
            wn_printf(game.players_window, "%6d", 0);
            ++game.player_count;
        }
    }
};
