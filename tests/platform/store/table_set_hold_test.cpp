// The machine's hold on a set's files (the browser's tabs, which cannot lock
// files) lasts exactly as long as the kit's lock on the set, on every way the
// lock is let go, and is taken once however often the lock is asked for.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "table_kit_support.h"
#include "platform/store/store.h"

namespace {

// Records each hold and let-go, and whether the set's lock file was locked then.
struct HoldingMachine : ScriptedMachine {
    std::string cfg;
    std::vector<std::string> calls;
    bool others_hold = false;  // the hold waits for another program past the kit's patience

    std::string lock_state() const {
        int fd = ::open(cfg.c_str(), O_RDONLY | O_CLOEXEC);
        bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (fd >= 0) ::close(fd);
        return free ? "(lock free)" : "(locked)";
    }
    void hold_files(const std::string& lock_path, const std::function<void()>& waiting) override {
        calls.push_back("hold " + std::filesystem::path(lock_path).filename().string() + " " + lock_state());
        if (others_hold) waiting();
    }
    void let_go_of_files() override { calls.push_back("let go " + lock_state()); }
};

struct TableSetHoldTest : TableKitTest {
    HoldingMachine holding;  // installed over the fixture's machine

    void SetUp() override {
        TableKitTest::SetUp();
        hold_files_through_machine();
        holding.cfg = dir.file("S.CFG");
        create_table(holding.cfg.c_str(), {{"NAME", 'C', 6}});
        close_table();
    }
    void TearDown() override {
        end_table_set_work();
        TableKitTest::TearDown();
    }
    std::string base() const { return dir.file("S"); }
    // The calls since the last look.
    std::vector<std::string> calls() { return std::exchange(holding.calls, {}); }
};

const std::vector<std::string> held = {"hold S.CFG (lock free)"};
const std::vector<std::string> let_go = {"let go (lock free)"};

TEST_F(TableSetHoldTest, TheFilesAreHeldAroundTheLockAndLetGoOnEveryWayOut) {
    ASSERT_EQ(lock_table_set(base().c_str(), {}), 0);
    EXPECT_EQ(calls(), held) << "held before the lock is taken";
    EXPECT_EQ(lock_table_set(base().c_str(), {}), -1) << "a second lock is refused";
    EXPECT_EQ(take_errors().size(), 1u);
    EXPECT_TRUE(calls().empty()) << "and takes no second hold, nor lets go of the first";
    unlock_table_set();
    EXPECT_EQ(calls(), let_go) << "let go after the lock";
    unlock_table_set();
    end_table_set_work();
    EXPECT_TRUE(calls().empty()) << "let go once";

    ASSERT_EQ(lock_table_set(base().c_str(), {}), 0);
    ASSERT_EQ(begin_table_change(), 0);
    end_table_set_work();
    EXPECT_EQ(calls(), (std::vector<std::string>{held[0], let_go[0]})) << "a dropped change";

    ASSERT_EQ(lock_table_set(base().c_str(), {}), 0);
    EXPECT_THROW(program_exit(1), ProgramExit);
    EXPECT_EQ(calls(), (std::vector<std::string>{held[0], let_go[0]})) << "the program's exit";
    EXPECT_TRUE(take_errors().empty());
}

TEST_F(TableSetHoldTest, WaitingForTheHoldShowsTheWaitingLine) {
    static int told;
    told = 0;
    TableSetHooks hooks;
    hooks.waiting = [] { ++told; };
    holding.others_hold = true;
    int shown = holding.shows;
    ASSERT_EQ(lock_table_set(base().c_str(), hooks), 0);
    EXPECT_EQ(told, 1);
    EXPECT_GT(holding.shows, shown) << "the screen is shown with the line";
}

}  // namespace
