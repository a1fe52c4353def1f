// reset_program_state() for the tests of the kits, and of the data layer, which
// keeps no state of its own: they link nothing above.
#include "program_state.h"

void reset_program_state() { reset_kit_state(); }
