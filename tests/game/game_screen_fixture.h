// Test bases for the game's play on the scripted machine: fresh globals, and
// the game screen built as start-up builds it, with helpers to read windows.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/spinner.h"
#include "globals.h"
#include "services/delay.h"
#include "services/keyboard.h"
#include "platform/screen/screen.h"
#include "platform/screen/window_kit.h"
#include "program_state.h"
#include "scripted.h"
#include "startup/game_screen.h"

// Everything the game keeps between calls, back as at program start (sound on,
// so tones are recorded; the timing is the same either way).
inline void reset_for_play() {
    reset_program_state();
    sound_on = 1;
}

// A window's interior cell.
inline Cell cell(WindowHandle wn, int row, int col) { return screen_get(wn_screen_row(wn, row), wn_screen_col(wn, col)); }
// Interior bytes of a window row, code page 437 as they are.
inline std::string row_bytes(WindowHandle wn, int row, int col, int length) {
    std::string out;
    for (int c = col; c < col + length; ++c) out += static_cast<char>(cell(wn, row, c).ch);
    return out;
}
// A whole interior row of the given width, trailing blanks cut.
inline std::string row_text(WindowHandle wn, int row, int width = 40) {
    std::string out = row_bytes(wn, row, 0, width);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}
inline std::string screen_bytes(int row, int col, int length) {
    std::string out;
    for (int c = col; c < col + length; ++c) out += static_cast<char>(screen_get(row, c).ch);
    return out;
}
inline void set_player(int p, const char* name) {
    std::strncpy(game.players[p].name, name, sizeof game.players[p].name - 1);
}

// The game screen alone, with made-up colours and labels: no tables.
struct GameScreenTest : ::testing::Test {
    ScriptedMachine m;

    static constexpr int test_window_attr = 0x30;  // no category's highlight
    static constexpr int test_border_attr = 0x1E;

    void SetUp() override {
        reset_for_play();
        game.window_attr = test_window_attr;
        game.border_attr = test_border_attr;
        const char* labels[6] = {"HISTORY", "SCIENCE", "SPORT", "ARTS", "NATURE", "MUSIC"};
        for (int c = 0; c < 6; ++c) game.category_tables[c].label = labels[c];
        build_game_screen();
    }
};
