// The real machine: the terminal through ncursesw, the monotonic clock, the
// keyboard decoded from what the terminal sends, and tones through ALSA.
#pragma once

#include "platform/machine.h"

// The one real machine of the process, created on first use. The terminal is
// taken over only when the screen is first shown or a key is first asked for,
// so a program that ends before that (the usage message) never touches it.
Machine& real_machine();
