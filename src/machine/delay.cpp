#include "machine/delay.h"

#include "platform/machine.h"

std::int16_t sound_on = 0;

namespace {
constexpr std::int64_t us_per_hundredth = 10'000;
// A wait that starts this soon after the previous one ended continues from that
// deadline rather than from now: the time spent drawing between two steps of an
// animation is taken out of the next step instead of piling up.
constexpr std::int64_t drift_window_us = 20'000;

std::int64_t last_deadline = 0;
}  // namespace

void calibrate_delay() { last_deadline = machine().now_us(); }

void wait_hundredths(int n) {
    if (n <= 0) return;
    Machine& m = machine();
    std::int64_t now = m.now_us();
    std::int64_t start = (now >= last_deadline && now - last_deadline <= drift_window_us) ? last_deadline : now;
    last_deadline = start + n * us_per_hundredth;
    m.sleep_until_us(last_deadline);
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
