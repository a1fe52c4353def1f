// Numbers read from a game's tables as the game's integers. A field may hold
// any number (a hand-edited 1e99, say); one no integer of that size holds is
// kept at the nearest limit instead of reaching an undefined conversion.
#pragma once

#include <cstdint>

// The fraction dropped (toward zero), values beyond -32768..32767 held at the
// nearest limit; not a number reads as 0.
std::int16_t table_int16(double value);
// The same for 32-bit numbers: record numbers and hall-of-fame totals.
std::int32_t table_int32(double value);
