#include "game/turn.h"

#include <gtest/gtest.h>

#include "game_script.h"
#include "game_tables_fixture.h"

namespace {

struct TurnTest : GameTablesTest {
    GameScript script{m};
    static std::string row24(int col, int length) { return screen_bytes(24, col, length); }
    static bool bar_empty() {
        for (int r = 0; r < 20; ++r)
            for (int c = 5; c <= 9; ++c)
                if (cell(game.counter_window, r, c).ch != ' ') return false;
        return true;
    }
    std::vector<int> tone_frequencies_from(std::int64_t start_us) const {
        std::vector<int> out;
        for (const auto& t : m.tones)
            if (t.start_us >= start_us) out.push_back(t.hertz);
        return out;
    }
};

// Fixture questions: category c's question n has the right answer "ABCD"[(c + n) % 4].
// Category 6, question 1: D. First spin: run-out 10, spinner key at slot 1,
// stopped at 1.44 s; the question is shown from 2.44 s and the countdown starts at 5.49 s.

TEST_F(TurnTest, CorrectAnswerScoresAndKeepsTheTurn) {
    start({"Bob"});
    script.answered_turn(6, 'd');
    play_turn(0);

    EXPECT_EQ(game.turn_done, 0);
    EXPECT_EQ(game.game_over, 0);
    EXPECT_EQ(game.current_category, 6);
    EXPECT_EQ(game.answer_key, 'D');
    EXPECT_EQ(game.question_points, 100);
    EXPECT_EQ(game.players[0].points, 100);
    EXPECT_EQ(game.players[0].correct, 1);
    EXPECT_EQ(game.players[0].wrong, 0);
    EXPECT_EQ(game.players[0].won[5], 1);
    EXPECT_EQ(game.category_tables[5].current_record, 2.0);

    EXPECT_EQ(row_text(game.message_window, 0), " Correct.  You have won 100 points.");
    EXPECT_EQ(cell(game.answers_window, 3, 0).ch, '*');
    EXPECT_EQ(cell(game.answers_window, 3, 0).attr, 14);
    EXPECT_TRUE(bar_empty());

    // Answer seen at 5.79 s; the melody (6 x 7), the count-up (100 x 2) and 0.8 s follow.
    EXPECT_EQ(m.now_us(), hundredths(579 + 42 + 200 + 80));
    std::vector<int> after = tone_frequencies_from(hundredths(579));
    ASSERT_EQ(after.size(), 106u);
    EXPECT_EQ(std::vector<int>(after.begin(), after.begin() + 6),
              (std::vector<int>{523, 533, 543, 553, 563, 573}));
    EXPECT_EQ(after[6], 100);
    EXPECT_EQ(after.back(), 199);
    // In a room, the turn's player's phone answered for its length, then no one's.
    EXPECT_EQ(m.active_seats, (std::vector<int>{0, -1}));
}

TEST_F(TurnTest, WrongAnswerRevealedWithF1) {
    start({"Bob"});
    script.answered_turn(6, 'A');
    script.after_miss(keys::f(1));
    script.after_miss(keys::ch('z'));
    std::string hint_during_melody;
    m.at(hundredths(600), [&] { hint_during_melody = row24(59, 19); });
    play_turn(0);

    EXPECT_EQ(game.turn_done, 1);
    EXPECT_EQ(game.players[0].wrong, 1);
    EXPECT_EQ(game.players[0].points, 0);
    EXPECT_EQ(game.players[0].won[5], 0);
    EXPECT_EQ(game.category_tables[5].current_record, 2.0);
    EXPECT_EQ(cell(game.answers_window, 0, 0).ch, '*');
    EXPECT_EQ(hint_during_melody, "F1 - CORRECT ANSWER");
    EXPECT_EQ(row24(59, 19), std::string(19, ' '));
    EXPECT_EQ(row_text(game.message_window, 0), " Correct answer was D.  Press any key.");
    EXPECT_TRUE(key_pressed());  // the key that ended the reveal waits for the next turn's flush
    EXPECT_TRUE(bar_empty());
    // The wrong melody follows the answer at once.
    std::vector<int> after = tone_frequencies_from(hundredths(579));
    EXPECT_EQ(after, (std::vector<int>{220, 210, 200, 190, 180, 170}));
    EXPECT_EQ(m.now_us(), hundredths(579 + 54));
}

TEST_F(TurnTest, MissMessagesAndMarks) {
    const struct {
        const char* what;
        int answer;  // 0: no key during the countdown
        const char* message;
        int mark_row;  // -1: no mark
    } cases[] = {
        {"time-out", 0, " Sorry, time is up.  Press any key.", -1},
        {"x, then time-out", 'x', " Sorry, wrong answer.  Press any key.", -1},
        {"wrong letter", 'b', " Sorry, wrong answer.  Press any key.", 1},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        ScriptedMachine fresh;
        SetUp();
        start({"Bob"});
        GameScript s(fresh);
        if (c.answer)
            s.answered_turn(6, static_cast<char>(c.answer), 5);
        else
            s.timed_out_turn(6);
        // The countdown starts at 5.49 s and, run out, ends 31 s later; the melody lasts 0.54 s.
        fresh.key_at(seconds(60), keys::f(3));  // F3 has no meaning here
        std::string message;
        fresh.at(seconds(59), [&] { message = row_text(game.message_window, 0); });
        play_turn(0);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(row_text(game.message_window, 0), c.message);  // any key but F1 goes straight on
        EXPECT_EQ(game.turn_done, 1);
        EXPECT_EQ(game.players[0].wrong, 1);
        EXPECT_EQ(game.category_tables[5].current_record, 2.0);
        EXPECT_TRUE(bar_empty());
        for (int row = 0; row < 4; ++row)
            EXPECT_EQ(cell(game.answers_window, row, 0).ch == '*', row == c.mark_row) << row;
        EXPECT_FALSE(key_pressed());
    }
}

// A pointer beyond the table shows a blank question whose CORRECT is a blank.
// A blank typed during its countdown is taken and dropped, and when the bar
// runs out it is the countdown's result: it must not win the category.
TEST_F(TurnTest, ABlankQuestionIsNotWonByAKeyThatDidNotStopTheCountdown) {
    files.pointers[5] = 9;
    start({"Bob"});
    script.answered_turn(6, ' ', 5);
    script.after_miss(keys::ch('z'));
    play_turn(0);
    EXPECT_EQ(game.correct_answer, " ");
    EXPECT_EQ(game.answer_key, ' ');
    EXPECT_EQ(row_text(game.message_window, 0), " Sorry, wrong answer.  Press any key.");
    EXPECT_EQ(game.turn_done, 1);
    EXPECT_EQ(game.players[0].points, 0);
    EXPECT_EQ(game.players[0].correct, 0);
    EXPECT_EQ(game.players[0].wrong, 1);
    EXPECT_EQ(game.players[0].won[5], 0);
}

// No flush before "Press any key.": a key typed while the wrong melody plays
// is that wait's key, so the turn ends as soon as the melody has.
TEST_F(TurnTest, AKeyTypedDuringTheWrongMelodyEndsPressAnyKeyAtOnce) {
    start({"Bob"});
    script.answered_turn(6, 'A');                   // wrong: D is right; seen at 5.79 s
    m.key_at(hundredths(579 + 20), keys::ch('z'));  // during the 0.54 s melody; no key is scripted after it
    play_turn(0);
    EXPECT_EQ(m.now_us(), hundredths(579 + 54));
    EXPECT_EQ(game.last_key, 'z');
    EXPECT_EQ(row_text(game.message_window, 0), " Sorry, wrong answer.  Press any key.");
    EXPECT_EQ(game.players[0].wrong, 1);
    EXPECT_EQ(m.keys_left(), 0u);
}

// The right letter typed at every moment between the spinner key and the
// countdown: while the spinner slows down (until 1.44 s), in the second after
// it (until 2.44 s) and in the reading pause (until 5.49 s). The countdown
// starts with a flush, so none of them is an answer.
TEST_F(TurnTest, KeysBeforeTheCountdownEarnNothing) {
    start({"Bob"});
    script.timed_out_turn(6);
    for (double t : {0.5, 1.2, 2.0, 3.0, 5.4}) m.key_at(seconds(t), keys::ch('D'));
    script.after_miss(keys::ch(' '));
    play_turn(0);
    EXPECT_EQ(game.answer_key, 0);
    EXPECT_EQ(row_text(game.message_window, 0), " Sorry, time is up.  Press any key.");
    EXPECT_EQ(game.players[0].points, 0);
    EXPECT_EQ(game.players[0].correct, 0);
    EXPECT_EQ(game.players[0].wrong, 1);
    EXPECT_EQ(game.players[0].won[5], 0);
}

// Only the first character of CORRECT is compared, and only with a letter that
// stopped the countdown; F1 shows the whole text, upper-cased.
TEST_F(TurnTest, TheFirstCharacterOfCorrectDecidesAndF1ShowsTheWholeText) {
    const struct {
        const char* correct;  // CORRECT of category 6's first question, 8 wide
        char typed;           // at countdown cell 5
        bool right;
        const char* after_f1;  // the message after a miss and F1
    } cases[] = {
        {"d, not a", 'd', true, nullptr},
        {"d, not a", 'a', false, " Correct answer was D, NOT A.  Press any"},  // cut at the window's edge
        {"B", 'b', true, nullptr},
        {"X", 'x', false, " Correct answer was X       .  Press any"},  // x never stops the countdown
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.correct) + ", " + c.typed + " typed");
        TearDown();
        ScriptedMachine fresh;
        SetUp();
        files.correct_width = 8;
        files.questions[5][0].correct = c.correct;
        start({"Bob"});
        GameScript s(fresh);
        s.answered_turn(6, c.typed, 5);
        if (!c.right) {
            s.after_miss(keys::f(1));
            s.after_miss(keys::ch(' '));
        }
        play_turn(0);
        EXPECT_EQ(game.players[0].won[5], c.right ? 1 : 0);
        EXPECT_EQ(game.players[0].points, c.right ? 95 : 0);
        EXPECT_EQ(game.players[0].wrong, c.right ? 0 : 1);
        if (!c.right) {
            EXPECT_EQ(row_text(game.message_window, 0), c.after_f1);
        }
        EXPECT_EQ(fresh.keys_left(), c.right ? 0u : 1u);  // the key after F1 is left for the next turn
    }
}

TEST_F(TurnTest, ConfirmedQuitEndsTheGameWithNothingAsked) {
    start({"Bob", "Ann"});
    script.quit();
    play_turn(1);
    EXPECT_EQ(game.game_over, 1);
    EXPECT_EQ(game.turn_done, 1);
    EXPECT_TRUE(m.tones.empty());
    EXPECT_EQ(m.now_us(), 0);
    EXPECT_EQ(game.players[1].wrong, 0);
    for (int c = 0; c < 6; ++c) EXPECT_EQ(game.category_tables[c].current_record, 1.0);
    EXPECT_EQ(row_text(game.message_window, 0), " Would you like to quit now? (Y/N) : Y");
    EXPECT_EQ(row_text(game.questions_window, 0), "");
    EXPECT_EQ(row24(69, 9), std::string(9, ' '));
}

TEST_F(TurnTest, DeclinedQuitPlaysTheTurn) {
    start({"Bob"});
    script.declined_quit_then_answered(6, 'D');
    play_turn(0);
    EXPECT_EQ(game.game_over, 0);
    EXPECT_EQ(game.turn_done, 0);
    EXPECT_EQ(game.players[0].points, 100);
}

TEST_F(TurnTest, F1AtThePromptJustStartsTheSpin) {
    start({"Bob"});
    script.prompt_key = keys::f(1);
    script.answered_turn(6, 'D');
    play_turn(0);
    EXPECT_EQ(game.players[0].points, 100);
    EXPECT_EQ(game.turn_done, 0);
}

TEST_F(TurnTest, QuitHintShowsInTheScreensOwnColoursWhileThePromptWaits) {
    start({"Bob"});
    for (int c = 0; c < 80; ++c) screen_put(24, c, '.', 0x17);
    // Only timed keys: the prompt waits until 0.50 s, the spinner key comes at
    // its first slot, the answer at the first countdown cell.
    m.key_at(hundredths(50), keys::ch('x'));
    m.key_at(hundredths(51), keys::ch(' '));
    m.key_at(hundredths(51 + 2 + 141 + 100 + 305 + 29), keys::ch('D'));
    std::string hint, message, spinner_prompt;
    int hint_attr = 0;
    m.at(hundredths(10), [&] {
        hint = row24(69, 9);
        hint_attr = screen_get(24, 70).attr;
        message = row_text(game.message_window, 0);
    });
    m.at(hundredths(100), [&] { spinner_prompt = row_text(game.message_window, 0); });
    play_turn(0);
    EXPECT_EQ(hint, "F3 - QUIT");
    EXPECT_EQ(hint_attr, 0x17);
    EXPECT_EQ(message, " Your turn, Bob.  Press any key.");
    EXPECT_EQ(spinner_prompt, " Press any key to stop the spinner.");
    EXPECT_EQ(row24(60, 20), std::string(9, '.') + std::string(9, ' ') + "..");
    EXPECT_EQ(game.players[0].points, 100);
}

TEST_F(TurnTest, ANewTurnClearsTheWindowsAndTheOldHighlight) {
    start({"Bob"});
    script.answered_turn(6, 'D');
    play_turn(0);
    ASSERT_EQ(cell(game.spinner_window, 12, 0).attr, 126);  // the first spin stopped at slot 12
    const std::int64_t second_turn = m.now_us();
    script.answered_turn(3, 'A');
    std::string question, answer, message;
    std::vector<int> highlighted;
    m.at(second_turn + hundredths(1) + 1, [&] {  // during the first slot's wait
        question = row_text(game.questions_window, 0);
        answer = row_text(game.answers_window, 3);
        message = row_text(game.message_window, 0);
        for (int slot = 1; slot <= 18; ++slot)
            if (cell(game.spinner_window, slot, 0).attr != 0x1F) highlighted.push_back(slot);
    });
    play_turn(0);
    EXPECT_EQ(question, "");
    EXPECT_EQ(answer, "");
    EXPECT_EQ(message, " Press any key to stop the spinner.");
    EXPECT_EQ(highlighted, std::vector<int>{1});
    EXPECT_EQ(game.current_category, 3);
    EXPECT_EQ(row_text(game.players_window, 2), "       200");
}

}  // namespace
