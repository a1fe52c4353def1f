// Text between the UTF-8 of the author's files and the code page 437 bytes
// that the tables hold and the game draws.
#pragma once

#include <string>
#include <string_view>

// Converts UTF-8 to code page 437. Typographic quotes, dashes and the ellipsis
// become their plain forms and soft hyphens are dropped, because trivia sources
// are full of them and the screen shows the plain forms just as well. On a
// character code page 437 lacks (or bad UTF-8, or a control character other
// than a newline) returns false and describes it in error.
bool utf8_to_cp437(std::string_view utf8, std::string& out, std::string& error);

// Every byte has a glyph on the PC screen; 0 becomes a blank.
std::string cp437_to_utf8(std::string_view cp437);

// How many bytes at the start of text are UTF-8: text.size() when all are.
std::size_t utf8_length(std::string_view text);

// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, char32_t code_point);

// The text as a message may show it on a terminal: control characters, DEL, the
// C1 controls and bytes that are not UTF-8 become escapes (\n, \t, \r, \x07,
// \u009B), so no input can move the cursor, ring the bell or switch modes.
std::string printable(std::string_view text);
