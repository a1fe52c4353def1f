// The configuration table: labels, name, title, colours, melodies and where
// each category's questions stand, read once at start-up.
#pragma once

// Opens cfg_file_name, takes the set's code page from its header, reads record 1
// into the globals and closes the table.
// A table that cannot be opened or closed, or that lacks a field, ends the program with status 1.
void load_configuration();
