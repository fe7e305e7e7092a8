// The real render thread drawing into a headless target: what reaches the
// bitmap and the window, pass by pass and band by band.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "pm/dos.h"
#include "pm/gpi.h"
#include "render/orbits.h"
#include "render/thread.h"
#include "rig.h"

namespace {

using rig::Band;
using rig::Pixels;
using rig::Rig;

struct ExpectedBand {
    int block;
    int y;
    int top;
};

// The band copies of one undisturbed render, bottom up in every pass, for
// rows visible below height `visible`.
std::vector<ExpectedBand> expectedBands(int cyBitmap, int visible)
{
    std::vector<ExpectedBand> bands;
    for (int b = 64; b > 0; b /= 2)
        for (int y = 0; y < cyBitmap; y += b)
            if (y < visible)
                bands.push_back({b, y, std::min(visible, y + b)});
    return bands;
}

// Checks the bands recorded against the expected sequence; where they lie
// within the bitmap, also their content: every pixel has the colour of its
// block's lower-left sample, which is the final image's pixel there.
void checkBands(const std::vector<Band>& bands, const std::vector<ExpectedBand>& expected, const Pixels& image,
                int cxBitmap, int cyBitmap, int cxClient)
{
    ASSERT_EQ(bands.size(), expected.size());
    for (std::size_t i = 0; i < bands.size(); ++i) {
        const RECTL& r = bands[i].rect;
        const ExpectedBand& e = expected[i];
        SCOPED_TRACE("band " + std::to_string(i) + ": block " + std::to_string(e.block) + ", y " + std::to_string(e.y));
        ASSERT_EQ(r.xLeft, 0);
        ASSERT_EQ(r.yBottom, e.y);
        ASSERT_EQ(r.yTop, e.top);
        // Past the bitmap's width the copy is the layer's to clip.
        ASSERT_GE(r.xRight, std::min(cxClient, cxBitmap));
        ASSERT_LE(r.xRight, cxClient);
        const int width = int(r.xRight - r.xLeft);
        for (int y = e.y; y < std::min(e.top, cyBitmap); ++y)
            for (int x = 0; x < std::min(width, cxBitmap); ++x) {
                const std::uint32_t got = bands[i].pixels[std::size_t(y - e.y) * std::size_t(width) + std::size_t(x)];
                const std::uint32_t want = image[std::size_t(e.y) * std::size_t(cxBitmap) + std::size_t(x - x % e.block)];
                ASSERT_EQ(got, want) << "at (" << x << ", " << y << ")";
            }
    }
}

TEST(Render, StartViewAt640x400)
{
    Rig r({640, 400, 640, 420, 20});
    r.start();
    ASSERT_TRUE(r.waitForCompletions(1));
    EXPECT_EQ(r.samplesOfLatestRender(), 341330u);
    EXPECT_EQ(rig::samplesOfFullRender(640, 400), 341330u);
    const Pixels expected = rig::referenceImage(640, 400, kInitialView, 256, 500);
    EXPECT_EQ(rig::firstDifference(r.bitmap(), expected, 640), "");
    // The window shows the whole image below the status line.
    const Pixels window = r.window();
    EXPECT_EQ(rig::firstDifference(Pixels(window.begin(), window.begin() + 640 * 400), expected, 640), "");

    // One completion, and then the thread sleeps with its gate closed.
    r.drain();
    EXPECT_EQ(r.completions(), 1);
    EXPECT_EQ(r.renders(), 1u);
    EXPECT_EQ(DosSemWait(&r.params().semBusy, 60000), NO_ERROR);
    EXPECT_EQ(DosSemWait(&r.params().semStart, SEM_IMMEDIATE_RETURN), ERROR_SEM_TIMEOUT);
}

// 100 x 70 is no multiple of any block size above 2: narrower blocks at the
// right, lower ones at the top.
TEST(Render, EveryPassCoversTheBitmapWithClippedBlocks)
{
    Rig r({100, 70, 100, 90, 20});
    r.start();
    ASSERT_TRUE(r.waitForCompletions(1));
    EXPECT_EQ(r.samplesOfLatestRender(), rig::samplesOfFullRender(100, 70));
    const Pixels image = rig::referenceImage(100, 70, kInitialView, 256, 500);
    EXPECT_EQ(rig::firstDifference(r.bitmap(), image, 100), "");
    checkBands(r.bands(), expectedBands(70, 70), image, 100, 70, 100);
}

// Every instruction set the processor runs draws the reference image: rows
// narrower than the lanes, and orbits of every length in a deep view, whose
// samples differ in their last bits.
TEST(Render, EveryInstructionSetDrawsTheReferenceImage)
{
    struct Case {
        SHORT cx, cy;
        ViewRect view;
        USHORT limit;
    };
    constexpr ViewRect kDeep = {-0.7436447860 - 5e-7, -0.7436447860 + 5e-7, 0.1318252536 - 3e-7, 0.1318252536 + 3e-7};
    constexpr ViewRect kTiny = {-0.7436447860, -0.7436447860 + 1e-14, 0.1318252536, 0.1318252536 + 1e-14};
    constexpr Case kCases[] = {{1, 1, kInitialView, 500},  {3, 5, kInitialView, 500}, {7, 2, kDeep, 5000},
                               {160, 100, kDeep, 5000}, {40, 30, kTiny, 5000},      {320, 200, kInitialView, 500}};
    const InstructionSet widest = RenderKernel().set;
    for (const InstructionSet set : kInstructionSets) {
        if (!UseInstructionSet(set))
            continue;
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(NameOf(set)) + ", " + std::to_string(c.cx) + " x " + std::to_string(c.cy) +
                         ", limit " + std::to_string(c.limit));
            Rig r({c.cx, c.cy, c.cx, c.cy, 0}, c.view, 256, c.limit);
            r.start();
            ASSERT_TRUE(r.waitForCompletions(1));
            EXPECT_EQ(r.samplesOfLatestRender(), rig::samplesOfFullRender(c.cx, c.cy));
            EXPECT_EQ(rig::firstDifference(r.bitmap(), rig::referenceImage(c.cx, c.cy, c.view, 256, c.limit), c.cx), "");
        }
    }
    UseInstructionSet(widest);
}

TEST(Render, BandsStopAtTheVisibleHeight)
{
    struct Case {
        SHORT cxClient, cyClient, cyStatusLine;
    };
    // Visible heights 45 (inside a 64-row band), 32 (a band edge), and a
    // client wider than the bitmap.
    constexpr Case kCases[] = {{100, 60, 15}, {100, 52, 20}, {130, 60, 15}};
    for (const Case& c : kCases) {
        SCOPED_TRACE("client " + std::to_string(c.cxClient) + " x " + std::to_string(c.cyClient));
        Rig r({100, 70, c.cxClient, c.cyClient, c.cyStatusLine});
        r.start();
        ASSERT_TRUE(r.waitForCompletions(1));
        const Pixels image = rig::referenceImage(100, 70, kInitialView, 256, 500);
        EXPECT_EQ(rig::firstDifference(r.bitmap(), image, 100), "");
        const int visible = c.cyClient - c.cyStatusLine;
        checkBands(r.bands(), expectedBands(70, visible), image, 100, 70, c.cxClient);
        // Nothing lands in the status line.
        const Pixels window = r.window();
        for (std::size_t i = std::size_t(visible) * std::size_t(c.cxClient); i < window.size(); ++i)
            ASSERT_EQ(window[i], 0xDEADBEu) << "pixel " << i;
    }
}

TEST(Render, ClientNoTallerThanStatusLineCopiesNothing)
{
    struct Case {
        SHORT cyClient, cyStatusLine;
    };
    constexpr Case kCases[] = {{20, 20}, {5, 20}, {0, 20}, {0, 0}};
    for (const Case& c : kCases) {
        SCOPED_TRACE("client height " + std::to_string(c.cyClient) + ", status line " + std::to_string(c.cyStatusLine));
        Rig r({60, 50, 60, c.cyClient, c.cyStatusLine});
        r.start();
        ASSERT_TRUE(r.waitForCompletions(1));
        EXPECT_TRUE(r.bands().empty());
        EXPECT_EQ(r.samplesOfLatestRender(), rig::samplesOfFullRender(60, 50));
        EXPECT_EQ(rig::firstDifference(r.bitmap(), rig::referenceImage(60, 50, kInitialView, 256, 500), 60), "");
    }
}

TEST(Render, MirroredAndEqualBounds)
{
    constexpr ViewRect kViews[] = {
        {1.75, -2.25, -1.5, 1.5},   // mirrored left to right
        {-2.25, 1.75, 1.5, -1.5},   // mirrored top to bottom
        {-0.5, -0.5, -1.5, 1.5},    // every column the same
        {-2.25, 1.75, 0.1, 0.1},    // every row the same
    };
    for (const ViewRect& v : kViews) {
        SCOPED_TRACE(std::to_string(v.realMin) + " " + std::to_string(v.realMax) + " " + std::to_string(v.imagMin) +
                     " " + std::to_string(v.imagMax));
        Rig r({64, 48, 64, 48, 0}, v);
        r.start();
        ASSERT_TRUE(r.waitForCompletions(1));
        const Pixels image = r.bitmap();
        EXPECT_EQ(rig::firstDifference(image, rig::referenceImage(64, 48, v, 256, 500), 64), "");
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                if (v.realMin == v.realMax) {
                    ASSERT_EQ(image[std::size_t(y * 64 + x)], image[std::size_t(y * 64)]);
                }
                if (v.imagMin == v.imagMax) {
                    ASSERT_EQ(image[std::size_t(y * 64 + x)], image[std::size_t(x)]);
                }
            }
    }
    // A mirrored view does mirror: the usual view has nothing of the set in
    // its right quarter (real parts above 0.75) and some in its left one
    // (the period-two disc's edge and the antenna); the mirror the reverse.
    const auto quarters = [](const ViewRect& v) {
        Rig r({64, 48, 64, 48, 0}, v);
        r.start();
        EXPECT_TRUE(r.waitForCompletions(1));
        const Pixels image = r.bitmap();
        int black[2] = {0, 0};
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                if (x < 16 || x >= 48)
                    black[x < 16 ? 0 : 1] += image[std::size_t(y * 64 + x)] == 0;
        return std::make_pair(black[0], black[1]);
    };
    const auto usual = quarters(kInitialView), mirrored = quarters(kViews[0]);
    EXPECT_GT(usual.first, 0);
    EXPECT_EQ(usual.second, 0);
    EXPECT_EQ(mirrored.first, 0);
    EXPECT_GT(mirrored.second, 0);
}

// The tables are set up anew by every render: 256 to 16 to 2 and back.
TEST(Render, ColourModeChangesTakeEffectWithTheNextRender)
{
    Rig r({48, 40, 48, 40, 0}, kInitialView, 256);
    r.start();
    ASSERT_TRUE(r.waitForCompletions(1));
    EXPECT_EQ(rig::firstDifference(r.bitmap(), rig::referenceImage(48, 40, kInitialView, 256, 500), 48), "");
    constexpr SHORT kModes[] = {16, 2, 256, 16};
    int done = 1;
    for (SHORT mode : kModes) {
        SCOPED_TRACE(std::to_string(mode) + " colours");
        r.requestRestart(kInitialView, mode, 500);
        ASSERT_TRUE(r.waitForCompletions(++done));
        EXPECT_EQ(rig::firstDifference(r.bitmap(), rig::referenceImage(48, 40, kInitialView, mode, 500), 48), "");
    }
    // The 16-colour table is the layer's default one, not RGB values.
    EXPECT_NE(Rig::rgbOf(CLR_DARKBLUE, 16), std::uint32_t(CLR_DARKBLUE));
    EXPECT_EQ(Rig::rgbOf(CLR_BLACK, 2), 0x000000u);
    EXPECT_EQ(Rig::rgbOf(CLR_WHITE, 2), 0xFFFFFFu);
}

// Every sample reads the bounds and the limit of its moment: changed in a
// render (without a restart, the writer advancing the generation as every
// writer does), they give the rest of the render.
TEST(Render, EverySampleReadsTheCurrentValues)
{
    constexpr ViewRect kLater = {-0.9, -0.6, 0.1, 0.3};
    constexpr int cx = 320, cy = 200;
    Rig r({cx, cy, cx, cy, 0}, kInitialView, 256, 2000);
    r.start();
    ASSERT_TRUE(r.holdAfterSamples(20));
    const unsigned long changedAt = r.samplesOfLatestRender();
    r.params().view = kLater;
    r.params().maxIterations = 700;
    ParamsChanged(r.params());
    DosExitCritSec();
    ASSERT_TRUE(r.waitForCompletions(1));

    // The last pass sets every pel in raster order, bottom row first. Its
    // samples drawn before the change (none, unless the render had got that
    // far by the time the lock was ours) keep the old values; all later ones
    // read the new.
    const unsigned long lastPassStart = rig::samplesOfFullRender(cx, cy) - cx * cy;
    const std::size_t old = changedAt > lastPassStart ? std::size_t(changedAt - lastPassStart) : 0;
    Pixels expected = rig::referenceImage(cx, cy, kLater, 256, 700);
    const Pixels before = rig::referenceImage(cx, cy, kInitialView, 256, 2000);
    std::copy(before.begin(), before.begin() + std::ptrdiff_t(old), expected.begin());
    EXPECT_EQ(rig::firstDifference(r.bitmap(), expected, cx), "");
}

// A size change during a render: later band copies use the new size.
TEST(Render, SizeChangeDuringARenderClipsLaterBands)
{
    Rig r({640, 400, 640, 420, 20}, kInitialView, 256, 65535);
    r.start();
    ASSERT_TRUE(r.waitForSamples(1));
    DosEnterCritSec();
    const std::size_t before = r.bands().size();
    r.params().cyClient = 50;
    DosExitCritSec();
    ASSERT_TRUE(r.waitForCompletions(1));
    const std::vector<Band> bands = r.bands();
    ASSERT_GT(bands.size(), before);
    for (std::size_t i = before; i < bands.size(); ++i) {
        ASSERT_LT(bands[i].rect.yBottom, 30) << "band " << i;
        ASSERT_LE(bands[i].rect.yTop, 30) << "band " << i;
    }
}

}  // namespace
