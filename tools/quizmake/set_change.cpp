#include "set_change.h"

#include "data/game_tables.h"

namespace {
std::string waiting_for;

void say_waiting() { tell(waiting_for + ": waiting for another program to finish with the set"); }

bool lock(const GameSet& set) {
    waiting_for = set.base;
    return lock_table_set(set.base.c_str(), game_set_hooks(say_waiting)) == 0;
}
}  // namespace

SetChange::SetChange(const GameSet& set) {
    if (table_change_open()) {
        ok_ = joined_ = true;
        return;
    }
    locked_ = lock(set);
    ok_ = locked_ && begin_table_change() == 0;
}

SetChange::~SetChange() {
    if (joined_) return;
    if (table_change_open()) abandon_table_change();
    if (locked_) unlock_table_set();
}

bool SetChange::commit() {
    if (joined_) return true;
    if (!ok_) return false;
    ok_ = false;
    return commit_table_change() == 0;
}

bool finish_unfinished_change(const GameSet& set) {
    if (!table_set_unfinished(set.base.c_str())) return true;
    if (!lock(set)) return false;
    unlock_table_set();
    return true;
}
