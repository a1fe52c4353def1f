// Tests for the watch on the program's state (support/program_state.h) to
// judge, each run alone by program_state_watch_test.cpp. Each passes its own
// checks; only the watch can fail one.
#include <gtest/gtest.h>

#include "platform/screen/window_kit.h"
#include "program_state.h"
#include "scripted.h"

namespace {

TEST(Probe, ForgetsTheReset) {
    ScriptedMachine m;
    EXPECT_NE(window_open(0, 1, 1, 5, 1, 0x17, 0x1F), 0);
}

TEST(Probe, ResetsFirst) {
    ScriptedMachine m;
    reset_program_state();
    EXPECT_NE(window_open(0, 1, 1, 5, 1, 0x17, 0x1F), 0);
}

// The machine is made with the fixture, before SetUp resets: as every fixture has it.
struct ProbeFixture : ::testing::Test {
    ScriptedMachine m;
    void SetUp() override { reset_program_state(); }
};

TEST_F(ProbeFixture, ResetsInSetUp) { EXPECT_NE(window_open(0, 1, 1, 5, 1, 0x17, 0x1F), 0); }

}  // namespace
