// The 80 x 25 text screen as plain data: cells of a character byte, the code
// page it belongs to and a PC attribute byte, plus the hardware cursor.
// Everything the program draws goes into this grid; the terminal (or a test)
// shows it. A game set's text is in the set's code page, the program's own
// drawing in code page 437, so each cell keeps the page of its byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/code_pages.h"  // the cells' characters
#include "platform/cp437.h"

constexpr int screen_rows = 25;
constexpr int screen_cols = 80;

struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 7;
    std::uint8_t page = cp437_page;  // the code page index of ch
    bool operator==(const Cell&) const = default;
};

struct Screen {
    Cell cells[screen_rows][screen_cols];
    int cursor_row = 0;      // 0..25; row 25 or column 80 is off the visible screen
    int cursor_col = 0;      // 0..80
    int cursor_top = 6;      // cursor shape: first and last scan line
    int cursor_bottom = 7;
    bool cursor_shown = false;  // only a data-entry field shows the cursor
    bool monochrome = false;    // the window kit maps attributes for monochrome displays
    std::uint64_t generation = 0;  // bumped on every change, so a renderer can skip idle frames
    int text_page = cp437_page;  // the page every character written takes
};

// Sets the page of the characters written while it lives (a set's text), and
// puts back the one before. Window borders and fills are code page 437 whatever it is.
class TextPage {
public:
    explicit TextPage(int page);
    ~TextPage();
    TextPage(const TextPage&) = delete;
    TextPage& operator=(const TextPage&) = delete;

private:
    int previous_;
};

// The one screen of the program.
Screen& screen();
void screen_reset();  // blank grid in attribute 7, cursor at 0,0 (tests and start-up)

// Safe cell access: writes outside the grid are dropped, reads give a blank.
void screen_put(int row, int col, std::uint8_t ch, std::uint8_t attr);  // in the text page
void screen_put_cell(int row, int col, Cell cell);  // a cell as it was, its page kept
Cell screen_get(int row, int col);
void screen_touch();  // marks the screen changed after direct edits of cells

// BIOS video services. The page is always 0 in this program and is ignored.
void bios_set_cursor(int page, int row, int col);  // rows above 25 -> 25, columns above 80 -> 80, negatives -> 0
void bios_write_chars(int page, std::uint8_t ch, std::uint8_t attr, int count);  // cursor does not move
void bios_park_cursor();  // row 25, column 80: off the visible screen
void bios_set_cursor_shape(int top, int bottom, bool shown);

// Text written "through the standard output" at the hardware cursor: characters
// take the cell, the cell keeps its attribute, the cursor moves on. A newline
// goes to column 0 of the next row.
void screen_write_stdout(const std::string& text);

// The first line of rest when it is wrapped between words to width cells (a
// byte a cell): the words up to the last space that lets them fit, or the
// first width bytes of a word wider than that. rest moves on past it and the
// spaces that follow, to where the next line starts.
std::string_view next_wrapped_line(std::string_view& rest, std::size_t width);

// The grid as text for tests and comparisons: 25 lines of 80 characters, each
// cell shown in its code page as UTF-8; and the attributes as two hex digits a cell.
std::string screen_text();
std::string screen_row_text(int row);          // one row, UTF-8, trailing blanks kept
std::string screen_attr_text();
