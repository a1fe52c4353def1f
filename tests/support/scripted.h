// Helpers for tests that run the program on the scripted machine.
#pragma once

#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/scripted_machine.h"

// PC keystrokes by name, as a terminal decoder would give them.
namespace keys {
constexpr Keystroke enter = make_keystroke(0x1C, 13);
constexpr Keystroke esc = make_keystroke(0x01, 27);
constexpr Keystroke backspace = make_keystroke(0x0E, 8);
constexpr Keystroke tab = make_keystroke(0x0F, 9);
constexpr Keystroke shift_tab = make_keystroke(0x0F, 0);
constexpr Keystroke ctrl_j = make_keystroke(0x24, 10);
constexpr Keystroke up = make_keystroke(0x48, 0);
constexpr Keystroke down = make_keystroke(0x50, 0);
constexpr Keystroke left = make_keystroke(0x4B, 0);
constexpr Keystroke right = make_keystroke(0x4D, 0);
constexpr Keystroke home = make_keystroke(0x47, 0);
constexpr Keystroke end = make_keystroke(0x4F, 0);
constexpr Keystroke ins = make_keystroke(0x52, 0);
constexpr Keystroke del = make_keystroke(0x53, 0);
constexpr Keystroke f(int n) {  // F1..F10
    return make_keystroke(static_cast<std::uint8_t>(0x3A + n), 0);
}
constexpr Keystroke ch(char c) { return make_keystroke(0, static_cast<std::uint8_t>(c)); }
}  // namespace keys

// Keystrokes from a readable script: ordinary characters as typed, named keys
// in braces: {enter} {esc} {tab} {stab} {bs} {up} {down} {left} {right} {home}
// {end} {ins} {del} {f1}..{f10}, and Alt with a character as {alt-a}. An
// unknown name throws std::invalid_argument.
std::vector<Keystroke> key_script(const std::string& text);

constexpr std::int64_t hundredths(std::int64_t n) { return n * 10'000; }
constexpr std::int64_t seconds(double s) { return static_cast<std::int64_t>(s * 1'000'000); }

// Rows of the screen as text (UTF-8), trailing blanks cut, for readable comparisons.
std::string screen_rows_trimmed(int first, int last);
// Columns first to last of one row as text (UTF-8), blanks kept.
std::string screen_cols_text(int row, int first, int last);
