/*
 * Implements quizmake check: opens each table of a game set straight from its file and records
 * every finding in a Report, which marks each as a problem or a warning, prefixes it with file,
 * record and field, and prints them in the order found. check_set runs the journal checks, then
 * the six question tables (gathering each count, a per-letter tally and question keys for
 * duplicates), then the configuration against those counts, the hall of fame with its two indexes,
 * and the code pages. run_check first takes the set's lock when the log can be written, so pending
 * changes are in the tables before they are read. The exit status is 1 only when a problem was
 * recorded.
 */
#include "commands/check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include "base/messages.h"
#include "base/text.h"
#include "commands/command_line.h"
#include "commands/repair.h"
#include "data/display_values.h"
#include "data/set_code_page.h"
#include "data/table_layouts.h"
#include "data/table_numbers.h"
#include "formats/page_text.h"
#include "platform/ascii.h"
#include "platform/store/store.h"
#include "platform/tables/dbf_table.h"
#include "platform/tables/file_names.h"
#include "platform/tables/key_expression.h"
#include "platform/tables/ndx_index.h"
#include "platform/tables/table_errors.h"
#include "platform/tables/table_kit.h"
#include "questions/duplicates.h"
#include "questions/question.h"
#include "set/set_change.h"

namespace {
// warning separates warnings from problems for the counts; text already holds the location and any
// "warning:" marker.
struct Finding {
    bool warning;
    std::string text;
};

class Report {
public:
    // "FILE: record N: FIELD: text"; a record of 0 and an empty field are left out.
    void problem(const std::string& file, long record, const std::string& field, const std::string& text) {
        add(false, file, record, field, text);
    }
    void warn(const std::string& file, long record, const std::string& field, const std::string& text) {
        add(true, file, record, field, text);
    }
    int problems() const { return count(false); }
    int warnings() const { return count(true); }
    void print(std::ostream& out) const {
        // Findings are escaped only when printed, so file names and field text taken from the set
        // cannot send terminal controls.
        for (const Finding& f : findings_) out << printable(f.text) << '\n';
    }

private:
    // File "A.DBF", record 3, field "CORRECT" and text "x" give "A.DBF: record 3: CORRECT: x", or
    // "A.DBF: record 3: CORRECT: warning: x" for a warning.
    void add(bool warning, const std::string& file, long record, const std::string& field, const std::string& text) {
        std::string where = file;
        if (record > 0) where += ": record " + std::to_string(record);
        if (!field.empty()) where += ": " + field;
        findings_.push_back({warning, where + (warning ? ": warning: " : ": ") + text});
    }
    int count(bool warning) const {
        int n = 0;
        for (const Finding& f : findings_) n += f.warning == warning;
        return n;
    }
    std::vector<Finding> findings_;
};

// Turns a kit error number and its detail into one line, newlines flattened to spaces, so each
// finding prints on a single line.
std::string failure(int number, const std::string& detail) {
    std::string text = table_error_text(number);
    if (!detail.empty()) text += " (" + detail + ")";
    for (char& c : text) {
        if (c == '\n') c = ' ';
    }
    return text;
}

// One table read straight from its file, as the kit finds it.
struct Table {
    std::string path;
    std::unique_ptr<DbfTable> dbf;
    std::vector<std::uint8_t> buffer;

    // Reports the table and returns false when its file is missing, ambiguous by case, or will not
    // open; on success it sizes the record buffer, which every later read fills, and checks the
    // header's count and record length.
    bool open(const std::string& name, const char* extension, Report& report) {
        path = name;
        FoundFile found = find_table_file(table_file_name(name, extension));
        if (found.outcome != FoundFile::found) {
            report.problem(name, 0, "", found.outcome == FoundFile::missing ? "missing" : "several files differ only in case");
            return false;
        }
        if (DbfResult r = DbfTable::open(found.path, dbf); !r) {
            report.problem(name, 0, "", "cannot be opened: " + failure(r.error, r.detail));
            return false;
        }
        buffer.resize(static_cast<std::size_t>(dbf->record_length()));
        check_count(report);
        check_record_length(report);
        return true;
    }
    void check_count(Report& report) const {
        // uncounted_records are whole records lying past the header's count: 10 counted and 2
        // uncounted report a file of 12 against a header of 10.
        std::int64_t counted = dbf->record_count(), uncounted = dbf->uncounted_records();
        if (uncounted == 0) return;
        report.problem(path, 0, "", "the file holds " + std::to_string(counted + uncounted) + " whole records but the header counts " +
                                        std::to_string(counted) + ": the game will not write to it (quizmake repair counts them)");
    }
    // Neither stops the game, which reads the records right either way; the
    // second is a header other programs may read the records shifted by.
    void check_record_length(Report& report) const {
        // stated is the header's record length and fields the length the field layout takes: 60
        // stated against 58 fields warns of 2 bytes of padding.
        const int stated = dbf->stated_record_length(), fields = dbf->fields_length();
        if (stated > fields)
            report.warn(path, 0, "", "records are " + std::to_string(stated) + " bytes, as the header gives them: " +
                                         std::to_string(stated - fields) + " more than the fields take, padding another program added; " +
                                         "they are read and written at that length, the padding kept");
        else if (stated < fields)
            report.warn(path, 0, "", "the header gives records of " + std::to_string(stated) + " bytes, fewer than the " +
                                         std::to_string(fields) + " the fields take: they are read at " + std::to_string(fields) +
                                         ", as the fields lay them out; other programs may read them shifted");
    }
    const DbfField* field(const std::string& name) const {
        for (const DbfField& f : dbf->fields()) {
            if (f.name == name) return &f;
        }
        return nullptr;
    }
    // On failure the finding names the record; every caller stops its scan of the table when this
    // returns false.
    bool read(std::int32_t n, Report& report) {
        if (DbfResult r = dbf->read_record(n, buffer.data()); !r) {
            report.problem(path, n, "", "cannot be read: " + failure(r.error, r.detail));
            return false;
        }
        return true;
    }
    // The field's raw bytes, blanks included, as its offset and width place them in the buffer of
    // the last read.
    std::string text(const DbfField& f) const {
        return std::string(reinterpret_cast<const char*>(buffer.data()) + f.offset, static_cast<std::size_t>(f.width));
    }
    std::string trimmed(const DbfField& f) const { return trim(text(f)); }
    // Read as the game reads it, so the checks judge the value the game will use.
    double number(const DbfField& f) const {
        return dbase_number(reinterpret_cast<const char*>(buffer.data()) + f.offset, static_cast<std::size_t>(f.width));
    }
};

// A stored number as the message shows it: whole numbers without a fraction, any size.
std::string number_text(double v) {
    // %.15g keeps 15 significant digits and drops a zero fraction, so 42.0 prints as 42 and 1e20
    // as 1e+20.
    char text[400];
    std::snprintf(text, sizeof text, "%.15g", v);
    return text;
}

// Checks that a field exists with the right kind and a width within [least, most]; false when it is missing.
bool check_field(Table& t, const std::string& name, bool numeric, int least, int most, Report& report) {
    // A wrong type or width is reported but still returns true, so only a missing field makes the
    // callers skip reading records.
    const DbfField* f = t.field(name);
    if (!f) {
        report.problem(t.path, 0, name, "missing");
        return false;
    }
    bool is_numeric = f->type == 'N' || f->type == 'F';
    if (numeric != is_numeric) report.problem(t.path, 0, name, std::string("is of type ") + f->type + "; " + (numeric ? "a numeric" : "a character") + " field is needed");
    if (f->width > most) report.problem(t.path, 0, name, "is " + std::to_string(f->width) + " wide; the window shows " + std::to_string(most));
    if (f->width < least) report.problem(t.path, 0, name, "is " + std::to_string(f->width) + " wide; it must hold " + std::to_string(least));
    return true;
}

// The decimal digits of a non-negative n: 0 and 9 give 1, 10 gives 2, 120 gives 3.
int digits(long n) {
    int d = 1;
    while (n >= 10) n /= 10, ++d;
    return d;
}

// ---- The configuration.

std::string hex(int attr) {
    char s[8];
    // Only the low byte is shown, as two upper-case hex digits: 0x1F3 prints as 0xF3.
    std::snprintf(s, sizeof s, "0x%02X", attr & 0xFF);
    return s;
}

void check_colours(Table& cfg, Report& report) {
    std::map<std::string, int> attr;
    for (const char* name : {"ATRBORDER", "ATRWINDOW", "ATRBDROP", "ATRNAME"}) {
        const DbfField* f = cfg.field(name);
        if (!f) continue;
        double v = cfg.number(*f);
        // The converted value is kept under its field name, so ATRWINDOW can be compared after the
        // loop.
        attr[name] = table_int32(v);
        if (v < 0 || v > 255) report.warn(cfg.path, 1, name, "only the low 8 bits of " + number_text(v) + " are a colour");
        int a = attr[name] & 0xFF;
        // Warned of when bits 0-2 equal bits 4-6 and bit 3 is clear: 0x11 is warned of, while
        // 0x19, with bit 3 set, is not.
        if ((a & 0x07) == ((a >> 4) & 0x07) && (a & 0x08) == 0) report.warn(cfg.path, 1, name, hex(a) + " draws in the colour of its own background: unreadable");
    }
    // The window attribute is held against the six category highlights and the flash attribute,
    // since a window of the same colour hides them.
    if (attr.count("ATRWINDOW")) {
        int window = attr["ATRWINDOW"] & 0xFF;
        for (int c = 0; c < 6; ++c) {
            if (category_highlight_attr[c] == window)
                report.warn(cfg.path, 1, "ATRWINDOW", hex(window) + " is the spinner's highlight of category " + std::to_string(c + 1) + ": the spinner will not show it");
        }
        if (window == flash_attr) report.warn(cfg.path, 1, "ATRWINDOW", hex(window) + " is the logo's flash colour: the flash will not show");
    }
}

void check_configuration(const FileSet& set, const int (&counts)[6], Report& report) {
    Table cfg;
    if (!cfg.open(set.cfg_file_name, ".DBF", report)) return;
    bool complete = true;
    for (const FieldSpec& wanted : configuration_layout()) {
        // Width limits by field name: CAT labels use label_width, NAME and TITLE use their own
        // widths, and every other field may be up to 255; each field must be at least 1 wide.
        int most = wanted.name.rfind("CAT", 0) == 0 ? label_width : wanted.name == "NAME" ? game_name_width : wanted.name == "TITLE" ? title_width : 255;
        // check_field comes first in the && so every layout field is checked even after one has
        // been found missing.
        complete = check_field(cfg, wanted.name, wanted.type == 'N', 1, most, report) && complete;
    }
    // Every setting is read from record 1, so a table without that record ends the checks here.
    if (cfg.dbf->record_count() < 1) {
        report.problem(set.cfg_file_name, 0, "", "has no record 1: the game would read blank settings");
        return;
    }
    // The loops below dereference cfg.field(...) without a null test, so they must not run while
    // any layout field is missing.
    if (!complete || !cfg.read(1, report)) return;
    for (const FieldSpec& wanted : configuration_layout()) {
        const DbfField& f = *cfg.field(wanted.name);
        if (wanted.type != 'N') continue;
        double v = cfg.number(f);
        // Any numeric setting outside -32768 to 32767 is a problem, for example 40000; 32767
        // itself passes.
        if (v < -32768 || v > 32767) report.problem(set.cfg_file_name, 1, wanted.name, number_text(v) + " does not fit a 16-bit number");
        if ((wanted.name.find("LEN") != std::string::npos || wanted.name.find("DELAY") != std::string::npos) && v < 0)
            report.warn(set.cfg_file_name, 1, wanted.name, "a negative length");
    }
    std::map<std::string, int> labels;
    for (int c = 1; c <= 6; ++c) {
        std::string n = std::to_string(c);
        // Labels are compared trimmed and upper-cased, so "Sport" and "SPORT " count as the same;
        // the map keeps the first category that had each label.
        std::string label = ascii_upper(cfg.trimmed(*cfg.field("CAT" + n)));
        if (label.empty()) report.warn(set.cfg_file_name, 1, "CAT" + n, "the label is blank: the spinner shows nothing for category " + n);
        else if (labels.count(label)) report.warn(set.cfg_file_name, 1, "CAT" + n, "the same label as CAT" + std::to_string(labels[label]));
        else labels[label] = c;
        const DbfField& ptr = *cfg.field("QUEST" + n + "PTR");
        std::int32_t p = table_int32(cfg.number(ptr));
        // Checked only when the category's table gave a positive count, because -1 (unusable) and
        // 0 (empty) are already reported by the question checks. With 120 records, a pointer of 0
        // or 121 is a problem.
        if (counts[c - 1] > 0 && (p < 1 || p > counts[c - 1]))
            report.problem(set.cfg_file_name, 1, ptr.name, std::to_string(p) + " is not a record of " + set.question_file_names[c - 1] + " (1 to " + std::to_string(counts[c - 1]) + ")");
        // The pointer field must be wide enough for the highest record: a width of 2 cannot hold
        // record 120, which needs 3 digits.
        if (counts[c - 1] > 0 && digits(counts[c - 1]) > ptr.width)
            report.problem(set.cfg_file_name, 0, ptr.name, "is " + std::to_string(ptr.width) + " wide; record " + std::to_string(counts[c - 1]) + " does not fit");
    }
    if (cfg.trimmed(*cfg.field("NAME")).empty()) report.warn(set.cfg_file_name, 1, "NAME", "the game name is blank: the title screen sparkles nothing");
    std::size_t title_length = cfg.trimmed(*cfg.field("TITLE")).size();
    if (title_length > title_clear_of_hint) report.warn(set.cfg_file_name, 1, "TITLE", title_hint_warning(title_length));
    check_colours(cfg, report);
}

// ---- The questions.

struct Tally {
    // Right answers counted by letter, index 0 for A through 3 for D.
    int letters[4] = {};
    int total() const { return letters[0] + letters[1] + letters[2] + letters[3]; }
};

void check_balance(const std::string& where, const Tally& t, Report& report) {
    int most = 0;
    for (int i = 1; i < 4; ++i) {
        if (t.letters[i] > t.letters[most]) most = i;
    }
    // Silent below 8 answers, and unless the commonest letter holds more than 40%: with 20
    // answers, 8 A's pass and 9 warn. Ties go to the earliest letter, since only a strictly larger
    // count replaces it.
    if (t.total() < 8 || t.letters[most] * 10 <= t.total() * 4) return;
    std::string counts;
    for (int i = 0; i < 4; ++i) counts += std::string(i ? ", " : "") + static_cast<char>('A' + i) + " " + std::to_string(t.letters[i]);
    report.warn(where, 0, "CORRECT", std::string("the right answers lean on ") + static_cast<char>('A' + most) + " (" + counts + ")");
}

// A question's text as duplicates are found by, and where it is.
struct Asked {
    std::string key, path;
    long record;
};

void check_duplicates(const std::vector<Asked>& asked, Report& report) {
    std::vector<std::string> keys;
    for (const Asked& a : asked) keys.push_back(a.key);
    // earlier_same gives, for each key, the index of an earlier equal key or npos; each repeat is
    // reported against that earlier question.
    std::vector<std::size_t> earlier = earlier_same(keys);
    for (std::size_t i = 0; i < asked.size(); ++i) {
        if (earlier[i] == std::string::npos) continue;
        const Asked& first = asked[earlier[i]];
        report.problem(asked[i].path, asked[i].record, "", "the same question as " + first.path + " record " + std::to_string(first.record));
    }
}

// Returns the number of records, or -1 when the table cannot be used.
int check_question_table(const std::string& path, int category, Tally& all, std::vector<Asked>& asked, Report& report) {
    Table t;
    if (!t.open(path, ".DBF", report)) return -1;
    bool ok = true;
    const char* lines[3] = {"LINE_1", "LINE_2", "LINE_3"};
    const char* answers[4] = {"ANSWER_A", "ANSWER_B", "ANSWER_C", "ANSWER_D"};
    for (const char* f : lines) ok = check_field(t, f, false, 1, line_width, report) && ok;
    for (const char* f : answers) ok = check_field(t, f, false, 1, answer_width, report) && ok;
    // CORRECT is held only to a width of 1 or more, since only its first character is read.
    ok = check_field(t, "CORRECT", false, 1, 255, report) && ok;
    int count = t.dbf->record_count();
    // An empty table is a problem but still returns 0 when its fields are whole, so the
    // configuration's pointer checks skip this category.
    if (count == 0) report.problem(path, 0, "", "no questions: category " + std::to_string(category) + " would show blank questions");
    if (!ok) return -1;
    Tally tally;
    const int page = table_code_page(t.dbf->language_driver());  // for the letters' capitals
    for (std::int32_t r = 1; r <= count; ++r) {
        if (!t.read(r, report)) return -1;
        // Byte 0 of a dBase record is its deletion flag, and '*' marks the record deleted.
        if (t.buffer[0] == '*') report.warn(path, r, "", "marked deleted; the game asks it all the same");
        Question q;
        for (int i = 0; i < 3; ++i) q.lines[i] = t.trimmed(*t.field(lines[i]));
        for (int i = 0; i < 4; ++i) q.answers[i] = t.trimmed(*t.field(answers[i]));
        std::string correct = t.text(*t.field("CORRECT"));
        // Only the first character of CORRECT is used, upper-cased, so "b" and "B " both mean B.
        q.correct = ascii_upper(correct.substr(0, 1))[0];
        // A blank question is not keyed for duplicates, so several blank records are not also
        // reported as repeats of one another.
        if ((q.lines[0] + q.lines[1] + q.lines[2]).empty()) report.problem(path, r, "LINE_1", "the question is blank");
        else asked.push_back({question_key(q.lines, page), path, r});
        std::string fault = question_fault(q, page);
        // Faults that begin "the correct" are filed under CORRECT, and the others name no field;
        // only questions without a fault are tallied.
        if (!fault.empty()) report.problem(path, r, fault.rfind("the correct", 0) == 0 ? "CORRECT" : "", fault);
        else tally.letters[q.correct - 'A']++;
    }
    check_balance(path, tally, report);
    // The table's tally joins the whole-set tally, which check_set tests for balance across all
    // categories.
    for (int i = 0; i < 4; ++i) all.letters[i] += tally.letters[i];
    return count;
}

// ---- The hall of fame.

bool key_before(const NdxIndex& x, const std::string& a, const std::string& b) {
    // True when a sorts after b, so an entry whose key falls before the previous one marks the
    // index out of order; numeric keys are compared as the double held in the key's first bytes.
    if (x.character_key()) return b < a;  // std::string compares bytes as unsigned char
    double da = 0, db = 0;
    std::memcpy(&da, a.data(), sizeof da);
    std::memcpy(&db, b.data(), sizeof db);
    return db < da;
}

// A branch key that is not the last key of the entries under it (an earlier
// version's upkeep, or another program, may have left one): readers that seek
// down the tree without stepping on to the next leaf miss what follows it.
void check_branch_keys(NdxIndex& x, const std::string& path, Report& report) {
    NdxBranchKeyFault fault;
    if (NdxResult r = x.check_branch_keys(fault); !r) {
        report.problem(path, 0, "", "cannot be read: " + failure(r.error, r.detail));
        return;
    }
    // A block of 0 means no branch key was faulted.
    if (fault.block == 0) return;
    const std::string key = trim(fault.key);
    report.problem(path, 0, "", "block " + std::to_string(fault.block) + ": the branch key " + key +
                                    " is not the last key under it (" + trim(fault.last) +
                                    "): other xBase programs seeking " + key + " miss entries; quizmake reindex rebuilds the index");
}

// Walks one index from its first entry and holds every entry against the records.
void check_index(Table& hof, const std::string& path, bool points, Report& report) {
    std::unique_ptr<NdxIndex> x;
    // Opened against the hall-of-fame table's fields, so key_of can compute a record's key from
    // the record buffer.
    if (NdxResult r = NdxIndex::open(table_file_name(path, ".NDX"), hof.dbf->fields(), x); !r) {
        report.problem(path, 0, "", "cannot be opened: " + failure(r.error, r.detail));
        return;
    }
    const char* field = points ? "POINTS" : "NAME";
    if (points && x->character_key()) report.problem(path, 0, "", "the points index has a character key; it must be POINTS, numeric");
    if (!points && (!x->character_key() || x->key_length() != 6)) report.problem(path, 0, "", "the name index must have the 6-character key NAME");
    if (points && x->unique()) report.problem(path, 0, "", "a unique points index refuses a second name with the same total");
    int count = hof.dbf->record_count();
    // Indexed by record number with slot 0 unused, so that after the walk each record can be
    // checked for having been seen exactly once.
    std::vector<int> entries_of(static_cast<std::size_t>(count) + 1, 0);
    std::string previous;
    bool ordered = true, keyed = true;
    for (bool more = x->go_first(); more; more = x->next()) {
        NdxEntry e = x->current();
        // previous is empty only before the first entry, so the first key is not compared.
        if (!previous.empty() && key_before(*x, previous, e.key)) ordered = false;
        previous = e.key;
        if (e.record < 1 || static_cast<int>(e.record) > count) {
            report.problem(path, 0, "", "an entry names record " + std::to_string(e.record) + "; " + hof.path + " has " + std::to_string(count));
            continue;
        }
        entries_of[e.record]++;
        if (!hof.read(static_cast<std::int32_t>(e.record), report)) return;
        // The key stored in the entry is compared with the key the record gives now; a difference
        // means the record changed without the index following.
        if (x->key_of(hof.buffer.data()) != e.key) report.problem(path, e.record, field, "the index holds an old key for this record");
        const DbfField* f = hof.field(field);
        // The key the right field would give: for POINTS it is built from the trimmed text through
        // search_key, and for NAME it is the raw 6 bytes. When the index's own expression gives
        // something else, the index is not keyed on that field.
        std::string expected = points ? x->search_key(hof.trimmed(*f)) : hof.text(*f);
        if (x->key_of(hof.buffer.data()) != expected) keyed = false;
    }
    // The walk stops when go_first or next returns false; last_error tells a read failure apart
    // from the end of the index.
    if (x->last_error().error) report.problem(path, 0, "", "cannot be read: " + failure(x->last_error().error, x->last_error().detail));
    check_branch_keys(*x, path, report);
    for (int r = 1; r <= count; ++r) {
        if (entries_of[r] == 0) report.problem(path, r, "", "the record has no entry in the index");
        if (entries_of[r] > 1) report.problem(path, r, "", "the record has " + std::to_string(entries_of[r]) + " entries in the index");
    }
    if (!ordered) report.problem(path, 0, "", "the entries are out of order");
    if (!keyed) report.problem(path, 0, "", std::string("the index is not keyed on ") + field);
}

// The indexes are checked only when all four fields exist, since both index checks read records
// through them.
void check_hall_of_fame(const FileSet& set, Report& report) {
    Table hof;
    if (!hof.open(set.hof_file_name, ".DBF", report)) return;
    bool ok = check_field(hof, "NAME", false, 6, 6, report);
    for (const char* f : {"POINTS", "CORRECT", "WRONG"}) ok = check_field(hof, f, true, 1, 255, report) && ok;
    if (!ok) return;
    // Problems are counted before and after the two index checks, so any index finding adds one
    // summary that points to reindex.
    int before = report.problems();
    check_index(hof, set.hpx_file_name, true, report);
    check_index(hof, set.hnx_file_name, false, report);
    if (report.problems() > before) report.problem(set.hof_file_name, 0, "", "its indexes are out of step: quizmake reindex rebuilds them");
    std::map<std::string, int> names;
    for (std::int32_t r = 1; r <= hof.dbf->record_count(); ++r) {
        if (!hof.read(r, report)) return;
        std::string name = hof.text(*hof.field("NAME"));
        // Names are compared with their trailing blanks, as stored in the 6-byte field; each
        // repeat is told against the first record with that name.
        if (names.count(name)) report.warn(set.hof_file_name, r, "NAME", "the same name as record " + std::to_string(names[name]) + "; the game adds to only one of them");
        else names[name] = r;
    }
}
// ---- The code pages.

// A table's language-driver byte; nothing when it cannot be opened (told of elsewhere).
std::optional<std::uint8_t> language_driver_of(const std::string& name) {
    FoundFile found = find_table_file(table_file_name(name, ".DBF"));
    std::unique_ptr<DbfTable> dbf;
    // Opened only to read the header byte; a table that is missing, ambiguous by case or
    // unopenable yields nullopt, because the other checks already report it.
    if (found.outcome != FoundFile::found || !DbfTable::open(found.path, dbf)) return std::nullopt;
    return dbf->language_driver();
}

// Every table must be in the configuration table's page, as the game refuses a set otherwise.
void check_code_pages(const FileSet& set, Report& report) {
    const std::optional<std::uint8_t> cfg = language_driver_of(set.cfg_file_name);
    // Without a readable configuration table there is no page to hold the other tables to.
    if (!cfg) return;
    std::vector<std::string> others(std::begin(set.question_file_names), std::end(set.question_file_names));
    others.push_back(set.hof_file_name);
    for (const std::string& name : others) {
        const std::optional<std::uint8_t> driver = language_driver_of(name);
        // Compared by code page rather than by driver byte, so two drivers that name the same page
        // pass.
        if (!driver || table_code_page(*driver) == table_code_page(*cfg)) continue;
        report.problem(name, 0, "", "in code page " + code_page_text(*driver) + ", the set in " + code_page_text(*cfg) +
                                        " as " + set.cfg_file_name + " names it: the game refuses the set (quizmake convert puts every table in one page)");
    }
}

// ---- The journal.

// What lies at BASE.JNL when it stops the set: the set's lock has finished
// every journal it could before the check.
void check_journal(const FileSet& set, Report& report) {
    // Only an unusable or an unfinished journal becomes a finding; any other look at BASE.JNL is
    // left unreported.
    const table_journal::Look look = look_at_journal(set);
    const std::string way_out = "; the game and quizmake refuse the set until quizmake repair --set-aside-journal " +
                                set.base_name + " moves it aside";
    if (look.kind == table_journal::Look::unusable) {
        std::string fault = look.fault;  // the kit's detail line, within a sentence here
        if (!fault.empty() && fault[0] >= 'A' && fault[0] <= 'Z') fault[0] = static_cast<char>(fault[0] - 'A' + 'a');
        report.problem(journal_path(set), 0, "", look.what + " lies there and cannot be used as the set's journal: " + fault + way_out);
    } else if (look.kind == table_journal::Look::unfinished) {
        // Only the first line of the intent is quoted, keeping the finding on one line.
        const std::string intent = look.intent.substr(0, look.intent.find('\n'));
        report.problem(journal_path(set), 0, "", "holds a change that could not be finished (its intent begins \"" + intent + "\")" + way_out);
    }
    // On read-only media the log's changes cannot be written to the tables here.
    if (const std::string why = table_set_log_unwritable(set.base_name.c_str()); !why.empty()) {
        report.problem(log_path(set), 0, "", why);
        return;
    }
    const table_journal::LogLook log = look_at_log(set);
    if (log.kind == table_journal::LogLook::unusable) {
        std::string fault = log.fault;
        if (!fault.empty() && fault[0] >= 'A' && fault[0] <= 'Z') fault[0] = static_cast<char>(fault[0] - 'A' + 'a');
        report.problem(log_path(set), 0, "",
                       (log.written_meanwhile ? log.fault : log.what + " lies there and cannot be used as the set's log: " + fault) +
                           way_out);
    }
}

// How many changes the set's log holds since its last checkpoint, told beside
// the findings: each is in the tables (the check's lock wrote them again),
// durable through the log.
void tell_log(const FileSet& set) {
    const table_journal::LogLook log = look_at_log(set);
    // Silent unless the log is usable, holds records and can be written here; the unusable and
    // unwritable cases are findings of check_journal instead.
    if (log.kind != table_journal::LogLook::usable || log.records == 0 ||
        !table_set_log_unwritable(set.base_name.c_str()).empty())
        return;
    tell(log_path(set) + ": holds " + count_of(log.records, "change") +
         " since its last checkpoint, all written to the tables (quizmake repair makes them the tables' for good)");
}
}  // namespace

int check_set(const FileSet& set, std::ostream& out) {
    Report report;
    // The journal is checked first so its findings lead the report.
    check_journal(set, report);
    int counts[6] = {};
    Tally all;
    std::vector<Asked> asked;
    int questions = 0;
    for (int c = 1; c <= 6; ++c) {
        // counts keeps -1 for an unusable table; only positive counts add to the total and feed
        // the configuration's pointer checks.
        counts[c - 1] = check_question_table(set.question_file_names[c - 1], c, all, asked, report);
        questions += counts[c - 1] > 0 ? counts[c - 1] : 0;
    }
    check_duplicates(asked, report);
    check_balance(set.base_name + " (all categories)", all, report);
    // Runs after the question tables because it needs their record counts.
    check_configuration(set, counts, report);
    check_hall_of_fame(set, report);
    check_code_pages(set, report);
    report.print(out);
    // With no findings at all, a short all-clear; otherwise both counts, for example "QUIZ: 1
    // problem, 3 warnings; 240 questions".
    if (report.problems() == 0 && report.warnings() == 0) {
        out << set.base_name << ": no problems; " << count_of(questions, "question") << "\n";
    } else {
        out << set.base_name << ": " << count_of(report.problems(), "problem") << ", " << count_of(report.warnings(), "warning") << "; "
            << count_of(questions, "question") << "\n";
    }
    return report.problems() > 0 ? 1 : 0;
}

namespace {
int run_check(const std::vector<std::string>& args, std::ostream& out) {
    Parsed p;
    p.finish = false;  // below: a journal that cannot be used is explained, not stopped at
    // A parse failure or leftover arguments end the command with the status parse left in p.
    if (!parse(args, {}, {}, p) || !no_more(p)) return p.status;
    // Under the set's lock a change a killed program left is finished (what
    // cannot be used as a journal is left, to be explained) and the staging
    // folders no live quizmake holds go.
    // A log whose changes cannot be written here (read-only media) is left
    // for the findings to say; the lock would only refuse the set.
    if (file_exists(p.set.cfg_file_name) && table_set_log_unwritable(p.set.base_name.c_str()).empty())
        LockedSet(p.set, (table_set_unfinished(p.set.base_name.c_str()) &&
                          look_at_journal(p.set).kind == table_journal::Look::unusable) ||
                             look_at_log(p.set).kind == table_journal::LogLook::unusable);
    // Told on standard error before the findings, which go to out.
    tell_log(p.set);
    return check_set(p.set, out);
}
}  // namespace

Command check_command() {
    return {"usage: quizmake check PATH/BASE\n"
            "\n"
            "Checks the whole set as the game will use it: every table and index\n"
            "opens; every field is there with a width that fits its window; every\n"
            "question has four different answers and a right letter A to D; no\n"
            "question is asked twice; the question pointers lie in their tables;\n"
            "no category is empty; the hall of fame's indexes hold exactly one\n"
            "entry with the right key for each record, and each of their branch\n"
            "keys is the last key under it; every table is in the code page of\n"
            "BASE.CFG. Warns when the right answers lean on one letter, about\n"
            "colours that do not read well, and about a table whose header gives\n"
            "a record length other than its fields take. Explains what lies at\n"
            "BASE.JNL or BASE.WAL when it stops the set (see repair\n"
            "--set-aside-journal). Before it looks, the changes the set's log holds\n"
            "are written to the tables again (after a power cut they may hold old\n"
            "bytes until then), and it says how many the log holds.\n"
            "\n"
            "Each finding names its file, record and field. The exit status is 1\n"
            "when there is a problem; warnings alone leave it 0.\n",
            run_check};
}
