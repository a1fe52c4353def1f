// A change to a game set that holds even when quizmake is killed half-way: the
// set is had alone (no game is played on it meanwhile), then locked (another
// program at work on it is waited for), and
// every write goes through the table kit's journal, so the set is found as it
// was or as the change leaves it, never in between.
#pragma once

#include <functional>
#include <string>

#include "set/set_name.h"
#include "platform/store/store.h"

// Takes the set's lock as the game does: waits (saying so) while another
// program holds it, and first finishes a change a killed program left, a
// game's results included (unless leave_journal: then what lies at BASE.JNL is
// left as it is). False after a printed failure. end_table_set_work() lets go.
bool lock_set(const FileSet& set, bool leave_journal = false);

// The set had alone (use_table_set_alone) for the life of the object, so that
// no game is played on it while it changes: while one is, the command is
// refused at once, saying so, or with wait waits, saying what for. Taken
// before the set's lock. A set without its BASE.CFG has no game played on it.
class SetAlone {
public:
    SetAlone(const FileSet& set, bool wait);
    ~SetAlone();
    SetAlone(const SetAlone&) = delete;
    SetAlone& operator=(const SetAlone&) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_;
};

// The set's lock (lock_set) for the life of the object. Taking it finishes
// what a killed program left unfinished, a game's results included, so what
// is read after it is whole.
class LockedSet {
public:
    explicit LockedSet(const FileSet& set, bool leave_journal = false);
    ~LockedSet();  // drops a change still open and lets go of the lock
    LockedSet(const LockedSet&) = delete;
    LockedSet& operator=(const LockedSet&) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_;
};

// Takes the lock and lets go of it again, so that a change a killed program
// left unfinished is finished before the set is read. False after a printed failure.
bool finish_unfinished_change(const FileSet& set);

// Runs write inside one change of the locked set and commits it. When write
// fails nothing reaches the files. Tells what went wrong, ending with outcome
// ("nothing changed") as far as it is true; true when the change is made.
bool write_in_one_change(const std::function<bool()>& write, const std::string& outcome);

// What the last failed commit or placement left, told: outcome (the files as
// they were) as it is, or once the next program has finished it, or that the
// change was made.
std::string failed_change_outcome(const std::string& outcome);
