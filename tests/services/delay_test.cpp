/*
 * Tests the timing services wait_hundredths, wait_hundredths_for_key and play_tone against
 * ScriptedMachine, whose clock the tests compare to the microsecond. Waits keep a pace: each
 * deadline follows on from the previous one, not from the moment a wait begins, so late wake-ups
 * and drawing time do not add up. calibrate_delay restarts that pace, and the pace also restarts
 * when the clock is behind the last deadline or after a long stall. Each test resets the program's
 * globals first.
 */
#include "services/delay.h"

#include <gtest/gtest.h>

#include "program_state.h"
#include "scripted.h"

namespace {

struct DelayTest : ::testing::Test {
    ScriptedMachine m;
    void SetUp() override {
        reset_program_state();
        // Sound stays off unless a case turns it on, so play_tone is silent by default.
        sound_on = 0;
    }
};

TEST_F(DelayTest, WaitsTakeTheirLengthAndNegativeLengthsReturnAtOnce) {
    wait_hundredths(31);
    EXPECT_EQ(m.now_us(), hundredths(31));
    wait_hundredths(0);
    // Zero and negative lengths leave the clock where it was.
    wait_hundredths(-5);
    EXPECT_EQ(m.now_us(), hundredths(31));
}

TEST_F(DelayTest, ToneRulesWithSoundOnAndOff) {
    struct Case {
        int sound, freq, length;
        std::int64_t elapsed;
        bool sounded;
    } cases[] = {
        {1, 440, 5, hundredths(5), true},
        {1, 0, 50, 0, false},   // frequency 0 with sound on: no tone, no wait
        {1, -3, 50, 0, false},
        {0, 0, 50, hundredths(50), false},  // sound off: a silent wait of the same length
        {0, 440, 7, hundredths(7), false},
        {1, 440, 0, 0, true},
    };
    for (const auto& c : cases) {
        sound_on = static_cast<std::int16_t>(c.sound);
        auto before = m.now_us();
        auto tones = m.tones.size();
        // With sound on, a frequency of 0 or less returns at once. With sound off, the length is
        // waited silently. A length of 0 with sound on still records a tone that takes no time.
        play_tone(c.freq, c.length);
        EXPECT_EQ(m.now_us() - before, c.elapsed) << c.freq << " " << c.length;
        EXPECT_EQ(m.tones.size() - tones, c.sounded ? 1u : 0u);
        if (c.sounded) {
            EXPECT_EQ(m.tones.back().hertz, c.freq);
            // The recorded length is in microseconds; for example, length 5 gives hundredths(5).
            EXPECT_EQ(m.tones.back().length_us, hundredths(c.length));
        }
    }
}

TEST_F(DelayTest, ScriptedKeysArriveAtTheirTimesDuringWaits) {
    m.key_at(hundredths(10), keys::ch('a'));
    wait_hundredths(9);
    // The key is scheduled at 10 hundredths, so it is not yet there after 9.
    EXPECT_FALSE(m.key_available());
    wait_hundredths(1);
    EXPECT_TRUE(m.key_available());
}

TEST_F(DelayTest, AWaitForAKeyEndsAtTheHundredthAfterTheKeyOrAtItsLength) {
    struct Case {
        const char* what;
        std::int64_t key_at;  // -1: no key
        std::int64_t ends_at;
        bool key;
    } cases[] = {
        {"no key", -1, hundredths(50), false},
        {"a key within a hundredth", hundredths(12) + 4'000, hundredths(13), true},
        {"a key on a hundredth", hundredths(12), hundredths(12), true},
        {"a key after the wait", hundredths(50) + 1, hundredths(50), false},
    };
    for (const Case& c : cases) {
        const std::int64_t start = m.now_us();
        // Restarts the pace at this case's start, so the previous case's deadlines cannot shorten
        // this wait.
        calibrate_delay();
        if (c.key_at >= 0) m.key_at(start + c.key_at, keys::ch('k'));
        EXPECT_EQ(wait_hundredths_for_key(50), c.key) << c.what;
        EXPECT_EQ(m.now_us() - start, c.ends_at) << c.what;
        EXPECT_EQ(m.key_available(), c.key) << c.what << ": the key is left waiting";
        // Moving 60 hundredths past the start and dropping keys clears any leftover key before the
        // next case.
        m.sleep_until_us(start + hundredths(60));
        m.drop_keys();
    }
}

TEST_F(DelayTest, AKeyWaitingEndsAWaitForAKeyAtOnceAndTheNextWaitChainsOn) {
    m.key_at(hundredths(3) + 1, keys::ch('k'));
    EXPECT_TRUE(wait_hundredths_for_key(10));
    // The key lands 1 µs after 3 hundredths, so the wait ends at the next whole hundredth, 4.
    EXPECT_EQ(m.now_us(), hundredths(4));
    EXPECT_TRUE(wait_hundredths_for_key(10));
    // The key is still waiting, so the second wait returns without moving the clock.
    EXPECT_EQ(m.now_us(), hundredths(4));
    m.take_key();
    wait_hundredths(2);
    // The plain wait follows on from the deadline at 4 and ends at 6.
    EXPECT_EQ(m.now_us(), hundredths(6));
}

}  // namespace

namespace {

// A machine whose kernel wakes every sleeper late, and whose drawing takes time.
struct SlowMachine : ScriptedMachine {
    std::int64_t oversleep_us = 0;
    // Pushes every deadline later by oversleep_us.
    void sleep_until_us(std::int64_t deadline) override { ScriptedMachine::sleep_until_us(deadline + oversleep_us); }
    // Advances the clock from now, modelling work done between waits.
    void draw(std::int64_t us) { ScriptedMachine::sleep_until_us(now_us() + us); }
};

TEST(DelayDrift, LateWakeUpsAndDrawingDoNotPileUp) {
    reset_program_state();
    struct Case {
        std::int64_t oversleep, drawing;
    } cases[] = {{0, 3'000}, {30'000, 0}, {30'000, 5'000}};
    for (const auto& c : cases) {
        SlowMachine m;
        m.oversleep_us = c.oversleep;
        calibrate_delay();
        for (int i = 0; i < 100; ++i) {
            // 100 waits of 31 hundredths add up to 31 seconds.
            wait_hundredths(31);
            m.draw(c.drawing);
        }
        // 31.00 s, plus at most the last step's lateness and drawing
        EXPECT_LE(m.now_us(), seconds(31) + c.oversleep + c.drawing) << c.oversleep << " " << c.drawing;
        // The total is never under 31 s, so the pace never cuts a wait short.
        EXPECT_GE(m.now_us(), seconds(31));
    }
}

// Each test starts a machine whose clock is at 0, far behind where the last
// test's waits ended: those waits are no pace to keep.
TEST(DelayDrift, AClockBehindTheLastWaitStartsAfresh) {
    reset_program_state();
    {
        ScriptedMachine earlier;
        calibrate_delay();
        earlier.sleep_until_us(seconds(10));
        // This leaves the last deadline near 10 s, far ahead of the next machine's clock at 0.
        wait_hundredths(1);
    }
    ScriptedMachine m;
    wait_hundredths(10);
    // The full 10 hundredths are waited, instead of waiting until the old deadline.
    EXPECT_EQ(m.now_us(), hundredths(10));
}

TEST(DelayDrift, AfterALongStallThePaceStartsAfresh) {
    reset_program_state();
    ScriptedMachine m;
    calibrate_delay();
    wait_hundredths(10);
    // The clock ends 5 s past the last deadline.
    m.sleep_until_us(m.now_us() + seconds(5));  // the program waited for a key meanwhile
    auto before = m.now_us();
    wait_hundredths(10);
    // The wait takes its full length instead of returning at once to catch up on the stall.
    EXPECT_EQ(m.now_us() - before, hundredths(10));
}

}  // namespace
