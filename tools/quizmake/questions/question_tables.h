// The question tables as the tool reads and fills them, and the commands that
// move questions in and out: import and export.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "set/game_set.h"
#include "questions/question.h"

// The fields of a question table, looked up in the selected table.
struct QuestionRefs {
    FieldRef number, lines[3], answers[4], correct;  // number (QUEST_NO) may be -1
};
// False after telling that the table lacks a field the game reads.
bool find_question_fields(const std::string& path, QuestionRefs& refs);
// Puts the question's lines, answers and letter into the table's record buffer.
void put_question(const QuestionRefs& refs, const Question& q);

// Records of category c's table (1 to 6), or -1 after the failure is printed.
int count_questions(const GameSet& set, int category);
// The six labels as stored (code page 437, trailing blanks kept); false after a printed failure.
bool read_labels(const GameSet& set, std::string (&labels)[6]);
// Every question of the six tables in record order; false after a printed failure.
bool read_questions(const GameSet& set, std::vector<Question>& out);
// The questions of category c (1 to 6) in record order, appended to out; false after a printed failure.
bool read_category(const GameSet& set, int category, std::vector<Question>& out);
// The question's fields as export writes them (UTF-8): its text, answers a to d, the right letter.
std::vector<std::string> question_csv_fields(const Question& q);

// Reads the files, checks every question, and only when all are good appends
// them to the tables. A failure while writing puts every table back as it was.
// forced_category 0 takes each question's own category. A question already in
// the set, or twice in the files, is a problem unless allow_duplicates.
// Returns the exit status.
int import_questions(const GameSet& set, const std::vector<std::string>& files, int forced_category,
                     bool allow_duplicates = false);
// Writes every question as CSV: the header row, then one row per question.
int export_questions(const GameSet& set, std::ostream& out);
