// The spinner that chooses a turn's category: a highlight runs down the 18
// slots of the spinner window until a key is seen, then slows down and stops.
#pragma once

#include <cstdint>

#include "globals.h"

// Spinner state, set at the start of every spin.
inline std::int16_t& spin_delay = game.spin_delay;        // hundredths waited in each step
inline std::int16_t& spin_stopping = game.spin_stopping;  // 1 once a pending key has been seen
inline std::int16_t& spin_run_out = game.spin_run_out;    // steps still to wait before the spinner stops

// Runs the spinner; returns the category 1..6, whose slot stays highlighted.
// The key that stopped it is left pending.
int spin();
// One step's wait and key test; 1 when the spinner must stop at the slot just highlighted.
int spin_step();

// The spinner's random source: a 32-bit linear congruential generator whose
// exact sequence decides the run-outs of a program run. One draw per spin.
int spin_random();  // 0..32767
// Further slots after the key for a drawn value r: 10 to 15.
int spin_run_out_for(int r);
