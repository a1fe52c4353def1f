#include "game/winner.h"

#include <cstring>

#include "game/melody.h"
#include "game/set_text.h"
#include "globals.h"
#include "services/keyboard.h"
#include "platform/machine.h"
#include "platform/screen/screen.h"
#include "platform/texts.h"

void upper_case_names() {
    for (int p = 0; p < game.player_count; ++p)
        for (char* ch = game.players[p].name; *ch; ++ch)
            *ch = name_capital(*ch);
}

namespace {
int highest_score() {
    int best = game.players[0].points;
    for (int p = 1; p < game.player_count; ++p)
        if (game.players[p].points > best) best = game.players[p].points;
    return best;
}

int count_with_score(int score) {
    int n = 0;
    for (int p = 0; p < game.player_count; ++p)
        if (game.players[p].points == score) ++n;
    return n;
}

void close_game_screen() {
    wn_close(game.counter_window);
    wn_close(game.answers_window);
    wn_close(game.questions_window);
    wn_close(game.players_window);
    wn_close(game.spinner_window);
    wn_close(game.message_window);
}

void show_single_winner(int best) {
    wn_locate(game.winner_window, 2, 8);
    // TRANSLATORS: the winner's window, from its 9th column: at most 17 columns.
    wn_print_own_text(game.winner_window, "%s", tr("THE WINNER IS"));
    int p = 0;
    while (game.players[p].points != best) ++p;
    const int n = static_cast<int>(std::strlen(game.players[p].name));
    wn_locate(game.winner_window, 4, 14 - (n + 1) / 2);  // near the middle of the row
    wn_print_set_text(game.winner_window, game.players[p].name);
    wn_locate(game.winner_window, 6, 7);
    // TRANSLATORS: the winner's window, from its 8th column: at most 18 columns with the points.
    wn_print_own_text(game.winner_window, trn("WITH %d POINTS", "WITH %d POINTS", static_cast<unsigned long>(best)),
                      best);
}

void show_tie(int best) {
    wn_locate(game.winner_window, 1, 8);
    // TRANSLATORS: the winner's window, from its 9th column: at most 17 columns.
    wn_print_own_text(game.winner_window, "%s", tr("WE HAVE A TIE!"));
    wn_locate(game.winner_window, 2, 7);
    // TRANSLATORS: the winner's window, from its 8th column: at most 18 columns.
    wn_print_own_text(game.winner_window, "%s", tr("THE WINNERS ARE:"));
    int row = 4;
    for (int p = 0; p < game.player_count; ++p) {
        if (game.players[p].points != best) continue;
        wn_locate(game.winner_window, row++, 11);
        wn_print_set_text(game.winner_window, game.players[p].name);
    }
}
}  // namespace

void announce_winner() {
    upper_case_names();
    const int best = highest_score();
    const bool tie = game.player_count >= 2 && count_with_score(best) >= 2;
    close_game_screen();
    game.winner_window = window_open(0, 5, 25, 29, 9, game.window_attr, game.border_attr);
    if (tie)
        show_tie(best);
    else
        show_single_winner(best);
    bios_park_cursor();
    // Keys typed during the last turn must not cut the melody short.
    flush_keyboard();
    // A key is looked at only between plays, and left waiting.
    const ExpectedInput any_key(InputKind::any_key);
    for (int plays = 1; plays < 6 && !key_pressed(); ++plays) play_melody(game.victory_melody);
}
