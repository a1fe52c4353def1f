#include "platform/web/web_frame.h"

#include <utility>

namespace {

constexpr std::uint32_t vga_palette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

constexpr std::uint8_t blink_bit = 0x80;

int foreground(std::uint8_t attr) { return attr & 0x0F; }
int background(std::uint8_t attr) { return (attr >> 4) & 0x07; }  // bit 7 blinks, it is no colour

// The cursor's first and last pixel line in a 16-line cell. The field editor
// sets the shape in the 8-line cells of the colour adapters (or the 14-line
// cells of the monochrome one), as the BIOS takes it; VGA scales it the same way.
std::pair<int, int> cursor_lines(int top, int bottom) {
    if (bottom < 8) return {top * 2, bottom * 2 + 1};
    return {top * glyph_height / 14, (bottom + 1) * glyph_height / 14 - 1};
}

// The glyph a cell shows: its byte in its own code page.
const Glyph& cell_glyph(const Font& font, Cell c) {
    int page = c.page < code_page_count ? c.page : cp437_page;
    std::size_t index = font.pages[static_cast<std::size_t>(page)][c.ch];
    return index < font.glyphs.size() ? font.glyphs[index] : font.glyphs[0];
}

// Whether the cell's character is one of the line-drawing ones that join the next cell.
bool joins_next_cell(Cell c) {
    char32_t ch = code_page_char(c.page, c.ch);
    for (int b = 0xC0; b <= 0xDF; ++b)
        if (code_page_char(cp437_page, static_cast<std::uint8_t>(b)) == ch) return true;
    return false;
}

}  // namespace

std::uint32_t pc_colour(int index) { return vga_palette[index & 0x0F]; }

Frame::Frame(const Font& font) : font_(font), pixels_(std::size_t{frame_width} * frame_height * 4) {}

std::vector<CellRun> Frame::update(const Screen& s) {
    std::vector<CellRun> runs;
    for (int r = 0; r < screen_rows; ++r) {
        for (int c = 0; c < screen_cols; ++c) {
            Cell cell = s.cells[r][c];
            if (drawn_once_ && cell == drawn_[r][c]) continue;
            draw_cell(r, c, cell);
            drawn_[r][c] = cell;
            if (!runs.empty() && runs.back().row == r && runs.back().first_col + runs.back().count == c)
                ++runs.back().count;
            else
                runs.push_back({r, c, 1});
        }
    }
    drawn_once_ = true;
    if (!runs.empty()) {
        blinking_.clear();
        for (int r = 0; r < screen_rows; ++r)
            for (int c = 0; c < screen_cols; ++c)
                if (drawn_[r][c].attr & blink_bit) blinking_.push_back({r, c, pc_colour(background(drawn_[r][c].attr))});
    }
    return runs;
}

void Frame::draw_cell(int row, int col, Cell c) {
    const Glyph& glyph = cell_glyph(font_, c);
    bool joins = joins_next_cell(c);
    std::uint32_t fg = pc_colour(foreground(c.attr));
    std::uint32_t bg = pc_colour(background(c.attr));
    for (int y = 0; y < glyph_height; ++y) {
        unsigned bits = static_cast<unsigned>(glyph[static_cast<std::size_t>(y)]) << 1;
        if (joins) bits |= (bits >> 1) & 1;  // the ninth column repeats the eighth
        std::size_t first_pixel = static_cast<std::size_t>(row * glyph_height + y) * frame_width +
                                  static_cast<std::size_t>(col * cell_width);
        std::uint8_t* p = &pixels_[first_pixel * 4];
        for (int x = 0; x < cell_width; ++x, p += 4) {
            std::uint32_t rgb = (bits >> (cell_width - 1 - x)) & 1 ? fg : bg;
            p[0] = static_cast<std::uint8_t>(rgb >> 16);
            p[1] = static_cast<std::uint8_t>(rgb >> 8);
            p[2] = static_cast<std::uint8_t>(rgb);
            p[3] = 0xFF;
        }
    }
}

RunText run_text(const Screen& s, const std::vector<CellRun>& runs) {
    RunText text;
    for (const CellRun& run : runs) {
        for (int c = run.first_col; c < run.first_col + run.count; ++c) {
            text.utf8 += code_page_utf8(s.cells[run.row][c].page, s.cells[run.row][c].ch);
            text.attrs.push_back(s.cells[run.row][c].attr);
        }
        text.utf8 += '\n';
    }
    return text;
}

CursorBox Frame::cursor(const Screen& s) {
    CursorBox box;
    if (!s.cursor_shown || s.cursor_row < 0 || s.cursor_row >= screen_rows || s.cursor_col < 0 ||
        s.cursor_col >= screen_cols)
        return box;
    auto [first, last] = cursor_lines(s.cursor_top, s.cursor_bottom);
    if (first > last || first >= glyph_height) return box;  // a shape with its start below its end hides the cursor
    if (last >= glyph_height) last = glyph_height - 1;
    box.shown = true;
    box.x = s.cursor_col * cell_width;
    box.y = s.cursor_row * glyph_height + first;
    box.width = cell_width;
    box.height = last - first + 1;
    box.rgb = pc_colour(foreground(s.cells[s.cursor_row][s.cursor_col].attr));
    return box;
}
