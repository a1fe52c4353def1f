// The all-time hall of fame: a table of every name that played, with the
// totals of its games, and its points and name indexes.
#pragma once

#include <string>

#include "data/player.h"
#include "data/set_files.h"
#include "platform/tables/table_kit.h"

// The hall-of-fame table's fields, looked up once the table is open.
struct HallOfFameFields {
    FieldRef name = -1;
    FieldRef points = -1;
    FieldRef correct = -1;
    FieldRef wrong = -1;
};
// The selected table's hall-of-fame fields; -1 for one it lacks.
HallOfFameFields hall_of_fame_fields();

// Opens the hall of fame and its two indexes for writing (status 1 when one
// cannot be opened) and adds the players, in order, through the name index;
// each name is padded and cut to 6 characters in the player's record. The
// table stays open and selected; points_index is set to its points index.
TableHandle store_in_hall_of_fame(const FileSet& files, Player* players, int count,
                                  IndexHandle& points_index);
// Opens the hall of fame as it stands, to list it (a set that cannot be
// written), with its points index selected; status 1 when one cannot be opened.
void open_hall_of_fame_to_list(const FileSet& files);
// Adds a player's results to the selected hall-of-fame table, found through
// its selected name index; pads and cuts the player's name to 6 characters.
void add_to_hall_of_fame(Player& player, const HallOfFameFields& fields);

// One line of the hall of fame as the champions list and quizmake's hof show
// it. Each total is read as the game's 32-bit numbers read it (a hand-edited
// 9e99 is pinned, not undefined); the answered are the correct and the wrong
// added up after that, so they are never fewer than the correct.
struct HallOfFameRow {
    std::string name;  // as stored, in the set's code page
    long long points = 0, answered = 0, correct = 0, percent = 0;
    bool operator==(const HallOfFameRow&) const = default;
};
// The row of the hall-of-fame record in the selected table's buffer.
HallOfFameRow hall_of_fame_row(const HallOfFameFields& fields);
