// The program's state between tests. Each test program runs many tests in one
// process, and the kits, the services and the game each keep state between
// calls; a test starts from the state a program starts with by calling
// reset_program_state() first (a fixture's SetUp does it for its tests).
//
// The reset is layered as the libraries are: every test program links the one
// definition of reset_program_state() for its layer (CMake's quiz_kit_tests,
// quiz_services_tests or quiz_game_tests), which puts back its layer's state
// and then calls reset_kit_state(). So a kit's tests build without the
// services or the game, and a game's test resets all three with one call.
//
// A test that makes a scripted machine and never resets fails at its end:
// it would otherwise run on whatever the tests before it left.
#pragma once

void reset_program_state();

// The kits' part: the table kit, the store and its journal, the screen and
// the window kit, as a program starts with them. Ends every layer's reset.
// What the test sets up around the program stays: the machine in use (a
// scripted machine installs itself) and the table kit's test hooks.
void reset_kit_state();

// Installs the watch described above (the tests' main does). It also takes away,
// as each test starts, the hooks the test before may have left in the table
// kit: the write hook, the disk recorder and the date source.
void watch_program_state();
