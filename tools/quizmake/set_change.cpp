#include "set_change.h"

SetChange::SetChange(const GameSet& set) {
    if (table_change_open()) {
        ok_ = joined_ = true;
        return;
    }
    locked_ = lock_set(set);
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
    if (!lock_set(set)) return false;
    unlock_table_set();
    return true;
}
