// The frame icon: its stored header and masks, and that its picture is the
// Mandelbrot set on an opaque square.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "render/iterate.h"
#include "res/dialog.h"
#include "res/icon.h"
#include "res/resource.h"
#include "resources/icon.h"

namespace {

using namespace pm::res;

unsigned wordAt(std::span<const std::uint8_t> b, std::size_t at) { return b[at] | b[at + 1] << 8; }

TEST(FrameIcon, HeaderAndMaskGeometry)
{
    const auto found = findResource(0, 1, 1);
    ASSERT_TRUE(found);
    const auto b = *found;
    ASSERT_EQ(b.size(), 1056u);
    EXPECT_EQ(b[0], 'I');
    EXPECT_EQ(b[1], 'C');
    struct Field {
        std::size_t offset;
        unsigned value;
        const char* name;
    };
    const Field fields[] = {
        {2, 1056, "size, low word"}, {4, 0, "size, high word"}, {6, 0, "hotspot x"}, {8, 0, "hotspot y"},
        {10, 32, "bits offset"},     {12, 0, "bits offset, high"}, {14, 12, "info size"}, {16, 0, "info size, high"},
        {18, 64, "width"},           {20, 128, "height of both masks"}, {22, 1, "planes"}, {24, 1, "bits per pixel"},
    };
    for (const Field& f : fields)
        EXPECT_EQ(wordAt(b, f.offset), f.value) << f.name;
    const std::uint8_t colours[] = {0, 0, 0, 0xFF, 0xFF, 0xFF};  // black, white
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(b[26 + i], colours[i]) << "colour table byte " << i;

    // 128 rows of 8 bytes, bottom first: the lowest rows of the XOR half and
    // the topmost rows of the AND half lie in the transparent margin.
    const std::size_t row = 8;
    for (std::size_t i = 0; i < row; ++i) {
        EXPECT_EQ(b[32 + i], 0x00) << "XOR mask, bottom row";
        EXPECT_EQ(b[32 + 64 * row + i], 0xFF) << "AND mask, bottom row";
        EXPECT_EQ(b[32 + 127 * row + i], 0xFF) << "AND mask, top row";
    }
}

class FrameIconPicture : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        auto loaded = loadIcon(0, 1, &error);
        ASSERT_TRUE(loaded) << error;
        icon = std::move(*loaded);
        ASSERT_EQ(icon.width, 64);
        ASSERT_EQ(icon.height, 64);
        ASSERT_EQ(icon.argb.size(), 64u * 64u);
    }

    std::uint32_t at(int x, int y) const { return icon.argb[static_cast<std::size_t>(y * 64 + x)]; }

    // The pixel (top row first) that shows point c.
    std::uint32_t atPoint(double re, double im) const
    {
        using namespace resources;
        const double step = 2.0 * kIconHalfSide / kIconInnerSide;
        const int x = kIconInnerFirst + static_cast<int>(std::floor((re - (kIconCentreRe - kIconHalfSide)) / step));
        const int y = kIconInnerFirst + static_cast<int>(std::floor((kIconCentreIm + kIconHalfSide - im) / step));
        EXPECT_GE(x, kIconInnerFirst);
        EXPECT_LT(x, kIconInnerFirst + kIconInnerSide);
        return at(x, y);
    }

    Icon icon;
};

constexpr std::uint32_t kBlack = 0xFF000000;
constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kTransparent = 0x00000000;

TEST_F(FrameIconPicture, ShowsTheSet)
{
    // In the set: the centre of the main cardioid, the period-2 disc and the
    // upper period-3 bulb.
    EXPECT_EQ(atPoint(-0.2, 0.01), kBlack);
    EXPECT_EQ(atPoint(-1.0, 0.01), kBlack);
    EXPECT_EQ(atPoint(-0.12, 0.74), kBlack);
    // Far from it.
    EXPECT_EQ(atPoint(0.4, 0.9), kWhite);
    EXPECT_EQ(atPoint(-1.6, -0.9), kWhite);
    EXPECT_EQ(atPoint(0.5, 0.01), kWhite);

    // The corners of the picture lie outside the square; the corners of the
    // square's inside are not in the set.
    for (int x : {0, 63})
        for (int y : {0, 63})
            EXPECT_EQ(at(x, y), kTransparent) << x << "," << y;
    const int first = resources::kIconInnerFirst, last = resources::kIconInnerFirst + resources::kIconInnerSide - 1;
    for (int x : {first, last})
        for (int y : {first, last})
            EXPECT_EQ(at(x, y), kWhite) << x << "," << y;

    // The set is symmetric about the real axis, and so is its picture.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(at(x, y), at(x, 63 - y)) << x << "," << y;
}

TEST_F(FrameIconPicture, TheSquareIsOpaqueAndTransparencyFollowsTheAndMask)
{
    const int lo = resources::kIconMargin, hi = 64 - resources::kIconMargin;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const std::size_t i = static_cast<std::size_t>(y * 64 + x);
            const bool inSquare = x >= lo && x < hi && y >= lo && y < hi;
            ASSERT_EQ(icon.andMask[i], inSquare ? 0 : 1) << x << "," << y;
            const std::uint32_t p = icon.argb[i];
            if (icon.andMask[i]) {
                ASSERT_EQ(p, kTransparent) << x << "," << y;
            } else {
                ASSERT_TRUE(p == kBlack || p == kWhite) << x << "," << y;
            }
            // The square's edge is black.
            if (inSquare && (x == lo || y == lo || x == hi - 1 || y == hi - 1)) {
                ASSERT_EQ(p, kBlack) << x << "," << y;
            }
        }
    }
}

TEST(FrameIcon, TheAboutBoxShowsTheFrameIcon)
{
    const auto about = loadDialog(0, 60);
    ASSERT_TRUE(about);
    ASSERT_GE(about->controls.size(), 2u);
    const DialogItem& icon = about->controls[1];
    ASSERT_TRUE(icon.iconId);
    EXPECT_EQ(*icon.iconId, 1);
    EXPECT_TRUE(loadIcon(0, *icon.iconId));
}

}  // namespace
