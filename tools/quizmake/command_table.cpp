/*
 * Dispatches quizmake's command line: installs the tool's table-kit handlers, answers --version
 * and help requests, looks the subcommand up in a table built on first use, and runs it with the
 * remaining arguments. Help and results go to out, while an unknown command is told on standard
 * error and gets the usage-error status. After a command runs, spent table journals are removed,
 * and a failure there turns a successful status into 1.
 */
#include "command_table.h"

#include "platform/store/store.h"

#include "base/messages.h"
#include "commands/command_line.h"
#include "tool_machine.h"
#include "version.h"

namespace {
const char* const overview =
    "usage: quizmake COMMAND [OPTIONS] PATH/BASE [ARGUMENTS]\n"
    "\n"
    "Makes and looks after the tables of a quiz game: BASE.CFG (settings),\n"
    "BASE1.DBF to BASE6.DBF (the questions of categories 1 to 6) and BASE.HOF\n"
    "with BASE.HPX and BASE.HNX (the hall of fame). BASE is upper-cased.\n"
    "\n"
    "commands:\n"
    "  new       make an empty game set\n"
    "  import    add questions from CSV files, workbooks or Open Trivia DB downloads\n"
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
    "  convert   re-encode the set's text into another code page\n"
    "  template  write a CSV file or workbook to fill in with questions\n"
    "\n"
    "quizmake COMMAND --help tells more about each; quizmake --version gives\n"
    "the version.\n";

// A function-local static, so each command's description is built once, on the first lookup, and
// then shared by every later call.
const std::map<std::string, Command>& commands() {
    static const std::map<std::string, Command> table = {
        {"new", new_command()},
        {"import", import_command()},
        {"export", export_command()},
        {"list", list_command()},
        {"edit", edit_command()},
        {"delete", delete_command()},
        {"check", check_command()},
        {"set", set_command()},
        {"show", show_command()},
        {"hof", hof_command()},
        {"reindex", reindex_command()},
        {"repair", repair_command()},
        {"convert", convert_command()},
        {"template", template_command()},
    };
    return table;
}

// Checked on the arguments after the subcommand, so "quizmake import --help" prints import's help
// instead of running it.
bool wants_help(const std::vector<std::string>& args) { return given(args, "--help") || given(args, "-h"); }
}  // namespace

int quizmake_main(const std::vector<std::string>& args, std::ostream& out) {
    // Done first, so every path below, --version included, runs with the tool's handlers in place.
    use_tool_kit_handlers();
    if (!args.empty() && args[0] == "--version") {
        out << "quizmake (quizwheel) " QUIZ_VERSION "\n";
        return 0;
    }
    // "help import" prints import's help and returns 0; a bare "help" or an unknown name falls
    // back to the overview; no arguments at all print the overview but return usage_error.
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
    // The command's own status stands unless journal removal fails after a success; a command that
    // already failed keeps its own non-zero status.
    const int status = it->second.run(rest, out);
    // The set's log is checkpointed as the command ends, as a program's is;
    // a checkpoint that fails is a failure of the command.
    if (remove_spent_table_journals() != 0 && status == 0) return 1;
    return status;
}
