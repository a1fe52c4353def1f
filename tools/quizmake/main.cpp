#include <iostream>
#include <new>

#include "base/messages.h"
#include "command_table.h"
#include "tool_machine.h"

// The tool's own machine: no terminal, no sound.
Machine& default_machine() { return tool_machine(); }

int main(int argc, char** argv) {
    try {
        return quizmake_main(std::vector<std::string>(argv + 1, argv + argc), std::cout);
    } catch (const std::bad_alloc&) {
        tell("out of memory");
        return 1;
    }
}
