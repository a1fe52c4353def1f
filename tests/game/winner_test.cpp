/*
 * Tests the end-of-game announcement by giving the game state a list of players and points,
 * calling announce_winner, and reading the winner window back from the fixture's screen cells. A
 * single top score is shown as a name plus a points line; equal top scores are shown as a tie list
 * with no score. Other tests check where a name is centred, that the rest of the screen is
 * cleared, and how often the victory melody repeats. SetUp must run again before each further play
 * within one test.
 */
#include "game/winner.h"

#include <gtest/gtest.h>

#include "game_screen_fixture.h"

namespace {

struct WinnerTest : GameScreenTest {
    void SetUp() override {
        GameScreenTest::SetUp();
        // One play: 12 + 12 + 12 + 25 + 10 (a rest: its pause only) + 12 = 83 hundredths, 5 tones.
        game.victory_melody = {{{262, 10, 2}, {330, 10, 2}, {392, 10, 2}, {523, 20, 5}, {0, 40, 10}, {392, 10, 2}}};
    }
    void play(std::initializer_list<std::pair<const char*, int>> scores) {
        // Resetting the count lets play be called again after SetUp without earlier players being
        // left over.
        game.player_count = 0;
        for (auto [name, points] : scores) {
            // Names are passed in mixed case; the names stored and shown come out in upper case,
            // as "al" becomes "AL".
            set_player(game.player_count, name);
            game.players[game.player_count].points = static_cast<std::int16_t>(points);
            ++game.player_count;
        }
        announce_winner();
    }
    // Interior row of the winner window, read from the screen: rows 6..14, columns 26..54.
    static std::string winner_row(int row) { return screen_bytes(6 + row, 26, 29); }
    static std::string blank_row() { return std::string(29, ' '); }
};

TEST_F(WinnerTest, SingleWinnerIsNamedWithTheScore) {
    play({{"Bob", 300}, {"al", 120}});
    EXPECT_EQ(winner_row(2), "        THE WINNER IS        ");
    EXPECT_EQ(winner_row(4), "            BOB              ");
    EXPECT_EQ(winner_row(6), "       WITH 300 POINTS       ");
    for (int row : {0, 1, 3, 5, 7, 8}) EXPECT_EQ(winner_row(row), blank_row()) << row;
    EXPECT_STREQ(game.players[1].name, "AL");
    // The box: rows 5 to 15, columns 25 to 55.
    EXPECT_EQ(screen_get(5, 25).ch, 0xC9);
    EXPECT_EQ(screen_get(15, 55).ch, 0xBC);
    EXPECT_EQ(screen_get(6, 26).attr, test_window_attr);
}

TEST_F(WinnerTest, TieListsTheTiedPlayersWithoutAScore) {
    play({{"Ann", 120}, {"bo", 300}, {"Cy", 300}});
    EXPECT_EQ(winner_row(1), "        WE HAVE A TIE!       ");
    EXPECT_EQ(winner_row(2), "       THE WINNERS ARE:      ");
    EXPECT_EQ(winner_row(4), "           BO                ");
    EXPECT_EQ(winner_row(5), "           CY                ");
    for (int row : {0, 3, 6, 7, 8}) EXPECT_EQ(winner_row(row), blank_row()) << row;
}

TEST_F(WinnerTest, EveryoneOnZeroIsATieAndALonePlayerAlwaysWins) {
    play({{"Ann", 0}, {"Bob", 0}, {"Cy", 0}, {"Di", 0}});
    EXPECT_EQ(winner_row(1), "        WE HAVE A TIE!       ");
    const char* names[4] = {"ANN", "BOB", "CY", "DI"};
    for (int i = 0; i < 4; ++i) {
        std::string row = winner_row(4 + i);
        EXPECT_EQ(row.substr(0, row.find_last_not_of(' ') + 1), std::string(11, ' ') + names[i]);
    }

    // SetUp clears the screen and the game so the lone-player case starts fresh.
    SetUp();
    play({{"Solo", 0}});
    EXPECT_EQ(winner_row(2), "        THE WINNER IS        ");
    EXPECT_EQ(winner_row(6), "       WITH 0 POINTS         ");
}

TEST_F(WinnerTest, NameIsCentredByItsLength) {
    const struct {
        const char* name;
        int col;
    } cases[] = {{"ABCDEF", 11}, {"ABCDE", 11}, {"ABCD", 12}, {"A", 13}};
    for (auto c : cases) {
        SetUp();
        play({{c.name, 5}});
        std::string row = winner_row(4);
        EXPECT_EQ(row.find_first_not_of(' '), static_cast<std::size_t>(c.col)) << c.name;
    }
}

TEST_F(WinnerTest, TheGameScreenIsTakenDown) {
    // Before the game screen the screen was blank in attribute 7; it is so again
    // everywhere outside the winner window.
    play({{"Bob", 1}});
    for (int row = 0; row < 25; ++row)
        for (int col = 0; col < 80; ++col) {
            // The window's box and its interior are tested elsewhere, so only the cells outside
            // the box must be blank.
            if (row >= 5 && row <= 15 && col >= 25 && col <= 55) continue;
            ASSERT_EQ(screen_get(row, col), (Cell{' ', 7})) << row << "," << col;
        }
    EXPECT_EQ(screen().cursor_row, 25);
    EXPECT_EQ(screen().cursor_col, 80);
}

TEST_F(WinnerTest, VictoryMelodyPlaysFiveTimesUnlessAKeyComesBetweenPlays) {
    const struct {
        const char* what;
        std::int64_t key_at;  // -1: no key
        int plays;
    } cases[] = {
        {"no key", -1, 5},
        {"typed before the announcement: flushed", 0, 5},
        {"during the first play", hundredths(40), 1},
        {"during the third play", hundredths(2 * 83 + 1), 3},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        // Tones and the clock are read from fresh, so each case counts from no tones and from time
        // zero.
        ScriptedMachine fresh;
        SetUp();
        if (c.key_at >= 0) fresh.key_at(c.key_at, keys::ch('q'));
        play({{"Bob", 1}});
        EXPECT_EQ(fresh.tones.size(), static_cast<std::size_t>(5 * c.plays));
        EXPECT_EQ(fresh.now_us(), hundredths(83 * c.plays));
        // A key at time 0 is flushed before the melody, so none waits; a key during the melody
        // stops it and is still waiting.
        EXPECT_EQ(key_pressed() != 0, c.key_at > 0);  // the key that stopped it still waits
    }
}

}  // namespace
