// The all-time hall of fame and the end of the program.
#pragma once

#include "platform/tables/table_kit.h"

// Saves the question pointers, adds every player to the hall of fame, shows the
// champions, restores the screen and ends the program.
[[noreturn]] void end_of_game();

// The hall-of-fame table's fields, looked up once the table is open.
struct HallOfFameFields {
    FieldRef name = -1;
    FieldRef points = -1;
    FieldRef correct = -1;
    FieldRef wrong = -1;
};
// Opens the hall of fame and its two indexes for writing (status 1 when one
// cannot be opened) and adds every player, in order, through the name index.
// The table stays open and selected; points_index is set to its points index.
TableHandle store_in_hall_of_fame(IndexHandle& points_index);
// Adds player p's results to the selected hall-of-fame table, found through its
// selected name index; pads and cuts the player's name to 6 characters.
void add_to_hall_of_fame(int player, const HallOfFameFields& fields);
