/*
 * Tests for show_question, which draws a category's current record into the questions and answers
 * windows, beeps, pauses and then prompts the player in the message window. Each test edits the
 * fixture's files, calls start with the player names and then show_question. It then checks window
 * rows, the tones and the clock on the scripted machine m. The last two tests cover record
 * pointers that lie outside the table.
 */
#include "game/question_display.h"

#include <gtest/gtest.h>

#include "game_tables_fixture.h"

namespace {

using QuestionDisplayTest = GameTablesTest;

TEST_F(QuestionDisplayTest, ShowsTheCategorysCurrentQuestionAfterABeepAndAReadingPause) {
    // Pointer 2 in category index 1 selects record index 1, labelled 2.2, so pointers count from
    // one; the lowercase "c" is expected back as "C".
    files.pointers[1] = 2;
    files.questions[1][1].correct = "c";
    start({"Bob"});
    // Old prompt text is left in the window so the new prompt must replace it.
    wn_printf(game.message_window, " Press any key to stop the spinner.");

    std::string answers_at_3_04, questions_at_3_04;
    // The snapshot one hundredth before the call returns shows the question rows already drawn
    // while the answer rows are still empty.
    m.at(hundredths(304), [&] {
        answers_at_3_04 = row_text(game.answers_window, 0);
        questions_at_3_04 = row_text(game.questions_window, 2);
    });
    show_question(1, 0);

    EXPECT_EQ(questions_at_3_04, " Question 2.2 line 3");
    EXPECT_EQ(answers_at_3_04, "");  // the answers come after the pause
    EXPECT_EQ(m.now_us(), hundredths(305));
    ASSERT_EQ(m.tones.size(), 1u);
    EXPECT_EQ(m.tones[0].hertz, 1000);
    EXPECT_EQ(m.tones[0].length_us, hundredths(5));

    EXPECT_EQ(row_text(game.questions_window, 0), " Question 2.2 line 1");
    EXPECT_EQ(row_text(game.questions_window, 1), " Question 2.2 line 2");
    EXPECT_EQ(row_text(game.answers_window, 0), " A. Answer 2.2A");
    EXPECT_EQ(row_text(game.answers_window, 1), " B. Answer 2.2B");
    EXPECT_EQ(row_text(game.answers_window, 2), " C. Answer 2.2C");
    EXPECT_EQ(row_text(game.answers_window, 3), " D. Answer 2.2D");
    EXPECT_EQ(game.correct_answer, "C");
    EXPECT_EQ(row_text(game.message_window, 0), " Bob, select answer A, B, C, or D.");
    EXPECT_EQ(cell(game.message_window, 0, 1).attr, 0x1F);
}

TEST_F(QuestionDisplayTest, FullWidthTextsFillTheWindowAndAShortNameLeavesNoOldPrompt) {
    // With the leading space, 39 characters fill the 40-column row, as " D. " plus 36 characters
    // does.
    files.questions[0][0].lines[0] = std::string(39, 'L');
    files.questions[0][0].answers[3] = std::string(36, 'D');
    start({"X"});
    wn_printf(game.message_window, " Press any key to stop the spinner.");
    show_question(0, 0);
    EXPECT_EQ(row_text(game.questions_window, 0), " " + std::string(39, 'L'));
    EXPECT_EQ(row_text(game.answers_window, 3), " D. " + std::string(36, 'D'));
    // The old prompt was 35 characters long, so matching the whole row shows that its tail was
    // cleared.
    EXPECT_EQ(row_text(game.message_window, 0), " X, select answer A, B, C, or D.");  // ends at column 32
}

TEST_F(QuestionDisplayTest, APointerBeyondTheTableShowsABlankQuestion) {
    // Pointer 9 is beyond the table: the answer rows keep only their letter labels and the correct
    // answer is a single space.
    files.pointers[2] = 9;
    start({"Bob"});
    show_question(2, 0);
    EXPECT_EQ(row_text(game.questions_window, 0), "");
    EXPECT_EQ(row_text(game.answers_window, 0), " A.");
    EXPECT_EQ(game.correct_answer, " ");
}

// Pointers no record number can hold, in a field wide enough for them: each is
// beyond the table (or before it), so the question is blank and the advance
// lands on record 2. 2^32 + 2 must not wrap round to record 2 itself.
TEST_F(QuestionDisplayTest, APointerTooLargeForARecordNumberShowsABlankQuestion) {
    for (double pointer : {1e12, -1e12, 4294967298.0, 1e18}) {
        SCOPED_TRACE(pointer);
        // The fixture is rebuilt for each value so that no state carries over from the previous
        // pointer.
        TearDown();
        ScriptedMachine fresh;
        SetUp();
        files = GameFiles();
        for (FieldSpec& f : files.config_layout)
            if (f.name == "QUEST3PTR") f.width = 20;
        files.pointers[2] = pointer;
        start({"Bob"});
        ASSERT_EQ(game.category_tables[2].current_record, pointer);
        show_question(2, 0);
        EXPECT_EQ(row_text(game.questions_window, 0), "");
        EXPECT_EQ(game.correct_answer, " ");
        // advance_question takes 3 for the category that show_question reached as index 2,
        // matching the QUEST3PTR field.
        advance_question(3);
        EXPECT_EQ(game.category_tables[2].current_record, 2.0);
    }
}

}  // namespace
