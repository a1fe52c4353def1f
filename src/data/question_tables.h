// The six question tables, one per category, and the rotation through their records.
#pragma once

#include "platform/tables/table_kit.h"

// Opens the six tables named by question_file_names and looks up their fields.
void open_question_tables();
// Moves category c's table (the selected table) to its next record, wrapping to record 1.
void advance_question(int category);
// Closes the question tables and writes each category's pointer into the configuration table.
void save_question_pointers();
// Writes each category's pointer into the configuration table, which it opens
// for writing and leaves open and selected; ends the program (status 1) when it cannot be opened.
TableHandle write_question_pointers();
