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
constexpr std::uint8_t a = 0x1E, b = 0x30, c = 0x2E, d = 0x20;
constexpr std::uint8_t f1 = 0x3B, f3 = 0x3D, f11 = 0x85, f12 = 0x86;
constexpr std::uint8_t shift_f1 = 0x54, shift_f11 = 0x87, shift_f12 = 0x88;
constexpr std::uint8_t ctrl_f1 = 0x5E, ctrl_f11 = 0x89, ctrl_f12 = 0x8A;
constexpr std::uint8_t alt_f1 = 0x68;
constexpr std::uint8_t home = 0x47, up = 0x48, page_up = 0x49, left = 0x4B, centre = 0x4C, right = 0x4D;
constexpr std::uint8_t end = 0x4F, down = 0x50, page_down = 0x51, ins = 0x52, del = 0x53;
}  // namespace scan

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
constexpr Keystroke home = extended(scan::home), end = extended(scan::end);
constexpr Keystroke up = extended(scan::up), down = extended(scan::down);
constexpr Keystroke left = extended(scan::left), right = extended(scan::right);
constexpr Keystroke ins = extended(scan::ins), del = extended(scan::del);

// The code the game's read_key gives an extended key: 128 and its scan code.
constexpr int read_code(std::uint8_t scan_code) { return 0x80 | (scan_code & 0x7F); }

}  // namespace pc_key
