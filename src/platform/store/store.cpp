// The store's calls (store.h) over the journal (table_journal.h): the set's
// lock and use, its changes and placements, each failure reported through the
// table kit's handler.
#include "platform/store/store.h"

#include "platform/machine.h"
#include "platform/paths.h"
#include "platform/store/table_journal.h"
#include "platform/tables/file_names.h"
#include "platform/tables/table_errors.h"
#include "platform/tables/table_kit.h"
#include "platform/texts.h"

namespace {

void end_of_program();

struct Store {
    Store() { at_program_exit(end_of_program); }
    std::string journal, log;  // of the locked set
    ChangeLeft failed_change_left = ChangeLeft::nothing;
    TableFileHold hold;
};

// Made on first use, when it registers its clean-up at the program's exit.
Store& store() {
    static Store s;
    return s;
}

// A journal failure, and a line after its details where there is one.
void report(const table_journal::Result& r, const std::string& last_line = {}) {
    const std::string between = r.detail.empty() || last_line.empty() ? "" : "\n";
    report_table_failure(r.error, r.file, r.detail + between + last_line, r.cause);
}

// The line a failed change ends with, for what it left.
const std::string& left_line(const ChangeFailureLines& lines, ChangeLeft left) {
    return left == ChangeLeft::nothing ? lines.nothing : left == ChangeLeft::to_finish ? lines.to_finish : lines.change;
}

// A step of the locked set: 0, or -1 after the error handler.
template <typename Step>
int on_locked_set(const std::string& file, Step step) {
    return guarded_table_work([&] {
        if (!table_journal::locked()) {
            report_table_failure(table_error::writing_file, file, "No set of tables is locked");
            return -1;
        }
        const table_journal::Result r = step();
        if (!r) report(r);
        return r ? 0 : -1;
    });
}

void hold_files(const std::string& lock_path, const std::function<void()>& waiting) {
    if (store().hold.hold) store().hold.hold(lock_path, waiting);
}

void let_go_of_files() {
    if (store().hold.let_go) store().hold.let_go();
}

// The set's file with the extension (".WAL"), from a base that may be null.
std::string set_file(const char* base, const char* extension) { return table_file_name(base ? base : "", extension); }

}  // namespace

void set_table_file_hold(const TableFileHold& hold) { store().hold = hold; }

// Lets go of the set's lock, and then of the machine's hold on its files.
void unlock_table_set() {
    if (!table_journal::locked()) return;
    table_journal::unlock();
    let_go_of_files();
}

namespace {
// The file whose locks stand for the set's, or "" after the error page.
std::string set_lock_file(const std::string& set) { return locate_table_file((set + ".CFG").c_str(), ".CFG"); }

// What a wait for one of the set's locks tells: the hook once, the screen each time.
std::function<void(bool)> waiting_with(const TableSetHooks& hooks) {
    return [&hooks](bool first) {
        if (first && hooks.waiting) hooks.waiting();
        machine().show_screen();
    };
}

// Where the log holds changes and its folder cannot be written (read-only
// media), nothing can write them to the tables here: what to do instead, or "".
std::string unwritable_log(const std::string& log) {
    if (table_folder_writable(log)) return {};
    const long long n = table_journal::look_log(log, {}).records;
    if (n == 0) return {};
    return path_name(log) + " holds " + std::to_string(n) + (n == 1 ? " change" : " changes") +
           " not yet in the tables, and its folder cannot be written: copy the set to a folder you can write and "
           "run quizmake check there";
}

// Carries out again, in a change that replaces its journal, the intent of the
// change a killed program left. 0; 1 when the replay cannot (its change is
// dropped); -1 after the error handler.
int replay_change(const std::string& intent, const TableSetHooks& hooks) {
    TableChange change(intent);
    if (!change.ok()) return -1;
    int done = hooks.replay(intent);
    if (finish_open_tables() < 0 || done != 0) return 1;
    return change.commit() == 0 ? 0 : -1;
}
}  // namespace

int lock_table_set(const char* base, const TableSetHooks& hooks) {
    return guarded_table_work([&] {
        Store& k = store();
        std::string set = base ? base : "";
        std::string cfg = set_lock_file(set);
        if (cfg.empty()) return -1;
        auto waiting = waiting_with(hooks);
        // The machine's hold comes first: a program that cannot lock files
        // waits there, then sees what the last holder left.
        const bool holding = !table_journal::locked();
        if (holding) hold_files(cfg, [&] { waiting(true); });
        if (table_journal::Result r = table_journal::lock(cfg, waiting); !r) {
            if (holding) let_go_of_files();
            report(r);
            return -1;
        }
        k.journal = table_file_name(set, ".JNL");
        k.log = table_file_name(set, ".WAL");
        if (const std::string why = unwritable_log(k.log); !why.empty() && !hooks.leave_journal) {
            report_table_failure(table_error::unusable_journal, k.log, why);
            unlock_table_set();
            return -1;
        }
        std::string intent;
        table_journal::Result r;
        if (!hooks.leave_journal)
            r = table_journal::recover(k.journal, k.log, hooks.files, hooks.replay != nullptr, intent);
        if (r && !intent.empty()) {
            if (int replayed = replay_change(intent, hooks); replayed < 0) {
                unlock_table_set();
                return -1;
            } else if (replayed > 0) {
                r.error = table_error::unusable_journal;
                r.file = k.journal;
                // TRANSLATORS: a line under an error page's title, at most 70 columns.
                r.detail = N_("Its change is not one this program can carry out");
            }
        }
        if (r && hooks.checkpoint_now) r = table_journal::checkpoint(true);
        if (r.error == table_error::unusable_journal && !hooks.journal_help.empty()) r.detail += "\n" + hooks.journal_help;
        refresh_open_tables();
        if (!r) {
            report(r);
            unlock_table_set();
            return -1;
        }
        return 0;
    });
}

namespace {
int use_set(const char* base, table_journal::Use how, bool wait, const TableSetHooks& hooks) {
    return guarded_table_work([&] {
        std::string cfg = set_lock_file(base ? base : "");
        if (cfg.empty()) return -1;
        auto waiting = waiting_with(hooks);
        if (how == table_journal::Use::shared && store().hold.use) store().hold.use(cfg, [&] { waiting(true); });
        table_journal::Busy busy = table_journal::Busy::no;
        if (table_journal::Result r = table_journal::use(cfg, how, wait, waiting, busy); !r) {
            report(r);
            return -1;
        }
        switch (busy) {
        case table_journal::Busy::no:
            return 0;
        case table_journal::Busy::shared:
            return table_set_in_use;
        case table_journal::Busy::alone:
            break;
        }
        return table_set_changing;
    });
}
}  // namespace

int use_table_set(const char* base, const TableSetHooks& hooks) {
    return use_set(base, table_journal::Use::shared, true, hooks);
}

int use_table_set_alone(const char* base, bool wait, const TableSetHooks& hooks) {
    return use_set(base, table_journal::Use::alone, wait, hooks);
}

void stop_using_table_set() { table_journal::stop_using(); }

bool table_set_unfinished(const char* base) {
    return table_journal::unfinished(set_file(base, ".JNL"), set_file(base, ".WAL"));
}

bool table_set_log_holds_changes(const char* base) {
    return table_journal::look_log(set_file(base, ".WAL"), {}).records > 0;
}

std::string table_set_log_unwritable(const char* base) { return unwritable_log(set_file(base, ".WAL")); }

bool table_set_log_unusable(const char* base, const std::vector<std::string>& files) {
    return table_journal::look_log(set_file(base, ".WAL"), files).kind ==
           table_journal::LogLook::unusable;
}

int begin_table_change(const std::string& intent) {
    return on_locked_set({}, [&] { return table_journal::begin(store().journal, intent); });
}

int commit_table_change(const ChangeFailureLines& lines) {
    return guarded_table_work([&] {
        int result = finish_open_tables();
        if (table_journal::Result r = table_journal::commit(); !r) {
            store().failed_change_left = r.left;
            report(r, left_line(lines, r.left));
            refresh_open_tables();
            return -1;
        }
        return result;
    });
}

ChangeLeft table_change_left() { return store().failed_change_left; }

int checkpoint_table_set() {
    return on_locked_set({}, [&] { return table_journal::checkpoint(false); });
}

int prepare_table_set_log() {
    return on_locked_set({}, [&] { return table_journal::prepare_log(); });
}

long long table_set_log_records() { return table_journal::log_records(); }

void abandon_table_change() {
    guarded_table_work([&] {
        table_journal::abandon();
        refresh_open_tables();
    });
}

void end_table_set_work() {
    if (table_journal::active()) abandon_table_change();
    unlock_table_set();
}

void store_reset() {
    table_journal::abandon();
    table_journal::unlock();
    table_journal::stop_using();
    table_journal::remove_spent();
    store() = Store{};
}

int place_table_files(const char* base, const std::vector<FileMove>& moves, const std::vector<std::string>& files) {
    return guarded_table_work([&] {
        const std::string log = set_file(base, ".WAL");
        if (table_journal::Result r = table_journal::place(log, moves, files); !r) {
            store().failed_change_left = r.left;
            report(r);
            return -1;
        }
        return 0;
    });
}

int finish_unplaced_table_files(const char* base, const std::vector<std::string>& files) {
    return guarded_table_work([&] {
        bool other = false;
        table_journal::Result r = table_journal::finish_unplaced(set_file(base, ".JNL"), set_file(base, ".WAL"), files,
                                                                 set_file(base, ".CFG"), other);
        if (!r) report(r);
        return !r ? -1 : other ? 1 : 0;
    });
}


int set_aside_table_journal(const std::string& to) {
    return on_locked_set(to, [&] { return table_journal::set_aside(store().journal, to); });
}

int set_aside_table_log(const std::string& to) {
    return on_locked_set(to, [&] { return table_journal::set_aside(store().log, to); });
}

namespace {
// A change of the files like any other: under the machine's hold, which in
// the browser keeps the removal when it lets go.
table_journal::Result remove_spent_held() {
    if (!table_journal::spent_left()) return {};
    const bool holding = !table_journal::locked();
    if (holding) hold_files({}, [] { machine().show_screen(); });
    table_journal::Result r = table_journal::remove_spent();
    if (holding) let_go_of_files();
    return r;
}
}  // namespace

int remove_spent_table_journals() {
    return guarded_table_work([&] {
        const table_journal::Result r = remove_spent_held();
        if (!r) report(r);
        return r ? 0 : -1;
    });
}


namespace {
// A change not yet committed is dropped, as a kill would drop it, and the
// set's lock goes (at once, for a test machine whose exit does not end the
// process); then the spent journals go, before the browser's page keeps the files.
// Nothing is said here: a program that ends well has put its set away itself
// (and said what failed), and one that ends on an error has said enough.
void end_of_program() {
    end_table_set_work();
    remove_spent_held();
}
}  // namespace
