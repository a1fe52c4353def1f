// Plain text that every room of the tool handles: blanks cut from the ends,
// and any text made safe to print on a terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Blanks, tabs and line breaks cut from both ends.
std::string trim(std::string_view text);
// The same, from the end alone.
std::string trim_end(std::string_view text);

// "1 question", "2 questions": a count and its noun, plural unless one.
std::string count_of(std::int64_t n, std::string_view noun);

// The text as a message may show it on a terminal: control characters, DEL, the
// C1 controls and bytes that are not UTF-8 become escapes (\n, \t, \r, \x07,
// \u009B), so no input can move the cursor, ring the bell or switch modes.
std::string printable(std::string_view text);
