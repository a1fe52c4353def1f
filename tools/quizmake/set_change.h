// Changes to a game set as the game makes them: one program at a time (the
// set's lock), all or nothing (the table kit's journal), and whatever a killed
// program left unfinished finished first, the game's own end included.
#pragma once

#include "game_set.h"

// One change: the lock taken and a change begun for the life of the object.
// Writes through the table kit are held until commit(); a change that is not
// committed is dropped. Inside another change of this program it joins that
// one, whose commit makes them both.
class SetChange {
public:
    explicit SetChange(const GameSet& set);
    ~SetChange();
    SetChange(const SetChange&) = delete;
    SetChange& operator=(const SetChange&) = delete;
    bool ok() const { return ok_; }
    // True when the change is in the files; false after the failure is printed
    // (nothing changed then).
    bool commit();

private:
    bool ok_ = false;
    bool joined_ = false;
    bool locked_ = false;
};

// Finishes the change a killed program left in the set, if its journal is
// there. False after the failure is printed.
bool finish_unfinished_change(const GameSet& set);
