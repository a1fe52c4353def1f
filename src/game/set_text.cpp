#include "game/set_text.h"

#include <cstdint>

#include "globals.h"
#include "platform/screen/screen.h"

void wn_print_set_text(WindowHandle wn, const char* text) {
    TextPage set_page(game.code_page);
    wn_printf(wn, "%s", text);
}

void wn_put_set_text(WindowHandle wn, int row, int col, const char* text, int attr) {
    TextPage set_page(game.code_page);
    wn_putsa(wn, row, col, text, attr);
}

TextFieldPage name_field_page() { return {game.code_page, game.code_page_named}; }

// A set whose tables do not name their page takes only ASCII in names, whose
// capitals are the same in every page.
char name_capital(char c) {
    return static_cast<char>(code_page_upper(game.code_page, static_cast<std::uint8_t>(c)));
}
