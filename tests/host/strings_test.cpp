// Menu and button texts mark the mnemonic with '~'.
#include <gtest/gtest.h>

#include <string>

#include "host/strings.h"

namespace {

// Runs menu and button texts through mnemonicText, expecting a tilde to become Qt's ampersand
// marker and a literal ampersand to be doubled.
TEST(HostStrings, TildeMarksTheMnemonicAndAmpersandsStayLiteral)
{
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
    // Kept out of the table because fromLatin1 would misread the letter's UTF-8 bytes.
    EXPECT_EQ(pm::host::mnemonicText("\u00E4~a"), QStringLiteral("\u00E4&a"));
}

}  // namespace
