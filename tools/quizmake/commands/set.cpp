/*
 * Runs quizmake set: it checks FIELD=VALUE assignments, from the command line or a settings file,
 * and writes them into the settings record as one change. Each value is checked against a rule
 * chosen by the field's name and against the width the field has in the configuration table.
 * apply_settings takes the set's lock and counts questions only when a pointer is assigned. It
 * then opens the table and checks every assignment, gathering all errors before it refuses. Only
 * when all pass does write_settings fill record 1 inside write_in_one_change. default_settings and
 * new_set_title supply a new set's starting values.
 */
#include "commands/set.h"

#include <cstdlib>
#include <cstring>
#include <optional>

#include "base/messages.h"
#include "base/text.h"
#include "commands/command_line.h"
#include "data/set_code_page.h"
#include "formats/languages.h"
#include "formats/page_text.h"
#include "platform/ascii.h"
#include "platform/catalog.h"
#include "platform/tables/table_kit.h"
#include "platform/texts.h"
#include "platform/utf8.h"
#include "questions/question.h"
#include "questions/question_tables.h"
#include "set/opened_table.h"
#include "set/set_change.h"

namespace {
// Decides how check_assignment tests a value: text goes through code-page conversion and a length
// limit, the other kinds are parsed as whole numbers and held to a range, and unknown marks a
// field set refuses.
enum class Kind { text, attribute, frequency, duration, pointer, unknown };

struct FieldRule {
    Kind kind = Kind::unknown;
    int limit = 0;  // text: longest the window shows; numbers: largest value
    int least = 0;  // numbers: smallest value
    int category = 0;  // pointer: its category
};

// Matches STEM followed by exactly one digit from 1 to 6 and leaves the digit in n: "CAT3" with
// stem "CAT" gives 3, while "CAT10" fails the length test and "CAT7" the range.
bool numbered(const std::string& name, const char* stem, int& n) {
    std::size_t len = std::strlen(stem);
    if (name.size() != len + 1 || name.compare(0, len, stem) != 0) return false;
    n = name[len] - '0';
    return n >= 1 && n <= 6;
}

// Matches QUEST, one digit, PTR, nine characters in all; n is set only once both fixed parts
// match, so "QUEST4PTR" gives 4.
bool pointer_name(const std::string& name, int& n) {
    return name.size() == 9 && name.compare(0, 5, "QUEST") == 0 && name.compare(6, 3, "PTR") == 0 &&
           (n = name[5] - '0') >= 1 && n <= 6;
}

// Names are tested in order and anything unmatched gets the default rule, whose kind is unknown.
// For a melody the stem is built from its letter, so "WLEN2" matches stem "WLEN" with n 2 and
// becomes a duration up to 32767. Pointers keep their digit as the category and are the only kind
// whose smallest value is 1.
FieldRule rule_for(const std::string& name) {
    int n = 0;
    if (numbered(name, "CAT", n)) return {Kind::text, label_width};
    if (name == "NAME") return {Kind::text, game_name_width};
    if (name == "TITLE") return {Kind::text, title_width};
    if (name == "ATRBORDER" || name == "ATRWINDOW" || name == "ATRBDROP" || name == "ATRNAME") return {Kind::attribute, 255};
    for (const char* melody : {"C", "W", "V"}) {
        std::string m(melody);
        if (numbered(name, (m + "SOUND").c_str(), n)) return {Kind::frequency, 32767};
        if (numbered(name, (m + "LEN").c_str(), n) || numbered(name, (m + "DELAY").c_str(), n)) return {Kind::duration, 32767};
    }
    if (pointer_name(name, n)) return {Kind::pointer, 99999, 1, n};
    return {};
}

// A whole number in decimal or, with 0x in front, hexadecimal.
bool parse_whole(const std::string& text, long& value) {
    // Hexadecimal is used only when something follows the 0x: "0x1E" gives 30, while "0x" alone
    // and "12abc" fail because strtol stops before the end.
    std::string t = trim(text);
    if (t.empty()) return false;
    bool hex = t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X');
    char* end = nullptr;
    value = std::strtol(t.c_str(), &end, hex ? 16 : 10);
    return *end == '\0' && (hex || t.find_first_not_of("-+0123456789") == std::string::npos);
}

// The largest number a field of this many characters holds, written as nines: width 5 gives 99999.
// The loop stops after nine nines (999999999), so a wide field cannot overflow long.
long widest_number(int width) {
    long largest = 0;
    for (int i = 0; i < width && largest < 100000000; ++i) largest = largest * 10 + 9;
    return largest;
}

// "\"VALUE\" has N", counted as the author typed it, and what it becomes in
// the table when typographic characters were folded into plain ones.
std::string length_as_typed(const std::string& typed, const std::string& stored_bytes, int page) {
    // Trailing blanks and line ends are cut from the typed value so that they do not count.
    std::string value = typed.substr(0, typed.find_last_not_of(" \t\r\n") + 1);
    std::size_t characters = 0;
    // Counts UTF-8 characters by skipping continuation bytes (10xxxxxx): "Café" is 5 bytes but 4
    // characters.
    for (char c : value) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    std::string text = "\"" + value + "\" has " + std::to_string(characters);
    std::string stored = page_to_utf8(page, stored_bytes);
    // When the stored bytes read back as exactly what was typed, the typed count alone explains
    // the limit.
    if (stored == value) return text;
    return text + " as typed, but " + std::to_string(stored_bytes.size()) + " once typographic characters are made plain: \"" + stored + "\"";
}

// One value that passed its checks; is_text says whether replace_field gets text or number.
struct Checked {
    std::string field;
    bool is_text = false;
    std::string text;
    double number = 0;
};

// Checks one assignment against the open configuration table and the question
// counts (for pointers); fills what to store.
bool check_assignment(const Assignment& a, const std::string& cfg, const int (&counts)[6], Checked& out, std::string& error) {
    // Field names are trimmed and upper-cased first, so " cat1" is taken as CAT1.
    out.field = ascii_upper(trim(a.field));
    FieldRule rule = rule_for(out.field);
    if (rule.kind == Kind::unknown) {
        error = out.field + " is not a field quizmake set changes (labels CAT1-CAT6, NAME, TITLE, colours "
                            "ATRBORDER, ATRWINDOW, ATRBDROP, ATRNAME, melody notes CSOUND1, CLEN1, CDELAY1 ... "
                            "VDELAY6, pointers QUEST1PTR-QUEST6PTR)";
        return false;
    }
    // The field must exist in the open table, and the length of its stored text serves as the
    // field's width.
    FieldRef ref = field_ref(out.field.c_str());
    const char* stored = ref < 0 ? nullptr : text_value(ref);
    if (!stored) {
        error = cfg + " has no field " + out.field;
        return false;
    }
    int width = static_cast<int>(std::strlen(stored));
    if (rule.kind == Kind::text) {
        out.is_text = true;
        // Text is stored in the code page of the settings table's language driver, so a character
        // that page lacks fails here instead of being altered.
        const int page = table_code_page(table_language_driver());  // the settings table's
        PageConversion conversion{page, false, {}, 0, {}};
        if (!to_page(a.value, conversion, out.text, error) || !conversion.lacking.empty()) {
            error = out.field + ": " + (conversion.lacking.empty() ? error : lacking_problem(conversion));
            return false;
        }
        // Blanks only: bytes 9, 10 and 13 of code page 437 are the glyphs of a circle, a box and a note.
        out.text = out.text.substr(0, out.text.find_last_not_of(' ') + 1);
        // The limit is the smaller of the rule's window width and the field's width.
        int limit = width < rule.limit ? width : rule.limit;
        if (static_cast<int>(out.text.size()) > limit) {
            error = out.field + " holds at most " + std::to_string(limit) + " characters; " + length_as_typed(a.value, out.text, page);
            return false;
        }
        return true;
    }
    // A number's ceiling is the smaller of the rule's limit and what the field's width can show: a
    // frequency in a 5-wide field gets min(32767, 99999), which is 32767.
    long largest = rule.limit < widest_number(width) ? rule.limit : widest_number(width);
    // A pointer cannot pass its category's question count, yet its ceiling never drops below 1: 0
    // questions gives 1, and 40 questions in a 5-wide field gives 40.
    if (rule.kind == Kind::pointer) {
        int count = counts[rule.category - 1];
        largest = count < 1 ? 1 : count < largest ? count : largest;
    }
    long value = 0;
    if (!parse_whole(a.value, value)) {
        error = out.field + " takes a whole number, not \"" + a.value + "\"";
        return false;
    }
    // The smallest value is 0 for colours, notes and durations and 1 for pointers.
    if (value < rule.least || value > largest) {
        error = out.field + " must lie from " + std::to_string(rule.least) + " to " + std::to_string(largest) + ", not " +
                std::to_string(value);
        return false;
    }
    out.number = static_cast<double>(value);
    return true;
}

// Lets apply_settings skip counting the questions of all six categories unless some assignment is
// a pointer.
bool needs_counts(const std::vector<Assignment>& assignments) {
    for (const Assignment& a : assignments) {
        if (rule_for(ascii_upper(trim(a.field))).kind == Kind::pointer) return true;
    }
    return false;
}

// Record 1 is the settings record. On an empty table, record 0 is a blank buffer that is filled
// and then written as the first record. The first failed field replacement stops everything and
// returns false.
bool write_settings(const std::vector<Checked>& values) {
    bool appended = record_count() < 1;
    if (appended) go_record(0);  // a blank record to fill
    else if (go_record(1) != 0) return false;
    for (const Checked& c : values) {
        FieldRef ref = field_ref(c.field.c_str());
        int r = c.is_text ? replace_field(ref, c.text.c_str()) : replace_field(ref, c.number);
        if (r < 0) return false;
    }
    return write_record(appended ? 0 : 1) == 0;
}
}  // namespace

// The lock is taken before the questions are counted, so the counts and the write see the same
// set.
int apply_settings(const FileSet& set, const std::vector<Assignment>& assignments) {
    LockedSet locked(set);
    if (!locked.ok()) return 1;
    // The counts stay zero when no pointer is assigned, and check_assignment then never reads
    // them.
    int counts[6] = {};
    if (needs_counts(assignments)) {
        for (int c = 0; c < 6; ++c) {
            if ((counts[c] = count_questions(set, c + 1)) < 0) return 1;
        }
    }
    OpenedTable cfg(set.cfg_file_name, true);
    if (!cfg.ok()) return 1;
    std::vector<Checked> values;
    bool ok = true;
    // Every assignment is checked and every error told before anything is decided, so one run
    // reports all the problems at once.
    for (const Assignment& a : assignments) {
        Checked c;
        std::string error;
        // Assignments from --file carry their origin and are reported against it; the ones from
        // the command line have none and are reported against the table's name.
        const std::string& where = a.origin.empty() ? set.cfg_file_name : a.origin;
        if (check_assignment(a, set.cfg_file_name, counts, c, error)) {
            values.push_back(c);
            // A TITLE longer than title_clear_of_hint is still stored, but a warning is told.
            if (c.field == "TITLE" && c.text.size() > title_clear_of_hint)
                tell(where + ": warning: " + title_hint_warning(c.text.size()));
        } else {
            tell(where + ": " + error);
            ok = false;
        }
    }
    if (!ok) {
        tell(set.cfg_file_name + ": nothing changed");
        return 1;
    }
    // Both the write and the table's close happen inside the one change, and a failed close fails
    // it too.
    bool written = write_in_one_change([&] {
        bool ok = write_settings(values);
        return cfg.close() == 0 && ok;
    }, set.cfg_file_name + ": nothing changed");
    return written ? 0 : 1;
}

// Languages are tried in order, but only the first one whose catalog reads decides. A missing or
// empty translation, or one holding any character the page lacks, falls back to the English title,
// and later languages are not tried.
std::string new_set_title(const std::vector<std::string>& languages,
                          const std::function<std::string(const std::string&)>& catalog_of, int page) {
    // TRANSLATORS: the title a new set starts with (quizmake new), on the game's bottom row: at most 37
    // columns, and only letters of the code page the language's sets use.
    const char* const english = N_("A quiz for one to four players");
    for (const std::string& language : languages) {
        const std::optional<Catalog> catalog = Catalog::read(catalog_of(language));
        if (!catalog) continue;  // none for it: the next one asked for, as the game looks
        const std::string* title = catalog->find({}, english);
        if (!title || title->empty()) return english;
        char32_t ch = 0;
        for (std::size_t pos = 0; utf8::next(*title, pos, ch);)
            if (!page_holds(page, ch)) return english;
        return *title;
    }
    return english;
}

// These values go through apply_settings like any others, with an empty origin.
std::vector<Assignment> default_settings(const FileSet& set, const std::string& title) {
    std::vector<Assignment> a;
    auto add = [&](const std::string& field, const std::string& value) { a.push_back({field, value, ""}); };
    for (int n = 1; n <= 6; ++n) {
        add("CAT" + std::to_string(n), "Category " + std::to_string(n));
        add("QUEST" + std::to_string(n) + "PTR", "1");
    }
    // Takes the part after the last '/' (the whole base when there is none, since npos + 1 is 0)
    // and cuts it to game_name_width.
    std::string name = set.base_name.substr(set.base_name.rfind('/') + 1);
    add("NAME", name.substr(0, game_name_width));
    add("TITLE", title);
    // Light grey on black windows: every category's spinner highlight and the
    // logo's white flash stand out from them, which a blue window would hide.
    add("ATRBORDER", "0x03");
    add("ATRWINDOW", "0x07");
    add("ATRBDROP", "0x19");
    add("ATRNAME", "0x0E");
    struct Note {
        int frequency, length, pause;
    };
    // Each row holds six notes of frequency, length and pause, and unused notes are zeros. The
    // first correct-answer note gives CSOUND1=523, CLEN1=8 and CDELAY1=1.
    const Note melodies[3][6] = {
        {{523, 8, 1}, {659, 8, 1}, {784, 8, 1}, {1047, 20, 0}, {0, 0, 0}, {0, 0, 0}},        // correct: a rising chord
        {{392, 12, 2}, {370, 12, 2}, {349, 12, 2}, {330, 30, 0}, {0, 0, 0}, {0, 0, 0}},      // wrong: sliding down
        {{523, 12, 2}, {659, 12, 2}, {784, 12, 2}, {1047, 25, 5}, {784, 12, 2}, {1047, 45, 0}},  // victory: a fanfare
    };
    const char* stems[3] = {"C", "W", "V"};
    for (int m = 0; m < 3; ++m) {
        for (int n = 0; n < 6; ++n) {
            std::string digit = std::to_string(n + 1);
            add(std::string(stems[m]) + "SOUND" + digit, std::to_string(melodies[m][n].frequency));
            add(std::string(stems[m]) + "LEN" + digit, std::to_string(melodies[m][n].length));
            add(std::string(stems[m]) + "DELAY" + digit, std::to_string(melodies[m][n].pause));
        }
    }
    return a;
}

namespace {
int run_set(const std::vector<std::string>& args, std::ostream&) {
    Parsed p;
    p.changes = true;
    // On a parse failure the status that parse chose is returned.
    if (!parse(args, {"--file"}, {"--wait"}, p)) return p.status;
    // Assignments come either from --file or from the arguments, never from both.
    if (p.options.count("--file") && !p.rest.empty()) {
        tell("give FIELD=VALUE arguments or --file FILE, not both (see --help)");
        return usage_error;
    }
    std::vector<Assignment> assignments;
    if (p.options.count("--file")) {
        std::vector<Problem> problems;
        // Every problem found in the settings file is told before giving up.
        if (!read_settings_file(p.options["--file"], assignments, problems)) {
            for (const Problem& problem : problems) tell(describe(problem));
            return 1;
        }
    }
    // Each argument is parsed with an empty origin; the first bad one ends the run as a usage
    // error.
    for (std::size_t i = 0; i < p.rest.size(); ++i) {
        Assignment a;
        std::string error;
        if (!parse_assignment(p.rest[i], "", a, error)) {
            tell(error);
            return usage_error;
        }
        assignments.push_back(a);
    }
    if (assignments.empty()) {
        tell("nothing to set: give FIELD=VALUE or --file FILE (see --help)");
        return usage_error;
    }
    return apply_settings(p.set, assignments);
}
}  // namespace

// Pairs the usage text with run_set.
Command set_command() {
    return {"usage: quizmake set [--wait] PATH/BASE FIELD=VALUE... | --file FILE\n"
            "\n"
            "Changes fields of the settings record, all together or none:\n"
            "  CAT1 to CAT6     category labels, at most 15 characters\n"
            "  NAME             the game's name on the title screen, at most 11\n"
            "  TITLE            the title line, at most 47\n"
            "  ATRBORDER, ATRWINDOW, ATRBDROP, ATRNAME\n"
            "                   colours: PC text attributes 0 to 255 (0x1E is\n"
            "                   yellow on blue)\n"
            "  CSOUNDn, CLENn, CDELAYn (n 1 to 6)\n"
            "                   note n of the correct-answer melody: frequency in\n"
            "                   hertz (0 is silent), length and pause after it in\n"
            "                   hundredths of a second; W... the wrong-answer and\n"
            "                   V... the victory melody\n"
            "  QUEST1PTR to QUEST6PTR\n"
            "                   the record each category's next game starts at\n"
            "Every value is checked against its field's width and range.\n"
            "\n"
            "  --file FILE   read FIELD=VALUE lines from FILE ('#' starts a comment)\n" +
                wait_option(16),
            run_set};
}
