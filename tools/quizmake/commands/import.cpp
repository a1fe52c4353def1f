/*
 * Adds questions from files to the end of a set's category tables, all or nothing, under the set's
 * lock. import_questions reads the labels and, per category, the record count and how many records
 * QUEST_NO can number. It then reads every file and, in a set whose labels are unset, names the
 * categories from the questions. The questions are planned per category, checked for room and
 * duplicates, and any problem is reported with nothing written. A clean plan goes into
 * write_in_one_change: labels through write_labels, then records through write_planned and
 * append_questions. run_import turns the command line into ImportOptions.
 */
#include "commands/import.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "base/messages.h"
#include "base/text.h"
#include "commands/command_line.h"
#include "formats/encodings.h"
#include "formats/languages.h"
#include "platform/tables/table_kit.h"
#include "questions/duplicates.h"
#include "questions/import_plan.h"
#include "questions/question_tables.h"
#include "set/opened_table.h"
#include "set/set_change.h"

namespace {
bool append_questions(const std::string& path, const std::vector<Question>& questions) {
    OpenedTable table(path, true);
    QuestionRefs refs;
    if (!table.ok() || !find_question_fields(path, refs)) return false;
    for (const Question& q : questions) {
        // go_record(0) gives a blank buffer; write_record(0) below adds it as a new record.
        go_record(0);  // a blank buffer for the new record
        // Numbered from the table's current count, which grows with each write: with 40 records,
        // the new ones get 41, 42 and so on.
        if (refs.number >= 0) replace_field(refs.number, static_cast<double>(record_count() + 1));
        put_question(refs, q);
        // Stops at the first failed write; the tables are restored by the change this runs inside.
        if (write_record(0) != 0) return false;
    }
    return table.close() == 0;
}

// Stores labels 1 to count, the names the questions gave their categories.
bool write_labels(const FileSet& set, const SetLabels& labels, int count) {
    OpenedTable cfg(set.cfg_file_name, true);
    // The labels live in record 1 of the configuration table, as fields CAT1 to CATn.
    if (!cfg.ok() || go_record(1) != 0) return false;
    for (int c = 0; c < count; ++c) {
        if (replace_field(field_ref(("CAT" + std::to_string(c + 1)).c_str()), labels.text[c].c_str()) < 0) return false;
    }
    return write_record(1) == 0 && cfg.close() == 0;
}

// Appends the planned records inside the open change; false after a failure.
bool write_planned(const FileSet& set, const std::vector<Question> (&plan)[6]) {
    for (int c = 0; c < 6; ++c) {
        // Only categories with planned questions are opened.
        if (!plan[c].empty() && !append_questions(set.question_file_names[c], plan[c])) return false;
    }
    return true;
}


// Said once after the problems of the letters the set's page lacks: where they can go instead.
std::string room_for_letters(const FileSet& set, const ImportText& text) {
    // When a code page holds the lacking letters, the first one suggested is named, with the
    // commands that make or convert a set for it.
    PageAdvice advice = advise_page(text.lacking, text.met);
    std::string said;
    if (!advice.pages.empty()) {
        std::string n = std::to_string(code_page(advice.pages[0]).number);
        said = "a set in code page " + n + " holds them: quizmake new --code-page " + n + " NAME makes one, quizmake convert --code-page " +
               n + " " + set.base_name + " rewrites this one";
    } else if (advice.some_held) {
        said = advice.words + ", and a set has one code page";
    }
    // The transliterate hint is added only when some lacking letter has a plain replacement and
    // the option was not given.
    bool plain = std::any_of(text.lacking.begin(), text.lacking.end(), [](char32_t ch) { return transliteration(ch) != nullptr; });
    if (plain && !text.transliterate) said += (said.empty() ? "" : "; ") + std::string("--transliterate stores their nearest plain letters instead");
    return said.empty() ? "no code page a set can have holds these characters" : said;
}

// Records of category c's table, and the most records its QUEST_NO can number
// (99999 for the usual width of 5); false after a printed failure.
bool question_room(const FileSet& set, int category, int& count, std::int64_t& most) {
    OpenedTable table(set.question_file_names[category - 1]);
    if (!table.ok()) return false;
    count = static_cast<int>(record_count());
    // Unlimited, at INT32_MAX, unless QUEST_NO exists and is under 10 characters wide.
    most = INT32_MAX;
    FieldRef number = field_ref("QUEST_NO");
    if (number >= 0 && go_record(0) >= 0) {
        // The text of a blank buffer's field is its width in blanks.
        std::size_t width = std::strlen(text_value(number));  // of a blank buffer: the field's width
        std::int64_t nines = 0;
        // A width of 5 gives 99999; at most 9 nines are built, so the value fits.
        for (std::size_t digit = 0; digit < width && digit < 9; ++digit) nines = nines * 10 + 9;
        if (width < 10) most = nines;
    }
    return true;
}
}  // namespace

namespace {
// The questions of every file: a workbook's sheet, or text read as UTF-8 or from the encoding given.
void read_sources(const std::vector<std::string>& files, const ImportOptions& options, int page,
                  std::vector<SourceQuestion>& sources, std::vector<Problem>& problems, std::vector<Problem>& notes) {
    const SourceOptions how{options.encoding, windows_encoding(code_page(page).number), options.sheet, options.flashcards};
    for (const std::string& file : files) read_source_file(file, how, sources, problems, notes);
}

// Every category's count past what its QUEST_NO numbers is a problem.
void check_room(const FileSet& set, const int (&existing)[6], const std::int64_t (&most)[6], const std::vector<Question> (&plan)[6],
                std::vector<Problem>& problems) {
    for (int c = 1; c <= 6; ++c) {
        // Summed in 64 bits so a large plan cannot overflow the comparison.
        std::int64_t total = existing[c - 1] + static_cast<std::int64_t>(plan[c - 1].size());
        if (total > most[c - 1]) {
            problems.push_back({set.question_file_names[c - 1], 0, "category " + std::to_string(c) + " would hold " + std::to_string(total) +
                                                             " questions; its QUEST_NO numbers at most " + std::to_string(most[c - 1])});
        }
    }
}

void tell_imported(const FileSet& set, const std::vector<Question> (&plan)[6], const ImportText& text) {
    std::size_t total = 0;
    std::string per_category;
    for (int c = 0; c < 6; ++c) {
        total += plan[c].size();
        // Counts per category in order 1 to 6, such as "3, 0, 2, 0, 0, 1".
        per_category += (c ? ", " : "") + std::to_string(plan[c].size());
    }
    if (text.letters_changed > 0) {
        tell(set.base_name + ": changed " + count_of(text.letters_changed, "letter") + " in " + count_of(text.questions_changed, "question") +
             " to their nearest plain letters");
    }
    tell(set.base_name + ": " + count_of(static_cast<std::int64_t>(total), "question") + " imported (categories 1 to 6: " + per_category + ")");
}
}  // namespace

int import_questions(const FileSet& set, const std::vector<std::string>& files, const ImportOptions& options) {
    // Read, counted, planned and written under the set's lock, all or nothing.
    LockedSet locked(set);
    if (!locked.ok()) return 1;
    SetLabels labels;
    int existing[6] = {};
    std::int64_t most[6] = {};
    if (!read_labels(set, labels)) return 1;
    for (int c = 1; c <= 6; ++c) {
        if (!question_room(set, c, existing[c - 1], most[c - 1])) return 1;
    }
    std::vector<SourceQuestion> sources;
    std::vector<Problem> problems, notes;
    read_sources(files, options, labels.page, sources, problems, notes);
    std::vector<Question> plan[6];
    ImportText text;
    text.transliterate = options.transliterate;
    int named = 0;
    // Categories are named from the questions only when no category is forced and the set's labels
    // are still unset.
    bool naming = options.forced_category == 0 && labels_unset(labels);
    // If naming fails, nothing is planned; check_room still runs on the empty plans, and the
    // naming problems are reported.
    if (!naming || name_categories(sources, labels, named, text, problems)) {
        plan_import(sources, labels, options.forced_category, existing, text, plan, problems);
    }
    check_room(set, existing, most, plan, problems);
    // Remembered so the --allow-duplicates hint is given only when find_duplicates added problems.
    std::size_t before_duplicates = problems.size();
    const PageConversion into_set{labels.page, options.transliterate, {}, 0, {}};
    // A false result from find_duplicates returns at once, without the summary below.
    if (!options.allow_duplicates && !find_duplicates(set, {}, sources, into_set, problems)) return 1;
    for (const Problem& n : notes) tell(describe(n));
    for (const Problem& p : problems) tell(describe(p));
    if (!problems.empty()) {
        tell(count_of(static_cast<std::int64_t>(problems.size()), "problem") + "; nothing imported");
        if (!text.lacking.empty()) tell(room_for_letters(set, text));
        if (problems.size() > before_duplicates) tell("--allow-duplicates imports questions the set already has");
        return 1;
    }
    // Labels are written before the questions, and only when naming gave some; a failure in either
    // restores every table.
    if (!write_in_one_change([&] { return (named == 0 || write_labels(set, labels, named)) && write_planned(set, plan); },
                             "every table is as it was before, nothing imported"))
        return 1;
    if (named > 0) tell(set.base_name + ": categories named as the questions name them: " + known_labels(labels, named));
    tell_imported(set, plan, text);
    return 0;
}

namespace {
int run_import(const std::vector<std::string>& args, std::ostream&) {
    Parsed p;
    p.changes = true;
    if (!parse(args, {"--category", "--encoding", "--sheet"}, {"--allow-duplicates", "--flashcards", "--transliterate", "--wait"}, p)) return p.status;
    ImportOptions options;
    options.allow_duplicates = p.options.count("--allow-duplicates") > 0;
    options.transliterate = p.options.count("--transliterate") > 0;
    options.flashcards = p.options.count("--flashcards") > 0;
    if (p.options.count("--sheet")) options.sheet = p.options["--sheet"];
    if (p.options.count("--category")) {
        const std::string& v = p.options["--category"];
        // Only a single digit from 1 to 6 is taken, so "06" or "1.0" is refused.
        if (v.size() != 1 || v[0] < '1' || v[0] > '6') {
            tell("--category takes a number from 1 to 6, not \"" + v + "\"");
            return usage_error;
        }
        options.forced_category = v[0] - '0';
    }
    if (p.options.count("--encoding")) {
        options.encoding = p.options["--encoding"];
        // The name is checked here, so an unknown encoding is a usage error before any file is
        // read.
        if (!known_encoding(options.encoding)) {
            tell("--encoding \"" + options.encoding + "\" is not an encoding iconv knows (iconv --list names them; "
                 "WINDOWS-1252, WINDOWS-1250, WINDOWS-1251 and ISO-8859-2 are common)");
            return usage_error;
        }
    }
    // The remaining arguments after the set are the files to import.
    if (p.rest.empty()) {
        tell("no file to import (see --help)");
        return usage_error;
    }
    return import_questions(p.set, p.rest, options);
}
}  // namespace

Command import_command() {
    return {"usage: quizmake import [--category N] [--encoding NAME] [--sheet NAME]\n"
            "                       [--allow-duplicates] [--flashcards] [--transliterate]\n"
            "                       [--wait]\n"
            "                       PATH/BASE FILE...\n"
            "\n"
            "Adds the questions of each FILE to the end of their category's table.\n"
            "A FILE is CSV, a workbook (.xlsx or .ods), Moodle's GIFT or XML, an\n"
            "Open Trivia DB download (JSON) or, with --flashcards, flashcards;\n"
            "quizmake template FILE writes one to fill in.\n"
            "\n"
            "CSV (RFC 4180) starts with a header row naming the columns, in any\n"
            "order and any case: category (1 to 6 or a label), question, a, b, c, d\n"
            "(the answers; also \"answer a\", \"answer 1\" and the like) and correct (the\n"
            "letter of the right answer, or its number 1 to 4). Other columns are\n"
            "ignored, a time limit with a note; rows above the header row (a title)\n"
            "are skipped, so the classroom quiz template is read as it is. Fields\n"
            "are separated by commas, or by semicolons or tabs when the header\n"
            "row's are. In a set whose labels are still a new set's, up to six\n"
            "category names become its labels in the order they first come. A\n"
            "question is wrapped into 3 lines of 39 characters at blanks; a line\n"
            "break in it starts a new line. Answers hold at most 36 characters.\n"
            "\n"
            "A workbook, as Excel or LibreOffice saves it: its first sheet, or the\n"
            "one --sheet names, read as CSV is, a row for a line, from the header\n"
            "row. Hidden rows and cells under no heading are left out with a note\n"
            "naming them, a merged cell's covered part is empty, and a\n"
            "number is read as the sheet shows it by default (1.0 as 1). Save an\n"
            ".xls, a Numbers document or a\n"
            "workbook locked by a password as .xlsx, .ods or CSV (UTF-8) first;\n"
            "other documents (Word, PDF, a web page, a Moodle backup) are named\n"
            "with what to save them as.\n"
            "\n"
            "JSON: the \"results\" of an Open Trivia DB download, in any of its\n"
            "encodings (HTML entities, base64, URL), told from the file itself.\n"
            "GIFT (Moodle's text format) and Moodle XML: the categories are the\n"
            "last part of their $CATEGORY: lines and category questions.\n"
            "Flashcards (--flashcards; Quizlet and Anki export them): a card a line,\n"
            "its term, a tab and its definition; the term is asked, its definition\n"
            "is the right answer and three other cards' definitions, drawn the\n"
            "same way for the same file, the wrong ones. At least four cards.\n"
            "Of these, multiple-choice questions with one right answer of four are\n"
            "imported, others skipped with a note naming their line (or, in a\n"
            "download, their number) and kind; the right answer is put at a letter\n"
            "chosen so that the letters stay balanced, the same way every time.\n"
            "The category must match a label (or a part of it before or after a\n"
            "colon), unless --category is given.\n"
            "\n"
            "Files are read as UTF-8 unless --encoding names their encoding; a\n"
            "file that starts with a byte order mark (Excel's \"Unicode Text\")\n"
            "is read in the encoding it marks.\n"
            "Texts are stored in the set's code page (quizmake new --code-page):\n"
            "the letters of a question that it lacks are refused, all at once, with\n"
            "the language or code page that holds them, unless --transliterate.\n"
            "Every question is checked first: one problem anywhere and nothing is\n"
            "imported. A failure while writing puts every table back as it was.\n"
            "A question whose text (case and runs of blanks aside) is already in\n"
            "the set, or comes twice in the files, is such a problem.\n"
            "\n"
            "  --category N         put every question into category N (1 to 6)\n"
            "  --encoding NAME      the files' encoding when it is not UTF-8, as iconv\n"
            "                       names it: WINDOWS-1252 (Excel's \"CSV\" in Western\n"
            "                       Europe), WINDOWS-1250, WINDOWS-1251, ISO-8859-2 ...\n"
            "  --sheet NAME         the sheet of the workbooks to read (their first\n"
            "                       when not given)\n"
            "  --allow-duplicates   import questions the set already has\n"
            "  --flashcards         read the files as flashcards: term TAB definition\n"
            "  --transliterate      store letters the set's code page lacks as their\n"
            "                       nearest plain letters (e for \u0119, L for \u0141, oe for\n"
            "                       \u0153, ya for \u044f) and say how many were changed\n" +
                wait_option(23),
            run_import};
}
