// The game's main loop: turns in rotation until the game is over.
#pragma once

void play_game();
