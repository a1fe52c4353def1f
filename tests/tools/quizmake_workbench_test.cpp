// The author's workbench commands end to end: list, edit, delete, show and the
// duplicate checks, on small game sets in a temporary directory.
#include <gtest/gtest.h>

#include "quizmake_fixture.h"

namespace {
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
