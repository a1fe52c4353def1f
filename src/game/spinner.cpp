/*
 * Runs the category spinner: a highlight steps through 18 slots, each with its category's tone,
 * until a key is seen; from then on each step waits 2 hundredths longer, for 10 to 15 further
 * steps drawn per spin.
 */
#include "game/spinner.h"

#include "game/set_text.h"
#include "globals.h"
#include "services/delay.h"
#include "services/keyboard.h"
#include "platform/machine.h"

namespace {
constexpr int slot_count = 18;
constexpr int spin_frequency[6] = {50, 75, 100, 125, 150, 175};

std::uint32_t& random_state = game.spin_random_state;

void draw_slot_label(int slot, int category, int attr) {
    wn_put_set_text(game.spinner_window, slot, 0, game.category_tables[category - 1].label.c_str(), attr);
}
}  // namespace

int spin_random() {
    // The state lives in game, so the sequence continues from spin to spin; bits 16 to 30 give
    // 0..32767.
    random_state = random_state * 214013u + 2531011u;
    return static_cast<int>((random_state >> 16) & 0x7FFF);
}

// Six bands of about 5461 values each, e.g. r = 12000 falls past 10921 and gives 12 steps.
int spin_run_out_for(int r) {
    if (r <= 5460) return 10;
    if (r <= 10921) return 11;
    if (r <= 16382) return 12;
    if (r <= 21843) return 13;
    if (r <= 27304) return 14;
    return 15;
}

int spin_step() {
    if (!spin_stopping) {
        if (key_pressed()) {
            spin_stopping = 1;  // seen, not taken
            machine().expect_input(InputKind::none);  // the spinner now runs out whatever is typed
        }
    } else {
        // Returns before the wait, and spin skips the redraw, so the stopping slot stays
        // highlighted.
        if (spin_run_out <= 0) return 1;
        spin_delay = static_cast<std::int16_t>(spin_delay + 2);
        --spin_run_out;
    }
    wait_hundredths(spin_delay);
    return 0;
}

int spin() {
    spin_delay = 2;
    spin_stopping = 0;
    int r = spin_random();
    // A key typed before the spinner runs must not stop it.
    flush_keyboard();
    spin_run_out = static_cast<std::int16_t>(spin_run_out_for(r));
    const ExpectedInput stop(InputKind::any_key);
    for (int slot = 1;; slot = slot % slot_count + 1) {
        // Slots 1..18 repeat categories 1..6 three times, e.g. slot 8 is category 2.
        int category = (slot - 1) % 6 + 1;
        play_tone(spin_frequency[category - 1], 1);
        draw_slot_label(slot, category, category_highlight_attr[category - 1]);
        if (spin_step()) return category;
        draw_slot_label(slot, category, game.window_attr);
    }
}
