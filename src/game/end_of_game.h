// The end of the game: the results stored, the all-time champions shown, and
// the end of the program.
#pragma once

// Saves the question pointers, adds every player to the hall of fame, shows the
// champions, restores the screen and ends the program.
[[noreturn]] void end_of_game();
