// Scripts the keys of whole turns on the scripted machine, timed as the game
// spends its time: any key at the turn prompt, the spinner stopped so that it
// lands on a chosen category, and an answer seen at a chosen countdown cell.
#pragma once

#include <cstdint>

#include "scripted.h"

class GameScript {
public:
    explicit GameScript(ScriptedMachine& m) : m_(m) {}

    Keystroke prompt_key = keys::ch('x');  // the key typed at each turn prompt
    // How long each turn prompt stays before its key; 0: the key comes as soon
    // as the prompt waits (no virtual time passes, so no snapshot sees the prompt).
    std::int64_t prompt_wait = 0;

    // A turn answered with `answer`, seen at countdown cell `cell` (worth 100 - cell points).
    void answered_turn(int category, Keystroke answer, int cell = 0) {
        std::int64_t spin_left = spin_to(category);
        m_.key_after(spin_left + hundredths(100 + 305) + poll_offset(cell) - hundredths(1), answer);
    }
    void answered_turn(int category, char answer, int cell = 0) { answered_turn(category, keys::ch(answer), cell); }
    // A turn whose countdown runs out; the key for "Press any key." is scripted apart.
    void timed_out_turn(int category) { spin_to(category); }
    // F3 at the turn prompt, confirmed: the game ends.
    void quit(Keystroke yes = keys::ch('Y')) { quit_prompt(yes); }
    // F3 at the turn prompt, declined with N; the turn goes on and is answered.
    void declined_quit_then_answered(int category, char answer, int cell = 0, Keystroke no = keys::ch('N')) {
        quit_prompt(no);
        std::int64_t spin_left = spin_to(category, false);
        m_.key_after(spin_left + hundredths(100 + 305) + poll_offset(cell) - hundredths(1), keys::ch(answer));
    }
    // Keys for a miss: the key at "Press any key.", and after F1 the key that ends the reveal.
    void after_miss(Keystroke k) { m_.key(k); }

    // Virtual time of one spin with a key at slot `slot` and run-out n, from the prompt key to the stop.
    static std::int64_t spin_time(int slot, int n) { return hundredths(3 * (slot - 1) + 1 + 2 + n * n + 4 * n + 1); }
    // Hundredths from the countdown's start to the test of cell i.
    static std::int64_t poll_offset(int i) { return hundredths(30 * (i + 1) + i); }

    // Run-out of the next spin: the game's generator, followed independently.
    int next_run_out() {
        lcg_ = lcg_ * 214013u + 2531011u;
        int r = static_cast<int>((lcg_ >> 16) & 0x7FFF);
        const int limits[5] = {5460, 10921, 16382, 21843, 27304};
        int n = 10;
        while (n < 15 && r > limits[n - 10]) ++n;
        return n;
    }

private:
    void type_at_prompt(Keystroke k) {
        if (prompt_wait > 0)
            m_.key_after(prompt_wait, k);
        else
            m_.key(k);
    }

    void quit_prompt(Keystroke answer) {
        type_at_prompt(keys::f(3));
        m_.key(answer);
        m_.key(keys::enter);
    }

    // The prompt key, then the spinner key at the slot from which it lands on
    // `category`. Returns the time from the spinner key to the stop.
    std::int64_t spin_to(int category, bool with_prompt_key = true) {
        int n = next_run_out();
        int slot = ((category - 2 - n) % 6 + 12) % 6 + 1;  // (slot + n) mod 6 + 1 == category
        if (with_prompt_key) type_at_prompt(prompt_key);
        m_.key_after(hundredths(3 * (slot - 1) + 1), keys::ch(' '));
        return spin_time(slot, n) - hundredths(3 * (slot - 1) + 1);
    }

    ScriptedMachine& m_;
    std::uint32_t lcg_ = 1;
};
