#include "command_table.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>

#include "commands/check.h"
#include "set/game_set.h"
#include "commands/new.h"
#include "commands/delete.h"
#include "commands/edit.h"
#include "commands/list.h"
#include "questions/question_tables.h"
#include "commands/repair.h"
#include "set/set_change.h"
#include "commands/set.h"
#include "commands/show.h"
#include "version.h"

namespace {
constexpr int usage_error = 2;

const char* const overview =
    "usage: quizmake COMMAND [OPTIONS] PATH/BASE [ARGUMENTS]\n"
    "\n"
    "Makes and looks after the tables of a quiz game: BASE.CFG (settings),\n"
    "BASE1.DBF to BASE6.DBF (the questions of categories 1 to 6) and BASE.HOF\n"
    "with BASE.HPX and BASE.HNX (the hall of fame). BASE is upper-cased.\n"
    "\n"
    "commands:\n"
    "  new       make an empty game set\n"
    "  import    add questions from CSV files or Open Trivia DB downloads\n"
    "  export    write the questions out as CSV\n"
    "  list      list the questions, the next of each category marked\n"
    "  edit      edit the questions in your editor\n"
    "  delete    delete questions from a category\n"
    "  check     look for everything that would go wrong in the game\n"
    "  set       change the title, the name, a label, a colour or a melody note\n"
    "  show      print the settings in the form set --file reads\n"
    "  hof       show the hall of fame, best first\n"
    "  reindex   rebuild the hall of fame's two indexes\n"
    "  repair    set record counts that disagree with their files\n"
    "\n"
    "quizmake COMMAND --help tells more about each; quizmake --version gives\n"
    "the version.\n";

struct Command {
    std::string help;
    int (*run)(const std::vector<std::string>& args, std::ostream& out);
};

// The arguments of one command: options taken out, PATH/BASE first of the rest.
struct Parsed {
    std::map<std::string, std::string> options;
    std::vector<std::string> rest;
    GameSet set;
    int status = usage_error;  // what a failed parse ends the command with
    bool finish = true;        // finish what a killed program left in the set first
    bool changes = false;      // have the set alone first (no game played on it), waiting with --wait
    std::optional<SetAlone> alone;
};

bool given(const std::vector<std::string>& args, const char* option) {
    return std::find(args.begin(), args.end(), option) != args.end();
}

// Splits options from operands. with_value names the options that take a
// value (given as "--opt VALUE" or "--opt=VALUE"); flags are the others allowed.
bool parse(const std::vector<std::string>& args, const std::vector<std::string>& with_value,
           const std::vector<std::string>& flags, Parsed& p) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string a = args[i];
        if (a.size() < 2 || a[0] != '-' || a == "--") {
            p.rest.push_back(a);
            continue;
        }
        std::string name = a.substr(0, a.find('=')), value;
        bool takes_value = std::find(with_value.begin(), with_value.end(), name) != with_value.end();
        if (takes_value) {
            if (a.find('=') != std::string::npos) value = a.substr(a.find('=') + 1);
            else if (i + 1 < args.size()) value = args[++i];
            else {
                tell(name + " needs a value");
                return false;
            }
        } else if (std::find(flags.begin(), flags.end(), a) == flags.end()) {
            tell("unknown option " + a + " (see --help)");
            return false;
        }
        p.options[name] = value;
    }
    if (p.rest.empty()) {
        tell("PATH/BASE is missing (see --help)");
        return false;
    }
    std::string error;
    if (!game_set_from(p.rest[0], p.set, error)) {
        tell(error);
        return false;
    }
    p.rest.erase(p.rest.begin());
    if (p.changes && !p.alone.emplace(p.set, p.options.count("--wait") > 0).ok()) {
        p.status = 1;
        return false;
    }
    // Every command first finishes what a killed program left half-written.
    if (p.finish && table_set_unfinished(p.set.base.c_str()) && !finish_unfinished_change(p.set)) {
        p.status = 1;
        return false;
    }
    return true;
}

bool no_more(const Parsed& p) {
    if (p.rest.empty()) return true;
    tell("unexpected argument " + p.rest[0] + " (see --help)");
    return false;
}

int run_new(const std::vector<std::string>& args, std::ostream&) {
    Parsed p;
    p.finish = false;  // new deals with a journal left under the set's name itself
    p.changes = given(args, "--force");
    if (!parse(args, {}, {"--force", "--wait"}, p) || !no_more(p)) return p.status;
    return make_new_set(p.set, p.options.count("--force") > 0);
}

int run_import(const std::vector<std::string>& args, std::ostream&) {
    Parsed p;
    p.changes = true;
    if (!parse(args, {"--category"}, {"--allow-duplicates", "--wait"}, p)) return p.status;
    int category = 0;
    if (p.options.count("--category")) {
        const std::string& v = p.options["--category"];
        if (v.size() != 1 || v[0] < '1' || v[0] > '6') {
            tell("--category takes a number from 1 to 6, not \"" + v + "\"");
            return usage_error;
        }
        category = v[0] - '0';
    }
    if (p.rest.empty()) {
        tell("no file to import (see --help)");
        return usage_error;
    }
    return import_questions(p.set, p.rest, category, p.options.count("--allow-duplicates") > 0);
}

int run_export(const std::vector<std::string>& args, std::ostream& out) {
    Parsed p;
    if (!parse(args, {"-o", "--output"}, {}, p) || !no_more(p)) return p.status;
    std::string file = p.options.count("-o") ? p.options["-o"] : p.options.count("--output") ? p.options["--output"] : "";
    if (file.empty()) return export_questions(p.set, out);
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    if (!f) {
        tell(file + ": cannot be written");
        return 1;
    }
    int status = export_questions(p.set, f);
    f.close();
    if (status == 0 && !f) {
        tell(file + ": cannot be written");
        return 1;
    }
    return status;
}

// The optional CATEGORY operand of list and edit: 0 for all; false after telling what is wrong.
bool optional_category(const Parsed& p, int& category, int& status) {
    category = 0;
    if (p.rest.size() > 1) {
        tell("unexpected argument " + p.rest[1] + " (see --help)");
        status = usage_error;
        return false;
    }
    if (p.rest.empty()) return true;
    category = category_argument(p.set, p.rest[0]);
    status = category == 0 ? usage_error : 1;
    return category > 0;
}

int run_list(const std::vector<std::string>& args, std::ostream& out) {
    Parsed p;
    int category = 0, status = 0;
    if (!parse(args, {}, {"--csv", "--table"}, p)) return p.status;
    if (!optional_category(p, category, status)) return status;
    bool table = p.options.count("--table") || (!p.options.count("--csv") && is_terminal(out));
    return list_questions(p.set, category, table, out);
}

int run_edit(const std::vector<std::string>& args, std::ostream&) {
    Parsed p;
    p.changes = true;
    int category = 0, status = 0;
    if (!parse(args, {}, {"--allow-duplicates", "--wait"}, p)) return p.status;
    if (!optional_category(p, category, status)) return status;
    return edit_questions(p.set, category, p.options.count("--allow-duplicates") > 0, std::cin);
}

int run_delete(const std::vector<std::string>& args, std::ostream&) {
    Parsed p;
    p.changes = true;
    if (!parse(args, {}, {"--wait"}, p)) return p.status;
    if (p.rest.size() < 2) {
        tell("give a category and the records to delete (see --help)");
        return usage_error;
    }
    int category = category_argument(p.set, p.rest[0]);
    if (category <= 0) return category == 0 ? usage_error : 1;
    return delete_questions(p.set, category, std::vector<std::string>(p.rest.begin() + 1, p.rest.end()));
}

int run_check(const std::vector<std::string>& args, std::ostream& out) {
    Parsed p;
    p.finish = false;  // below: a journal that cannot be used is explained, not stopped at
    if (!parse(args, {}, {}, p) || !no_more(p)) return p.status;
    if (table_set_unfinished(p.set.base.c_str()) && look_at_journal(p.set).kind != table_journal::Look::unusable)
        finish_unfinished_change(p.set);
    return check_set(p.set, out);
}

int run_reindex(const std::vector<std::string>& args, std::ostream&) {
    Parsed p;
    p.changes = true;
    if (!parse(args, {}, {"--wait"}, p) || !no_more(p)) return p.status;
    return reindex_hall_of_fame(p.set);
}

int run_repair(const std::vector<std::string>& args, std::ostream&) {
    Parsed p;
    const bool set_aside = given(args, "--set-aside-journal");
    p.finish = !set_aside;  // the journal is looked at as it lies
    p.changes = !given(args, "--dry-run");
    if (!parse(args, {}, {"--dry-run", "--wait", "--set-aside-journal"}, p) || !no_more(p)) return p.status;
    const bool dry_run = p.options.count("--dry-run") > 0;
    return set_aside ? set_aside_journal(p.set, dry_run) : repair_set(p.set, dry_run);
}

int run_show(const std::vector<std::string>& args, std::ostream& out) {
    Parsed p;
    if (!parse(args, {}, {}, p) || !no_more(p)) return p.status;
    return show_settings(p.set, out);
}

int run_hof(const std::vector<std::string>& args, std::ostream& out) {
    Parsed p;
    if (!parse(args, {}, {}, p) || !no_more(p)) return p.status;
    return list_hall_of_fame(p.set, out);
}

int run_set(const std::vector<std::string>& args, std::ostream&) {
    Parsed p;
    p.changes = true;
    if (!parse(args, {"--file"}, {"--wait"}, p)) return p.status;
    if (p.options.count("--file") && !p.rest.empty()) {
        tell("give FIELD=VALUE arguments or --file FILE, not both (see --help)");
        return usage_error;
    }
    std::vector<Assignment> assignments;
    if (p.options.count("--file")) {
        std::vector<Problem> problems;
        if (!read_settings_file(p.options["--file"], assignments, problems)) {
            for (const Problem& problem : problems) tell(describe(problem));
            return 1;
        }
    }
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

// The option of each command that changes a set, its text at column as the
// command's other options have theirs.
std::string wait_option(std::size_t column) {
    const std::string indent(column, ' ');
    return "  --wait" + indent.substr(8) + "wait while a game is being played on the set;\n" + indent +
           "without it, stop at once with status 1\n";
}

const std::map<std::string, Command>& commands() {
    static const std::map<std::string, Command> table = {
        {"new", {"usage: quizmake new [--force [--wait]] PATH/BASE\n"
                 "\n"
                 "Makes an empty game set: BASE.CFG with one record of default settings\n"
                 "(labels \"Category 1\" to \"Category 6\", the base name as the game's name,\n"
                 "readable colours, three short melodies, every question pointer at 1),\n"
                 "six empty question tables BASE1.DBF to BASE6.DBF, and an empty hall of\n"
                 "fame BASE.HOF with its points index BASE.HPX and name index BASE.HNX.\n"
                 "They are built beside the set and moved into place through the set's\n"
                 "journal: a failure, or a kill at any moment, leaves all of them or none.\n"
                 "\n"
                 "  --force   replace the files of a set that already exists (a symbolic\n"
                 "            link is replaced, never written through)\n"
                 "  --wait    with --force: " + wait_option(12).substr(12),
                 run_new}},
        {"import", {"usage: quizmake import [--category N] [--allow-duplicates] [--wait] PATH/BASE FILE...\n"
                    "\n"
                    "Adds the questions of each FILE to the end of their category's table.\n"
                    "A FILE is either CSV or an Open Trivia DB download (JSON).\n"
                    "\n"
                    "CSV (RFC 4180, UTF-8) starts with a header row naming the columns, in\n"
                    "any order and any case: category (1 to 6 or a label), question, a, b,\n"
                    "c, d (the answers; also \"answer a\" and the like) and correct (the\n"
                    "letter of the right answer). Other columns are ignored. A question is\n"
                    "wrapped into 3 lines of 39 characters at blanks; a line break in it\n"
                    "starts a new line. Answers hold at most 36 characters.\n"
                    "\n"
                    "JSON: the \"results\" of an Open Trivia DB download. Multiple-choice\n"
                    "questions are imported, others skipped with a note; the right answer\n"
                    "is put at a letter chosen so that the letters stay balanced, the same\n"
                    "way every time. The category must match a label (or a part of it\n"
                    "before or after a colon), unless --category is given.\n"
                    "\n"
                    "Texts are converted to code page 437; a character it lacks is refused.\n"
                    "Every question is checked first: one problem anywhere and nothing is\n"
                    "imported. A failure while writing puts every table back as it was.\n"
                    "A question whose text (case and runs of blanks aside) is already in\n"
                    "the set, or comes twice in the files, is such a problem.\n"
                    "\n"
                    "  --category N         put every question into category N (1 to 6)\n"
                    "  --allow-duplicates   import questions the set already has\n" +
                        wait_option(23),
                    run_import}},
        {"export", {"usage: quizmake export [-o FILE] PATH/BASE\n"
                    "\n"
                    "Writes every question as CSV (UTF-8) with the header row\n"
                    "category,question,a,b,c,d,correct, category 1 first, in record order.\n"
                    "Importing the result into an empty set gives the same tables.\n"
                    "\n"
                    "  -o FILE, --output FILE   write to FILE instead of standard output\n",
                    run_export}},
        {"list", {"usage: quizmake list [--csv | --table] PATH/BASE [CATEGORY]\n"
                  "\n"
                  "Lists the questions of every category, or of one: CATEGORY is its\n"
                  "number (1 to 6) or its label. Each question shows its category, its\n"
                  "record number, its three lines joined, the four answers and the right\n"
                  "letter; the question each category asks next is marked.\n"
                  "\n"
                  "To a terminal the list is in aligned columns, the next question marked\n"
                  "with \">\". Otherwise it is CSV that import reads back: the columns\n"
                  "category,record,next,question,a,b,c,d,correct, the next question with\n"
                  "\"*\" in the next column (import ignores record and next).\n"
                  "\n"
                  "  --csv     CSV even to a terminal\n"
                  "  --table   aligned columns even to a pipe or a file\n",
                  run_list}},
        {"edit", {"usage: quizmake edit [--allow-duplicates] [--wait] PATH/BASE [CATEGORY]\n"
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
                  run_edit}},
        {"delete", {"usage: quizmake delete [--wait] PATH/BASE CATEGORY RECORD...\n"
                    "\n"
                    "Deletes questions from a category (its number, 1 to 6, or its label):\n"
                    "each RECORD is a record number as list shows it, or a range such as\n"
                    "4-7. The table is written anew without them, the later questions\n"
                    "moving up; the game would still ask a record only marked deleted.\n"
                    "The category's question pointer stays on the question it named, or\n"
                    "when that one is deleted, on the first question after it that is\n"
                    "left. Settings, other categories and the hall of fame are untouched;\n"
                    "nothing is deleted unless every record exists.\n"
                    "\n"
                    "The change is all or nothing, even if quizmake is killed or the disk\n"
                    "is full: the set is locked while it is written and its old bytes are\n"
                    "journalled in BASE.JNL, which the next quizmake edit or delete, or the\n"
                    "game, puts back when a change was left unfinished.\n"
                    "\n" +
                        wait_option(11),
                    run_delete}},
        {"check", {"usage: quizmake check PATH/BASE\n"
                   "\n"
                   "Checks the whole set as the game will use it: every table and index\n"
                   "opens; every field is there with a width that fits its window; every\n"
                   "question has four different answers and a right letter A to D; no\n"
                   "question is asked twice; the question pointers lie in their tables;\n"
                   "no category is empty; the hall of fame's indexes hold exactly one\n"
                   "entry with the right key for each record, and each of their branch\n"
                   "keys is the last key under it. Warns when the right answers lean on one letter, and\n"
                   "about colours that do not read well. Explains what lies at BASE.JNL\n"
                   "when it stops the set (see repair --set-aside-journal).\n"
                   "\n"
                   "Each finding names its file, record and field. The exit status is 1\n"
                   "when there is a problem; warnings alone leave it 0.\n",
                   run_check}},
        {"set", {"usage: quizmake set [--wait] PATH/BASE FIELD=VALUE... | --file FILE\n"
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
                 run_set}},
        {"show", {"usage: quizmake show PATH/BASE\n"
                  "\n"
                  "Prints the labels, the name, the title, the colours and the melodies\n"
                  "as the FIELD=VALUE lines that set --file reads, with comments: save it,\n"
                  "edit it and give it back to set --file. The question pointers are left\n"
                  "out, since every game moves them (list shows where they stand).\n",
                  run_show}},
        {"hof", {"usage: quizmake hof PATH/BASE\n"
                 "\n"
                 "Lists the hall of fame through its points index, best first, as the\n"
                 "game ranks its champions.\n",
                 run_hof}},
        {"reindex", {"usage: quizmake reindex [--wait] PATH/BASE\n"
                     "\n"
                     "Rebuilds the hall of fame's points index (BASE.HPX, key POINTS) and\n"
                     "name index (BASE.HNX, key NAME) from BASE.HOF.\n"
                     "\n" +
                         wait_option(11),
                     run_reindex}},
        {"repair", {"usage: quizmake repair [--dry-run] [--wait] [--set-aside-journal] PATH/BASE\n"
                    "\n"
                    "Sets the record count in the header of each table whose file holds\n"
                    "whole records beyond it (another program, or a write cut off between a\n"
                    "record and its count, leaves records the header does not count; the\n"
                    "game will not write to such a table). Says for each table what the\n"
                    "count becomes, then writes the counts together; a repaired hall of\n"
                    "fame also gets its indexes rebuilt. quizmake check reports such tables.\n"
                    "\n"
                    "With --set-aside-journal it deals with BASE.JNL instead, when what lies\n"
                    "there stops the set (the game and quizmake refuse to open it, and check\n"
                    "says why): it tells what it is and what it would put back, then moves it\n"
                    "to BASE.JNL.bad-DATE (DATE as 20261213-154501) under the set's lock. A\n"
                    "journal that can be used is finished instead.\n"
                    "\n"
                    "  --dry-run             say what would change and change nothing (never\n"
                    "                        waits)\n"
                    "  --set-aside-journal   move aside a journal that cannot be used\n" +
                        wait_option(24),
                    run_repair}},
    };
    return table;
}

bool wants_help(const std::vector<std::string>& args) { return given(args, "--help") || given(args, "-h"); }
}  // namespace

int quizmake_main(const std::vector<std::string>& args, std::ostream& out) {
    use_tool_kit_handlers();
    if (!args.empty() && args[0] == "--version") {
        out << "quizmake (quizwheel) " QUIZ_VERSION "\n";
        return 0;
    }
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        auto it = args.size() > 1 ? commands().find(args[1]) : commands().end();
        out << (it != commands().end() ? it->second.help : overview);
        return args.empty() ? usage_error : 0;
    }
    auto it = commands().find(args[0]);
    if (it == commands().end()) {
        tell("unknown command \"" + args[0] + "\" (see quizmake --help)");
        return usage_error;
    }
    std::vector<std::string> rest(args.begin() + 1, args.end());
    if (wants_help(rest)) {
        out << it->second.help;
        return 0;
    }
    return it->second.run(rest, out);
}
