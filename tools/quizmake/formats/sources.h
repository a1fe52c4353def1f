// Reading the files an author imports: CSV with a header row, and trivia
// downloads in the Open Trivia DB JSON form. Nothing here touches a table.
#pragma once

#include <string>
#include <vector>

// Something wrong with an input, or a note about it; line 0 means the whole file.
// A download of one line counts its questions instead (unit "question").
struct Problem {
    std::string file;
    int line = 0;
    std::string text;
    const char* unit = "line";
};
std::string describe(const Problem& p);  // "FILE: line N: text"

// A question as the author wrote it (UTF-8): the text, the four answers and the
// letter of the right one.
struct QuestionText {
    std::string question;
    std::string answers[4];
    std::string correct;
};

struct SourceQuestion {
    std::string file;
    int line = 0;
    std::string category;       // as written: a number, a label, or empty
    QuestionText text;
    bool place_answer = false;  // the right answer is answers[0] and its letter is ours to choose
    const char* unit = "line";  // what line counts: "line", or "question" in a download of one line
};
// A problem with a question, at its place in its file.
inline Problem problem_at(const SourceQuestion& q, std::string text) { return {q.file, q.line, std::move(text), q.unit}; }
// "line N" or "question N": where a question is in its file.
inline std::string place_of(const SourceQuestion& q) { return std::string(q.unit) + " " + std::to_string(q.line); }

// An author's file as UTF-8: read whole, then decoded from the encoding its
// byte order mark names (UTF-8, UTF-16LE or BE), else the named encoding, or,
// when encoding is empty, checked to be UTF-8 (the problem then suggests
// likely_encoding, if that reads the whole file into questions). False after
// adding the problem.
bool read_source_text(const std::string& file, const std::string& encoding, const std::string& likely_encoding,
                      std::string& content, std::vector<Problem>& problems);

// How an author's file is read: its encoding when it is text and not UTF-8
// (else likely_encoding is the one a problem may suggest), and the sheet of a
// workbook (its first when empty).
struct SourceOptions {
    std::string encoding, likely_encoding, sheet;
    bool flashcards = false;  // the text is flashcards, term TAB definition
};
// An author's file of questions, told apart by its content: a workbook (.xlsx,
// .ods; other kinds are named and refused with what to do), else text read as
// read_source_text reads it and then as read_question_file does.
void read_source_file(const std::string& file, const SourceOptions& options, std::vector<SourceQuestion>& out,
                      std::vector<Problem>& problems, std::vector<Problem>& notes);

// A CSV file: a header row naming the columns (category, question, a, b, c, d,
// correct, in any order and under several usual names, the classroom quiz
// template's among them), then one question per row; fields separated by
// commas, semicolons or tabs, as the header row's are. Rows above the header
// row (a title) are skipped; a time limit column is left out; a right answer
// may be its number, 1 to 4. With notes, these are said, and a row giving
// several right answers is skipped with a note.
void read_csv_questions(const std::string& file, const std::string& content, std::vector<SourceQuestion>& out,
                        std::vector<Problem>& problems, std::vector<Problem>* notes = nullptr);
// An Open Trivia DB download: its "results" array. Multiple-choice questions
// only; the others are skipped with a note.
void read_trivia_json(const std::string& file, const std::string& content, std::vector<SourceQuestion>& out,
                      std::vector<Problem>& problems, std::vector<Problem>& notes);
// Either of the above, told apart by the first character that is not blank.
void read_question_file(const std::string& file, const std::string& content, std::vector<SourceQuestion>& out,
                        std::vector<Problem>& problems, std::vector<Problem>& notes);
