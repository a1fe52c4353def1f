#include "program_state.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/scripted_machine.h"
#include "platform/screen/screen.h"
#include "platform/screen/window_kit.h"
#include "platform/texts.h"
#include "platform/store/store.h"
#include "platform/tables/dbf_table.h"
#include "platform/tables/table_file.h"
#include "platform/tables/table_kit.h"

namespace {
// Both for the test that runs now; atomic, as a test may make a machine in a thread.
std::atomic<bool> machine_made{false};
std::atomic<bool> state_reset{false};

class ProgramStateWatch : public testing::EmptyTestEventListener {
    // The tests' own hooks are no part of the program's state, which a test
    // resets after setting them; none is left from the test before.
    void OnTestStart(const testing::TestInfo&) override {
        machine_made = false;
        state_reset = false;
        set_table_write_hook(nullptr);
        set_disk_recorder(nullptr);
    }
    // The fixture is gone by now; a failure added here is still the test's.
    void OnTestEnd(const testing::TestInfo&) override {
        if (machine_made && !state_reset)
            ADD_FAILURE() << "This test ran the program on a scripted machine without calling "
                             "reset_program_state() first (tests/support/program_state.h): it would run on "
                             "whatever the tests before it left of the program's state.";
    }
};
}  // namespace

void reset_kit_state() {
    // The tables first: with no handler and no hook left, what follows reports nothing.
    table_kit_reset();
    store_reset();
    kit_reset();
    screen_reset();
    use_english();
    state_reset = true;
}

void watch_program_state() {
    watch_scripted_machines([] { machine_made = true; });
    testing::UnitTest::GetInstance()->listeners().Append(new ProgramStateWatch);
}
