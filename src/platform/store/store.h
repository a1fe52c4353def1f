// The store: a set of tables changed all or nothing, by one program at a time.
//
// A set is the files named from one base name, PATH/BASE: BASE.CFG and the
// rest. Its lock is an flock on BASE.CFG; its write-ahead log, BASE.WAL, lies
// beside it. A change holds every write in memory (reads see them) until it
// is committed: then its new bytes go to the log as one record, which is
// synced (the one sync a change costs), and the files are written in place
// without a sync. A program killed, or a machine cut off, at any point leaves
// the old set or the new one once the next taker of the lock has written the
// log's records again; until then, after a power cut, the tables may hold old
// bytes. The log is checkpointed (the files synced, the log started afresh)
// as each program ends, and as the lock is taken past its bound (512 records
// or 1 MiB). A rollback journal, BASE.JNL, or a log in the first layout, left
// by an older version, is read once to bring the set up to date, never written.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/tables/table_file.h"  // the write hook and the disk recorder, for tests

struct TableSetHooks {
    // Called once when the lock has been waited for a second (another program
    // holds it); the screen is shown after it and at every check that follows.
    void (*waiting)() = nullptr;
    // Called when a killed program left an unfinished change that carried an
    // intent: after its original bytes are back, inside a new change with the
    // same intent, to do its work again. 0 when done; the change is then committed.
    std::function<int(const std::string& intent)> replay;
    // The set's files (BASE.CFG and the rest; paths or names, in any case):
    // the only files a journal may name. One that names another, or anything
    // at BASE.JNL that cannot be used as a journal (a FIFO, a folder, a link, a
    // file beyond the limits of table_limits.h), is refused with error 170
    // before any file is touched, and left where it is.
    std::vector<std::string> files;
    // Detail lines (newline-separated) that error 170 ends with: what to do.
    std::string journal_help;
    // Takes the lock and leaves what lies at BASE.JNL and BASE.WAL as it is, to
    // look at it or set it aside (no change can be made then).
    bool leave_journal = false;
    // Whether a log past its bound is checkpointed as the lock is taken;
    // otherwise the program checkpoints it as it ends (a game, whose player
    // waits for the champions, never spends the syncs before they are shown).
    bool checkpoint_now = true;
};

// Takes the set's lock, waiting while another program holds it; writes the
// log's records again and finishes the change a killed program left
// unfinished; reads every open table's header and index afresh. 0, or -1
// after the error handler.
int lock_table_set(const char* base, const TableSetHooks& hooks);
void unlock_table_set();

// A set's use, apart from its lock: programs that read the set throughout
// their run (a game) use it together, each until it ends; a program that
// changes what they read (a rewrite of a whole table) has it alone while it
// works. Taken before the set's lock, never while it is held.
//
// Uses the set with the others that use it, until the program ends or uses
// another: waits while a program has it alone (calling hooks.waiting as
// lock_table_set does). 0, or -1 after the error handler.
int use_table_set(const char* base, const TableSetHooks& hooks);
// Has the set alone until stop_using_table_set: 0. While other programs use
// it, at once table_set_in_use (games share it) or table_set_changing
// (another program has it alone), or with wait, waits (calling hooks.waiting
// as lock_table_set does). -1 after the error handler.
constexpr int table_set_in_use = 1;
constexpr int table_set_changing = 2;
int use_table_set_alone(const char* base, bool wait, const TableSetHooks& hooks);
void stop_using_table_set();
// Whether the set holds a change a killed program left unfinished, which the
// next lock_table_set finishes.
bool table_set_unfinished(const char* base);
// Whether the set's log holds changes not yet checkpointed (which the tables
// may lack after a power cut): the next lock_table_set writes them again.
bool table_set_log_holds_changes(const char* base);
// Where the set's log holds changes and its folder cannot be written
// (read-only media), what to do about it, in the words lock_table_set refuses
// the set with (error 170); "" otherwise.
std::string table_set_log_unwritable(const char* base);
// Whether what lies at the set's log name is one the next lock_table_set,
// given the set's files, refuses (error 170).
bool table_set_log_unusable(const char* base, const std::vector<std::string>& files);
// Starts a change of the locked set, carrying an intent (opaque bytes, kept in
// the journal for replay). 0, or -1 after the error handler.
int begin_table_change(const std::string& intent = {});
// What a change that failed left of itself.
enum class ChangeLeft {
    nothing,    // every file is as it was
    to_finish,  // what the next taker of the lock finishes: a record in the
                // log that may have reached the disk (the change is then made)
    change,     // the change stands (in the log, should the files not hold it yet)
};
// The line a failed commit's error report ends with, for each thing it may leave.
struct ChangeFailureLines {
    std::string nothing, to_finish, change;
};
// Writes the dates of the tables written so far, then makes the change
// durable. 0, or -1 after the error handler, which gives the system's reason for
// the failure and ends with the one of lines that fits what it left.
int commit_table_change(const ChangeFailureLines& lines = {});
// What the last commit_table_change or place_table_files that failed left.
// After a failed commit no change is begun until the set is locked again.
ChangeLeft table_change_left();
// Syncs the locked set's files and starts its log afresh. 0, or -1 after the error handler.
int checkpoint_table_set();
// Makes the locked set's log where there is none, with its folder synced, so
// that the next change costs one sync (a game, at start-up, for its end). The
// program's end removes it as ever. 0, or -1 after the error handler.
int prepare_table_set_log();
// How many records the locked set's log holds (changes since its last checkpoint).
long long table_set_log_records();
// Drops the held writes; every open table and index is read afresh.
void abandon_table_change();
// Drops an open change and lets go of the lock (tests, and error paths).
void end_table_set_work();
// Drops an open change, lets go of the set's lock and use, removes the
// journals this program spent and forgets the machine's hold, the set's log
// and the last failure: the store as a program starts with it (tests).
// Reports nothing.
void store_reset();
// As the program ends (or a quizmake command): removes the journals it spent
// and checkpoints the log of the set it let go of, each under its set's lock
// when no other program holds it, and under the machine's hold on the files.
// 0, or -1 after the error handler: the checkpoint failed (the log keeps its
// changes for the next program).
int remove_spent_table_journals();

// Moves files made elsewhere (in a private folder beside the set) to their
// names in the set, all or none even when killed: one record of the set's
// log holds their bytes, which the next taker of the set (or the next
// placement, where BASE.CFG did not get its name) writes again. The first is
// BASE.CFG, locked before it has its name; files are the set's. A set that
// exists must be locked. A name held by anything but a regular file is
// refused, and a free name is taken only while it is free. 0, or -1 after
// the error handler (what the failure left: table_change_left).
struct FileMove {
    std::string from, to;
};
int place_table_files(const char* base, const std::vector<FileMove>& moves, const std::vector<std::string>& files);
// Finishes what a placement killed before BASE.CFG had its name left: its
// record is carried out, or a log holding nothing removed: 0. 1 when the log
// (or an older version's journal) is another change's, whose set is gone, or
// cannot be used; it is left. -1 after the error handler (its writer is still
// at work).
int finish_unplaced_table_files(const char* base, const std::vector<std::string>& files);

// Moves what lies at the locked set's BASE.JNL (taken with leave_journal) to
// the free name `to` beside it, as it lies. 0, or -1 after the error handler.
int set_aside_table_journal(const std::string& to);
// The same for what lies at its BASE.WAL.
int set_aside_table_log(const std::string& to);

// One change of the locked set, all or nothing: begun by the constructor,
// made durable by commit(), dropped by the destructor unless committed.
class TableChange {
public:
    explicit TableChange(const std::string& intent = {}) : ok_(begin_table_change(intent) == 0) {}
    ~TableChange() {
        if (ok_ && !committed_) abandon_table_change();
    }
    TableChange(const TableChange&) = delete;
    TableChange& operator=(const TableChange&) = delete;

    // Whether the change began (the handler has heard why not).
    bool ok() const { return ok_; }
    // As commit_table_change; after a failure nothing is left to abandon.
    int commit(const ChangeFailureLines& lines = {}) {
        committed_ = true;
        return commit_table_change(lines);
    }

private:
    bool ok_;
    bool committed_ = false;
};

// How the set's lock and use reach a machine whose files cannot be locked
// (the browser's tabs): the store holds the files while it holds a set's
// lock, once for each time it takes it, and uses them with the set's use.
// Each hook waits as Machine::hold_files and use_files do, calling waiting once
// after a second. Whoever runs the store installs them; none: nothing to do.
struct TableFileHold {
    void (*hold)(const std::string& lock_path, const std::function<void()>& waiting) = nullptr;
    void (*let_go)() = nullptr;
    void (*use)(const std::string& lock_path, const std::function<void()>& waiting) = nullptr;
};
void set_table_file_hold(const TableFileHold& hold);
