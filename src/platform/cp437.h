// Code page 437, the PC's characters and the program's own: its drawing and
// texts are in this page whatever a game set's tables are written in. These
// are the page-0 case of platform/code_pages.h.
#pragma once

#include <cstdint>

const char* cp437_to_utf8(std::uint8_t ch);    // the Unicode glyph of a code page 437 byte
char cp437_to_ascii(std::uint8_t ch);          // its stand-in where only ASCII can be shown
