#include "render/thread.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "pm/dos.h"
#include "pm/gpi.h"
#include "pm/win.h"
#include "render/colors.h"
#include "render/iterate.h"

RenderCounters renderCounters;

namespace {

// The coordinates along one axis of a bitmap `size` pels long. The quotient
// of the bounds' difference by the size is kept from one sample to the next
// and computed afresh whenever the bounds differ, bit for bit, from the ones
// it was made of: every sample still uses the bounds of its moment, as
// SampleCoordinate does, but no division lies on the way into its iteration.
class Axis {
public:
    explicit Axis(SHORT size) : size_(size) {}

    double at(double min, double max, int index)
    {
        const auto minBits = std::bit_cast<std::uint64_t>(min), maxBits = std::bit_cast<std::uint64_t>(max);
        if (minBits != minBits_ || maxBits != maxBits_ || !valid_) {
            minBits_ = minBits;
            maxBits_ = maxBits;
            step_ = (max - min) / size_;
            valid_ = true;
        }
        return step_ * index + min;
    }

private:
    const SHORT size_;
    std::uint64_t minBits_ = 0, maxBits_ = 0;
    double step_ = 0;
    bool valid_ = false;
};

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
    Axis real(p.cxBitmap), imag(p.cyBitmap);
    for (int block = kFirstBlockSize; block > 0; block /= 2) {
        for (int y = 0; y < cy; y += block) {
            const int top = std::min(y + block, cy);
            for (int x = 0; x < cx; x += block) {
                DosEnterCritSec();
                const double cRe = real.at(p.view.realMin, p.view.realMax, x);
                const double cIm = imag.at(p.view.imagMin, p.view.imagMax, y);
                const USHORT limit = p.maxIterations;
                const USHORT count = CountIterations(cRe, cIm, limit);
                GpiSetColor(hpsMemory, SampleColor(count, limit, p.colors.colorCount));
                POINTL points[2] = {{x, y}, {std::min(x + block, cx), top}};
                if (block <= 1)
                    GpiSetPel(hpsMemory, points);
                else
                    GpiBitBlt(hpsMemory, NULLHANDLE, 2, points, ROP_PATCOPY, BBO_OR);
                ++renderCounters.samples;
                DosExitCritSec();
                if (p.restartRequested)
                    return;
            }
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
