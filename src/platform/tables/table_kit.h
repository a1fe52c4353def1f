// The table kit: dBASE III tables (.DBF) and their .NDX indexes, worked through
// one selected table at a time. Every failure it detects is reported through
// the error handler (by default the full-screen error page) before the
// operation returns its negative result.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using TableHandle = std::int16_t;
using IndexHandle = std::int16_t;
using FieldRef = std::int32_t;

TableHandle open_table(const char* name);
FieldRef field_ref(const char* name);  // -1 when the selected table has no such field
void select_table(TableHandle table);
int go_record(std::int32_t n);          // 0, 1 or -1
std::int32_t record_number();
int skip_records(std::int32_t n);       // 0, 1, 3 or -1
int go_bottom();                        // 0, 3 or -1
int d4seek(const char* key);            // 0, 1, 2, 3 or -1
double numeric_value(FieldRef field);
const char* text_value(FieldRef field);  // nullptr for -1
int replace_field(FieldRef field, const char* text);
int replace_field(FieldRef field, double value);
int write_record(std::int32_t n);       // 0; -1 on failure; -2 refused by a unique index
IndexHandle open_index(const char* name);
void select_index(IndexHandle index);  // a negative handle: no index, record-number order
int close_table();
int close_all_tables();

// A failure the kit reports: its number, its text and the detail lines.
struct TableError {
    int number;
    std::string text;
    std::vector<std::string> details;
};
// Who hears of failures. The game shows the error page; the authoring tool prints them.
using TableErrorHandler = void (*)(const TableError& error);
void set_table_error_handler(TableErrorHandler handler);  // nullptr: the error page
// Passes a failure found outside the kit (a table that lacks a field the game
// reads) to the current handler, so it is shown like the kit's own.
void report_table_error(const TableError& error);

// ---- Beyond what the game calls: making tables, for the authoring tool and tests.
struct FieldSpec {
    std::string name;  // at most 10 characters
    char type;         // 'C' or 'N' (also 'D', 'L', 'F')
    int width;
    int decimals = 0;
};
// Creates an empty table (emptying any file of that name; a symbolic link is
// refused, never written through) and opens it as the selected table.
TableHandle create_table(const char* name, const std::vector<FieldSpec>& fields);
// Creates an index on the selected table from its records and opens it as that
// table's selected index. The key expression is a field name, UPPER(field), or
// character fields joined by +.
IndexHandle create_index(const char* name, const char* key_expression, bool unique);
// Number of records of the selected table.
std::int32_t record_count();

// ---- A set of tables changed all or nothing, by one program at a time.
//
// A set is the files named from one base name, PATH/BASE: BASE.CFG and the
// rest. Its lock is an flock on BASE.CFG; its journal, BASE.JNL, lies beside it.
// A change holds every write in memory (reads see them) until it is committed:
// then the original bytes go to the journal, which is made durable, the files
// are written in place and made durable, and the journal is marked spent (and
// removed when the program ends). A program
// killed at any point leaves the old files or the new ones, once the next
// taker of the lock has finished what the journal shows.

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
    // Takes the lock and leaves what lies at BASE.JNL as it is, to look at it or set it aside.
    bool leave_journal = false;
};

// Takes the set's lock, waiting while another program holds it; finishes the
// change a killed program left unfinished; reads every open table's header and
// index afresh. 0, or -1 after the error page.
int lock_table_set(const char* base, const TableSetHooks& hooks);
void unlock_table_set();

// A set's use, apart from its lock: programs that read the set throughout
// their run (a game) use it together, each until it ends; a program that
// changes what they read (a rewrite of a whole table) has it alone while it
// works. Taken before the set's lock, never while it is held.
//
// Uses the set with the others that use it, until the program ends or uses
// another: waits while a program has it alone (calling hooks.waiting as
// lock_table_set does). 0, or -1 after the error page.
int use_table_set(const char* base, const TableSetHooks& hooks);
// Has the set alone until stop_using_table_set: 0. While other programs use
// it, table_set_in_use at once, or with wait, waits (calling hooks.waiting as
// lock_table_set does). -1 after the error page.
constexpr int table_set_in_use = 1;
int use_table_set_alone(const char* base, bool wait, const TableSetHooks& hooks);
void stop_using_table_set();
// Whether the set holds a change a killed program left unfinished, which the
// next lock_table_set finishes.
bool table_set_unfinished(const char* base);
// Starts a change of the locked set, carrying an intent (opaque bytes, kept in
// the journal for replay). 0, or -1 after the error page.
int begin_table_change(const std::string& intent = {});
// What a change that failed left of itself.
enum class ChangeLeft {
    nothing,    // every file is as it was
    to_finish,  // its journal, which the next taker of the lock finishes: the
                // original bytes go back, and an intent is carried out again
    change,     // the change stands
};
// The line a failed commit's error page ends with, for each thing it may leave.
struct ChangeFailureLines {
    std::string nothing, to_finish, change;
};
// Writes the dates of the tables written so far, then makes the change
// durable. 0, or -1 after the error page, which gives the system's reason for
// the failure and ends with the one of lines that fits what it left.
int commit_table_change(const ChangeFailureLines& lines = {});
// What the last commit_table_change or place_table_files that failed left.
ChangeLeft table_change_left();
// Drops the held writes; every open table and index is read afresh.
void abandon_table_change();
// Whether a change is open (its writes held).
bool table_change_open();
// Drops an open change and lets go of the lock (tests, and error paths).
void end_table_set_work();
// As the program ends: removes the journals it spent (see the note above),
// each under its set's lock when no other program holds it, and under the
// machine's hold on the files.
void remove_spent_table_journals();

// Moves files made elsewhere (in a private folder beside the set) to their
// names in the set, all or none even when killed: the journal first holds
// what each name held (nothing, or a regular file's bytes), which the next
// taker of the set puts back. The first is BASE.CFG, locked before it has
// its name. A name held by anything but a regular file is refused, and a free
// name is taken only while it is free. 0, or -1 after the error page (what
// the failure left: table_change_left).
struct FileMove {
    std::string from, to;
};
int place_table_files(const char* base, const std::vector<FileMove>& moves);
// Removes the journal that a placement killed before BASE.CFG had its name
// left (nothing had moved): 0. 1 when the journal is another change's, whose
// set is gone, or cannot be used as a journal of the set's files; it is left.
// -1 after the error page (its writer is still at work).
int finish_unplaced_table_files(const char* base, const std::vector<std::string>& files);

// Moves what lies at the locked set's BASE.JNL (taken with leave_journal) to
// the free name `to` beside it, as it lies. 0, or -1 after the error page.
int set_aside_table_journal(const std::string& to);

// As open_table and open_index, for a table the program will write: a file
// that cannot be opened for writing, or whose folder cannot take the journal,
// fails with error 120; a table whose file holds more whole records than its
// header counts fails with error 230, naming it.
TableHandle open_table_for_writing(const char* name);
IndexHandle open_index_for_writing(const char* name);

// Tests: called before every step that changes a file on disk (a write, a
// change of size, a sync, a rename or a removal) with the step and the file;
// when it returns false the step fails as a failed write would, with the
// errno the hook sets (ENOSPC, say; none is a plain failure). nullptr: none.
using TableWriteHook = bool (*)(const char* step, const std::string& path);
void set_table_write_hook(TableWriteHook hook);
