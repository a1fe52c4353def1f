#include "startup/room_lobby.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "game/set_text.h"
#include "globals.h"
#include "platform/keys/pc_keys.h"
#include "platform/machine.h"
#include "platform/player_name.h"
#include "platform/screen/screen.h"
#include "platform/texts.h"
#include "startup/game_screen.h"
#include "startup/player_setup.h"

namespace {

// The host's keys for the room: F5 then a seat's number frees it, F6 lets the
// away phones go, F7 draws a new code.
constexpr Keystroke free_seat_key = pc_key::f5;
constexpr Keystroke drop_away_key = pc_key::f6;
constexpr Keystroke new_code_key = pc_key::f7;
constexpr int text_col = 42;
constexpr int guessed_row = 3;
constexpr int seats_row = 7;
constexpr int keys_row = 11;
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

// Where a seat's player is: at the keyboard, or its team's phones.
std::string seat_phones(const RoomSeat& seat) {
    char text[80];
    const unsigned long phones = static_cast<unsigned long>(seat.phones);
    // TRANSLATORS: how a player in the room's lobby plays, after the name: each at most 22 columns.
    if (!seat.phone && phones == 0) return tr("at this keyboard");
    if (!seat.phone)  // TRANSLATORS: a seat at the keyboard that phones joined too, at most 22 columns.
        std::snprintf(text, sizeof text, trn("keyboard, %lu phone", "keyboard, %lu phones", phones), phones);
    else if (phones <= 1)
        return seat.away ? tr("phone (away)") : tr("phone");
    else if (seat.away == 0)  // TRANSLATORS: a seat that is a team of phones, at most 22 columns.
        std::snprintf(text, sizeof text, trn("%lu phones", "%lu phones", phones), phones);
    else  // TRANSLATORS: a team of phones and how many of them are away, at most 22 columns.
        std::snprintf(text, sizeof text, trn("%lu phones, %d away", "%lu phones, %d away", phones), phones, seat.away);
    return text;
}

void draw_seats(WindowHandle wn, const std::vector<RoomSeat>& seats) {
    for (int i = 0; i < 4; ++i) {
        wn_locate(wn, seats_row + i, text_col);
        wn_printf(wn, "%d. %-28s", i + 1, "");
        if (i >= static_cast<int>(seats.size())) continue;
        const RoomSeat& seat = seats[static_cast<std::size_t>(i)];
        wn_put_set_text(wn, seats_row + i, text_col + 3, seat.name.c_str(), game.window_attr);
        TextPage own_page(texts_page());
        wn_putsa(wn, seats_row + i, text_col + 11, seat_phones(seat).c_str(), game.window_attr);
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
    const std::optional<std::string> typed = player_name(name, game.code_page);
    wn_locate(wn, name_row, text_col);
    wn_printf(wn, "%-33s", "");
    // TRANSLATORS: the room's lobby: a note, at most 33 columns.
    note(wn, !typed || !machine().seat_at_host(*typed) ? tr("That name cannot be seated.") : "");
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
    wn_locate(wn, keys_row, text_col);
    // TRANSLATORS: the room's lobby: the host's key to free a seat (F5, then its number), at most 33 columns.
    wn_printf(wn, "%s", tr("F5 1-4 frees a seat."));
    wn_locate(wn, keys_row + 1, text_col);
    // TRANSLATORS: the room's lobby: the host's key to let every away phone go, at most 33 columns.
    wn_printf(wn, "%s", tr("F6 lets away phones go."));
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

// Says so while someone tries code after code: a new code ends it.
void draw_guessed(WindowHandle wn, bool guessed) {
    wn_locate(wn, guessed_row, text_col);
    TextPage own_page(texts_page());
    // TRANSLATORS: the room's lobby: someone tries code after code; F7 draws a new one. At most 33 columns.
    wn_printf(wn, "%-33s", guessed ? tr("Wrong codes tried: F7 new code.") : "");
}

// The host's keys for seats and the code; false for any other key.
bool room_key(WindowHandle wn, Keystroke key, bool& freeing) {
    const int ch = key & 0xFF;
    if (freeing) {
        freeing = false;
        note(wn, "");
        if (ch >= '1' && ch <= '4') machine().free_room_seat(ch - '1');
        return true;
    }
    if (key == free_seat_key) {
        freeing = true;
        // TRANSLATORS: the room's lobby: a note after F5, at most 33 columns.
        note(wn, tr("Free which seat (1-4)?"));
    } else if (key == drop_away_key) {
        machine().drop_away_phones();
    } else if (key == new_code_key) {
        machine().new_room_code();
        draw_lobby(wn, machine().room_sign());
    } else {
        return false;
    }
    return true;
}

bool same_seats(const std::vector<RoomSeat>& a, const std::vector<RoomSeat>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const RoomSeat& x, const RoomSeat& y) {
        return x.name == y.name && x.phone == y.phone && x.connected == y.connected && x.phones == y.phones &&
               x.away == y.away;
    });
}

}  // namespace

void room_lobby() {
    // TRANSLATORS: the room's lobby: a window's title on its top border, at most 70 columns.
    const WindowHandle wn = open_game_window(0, 1, 76, 22, tr("PLAYERS, TAKE YOUR PHONES"));
    draw_lobby(wn, machine().room_sign());
    const ExpectedInput names(InputKind::name);
    std::vector<RoomSeat> shown;
    bool drawn = false, guessed = false, freeing = false;
    for (;;) {
        const std::vector<RoomSeat> seats = machine().room_seats();
        if (!drawn || !same_seats(seats, shown)) draw_seats(wn, seats);
        if (!drawn || guessed != machine().room_codes_guessed()) draw_guessed(wn, guessed = machine().room_codes_guessed());
        shown = seats;
        drawn = true;
        // A key, or a phone that came, went or took a seat, ends the wait at once.
        machine().wait_for_key_or_room();
        if (!machine().key_available()) continue;
        const Keystroke key = machine().peek_key().key;
        const int ch = key & 0xFF;
        if (!freeing && key == pc_key::enter && !seats.empty()) break;
        if (room_key(wn, key, freeing)) {
            machine().take_key();
            continue;
        }
        if (ch > ' ' && ch != pc_key::ch::del) {
            seat_typed_name(wn);
            continue;
        }
        machine().take_key();  // nothing else is asked for here
        // TRANSLATORS: the room's lobby: a note, at most 33 columns.
        if (key == pc_key::enter) note(wn, tr("Seat a player first."));
    }
    machine().take_key();
    machine().close_room_seats();
    take_seats(machine().room_seats());
    wn_close(wn);
}
