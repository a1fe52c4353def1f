/*
 * Checks that each category walks through its own question table one record per question, going
 * from the last record back to record 1, and that only the question pointers this game moved are
 * written back to the configuration table. The fixture writes a set of game files into a temporary
 * directory and opens them. The ask helper copies one turn's read-and-advance. The pointer helpers
 * read or overwrite a pointer field's five stored bytes in the configuration file directly,
 * bypassing the table code. The error cases check that a missing table or field reports exactly
 * one error and ends the program with status 1.
 */
#include "game/question_rotation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

#include "data/required_field.h"
#include "data/table_layouts.h"
#include "game_fixture.h"
#include "globals.h"
#include "platform/scripted_machine.h"
#include "program_state.h"
#include "startup/configuration.h"

namespace {

struct QuestionTablesTest : ::testing::Test {
    ScriptedMachine m;
    TempDir dir;
    GameFiles files;
    TableErrorLog log;
    // Aliases the errors the log collects after SetUp calls listen(), so tests can check what was
    // reported.
    std::vector<TableError>& reported = log.errors;

    void SetUp() override {
        // Gives every test fresh globals, so game.category_tables and game.file_set come only from
        // this test's files.
        reset_program_state();
        log.listen();
    }
    void TearDown() override {
        // Closes every table, so a failed test leaves no table open for the next one.
        close_all_tables();
    }
    void start() {
        // The order matters: the configuration must be loaded before the question tables open,
        // because it supplies the file names and starting pointers they use.
        write_game_files(dir.path(), "QUIZ", files);
        use_game_files(dir.path(), "QUIZ");
        load_configuration();
        open_question_tables();
    }
    // What the turn does with a category: show its current question, then move on.
    static std::string ask(int c) {
        CategoryTable& cat = game.category_tables[c - 1];
        select_table(cat.table);
        // A pointer may hold a fraction, and only its whole part picks the record: 2.7 shows
        // record 2.
        go_record(static_cast<std::int32_t>(std::trunc(cat.current_record)));
        std::string line = text_value(cat.line_fields[0]);
        advance_question(c);
        // Trailing spaces are trimmed. For a line of only spaces, find_last_not_of returns npos,
        // and npos + 1 wraps to 0, so a blank question reads as "".
        return line.substr(0, line.find_last_not_of(' ') + 1);
    }
    // The stored text of a field of the configuration's record 1, straight from the file.
    std::string stored_pointer(int n) {
        std::ifstream in(game.file_set.cfg_file_name, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Bytes 8 and 9 hold the header length, low byte first. Record 1 starts right after the
        // header, and one byte is skipped before its fields, so pointer 3 starts at header + 11.
        int header = static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8;
        return bytes.substr(header + 1 + 5 * (n - 1), 5);  // QUEST1PTR..QUEST6PTR lead the record, 5 wide
    }
    // Writes the five bytes in place, as another program would, so the game's own view of the
    // pointers is not updated.
    void patch_pointer(int n, const std::string& text) {
        std::fstream f(game.file_set.cfg_file_name, std::ios::in | std::ios::out | std::ios::binary);
        char h[2];
        f.seekg(8);
        f.read(h, 2);
        int header = static_cast<unsigned char>(h[0]) | static_cast<unsigned char>(h[1]) << 8;
        f.seekp(header + 1 + 5 * (n - 1));
        f.write(text.data(), 5);
    }
};

TEST_F(QuestionTablesTest, EachCategoryStepsThroughItsOwnTableAndWrapsToRecordOne) {
    files.pointers[0] = 2;
    files.pointers[2] = 0;        // before the first record: a blank question, then record 2
    files.questions[5].clear();   // no questions at all
    start();

    EXPECT_EQ(ask(1), "Question 1.2 line 1");
    EXPECT_EQ(ask(3), "");
    EXPECT_EQ(ask(1), "Question 1.3 line 1");
    EXPECT_EQ(ask(3), "Question 3.2 line 1");
    EXPECT_EQ(ask(1), "Question 1.1 line 1");
    EXPECT_EQ(ask(1), "Question 1.2 line 1");
    EXPECT_EQ(ask(6), "");
    // Category 1 went 2, 3, then back to 1, then 2, and ended on 3. The empty category 6 stays at
    // 0.
    EXPECT_EQ(game.category_tables[0].current_record, 3.0);
    EXPECT_EQ(game.category_tables[2].current_record, 3.0);
    EXPECT_EQ(game.category_tables[5].current_record, 0.0);

    save_question_pointers();
    close_all_tables();
    EXPECT_EQ(stored_pointer(1), "    3");
    EXPECT_EQ(stored_pointer(3), "    3");
    EXPECT_EQ(stored_pointer(6), "    0");
    // Category 2 was never asked, so its starting pointer of 1 stays.
    EXPECT_EQ(stored_pointer(2), "    1");
    // Neither the empty table nor the pointer of 0 counts as an error.
    EXPECT_TRUE(reported.empty());
}

TEST_F(QuestionTablesTest, APointerThatDidNotMoveKeepsItsStoredTextExactly) {
    for (FieldSpec& f : files.config_layout)
        if (f.name == "QUEST3PTR") f.decimals = 1;
    files.pointers[2] = 2.0;
    // start() is not used here because the file must be patched after it is written and before the
    // configuration is read.
    write_game_files(dir.path(), "QUIZ", files);
    use_game_files(dir.path(), "QUIZ");
    patch_pointer(2, "  2.7");  // an odd value in a field without decimals: asked as record 2
    patch_pointer(4, "002  ");
    ASSERT_EQ(stored_pointer(3), "  2.0");
    load_configuration();
    open_question_tables();
    // The fraction survives loading unchanged.
    EXPECT_EQ(game.category_tables[1].current_record, 2.7);

    save_question_pointers();
    close_all_tables();
    EXPECT_EQ(stored_pointer(2), "  2.7");  // rewritten it would read 3, and question 2 would be skipped
    EXPECT_EQ(stored_pointer(3), "  2.0");
    EXPECT_EQ(stored_pointer(4), "002  ");
}

// Another game on the set ends while this one plays: what it moved and this
// one did not stays; where both moved one category, the later end wins.
TEST_F(QuestionTablesTest, OnlyThePointersThisGameMovedAreWritten) {
    start();
    EXPECT_EQ(ask(1), "Question 1.1 line 1");
    EXPECT_EQ(ask(1), "Question 1.2 line 1");
    patch_pointer(1, "    2");
    patch_pointer(2, "    3");
    patch_pointer(5, "    2");
    save_question_pointers();
    close_all_tables();
    // This game moved category 1 and saves last, so its 3 overwrites the other game's 2.
    // Categories 2 and 5 keep the other game's values.
    EXPECT_EQ(stored_pointer(1), "    3");
    EXPECT_EQ(stored_pointer(2), "    3");
    EXPECT_EQ(stored_pointer(5), "    2");
    EXPECT_EQ(stored_pointer(6), "    1");
}

TEST_F(QuestionTablesTest, AskingFromAnOddPointerStartsAtItsWholeRecord) {
    write_game_files(dir.path(), "QUIZ", files);
    use_game_files(dir.path(), "QUIZ");
    patch_pointer(2, "  2.7");
    load_configuration();
    open_question_tables();
    EXPECT_EQ(ask(2), "Question 2.2 line 1");
    save_question_pointers();
    close_all_tables();
    // Once asked, the pointer is written back as the whole number 3.
    EXPECT_EQ(stored_pointer(2), "    3");
}

// Ending the program is observed as a thrown ProgramExit. The step must throw with status 1, and
// returning normally counts as a failure.
void expect_exit_1(void (*step)()) {
    try {
        step();
        ADD_FAILURE() << "no exit";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.status, 1);
    }
}

TEST_F(QuestionTablesTest, AQuestionTableWithoutAFieldIsNamedOnTheErrorPageAndEndsTheProgram) {
    write_game_files(dir.path(), "QUIZ", files);
    std::vector<FieldSpec> without_correct = question_layout();
    ASSERT_EQ(without_correct.back().name, "CORRECT");
    without_correct.pop_back();
    // Replaces only QUIZ4.DBF, after the full set is written, with a copy whose last field,
    // CORRECT, is dropped.
    ASSERT_GE(create_table(dir.file("QUIZ4.DBF").c_str(), without_correct), 0);
    close_table();
    use_game_files(dir.path(), "QUIZ");
    load_configuration();
    expect_exit_1(open_question_tables);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].number, missing_field_error);
    // The error names the table's file and the missing field.
    EXPECT_EQ(reported[0].details, (std::vector<std::string>{game.file_set.question_file_names[3], "Field: CORRECT"}));
}

TEST_F(QuestionTablesTest, AMissingQuestionTableEndsTheProgramAfterTheErrorPage) {
    write_game_files(dir.path(), "QUIZ", files);
    std::filesystem::remove(dir.path() / "QUIZ5.DBF");
    use_game_files(dir.path(), "QUIZ");
    load_configuration();
    expect_exit_1(open_question_tables);
    ASSERT_EQ(reported.size(), 1u);
    // A table that cannot be opened is reported as error 120, with the file's name in the first
    // detail.
    EXPECT_EQ(reported[0].number, 120);
    EXPECT_NE(reported[0].details.at(0).find("QUIZ5.DBF"), std::string::npos);
    EXPECT_GE(game.category_tables[3].table, 0);  // the tables opened before it were opened
}

}  // namespace
