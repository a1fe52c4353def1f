// A set's use, apart from its lock: shared by the programs that read the set
// throughout, had alone by one that rewrites it; waited for as the lock is,
// on the file at the set's name; and never mixed up with the lock.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "child_process.h"
#include "table_kit_support.h"
#include "platform/store/store.h"

namespace {

namespace fs = std::filesystem;

struct TableSetUseTest : TableKitTest {
    void SetUp() override {
        TableKitTest::SetUp();
        make_cfg(cfg());
    }
    void TearDown() override {
        stop_using_table_set();
        end_table_set_work();
        TableKitTest::TearDown();
    }
    std::string base() const { return dir.file("S"); }
    std::string cfg() const { return dir.file("S.CFG"); }
    static void make_cfg(const std::string& path) {
        create_table(path.c_str(), {{"NAME", 'C', 6}});
        close_table();
    }

    // What another program gets, asking for the set alone without waiting.
    int alone_elsewhere() {
        ChildProcess other([&](ChildSide&) {
            end_table_set_work();  // what the child has of this program's lock is no lock of its own
            return use_table_set_alone(base().c_str(), false, {}) + 10;
        });
        const ChildEnd end = other.end();
        return end.status >= 0 ? end.status - 10 : -99;
    }
};

// The second program has the set alone and, as quizmake new --force does,
// puts a new file at its name before it ends: the wait ends on that file.
TEST_F(TableSetUseTest, UsingWaitsWhileAnotherHasTheSetAloneAndTakesTheFileNowAtItsName) {
    ChildProcess other([&](ChildSide& side) {
        if (use_table_set_alone(base().c_str(), false, {}) != 0 || !side.ready() || !side.wait_go()) return 1;
        make_cfg(dir.file("S.NEW"));
        return std::rename(dir.file("S.NEW").c_str(), cfg().c_str()) == 0 ? 0 : 1;
    });
    ASSERT_TRUE(other.wait_ready());
    // The other program ends 1.3 s into the wait, on the machine's clock.
    ChildEnd ended;
    const std::int64_t start = machine.now_us();
    machine.at(start + 1'300'000, [&] {
        if (other.go()) ended = other.end();
    });
    static int told;
    told = 0;
    TableSetHooks hooks;
    hooks.waiting = [] { ++told; };
    EXPECT_EQ(use_table_set(base().c_str(), hooks), 0);
    const std::int64_t waited = machine.now_us() - start;
    EXPECT_EQ(ended.status, 0);
    EXPECT_GE(waited, 1'300'000);
    EXPECT_LT(waited, 2'500'000);
    EXPECT_EQ(told, 1) << "the waiting line, once";
    EXPECT_EQ(alone_elsewhere(), table_set_in_use) << "used is the file at the name, not the one replaced";
    stop_using_table_set();
    EXPECT_EQ(alone_elsewhere(), 0);
    EXPECT_TRUE(take_errors().empty());
}

// The use and the lock are two locks: a program that uses the set takes its
// lock when it writes, and another's lock never keeps it from using the set.
TEST_F(TableSetUseTest, TheUseAndTheLockAreApart) {
    ASSERT_EQ(use_table_set(base().c_str(), {}), 0);
    EXPECT_EQ(use_table_set(base().c_str(), {}), 0) << "a second use lets go of the first";
    ASSERT_EQ(lock_table_set(base().c_str(), {}), 0) << "locked while used";
    EXPECT_EQ(alone_elsewhere(), table_set_in_use) << "still used while locked";
    unlock_table_set();
    ASSERT_EQ(use_table_set_alone(base().c_str(), false, {}), 0);
    EXPECT_EQ(alone_elsewhere(), table_set_changing) << "had alone: a change, not a game, is what waits";
    stop_using_table_set();

    ChildProcess locker([&](ChildSide& side) {
        return lock_table_set(base().c_str(), {}) == 0 && side.ready() && side.wait_go() ? 0 : 1;
    });
    ASSERT_TRUE(locker.wait_ready());
    const std::int64_t start = machine.now_us();
    EXPECT_EQ(use_table_set_alone(base().c_str(), false, {}), 0) << "the lock another holds is no use";
    EXPECT_EQ(machine.now_us(), start) << "it waited";
    EXPECT_TRUE(locker.go());
    EXPECT_EQ(locker.end().status, 0);
    stop_using_table_set();

    // Waiting for the use while holding the lock could wait for ever on a
    // program that waits for the lock while it has the set alone.
    ASSERT_EQ(lock_table_set(base().c_str(), {}), 0);
    EXPECT_EQ(use_table_set(base().c_str(), {}), -1);
    EXPECT_EQ(take_errors().size(), 1u);
}

// In the browser, whose files lock nothing, the machine is asked to use them.
TEST_F(TableSetUseTest, TheMachineUsesTheFilesWithTheSet) {
    struct UsingMachine : ScriptedMachine {
        std::vector<std::string> used;
        void use_files(const std::string& lock_path, const std::function<void()>&) override {
            used.push_back(fs::path(lock_path).filename().string());
        }
    } using_machine;
    hold_files_through_machine();
    ASSERT_EQ(use_table_set(base().c_str(), {}), 0);
    EXPECT_EQ(using_machine.used, std::vector<std::string>{"S.CFG"});
    stop_using_table_set();
    ASSERT_EQ(use_table_set_alone(base().c_str(), false, {}), 0);
    EXPECT_EQ(using_machine.used.size(), 1u) << "having the set alone is for programs that lock files";
    install_machine(&machine);
}

}  // namespace
