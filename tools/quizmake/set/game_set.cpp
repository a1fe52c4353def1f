/*
 * Names a game's files from a PATH/BASE argument and adapts the table kit to a command-line tool.
 * The kit gets a Machine whose keyboard calls end the program and whose sound and screen calls do
 * nothing. It also gets an error handler that prints kit failures, or appends them to the sink of
 * a live CollectTableErrors. use_tool_kit_handlers installs both and must run before the kit is
 * used. Whole-file reads, a size-capped read for author input, writes and tell round it out.
 */
#include "set/game_set.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "formats/cp437.h"
#include "data/game_tables.h"
#include "platform/ascii.h"
#include "platform/machine.h"
#include "questions/question.h"
#include "startup/file_set.h"

namespace {
// The sink of the innermost live CollectTableErrors, or null while failures are printed. Each
// collector saves and restores it, so scopes nest.
std::vector<TableError>* collector = nullptr;

void tool_error_handler(const TableError& error) {
    if (collector) collector->push_back(error);
    else tell(describe(error));
}

// std::exit does not unwind the stack, so destructors of local objects on the way do not run.
[[noreturn]] void leave(int status, const std::string& message) {
    if (!message.empty()) tell(message);
    std::exit(status);
}

// The kit ends the program through the machine only when memory runs out; this
// one says so on standard error and leaves the terminal alone.
class ToolMachine : public Machine {
public:
    // Steady-clock microseconds, so sleep_until_us can turn a deadline back into a time_point of
    // the same clock and epoch.
    std::int64_t now_us() override {
        auto since = std::chrono::steady_clock::now().time_since_epoch();
        return std::chrono::duration_cast<std::chrono::microseconds>(since).count();
    }
    void sleep_until_us(std::int64_t deadline_us) override {
        std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::microseconds(deadline_us)));
    }
    // No key is ever waiting, so wait_for_key and take_key can only end the program with status 1.
    bool key_available() override { return false; }
    void wait_for_key() override { leave(1, "no keyboard in the authoring tool"); }
    Keystroke take_key() override { leave(1, "no keyboard in the authoring tool"); }
    void drop_keys() override {}
    void tone_on(int) override {}
    void tone_off() override {}
    void bell() override {}
    void show_screen() override {}
    [[noreturn]] void exit_program(int status, const std::string& message) override { leave(status, message); }
};
}  // namespace

// Ten names: the configuration, categories 1 to 6, then hof, hpx and hnx.
std::vector<std::string> GameSet::all_files() const {
    std::vector<std::string> files{cfg};
    for (const std::string& q : questions) files.push_back(q);
    files.insert(files.end(), {hof, hpx, hnx});
    return files;
}

bool game_set_from(const std::string& argument, GameSet& set, std::string& error) {
    std::size_t slash = argument.rfind('/');
    std::string directory = slash == std::string::npos ? "" : argument.substr(0, slash + 1);
    // Only the part after the last slash is upper-cased and cut. "games/sports.dbf" gives
    // directory "games/" and name "SPORTS". A trailing slash or a leading period leaves an empty
    // name.
    std::string name = ascii_upper(argument.substr(directory.size()));
    name = name.substr(0, name.find('.'));
    if (name.empty()) {
        error = "\"" + argument + "\" has no base name: give PATH/BASE, such as games/SPORTS";
        return false;
    }
    set.base = directory + name;
    set.cfg = set.base + ".CFG";
    set.hof = set.base + ".HOF";
    set.hpx = set.base + ".HPX";
    set.hnx = set.base + ".HNX";
    // Category c's table is BASE followed by c and ".DBF", for example games/SPORTS3.DBF.
    for (int c = 0; c < 6; ++c) set.questions[c] = set.base + std::to_string(c + 1) + ".DBF";
    return true;
}

void use_tool_kit_handlers() {
    // Static, so the pointer given to install_machine stays valid for the whole program, and
    // calling again reinstalls the same object.
    static ToolMachine tool_machine;
    install_machine(&tool_machine);
    set_table_error_handler(tool_error_handler);
}

// The previous sink is saved so that the destructor puts it back.
CollectTableErrors::CollectTableErrors(std::vector<TableError>& sink) : previous_(collector) { collector = &sink; }
CollectTableErrors::~CollectTableErrors() { collector = previous_; }

std::string describe(const TableError& error) {
    // details[0] names the file and the rest become a parenthesized list: details
    // {"A.DBF","x","y"} with text "bad" give "A.DBF: bad (x, y)".
    std::string out = error.details.empty() ? error.text : error.details[0] + ": " + error.text;
    for (std::size_t i = 1; i < error.details.size(); ++i) out += (i == 1 ? " (" : ", ") + error.details[i];
    if (error.details.size() > 1) out += ")";
    return out;
}

bool lock_set(const GameSet& set, bool leave_journal) {
    form_file_set(set.base);  // the names a killed game's results are stored again under
    auto waiting = [] { tell("waiting for another program to finish with the set"); };
    TableSetHooks hooks = game_set_hooks(waiting);
    hooks.leave_journal = leave_journal;
    // lock_table_set returns 0 when the lock is held.
    return lock_table_set(set.base.c_str(), hooks) == 0;
}

OpenedTable::OpenedTable(const std::string& path, bool for_writing)
    : handle_(for_writing ? open_table_for_writing(path.c_str()) : open_table(path.c_str())) {}
OpenedTable::~OpenedTable() { close(); }

int OpenedTable::close() {
    // handle_ is cleared before close_table, so a second close, the destructor's included, returns
    // 0 without calling the kit. The handle is selected first because close_table takes no handle.
    if (handle_ < 0) return 0;
    select_table(handle_);
    handle_ = -1;
    return close_table();
}

// A missing file gives false; an empty one gives true with empty content.
bool read_file(const std::string& path, std::string& content) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    content = s.str();
    return !in.bad();
}

bool read_input(const std::string& path, std::string& content, std::string& reason) {
    content.clear();
    // The unique_ptr closes the file on every return and skips fclose when fopen gave null.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    char chunk[65536];
    std::size_t got = 0;
    // The loop stops only once content has passed the limit. A file of exactly 64 MiB keeps
    // reading until fread returns 0 and is accepted, while a larger one overshoots by at most one
    // chunk.
    while (f && content.size() <= max_input_bytes && (got = std::fread(chunk, 1, sizeof chunk, f.get())) > 0) {
        content.append(chunk, got);
    }
    if (!f || std::ferror(f.get())) {
        reason = "cannot be read";
        return false;
    }
    if (content.size() > max_input_bytes) {
        content.clear();
        // Shifting by 20 prints the limit in MiB, here 64.
        reason = "is larger than " + std::to_string(max_input_bytes >> 20) + " MiB, the most quizmake reads from one file";
        return false;
    }
    return true;
}

bool write_file(const std::string& path, const std::string& content) {
    // Truncates any existing file; success means the write and the close left the stream unfailed.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    return !out.fail();
}

void tell(const std::string& text) { std::fprintf(stderr, "quizmake: %s\n", printable(text).c_str()); }
