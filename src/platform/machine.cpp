#include "platform/machine.h"

#include "platform/real_machine.h"

#include <cstdlib>

namespace {
Machine* installed = nullptr;
}

Machine& machine() { return installed ? *installed : real_machine(); }

void install_machine(Machine* m) { installed = m; }

void program_exit(int status, const std::string& message) {
    machine().exit_program(status, message);
    std::abort();  // an exit that came back is a broken machine
}
