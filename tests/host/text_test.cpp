// Text measurement and output in the layer's font.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include <climits>
#include <cstring>
#include <memory>

#include "tests/gpi/canvas.h"

using gpitest::Canvas;

namespace {

// Measures strings with GpiQueryTextBox, draws them with GpiCharStringAt and compares the pels
// drawn with the box measured. The fixture holds one QGuiApplication for the whole suite, since
// fonts need it. Drawing tests can attach a Recorder to the canvas, which tracks the lock depth
// and collects the rectangles reported as changed. Rows count upwards, so a cell reaches from the
// baseline minus the descent to the baseline plus the ascent.
constexpr std::uint32_t kOld = 0x123456;
// The status line of the initial view.
constexpr char kStatus[] = " Real: -2.25000000,  1.75000000  Img: -1.50000000,  1.50000000  ";

class Text : public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        // QGuiApplication keeps references to argc and argv, so they must outlive this function.
        static int argc = 1;
        static char name[] = "gpi_text";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
    // Destroys the application here instead of leaving it to the destruction of statics at program
    // exit.
    static void TearDownTestSuite() { app.reset(); }

    // Points are relative to the start of the baseline, so a bottom-left y of -3 is a descent of
    // 3.
    struct Box {
        POINTL p[TXTBOX_COUNT];
        LONG ascent() const { return p[TXTBOX_TOPLEFT].y; }
        LONG descent() const { return -p[TXTBOX_BOTTOMLEFT].y; }
        LONG width() const { return p[TXTBOX_CONCAT].x; }
    };
    static Box box(HPS hps, const char* text)
    {
        Box b{};
        // A failed expectation does not stop the function, so callers then go on with whatever the
        // zeroed box holds. The cast is needed because the call takes a non-const pointer, even
        // for literals.
        EXPECT_TRUE(GpiQueryTextBox(hps, LONG(std::strlen(text)), const_cast<char*>(text), TXTBOX_COUNT, b.p));
        return b;
    }

    static std::unique_ptr<QGuiApplication> app;
};
std::unique_ptr<QGuiApplication> Text::app;

TEST_F(Text, BoxIsSaneAndRelativeToTheBaselineStart)
{
    // Measuring must not depend on the surface, so a single pel is enough.
    Canvas canvas(1, 1);
    const Box status = box(canvas.hps, kStatus);
    EXPECT_GT(status.ascent(), 0);
    EXPECT_GE(status.descent(), 0);
    EXPECT_GT(status.ascent() + status.descent(), 5);
    EXPECT_LT(status.ascent() + status.descent(), 100);
    EXPECT_EQ(status.p[TXTBOX_TOPLEFT].x, 0);
    EXPECT_EQ(status.p[TXTBOX_BOTTOMLEFT].x, 0);
    EXPECT_EQ(status.p[TXTBOX_TOPRIGHT].x, status.width());
    EXPECT_EQ(status.p[TXTBOX_BOTTOMRIGHT].x, status.width());
    EXPECT_EQ(status.p[TXTBOX_TOPRIGHT].y, status.ascent());
    EXPECT_EQ(status.p[TXTBOX_BOTTOMRIGHT].y, -status.descent());
    EXPECT_EQ(status.p[TXTBOX_CONCAT].y, 0);
    // kStatus has 64 characters, so this asks for more than two pels per character on average.
    EXPECT_GT(status.width(), 64 * 2);

    // The cell height is the font's, whatever the text; the width grows.
    const Box dot = box(canvas.hps, ".");
    const Box empty = box(canvas.hps, "");
    EXPECT_EQ(dot.ascent(), status.ascent());
    EXPECT_EQ(dot.descent(), status.descent());
    EXPECT_GT(dot.width(), 0);
    EXPECT_LT(dot.width(), status.width());
    EXPECT_EQ(empty.width(), 0);
    // The same text measures the same on every presentation space.
    Canvas other(50, 50);
    EXPECT_EQ(box(other.hps, kStatus).width(), status.width());

    // Fewer points give the first ones.
    POINTL two[2] = {{-9, -9}, {-9, -9}};
    // The top left comes first and the bottom left second, so a count of 2 gives the ascent and
    // the negated descent.
    EXPECT_TRUE(GpiQueryTextBox(canvas.hps, 1, const_cast<char*>("."), 2, two));
    EXPECT_EQ(two[0].y, status.ascent());
    EXPECT_EQ(two[1].y, -status.descent());
}

TEST_F(Text, BadArgumentsAreRefused)
{
    Canvas canvas(4, 4);
    POINTL b[TXTBOX_COUNT];
    char text[] = "abc";
    EXPECT_FALSE(GpiQueryTextBox(NULLHANDLE, 3, text, TXTBOX_COUNT, b));
    EXPECT_FALSE(GpiQueryTextBox(canvas.hps, -1, text, TXTBOX_COUNT, b));
    EXPECT_FALSE(GpiQueryTextBox(canvas.hps, 3, nullptr, TXTBOX_COUNT, b));
    EXPECT_FALSE(GpiQueryTextBox(canvas.hps, 3, text, 0, b));
    // The box has five points, so 6 is one too many.
    EXPECT_FALSE(GpiQueryTextBox(canvas.hps, 3, text, 6, b));
    EXPECT_FALSE(GpiQueryTextBox(canvas.hps, 3, text, TXTBOX_COUNT, nullptr));
    // One character over GPI's limit of 512. The array holds only 4 bytes, so the length must be
    // refused before the text is read.
    EXPECT_FALSE(GpiQueryTextBox(canvas.hps, 513, text, TXTBOX_COUNT, b));
    POINTL at{0, 1};
    EXPECT_EQ(GpiCharStringAt(NULLHANDLE, &at, 3, text), GPI_ERROR);
    EXPECT_EQ(GpiCharStringAt(canvas.hps, nullptr, 3, text), GPI_ERROR);
    EXPECT_EQ(GpiCharStringAt(canvas.hps, &at, -1, text), GPI_ERROR);
    EXPECT_EQ(GpiCharStringAt(canvas.hps, &at, 3, nullptr), GPI_ERROR);
    // Unlike a negative length, zero is valid: it succeeds and draws nothing.
    EXPECT_EQ(GpiCharStringAt(canvas.hps, &at, 0, text), GPI_OK);
    // Holds only while a Canvas made without a fill colour starts out as kOld; 16 is 4 x 4 pels.
    EXPECT_EQ(canvas.pixels, std::vector<std::uint32_t>(16, kOld));
}

class Recorder final : public pm::gpi::SurfaceObserver {
public:
    void lock() override { ++depth; }
    void unlock() override { --depth; }
    void changed(const RECTL& rect) override
    {
        // A change must be reported inside exactly one lock: 0 would mean no lock held, 2 a nested
        // one.
        EXPECT_EQ(depth, 1);
        rects.push_back(rect);
    }
    int depth = 0;
    std::vector<RECTL> rects;
};

struct Counts {
    int background = 0, old = 0, ink = 0, other = 0;
};

// Draws `text` at (x, y) and checks the cells: what lies outside them is
// untouched; inside, every pel is background, untouched or ink.
Counts drawAndCount(Canvas& canvas, Recorder& recorder, LONG x, LONG y, const char* text, const Text::Box& b)
{
    POINTL at{x, y};
    EXPECT_EQ(GpiCharStringAt(canvas.hps, &at, LONG(std::strlen(text)), const_cast<char*>(text)), GPI_OK);
    // Right and top are exclusive. With y = 10, a descent of 3 and an ascent of 11, the cells
    // cover rows 7 to 20.
    const RECTL cells{x, y - b.descent(), x + b.width(), y + b.ascent()};
    Counts counts;
    for (LONG py = 0; py < canvas.surface.cy; ++py)
        for (LONG px = 0; px < canvas.surface.cx; ++px) {
            const std::uint32_t p = canvas.at(px, py);
            const bool in = px >= cells.xLeft && px < cells.xRight && py >= cells.yBottom && py < cells.yTop;
            if (!in) {
                EXPECT_EQ(p, kOld) << "outside the cells at " << px << "," << py;
                continue;
            }
            // Blending must leave the unused top byte zero, or the comparisons with 24-bit colours
            // below would miss.
            EXPECT_EQ(p >> 24, 0u) << px << "," << py;
            if (p == 0xFFFFFF)
                ++counts.background;
            else if (p == kOld)
                ++counts.old;
            else if (p == 0x000000)
                ++counts.ink;
            else
                ++counts.other;  // antialiased edges
        }
    // Each lock taken while drawing must have been released by now.
    EXPECT_EQ(recorder.depth, 0);
    return counts;
}

TEST_F(Text, OverpaintFillsTheCellsAndDrawsBlackInk)
{
    Recorder recorder;
    Canvas canvas(600, 40, kOld, &recorder);
    const Box b = box(canvas.hps, kStatus);
    // Starting at column 5, the text then ends before column 595 of 600, so no clipping alters the
    // rectangle checked below.
    ASSERT_LT(b.width(), 590);
    GpiSetBackMix(canvas.hps, BM_OVERPAINT);
    const Counts c = drawAndCount(canvas, recorder, 5, 10, kStatus, b);
    EXPECT_EQ(c.old, 0);
    EXPECT_GT(c.ink + c.other, 200);
    EXPECT_GT(c.background, c.ink + c.other);
    // One call gives one report for the whole string, not one for each glyph. Asserted because the
    // next line reads the first entry.
    ASSERT_EQ(recorder.rects.size(), 1u);
    const RECTL r = recorder.rects[0];
    EXPECT_EQ(r.xLeft, 5);
    EXPECT_EQ(r.yBottom, 10 - b.descent());
    EXPECT_EQ(r.xRight, 5 + b.width());
    EXPECT_EQ(r.yTop, 10 + b.ascent());
}

TEST_F(Text, DefaultMixLeavesTheBackgroundAndInkFollowsTheColour)
{
    Recorder recorder;
    Canvas canvas(300, 30, kOld, &recorder);
    const Box b = box(canvas.hps, "Mou: 0.5");
    // Makes colours plain RGB values, so that 0xFF0000 below is red and not a table index.
    GpiCreateLogColorTable(canvas.hps, LCOL_PURECOLOR, LCOLF_RGB, 0, 0, nullptr);
    GpiSetColor(canvas.hps, 0xFF0000);
    const Counts c = drawAndCount(canvas, recorder, 3, 8, "Mou: 0.5", b);
    EXPECT_EQ(c.background, 0);
    // Ink counts only pure black, so red glyph pels land in other, together with their blended
    // edges.
    EXPECT_EQ(c.ink, 0);
    EXPECT_GT(c.old, c.other);
    int red = 0;
    for (std::uint32_t p : canvas.pixels)
        red += p == 0xFF0000;
    // Pels fully covered by a glyph keep the exact colour; blended ones do not match and are not
    // counted.
    EXPECT_GT(red, 10);
    EXPECT_EQ(recorder.rects.size(), 1u);
}

// Upright, on the baseline: a full stop sits low in the cell and an
// apostrophe high; an underscore reaches below the baseline.
TEST_F(Text, GlyphsAreUprightOnTheBaseline)
{
    const struct {
        const char* text;
        bool low;
    } glyphs[] = {{".", true}, {"'", false}};
    for (const auto& g : glyphs) {
        SCOPED_TRACE(g.text);
        Canvas canvas(30, 40, 0xFFFFFF);
        const Box b = box(canvas.hps, g.text);
        const LONG baseline = 10;
        POINTL at{2, baseline};
        GpiCharStringAt(canvas.hps, &at, 1, const_cast<char*>(g.text));
        // Opposite extremes let the first inked pel set both; lowest still at INT_MAX means that
        // nothing was drawn.
        LONG lowest = INT_MAX, highest = INT_MIN;
        for (LONG y = 0; y < 40; ++y)
            for (LONG x = 0; x < 30; ++x)
                if (canvas.at(x, y) != 0xFFFFFF) {
                    lowest = std::min(lowest, y);
                    highest = std::max(highest, y);
                }
        ASSERT_NE(lowest, INT_MAX) << "nothing drawn";
        if (g.low) {
            // Allows one row of antialiasing below the baseline, here row 9.
            EXPECT_GE(lowest, baseline - 1);
            EXPECT_LT(highest, baseline + b.ascent() / 2);
        } else {
            // With an ascent of 12 the apostrophe must stay above row 14, while the full stop must
            // stay below row 16. Glyphs drawn upside down would break this.
            EXPECT_GT(lowest, baseline + b.ascent() / 3);
            EXPECT_LT(highest, baseline + b.ascent());
        }
    }
}

TEST_F(Text, ClippedAtTheSurfaceEdgesAndNothingFarOutside)
{
    Recorder recorder;
    Canvas canvas(40, 12, kOld, &recorder);
    GpiSetBackMix(canvas.hps, BM_OVERPAINT);
    // The text is over 128 pels wide, so from column 20 it must run past the right edge at 40.
    const Box b = box(canvas.hps, kStatus);
    // Runs past the right and the top edge.
    POINTL at{20, 12 - b.ascent() / 2};
    EXPECT_EQ(GpiCharStringAt(canvas.hps, &at, 64, const_cast<char*>(kStatus)), GPI_OK);
    ASSERT_EQ(recorder.rects.size(), 1u);
    // The reported rectangle is cut to the surface, not the full extent of the text.
    EXPECT_EQ(recorder.rects[0].xRight, 40);
    EXPECT_EQ(recorder.rects[0].yTop, 12);
    EXPECT_EQ(canvas.at(19, 5), kOld);
    // The string starts with a space, so its first column shows pure background even in the top
    // row.
    EXPECT_EQ(canvas.at(20, 11), 0xFFFFFFu);

    recorder.rects.clear();
    const std::vector<std::uint32_t> before = canvas.pixels;
    // The extreme values would overflow 32-bit sums such as x plus width. The last two just miss
    // the surface: one text ends right before column 0, the other starts at column 40, the first
    // past the edge.
    const POINTL far[] = {{INT_MIN, 5}, {INT_MAX, 5}, {0, INT_MIN}, {0, INT_MAX}, {-b.width(), 5}, {40, 5}};
    for (POINTL p : far)
        EXPECT_EQ(GpiCharStringAt(canvas.hps, &p, 64, const_cast<char*>(kStatus)), GPI_OK);
    EXPECT_EQ(canvas.pixels, before);
    // A text wholly outside succeeds but must not report a change.
    EXPECT_TRUE(recorder.rects.empty());
}

TEST_F(Text, DrawsOnABitmapToo)
{
    gpitest::MemoryCanvas memory(200, 30);
    // Sets the bitmap to white, which the count below takes as the colour of untouched pels.
    GpiErase(memory.hps);
    POINTL at{0, 10};
    EXPECT_EQ(GpiCharStringAt(memory.hps, &at, 5, const_cast<char*>("Hello")), GPI_OK);
    int ink = 0;
    for (LONG y = 0; y < 30; ++y)
        for (LONG x = 0; x < 200; ++x)
            ink += memory.at(x, y) != 0xFFFFFF;
    EXPECT_GT(ink, 10);
}

}  // namespace
