// The code page of the game's set, read from its tables' headers at start-up.
#pragma once

// From the configuration table, the selected table: the set's page, whether
// its header names it; the machine reads typed characters in it.
void take_game_code_page();
// The language of the program's own words for the set's page: the first of
// the languages asked for (the command line's, else the locale's) that has a
// catalog, where the page holds every letter of it; English otherwise.
void choose_game_language();
// Once the question tables are open: every table of the set must be in the
// configuration table's page, else the error page names the ones that are
// not and the program ends with status 1.
void check_game_code_pages();
