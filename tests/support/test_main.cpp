// The main of every test program: GoogleTest's, with the watch on the program's
// state (program_state.h) installed before the first test.
#include <gtest/gtest.h>

#include "program_state.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    watch_program_state();
    return RUN_ALL_TESTS();
}
