// The browser edition's picture of the text screen, drawn as VGA text mode
// draws it: 9 x 16 pixel cells in the 16 PC colours, into an RGBA image that
// the page copies to its canvas. Only cells that changed are drawn again.
// Pure: no browser here, so it is tested in the normal test build.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/code_pages.h"
#include "platform/screen/screen.h"

constexpr int glyph_height = 16;
// VGA's ninth pixel column: blank, except that the line-drawing characters
// (code page 437's 0xC0-0xDF) repeat their eighth column there, so lines join
// across cells. It goes by the character, not the byte: in another page a
// byte of that range may be a letter (0xD5 is 'ď' in 852), which would smear,
// while that page's box lines, wherever they lie, join as 437's do.
constexpr int cell_width = 9;
constexpr int frame_width = screen_cols * cell_width;     // 720
constexpr int frame_height = screen_rows * glyph_height;  // 400

// One byte a pixel row, the leftmost pixel in the top bit.
using Glyph = std::array<std::uint8_t, glyph_height>;
// A code page's 256 bytes, each as the index of its glyph.
using GlyphMap = std::array<std::uint16_t, 256>;

// The glyphs of every page's characters, each once, and each page's map to them.
struct Font {
    std::span<const Glyph> glyphs;
    std::array<GlyphMap, code_page_count> pages;
};


// The 16 colours of the PC text modes, as 0xRRGGBB.
std::uint32_t pc_colour(int index);

// A run of changed cells on one row.
struct CellRun {
    int row;
    int first_col;
    int count;
};

// The text cursor in pixels and its colour (the foreground of its cell), or
// not shown.
struct CursorBox {
    bool shown = false;
    int x = 0, y = 0, width = 0, height = 0;
    std::uint32_t rgb = 0;
};

// A cell whose attribute has the blink bit: the page hides its character
// every other phase by painting the cell in its background colour.
struct BlinkCell {
    int row;
    int col;
    std::uint32_t background_rgb;
};

// What the changed runs hold, for the page's text mirror of the screen, which
// a screen reader follows: each run's characters as UTF-8, one line a run in
// the runs' order (no glyph is a line feed), and their attributes, a byte a
// cell (a highlight changes the attribute alone).
struct RunText {
    std::string utf8;
    std::vector<std::uint8_t> attrs;
};
RunText run_text(const Screen& s, const std::vector<CellRun>& runs);

class Frame {
public:
    explicit Frame(const Font& font);

    // Draws the cells that differ from the last update (all of them the first
    // time) and returns where they lie, row by row.
    std::vector<CellRun> update(const Screen& s);

    const std::uint8_t* pixels() const { return pixels_.data(); }  // RGBA, row by row
    const std::vector<BlinkCell>& blinking() const { return blinking_; }
    static CursorBox cursor(const Screen& s);

private:
    void draw_cell(int row, int col, Cell c);

    const Font& font_;
    std::vector<std::uint8_t> pixels_;
    Cell drawn_[screen_rows][screen_cols];
    bool drawn_once_ = false;
    std::vector<BlinkCell> blinking_;
};
