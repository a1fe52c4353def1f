// The PC's keys, named once: the scan codes (set 1) the BIOS gives, the
// control characters some keys type, the whole keystrokes the program looks
// for, and the codes the game's read_key gives extended keys. Constants only:
// every layer may include it, as it includes the seam.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace pc_key {

// Scan codes of the keys the program meets.
namespace scan {
constexpr std::uint8_t esc = 0x01, backspace = 0x0E, tab = 0x0F, enter = 0x1C, space = 0x39;
constexpr std::uint8_t f1 = 0x3B, f3 = 0x3D, f5 = 0x3F, f6 = 0x40, f7 = 0x41, f11 = 0x85, f12 = 0x86;
constexpr std::uint8_t shift_f1 = 0x54, shift_f11 = 0x87, shift_f12 = 0x88;
constexpr std::uint8_t ctrl_f1 = 0x5E, ctrl_f11 = 0x89, ctrl_f12 = 0x8A;
constexpr std::uint8_t alt_f1 = 0x68;
constexpr std::uint8_t home = 0x47, up = 0x48, page_up = 0x49, left = 0x4B, centre = 0x4C, right = 0x4D;
constexpr std::uint8_t end = 0x4F, down = 0x50, page_down = 0x51, ins = 0x52, del = 0x53;
}  // namespace scan

// The US layout: the key's scan code with its plain and shifted characters.
struct PcKey {
    std::uint8_t scan;
    char plain, shifted;
};
inline constexpr PcKey us_layout[] = {
    {0x02, '1', '!'}, {0x03, '2', '@'}, {0x04, '3', '#'}, {0x05, '4', '$'}, {0x06, '5', '%'},
    {0x07, '6', '^'}, {0x08, '7', '&'}, {0x09, '8', '*'}, {0x0A, '9', '('}, {0x0B, '0', ')'},
    {0x0C, '-', '_'}, {0x0D, '=', '+'}, {0x10, 'q', 'Q'}, {0x11, 'w', 'W'}, {0x12, 'e', 'E'},
    {0x13, 'r', 'R'}, {0x14, 't', 'T'}, {0x15, 'y', 'Y'}, {0x16, 'u', 'U'}, {0x17, 'i', 'I'},
    {0x18, 'o', 'O'}, {0x19, 'p', 'P'}, {0x1A, '[', '{'}, {0x1B, ']', '}'}, {0x1E, 'a', 'A'},
    {0x1F, 's', 'S'}, {0x20, 'd', 'D'}, {0x21, 'f', 'F'}, {0x22, 'g', 'G'}, {0x23, 'h', 'H'},
    {0x24, 'j', 'J'}, {0x25, 'k', 'K'}, {0x26, 'l', 'L'}, {0x27, ';', ':'}, {0x28, '\'', '"'},
    {0x29, '`', '~'}, {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'}, {0x2E, 'c', 'C'},
    {0x2F, 'v', 'V'}, {0x30, 'b', 'B'}, {0x31, 'n', 'N'}, {0x32, 'm', 'M'}, {0x33, ',', '<'},
    {0x34, '.', '>'}, {0x35, '/', '?'}, {scan::space, ' ', ' '},
};

// The scan code of the key that types c on the US layout; 0 for none.
constexpr std::uint8_t scan_of_character(char c) {
    for (const PcKey& k : us_layout)
        if (k.plain == c || k.shifted == c) return k.scan;
    return 0;
}

// Characters of keys that type a control character.
namespace ch {
constexpr std::uint8_t backspace = 8, tab = 9, line_feed = 10, enter = 13, esc = 27, del = 0x7F;
}  // namespace ch

// A key with no character: its scan code and 0, as the BIOS gives F1.
constexpr Keystroke extended(std::uint8_t scan_code) { return make_keystroke(scan_code, 0); }

constexpr Keystroke enter = make_keystroke(scan::enter, ch::enter);
constexpr Keystroke backspace = make_keystroke(scan::backspace, ch::backspace);
constexpr Keystroke tab = make_keystroke(scan::tab, ch::tab);
constexpr Keystroke esc = make_keystroke(scan::esc, ch::esc);
constexpr Keystroke shift_tab = extended(scan::tab);
constexpr Keystroke f1 = extended(scan::f1);
constexpr Keystroke f3 = extended(scan::f3);
constexpr Keystroke f5 = extended(scan::f5), f6 = extended(scan::f6), f7 = extended(scan::f7);
constexpr Keystroke home = extended(scan::home), end = extended(scan::end);
constexpr Keystroke up = extended(scan::up), down = extended(scan::down);
constexpr Keystroke left = extended(scan::left), right = extended(scan::right);
constexpr Keystroke ins = extended(scan::ins), del = extended(scan::del);

// The code the game's read_key gives an extended key: 128 and its scan code.
constexpr int read_code(std::uint8_t scan_code) { return 0x80 | (scan_code & 0x7F); }

}  // namespace pc_key
