// The game's hold on its set of tables: in use from start-up to the end, and
// locked while start-up checks it and while the end of the game writes it.
#pragma once

// Start-up, before anything is read: uses the set until the program ends
// (see use_table_set), finishes what a killed program left unfinished (the
// results of a game that could not store them are stored, and a line says
// so), then stops the program (error page, status 1) when the
// configuration table, the hall of fame or one of its indexes could not take
// the end of the game's writes. Writes nothing itself.
void prepare_game_set();

// Takes the set's lock, showing a line where the message window stands while
// another program holds it; ends the program with status 1 when it cannot.
void lock_game_set();
