// Waits in hundredths of a second and speaker tones, timed by the monotonic clock.
#pragma once

#include <cstdint>

#include "services/services_state.h"

// 1 when the players asked for sound; tones are silent waits of the same length otherwise.
inline std::int16_t& sound_on = services_state.sound_on;

// Prepares the clock (and the sound device, off the game thread). Called once at start-up.
void calibrate_delay();

// Returns after n hundredths of a second; at once for n <= 0. Successive waits
// are laid end to end on the clock, so the drawing between them adds no drift.
void wait_hundredths(int n);

// Waits n hundredths as wait_hundredths does, or until a key is pressed:
// whether a key ended it. The wait sleeps; a key ends it at the next whole
// hundredth of the wait, as if the keyboard were looked at each hundredth, and
// one already waiting ends it at once. The key is left waiting.
bool wait_hundredths_for_key(int n);

// Sounds frequency hertz for length hundredths, or only waits that long with
// sound off. With sound on, a frequency of 0 or less returns at once.
void play_tone(int frequency, int length);
