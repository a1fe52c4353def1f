// The full-screen page that shows a failure: its number, its text and detail
// lines; shown, one key read, the screen put back. The game shows the table
// kit's failures on it.
#pragma once

#include <string>
#include <vector>

void error_page(int number, const std::string& text, const std::vector<std::string>& details);
