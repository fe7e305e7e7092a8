/*
 * Pins the two colour tables and the rule that turns an iteration count into a colour. The tables
 * are checked first, by value and by structure, since some expectations for SampleColor are read
 * from them. A count equal to the limit must give black; in the two table modes other counts wrap
 * round the table.
 */
#include "render/colors.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(Colors16, TableInOrder)
{
    constexpr LONG kExpected[15] = {9, 12, 13, 10, 11, 14, 8, 15, 1, 4, 5, 2, 3, 6, -2};
    for (int k = 0; k < 15; ++k)
        EXPECT_EQ(kColors16[k], kExpected[k]) << "index " << k;
}

TEST(Colors256, TellingRows)
{
    struct Row {
        int k;
        LONG entry;
    };
    // With blue running fastest, then green, then red, entry k is combination k + 1: for k = 245,
    // 246 = 7 * 32 + 5 * 4 + 2, so red level 7, green 5, blue 2, or 0xFFB6AA.
    constexpr Row kRows[] = {
        {0, 0x000055},  {1, 0x0000AA},  {2, 0x0000FF},   {3, 0x002400},   {7, 0x004900},  {30, 0x00FFFF},
        {31, 0x240000}, {127, 0x920000}, {223, 0xFF0000}, {245, 0xFFB6AA}, {253, 0xFFFFAA}, {254, 0xFFFFFF},
    };
    for (const Row& row : kRows)
        EXPECT_EQ(kColors256[row.k], row.entry) << "entry " << row.k;
}

TEST(Colors256, EveryEntryDistinctAndNotBlack)
{
    const std::set<LONG> distinct(kColors256.begin(), kColors256.end());
    // Together with the level checks below this proves the table complete: 8 * 8 * 4 combinations
    // less black are 255.
    EXPECT_EQ(distinct.size(), 255u);
    EXPECT_EQ(distinct.count(0), 0u);
    // Red and green use the eight rounded levels, blue the four.
    const std::set<LONG> levels = {0, 36, 73, 109, 146, 182, 219, 255};
    for (LONG entry : kColors256) {
        // Red is not masked, so stray bits above it fail too.
        EXPECT_EQ(levels.count(entry >> 16), 1u) << std::hex << entry;
        EXPECT_EQ(levels.count((entry >> 8) & 0xFF), 1u) << std::hex << entry;
        EXPECT_EQ((entry & 0xFF) % 85, 0) << std::hex << entry;
    }
}

// The limit is compared before the wrap: 500 is black at limit 500 but entry 500 % 255 = 245 at
// limit 65535. Counts above 32767 catch signed arithmetic.
TEST(SampleColor, Modes)
{
    struct Case {
        SHORT colorCount;
        USHORT count;
        USHORT limit;
        LONG expected;
    };
    constexpr Case kCases[] = {
        // 2 colours: white outside whatever the count, black inside.
        {2, 0, 500, CLR_WHITE},
        {2, 14, 500, CLR_WHITE},
        {2, 499, 500, CLR_WHITE},
        {2, 500, 500, CLR_BLACK},
        {2, 0, 0, CLR_BLACK},
        // 16 colours.
        {16, 0, 500, CLR_DARKBLUE},
        {16, 14, 500, CLR_WHITE},
        {16, 15, 500, CLR_DARKBLUE},
        {16, 499, 500, CLR_DARKPINK},
        {16, 500, 500, CLR_BLACK},
        {16, 0, 0, CLR_BLACK},
        {16, 65534, 65535, CLR_WHITE},
        {16, 65535, 65535, CLR_BLACK},
        {16, 40000, 65535, kColors16[40000 % 15]},
        // 256 colours.
        {256, 0, 500, 0x000055},
        {256, 254, 500, 0xFFFFFF},
        {256, 255, 500, 0x000055},
        {256, 500, 65535, 0xFFB6AA},
        {256, 500, 500, 0},
        {256, 0, 0, 0},
        {256, 65534, 65535, 0xFFFFFF},
        {256, 65535, 65535, 0},
        {256, 40000, 65535, kColors256[40000 % 255]},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(SampleColor(c.count, c.limit, c.colorCount), c.expected)
            << c.colorCount << " colours, count " << c.count << ", limit " << c.limit;
}

}  // namespace
