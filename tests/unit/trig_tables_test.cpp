/*
 * Checks the sine and cosine tables from trigTables() at whole degrees 0 to 360, where exact
 * values are 0, ±0.5, ±1 or about 0.866.
 */
#include "samples/trig_tables.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

namespace {

// Built from a single-precision pi, so the entries exact arithmetic would make
// 0 or 0.5 are not.
TEST(TrigTables, TellingEntriesComeOutBitForBit) {
    const auto& cosTable = trigTables().cos;
    const auto& sinTable = trigTables().sin;
    EXPECT_EQ(cosTable[0], 1.0f);
    EXPECT_EQ(sinTable[0], 0.0f);
    EXPECT_EQ(sinTable[30], 0.5f);
    EXPECT_NEAR(cosTable[30], 0.8660254, 1e-7);
    // Sine and cosine of 45 are compared by their bits, not by float value.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(sinTable[45]),
              std::bit_cast<std::uint32_t>(cosTable[45]));
    // One float step below 0.5, not 0.5 itself.
    EXPECT_EQ(cosTable[60], std::nextafter(0.5f, 0.0f));
    EXPECT_NEAR(sinTable[60], 0.8660254, 1e-7);
    EXPECT_LT(cosTable[90], 0.0f);
    // A tiny negative residue in place of 0.
    EXPECT_NEAR(cosTable[90], -4.37e-8, 0.01e-8);
    EXPECT_EQ(sinTable[90], 1.0f);
    EXPECT_EQ(cosTable[180], -1.0f);
    EXPECT_NEAR(sinTable[180], -8.74e-8, 0.01e-8);
    EXPECT_NEAR(cosTable[270], 1.31e-7, 0.01e-7);
    EXPECT_EQ(sinTable[270], -1.0f);
    EXPECT_EQ(cosTable[360], 1.0f);
    EXPECT_NEAR(sinTable[360], 1.75e-7, 0.01e-7);
}

} // namespace
