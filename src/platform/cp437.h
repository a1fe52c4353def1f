// Code page 437, the PC's characters: what the screen grid holds, shown by
// every machine and read back from what a keyboard types.
#pragma once

#include <cstdint>

const char* cp437_to_utf8(std::uint8_t ch);    // the Unicode glyph of a code page 437 byte
char cp437_to_ascii(std::uint8_t ch);          // its stand-in where only ASCII can be shown
