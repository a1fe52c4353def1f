/*
 * Scores a correct answer by marking the category won, setting game_over only when all six are
 * won, and counting the points up one by one; it then advances the category's table, which
 * show_question left selected.
 */
#include "game/scoring.h"

#include "game/question_rotation.h"
#include "globals.h"
#include "services/delay.h"

void clear_countdown_bar() {
    for (int row = 0; row < 20; ++row) wn_putsa(game.counter_window, row, 5, "     ", counter_attr);
}

void score_correct_answer(int p) {
    Player& player = game.players[p];
    const int c = game.current_category;
    // Each player has 9 columns; category c sits at column 9p + c + 3, e.g. player 1, category 2
    // at column 14.
    wn_putsa(game.players_window, 1, 9 * p + c + 3, won_mark, category_mark_attr[c - 1]);
    player.won[c - 1] = 1;
    game.game_over = 1;
    for (int k = 0; k < 6; ++k) {
        if (player.won[k] == 0) {
            game.game_over = 0;
            break;
        }
    }
    // The total climbs one point at a time with a rising tone.
    for (int i = 0; i < game.question_points; ++i) {
        ++player.points;
        wn_locate(game.players_window, 2, 9 * p + 4);
        wn_printf(game.players_window, "%6d", player.points);
        play_tone(100 + i, 1);
        wait_hundredths(1);
    }
    clear_countdown_bar();
    ++player.correct;
    wait_hundredths(80);
    advance_question(c);
}
