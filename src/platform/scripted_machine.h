// A machine for tests: a virtual clock that moves only when the program waits,
// a calendar the test sets, keystrokes scheduled at virtual times, a tone
// recorder and an exit that throws.
#pragma once

#include <cstdint>
#include <functional>
#include <deque>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/machine.h"

// Thrown by ScriptedMachine::exit_program instead of ending the process.
struct ProgramExit {
    int status;
    std::string message;
};

// Thrown when the program waits for a key and the script has none left.
struct ScriptExhausted : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Called as each scripted machine is made: where a test program keeps watch
// that every test which runs the program on one first puts the program's
// state back (tests/support/program_state.h). nullptr: nobody watches.
void watch_scripted_machines(void (*made)());

class ScriptedMachine : public Machine {
public:
    struct Tone {
        std::int64_t start_us;
        int hertz;
        std::int64_t length_us;
    };

    ScriptedMachine();
    ~ScriptedMachine() override;  // uninstalls itself

    // Schedules a keystroke that arrives at virtual time at_us.
    void key_at(std::int64_t at_us, Keystroke key);
    // The same from a seat's phone, credited with credit_us for its trip.
    void seat_key_at(std::int64_t at_us, Keystroke key, int seat, std::int64_t credit_us);
    // The script of replies, typed in order. key(): typed when the program blocks
    // waiting for a key (or polls for one without letting time pass), the way a
    // player answers a prompt. key_after(): typed delay_us after the previous
    // scripted reply was typed, whatever the program is doing then (to stop a
    // spinner or answer during a countdown).
    void key(Keystroke key);
    void keys(const std::string& text);  // ordinary characters, each as key()
    void key_after(std::int64_t delay_us, Keystroke key);
    // Runs fn once the virtual clock reaches at_us (during a wait), e.g. to take a screen dump.
    void at(std::int64_t at_us, std::function<void()> fn);
    // Runs as each key is typed, the screen as the player saw it then.
    std::function<void()> before_key;

    std::int64_t now_us() override { return now_; }
    CalendarTime today() override { return calendar; }
    void sleep_until_us(std::int64_t deadline_us) override;
    bool key_available() override;
    void wait_for_key() override;
    bool wait_for_key_until_us(std::int64_t deadline_us) override;
    void drop_keys() override;
    void tone_on(int hertz) override;
    void tone_off() override;
    void bell() override { ++bells; }
    void show_screen() override { ++shows; }
    bool shows_every_letter() override { return shows_letters; }
    std::vector<std::string> preferred_languages() override { return languages; }
    std::string message_catalog(const std::string& language) override;
    void expect_input(InputKind kind) override;
    [[noreturn]] void exit_program(int status, const std::string& message) override;

    // A room as the test plays it: open_room opens it (or gives room_refusal),
    // the test seats phones in seats and says when the active phone is away.
    std::string open_room(const RoomRequest& request) override;
    bool has_room() override { return room_open; }
    RoomSign room_sign() override { return sign; }
    std::vector<RoomSeat> room_seats() override { return seats; }
    // Whatever the script does next (a key, a reply, an event that may seat a
    // phone) ends the wait.
    void wait_for_key_or_room() override;
    bool seat_at_host(const std::string& name) override;
    void close_room_seats() override { seats_open = false; }
    void free_room_seat(int seat) override;
    void drop_away_phones() override;
    bool room_codes_guessed() override { return codes_guessed; }
    void new_room_code() override;
    void set_active_seat(int seat) override;
    bool active_phone_away() override { return phone_away; }
    bool room_open = false;
    std::string room_refusal;
    RoomRequest room_request;
    RoomSign sign;
    std::vector<RoomSeat> seats;
    bool seats_open = true;
    bool codes_guessed = false;
    std::string next_code;  // the code new_room_code draws
    bool phone_away = false;
    int active_seat = -1;
    std::vector<int> active_seats;  // each change of the active seat
    // What today() gives: one fixed day unless the test sets another, so that
    // what a test writes is the same whatever day it runs.
    CalendarTime calendar{2026, 3, 14, 12, 0, 0};
    std::vector<Tone> tones;
    int bells = 0;
    bool shows_letters = true;  // false: a display of ASCII stand-ins
    // The locale's languages, and the folder of compiled catalogs laid out as
    // /usr/share/locale is (the build's locale/): none, English, unless set.
    std::vector<std::string> languages;
    std::string catalog_folder;
    int shows = 0;
    InputKind expected_input() const { return expected_; }
    // Each change of what the program waits for, from the first.
    std::vector<InputKind> expected_inputs;
    // For each key typed, what the program waited for as it came.
    std::vector<std::pair<Keystroke, InputKind>> keys_typed;
    std::size_t keys_left() const { return scheduled_.size() + replies_.size() + keys_.size(); }

private:
    void advance_to(std::int64_t t);
    void block_for_key();

    std::int64_t now_ = 0;
    struct Reply {
        bool timed;            // key_after: typed at last_reply_ + delay
        std::int64_t delay_us;
        Keystroke key;
    };
    std::int64_t next_due() const;  // earliest time something scripted happens; INT64_MAX when none
    void type(Keystroke k, const KeySource& source = {});

    struct Scheduled {
        Keystroke key;
        KeySource source;
    };
    std::multimap<std::int64_t, Scheduled> scheduled_;  // key_at keys not yet typed
    std::deque<Reply> replies_;                         // the script, in order
    std::int64_t last_reply_ = 0;                       // when the previous reply was typed
    std::multimap<std::int64_t, std::function<void()>> events_;
    int idle_polls_ = 0;
    bool tone_sounding_ = false;
    std::int64_t tone_start_ = 0;
    int tone_hertz_ = 0;
    InputKind expected_ = InputKind::none;
};
