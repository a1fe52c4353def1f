/*
 * Wraps the table kit's set-level exclusion in scoped objects. SetAlone keeps a game off the set,
 * LockedSet holds the lock taken by lock_set, and write_in_one_change runs a writer inside one
 * TableChange that is committed only when the writer succeeds. failed_change_outcome turns what
 * the kit reports after a failed commit into the end of the message.
 */
#include "set/set_change.h"

#include "base/messages.h"
#include "data/game_tables.h"
#include "platform/store/store.h"
#include "platform/tables/file_names.h"
#include "platform/tables/table_kit.h"
#include "set/staging.h"

namespace {
// Whether no file stands for the set's BASE.CFG (in any case, as the kit finds it).
bool no_configuration(const FileSet& set) { return find_table_file(set.cfg_file_name).outcome == FoundFile::missing; }

// wait goes straight to use_table_set_alone, whose result is 0 when the set is had.
int have_alone(const FileSet& set, bool wait) { return use_table_set_alone(set.base_name.c_str(), wait, {}); }
}  // namespace

bool lock_set(const FileSet& set, bool leave_journal) {
    auto waiting = [] { tell("waiting for another program to finish with the set"); };
    TableSetHooks hooks = game_set_hooks(set.base_name, waiting);
    hooks.leave_journal = leave_journal;
    if (lock_table_set(set.base_name.c_str(), hooks) != 0) return false;
    // Runs only with the lock held; folders still locked by a live quizmake are skipped.
    remove_abandoned_staging(set.base_name);
    return true;
}

SetAlone::SetAlone(const FileSet& set, bool wait) : ok_(true) {
    // Without BASE.CFG the set is not had alone and ok_ stays true; the destructor still calls
    // stop_using_table_set.
    if (no_configuration(set)) return;
    // A first try without waiting lets the message say what is being waited for before the
    // blocking call.
    int r = have_alone(set, false);
    const bool game = r == table_set_in_use;
    // Only the two busy results are waited for or explained; any other nonzero result fails
    // silently here.
    if ((game || r == table_set_changing) && wait) {
        tell(set.base_name + (game ? ": waiting for the game being played on this set to end"
                                   : ": waiting for another quizmake command on this set to finish"));
        r = have_alone(set, true);
    } else if (game) {
        tell(set.base_name + ": a game is being played on this set; run this again when it has ended, or add --wait");
    } else if (r == table_set_changing) {
        tell(set.base_name + ": another quizmake command is changing this set; run this again when it has finished, "
                             "or add --wait");
    }
    ok_ = r == 0;
}

SetAlone::~SetAlone() { stop_using_table_set(); }

LockedSet::LockedSet(const FileSet& set, bool leave_journal) : ok_(lock_set(set, leave_journal)) {}

LockedSet::~LockedSet() { end_table_set_work(); }

// The temporary is destroyed at the end of the statement, so the lock is let go right after it is
// taken.
bool finish_unfinished_change(const FileSet& set) { return LockedSet(set).ok(); }

bool write_in_one_change(const std::function<bool()>& write, const std::string& outcome) {
    TableChange change;  // dropped on the way out unless committed
    if (!change.ok()) {
        tell("the change cannot be started; " + outcome);
        return false;
    }
    if (!write()) {
        // Tables are closed before the change's destructor drops the uncommitted change at return.
        close_all_tables();
        tell("writing failed; " + outcome);
        return false;
    }
    if (change.commit() != 0) {
        close_all_tables();
        tell("writing failed; " + failed_change_outcome(outcome));
        return false;
    }
    return true;
}

std::string failed_change_outcome(const std::string& outcome) {
    // Only ChangeLeft::change means the commit reached the files anyway, so outcome is replaced
    // rather than extended.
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
