#include "services/delay.h"

#include <algorithm>

#include "platform/machine.h"
#include "services/keyboard.h"

namespace {
constexpr std::int64_t us_per_hundredth = 10'000;
// A wait that starts this soon after the previous one returned continues from
// the previous deadline rather than from now: the time spent drawing between two
// steps of an animation, and a late wake-up by a busy kernel, are taken out of
// the next step instead of piling up.
constexpr std::int64_t drawing_window_us = 20'000;
// ... but never to catch up more than this: after a long stall the pace starts afresh.
constexpr std::int64_t catch_up_limit_us = 250'000;

std::int64_t& last_deadline = services_state.last_deadline;
std::int64_t& last_return = services_state.last_return;
}  // namespace

void calibrate_delay() { last_deadline = last_return = machine().now_us(); }

namespace {

// Where a wait that starts now begins on the clock.
std::int64_t wait_start(std::int64_t now) {
    // A clock behind the last return is a new one (a test's machine), not a continuation.
    bool chained = now >= last_return && now - last_return <= drawing_window_us &&
                   now - last_deadline <= catch_up_limit_us;
    return chained ? last_deadline : now;
}
}  // namespace

void wait_hundredths(int n) {
    if (n <= 0) return;
    Machine& m = machine();
    last_deadline = wait_start(m.now_us()) + n * us_per_hundredth;
    m.sleep_until_us(last_deadline);
    last_return = m.now_us();
}

bool wait_hundredths_for_key(int n) {
    if (key_pressed()) return true;
    if (n <= 0) return false;
    Machine& m = machine();
    std::int64_t start = wait_start(m.now_us());
    std::int64_t deadline = start + n * us_per_hundredth;
    bool key = m.wait_for_key_until_us(deadline);
    if (key) {
        std::int64_t hundredths = (m.now_us() - start + us_per_hundredth - 1) / us_per_hundredth;
        deadline = std::min(deadline, start + hundredths * us_per_hundredth);
    }
    last_deadline = deadline;
    m.sleep_until_us(deadline);
    last_return = m.now_us();
    return key;
}

void play_tone(int frequency, int length) {
    if (!sound_on) {
        wait_hundredths(length);
        return;
    }
    if (frequency <= 0) return;
    Machine& m = machine();
    m.tone_on(frequency);
    wait_hundredths(length);
    m.tone_off();
}
