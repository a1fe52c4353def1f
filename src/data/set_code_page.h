// The code page a game set's text is written in, as its tables' headers name
// it: the configuration table's, which every other table of the set must name
// too. The game refuses a set whose tables disagree; quizmake check says so.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The page of a table's language-driver byte (code_pages.h). A byte that names
// no page we know (0, as DOS programs left it, or another program's) reads as
// code page 437, as every set was read before sets named their pages.
int table_code_page(std::uint8_t driver);
// Whether the byte names its page itself: a known byte other than 0.
bool names_code_page(std::uint8_t driver);
// "852 (Central European)"; a byte that is not its page's own is shown too:
// "437 (United States, written as 0x00)".
std::string code_page_text(std::uint8_t driver);

constexpr int mixed_code_pages_error = 1020;
constexpr const char* mixed_code_pages_text = "Tables of One Game in Different Code Pages";

struct TableDriver {
    std::string file;
    std::uint8_t driver = 0;
};
// Where a table's page is not the first's (the configuration table's): a line
// for the first and one for each such table, naming the file and its page
// ("QUIZ3.DBF: code page 866 (Cyrillic)"). Empty when every table agrees.
std::vector<std::string> mixed_code_pages(const std::vector<TableDriver>& tables);
