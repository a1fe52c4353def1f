/*
 * Defines the one machine_state object that the machine code shares.
 */
#include "machine/machine_state.h"

MachineState machine_state;
