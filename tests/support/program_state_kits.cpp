// reset_program_state() for the kits' tests, which link nothing above the kits.
#include "program_state.h"

void reset_program_state() { reset_kit_state(); }
