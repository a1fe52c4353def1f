// A melody played note by note: each tone, then its pause.
#pragma once

#include "globals.h"

void play_melody(const Melody& melody);
