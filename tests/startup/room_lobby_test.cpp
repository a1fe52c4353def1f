// The room's lobby on the scripted machine: what the big screen shows, the
// seats as phones take them, a player seated at the host's keyboard, and the
// start with the seats taken.
#include "startup/player_setup.h"

#include "startup/game_screen.h"
#include "startup_fixture.h"

namespace {

// An interior cell of the lobby's window (its box is at row 0, column 1).
std::string lobby_text(int row, int col, int length) { return screen_cols_text(row + 1, col + 2, col + 1 + length); }

struct RoomLobbyTest : GameScreenStartupTest {
    void SetUp() override {
        GameScreenStartupTest::SetUp();
        m.room_open = true;
        m.sign = {"10.0.0.7:8080", "AB3C", "http://10.0.0.7:8080/?code=AB3C", {"# #", " # ", "## "}};
    }
    void type_at(std::int64_t& t, const std::string& text) {
        for (char c : text) m.key_at(t += hundredths(10), c == '\r' ? keys::enter : keys::ch(c));
    }
};

TEST_F(RoomLobbyTest, ShowsTheWayInSeatsPhonesAndTheHostsPlayerAndStartsWithThem) {
    std::int64_t t = 0;
    std::string first_look, qr_top, qr_bottom, after_phone, refused;
    m.at(hundredths(5), [&] {
        first_look = lobby_text(1, 42, 21) + "|" + lobby_text(2, 42, 27) + "|" + lobby_text(4, 42, 10) + "|" +
                     lobby_text(5, 42, 29);
        qr_top = lobby_text(0, 1, 3);
        qr_bottom = lobby_text(1, 1, 3);
    });
    type_at(t, "\r");  // no seat yet: refused
    m.at(hundredths(50), [&] { m.seats.push_back({"ANNA", true, true}); });
    // The room's change ends the lobby's wait: the seat is drawn at once, not at a later look.
    std::string at_once;
    m.at(hundredths(50) + 1, [&] { at_once = lobby_text(7, 42, 22); });
    m.at(hundredths(90), [&] { after_phone = lobby_text(7, 42, 22) + "|" + lobby_text(8, 42, 5); });
    t = hundredths(100);
    type_at(t, "bob\r");
    type_at(t, "aNNA\r");  // the phone's name, as the game writes it: refused
    m.at(t + hundredths(5), [&] { refused = lobby_text(20, 42, 27); });
    type_at(t, "\rn\r");   // start, and no sound
    const std::string top_row = screen_cols_text(0, 0, 79);

    enter_players();

    EXPECT_EQ(first_look, "Join with your phone:|http://10.0.0.7:8080       |Code: AB3C|Big screen: /screen?code=AB3C");
    // Dark modules are blanks, light ones the halves drawn: two module rows a text row.
    EXPECT_EQ(qr_top, "▄▀▄");
    EXPECT_EQ(qr_bottom, "▄▄█");
    EXPECT_EQ(after_phone, "1. ANNA    phone      |2.   ");
    EXPECT_EQ(at_once, "1. ANNA    phone      ");
    EXPECT_EQ(refused, "That name cannot be seated.");
    ASSERT_EQ(m.seats.size(), 2u);
    EXPECT_EQ(m.seats[1].name, "Bob");
    EXPECT_FALSE(m.seats[1].phone);
    EXPECT_FALSE(m.seats_open);  // the room takes no new seats once the game starts
    EXPECT_EQ(game.player_count, 2);
    EXPECT_STREQ(game.players[0].name, "ANNA");
    EXPECT_STREQ(game.players[1].name, "Bob");
    EXPECT_EQ(window_row(game.players_window, 0, 0, 14), "    ANNA     B");
    EXPECT_EQ(screen_cols_text(0, 0, 79), top_row);  // the lobby's window is gone, the screen beneath back
    EXPECT_EQ(sound_on, 0);
    EXPECT_EQ(m.keys_left(), 0u);
    // Phones were offered nothing to answer in the lobby: it waits for names.
    EXPECT_EQ(m.keys_typed.front().second, InputKind::name);
}

// Teams show their phones; F5 and a number frees a seat, F6 lets away phones
// go; a burst of wrong codes is said, and F7 draws a new code.
TEST_F(RoomLobbyTest, ShowsTeamsFreesSeatsDropsAwayPhonesAndDrawsANewCode) {
    m.seats = {{"ANNA", true, true, 3, 1}, {"BOB", false, false, 2, 0}, {"CY", true, false, 1, 1}, {"DEE", true, true, 1, 0}};
    m.codes_guessed = true;
    m.next_code = "XY7K";
    std::string teams, keys, guessed, after_free, after_drop, new_code, asked;
    m.at(hundredths(5), [&] {
        for (int row = 7; row < 11; ++row) teams += lobby_text(row, 42, 30) + "|";
        keys = lobby_text(11, 42, 23) + "|" + lobby_text(12, 42, 23);
        guessed = lobby_text(3, 42, 31);
    });
    m.key_at(hundredths(10), make_keystroke(0x3F, 0));  // F5
    m.at(hundredths(15), [&] { asked = lobby_text(20, 42, 22); });
    m.key_at(hundredths(20), keys::ch('4'));
    m.at(hundredths(60), [&] { after_free = lobby_text(10, 42, 20); });
    m.key_at(hundredths(70), make_keystroke(0x40, 0));  // F6
    m.at(hundredths(110), [&] { after_drop = lobby_text(7, 42, 30) + "|" + lobby_text(9, 42, 10); });
    m.key_at(hundredths(120), make_keystroke(0x41, 0));  // F7
    m.at(hundredths(160), [&] { new_code = lobby_text(4, 42, 10) + "|" + lobby_text(3, 42, 31); });
    std::int64_t t = hundredths(200);
    type_at(t, "\rn\r");

    enter_players();

    EXPECT_EQ(teams,
              "1. ANNA    3 phones, 1 away   |2. BOB     keyboard, 2 phones |3. CY      phone (away)       |"
              "4. DEE     phone              |");
    EXPECT_EQ(keys, "F5 1-4 frees a seat.   |F6 lets away phones go.");
    EXPECT_EQ(guessed, "Wrong codes tried: F7 new code.");
    EXPECT_EQ(asked, "Free which seat (1-4)?");
    EXPECT_EQ(after_free, "4.                  ");
    EXPECT_EQ(after_drop, "1. ANNA    2 phones           |3.        ");  // CY's only phone was away
    EXPECT_EQ(new_code, "Code: XY7K|                               ");
    EXPECT_EQ(game.player_count, 2);
    EXPECT_STREQ(game.players[1].name, "BOB");
}

}  // namespace
