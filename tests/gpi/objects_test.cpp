// Device contexts, presentation spaces, bitmaps, handles and colours.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <thread>
#include <vector>

#include "canvas.h"
#include "pm/layer.h"

using gpitest::Canvas;
using gpitest::kPsOptions;
using gpitest::MemoryCanvas;

namespace {

// Checks which operations on drawing handles are accepted, which are refused, and that a refusal
// leaves the earlier state in place. The tests link contexts, presentation spaces and bitmaps,
// then break the links in different orders: a context closed under its presentation space, a
// bitmap selected twice, a handle used after release. The colour tests mostly set a colour, draw
// one pel and read it back, so the lookup is judged by the pixel. Tests that raise the fault
// switch or fill the handle table undo it before they end, so later tests can create objects
// again.
SIZEL page{0, 0};

// The default cbFix of 12 is the length of the header itself, one ULONG and four USHORTs (4 + 4 x
// 2). No initial pels are passed. The caller owns the result, which is NULLHANDLE on refusal, and
// must deselect it before deleting it.
HBITMAP createBitmap(HPS hps, USHORT cx, USHORT cy, USHORT planes = 1, USHORT bits = 32, ULONG cbFix = 12)
{
    BITMAPINFOHEADER header{cbFix, cx, cy, planes, bits};
    return GpiCreateBitmap(hps, &header, 0, nullptr, nullptr);
}

TEST(DeviceContexts, OnlyMemoryContextsOpenAndPresentationSpacesNeedPelsMicroAssociated)
{
    for (LONG type : {OD_QUEUED, OD_DIRECT, OD_INFO, OD_METAFILE, 0, -1})
        EXPECT_EQ(DevOpenDC(0, type, "*", 0, nullptr, NULLHANDLE), NULLHANDLE) << type;
    const HDC hdc = DevOpenDC(0, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    ASSERT_NE(hdc, NULLHANDLE);
    EXPECT_TRUE(pm::gpi::isMemoryDC(hdc));

    EXPECT_EQ(GpiCreatePS(0, hdc, &page, PU_PELS | GPIT_MICRO), NULLHANDLE);       // not associated
    EXPECT_EQ(GpiCreatePS(0, hdc, &page, PU_PELS | GPIA_ASSOC), NULLHANDLE);       // not micro
    EXPECT_EQ(GpiCreatePS(0, hdc, &page, 0x0004 | GPIT_MICRO | GPIA_ASSOC), NULLHANDLE);  // arbitrary units
    EXPECT_EQ(GpiCreatePS(0, NULLHANDLE, &page, kPsOptions), NULLHANDLE);
    // A plain number instead of the named flags, so a change in the value of the constants would
    // be noticed here.
    const HPS hps = GpiCreatePS(0, hdc, &page, 0x00005008);
    ASSERT_NE(hps, NULLHANDLE);
    EXPECT_EQ(pm::gpi::dcOf(hps), hdc);
    // Without a bitmap a memory PS draws nowhere.
    EXPECT_EQ(pm::gpi::surfaceOf(hps), nullptr);
    EXPECT_FALSE(GpiErase(hps));
    POINTL pel{0, 0};
    // No surface at all is an error. A pel outside an existing surface is different: that returns
    // GPI_OK and draws nothing.
    EXPECT_EQ(GpiSetPel(hps, &pel), GPI_ERROR);

    EXPECT_TRUE(GpiDestroyPS(hps));
    EXPECT_EQ(DevCloseDC(hdc), 1);
}

TEST(DeviceContexts, SurfaceContextDrawsOnTheCallersSurface)
{
    EXPECT_EQ(pm::gpi::openSurfaceDC(nullptr), NULLHANDLE);
    Canvas canvas(3, 2);
    EXPECT_FALSE(pm::gpi::isMemoryDC(canvas.hdc));
    // The same address, not an equal copy: the layer draws through the caller's Surface, which
    // therefore has to outlive the context.
    EXPECT_EQ(pm::gpi::surfaceOf(canvas.hps), &canvas.surface);
    // A window's PS takes no bitmap.
    const HDC hdcMemory = DevOpenDC(0, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    const HPS hpsMemory = GpiCreatePS(0, hdcMemory, &page, kPsOptions);
    const HBITMAP hbm = createBitmap(hpsMemory, 4, 4);
    EXPECT_EQ(GpiSetBitmap(canvas.hps, hbm), HBM_ERROR);
    GpiDestroyPS(hpsMemory);
    DevCloseDC(hdcMemory);
    // The bitmap was created through hpsMemory but never selected, so destroying that presentation
    // space neither frees nor blocks it.
    EXPECT_TRUE(GpiDeleteBitmap(hbm));
}

TEST(DeviceContexts, ClosingAContextLeavesItsPresentationSpacesDrawingNowhere)
{
    std::vector<std::uint32_t> pixels(4, 7);
    pm::gpi::Surface surface{pixels.data(), 2, 2, nullptr};
    const HDC hdc = pm::gpi::openSurfaceDC(&surface);
    const HPS hps = GpiCreatePS(0, hdc, &page, kPsOptions);
    // The reverse of the usual order. The presentation space survives its context, still has to be
    // destroyed, and must not reach the pixels any more.
    EXPECT_EQ(DevCloseDC(hdc), 1);
    EXPECT_EQ(pm::gpi::surfaceOf(hps), nullptr);
    EXPECT_FALSE(GpiErase(hps));
    EXPECT_EQ(pixels, std::vector<std::uint32_t>(4, 7));
    EXPECT_TRUE(GpiDestroyPS(hps));

    // A memory context releases its bitmap, which can then be deleted; its
    // presentation space no longer draws, not even into freed pixels.
    MemoryCanvas memory(2, 2);
    EXPECT_EQ(DevCloseDC(memory.hdc), 1);
    EXPECT_TRUE(GpiDeleteBitmap(memory.hbm));
    // Cleared so that the destructor does not pass the released handles again. hps stays set,
    // because that presentation space is still to be destroyed.
    memory.hbm = memory.hdc = 0;
    POINTL pts[2] = {{0, 0}, {2, 2}};
    EXPECT_EQ(GpiSetPel(memory.hps, &pts[0]), GPI_ERROR);
    EXPECT_EQ(GpiBitBlt(memory.hps, NULLHANDLE, 2, pts, ROP_PATCOPY, BBO_OR), GPI_ERROR);
}

TEST(Bitmaps, AreThirtyTwoBitWhateverFormatIsAsked)
{
    MemoryCanvas canvas(1, 1);
    const struct { USHORT planes, bits; } formats[] = {{1, 1}, {1, 4}, {1, 8}, {1, 24}, {4, 1}, {0, 0}};
    for (const auto& f : formats) {
        const HBITMAP hbm = createBitmap(canvas.hps, 5, 3, f.planes, f.bits);
        ASSERT_NE(hbm, NULLHANDLE) << f.planes << "x" << f.bits;
        // Selecting the new bitmap makes the surface 5 x 3, so canvas.at() now computes with a
        // width of 5 although the canvas was made 1 x 1.
        const HBITMAP old = GpiSetBitmap(canvas.hps, hbm);
        GpiSetColor(canvas.hps, CLR_PALEGRAY);
        POINTL pts[2] = {{0, 0}, {5, 3}};
        GpiBitBlt(canvas.hps, NULLHANDLE, 2, pts, ROP_PATCOPY, BBO_OR);
        // (4,2) is the last pel of the bitmap, index 2 x 5 + 4 = 14 of 15. The full 24-bit colour
        // there shows that neither size nor depth followed the requested format.
        EXPECT_EQ(canvas.at(4, 2), 0xC0C0C0u);
        // The earlier bitmap goes back in first, since deletion fails while hbm is selected.
        EXPECT_EQ(GpiSetBitmap(canvas.hps, old), hbm);
        EXPECT_TRUE(GpiDeleteBitmap(hbm));
    }
}

TEST(Bitmaps, RefusesBadSizesBadHeadersAndTheFaultSwitch)
{
    MemoryCanvas canvas(1, 1);
    // Read as signed 16-bit values, 65535 is -1 and 65000 is -536. The last entry would take 16384
    // x 16384 x 4 bytes, 1 GiB, four times the largest size accepted below.
    const struct { USHORT cx, cy; } refused[] = {
        {0, 10}, {10, 0}, {0, 0},
        {65535, 400},   // a negative 16-bit width
        {640, 65000},   // a negative 16-bit height
        {16385, 1}, {1, 16385},
        {16384, 16384}, // each side allowed, the whole too large
    };
    for (const auto& r : refused)
        EXPECT_EQ(createBitmap(canvas.hps, r.cx, r.cy), NULLHANDLE) << r.cx << "x" << r.cy;
    // Size and format are good here, so only the header length of 16 can cause the refusal.
    EXPECT_EQ(createBitmap(canvas.hps, 4, 4, 1, 32, 16), NULLHANDLE);
    EXPECT_EQ(GpiCreateBitmap(canvas.hps, nullptr, 0, nullptr, nullptr), NULLHANDLE);
    EXPECT_EQ(createBitmap(NULLHANDLE, 4, 4), NULLHANDLE);

    // The largest accepted: 8192 x 8192 pels, 256 MB.
    const HBITMAP big = createBitmap(canvas.hps, 8192, 8192);
    EXPECT_NE(big, NULLHANDLE);
    EXPECT_TRUE(GpiDeleteBitmap(big));

    // The same request is made with the switch on and then off; its success the second time shows
    // that the switch alone caused the refusal.
    pm::layer::setFault(pm::layer::Fault::BitmapCreation, true);
    EXPECT_EQ(createBitmap(canvas.hps, 4, 4), NULLHANDLE);
    pm::layer::setFault(pm::layer::Fault::BitmapCreation, false);
    const HBITMAP hbm = createBitmap(canvas.hps, 4, 4);
    EXPECT_NE(hbm, NULLHANDLE);
    EXPECT_TRUE(GpiDeleteBitmap(hbm));
}

TEST(Bitmaps, SelectionReturnsThePreviousOneAndGuardsDeletion)
{
    MemoryCanvas a(2, 2), b(2, 2);
    const HBITMAP other = createBitmap(a.hps, 3, 3);
    // A bitmap can be selected into one presentation space at a time. Selecting returns the one it
    // replaces, so NULLHANDLE means that none was selected before, while HBM_ERROR means that the
    // call was refused and the selection is unchanged.
    EXPECT_EQ(GpiSetBitmap(a.hps, other), a.hbm);
    EXPECT_EQ(pm::gpi::surfaceOf(a.hps)->cx, 3);
    EXPECT_EQ(GpiSetBitmap(a.hps, other), other);       // selecting it again
    EXPECT_EQ(GpiSetBitmap(b.hps, other), HBM_ERROR);   // selected elsewhere
    EXPECT_FALSE(GpiDeleteBitmap(other));               // still selected
    EXPECT_EQ(GpiSetBitmap(a.hps, NULLHANDLE), other);
    EXPECT_EQ(GpiSetBitmap(a.hps, NULLHANDLE), NULLHANDLE);
    POINTL pel{0, 0};
    EXPECT_EQ(GpiSetPel(a.hps, &pel), GPI_ERROR);  // no bitmap, no pels
    EXPECT_EQ(GpiSetBitmap(b.hps, other), b.hbm);        // free again
    // Putting b's own bitmap back releases the other one, which is what lets the deletion succeed.
    EXPECT_EQ(GpiSetBitmap(b.hps, b.hbm), other);
    EXPECT_TRUE(GpiDeleteBitmap(other));
    EXPECT_EQ(GpiSetBitmap(a.hps, a.hbm), NULLHANDLE);
    // Destroying a PS releases its bitmap.
    const HDC hdc = DevOpenDC(0, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    const HPS hps = GpiCreatePS(0, hdc, &page, kPsOptions);
    const HBITMAP hbm = createBitmap(hps, 2, 2);
    GpiSetBitmap(hps, hbm);
    GpiDestroyPS(hps);
    DevCloseDC(hdc);
    EXPECT_TRUE(GpiDeleteBitmap(hbm));
}

TEST(Handles, StaleWrongKindAndMadeUpHandlesAreRefused)
{
    MemoryCanvas live(2, 2);
    const HDC hdc = DevOpenDC(0, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    const HPS hps = GpiCreatePS(0, hdc, &page, kPsOptions);
    const HBITMAP hbm = createBitmap(hps, 2, 2);
    GpiDestroyPS(hps);
    DevCloseDC(hdc);
    GpiDeleteBitmap(hbm);
    // Slots come back in use: the stale handles must still miss.
    std::vector<MemoryCanvas*> reuse;
    // Each canvas takes three handles, so 150 are created after the three releases above, enough
    // to bring released slots back into use.
    for (int i = 0; i < 50; ++i)
        reuse.push_back(new MemoryCanvas(1, 1));

    POINTL pts[3] = {{0, 0}, {1, 1}, {0, 0}};
    RECTL rect{0, 0, 1, 1};
    LONG table = 0;
    // Also numbers that are never handles: slot 0, and generation 0.
    const HPS bad[] = {hps, NULLHANDLE, HBM_ERROR, live.hdc, live.hbm, live.hps ^ 0x1000u, 0x12345678u, 1u, 0x1000u};
    // The list mixes a released handle, live handles of another kind and a live handle with one
    // bit flipped. A lookup that only asked whether the slot is in use would let some of them
    // through.
    for (HPS h : bad) {
        EXPECT_FALSE(GpiErase(h)) << h;
        EXPECT_FALSE(GpiSetColor(h, CLR_RED)) << h;
        EXPECT_FALSE(GpiSetBackMix(h, BM_OVERPAINT)) << h;
        EXPECT_FALSE(GpiCreateLogColorTable(h, LCOL_RESET, LCOLF_INDRGB, 0, 0, &table)) << h;
        EXPECT_EQ(GpiSetPel(h, &pts[0]), GPI_ERROR) << h;
        EXPECT_EQ(GpiBitBlt(h, NULLHANDLE, 2, pts, ROP_PATCOPY, BBO_OR), GPI_ERROR) << h;
        // The target is valid here and the point count fits a copy, so the error can only come
        // from the source handle.
        EXPECT_EQ(GpiBitBlt(live.hps, h, 3, pts, ROP_SRCCOPY, BBO_OR), GPI_ERROR) << h;
        EXPECT_EQ(GpiSetBitmap(h, live.hbm), HBM_ERROR) << h;
        EXPECT_FALSE(pm::gpi::invertRect(h, rect)) << h;
        EXPECT_FALSE(GpiDestroyPS(h)) << h;
    }
    // Now the stale or wrong handle is the object being selected, deleted, closed or associated,
    // since those calls do their own lookups.
    EXPECT_EQ(GpiSetBitmap(live.hps, hbm), HBM_ERROR);
    EXPECT_FALSE(GpiDeleteBitmap(hbm));
    EXPECT_FALSE(GpiDeleteBitmap(live.hps));
    EXPECT_EQ(DevCloseDC(hdc), NULLHANDLE);
    EXPECT_EQ(DevCloseDC(live.hps), NULLHANDLE);
    EXPECT_EQ(GpiCreatePS(0, hdc, &page, kPsOptions), NULLHANDLE);
    for (MemoryCanvas* c : reuse) {
        EXPECT_NE(c->hbm, HBM_ERROR);
        delete c;
    }
}

TEST(Handles, TableFullRefusesCreationAndRecovers)
{
    std::vector<HDC> open;
    for (;;) {
        const HDC hdc = DevOpenDC(0, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
        if (hdc == NULLHANDLE)
            break;
        open.push_back(hdc);
        // Ends the test if creation never refuses; otherwise the loop would run on without limit.
        ASSERT_LT(open.size(), 100000u);
    }
    EXPECT_GT(open.size(), 1000u);
    // The constructor carries on after the refused context: GpiCreatePS gets NULLHANDLE and is
    // refused too, so the destructor has nothing live to release.
    Canvas canvas(1, 1);
    EXPECT_EQ(canvas.hdc, NULLHANDLE);
    for (HDC hdc : open)
        DevCloseDC(hdc);
    // One creation after the release is enough to show that the slots are usable again.
    const HDC hdc = DevOpenDC(0, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    EXPECT_NE(hdc, NULLHANDLE);
    DevCloseDC(hdc);
}

// The render thread draws through its handles while the main thread creates
// and destroys other objects; lookups must stay safe (run under TSan).
TEST(Handles, LookupsRaceWithCreationOfOtherObjects)
{
    // Once the drawer runs, only that thread draws on this canvas. The two threads therefore share
    // the handle table, not pixels or attributes.
    MemoryCanvas canvas(16, 16);
    std::atomic<bool> stop{false};
    std::thread drawer([&] {
        for (LONG i = 0; !stop.load(); ++i) {
            // Masking keeps the colour within indexes 0 to 15 and the pel within 16 x 16: i = 37
            // gives colour 5 and pel (5,2), as 37 & 15 = 5 and 37 >> 4 = 2.
            GpiSetColor(canvas.hps, i & 15);
            POINTL pel{i & 15, (i >> 4) & 15};
            GpiSetPel(canvas.hps, &pel);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        MemoryCanvas other(2, 2);
        GpiErase(other.hps);
    }
    stop = true;
    // The thread holds references to canvas and stop, so it has to end before they go out of
    // scope.
    drawer.join();
}

// The number given to GpiSetColor and the pixel it must produce. In RGB mode index holds an RGB
// value or one of the special names.
struct NamedColor {
    LONG index;
    std::uint32_t rgb;
};

// The default table as the program sees it: every name of its 16-colour
// table, black for the set, and the other names.
constexpr NamedColor kDefaultTable[] = {
    {CLR_WHITE, 0xFFFFFF},    {CLR_BLACK, 0x000000},     {CLR_BACKGROUND, 0xFFFFFF}, {CLR_BLUE, 0x0000FF},
    {CLR_RED, 0xFF0000},      {CLR_PINK, 0xFF00FF},      {CLR_GREEN, 0x00FF00},      {CLR_CYAN, 0x00FFFF},
    {CLR_YELLOW, 0xFFFF00},   {CLR_NEUTRAL, 0x000000},   {CLR_DARKGRAY, 0x808080},   {CLR_DARKBLUE, 0x000080},
    {CLR_DARKRED, 0x800000},  {CLR_DARKPINK, 0x800080},  {CLR_DARKGREEN, 0x008000},  {CLR_DARKCYAN, 0x008080},
    {CLR_BROWN, 0x808000},    {CLR_PALEGRAY, 0xC0C0C0},  {CLR_DEFAULT, 0x000000},
};

// Draws one pel in the given colour and returns the pixel. The colour stays current afterwards,
// which the RGB test relies on when it switches tables.
std::uint32_t pelIn(Canvas& canvas, LONG color)
{
    EXPECT_TRUE(GpiSetColor(canvas.hps, color)) << color;
    POINTL at{0, 0};
    GpiSetPel(canvas.hps, &at);
    return canvas.at(0, 0);
}

TEST(Colors, DefaultTableGivesEveryNameItsRgb)
{
    Canvas canvas(1, 1);
    for (const NamedColor& c : kDefaultTable)
        EXPECT_EQ(pelIn(canvas, c.index), c.rgb) << c.index;
    // After a reset the same again.
    EXPECT_TRUE(GpiCreateLogColorTable(canvas.hps, LCOL_RESET, LCOLF_INDRGB, 0, 0, nullptr));
    for (const NamedColor& c : kDefaultTable)
        EXPECT_EQ(pelIn(canvas, c.index), c.rgb) << c.index;
    // Not in the table: refused, the colour stays.
    GpiSetColor(canvas.hps, CLR_RED);
    // 16 is the first number past the 16 colours, and 0x00FF00 is a valid RGB value but no index.
    // The red pel drawn afterwards shows that none of these replaced the current colour.
    for (LONG bad : {16, 255, -4, CLR_ERROR, 0x00FF00, INT_MAX, INT_MIN})
        EXPECT_FALSE(GpiSetColor(canvas.hps, bad)) << bad;
    POINTL at{0, 0};
    GpiSetPel(canvas.hps, &at);
    EXPECT_EQ(canvas.at(0, 0), 0xFF0000u);
}

TEST(Colors, RgbModeTakesRgbValuesAndResetReturnsToTheTable)
{
    Canvas canvas(1, 1);
    ASSERT_TRUE(GpiCreateLogColorTable(canvas.hps, LCOL_PURECOLOR, LCOLF_RGB, 0, 0, nullptr));
    // Small numbers are now plain RGB: 4 gives 0x000004, not the green it names in the table. The
    // negative names keep their meaning in both modes.
    const NamedColor rgb[] = {{0, 0x000000}, {1, 0x000001}, {4, 0x000004}, {0x123456, 0x123456},
                              {0xFFFFAA, 0xFFFFAA}, {0xFFFFFF, 0xFFFFFF}, {CLR_WHITE, 0xFFFFFF},
                              {CLR_BLACK, 0x000000}, {CLR_DEFAULT, 0x000000}};
    for (const NamedColor& c : rgb)
        EXPECT_EQ(pelIn(canvas, c.index), c.rgb) << c.index;
    // 0x1000000 is one more than 0xFFFFFF, the largest 24-bit value.
    for (LONG bad : {0x1000000, -4, INT_MAX, INT_MIN})
        EXPECT_FALSE(GpiSetColor(canvas.hps, bad)) << bad;

    // The current colour keeps its value and is read in the new table.
    GpiSetColor(canvas.hps, CLR_GREEN);
    ASSERT_TRUE(GpiCreateLogColorTable(canvas.hps, LCOL_RESET, LCOLF_INDRGB, 0, 0, nullptr));
    POINTL at{0, 0};
    GpiSetPel(canvas.hps, &at);
    EXPECT_EQ(canvas.at(0, 0), 0x00FF00u);
    EXPECT_EQ(pelIn(canvas, CLR_DARKCYAN), 0x008080u);
    ASSERT_TRUE(GpiCreateLogColorTable(canvas.hps, LCOL_PURECOLOR, LCOLF_RGB, 0, 0, nullptr));
    GpiSetPel(canvas.hps, &at);
    // The colour last set was CLR_DARKCYAN, index 13. Its number is kept and now read as RGB, so
    // the same setting draws 0x00000D instead of 0x008080.
    EXPECT_EQ(canvas.at(0, 0), 0x00000Du);
    // An RGB value that means nothing as an index falls back to the default.
    GpiSetColor(canvas.hps, 0x808080);
    ASSERT_TRUE(GpiCreateLogColorTable(canvas.hps, LCOL_RESET, LCOLF_INDRGB, 0, 0, nullptr));
    // Read from the attributes because a pixel could not tell: CLR_DEFAULT, CLR_BLACK and
    // CLR_NEUTRAL all draw 0x000000.
    pm::gpi::PsAttributes attributes{};
    ASSERT_TRUE(pm::gpi::attributesOf(canvas.hps, &attributes));
    EXPECT_FALSE(attributes.rgbMode);
    EXPECT_EQ(attributes.color, CLR_DEFAULT);
    EXPECT_EQ(attributes.rgb, 0x000000u);

    // Loading table entries is not offered.
    LONG entries[2] = {0, 0xFF0000};
    EXPECT_FALSE(GpiCreateLogColorTable(canvas.hps, 0, LCOLF_INDRGB, 0, 2, entries));
    EXPECT_FALSE(GpiCreateLogColorTable(canvas.hps, 0, 7, 0, 0, nullptr));
}

TEST(Colors, BackMixTakesTheKnownMixesOnly)
{
    Canvas canvas(1, 1);
    pm::gpi::PsAttributes attributes{};
    ASSERT_TRUE(pm::gpi::attributesOf(canvas.hps, &attributes));
    EXPECT_EQ(attributes.backMix, BM_DEFAULT);
    for (LONG mix : {BM_OVERPAINT, BM_LEAVEALONE, BM_OR, BM_DEFAULT})
        EXPECT_TRUE(GpiSetBackMix(canvas.hps, mix)) << mix;
    // Set to something other than the initial BM_DEFAULT, so the final check can tell a kept value
    // from one that was reset.
    GpiSetBackMix(canvas.hps, BM_OVERPAINT);
    for (LONG mix : {3, 4, 6, -1})
        EXPECT_FALSE(GpiSetBackMix(canvas.hps, mix)) << mix;
    pm::gpi::attributesOf(canvas.hps, &attributes);
    EXPECT_EQ(attributes.backMix, BM_OVERPAINT);
}

}  // namespace
