/*
 * Checks what a correct answer earns. The player gets the points, the category is marked won with
 * a 0x0F mark in the players window, and the total counts up one point at a time with a rising
 * tone. The category's question pointer moves on, and winning the sixth distinct category ends the
 * game. The answer helper sets up the turn first: it shows the question, fills the countdown bar,
 * sets the points, clears the recorded tones and notes the start time.
 */
#include "game/scoring.h"

#include <gtest/gtest.h>

#include "game/question_display.h"
#include "game_tables_fixture.h"

namespace {

struct ScoringTest : GameTablesTest {
    // The turn's state when an answer worth `points` in category c has just been judged correct.
    void answer(int p, int c, int points) {
        game.current_category = static_cast<std::int16_t>(c);
        show_question(c - 1, p);
        // Fills all 20 countdown rows, so the test can see what scoring leaves of the bar.
        for (int r = 0; r < 20; ++r) wn_putsa(game.counter_window, r, 5, countdown_block, counter_attr);
        game.question_points = static_cast<std::int16_t>(points);
        m.tones.clear();
        // Taken after the tones are cleared, so every tone time is measured from the scoring call.
        start_us = m.now_us();
        score_correct_answer(p);
    }
    std::int64_t start_us = 0;
};

TEST_F(ScoringTest, ThirdPlayerWinsCategoryOneWithAHundredPoints) {
    start({"Ann", "Bob", "Cy"});
    answer(2, 1, 100);

    // Player p's six marks sit in row 1 at columns 4 + 9p to 9 + 9p, one per category. Player 2,
    // category 1 is 4 + 18 + 0 = 22.
    Cell mark = cell(game.players_window, 1, 22);
    EXPECT_EQ(mark.ch, 0x0F);
    EXPECT_EQ(mark.attr, 10);
    EXPECT_EQ(row_text(game.players_window, 1), std::string(22, ' ') + "\x0F");
    // Each total is 6 wide and right-aligned, with 3 spaces between players.
    EXPECT_EQ(row_text(game.players_window, 2).substr(4),
              "     0" + std::string(3, ' ') + "     0" + std::string(3, ' ') + "   100");
    EXPECT_EQ(game.players[2].points, 100);
    EXPECT_EQ(game.players[2].correct, 1);
    EXPECT_EQ(game.players[2].won[0], 1);
    EXPECT_EQ(game.game_over, 0);

    // Counting up: a tone rising 1 Hz a point from 100 Hz, 2 hundredths a point, then 0.8 s.
    ASSERT_EQ(m.tones.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(m.tones[i].hertz, 100 + i);
        EXPECT_EQ(m.tones[i].start_us, start_us + hundredths(2 * i));
        EXPECT_EQ(m.tones[i].length_us, hundredths(1));
    }
    // 100 points at 2 hundredths each take 200, and the closing 0.8 s adds 80.
    EXPECT_EQ(m.now_us() - start_us, hundredths(200 + 80));

    for (int r = 0; r < 20; ++r) EXPECT_EQ(row_text(game.counter_window, r, 11).size(), r % 2 ? 0u : 4u) << r;
    // Category 1's pointer moved from record 1 to 2.
    EXPECT_EQ(game.category_tables[0].current_record, 2.0);
}

TEST_F(ScoringTest, TheTotalClimbsOnScreenOnePointAtATime) {
    start({"Ann"});
    std::vector<std::string> seen;
    for (int i = 0; i < 3; ++i)
        m.at(m.now_us() + hundredths(305 + 2 * i) + 1, [&] { seen.push_back(row_text(game.players_window, 2)); });
    answer(0, 6, 3);
    EXPECT_EQ(seen, (std::vector<std::string>{"         1", "         2", "         3"}));
    EXPECT_EQ(cell(game.players_window, 1, 9).ch, 0x0F);  // category 6 of player 0
    EXPECT_EQ(cell(game.players_window, 1, 9).attr, 14);
    ASSERT_EQ(m.tones.size(), 3u);
    EXPECT_EQ(m.tones.back().hertz, 102);
}

TEST_F(ScoringTest, OnePointCountsUpOnceAt100Hz) {
    start({"Ann"});
    answer(0, 3, 1);
    ASSERT_EQ(m.tones.size(), 1u);
    EXPECT_EQ(m.tones[0].hertz, 100);
    // One point takes one step of 2 hundredths, then the same 80.
    EXPECT_EQ(m.now_us() - start_us, hundredths(2 + 80));
}

TEST_F(ScoringTest, TheSixthCategoryEndsTheGameAndARepeatWinDoesNot) {
    start({"Ann", "Bob"});
    for (int c = 1; c <= 5; ++c) {
        answer(1, c, 10);
        EXPECT_EQ(game.game_over, 0) << c;
    }
    answer(1, 3, 10);  // won before: counted again, the game goes on
    EXPECT_EQ(game.game_over, 0);
    // The repeat win still adds its 10 points, so six answers give 60.
    EXPECT_EQ(game.players[1].points, 60);
    EXPECT_EQ(game.players[1].correct, 6);

    answer(1, 6, 10);
    EXPECT_EQ(game.game_over, 1);
    // Everything of the reward still happens.
    EXPECT_EQ(game.players[1].points, 70);
    EXPECT_EQ(game.players[1].correct, 7);
    EXPECT_EQ(row_text(game.players_window, 2).substr(13), "    70");
    EXPECT_EQ(game.category_tables[5].current_record, 2.0);
    // Player 1's six marks are at columns 13 to 18, all now set.
    EXPECT_EQ(row_text(game.players_window, 1).substr(13), std::string(6, '\x0F'));
}

TEST_F(ScoringTest, TheLastQuestionOfATableWrapsToTheFirst) {
    files.pointers[3] = 3;
    start({"Ann"});
    answer(0, 4, 50);
    // Record 3 is the table's last, so the pointer goes back to 1 rather than on to 4.
    EXPECT_EQ(game.category_tables[3].current_record, 1.0);
}

}  // namespace
