#include "game/spinner.h"

#include <gtest/gtest.h>

#include <vector>

#include "game_screen_fixture.h"

namespace {

TEST(SpinRandom, RunOutsOfAProgramRunFollowOneFixedSequence) {
    reset_program_state();  // the spinner's random state as at program start
    const int expected[] = {10, 13, 11, 14, 13, 12, 12, 15, 14, 14, 11, 15};
    std::vector<int> run_outs;
    int first = -1;
    for (int i = 0; i < 12; ++i) {
        int r = spin_random();
        if (i == 0) first = r;
        EXPECT_GE(r, 0);
        EXPECT_LE(r, 32767);
        run_outs.push_back(spin_run_out_for(r));
    }
    EXPECT_EQ(first, 41);
    EXPECT_EQ(run_outs, std::vector<int>(std::begin(expected), std::end(expected)));
}

TEST(SpinRandom, RunOutBoundaries) {
    const struct {
        int r, run_out;
    } cases[] = {{0, 10},     {5460, 10},  {5461, 11},  {10921, 11}, {10922, 12}, {16382, 12},
                 {16383, 13}, {21843, 13}, {21844, 14}, {27304, 14}, {27305, 15}, {32767, 15}};
    for (auto c : cases) EXPECT_EQ(spin_run_out_for(c.r), c.run_out) << "r = " << c.r;
}

struct SpinnerTest : GameScreenTest {
    // Which of the 18 slots are highlighted (not in the window attribute).
    std::vector<int> highlighted_slots() {
        std::vector<int> slots;
        for (int slot = 1; slot <= 18; ++slot)
            if (cell(game.spinner_window, slot, 0).attr != test_window_attr) slots.push_back(slot);
        return slots;
    }
    void expect_slot_highlighted(int slot, int category) {
        EXPECT_EQ(highlighted_slots(), std::vector<int>{slot});
        const std::string& label = game.category_tables[category - 1].label;
        for (int col = 0; col < static_cast<int>(label.size()); ++col)
            EXPECT_EQ(cell(game.spinner_window, slot, col).attr, category_highlight_attr[category - 1]);
        // The highlight covers the label only.
        EXPECT_EQ(cell(game.spinner_window, slot, static_cast<int>(label.size())).attr, test_window_attr);
        EXPECT_EQ(row_text(game.spinner_window, slot, 15), label);
    }
};

// Before the key a slot takes 1 hundredth of tone and 2 of wait, and the key is
// looked for after the tone: slot k (counting from the start) polls at 3(k-1)+1.
constexpr std::int64_t poll_time(int step) { return hundredths(3 * (step - 1) + 1); }

TEST_F(SpinnerTest, KeySeenAtSlotOneWithRunOutTenStopsAtCategorySix) {
    m.key_at(poll_time(1), keys::ch(' '));
    EXPECT_EQ(spin(), 6);
    expect_slot_highlighted(12, 6);
    // The key slot's own wait of 2, then N*N + 4N + 1 = 141 for the eleven slots after it.
    EXPECT_EQ(m.now_us(), poll_time(1) + hundredths(2 + 141));
    // The key was only looked at.
    EXPECT_TRUE(key_pressed());

    ASSERT_EQ(m.tones.size(), 12u);
    const int frequency[6] = {50, 75, 100, 125, 150, 175};
    for (int slot = 1; slot <= 12; ++slot) {
        EXPECT_EQ(m.tones[slot - 1].hertz, frequency[(slot - 1) % 6]);
        EXPECT_EQ(m.tones[slot - 1].length_us, hundredths(1));
    }
    // Each slot after the key waits 2 hundredths longer than the one before.
    for (int slot = 2; slot <= 11; ++slot)
        EXPECT_EQ(m.tones[slot].start_us - m.tones[slot - 1].start_us, hundredths(1 + 2 * slot))
            << "slot " << slot;
}

// A key stops the spinner; once one is seen the spinner runs out whatever is
// typed, so no key is asked for.
TEST_F(SpinnerTest, AsksForAKeyOnlyUntilItSeesOne) {
    m.key_at(poll_time(3), keys::ch(' '));
    std::vector<InputKind> asked;
    for (std::int64_t t : {poll_time(2), poll_time(3) + hundredths(5)})
        m.at(t, [&] { asked.push_back(m.expected_input()); });
    spin();
    EXPECT_EQ(asked, (std::vector<InputKind>{InputKind::any_key, InputKind::none}));
    EXPECT_EQ(m.expected_input(), InputKind::none);
}

TEST_F(SpinnerTest, KeySeenAtSlotSeventeenWithRunOutFifteenStopsOnTheNextPass) {
    for (int i = 0; i < 7; ++i) spin_random();  // the eighth spin of a run has run-out 15
    m.key_at(poll_time(17), keys::ch(' '));
    EXPECT_EQ(spin(), 3);
    expect_slot_highlighted(15, 3);
    EXPECT_EQ(m.now_us(), poll_time(17) + hundredths(2 + 15 * 15 + 4 * 15 + 1));
}

TEST_F(SpinnerTest, KeyPendingAtTheStartIsFlushedAndTheSpinnerRunsOnUntilAKey) {
    m.key_at(0, keys::ch('x'));             // typed before the spin: dropped
    m.key_at(seconds(60), keys::ch(' '));  // the spinner is still running a minute later
    // The first poll at or after 60 s is step 2001, at 60.01 s: slot 3 of its pass.
    EXPECT_EQ(spin(), (3 + 10) % 6 + 1);
    expect_slot_highlighted(3 + 11, 2);
    EXPECT_EQ(m.now_us(), poll_time(2001) + hundredths(2 + 141));
    EXPECT_EQ(m.tones.size(), 2001u + 11u);
}

TEST_F(SpinnerTest, SoundOffKeepsTheSameMotion) {
    sound_on = 0;
    m.key_at(poll_time(4), keys::ch(' '));
    EXPECT_EQ(spin(), (4 + 10) % 6 + 1);
    EXPECT_EQ(m.now_us(), poll_time(4) + hundredths(2 + 141));
    EXPECT_TRUE(m.tones.empty());
}

TEST_F(SpinnerTest, TheNextSpinDrawsAgain) {
    m.key_at(poll_time(1), keys::ch(' '));
    EXPECT_EQ(spin(), 6);  // run-out 10
    flush_keyboard();
    const std::int64_t start = m.now_us();
    m.key_at(start + poll_time(1), keys::ch(' '));
    // The second spin has run-out 13: it stops fourteen slots past slot 1, at slot 15.
    EXPECT_EQ(spin(), (1 + 13) % 6 + 1);
    EXPECT_EQ(m.now_us(), start + poll_time(1) + hundredths(2 + 13 * 13 + 4 * 13 + 1));
}

}  // namespace
