#include "platform/machine.h"

#include "platform/terminal/real_machine.h"
#include "platform/tables/table_kit.h"

#include <cstdlib>

namespace {
Machine* installed = nullptr;
}

Machine& machine() { return installed ? *installed : real_machine(); }

void install_machine(Machine* m) { installed = m; }

void program_exit(int status, const std::string& message) {
    // A change not yet committed is dropped, as a kill would drop it, and the
    // set's lock goes (at once, for a test machine whose exit does not end the process).
    end_table_set_work();
    remove_spent_table_journals();  // before the browser's page keeps the files
    machine().exit_program(status, message);
    std::abort();  // an exit that came back is a broken machine
}
