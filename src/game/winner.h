// The end of the game on screen: the winner or the tied winners, and the victory melody.
#pragma once

// The players' names in capitals, as the winner's screen and the hall of fame show them.
void upper_case_names();

// Takes the game screen down, names the winner (or the tie), in capitals, in winner_window,
// which stays open, and plays the victory melody until a key, at most five times.
void announce_winner();
