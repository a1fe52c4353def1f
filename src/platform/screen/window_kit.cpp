#include "platform/screen/window_kit.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/screen/screen.h"

namespace {

// Code page 437 double-line box characters.
constexpr std::uint8_t box_top_left = 0xC9;
constexpr std::uint8_t box_top_right = 0xBB;
constexpr std::uint8_t box_bottom_left = 0xC8;
constexpr std::uint8_t box_bottom_right = 0xBC;
constexpr std::uint8_t box_horizontal = 0xCD;
constexpr std::uint8_t box_vertical = 0xBA;

constexpr int printf_limit = 255;

struct Window {
    WindowHandle handle = 0;
    int row = 0, col = 0;        // top-left corner of the box on the screen
    int width = 0, height = 0;   // interior size
    int attr = 0, border_attr = 0;  // as given; mapped only when drawn
    int text_row = 0, text_col = 0;
    int cursor_row = 0, cursor_col = 0;  // hardware cursor when the window was opened
    std::vector<Cell> under;     // the cells beneath the box
    std::vector<Cell> shown;     // the box's own cells, taken while the window is off the screen

    int box_rows() const { return height + 2; }
    int box_cols() const { return width + 2; }

    // The part of the box that lies on the screen, as half-open ranges of
    // screen rows and columns (empty when none of it does).
    int first_row() const { return std::max(row, 0); }
    int end_row() const { return std::min(row + box_rows(), screen_rows); }
    int first_col() const { return std::max(col, 0); }
    int end_col() const { return std::min(col + box_cols(), screen_cols); }
    // The same for the interior, in interior rows and columns.
    int first_interior_row() const { return std::max(0, -(row + 1)); }
    int end_interior_row() const { return std::min(height, screen_rows - (row + 1)); }
    int first_interior_col() const { return std::max(0, -(col + 1)); }
    int end_interior_col() const { return std::min(width, screen_cols - (col + 1)); }
};

// Open windows, oldest first: the last one is the top of the stack.
std::vector<Window> stack;
WindowHandle next_handle = 1;

struct SavedScreen {
    bool saved = false;
    Cell cells[screen_rows][screen_cols];
    int cursor_row = 0, cursor_col = 0;
};
SavedScreen dos_screen;

// Only the on-screen cells of a box are saved: a box may reach far off the
// screen, and what lies off it is never shown.
void copy_box_from_screen(const Window& w, std::vector<Cell>& cells) {
    cells.clear();
    for (int r = w.first_row(); r < w.end_row(); ++r)
        for (int c = w.first_col(); c < w.end_col(); ++c) cells.push_back(screen_get(r, c));
}

void copy_box_to_screen(const Window& w, const std::vector<Cell>& cells) {
    std::size_t i = 0;
    for (int r = w.first_row(); r < w.end_row(); ++r)
        for (int c = w.first_col(); c < w.end_col(); ++c, ++i) screen_put_cell(r, c, cells[i]);
}

bool boxes_overlap(const Window& a, const Window& b) {
    return a.row < b.row + b.box_rows() && b.row < a.row + a.box_rows() &&
           a.col < b.col + b.box_cols() && b.col < a.col + a.box_cols();
}

Window* find_window(WindowHandle wn) {
    for (Window& w : stack)
        if (w.handle == wn) return &w;
    return nullptr;
}

[[noreturn]] void bad_handle_stop(const char* operation) {
    TextPage own_text(cp437_page);
    for (int r = 0; r < screen_rows; ++r)
        for (int c = 0; c < screen_cols; ++c) screen_put(r, c, ' ', 7);
    bios_set_cursor(0, 0, 0);
    std::string message = std::string(operation) + " called with a bad handle!!\n";
    screen_write_stdout(message);
    program_exit(1, message);
}

Window& checked_window(WindowHandle wn, const char* operation) {
    Window* w = find_window(wn);
    if (!w) bad_handle_stop(operation);
    return *w;
}

// Moves stack[index] to the top. The windows from there up are taken off the
// screen newest first, each keeping what it showed (so direct writes into a
// window's cells survive), and put back with the chosen one last.
Window& move_to_top(std::size_t index) {
    for (std::size_t k = stack.size(); k-- > index;) {
        copy_box_from_screen(stack[k], stack[k].shown);
        copy_box_to_screen(stack[k], stack[k].under);
    }
    Window chosen = std::move(stack[index]);
    stack.erase(stack.begin() + static_cast<std::ptrdiff_t>(index));
    stack.push_back(std::move(chosen));
    for (std::size_t k = index; k < stack.size(); ++k) {
        copy_box_from_screen(stack[k], stack[k].under);
        copy_box_to_screen(stack[k], stack[k].shown);
    }
    return stack.back();
}

// The window, on top of every later window that overlaps it.
Window& window_on_top(WindowHandle wn, const char* operation) {
    Window& w = checked_window(wn, operation);
    std::size_t index = static_cast<std::size_t>(&w - stack.data());
    for (std::size_t k = index + 1; k < stack.size(); ++k)
        if (boxes_overlap(w, stack[k])) return move_to_top(index);
    return w;
}

void put_interior(const Window& w, int row, int col, std::uint8_t ch, int attr) {
    if (row < 0 || row >= w.height || col < 0 || col >= w.width) return;
    screen_put(w.row + 1 + row, w.col + 1 + col, ch, kit_attr(attr));
}

// Borders and blanks are the kit's own drawing, in code page 437 whatever
// page the text around them is in.
void fill_interior_row(const Window& w, int row) {
    TextPage own_drawing(cp437_page);
    for (int c = w.first_interior_col(); c < w.end_interior_col(); ++c) put_interior(w, row, c, ' ', w.attr);
}

void fill_interior(const Window& w) {
    for (int r = w.first_interior_row(); r < w.end_interior_row(); ++r) fill_interior_row(w, r);
}

void draw_box(const Window& w) {
    TextPage own_drawing(cp437_page);
    std::uint8_t b = kit_attr(w.border_attr);
    int bottom = w.row + w.box_rows() - 1;
    int right = w.col + w.box_cols() - 1;
    for (int c = std::max(w.col + 1, 0); c < std::min(right, screen_cols); ++c) {
        screen_put(w.row, c, box_horizontal, b);
        screen_put(bottom, c, box_horizontal, b);
    }
    for (int r = std::max(w.row + 1, 0); r < std::min(bottom, screen_rows); ++r) {
        screen_put(r, w.col, box_vertical, b);
        screen_put(r, right, box_vertical, b);
    }
    screen_put(w.row, w.col, box_top_left, b);
    screen_put(w.row, right, box_top_right, b);
    screen_put(bottom, w.col, box_bottom_left, b);
    screen_put(bottom, right, box_bottom_right, b);
    fill_interior(w);
}

// Writes len characters from (row, col) of the interior, dropping those
// outside it. Returns the column just after the last one written, which
// never passes the right edge.
int put_run(const Window& w, int row, int col, const char* text, std::size_t len, int attr) {
    for (std::size_t i = 0; i < len; ++i) {
        put_interior(w, row, col, static_cast<std::uint8_t>(text[i]), attr);
        if (col < w.width) ++col;
    }
    return col;
}

int puts_with_attr(Window& w, int row, int col, const char* text, int attr) {
    if (row < 0 || row >= w.height) return 0;
    w.text_row = row;
    w.text_col = put_run(w, row, col, text, std::strlen(text), attr);
    return 1;
}

// Rows of the interior below the screen hold nothing that was shown, so the
// last row on the screen comes up blank, as the last row of the interior does.
void scroll_interior_up(const Window& w) {
    int end = w.end_interior_row();
    for (int r = w.first_interior_row(); r + 1 < end; ++r)
        for (int c = w.first_interior_col(); c < w.end_interior_col(); ++c) {
            screen_put_cell(w.row + 1 + r, w.col + 1 + c, screen_get(w.row + 2 + r, w.col + 1 + c));
        }
    fill_interior_row(w, end - 1);
}

// The kit's coordinates and sizes are 16-bit numbers; within them every sum
// of a position and a size fits an int.
bool fits_kit(int value, int low) { return value >= low && value <= INT16_MAX; }

}  // namespace

WindowHandle window_open(int, int row, int col, int width, int height, int attr, int border_attr) {
    if (!fits_kit(width, 1) || !fits_kit(height, 1) || !fits_kit(row, INT16_MIN) || !fits_kit(col, INT16_MIN))
        return 0;
    Window w;
    w.handle = next_handle++;
    w.row = row;
    w.col = col;
    w.width = width;
    w.height = height;
    w.attr = attr;
    w.border_attr = border_attr;
    w.cursor_row = screen().cursor_row;
    w.cursor_col = screen().cursor_col;
    copy_box_from_screen(w, w.under);
    draw_box(w);
    bios_park_cursor();
    stack.push_back(std::move(w));
    return stack.back().handle;
}

int wn_title(WindowHandle wn, const char* text) {
    Window& w = window_on_top(wn, "wn_title");
    int n = static_cast<int>(std::strlen(text));
    bios_park_cursor();
    if (n > w.box_cols()) return 0;
    int start = w.col + w.box_cols() / 2 - n / 2;
    for (int i = 0; i < n; ++i)
        screen_put(w.row, start + i, static_cast<std::uint8_t>(text[i]), kit_attr(w.border_attr));
    return 1;
}

void wn_close(WindowHandle wn) {
    Window& w = window_on_top(wn, "wn_close");
    copy_box_to_screen(w, w.under);
    bios_set_cursor(0, w.cursor_row, w.cursor_col);
    stack.erase(stack.begin() + (&w - stack.data()));
}

void wn_clr(WindowHandle wn) {
    Window& w = window_on_top(wn, "wn_clr");
    fill_interior(w);
    w.text_row = 0;
    w.text_col = 0;
}

int wn_puts(WindowHandle wn, int row, int col, const char* text) {
    Window& w = window_on_top(wn, "wn_puts");
    return puts_with_attr(w, row, col, text, w.attr);
}

int wn_putsa(WindowHandle wn, int row, int col, const char* text, int attr) {
    Window& w = window_on_top(wn, "wn_putsa");
    return puts_with_attr(w, row, col, text, attr);
}

void wn_locate(WindowHandle wn, int row, int col) {
    Window& w = window_on_top(wn, "wn_locate");
    w.text_row = row;
    w.text_col = col;
}

void wn_printf(WindowHandle wn, const char* format, ...) {
    Window& w = window_on_top(wn, "wn_printf");
    char text[printf_limit + 1];
    va_list args;
    va_start(args, format);
    int formatted = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::size_t len = formatted < 0 ? 0 : std::strlen(text);
    std::size_t start = 0;
    for (std::size_t i = 0; i <= len; ++i) {
        if (i < len && text[i] != '\n' && text[i] != '\r') continue;
        w.text_col = put_run(w, w.text_row, w.text_col, text + start, i - start, w.attr);
        start = i + 1;
        if (i == len) break;
        w.text_col = 0;
        if (text[i] == '\r') continue;
        if (w.text_row < w.height - 1) {
            ++w.text_row;
        } else {
            scroll_interior_up(w);  // one row: nothing moves up, the row is blanked
            w.text_row = w.height - 1;
        }
    }
    bios_park_cursor();
}

int wn_border_attr(WindowHandle wn) { return checked_window(wn, "wn_border_attr").border_attr; }

void wn_set_border_attr(WindowHandle wn, int attr) {
    checked_window(wn, "wn_set_border_attr").border_attr = attr;
}

int wn_attr(WindowHandle wn) { return checked_window(wn, "wn_attr").attr; }

bool wn_is_open(WindowHandle wn) { return find_window(wn) != nullptr; }

void wn_bring_to_top(WindowHandle wn, const char* operation) { window_on_top(wn, operation); }

int wn_screen_row(WindowHandle wn, int row) { return checked_window(wn, "wn_screen_row").row + 1 + row; }

int wn_screen_col(WindowHandle wn, int col) { return checked_window(wn, "wn_screen_col").col + 1 + col; }

void kit_screen_setup() {
    // The real machine brings the terminal up here and learns whether it has colour.
    machine().show_screen();
    std::memcpy(dos_screen.cells, screen().cells, sizeof dos_screen.cells);
    dos_screen.cursor_row = screen().cursor_row;
    dos_screen.cursor_col = screen().cursor_col;
    dos_screen.saved = true;
}

void kit_screen_restore() {
    if (!dos_screen.saved) return;
    for (int r = 0; r < screen_rows; ++r)
        for (int c = 0; c < screen_cols; ++c) screen_put_cell(r, c, dos_screen.cells[r][c]);
    bios_set_cursor(0, dos_screen.cursor_row, dos_screen.cursor_col);
}

void kit_reset() {
    stack.clear();
    next_handle = 1;
    dos_screen.saved = false;
}

std::uint8_t kit_attr(int attr) {
    auto a = static_cast<std::uint8_t>(attr);
    if (!screen().monochrome) return a;
    int f = a & 0x07;
    int b = (a >> 4) & 0x07;
    if (f == 1 || f == 7) b = 0;
    else if (f >= 2 && f <= 6) f = 7;
    if (b == 7) f = 0;
    else b = 0;
    return static_cast<std::uint8_t>((a & 0x88) | (b << 4) | f);
}
