// The end of the game: the results stored, the all-time champions shown, and
// the end of the program.
#pragma once

// Saves the question pointers and adds every player, the names in capitals, to
// the hall of fame, all at once; the hall of fame stays selected through its
// points index. Done as soon as the game is over, before the winner is
// announced: a program ended on the winner's screen (a closed terminal, a
// reloaded page) has kept the results.
void store_results();

// Shows the champions from the hall of fame store_results selected, restores
// the screen and ends the program.
[[noreturn]] void end_of_game();
