/*
 * Tests the player set-up dialogue. enter_players asks for the number of players, for each name
 * and for whether sound is on. It shows prompts in the message window and names and scores in the
 * players window. Keys are scripted on a simulated clock: prompt_then_type schedules a snapshot of
 * the message row just before an answer's first key, so each prompt can be checked as it was
 * shown.
 */
#include "startup/player_setup.h"

#include <cstring>

#include "startup/game_screen.h"
#include "startup_fixture.h"

namespace {

// Pads text to the 40 columns of a window row; the text must be no longer than 40 characters.
std::string pad(const std::string& text) { return text + std::string(40 - text.size(), ' '); }

struct PlayerSetupTest : GameScreenStartupTest {
    static std::string message() { return window_row(game.message_window, 0, 0, 40); }
    static std::string players_row(int row) { return window_row(game.players_window, row, 0, 40); }
    // Types the text one key each 10 hundredths, and reads the message row 5 hundredths before the first key.
    void prompt_then_type(std::int64_t& t, const std::string& text, std::string* seen) {
        // The snapshot is taken at t plus 5 hundredths, before the answer's first key arrives at t
        // plus 10.
        m.at(hundredths(t + 5), [seen] { *seen = message(); });
        for (char c : text) {
            // t advances 10 per key, so after "3\r" it goes from 0 to 20 and the next prompt is
            // read at 25, between this answer's last key and the next answer's first.
            t += 10;
            // A carriage return in the text is sent as the Enter key.
            m.key_after(hundredths(10), c == '\r' ? keys::enter : keys::ch(c));
        }
    }
};

TEST_F(PlayerSetupTest, PromptsAndThePlayersWindowAfterThreeNames) {
    std::int64_t t = 0;
    std::string count_prompt, first, second, third, sound, players_after_first;
    m.key_at(0, keys::ch('7'));  // typed before set-up (it cut the title screen short): dropped
    prompt_then_type(t, "3\r", &count_prompt);
    prompt_then_type(t, "bob\r", &first);
    // Read just after the first name: the players window already shows it capitalised, with a 0
    // score two rows below.
    m.at(hundredths(t + 5), [&] { players_after_first = players_row(0) + "|" + players_row(2); });
    prompt_then_type(t, "al bo\r", &second);
    prompt_then_type(t, "1bob\r", &third);
    prompt_then_type(t, "y\r", &sound);

    enter_players();

    EXPECT_EQ(count_prompt, pad(" How many players? (1-4): "));
    EXPECT_EQ(first, pad(" Enter the first player's name: "));
    EXPECT_EQ(second, pad(" Enter the second player's name: "));
    EXPECT_EQ(third, pad(" Enter the third player's name: "));
    EXPECT_EQ(sound, pad(" Would you like the sound on? (Y/N) : "));
    EXPECT_EQ(players_after_first, pad("    Bob") + "|" + pad("         0"));
    // Names are placed nine columns apart, at columns 4, 13 and 22. A lower-case first letter is
    // capitalised, and a name starting with a digit is kept as typed.
    EXPECT_EQ(players_row(0), pad("    Bob      Al       1bob"));
    EXPECT_EQ(players_row(1), pad(""));
    EXPECT_EQ(players_row(2), pad("         0        0        0"));
    EXPECT_EQ(message(), std::string(40, ' '));
    EXPECT_EQ(game.player_count, 3);
    EXPECT_EQ(sound_on, 1);
    EXPECT_STREQ(game.players[0].name, "Bob");
    EXPECT_STREQ(game.players[1].name, "Al");
    EXPECT_STREQ(game.players[2].name, "1bob");
    // Every scripted key must be used up, including the '7' typed before set-up.
    EXPECT_EQ(m.keys_left(), 0u);
}

// Each case clears player index 1's name and the players window, types the keys, then checks
// several things: the stored name, how many bells rang, that no keys are left, that the message
// row is cleared, and the six columns at 13 where that player's name is shown.
TEST_F(PlayerSetupTest, NameRules) {
    const struct {
        const char* typed;
        const char* name;
        int bells;
    } cases[] = {
        {"bob\r", "Bob", 0},
        {"al bo\r", "Al", 0},           // the name ends at its first blank
        {"1bob\r", "1bob", 0},
        {"ZED\r", "ZED", 0},
        {" x\rZed\r", "Zed", 0},        // a leading blank asks again, showing " x" to type over
        {"\rann\r", "Ann", 0},          // so does an empty name
        {"abcdefg\r", "Abcdef", 1},     // six characters at most
    };
    for (const auto& c : cases) {
        std::memset(game.players[1].name, 0, sizeof game.players[1].name);
        wn_clr(game.players_window);
        // The machine's bell counter is never reset between cases, so bells are counted as a
        // difference.
        int bells = m.bells;
        m.keys(c.typed);
        enter_player_name(1);
        EXPECT_STREQ(game.players[1].name, c.name) << c.typed;
        EXPECT_EQ(m.bells - bells, c.bells) << c.typed;
        EXPECT_EQ(m.keys_left(), 0u) << c.typed;
        EXPECT_EQ(message(), std::string(40, ' '));
        // The name shown is the stored name padded with blanks, or cut, to six columns.
        EXPECT_EQ(window_row(game.players_window, 0, 13, 6), (std::string(c.name) + "      ").substr(0, 6));
    }
}

// A player count outside 1 to 4 is asked for again. For sound, y or t turns it on and n or f turns
// it off, in either case; any other letter is taken but then asked for again.
TEST_F(PlayerSetupTest, NumberOfPlayersAndSoundAreAskedUntilValid) {
    const struct {
        const char* typed;
        int players;
        int sound;
    } cases[] = {
        {"1\rA\ry\r", 1, 1},
        {"1\rA\rn\r", 1, 0},
        {"1\rA\rt\r", 1, 1},
        {"1\rA\rf\r", 1, 0},
        {"1\rA\rx\rn\r", 1, 0},          // x is taken but asked again, over the x
        {"0\r5\r2\rA\rB\rY\r", 2, 1},    // 0 and 5 are asked again
        {"4\rA\rB\rC\rD\rN\r", 4, 0},
    };
    for (const auto& c : cases) {
        m.keys(c.typed);
        enter_players();
        EXPECT_EQ(game.player_count, c.players) << c.typed;
        EXPECT_EQ(sound_on, c.sound) << c.typed;
        EXPECT_EQ(m.keys_left(), 0u) << c.typed;
    }
}

}  // namespace
