// The room's rules, kept apart from the server so that each can be checked
// from a table: the join code, the seat tokens, which phone's tap counts and
// when, the time a tap is credited for its trip, the guard against guessed
// codes and the limits on what a phone may send. Nothing here touches a
// socket or a clock: times are given in microseconds of the host's clock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/machine.h"
#include "platform/player_name.h"

namespace room {

// Fills the bytes from a random source; false when the source fails.
using RandomBytes = std::function<bool(std::span<std::uint8_t>)>;
// The system's random source (getrandom), never a seeded generator.
bool system_random(std::span<std::uint8_t> out);

// Join codes: 4 characters from letters and digits that no one mistakes
// for one another when read off a screen (no 0/O, 1/I/L, 2/Z, 5/S, 8/B, 6/G).
inline constexpr std::string_view code_alphabet = "ACDEFHJKMNPRTUVWXY3479";
inline constexpr int code_length = 4;
// A code drawn from the source; each character is taken without bias (bytes
// past the last whole multiple of the alphabet are drawn again). Empty when
// the source fails.
std::string make_join_code(const RandomBytes& random = system_random);
// A code as a phone typed it: trimmed, lower case taken as upper; nullopt when
// it cannot be a code at all.
std::optional<std::string> normalized_code(std::string_view typed);

// Seat tokens: 128 bits from the random source, written as 32 hex digits.
inline constexpr int token_bytes = 16;
std::string make_seat_token(const RandomBytes& random = system_random);
bool is_token_text(std::string_view text);
// Compares in time that does not depend on where they differ.
bool same_token(std::string_view a, std::string_view b);

// A tap of the phone: what its buttons send.
enum class Tap { go, answer_a, answer_b, answer_c, answer_d, show_answer };
std::optional<Tap> tap_of_name(std::string_view name);  // "go", "A".."D", "show"
const char* tap_name(Tap tap);
// The PC keystroke a tap becomes, the key the game waits for already.
Keystroke tap_keystroke(Tap tap);

// Why a tap did not count (or that it did).
enum class Verdict { taken, not_seated, not_your_turn, wrong_phase, stale, already_taken };
const char* verdict_text(Verdict v);  // what the phone is told

// What the host waits for now, as the room follows it: the kind of input, the
// seat whose turn it is (-1 in the lobby), and a serial that grows each time
// the game starts waiting anew, so a tap names the wait it answers.
struct Wait {
    InputKind kind = InputKind::none;
    int active_seat = -1;
    std::uint32_t serial = 0;
    bool tap_taken = false;  // a tap already answered this wait
};
// Which tap a phone may send while the host waits for this kind of input.
bool tap_fits(InputKind kind, Tap tap);
// The rule: only the phone holding the active seat, in the wait that expects
// the tap, for the wait on screen, once. seat is the sender's seat (-1 when its
// socket holds no seat).
Verdict judge_tap(const Wait& wait, int seat, Tap tap, std::uint32_t serial);

// Round trips. The host pings every phone every 2 s; a tap is credited with
// half the smallest round trip measured, at most 150 ms, so that a far phone
// is not slower than a near one, and a phone that answers pings late gains
// no more than that.
inline constexpr std::int64_t ping_interval_us = 2'000'000;
inline constexpr std::int64_t max_credit_us = 150'000;
std::int64_t tap_credit_us(std::optional<std::int64_t> smallest_round_trip_us);

class RoundTrips {
public:
    // A ping leaves now; returns its number, which the pong must carry.
    std::uint32_t ping_sent(std::int64_t now_us);
    bool ping_due(std::int64_t now_us) const;
    // A pong came back: counts only for the ping last sent, once.
    void pong(std::uint32_t number, std::int64_t now_us);
    std::optional<std::int64_t> smallest_us() const { return smallest_; }
    std::int64_t credit_us() const { return tap_credit_us(smallest_); }

private:
    std::uint32_t next_ = 1;
    std::optional<std::uint32_t> waiting_;
    std::int64_t sent_us_ = 0;
    std::optional<std::int64_t> last_sent_us_;
    std::optional<std::int64_t> smallest_;
};

// A phone that has been heard from (a pong, a tap) less than this long ago is
// there; the active player's phone silent longer holds the countdown.
inline constexpr std::int64_t away_after_us = 6'000'000;

// Guessed codes: each address may miss a few times, then must wait longer and
// longer before it is heard again, and after a run of misses is refused for a
// minute.
inline constexpr int free_misses = 3;
inline constexpr int misses_before_lockout = 8;
inline constexpr std::int64_t first_slowdown_us = 500'000;
inline constexpr std::int64_t lockout_us = 60'000'000;
inline constexpr std::size_t guarded_addresses = 1024;
// The room as a whole, from any number of addresses: a burst of misses, then
// one each 5 s; 720 codes an hour, a fortieth of the 234,256 in a school day.
inline constexpr int room_burst_misses = 30;
inline constexpr std::int64_t room_miss_interval_us = 5'000'000;

enum class Admission { heard, slowed, refused, room_slowed };
const char* admission_text(Admission a);

class CodeGuard {
public:
    // Whether a code from this address is looked at now.
    Admission admit(const std::string& address, std::int64_t now_us) const;
    void missed(const std::string& address, std::int64_t now_us);
    void matched(const std::string& address);
    // Whether the room's burst of misses is spent: someone is guessing.
    bool room_spent(std::int64_t now_us) const;
    // A new code makes the misses so far worth nothing: the room may be tried
    // again at once (each address stays as slow as it was).
    void new_code() { room_forgiven_us_ = 0; }

private:
    struct Record {
        int misses = 0;
        std::int64_t quiet_until_us = 0;
        std::int64_t last_us = 0;
    };
    void make_room(std::int64_t now_us);
    std::unordered_map<std::string, Record> records_;
    // When the room's misses will all have been forgiven, one each interval.
    std::int64_t room_forgiven_us_ = 0;
};

// What a phone may send (the server's WebSocket reads no longer message).
inline constexpr std::size_t max_frame_bytes = 1024;

// Places for those that wait: sockets without a seat (phones yet to join,
// watchers, big screens; one that has not joined is let go after 10 s) and
// connections still sending their request (let go after 5 s). A socket that
// holds a seat counts apart, so idle sockets cannot keep a seated phone out.
struct Places {
    int in_all;
    int per_address;
};
inline constexpr Places socket_places{12, 6};
inline constexpr Places request_places{128, 8};

// One that waits: its number, where it came from, since when, and whether it
// gave the room's code (such a one is the room's own and is never closed to
// make room).
struct Waiting {
    std::uint64_t id = 0;
    std::string_view address;
    std::int64_t since_us = 0;
    bool gave_code = false;
};
// Whether a newcomer from address is let in, and whom to close first so that
// it fits (0: no one). When the places are full, one from the address that
// holds the most places goes, the one that has waited longest there: a phone
// is one page on one address, so a child still typing the code by hand (which
// sends nothing until it is whole) goes only once every other address holds
// no more than it does, and a flood from a few machines churns its own; among
// addresses that hold alike, the oldest goes, since a real phone gives the
// code within moments of opening. An address at its own bound makes room
// among its own alone, so one address cannot churn everyone else out. Refused
// only when every place it could take is held by one that gave the code.
struct Entry {
    bool let_in = true;
    std::uint64_t close_first = 0;
};
Entry make_room_for(std::span<const Waiting> waiting, std::string_view address, Places places);

// Seats that are teams. A seat is one of the game's players (1 to 4), named
// by its first phone or at the host's keyboard; any number of phones may hold
// it as its members, each with a token of its own, up to 40 phones in all.
// Big screens only watch, two at a time.
inline constexpr int max_seats = 4;
inline constexpr int max_phones = 40;
inline constexpr int max_screens = 2;

struct Member {
    std::string name;           // the phone's own name, in the set's code page
    std::string token;
    std::uint64_t socket = 0;   // the socket that holds it now (0: none)
    std::int64_t last_heard_us = 0;
};
struct TeamSeat {
    std::string name;           // the player's name, the team's
    bool at_host = false;       // seated at the host's keyboard
    std::vector<Member> members;
};
struct Place {
    int seat = -1;  // -1: the socket holds no seat
    int member = -1;
};

enum class JoinVerdict { seated, name_taken, room_full, too_many_phones, no_such_seat };
const char* join_verdict_text(JoinVerdict v);  // what the phone is told

// Who holds which seat. Names are already made the game's (seat_name) and
// tokens drawn; sockets are the server's numbers for its sockets, never 0.
class Roster {
public:
    explicit Roster(int code_page = 0) : code_page_(code_page) {}
    void set_code_page(int page) { code_page_ = page; }

    // A new seat named name: at the host's keyboard (no token, no socket), or
    // a phone's, which becomes its first member.
    JoinVerdict add_seat(const std::string& name, const std::string& token, std::uint64_t socket,
                         std::int64_t now_us);
    // One more phone on seat seat's team.
    JoinVerdict join_seat(int seat, const std::string& member_name, const std::string& token,
                          std::uint64_t socket, std::int64_t now_us);
    // The token's member is held by socket from now on; the socket that held it
    // before, if another, is displaced (returned in displaced).
    std::optional<Place> take_back(std::string_view token, std::uint64_t socket, std::int64_t now_us,
                                   std::uint64_t& displaced);
    // The socket is gone: its member is away. True when it held one.
    bool socket_gone(std::uint64_t socket);
    void heard(std::uint64_t socket, std::int64_t now_us);
    Place place_of(std::uint64_t socket) const;

    // How long a seat's team has been silent: the shortest silence of its
    // phones; 0 at the host's keyboard, or with no phone to wait for.
    std::int64_t silence_us(int seat, std::int64_t now_us) const;
    // A phone is away when no socket holds it or it has been silent too long.
    static bool away(const Member& m, std::int64_t now_us);

    // The host frees a seat: it goes, its phones with it, and the seats after
    // it move up one. Returns the sockets that held it.
    std::vector<std::uint64_t> free_seat(int seat);
    // The host drops every phone that is away; a phone's seat left with no
    // phone goes too. Returns the sockets of the dropped phones still open.
    std::vector<std::uint64_t> drop_away(std::int64_t now_us);

    const std::vector<TeamSeat>& seats() const { return seats_; }
    int phones() const;

private:
    bool name_taken(const std::string& name) const;
    JoinVerdict room_for_phone() const;

    int code_page_;
    std::vector<TeamSeat> seats_;
};

// Seats: a name as the phone typed it (UTF-8) made a player's name by the
// game's one rule (platform/player_name.h), once the blanks a phone's keyboard
// puts before it are dropped. nullopt when it cannot be one.
inline constexpr std::size_t max_name_chars = max_player_name_chars;
std::optional<std::string> seat_name(std::string_view utf8, int code_page);
// Two names are one if they differ only in case.
bool same_name(std::string_view a, std::string_view b, int code_page);
// A name kept in the set's code page, as the phones read it (UTF-8).
std::string name_utf8(std::string_view name, int code_page);

}  // namespace room
