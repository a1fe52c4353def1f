// The machine the authoring tool runs on: a clock and sleep, the calendar, and
// no keyboard, screen or speaker.
#pragma once

#include "platform/machine.h"

// Installs the tool's table error handler and a machine that never touches the
// terminal. Called once at the start of the program and of each test.
void use_tool_kit_handlers();
// That machine: the program's default machine (main.cpp).
Machine& tool_machine();
