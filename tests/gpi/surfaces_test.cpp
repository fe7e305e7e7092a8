// Pixel checks of erasing, fills, pels, copies and inversion, and what the
// surface's observer is told.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "canvas.h"

using gpitest::Canvas;
using gpitest::MemoryCanvas;

namespace {

// Draws on small surfaces and compares the pels with a result worked out separately in the test,
// so stray writes show up as well as absent ones. Canvases normally start filled with kOld, which
// marks pels that must stay untouched. Recorder takes the place of a window's owner: it counts
// locks and collects the reported rectangles, which must equal the area left after clipping.
// Rectangles include their lower left edges and exclude their upper right ones. Drawing that is
// clipped away entirely still succeeds and reports nothing, whereas bad arguments are errors and
// leave the pixels alone.
constexpr std::uint32_t kOld = 0x123456;

// Turns a rectangle into text such as (0,0)-(5,3), which expectRects compares so that a failure
// prints readable coordinates.
std::string show(const RECTL& r)
{
    return "(" + std::to_string(r.xLeft) + "," + std::to_string(r.yBottom) + ")-(" + std::to_string(r.xRight) + "," +
           std::to_string(r.yTop) + ")";
}

// With the right and top edges excluded, {0, 0, 0, 0} contains no pel. The fill cases use that as
// their expectation for nothing drawn.
bool inside(LONG x, LONG y, const RECTL& r) { return x >= r.xLeft && x < r.xRight && y >= r.yBottom && y < r.yTop; }

// Records the changed rectangles and checks that they come with the lock held.
class Recorder final : public pm::gpi::SurfaceObserver {
public:
    // Counts instead of blocking, which is enough because these tests draw from one thread. depth
    // must be 1 during changed() and 0 once the drawing call has returned; locks keeps the total,
    // so an extra lock and unlock pair is noticed as well.
    void lock() override { ++depth; ++locks; }
    void unlock() override { --depth; }
    void changed(const RECTL& rect) override
    {
        EXPECT_EQ(depth, 1) << "changed() outside the lock";
        rects.push_back(rect);
    }
    int depth = 0;
    int locks = 0;
    std::vector<RECTL> rects;
};

// The order of the reports counts too. A difference in number ends this helper before the loop
// could index past the shorter list, but the calling test goes on.
void expectRects(const std::vector<RECTL>& got, const std::vector<RECTL>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(show(got[i]), show(want[i]));
}

TEST(Erase, ClearsTheWholeSurfaceToWhite)
{
    Recorder recorder;
    Canvas window(5, 3, kOld, &recorder);
    EXPECT_TRUE(GpiErase(window.hps));
    EXPECT_EQ(window.pixels, std::vector<std::uint32_t>(15, 0xFFFFFF));
    expectRects(recorder.rects, {{0, 0, 5, 3}});
    EXPECT_EQ(recorder.depth, 0);

    // The reset colour does not depend on the colour mode.
    MemoryCanvas memory(4, 2);
    EXPECT_EQ(memory.at(3, 1), 0u);  // new bitmaps are black
    // RGB mode and a green drawing colour are set first, so an erase that used the current colour,
    // or looked up a table index in this mode, would not come out white.
    GpiCreateLogColorTable(memory.hps, LCOL_PURECOLOR, LCOLF_RGB, 0, 0, nullptr);
    GpiSetColor(memory.hps, 0x00FF00);
    EXPECT_TRUE(GpiErase(memory.hps));
    for (LONG y = 0; y < 2; ++y)
        for (LONG x = 0; x < 4; ++x)
            EXPECT_EQ(memory.at(x, y), 0xFFFFFFu);

    // An empty window erases nothing and reports nothing.
    Recorder none;
    // There is no area and no pixel storage here, yet the erase counts as successful.
    Canvas empty(0, 0, kOld, &none);
    EXPECT_TRUE(GpiErase(empty.hps));
    EXPECT_TRUE(none.rects.empty());
}

struct FillCase {
    const char* name;
    POINTL lowerLeft, upperRight;
    RECTL drawn;  // expected, within the 6 x 4 surface; empty: nothing
};

TEST(Fill, PaintsLowerLeftIncludedUpperRightExcludedClippedToTheSurface)
{
    // The cases that go one pel too far catch off-by-one clipping. For the extreme points INT_MAX
    // - INT_MIN does not fit in an int, so the edges have to be clipped before a width is
    // computed. As an example, (-3,-5)-(2,1) keeps columns 0 and 1 of row 0, which is the
    // rectangle (0,0)-(2,1).
    const FillCase cases[] = {
        {"inside", {1, 1}, {3, 2}, {1, 1, 3, 2}},
        {"one pel", {5, 3}, {6, 4}, {5, 3, 6, 4}},
        {"whole", {0, 0}, {6, 4}, {0, 0, 6, 4}},
        {"past right and top", {4, 2}, {64, 64}, {4, 2, 6, 4}},
        {"one past the right", {3, 0}, {7, 2}, {3, 0, 6, 2}},
        {"one past the top", {0, 3}, {2, 5}, {0, 3, 2, 4}},
        {"from below and left", {-3, -5}, {2, 1}, {0, 0, 2, 1}},
        {"extreme points", {INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, {0, 0, 6, 4}},
        {"empty width", {2, 1}, {2, 3}, {0, 0, 0, 0}},
        {"empty height", {2, 1}, {4, 1}, {0, 0, 0, 0}},
        {"inverted", {4, 3}, {1, 1}, {0, 0, 0, 0}},
        {"beyond the right", {6, 0}, {9, 4}, {0, 0, 0, 0}},
        {"below", {0, -9}, {6, 0}, {0, 0, 0, 0}},
    };
    // With and without an observer (a window, and a bitmap drawn on inline).
    for (bool observed : {true, false})
        for (const FillCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (observed ? ", observed" : ", plain"));
            Recorder recorder;
            Canvas canvas(6, 4, kOld, observed ? &recorder : nullptr);
            GpiSetColor(canvas.hps, CLR_BLUE);
            POINTL pts[2] = {c.lowerLeft, c.upperRight};
            // GPI_OK is expected even when nothing is left after clipping.
            EXPECT_EQ(GpiBitBlt(canvas.hps, NULLHANDLE, 2, pts, ROP_PATCOPY, BBO_OR), GPI_OK);
            for (LONG y = 0; y < 4; ++y)
                for (LONG x = 0; x < 6; ++x)
                    EXPECT_EQ(canvas.at(x, y), inside(x, y, c.drawn) ? 0x0000FFu : kOld) << x << "," << y;
            // Comparing the x edges is enough, because the cases that draw nothing have zeros in
            // all four. Without an observer the recorder is not attached and has to stay empty.
            if (c.drawn.xLeft < c.drawn.xRight && observed)
                expectRects(recorder.rects, {c.drawn});
            else
                EXPECT_TRUE(recorder.rects.empty());
            EXPECT_EQ(recorder.depth, 0);
        }
}

// Blocks of every width the inline fill treats apart (1 to 9, and wider ones
// with each remainder), at every offset within a row, on a bitmap: exactly
// the block is painted.
TEST(Fill, EveryBlockWidthPaintsExactlyTheBlock)
{
    constexpr LONG kCx = 40, kCy = 5;
    MemoryCanvas memory(kCx, kCy);
    // In RGB mode the colours below are written to the pixels as they stand, without a table
    // lookup.
    GpiCreateLogColorTable(memory.hps, LCOL_PURECOLOR, LCOLF_RGB, 0, 0, nullptr);
    // x0 goes up by 3 while the block still fits: a width of 33 in a row of 40 starts at 0, 3 and
    // 6.
    for (LONG width : {1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 17, 18, 19, 33})
        for (LONG x0 = 0; x0 + width <= kCx; x0 += 3) {
            SCOPED_TRACE(std::to_string(width) + " wide at " + std::to_string(x0));
            // Blackens the whole bitmap first, since it is reused and pels of the previous block
            // would otherwise be taken for stray writes.
            GpiSetColor(memory.hps, 0x000000);
            POINTL all[2] = {{0, 0}, {kCx, kCy}};
            GpiBitBlt(memory.hps, NULLHANDLE, 2, all, ROP_PATCOPY, BBO_OR);
            GpiSetColor(memory.hps, 0xABCDEF);
            // Rows 1 to 3 are painted. Rows 0 and 4 stay black as guards against a fill that runs
            // one row too far.
            const RECTL block{x0, 1, x0 + width, 4};
            POINTL pts[2] = {{block.xLeft, block.yBottom}, {block.xRight, block.yTop}};
            ASSERT_EQ(GpiBitBlt(memory.hps, NULLHANDLE, 2, pts, ROP_PATCOPY, BBO_OR), GPI_OK);
            for (LONG y = 0; y < kCy; ++y)
                for (LONG x = 0; x < kCx; ++x)
                    ASSERT_EQ(memory.at(x, y), inside(x, y, block) ? 0xABCDEFu : 0u) << x << "," << y;
        }
}

TEST(Fill, RefusesWrongCountsRopsAndOptions)
{
    Canvas canvas(2, 2);
    // Three good points are at hand, so the count of 3 is refused because a pattern fill takes
    // exactly two, not because a point is bad.
    POINTL pts[3] = {{0, 0}, {2, 2}, {0, 0}};
    EXPECT_EQ(GpiBitBlt(canvas.hps, NULLHANDLE, 3, pts, ROP_PATCOPY, BBO_OR), GPI_ERROR);
    EXPECT_EQ(GpiBitBlt(canvas.hps, NULLHANDLE, 1, pts, ROP_PATCOPY, BBO_OR), GPI_ERROR);
    EXPECT_EQ(GpiBitBlt(canvas.hps, NULLHANDLE, 2, nullptr, ROP_PATCOPY, BBO_OR), GPI_ERROR);
    EXPECT_EQ(GpiBitBlt(canvas.hps, NULLHANDLE, 2, pts, 0x5A, BBO_OR), GPI_ERROR);
    EXPECT_EQ(GpiBitBlt(canvas.hps, NULLHANDLE, 2, pts, ROP_PATCOPY, 3), GPI_ERROR);
    // Checked before the accepted calls below, which do paint: none of the refused ones may have
    // touched a pel.
    EXPECT_EQ(canvas.pixels, std::vector<std::uint32_t>(4, kOld));
    for (ULONG options : {BBO_OR, BBO_AND, BBO_IGNORE})
        EXPECT_EQ(GpiBitBlt(canvas.hps, NULLHANDLE, 2, pts, ROP_PATCOPY, options), GPI_OK);
}

TEST(Pels, SetOnePelInsideAndNothingOutside)
{
    // With and without an observer (a window and a bitmap take different paths).
    for (bool observed : {true, false}) {
        SCOPED_TRACE(observed ? "observed" : "plain");
        Recorder recorder;
        Canvas canvas(3, 2, kOld, observed ? &recorder : nullptr);
        GpiSetColor(canvas.hps, CLR_RED);
        // A check of the computed index alone would not do. In a surface 3 wide, (3,0) gives index
        // 3, which is pel (0,1), and (-1,1) gives index 2, which is pel (2,0). x and y have to be
        // tested separately.
        const POINTL outside[] = {{-1, 0}, {0, -1}, {3, 0}, {-1, 1}, {0, 2}, {INT_MIN, 0}, {INT_MAX, INT_MAX}};
        for (POINTL p : outside)
            EXPECT_EQ(GpiSetPel(canvas.hps, &p), GPI_OK);
        EXPECT_EQ(canvas.pixels, std::vector<std::uint32_t>(6, kOld));
        EXPECT_TRUE(recorder.rects.empty());
        POINTL corner{2, 1}, origin{0, 0};
        GpiSetPel(canvas.hps, &corner);
        GpiSetColor(canvas.hps, CLR_DARKGREEN);
        GpiSetPel(canvas.hps, &origin);
        EXPECT_EQ(canvas.at(2, 1), 0xFF0000u);
        EXPECT_EQ(canvas.at(0, 0), 0x008000u);
        EXPECT_EQ(canvas.at(1, 0), kOld);
        EXPECT_EQ(canvas.at(2, 0), kOld);
        // One report for each pel, in drawing order, as a rectangle one wide and one high: (2,1)
        // becomes (2,1)-(3,2).
        if (observed)
            expectRects(recorder.rects, {{2, 1, 3, 2}, {0, 0, 1, 1}});
        EXPECT_EQ(recorder.depth, 0);
        // A null point is an error, unlike the points outside the surface above.
        EXPECT_EQ(GpiSetPel(canvas.hps, nullptr), GPI_ERROR);
    }
}

// Each source pel carries its own coordinates.
std::uint32_t code(LONG x, LONG y) { return 0x100000u + std::uint32_t(y) * 256u + std::uint32_t(x); }

// The size comes from the two target points; source only says which source pel lands on lowerLeft.
// Either rectangle may reach outside its surface.
struct CopyCase {
    const char* name;
    POINTL lowerLeft, upperRight, source;
};

TEST(Copy, CopiesClippedToBothSurfacesAndKeepsTheRestOfTheTarget)
{
    // Source 5 x 4, target 7 x 6.
    const CopyCase cases[] = {
        {"same place", {0, 0}, {5, 4}, {0, 0}},
        {"shifted", {2, 1}, {4, 3}, {1, 2}},
        {"target larger than source", {0, 0}, {7, 6}, {0, 0}},
        {"band of the render", {0, 2}, {7, 3}, {0, 2}},
        {"negative target", {-2, -1}, {3, 2}, {0, 0}},
        {"negative source", {1, 1}, {6, 5}, {-2, -3}},
        {"source out of range", {0, 0}, {3, 3}, {5, 4}},
        {"source far out", {0, 0}, {7, 6}, {INT_MIN, INT_MAX - 3}},
        {"target past the top right", {5, 4}, {40, 40}, {0, 0}},
        {"extreme target", {INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, {0, 0}},
        {"empty", {3, 3}, {3, 5}, {0, 0}},
        {"inverted", {4, 4}, {1, 1}, {0, 0}},
    };
    // For the negative source, target (1,1)-(6,5) reads from (-2,-3), so target pel (3,4) gets
    // source pel (0,0). Columns 3 to 5 of row 4 are all that remains, and (3,4)-(6,5) is reported.
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryCanvas source(5, 4);
        for (LONG y = 0; y < 4; ++y)
            for (LONG x = 0; x < 5; ++x) {
                // A value such as code(3, 2) = 0x100203 is no table index and would be refused, so
                // the source is put into RGB mode before the colour is set.
                const LONG rgb = LONG(code(x, y));
                GpiCreateLogColorTable(source.hps, LCOL_PURECOLOR, LCOLF_RGB, 0, 0, nullptr);
                GpiSetColor(source.hps, rgb);
                POINTL p{x, y};
                GpiSetPel(source.hps, &p);
            }
        Recorder recorder;
        Canvas target(7, 6, kOld, &recorder);
        POINTL pts[3] = {c.lowerLeft, c.upperRight, c.source};
        EXPECT_EQ(GpiBitBlt(target.hps, source.hps, 3, pts, ROP_SRCCOPY, BBO_IGNORE), GPI_OK);

        // Pel by pel: inside the target rectangle and with its source pel
        // inside the source, copied; otherwise untouched.
        RECTL drawn{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
        for (LONG y = 0; y < 6; ++y)
            for (LONG x = 0; x < 7; ++x) {
                // Worked out in 64 bits because the extreme cases overflow an int: with
                // lowerLeft.x at INT_MIN, column 0 maps to source column 2147483648, which lies
                // outside the source, so the pel stays as it was.
                const long long sx = (long long)x - c.lowerLeft.x + c.source.x;
                const long long sy = (long long)y - c.lowerLeft.y + c.source.y;
                const bool copied = x >= c.lowerLeft.x && x < c.upperRight.x && y >= c.lowerLeft.y &&
                                    y < c.upperRight.y && sx >= 0 && sx < 5 && sy >= 0 && sy < 4;
                EXPECT_EQ(target.at(x, y), copied ? code(LONG(sx), LONG(sy)) : kOld) << x << "," << y;
                // Grows the box around the copied pels, with x + 1 and y + 1 because the upper
                // edges are excluded. It starts inside out, so xLeft stays above xRight when
                // nothing was copied.
                if (copied)
                    drawn = {std::min(drawn.xLeft, x), std::min(drawn.yBottom, y), std::max(drawn.xRight, x + 1),
                             std::max(drawn.yTop, y + 1)};
            }
        if (drawn.xLeft < drawn.xRight)
            expectRects(recorder.rects, {drawn});
        else
            EXPECT_TRUE(recorder.rects.empty());
        EXPECT_EQ(recorder.depth, 0);
    }
}

TEST(Copy, OverlappingCopyWithinOneSurfaceReadsTheOriginalPels)
{
    // The shifts go in opposing directions, so one fixed copying order cannot pass them all. With
    // {1, 0}, going left to right would write (2,y) before it is read as the source of (3,y).
    const POINTL shifts[] = {{1, 1}, {-1, -1}, {2, -1}, {-2, 1}, {0, 1}, {1, 0}};
    for (POINTL d : shifts) {
        SCOPED_TRACE(std::to_string(d.x) + "," + std::to_string(d.y));
        Canvas canvas(6, 5);
        for (LONG y = 0; y < 5; ++y)
            for (LONG x = 0; x < 6; ++x)
                canvas.pixels[std::size_t(y * 6 + x)] = code(x, y);
        // Kept for the pels outside the moved block, which must still hold these values after the
        // copy.
        const std::vector<std::uint32_t> before = canvas.pixels;
        // Move the block (1,1)-(5,4) by d.
        POINTL pts[3] = {{1 + d.x, 1 + d.y}, {5 + d.x, 4 + d.y}, {1, 1}};
        // The same handle is source and target. For {2, -1} the target reaches column 7 and for
        // {-2, 1} column -1, so clipping and overlap are tested together.
        GpiBitBlt(canvas.hps, canvas.hps, 3, pts, ROP_SRCCOPY, BBO_OR);
        for (LONG y = 0; y < 5; ++y)
            for (LONG x = 0; x < 6; ++x) {
                const bool moved = x >= pts[0].x && x < pts[1].x && y >= pts[0].y && y < pts[1].y;
                const std::uint32_t want = moved ? code(x - d.x, y - d.y) : before[std::size_t(y * 6 + x)];
                EXPECT_EQ(canvas.at(x, y), want) << x << "," << y;
            }
    }
}

TEST(Copy, RefusesMissingSourceAndWrongCount)
{
    Canvas target(2, 2), source(2, 2, 0xABCDEF);
    POINTL pts[3] = {{0, 0}, {2, 2}, {0, 0}};
    EXPECT_EQ(GpiBitBlt(target.hps, NULLHANDLE, 3, pts, ROP_SRCCOPY, BBO_OR), GPI_ERROR);
    // A copy takes exactly three points, the third being the source position; both one fewer and
    // one more are refused.
    EXPECT_EQ(GpiBitBlt(target.hps, source.hps, 2, pts, ROP_SRCCOPY, BBO_OR), GPI_ERROR);
    EXPECT_EQ(GpiBitBlt(target.hps, source.hps, 4, pts, ROP_SRCCOPY, BBO_OR), GPI_ERROR);
    // A memory PS without a bitmap is no source.
    const HDC hdc = DevOpenDC(0, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    SIZEL page{0, 0};
    const HPS empty = GpiCreatePS(0, hdc, &page, gpitest::kPsOptions);
    EXPECT_EQ(GpiBitBlt(target.hps, empty, 3, pts, ROP_SRCCOPY, BBO_OR), GPI_ERROR);
    GpiDestroyPS(empty);
    DevCloseDC(hdc);
    // Each refusal above must have come before any pel was written.
    EXPECT_EQ(target.pixels, std::vector<std::uint32_t>(4, kOld));
}

// Two observed surfaces: each is locked once, the target alone is told.
TEST(Copy, LocksBothObserversAndReportsOnlyTheTarget)
{
    Recorder targetRecorder, sourceRecorder;
    Canvas target(4, 4, kOld, &targetRecorder), source(4, 4, 0xABCDEF, &sourceRecorder);
    POINTL pts[3] = {{1, 1}, {3, 3}, {0, 0}};
    // Both surfaces are read or written during the copy, so both locks are needed, but only the
    // target's pixels change.
    EXPECT_EQ(GpiBitBlt(target.hps, source.hps, 3, pts, ROP_SRCCOPY, BBO_OR), GPI_OK);
    EXPECT_EQ(targetRecorder.locks, 1);
    EXPECT_EQ(sourceRecorder.locks, 1);
    expectRects(targetRecorder.rects, {{1, 1, 3, 3}});
    EXPECT_TRUE(sourceRecorder.rects.empty());
    EXPECT_EQ(target.at(2, 2), 0xABCDEFu);
    // The same surface as source and target is locked once.
    targetRecorder.locks = 0;
    // An owner's lock need not be recursive. Taking it once for the source and again for the
    // target could block the call on itself.
    GpiBitBlt(target.hps, target.hps, 3, pts, ROP_SRCCOPY, BBO_OR);
    EXPECT_EQ(targetRecorder.locks, 1);
}

TEST(Invert, InvertsInsideClippedAndTwiceRestores)
{
    // One rectangle lies inside, one runs over the left, bottom and top edges, one over the right
    // edge, and the last covers the whole surface.
    const RECTL rects[] = {{1, 1, 4, 3}, {-2, -2, 2, 9}, {3, 0, 99, 1}, {0, 0, 5, 4}};
    for (const RECTL& r : rects) {
        SCOPED_TRACE(show(r));
        Recorder recorder;
        Canvas canvas(5, 4, kOld, &recorder);
        // A second starting colour at (0,0), which becomes 0x00FF00, while kOld becomes 0xEDCBA9.
        // Only the 24 colour bits are flipped.
        canvas.pixels[0] = 0xFF00FF;
        const std::vector<std::uint32_t> before = canvas.pixels;
        ASSERT_TRUE(pm::gpi::invertRect(canvas.hps, r));
        for (LONG y = 0; y < 4; ++y)
            for (LONG x = 0; x < 5; ++x) {
                const std::uint32_t old = before[std::size_t(y * 5 + x)];
                EXPECT_EQ(canvas.at(x, y), inside(x, y, r) ? (old ^ 0xFFFFFFu) : old) << x << "," << y;
            }
        // This simple clipping is enough because each of these rectangles overlaps the surface:
        // {-2, -2, 2, 9} becomes {0, 0, 2, 4}.
        const RECTL clipped{std::max(r.xLeft, 0), std::max(r.yBottom, 0), std::min(r.xRight, 5), std::min(r.yTop, 4)};
        // Checked before the second inversion, which adds a report of its own.
        expectRects(recorder.rects, {clipped});
        // The blit's inversion is the same operation.
        POINTL pts[2] = {{r.xLeft, r.yBottom}, {r.xRight, r.yTop}};
        EXPECT_EQ(GpiBitBlt(canvas.hps, NULLHANDLE, 2, pts, ROP_DSTINVERT, BBO_OR), GPI_OK);
        // Flipping the same bits twice gives back the old value, so equality shows that the blit
        // covered the same pels.
        EXPECT_EQ(canvas.pixels, before);
    }
    // Empty, inverted and outside rectangles change and report nothing.
    Recorder recorder;
    Canvas canvas(5, 4, kOld, &recorder);
    // The last rectangle ends at column 0, which is excluded, and its width does not fit in an
    // int. It must be recognised as outside without computing that width.
    for (const RECTL& r : {RECTL{2, 2, 2, 3}, RECTL{3, 3, 1, 1}, RECTL{5, 0, 8, 4}, RECTL{INT_MIN, 0, 0, 4}})
        EXPECT_TRUE(pm::gpi::invertRect(canvas.hps, r));
    EXPECT_EQ(canvas.pixels, std::vector<std::uint32_t>(20, kOld));
    EXPECT_TRUE(recorder.rects.empty());
    EXPECT_EQ(recorder.depth, 0);
}

// The owner may replace a window's pixels while it holds the lock (a resize
// that lands while a drawing call waits): the call must use what it finds
// once the lock is held.
class Resizer final : public pm::gpi::SurfaceObserver {
public:
    explicit Resizer(pm::gpi::Surface* s) : surface(s) {}
    // Swaps in an 8 x 8 buffer the first time it is called. The new Surface names this object as
    // observer again, so the report and the unlock still arrive here. The vector is filled before
    // its data pointer is taken, since assign may move the storage, and grow is cleared so that
    // later locks leave the pixels alone.
    void lock() override
    {
        if (grow) {
            bigger.assign(8 * 8, kOld);
            *surface = {bigger.data(), 8, 8, this};
            grow = false;
        }
    }
    void unlock() override {}
    void changed(const RECTL& rect) override { rects.push_back(rect); }
    pm::gpi::Surface* surface;
    std::vector<std::uint32_t> bigger;
    std::vector<RECTL> rects;
    bool grow = true;
};

TEST(Observer, DrawingUsesTheSurfaceAsFoundUnderTheLock)
{
    std::vector<std::uint32_t> small(2 * 2, kOld);
    // Created without an observer, because the surface and the resizer each need the other's
    // address; the link is completed below.
    pm::gpi::Surface surface{small.data(), 2, 2, nullptr};
    Resizer resizer(&surface);
    surface.observer = &resizer;
    const HDC hdc = pm::gpi::openSurfaceDC(&surface);
    SIZEL page{0, 0};
    const HPS hps = GpiCreatePS(0, hdc, &page, gpitest::kPsOptions);
    // (6,6) lies outside the 2 x 2 surface but inside the 8 x 8 one. A call that clipped before
    // taking the lock would drop this pel.
    POINTL pel{6, 6};
    GpiSetPel(hps, &pel);
    // Row 6 of a surface 8 wide starts at 48, so this is index 54. It holds 0 because no colour
    // was set and the default draws black.
    EXPECT_EQ(resizer.bigger[6 * 8 + 6], 0u);
    expectRects(resizer.rects, {{6, 6, 7, 7}});

    // The next lock refills the buffer with kOld, so the erase has to cover all 64 pels after
    // that, and the black pel is gone as well.
    resizer.grow = true;
    GpiErase(hps);
    EXPECT_EQ(resizer.bigger, std::vector<std::uint32_t>(64, 0xFFFFFF));
    expectRects(resizer.rects, {{6, 6, 7, 7}, {0, 0, 8, 8}});
    // The first buffer still exists, so writes through a pixel pointer read before the lock would
    // show up here.
    EXPECT_EQ(small, std::vector<std::uint32_t>(4, kOld));
    GpiDestroyPS(hps);
    DevCloseDC(hdc);
}

}  // namespace
