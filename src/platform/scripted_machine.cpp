#include "platform/scripted_machine.h"

#include <climits>

#include "platform/languages.h"

namespace {
// A program that asks for a key this many times without letting time pass is
// waiting for the player, just as if it had blocked.
constexpr int idle_poll_limit = 1000;

void (*machine_made)() = nullptr;
}  // namespace

void watch_scripted_machines(void (*made)()) { machine_made = made; }

ScriptedMachine::ScriptedMachine() {
    install_machine(this);
    if (machine_made) machine_made();
}

ScriptedMachine::~ScriptedMachine() {
    if (&machine() == this) install_machine(nullptr);
}

void ScriptedMachine::key_at(std::int64_t at_us, Keystroke k) { scheduled_.emplace(at_us, Scheduled{k, {}}); }

void ScriptedMachine::seat_key_at(std::int64_t at_us, Keystroke k, int seat, std::int64_t credit_us) {
    scheduled_.emplace(at_us, Scheduled{k, {seat, at_us, credit_us}});
}

void ScriptedMachine::key(Keystroke k) { replies_.push_back({false, 0, k}); }

void ScriptedMachine::keys(const std::string& text) {
    for (unsigned char c : text) key(make_keystroke(0, c));
}

void ScriptedMachine::key_after(std::int64_t delay_us, Keystroke k) {
    replies_.push_back({true, delay_us, k});
}

void ScriptedMachine::at(std::int64_t at_us, std::function<void()> fn) {
    events_.emplace(at_us, std::move(fn));
}

void ScriptedMachine::type(Keystroke k, const KeySource& source) {
    if (before_key) before_key();
    keys_.push({k, source});
    keys_typed.emplace_back(k, expected_);
}

void ScriptedMachine::expect_input(InputKind kind) {
    if (kind == expected_) return;
    expected_ = kind;
    expected_inputs.push_back(kind);
}

std::int64_t ScriptedMachine::next_due() const {
    std::int64_t t = INT64_MAX;
    if (!scheduled_.empty()) t = scheduled_.begin()->first;
    if (!replies_.empty() && replies_.front().timed)
        t = std::min(t, last_reply_ + replies_.front().delay_us);
    if (!events_.empty()) t = std::min(t, events_.begin()->first);
    return t;
}

// Moves the clock to t, typing every key and running every event due on the way, in time order.
void ScriptedMachine::advance_to(std::int64_t t) {
    for (;;) {
        std::int64_t due = next_due();
        if (due > t) break;
        if (due > now_) now_ = due;
        if (!scheduled_.empty() && scheduled_.begin()->first == due) {
            type(scheduled_.begin()->second.key, scheduled_.begin()->second.source);
            scheduled_.erase(scheduled_.begin());
        } else if (!replies_.empty() && replies_.front().timed &&
                   last_reply_ + replies_.front().delay_us == due) {
            type(replies_.front().key);
            replies_.pop_front();
            last_reply_ = due;
        } else {
            auto fn = std::move(events_.begin()->second);
            events_.erase(events_.begin());
            fn();
        }
    }
    if (t > now_) {
        now_ = t;
        idle_polls_ = 0;
    }
}

void ScriptedMachine::sleep_until_us(std::int64_t deadline_us) { advance_to(deadline_us); }

bool ScriptedMachine::key_available() {
    advance_to(now_);
    if (!keys_.empty()) {
        idle_polls_ = 0;
        return true;
    }
    if (++idle_polls_ >= idle_poll_limit) {
        block_for_key();
        return true;
    }
    return false;
}

// The program waits for the player: the next reply is typed now, or the clock
// moves on to the next key that is due.
void ScriptedMachine::block_for_key() {
    idle_polls_ = 0;
    advance_to(now_);
    while (keys_.empty()) {
        if (!replies_.empty() && !replies_.front().timed) {
            type(replies_.front().key);
            replies_.pop_front();
            last_reply_ = now_;
            break;
        }
        std::int64_t due = next_due();
        if (due == INT64_MAX) throw ScriptExhausted("the program waits for a key and the script has none left");
        advance_to(due);
    }
}

void ScriptedMachine::wait_for_key() {
    if (keys_.empty()) block_for_key();
}

// The clock moves on to the next key due, or to the deadline. The script's
// replies wait for a program that blocks, as a player answers a prompt.
bool ScriptedMachine::wait_for_key_until_us(std::int64_t deadline_us) {
    advance_to(now_);
    while (keys_.empty()) {
        std::int64_t due = next_due();
        if (due > deadline_us) {
            advance_to(deadline_us);
            break;
        }
        advance_to(due);
    }
    idle_polls_ = 0;
    return !keys_.empty();
}

void ScriptedMachine::wait_for_key_or_room() {
    advance_to(now_);
    if (!keys_.empty()) return;
    if (!replies_.empty() && !replies_.front().timed) {
        block_for_key();
        return;
    }
    const std::int64_t due = next_due();
    if (due == INT64_MAX) throw ScriptExhausted("the program waits for a key and the script has none left");
    advance_to(due);
}

void ScriptedMachine::drop_keys() {
    advance_to(now_);
    keys_.clear();
}

void ScriptedMachine::tone_on(int hertz) {
    if (tone_sounding_) tone_off();
    tone_sounding_ = true;
    tone_start_ = now_;
    tone_hertz_ = hertz;
}

void ScriptedMachine::tone_off() {
    if (!tone_sounding_) return;
    tone_sounding_ = false;
    tones.push_back({tone_start_, tone_hertz_, now_ - tone_start_});
}

void ScriptedMachine::exit_program(int status, const std::string& message) {
    throw ProgramExit{status, message};
}

std::string ScriptedMachine::open_room(const RoomRequest& request) {
    room_request = request;
    room_open = room_refusal.empty();
    return room_refusal;
}

// The room's rules are the server's; here a name is refused only when empty,
// already seated (as the game writes it) or past the fourth seat.
bool ScriptedMachine::seat_at_host(const std::string& name) {
    if (!seats_open || name.empty() || seats.size() >= 4) return false;
    for (const RoomSeat& seat : seats)
        if (seat.name == name) return false;
    seats.push_back({name, false, false});
    return true;
}

void ScriptedMachine::free_room_seat(int seat) {
    if (seats_open && seat >= 0 && seat < static_cast<int>(seats.size())) seats.erase(seats.begin() + seat);
}

// A seat's away phones go; a phone's seat left with none goes too.
void ScriptedMachine::drop_away_phones() {
    if (!seats_open) return;
    for (RoomSeat& seat : seats) {
        seat.phones -= seat.away;
        seat.away = 0;
    }
    std::erase_if(seats, [](const RoomSeat& seat) { return seat.phone && seat.phones <= 0; });
}

void ScriptedMachine::new_room_code() {
    codes_guessed = false;
    sign.code = next_code;
}

void ScriptedMachine::set_active_seat(int seat) {
    if (seat == active_seat) return;
    active_seat = seat;
    active_seats.push_back(seat);
}

std::string ScriptedMachine::message_catalog(const std::string& language) {
    return catalog_folder.empty() ? std::string() : read_message_catalog({catalog_folder}, language);
}
