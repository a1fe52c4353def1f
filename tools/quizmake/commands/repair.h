// Whole records a table's header does not count: another program, or a write
// cut short between a record and the count behind it, leaves them, and the
// next append would overwrite them (the kit refuses to write to such a table,
// error 230). check reports them; repair counts them.
#pragma once

#include "set/set_name.h"
#include "platform/store/table_journal.h"

// Says for every table of the set that holds uncounted records what its
// count becomes, then writes the counts, and a repaired hall of fame's rebuilt
// indexes, as one change through the set's lock and log: a kill leaves all
// of it or none. Then checkpoints the set: its files synced, its log started
// afresh. With dry_run it only says so, and takes no lock. Returns the exit
// status.
int repair_set(const FileSet& set, bool dry_run);

// The set's journal, BASE.JNL, and what lies there, looked at without the lock.
std::string journal_path(const FileSet& set);
table_journal::Look look_at_journal(const FileSet& set);
// The set's log, BASE.WAL, and what lies there, looked at without the lock.
std::string log_path(const FileSet& set);
table_journal::LogLook look_at_log(const FileSet& set);
// Moves what lies at BASE.JNL aside, to BASE.JNL.bad-DATE, under the set's
// lock, after telling what it held: for a journal the game and quizmake
// refuse, which stops the set on every open. One they can use is finished
// instead. A log (BASE.WAL) that cannot be used goes aside the same way,
// first. With dry_run it only tells. Returns the exit status.
int set_aside_journal(const FileSet& set, bool dry_run);
