#include "tests/support/sample.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(SampleCoordinate, FirstSampleIsTheMinimum)
{
    struct Case {
        double min, max;
        SHORT size;
    };
    constexpr Case kCases[] = {{-2.25, 1.75, 640}, {-1.5, 1.5, 400}, {1.75, -2.25, 97}, {0.3, 0.3, 1}, {-1e300, 1e300, 32767}};
    for (const Case& c : kCases)
        EXPECT_EQ(SampleCoordinate(c.min, c.max, c.size, 0), c.min) << c.min << " .. " << c.max;
}

TEST(SampleCoordinate, StartViewAt640x400)
{
    const double cRe = SampleCoordinate(-2.25, 1.75, 640, 64);
    const double cIm = SampleCoordinate(-1.5, 1.5, 400, 32);
    // Bit for bit the formula's order: difference, by size, times index, plus minimum.
    const volatile double width = 1.75 - -2.25, height = 1.5 - -1.5;
    EXPECT_EQ(cRe, width / 640 * 64 + -2.25);
    EXPECT_EQ(cIm, height / 400 * 32 + -1.5);
    EXPECT_NEAR(cRe, -1.85, 1e-15);
    EXPECT_NEAR(cIm, -1.26, 1e-15);
    // The maximum itself lies one past the last column.
    EXPECT_LT(SampleCoordinate(-2.25, 1.75, 640, 639), 1.75);
}

}  // namespace
