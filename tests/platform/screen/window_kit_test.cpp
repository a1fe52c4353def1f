/*
 * Tests the window kit, which draws windows on the screen model. window_open draws a double-line
 * border in the border attribute around a blank interior, keeps what it covers and parks the
 * cursor. A wn_ call on a window writes into its interior and raises it to the top of the stack,
 * and wn_close puts back the cells and cursor under it. Helpers fill a background in which cells
 * differ in letter and attribute, and copy cells and cursor into a Grid for exact comparison. A
 * random test checks the stack against a painter's model, and misuse with a bad handle must clear
 * the screen and throw ProgramExit with status 1.
 */
#include "platform/screen/window_kit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/screen/screen.h"
#include "program_state.h"
#include "scripted.h"

namespace {

// A background that shows any cell put back in the wrong place.
void fill_background() {
    // The letter cycles with r*7+c and the attribute is r*80+c cut to 8 bits. For example, cell
    // 1,2 gets 'j' with attribute 0x52, so a cell put back one place off shows up.
    for (int r = 0; r < screen_rows; ++r)
        for (int c = 0; c < screen_cols; ++c)
            screen_put(r, c, static_cast<std::uint8_t>('a' + (r * 7 + c) % 26),
                       static_cast<std::uint8_t>(r * screen_cols + c));
}

// A plain copy of the cells plus the cursor. The defaulted operator== compares all of them.
struct Grid {
    Cell cells[screen_rows][screen_cols];
    int cursor_row, cursor_col;
    bool operator==(const Grid&) const = default;
};

// Compares only the cells, byte for byte, for tests where the cursor is expected to differ.
bool same_cells(const Grid& a, const Grid& b) {
    return std::memcmp(a.cells, b.cells, sizeof a.cells) == 0;
}

Grid grab() {
    Grid g{};
    std::memcpy(g.cells, screen().cells, sizeof g.cells);
    g.cursor_row = screen().cursor_row;
    g.cursor_col = screen().cursor_col;
    return g;
}

struct WindowKitTest : ::testing::Test {
    ScriptedMachine m;
    void SetUp() override { reset_program_state(); }
    void TearDown() override { reset_program_state(); }
};

TEST_F(WindowKitTest, OpenDrawsDoubleBoxBlankInteriorAndParksCursor) {
    bios_set_cursor(0, 4, 9);
    // The arguments are row 1, column 2, interior width 5, interior height 2, interior attribute,
    // then border attribute. So the box covers rows 1 to 4 and columns 2 to 8, and the interior
    // starts at screen row 2, column 3.
    WindowHandle wn = window_open(0, 1, 2, 5, 2, 0x1E, 0x4F);
    ASSERT_NE(wn, 0);
    EXPECT_EQ(screen_rows_trimmed(0, 5), "\n"
                                         "  ╔═════╗\n"
                                         "  ║     ║\n"
                                         "  ║     ║\n"
                                         "  ╚═════╝\n"
                                         "\n");
    EXPECT_EQ(screen_get(1, 2).attr, 0x4F);
    EXPECT_EQ(screen_get(4, 8).attr, 0x4F);
    EXPECT_EQ(screen_get(2, 3).attr, 0x1E);
    EXPECT_EQ(screen_get(3, 7).attr, 0x1E);
    EXPECT_EQ(screen_get(2, 9).attr, 0x07);  // just outside the box
    // Drawing leaves the cursor parked at 25,80 instead of where it was set.
    EXPECT_EQ(screen().cursor_row, 25);
    EXPECT_EQ(screen().cursor_col, 80);
    EXPECT_EQ(wn_attr(wn), 0x1E);
    EXPECT_EQ(wn_border_attr(wn), 0x4F);
    EXPECT_EQ(wn_screen_row(wn, 0), 2);
    EXPECT_EQ(wn_screen_col(wn, 0), 3);
}

TEST_F(WindowKitTest, OpenRefusesABoxWithoutInterior) {
    // A width of 0 or a negative height returns handle 0, and the screen stays untouched.
    EXPECT_EQ(window_open(0, 1, 1, 0, 3, 7, 7), 0);
    EXPECT_EQ(window_open(0, 1, 1, 3, -1, 7, 7), 0);
    EXPECT_EQ(screen_rows_trimmed(0, 5), "\n\n\n\n\n\n");
}

TEST_F(WindowKitTest, TitleIsCentredOnTheTopRowInTheBorderAttribute) {
    struct Case {
        const char* title;
        int result;
        const char* top_row;  // box at column 2 with interior width 11: columns 2 to 14
    };
    const Case cases[] = {
        {"COUNTER", 1, "  ╔══COUNTER══╗"},     // 2 + 13/2 - 7/2 = 5
        {"AB", 1, "  ╔════AB═════╗"},          // 2 + 6 - 1 = 7
        {"", 1, "  ╔═══════════╗"},
        {"ABCDEFGHIJKLM", 1, "  ABCDEFGHIJKLM"},  // exactly the box width covers the corners
        {"ABCDEFGHIJKLMN", 0, "  ╔═══════════╗"},  // one more is not drawn at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Each case starts from a fresh state, so every title is drawn on its own box.
        reset_program_state();
        WindowHandle wn = window_open(0, 1, 2, 11, 3, 0x17, 0x1F);
        bios_set_cursor(0, 5, 5);
        wn_set_border_attr(wn, 0x1F | 0x08);
        EXPECT_EQ(wn_title(wn, c.title), c.result);
        EXPECT_EQ(screen_rows_trimmed(1, 1), std::string(c.top_row) + "\n");
        // Titles whose length is 13 or less are centred on the 13 cells that the corners and
        // border span. A title as long as that span covers the corners, and a longer title returns
        // 0 and leaves the border as it was.
        EXPECT_EQ(screen().cursor_row, 25);  // drawn or not, the cursor is left parked
        if (c.result == 1 && c.title[0]) {
            int n = static_cast<int>(std::strlen(c.title));
            int start = 2 + 13 / 2 - n / 2;
            // The first and last title cells carry the border attribute that was set after
            // opening.
            EXPECT_EQ(screen_get(1, start).attr, 0x1F);
            EXPECT_EQ(screen_get(1, start + n - 1).attr, 0x1F);
        }
    }
}

TEST_F(WindowKitTest, CloseRestoresCellsAndCursorExactly) {
    fill_background();
    bios_set_cursor(0, 7, 11);
    Grid before = grab();
    // The box starts at column 60 and is 32 cells wide, so only its visible part is drawn and
    // later restored.
    WindowHandle wn = window_open(0, 5, 60, 30, 4, 0x1E, 0x4F);  // runs off the right edge
    wn_puts(wn, 0, 0, "something");
    wn_title(wn, "T");
    wn_printf(wn, "%d", 42);
    wn_close(wn);
    // After a write, a title and a printf, closing must restore every cell and put the cursor back
    // at 7,11.
    EXPECT_TRUE(grab() == before);
    EXPECT_FALSE(wn_is_open(wn));
}

// A set's text is in its own code page; the kit's borders and blanks are
// code page 437 whatever page the text is in, and cells keep their page when
// a window saves, scrolls and restores them.
TEST_F(WindowKitTest, BordersAreCodePage437WhateverTheTextPageAndCellsKeepTheirPage) {
    const int cp852 = code_page_of_number(852).value();
    {
        TextPage set_text(cp852);
        bios_set_cursor(0, 2, 3);
        // These two bytes land at row 2, columns 3 and 4, and are recorded in cp852.
        screen_write_stdout("\xD5\xD5");
    }
    Grid before = grab();
    WindowHandle wn = 0;
    {
        TextPage set_text(cp852);
        wn = window_open(0, 1, 2, 4, 2, 0x17, 0x1F);
        // The border is drawn in cp437 while the set's text is in cp852. The interior text goes in
        // at interior rows 0 and 1, which are screen rows 2 and 3.
        wn_printf(wn, "x\n\xD5");
        EXPECT_EQ(screen_rows_trimmed(1, 4), "  ╔════╗\n"
                                             "  ║x   ║\n"
                                             "  ║Ň   ║\n"
                                             "  ╚════╝\n");
    }
    // This runs outside the cp852 scope. The scroll moves the row holding the cp852 cell up to
    // screen row 2 and keeps that cell's page.
    wn_printf(wn, "\n");  // the scroll moves the set's text up with its page
    EXPECT_EQ(screen_cols_text(2, 2, 7), "║Ň   ║");
    EXPECT_EQ(screen_get(2, 4).page, cp437_page) << "the interior's blank";
    EXPECT_EQ(screen_get(3, 3).page, cp437_page) << "the blank row the scroll leaves";
    wn_close(wn);
    EXPECT_TRUE(grab() == before);
    // The closed window gives back the cp852 cells that stdout wrote before it opened.
    EXPECT_EQ(screen_cols_text(2, 3, 4), "ŇŇ");
}

// Only the on-screen part of a box is drawn and saved, so a box reaching far
// off the screen costs no more than one that fits.
TEST_F(WindowKitTest, BoxesFarLargerThanOrFarOffTheScreenWorkOnTheirVisiblePart) {
    fill_background();
    Grid background = grab();
    // Beyond the kit's 16-bit coordinates and sizes no window is made.
    EXPECT_EQ(window_open(0, 0, 0, 50000, 50000, 0x17, 0x1F), 0);
    EXPECT_EQ(window_open(0, 40000, 0, 3, 3, 0x17, 0x1F), 0);
    EXPECT_EQ(window_open(0, 0, -40000, 3, 3, 0x17, 0x1F), 0);

    // The box begins at -3, so interior row 0 is screen row -2 and interior column 0 is screen
    // column -2. The border falls off the screen and all visible cells become interior.
    WindowHandle huge = window_open(0, -3, -3, 32767, 32767, 0x17, 0x1F);  // the screen is all interior
    ASSERT_NE(huge, 0);
    EXPECT_EQ(screen_rows_trimmed(0, 24), std::string(25, '\n'));
    EXPECT_EQ(screen_get(24, 79).attr, 0x17);
    // Opening must succeed even though none of the box is on the screen, and writing into it must
    // not touch any cell.
    WindowHandle far = window_open(0, 30000, 30000, 32767, 32767, 0x4E, 0x4F);  // none of it on the screen
    ASSERT_NE(far, 0);
    wn_printf(far, "x\ny");
    wn_puts(huge, 3, 3, "in");  // screen row 1, column 1
    // 32766 is the last interior row of a 32767-row window, so the newline after it scrolls the
    // whole interior.
    wn_locate(huge, 32766, 0);
    wn_printf(huge, "\n");      // scrolls the interior up one row
    // After the scroll, "in" moves from screen row 1 to row 0, and the rows below stay blank in
    // the interior attribute.
    EXPECT_EQ(screen_cols_text(0, 0, 3), " in ");
    EXPECT_EQ(screen_rows_trimmed(1, 24), std::string(24, '\n'));
    EXPECT_EQ(screen_get(24, 79).attr, 0x17);
    wn_close(far);
    wn_close(huge);
    EXPECT_TRUE(same_cells(grab(), background));
}

TEST_F(WindowKitTest, EarlierWindowComesToTopOverALaterOneAndClosesCleanly) {
    fill_background();
    Grid background = grab();

    // What the screen looks like with B alone, drawn independently.
    WindowHandle b_alone = window_open(0, 4, 10, 10, 3, 0x20, 0x2F);
    wn_puts(b_alone, 1, 0, "BBBBBBBBBB");
    Grid with_b_only = grab();
    wn_close(b_alone);
    ASSERT_TRUE(same_cells(grab(), background));

    WindowHandle a = window_open(0, 2, 5, 10, 3, 0x10, 0x1F);
    wn_puts(a, 1, 0, "AAAAAAAAAA");
    WindowHandle b = window_open(0, 4, 10, 10, 3, 0x20, 0x2F);
    wn_puts(b, 1, 0, "BBBBBBBBBB");
    // Row 4 is A's second interior row and B's top border. While B is on top, its corner covers A
    // from column 10.
    EXPECT_EQ(screen_cols_text(4, 5, 21), "║AAAA╔══════════╗");

    // Writing into A brings it over B.
    wn_puts(a, 2, 0, "aaaaaaaaaa");
    // The write raised A, so A's interior and its right border now cover B's corner, and B shows
    // only past column 16.
    EXPECT_EQ(screen_cols_text(4, 5, 21), "║AAAAAAAAAA║════╗");
    EXPECT_EQ(screen_cols_text(5, 5, 21), "║aaaaaaaaaa║    ║");
    EXPECT_EQ(screen_cols_text(6, 5, 21), "╚══════════╝BBBB║");
    EXPECT_EQ(screen_get(5, 10).attr, 0x10);

    wn_close(a);
    // Closing A must show the part of B it hid as B drew it, not the background that lay under A
    // when A was opened.
    EXPECT_TRUE(same_cells(grab(), with_b_only));
    wn_close(b);
    EXPECT_TRUE(same_cells(grab(), background));
}

TEST_F(WindowKitTest, CloseOfAnOverlappedEarlierWindowLeavesTheLaterOneWhole) {
    fill_background();
    Grid background = grab();
    WindowHandle a = window_open(0, 2, 5, 10, 3, 0x10, 0x1F);
    wn_puts(a, 1, 0, "AAAAAAAAAA");
    WindowHandle b = window_open(0, 4, 10, 10, 3, 0x20, 0x2F);
    wn_puts(b, 0, 0, "BBBBBBBBBB");
    // This picture of A then B is taken once and checked again after reopening, so both passes
    // draw the same stack.
    Grid with_a_and_b = grab();
    wn_close(b);
    wn_close(a);
    ASSERT_TRUE(same_cells(grab(), background));

    WindowHandle b2 = window_open(0, 4, 10, 10, 3, 0x20, 0x2F);
    wn_puts(b2, 0, 0, "BBBBBBBBBB");
    Grid with_b_only = grab();
    wn_close(b2);

    a = window_open(0, 2, 5, 10, 3, 0x10, 0x1F);
    wn_puts(a, 1, 0, "AAAAAAAAAA");
    b = window_open(0, 4, 10, 10, 3, 0x20, 0x2F);
    wn_puts(b, 0, 0, "BBBBBBBBBB");
    ASSERT_TRUE(same_cells(grab(), with_a_and_b));
    // A lies under B here. Closing it must restore only the cells A itself covered and leave B's
    // cells whole.
    wn_close(a);
    EXPECT_TRUE(same_cells(grab(), with_b_only));
    wn_close(b);
    EXPECT_TRUE(same_cells(grab(), background));
}

TEST_F(WindowKitTest, CellsWrittenDirectlyIntoAWindowSurviveRestacking) {
    WindowHandle a = window_open(0, 2, 5, 10, 3, 0x10, 0x1F);
    bios_set_cursor(0, 3, 6);
    // These three cells are written through the screen directly into A's interior, not through the
    // kit.
    bios_write_chars(0, '*', 0x4E, 3);
    WindowHandle b = window_open(0, 3, 7, 10, 3, 0x20, 0x2F);
    wn_clr(b);
    // Raising A must redraw the directly written cells with their attribute, so the kit's copy of
    // A's picture includes them.
    wn_locate(a, 0, 0);  // A comes back on top with what it showed
    EXPECT_EQ(screen_cols_text(3, 5, 16), "║***       ║");
    EXPECT_EQ(screen_get(3, 8).attr, 0x4E);
}

// Random opens, writes and closes checked against a painter's model: the
// background, then every open window's own picture, oldest first.
TEST_F(WindowKitTest, StackAlwaysShowsTheWindowsInTheirOrder) {
    // Each model holds a window's place, size, letter and interior text. Its attributes come from
    // the letter: 'C' gives interior 0x12 and border 0x42.
    struct Model {
        WindowHandle wn;
        int row, col, width, height;
        std::uint8_t letter;
        std::vector<std::string> lines;
    };
    fill_background();
    Grid background = grab();
    std::vector<Model> open;
    std::mt19937 rng(20240611);
    // Returns a value from 0 to n-1.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };

    // Paints the background, then each open window in stack order, oldest first. Cells past the
    // bottom or right edge are skipped; rows and columns are never negative here.
    auto expected = [&]() {
        Grid g = background;
        for (const Model& w : open) {
            for (int r = 0; r < w.height + 2; ++r)
                for (int c = 0; c < w.width + 2; ++c) {
                    int sr = w.row + r, sc = w.col + c;
                    if (sr >= screen_rows || sc >= screen_cols) continue;
                    bool top = r == 0, bottom = r == w.height + 1, left = c == 0, right = c == w.width + 1;
                    // Corners, edges and sides are the same box bytes the kit draws, and the
                    // interior comes from the model's lines.
                    std::uint8_t ch = top ? (left ? 0xC9 : right ? 0xBB : 0xCD)
                                    : bottom ? (left ? 0xC8 : right ? 0xBC : 0xCD)
                                    : (left || right) ? 0xBA
                                    : static_cast<std::uint8_t>(w.lines[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)]);
                    bool border = top || bottom || left || right;
                    g.cells[sr][sc] = Cell{ch, static_cast<std::uint8_t>(border ? w.letter - 'A' + 0x40 : w.letter - 'A' + 0x10)};
                }
        }
        return g;
    };

    std::uint8_t next_letter = 'A';
    for (int step = 0; step < 400; ++step) {
        // The first step always opens a window, and no more than six are ever open.
        int action = open.empty() ? 0 : pick(4);  // 0 open, 1 and 2 write, 3 close
        if (action == 0 && open.size() >= 6) action = 1;
        if (action == 0) {
            // Rows go to 19 and columns to 69, with widths up to 15 and heights up to 6, so boxes
            // can run past the bottom and right edges.
            Model w{0, pick(20), pick(70), 1 + pick(15), 1 + pick(6), next_letter, {}};
            next_letter = next_letter == 'Z' ? 'A' : static_cast<std::uint8_t>(next_letter + 1);
            w.lines.assign(static_cast<std::size_t>(w.height), std::string(static_cast<std::size_t>(w.width), ' '));
            w.wn = window_open(0, w.row, w.col, w.width, w.height, w.letter - 'A' + 0x10, w.letter - 'A' + 0x40);
            open.push_back(w);
        } else {
            // The chosen window is taken out of the model. For a write it is pushed back at the
            // end, which is the top.
            std::size_t i = static_cast<std::size_t>(pick(static_cast<int>(open.size())));
            Model w = open[i];
            open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
            if (action != 3) {
                int r = pick(w.height);
                // Writes between 1 and width copies of the window's letter at column 0 of a random
                // row. The model's line gets the same prefix replaced.
                std::string text(static_cast<std::size_t>(1 + pick(w.width)), static_cast<char>(w.letter));
                wn_puts(w.wn, r, 0, text.c_str());
                w.lines[static_cast<std::size_t>(r)].replace(0, text.size(), text);
                open.push_back(w);  // an operation on a window puts it on top
            } else {
                wn_close(w.wn);
            }
        }
        Grid want = expected();
        // The model does not track the cursor, so it is copied from the screen and only the cells
        // can differ.
        want.cursor_row = screen().cursor_row;
        want.cursor_col = screen().cursor_col;
        ASSERT_TRUE(grab() == want) << "step " << step << "\n" << screen_text();
    }
    // The rest are closed newest first, which must leave exactly the background.
    while (!open.empty()) {
        wn_close(open.back().wn);
        open.pop_back();
    }
    Grid want = background;
    want.cursor_row = screen().cursor_row;
    want.cursor_col = screen().cursor_col;
    EXPECT_TRUE(grab() == want);
}

TEST_F(WindowKitTest, PutsCutsAtTheRightEdgeAndWritesNothingBelowTheInterior) {
    WindowHandle wn = window_open(0, 0, 0, 6, 2, 0x17, 0x1F);
    // Four of the eight characters fit from interior column 2, and the call still returns 1.
    EXPECT_EQ(wn_puts(wn, 0, 2, "abcdefgh"), 1);
    EXPECT_EQ(wn_puts(wn, 1, 0, "x\ny"), 1);  // control characters go in as they are
    // Interior row 2 is past a height of 2, so the call returns 0 and writes nothing.
    EXPECT_EQ(wn_puts(wn, 2, 0, "below"), 0);
    EXPECT_EQ(screen_rows_trimmed(0, 4), "╔══════╗\n"
                                         "║  abcd║\n"
                                         "║x◙y   ║\n"
                                         "╚══════╝\n"
                                         "\n");
}

TEST_F(WindowKitTest, PutsaUsesItsAttributeOnlyAndPrintfGoesOnAfterIt) {
    WindowHandle wn = window_open(0, 0, 0, 20, 2, 0x17, 0x1F);
    wn_putsa(wn, 0, 1, "Hi", 0x4E);
    // printf carries on at interior column 3, just after "Hi", so "%3d" fills columns 3 to 5 with
    // two spaces and a 7.
    wn_printf(wn, "%3d", 7);
    wn_puts(wn, 1, 0, "x");
    EXPECT_EQ(screen_rows_trimmed(1, 2), "║ Hi  7              ║\n"
                                         "║x                   ║\n");
    EXPECT_EQ(screen_get(1, 2).attr, 0x4E);
    EXPECT_EQ(screen_get(1, 3).attr, 0x4E);
    EXPECT_EQ(screen_get(1, 4).attr, 0x17);  // printf in the interior attribute
    EXPECT_EQ(screen_get(2, 1).attr, 0x17);
    // The attribute given to putsa does not change the window's own attribute.
    EXPECT_EQ(wn_attr(wn), 0x17);
}

TEST_F(WindowKitTest, PrintfCutsAtTheEdgeAndLeavesTheCursorParked) {
    WindowHandle wn = window_open(0, 0, 0, 6, 3, 0x17, 0x1F);
    wn_locate(wn, 1, 2);
    bios_set_cursor(0, 3, 3);
    // The text "ab|  1234" is nine characters, but only four fit from column 2, so "ab| " is kept
    // and the rest is dropped.
    wn_printf(wn, "%s|%6d", "ab", 1234);
    wn_printf(wn, "Z");  // the position stays at the edge: nothing more fits
    EXPECT_EQ(screen_rows_trimmed(1, 3), "║      ║\n"
                                         "║  ab| ║\n"
                                         "║      ║\n");
    EXPECT_EQ(screen().cursor_row, 25);
    EXPECT_EQ(screen().cursor_col, 80);
}

TEST_F(WindowKitTest, PrintfNewlineScrollsOnTheLastRowAndReturnGoesToColumnZero) {
    WindowHandle wn = window_open(0, 0, 0, 6, 3, 0x17, 0x1F);
    // The first two newlines move down a row. The third comes on the last row, so it scrolls "one"
    // away.
    wn_printf(wn, "one\ntwo\nthree\nfour");
    EXPECT_EQ(screen_rows_trimmed(1, 3), "║two   ║\n"
                                         "║three ║\n"
                                         "║four  ║\n");
    // The carriage return goes back to column 0 of the same row, and "FO" overwrites "fo" without
    // clearing the rest.
    wn_printf(wn, "\rFO");
    EXPECT_EQ(screen_rows_trimmed(3, 3), "║FOur  ║\n");
    wn_printf(wn, "!");
    EXPECT_EQ(screen_rows_trimmed(3, 3), "║FO!r  ║\n");
}

TEST_F(WindowKitTest, PrintfNewlineInAOneRowWindowBlanksIt) {
    WindowHandle wn = window_open(0, 0, 0, 6, 1, 0x17, 0x1F);
    // With one row, the newline's scroll blanks that row, and "d" starts again at column 0.
    wn_printf(wn, "abc\nd");
    EXPECT_EQ(screen_rows_trimmed(1, 1), "║d     ║\n");
}

TEST_F(WindowKitTest, PrintfKeepsAtMost255Characters) {
    WindowHandle wn = window_open(0, 0, 0, 78, 5, 0x17, 0x1F);
    // 253 a's fill row 0's 78 columns and the rest is cut at the edge. The newline is the 254th
    // character, so only X, the 255th, is shown on the next row.
    std::string text = std::string(253, 'a') + "\nXYZ";  // X is the 255th character
    wn_printf(wn, "%s", text.c_str());
    EXPECT_EQ(screen_rows_trimmed(2, 2), "║X" + std::string(77, ' ') + "║\n");
}

TEST_F(WindowKitTest, ClrBlanksTheInteriorAndResetsThePosition) {
    WindowHandle wn = window_open(0, 0, 0, 4, 2, 0x17, 0x1F);
    wn_putsa(wn, 0, 0, "abcd", 0x70);
    wn_puts(wn, 1, 0, "efgh");
    wn_clr(wn);
    wn_printf(wn, "x");
    EXPECT_EQ(screen_rows_trimmed(1, 2), "║x   ║\n║    ║\n");
    // Blanking uses the interior attribute, so the 0x70 written by putsa is gone. The position is
    // back at 0,0.
    EXPECT_EQ(screen_get(1, 2).attr, 0x17);
}

TEST_F(WindowKitTest, MonochromeMapsEveryAttribute) {
    struct Case {
        int given, mapped;
    };
    const Case cases[] = {
        {0x07, 0x07}, {0x0F, 0x0F}, {0x01, 0x01}, {0x71, 0x01},  // underline loses its background
        {0x17, 0x07}, {0x1E, 0x0F}, {0x4F, 0x0F}, {0x74, 0x70},  // colours become white, on grey reverse
        {0x70, 0x70}, {0xF0, 0xF0}, {0x79, 0x09}, {0x40, 0x00},  // black on colour is black on black
        {0x9E, 0x8F}, {0x00, 0x00}, {0x32, 0x07}, {0x7A, 0x78},
    };
    for (const Case& c : cases) {
        // The flag is part of the screen state. Each case turns it off, then on, and TearDown
        // resets it.
        screen().monochrome = false;
        EXPECT_EQ(kit_attr(c.given), c.given);
        screen().monochrome = true;
        EXPECT_EQ(kit_attr(c.given), c.mapped) << std::hex << c.given;
    }
    WindowHandle wn = window_open(0, 0, 0, 4, 1, 0x1E, 0x74);
    // window_open passes its attributes through kit_attr, so border 0x74 appears as 0x70 and
    // interior 0x1E as 0x0F.
    EXPECT_EQ(screen_get(0, 0).attr, 0x70);
    EXPECT_EQ(screen_get(1, 1).attr, 0x0F);
    wn_putsa(wn, 0, 0, "x", 0x71);
    // putsa maps its attribute in the same way.
    EXPECT_EQ(screen_get(1, 1).attr, 0x01);
}

TEST_F(WindowKitTest, ScreenSetupShowsTheScreenAndRestorePutsItBack) {
    fill_background();
    bios_set_cursor(0, 12, 34);
    Grid before = grab();
    kit_screen_setup();
    EXPECT_EQ(m.shows, 1);  // the terminal is brought up before the screen is taken
    window_open(0, 3, 3, 50, 10, 0x17, 0x1F);
    // A direct write after setup must also be undone by the restore.
    screen_put(24, 79, 'Q', 0x4E);
    kit_screen_restore();
    EXPECT_TRUE(grab() == before);
}

TEST_F(WindowKitTest, RestoreWithoutSetupLeavesTheScreenAlone) {
    screen_put(0, 0, 'Q', 0x4E);
    kit_screen_restore();
    EXPECT_EQ(screen_get(0, 0).ch, 'Q');
}

TEST_F(WindowKitTest, BadHandleClearsTheScreenSaysSoAndExitsWithOne) {
    struct Case {
        const char* name;
        std::function<void(WindowHandle)> call;
    };
    const Case cases[] = {
        {"wn_title", [](WindowHandle wn) { wn_title(wn, "T"); }},
        {"wn_close", [](WindowHandle wn) { wn_close(wn); }},
        {"wn_clr", [](WindowHandle wn) { wn_clr(wn); }},
        {"wn_puts", [](WindowHandle wn) { wn_puts(wn, 0, 0, "x"); }},
        {"wn_putsa", [](WindowHandle wn) { wn_putsa(wn, 0, 0, "x", 7); }},
        {"wn_locate", [](WindowHandle wn) { wn_locate(wn, 0, 0); }},
        {"wn_printf", [](WindowHandle wn) { wn_printf(wn, "%d", 1); }},
    };
    for (const Case& c : cases) {
        for (bool closed : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (closed ? " on a closed window" : " on handle 0"));
            reset_program_state();
            fill_background();
            // This window's interior covers cell 6,6. The error still clears it, yet the window
            // stays registered as open.
            WindowHandle other = window_open(0, 5, 5, 10, 2, 0x17, 0x1F);
            WindowHandle wn = 0;
            if (closed) {
                wn = window_open(0, 10, 10, 5, 2, 0x17, 0x1F);
                wn_close(wn);
            }
            std::string message = std::string(c.name) + " called with a bad handle!!\n";
            try {
                c.call(wn);
                // Reached only if the call returned instead of throwing.
                ADD_FAILURE() << "no exit";
            } catch (const ProgramExit& e) {
                EXPECT_EQ(e.status, 1);
                EXPECT_EQ(e.message, message);
            }
            // The screen is cleared, the message is printed on row 0 and the cursor is left at the
            // start of row 1.
            EXPECT_EQ(screen_rows_trimmed(0, 24),
                      message + std::string(24, '\n'));
            EXPECT_EQ(screen_get(0, 0).attr, 0x07);
            EXPECT_EQ(screen_get(6, 6).attr, 0x07);
            EXPECT_EQ(screen().cursor_row, 1);
            EXPECT_EQ(screen().cursor_col, 0);
            EXPECT_TRUE(wn_is_open(other));
        }
    }
}

TEST_F(WindowKitTest, HandlesOfClosedWindowsAreNotGivenOutAgain) {
    WindowHandle a = window_open(0, 0, 0, 3, 1, 7, 7);
    wn_close(a);
    WindowHandle b = window_open(0, 0, 0, 3, 1, 7, 7);
    EXPECT_GT(a, 0);
    // A closed window's handle is not given to the next window opened, so an old handle stays
    // recognisably bad.
    EXPECT_NE(a, b);
    EXPECT_FALSE(wn_is_open(a));
    EXPECT_TRUE(wn_is_open(b));
}

}  // namespace
