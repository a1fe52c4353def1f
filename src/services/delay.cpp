#include "services/delay.h"

#include "platform/machine.h"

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

void wait_hundredths(int n) {
    if (n <= 0) return;
    Machine& m = machine();
    std::int64_t now = m.now_us();
    // A clock behind the last return is a new one (a test's machine), not a continuation.
    bool chained = now >= last_return && now - last_return <= drawing_window_us &&
                   now - last_deadline <= catch_up_limit_us;
    std::int64_t start = chained ? last_deadline : now;
    last_deadline = start + n * us_per_hundredth;
    m.sleep_until_us(last_deadline);
    last_return = m.now_us();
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
