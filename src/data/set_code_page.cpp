/*
 * Turns a table's language-driver byte into its code page, with 437 for a byte that names no known
 * page, and into the text that names that page. mixed_code_pages measures every table against the
 * first table's page and lists the first table only when some other table differs from it.
 */
#include "data/set_code_page.h"

#include <cstdio>

#include "platform/code_pages.h"

int table_code_page(std::uint8_t driver) { return code_page_of_driver(driver).value_or(cp437_page); }

bool names_code_page(std::uint8_t driver) { return driver != 0 && code_page_of_driver(driver).has_value(); }

std::string code_page_text(std::uint8_t driver) {
    const CodePage& page = code_page(table_code_page(driver));
    std::string text = std::to_string(page.number) + " (" + page.name;
    // A byte that is not its page's own, such as 0 read as 437, is also shown in hex.
    if (driver != page.driver) {
        char written[32];
        std::snprintf(written, sizeof written, ", written as 0x%02X", driver);
        text += written;
    }
    return text + ")";
}

std::vector<std::string> mixed_code_pages(const std::vector<TableDriver>& tables) {
    std::vector<std::string> lines;
    if (tables.empty()) return lines;
    const int set_page = table_code_page(tables[0].driver);
    for (const TableDriver& t : tables)
        if (table_code_page(t.driver) != set_page) lines.push_back(t.file + ": code page " + code_page_text(t.driver));
    if (!lines.empty()) lines.insert(lines.begin(), tables[0].file + ": code page " + code_page_text(tables[0].driver));
    return lines;
}
