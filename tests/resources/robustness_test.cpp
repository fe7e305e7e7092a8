// The parsers against damaged copies of the real templates. Each copy is an
// exact-size heap buffer, so the sanitizer builds catch any read past the
// end even where a parser returns the right answer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "pm/win.h"
#include "res/dialog.h"
#include "res/icon.h"
#include "res/menu.h"
#include "res/resource.h"

namespace {

using namespace pm::res;
using ::testing::HasSubstr;

using Parse = std::function<bool(std::span<const std::uint8_t>, std::string*)>;

struct Subject {
    const char* name;
    USHORT type;
    USHORT id;
    Parse parse;
    std::size_t lengthField;  // offset of the length word (or low word of the size)
};

bool menuOk(std::span<const std::uint8_t> b, std::string* e) { return parseMenu(b, e).has_value(); }
bool dialogOk(std::span<const std::uint8_t> b, std::string* e) { return parseDialog(b, e).has_value(); }
bool iconOk(std::span<const std::uint8_t> b, std::string* e) { return parseIcon(b, e).has_value(); }

const Subject kSubjects[] = {
    {"menu 1", RT_MENU, 1, menuOk, 0},
    {"dialog 30", RT_DIALOG, 30, dialogOk, 0},
    {"dialog 40", RT_DIALOG, 40, dialogOk, 0},
    {"dialog 50", RT_DIALOG, 50, dialogOk, 0},
    {"dialog 60", RT_DIALOG, 60, dialogOk, 0},
    {"pointer 1", RT_POINTER, 1, iconOk, 2},
};

std::vector<std::uint8_t> original(const Subject& s)
{
    const auto bytes = findResource(0, s.type, s.id);
    EXPECT_TRUE(bytes);
    return bytes ? std::vector<std::uint8_t>(bytes->begin(), bytes->end()) : std::vector<std::uint8_t>{};
}

// A heap copy of the first `n` bytes with nothing behind it.
std::vector<std::uint8_t> prefix(const std::vector<std::uint8_t>& v, std::size_t n)
{
    std::vector<std::uint8_t> out(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n));
    out.shrink_to_fit();
    return out;
}

void putWord(std::vector<std::uint8_t>& v, std::size_t at, unsigned value)
{
    v[at] = static_cast<std::uint8_t>(value & 0xFF);
    v[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

TEST(ResourceRobustness, EveryTruncationIsRejected)
{
    for (const Subject& s : kSubjects) {
        SCOPED_TRACE(s.name);
        const auto full = original(s);
        ASSERT_TRUE(s.parse(full, nullptr));
        for (std::size_t n = 0; n < full.size(); ++n) {
            const auto cut = prefix(full, n);
            std::string error;
            EXPECT_FALSE(s.parse(cut, &error)) << n << " bytes";
            EXPECT_FALSE(error.empty());

            // The same cut with its length field telling the truth, so that
            // the parser has to find the damage inside.
            if (n >= s.lengthField + 2) {
                auto patched = cut;
                putWord(patched, s.lengthField, static_cast<unsigned>(n));
                EXPECT_FALSE(s.parse(patched, nullptr)) << n << " bytes, length patched";
            }
        }
    }
}

TEST(ResourceRobustness, CorruptedFieldsAreRejected)
{
    struct Case {
        std::size_t subject;  // index into kSubjects
        std::size_t offset;
        unsigned value;
        const char* message;
    };
    constexpr std::size_t kMenu = 0, kCoordinates = 1, kAbout = 4;
    constexpr std::size_t kFrame = 14, kFirstControl = 14 + 30;
    const Case cases[] = {
        {kMenu, 0, 116, "template length 92 out of range (10 to 91)"},
        {kMenu, 0, 118, "out of range"},
        {kMenu, 2, 1, "unknown template version"},
        {kMenu, 8, 2, "item 2 of 2 truncated"},
        {kMenu, 8, 0, "does not match its items"},
        {kMenu, 25, 93, "out of range"},
        {kMenu, 25, 9, "out of range"},
        {kMenu, 25 + 8, 6, "item 6 of 6 truncated"},
        {kMenu, 25 + 8, 0x7FFF, "items do not fit"},
        {kCoordinates, 0, 402, "template length 402"},
        {kCoordinates, 2, 1, "unknown template type"},
        {kCoordinates, 6, 0, "first item at 0"},
        {kCoordinates, 6, 400, "out of range"},
        {kCoordinates, 10, 11, "focus item 11 of 11"},
        {kCoordinates, kFrame + 2, 12, "12 controls do not fit"},
        {kCoordinates, kFrame + 2, 0xFFFF, "do not fit"},
        {kCoordinates, kFrame + 6, 5, "not a frame"},
        {kCoordinates, kFrame + 10, 0x1000, "outside the data"},
        {kCoordinates, kFrame + 28, 401, "out of range"},
        {kCoordinates, kFirstControl + 2, 1, "nesting is not supported"},
        {kCoordinates, kFirstControl + 4, 1, "named by text"},
        {kCoordinates, kFirstControl + 8, 0xFFFF, "outside the data"},
        {kCoordinates, kFirstControl + 8, 10, "runs past its NUL"},
        {kCoordinates, kFirstControl + 10, 20, "outside the data"},
        {kCoordinates, kFirstControl + 26, 350, "presentation parameters"},
        {kCoordinates, kFirstControl + 28, 0xFFFF, "out of range"},
        {kAbout, kFrame + 2 * 30 + 8, 4, "icon reference of 4 bytes"},
    };
    for (const Case& c : cases) {
        const Subject& s = kSubjects[c.subject];
        SCOPED_TRACE(testing::Message() << s.name << ", offset " << c.offset << " = " << c.value);
        auto bytes = original(s);
        putWord(bytes, c.offset, c.value);
        std::string error;
        EXPECT_FALSE(s.parse(bytes, &error));
        EXPECT_THAT(error, HasSubstr(c.message));
    }
}

// Every word set to values that commonly break offset arithmetic, and every
// bit flipped on its own; the parsers may accept or reject, but must stay
// inside the buffer (the sanitizer builds check that).
TEST(ResourceRobustness, DamagedWordsAndBitsStayInBounds)
{
    for (const Subject& s : kSubjects) {
        SCOPED_TRACE(s.name);
        const auto full = original(s);
        const unsigned n = static_cast<unsigned>(full.size());
        const unsigned values[] = {0, 1, 2, 3, 0x7FFF, 0x8000, 0xFFFE, 0xFFFF, n - 3, n - 1, n, n + 1};
        for (std::size_t at = 0; at + 1 < full.size(); ++at) {
            for (unsigned v : values) {
                auto bytes = prefix(full, full.size());
                putWord(bytes, at, v);
                s.parse(bytes, nullptr);
            }
        }
        for (std::size_t bit = 0; bit < 8 * full.size(); ++bit) {
            auto bytes = prefix(full, full.size());
            bytes[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
            s.parse(bytes, nullptr);
        }
    }
}

}  // namespace
