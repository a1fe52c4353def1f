// The question banks teachers hold in other tools, read into questions:
// Moodle's GIFT and XML, Open Trivia DB downloads and flashcards.
#include <gtest/gtest.h>

#include <set>

#include "formats/flashcards.h"
#include "formats/gift.h"
#include "formats/moodle_xml.h"
#include "formats/workbook.h"
#include "formats/files.h"
#include "formats/sources.h"
#include "quizmake_fixture.h"

namespace {
// What a reader gives back: the questions taken, problems that refuse the input, and notes on what
// was skipped or left out.
struct Read {
    std::vector<SourceQuestion> out;
    std::vector<Problem> problems, notes;
};

// The content is read as if from q.txt, so each described problem or note starts "q.txt:".
// read_question_file tells the format from the content alone, as the GIFT, CSV and trivia tests
// below rely on.
Read read_text(const std::string& content) {
    Read r;
    read_question_file("q.txt", content, r.out, r.problems, r.notes);
    return r;
}

// describe() gives each Problem's one-line text (file, place, message). Whole lists are compared,
// so order and count both matter.
std::vector<std::string> described(const std::vector<Problem>& list) {
    std::vector<std::string> texts;
    for (const Problem& p : list) texts.push_back(describe(p));
    return texts;
}
}  // namespace

// Written from Moodle's description of GIFT: every kind of question it has,
// of which only multiple choice with one right answer of four is taken.
TEST(GiftQuestions, TakeMultipleChoiceAndNameEveryOtherKindByLine) {
    // The trailing comments number each line; the questions' lines and the notes are checked
    // against these numbers.
    Read r = read_text(
        "// A comment, then a category for what follows\n"      // 1
        "$CATEGORY: $course$/top/Science\n"                     // 2
        "\n"                                                     // 3
        "::Planets:: Which planet is red? {\n"                   // 4
        "  ~Venus#No, it is yellowish.\n"                        // 5
        "  =Mars#Right.\n"                                       // 6
        "  ~Jupiter\n"                                           // 7
        "  ~%-50%Saturn\n"                                       // 8
        "}\n"                                                    // 9
        "\n"                                                     // 10
        "::Escapes::What is 1 \\= 1 \\{in a set\\}? {=yes ~no ~a \\~ maybe ~ten \\# 2}\n"  // 11
        "\n"                                                     // 12
        "Grant is buried in {T}\n"                               // 13
        "\n"                                                     // 14
        "Who wrote Hamlet? {=Shakespeare =William Shakespeare}\n"  // 15
        "\n"                                                     // 16
        "Match. {=cat -> meows =dog -> barks =cow -> moos}\n"    // 17
        "\n"                                                     // 18
        "How many legs? {#4}\n"                                  // 19
        "\n"                                                     // 20
        "Write an essay. {}\n"                                   // 21
        "\n"                                                     // 22
        "Pick two. {~%50%a ~%50%b ~%-100%c ~%-100%d}\n"          // 23
        "\n"                                                     // 24
        "Five? {=a ~b ~c ~d ~e}\n"                               // 25
        "\n"                                                     // 26
        "Two? {=a ~b}\n"                                         // 27
        "\n"                                                     // 28
        "$CATEGORY: Words\n"                                     // 29
        "[html]<p>Rome is <b>the</b> capital of</p><p>which &amp; what?</p>{=Italy ~Spain ~France ~Greece}\n"  // 30
        "\n"                                                     // 31
        "[markdown]The sun {~sets =rises ~hides ~sleeps} in the east.\n"  // 32
        "\n"                                                     // 33
        "A description alone.\n");                               // 34
    // Skipped questions go to notes and never to problems: nothing in this text refuses the file.
    EXPECT_TRUE(r.problems.empty());
    ASSERT_EQ(r.out.size(), 4u);
    EXPECT_EQ(r.out[0].line, 4);
    EXPECT_EQ(r.out[0].category, "Science");
    EXPECT_EQ(r.out[0].text.question, "Which planet is red?");
    // The right answer comes first and the wrong ones follow in file order (Venus, Jupiter,
    // Saturn), with their #feedback and the %-50% weight dropped.
    EXPECT_EQ(r.out[0].text.answers[0], "Mars");
    EXPECT_EQ(r.out[0].text.answers[1], "Venus");
    EXPECT_EQ(r.out[0].text.answers[3], "Saturn");
    EXPECT_TRUE(r.out[0].place_answer);
    // Backslash escapes of =, {, }, ~ and # leave the plain character.
    EXPECT_EQ(r.out[1].text.question, "What is 1 = 1 {in a set}?");
    EXPECT_EQ(r.out[1].text.answers[2], "a ~ maybe");
    EXPECT_EQ(r.out[1].text.answers[3], "ten # 2");
    EXPECT_EQ(r.out[2].category, "Words");
    // [html] text loses its tags, its paragraphs become lines, and &amp; becomes &.
    EXPECT_EQ(r.out[2].text.question, "Rome is the capital of\nwhich & what?");
    // Answer braces in mid-sentence leave five underscores where they stood; "rises", the right
    // answer, still comes first.
    EXPECT_EQ(r.out[3].text.question, "The sun _____ in the east.");
    EXPECT_EQ(r.out[3].text.answers[0], "rises");
    EXPECT_EQ(described(r.notes), (std::vector<std::string>{
                                      "q.txt: line 13: question skipped: true/false",
                                      "q.txt: line 15: question skipped: short answer",
                                      "q.txt: line 17: question skipped: matching",
                                      "q.txt: line 19: question skipped: numerical",
                                      "q.txt: line 21: question skipped: essay",
                                      "q.txt: line 23: question skipped: several right answers",
                                      "q.txt: line 25: question skipped: 5 answers; a question has four",
                                      "q.txt: line 27: question skipped: only 2 answers; a question has four",
                                      "q.txt: line 34: question skipped: a description, with no answers",
                                  }));
}

// A CSV file whose texts hold braces stays CSV; a GIFT file needs no title to be told.
TEST(GiftQuestions, AreToldFromCsvByTheirContent) {
    // The braces sit inside a quoted CSV cell, so the header row decides the format, and the CSV
    // question has place_answer false.
    Read csv = read_text("question,a,b,c,d,correct,category\n\"Set {=x}?\",a,b,c,d,A,1\n");
    ASSERT_EQ(csv.out.size(), 1u);
    EXPECT_FALSE(csv.out[0].place_answer);
    Read gift = read_text("\n// exported\nWhich? {=a ~b ~c ~d}\r\n");
    ASSERT_EQ(gift.out.size(), 1u);
    EXPECT_EQ(gift.out[0].line, 3);
    EXPECT_TRUE(gift.out[0].place_answer);
    // An unclosed brace skips the question with a note rather than refusing the file.
    Read open = read_text("::T:: Unclosed {=a ~b ~c ~d\n");
    EXPECT_TRUE(open.out.empty());
    EXPECT_EQ(described(open.notes), std::vector<std::string>{"q.txt: line 1: question skipped: its answers have no closing }"});
}

// Written from Moodle's description of its XML format.
TEST(MoodleXml, TakesSingleAnswerMultipleChoiceWithItsTextMadePlain) {
    // The trailing comments number the lines where questions start, and the notes below report
    // those lines.
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"                                              // 1
        "<quiz>\n"                                                                                   // 2
        "<question type=\"category\"><category><text>$course$/top/Geography</text></category></question>\n"  // 3
        "<question type=\"multichoice\">\n"                                                         // 4
        " <name><text>Rivers</text></name>\n"
        " <questiontext format=\"html\"><text><![CDATA[<p>Which river&nbsp;flows\n through <b>Prague</b>?</p><p>One.</p>]]></text></questiontext>\n"
        " <single>true</single>\n"
        " <answer fraction=\"0\"><text>Danube</text><feedback><text>No</text></feedback></answer>\n"
        " <answer fraction=\"100.0000000\" format=\"html\"><text>&lt;b&gt;Vltava&lt;/b&gt;</text></answer>\n"
        " <answer fraction=\"-33.3\"><text>Elbe</text></answer>\n"
        " <answer fraction=\"0\" format=\"plain_text\"><text>Rhine &amp; Main</text></answer>\n"
        "</question>\n"                                                                              // 13
        "<question type=\"truefalse\"><questiontext><text>Yes?</text></questiontext></question>\n"  // 14
        "<question type=\"multichoice\"><questiontext><text>Two?</text></questiontext>\n"           // 15
        " <answer fraction=\"50\"><text>a</text></answer><answer fraction=\"50\"><text>b</text></answer>\n"
        " <answer fraction=\"0\"><text>c</text></answer><answer fraction=\"0\"><text>d</text></answer></question>\n"
        "<question type=\"shortanswer\"/>\n"                                                         // 18
        "<question type=\"ddwtos\"/>\n"                                                              // 19
        "</quiz>\n";
    // A byte order mark, the XML declaration and a comment may come before <quiz>. A quiz-widget
    // element inside html, or a root named quizzes, is not taken.
    ASSERT_TRUE(is_moodle_xml(xml));
    EXPECT_TRUE(is_moodle_xml("\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- exported -->\n<quiz>"));
    EXPECT_FALSE(is_moodle_xml("<html><body><quiz-widget/></body></html>"));
    EXPECT_FALSE(is_moodle_xml("<quizzes/>"));
    Read r;
    // read_moodle_xml is called directly, so the name m.xml starts every note.
    read_moodle_xml("m.xml", xml, r.out, r.problems, r.notes);
    EXPECT_TRUE(r.problems.empty());
    ASSERT_EQ(r.out.size(), 1u);
    // A question's line is the line of its <question> start tag.
    EXPECT_EQ(r.out[0].line, 4);
    EXPECT_EQ(r.out[0].category, "Geography");
    // &nbsp; stays as U+00A0, and a line break with its following blank inside a paragraph closes
    // up to one space. Tags go, and each <p> becomes its own line.
    EXPECT_EQ(r.out[0].text.question, "Which river\u00A0flows through Prague?\nOne.");
    // The answer with fraction 100 comes first; its escaped <b> tags are decoded and then removed,
    // leaving "Vltava".
    EXPECT_EQ(r.out[0].text.answers[0], "Vltava");
    // The other answers keep file order, so Elbe, with a negative fraction, stays among the wrong
    // answers.
    EXPECT_EQ(r.out[0].text.answers[1], "Danube");
    // &amp; in the plain_text answer is decoded to &.
    EXPECT_EQ(r.out[0].text.answers[3], "Rhine & Main");
    EXPECT_EQ(described(r.notes), (std::vector<std::string>{
                                      "m.xml: line 14: question skipped: true/false",
                                      "m.xml: line 15: question skipped: several right answers",
                                      "m.xml: line 18: question skipped: short answer",
                                      "m.xml: line 19: question skipped: ddwtos",
                                  }));
}

// The workbooks' bounds hold: no DOCTYPE (so no entity is expanded), nesting, broken XML.
TEST(MoodleXml, RefusesWhatTheWorkbooksRefuse) {
    std::string nested = "<quiz>";
    // 120 <a> elements under <quiz> go past the 100 levels allowed.
    for (int i = 0; i < 120; ++i) nested += "<a>";
    const std::pair<std::string, std::string> cases[] = {
        {"<!DOCTYPE quiz [<!ENTITY a \"aaaa\">]><quiz>&a;</quiz>", "the XML has a DOCTYPE"},
        {nested, "elements nest deeper than 100 levels"},
        {"<quiz><question type=\"multichoice\">\n<text>x</quiz>", "line 2: bad XML: mismatched tag"},
    };
    for (const auto& [xml, expected] : cases) {
        Read r;
        read_moodle_xml("m.xml", xml, r.out, r.problems, r.notes);
        ASSERT_EQ(r.problems.size(), 1u) << xml;
        EXPECT_NE(describe(r.problems[0]).find(expected), std::string::npos) << describe(r.problems[0]);
        EXPECT_TRUE(r.out.empty());
    }
}

// The same download in each of Open Trivia DB's encodings, as its API writes
// them (encode=base64 and encode=url3986 encode every value, the type too).
TEST(TriviaDownloads, ReadTheSameInEveryEncodingAndCountQuestions) {
    // The first download is plain with HTML entities, the second encodes every value in base64,
    // and the third percent-encodes them; all three must give the same results.
    const std::string downloads[] = {
        R"({"response_code":0,"results":[{"type":"boolean","difficulty":"easy","category":"History","question":"Is it true?",)"
        R"("correct_answer":"True","incorrect_answers":["False"]},{"type":"multiple","difficulty":"easy","category":"Science: Computers",)"
        R"("question":"What does &quot;CPU&quot; stand for? 50% of us know","correct_answer":"Central Processing Unit",)"
        R"("incorrect_answers":["Central Process Unit","Computer Personal Unit","Caf&eacute; + Unit"]}]})",
        R"({"response_code":0,"results":[{"type":"Ym9vbGVhbg==","difficulty":"ZWFzeQ==","category":"SGlzdG9yeQ==",)"
        R"("question":"SXMgaXQgdHJ1ZT8=","correct_answer":"VHJ1ZQ==","incorrect_answers":["RmFsc2U="]},{"type":"bXVsdGlwbGU=",)"
        R"("difficulty":"ZWFzeQ==","category":"U2NpZW5jZTogQ29tcHV0ZXJz","question":"V2hhdCBkb2VzICJDUFUiIHN0YW5kIGZvcj8gNTAlIG9mIHVzIGtub3c=",)"
        R"("correct_answer":"Q2VudHJhbCBQcm9jZXNzaW5nIFVuaXQ=","incorrect_answers":["Q2VudHJhbCBQcm9jZXNzIFVuaXQ=","Q29tcHV0ZXIgUGVyc29uYWwgVW5pdA==","Q2Fmw6kgKyBVbml0"]}]})",
        R"({"response_code":0,"results":[{"type":"boolean","difficulty":"easy","category":"History","question":"Is%20it%20true%3F",)"
        R"("correct_answer":"True","incorrect_answers":["False"]},{"type":"multiple","difficulty":"easy","category":"Science%3A%20Computers",)"
        R"("question":"What%20does%20%22CPU%22%20stand%20for%3F%2050%25%20of%20us%20know","correct_answer":"Central%20Processing%20Unit",)"
        R"("incorrect_answers":["Central%20Process%20Unit","Computer%20Personal%20Unit","Caf%C3%A9%20%2B%20Unit"]}]})",
    };
    for (const std::string& download : downloads) {
        Read r = read_text(download);
        ASSERT_TRUE(r.problems.empty()) << describe(r.problems[0]);
        // Downloads have no line per question, so places are question numbers: the boolean
        // question is skipped as question 1.
        EXPECT_EQ(described(r.notes), std::vector<std::string>{"q.txt: question 1: question skipped: true/false"});
        ASSERT_EQ(r.out.size(), 1u) << download;
        // place_of gives the multiple-choice question's place, question 2 of the download.
        EXPECT_EQ(place_of(r.out[0]), "question 2");
        EXPECT_EQ(r.out[0].category, "Science: Computers");
        // In the plain download &quot; becomes a quote yet "50%" stays, so entities and percent
        // codes are each decoded only in their own encoding.
        EXPECT_EQ(r.out[0].text.question, "What does \"CPU\" stand for? 50% of us know");
        EXPECT_EQ(r.out[0].text.answers[0], "Central Processing Unit");
        // Café comes out as the same UTF-8 whether written as an HTML entity, in base64 or as
        // percent codes.
        EXPECT_EQ(r.out[0].text.answers[3], "Caf\u00e9 + Unit");
    }
    // A base64 download whose text is broken is refused at that question's number.
    Read broken = read_text(R"({"results":[{"type":"bXVsdGlwbGU=","question":"bad!","correct_answer":"QQ==","incorrect_answers":["Qg==","Qw==","RA=="]}]})");
    // The type decodes but the question does not, which gives a problem, not a note, at question
    // 1.
    EXPECT_EQ(described(broken.problems), std::vector<std::string>{"q.txt: question 1: its question is not base64 as the rest of the download"});
}

// Twelve cards as Anki exports them: each term asks for its definition among
// three others, the same three every time the same file is read.
TEST(Flashcards, DrawWrongAnswersFromOtherCardsTheSameEachTime) {
    std::string file = "#separator:tab\n#html:true\n";
    for (int i = 1; i <= 12; ++i) file += "term " + std::to_string(i) + "\t<b>definition</b> " + std::to_string(i) + "\ttag\n";
    Read first, again;
    // Reading the same text twice shows that the wrong answers are drawn the same way each time.
    read_flashcards("f.txt", file, first.out, first.problems);
    read_flashcards("f.txt", file, again.out, again.problems);
    ASSERT_TRUE(first.problems.empty()) << describe(first.problems[0]);
    ASSERT_EQ(first.out.size(), 12u);
    std::set<std::string> wrong_seen;
    for (std::size_t i = 0; i < 12; ++i) {
        const SourceQuestion& q = first.out[i];
        EXPECT_EQ(q.line, static_cast<int>(i) + 3);
        EXPECT_EQ(q.text.question, "term " + std::to_string(i + 1));
        // Each card's own definition is the right answer and is placed first.
        EXPECT_EQ(q.text.answers[0], "definition " + std::to_string(i + 1));
        EXPECT_TRUE(q.place_answer);
        std::set<std::string> answers(std::begin(q.text.answers), std::end(q.text.answers));
        // The three wrong answers are other cards' definitions; none repeats and none equals the
        // card's own.
        EXPECT_EQ(answers.size(), 4u) << "four different definitions";
        for (int a = 1; a < 4; ++a) {
            EXPECT_EQ(q.text.answers[a].rfind("definition ", 0), 0u);
            EXPECT_EQ(q.text.answers[a], again.out[i].text.answers[a]);
            wrong_seen.insert(q.text.answers[a]);
        }
    }
    // Over twelve cards, more than six different wrong definitions must appear.
    EXPECT_GT(wrong_seen.size(), 6u) << "drawn, not always the same few";
}

TEST(Flashcards, RefuseTooFewCardsAndLinesWithoutATab) {
    const std::pair<std::string, std::string> cases[] = {
        {"a\t1\nb\t2\nc\t3\n", "f.txt: the file holds 3 cards; flashcards need at least four, the others' definitions being each card's wrong answers"},
        {"a\t1\nb 2\nc\t3\nd\t4\n", "f.txt: line 2: no tab between the term and its definition"},
        {"a\tsame\nb\tSAME\nc\tSame\nd\t4\ne\t5\n", "f.txt: line 1: the other cards have fewer than three definitions unlike this one"},
    };
    // Only the first problem of each case is checked.
    for (const auto& [content, expected] : cases) {
        Read r;
        read_flashcards("f.txt", content, r.out, r.problems);
        ASSERT_FALSE(r.problems.empty()) << content;
        EXPECT_EQ(describe(r.problems[0]), expected);
    }
}

// Each kind of file told by quizmake itself: the XML is not taken for a web
// page, the GIFT text not for CSV, and flashcards come when asked for.
TEST_F(QuizmakeTest, ImportsGiftMoodleXmlAndFlashcardsIntoTheSet) {
    std::string gift = write("bank.gift", "$CATEGORY: $course$/top/Words\n\n::a:: First? {=a ~b ~c ~d}\n\nSecond? {T}\n");
    std::string xml = write("bank.xml", "<?xml version=\"1.0\"?>\n<quiz><question type=\"multichoice\"><questiontext format=\"html\">"
                                        "<text>&lt;p&gt;Third?&lt;/p&gt;</text></questiontext><answer fraction=\"100\"><text>a</text></answer>"
                                        "<answer fraction=\"0\"><text>b</text></answer><answer fraction=\"0\"><text>c</text></answer>"
                                        "<answer fraction=\"0\"><text>d</text></answer></question></quiz>\n");
    std::string cards = write("cards.txt", "one\t1\ntwo\t2\nthree\t3\nfour\t4\n");
    // Both files are imported into category 5 of the set named by base, each file's kind told from
    // its content.
    Outcome run = quizmake({"import", "--category", "5", base, gift, xml});
    ASSERT_EQ(run.status, 0) << run.err;
    // Notes go to err with the quizmake prefix, followed by a summary that counts the questions
    // per category.
    EXPECT_EQ(run.err, "quizmake: " + gift + ": line 5: question skipped: true/false\n"
                       "quizmake: " + base + ": 2 questions imported (categories 1 to 6: 0, 0, 0, 0, 2, 0)\n");
    // Record 2 is the XML question, which follows First?. Its LINE_1 holds the 6 letters of
    // "Third?" padded with 33 blanks, 39 characters in all.
    EXPECT_EQ(field(base + "5.DBF", 2, "LINE_1"), "Third?" + std::string(33, ' '));
    // Without --flashcards the tab-separated cards are not taken, and the import fails with status
    // 1.
    Outcome as_csv = quizmake({"import", "--category", "1", base, cards});
    EXPECT_EQ(as_csv.status, 1);
    // With the flag, the four cards, the fewest allowed, go into category 1.
    Outcome flash = quizmake({"import", "--flashcards", "--category", "1", base, cards});
    ASSERT_EQ(flash.status, 0) << flash.err;
    EXPECT_EQ(flash.err, "quizmake: " + base + ": 4 questions imported (categories 1 to 6: 4, 0, 0, 0, 0, 0)\n");
}

// The classroom quiz template as teachers fill it in: a title and
// instructions above the header row, columns named with their limits, the
// right answer's number, a time limit the game has no use for.
TEST(ClassroomTemplate, IsReadFromAWorkbookOrCsvBelowItsTitleRows) {
    // Rows 1 to 3 are a title, an empty row and instructions. The header is row 4, and column A
    // numbers the questions.
    const std::vector<std::vector<std::string>> sheet = {
        {"Quiz template"},
        {},
        {"Add questions, at least two answer alternatives, time limit and choose correct answers (at least one)."},
        {"", "Question - max 120 characters", "Answer 1 - max 75 characters", "Answer 2 - max 75 characters", "Answer 3 - max 75 characters",
         "Answer 4 - max 75 characters", "Time limit (sec) \u2013 5, 10, 20, 30, 60, 90, 120, or 240 secs", "Correct answer(s) - choose at least one"},
        {"1", "Which is a prime?", "4", "7", "9", "10", "20", "2"},
        {"2", "Which are even?", "2", "3", "4", "5", "20", "1,3"},
    };
    std::string xlsx, ods, reason, csv;
    ASSERT_TRUE(xlsx_workbook(sheet, "Sheet1", xlsx, reason)) << reason;
    ASSERT_TRUE(ods_workbook(sheet, "Sheet1", ods, reason)) << reason;
    for (const auto& row : sheet) {
        // The CSV copy quotes every cell the row has and pads each row to eight fields with empty
        // ones.
        for (std::size_t i = 0; i < 8; ++i) csv += (i ? "," : "") + std::string(i < row.size() ? "\"" + row[i] + "\"" : "");
        csv += "\n";
    }
    TempDir dir;
    // Each of the three files must read the same.
    for (const auto& [name, bytes] : {std::pair{"q.xlsx", xlsx}, std::pair{"q.ods", ods}, std::pair{"q.csv", csv}}) {
        std::string path = dir.file(name);
        ASSERT_TRUE(write_file(path, bytes));
        Read r;
        // Default options ({}) are passed, and the same call reads all three files.
        read_source_file(path, {}, r.out, r.problems, r.notes);
        ASSERT_TRUE(r.problems.empty()) << name << ": " << describe(r.problems[0]);
        ASSERT_EQ(r.out.size(), 1u) << name;
        EXPECT_EQ(r.out[0].line, 5);
        EXPECT_EQ(r.out[0].text.question, "Which is a prime?");
        EXPECT_EQ(r.out[0].text.answers[3], "10");
        // The right answer's number, 2, becomes the letter B.
        EXPECT_EQ(r.out[0].text.correct, "B");
        // The note counts 2 rows above the header although 3 lines precede it, since the empty row
        // is not counted. Row 6, with answers 1 and 3 both right, is skipped.
        EXPECT_EQ(described(r.notes), (std::vector<std::string>{
                                          path + ": line 4: the header row; the 2 rows above it (a title or instructions) skipped",
                                          path + ": line 4: column A has no heading: its cells are left out",
                                          path + ": line 4: the column \"Time limit (sec) \u2013 5, 10, 20, 30, 60, 90, 120, or 240 secs\" is left "
                                                 "out: the game gives every question the same time",
                                          path + ": line 6: question skipped: several right answers (1,3)",
                                      }))
            << name;
    }
    // A cell past the header row's last column is told as well.
    std::string wide;
    // The data row has a seventh cell beyond the six headings, so column G is noted; the question
    // itself is still read.
    ASSERT_TRUE(xlsx_workbook({{"question", "a", "b", "c", "d", "correct"}, {"Q?", "1", "2", "3", "4", "A", "aside"}}, "S", wide, reason));
    std::string path = dir.file("wide.xlsx");
    ASSERT_TRUE(write_file(path, wide));
    Read r;
    read_source_file(path, {}, r.out, r.problems, r.notes);
    EXPECT_EQ(r.out.size(), 1u);
    EXPECT_EQ(described(r.notes), std::vector<std::string>{path + ": line 1: column G has no heading: its cells are left out"});
}
