/*
 * Tests for the full-screen table error page. The fixture first fills the screen with a patterned,
 * coloured background and puts the cursor at 12,34, then saves that screen as before. show()
 * queues the key that answers the page and registers a callback at time 0 of the scripted machine.
 * While the page waits for that key, the callback copies the page's text, its attributes and the
 * kind of input awaited; only then is show_table_error_on_page called. Tests compare that copy
 * with an exact layout, then check that cells, cursor and text page match before again once the
 * call has returned.
 */
#include "platform/screen/error_page.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/tables/key_expression.h"
#include "platform/tables/table_errors.h"
#include "platform/screen/screen.h"
#include "program_state.h"
#include "scripted.h"
#include "table_error_log.h"

namespace {

// Treats each screen's cells as one flat row-major run of screen_rows * screen_cols cells from
// cells[0][0]. Cursor, text page and generation are not compared, so tests check those on their
// own.
bool same_cells(const Screen& a, const Screen& b) {
    return std::equal(&a.cells[0][0], &a.cells[0][0] + screen_rows * screen_cols, &b.cells[0][0]);
}

class ErrorPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Resets first so cells, cursor, text page and machine start the same in every test before
        // the background is drawn over them.
        reset_program_state();
        // A busy screen, to show that the page clears it and that it comes back.
        for (int r = 0; r < screen_rows; ++r)
            for (int c = 0; c < screen_cols; ++c)
                screen_put(r, c, static_cast<std::uint8_t>('a' + (r + c) % 26), 0x1E);
        // The cursor is placed before the copy, so later checks of cursor row 12 and column 34
        // test that the page really put it back.
        bios_set_cursor(0, 12, 34);
        before = screen();
    }

    // Shows the page, answering with key; the page is captured while the key is awaited.
    void show(const TableError& error, Keystroke key = keys::enter) {
        // The answering key is queued before the page is shown, because show_table_error_on_page
        // does not return until a key is read.
        machine.key(key);
        // Runs at time 0 while the page waits, so what is captured is the page itself and not the
        // screen restored after it.
        machine.at(0, [this] {
            // All screen rows, each trimmed and ended by a newline, so an empty row shows as a
            // lone newline.
            page = screen_rows_trimmed(0, screen_rows - 1);
            attrs = screen_attr_text();
            // Records what the machine is waiting for at that moment; asked stays none if the
            // callback never ran.
            asked = machine.expected_input();
        });
        show_table_error_on_page(error);
    }

    ScriptedMachine machine;
    Screen before;
    std::string page;
    std::string attrs;
    InputKind asked = InputKind::none;
};

// Builds the text of n trimmed empty rows. For example, a page whose prompt is on row 8 leaves
// rows 9 to 24, which is blank_rows(16).
std::string blank_rows(int n) { return std::string(static_cast<std::size_t>(n), '\n'); }

TEST_F(ErrorPageTest, ShowsNumberTextAndDetailsOnACleanScreen) {
    show({140, "Reading from File", {"DEMO1.DBF", "Record: ", "7"}});
    // Each detail string gets its own row at column 10. The trailing space of "Record: "
    // disappears because rows are trimmed.
    EXPECT_EQ(page,
              "\n"
              "          Error Number:    140\n"
              "\n"
              "          Reading from File\n"
              "          DEMO1.DBF\n"
              "          Record:\n"
              "          7\n"
              "\n"
              "          Press a key ..." "\n" +
                  blank_rows(16));
    // The attribute text may contain only the characters 0 and 7 apart from row breaks.
    EXPECT_EQ(attrs.find_first_not_of("07\n"), std::string::npos) << "every cell in attribute 7";
}

TEST_F(ErrorPageTest, WithoutDetailsThePromptFollowsTheTextAfterOneEmptyRow) {
    show({260, "Record Length is Too Large", {}});
    // With no details, text on row 3, an empty row 4 and the prompt on row 5 use six rows, which
    // leaves 19 blank ones.
    EXPECT_EQ(page,
              "\n"
              "          Error Number:    260\n"
              "\n"
              "          Record Length is Too Large\n"
              "\n"
              "          Press a key ..." "\n" +
                  blank_rows(19));
}

TEST_F(ErrorPageTest, OneKeyIsReadAndTheScreenComesBack) {
    machine.key(keys::ch('x'));  // typed after the page's key: must stay queued
    show({120, "Opening File", {"DEMO.CFG"}}, keys::f(1));
    EXPECT_EQ(asked, InputKind::any_key) << "a player without a keyboard is offered a key";
    EXPECT_EQ(machine.expected_input(), InputKind::none);
    // One key left means the page consumed exactly its own key and nothing more.
    EXPECT_EQ(machine.keys_left(), 1u);
    EXPECT_TRUE(same_cells(screen(), before));
    EXPECT_EQ(screen().cursor_row, 12);
    EXPECT_EQ(screen().cursor_col, 34);
    // The generation must still rise even though the restored cells equal the old ones, so that
    // the restore counts as a change to show.
    EXPECT_GT(screen().generation, before.generation);
}

TEST_F(ErrorPageTest, ThePageIsCodePage437WhileASetsTextPageIsSet) {
    // set_text makes cp852 the current text page for the rest of the test. The page still shows
    // its detail byte through code page 437, and the screen's text page stays cp852 afterwards.
    const int cp852 = code_page_of_number(852).value();
    TextPage set_text(cp852);
    show({120, "Opening File", {"\x9C.CFG"}});
    EXPECT_NE(page.find("          £.CFG\n"), std::string::npos) << page;
    EXPECT_EQ(screen().text_page, cp852);
    EXPECT_TRUE(same_cells(screen(), before));
}

TEST_F(ErrorPageTest, KeysTypedBeforeThePageAppearedDoNotDismissIt) {
    // Both keys are already waiting at time 0. The checks below show the page read them without
    // closing, and closed only on the key that came later.
    machine.key_at(0, keys::ch('a'));  // typed ahead, waiting when the page comes
    machine.key_at(0, keys::ch('b'));
    machine.key_after(seconds(5), keys::ch('c'));  // the answer, five seconds after the page
    bool shown_until_the_answer = false;
    // At four seconds the typed-ahead keys have been read but the answer has not, so row 1 must
    // still hold the page's number line.
    machine.at(seconds(4), [this, &shown_until_the_answer] {
        shown_until_the_answer = screen_rows_trimmed(1, 1) == "          Error Number:    160\n";
    });
    show_table_error_on_page({160, "Writing to File", {"DEMO.HOF"}});
    EXPECT_TRUE(shown_until_the_answer);
    // The clock standing at five seconds shows the call returned only once 'c' was read; no keys
    // left shows a and b were consumed too.
    EXPECT_EQ(machine.now_us(), seconds(5));
    EXPECT_EQ(machine.keys_left(), 0u);
    EXPECT_TRUE(same_cells(screen(), before));
}

TEST_F(ErrorPageTest, EveryKnownNumberOnThePage) {
    struct Case {
        int number;
        const char* text;
    };
    const Case cases[] = {
        {120, "Opening File"},
        {140, "Reading from File"},
        {160, "Writing to File"},
        {200, "File is not a Database:"},
        {260, "Record Length is Too Large"},
        {320, "File is not an Index File"},
        {330, "Index File is Missing a Key"},
        {335, "Index File Record does not Exist"},
        {340, "Key is not Unique"},
        {350, "Key Evaluates to Logical Result"},
        {360, "Key Length or Type has Changed"},
        {380, "Seek on Database with no Index File"},
        {150, "File Name Matches Several Files"},
        {210, "Field Description is not Valid"},
        {270, "Value does not Fit the Field"},
        {400, "No Database is Selected"},
        {410, "Handle does not Name an Open File"},
    };
    for (const Case& c : cases) {
        show({c.number, table_error_text(c.number), {"FILE.DBF"}});
        // Only the part before "Press" is compared, so the prompt and the blank rows below it are
        // left out. That is why the expected text ends with the prompt's ten-space indent.
        EXPECT_EQ(page.substr(0, page.find("Press")),
                  "\n"
                  "          Error Number:    " + std::to_string(c.number) + "\n"
                  "\n"
                  "          " + c.text + "\n"
                  "          FILE.DBF\n"
                  "\n"
                  "          ");
    }
    // A number the table does not know still gets a generic text instead of nothing.
    EXPECT_STREQ(table_error_text(12345), "Table Kit Error");
    // The index key expression's own numbers are the kit's too.
    EXPECT_STREQ(table_error_text(key_error_unknown_field), "Key Expression Names no Field of the Table");
}

}  // namespace
