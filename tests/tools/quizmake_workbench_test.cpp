// The author's workbench commands end to end: list, edit, delete, show and the
// duplicate checks, on small game sets in a temporary directory.
#include <gtest/gtest.h>

#include "data/table_layouts.h"
#include "duplicates.h"
#include "question_rewrite.h"
#include "quizmake_fixture.h"

namespace {
// A table's bytes without its date of last update.
std::string undated(std::string bytes) {
    if (bytes.size() > 3) bytes.replace(1, 3, 3, '\0');
    return bytes;
}

// A champion added as the game adds one: with both indexes open.
void add_champion(const std::string& base, const char* name, double points) {
    open_table((base + ".HOF").c_str());
    open_index((base + ".HPX").c_str());
    open_index((base + ".HNX").c_str());
    go_record(0);
    replace_field(field_ref("NAME"), name);
    replace_field(field_ref("POINTS"), points);
    write_record(0);
    close_table();
}

class WorkbenchTest : public QuizmakeTest {
protected:
    void SetUp() override {
        QuizmakeTest::SetUp();
        write("good.csv", good_csv);
        ASSERT_EQ(quizmake({"import", base, dir.file("good.csv")}).status, 0);
    }
};
}  // namespace

TEST_F(WorkbenchTest, ListMarksTheNextQuestionAndItsCsvImportsBack) {
    ASSERT_EQ(quizmake({"set", base, "QUEST2PTR=2"}).status, 0);
    Outcome table = quizmake({"list", "--table", base});
    ASSERT_EQ(table.status, 0) << table.err;
    EXPECT_EQ(table.out,
              "   Cat  Rec  Question                                                                        A      B       C       D          Right\n"
              ">  1    1    What is the chemical symbol for gold?                                           Au     Ag      Gd      Go         A\n"
              "   2    1    Which river flows through the city of Cairo and on into the Mediterranean Sea?  Nile   Tigris  Jordan  Euphrates  A\n"
              ">  2    2    Which is spelt the French way?                                                  Caf\xC3\xA9   Cafe    Kafe    Caff       A\n"
              ">  5    1    Which word, of these four, is a verb?                                           Table  Run     Blue    Soft       B\n"
              "> the question its category asks next\n");
    // Not to a terminal: CSV, and a category chosen by its label.
    Outcome words = quizmake({"list", base, "words"});
    EXPECT_EQ(words.out, "category,record,next,question,a,b,c,d,correct\r\n"
                         "5,1,*,\"Which word, of these four, is a verb?\",Table,Run,Blue,Soft,B\r\n");
    Outcome csv = quizmake({"list", base});
    write("listed.csv", csv.out);
    std::string copy = dir.file("COPY");
    ASSERT_EQ(quizmake({"new", copy}).status, 0);
    ASSERT_EQ(quizmake({"import", copy, dir.file("listed.csv")}).status, 0);
    EXPECT_EQ(quizmake({"export", copy}).out, quizmake({"export", base}).out);
    // A pointer beyond the table is named, since no row can carry its mark.
    ASSERT_EQ(quizmake({"set", base, "QUEST1PTR=1"}).status, 0);
    open_table((base + ".CFG").c_str());
    go_record(1);
    replace_field(field_ref("QUEST5PTR"), 7.0);
    write_record(1);
    close_table();
    EXPECT_EQ(quizmake({"list", "--table", base, "5"}).out,
              "   Cat  Rec  Question                               A      B    C     D     Right\n"
              "   5    1    Which word, of these four, is a verb?  Table  Run  Blue  Soft  B\n"
              "Category 5 asks next record 7, which it does not have.\n");
}

TEST_F(WorkbenchTest, ListRefusesACategoryItDoesNotKnow) {
    Outcome run = quizmake({"list", base, "Cooking"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "quizmake: category \"Cooking\" is not 1 to 6 nor a label (labels: 1 Category 1, 2 Category 2, "
                       "3 Category 3, 4 Category 4, 5 Words, 6 Category 6)\n");
    EXPECT_EQ(quizmake({"list", base, "1", "2"}).err, "quizmake: unexpected argument 2 (see --help)\n");
}

namespace {
std::vector<NewRecord> continuing(std::vector<std::int32_t> from) {
    std::vector<NewRecord> records;
    for (std::int32_t f : from) records.push_back({f, {}});
    return records;
}
}  // namespace

TEST(FollowPointer, StaysOnItsQuestionOrGoesToTheNextThatIsLeft) {
    struct Case {
        std::int32_t pointer, old_count;
        std::vector<std::int32_t> from;  // the old record of each new one, 0 for new
        std::int32_t expected;
        const char* what;
    } cases[] = {
        {3, 5, {1, 2, 3, 4, 5}, 3, "nothing changed"},
        {3, 5, {2, 3, 4, 5}, 2, "an earlier question deleted: it moves up with its question"},
        {3, 5, {0, 0, 1, 2, 3, 4, 5}, 5, "questions added before it"},
        {3, 5, {5, 4, 3, 2, 1}, 3, "the order reversed"},
        {3, 5, {1, 2, 4, 5}, 3, "its question deleted: the one after it"},
        {5, 5, {2, 3, 4}, 1, "the last deleted: round to the first that is left"},
        {4, 5, {0, 2, 0}, 2, "going round finds record 2"},
        {2, 3, {0, 0}, 1, "every old question gone"},
        {0, 3, {1, 2, 3}, 1, "a pointer of 0 names no question"},
        {9, 3, {1, 2, 3}, 1, "nor does one beyond the table"},
    };
    for (const Case& c : cases) EXPECT_EQ(follow_pointer(c.pointer, c.old_count, continuing(c.from)), c.expected) << c.what;
}

TEST_F(WorkbenchTest, DeleteRewritesTheTableAndKeepsThePointerOnItsQuestion) {
    std::string csv = "category,question,a,b,c,d,correct\n";
    for (int i = 1; i <= 5; ++i) csv += "3,Q" + std::to_string(i) + "?,a,b,c,d,A\n";
    write("five.csv", csv);
    ASSERT_EQ(quizmake({"import", base, dir.file("five.csv")}).status, 0);
    ASSERT_EQ(quizmake({"set", base, "QUEST3PTR=2"}).status, 0);
    add_champion(base, "ANNA  ", 120);
    auto before = set_bytes(base);

    Outcome run = quizmake({"delete", base, "3", "3", "3-4"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "quizmake: " + base + "3.DBF: 3 questions (were 5); the next is record 2\n");
    EXPECT_EQ(quizmake({"list", base, "3"}).out, "category,record,next,question,a,b,c,d,correct\r\n"
                                                  "3,1,,Q1?,a,b,c,d,A\r\n"
                                                  "3,2,*,Q2?,a,b,c,d,A\r\n"
                                                  "3,3,,Q5?,a,b,c,d,A\r\n");
    EXPECT_EQ(field(base + "3.DBF", 3, "QUEST_NO"), "    3");
    // The settings (but for the date of the last update), the other categories
    // and the hall of fame with its indexes are untouched.
    auto after = set_bytes(base);
    for (const auto& [file, bytes] : before) {
        if (file != base + "3.DBF") {
            EXPECT_EQ(undated(after[file]), undated(bytes)) << file;
        }
    }

    // An earlier question deleted: the pointer moves up with its question.
    ASSERT_EQ(quizmake({"delete", base, "3", "1"}).status, 0);
    EXPECT_EQ(field(base + ".CFG", 1, "QUEST3PTR"), "    1");
    // The question it names deleted: on to the next, from the last round to the first.
    ASSERT_EQ(quizmake({"set", base, "QUEST3PTR=2"}).status, 0);
    ASSERT_EQ(quizmake({"delete", base, "3", "2"}).status, 0);
    EXPECT_EQ(field(base + ".CFG", 1, "QUEST3PTR"), "    1");
    EXPECT_EQ(field(base + "3.DBF", 1, "LINE_1"), "Q2?" + std::string(36, ' '));
}

TEST_F(WorkbenchTest, DeleteKeepsTheBytesOfTheQuestionsItKeeps) {
    // A hand-made table: a field of the author's own and a CORRECT that says more than the letter.
    std::vector<FieldSpec> layout = question_layout();
    layout.push_back({"SOURCE", 'C', 12});
    for (FieldSpec& f : layout) {
        if (f.name == "CORRECT") f.width = 9;
    }
    TableHandle t = create_table((base + "4.DBF").c_str(), layout);
    for (const char* text : {"First?", "Second?"}) {
        go_record(0);
        replace_field(field_ref("LINE_1"), text);
        for (const char* answer : {"ANSWER_A", "ANSWER_B", "ANSWER_C", "ANSWER_D"}) replace_field(field_ref(answer), answer);
        replace_field(field_ref("CORRECT"), "b) Berlin");
        replace_field(field_ref("SOURCE"), "atlas p. 12");
        replace_field(field_ref("QUEST_NO"), 7.0);
        write_record(0);
    }
    select_table(t);
    close_table();
    ASSERT_EQ(quizmake({"delete", base, "4", "1"}).status, 0);
    EXPECT_EQ(field(base + "4.DBF", 1, "CORRECT"), "b) Berlin");
    EXPECT_EQ(field(base + "4.DBF", 1, "SOURCE"), "atlas p. 12 ");
    EXPECT_EQ(field(base + "4.DBF", 1, "LINE_1"), "Second?" + std::string(32, ' '));
    EXPECT_EQ(field(base + "4.DBF", 1, "QUEST_NO"), "    1");
}

TEST_F(WorkbenchTest, AFailedDeleteLeavesEveryFileAsItWas) {
    // The settings record lies beyond the file size limit: the question table
    // is rewritten, then the pointer cannot be, and the table must come back.
    auto before = set_bytes(base);
    Outcome run = quizmake_with_file_limit({"delete", base, "2", "1"}, 2000);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("writing failed; every table is as it was before, nothing changed"), std::string::npos) << run.err;
    EXPECT_EQ(set_bytes(base), before);
}

TEST_F(WorkbenchTest, DeleteRefusesRecordsTheCategoryLacks) {
    auto before = set_bytes(base);
    struct Case {
        std::vector<std::string> records;
        int status;
        std::string err;
    } cases[] = {
        {{"1", "3"}, 1, base + "2.DBF: has no record 3 (its records are 1 to 2)\nquizmake: " + base + "2.DBF: nothing deleted\n"},
        {{"0"}, 1, base + "2.DBF: has no record 0 (its records are 1 to 2)\nquizmake: " + base + "2.DBF: nothing deleted\n"},
        {{"x"}, 2, "\"x\" is not a record number nor a range such as 4-7 (see --help)\n"},
        {{"2-1"}, 2, "\"2-1\" is not a record number nor a range such as 4-7 (see --help)\n"},
        {{"-1"}, 2, "unknown option -1 (see --help)\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"delete", base, "2"};
        args.insert(args.end(), c.records.begin(), c.records.end());
        Outcome run = quizmake(args);
        EXPECT_EQ(run.status, c.status) << c.err;
        EXPECT_EQ(run.err, "quizmake: " + c.err);
    }
    EXPECT_EQ(quizmake({"delete", base, "2"}).err, "quizmake: give a category and the records to delete (see --help)\n");
    EXPECT_EQ(set_bytes(base), before);
}

TEST(QuestionKey, IgnoresCaseAndRunsOfBlanks) {
    EXPECT_EQ(question_key("  Which city is\nthe  capital of FRANCE? "), "WHICH CITY IS THE CAPITAL OF FRANCE?");
    std::string lines[3] = {"Which city is the", "capital of", "France?"};
    EXPECT_EQ(question_key(lines), question_key("which city is the capital of france?"));
    EXPECT_EQ(question_key("Caf\x82 au lait?"), question_key("CAF\x90 AU LAIT?"));  // e acute in both cases
    EXPECT_NE(question_key("Which city?"), question_key("Which cities?"));
    EXPECT_EQ(earlier_same({"A", "B", "A", "C", "B", "A"}),
              (std::vector<std::size_t>{std::string::npos, std::string::npos, 0, std::string::npos, 1, 0}));
}

TEST_F(WorkbenchTest, ImportRefusesQuestionsTheSetOrTheFilesAlreadyHave) {
    auto before = set_bytes(base);
    Outcome again = quizmake({"import", base, dir.file("good.csv")});
    EXPECT_EQ(again.status, 1);
    const std::string good = "quizmake: " + dir.file("good.csv") + ": ";
    EXPECT_EQ(again.err, good + "line 2: the question is already in the set (" + base + "1.DBF record 1)\n" +
                             good + "line 3: the question is already in the set (" + base + "5.DBF record 1)\n" +
                             good + "line 4: the question is already in the set (" + base + "2.DBF record 1)\n" +
                             good + "line 5: the question is already in the set (" + base + "2.DBF record 2)\n" +
                             "quizmake: 4 problems; nothing imported\n"
                             "quizmake: --allow-duplicates imports questions the set already has\n");
    EXPECT_EQ(set_bytes(base), before);

    write("one.csv", "category,question,a,b,c,d,correct\n"
                     "3,Which metal is liquid at room temperature?,Mercury,Tin,Lead,Zinc,A\n"
                     "4,\"WHICH metal is liquid\nat  room temperature?\",Mercury,Tin,Lead,Iron,A\n");
    write("two.csv", "category,question,a,b,c,d,correct\n"
                     "3,which metal is liquid at room temperature?,Mercury,Tin,Lead,Gold,A\n");
    Outcome twice = quizmake({"import", base, dir.file("one.csv"), dir.file("two.csv")});
    EXPECT_EQ(twice.status, 1);
    EXPECT_NE(twice.err.find(dir.file("one.csv") + ": line 3: the same question as line 2\n"), std::string::npos) << twice.err;
    EXPECT_NE(twice.err.find(dir.file("two.csv") + ": line 2: the same question as " + dir.file("one.csv") + " line 2\n"),
              std::string::npos) << twice.err;
    EXPECT_EQ(set_bytes(base), before);

    Outcome allowed = quizmake({"import", "--allow-duplicates", base, dir.file("one.csv"), dir.file("two.csv")});
    EXPECT_EQ(allowed.status, 0) << allowed.err;
    Outcome check = quizmake({"check", base});
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.out.find(base + "3.DBF: record 2: the same question as " + base + "3.DBF record 1\n"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find(base + "4.DBF: record 1: the same question as " + base + "3.DBF record 1\n"), std::string::npos) << check.out;
}
