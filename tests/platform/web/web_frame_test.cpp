#include "platform/web/web_frame.h"

#include <gtest/gtest.h>

namespace {

const int page_852 = *code_page_of_number(852);

// A font whose every byte shows the blank glyph 0 except: 'A' (glyph 1) has
// its top row full and a single pixel at the left of row 1; the line-drawing
// 0xC4 and 0xD5 of code page 437 and 0xC4 of 852 (glyph 2) have row 8 full;
// 852's 0xD5, the letter 'ď' (glyph 3), has row 8 full too and row 3 its own.
struct TestFont {
    std::array<Glyph, 4> glyphs{};
    Font font{glyphs, {}};

    TestFont() {
        glyphs[1][0] = 0xFF;
        glyphs[1][1] = 0x80;
        glyphs[2][8] = glyphs[3][8] = 0xFF;
        glyphs[3][3] = 0x01;
        GlyphMap& cp437 = font.pages[cp437_page];
        GlyphMap& cp852 = font.pages[static_cast<std::size_t>(page_852)];
        cp437['A'] = 1;
        cp437[0xC4] = cp437[0xD5] = cp852[0xC4] = 2;
        cp852[0xD5] = 3;
    }
};

std::uint32_t pixel(const Frame& frame, int x, int y) {
    const std::uint8_t* p = frame.pixels() + (static_cast<std::size_t>(y) * frame_width + x) * 4;
    EXPECT_EQ(p[3], 0xFF);
    return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
}

class WebFrameTest : public ::testing::Test {
protected:
    TestFont test_font;
    Frame frame{test_font.font};
    Screen s;
};

TEST_F(WebFrameTest, CellsAreDrawnInTheirColoursWithVgasNinthColumn) {
    s.cells[1][2] = {'A', 0x1E};   // yellow on blue
    s.cells[1][3] = {0xC4, 0x4F};  // white on red, a line-drawing character
    frame.update(s);
    const int x = 2 * cell_width, y = 1 * glyph_height;
    EXPECT_EQ(pixel(frame, x, y), 0xFFFF55u);
    EXPECT_EQ(pixel(frame, x + 7, y), 0xFFFF55u);
    EXPECT_EQ(pixel(frame, x + 8, y), 0x0000AAu);  // an ordinary character leaves the ninth column blank
    EXPECT_EQ(pixel(frame, x, y + 1), 0xFFFF55u);
    EXPECT_EQ(pixel(frame, x + 1, y + 1), 0x0000AAu);
    EXPECT_EQ(pixel(frame, x, y + 15), 0x0000AAu);
    const int lx = 3 * cell_width;
    EXPECT_EQ(pixel(frame, lx + 8, y + 8), 0xFFFFFFu);  // a line joins the next cell
    EXPECT_EQ(pixel(frame, lx + 8, y + 7), 0xAA0000u);
    EXPECT_EQ(pixel(frame, 0, 0), 0x000000u);  // a blank cell: grey on black shows black
}

// Each cell shows its byte in its own page, and only the line-drawing
// characters, by what they are in their page, fill the ninth column.
TEST_F(WebFrameTest, CellsAreDrawnInTheirOwnCodePage) {
    const auto p852 = static_cast<std::uint8_t>(page_852);
    s.cells[0][0] = {0xD5, 0x07, cp437_page};  // '╒'
    s.cells[0][1] = {0xD5, 0x07, p852};        // 'ď'
    s.cells[0][2] = {0xC4, 0x07, p852};        // '─' in 852 too
    s.cells[0][3] = {0xD5, 0x07, 200};         // a page out of range shows as code page 437
    frame.update(s);
    auto lit = [&](int col, int x, int y) { return pixel(frame, col * cell_width + x, y) == 0xAAAAAAu; };
    EXPECT_FALSE(lit(0, 7, 3));
    EXPECT_TRUE(lit(1, 7, 3));  // 852's 0xD5 is a glyph of its own
    EXPECT_TRUE(lit(0, 8, 8));
    EXPECT_FALSE(lit(1, 8, 8));  // a letter's eighth column stays its own, though the byte is 437's line
    EXPECT_TRUE(lit(1, 7, 8));
    EXPECT_TRUE(lit(2, 8, 8));
    EXPECT_TRUE(lit(3, 8, 8));
    EXPECT_FALSE(lit(3, 7, 3));

    s.cells[0][1].page = cp437_page;  // the page alone is a change
    ASSERT_EQ(frame.update(s).size(), 1u);
    EXPECT_FALSE(lit(1, 7, 3));
    EXPECT_TRUE(lit(1, 8, 8));
}

TEST_F(WebFrameTest, OnlyChangedCellsAreDrawnAgain) {
    std::vector<CellRun> first = frame.update(s);
    ASSERT_EQ(first.size(), std::size_t{screen_rows});
    EXPECT_EQ(first[24].row, 24);
    EXPECT_EQ(first[24].count, screen_cols);

    EXPECT_TRUE(frame.update(s).empty());

    s.cells[0][5] = {'A', 7};
    s.cells[0][6] = {'A', 7};
    s.cells[0][8] = {' ', 0x70};  // an attribute alone is a change too
    s.cells[3][79] = {'A', 7};
    std::vector<CellRun> runs = frame.update(s);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].row, 0);
    EXPECT_EQ(runs[0].first_col, 5);
    EXPECT_EQ(runs[0].count, 2);
    EXPECT_EQ(runs[1].first_col, 8);
    EXPECT_EQ(runs[1].count, 1);
    EXPECT_EQ(runs[2].row, 3);
    EXPECT_EQ(runs[2].first_col, 79);
    EXPECT_EQ(pixel(frame, 8 * cell_width, 0), 0xAAAAAAu);
}

TEST_F(WebFrameTest, TheBlinkBitIsNoBackgroundColourAndListsTheCell) {
    s.cells[2][4] = {'A', 0x9F};  // blinking white on blue
    frame.update(s);
    EXPECT_EQ(pixel(frame, 4 * cell_width + 8, 2 * glyph_height), 0x0000AAu);
    ASSERT_EQ(frame.blinking().size(), 1u);
    EXPECT_EQ(frame.blinking()[0].row, 2);
    EXPECT_EQ(frame.blinking()[0].col, 4);
    EXPECT_EQ(frame.blinking()[0].background_rgb, 0x0000AAu);

    s.cells[2][4] = {'A', 0x1F};
    frame.update(s);
    EXPECT_TRUE(frame.blinking().empty());
}

TEST_F(WebFrameTest, CursorFollowsTheFieldsShapeAndItsCellsColour) {
    s.cells[2][3] = {' ', 0x1E};
    s.cursor_row = 2;
    s.cursor_col = 3;
    s.cursor_top = 4;  // the colour adapters' half-cell cursor of an entry field
    s.cursor_bottom = 7;
    s.cursor_shown = true;
    CursorBox box = Frame::cursor(s);
    EXPECT_TRUE(box.shown);
    EXPECT_EQ(box.x, 3 * cell_width);
    EXPECT_EQ(box.y, 2 * glyph_height + 8);
    EXPECT_EQ(box.width, cell_width);
    EXPECT_EQ(box.height, 8);
    EXPECT_EQ(box.rgb, 0xFFFF55u);

    s.cursor_top = 12;  // the monochrome adapter's underline, in 14-line cells
    s.cursor_bottom = 13;
    box = Frame::cursor(s);
    EXPECT_EQ(box.y, 2 * glyph_height + 13);
    EXPECT_EQ(box.height, 3);

    s.cursor_row = 25;  // parked off the screen
    s.cursor_col = 80;
    EXPECT_FALSE(Frame::cursor(s).shown);
    s.cursor_row = 2;
    s.cursor_col = 3;
    s.cursor_shown = false;
    EXPECT_FALSE(Frame::cursor(s).shown);
}

TEST_F(WebFrameTest, ThePageIsGivenTheTextOfTheChangedCellsOnly) {
    std::vector<CellRun> first = frame.update(s);
    RunText whole = run_text(s, first);
    EXPECT_EQ(whole.utf8, [] {
        std::string rows;
        for (int r = 0; r < screen_rows; ++r) rows += std::string(screen_cols, ' ') + "\n";
        return rows;
    }());
    EXPECT_EQ(whole.attrs, std::vector<std::uint8_t>(screen_rows * screen_cols, 7));

    s.cells[2][19] = {'O', 0x1E};
    s.cells[2][20] = {'K', 0x1E};
    s.cells[2][21] = {0xFE, 0x1E};  // the countdown's block, a glyph of the upper half
    s.cells[2][22] = {0x9F, 0x1E, static_cast<std::uint8_t>(*code_page_of_number(866))};  // a set's 'Я', not 437's 'ƒ'
    s.cells[3][0] = {0xC9, 0x1F};   // a line-drawing corner
    s.cells[5][62] = {' ', 0x70};   // a highlight: the attribute alone changes
    RunText changed = run_text(s, frame.update(s));
    EXPECT_EQ(changed.utf8, "OK\u25A0\u042F\n\u2554\n \n");
    EXPECT_EQ(changed.attrs, (std::vector<std::uint8_t>{0x1E, 0x1E, 0x1E, 0x1E, 0x1F, 0x70}));

    EXPECT_TRUE(run_text(s, frame.update(s)).utf8.empty());
}

}  // namespace
