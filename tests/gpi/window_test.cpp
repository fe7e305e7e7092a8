// A window's pixels as the layer keeps them: band copies shown from the
// bitmap's rows, the overlay of inversions, stale copies kept off later
// drawing, copies from a window, a deleted bitmap, and opaque composition.
#include "gpi/window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "canvas.h"
#include "pm/dos.h"
#include "pm/gpi.h"
#include "pm/win.h"
#include "tests/dos/threads.h"

namespace {

using gpitest::kPsOptions;
using gpitest::MemoryCanvas;

constexpr LONG kCx = 8, kCy = 6;
constexpr std::uint32_t kWhite = 0xFFFFFF;

// A window of kCx x kCy pels with a presentation space in RGB mode, erased.
struct Window {
    Window()
    {
        pixels.resize(kCx, kCy);
        hdc = pm::gpi::openSurfaceDC(pixels.surface());
        SIZEL page{0, 0};
        hps = GpiCreatePS(0, hdc, &page, kPsOptions);
        GpiCreateLogColorTable(hps, LCOL_PURECOLOR, LCOLF_RGB, 0, 0, nullptr);
        GpiErase(hps);
    }
    ~Window()
    {
        GpiDestroyPS(hps);
        DevCloseDC(hdc);
    }

    // What row y shows, 0x00RRGGBB.
    std::vector<std::uint32_t> row(LONG y)
    {
        std::vector<std::uint32_t> out(kCx);
        pixels.lock();
        pixels.compose(y, 0, kCx, out.data());
        pixels.unlock();
        for (auto& p : out) {
            EXPECT_EQ(p >> 24, 0xFFu) << "not opaque";
            p &= 0xFFFFFF;
        }
        return out;
    }
    std::uint32_t at(LONG x, LONG y) { return row(y)[std::size_t(x)]; }

    pm::gpi::WindowPixels pixels{nullptr};
    HDC hdc = 0;
    HPS hps = 0;
};

struct Bitmap : MemoryCanvas {
    Bitmap() : MemoryCanvas(kCx, kCy) { GpiCreateLogColorTable(hps, LCOL_PURECOLOR, LCOLF_RGB, 0, 0, nullptr); }
    void fill(std::uint32_t rgb, LONG y0 = 0, LONG y1 = kCy, LONG x0 = 0, LONG x1 = kCx)
    {
        GpiSetColor(hps, LONG(rgb));
        POINTL points[2] = {{x0, y0}, {x1, y1}};
        GpiBitBlt(hps, NULLHANDLE, 2, points, ROP_PATCOPY, BBO_OR);
    }
};

void Copy(HPS target, HPS source, LONG y0, LONG y1, LONG x1 = kCx)
{
    POINTL points[3] = {{0, y0}, {x1, y1}, {0, y0}};
    GpiBitBlt(target, source, 3, points, ROP_SRCCOPY, BBO_OR);
}

void Fill(HPS hps, std::uint32_t rgb, LONG x0, LONG y0, LONG x1, LONG y1)
{
    GpiSetColor(hps, LONG(rgb));
    POINTL points[2] = {{x0, y0}, {x1, y1}};
    GpiBitBlt(hps, NULLHANDLE, 2, points, ROP_PATCOPY, BBO_OR);
}

std::vector<std::uint32_t> Same(std::uint32_t rgb) { return std::vector<std::uint32_t>(kCx, rgb); }

TEST(WindowPixels, BandCopiesShowTheBitmapsRowsUntilTheWindowDrawsOnThem)
{
    Window w;
    Bitmap b;
    b.fill(0x112233);
    Copy(w.hps, b.hps, 0, 3);
    EXPECT_EQ(w.row(0), Same(0x112233));
    EXPECT_EQ(w.row(2), Same(0x112233));
    EXPECT_EQ(w.row(3), Same(kWhite));
    // The rows show the bitmap as it stands.
    b.fill(0x445566, 1, 2);
    EXPECT_EQ(w.row(1), Same(0x445566));
    // Drawing on a row makes it the window's own, as it showed then.
    POINTL pel{3, 1};
    GpiSetColor(w.hps, 0x0000FF);
    GpiSetPel(w.hps, &pel);
    b.fill(0x778899, 1, 2);
    std::vector<std::uint32_t> expected = Same(0x445566);
    expected[3] = 0x0000FF;
    EXPECT_EQ(w.row(1), expected);
    EXPECT_EQ(w.row(0), Same(0x112233));
    // A copy narrower than the window leaves the rest of its rows alone;
    // copying again shows the bitmap anew.
    Copy(w.hps, b.hps, 1, 2, 4);
    expected = Same(0x778899);
    for (LONG x = 4; x < kCx; ++x)
        expected[std::size_t(x)] = x == 3 ? 0x0000FF : 0x445566;
    EXPECT_EQ(w.row(1), expected);
}

// The rubber band: inverted, the window repainted under it, inverted again.
// Whatever was drawn in between, the second inversion takes the first away.
TEST(WindowPixels, InversionsAreAnOverlayThatRepaintsDoNotSpoil)
{
    Window w;
    Bitmap b;
    b.fill(0x204060);
    Copy(w.hps, b.hps, 0, kCy);
    RECTL band{1, 1, 5, 4};
    ASSERT_TRUE(WinInvertRect(w.hps, &band));
    EXPECT_EQ(w.at(1, 1), 0x204060u ^ kWhite);
    EXPECT_EQ(w.at(4, 3), 0x204060u ^ kWhite);
    EXPECT_EQ(w.at(5, 3), 0x204060u);
    // A repaint, a band copy and drawing under the band.
    GpiErase(w.hps);
    Copy(w.hps, b.hps, 0, kCy);
    Fill(w.hps, 0x00FF00, 2, 2, 3, 3);
    EXPECT_EQ(w.at(1, 1), 0x204060u ^ kWhite);
    EXPECT_EQ(w.at(2, 2), 0x00FF00u ^ kWhite);
    ASSERT_TRUE(WinInvertRect(w.hps, &band));
    for (LONG y = 0; y < kCy; ++y)
        for (LONG x = 0; x < kCx; ++x)
            EXPECT_EQ(w.at(x, y), x == 2 && y == 2 ? 0x00FF00u : 0x204060u) << x << ", " << y;
    // Two different rectangles, each undone in turn; overlapping parts are
    // inverted twice.
    RECTL other{3, 0, 7, 2};
    WinInvertRect(w.hps, &band);
    WinInvertRect(w.hps, &other);
    EXPECT_EQ(w.at(3, 1), 0x204060u);
    EXPECT_EQ(w.at(6, 1), 0x204060u ^ kWhite);
    WinInvertRect(w.hps, &band);
    EXPECT_EQ(w.at(1, 1), 0x204060u);
    EXPECT_EQ(w.at(3, 1), 0x204060u ^ kWhite);
    WinInvertRect(w.hps, &other);
    EXPECT_EQ(w.at(3, 1), 0x204060u);
    // A resize that cuts the band between its two inversions: the second
    // still takes it away, also where the window grows back.
    WinInvertRect(w.hps, &band);
    w.pixels.resize(3, 2);
    WinInvertRect(w.hps, &band);
    w.pixels.resize(kCx, kCy);
    EXPECT_EQ(w.at(1, 1), 0x204060u);
    EXPECT_EQ(w.at(4, 3), kWhite);
    // The raster operation inverts pixels, as before.
    POINTL points[2] = {{0, 0}, {1, 1}};
    GpiBitBlt(w.hps, NULLHANDLE, 2, points, ROP_DSTINVERT, BBO_OR);
    GpiErase(w.hps);
    EXPECT_EQ(w.at(0, 0), kWhite);
}

// A band copied by a started thread of the idle-time class with sizes it read
// at its region's start, landing after the main thread went on beside that
// region and drew: it never covers what the main thread drew.
TEST(WindowPixels, AStaleBandCopyDoesNotCoverLaterDrawing)
{
    Window w;
    Bitmap b;
    b.fill(0x336699);
    std::atomic<bool> inRegion{false}, drawn{false}, copied{false};
    {
        dostest::LayerThread render([&] {
            DosSetPrty(PRTYS_THREAD, PRTYC_IDLETIME, 0, 0);
            DosEnterCritSec();
            inRegion = true;
            dostest::eventually([&] { return drawn.load(); });
            Copy(w.hps, b.hps, 0, 4);
            DosExitCritSec();
            copied = true;
        });
        ASSERT_TRUE(dostest::eventually([&] { return inRegion.load(); }));
        DosEnterCritSec();  // beside the render thread's region
        Fill(w.hps, 0xFF0000, 0, 2, kCx, 3);
        DosExitCritSec();
        drawn = true;
        ASSERT_TRUE(render.join());
    }
    ASSERT_TRUE(copied);
    EXPECT_EQ(w.row(2), Same(0xFF0000));
    EXPECT_EQ(w.row(1), Same(0x336699));
    EXPECT_EQ(w.row(3), Same(0x336699));
    // A band copied in a region that began after the drawing covers it.
    Copy(w.hps, b.hps, 0, 4);
    EXPECT_EQ(w.row(2), Same(0x336699));
}

TEST(WindowPixels, CopiesFromAWindowReadWhatItShows)
{
    Window w;
    Bitmap b, read;
    b.fill(0x0A0B0C);
    Copy(w.hps, b.hps, 0, 2);
    Fill(w.hps, 0x00FF00, 0, 3, 2, 4);
    RECTL r{1, 1, 3, 4};
    WinInvertRect(w.hps, &r);
    Copy(read.hps, w.hps, 0, kCy);
    EXPECT_EQ(read.at(0, 0), 0x0A0B0Cu);
    EXPECT_EQ(read.at(1, 1), 0x0A0B0Cu ^ kWhite);
    EXPECT_EQ(read.at(1, 3), 0x00FF00u ^ kWhite);
    EXPECT_EQ(read.at(0, 3), 0x00FF00u);
    EXPECT_EQ(read.at(2, 2), kWhite ^ kWhite);
    EXPECT_EQ(read.at(5, 5), kWhite);
}

TEST(WindowPixels, RowsOfADeletedBitmapStayShown)
{
    Window w;
    {
        Bitmap b;
        b.fill(0x556677);
        Copy(w.hps, b.hps, 0, 3);
    }
    // The bitmap's memory is gone (the address sanitizer build would see a
    // read of it); the window keeps what it showed.
    EXPECT_EQ(w.row(0), Same(0x556677));
    EXPECT_EQ(w.row(2), Same(0x556677));
    EXPECT_EQ(w.row(3), Same(kWhite));
}

TEST(WindowPixels, ResizeKeepsWhatRowsShowFromTheLowerLeft)
{
    Window w;
    Bitmap b;
    b.fill(0x123456);
    Copy(w.hps, b.hps, 0, 2);
    Fill(w.hps, 0xABCDEF, 0, 2, kCx, 3);
    Fill(w.hps, 0x00FF00, 0, 3, 2, 4);
    w.pixels.resize(kCx + 2, kCy + 1);
    std::vector<std::uint32_t> out(kCx + 2);
    const auto row = [&](LONG y) {
        w.pixels.lock();
        w.pixels.compose(y, 0, kCx + 2, out.data());
        w.pixels.unlock();
        for (auto& p : out)
            p &= 0xFFFFFF;
        return out;
    };
    // The bitmap is as wide as the old window; past it, the window's erase.
    std::vector<std::uint32_t> expected(kCx + 2, 0x123456);
    expected[kCx] = expected[kCx + 1] = kWhite;
    EXPECT_EQ(row(1), expected);
    expected.assign(kCx + 2, 0xABCDEF);
    expected[kCx] = expected[kCx + 1] = kWhite;
    EXPECT_EQ(row(2), expected);
    expected.assign(kCx + 2, kWhite);
    expected[0] = expected[1] = 0x00FF00;
    EXPECT_EQ(row(3), expected);
    expected.assign(kCx + 2, kWhite);
    EXPECT_EQ(row(kCy), expected);
}

}  // namespace
