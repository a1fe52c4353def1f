/*
 * Reads and writes question tables through the table kit, where field lookups and reads act on the
 * selected table. read_questions walks categories 1 to 6 in order, each through read_category.
 * read_category opens its table with OpenedTable, so the table closes on every return, finds the
 * fields once, then visits each record with go_record. The label and code-page readers open the
 * configuration table the same way. question_csv_fields converts stored text from the set's code
 * page to UTF-8 for export.
 */
#include "questions/question_tables.h"

#include <climits>
#include <cstring>

#include "base/messages.h"
#include "base/text.h"
#include "data/set_code_page.h"
#include "formats/csv.h"
#include "formats/page_text.h"
#include "platform/ascii.h"
#include "platform/tables/table_kit.h"
#include "questions/duplicates.h"
#include "questions/import_plan.h"
#include "set/opened_table.h"
#include "set/set_change.h"

namespace {
// Same order as QuestionRefs::lines and answers; find_question_fields and put_question index both
// arrays by position.
constexpr const char* line_fields[3] = {"LINE_1", "LINE_2", "LINE_3"};
constexpr const char* answer_fields[4] = {"ANSWER_A", "ANSWER_B", "ANSWER_C", "ANSWER_D"};

// A null value reads as empty, and trailing blanks are cut: "ABC   " gives "ABC", and an all-blank
// field gives "" because find_last_not_of returns npos.
std::string stored_text(FieldRef ref) {
    const char* text = text_value(ref);
    std::string s = text ? text : "";
    std::size_t end = s.find_last_not_of(' ');
    return end == std::string::npos ? "" : s.substr(0, end + 1);
}

// The question's text in UTF-8, its line breaks kept as line breaks.
std::string text_with_breaks(const std::string& text, int page) {
    std::string out;
    std::size_t pos = 0;
    // Each line before a '\n' is converted on its own and a plain '\n' is added back, so "A\nB"
    // becomes conv("A") + "\n" + conv("B").
    for (std::size_t end; (end = text.find('\n', pos)) != std::string::npos; pos = end + 1) {
        out += page_to_utf8(page, text.substr(pos, end - pos)) + "\n";
    }
    // The part after the last break ends the output, and is the whole text when there is no break;
    // no trailing break is added.
    return out + page_to_utf8(page, text.substr(pos));
}

}  // namespace

// QUEST_NO is looked up but never checked, so its ref may be negative.
bool find_question_fields(const std::string& path, QuestionRefs& refs) {
    refs.number = field_ref("QUEST_NO");
    refs.correct = field_ref("CORRECT");
    bool ok = refs.correct >= 0;
    // The lookup sits left of && so it runs even after an earlier failure, and every ref is filled
    // before ok is reported.
    for (int i = 0; i < 3; ++i) ok = (refs.lines[i] = field_ref(line_fields[i])) >= 0 && ok;
    for (int i = 0; i < 4; ++i) ok = (refs.answers[i] = field_ref(answer_fields[i])) >= 0 && ok;
    if (!ok) tell(path + ": not a question table (it lacks LINE_1 to LINE_3, ANSWER_A to ANSWER_D or CORRECT)");
    return ok;
}

// refs must come from find_question_fields on the table now selected. The number field is not
// written, and the letter is stored as a one-character string.
void put_question(const QuestionRefs& refs, const Question& q) {
    for (int i = 0; i < 3; ++i) replace_field(refs.lines[i], q.lines[i].c_str());
    for (int i = 0; i < 4; ++i) replace_field(refs.answers[i], q.answers[i].c_str());
    replace_field(refs.correct, std::string(1, q.correct).c_str());
}

// category is 1-based into question_file_names. The table stays open only while record_count is
// read.
int count_questions(const FileSet& set, int category) {
    OpenedTable table(set.question_file_names[category - 1]);
    return table.ok() ? static_cast<int>(record_count()) : -1;
}

// The page is mapped by table_code_page from the configuration table's language driver. A failed
// close returns false even though page is already set.
bool read_set_page(const FileSet& set, int& page) {
    OpenedTable cfg(set.cfg_file_name);
    if (!cfg.ok()) return false;
    page = table_code_page(table_language_driver());
    return cfg.close() == 0;
}

bool read_labels(const FileSet& set, SetLabels& labels) {
    OpenedTable cfg(set.cfg_file_name);
    if (!cfg.ok()) return false;
    labels.page = table_code_page(table_language_driver());
    // The labels come from the first record. A missing CATn field gives an empty label rather than
    // a failure.
    go_record(1);
    for (int c = 0; c < 6; ++c) {
        FieldRef ref = field_ref(("CAT" + std::to_string(c + 1)).c_str());
        labels.text[c] = ref >= 0 ? text_value(ref) : "";
    }
    return cfg.close() == 0;
}

bool read_category(const FileSet& set, int category, std::vector<Question>& out) {
    const std::string& path = set.question_file_names[category - 1];
    OpenedTable table(path);
    QuestionRefs refs;
    if (!table.ok() || !find_question_fields(path, refs)) return false;
    // Records are numbered from 1. A failing go_record returns false with the questions read so
    // far left appended in out.
    for (std::int32_t r = 1; r <= record_count(); ++r) {
        if (go_record(r) != 0) return false;
        Question q;
        q.category = category;
        for (int i = 0; i < 3; ++i) q.lines[i] = stored_text(refs.lines[i]);
        // Answers also pass through trim; lines keep their leading blanks.
        for (int i = 0; i < 4; ++i) q.answers[i] = trim(stored_text(refs.answers[i]));
        const char* correct = text_value(refs.correct);
        // The first character of CORRECT, upper-cased; an empty or null field gives ' '.
        q.correct = correct && correct[0] ? ascii_upper(correct[0]) : ' ';
        out.push_back(q);
    }
    return true;
}

// All six categories append to the same out. The first failing category stops the read, and the
// earlier categories' questions stay in out.
bool read_questions(const FileSet& set, std::vector<Question>& out) {
    for (int c = 1; c <= 6; ++c) {
        if (!read_category(set, c, out)) return false;
    }
    return true;
}

// Six fields: the three lines joined by join_question with breaks kept, the four answers, then the
// letter.
std::vector<std::string> question_csv_fields(const Question& q, int page) {
    std::vector<std::string> row{text_with_breaks(join_question(q.lines), page)};
    for (const std::string& a : q.answers) row.push_back(page_to_utf8(page, a));
    row.push_back(page_to_utf8(page, std::string(1, q.correct)));
    return row;
}

