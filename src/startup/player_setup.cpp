#include "startup/player_setup.h"

#include <cstring>
#include <optional>
#include <string>

#include "game/set_text.h"
#include "globals.h"
#include "services/delay.h"
#include "services/keyboard.h"
#include "platform/machine.h"
#include "platform/player_name.h"
#include "platform/screen/screen.h"
#include "platform/texts.h"
#include "platform/screen/entry_fields.h"
#include "startup/room_lobby.h"

void enter_player_name(int i) {
    // TRANSLATORS: the message line (40 columns) with a 6-letter name field after it: at most 33 columns.
    static const char* const prompts[4] = {N_("Enter the first player's name: "), N_("Enter the second player's name: "),
                                            N_("Enter the third player's name: "), N_("Enter the fourth player's name: ")};
    char* name = game.players[i].name;
    // What is no name is asked again; the field comes back showing what was typed.
    std::optional<std::string> typed;
    {
        const ExpectedInput typing(InputKind::name);
        TextPage own_page(texts_page());
        do {
            wn_gtext(2, 0, 0, game.message_window, 0, 1, tr(prompts[i]), game.window_attr, ' ', 6, name, "", "",
                     name_field_page());
            typed = player_name(name, game.code_page);
        } while (!typed);
    }
    std::memset(name, 0, sizeof game.players[i].name);
    std::memcpy(name, typed->data(), typed->size());
    wn_clr(game.message_window);
    show_player(i);
}

void show_player(int i) {
    wn_put_set_text(game.players_window, 0, 9 * i + 4, game.players[i].name, game.window_attr);
    wn_locate(game.players_window, 2, 9 * i + 4);
    wn_printf(game.players_window, "%6d", game.players[i].points);
}

void enter_players() {
    flush_keyboard();  // the key that cut the title screen short is not an answer
    if (machine().has_room()) {
        room_lobby();
    } else {
        char count_buffer[8] = "";
        {
            const ExpectedInput count(InputKind::player_count);
            TextPage own_page(texts_page());
            // TRANSLATORS: the message line (40 columns) with a one-digit field after it: at most 37 columns.
            wn_gint(2, 0, 0, game.message_window, 0, 1, tr("How many players? (1-4): "), game.window_attr, ' ',
                    &game.player_count, 1, 1, 4, count_buffer, "", "");
        }
        enter_player_name(0);
        for (int i = 1; i < 4; ++i)
            if (game.player_count > i) enter_player_name(i);
    }

    sound_on = 1;
    char sound_buffer[3] = "  ";
    const ExpectedInput yes_no(InputKind::yes_no);
    TextPage own_page(texts_page());
    // TRANSLATORS: the message line with a one-letter field after it: at most 37 columns.
    // The letters are those of "YN" (yes and no keys).
    wn_gbool(2, 0, 0, game.message_window, 0, 1, tr("Would you like the sound on? (Y/N) : "), game.window_attr, ' ',
             &sound_on, sound_buffer, "", "");
    wn_clr(game.message_window);
}
