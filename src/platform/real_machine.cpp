// Placeholder until the terminal machine lands: clock only, no terminal.
#include "platform/real_machine.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {
// A Machine that keeps time on the monotonic clock and nothing else: sound and screen calls do
// nothing, and asking for a key ends the program.
class BareMachine : public Machine {
public:
    std::int64_t now_us() override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        // Seconds and nanoseconds become microseconds: 2 s and 500000 ns give 2000500.
        return ts.tv_sec * 1'000'000LL + ts.tv_nsec / 1000;
    }
    void sleep_until_us(std::int64_t d) override {
        // Splits a deadline in now_us's microseconds back apart: 2000500 gives 2 s and 500000 ns.
        timespec ts{static_cast<time_t>(d / 1'000'000), static_cast<long>(d % 1'000'000) * 1000};
        // The deadline is absolute, so a retry after an interruption waits only for the time still
        // left.
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {}
    }
    bool key_available() override { return false; }
    void wait_for_key() override { program_exit(1, "no keyboard"); }
    Keystroke take_key() override { program_exit(1, "no keyboard"); }
    void drop_keys() override {}
    void tone_on(int) override {}
    void tone_off() override {}
    void bell() override {}
    void show_screen() override {}
    [[noreturn]] void exit_program(int status, const std::string& message) override {
        if (!message.empty()) std::fputs(message.c_str(), stderr);
        std::exit(status);
    }
};
}  // namespace

Machine& real_machine() {
    // Built on first call, and the same object is returned to every caller.
    static BareMachine m;
    return m;
}
