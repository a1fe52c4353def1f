/*
 * Checks that table_int32 truncates toward zero and holds values beyond the int32 range,
 * infinities included, at its limits, while NaN gives 0.
 */
#include "data/table_numbers.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(TableInt32, DropsTheFractionAndHoldsOutOfRangeValuesAtTheLimits) {
    const struct {
        double value;
        std::int32_t expected;
    } cases[] = {
        {12.9, 12},
        {-7.9, -7},
        {2147483647.9, 2147483647},
        {2147483648.0, 2147483647},
        {1e99, 2147483647},
        {-2147483648.9, -2147483647 - 1},
        {-1e99, -2147483647 - 1},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {-std::numeric_limits<double>::infinity(), -2147483647 - 1},
    };
    // Streaming c.value labels a failure with the input that produced it.
    for (const auto& c : cases) EXPECT_EQ(table_int32(c.value), c.expected) << c.value;
}

}  // namespace
