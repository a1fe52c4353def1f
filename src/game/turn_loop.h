// The game's main loop: turns in rotation until the game is over (the winner is
// announced after it).
#pragma once

void play_game();
