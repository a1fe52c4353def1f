#include "services/keyboard.h"

#include <gtest/gtest.h>

#include "program_state.h"
#include "scripted.h"

namespace {

struct KeyboardTest : ::testing::Test {
    ScriptedMachine m;
    void SetUp() override { reset_program_state(); }
};

TEST_F(KeyboardTest, ReadKeyFoldsExtendedKeysAndSkipsLineFeeds) {
    m.key(keys::f(1));
    m.key(keys::f(3));
    m.key(keys::ctrl_j);
    m.key(keys::ch('a'));
    m.key(make_keystroke(0x30, 138));  // 138 loses its top bit: 10, skipped
    m.key(make_keystroke(0x30, 128));  // 128 becomes 0: the next byte is taken as a scan code
    m.key(keys::ch('B'));
    m.key(make_keystroke(0xBB, 0));    // scan code 0xBB folds like 0x3B
    EXPECT_EQ(read_key(), 187);
    EXPECT_EQ(read_key(), 189);
    EXPECT_EQ(read_key(), 'a');
    EXPECT_EQ(read_key(), 128 + 'B');
    EXPECT_EQ(read_key(), 187);
}

TEST_F(KeyboardTest, ReadKeyByteGivesZeroThenScanCodeWhichSurvivesAFlush) {
    m.key(keys::f(7));
    m.key(keys::ch('x'));
    EXPECT_EQ(read_key_byte(), 0);
    flush_keyboard();
    EXPECT_TRUE(key_pressed());
    EXPECT_EQ(read_key_byte(), 0x41);  // F7's scan code reads as 'A'
    EXPECT_FALSE(key_pressed());
}

TEST_F(KeyboardTest, KeyPressedLooksWithoutTakingAndFlushEmpties) {
    m.key_at(hundredths(5), keys::ch('q'));
    EXPECT_FALSE(key_pressed());
    m.sleep_until_us(hundredths(5));
    EXPECT_TRUE(key_pressed());
    EXPECT_TRUE(key_pressed());
    flush_keyboard();
    EXPECT_FALSE(key_pressed());
}

TEST_F(KeyboardTest, WaitingForAKeyWithNoneLeftIsAScriptError) {
    EXPECT_THROW(wait_key_pressed(), ScriptExhausted);
}

}  // namespace

namespace {

// The keyboard's keys and a room's phones' share one queue in the order they
// came; each key read keeps where it came from, and a flush forgets both.
TEST_F(KeyboardTest, KeysFromSeatsKeepTheirSourceAmongTheKeyboardsInOrder) {
    m.key_at(10, keys::ch('x'));
    m.seat_key_at(20, keys::ch('A'), 2, 40'000);
    m.key_at(30, keys::ch('y'));
    m.key_at(40, keys::ch('z'));
    m.seat_key_at(50, keys::enter, 0, 150'000);
    m.seat_key_at(55, keys::f(1), 1, 7'000);  // both of an extended key's bytes keep its source
    const struct {
        int key;
        int seat;
        std::int64_t at_us;
        std::int64_t credit_us;
    } expected[] = {{'x', -1, 0, 0}, {'A', 2, 20, 40'000}, {'y', -1, 0, 0}, {'z', -1, 0, 0}, {13, 0, 50, 150'000},
                  {0, 1, 55, 7'000},        {0x3B, 1, 55, 7'000}};
    m.sleep_until_us(60);  // all six are waiting
    for (const auto& e : expected) {
        const KeyByte taken = read_key_byte_and_source();
        EXPECT_EQ(taken.byte, e.key);
        const KeySource& source = taken.source;
        EXPECT_EQ(source.seat, e.seat) << e.key;
        EXPECT_EQ(source.at_us, e.at_us) << e.key;
        EXPECT_EQ(source.credit_us, e.credit_us) << e.key;
    }
    m.seat_key_at(70, keys::ch('B'), 1, 0);
    m.sleep_until_us(80);
    flush_keyboard();
    m.key_at(90, keys::ch('q'));
    const KeyByte q = read_key_byte_and_source();
    EXPECT_EQ(q.byte, 'q');
    EXPECT_EQ(q.source.seat, -1);  // not the flushed phone's
}

}  // namespace
