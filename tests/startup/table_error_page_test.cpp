/*
 * Checks the error page for the table kit's failures. Errors 900 and 920 end the program by
 * throwing ProgramExit with status 1 once the queued Enter is read; error 120 returns after the
 * key, with its file name under the text.
 */
#include "startup/table_error_page.h"

#include "platform/tables/table_errors.h"
#include "startup_fixture.h"

namespace {

using TableErrorPage = StartupTest;

// The game shows the table kit's failures on the error page; after a failure
// of memory it ends, once the player has read it.
TEST_F(TableErrorPage, MemoryErrorsEndTheProgramAfterTheKey) {
    EXPECT_STREQ(table_error_text(900), "Out of Memory");
    EXPECT_STREQ(table_error_text(920), "Memory Allocation Error");
    // Each number gets its own queued Enter and screen capture. The capture is scheduled at the
    // current scripted time, so it sees the page the call below draws.
    for (int number : {900, 920}) {
        std::string page;
        m.key(keys::enter);
        m.at(m.now_us(), [&page] { page = screen_rows_trimmed(0, 4); });
        try {
            table_error_page({number, table_error_text(number), {}});
            // Reaching this line means the memory error returned instead of throwing ProgramExit.
            ADD_FAILURE() << number << " returned";
        } catch (const ProgramExit& e) {
            EXPECT_EQ(e.status, 1);
        }
        EXPECT_EQ(m.keys_left(), 0u);
        EXPECT_EQ(page, "\n          Error Number:    " + std::to_string(number) + "\n\n          " +
                            table_error_text(number) + "\n\n");
    }
}

TEST_F(TableErrorPage, OtherErrorsGoOnAfterTheKey) {
    std::string page;
    m.key(keys::enter);
    m.at(0, [&page] { page = screen_rows_trimmed(1, 4); });
    table_error_page({120, table_error_text(120), {"DEMO.CFG"}});
    EXPECT_EQ(m.keys_left(), 0u);
    EXPECT_EQ(page,
              "          Error Number:    120\n"
              "\n"
              "          Opening File\n"
              "          DEMO.CFG\n");
}

}  // namespace
