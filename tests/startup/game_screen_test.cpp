/*
 * Tests build_game_screen when it runs after the title screen. The fixture fills in the game's
 * names, its four colour attributes and six category labels. The tests then compare the drawn
 * screen with a stored text image and check each window's border and interior attributes. They
 * also check that building the screen clears the players' scores while keeping their names.
 */
#include "startup/game_screen.h"

#include "startup/title_screen.h"
#include "startup_fixture.h"

namespace {

// Window and border attributes are given different values, so a check can tell which one a cell
// received.
constexpr int window = 0x1F, border = 0x1E;

struct GameScreenBuild : StartupTest {
    void SetUp() override {
        StartupTest::SetUp();
        game.game_config.game_name = "QUIZ";
        game.game_config.title = "The Great Quiz of the Year";
        game.backdrop_attr = 0x17;
        game.window_attr = window;
        game.border_attr = border;
        game.name_attr = 0x1B;
        // Labels come from the table 15 wide; the last one fills its row exactly.
        const char* labels[6] = {"HISTORY        ", "SCIENCE        ", "SPORT          ",
                                 "ARTS           ", "NATURE         ", "WORLD GEOGRAPHY"};
        for (int c = 0; c < 6; ++c) game.category_tables[c].label = labels[c];
    }
};

TEST_F(GameScreenBuild, SixWindowsOverTheBackdropWithBrightTitles) {
    // The title screen is drawn first, so the game screen is checked as it looks drawn over what
    // the title left behind.
    show_title_screen();
    build_game_screen();
    expect_screen(screen_text(), "game_screen.txt");

    struct Box {
        WindowHandle wn;
        int top, left, title_col;  // title_col: screen column of the title's first letter, -1 for none
    } boxes[] = {{game.counter_window, 1, 2, 5},      {game.message_window, 1, 17, -1},
                 {game.answers_window, 11, 17, 35},   {game.questions_window, 5, 17, 34},
                 {game.players_window, 18, 17, 35},   {game.spinner_window, 1, 61, 66}};
    // The corner cell must carry the border attribute and the first interior cell the window
    // attribute, and wn_border_attr must report the border too.
    for (const Box& b : boxes) {
        EXPECT_EQ(screen_get(b.top, b.left).attr, border);         // the border keeps its colour
        EXPECT_EQ(screen_get(b.top + 1, b.left + 1).attr, window);
        EXPECT_EQ(wn_border_attr(b.wn), border);                    // and so does a later redraw
        if (b.title_col >= 0) {
            // The title's first letter is expected at the border attribute OR'ed with 0x08.
            EXPECT_EQ(screen_get(b.top, b.title_col).attr, border | 0x08);
        }
    }
}

// Every player's points, tallies and won flags are made non-zero and game_over is set, so the
// build must reset each one while the first letter of each name survives.
TEST_F(GameScreenBuild, PlayersAreClearedButKeepTheirNames) {
    game.game_over = 1;
    for (Player& p : game.players) {
        p.points = 12;
        p.correct = 3;
        p.wrong = 4;
        for (auto& w : p.won) w = 1;
        p.name[0] = 'X';
    }
    build_game_screen();
    EXPECT_EQ(game.game_over, 0);
    for (const Player& p : game.players) {
        EXPECT_EQ(p.points, 0);
        EXPECT_EQ(p.correct, 0);
        EXPECT_EQ(p.wrong, 0);
        for (auto w : p.won) EXPECT_EQ(w, 0);
        EXPECT_EQ(p.name[0], 'X');
    }
}

}  // namespace
