// Running out of memory inside a kit operation: error 900 (920 for an
// allocation too large), then the program ends with status 1.
//
// This file replaces the global operator new of the test program with one that
// passes every request to malloc until a test arms it to fail one allocation.
#include "platform/tables/table_kit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "platform/tables/table_errors.h"
#include "table_error_log.h"
#include "table_kit_support.h"

namespace {
int allocations_before_failure = -1;  // -1: never fail
bool fail_as_too_large = false;
bool failure_fired = false;

void fail_allocation(int after, bool too_large = false) {
    allocations_before_failure = after;
    fail_as_too_large = too_large;
    failure_fired = false;
}
}  // namespace

void* operator new(std::size_t size) {
    if (allocations_before_failure >= 0 && allocations_before_failure-- == 0) {
        failure_fired = true;
        if (fail_as_too_large) throw std::bad_array_new_length();
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Out of line, so the compiler does not take the free() for one that pairs with new.
[[gnu::noinline]] static void release(void* p) noexcept { std::free(p); }
void operator delete(void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }

namespace {

using KitMemory = TableKitTest;

// Fails the k-th allocation of one operation, for every k until the operation
// gets through: each failure must end the program with status 1 after error 900.
template <typename Setup, typename Operation>
void fail_every_allocation(Setup setup, Operation operation) {
    for (int k = 0;; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k));
        setup();
        reported_errors().clear();
        fail_allocation(k);
        int status = -1;
        try {
            operation();
        } catch (const ProgramExit& e) {
            status = e.status;
        }
        allocations_before_failure = -1;
        if (!failure_fired) {
            EXPECT_EQ(status, -1) << "no allocation failed, yet the program ended";
            EXPECT_GT(k, 0) << "the operation allocates nothing";
            return;
        }
        EXPECT_EQ(status, 1);
        ASSERT_FALSE(reported_errors().empty());
        EXPECT_EQ(reported_errors().back().number, table_error::out_of_memory);
        EXPECT_EQ(reported_errors().back().text, "Out of Memory");
        close_all_tables();
        ASSERT_LT(k, 10000);
    }
}

TEST_F(KitMemory, EveryAllocationOfAnIndexedAppendEndsTheProgramWhenItFails) {
    std::string table = dir.file("PEOPLE");
    std::string names = dir.file("NAMES");
    make_people({{"ANN", 5}, {"BOB", 7}});
    create_index(names.c_str(), "NAME", false);
    close_all_tables();
    fail_every_allocation(
        [&] {
            open_table(table.c_str());
            open_index(names.c_str());
        },
        [] { write_record(0); });
}

TEST_F(KitMemory, EveryAllocationOfOpeningEndsTheProgramWhenItFails) {
    std::string table = dir.file("people  ");
    make_people({{"ANN", 5}});
    close_all_tables();
    fail_every_allocation([] {}, [&] { open_table(table.c_str()); });
}

TEST_F(KitMemory, AnAllocationTooLargeIsError920OnThePage) {
    std::string table = dir.file("PEOPLE");
    make_people({{"ANN", 5}});
    close_all_tables();
    set_table_error_handler(show_table_error_on_page);
    machine.key(keys::enter);
    std::string page;
    machine.at(0, [&] { page = screen_rows_trimmed(1, 3); });
    fail_allocation(0, true);
    try {
        open_table(table.c_str());
        ADD_FAILURE() << "the program went on";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.status, 1);
    }
    allocations_before_failure = -1;
    EXPECT_EQ(page,
              "          Error Number:    920\n"
              "\n"
              "          Memory Allocation Error\n");
}

}  // namespace
