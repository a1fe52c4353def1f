// The question tables as the tool reads and fills them.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/tables/table_kit.h"
#include "questions/import_plan.h"
#include "questions/question.h"
#include "set/set_name.h"

// The fields of a question table, looked up in the selected table.
struct QuestionRefs {
    FieldRef number, lines[3], answers[4], correct;  // number (QUEST_NO) may be -1
};
// False after telling that the table lacks a field the game reads.
bool find_question_fields(const std::string& path, QuestionRefs& refs);
// Puts the question's lines, answers and letter into the table's record buffer.
void put_question(const QuestionRefs& refs, const Question& q);

// Records of category c's table (1 to 6), or -1 after the failure is printed.
int count_questions(const FileSet& set, int category);
// The code page of the set's text: the one its configuration table's header
// names (a byte naming no page this program knows reads as code page 437, as
// the game reads it); false after a printed failure.
bool read_set_page(const FileSet& set, int& page);
// The six labels as stored (trailing blanks kept) and the set's page; false after a printed failure.
bool read_labels(const FileSet& set, SetLabels& labels);
// Every question of the six tables in record order; false after a printed failure.
bool read_questions(const FileSet& set, std::vector<Question>& out);
// The questions of category c (1 to 6) in record order, appended to out; false after a printed failure.
bool read_category(const FileSet& set, int category, std::vector<Question>& out);
// The question's fields as export writes them (UTF-8 from the set's page):
// its text, answers a to d, the right letter.
std::vector<std::string> question_csv_fields(const Question& q, int page);
