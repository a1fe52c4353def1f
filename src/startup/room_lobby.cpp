#include "startup/room_lobby.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/set_text.h"
#include "globals.h"
#include "platform/machine.h"
#include "platform/screen/screen.h"
#include "platform/texts.h"
#include "startup/game_screen.h"
#include "startup/player_setup.h"

namespace {

constexpr Keystroke enter_key = make_keystroke(0x1C, '\r');
// How often the lobby looks for seats the phones took.
constexpr std::int64_t seat_look_us = 250'000;
constexpr int text_col = 42;
constexpr int seats_row = 7;
constexpr int name_row = 16;
constexpr int note_row = 20;
// The QR code light on dark, as a phone's camera reads it best.
constexpr int qr_attr = 0x0F;

// Two rows of modules a text row: the upper half block shows the upper module
// light, the lower half block the lower one, the full block both.
void draw_qr(WindowHandle wn, const std::vector<std::string>& qr) {
    auto light = [&](std::size_t y, std::size_t x) { return y >= qr.size() || qr[y][x] != '#'; };
    for (std::size_t y = 0; y < qr.size(); y += 2) {
        std::string cells;
        for (std::size_t x = 0; x < qr[y].size(); ++x) {
            const bool top = light(y, x), bottom = light(y + 1, x);
            cells += static_cast<char>(top && bottom ? 0xDB : top ? 0xDF : bottom ? 0xDC : ' ');
        }
        wn_putsa(wn, static_cast<int>(y / 2), 1, cells.c_str(), qr_attr);
    }
}

void draw_seats(WindowHandle wn, const std::vector<RoomSeat>& seats) {
    for (int i = 0; i < 4; ++i) {
        wn_locate(wn, seats_row + i, text_col);
        wn_printf(wn, "%d. %-28s", i + 1, "");
        if (i >= static_cast<int>(seats.size())) continue;
        const RoomSeat& seat = seats[static_cast<std::size_t>(i)];
        wn_put_set_text(wn, seats_row + i, text_col + 3, seat.name.c_str(), game.window_attr);
        TextPage own_page(texts_page());
        // TRANSLATORS: how a player in the room's lobby plays, after the name: each at most 22 columns.
        const char* how = !seat.phone ? tr("at this keyboard") : seat.connected ? tr("phone") : tr("phone (away)");
        wn_putsa(wn, seats_row + i, text_col + 11, how, game.window_attr);
    }
}

void note(WindowHandle wn, const char* text) {
    TextPage own_page(texts_page());
    wn_locate(wn, note_row, text_col);
    wn_printf(wn, "%-33s", text);
}

// A name typed at the host's keyboard; its first key is already waiting.
void seat_typed_name(WindowHandle wn) {
    char name[10] = "";
    {
        TextPage own_page(texts_page());
        // TRANSLATORS: the room's lobby: the prompt before a name of 6 letters, at most 27 columns.
        wn_gtext(2, 0, 0, wn, name_row, text_col, tr("Name: "), game.window_attr, ' ', 6, name, "", "",
                 name_field_page());
    }
    std::string typed(name);
    typed = typed.substr(0, typed.find(' '));  // the name ends at its first blank, as at the keyboard
    if (!typed.empty()) typed[0] = name_capital(typed[0]);
    wn_locate(wn, name_row, text_col);
    wn_printf(wn, "%-33s", "");
    // TRANSLATORS: the room's lobby: a note, at most 33 columns.
    note(wn, typed.empty() || !machine().seat_at_host(typed) ? tr("That name cannot be seated.") : "");
}

void draw_lobby(WindowHandle wn, const RoomSign& sign) {
    draw_qr(wn, sign.qr);
    TextPage own_page(texts_page());
    wn_locate(wn, 1, text_col);
    // TRANSLATORS: the room's lobby, beside the QR code: each line at most 33 columns.
    wn_printf(wn, "%s", tr("Join with your phone:"));
    wn_locate(wn, 2, text_col);
    wn_printf(wn, "http://%s", sign.address.c_str());
    wn_locate(wn, 4, text_col);
    // TRANSLATORS: the room's lobby: the join code's 4 digits follow, at most 33 columns in all.
    wn_printf(wn, tr("Code: %s"), sign.code.c_str());
    wn_locate(wn, 5, text_col);
    // TRANSLATORS: the room's lobby: "/screen?code=" and the 4 digits follow, at most 16 columns.
    wn_printf(wn, "%s /screen?code=%s", tr("Big screen:"), sign.code.c_str());
    wn_locate(wn, 13, text_col);
    // TRANSLATORS: the room's lobby: two lines, each at most 33 columns.
    wn_printf(wn, "%s", tr("A player without a phone:"));
    wn_locate(wn, 14, text_col);
    // TRANSLATORS: the room's lobby: the second of two lines, at most 33 columns.
    wn_printf(wn, "%s", tr("type a name here, then Enter."));
    wn_locate(wn, 18, text_col);
    // TRANSLATORS: the room's lobby: at most 33 columns.
    wn_printf(wn, "%s", tr("Enter starts the game."));
}

// The seats become the game's players, shown in the players window.
void take_seats(const std::vector<RoomSeat>& seats) {
    game.player_count = static_cast<std::int16_t>(seats.size());
    for (std::size_t i = 0; i < seats.size(); ++i) {
        char* name = game.players[i].name;
        std::memset(name, 0, sizeof game.players[i].name);
        std::memcpy(name, seats[i].name.data(), std::min<std::size_t>(seats[i].name.size(), 6));
        show_player(static_cast<int>(i));
    }
}

}  // namespace

void room_lobby() {
    const RoomSign sign = machine().room_sign();
    // TRANSLATORS: the room's lobby: a window's title on its top border, at most 70 columns.
    const WindowHandle wn = open_game_window(0, 1, 76, 22, tr("PLAYERS, TAKE YOUR PHONES"));
    draw_lobby(wn, sign);
    const ExpectedInput names(InputKind::name);
    std::vector<RoomSeat> shown;
    bool drawn = false;
    for (;;) {
        const std::vector<RoomSeat> seats = machine().room_seats();
        const bool changed = !drawn || seats.size() != shown.size() ||
                             !std::equal(seats.begin(), seats.end(), shown.begin(), [](const auto& a, const auto& b) {
                                 return a.name == b.name && a.phone == b.phone && a.connected == b.connected;
                             });
        if (changed) draw_seats(wn, seats);
        shown = seats;
        drawn = true;
        if (!machine().wait_for_key_until_us(machine().now_us() + seat_look_us)) continue;
        const Keystroke key = machine().peek_key();
        const int ch = key & 0xFF;
        if (key == enter_key && !seats.empty()) break;
        if (ch > ' ' && ch != 0x7F) {
            seat_typed_name(wn);
            continue;
        }
        machine().take_key();  // nothing else is asked for here
        // TRANSLATORS: the room's lobby: a note, at most 33 columns.
        if (key == enter_key) note(wn, tr("Seat a player first."));
    }
    machine().take_key();
    machine().close_room_seats();
    take_seats(machine().room_seats());
    wn_close(wn);
}
