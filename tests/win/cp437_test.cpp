// The platform's texts are in code page 437; the host's are UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "win/cp437.h"

namespace {

using pm::win::cp437FromUtf8;
using pm::win::utf8FromCp437;

TEST(Cp437, AsciiStaysAndTheUpperHalfIsMappedBothWays)
{
    EXPECT_EQ(utf8FromCp437("Real Min:"), "Real Min:");
    const struct {
        unsigned char byte;
        const char* utf8;
    } cases[] = {
        {0x80, "\u00C7"}, {0x81, "\u00FC"}, {0x9E, "\u20A7"}, {0xB0, "\u2591"}, {0xC4, "\u2500"},
        {0xDB, "\u2588"}, {0xE1, "\u00DF"}, {0xE3, "\u03C0"}, {0xF8, "\u00B0"}, {0xFF, "\u00A0"},
    };
    for (const auto& c : cases) {
        const std::string byte(1, static_cast<char>(c.byte));
        EXPECT_EQ(utf8FromCp437(byte), c.utf8) << std::hex << int(c.byte);
        std::string back;
        EXPECT_TRUE(cp437FromUtf8(c.utf8, &back)) << std::hex << int(c.byte);
        EXPECT_EQ(back, byte) << std::hex << int(c.byte);
    }
    // Every byte but NUL comes back as it went.
    for (int b = 1; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        std::string back;
        EXPECT_TRUE(cp437FromUtf8(utf8FromCp437(byte), &back)) << b;
        EXPECT_EQ(back, byte) << b;
    }
    EXPECT_EQ(utf8FromCp437(""), "");
}

// What the code page lacks (and NUL, and what is not UTF-8) is refused, and
// reads as '?'.
TEST(Cp437, WhatTheCodePageLacksIsRefused)
{
    const struct {
        std::string utf8;
        const char* read;
    } cases[] = {
        {"1\u20AC", "1?"},            // the euro sign
        {"\xF0\x9F\x98\x80x", "?x"},  // beyond the basic plane
        {std::string("a\0b", 3), "a?b"},
        {"\xC3", "?"},  // cut short
        {"1\xFF", "1?"},  // no character starts so
    };
    for (const auto& c : cases) {
        std::string read;
        EXPECT_FALSE(cp437FromUtf8(c.utf8, &read)) << c.read;
        EXPECT_EQ(read, c.read);
    }
}

}  // namespace
