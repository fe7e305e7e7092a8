/*
 * Checks parseIcon with a small icon drawn as text. fixture() turns the picture into a header, two
 * colours and two bit masks, and the first test compares the decoded pixels with the same picture.
 * The second test damages single header fields or cuts the bytes short, and expects each result to
 * be refused.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "bytes.h"
#include "res/icon.h"

namespace {

using namespace pm::res;
using ::testing::HasSubstr;

// A 10 by 3 icon, top row first: k colour 0, w colour 1, t transparent,
// i inverted. Rows are 4 bytes (10 bits padded to 32).
constexpr const char* kPicture[] = {
    "kwtiwkkkkw",
    "tttttttttk",
    "wwwwwwwwwt",
};
constexpr int kWidth = 10;
constexpr int kHeight = 3;
constexpr std::size_t kStride = 4;
// 32 + 4 * 2 * 3 = 56 bytes: the headers and colours, then three rows for each of the two masks.
constexpr std::size_t kSize = 32 + kStride * 2 * kHeight;

Bytes fixture()
{
    Bytes t;
    // Type at 0, size at 2, hotspot at 6 and 8, offset of the bits at 10.
    t.b({'I', 'C'}).d(kSize).w(3).w(1).d(32);
    // The height field covers both masks, so 3 rows are stored as 6; the parser has to halve it.
    t.d(12).w(kWidth).w(2 * kHeight).w(1).w(1);
    // Each colour is stored blue, green, red: 33 22 11 is read as 0x112233.
    t.b({0x33, 0x22, 0x11, 0xCC, 0xBB, 0xAA});
    // Bottom row first; the XOR mask is the lower half, the AND mask the upper.
    for (int half = 0; half < 2; ++half) {
        for (int r = 0; r < kHeight; ++r) {
            const char* row = kPicture[kHeight - 1 - r];
            std::uint8_t bytes[kStride] = {};
            for (int x = 0; x < kWidth; ++x) {
                const char c = row[x];
                // White sets the XOR bit alone, transparent the AND bit alone, inverted both and
                // black neither.
                const bool on = half == 0 ? (c == 'w' || c == 'i') : (c == 't' || c == 'i');
                // The leftmost pixel is the highest bit: pixel 9 sets 0x40 in the second byte.
                if (on)
                    bytes[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
            for (std::uint8_t b : bytes)
                t.b({b});
        }
    }
    return t;
}

TEST(IconParser, DecodesMasksAndHostImage)
{
    const Bytes t = fixture();
    ASSERT_EQ(t.size(), kSize);
    std::string error;
    const auto icon = parseIcon(t.v, &error);
    ASSERT_TRUE(icon) << error;
    EXPECT_EQ(icon->width, kWidth);
    EXPECT_EQ(icon->height, kHeight);
    EXPECT_EQ(icon->xHotspot, 3);
    EXPECT_EQ(icon->yHotspot, 1);
    EXPECT_EQ(icon->colors[0], 0x112233u);
    EXPECT_EQ(icon->colors[1], 0xAABBCCu);
    ASSERT_EQ(icon->argb.size(), static_cast<std::size_t>(kWidth * kHeight));
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
            // Decoded pixels run from the top row down, the reverse of the stored order.
            const std::size_t i = static_cast<std::size_t>(y * kWidth + x);
            const char c = kPicture[y][x];
            EXPECT_EQ(icon->andMask[i], c == 't' || c == 'i');
            EXPECT_EQ(icon->xorMask[i], c == 'w' || c == 'i');
            // Transparent and inverted pixels both become 0 here; the masks are what tells them
            // apart.
            const std::uint32_t expected = c == 'k' ? 0xFF112233u : c == 'w' ? 0xFFAABBCCu : 0u;
            EXPECT_EQ(icon->argb[i], expected);
        }
    }
}

TEST(IconParser, RejectsMalformedPointers)
{
    const Bytes good = fixture();
    auto patched = [&](std::size_t at, unsigned value) {
        auto v = good.v;
        putWord(v, at, value);
        return v;
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* message;
    };
    // The last five cases change the bitmap's shape or place so that its rows no longer take up
    // exactly the bytes behind the header. A height field of 8 needs 8 * 4 = 32 bytes where 24 are
    // present, and a width of 33 needs rows of 8 bytes.
    const Case cases[] = {
        {"type", patched(0, 'C' | 'I' << 8), "type is not \"IC\""},
        {"size", patched(2, kSize + 1), "size 57 but the resource has 56 bytes"},
        {"info size", patched(14, 40), "bitmap info size 40"},
        {"planes", patched(22, 2), "2 planes of 1 bits"},
        {"colour depth", patched(24, 4), "1 planes of 4 bits"},
        {"no width", patched(18, 0), "bitmap of 0 by 6"},
        {"odd height", patched(20, 5), "bitmap of 10 by 5"},
        {"more rows than bytes", patched(20, 8), "do not fill"},
        {"wider than the rows", patched(18, 33), "do not fill"},
        {"bits inside the header", patched(10, 24), "do not fill"},
        {"bits past the end", patched(10, 0xFFFF), "do not fill"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(parseIcon(c.bytes, &error));
        EXPECT_THAT(error, HasSubstr(c.message));
    }
    // Cuts the icon at each length from 0 to 55. The size field still says 56, and no cut may be
    // accepted.
    for (std::size_t n = 0; n < good.size(); ++n) {
        const std::vector<std::uint8_t> cut(good.v.begin(), good.v.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_FALSE(parseIcon(cut)) << n << " bytes";
    }
}

}  // namespace
