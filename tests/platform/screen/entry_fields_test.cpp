#include "platform/screen/entry_fields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/screen/screen.h"
#include "program_state.h"
#include "scripted.h"

namespace {

constexpr int interior_attr = 0x17;
constexpr int field_attr = 0x4E;
const char* const players_prompt = "How many players? (1-4): ";

struct EntryFieldsTest : ::testing::Test {
    ScriptedMachine m;
    WindowHandle wn = 0;
    char buffer[100] = {};
    std::int16_t value = -99;

    void SetUp() override {
        reset_program_state();
        wn = window_open(0, 1, 17, 40, 1, interior_attr, 0x1F);  // the one-row message window
    }
    void TearDown() override { reset_program_state(); }
    void type(const std::string& script) {
        for (Keystroke k : key_script(script)) m.key(k);
    }
    // Keys typed 10 microseconds apart, so that snapshot(i) runs while the
    // editor waits for key i of the script (counted from 0).
    std::int64_t script_start = 0;
    void type_spaced(const std::string& script) {
        script_start = m.now_us();
        for (Keystroke k : key_script(script)) m.key_after(10, k);
    }
    void snapshot(int before_key, std::function<void()> fn) {
        m.at(script_start + 10 * before_key + 5, std::move(fn));
    }

    int gint(int width, int minimum, int maximum, const char* error = "") {
        return wn_gint(2, 0, 0, wn, 0, 1, players_prompt, field_attr, ' ', &value, width, minimum,
                       maximum, buffer, "", error);
    }
    int gtext(int length, const char* help = "", char fill = ' ') {
        return wn_gtext(2, 0, 0, wn, 0, 1, "Enter the first player's name: ", field_attr, fill, length,
                        buffer, help, "");
    }
    int gbool(const char* error = "") {
        return wn_gbool(2, 0, 0, wn, 0, 1, "Would you like the sound on? (Y/N) : ", field_attr, ' ',
                        &value, buffer, "", error);
    }
    // The message window's row, box included.
    std::string message_row() { return screen_cols_text(2, 17, 58) + "\n"; }
};

struct IntCase {
    const char* keys;
    int width, minimum, maximum;
    const char* buffer;  // as the field leaves it
    int result;
    int value;
    int bells;
};

TEST_F(EntryFieldsTest, IntegerFieldKeyScripts) {
    const IntCase cases[] = {
        {"3{enter}", 1, 1, 4, "3", 13, 3, 0},
        // Out of range, a lone sign and an empty field are asked again; the
        // previous entry is still there and the new digit takes its place.
        {"0{enter}3{enter}", 1, 1, 4, "3", 13, 3, 0},
        {"5{enter}9{enter}2{enter}", 1, 1, 4, "2", 13, 2, 0},
        {"+{enter}1{enter}", 1, 1, 4, "1", 13, 1, 0},
        {"-{enter}4{enter}", 1, 1, 4, "4", 13, 4, 0},
        {"{enter}2{enter}", 1, 1, 4, "2", 13, 2, 0},
        {"23{enter}", 1, 1, 4, "2", 13, 2, 1},  // no room for a second digit
        {"x3{enter}", 1, 1, 4, "3", 13, 3, 1},
        {"2{esc}", 1, 1, 4, "2", 27, 2, 0},
        {"2{tab}", 1, 1, 4, "2", 0x0F09, 2, 0},
        {"2{stab}", 1, 1, 4, "2", 0x0F00, 2, 0},
        {"2{up}", 1, 1, 4, "2", 0x4800, 2, 0},
        {"2{down}", 1, 1, 4, "2", 0x5000, 2, 0},
        {"{esc}1{enter}", 1, 1, 4, "1", 13, 1, 0},  // Esc on an empty field is still checked
        // Wider fields: typed characters end up at the right.
        {"12{enter}", 3, -999, 999, " 12", 13, 12, 0},
        {"-5{enter}", 3, -999, 999, " -5", 13, -5, 0},
        {" 7{enter}", 3, -999, 999, "  7", 13, 7, 0},   // a leading blank skips a position
        {"1 {enter}", 3, -999, 999, "  1", 13, 1, 1},   // after a digit it is refused
        {"1-{enter}", 3, -999, 999, "  1", 13, 1, 1},   // so is a sign
        {"12{left}+{enter}", 3, -999, 999, " 12", 13, 12, 1},
        {"12{left}{left}+{enter}", 3, -999, 999, " +2", 13, 2, 0},  // back at the start: a sign again
        {"12{bs}{bs}-4{enter}", 3, -999, 999, " -4", 13, -4, 0},
        {"12{home}3{enter}", 3, -999, 999, " 32", 13, 32, 0},
        {"12{home}-{enter}", 3, -999, 999, " -2", 13, -2, 0},
        {"123{home}{del}{enter}", 3, -999, 999, " 23", 13, 23, 0},
        {"123{home}{right}{ins}{enter}", 3, -999, 999, " 12", 13, 12, 0},
        {"123{end}9{enter}", 3, -999, 999, "129", 13, 129, 0},
        {"1{right}{right}{right}2{enter}", 3, -999, 999, " 12", 13, 12, 0},
        {"1234{enter}", 3, -999, 999, "123", 13, 123, 1},
        {"12{f5}{enter}", 3, -999, 999, " 12", 13, 12, 0},  // keys without a meaning do nothing
        // Beyond 16 bits is out of range whatever the limits say.
        {"32768{enter}{end}{del}{enter}", 6, -99999, 99999, "  3276", 13, 3276, 0},
        {"-32768{enter}", 6, -99999, 99999, "-32768", 13, -32768, 0},
        // At most six positions, and 999999 is out of range: asked again.
        {"9999999{enter}{home}{del}{del}{enter}", 9, -99999, 99999, "  9999", 13, 9999, 1},
    };
    for (const IntCase& c : cases) {
        SCOPED_TRACE(c.keys);
        m.bells = 0;
        buffer[0] = '\0';
        value = -99;
        type(c.keys);
        EXPECT_EQ(gint(c.width, c.minimum, c.maximum), c.result);
        EXPECT_STREQ(buffer, c.buffer);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(m.bells, c.bells);
        EXPECT_EQ(m.keys_left(), 0u);
    }
}

TEST_F(EntryFieldsTest, IntegerFieldAsksUntilValidAndNeverGivesUp) {
    type("7{enter}0{enter}");
    EXPECT_THROW(gint(1, 1, 4), ScriptExhausted);
}

TEST_F(EntryFieldsTest, PromptAndFieldAreDrawnInTheirAttributes) {
    type("3{enter}");
    gint(1, 1, 4);
    EXPECT_EQ(message_row(), "║ How many players? (1-4): 3             ║\n");
    EXPECT_EQ(screen_get(2, 19).attr, interior_attr);  // the prompt, columns 19 to 43
    EXPECT_EQ(screen_get(2, 43).attr, interior_attr);
    EXPECT_EQ(screen_get(2, 44).attr, field_attr);
    EXPECT_EQ(screen_get(2, 45).attr, interior_attr);
}

TEST_F(EntryFieldsTest, PreviousEntryIsShownWhenAskedAgain) {
    std::string during_second_entry;
    type_spaced("9{enter}2{enter}");
    snapshot(2, [&] { during_second_entry = message_row(); });
    gint(1, 1, 4);
    EXPECT_EQ(during_second_entry, "║ How many players? (1-4): 9             ║\n");
    EXPECT_EQ(value, 2);
}

TEST_F(EntryFieldsTest, RefusedKeyDiscardsWhatWasTypedAhead) {
    m.key_at(0, keys::ch('2'));
    m.key_at(0, keys::ch('3'));  // refused: the field is full
    m.key_at(0, keys::ch('4'));  // typed ahead, thrown away with the beep
    m.key_at(0, keys::enter);
    type("{enter}");
    EXPECT_EQ(gint(1, 1, 4), 13);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(m.bells, 1);
    EXPECT_EQ(m.keys_left(), 0u);
}

TEST_F(EntryFieldsTest, CursorIsShownOnTheFieldAndPutBackHiddenAfterwards) {
    for (bool mono : {false, true}) {
        SCOPED_TRACE(mono ? "monochrome" : "colour");
        screen().monochrome = mono;
        bios_set_cursor(0, 20, 30);
        Screen seen_first{}, seen_second{};
        type_spaced("ab{enter}");
        snapshot(0, [&] { seen_first = screen(); });
        snapshot(1, [&] { seen_second = screen(); });
        gtext(6);
        int field_col = 19 + 31;
        EXPECT_TRUE(seen_first.cursor_shown);
        EXPECT_EQ(seen_first.cursor_row, 2);
        EXPECT_EQ(seen_first.cursor_col, field_col);
        EXPECT_EQ(seen_second.cursor_col, field_col + 1);
        EXPECT_EQ(seen_first.cursor_top, mono ? 7 : 4);
        EXPECT_EQ(seen_first.cursor_bottom, mono ? 13 : 7);
        EXPECT_FALSE(screen().cursor_shown);
        EXPECT_EQ(screen().cursor_row, 20);
        EXPECT_EQ(screen().cursor_col, 30);
        EXPECT_EQ(screen().cursor_top, mono ? 12 : 6);
        EXPECT_EQ(screen().cursor_bottom, mono ? 13 : 7);
    }
}

TEST_F(EntryFieldsTest, AFullFieldShowsTheCursorWhereThePositionIs) {
    // Screen columns of the cursor while the editor waits for each key.
    const int first = 19 + 31;
    const struct {
        const char* keys;
        std::vector<int> cursor_cols;
    } cases[] = {
        {"abcdef{left}{left}{right}{right}{enter}",
         {first, first + 1, first + 2, first + 3, first + 4, first + 5, first + 6, first + 5, first + 4, first + 5,
          first + 5}},  // Right stops on the last position
        {"abcdef{bs}{end}{enter}", {first, first + 1, first + 2, first + 3, first + 4, first + 5, first + 6, first + 5,
                                    first + 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        buffer[0] = '\0';
        std::vector<int> seen(c.cursor_cols.size(), -1);
        type_spaced(c.keys);
        for (std::size_t i = 0; i < seen.size(); ++i)
            snapshot(static_cast<int>(i), [&seen, i] { seen[i] = screen().cursor_shown ? screen().cursor_col : -1; });
        gtext(6);
        EXPECT_EQ(seen, c.cursor_cols);
    }
}

TEST_F(EntryFieldsTest, AFullFieldAtTheScreensEdgeKeepsTheCursorOnItsLastCharacter) {
    // Interior columns 61 to 78: the field's last position lies on column 79.
    WindowHandle edge = window_open(0, 5, 60, 18, 1, interior_attr, 0x1F);
    int cursor_col = -1;
    type_spaced("abcdefghijklm{enter}");
    snapshot(13, [&] { cursor_col = screen().cursor_col; });
    EXPECT_EQ(wn_gtext(2, 0, 0, edge, 0, 0, "Name: ", field_attr, ' ', 13, buffer, "", ""), 13);
    EXPECT_STREQ(buffer, "abcdefghijklm");
    EXPECT_EQ(cursor_col, 79);  // not 80, which is off the screen
}

struct TextCase {
    const char* keys;
    const char* buffer;
    int result;
    int bells;
};

TEST_F(EntryFieldsTest, TextFieldKeyScripts) {
    const TextCase cases[] = {
        {"bob{enter}", "bob   ", 13, 0},
        {"al bo{enter}", "al bo ", 13, 0},
        {" bob{esc}", " bob  ", 27, 0},
        {"abcdefg{enter}", "abcdef", 13, 1},  // a seventh character does not fit
        {"abcdef{home}{del}{enter}", "bcdef ", 13, 0},
        {"abc{home}{ins}x{enter}", "xabc  ", 13, 0},
        {"abcdef{home}{ins}{enter}", " abcde", 13, 0},  // the last character falls off
        {"abc{bs}d{enter}", "abd   ", 13, 0},
        {"abc{left}{left}X{enter}", "aXc   ", 13, 0},
        {"{left}{bs}a{enter}", "a     ", 13, 0},  // nothing before the first position
        {"ab{home}{right}Y{enter}", "aY    ", 13, 0},
        {"abc{end}Z{enter}", "abc  Z", 13, 0},
        {"abcdef{end}{del}{enter}", "abcde ", 13, 0},
        // A full field's cursor stands past the end: nothing is under it for
        // Del and Ins, and Left brings it back onto the last character.
        {"abcdef{del}{ins}{enter}", "abcdef", 13, 0},
        {"abcdef{left}x{enter}", "abcdex", 13, 0},
        {"abcdef{left}{del}{enter}", "abcde ", 13, 0},
        {"abcdef{left}{ins}{enter}", "abcde ", 13, 0},
        {"a~{enter}", "a~    ", 13, 0},
        {"a\x01\x7f{enter}", "a     ", 13, 2},  // control characters and DEL are refused
        {"a{f5}b{f1}{enter}", "ab    ", 13, 0},  // empty help shows nothing
        {"bo{alt-a}b{alt-1}{enter}", "bob   ", 13, 0},  // Alt keys have no character: ignored
        {"{tab}", "      ", 0x0F09, 0},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.keys);
        m.bells = 0;
        buffer[0] = '\0';
        type(c.keys);
        EXPECT_EQ(gtext(6), c.result);
        EXPECT_STREQ(buffer, c.buffer);
        EXPECT_EQ(m.bells, c.bells);
        EXPECT_EQ(m.keys_left(), 0u);
    }
}

// Beside ASCII a text field takes the letters of the page it is given, when
// told to, and shows what it holds in that page.
TEST_F(EntryFieldsTest, TextFieldTakesItsPagesLettersWhenToldTo) {
    const int cp852 = *code_page_of_number(852), cp866 = *code_page_of_number(866);
    const struct {
        TextFieldPage page;
        const char* keys;  // the page's bytes
        const char* buffer;
        int bells;
        const char* shown;  // the field as it shows, UTF-8
    } cases[] = {
        {{}, "zo\x82{enter}", "zo....", 1, "zo...."},              // é of 437: no letters asked for
        {{cp437_page, true}, "zo\x82{enter}", "zo\x82...", 0, "zoé..."},
        {{cp852, false}, "\x88{enter}", "......", 1, "......"},      // ł of 852
        {{cp852, true}, "\x88" "a\xC4\xBD{enter}", "\x88" "a\xBD...", 1, "łaŻ..."},  // ─ is no letter
        {{cp866, true}, "\xA6\xA5\xAD\xEF{enter}", "\xA6\xA5\xAD\xEF..", 0, "женя.."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        m.bells = 0;
        buffer[0] = '\0';
        type(c.keys);
        EXPECT_EQ(wn_gtext(2, 0, 0, wn, 0, 1, "Name: ", field_attr, '.', 6, buffer, "", "", c.page), 13);
        std::string held(buffer);
        for (char& ch : held)
            if (ch == ' ') ch = '.';
        EXPECT_EQ(held, c.buffer);
        EXPECT_EQ(m.bells, c.bells);
        EXPECT_EQ(screen_cols_text(2, 25, 30), c.shown);
    }
}

TEST_F(EntryFieldsTest, TextFieldStartsFromTheBufferWithBlanksShownAsFill) {
    std::strcpy(buffer, "a b");
    std::string at_start;
    type_spaced("{end}x{enter}");
    snapshot(0, [&] { at_start = message_row(); });
    EXPECT_EQ(gtext(6, "", '.'), 13);
    EXPECT_EQ(at_start, "║ Enter the first player's name: a.b...  ║\n");
    EXPECT_EQ(message_row(), "║ Enter the first player's name: a.b..x  ║\n");
    EXPECT_STREQ(buffer, "a b  x");
}

TEST_F(EntryFieldsTest, TextFieldOf80OrMoreReturnsAtOnceEmpty) {
    std::strcpy(buffer, "old");
    type("x");
    EXPECT_EQ(gtext(80), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(m.keys_left(), 1u);
    EXPECT_EQ(message_row(), "║                                        ║\n");
}

TEST_F(EntryFieldsTest, LongestTextFieldIsCutAtTheWindowEdge) {
    type("{end}z{enter}");
    EXPECT_EQ(gtext(79), 13);
    EXPECT_EQ(std::string(buffer), std::string(78, ' ') + "z");
    EXPECT_EQ(message_row(), "║ Enter the first player's name:         ║\n");
}

TEST_F(EntryFieldsTest, HelpAndErrorTextsPopUpAtTheFootUntilAKey) {
    for (int c = 0; c < screen_cols; ++c) screen_put(24, c, '-', 0x02);
    std::string help_row, error_row;
    type_spaced("a{f1}qy{enter}");
    snapshot(2, [&] { help_row = screen_rows_trimmed(24, 24); });
    EXPECT_EQ(gtext(6, "Type a name"), 13);
    EXPECT_EQ(help_row, "Type a name" + std::string(69, '-') + "\n");
    EXPECT_STREQ(buffer, "ay    ");  // the key that closed the pop-up is not typed
    EXPECT_EQ(screen_rows_trimmed(24, 24), std::string(80, '-') + "\n");
    EXPECT_EQ(screen_get(24, 0).attr, 0x02);

    m.bells = 0;
    // x is asked again: the error shows, z closes it, then y is a real answer.
    type_spaced("x{enter}zy{enter}");
    snapshot(2, [&] {
        error_row = screen_rows_trimmed(24, 24);
        EXPECT_EQ(screen_get(24, 0).attr, 0x70);
        EXPECT_EQ(screen_get(24, 12).attr, 0x70);
        EXPECT_EQ(screen_get(24, 13).attr, 0x02);
    });
    EXPECT_EQ(gbool("Answer Y or N"), 13);
    EXPECT_EQ(error_row.substr(0, 13), "Answer Y or N");
    EXPECT_EQ(value, 1);
    EXPECT_EQ(screen_rows_trimmed(24, 24), std::string(80, '-') + "\n");
}

struct BoolCase {
    const char* keys;
    const char* buffer;
    int value;
    int bells;
};

TEST_F(EntryFieldsTest, YesNoFieldKeyScripts) {
    const BoolCase cases[] = {
        {"y{enter}", "Y", 1, 0},
        {"n{enter}", "N", 0, 0},
        {"t{enter}", "T", 1, 0},
        {"F{enter}", "F", 0, 0},
        {"x{enter}y{enter}", "Y", 1, 0},  // taken, then asked again
        {"{enter}n{enter}", "N", 0, 0},   // a blank is no answer
        {"1n{enter}", "N", 0, 1},          // a digit is refused
        {"yn{enter}", "Y", 1, 1},
        {"{alt-n}{alt-y}y{enter}", "Y", 1, 0},  // Alt+letter is no letter
    };
    for (const BoolCase& c : cases) {
        SCOPED_TRACE(c.keys);
        m.bells = 0;
        std::strcpy(buffer, "  ");
        value = 1;
        type(c.keys);
        EXPECT_EQ(gbool(), 13);
        EXPECT_STREQ(buffer, c.buffer);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(m.bells, c.bells);
        EXPECT_EQ(m.keys_left(), 0u);
    }
    EXPECT_EQ(message_row(), "║ Would you like the sound on? (Y/N) : Y ║\n");
}

TEST_F(EntryFieldsTest, FieldsInAWindowThatIsNotOpenReturnZeroEmpty) {
    WindowHandle open = wn;
    wn_close(open);
    type("1{enter}");
    for (WindowHandle w : {0, open, 77}) {
        wn = w;
        std::strcpy(buffer, "old");
        EXPECT_EQ(gint(1, 1, 4), 0);
        EXPECT_STREQ(buffer, "");
        std::strcpy(buffer, "old");
        EXPECT_EQ(gtext(6), 0);
        EXPECT_STREQ(buffer, "");
        std::strcpy(buffer, "old");
        EXPECT_EQ(gbool(), 0);
        EXPECT_STREQ(buffer, "");
    }
    EXPECT_EQ(m.keys_left(), 2u);
}

TEST_F(EntryFieldsTest, FieldBringsItsWindowToTheTop) {
    WindowHandle cover = window_open(0, 0, 20, 30, 5, 0x20, 0x2F);
    type("2{enter}");
    gint(1, 1, 4);
    EXPECT_EQ(message_row(), "║ How many players? (1-4): 2             ║\n");
    wn_close(cover);
    EXPECT_EQ(screen_rows_trimmed(0, 0), "\n");
}

}  // namespace
