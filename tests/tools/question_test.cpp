/*
 * Tests how quiz question text becomes a stored Question. It covers wrapping into three lines of
 * 39 characters, joining the lines back, conversion and checks in make_question, the shuffled
 * answer letters from placed_letter, and how plan_import files source questions into six
 * categories. The tests depend on the exact error wording, because the tools show those messages
 * to users.
 */
#include <algorithm>
#include <gtest/gtest.h>
#include <set>

#include "formats/sources.h"
#include "questions/import_plan.h"
#include "questions/question.h"

namespace {
// Copies the three wrapped lines into a vector, so one EXPECT_EQ compares all of them and prints
// them if they differ.
std::vector<std::string> lines_of(const std::string (&lines)[3]) { return {lines[0], lines[1], lines[2]}; }

// Gives four distinct answers and a default letter B, so each case changes only the question or
// the correct letter.
QuestionText text(const std::string& question, const std::string& correct = "B") {
    return {question, {"Red", "Green", "Blue", "Yellow"}, correct};
}

// The error messages below show that a default PageConversion converts into code page 437.
bool make(const QuestionText& text, Question& q, std::string& error) {
    PageConversion into437;
    return make_question(text, into437, q, error);
}
}  // namespace

TEST(WrapQuestion, BreaksAtBlanksIntoLinesOf39) {
    std::string lines[3], error;
    // 39 characters exactly stay on one line; the next word moves down.
    std::string first = "Which planet of the solar system has a";  // 38
    ASSERT_TRUE(wrap_question(first + " very long day that outlasts its own year?", cp437_page, lines, error)) << error;
    EXPECT_EQ(lines_of(lines), (std::vector<std::string>{first, "very long day that outlasts its own", "year?"}));
    // A 39-character word fills one line exactly. The two unused lines must come back empty.
    ASSERT_TRUE(wrap_question(std::string(39, 'x'), cp437_page, lines, error));
    EXPECT_EQ(lines_of(lines), (std::vector<std::string>{std::string(39, 'x'), "", ""}));
}

TEST(WrapQuestion, KeepsTheAuthorsLineBreaks) {
    std::string lines[3], error;
    // Explicit line breaks are kept, including the empty middle line and the leading spaces after
    // a break.
    ASSERT_TRUE(wrap_question("Which word:\n\n  spelt backwards?", cp437_page, lines, error));
    EXPECT_EQ(lines_of(lines), (std::vector<std::string>{"Which word:", "", "  spelt backwards?"}));
}

TEST(WrapQuestion, RefusesWhatCannotFit) {
    std::string lines[3], error;
    // A single word longer than 39 characters cannot be broken, so wrapping fails and the error
    // names the word.
    EXPECT_FALSE(wrap_question(std::string(40, 'x'), cp437_page, lines, error));
    EXPECT_EQ(error, "the word \"" + std::string(40, 'x') + "\" is longer than a question line (39 characters)");
    // Each 38-letter word fills a line by itself, because a space and the next word would pass 39.
    // The final "d" therefore needs a fourth line.
    std::string four_lines = std::string(38, 'a') + " " + std::string(38, 'b') + " " + std::string(38, 'c') + " d";
    EXPECT_FALSE(wrap_question(four_lines, cp437_page, lines, error));
    EXPECT_EQ(error, "the question needs 4 lines; it must fit in 3 lines of 39 characters");
    // Four lines written by the author are refused as well, even though each one is short.
    EXPECT_FALSE(wrap_question("one\ntwo\nthree\nfour", cp437_page, lines, error));
}

TEST(JoinQuestion, GivesTextThatWrapsBackToTheSameLines) {
    const std::vector<std::vector<std::string>> cases = {
        {"Which planet of the solar system has a", "very long day that outlasts its own", "year?"},
        {"Short", "lines", "kept"},
        {"Which word:", "", "  spelt backwards?"},
        {"One line only", "", ""},
    };
    // Each case must come back unchanged after join_question and wrap_question, including the
    // blank line and the indented line.
    for (const auto& c : cases) {
        std::string in[3] = {c[0], c[1], c[2]}, out[3], error;
        ASSERT_TRUE(wrap_question(join_question(in), cp437_page, out, error)) << error;
        EXPECT_EQ(lines_of(out), c);
    }
    std::string wrapped[3] = {"Which planet of the solar system has a", "very long day that outlasts its own", "year?"};
    EXPECT_EQ(join_question(wrapped), "Which planet of the solar system has a very long day that outlasts its own year?");
}

TEST(MakeQuestion, ConvertsTrimsAndTakesTheLetterInEitherCase) {
    Question q;
    std::string error;
    // Spaces are trimmed from the question, the answers and the letter. The letter " c " becomes
    // 'C', and É becomes byte 0x90 of code page 437.
    QuestionText t{"  Which colour is the sky on a clear day?  ", {" Red", "Green ", "Blue", "\u00c9cru"}, " c "};
    ASSERT_TRUE(make(t, q, error)) << error;
    EXPECT_EQ(q.lines[0], "Which colour is the sky on a clear day?");
    EXPECT_EQ(q.answers[0], "Red");
    EXPECT_EQ(q.answers[1], "Green");
    EXPECT_EQ(q.answers[3], "\x90" "cru");
    EXPECT_EQ(q.correct, 'C');
}

TEST(MakeQuestion, SaysWhatIsWrong) {
    // Among the cases, "Blue" and "blue" count as the same answer. In the Polish case, 'ó' is not
    // reported, because code page 437 holds it.
    struct Case {
        QuestionText text;
        const char* error;
    } cases[] = {
        {text("Which?", "E"), "the correct answer is \"E\"; it must be a letter A to D"},
        {text("Which?", "AB"), "the correct answer is \"AB\"; it must be a letter A to D"},
        {text("  "), "the question is empty"},
        {{"Which?", {"Red", "", "Blue", "Gold"}, "A"}, "answer B is empty"},
        {{"Which?", {"Red", "Blue", "blue", "Gold"}, "A"}, "answers B and C are the same"},
        {{"Which?", {"Red", "Blue", std::string(37, 'x'), "Gold"}, "A"}, "answer C is 37 characters long; at most 36 fit"},
        {{"Which?", {"Red", "Blue", "Gold", "5 \u20ac"}, "A"},
         "'\u20ac' (U+20AC) cannot be stored in this set (code page 437, United States); no code page a set can have holds it"},
        // Every letter the page lacks, from every field, once.
        {{"Gdzie le\u017cy \u0141\u00f3d\u017a?", {"W Polsce", "Na W\u0119grzech", "W Czechach", "Nad Wis\u0142\u0105"}, "A"},
         "'\u017c', '\u0141', '\u017a', '\u0119', '\u0142', '\u0105' cannot be stored in this set (code page 437, United States); "
         "Polish needs code page 852"},
        {text("Tab\there?"), "question: control character U+0009 cannot be stored"},
        {{"Which?", {"Red", "Blue", "two\nlines", "Gold"}, "A"}, "answer C holds a line break"},
    };
    for (const Case& c : cases) {
        Question q;
        std::string error;
        // The streamed text names the expected message, so a failure shows which case passed when
        // it should not.
        EXPECT_FALSE(make(c.text, q, error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
    Question ok;
    std::string error;
    // 36 characters is the longest accepted answer, and a lowercase "d" is accepted as the letter.
    EXPECT_TRUE(make({"Which?", {"Red", "Blue", std::string(36, 'x'), "Gold"}, "d"}, ok, error)) << error;
}

TEST(PlacedLetter, EveryRunOfFourUsesEachLetterOnceAndRunsDiffer) {
    for (int category = 1; category <= 6; ++category) {
        std::set<std::string> orders;
        for (int run = 0; run < 8; ++run) {
            std::string order;
            // Runs are record positions 0-3, 4-7 and so on, up to position 31 for each category.
            for (int i = 0; i < 4; ++i) order += placed_letter(category, run * 4 + i);
            std::string sorted = order;
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(sorted, "ABCD") << category << " " << run;
            orders.insert(order);
        }
        EXPECT_GT(orders.size(), 3u) << "the same few orders would make a pattern";
    }
}

TEST(PlanImport, FindsCategoriesByNumberOrLabelAndPlacesTriviaAnswers) {
    // Labels are matched after trimming and ignoring case, so " geography " finds "Geography
    // ". "Science: Computers" lands in category 1.
    const SetLabels labels{{"SCIENCE        ", "Geography      ", "History", "Nature", "Words", "Arts & Sport"}, cp437_page};
    // Category 2 already holds 5 records. Q2 becomes record 6 and Q4 becomes record 7, which is
    // zero-based position 6 for placed_letter.
    const int existing[6] = {0, 5, 0, 0, 0, 0};
    std::vector<SourceQuestion> sources = {
        {"a.csv", 2, "1", text("Q1"), false},
        {"a.csv", 3, " geography ", text("Q2"), false},
        {"t.json", 4, "Science: Computers", {"Q3", {"Right", "W1", "W2", "W3"}, "A"}, true},
        {"t.json", 9, "Geography", {"Q4", {"Right", "W1", "W2", "W3"}, "A"}, true},
    };
    std::vector<Question> out[6];
    std::vector<Problem> problems;
    ImportText imported;
    ASSERT_TRUE(plan_import(sources, labels, 0, existing, imported, out, problems));
    ASSERT_EQ(out[0].size(), 2u);
    ASSERT_EQ(out[1].size(), 2u);
    // Q1 is not trivia, so it keeps its given letter B.
    EXPECT_EQ(out[0][0].correct, 'B');
    const Question& placed = out[1][1];  // record 7 of category 2
    EXPECT_EQ(placed.correct, placed_letter(2, 6));
    // For trivia sources the first answer is the right one. It moves to the placed letter, and the
    // wrong answers keep their order.
    EXPECT_EQ(placed.answers[placed.correct - 'A'], "Right");
    std::vector<std::string> wrong;
    for (int i = 0; i < 4; ++i) {
        if (i != placed.correct - 'A') wrong.push_back(placed.answers[i]);
    }
    EXPECT_EQ(wrong, (std::vector<std::string>{"W1", "W2", "W3"}));
}

TEST(PlanImport, ReportsEveryBadQuestionWithFileAndLine) {
    const SetLabels labels{{"Science", "Geography", "History", "Nature", "Words", "Sport"}, cp437_page};
    const int existing[6] = {};
    std::vector<SourceQuestion> sources = {
        {"a.csv", 2, "Cooking", text("Q1"), false},
        {"a.csv", 3, "7", text("Q2"), false},
        {"a.csv", 4, "2", text("Q3", "X"), false},
        {"a.csv", 5, "2", text("Q4"), false},
    };
    std::vector<Question> out[6];
    std::vector<Problem> problems;
    ImportText imported;
    // Problems are collected for every source, not only the first. Q4 is valid, yet the whole
    // import still fails.
    EXPECT_FALSE(plan_import(sources, labels, 0, existing, imported, out, problems));
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_EQ(describe(problems[0]), "a.csv: line 2: category \"Cooking\" is not 1 to 6 nor a label (labels: 1 Science, "
                                     "2 Geography, 3 History, 4 Nature, 5 Words, 6 Sport; or use --category N)");
    EXPECT_EQ(problems[1].line, 3);
    EXPECT_EQ(describe(problems[2]), "a.csv: line 4: the correct answer is \"X\"; it must be a letter A to D");

    problems.clear();
    // A category argument of 4 overrides the category fields, so "Cooking" and "7" are accepted
    // and both questions go to out[3].
    EXPECT_TRUE(plan_import({sources[0], sources[1]}, labels, 4, existing, imported, out, problems));
    EXPECT_EQ(out[3].size(), 2u);
}
