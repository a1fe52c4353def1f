// The configuration table: labels, name, title, colours, melodies and where
// each category's questions stand, read once at start-up.
#pragma once

#include <cstdint>

// Opens cfg_file_name, reads record 1 into the globals and closes the table.
// A table that cannot be opened or closed, or that lacks a field, ends the program with status 1.
void load_configuration();

// A number from the table as the game's 16-bit integer: the fraction dropped
// (toward zero), values beyond -32768..32767 held at the nearest limit.
std::int16_t table_int16(double value);
