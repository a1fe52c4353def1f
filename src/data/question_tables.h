// The six question tables, one per category, and the rotation through their records.
#pragma once

#include <array>
#include <optional>

#include "platform/tables/table_kit.h"

// The question pointers a game moved, element c-1 for category c: the record
// it moved the pointer to, or nothing where it left the pointer as it found it.
using PointerMoves = std::array<std::optional<double>, 6>;

// Opens the six tables named by question_file_names and looks up their fields.
void open_question_tables();
// Moves category c's table (the selected table) to its next record, wrapping to record 1.
void advance_question(int category);
// The pointers this game moved: each category's current record where it is
// not the one read when the game started.
PointerMoves moved_question_pointers();
// Closes the question tables and writes the pointers this game moved into the configuration table.
void save_question_pointers();
// Writes the moved pointers into the configuration table, which it opens for
// writing and leaves open and selected; a pointer not moved keeps what the
// table holds now (another game may have moved it since this one began).
// Ends the program (status 1) when the table cannot be opened.
TableHandle write_question_pointers(const PointerMoves& moves);
