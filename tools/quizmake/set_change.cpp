#include "set_change.h"

#include "platform/tables/table_kit.h"
#include "startup/file_set.h"

LockedSet::LockedSet(const GameSet& set, bool leave_journal) : ok_(lock_set(set, leave_journal)) {}

LockedSet::~LockedSet() { end_table_set_work(); }

bool finish_unfinished_change(const GameSet& set) { return LockedSet(set).ok(); }

bool write_in_one_change(const GameSet& set, const std::function<bool()>& write, const std::string& outcome) {
    if (begin_table_change() != 0) {
        tell("the change cannot be started; " + outcome);
        return false;
    }
    if (!write()) {
        close_all_tables();
        abandon_table_change();
        tell("writing failed; " + outcome);
        return false;
    }
    if (commit_table_change() != 0) {
        close_all_tables();
        // A journal left behind holds the old bytes of what could not be put back at once.
        bool left = table_set_unfinished(set.base.c_str());
        tell("writing failed; " + outcome + (left ? " once the set is next opened (by quizmake or the game)" : ""));
        return false;
    }
    return true;
}
