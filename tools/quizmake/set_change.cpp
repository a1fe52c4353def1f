/*
 * The lock and change helpers for a GameSet, with the kit's change driven by explicit begin,
 * abandon and commit calls instead of a scoped change object.
 */
#include "set_change.h"

#include "platform/tables/table_kit.h"
#include "startup/file_set.h"

LockedSet::LockedSet(const GameSet& set, bool leave_journal) : ok_(lock_set(set, leave_journal)) {}

LockedSet::~LockedSet() { end_table_set_work(); }

// The temporary LockedSet lets go of the lock at the end of the statement.
bool finish_unfinished_change(const GameSet& set) { return LockedSet(set).ok(); }

bool write_in_one_change(const std::function<bool()>& write, const std::string& outcome) {
    if (begin_table_change() != 0) {
        tell("the change cannot be started; " + outcome);
        return false;
    }
    // After a failed write, tables are closed before the change is abandoned. A failed begin
    // returns at once, and a failed commit closes tables before failed_change_outcome reads what
    // the change left.
    if (!write()) {
        close_all_tables();
        abandon_table_change();
        tell("writing failed; " + outcome);
        return false;
    }
    if (commit_table_change() != 0) {
        close_all_tables();
        tell("writing failed; " + failed_change_outcome(outcome));
        return false;
    }
    return true;
}

std::string failed_change_outcome(const std::string& outcome) {
    switch (table_change_left()) {
    case ChangeLeft::nothing:
        return outcome;
    case ChangeLeft::to_finish:  // the journal holds the old bytes of what could not be put back at once
        return outcome + " once the set is next opened (by quizmake or the game)";
    case ChangeLeft::change:
        break;
    }
    return "the change was made all the same";
}
