#include "startup/title_screen.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "game/set_text.h"
#include "globals.h"
#include "services/delay.h"
#include "platform/code_pages.h"
#include "platform/machine.h"
#include "platform/screen/screen.h"
#include "platform/screen/window_kit.h"
#include "platform/texts.h"

namespace {
constexpr int grid_rows = 15;
constexpr int grid_columns[5] = {0, 12, 24, 36, 48};
constexpr int panel_first_row = 5;
constexpr int panel_column = 11;
constexpr int panel_width = 36;
constexpr int longest_piece = 7;

// The logo as it looks on the panel (interior rows 5 to 9, columns 11 to 46).
const char* const logo_picture[5] = {
    "╔════ ║     ╔════ ║   ║ ╔════ ╔═══╗ ",
    "║     ║     ║     ║   ║ ║     ║   ║ ",
    "║     ║     ╠═══  ║   ║ ╠═══  ╠══╦╝ ",
    "║     ║     ║     ╚╗ ╔╝ ║     ║  ╚╗ ",
    "╚════ ╚════ ╚════  ╚═╝  ╚════ ║   ║ ",
};

struct Glyph {
    const char* utf8;
    std::uint8_t cp437;
};
const Glyph logo_glyphs[] = {
    {"═", 0xCD}, {"║", 0xBA}, {"╔", 0xC9}, {"╗", 0xBB}, {"╚", 0xC8}, {"╝", 0xBC},
    {"╠", 0xCC}, {"╦", 0xCB}, {"╩", 0xCA}, {"╒", 0xD5}, {"╕", 0xB8},
};

// One row of the picture as code page 437 cells; 0 where the panel stays bare.
std::string picture_row(const char* utf8) {
    std::string cells;
    while (*utf8) {
        const Glyph* glyph = nullptr;
        for (const Glyph& g : logo_glyphs)
            if (std::strncmp(utf8, g.utf8, std::strlen(g.utf8)) == 0) glyph = &g;
        if (glyph) {
            cells += static_cast<char>(glyph->cp437);
            utf8 += std::strlen(glyph->utf8);
        } else {  // a blank
            cells += '\0';
            ++utf8;
        }
    }
    return cells;
}

// Runs of strokes become pieces; blanks are never written, so the panel's black shows through.
std::vector<LogoPiece> cut_into_pieces() {
    std::vector<LogoPiece> pieces;
    for (int r = 0; r < 5; ++r) {
        std::string cells = picture_row(logo_picture[r]);
        for (std::size_t c = 0; c < cells.size();) {
            if (cells[c] == '\0') {
                ++c;
                continue;
            }
            std::size_t end = c;
            while (end < cells.size() && cells[end] != '\0' && end - c < longest_piece) ++end;
            pieces.push_back({panel_first_row + r, panel_column + static_cast<int>(c), cells.substr(c, end - c)});
            c = end;
        }
    }
    return pieces;
}
}  // namespace

const std::vector<LogoPiece>& logo_pieces() {
    static const std::vector<LogoPiece> pieces = cut_into_pieces();
    return pieces;
}

// Diagonal k holds the positions whose row plus column / 12 is k. Each is
// followed by its mirror through the centre, so the two halves light in turn
// and close in on the centre (7, 24), which is lit last.
std::vector<GridPosition> sparkle_order() {
    bool lit[grid_rows][49] = {};
    std::vector<GridPosition> order;
    auto light = [&](int r, int c) {
        if (lit[r][c]) return;
        lit[r][c] = true;
        order.push_back({r, c});
    };
    for (int k = 0; order.size() < grid_rows * 5; ++k) {
        for (int c : grid_columns) {
            int r = k - c / 12;
            if (r < 0 || r >= grid_rows) continue;
            light(r, c);
            light(14 - r, 48 - c);
        }
    }
    return order;
}

void sparkle_name(int row, int column) {
    const char* name = game.game_config.game_name.c_str();
    wn_put_set_text(game.title_window, row, column, name, flash_attr);
    wait_hundredths(3);
    wn_put_set_text(game.title_window, row, column, name, game.name_attr);
    wait_hundredths(3);
}

void draw_logo(int attr) {
    for (const LogoPiece& piece : logo_pieces()) wn_putsa(game.title_window, piece.row, piece.column, piece.text.c_str(), attr);
}

namespace {
// Whether any of the set's texts the screens show holds a letter beyond ASCII.
bool set_has_letters_beyond_ascii() {
    auto beyond = [](const std::string& text) {
        return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<std::uint8_t>(c) >= 0x80; });
    };
    if (beyond(game.game_config.title) || beyond(game.game_config.game_name)) return true;
    return std::any_of(std::begin(game.category_tables), std::end(game.category_tables), [&](const CategoryTable& c) { return beyond(c.label); });
}

// Where the display shows only plain stand-ins for the set's letters, the
// player is told once, under the title window, why and what shows them.
void tell_of_plain_letters() {
    if (machine().shows_every_letter()) return;
    if (game.code_page == cp437_page && !set_has_letters_beyond_ascii()) return;
    // TRANSLATORS: one line under the title's window, at most 78 columns; LANG=C.UTF-8 is typed as it is.
    const std::string notice = std::string(" ") + tr("Letters are shown as plain stand-ins; LANG=C.UTF-8 shows them.") + " ";
    const int width = std::min(static_cast<int>(notice.size()), 80);
    TextPage own_page(texts_page());
    for (int i = 0; i < width; ++i) {
        bios_set_cursor(0, 23, (80 - width) / 2 + i);
        bios_write_chars(0, static_cast<std::uint8_t>(notice[i]), static_cast<std::uint8_t>(game.backdrop_attr), 1);
    }
    bios_set_cursor(0, 23, 0);  // where the backdrop left it
}

// The set's title on the bottom row, which the backdrop leaves as it is.
void write_title() {
    bios_set_cursor(0, 24, 22);
    TextPage set_page(game.code_page);
    screen_write_stdout(game.game_config.title.c_str());  // "%s": the text ends at its first terminator
}
}  // namespace

void show_title_screen() {
    write_title();
    for (int row = 0; row < 24; ++row) {
        bios_set_cursor(0, row, 0);
        bios_write_chars(0, 0xB0, static_cast<std::uint8_t>(game.backdrop_attr), 80);
    }
    tell_of_plain_letters();
    game.title_window = window_open(0, 3, 10, 59, 15, game.window_attr, game.border_attr);

    for (const GridPosition& p : sparkle_order()) sparkle_name(p.row, p.column);

    const std::string panel_row(panel_width, ' ');
    for (int row = panel_first_row; row < panel_first_row + 5; ++row)
        wn_putsa(game.title_window, row, panel_column, panel_row.c_str(), 0);
    draw_logo(game.window_attr);
    wait_hundredths(300);
    draw_logo(flash_attr);
    wait_hundredths(3);
    draw_logo(game.window_attr);

    // A key ends the wait but is left waiting; player set-up flushes it.
    {
        const ExpectedInput any_key(InputKind::any_key);
        wait_hundredths_for_key(399);
    }
    wn_close(game.title_window);
}
