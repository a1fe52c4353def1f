/*
 * Tests the screen model's low-level calls. They cover how the cursor is clamped, how runs of
 * characters and standard output are written without going past a row or the screen foot, how each
 * cell records the code page it was written in, and how cp437_to_ascii maps all 256 bytes. The
 * fixture resets the program state before and after every test, so cursor, text page and cells do
 * not carry over between tests.
 */
#include "platform/screen/screen.h"

#include <gtest/gtest.h>

#include "program_state.h"
#include "scripted.h"

namespace {

struct ScreenTest : ::testing::Test {
    void SetUp() override { reset_program_state(); }
    void TearDown() override { reset_program_state(); }
};

// Each coordinate is clamped on its own. Row 25 and column 80 are one step past the last visible
// cell, and they are kept rather than cut back: this is the parked position that other tests
// expect.
TEST_F(ScreenTest, SetCursorTakesRowsAbove25As25ColumnsAbove80As80AndNegativesAs0) {
    const struct {
        int row, col, want_row, want_col;
    } cases[] = {
        {3, 4, 3, 4}, {25, 80, 25, 80}, {26, 81, 25, 80}, {1000, 5, 25, 5}, {-1, -7, 0, 0}, {7, -1, 7, 0},
    };
    for (const auto& c : cases) {
        bios_set_cursor(0, c.row, c.col);
        EXPECT_EQ(screen().cursor_row, c.want_row) << c.row << "," << c.col;
        EXPECT_EQ(screen().cursor_col, c.want_col) << c.row << "," << c.col;
    }
}

TEST_F(ScreenTest, WriteCharsWritesAlongTheRowOnlyAndLeavesTheCursor) {
    bios_set_cursor(0, 2, 70);
    // From column 70 only columns 70 to 79 fit, so ten cells are written. Column 69 stays blank,
    // which is why the expected text starts with a space.
    bios_write_chars(0, 0xB0, 0x17, 255);  // past the row's end nothing is written
    EXPECT_EQ(screen_cols_text(2, 69, 79), " ░░░░░░░░░░");
    EXPECT_EQ(screen_get(2, 79).attr, 0x17);
    EXPECT_EQ(screen_rows_trimmed(3, 3), "\n");
    EXPECT_EQ(screen().cursor_row, 2);
    EXPECT_EQ(screen().cursor_col, 70);
    // Neither a negative count nor a parked cursor writes any cell; the check below finds no 'y'
    // anywhere on the screen.
    bios_write_chars(0, 'y', 0x07, -1);
    bios_park_cursor();
    bios_write_chars(0, 'y', 0x07, 10);  // the parked cursor is off the screen
    EXPECT_EQ(screen_text().find('y'), std::string::npos);
}

TEST_F(ScreenTest, StandardOutputStopsAtTheFootOfTheScreen) {
    // 'a' and 'b' fill columns 78 and 79, then the cursor moves to row 25. 'c' is dropped: nothing
    // scrolls.
    bios_set_cursor(0, 24, 78);
    screen_write_stdout("abc");
    EXPECT_EQ(screen_cols_text(24, 77, 79), " ab");
    EXPECT_EQ(screen().cursor_row, 25);
    bios_park_cursor();
    // Once parked, a newline does not move the cursor further down, and the text is not drawn
    // anywhere.
    screen_write_stdout("de\nf");
    EXPECT_EQ(screen().cursor_row, 25);  // never below the row off the screen
    EXPECT_EQ(screen_text().find_first_of("def"), std::string::npos);
}

TEST_F(ScreenTest, EachCellShowsItsByteInThePageItWasWrittenIn) {
    const int cp852 = code_page_of_number(852).value();
    const int cp866 = code_page_of_number(866).value();
    // Every writing call takes its page from the text page current at that moment. Cells 1, 2 and
    // 3 use screen_put, bios_write_chars and stdout under cp852, cell 4 uses cp866 and cell 6 uses
    // cp437 again. Cell 0 is written again under cp852.
    screen_put(0, 0, 0xE0, 7);
    {
        TextPage set_text(cp852);
        screen_put(0, 1, 0xE0, 7);
        bios_set_cursor(0, 0, 2);
        bios_write_chars(0, 0xE0, 7, 1);
        bios_set_cursor(0, 0, 3);
        screen_write_stdout("\xE0");
        {
            TextPage inner(cp866);
            screen_put(0, 4, 0xE0, 7);
        }
        screen_put(0, 5, 0xE0, 7);
        screen_put(0, 0, 0xD5, 7);
    }
    screen_put(0, 6, 0xE0, 7);
    EXPECT_EQ(screen().text_page, cp437_page);
    const std::string shown = "ŇÓÓÓрÓα";
    EXPECT_EQ(screen_row_text(0).substr(0, shown.size()), shown);
    // The same byte and attribute in another page is a change to show.
    std::uint64_t generation = screen().generation;
    // Cell 0 already holds 0xD5 with attribute 7, but now under cp437. It must show the cp437
    // glyph and raise the generation.
    screen_put(0, 0, 0xD5, 7);
    EXPECT_EQ(screen_cols_text(0, 0, 0), "╒");
    EXPECT_GT(screen().generation, generation);
}

TEST(Cp437ToAscii, TheGamesGlyphsKeepTheirMeaning) {
    const struct {
        std::uint8_t byte;
        char ascii;
        const char* what;
    } cases[] = {
        {0x0F, '*', "the sun: a won category"},
        {0xFE, '#', "the countdown block"},
        {0xB0, ':', "the backdrop's light shade"},
        {0xDB, '#', "a full block"},
        {0xCD, '-', "double line across"},
        {0xC4, '-', "single line across (the champions' rule)"},
        {0xBA, '|', "double line down"},
        {0xB3, '|', "single line down"},
        {0xC9, '+', "double corner"},
        {0xBC, '+', "double corner"},
        {0xCE, '+', "double cross"},
        {0xDA, '+', "single corner"},
        {0x82, 'e', "e acute"},
        {0x9A, 'U', "U umlaut"},
        {0xA5, 'N', "N tilde"},
        {0xE1, 's', "sharp s"},
        {0x00, ' ', "the blank of a NUL cell"},
        {0xFF, ' ', "no-break space"},
        {'A', 'A', "ASCII is itself"},
        {'~', '~', "ASCII is itself"},
    };
    // On a failure the case's description is printed, naming the glyph that mapped wrongly.
    for (const auto& c : cases) EXPECT_EQ(cp437_to_ascii(c.byte), c.ascii) << c.what;
}

TEST(Cp437ToAscii, EveryByteGivesAPrintableCharacterNeverAQuestionMarkOfItsOwn) {
    for (int b = 0; b < 256; ++b) {
        auto byte = static_cast<std::uint8_t>(b);
        char a = cp437_to_ascii(byte);
        // Every byte from 0 to 255 must map to printable ASCII, 0x20 to 0x7E, so no raw control
        // byte reaches plain output.
        EXPECT_TRUE(a >= 0x20 && a < 0x7F) << std::hex << b;
        std::string glyph = cp437_to_utf8(byte);
        // A glyph that is ASCII already stays as it is; only the question marks themselves give '?'.
        if (glyph.size() == 1) {
            EXPECT_EQ(a, glyph[0]) << std::hex << b;
        }
        if (a == '?') {
            EXPECT_TRUE(glyph == "?" || glyph == "¿") << std::hex << b;
        }
    }
}

}  // namespace
