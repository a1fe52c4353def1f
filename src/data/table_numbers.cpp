/*
 * Converts table numbers to 16- or 32-bit integers: NaN reads 0, fractions drop toward zero, and
 * values beyond range clamp.
 */
#include "data/table_numbers.h"

#include <cmath>

std::int16_t table_int16(double value) {
    if (std::isnan(value)) return 0;
    double whole = std::trunc(value);
    if (whole < -32768.0) return -32768;
    if (whole > 32767.0) return 32767;
    return static_cast<std::int16_t>(whole);
}

std::int32_t table_int32(double value) {
    if (std::isnan(value)) return 0;
    double whole = std::trunc(value);
    // For example, -3e9 returns INT32_MIN.
    if (whole < -2147483648.0) return INT32_MIN;
    if (whole > 2147483647.0) return INT32_MAX;
    return static_cast<std::int32_t>(whole);
}
