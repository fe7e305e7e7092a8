// The dialogs' text conversions, as tables: the Coordinates dialog's
// ParseBound and FormatBound, and WinQueryDlgItemShort's decimal
// conversion; and the fuzz targets' properties over their committed corpus.
#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dialogs/bounds.h"
#include "fuzz/targets.h"
#include "win/dialog.h"

namespace {

// A row's value is compared for equality and for its sign bit, so a row that expects -0.0 differs
// from one that expects 0.0.
struct ParseCase {
    const char* text;
    double value;
};

// The number ends at the last character that still completes it. An exponent counts when a digit
// follows it, so "1e+" gives 1.0. In "0x1A" the leading 0 is the whole number and the x ends it,
// and "-0x10" likewise stops after "-0" and gives -0.0. A lone "-" has no digit and gives plain
// 0.0. Overflow gives the largest finite double with the text's sign, not an infinity.
TEST(ParseBound, TakesTheLongestDecimalPrefix)
{
    const ParseCase cases[] = {
        // Plain numbers, signs and blanks.
        {"-2.2500000", -2.25},
        {" 1.7500000", 1.75},
        {"\t\n +3", 3.0},
        {"-0", -0.0},
        {".5", 0.5},
        {"5.", 5.0},
        {"007.25", 7.25},
        // Exponents, complete or not.
        {"1e-3", 0.001},
        {"2.5E+2", 250.0},
        {"1e", 1.0},
        {"1e+", 1.0},
        {"1e-x", 1.0},
        // A numeric beginning followed by anything.
        {"123.456xyz", 123.456},
        {"1.5.6", 1.5},
        {"4 5", 4.0},
        {"1,75", 1.0},
        // No decimal number at the beginning.
        {"", 0.0},
        {"abc", 0.0},
        {"-", 0.0},
        {".", 0.0},
        {"-.e5", 0.0},
        {"e5", 0.0},
        // Words and hexadecimal are not decimal numbers.
        {"inf", 0.0},
        {"-infinity", 0.0},
        {"nan", 0.0},
        {"NAN(123)", 0.0},
        {"0x1A", 0.0},
        {"0x1p3", 0.0},
        {"-0x10", -0.0},
        // Beyond the range of a double: the largest finite one, or zero.
        {"1e309", DBL_MAX},
        {"-1e400", -DBL_MAX},
        {"0.5e309", DBL_MAX},
        {"1e99999999999999999999", DBL_MAX},
        {"99999999999999999999999999999999999999e300", DBL_MAX},
        {"1e-400", 0.0},
        {"-1e-400", -0.0},
        {"0.0001e-400", 0.0},
        {"123e-99999999999", 0.0},
        // Zero with any exponent is zero.
        {"0e999999", 0.0},
        // Digits beyond a double's precision.
        {"0.1000000000000000000000000000000000001", 0.1},
        {"1.7976931348623157e308", DBL_MAX},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        const double v = ParseBound(c.text);
        EXPECT_EQ(v, c.value);
        // EXPECT_EQ takes -0.0 and 0.0 as equal, so the sign needs its own check: "-1e-400" must
        // underflow to -0.0, "1e-400" to 0.0.
        EXPECT_EQ(std::signbit(v), std::signbit(c.value));
    }
}

struct FormatCase {
    double value;
    const char* text;
};

// Ten is a minimum width: 1.75 takes nine characters and gets one blank, while -10.0 takes eleven
// and widens the field. The form changes by length, not by magnitude alone: 1e30 has 31 digits, a
// point and 7 decimals, 39 characters in all, and stays fixed; -1e30 needs a 40th for its sign and
// takes the exponent form.
TEST(FormatBound, ShowsSevenDecimalsInAtLeastTenCharacters)
{
    const FormatCase cases[] = {
        {-2.25, "-2.2500000"},
        {1.75, " 1.7500000"},
        {-1.5, "-1.5000000"},
        {1.5, " 1.5000000"},
        {0.0, " 0.0000000"},
        {4e-8, " 0.0000000"},
        {6e-8, " 0.0000001"},
        {-0.123456789, "-0.1234568"},
        {123.456, "123.4560000"},
        {-10.0, "-10.0000000"},
        {99.99999999, "100.0000000"},
        // Up to 39 characters stay in fixed form.
        {1e30, "1000000000000000019884624838656.0000000"},
        {-1e29, "-99999999999999991433150857216.0000000"},
        // Longer ones take the exponent form, which reads back to the same
        // precision.
        {1e32, "1.0000000e+32"},
        {-1e30, "-1.0000000e+30"},
        {DBL_MAX, "1.7976931e+308"},
        {-DBL_MAX, "-1.7976931e+308"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Room for 39 characters and the terminator, which is where the table expects the change
        // of form.
        char buffer[40];
        FormatBound(c.value, buffer, sizeof buffer);
        EXPECT_STREQ(buffer, c.text);
    }
}

// Each value is formatted at sizes from 0 to 40, so the cut falls at different places in both the
// fixed and the exponent form.
TEST(FormatBound, NeverWritesPastTheBuffer)
{
    for (double value : {-2.25, 123.456, -1e30, DBL_MAX, -DBL_MAX, 5e-324}) {
        for (unsigned size = 0; size <= 40; ++size) {
            SCOPED_TRACE(std::to_string(value) + " in " + std::to_string(size));
            // Longer than the largest size tried, so at least eight guard bytes follow the part
            // that FormatBound may use.
            char buffer[48];
            std::fill(std::begin(buffer), std::end(buffer), '#');
            FormatBound(value, buffer, size);
            // Starts at size itself: with size 0 the whole buffer must keep its guard bytes.
            for (unsigned i = size; i < sizeof buffer; ++i)
                ASSERT_EQ(buffer[i], '#');
            // With size 0 there is no room for a terminator, and strlen would run through a buffer
            // that has none.
            if (size > 0) {
                EXPECT_LT(std::strlen(buffer), size);
            }
        }
    }
}

TEST(FormatBound, ReadsBackAtThePrecisionShown)
{
    for (double value : {-2.25, 1.75, 0.1, -0.30000000000000004, 1.23456789e-5, 3.999999999, 12345678.12345678,
                         -987654321.0987654, 1e25, 1e29, 5e-324, -2.5e-8}) {
        SCOPED_TRACE(value);
        char buffer[40];
        FormatBound(value, buffer, sizeof buffer);
        // The first term is half a unit of the seventh decimal: 1.23456789e-5 is shown as
        // 0.0000123 and comes back about 4.6e-8 off. The relative term matters for large values,
        // where neighbouring doubles lie much further apart than 5e-8.
        EXPECT_NEAR(ParseBound(buffer), value, 5e-8 + std::fabs(value) * 1e-15);
    }
}

// The conversions run under the German locale, and the "C" locale is restored before their results
// are checked. The locale belongs to the whole process, so a step that leaves before the restore
// would pass it on to later tests.
TEST(Conversions, FollowTheCConventionsWhateverTheLocale)
{
    // The host sets the locale from the user's environment. The build makes
    // a German one of its own, for machines that have none installed.
    ::setenv("LOCPATH", ZORVINTE_TEST_LOCALES, 1);
    const bool made = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    ::unsetenv("LOCPATH");
    // The second attempt runs when the first has failed. LOCPATH is unset by then, so it looks
    // among the system's own locales.
    if (!made && std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "no de_DE.UTF-8 locale to try";
    // Proof that the locale is in force: plain snprintf must print "1,5". Without it the checks
    // below could pass under a locale that has a decimal point.
    char printed[16];
    std::snprintf(printed, sizeof printed, "%.1f", 1.5);
    char buffer[40];
    FormatBound(-2.25, buffer, sizeof buffer);
    const double parsed = ParseBound("1.75");
    // The comma has to end the number even where the locale makes it the decimal separator.
    const double comma = ParseBound("1,75");
    std::setlocale(LC_ALL, "C");
    EXPECT_STREQ(printed, "1,5") << "the locale has no decimal comma";
    EXPECT_STREQ(buffer, "-2.2500000");
    EXPECT_EQ(parsed, 1.75);
    EXPECT_EQ(comma, 1.0);
}

// A refused text still has an expected value: the nearest limit when it is out of range, 0 when it
// is not a number.
struct ShortCase {
    const char* text;
    bool isSigned;
    int value;
    bool ok;
};

// Blanks may surround the number but not split it, and a plus sign is refused, although ParseBound
// takes one. Out of range, the value stops at the limit and ok is false: 65536 gives 65535
// unsigned, and -32769 gives -32768 signed.
TEST(QueryDlgItemShort, ConvertsDecimalTextOnly)
{
    const ShortCase cases[] = {
        // Unsigned.
        {"500", false, 500, true},
        {"0", false, 0, true},
        {"65535", false, 65535, true},
        {" 42 ", false, 42, true},
        {"\t7\t", false, 7, true},
        {"0000000001", false, 1, true},
        {"65536", false, 65535, false},
        {"999999999", false, 65535, false},
        {"99999999999999999999999", false, 65535, false},
        {"", false, 0, false},
        {"   ", false, 0, false},
        {"abc", false, 0, false},
        {"12a", false, 0, false},
        {"-5", false, 0, false},
        {"+5", false, 0, false},
        {"1 2", false, 0, false},
        {"1e3", false, 0, false},
        {"0x10", false, 0, false},
        {"1.0", false, 0, false},
        // Signed.
        {"-5", true, -5, true},
        {"32767", true, 32767, true},
        {"-32768", true, -32768, true},
        {"-0", true, 0, true},
        {"32768", true, 32767, false},
        {"-32769", true, -32768, false},
        {"-99999999999", true, -32768, false},
        {"-", true, 0, false},
        {"--5", true, 0, false},
        {"- 5", true, 0, false},
        {"+5", true, 0, false},
        {" -12 ", true, -12, true},
    };
    for (const ShortCase& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + (c.isSigned ? "\" signed" : "\" unsigned"));
        const pm::win::ShortConversion r = pm::win::convertShort(c.text, c.isSigned);
        // An unsigned result can reach 65535, so a signed one is first narrowed to SHORT, where
        // the bits 0xFFFB, for example, read as -5.
        const int value = c.isSigned ? static_cast<SHORT>(r.value) : r.value;
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(r.ok, c.ok);
    }
}

// Reads the files directly in the target's directory, one string per file, in no fixed order. A
// missing directory throws, which fails the test.
std::vector<std::string> corpus(const char* target)
{
    std::vector<std::string> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(ZORVINTE_FUZZ_CORPUS) / target)) {
        // Binary, so that the target gets the bytes exactly as they are stored.
        std::ifstream in(entry.path(), std::ios::binary);
        inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return inputs;
}

TEST(FuzzCorpus, KeepsTheConversionsProperties)
{
    const auto bounds = corpus("parse_bound");
    const auto shorts = corpus("query_short");
    // An empty corpus would leave the loops below with nothing to run and the test would pass
    // unnoticed.
    EXPECT_FALSE(bounds.empty());
    EXPECT_FALSE(shorts.empty());
    // Nothing is compared here: the properties are checked inside the targets. The length goes
    // along because an input may contain zero bytes.
    for (const std::string& input : bounds)
        fuzztargets::parseBound(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    for (const std::string& input : shorts)
        fuzztargets::queryShort(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

}  // namespace
