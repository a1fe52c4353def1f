#include "platform/screen/error_page.h"

#include <cstdio>
#include <cstring>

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
    const int width = col < screen_cols ? screen_cols - col : 1;  // a long label leaves no room: the value still moves on
    int rows = 0;
    if (!*text) return 1;
    while (*text) {
        int length = 0;
        while (text[length] && length < width) ++length;
        int end = length;
        if (text[length])
            while (end > 0 && text[end] != ' ') --end;
        if (end == 0) end = length;  // one word wider than the page: cut
        for (int i = 0; i < end; ++i) screen_put(row + rows, col + i, static_cast<unsigned char>(text[i]), page_attr);
        ++rows;
        text += end;
        while (*text == ' ') ++text;
    }
    return rows;
}

// A line the kit wrote beneath the title, in the players' language where the
// catalog has it: a label before a value ("Block count: 12") by its label,
// any other line whole. A path or a system's message is found in no catalog
// and stays as it is. Draws without allocating, as put_text does; the rows
// it took.
int put_detail(int row, const std::string& line) {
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

void error_page(int number, const std::string& text, const std::vector<std::string>& details) {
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
    for (const std::string& line : details) row += put_detail(row, line);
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
