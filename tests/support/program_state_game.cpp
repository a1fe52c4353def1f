// reset_program_state() for the tests of the game, its start-up and quizmake,
// which link everything: the game's state, the services' and the kits'.
#include "program_state.h"

#include "globals.h"
#include "services/services_state.h"

void reset_program_state() {
    game = GameState{};
    services_state = ServicesState{};
    reset_kit_state();
}
