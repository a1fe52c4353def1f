// The six question tables, one per category, and the rotation through their records.
#pragma once

#include "data/game_tables.h"

// Opens the six tables named by question_file_names and looks up their fields.
void open_question_tables();
// Moves category c's table (the selected table) to its next record, wrapping to record 1.
void advance_question(int category);
// The pointers this game moved: each category's current record where it is
// not the one read when the game started.
PointerMoves moved_question_pointers();
// Closes the question tables and writes the pointers this game moved into the configuration table.
void save_question_pointers();
