/*
 * Lets the author rewrite a set's questions as CSV in their own editor, and writes them back only
 * when the whole saved file passes the same checks as import. edit_questions reads the labels, the
 * pointers and every category's record count into a Checker, then puts an introduction of # lines
 * and the listing into a private temporary file and runs the editor on it. After the editor ends,
 * split_comments drops the leading # lines and check_edit reads each row into one CategoryRewrite
 * per edited category, pairing rows with old records through row_extras and continued_record. A
 * good file goes to rewrite_categories. A bad one is written back with its problems as # lines,
 * and the author chooses to edit again or abandon.
 */
#include "commands/edit.h"

#include <algorithm>
#include <iostream>
#include <map>

#include "base/messages.h"
#include "base/text.h"
#include "commands/command_line.h"
#include "commands/editor.h"
#include "commands/list.h"
#include "formats/csv.h"
#include "platform/ascii.h"
#include "questions/duplicates.h"
#include "questions/import_plan.h"
#include "questions/question_rewrite.h"
#include "questions/question_tables.h"
#include "set/set_change.h"

namespace {
// The file as the author sees it: comment lines at the top, then the CSV.
struct EditText {
    // How many leading lines were split off, comments and blank ones alike; the body is later
    // padded with this many newlines so CSV line numbers match the file.
    std::size_t comment_lines = 0;
    std::string body;  // from the first line that is not a comment
};

// Turns each CRLF into LF by erasing its '\r' ("a\r\nb" becomes "a\nb"), so an unchanged file read
// back compares equal to the listing; a lone '\r' is kept.
std::string lf_lines(std::string text) {
    for (std::size_t pos; (pos = text.find("\r\n")) != std::string::npos;) text.erase(pos, 1);
    return text;
}

// Splits off the leading lines that start with '#' (and blank lines among them).
EditText split_comments(const std::string& text) {
    EditText split;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // With no newline left, find gives npos and min makes the last line run to the end of the
        // text.
        std::size_t end = std::min(text.find('\n', pos), text.size());
        std::string line = trim(std::string_view(text).substr(pos, end - pos));
        // The line is trimmed first, so "  # x" still counts as a comment; the first non-blank
        // line not starting with '#' ends the block.
        if (!line.empty() && line[0] != '#') break;
        ++split.comment_lines;
        pos = end + 1;
    }
    // When every line was a comment, pos can be past the end (size + 1 after a last line without
    // newline), and the body is empty. For "# a\n\nq,a\n" there are 2 comment lines and the body
    // is "q,a\n".
    split.body = pos < text.size() ? text.substr(pos) : "";
    return split;
}

// Each line gets "# " in front and a newline after, so split_comments drops the whole block when
// the file is read back.
std::string comment_block(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += "# " + line + "\n";
    return text;
}

// The record and next columns of each row, by the row's line.
struct RowExtras {
    // The trimmed text of the RECORD column; empty when there is no such column or the row is
    // shorter.
    std::string record;
    // True for any non-blank text in the NEXT column, not only "*".
    bool next = false;
};

// Parses the CSV a second time, only for these two columns, keyed by each row's line so check_edit
// can look them up by source.line. When parsing fails or there are no rows, the map is empty and
// every lookup then gives empty defaults.
std::map<int, RowExtras> row_extras(const std::string& csv) {
    std::vector<CsvRow> rows;
    CsvError error;
    std::map<int, RowExtras> extras;
    if (!parse_csv(csv, rows, error) || rows.empty()) return extras;
    int record_column = -1, next_column = -1;
    // The first row is taken as the header; names match in any case after trimming, and when a
    // name repeats, its last column wins.
    for (std::size_t i = 0; i < rows[0].fields.size(); ++i) {
        std::string name = ascii_upper(trim(rows[0].fields[i]));
        if (name == "RECORD") record_column = static_cast<int>(i);
        if (name == "NEXT") next_column = static_cast<int>(i);
    }
    // Every row gets an entry, the header row too, each keyed by its own line.
    for (const CsvRow& row : rows) {
        RowExtras& e = extras[row.line];
        if (record_column >= 0 && record_column < static_cast<int>(row.fields.size())) e.record = trim(row.fields[record_column]);
        if (next_column >= 0 && next_column < static_cast<int>(row.fields.size())) e.next = !trim(row.fields[next_column]).empty();
    }
    return extras;
}

// The old record a row continues (0 for a new question): the number in its
// record column when that names a record of the category not already taken
// by an earlier row. False when the column holds something else than digits.
bool continued_record(const std::string& written, int old_count, std::vector<std::int32_t>& taken, std::int32_t& from) {
    // from is reset first, so every return leaves it 0 unless a usable record number was found.
    from = 0;
    // Any character other than a digit is an error; a sign or a decimal point counts too.
    if (written.find_first_not_of("0123456789") != std::string::npos) return false;
    // An empty field means a new question. More than 9 digits is also taken as new, which keeps
    // the stoi below within int range.
    if (written.empty() || written.size() > 9) return true;
    from = std::stoi(written);
    // A number past the category's old count, or one an earlier row already continued, makes the
    // row a new question. With an old count of 10, rows "3", "3" and "12" give 3, 0 and 0.
    if (from > old_count || std::find(taken.begin(), taken.end(), from) != taken.end()) from = 0;
    if (from > 0) taken.push_back(from);
    return true;
}

// State shared by check_edit and drop_unmoved_marks, read once before the editor runs; the arrays
// are indexed by category minus 1.
struct Checker {
    const FileSet& set;
    // The categories being edited, from chosen_categories; check_edit makes one rewrite for each.
    std::vector<int> categories;
    bool allow_duplicates;
    SetLabels labels;
    // Each category's record count before editing, the upper bound continued_record accepts for a
    // record number.
    int old_counts[6] = {};
    std::int32_t listed_pointers[6] = {};  // the records marked next in the file as it was written
};

// A mark left on the row that had it is no move: the pointer then stays on
// its question, even if a game moved it on while the file was being edited.
void drop_unmoved_marks(const Checker& checker, std::vector<CategoryRewrite>& rewrites) {
    // r.next is a 1-based index into r.records. When the marked row continues the very record the
    // pointer named at listing time, next is cleared. For example, if category 2's pointer was 4
    // and the marked row has from 4, next becomes 0.
    for (CategoryRewrite& r : rewrites) {
        if (r.next > 0 && r.records[static_cast<std::size_t>(r.next - 1)].from == checker.listed_pointers[r.category - 1]) r.next = 0;
    }
}

// Checks the saved file as import would, and reads it into one rewrite per
// edited category; false with the problems.
bool check_edit(const Checker& checker, const std::string& file, const std::string& csv,
                std::vector<CategoryRewrite>& rewrites, std::vector<Problem>& problems) {
    std::vector<SourceQuestion> sources;
    // Parses every row first; any problem here stops the check before planning.
    read_csv_questions(file, csv, sources, problems);
    if (!problems.empty()) return false;
    std::map<int, RowExtras> extras = row_extras(csv);
    std::map<int, std::vector<std::int32_t>> claimed;  // category -> old records already continued
    std::map<int, int> marked_on;                      // category -> line of its next mark
    rewrites.clear();
    // One entry per edited category, made even when no row ends up in it.
    for (int c : checker.categories) rewrites.push_back({c, {}, 0});
    // Zero existing counts for plan_import: each row is only planned here, not appended after old
    // records.
    const int none[6] = {};
    for (const SourceQuestion& source : sources) {
        std::vector<Question> planned[6];
        ImportText text;
        // Planned one row at a time so its question lands in a single category. A failed row adds
        // its problems and is skipped, so the rest are still checked and all problems are reported
        // together.
        if (!plan_import({source}, checker.labels, 0, none, text, planned, problems)) continue;
        // Takes the first category that received a planned question.
        int c = 1;
        while (planned[c - 1].empty()) ++c;
        auto rewrite = std::find_if(rewrites.begin(), rewrites.end(), [c](const CategoryRewrite& r) { return r.category == c; });
        // A row may not move a question into a category outside this edit; the message names the
        // command that edits it.
        if (rewrite == rewrites.end()) {
            problems.push_back({file, source.line, "category " + std::to_string(c) + " is not being edited (quizmake edit " +
                                                       checker.set.base_name + " " + std::to_string(c) + " edits it)"});
            continue;
        }
        // operator[] gives empty defaults for a line that row_extras did not parse.
        const RowExtras& extra = extras[source.line];
        std::int32_t from = 0;
        // claimed[c] collects the old records already continued in c, so a second row naming the
        // same record becomes a new question.
        if (!continued_record(extra.record, checker.old_counts[c - 1], claimed[c], from)) {
            problems.push_back({file, source.line, "the record \"" + extra.record + "\" is not a number; leave it empty for a new question"});
            continue;
        }
        // Records keep the file's row order, each paired with the old record it continues, or 0.
        rewrite->records.push_back({from, planned[c - 1][0]});
        // Only one mark per category; the second one is a problem naming the first mark's line.
        if (extra.next && marked_on.count(c)) {
            problems.push_back({file, source.line, "a second question of category " + std::to_string(c) +
                                                       " is marked next (the first is on line " + std::to_string(marked_on[c]) + ")"});
        } else if (extra.next) {
            marked_on[c] = source.line;
            // next becomes the 1-based position of the row just pushed.
            rewrite->next = static_cast<std::int32_t>(rewrite->records.size());
        }
    }
    // Conversion into the set's code page without transliteration, for comparing texts with the
    // set's questions.
    const PageConversion into_set{checker.labels.page, false, {}, 0};
    // A false result from find_duplicates ends the check at once.
    if (!checker.allow_duplicates && !find_duplicates(checker.set, checker.categories, sources, into_set, problems)) return false;
    // Run after all rows are read, so next points at the final row of each mark.
    drop_unmoved_marks(checker, rewrites);
    // Row problems were gathered without returning, so the result rests on the list being empty.
    return problems.empty();
}

// Asks the author whether to edit again; false to abandon (also at the end of input).
bool edit_again(std::istream& answers) {
    // Asks again on any unrecognised answer. An empty line means edit, and end of input means
    // abandon.
    for (;;) {
        // The prompt goes to stderr and is flushed, so it shows before getline waits.
        std::fprintf(stderr, "quizmake: (e)dit again or (a)bandon the changes? [e] ");
        std::fflush(stderr);
        std::string answer;
        if (!std::getline(answers, answer)) return false;
        answer = trim(answer);
        if (answer.empty() || answer == "e" || answer == "E" || answer == "edit") return true;
        if (answer == "a" || answer == "A" || answer == "abandon") return false;
    }
}

std::string introduction(const FileSet& set, int category, const SetLabels& labels) {
    // Category 0 means every category; index 0 is then read only to avoid index -1, and its label
    // is not used.
    std::string label = page_to_utf8(labels.page, trim(labels.text[category ? category - 1 : 0]));
    std::string what = category ? "category " + std::to_string(category) + " (" + label + ")" : "every category";
    // All four lines are # lines, so split_comments strips them before the body is compared or
    // checked.
    return comment_block({"The questions of " + set.base_name + ", " + what + ". Save and quit to write them.",
                          "Change, add, delete or move rows; a new row leaves record empty. A * in",
                          "the next column marks the question its category asks next.",
                          "Lines starting with # up here are left out."});
}
}  // namespace

int edit_questions(const FileSet& set, int category, bool allow_duplicates, std::istream& answers) {
    // The labels, pointers and counts are filled in on the next lines, before the listing is made.
    Checker checker{set, chosen_categories(category), allow_duplicates, {}, {}, {}};
    // Any unfinished change is finished first, so the labels, pointers and listing describe a
    // completed set.
    if (!finish_unfinished_change(set) || !read_labels(set, checker.labels) || !read_pointers(set, checker.listed_pointers)) return 1;
    for (int c = 1; c <= 6; ++c) {
        // A negative count is a read failure and ends the command.
        if ((checker.old_counts[c - 1] = count_questions(set, c)) < 0) return 1;
    }
    std::string listing;
    if (!listing_csv(set, category, listing)) return 1;
    // Normalised as the saved file will be compared, so leaving the editor without a change means
    // "no changes".
    listing = lf_lines(listing);
    // The name hint is the part after the last '/'; with no '/', rfind gives npos and npos + 1
    // wraps to 0, so the whole name is used.
    PrivateTempFile file(set.base_name.substr(set.base_name.rfind('/') + 1), ".csv");
    if (!file.ok() || !file.write(introduction(set, category, checker.labels) + listing)) {
        tell("cannot make a temporary file for the editor (in TMPDIR or /tmp)");
        return 1;
    }
    // Each pass runs the editor, reads the file back and checks it, until the file is written,
    // left unchanged or abandoned.
    for (;;) {
        std::string error, saved;
        if (!run_editor(file.path(), error) || !file.read(saved)) {
            tell((error.empty() ? file.path() + ": cannot be read back" : error) + "; nothing changed");
            return 1;
        }
        EditText edited = split_comments(saved);
        // Only the body counts, so changing or deleting the # lines alone is no change.
        if (edited.body == listing) {
            tell(set.base_name + ": no changes");
            return 0;
        }
        // Checked with the body where it stands in the file, so that every line
        // number (those inside the messages too) is the one the author sees.
        std::vector<CategoryRewrite> rewrites;
        std::vector<Problem> problems;
        auto check_at = [&](std::size_t first_line) {
            problems.clear();
            return check_edit(checker, file.path(), std::string(first_line, '\n') + edited.body, rewrites, problems);
        };
        if (check_at(edited.comment_lines)) {
            // When rewriting fails, the saved text is put back and the file kept, so the author's
            // edits outlive the destructor that would otherwise remove it.
            int status = rewrite_categories(set, rewrites);
            if (status != 0 && file.write(saved)) {
                file.keep();
                tell("your edited file is kept: " + file.path());
            }
            return status;
        }
        // The file goes back with the problems as comment lines above the CSV.
        check_at(problems.size() + 1);
        std::vector<std::string> comments{"quizmake: nothing is written until these are mended:"};
        for (const Problem& p : problems) {
            // A problem without a line is written without the "line N:" prefix.
            comments.push_back(p.line > 0 ? "line " + std::to_string(p.line) + ": " + p.text : p.text);
            tell(describe(p));
        }
        // The author's own # lines are replaced; only the body is kept beneath the new problem
        // list.
        if (!file.write(comment_block(comments) + edited.body)) {
            tell(file.path() + ": cannot be written; nothing changed");
            return 1;
        }
        if (!edit_again(answers)) {
            tell(set.base_name + ": abandoned; nothing changed");
            return 1;
        }
    }
}

namespace {
int run_edit(const std::vector<std::string>& args, std::ostream&) {
    Parsed p;
    p.changes = true;
    int category = 0, status = 0;
    // No option takes a value; --allow-duplicates and --wait are the flags accepted.
    if (!parse(args, {}, {"--allow-duplicates", "--wait"}, p)) return p.status;
    if (!optional_category(p, category, status)) return status;
    // Replies to the edit-again question are read from standard input.
    return edit_questions(p.set, category, p.options.count("--allow-duplicates") > 0, std::cin);
}
}  // namespace

Command edit_command() {
    return {"usage: quizmake edit [--allow-duplicates] [--wait] PATH/BASE [CATEGORY]\n"
            "\n"
            "Opens the questions of every category, or of one (its number, 1 to 6,\n"
            "or its label), in your editor as CSV, the way list writes it. Change,\n"
            "add, delete or move rows; leave record empty in a new row; a * in the\n"
            "next column marks the question its category asks next.\n"
            "\n"
            "When you save and quit, the whole file is checked as import checks its\n"
            "files. On a problem nothing is written: the problems are listed, and\n"
            "put as # lines at the top of the file, for you to edit again or\n"
            "abandon. A good file replaces the questions of the edited categories\n"
            "all at once, even if quizmake is killed (see delete).\n"
            "Settings, other categories and the hall of fame are untouched. Each\n"
            "category's pointer stays on the question it named (the record column\n"
            "tells which row that is), or when that one is gone, on the first\n"
            "question after it that is left.\n"
            "\n"
            "The editor is $VISUAL, else $EDITOR, else sensible-editor, else vi.\n"
            "The variable is split at blanks into the program and its arguments and\n"
            "run without a shell (quotes are not understood). The file is private\n"
            "(mode 0600) in $TMPDIR or /tmp, and removed afterwards.\n"
            "\n"
            "From before the editor opens until the questions are written no game\n"
            "is played on the set: a game started meanwhile waits for edit to end.\n"
            "\n"
            "  --allow-duplicates   take questions that are already in the set\n" +
                wait_option(23),
            run_edit};
}
