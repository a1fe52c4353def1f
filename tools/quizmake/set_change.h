// A change to a game set that holds even when quizmake is killed half-way: the
// set is locked (a game being played, or another quizmake, is waited for) and
// every write goes through the table kit's journal, so the set is found as it
// was or as the change leaves it, never in between.
#pragma once

#include <functional>
#include <string>

#include "game_set.h"

// The set's lock (lock_set) for the life of the object. Taking it finishes
// what a killed program left unfinished, a game's results included, so what
// is read after it is whole.
class LockedSet {
public:
    explicit LockedSet(const GameSet& set, bool leave_journal = false);
    ~LockedSet();  // drops a change still open and lets go of the lock
    LockedSet(const LockedSet&) = delete;
    LockedSet& operator=(const LockedSet&) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_;
};

// Takes the lock and lets go of it again, so that a change a killed program
// left unfinished is finished before the set is read. False after a printed failure.
bool finish_unfinished_change(const GameSet& set);

// Runs write inside one change of the locked set and commits it. When write
// fails nothing reaches the files. Tells what went wrong, ending with outcome
// ("nothing changed") as far as it is true; true when the change is made.
bool write_in_one_change(const std::function<bool()>& write, const std::string& outcome);

// What the last failed commit or placement left, told: outcome (the files as
// they were) as it is, or once the next program has finished it, or that the
// change was made.
std::string failed_change_outcome(const std::string& outcome);
