// The end of the game on screen: the winner or the tied winners, and the victory melody.
#pragma once

// Takes the game screen down, names the winner (or the tie) in winner_window,
// which stays open, and plays the victory melody until a key, at most five times.
void announce_winner();
