// Changes to a set of tables, all or nothing, through the set's write-ahead
// log (set_log.cpp): the writes of a change are held in memory
// (table_file.h); at the commit its new bytes, the files' new sizes and an
// opaque intent are appended to the log as one record, which is synced: the
// change is then made. The files are written in place after it, without a
// sync, so that other programs see the change at once; whoever takes the set
// next writes every whole record again, and past the log's bound a checkpoint
// syncs the files and starts the log afresh.
//
// The formats of older versions (a rollback journal BASE.JNL, the log's first
// layout) are read by the lock's taker to bring the set up to date, and never
// written (old_formats.cpp).
//
// One program at a time changes a set: an exclusive flock on one of its files
// (the configuration table), held for the whole change.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/store/store.h"

namespace table_journal {

// What a change that failed left of itself: nothing, its journal to finish, or the change.
using Left = ChangeLeft;

struct Result {
    int error = 0;        // 0, or the kit's error number
    int cause = 0;        // the errno of the step that failed; 0 when none tells
    std::string file;     // the file concerned
    std::string detail;   // newline-separated detail lines
    Left left = Left::nothing;
    explicit operator bool() const { return error == 0; }
};

// Starts a change of the locked set, whose log recover read; every file it
// writes must lie in the journal's folder. Refused while a change is open, an
// unfinished change's journal is there (but the one recover left to replay),
// or after a change that failed, until the set is locked again.
Result begin(const std::string& journal_path, const std::string& intent);
bool active();
// Makes the change durable: one record appended to the log and synced, then
// the files written in place. On failure before the record could reach the
// disk nothing has changed; where it may have, the next taker of the lock
// finds out (to_finish); once it is durable the change stands, and files not
// written now are written by the next taker. The result's left tells which.
Result commit();
// Drops the held writes (files the change makes were never on the disk).
void abandon();

// Finishes what a killed program left: writes again every whole record of the
// set's log at log_path (no sync: it was durable), a log in the first layout
// rewritten in this one first, then finishes a rollback journal an older
// version left. When its change carried an intent and replaying, the journal
// stays and intent is set: the next begin() with that intent may then replace
// it, carrying it out again. files are the set's files (paths or names, in any
// case): a journal or log that names any other, or anything at their names
// that cannot be used, is refused with error 170 before any file is touched.
Result recover(const std::string& journal_path, const std::string& log_path, const std::vector<std::string>& files,
               bool replaying, std::string& intent);

// Past either, the log is checkpointed when a program may spend the syncs.
// Every program checkpoints as it ends, so the bound counts only for one
// that makes many changes: each checkpoint syncs every file the records
// wrote, a cost spread over the records. A lock writes again every record
// since the last checkpoint: 1 MiB at most.
constexpr std::int64_t log_bound_records = 512;
constexpr std::int64_t log_bound_bytes = 1 << 20;

// Syncs the locked set's files and starts its log afresh; with only_when_due,
// only when the log is past its bound (512 records or 1 MiB). A program that
// lets go of a set whose log holds records checkpoints it as it ends
// (remove_spent), when no other program holds the lock.
Result checkpoint(bool only_when_due);
// Makes the locked set's log where there is none, its name durable.
Result prepare_log();
// How many records the locked set's log holds.
std::int64_t log_records();

// What lies at a log's name, looked at without a lock and changing nothing.
struct LogLook {
    enum Kind { nothing, usable, unusable } kind = nothing;
    std::string what, fault;
    std::int64_t records = 0, bytes = 0;
    bool written_meanwhile = false;  // unusable as another program changed a file since: fault names it
};
LogLook look_log(const std::string& log_path, const std::vector<std::string>& files);

// What lies at a journal's name, as recover judges it, and what a journal there holds.
struct Look {
    enum Kind {
        nothing,
        spent,       // a committed change's: it means nothing
        unfinished,  // a change to finish: recover puts back what it holds
        cut_short,   // by a crash while it was written: recover removes it
        unusable,    // no journal recover can use: fault says why
    } kind = nothing;
    std::string what;   // in words: "a file of 120 bytes", "a FIFO", "a folder", ...
    std::string fault;  // unusable: why
    // As far as a journal could be read: its change's intent, and the files
    // it would put back (a few of each file's byte ranges).
    std::string intent;
    struct File {
        std::string name;
        std::int64_t size = -1;  // before the change; -1: the change made it
        std::int64_t regions = 0, bytes = 0;
        std::vector<std::pair<std::int64_t, std::int64_t>> ranges;  // [from, to)
    };
    std::vector<File> files;
};
// Looks without a lock, reads a journal without trusting it, and changes nothing.
Look look(const std::string& journal_path, const std::vector<std::string>& files);
// Moves what lies at the journal's name to the free name `to` beside it, as it lies.
Result set_aside(const std::string& journal_path, const std::string& to);

// Whether an older version's journal (or one cut short) lies at
// journal_path, or a log in the first layout at log_path.
bool unfinished(const std::string& journal_path, const std::string& log_path);

// Moves files made elsewhere to their names beside the log, all or none
// (placement.cpp): the first is the set's lock file; files are the set's.
// Where the set is locked its log takes the record; otherwise none may be there.
using Move = FileMove;
Result place(const std::string& log_path, const std::vector<Move>& moves, const std::vector<std::string>& files);
// Finishes what a place() killed before BASE.CFG (lock_path) had its name
// left: its log's record is carried out, or a log holding nothing removed (an
// older version's journal of a placement that moved nothing, removed). Refused
// while its writer is still at work; a log or journal of any other change is
// left, and other set.
Result finish_unplaced(const std::string& journal_path, const std::string& log_path,
                       const std::vector<std::string>& files, const std::string& lock_path, bool& other);

// Takes an exclusive lock on the file at path. While another program holds it,
// waits without spinning; after a second, and at every check after that,
// calls waiting (first: the first call).
Result lock(const std::string& path, const std::function<void(bool first)>& waiting);
// Checkpoints and removes the log of the set this program let go of, under
// its lock when no other program holds it; also done when the program's
// statics go.
Result remove_spent();
// Whether a log is left for remove_spent.
bool spent_left();
void unlock();
bool locked();

// A second lock on the same file, apart from the one above: a set's use.
// Programs that read the set throughout their run share it; one that changes
// what they read has it alone. It is taken before the lock above and never
// waited for while that is held, so that neither waits for the other in turn.
// One use at a time: a new one lets go of the last. With wait false, alone
// gives up at once while others use the set (busy says whether games share it
// or another program has it alone); otherwise it waits as lock does, calling
// waiting.
enum class Use { shared, alone };
enum class Busy { no, shared, alone };
Result use(const std::string& path, Use how, bool wait, const std::function<void(bool first)>& waiting, Busy& busy);
void stop_using();

}  // namespace table_journal
