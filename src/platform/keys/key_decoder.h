// Turns what a terminal sends into PC keystrokes (scan code and character, as
// the BIOS keyboard service would give them). Pure: no curses here, so the
// whole mapping can be tested from a table.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/code_pages.h"
#include "platform/machine.h"

// Key codes as the curses library reports recognised keys. These are the
// long-standing System V values; the terminal code checks them against
// curses.h at compile time.
namespace term_key {
constexpr int down = 0402, up = 0403, left = 0404, right = 0405, home = 0406;
constexpr int backspace = 0407, f0 = 0410;
constexpr int del = 0512, ins = 0513, page_down = 0522, page_up = 0523, enter = 0527;
constexpr int keypad_a1 = 0534, keypad_a3 = 0535, keypad_b2 = 0536, keypad_c1 = 0537, keypad_c3 = 0540;
constexpr int back_tab = 0541, end = 0550, find = 0552, select = 0601;
constexpr int f(int n) { return f0 + n; }
}  // namespace term_key

// One unit of terminal input: a key the terminal library recognised (a key
// code above), or one character as a Unicode code point.
struct TerminalInput {
    bool is_key_code;
    int value;
};

// One recognised key: a curses key code, or a character. A character outside
// ASCII is its byte in the code page (an index of platform/code_pages.h) of
// the set in play, and no key where the page has no byte for it.
std::optional<Keystroke> decode_key_code(int key_code);
std::optional<Keystroke> decode_character(char32_t ch, int page);
// The PC's Alt combination of a printable ASCII character: the scan code of
// its key (of the digit row's Alt codes for 1 to 0, minus and equals) with no
// character, as the BIOS gives Alt+A as 0x1E00. Shifted characters give their
// key's code (Alt+Shift+A is Alt+A).
std::optional<Keystroke> decode_alt_character(char32_t ch);

// A batch of input read in one go. Escape sequences the terminal library did
// not recognise arrive as Esc followed by plain characters; they are dropped
// whole rather than typed into the game as "[1;2P". Esc followed in the same
// batch by a printable character is that character's Alt key; a lone Esc, or
// one followed by anything else, stays Esc.
std::vector<Keystroke> decode_terminal_input(std::span<const TerminalInput> input, int page);

// Input read a byte at a time, where the locale's characters are ASCII alone
// (LANG=C) but the terminal sends UTF-8 as terminals do: each whole UTF-8
// sequence of bytes becomes its character, a byte that begins none is dropped
// alone, and a sequence the batch ends inside waits in pending for the next
// batch. Key codes and ASCII pass through as they are.
std::vector<TerminalInput> join_utf8_bytes(std::span<const TerminalInput> input, std::vector<std::uint8_t>& pending);

// Escape sequences of common terminals (xterm, the Linux console, tmux and
// screen) with the key code each stands for, taught to the terminal library so
// the keys work even when TERM names a different terminal.
struct KeySequence {
    const char* bytes;
    int key_code;
};
std::span<const KeySequence> fallback_key_sequences();
