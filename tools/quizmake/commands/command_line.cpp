#include "commands/command_line.h"

#include <algorithm>

#include "commands/list.h"
#include "messages.h"
#include "platform/tables/table_kit.h"
#include "set/set_change.h"

bool given(const std::vector<std::string>& args, const char* option) {
    return std::find(args.begin(), args.end(), option) != args.end();
}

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

std::string wait_option(std::size_t column) {
    const std::string indent(column, ' ');
    return "  --wait" + indent.substr(8) + "wait while a game is being played on the set;\n" + indent +
           "without it, stop at once with status 1\n";
}
