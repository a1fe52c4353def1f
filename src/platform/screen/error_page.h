// The full-screen page that shows a failure: its number, its text and detail
// lines; shown, one key read, the screen put back. The game shows the table
// kit's failures on it.
#pragma once

#include <span>
#include <string>
#include <vector>

// value_lines: the formats of detail lines with values inside them, whose %s
// take the values in turn ("Larger than %s bytes"); such a line is drawn in
// the players' language with its values.
void error_page(int number, const std::string& text, const std::vector<std::string>& details,
                std::span<const char* const> value_lines = {});
