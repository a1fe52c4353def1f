/*
 * Checks the readers that turn an author's question file into SourceQuestion records and Problem
 * reports. read_csv_questions takes CSV text directly, read_source_text reads a file from disk and
 * settles its encoding into UTF-8, and read_question_file takes either CSV or an Open Trivia DB
 * JSON download. Each test feeds text or a written file, then compares fields of the records or
 * the describe() wording of the first problem, which names the file and a line or question place.
 */
#include <gtest/gtest.h>

#include "formats/files.h"
#include "formats/sources.h"
#include "game_fixture.h"

// The same row in three delimiters, each file quoting only the fields that hold its own delimiter,
// so a reader that split on the wrong character would break "Pi, to two places?" or "3,14" apart
// and fail the field checks.
TEST(CsvQuestions, ReadTheSameFromCommaSemicolonAndTabFiles) {
    const char* files[] = {
        "category,question,a,b,c,d,correct\n2,\"Pi, to two places?\",\"3,14\",3;41,2,1,A\n",
        "category;question;a;b;c;d;correct\n2;Pi, to two places?;3,14;\"3;41\";2;1;A\n",
        "category\tquestion\ta\tb\tc\td\tcorrect\n2\tPi, to two places?\t3,14\t3;41\t2\t1\tA\n",
    };
    for (const char* content : files) {
        std::vector<SourceQuestion> out;
        std::vector<Problem> problems;
        read_csv_questions("q.csv", content, out, problems);
        // The streamed describe(problems[0]) is evaluated only when the assertion fails, that is
        // only when problems is not empty.
        ASSERT_TRUE(problems.empty()) << describe(problems[0]);
        ASSERT_EQ(out.size(), 1u) << content;
        EXPECT_EQ(out[0].category, "2");
        EXPECT_EQ(out[0].text.question, "Pi, to two places?");
        EXPECT_EQ(out[0].text.answers[0], "3,14");
        EXPECT_EQ(out[0].text.answers[1], "3;41");
        EXPECT_EQ(out[0].text.correct, "A");
    }
}

// Columns are matched whatever their case, spacing or underscores, and under several names (Cat,
// OPTION C, Correct Answer); Notes matches nothing and is ignored.
TEST(CsvQuestions, AcceptsUsualHeaderNamesInAnyOrder) {
    std::vector<SourceQuestion> out;
    std::vector<Problem> problems;
    read_csv_questions("q.csv",
                       "Answer_D,Correct Answer,Question,Answer A,answer b,OPTION C,Cat,Notes\n"
                       "d1,b,\"What, if anything?\",a1,b1,c1,2,ignored\n"
                       ",,,,,,,\n"
                       "d2,A,Second,a2,b2,c2,Science,\n",
                       out, problems);
    // The all-empty third row is skipped without a problem, yet lines keep their place in the
    // file.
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
    // A CSV question comes out with place_answer false, while the Open Trivia DB question below
    // comes out true.
    EXPECT_FALSE(out[1].place_answer);
}

// An author's file as quizmake takes it in: UTF-8 as it is, another encoding
// when named or marked, and never a guess: an encoding is suggested only when
// it reads the whole file into a header row.
TEST(SourceText, IsUtf8OrDecodedFromTheNamedEncoding) {
    using namespace std::string_literals;
    // read_source_text reads from a path, so each case rewrites f.csv in one temporary directory;
    // problems name the full path, hence the directory prefix in the final check.
    TempDir dir;
    const std::string header = "category,question,a,b,c,d,correct\n";
    // Exactly one of text and problem is set per case, and the call must return true exactly when
    // text is set.
    struct Case {
        std::string content;
        const char* encoding;
        const char* text;     // the UTF-8 read, or
        const char* problem;  // what was refused
    } cases[] = {
        {"\xEF\xBB\xBFq\nCaf\xC3\xA9\n", "", "q\nCaf\xC3\xA9\n", nullptr},
        {"\xFF\xFEq\0\t\0\xE9\0\r\0\n\0"s, "", "q\t\xC3\xA9\r\n", nullptr},  // Excel's "Unicode Text"
        {"\xFE\xFF\0q\0\t\x04\x14\0\n"s, "", "q\t\xD0\x94\n", nullptr},
        {"\xFF\xFEq\0\n\0"s, "WINDOWS-1251", "q\n", nullptr},  // the mark is surer than the name
        {"\xFF\xFEq\0\n"s, "", nullptr, "f.csv: line 1: the file ends inside a character of UTF-16LE"},
        {header + "1,Caf\xE9?,a,b,c,d,A\n", "", nullptr,
         "f.csv: line 2: the text is not UTF-8: name the encoding the file is in (--encoding WINDOWS-1252, say) or save it as \"CSV UTF-8\""},
        {header + "1,Caf\xE9?,a,b,c,\x81,A\n", "", nullptr,
         "f.csv: line 2: the text is not UTF-8: save it as \"CSV UTF-8\", or name the encoding it is in with --encoding (iconv --list names them)"},
        {"q\nCaf\xE9 cr\xE8me\n", "WINDOWS-1252", "q\nCaf\xC3\xA9 cr\xC3\xA8me\n", nullptr},
        {"q\n\xB3\xF3" "d\xBF\n", "windows-1250", "q\n\xC5\x82\xC3\xB3" "d\xC5\xBC\n", nullptr},
        {"q\n\xC4\xE0\n", "WINDOWS-1251", "q\n\xD0\x94\xD0\xB0\n", nullptr},
        {"q\r\n\r\nCaf\xE9\n", "", nullptr,  // no header row in any encoding
         "f.csv: line 3: the text is not UTF-8: save it as \"CSV UTF-8\", or name the encoding it is in with --encoding (iconv --list names them)"},
        {"q\nok\nbad \x81\n", "WINDOWS-1252", nullptr, "f.csv: line 3: the byte 0x81 is no character of WINDOWS-1252"},
        {"q\n\xA4\xA1\xA4", "EUC-JP", nullptr, "f.csv: line 2: the file ends inside a character of EUC-JP"},
    };
    for (const Case& c : cases) {
        std::string file = dir.file("f.csv");
        ASSERT_TRUE(write_file(file, c.content));
        std::string text;
        std::vector<Problem> problems;
        // WINDOWS-1252 is the encoding the call may suggest: of the two not-UTF-8 cases, only the
        // one whose bytes that encoding can all read gets the "--encoding WINDOWS-1252" advice,
        // since 0x81 is no character of it.
        bool read = read_source_text(file, c.encoding, "WINDOWS-1252", text, problems);
        ASSERT_EQ(read, c.text != nullptr) << c.content << (problems.empty() ? "" : describe(problems[0]));
        if (c.text) {
            EXPECT_EQ(text, c.text) << c.content;
            continue;
        }
        // A refused file yields exactly one problem.
        ASSERT_EQ(problems.size(), 1u) << c.content;
        EXPECT_EQ(describe(problems[0]), dir.path().string() + "/" + c.problem);
    }
}

// Only multiple-choice results become questions; the true/false one goes to notes rather than
// problems, and the kept result keeps its index in the download, question 2.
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
    EXPECT_EQ(describe(notes[0]), "t.json: question 1: question skipped: true/false");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(place_of(out[0]), "question 2");
    // HTML entities are decoded in the category, the question and the answers; the correct answer
    // comes first in answers, the incorrect ones after it in their order.
    EXPECT_EQ(out[0].category, "Science & Nature");
    EXPECT_EQ(out[0].text.question, "Which of these is \"noble\"?");
    EXPECT_EQ(out[0].text.answers[0], "Neon");
    EXPECT_EQ(out[0].text.answers[3], "Caf\u00e9");
    EXPECT_TRUE(out[0].place_answer);
}

// Only the first problem is compared. CSV problems are placed by line, except the empty file,
// which has no line; JSON syntax and download failures by line; and a malformed result by its
// question number.
TEST(QuestionFiles, ReportBadFilesAndRowsWithFileAndLine) {
    struct Case {
        const char* file;
        const char* content;
        const char* problem;
    } cases[] = {
        {"q.csv", "", "q.csv: the file is empty; a CSV file starts with a header row"},
        {"q.csv", "category,question,a,b,c,correct\n",
         "q.csv: line 1: the header row names no column for d; it names \"category\", \"question\", \"a\", \"b\", \"c\", \"correct\" "
         "(wanted: category, question, a, b, c, d, correct, in any order)"},
        {"q.csv", "Title of my quiz\n\nQ,A1,A2,Right\n",
         "q.csv: line 1: the header row names no column for question, a, b, c, d, correct; it names \"Title of my quiz\" "
         "(wanted: category, question, a, b, c, d, correct, in any order)"},
        {"q.csv", "question,a,b,c,d,correct,answer\n", "q.csv: line 1: two columns for correct"},
        {"q.csv", "question,a,b,c,d,correct\nQ,1,2,3,4\n", "q.csv: line 2: the row has 5 fields; the header row has 6"},
        {"q.csv", "question,a,b,c,d,correct\nQ,1,2,3,4,A\n\"Q,1,2,3,4,A\n", "q.csv: line 3: bad CSV: a quoted field is not closed"},
        {"t.json", R"({"response_code":1,"results":[]})", "t.json: line 1: the download failed (response_code 1)"},
        {"t.json", R"({"questions":[]})", "t.json: line 1: no \"results\" array: not an Open Trivia DB download"},
        {"t.json", "{\"results\":[\n{\"type\":\"multiple\",\"question\":\"Q\",\"correct_answer\":\"A\",\"incorrect_answers\":[\"B\"]}]}",
         "t.json: question 1: a multiple-choice result needs question, correct_answer and three incorrect_answers"},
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
