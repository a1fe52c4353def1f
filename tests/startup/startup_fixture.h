// A test base for start-up: the scripted machine, and the program's state as a
// freshly started program has it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "globals.h"
#include "services/delay.h"
#include "services/keyboard.h"
#include "platform/screen/screen.h"
#include "platform/screen/window_kit.h"
#include "program_state.h"
#include "scripted.h"
#include "startup/game_screen.h"

struct StartupTest : ::testing::Test {
    ScriptedMachine m;

    void SetUp() override {
        reset_program_state();
        sound_on = 0;
    }

    // Cells of a window's interior row, as the screen shows them (UTF-8).
    static std::string window_row(WindowHandle wn, int row, int col, int length) {
        return screen_cols_text(wn_screen_row(wn, row), wn_screen_col(wn, col), wn_screen_col(wn, col + length - 1));
    }
};

// Start-up over the game screen, in made-up colours and labels, as the
// players are asked for.
struct GameScreenStartupTest : StartupTest {
    void SetUp() override {
        StartupTest::SetUp();
        game.window_attr = 0x1F;
        game.border_attr = 0x1E;
        for (auto& c : game.category_tables) c.label = "LABEL";
        build_game_screen();
    }
};

// Compares a screen dump with the expected one kept beside the tests
// (tests/startup/screens/<name>, 25 lines, UTF-8). A screen that differs is
// written to <build>/screens/<name> to look at, or to take over once checked by eye.
inline void expect_screen(const std::string& actual, const std::string& name) {
    std::ifstream in(std::string(QUIZ_SOURCE_DIR) + "/tests/startup/screens/" + name);
    std::stringstream expected;
    expected << in.rdbuf();
    if (actual == expected.str()) return;
    std::filesystem::create_directories(std::string(QUIZ_BINARY_DIR) + "/screens");
    std::ofstream(std::string(QUIZ_BINARY_DIR) + "/screens/" + name) << actual;
    ADD_FAILURE() << "screen " << name << " differs; it is in " << QUIZ_BINARY_DIR << "/screens/" << name << "\n"
                  << actual;
}
