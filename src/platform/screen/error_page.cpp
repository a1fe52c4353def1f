#include "platform/screen/error_page.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/machine.h"
#include "platform/screen/screen.h"
#include "platform/texts.h"

namespace {

constexpr int page_col = 10;
constexpr std::uint8_t page_attr = 7;

// Writes without allocating: the page also reports that memory ran out.
void put_text(int row, int col, const char* text) {
    for (; *text; ++text) screen_put(row, col++, static_cast<unsigned char>(*text), page_attr);
}

// Writes a line from row on, broken between words where it is wider than
// the page (a long detail the authoring tool prints as one line); the rows
// it took (an empty line takes one).
int put_wrapped(int row, int col, const char* text) {
    const std::size_t width = col < screen_cols ? static_cast<std::size_t>(screen_cols - col) : 1;
    std::string_view rest = text;
    int rows = 0;
    if (rest.empty()) return 1;
    while (!rest.empty()) {
        const std::string_view line = next_wrapped_line(rest, width);
        for (std::size_t i = 0; i < line.size(); ++i)
            screen_put(row + rows, col + static_cast<int>(i), static_cast<unsigned char>(line[i]), page_attr);
        ++rows;
    }
    return rows;
}

// Where line is english (a format) with values in place of its %s, the
// format's translation with the same values in out, cut at its size.
bool translate_values(std::string_view line, const char* english, char* out, std::size_t size) {
    constexpr std::size_t most_values = 4;
    std::string_view values[most_values];
    std::size_t count = 0;
    std::string_view format = english;
    std::size_t mark = format.find("%s");
    if (mark == std::string_view::npos || !line.starts_with(format.substr(0, mark))) return false;
    line.remove_prefix(mark);
    format.remove_prefix(mark);
    while (!format.empty()) {  // format starts at a %s
        format.remove_prefix(2);
        mark = format.find("%s");
        const std::string_view literal = format.substr(0, mark);
        // A value is never empty; the last one runs to the literal that ends the line.
        std::size_t end = line.find(literal, 1);
        if (mark == std::string_view::npos)
            end = line.size() > literal.size() && line.ends_with(literal) ? line.size() - literal.size() : std::string_view::npos;
        if (end == std::string_view::npos || count == most_values) return false;
        values[count++] = line.substr(0, end);
        line.remove_prefix(end + literal.size());
        format.remove_prefix(literal.size());
    }
    // The translation takes the same values in the same order, or is English.
    std::size_t used = 0, next = 0;
    auto put = [&](char c) {
        if (used + 1 < size) out[used++] = c;
    };
    for (const char* c = tr(english); *c; ++c) {
        if (c[0] == '%' && c[1] == 's' && next < count) {
            for (char v : values[next++]) put(v);
            ++c;
        } else {
            put(*c);
        }
    }
    out[used] = '\0';
    return true;
}

// A line the kit wrote beneath the title, in the players' language where the
// catalog has it: a line with values inside it by its format, a label before
// a value ("Block count: 12") by its label, any other line whole. A path or a
// system's message is found in no catalog and stays as it is. Draws without
// allocating, as put_text does; the rows it took.
int put_detail(int row, const std::string& line, std::span<const char* const> value_lines) {
    char filled[2 * screen_cols + 1];
    for (const char* format : value_lines)
        if (translate_values(line, format, filled, sizeof filled)) return put_wrapped(row, page_col, filled);
    const std::size_t label_end = line.find(": ");
    char label[screen_cols + 1];
    if (label_end == std::string::npos || label_end + 2 > screen_cols) return put_wrapped(row, page_col, tr(line.c_str()));
    line.copy(label, label_end + 2);
    label[label_end + 2] = '\0';
    const char* shown = tr(label);
    put_text(row, page_col, shown);
    return put_wrapped(row, page_col + static_cast<int>(std::strlen(shown)), line.c_str() + label_end + 2);
}

void clear_screen() {
    for (int r = 0; r < screen_rows; ++r)
        for (int c = 0; c < screen_cols; ++c) screen_put(r, c, ' ', page_attr);
}

}  // namespace

void error_page(int number, const std::string& text, const std::vector<std::string>& details,
                std::span<const char* const> value_lines) {
    const Screen saved = screen();
    // The page's words are the program's, in the players' language where the
    // set's page holds it, and so are the kit's words beneath them.
    TextPage own_text(texts_page());
    clear_screen();
    char heading[screen_cols + 1];
    // TRANSLATORS: the error page's first line, at most 30 columns with the number (7 columns).
    std::snprintf(heading, sizeof heading, tr("Error Number:%7d"), number);
    put_text(1, page_col, heading);
    put_text(3, page_col, tr(text.c_str()));
    int row = 4;
    for (const std::string& line : details) row += put_detail(row, line, value_lines);
    // TRANSLATORS: the error page's last line, at most 70 columns.
    put_text(row + 1, page_col, tr("Press a key ..."));
    // Keys typed before the page appeared (the key that cut the victory melody
    // short, say) are no answer to it: the page waits until it has been seen.
    {
        const ExpectedInput any_key(InputKind::any_key);
        machine().drop_keys();
        machine().show_screen();
        machine().take_key();
    }
    // The generation keeps counting up, so a renderer that skips unchanged
    // frames still draws the screen that comes back.
    std::uint64_t generation = screen().generation;
    screen() = saved;
    screen().generation = generation;
    screen_touch();
    machine().show_screen();
}
