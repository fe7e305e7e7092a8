#include "render/thread.h"

#include <algorithm>

#include "pm/dos.h"
#include "pm/gpi.h"
#include "pm/win.h"
#include "render/colors.h"
#include "render/iterate.h"

RenderCounters renderCounters;

namespace {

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

    for (int block = kFirstBlockSize; block > 0; block /= 2) {
        for (int y = 0; y < p.cyBitmap; y += block) {
            for (int x = 0; x < p.cxBitmap; x += block) {
                DosEnterCritSec();
                const double cRe = SampleCoordinate(p.view.realMin, p.view.realMax, p.cxBitmap, x);
                const double cIm = SampleCoordinate(p.view.imagMin, p.view.imagMax, p.cyBitmap, y);
                const USHORT count = CountIterations(cRe, cIm, p.maxIterations);
                GpiSetColor(p.hpsMemory, SampleColor(count, p.maxIterations, p.colors.colorCount));
                POINTL points[2] = {{x, y}, {std::min(x + block, int{p.cxBitmap}), std::min(y + block, int{p.cyBitmap})}};
                if (block <= 1)
                    GpiSetPel(p.hpsMemory, points);
                else
                    GpiBitBlt(p.hpsMemory, NULLHANDLE, 2, points, ROP_PATCOPY, BBO_OR);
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
                GpiBitBlt(p.hpsWindow, p.hpsMemory, 3, points, ROP_SRCCOPY, BBO_OR);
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

void RenderThread(void* arg)
{
    RenderParams& p = *static_cast<RenderParams*>(arg);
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
