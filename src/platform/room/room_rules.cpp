/*
 * Holds the room's rules apart from its sockets. It covers random join codes and seat tokens, and
 * judging a phone's tap against the game's current wait. It times round trips to credit a tap and
 * limits wrong codes per address and for the whole room. It chooses which waiting phone gives way
 * when places run out, and keeps a Roster of team seats and the phones that hold them. Names pass
 * between a phone's UTF-8 and the game's code page through seat_name and name_utf8.
 */
#include "platform/room/room_rules.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <vector>

#include "platform/code_pages.h"
#include "platform/keys/pc_keys.h"
#include "platform/player_name.h"
#include "platform/texts.h"
#include "platform/utf8.h"

namespace room {

// Loops because getrandom may fill fewer bytes than asked or be interrupted by a signal. Any other
// error gives false and leaves out partly filled.
bool system_random(std::span<std::uint8_t> out) {
    std::size_t filled = 0;
    while (filled < out.size()) {
        const ssize_t got = getrandom(out.data() + filled, out.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        filled += static_cast<std::size_t>(got);
    }
    return true;
}

std::string make_join_code(const RandomBytes& random) {
    // 242 is the largest multiple of the alphabet's 22 that fits a byte; a
    // byte at or past it would favour the first characters, so it is drawn again.
    constexpr unsigned fair_limit = 256 - 256 % code_alphabet.size();
    std::string code;
    std::array<std::uint8_t, 16> bytes{};
    while (code.size() < code_length) {
        // A failed draw gives an empty code, which can never be a real code of code_length
        // characters.
        if (!random(bytes)) return {};
        for (const std::uint8_t b : bytes)
            if (b < fair_limit && code.size() < code_length) code += code_alphabet[b % code_alphabet.size()];
    }
    return code;
}

// Trims blanks at both ends, capitalises ASCII letters and requires exactly code_length
// characters, every one from the alphabet. Any other text is nullopt.
std::optional<std::string> normalized_code(std::string_view typed) {
    while (!typed.empty() && typed.front() == ' ') typed.remove_prefix(1);
    while (!typed.empty() && typed.back() == ' ') typed.remove_suffix(1);
    if (typed.size() != code_length) return std::nullopt;
    std::string code;
    for (char c : typed) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (code_alphabet.find(c) == std::string_view::npos) return std::nullopt;
        code += c;
    }
    return code;
}

std::string make_seat_token(const RandomBytes& random) {
    std::array<std::uint8_t, token_bytes> bytes{};
    // A failed draw gives an empty token, which is_token_text refuses because it is not 2 *
    // token_bytes long.
    if (!random(bytes)) return {};
    static constexpr char hex[] = "0123456789abcdef";
    std::string token;
    for (const std::uint8_t b : bytes) {
        // High half first, in lower-case hex, as is_token_text expects: byte 0x3c gives "3c".
        token += hex[b >> 4];
        token += hex[b & 0x0F];
    }
    return token;
}

bool is_token_text(std::string_view text) {
    return text.size() == 2 * token_bytes &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Every byte is compared even after a difference, so the time taken depends on the length, not on
// where two tokens first differ.
bool same_token(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char differ = 0;
    for (std::size_t i = 0; i < a.size(); ++i) differ |= static_cast<unsigned char>(a[i] ^ b[i]);
    return differ == 0;
}

// The names match tap_name's exactly and are case-sensitive, so "a" is nullopt.
std::optional<Tap> tap_of_name(std::string_view name) {
    static constexpr std::pair<std::string_view, Tap> names[] = {
        {"go", Tap::go},           {"A", Tap::answer_a}, {"B", Tap::answer_b},
        {"C", Tap::answer_c},      {"D", Tap::answer_d}, {"show", Tap::show_answer}};
    for (const auto& [text, tap] : names)
        if (text == name) return tap;
    return std::nullopt;
}

const char* tap_name(Tap tap) {
    switch (tap) {
    case Tap::go: return "go";
    case Tap::answer_a: return "A";
    case Tap::answer_b: return "B";
    case Tap::answer_c: return "C";
    case Tap::answer_d: return "D";
    case Tap::show_answer: return "show";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

Keystroke tap_keystroke(Tap tap) {
    switch (tap) {
    case Tap::go: return pc_key::enter;
    case Tap::answer_a: return make_keystroke(pc_key::scan_of_character('A'), 'A');
    case Tap::answer_b: return make_keystroke(pc_key::scan_of_character('B'), 'B');
    case Tap::answer_c: return make_keystroke(pc_key::scan_of_character('C'), 'C');
    case Tap::answer_d: return make_keystroke(pc_key::scan_of_character('D'), 'D');
    case Tap::show_answer: return pc_key::f1;
    }
    return 0;
}

const char* verdict_text(Verdict v) {
    switch (v) {
    case Verdict::taken: return "taken";
    case Verdict::not_seated: return N_("This phone holds no seat.");
    case Verdict::not_your_turn: return N_("It is not your turn.");
    case Verdict::wrong_phase: return N_("The game is not waiting for that.");
    case Verdict::stale: return N_("That was for an earlier moment of the game.");
    case Verdict::already_taken: return N_("Your answer is already in.");
    }
    return "";
}

bool tap_fits(InputKind kind, Tap tap) {
    switch (kind) {
    case InputKind::any_key:
    case InputKind::turn: return tap == Tap::go;
    case InputKind::answer: return tap != Tap::go && tap != Tap::show_answer;
    case InputKind::after_miss: return tap == Tap::go || tap == Tap::show_answer;
    default: return false;  // counts, names, yes or no and the host's own questions are the host's
    }
}

// Rules are checked in this order, so the first one broken names the verdict. A tap from the wrong
// seat is not_your_turn even when it is also stale. already_taken is given only to a tap that
// would otherwise be accepted.
Verdict judge_tap(const Wait& wait, int seat, Tap tap, std::uint32_t serial) {
    if (seat < 0) return Verdict::not_seated;
    if (seat != wait.active_seat) return Verdict::not_your_turn;
    if (serial != wait.serial) return Verdict::stale;
    if (!tap_fits(wait.kind, tap)) return Verdict::wrong_phase;
    if (wait.tap_taken) return Verdict::already_taken;
    return Verdict::taken;
}

// Half the smallest round trip, taken as one way, capped at max_credit_us: a smallest trip of 30
// ms gives 15 ms. With no trip measured, or one of 0 or less, the credit is 0.
std::int64_t tap_credit_us(std::optional<std::int64_t> smallest_round_trip_us) {
    if (!smallest_round_trip_us || *smallest_round_trip_us <= 0) return 0;
    return std::min(*smallest_round_trip_us / 2, max_credit_us);
}

// Each ping takes the next number and replaces the one awaited, so a late pong to an earlier ping
// is ignored.
std::uint32_t RoundTrips::ping_sent(std::int64_t now_us) {
    waiting_ = next_++;
    sent_us_ = now_us;
    last_sent_us_ = now_us;
    return *waiting_;
}

bool RoundTrips::ping_due(std::int64_t now_us) const {
    // True before the first ping, and afterwards once ping_interval_us has passed, whether or not
    // the last ping was answered.
    return !last_sent_us_ || now_us - *last_sent_us_ >= ping_interval_us;
}

void RoundTrips::pong(std::uint32_t number, std::int64_t now_us) {
    if (!waiting_ || number != *waiting_) return;
    waiting_.reset();
    const std::int64_t trip = now_us - sent_us_;
    // Only the smallest trip is kept, and a negative one is dropped.
    if (trip >= 0 && (!smallest_ || trip < *smallest_)) smallest_ = trip;
}

const char* admission_text(Admission a) {
    switch (a) {
    case Admission::heard: return "heard";
    case Admission::slowed: return N_("Too many wrong codes: wait a moment and try again.");
    case Admission::refused: return N_("Too many wrong codes: this address may try again in a minute.");
    case Admission::room_slowed: return N_("Too many wrong codes in this room: wait a moment and try again.");
    }
    return "";
}

// For an address still in its quiet time, the answer is slowed, or refused once it has
// misses_before_lockout misses. Otherwise the room-wide budget decides.
Admission CodeGuard::admit(const std::string& address, std::int64_t now_us) const {
    const auto it = records_.find(address);
    if (it != records_.end() && now_us < it->second.quiet_until_us)
        return it->second.misses >= misses_before_lockout ? Admission::refused : Admission::slowed;
    return room_spent(now_us) ? Admission::room_slowed : Admission::heard;
}

bool CodeGuard::room_spent(std::int64_t now_us) const {
    // room_forgiven_us_ runs ahead of now by one interval per miss and falls back as time passes.
    // The room is spent once it is more than room_burst_misses - 1 intervals ahead. For example,
    // with a 1 s interval and a burst of 5, five misses at once put it 5 s ahead, past the 4 s
    // allowed.
    return room_forgiven_us_ - now_us > (room_burst_misses - 1) * room_miss_interval_us;
}

void CodeGuard::missed(const std::string& address, std::int64_t now_us) {
    // A miss counts from now when the earlier ones are already forgiven, so misses spread further
    // apart than the interval do not build up.
    room_forgiven_us_ = std::max(room_forgiven_us_, now_us) + room_miss_interval_us;
    // Only a new address takes a record, so only then may one be freed.
    if (!records_.contains(address)) make_room(now_us);
    Record& r = records_[address];
    if (r.misses >= misses_before_lockout) r.misses = 0;  // the minute is over: a fresh start
    ++r.misses;
    r.last_us = now_us;
    // Misses up to free_misses add no wait. After that the wait doubles with each miss: with 3
    // free misses, the 4th waits first_slowdown_us and the 5th twice that. At
    // misses_before_lockout the full lockout applies.
    if (r.misses >= misses_before_lockout)
        r.quiet_until_us = now_us + lockout_us;
    else if (r.misses > free_misses)
        r.quiet_until_us = now_us + (first_slowdown_us << (r.misses - free_misses - 1));
}

// A right code clears all of the address's misses.
void CodeGuard::matched(const std::string& address) { records_.erase(address); }

// The table is bounded so that a flood of addresses cannot grow it: records
// whose quiet time is over go first, then the oldest.
void CodeGuard::make_room(std::int64_t now_us) {
    // While the table has room, nothing is removed.
    if (records_.size() < guarded_addresses) return;
    std::erase_if(records_, [&](const auto& entry) { return entry.second.quiet_until_us <= now_us; });
    if (records_.size() < guarded_addresses) return;
    const auto oldest = std::min_element(records_.begin(), records_.end(), [](const auto& a, const auto& b) {
        return a.second.last_us < b.second.last_us;
    });
    // Removes the record heard from longest ago, found by a linear scan.
    records_.erase(oldest);
}

// Decides whether a new phone from address needs a waiting phone dropped, and which one. While the
// address holds fewer than per_address and the room fewer than in_all, the Entry is empty.
// Otherwise the choice falls among phones that have not given the code: their own phones when the
// address is full, else all of them. The phone whose address holds the most places goes, the
// longest waiting on a tie. With waiting A, A, B, a new C and in_all 3, the older A goes.
Entry make_room_for(std::span<const Waiting> waiting, std::string_view address, Places places) {
    const auto held_by = [&](std::string_view a) {
        return std::count_if(waiting.begin(), waiting.end(), [&](const Waiting& w) { return w.address == a; });
    };
    const bool address_full = held_by(address) >= places.per_address;
    if (!address_full && std::ssize(waiting) < places.in_all) return {};
    const Waiting* chosen = nullptr;
    std::ptrdiff_t chosen_holds = 0;
    for (const Waiting& w : waiting) {
        if (w.gave_code || (address_full && w.address != address)) continue;
        const std::ptrdiff_t holds = held_by(w.address);
        if (!chosen || holds > chosen_holds || (holds == chosen_holds && w.since_us < chosen->since_us)) {
            chosen = &w;
            chosen_holds = holds;
        }
    }
    if (!chosen) return {false, 0};
    return {true, chosen->id};
}

const char* join_verdict_text(JoinVerdict v) {
    switch (v) {
    case JoinVerdict::seated: return "seated";
    case JoinVerdict::name_taken: return N_("That name is taken.");
    case JoinVerdict::room_full: return N_("The room is full: you may watch.");
    case JoinVerdict::too_many_phones: return N_("The room has as many phones as it takes.");
    case JoinVerdict::no_such_seat: return N_("That team is not in this game.");
    }
    return "";
}

// Names compare as same_name does, ignoring case as the code page folds it.
bool Roster::name_taken(const std::string& name) const {
    return std::any_of(seats_.begin(), seats_.end(),
                       [&](const TeamSeat& s) { return same_name(s.name, name, code_page_); });
}

JoinVerdict Roster::room_for_phone() const {
    return phones() >= max_phones ? JoinVerdict::too_many_phones : JoinVerdict::seated;
}

// The name is checked first, so a taken name is reported even in a full room. A seat at the host's
// keyboard (empty token) takes no phone place. A phone's seat makes the phone its first member and
// needs a phone place.
JoinVerdict Roster::add_seat(const std::string& name, const std::string& token, std::uint64_t socket,
                             std::int64_t now_us) {
    if (name_taken(name)) return JoinVerdict::name_taken;
    if (seats_.size() >= max_seats) return JoinVerdict::room_full;
    if (token.empty()) {
        seats_.push_back({name, true, {}});
        return JoinVerdict::seated;
    }
    if (const JoinVerdict v = room_for_phone(); v != JoinVerdict::seated) return v;
    seats_.push_back({name, false, {{name, token, socket, now_us}}});
    return JoinVerdict::seated;
}

JoinVerdict Roster::join_seat(int seat, const std::string& member_name, const std::string& token,
                              std::uint64_t socket, std::int64_t now_us) {
    // The member's name is not checked against the others, and the seat number must be one of the
    // current seats.
    if (seat < 0 || seat >= static_cast<int>(seats_.size())) return JoinVerdict::no_such_seat;
    if (const JoinVerdict v = room_for_phone(); v != JoinVerdict::seated) return v;
    seats_[static_cast<std::size_t>(seat)].members.push_back({member_name, token, socket, now_us});
    return JoinVerdict::seated;
}

// Moves the member holding the token onto socket. displaced receives the socket it held before, or
// 0 when it had none or it was the same.
std::optional<Place> Roster::take_back(std::string_view token, std::uint64_t socket, std::int64_t now_us,
                                       std::uint64_t& displaced) {
    displaced = 0;
    for (std::size_t s = 0; s < seats_.size(); ++s)
        for (std::size_t m = 0; m < seats_[s].members.size(); ++m) {
            Member& member = seats_[s].members[m];
            if (!same_token(member.token, token)) continue;
            if (member.socket != socket) displaced = member.socket;
            member.socket = socket;
            member.last_heard_us = now_us;
            return Place{static_cast<int>(s), static_cast<int>(m)};
        }
    return std::nullopt;
}

// The member stays, with socket 0, so a phone returning with its token takes its place again.
// Until then drop_away counts it as away.
bool Roster::socket_gone(std::uint64_t socket) {
    const Place p = place_of(socket);
    if (p.seat < 0) return false;
    seats_[static_cast<std::size_t>(p.seat)].members[static_cast<std::size_t>(p.member)].socket = 0;
    return true;
}

void Roster::heard(std::uint64_t socket, std::int64_t now_us) {
    const Place p = place_of(socket);
    if (p.seat >= 0) seats_[static_cast<std::size_t>(p.seat)].members[static_cast<std::size_t>(p.member)].last_heard_us = now_us;
}

Place Roster::place_of(std::uint64_t socket) const {
    // A socket of 0 marks a member with no connection, so 0 never looks one up. The default Place
    // is what callers test for a negative seat.
    if (socket == 0) return {};
    for (std::size_t s = 0; s < seats_.size(); ++s)
        for (std::size_t m = 0; m < seats_[s].members.size(); ++m)
            if (seats_[s].members[m].socket == socket) return {static_cast<int>(s), static_cast<int>(m)};
    return {};
}

// The time since the seat's most recently heard member: members heard 5 s and 2 s ago give 2 s.
// The result is 0 for a seat at the host, an empty seat or a number out of range, and it is never
// below 0.
std::int64_t Roster::silence_us(int seat, std::int64_t now_us) const {
    if (seat < 0 || seat >= static_cast<int>(seats_.size())) return 0;
    const TeamSeat& s = seats_[static_cast<std::size_t>(seat)];
    if (s.at_host || s.members.empty()) return 0;
    std::int64_t shortest = INT64_MAX;
    for (const Member& m : s.members) shortest = std::min(shortest, now_us - m.last_heard_us);
    return std::max<std::int64_t>(shortest, 0);
}

bool Roster::away(const Member& m, std::int64_t now_us) {
    // A member with no socket is away at once; one with a socket is away after away_after_us of
    // silence.
    return m.socket == 0 || now_us - m.last_heard_us >= away_after_us;
}

// Returns the live sockets of the seat's members. The seats after it move down one place, so seat
// numbers held elsewhere change.
std::vector<std::uint64_t> Roster::free_seat(int seat) {
    std::vector<std::uint64_t> held;
    if (seat < 0 || seat >= static_cast<int>(seats_.size())) return held;
    for (const Member& m : seats_[static_cast<std::size_t>(seat)].members)
        if (m.socket) held.push_back(m.socket);
    seats_.erase(seats_.begin() + seat);
    return held;
}

// Removes away members and collects the sockets of those still connected. Phone seats left empty
// are then removed, but host seats stay.
std::vector<std::uint64_t> Roster::drop_away(std::int64_t now_us) {
    std::vector<std::uint64_t> dropped;
    for (TeamSeat& s : seats_)
        std::erase_if(s.members, [&](const Member& m) {
            if (!away(m, now_us)) return false;
            if (m.socket) dropped.push_back(m.socket);
            return true;
        });
    std::erase_if(seats_, [](const TeamSeat& s) { return !s.at_host && s.members.empty(); });
    return dropped;
}

// Counts members, not seats, so a seat at the host adds nothing.
int Roster::phones() const {
    int n = 0;
    for (const TeamSeat& s : seats_) n += static_cast<int>(s.members.size());
    return n;
}

// Maps UTF-8 text to the code page one character at a time. Bad UTF-8, a control character or a
// character the code page lacks refuses the whole name. The bytes then pass the same player_name
// rule as typed names.
std::optional<std::string> seat_name(std::string_view text, int code_page) {
    std::vector<std::uint8_t> bytes;
    std::size_t pos = 0;
    char32_t ch = 0;
    while (pos < text.size()) {
        if (!utf8::next(text, pos, ch)) return std::nullopt;
        const auto byte = ch < 0x20 ? std::nullopt : code_page_byte(code_page, ch);
        if (!byte) return std::nullopt;
        bytes.push_back(*byte);
    }
    // A phone's keyboard may put blanks before a name; the host's field cannot.
    const auto first = std::find_if(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b != ' '; });
    return player_name(std::string(first, bytes.end()), code_page);
}

// Each code-page byte of the name becomes that byte's UTF-8 text, for sending to a phone.
std::string name_utf8(std::string_view name, int code_page) {
    std::string out;
    for (const char c : name) out += code_page_utf8(code_page, static_cast<std::uint8_t>(c));
    return out;
}

bool same_name(std::string_view a, std::string_view b, int code_page) {
    // Lengths are compared in code-page bytes, then each byte after both are capitalised through
    // the code page.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (code_page_upper(code_page, static_cast<std::uint8_t>(a[i])) !=
            code_page_upper(code_page, static_cast<std::uint8_t>(b[i])))
            return false;
    return true;
}

}  // namespace room
