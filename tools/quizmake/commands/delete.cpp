/*
 * Deletes question records from one category by writing its table anew with only the records kept.
 * delete_questions finishes any unfinished change, reads the category, turns each RECORD into a
 * range and checks every range against the record count. It then hands the remaining questions,
 * each with its old record number, to rewrite_categories. run_delete parses the command line with
 * the set had alone and resolves the category first.
 */
#include "commands/delete.h"

#include <charconv>
#include <set>

#include "base/messages.h"
#include "commands/command_line.h"
#include "commands/list.h"
#include "questions/question_rewrite.h"
#include "questions/question_tables.h"
#include "set/set_change.h"

namespace {
bool parse_number(std::string_view text, std::int32_t& n) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    // std::from_chars accepts a leading '-', so it is refused here; "", "4x" and numbers past the
    // int32 range fail too.
    return error == std::errc() && end == text.data() + text.size() && !text.empty() && text[0] != '-';
}

// "4" or "4-7" into first and last; false when it is neither.
bool parse_records(const std::string& text, std::int32_t& first, std::int32_t& last) {
    std::size_t dash = text.find('-');
    // A single number is the range from itself to itself: "4" gives first = last = 4.
    if (dash == std::string::npos) return parse_number(text, first) && parse_number(text, last);
    // "-4" and "4-" fail because one side is empty, and "7-4" fails because first > last.
    return parse_number(std::string_view(text).substr(0, dash), first) &&
           parse_number(std::string_view(text).substr(dash + 1), last) && first <= last;
}
}  // namespace

int delete_questions(const FileSet& set, int category, const std::vector<std::string>& records) {
    std::vector<Question> questions;
    if (!finish_unfinished_change(set) || !read_category(set, category, questions)) return 1;
    auto count = static_cast<std::int32_t>(questions.size());
    std::set<std::int32_t> doomed;
    bool ok = true;
    for (const std::string& text : records) {
        std::int32_t first = 0, last = 0;
        if (!parse_records(text, first, last)) {
            tell("\"" + text + "\" is not a record number nor a range such as 4-7 (see --help)");
            // Malformed text ends at once with status 2, even after an earlier record was found
            // out of range.
            return 2;
        }
        // Each out-of-range record is reported before giving up: with 5 records, both "0" and
        // "4-7" are told.
        if (first < 1 || last > count) {
            tell(set.question_file_names[category - 1] + ": has no record " + text +
                 (count ? " (its records are 1 to " + std::to_string(count) + ")" : " (it is empty)"));
            ok = false;
        }
        // Once any record is out of range nothing more is collected; overlapping or repeated
        // ranges collapse in the std::set.
        for (std::int32_t r = first; ok && r <= last; ++r) doomed.insert(r);
    }
    if (!ok) {
        tell(set.question_file_names[category - 1] + ": nothing deleted");
        return 1;
    }
    CategoryRewrite rewrite{category, {}, 0};
    for (std::int32_t r = 1; r <= count; ++r) {
        // Record r is questions[r - 1]; each kept question keeps its old record number.
        if (!doomed.count(r)) rewrite.records.push_back({r, questions[static_cast<std::size_t>(r - 1)]});
    }
    return rewrite_categories(set, {rewrite});
}

namespace {
int run_delete(const std::vector<std::string>& args, std::ostream&) {
    Parsed p;
    p.changes = true;
    // no_more is not called, since every operand after the category is a RECORD.
    if (!parse(args, {}, {"--wait"}, p)) return p.status;
    if (p.rest.size() < 2) {
        tell("give a category and the records to delete (see --help)");
        return usage_error;
    }
    int category = category_argument(p.set, p.rest[0]);
    // category_argument gives 0 for a usage error and a negative number for another failure.
    if (category <= 0) return category == 0 ? usage_error : 1;
    return delete_questions(p.set, category, std::vector<std::string>(p.rest.begin() + 1, p.rest.end()));
}
}  // namespace

Command delete_command() {
    return {"usage: quizmake delete [--wait] PATH/BASE CATEGORY RECORD...\n"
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
            run_delete};
}
