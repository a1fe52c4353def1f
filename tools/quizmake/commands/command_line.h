// What every command shares: the command's entry in the table, and its
// command line taken apart (options, PATH/BASE and the rest).
#pragma once

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "set/set_name.h"
#include "set/set_change.h"

// The exit status of a bad command line.
constexpr int usage_error = 2;

// A command: its --help text, and what runs it with its arguments (without
// the command's name). The result goes to out; errors and notes to standard error.
struct Command {
    std::string help;
    int (*run)(const std::vector<std::string>& args, std::ostream& out);
};

// The commands, one file each in this folder.
Command new_command();
Command import_command();
Command export_command();
Command list_command();
Command edit_command();
Command delete_command();
Command check_command();
Command set_command();
Command show_command();
Command hof_command();
Command reindex_command();
Command repair_command();
Command convert_command();
Command template_command();

// The arguments of one command: options taken out, PATH/BASE first of the rest.
struct Parsed {
    std::map<std::string, std::string> options;
    std::vector<std::string> rest;
    FileSet set;
    int status = usage_error;  // what a failed parse ends the command with
    bool finish = true;        // finish what a killed program left in the set first
    bool changes = false;      // have the set alone first (no game played on it), waiting with --wait
    std::optional<SetAlone> alone;
};

// Whether the option is among the arguments.
bool given(const std::vector<std::string>& args, const char* option);
// Splits options from operands. with_value names the options that take a
// value (given as "--opt VALUE" or "--opt=VALUE"); flags are the others allowed.
// Then names the set, has it alone when the command changes it and finishes
// what a killed program left. False after telling what is wrong (p.status says how to end).
bool parse(const std::vector<std::string>& args, const std::vector<std::string>& with_value,
           const std::vector<std::string>& flags, Parsed& p);
// True when no operand is left over; else tells so.
bool no_more(const Parsed& p);
// The optional CATEGORY operand of list and edit: 0 for all; false after telling what is wrong.
bool optional_category(const Parsed& p, int& category, int& status);
// The option of each command that changes a set, its text at column as the
// command's other options have theirs.
std::string wait_option(std::size_t column);
// The --code-page N option of new and convert: the page (code_pages.h), code
// page 437 when not given. False after telling that N is no page, listing the pages.
bool code_page_option(const Parsed& p, int& page);
// The option's --help text: what it is, at column below it, then the pages a set may be written in.
std::string code_page_help(std::size_t column, const std::string& what);
