/*
 * Keeps the program's single screen grid and cursor in one file-local Screen and sends every cell
 * write through bounds checks that bump the generation counter. Written cells take the code page
 * held in text_page, which a TextPage sets for its lifetime. The BIOS-style calls move and shape
 * the cursor, and stdout-style writing walks it along like a teletype. The dump functions turn the
 * grid into UTF-8 or hex text.
 */
#include "platform/screen/screen.h"

#include <algorithm>
#include <cstdio>

namespace {
Screen the_screen;
}  // namespace

Screen& screen() { return the_screen; }

void screen_reset() {
    the_screen = Screen{};
}

void screen_touch() { ++the_screen.generation; }

// The guard saves the page it replaces and puts it back on destruction, so nested guards unwind in
// reverse order.
TextPage::TextPage(int page) : previous_(the_screen.text_page) { the_screen.text_page = page; }
TextPage::~TextPage() { the_screen.text_page = previous_; }

void screen_put_cell(int row, int col, Cell cell) {
    if (row < 0 || row >= screen_rows || col < 0 || col >= screen_cols) return;
    Cell& c = the_screen.cells[row][col];
    // An unchanged cell leaves generation alone, so redrawing identical content gives a renderer
    // no new frame.
    if (c == cell) return;
    c = cell;
    screen_touch();
}

void screen_put(int row, int col, std::uint8_t ch, std::uint8_t attr) {
    screen_put_cell(row, col, Cell{ch, attr, static_cast<std::uint8_t>(the_screen.text_page)});
}

Cell screen_get(int row, int col) {
    if (row < 0 || row >= screen_rows || col < 0 || col >= screen_cols) return Cell{};
    return the_screen.cells[row][col];
}

void bios_set_cursor(int, int row, int col) {
    // The upper bound is inclusive: row 25 or column 80 is the parked, off-screen position.
    the_screen.cursor_row = std::clamp(row, 0, screen_rows);
    the_screen.cursor_col = std::clamp(col, 0, screen_cols);
    screen_touch();
}

void bios_write_chars(int, std::uint8_t ch, std::uint8_t attr, int count) {
    // The cursor does not move; cells past column 79 are dropped by screen_put_cell.
    count = std::min(count, 255);
    for (int i = 0; i < count; ++i)
        screen_put(the_screen.cursor_row, the_screen.cursor_col + i, ch, attr);
}

void bios_park_cursor() { bios_set_cursor(0, screen_rows, screen_cols); }

void bios_set_cursor_shape(int top, int bottom, bool shown) {
    the_screen.cursor_top = top;
    the_screen.cursor_bottom = bottom;
    the_screen.cursor_shown = shown;
    screen_touch();
}

void screen_write_stdout(const std::string& text) {
    Screen& s = the_screen;
    for (unsigned char ch : text) {
        if (ch == '\n') {
            s.cursor_col = 0;
            if (s.cursor_row < screen_rows) ++s.cursor_row;
            continue;
        }
        if (ch == '\r') {
            s.cursor_col = 0;
            continue;
        }
        // A newline on row 24 leaves cursor_row at 25, so all text after it is dropped.
        if (s.cursor_row >= screen_rows) break;  // a parked cursor: nothing to write on
        if (s.cursor_col >= screen_cols) {  // teletype output wraps to the next row
            s.cursor_col = 0;
            ++s.cursor_row;
        }
        if (s.cursor_row >= screen_rows) break;
        // Only the character changes: the attribute is read from the cell being overwritten.
        screen_put(s.cursor_row, s.cursor_col, ch, s.cells[s.cursor_row][s.cursor_col].attr);
        ++s.cursor_col;
    }
    screen_touch();
}


std::string screen_row_text(int row) {
    std::string out;
    for (int c = 0; c < screen_cols; ++c) {
        Cell cell = screen_get(row, c);
        out += code_page_utf8(cell.page, cell.ch);
    }
    return out;
}

std::string screen_text() {
    std::string out;
    for (int r = 0; r < screen_rows; ++r) out += screen_row_text(r) + "\n";
    return out;
}

std::string screen_attr_text() {
    std::string out;
    char hex[3];
    for (int r = 0; r < screen_rows; ++r) {
        for (int c = 0; c < screen_cols; ++c) {
            // Three bytes hold the two hex digits and the terminating null.
            std::snprintf(hex, sizeof hex, "%02X", screen_get(r, c).attr);
            out += hex;
        }
        out += "\n";
    }
    return out;
}

std::string_view next_wrapped_line(std::string_view& rest, std::size_t width) {
    if (width == 0) width = 1;  // no room: the text still moves on
    std::size_t end = rest.size();
    // Example: "ab cd ef" at width 4 finds rest[4]='d', backs up to the space at 2 and gives "ab";
    // at width 5, rest[5] is a space and the line is "ab cd". A word with no space before width is
    // cut at width.
    if (end > width) {
        end = width;
        while (end > 0 && rest[end] != ' ') --end;  // rest[width] is the first byte that does not fit
        if (end == 0) end = width;
    }
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end);
    while (rest.starts_with(' ')) rest.remove_prefix(1);
    return line;
}
