#include "startup/game_screen.h"

#include "game/set_text.h"
#include "globals.h"
#include "platform/screen/screen.h"
#include "platform/texts.h"

WindowHandle open_game_window(int row, int col, int width, int height, const char* title) {
    WindowHandle wn = window_open(0, row, col, width, height, game.window_attr, game.border_attr);
    if (title) {
        // Only the title is bright: the border was drawn at the open and keeps its colour.
        int border = wn_border_attr(wn);
        wn_set_border_attr(wn, border | 0x08);
        TextPage own_page(texts_page());
        wn_title(wn, title);
        wn_set_border_attr(wn, border);
    }
    return wn;
}

void build_game_screen() {
    game.game_over = 0;
    for (Player& p : game.players) {
        p.points = p.correct = p.wrong = 0;
        for (auto& won : p.won) won = 0;
    }

    // TRANSLATORS: a window's title on its top border, at most 13 columns.
    game.counter_window = open_game_window(1, 2, 11, 20, tr("COUNTER"));
    static const char* const point_labels[10] = {"100", " 90", " 80", " 70", " 60", " 50", " 40", " 30", " 20", " 10"};
    for (int i = 0; i < 10; ++i) wn_puts(game.counter_window, 2 * i, 1, point_labels[i]);

    game.message_window = open_game_window(1, 17, 40, 1, nullptr);
    // TRANSLATORS: a window's title on its top border, at most 42 columns.
    game.answers_window = open_game_window(11, 17, 40, 4, tr("ANSWERS"));
    // TRANSLATORS: a window's title on its top border, at most 42 columns.
    game.questions_window = open_game_window(5, 17, 40, 3, tr("QUESTIONS"));
    // TRANSLATORS: a window's title on its top border, at most 42 columns.
    game.players_window = open_game_window(18, 17, 40, 3, tr("PLAYERS"));
    // TRANSLATORS: a window's title on its top border, at most 17 columns.
    game.spinner_window = open_game_window(1, 61, 15, 20, tr("SPINNER"));
    for (int cycle = 0; cycle < 3; ++cycle)
        for (int n = 1; n <= 6; ++n)
            wn_put_set_text(game.spinner_window, 6 * cycle + n, 0, game.category_tables[n - 1].label.c_str(),
                            game.window_attr);
}
