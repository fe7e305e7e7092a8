#include "render/thread.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "pm/dos.h"
#include "pm/gpi.h"
#include "pm/win.h"
#include "render/colors.h"
#include "render/iterate.h"

RenderCounters renderCounters;

namespace {

// The coordinates of the samples. The quotients of the bounds' differences
// by the bitmap's size, and the imaginary part of the row, are kept from one
// sample to the next and computed afresh whenever the bounds differ, bit for
// bit, from the ones they were made of: every sample still uses the bounds of
// its moment, as SampleCoordinate does, but neither a division nor the
// imaginary part lies on the way into its iteration.
class Coordinates {
public:
    Coordinates(SHORT cx, SHORT cy) : cx_(cx), cy_(cy) {}

    // A new row of blocks begins.
    void row(int y)
    {
        y_ = y;
        stale_ = 1;
    }

    // The point of column x in the current row, for the bounds of the moment.
    void at(const ViewRect& view, int x, double* re, double* im)
    {
        std::uint64_t differs = stale_;
        for (int i = 0; i < 4; ++i)
            differs |= word(view, i) ^ bits_[i];
        if (differs != 0) [[unlikely]]
            refresh(view);
        *re = stepRe_ * x + realMin_;
        *im = im_;
    }

private:
    static std::uint64_t word(const ViewRect& view, int i)
    {
        std::uint64_t w;
        std::memcpy(&w, reinterpret_cast<const char*>(&view) + i * sizeof w, sizeof w);
        return w;
    }

    [[gnu::noinline]] void refresh(const ViewRect& view)
    {
        bool same = stepsReady_;
        for (int i = 0; i < 4; ++i)
            same = same && word(view, i) == bits_[i];
        if (!same) {
            for (int i = 0; i < 4; ++i)
                bits_[i] = word(view, i);
            realMin_ = view.realMin;
            stepRe_ = (view.realMax - view.realMin) / cx_;
            stepIm_ = (view.imagMax - view.imagMin) / cy_;
            stepsReady_ = true;
        }
        im_ = stepIm_ * y_ + view.imagMin;
        stale_ = 0;
    }

    static_assert(sizeof(ViewRect) == 4 * sizeof(std::uint64_t));
    const SHORT cx_, cy_;
    std::uint64_t bits_[4] = {};  // the bounds the steps were made of
    double realMin_ = 0, stepRe_ = 0, stepIm_ = 0, im_ = 0;
    int y_ = 0;
    std::uint64_t stale_ = 1;  // 1 until the row's imaginary part is made
    bool stepsReady_ = false;
};

// The samples of one row of blocks from left to right; false once a restart
// is requested. The last pass (block size 1) sets pels and the others fill
// blocks; which of the two is decided once for the row.
template <bool Pels>
bool RenderRow(RenderParams& p, Coordinates& coordinates, HPS hpsMemory, int cx, int y, int block, int cy)
{
    const int top = std::min(y + block, cy);
    for (int x = 0; x < cx; x += Pels ? 1 : block) {
        DosEnterCritSec();
        double cRe, cIm;
        coordinates.at(p.view, x, &cRe, &cIm);
        const USHORT limit = p.maxIterations;
        const USHORT count = CountIterations(cRe, cIm, limit);
        GpiSetColor(hpsMemory, SampleColor(count, limit, p.colors.colorCount));
        if constexpr (Pels) {
            POINTL point = {x, y};
            GpiSetPel(hpsMemory, &point);
        } else {
            POINTL points[2] = {{x, y}, {std::min(x + block, cx), top}};
            GpiBitBlt(hpsMemory, NULLHANDLE, 2, points, ROP_PATCOPY, BBO_OR);
        }
        ++renderCounters.samples;
        DosExitCritSec();
        if (p.restartRequested)
            return false;
    }
    return true;
}

// One render, from its start region to completion or abandonment. Loop
// variables are wider than the 16-bit grid so that stepping past the last
// block of a 32767-pel bitmap cannot wrap around.
void RenderImage(RenderParams& p)
{
    DosEnterCritSec();
    GpiErase(p.hpsMemory);
    SetUpColorTables(p);
    p.restartRequested = 0;
    // A shutdown whose restart request landed before the clear above would
    // otherwise go unseen for a whole render, drawn with objects about to go.
    const bool ending = p.terminateRequested != 0;
    if (!ending) {
        ++renderCounters.renders;
        renderCounters.renderStartSamples = renderCounters.samples;
    }
    DosExitCritSec();
    if (ending)
        return;

    // The bitmap and its presentation space stay the same from window
    // creation to destruction.
    const HPS hpsMemory = p.hpsMemory;
    const int cx = p.cxBitmap, cy = p.cyBitmap;
    Coordinates coordinates(p.cxBitmap, p.cyBitmap);
    for (int block = kFirstBlockSize; block > 0; block /= 2) {
        for (int y = 0; y < cy; y += block) {
            coordinates.row(y);
            const bool going = block <= 1 ? RenderRow<true>(p, coordinates, hpsMemory, cx, y, block, cy)
                                          : RenderRow<false>(p, coordinates, hpsMemory, cx, y, block, cy);
            if (!going)
                return;
            if (p.restartRequested)
                return;

            // The finished band, clipped to the image area below the status line.
            DosEnterCritSec();
            const int visible = p.cyClient - p.cyStatusLine;
            if (y < visible) {
                POINTL points[3] = {{0, y}, {p.cxClient, std::min(visible, y + block)}, {0, y}};
                GpiBitBlt(p.hpsWindow, hpsMemory, 3, points, ROP_SRCCOPY, BBO_OR);
            }
            DosExitCritSec();
        }
        if (p.restartRequested)
            return;
    }

    // Under the lock, so that no restart request falls between the test and
    // the closing of the start gate.
    DosEnterCritSec();
    if (!p.restartRequested) {
        DosSemSet(&p.semStart);
        WinPostMsg(p.hwndClient, WM_IMAGECOMPLETE, MPFROMLONG(0), MPFROMLONG(0));
    }
    DosExitCritSec();
}

}  // namespace

void RenderThread(void* params)
{
    RenderParams& p = *static_cast<RenderParams*>(params);
    const HAB hab = WinInitialize(0);
    for (;;) {
        if (p.terminateRequested)
            break;
        DosSemWait(&p.semStart, SEM_INDEFINITE_WAIT);
        // Busy before the second test: a shutdown from here on waits for us,
        // and one that came earlier is seen by the test.
        DosSemSet(&p.semBusy);
        if (p.terminateRequested)
            break;
        RenderImage(p);
        DosSemClear(&p.semBusy);
    }
    WinTerminate(hab);
    // Also when no render ever ran: the shutdown's wait ends here. Nothing
    // shared is touched after this.
    DosSemClear(&p.semBusy);
}
