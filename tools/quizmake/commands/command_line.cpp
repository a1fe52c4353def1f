/*
 * Takes each command's arguments apart into a Parsed: options go into a map, operands into rest,
 * and the first operand becomes the set. When the command changes the set, parse then has it
 * alone, with --wait deciding whether to wait. When p.finish is set, parse either warns a reading
 * command that the log cannot be used, or finishes what a killed program left half-written. The
 * other functions work on what parse left: no_more and optional_category check the leftover
 * operands, code_page_option reads --code-page, and wait_option and code_page_help build --help
 * text aligned at a column.
 */
#include "commands/command_line.h"

#include <algorithm>

#include "base/messages.h"
#include "commands/list.h"
#include "platform/code_pages.h"
#include "platform/store/store.h"
#include "platform/tables/file_names.h"
#include "platform/tables/table_kit.h"
#include "set/set_change.h"

bool given(const std::vector<std::string>& args, const char* option) {
    return std::find(args.begin(), args.end(), option) != args.end();
}

namespace {
// Why the set's log cannot be used here, with what the reading commands show
// instead; "" when it can be.
std::string unusable_log(const FileSet& set) {
    const char* base = set.base_name.c_str();
    const std::string without = "; what follows is the tables without its changes";
    if (std::string why = table_set_log_unwritable(base); !why.empty()) return why + without;
    if (table_set_log_unusable(base, set.all_files()))
        return table_file_name(set.base_name, ".WAL") + " cannot be used as the set's log (quizmake check " +
               set.base_name + " says why)" + without;
    return {};
}
}  // namespace

bool parse(const std::vector<std::string>& args, const std::vector<std::string>& with_value,
           const std::vector<std::string>& flags, Parsed& p) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string a = args[i];
        // A lone "-", a word not starting with '-', and "--" itself all become operands; "--" does
        // not end the options, so later options are still read.
        if (a.size() < 2 || a[0] != '-' || a == "--") {
            p.rest.push_back(a);
            continue;
        }
        // name is everything before the first '=': "--code-page=850" gives name "--code-page" and
        // value "850".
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
        // A flag is stored with an empty value; an option given twice keeps its last value.
        p.options[name] = value;
    }
    if (p.rest.empty()) {
        tell("PATH/BASE is missing (see --help)");
        return false;
    }
    std::string error;
    if (!set_from_argument(p.rest[0], p.set, error)) {
        tell(error);
        return false;
    }
    p.rest.erase(p.rest.begin());
    // Only a set that cannot be had alone ends with status 1; the other failures keep usage_error.
    if (p.changes && !p.alone.emplace(p.set, p.options.count("--wait") > 0).ok()) {
        p.status = 1;
        return false;
    }
    // A command that only reads the set shows it as its tables hold it where
    // its log cannot be used here, and says so first, whatever the log's fault.
    if (p.finish && !p.changes)
        if (const std::string why = unusable_log(p.set); !why.empty()) {
            tell("warning: " + why);
            // Returns without finishing anything, so the reading command goes on with the tables
            // as they are.
            return true;
        }
    // Every command first finishes what a killed program left half-written;
    // a log the set's lock would refuse is refused here too, whatever it names.
    const char* base = p.set.base_name.c_str();
    // Finishing runs when the set is marked unfinished, its log holds changes or its log is
    // unusable; if it fails, the command ends with status 1.
    if (p.finish &&
        (table_set_unfinished(base) || table_set_log_holds_changes(base) || table_set_log_unusable(base, p.set.all_files())) &&
        !finish_unfinished_change(p.set)) {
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

bool optional_category(const Parsed& p, int& category, int& status) {
    category = 0;
    if (p.rest.size() > 1) {
        tell("unexpected argument " + p.rest[1] + " (see --help)");
        status = usage_error;
        return false;
    }
    if (p.rest.empty()) return true;
    category = category_argument(p.set, p.rest[0]);
    // category_argument gives 0 for a usage error and a negative number for another failure; only
    // a positive category returns true.
    status = category == 0 ? usage_error : 1;
    return category > 0;
}

std::string wait_option(std::size_t column) {
    const std::string indent(column, ' ');
    // "  --wait" is 8 characters, so substr(8) pads it out to column; column must be at least 8,
    // or substr throws std::out_of_range.
    return "  --wait" + indent.substr(8) + "wait while a game is being played on the set or\n" + indent +
           "another quizmake command changes it;\n" + indent +
           "without it, stop at once with status 1\n";
}

bool code_page_option(const Parsed& p, int& page) {
    page = cp437_page;
    auto given = p.options.find("--code-page");
    if (given == p.options.end()) return true;
    const std::string& text = given->second;
    int number = 0;
    // At most five digits, so std::stoi cannot overflow; "", "+850" and "-1" are never looked up
    // and fall through to the listing.
    bool digits = !text.empty() && text.size() <= 5 && text.find_first_not_of("0123456789") == std::string::npos;
    if (digits) number = std::stoi(text);
    if (std::optional<int> known = digits ? code_page_of_number(number) : std::nullopt) {
        page = *known;
        return true;
    }
    tell("--code-page: there is no code page \"" + text + "\" for a set; one of:");
    for (int n = 0; n < code_page_count; ++n)
        tell("  " + std::to_string(code_page(n).number) + "  " + code_page(n).name + ": " + code_page(n).languages);
    return false;
}

std::string code_page_help(std::size_t column, const std::string& what) {
    const std::string indent(column, ' ');
    std::string text = "  --code-page N\n" + indent + what + ", one of:\n";
    for (int n = 0; n < code_page_count; ++n)
        text += indent + "  " + std::to_string(code_page(n).number) + "  " + code_page(n).name + "\n";
    return text;
}
