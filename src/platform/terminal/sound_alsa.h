// The PC speaker's square-wave tones, played through ALSA's "default" device
// by a worker thread. The game thread only says which tone sounds now; its own
// clock decides how long. Any failure (no device, no permission) leaves the
// speaker silent, at once and without a word on the screen.
#pragma once

#include <cstddef>
#include <cstdint>

// Starts the worker, which opens the device off the caller's thread. Idempotent.
void sound_start();
// The tone that sounds from now on; 0 or less is silence. Before sound_start,
// or after a failure, nothing sounds.
void sound_tone(int hertz);
// Silences the speaker, closes the device and ends the worker. Idempotent.
void sound_stop();

enum class SoundState { off, opening, playing, silent };
SoundState sound_state();  // "silent": the device could not be used

// Fills out with a square wave of hertz at rate samples a second, going on
// from phase, and returns the phase to go on from. The phase counts the cycle
// done in units of 1/rate (0 to rate - 1), so the wave stays exact over any
// length. Frequencies above what the rate can carry give silence.
int square_wave(std::int16_t* out, std::size_t count, int hertz, int rate, int phase, std::int16_t amplitude);
