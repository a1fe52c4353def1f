#include "game/turn_loop.h"

#include "game/turn.h"
#include "globals.h"

void play_game() {
    game.game_over = 0;
    while (!game.game_over) {
        // Player 0 always plays; the others as far as player_count goes.
        for (int p = 0; p < 4 && (p == 0 || p < game.player_count); ++p) {
            game.turn_done = 0;
            // A correct answer keeps the turn with the same player.
            do {
                play_turn(p);
            } while (!game.turn_done);
            if (game.game_over) break;
        }
    }
}
