// The platform's texts are in code page 437; menu texts mark the mnemonic
// with '~'.
#include <gtest/gtest.h>

#include <string>

#include "host/cp437.h"

namespace {

// Checks the conversion from code page 437 to Unicode on sample bytes, the way back for each byte
// from 1 to 255, and the rewriting of '~' mnemonics into Qt's '&' form.
TEST(Cp437, AsciiStaysAndTheUpperHalfIsMapped)
{
    EXPECT_EQ(pm::host::fromCp437("Real Min:"), QStringLiteral("Real Min:"));
    const struct {
        unsigned char byte;
        char16_t expected;
    } cases[] = {
        {0x80, u'\u00C7'}, {0x81, u'\u00FC'}, {0x9E, u'\u20A7'}, {0xB0, u'\u2591'}, {0xC4, u'\u2500'},
        {0xDB, u'\u2588'}, {0xE1, u'\u00DF'}, {0xE3, u'\u03C0'}, {0xF8, u'\u00B0'}, {0xFF, u'\u00A0'},
    };
    for (const auto& c : cases) {
        const std::string text(1, static_cast<char>(c.byte));
        const QString converted = pm::host::fromCp437(text);
        // Stops here on an empty result, as at(0) below needs a character.
        ASSERT_EQ(converted.size(), 1) << int(c.byte);
        EXPECT_EQ(converted.at(0).unicode(), c.expected) << std::hex << int(c.byte);
    }
    EXPECT_TRUE(pm::host::fromCp437("").isEmpty());
}

TEST(Cp437, EveryByteButNulIsFoundBackAndOtherCharactersAreNot)
{
    // An int counter, since an unsigned char could never reach 0x100 and the loop would not end.
    for (int b = 1; b < 0x100; ++b) {
        const std::string text(1, static_cast<char>(b));
        EXPECT_EQ(pm::host::cp437Byte(pm::host::fromCp437(text).at(0).unicode()), static_cast<char>(b)) << b;
    }
    // NUL counts as not found, like characters outside the code page such as the euro sign,
    // U+20AC.
    for (char16_t u : {u'\0', u'\u00C0', u'\u20AC', u'\uFFFD'})
        EXPECT_EQ(pm::host::cp437Byte(u), std::nullopt) << int(u);
}

TEST(Cp437, TildeMarksTheMnemonicAndAmpersandsStayLiteral)
{
    // A literal '&' has to be doubled, or Qt would take it for a mnemonic mark: "Black & White"
    // becomes "Black && White".
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"~Options", "&Options"},
        {"Co~lors...", "Co&lors..."},
        {"Black & White", "Black && White"},
        {"no mnemonic", "no mnemonic"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pm::host::mnemonicText(c.text), QString::fromLatin1(c.expected)) << c.text;
    // Byte 0x84 must come out as U+00E4, so the text is converted from the code page as well as
    // marked.
    EXPECT_EQ(pm::host::mnemonicText("\x84~a"), QStringLiteral("\u00E4&a"));
}

}  // namespace
