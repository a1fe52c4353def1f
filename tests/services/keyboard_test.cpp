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
