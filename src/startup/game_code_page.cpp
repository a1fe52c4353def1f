#include "startup/game_code_page.h"

#include "data/set_code_page.h"
#include "globals.h"
#include "platform/machine.h"
#include "platform/texts.h"
#include "platform/tables/file_names.h"

namespace {
// The language-driver byte of a table that is not open, or nothing
// (already on the error page) when it cannot be opened.
bool driver_of_closed_table(const std::string& name, std::uint8_t& driver) {
    if (open_table(name.c_str()) < 0) return false;
    driver = table_language_driver();
    close_table();
    return true;
}
}  // namespace

void take_game_code_page() {
    const std::uint8_t driver = table_language_driver();
    game.code_page = table_code_page(driver);
    game.code_page_named = names_code_page(driver);
    machine().set_code_page(game.code_page);
    choose_game_language();
}

void choose_game_language() {
    use_english();
    const std::vector<std::string> wanted = game.languages.empty() ? machine().preferred_languages() : game.languages;
    for (const std::string& language : wanted) {
        const std::optional<Catalog> catalog = Catalog::read(machine().message_catalog(language));
        if (!catalog) continue;  // none for it: the next one asked for, as gettext looks
        use_catalog(*catalog, language, game.code_page);  // English where the page lacks a letter
        return;
    }
}

void check_game_code_pages() {
    // Named as the kit names them on its own pages.
    std::vector<TableDriver> tables(8);
    tables[0].file = table_file_name(game.file_set.cfg_file_name, ".DBF");
    tables[7].file = table_file_name(game.file_set.hof_file_name, ".DBF");
    for (int c = 0; c < 6; ++c) {
        TableDriver& t = tables[static_cast<std::size_t>(c) + 1];
        t.file = table_file_name(game.file_set.question_file_names[c], ".DBF");
        select_table(game.category_tables[c].table);
        t.driver = table_language_driver();
    }
    if (!driver_of_closed_table(game.file_set.cfg_file_name, tables[0].driver) ||
        !driver_of_closed_table(game.file_set.hof_file_name, tables[7].driver))
        program_exit(1);
    select_table(game.category_tables[5].table);
    const std::vector<std::string> details = mixed_code_pages(tables);
    if (details.empty()) return;
    report_table_error({mixed_code_pages_error, mixed_code_pages_text, details});
    program_exit(1);
}
