// The small interface between the program and the machine it runs on: a
// monotonic clock, the local calendar, a queue of PC keystrokes, a speaker,
// the screen shown to the player, a hold on files shared with copies of the
// program that cannot lock them, and the one way out of the program.
// Implementations: the real one (terminal, monotonic clock, ALSA), the
// browser's (platform/web), a tool's own and a scripted one for tests. The
// seam knows none of them.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// A PC keystroke as the BIOS keyboard service gives it: scan code in the high
// byte, character code in the low byte (0 for an extended key such as F1).
using Keystroke = std::uint16_t;
constexpr Keystroke make_keystroke(std::uint8_t scan, std::uint8_t ch) {
    return static_cast<Keystroke>((scan << 8) | ch);
}

// What the program waits for from the player, so that a machine without a
// keyboard (a touch screen) can offer just the keys that answer it.
enum class InputKind {
    none,          // no key is asked for: the program is busy
    any_key,       // a key goes on ("Press any key", a pause a key cuts short)
    player_count,  // the number of players, 1 to 4, then Enter
    name,          // a name typed as text, Backspace to correct, Enter to end
    yes_no,        // Y or N, then Enter
    turn,          // a key starts the turn; F3 asks whether to quit
    answer,        // A, B, C or D while the countdown runs
    after_miss,    // a key goes on; F1 shows the right answer first
};
// The kind's name as the code above spells it ("any_key").
const char* input_kind_name(InputKind kind);

// Where a key came from. The host's own keyboard answers for anyone (seat -1);
// in a room a player's phone sends the key the game waits for, and that key
// carries its seat, when it reached the host and the time its trip is credited.
struct KeySource {
    int seat = -1;
    std::int64_t at_us = 0;      // on the machine's clock; 0 for the keyboard
    std::int64_t credit_us = 0;  // how much earlier the player is taken to have tapped
};

// One key in the machine's queue: the keystroke with where it came from.
struct QueuedKey {
    Keystroke key = 0;
    KeySource source;
};

// The machine's one queue of keys, oldest first. A room's server pushes its
// phones' keys from its own thread while the game takes them on its own, so
// every call holds the queue's lock for the moment it needs and no longer.
class KeyQueue {
public:
    void push(const QueuedKey& key);
    bool empty() const;
    std::size_t size() const;
    QueuedKey front() const;  // the queue must not be empty
    QueuedKey take();         // the queue must not be empty
    void clear();

private:
    mutable std::mutex mutex_;
    std::deque<QueuedKey> keys_;
};

// A room: players' phones on the local network as their keyboards, where the
// machine serves one. The seam only passes words; the server is the machine's.
struct RoomRequest {
    std::string listen;  // the address to listen on
    int port = 0;
};
struct RoomSign {
    std::string address;          // host:port a phone opens
    std::string code;             // the join code
    std::string url;              // http://ADDR:PORT/?code=CODE
    std::vector<std::string> qr;  // the QR code of url, a row a string, '#' a dark module
};
struct RoomSeat {
    std::string name;        // in the set's code page
    bool phone = false;      // taken from a phone, not at the host's keyboard
    bool connected = false;  // one of its phones is there now
    int phones = 0;          // the phones of its team
    int away = 0;            // of them, those not there or silent
};

// A moment on the local calendar: the date and the time of day.
struct CalendarTime {
    int year = 0;    // in full: 2026
    int month = 0;   // 1 to 12
    int day = 0;     // 1 to 31
    int hour = 0;    // 0 to 23
    int minute = 0;  // 0 to 59
    int second = 0;  // 0 to 60 (a leap second)
};
// The system's local date and time now, for a machine that runs on a system
// with a calendar.
CalendarTime system_today();

class Machine {
public:
    virtual ~Machine() = default;

    // Clock: microseconds on a monotonic clock. sleep_until returns at the
    // deadline (at once when it has passed); the screen is shown first, so
    // everything drawn before a wait is visible during it.
    virtual std::int64_t now_us() = 0;
    virtual void sleep_until_us(std::int64_t deadline_us) = 0;

    // Calendar: the local date and time of day now, for what the files keep
    // of when they were written. Nothing is timed by it (the clock above times).
    virtual CalendarTime today() = 0;

    // Keyboard: one queue in the order typed.
    virtual bool key_available() = 0;   // never blocks, never takes
    virtual void wait_for_key() = 0;    // blocks (in the kernel) until a key waits; takes nothing
    // Blocks until a key waits or the deadline passes, whichever comes first
    // (a sleep, never a poll); whether a key waits. Takes nothing.
    virtual bool wait_for_key_until_us(std::int64_t deadline_us) = 0;
    virtual QueuedKey take_key();       // blocks until a key waits, then takes it
    QueuedKey peek_key();               // blocks until a key waits; takes nothing
    virtual void drop_keys() = 0;       // empties the queue

    // Speaker: a square wave until tone_off. The caller's clock decides the length.
    virtual void tone_on(int hertz) = 0;
    virtual void tone_off() = 0;
    virtual void bell() = 0;            // the BIOS beep of a refused key

    // Brings what the player sees up to date with the screen grid.
    virtual void show_screen() = 0;
    // Whether the display shows every letter of the code pages as it is, not
    // only plain ASCII stand-ins (a terminal whose locale is not UTF-8).
    virtual bool shows_every_letter() { return true; }

    // What the program waits for from now on (see ExpectedInput). Where the
    // keyboard has every key there is nothing to do.
    virtual void expect_input(InputKind /*kind*/) {}

    // The room, where this machine serves one. open_room starts it (an empty
    // string) or says plainly why it cannot; a machine without rooms cannot.
    virtual std::string open_room(const RoomRequest& /*request*/) { return "this edition serves no room"; }
    virtual bool has_room() { return false; }
    virtual RoomSign room_sign() { return {}; }
    // The seats, in order: seat n is player n. Names are in code_page().
    virtual std::vector<RoomSeat> room_seats() { return {}; }
    // Blocks until a key waits or the room has changed since room_seats last
    // looked (a phone came, went or took a seat); takes nothing. Without a
    // room it waits for a key.
    virtual void wait_for_key_or_room() { wait_for_key(); }
    // Seats a player at the host's keyboard (a name in code_page()); false when
    // the name is not one, is taken, or the room is full or closed.
    virtual bool seat_at_host(const std::string& /*name*/) { return false; }
    virtual void close_room_seats() {}
    // The lobby's host frees a seat (those after it move up), or lets go of
    // every phone that is away.
    virtual void free_room_seat(int /*seat*/) {}
    virtual void drop_away_phones() {}
    // Whether a burst of wrong codes has come since the code was drawn; a new
    // code (which room_sign gives from then on) ends it.
    virtual bool room_codes_guessed() { return false; }
    virtual void new_room_code() {}
    // Whose turn it is (-1: the host's alone): only that seat's phone answers
    // what the program waits for.
    virtual void set_active_seat(int /*seat*/) {}
    // Whether the phone of the seat whose turn it is has been silent so long
    // that the game waits for it.
    virtual bool active_phone_away() { return false; }

    // Files shared with programs that keep their own copy of them and cannot
    // lock them (the browser's other tabs). hold_files waits until no other
    // program holds them (calling waiting once after a second of it), then
    // takes the copy they left; let_go_of_files leaves this program's copy and
    // lets the others in. The table kit holds a set's files while it holds the
    // set's lock: once for each time it takes it, let go once when it lets go.
    // Where files are locked themselves there is nothing to do.
    virtual void hold_files(const std::string& /*lock_path*/, const std::function<void()>& /*waiting*/) {}
    virtual void let_go_of_files() {}
    // Uses those files with the other programs that use them, until this
    // program ends: waits while one of them has them alone (calling waiting
    // once after a second of it), there to replace them (the page's other
    // tabs). Where files are locked themselves there is nothing to do.
    virtual void use_files(const std::string& /*lock_path*/, const std::function<void()>& /*waiting*/) {}
    // Whether those files are such copies, which keep what a program left in
    // them while it goes on (the page's tabs).
    virtual bool files_are_copies() { return false; }

    // The languages the player's locale asks for, most wanted first ("pl_PL",
    // "pl"); none for English. The bytes of a language's compiled catalog
    // (platform/catalog.h), empty where there is none.
    virtual std::vector<std::string> preferred_languages() { return {}; }
    virtual std::string message_catalog(const std::string& /*language*/) { return {}; }

    // The display switches of the command line: whole frames shown at once
    // where the display can, and a plain renderer that redraws whole rows.
    // Where the display has no such choice there is nothing to do.
    virtual void set_display_options(bool /*synchronized_output*/, bool /*plain_renderer*/) {}

    // Gives the terminal back and ends the program. A message, when given, is
    // printed on the normal terminal after it has been given back.
    [[noreturn]] virtual void exit_program(int status, const std::string& message) = 0;

    // The code page (an index of platform/code_pages.h) of the game set in
    // play: a character typed outside ASCII becomes its byte in that page.
    void set_code_page(int page) { code_page_ = page; }
    int code_page() const { return code_page_; }

protected:
    // The one queue of keys, filled by the machine as they come in, whatever
    // their source.
    KeyQueue keys_;

private:
    int code_page_ = 0;  // code page 437
};

// The machine in use: the one installed, else the default machine.
Machine& machine();
void install_machine(Machine* m);  // nullptr goes back to the default machine
// The program's own machine, defined by whichever machine is linked: the
// terminal's, the browser's, or a tool's.
Machine& default_machine();

// Tells the machine what the program waits for while it lives, and that it
// waits for nothing once it ends, so that no key is offered to a program busy
// with something else.
class ExpectedInput {
public:
    explicit ExpectedInput(InputKind kind) { machine().expect_input(kind); }
    ~ExpectedInput() { machine().expect_input(InputKind::none); }
    ExpectedInput(const ExpectedInput&) = delete;
    ExpectedInput& operator=(const ExpectedInput&) = delete;
};

// The one exit of the program; every way out goes through here. It runs the
// exit hooks, newest first, then ends through the machine.
[[noreturn]] void program_exit(int status, const std::string& message = {});
// Registers what a kit must do before the program ends (once per hook).
void at_program_exit(void (*hook)());
