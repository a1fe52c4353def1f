#include "formats/sources.h"

#include <algorithm>
#include <map>

#include "base/text.h"
#include "formats/csv.h"
#include "formats/encodings.h"
#include "formats/files.h"
#include "formats/flashcards.h"
#include "formats/gift.h"
#include "formats/json.h"
#include "formats/moodle_xml.h"
#include "formats/page_text.h"
#include "formats/workbook.h"

namespace {
// The columns read; those from question to correct are needed. A time limit is noted and left out.
enum Column { category_column, question_column, a_column, b_column, c_column, d_column, correct_column, time_column, column_count };
constexpr const char* column_names[] = {"category", "question", "a", "b", "c", "d", "correct", "time limit"};
// The most of a header row's names a problem repeats.
constexpr int max_named_columns = 12;

// Header names compared in lower case with blanks, underscores and the like removed.
std::string header_key(const std::string& name) {
    std::string key;
    for (char c : name) {
        if (c >= 'A' && c <= 'Z') key += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) key += c;
    }
    return key;
}

int column_of(const std::string& header) {
    static const std::map<std::string, int> names = [] {
        std::map<std::string, int> m;
        for (const char* n : {"category", "cat", "categoryno", "categorynumber", "catno"}) m[n] = category_column;
        for (const char* n : {"question", "questiontext", "text", "q"}) m[n] = question_column;
        for (int i = 0; i < 4; ++i) {
            std::string x(1, static_cast<char>('a' + i)), n(1, static_cast<char>('1' + i));
            for (const char* stem : {"", "answer", "option", "choice", "ans"}) m[stem + x] = a_column + i;
            for (const char* stem : {"answer", "option", "choice", "ans"}) m[stem + n] = a_column + i;
        }
        for (const char* n : {"correct", "correctanswer", "correctletter", "answer", "right", "rightanswer", "solution", "key"}) {
            m[n] = correct_column;
        }
        for (const char* n : {"timelimit", "time", "seconds"}) m[n] = time_column;
        return m;
    }();
    auto it = names.find(header_key(header));
    if (it != names.end()) return it->second;
    // A classroom quiz template says more after the name: "Question - max 120
    // characters", "Correct answer(s) - choose at least one", "Time limit (sec)".
    std::size_t cut = std::min({header.find(" - "), header.find(" \u2013 "), header.find('('), header.find(':')});
    if (cut == std::string::npos || cut == 0) return -1;
    it = names.find(header_key(header.substr(0, cut)));
    return it == names.end() ? -1 : it->second;
}

bool all_blank(const std::vector<std::string>& fields) {
    for (const std::string& f : fields) {
        if (!trim(f).empty()) return false;
    }
    return true;
}

// Finds each known column in the header row; false when a needed one is missing or doubled.
bool map_header(const std::string& file, const CsvRow& header, int (&index)[column_count], std::vector<Problem>& problems) {
    for (int& i : index) i = -1;
    for (std::size_t f = 0; f < header.fields.size(); ++f) {
        int column = column_of(header.fields[f]);
        if (column < 0) continue;  // other columns (a question number, notes) are not ours to read
        if (index[column] >= 0) {
            problems.push_back({file, header.line, std::string("two columns for ") + column_names[column]});
            return false;
        }
        index[column] = static_cast<int>(f);
    }
    std::string missing, found;
    for (int c = question_column; c <= correct_column; ++c) {
        if (index[c] < 0) missing += (missing.empty() ? "" : ", ") + std::string(column_names[c]);
    }
    if (missing.empty()) return true;
    // One problem naming what is missing, what the row does name, and what is wanted.
    int named = 0;
    for (const std::string& name : header.fields) {
        if (trim(name).empty()) continue;
        if (++named > max_named_columns) {
            found += " ...";
            break;
        }
        found += (found.empty() ? "\"" : ", \"") + trim(name) + "\"";
    }
    problems.push_back({file, header.line, "the header row names no column for " + missing + "; it names " +
                                               (found.empty() ? std::string("none") : found) +
                                               " (wanted: category, question, a, b, c, d, correct, in any order)"});
    return false;
}

// Whether the fields name every column needed: a header row.
bool names_question_columns(const std::vector<std::string>& fields) {
    int index[column_count];
    std::vector<Problem> problems;
    return map_header("", CsvRow{0, fields}, index, problems);
}

// The header row: the first naming the columns within the first few, else the first.
std::size_t header_row(const std::vector<CsvRow>& rows) {
    for (std::size_t r = 0; r < rows.size() && r < max_title_rows; ++r) {
        if (names_question_columns(rows[r].fields)) return r;
    }
    return 0;
}

// The right answer as its letter; a classroom quiz template gives its number
// (1 to 4), or several numbers when more than one is right, which is empty here.
std::string correct_letter(const std::string& written) {
    std::string given = trim(written);
    if (given.size() == 1 && given[0] >= '1' && given[0] <= '4') return std::string(1, static_cast<char>('A' + (given[0] - '1')));
    return given;
}

// A field read for its number (the category, the right answer): a workbook's
// number as stored, so "1,0" or "1.00" as its cell shows it is still 1.
const std::string& number_field(const CsvRow& row, int column) {
    std::size_t c = static_cast<std::size_t>(column);
    return c < row.values.size() && !row.values[c].empty() ? row.values[c] : row.fields[c];
}

bool several_numbers(const std::string& written) {
    std::string given = trim(written);
    int digits = 0;
    for (char c : given) {
        if (c >= '1' && c <= '4') ++digits;
        else if (c != ',' && c != ';' && c != ' ') return false;
    }
    return digits > 1;
}
}  // namespace

std::string describe(const Problem& p) {
    std::string out = p.file;
    if (p.line > 0) out += ": " + std::string(p.unit) + " " + std::to_string(p.line);
    return out + ": " + p.text;
}

namespace {
// The encoding a byte order mark at the start names, and the mark's length;
// nullptr without one. Excel's "Unicode Text" is UTF-16LE with its mark.
const char* marked_encoding(std::string_view raw, std::size_t& length) {
    struct Mark {
        std::string_view bytes;
        const char* encoding;
    };
    static constexpr Mark marks[] = {{"\xEF\xBB\xBF", "UTF-8"}, {"\xFF\xFE", "UTF-16LE"}, {"\xFE\xFF", "UTF-16BE"}};
    for (const Mark& m : marks) {
        if (raw.substr(0, m.bytes.size()) == m.bytes) {
            length = m.bytes.size();
            return m.encoding;
        }
    }
    return nullptr;
}

// Whether the text reads as a question file: JSON, or CSV whose header row names the columns needed.
bool reads_as_questions(const std::string& content) {
    std::size_t first = content.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && (content[first] == '{' || content[first] == '[')) {
        JsonValue root;
        JsonError error;
        return parse_json(content, root, error);
    }
    std::vector<CsvRow> rows;
    CsvError error;
    std::vector<Problem> problems;
    int index[column_count];
    return parse_csv(content, rows, error) && !rows.empty() && map_header("", rows[0], index, problems);
}

// The problem of a file that is not UTF-8, naming the likely encoding only when it reads the whole file.
Problem not_utf8(const std::string& file, const std::string& raw, const std::string& likely_encoding) {
    std::size_t good = utf8_length(raw);
    int line = 1 + static_cast<int>(std::count(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(good), '\n'));
    std::string decoded, reason;
    int bad_line = 0;
    if (!likely_encoding.empty() && decode_to_utf8(likely_encoding, raw, decoded, reason, bad_line) && reads_as_questions(decoded)) {
        return {file, line, "the text is not UTF-8: name the encoding the file is in (--encoding " + likely_encoding +
                                ", say) or save it as \"CSV UTF-8\""};
    }
    return {file, line, "the text is not UTF-8: save it as \"CSV UTF-8\", or name the encoding it is in with --encoding "
                        "(iconv --list names them)"};
}
}  // namespace

namespace {
// Text read whole, decoded as read_source_text says.
bool decode_source_text(const std::string& file, std::string raw, const std::string& encoding, const std::string& likely_encoding,
                        std::string& content, std::vector<Problem>& problems) {
    std::string reason;
    int line = 0;
    // A byte order mark says the encoding beyond doubt, whatever the author named.
    std::size_t mark = 0;
    const char* marked = marked_encoding(raw, mark);
    std::string named = marked ? marked : encoding;
    if (marked) raw.erase(0, mark);
    if (!named.empty() && named != "UTF-8") {
        if (decode_to_utf8(named, raw, content, reason, line)) return true;
        problems.push_back({file, line, reason});
        return false;
    }
    if (utf8_length(raw) == raw.size()) {
        content = std::move(raw);
        return true;
    }
    problems.push_back(not_utf8(file, raw, likely_encoding));
    return false;
}

// The questions of a header row and the rows under it, from a CSV file or a sheet.
// "column A has no heading: its cells are left out", once for the columns
// whose heading is empty but not their cells, and those past the header row
// (beyond, from 1) where a sheet has them.
void note_unheaded_columns(const std::string& file, const std::vector<CsvRow>& rows, std::size_t h, const std::vector<std::int64_t>& beyond,
                           std::vector<Problem>& notes) {
    const CsvRow& header = rows[h];
    std::vector<std::string> columns;
    for (std::size_t f = 0; f < header.fields.size(); ++f) {
        if (!trim(header.fields[f]).empty()) continue;
        bool used = std::any_of(rows.begin() + static_cast<std::ptrdiff_t>(h) + 1, rows.end(),
                                [f](const CsvRow& row) { return f < row.fields.size() && !trim(row.fields[f]).empty(); });
        if (used) columns.push_back(column_letters(f));
    }
    for (std::int64_t c : beyond) columns.push_back(column_letters(static_cast<std::size_t>(c - 1)));
    if (columns.empty()) return;
    std::string list;
    for (std::size_t i = 0; i < columns.size(); ++i) list += (i == 0 ? "" : i + 1 == columns.size() ? " and " : ", ") + columns[i];
    notes.push_back({file, header.line, (columns.size() == 1 ? "column " + list + " has no heading: its cells are"
                                                             : "columns " + list + " have no heading: their cells are") +
                                            std::string(" left out")});
}

void read_question_rows(const std::string& file, const std::vector<CsvRow>& rows, std::vector<SourceQuestion>& out,
                        std::vector<Problem>& problems, std::vector<Problem>* notes, const std::vector<std::int64_t>& beyond = {}) {
    const std::size_t h = header_row(rows);
    const CsvRow& header = rows[h];
    int index[column_count];
    if (!map_header(file, header, index, problems)) return;
    auto holds_text = [](const CsvRow& row) { return !all_blank(row.fields); };
    const auto above = std::count_if(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(h), holds_text);
    if (notes && above > 0) {
        notes->push_back({file, header.line, "the header row; the " + count_of(above, "row") + " above it (a title or instructions) skipped"});
    }
    if (notes) note_unheaded_columns(file, rows, h, beyond, *notes);
    if (notes && index[time_column] >= 0) {
        notes->push_back({file, header.line, "the column \"" + trim(header.fields[index[time_column]]) +
                                                 "\" is left out: the game gives every question the same time"});
    }
    for (std::size_t r = h + 1; r < rows.size(); ++r) {
        const CsvRow& row = rows[r];
        if (all_blank(row.fields)) continue;
        if (row.fields.size() != header.fields.size()) {
            problems.push_back({file, row.line, "the row has " + std::to_string(row.fields.size()) +
                                                    " fields; the header row has " + std::to_string(header.fields.size())});
            continue;
        }
        const std::string& correct = number_field(row, index[correct_column]);
        if (notes && several_numbers(correct)) {
            notes->push_back({file, row.line, "question skipped: several right answers (" + trim(correct) + ")"});
            continue;
        }
        SourceQuestion q{file, row.line, index[category_column] >= 0 ? number_field(row, index[category_column]) : "", {}, false};
        q.text.question = row.fields[index[question_column]];
        for (int i = 0; i < 4; ++i) q.text.answers[i] = row.fields[index[a_column + i]];
        q.text.correct = correct_letter(correct);
        out.push_back(std::move(q));
    }
}

// "rows 5 and 9": the first few of what was left out, and how many more.
std::string left_out_list(const LeftOut& left, const std::string& noun, bool letters) {
    std::string list;
    for (std::size_t i = 0; i < left.first.size(); ++i) {
        list += (i == 0 ? "" : i + 1 == left.first.size() && left.count == static_cast<std::int64_t>(i + 1) ? " and " : ", ") +
                (letters ? column_letters(static_cast<std::size_t>(left.first[i] - 1)) : std::to_string(left.first[i]));
    }
    std::int64_t more = left.count - static_cast<std::int64_t>(left.first.size());
    if (more > 0) list += " and " + std::to_string(more) + " more";
    return (left.count == 1 ? noun + " " + list + " is" : noun + "s " + list + " are");
}

// One note for each kind of row or column a sheet's reader left out.
void note_left_out(const std::string& file, const SheetReading& reading, std::vector<Problem>& notes) {
    if (reading.hidden.count > 0) notes.push_back({file, 0, left_out_list(reading.hidden, "row", false) + " hidden in the sheet: left out"});
    if (reading.hidden_columns.count > 0) {
        notes.push_back({file, 0, left_out_list(reading.hidden_columns, "column", true) + " hidden in the sheet: left out"});
    }
    if (reading.empty.count > 0) notes.push_back({file, 0, left_out_list(reading.empty, "row", false) + " empty: skipped"});
}

void read_workbook_questions(const std::string& file, const std::string& raw, const std::string& sheet, std::vector<SourceQuestion>& out,
                             std::vector<Problem>& problems, std::vector<Problem>& notes) {
    std::vector<CsvRow> rows;
    std::string reason;
    SheetReading reading;
    reading.header = names_question_columns;
    if (!read_workbook_rows(raw, sheet, rows, reason, &reading)) return problems.push_back({file, 0, reason});
    note_left_out(file, reading, notes);
    if (rows.empty()) problems.push_back({file, 0, "the sheet is empty; a sheet of questions starts with a header row"});
    else read_question_rows(file, rows, out, problems, &notes, reading.unheaded);
}
}  // namespace

bool read_source_text(const std::string& file, const std::string& encoding, const std::string& likely_encoding,
                      std::string& content, std::vector<Problem>& problems) {
    std::string raw, reason;
    if (!read_input(file, raw, reason)) {
        problems.push_back({file, 0, reason});
        return false;
    }
    return decode_source_text(file, std::move(raw), encoding, likely_encoding, content, problems);
}

void read_source_file(const std::string& file, const SourceOptions& options, std::vector<SourceQuestion>& out,
                      std::vector<Problem>& problems, std::vector<Problem>& notes) {
    std::string raw, reason, content;
    if (!read_input(file, raw, reason)) {
        problems.push_back({file, 0, reason});
    } else if (options.flashcards) {
        if (decode_source_text(file, std::move(raw), options.encoding, options.likely_encoding, content, problems)) {
            read_flashcards(file, content, out, problems);
        }
    } else if (is_moodle_xml(raw)) {
        read_moodle_xml(file, raw, out, problems, notes);
    } else if (is_workbook_file(raw)) {
        read_workbook_questions(file, raw, options.sheet, out, problems, notes);
    } else if (!options.sheet.empty()) {
        problems.push_back({file, 0, "is no workbook, so it has no sheet for --sheet to name"});
    } else if (decode_source_text(file, std::move(raw), options.encoding, options.likely_encoding, content, problems)) {
        read_question_file(file, content, out, problems, notes);
    }
}

void read_csv_questions(const std::string& file, const std::string& content, std::vector<SourceQuestion>& out,
                        std::vector<Problem>& problems, std::vector<Problem>* notes) {
    std::vector<CsvRow> rows;
    CsvError error;
    if (!parse_csv(content, rows, error)) {
        problems.push_back({file, error.line, "bad CSV: " + error.text});
        return;
    }
    if (rows.empty()) {
        problems.push_back({file, 0, "the file is empty; a CSV file starts with a header row"});
        return;
    }
    read_question_rows(file, rows, out, problems, notes);
}

namespace {
// Whether the file's first line is a CSV header row naming the columns needed.
bool starts_with_header(const std::string& content) {
    std::vector<CsvRow> rows;
    CsvError error;
    std::vector<Problem> problems;
    int index[column_count];
    return parse_csv(content.substr(0, content.find('\n')), rows, error) && !rows.empty() && map_header("", rows[0], index, problems);
}
}  // namespace

void read_question_file(const std::string& file, const std::string& content, std::vector<SourceQuestion>& out,
                        std::vector<Problem>& problems, std::vector<Problem>& notes) {
    std::size_t first = content.find_first_not_of(" \t\r\n");
    if (content.compare(0, 3, "\xEF\xBB\xBF") == 0) first = content.find_first_not_of(" \t\r\n", 3);
    bool json = first != std::string::npos && (content[first] == '{' || content[first] == '[');
    if (json) read_trivia_json(file, content, out, problems, notes);
    else if (looks_like_gift(content) && !starts_with_header(content)) read_gift_questions(file, content, out, problems, notes);
    else read_csv_questions(file, content, out, problems, &notes);
}
