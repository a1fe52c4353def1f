#include "game/set_text.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "globals.h"
#include "platform/screen/screen.h"
#include "platform/texts.h"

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

void wn_print_own_text(WindowHandle wn, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    TextPage own_page(texts_page());
    wn_printf(wn, "%s", text);
}

void wn_print_around_set_text(WindowHandle wn, const char* text, const char* set_text) {
    const std::string_view whole(text);
    const std::size_t at = whole.find("%s");  // a translation keeps it: the catalog is checked for that
    const std::string before(whole.substr(0, at));
    wn_print_own_text(wn, "%s", before.c_str());
    if (at == std::string_view::npos) return;
    wn_print_set_text(wn, set_text);
    wn_print_own_text(wn, "%s", std::string(whole.substr(at + 2)).c_str());
}
