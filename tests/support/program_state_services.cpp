// reset_program_state() for the services' tests: their state, then the kits'.
#include "program_state.h"

#include "services/services_state.h"

void reset_program_state() {
    services_state = ServicesState{};
    reset_kit_state();
}
