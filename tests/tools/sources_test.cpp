#include <gtest/gtest.h>

#include "formats/sources.h"

TEST(CsvQuestions, AcceptsUsualHeaderNamesInAnyOrder) {
    std::vector<SourceQuestion> out;
    std::vector<Problem> problems;
    read_csv_questions("q.csv",
                       "Answer_D,Correct Answer,Question,Answer A,answer b,OPTION C,Cat,Notes\n"
                       "d1,b,\"What, if anything?\",a1,b1,c1,2,ignored\n"
                       ",,,,,,,\n"
                       "d2,A,Second,a2,b2,c2,Science,\n",
                       out, problems);
    ASSERT_TRUE(problems.empty()) << describe(problems[0]);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].line, 2);
    EXPECT_EQ(out[0].category, "2");
    EXPECT_EQ(out[0].text.question, "What, if anything?");
    EXPECT_EQ(out[0].text.answers[0], "a1");
    EXPECT_EQ(out[0].text.answers[3], "d1");
    EXPECT_EQ(out[0].text.correct, "b");
    EXPECT_EQ(out[1].line, 4);
    EXPECT_EQ(out[1].category, "Science");
    EXPECT_FALSE(out[1].place_answer);
}

TEST(TriviaJson, ReadsMultipleChoiceDecodedAndSkipsTheRest) {
    const char* download = R"({"response_code":0,"results":[
{"type":"boolean","difficulty":"easy","category":"History","question":"True?","correct_answer":"True","incorrect_answers":["False"]},
{"type":"multiple","difficulty":"easy","category":"Science &amp; Nature",
 "question":"Which of these is &quot;noble&quot;?","correct_answer":"Neon",
 "incorrect_answers":["Sodium","Iron","Caf&eacute;"]}]})";
    std::vector<SourceQuestion> out;
    std::vector<Problem> problems, notes;
    read_question_file("t.json", download, out, problems, notes);
    ASSERT_TRUE(problems.empty()) << describe(problems[0]);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(describe(notes[0]), "t.json: line 2: question skipped: true/false");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].line, 3);
    EXPECT_EQ(out[0].category, "Science & Nature");
    EXPECT_EQ(out[0].text.question, "Which of these is \"noble\"?");
    EXPECT_EQ(out[0].text.answers[0], "Neon");
    EXPECT_EQ(out[0].text.answers[3], "Caf\u00e9");
    EXPECT_TRUE(out[0].place_answer);
}

TEST(QuestionFiles, ReportBadFilesAndRowsWithFileAndLine) {
    struct Case {
        const char* file;
        const char* content;
        const char* problem;
    } cases[] = {
        {"q.csv", "", "q.csv: the file is empty; a CSV file starts with a header row"},
        {"q.csv", "category,question,a,b,c,correct\n",
         "q.csv: line 1: the header row names no column for d (expected: category, question, a, b, c, d, correct)"},
        {"q.csv", "question,a,b,c,d,correct,answer\n", "q.csv: line 1: two columns for correct"},
        {"q.csv", "question,a,b,c,d,correct\nQ,1,2,3,4\n", "q.csv: line 2: the row has 5 fields; the header row has 6"},
        {"q.csv", "question,a,b,c,d,correct\nQ,1,2,3,4,A\n\"Q,1,2,3,4,A\n", "q.csv: line 3: bad CSV: a quoted field is not closed"},
        {"t.json", R"({"response_code":1,"results":[]})", "t.json: line 1: the download failed (response_code 1)"},
        {"t.json", R"({"questions":[]})", "t.json: line 1: no \"results\" array: not an Open Trivia DB download"},
        {"t.json", "{\"results\":[\n{\"type\":\"multiple\",\"question\":\"Q\",\"correct_answer\":\"A\",\"incorrect_answers\":[\"B\"]}]}",
         "t.json: line 2: a multiple-choice result needs question, correct_answer and three incorrect_answers"},
        {"t.json", "{\"results\":[\n", "t.json: line 2: bad JSON: the text ends where a value should be"},
    };
    for (const Case& c : cases) {
        std::vector<SourceQuestion> out;
        std::vector<Problem> problems, notes;
        read_question_file(c.file, c.content, out, problems, notes);
        ASSERT_FALSE(problems.empty()) << c.content;
        EXPECT_EQ(describe(problems[0]), c.problem);
    }
}
