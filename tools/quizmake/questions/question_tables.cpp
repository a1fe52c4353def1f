#include "questions/question_tables.h"

#include <climits>
#include <cstring>

#include "formats/cp437.h"
#include "formats/csv.h"
#include "questions/duplicates.h"
#include "questions/import_plan.h"
#include "platform/ascii.h"
#include "set/set_change.h"

namespace {
constexpr const char* line_fields[3] = {"LINE_1", "LINE_2", "LINE_3"};
constexpr const char* answer_fields[4] = {"ANSWER_A", "ANSWER_B", "ANSWER_C", "ANSWER_D"};

std::string stored_text(FieldRef ref) {
    const char* text = text_value(ref);
    std::string s = text ? text : "";
    std::size_t end = s.find_last_not_of(' ');
    return end == std::string::npos ? "" : s.substr(0, end + 1);
}

bool append_questions(const std::string& path, const std::vector<Question>& questions) {
    OpenedTable table(path, true);
    QuestionRefs refs;
    if (!table.ok() || !find_question_fields(path, refs)) return false;
    for (const Question& q : questions) {
        go_record(0);  // a blank buffer for the new record
        if (refs.number >= 0) replace_field(refs.number, static_cast<double>(record_count() + 1));
        put_question(refs, q);
        if (write_record(0) != 0) return false;
    }
    return table.close() == 0;
}

// The question's text in UTF-8, its line breaks kept as line breaks.
std::string text_with_breaks(const std::string& cp437) {
    std::string out;
    std::size_t pos = 0;
    for (std::size_t end; (end = cp437.find('\n', pos)) != std::string::npos; pos = end + 1) {
        out += cp437_to_utf8(cp437.substr(pos, end - pos)) + "\n";
    }
    return out + cp437_to_utf8(cp437.substr(pos));
}

// Appends the planned records inside the open change; false after a failure.
bool write_planned(const GameSet& set, const std::vector<Question> (&plan)[6]) {
    for (int c = 0; c < 6; ++c) {
        if (!plan[c].empty() && !append_questions(set.questions[c], plan[c])) return false;
    }
    return true;
}

// Records of category c's table, and the most records its QUEST_NO can number
// (99999 for the usual width of 5); false after a printed failure.
bool question_room(const GameSet& set, int category, int& count, std::int64_t& most) {
    OpenedTable table(set.questions[category - 1]);
    if (!table.ok()) return false;
    count = static_cast<int>(record_count());
    most = INT32_MAX;
    FieldRef number = field_ref("QUEST_NO");
    if (number >= 0 && go_record(0) >= 0) {
        std::size_t width = std::strlen(text_value(number));  // of a blank buffer: the field's width
        std::int64_t nines = 0;
        for (std::size_t digit = 0; digit < width && digit < 9; ++digit) nines = nines * 10 + 9;
        if (width < 10) most = nines;
    }
    return true;
}
}  // namespace

bool find_question_fields(const std::string& path, QuestionRefs& refs) {
    refs.number = field_ref("QUEST_NO");
    refs.correct = field_ref("CORRECT");
    bool ok = refs.correct >= 0;
    for (int i = 0; i < 3; ++i) ok = (refs.lines[i] = field_ref(line_fields[i])) >= 0 && ok;
    for (int i = 0; i < 4; ++i) ok = (refs.answers[i] = field_ref(answer_fields[i])) >= 0 && ok;
    if (!ok) tell(path + ": not a question table (it lacks LINE_1 to LINE_3, ANSWER_A to ANSWER_D or CORRECT)");
    return ok;
}

void put_question(const QuestionRefs& refs, const Question& q) {
    for (int i = 0; i < 3; ++i) replace_field(refs.lines[i], q.lines[i].c_str());
    for (int i = 0; i < 4; ++i) replace_field(refs.answers[i], q.answers[i].c_str());
    replace_field(refs.correct, std::string(1, q.correct).c_str());
}

int count_questions(const GameSet& set, int category) {
    OpenedTable table(set.questions[category - 1]);
    return table.ok() ? static_cast<int>(record_count()) : -1;
}

bool read_labels(const GameSet& set, std::string (&labels)[6]) {
    OpenedTable cfg(set.cfg);
    if (!cfg.ok()) return false;
    go_record(1);
    for (int c = 0; c < 6; ++c) {
        FieldRef ref = field_ref(("CAT" + std::to_string(c + 1)).c_str());
        labels[c] = ref >= 0 ? text_value(ref) : "";
    }
    return cfg.close() == 0;
}

bool read_category(const GameSet& set, int category, std::vector<Question>& out) {
    const std::string& path = set.questions[category - 1];
    OpenedTable table(path);
    QuestionRefs refs;
    if (!table.ok() || !find_question_fields(path, refs)) return false;
    for (std::int32_t r = 1; r <= record_count(); ++r) {
        if (go_record(r) != 0) return false;
        Question q;
        q.category = category;
        for (int i = 0; i < 3; ++i) q.lines[i] = stored_text(refs.lines[i]);
        for (int i = 0; i < 4; ++i) q.answers[i] = trim(stored_text(refs.answers[i]));
        const char* correct = text_value(refs.correct);
        q.correct = correct && correct[0] ? ascii_upper(correct[0]) : ' ';
        out.push_back(q);
    }
    return true;
}

bool read_questions(const GameSet& set, std::vector<Question>& out) {
    for (int c = 1; c <= 6; ++c) {
        if (!read_category(set, c, out)) return false;
    }
    return true;
}

std::vector<std::string> question_csv_fields(const Question& q) {
    std::vector<std::string> row{text_with_breaks(join_question(q.lines))};
    for (const std::string& a : q.answers) row.push_back(cp437_to_utf8(a));
    row.push_back(cp437_to_utf8(std::string(1, q.correct)));
    return row;
}

int import_questions(const GameSet& set, const std::vector<std::string>& files, int forced_category,
                     bool allow_duplicates) {
    std::vector<SourceQuestion> sources;
    std::vector<Problem> problems, notes;
    for (const std::string& file : files) {
        std::string content, reason;
        if (read_input(file, content, reason)) read_question_file(file, content, sources, problems, notes);
        else problems.push_back({file, 0, reason});
    }
    // Counted, planned and written under the set's lock, all or nothing.
    LockedSet locked(set);
    if (!locked.ok()) return 1;
    std::string labels[6];
    int existing[6] = {};
    std::int64_t most[6] = {};
    if (!read_labels(set, labels)) return 1;
    for (int c = 1; c <= 6; ++c) {
        if (!question_room(set, c, existing[c - 1], most[c - 1])) return 1;
    }
    std::vector<Question> plan[6];
    plan_import(sources, labels, forced_category, existing, plan, problems);
    for (int c = 1; c <= 6; ++c) {
        std::int64_t total = existing[c - 1] + static_cast<std::int64_t>(plan[c - 1].size());
        if (total > most[c - 1]) {
            problems.push_back({set.questions[c - 1], 0, "category " + std::to_string(c) + " would hold " + std::to_string(total) +
                                                             " questions; its QUEST_NO numbers at most " + std::to_string(most[c - 1])});
        }
    }
    std::size_t before_duplicates = problems.size();
    if (!allow_duplicates && !find_duplicates(set, {}, sources, problems)) return 1;
    for (const Problem& n : notes) tell(describe(n));
    for (const Problem& p : problems) tell(describe(p));
    if (!problems.empty()) {
        tell(std::to_string(problems.size()) + (problems.size() == 1 ? " problem" : " problems") + "; nothing imported");
        if (problems.size() > before_duplicates) tell("--allow-duplicates imports questions the set already has");
        return 1;
    }
    if (!write_in_one_change([&] { return write_planned(set, plan); },
                             "every table is as it was before, nothing imported"))
        return 1;
    std::size_t total = 0;
    std::string per_category;
    for (int c = 0; c < 6; ++c) {
        total += plan[c].size();
        per_category += (c ? ", " : "") + std::to_string(plan[c].size());
    }
    tell(set.base + ": " + std::to_string(total) + " questions imported (categories 1 to 6: " + per_category + ")");
    return 0;
}

int export_questions(const GameSet& set, std::ostream& out) {
    std::vector<Question> questions;
    if (!read_questions(set, questions)) return 1;
    out << csv_line({"category", "question", "a", "b", "c", "d", "correct"});
    for (const Question& q : questions) {
        std::vector<std::string> row{std::to_string(q.category)};
        for (std::string& field : question_csv_fields(q)) row.push_back(std::move(field));
        out << csv_line(row);
    }
    out.flush();
    return out ? 0 : 1;
}
