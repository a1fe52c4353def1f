// The files of one game, named from PATH/BASE the way the game names them from
// its base name, and the table kit as the tool uses it: failures printed as
// "quizmake: FILE: text" (or collected), never the game's error page.
#pragma once

#include <string>
#include <vector>

#include "platform/tables/table_kit.h"

struct GameSet {
    std::string base;          // PATH/BASE with BASE upper-cased
    std::string cfg, hof, hpx, hnx;
    std::string questions[6];  // categories 1 to 6
    std::vector<std::string> all_files() const;
};

// BASE is cut at its first period and upper-cased, as the game does with its
// argument. False with the reason when no base name is left.
bool game_set_from(const std::string& argument, GameSet& set, std::string& error);

// Installs the tool's table error handler and a machine that never touches the
// terminal. Called once at the start of the program and of each test.
void use_tool_kit_handlers();
// While one of these lives, table kit failures are collected here instead of printed.
class CollectTableErrors {
public:
    explicit CollectTableErrors(std::vector<TableError>& sink);
    ~CollectTableErrors();
    CollectTableErrors(const CollectTableErrors&) = delete;
    CollectTableErrors& operator=(const CollectTableErrors&) = delete;

private:
    std::vector<TableError>* previous_;
};
// "FILE: text (detail, detail)", the way the tool prints a kit failure.
std::string describe(const TableError& error);

// A table opened through the kit for the life of the object and closed after.
// Valid only when handle() is not negative. for_writing: as open_table_for_writing.
class OpenedTable {
public:
    explicit OpenedTable(const std::string& path, bool for_writing = false);
    ~OpenedTable();
    OpenedTable(const OpenedTable&) = delete;
    OpenedTable& operator=(const OpenedTable&) = delete;
    TableHandle handle() const { return handle_; }
    bool ok() const { return handle_ >= 0; }
    int close();  // the result of close_table; closing twice does nothing

private:
    TableHandle handle_;
};

// Takes the set's lock as the game does: waits (saying so) while another
// program holds it, and first finishes a change a killed program left, a
// game's results included (unless leave_journal: then what lies at BASE.JNL is
// left as it is). False after a printed failure. end_table_set_work() lets go.
bool lock_set(const GameSet& set, bool leave_journal = false);

// The whole contents of a file, or false.
bool read_file(const std::string& path, std::string& content);
bool write_file(const std::string& path, const std::string& content);
// An author's input file (questions, settings) whole, up to max_input_bytes:
// a larger one, or an endless one such as /dev/zero, is refused. False with
// the reason ("cannot be read", "is larger than ...").
constexpr std::size_t max_input_bytes = std::size_t{64} << 20;
bool read_input(const std::string& path, std::string& content, std::string& reason);

// Prints "quizmake: " and the text on standard error, control characters escaped.
void tell(const std::string& text);
