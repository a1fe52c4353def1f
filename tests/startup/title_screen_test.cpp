#include "startup/title_screen.h"

#include <set>

#include "platform/code_pages.h"
#include "startup_fixture.h"

namespace {

constexpr int backdrop = 0x17, window = 0x1F, border = 0x1E, name = 0x1B;

struct TitleScreenTest : StartupTest {
    void SetUp() override {
        StartupTest::SetUp();
        game.game_config.game_name = "QUIZ MASTER";  // 11 characters: the widest name
        game.game_config.title = std::string("The Great Quiz of the Year") + std::string(21, ' ');
        game.backdrop_attr = backdrop;
        game.window_attr = window;
        game.border_attr = border;
        game.name_attr = name;
        // What the terminal showed before: the title overwrites only its own cells of row 24.
        bios_set_cursor(0, 24, 0);
        screen_write_stdout("$ quiz");
    }
    // Attribute of the title window's interior cell.
    static int attr_at(int row, int col) { return screen_get(4 + row, 11 + col).attr; }
};

TEST(SparkleOrder, WalksTheDiagonalsWithEachPositionFollowedByItsMirror) {
    const int step[15][5] = {
        {1, 5, 11, 19, 29},   {3, 9, 17, 27, 39},   {7, 15, 25, 37, 49},  {13, 23, 35, 47, 59},
        {21, 33, 45, 57, 69}, {31, 43, 55, 67, 72}, {41, 53, 65, 74, 62}, {51, 63, 75, 64, 52},
        {61, 73, 66, 54, 42}, {71, 68, 56, 44, 32}, {70, 58, 46, 34, 22}, {60, 48, 36, 24, 14},
        {50, 38, 26, 16, 8},  {40, 28, 18, 10, 4},  {30, 20, 12, 6, 2},
    };
    std::vector<GridPosition> order = sparkle_order();
    ASSERT_EQ(order.size(), 75u);
    for (std::size_t i = 0; i < order.size(); ++i) {
        ASSERT_EQ(order[i].column % 12, 0);
        EXPECT_EQ(step[order[i].row][order[i].column / 12], static_cast<int>(i) + 1)
            << "row " << order[i].row << " column " << order[i].column;
    }
}

TEST(Logo, PiecesAreShortRunsOfDoubleLineCharactersInsideThePanelDrawnRowByRow) {
    const std::set<unsigned char> allowed = {0xCD, 0xBA, 0xC9, 0xBB, 0xC8, 0xBC, 0xCC, 0xCB, 0xCA, 0xD5, 0xB8};
    const std::vector<LogoPiece>& pieces = logo_pieces();
    ASSERT_FALSE(pieces.empty());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const LogoPiece& p = pieces[i];
        EXPECT_GE(p.row, 5);
        EXPECT_LE(p.row, 9);
        EXPECT_GE(p.column, 11);
        EXPECT_LE(p.column + static_cast<int>(p.text.size()) - 1, 46);
        EXPECT_GE(p.text.size(), 1u);
        EXPECT_LE(p.text.size(), 7u);
        for (unsigned char ch : p.text) EXPECT_TRUE(allowed.count(ch)) << "piece " << i;
        if (i > 0) {
            const LogoPiece& q = pieces[i - 1];
            bool in_order = q.row < p.row || (q.row == p.row && q.column + static_cast<int>(q.text.size()) <= p.column);
            EXPECT_TRUE(in_order) << "piece " << i;
        }
    }
}

TEST_F(TitleScreenTest, SparklesLogoAndEndAsWholeScreens) {
    std::string after_three, logo;
    int third_flash_attr = -1, logo_attr = -1, flash_attr_seen = -1, panel_attr = -1;
    m.at(hundredths(15), [&] { third_flash_attr = attr_at(1, 0); });  // step 3 is (1, 0), lit from 12 to 15
    m.at(hundredths(18), [&] { after_three = screen_text(); });
    m.at(hundredths(450 + 150), [&] {
        logo = screen_text();
        logo_attr = attr_at(5, 11);
        panel_attr = attr_at(6, 12);  // inside the C, never written by the logo
    });
    m.at(hundredths(450 + 301), [&] { flash_attr_seen = attr_at(5, 11); });

    show_title_screen();

    EXPECT_EQ(m.now_us(), hundredths(75 * 6 + 303 + 399));  // 11.52 s
    expect_screen(after_three, "title_after_3_sparkles.txt");
    expect_screen(logo, "title_logo.txt");
    expect_screen(screen_text(), "title_end.txt");
    EXPECT_EQ(third_flash_attr, 0x0F);
    EXPECT_EQ(logo_attr, window);
    EXPECT_EQ(flash_attr_seen, 0x0F);
    EXPECT_EQ(panel_attr, 0);
    // Behind the window: backdrop in its colour, the title on row 24 in the colours it found there.
    EXPECT_EQ(screen_get(10, 40).attr, backdrop);
    EXPECT_EQ(screen_get(24, 30).attr, 7);
    EXPECT_EQ(screen().cursor_row, 23);
    EXPECT_EQ(screen().cursor_col, 0);
}

TEST_F(TitleScreenTest, NamesKeepTheirColourAndTheWindowItsBorder) {
    int corner = -1, sparkled = -1, unlit = -1;
    m.at(hundredths(18), [&] {
        corner = screen_get(3, 10).attr;
        sparkled = attr_at(14, 48);  // step 2
        unlit = attr_at(0, 12);      // step 5, not reached yet
    });
    show_title_screen();
    EXPECT_EQ(corner, border);
    EXPECT_EQ(sparkled, name);
    EXPECT_EQ(unlit, window);
}

TEST_F(TitleScreenTest, AKeyEndsTheFinalWaitAtOnceAndStaysWaiting) {
    m.key_at(seconds(1), keys::ch('x'));  // during the sparkles, which still run in full
    show_title_screen();
    EXPECT_EQ(m.now_us(), hundredths(75 * 6 + 303));
    EXPECT_EQ(key_pressed(), 1);
    EXPECT_EQ(read_key(), 'x');
}

TEST_F(TitleScreenTest, AKeyDuringTheFinalWaitEndsItBeforeTheNextHundredth) {
    m.key_at(hundredths(753 + 120) + 5'000, keys::ch('x'));
    show_title_screen();
    EXPECT_EQ(m.now_us(), hundredths(753 + 121));
}

// Where the display shows plain stand-ins for the set's letters, the row under
// the title window says so; otherwise the backdrop is left whole.
TEST_F(TitleScreenTest, SaysWhyLettersArePlainWhereOnlyStandInsShow) {
    const int cyrillic = code_page_of_number(866).value();
    struct Case {
        bool shows_letters;
        int page;
        const char* label;  // of category 1, as stored
        bool told;
    } cases[] = {
        {false, cyrillic, "Geography", true},     // a page of letters beyond ASCII
        {false, cp437_page, "Caf\x82", true},    // 437 with an accented letter
        {false, cp437_page, "Geography", false},  // 437, all ASCII: nothing to say
        {true, cyrillic, "\x83\xA5\xAE", false},  // a UTF-8 locale shows every letter
    };
    for (const Case& c : cases) {
        m.shows_letters = c.shows_letters;
        game.code_page = c.page;
        game.category_tables[0].label = c.label;
        show_title_screen();
        std::string row = screen_cols_text(23, 0, 79);
        EXPECT_EQ(row.find("Letters are shown as plain stand-ins; LANG=C.UTF-8 shows them.") != std::string::npos, c.told) << row;
        EXPECT_EQ(screen().cursor_row, 23);
        EXPECT_EQ(screen().cursor_col, 0);
    }
}

}  // namespace
