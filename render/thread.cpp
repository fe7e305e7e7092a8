#include "render/thread.h"

#include <algorithm>
#include <atomic>

#include "pm/dos.h"
#include "pm/gpi.h"
#include "pm/win.h"
#include "render/colors.h"
#include "render/lanes.h"
#include "render/orbits.h"

// The regions of this thread and what each keeps of the critical section's
// purpose (pm/dos/critsec.cpp says how the section keeps its side):
//
// - A sample: its count is found outside the section, so that the main
//   thread never waits for it, with the values read in the last region;
//   the lanes count samples ahead of the one drawn, in the same order. The
//   sample's own region checks that the values are still those read last
//   (the generation that every writer advances in its region) and draws
//   the sample only then; otherwise it reads the new ones, and the samples
//   counted ahead are counted again. So every sample drawn is the one of the
//   values of its region, and one counted with values that a restart
//   request changed is never drawn. The restart flag is tested in the
//   region, before the drawing, and between two rounds of the lanes: a
//   restart takes effect after the sample in progress, which is not drawn
//   once the request is seen, and the samples counted ahead are dropped. So
//   a region that finds a request draws nothing, which is what lets the
//   shutdown release the graphics objects while this thread, suspended, is
//   still short of its next region (shell/handshake.cpp).
// - A band copy: the window's sizes are read and the band copied in one
//   region, unless a restart is requested.
// - The start of a render clears the restart flag first, so that a request
//   made while the rest of the region runs is not lost.
// - The completion step is closed to the main thread by its first call, the
//   setting of semStart; with the restart flag tested after it, no request
//   falls between the test and the closing of the gate, and nothing is
//   posted while the main thread holds the section.
//
// On a busy machine the main thread may enter while a region of this thread
// is still running (the section's "no waiting for an idle thread"): the
// reads below may then meet a change half made. They are the one race the
// design accepts, so ThreadSanitizer does not instrument them: a sample is
// drawn only when no writer has finished a change since the values it was
// counted with were read, and a band copy made with sizes read before a
// change never covers what the main thread drew after it (WindowPixels).

namespace {

#if defined(__SANITIZE_THREAD__)
// noipa: no clone of it may take the reads into an instrumented caller.
#define RACY_READ __attribute__((no_sanitize_thread, noipa))
#else
#define RACY_READ
#endif

struct Geometry {
    int cxClient;
    int visible;  // the image's height below the status line
};

RACY_READ Geometry ReadGeometry(const RenderParams& p)
{
    return Geometry{p.cxClient, p.cyClient - p.cyStatusLine};
}

RACY_READ SHORT ReadColorCount(const RenderParams& p) { return p.colors.colorCount; }

// The parameters of the samples, read in a region, and their coordinates.
// The quotients of the bounds' differences by the bitmap's size are made
// afresh whenever the values are read, so that every sample uses the bounds
// read last, in the order of operations of the grid (difference, divided by
// the size, times the index, plus the minimum).
class Sampler {
public:
    Sampler(SHORT cx, SHORT cy) : cx_(cx), cy_(cy) {}

    // In a region: whether the values read last are still those of the
    // moment; if not, the new ones are read.
    bool current(const RenderParams& p)
    {
        if (p.generation.load(std::memory_order_acquire) == generation_) [[likely]]
            return true;
        read(p);
        return false;
    }

    // In a region: the values of the moment.
    RACY_READ void read(const RenderParams& p)
    {
        generation_ = p.generation.load(std::memory_order_acquire);
        const ViewRect v = p.view;
        limit = p.maxIterations;
        colorCount = p.colors.colorCount;
        realMin_ = v.realMin;
        imagMin_ = v.imagMin;
        stepRe_ = (v.realMax - v.realMin) / cx_;
        stepIm_ = (v.imagMax - v.imagMin) / cy_;
    }

    double re(int x) const { return stepRe_ * x + realMin_; }
    double im(int y) const { return stepIm_ * y + imagMin_; }

    USHORT limit = 0;
    SHORT colorCount = 0;

private:
    const SHORT cx_, cy_;
    ULONG generation_ = 0;
    double realMin_ = 0, imagMin_ = 0, stepRe_ = 0, stepIm_ = 0;
};

// A sample's place in the render's order: passes of shrinking blocks, rows
// of blocks from the bottom up, blocks from left to right. The place is
// wider than the 16-bit grid, so that stepping past the last block of a
// 32767-pel bitmap cannot wrap around.
struct Place {
    int block = kFirstBlockSize;
    int x = 0;
    int y = 0;

    bool endsRow(int cx) const { return x + block >= cx; }
    bool endsPass(int cx, int cy) const { return endsRow(cx) && y + block >= cy; }
    // To the next place; false after the last sample of the last pass.
    bool advance(int cx, int cy)
    {
        x += block;
        if (x < cx)
            return true;
        x = 0;
        y += block;
        if (y < cy)
            return true;
        y = 0;
        block /= 2;
        return block > 0;
    }
};

// The counts ahead of the drawing, in static memory as all of the program's
// own (one render thread).
OrbitLanes lanes;

enum class Drawn { kDrawn, kStale, kRestart };

// One sample, in a region of its own: drawn if the values it was computed
// with are still those of the moment (otherwise they are read afresh and
// the sample must be computed again) and no restart is requested, which is
// tested before the drawing. The last pass (block size 1) sets pels, the
// others fill blocks.
// Flattened: link-time optimisation brings the common cases of the lock's
// and the drawing calls into the loop.
[[gnu::flatten]] Drawn DrawSample(RenderParams& p, Sampler& s, HPS hpsMemory, const Place& at, USHORT count,
                                  int cx, int cy)
{
    const LONG color = SampleColor(count, s.limit, s.colorCount);
    DosEnterCritSec();
    const bool current = s.current(p);
    const bool going = p.restartRequested == 0;
    if (current && going) [[likely]] {
        GpiSetColor(hpsMemory, color);
        if (at.block <= 1) {
            POINTL point = {at.x, at.y};
            GpiSetPel(hpsMemory, &point);
        } else {
            POINTL points[2] = {{at.x, at.y}, {std::min(at.x + at.block, cx), std::min(at.y + at.block, cy)}};
            GpiBitBlt(hpsMemory, NULLHANDLE, 2, points, ROP_PATCOPY, BBO_OR);
        }
    }
    DosExitCritSec();
    return !going ? Drawn::kRestart : current ? Drawn::kDrawn : Drawn::kStale;
}

// The finished band of a row of blocks, clipped to the image area below the
// status line, unless a restart is requested.
void CopyBand(RenderParams& p, HPS hpsMemory, int y, int block)
{
    DosEnterCritSec();
    const Geometry g = ReadGeometry(p);
    if (y < g.visible && p.restartRequested == 0) {
        POINTL points[3] = {{0, y}, {g.cxClient, std::min(g.visible, y + block)}, {0, y}};
        GpiBitBlt(p.hpsWindow, hpsMemory, 3, points, ROP_SRCCOPY, BBO_OR);
    }
    DosExitCritSec();
}

// The passes, from the first sample to the last; false once a restart is
// requested. The lanes count samples ahead of the one to draw next, in the
// same order; when the values change under them, what they counted is
// dropped and counted again from the sample to draw.
bool RenderPasses(RenderParams& p, Sampler& s, const OrbitKernel& kernel, HPS hpsMemory, int cx, int cy)
{
    Place ahead, next;  // the next sample to count, and the next to draw
    bool counting = true;
    lanes.start(kernel, s.limit);
    for (;;) {
        while (counting && lanes.hasRoom()) {
            lanes.add(s.re(ahead.x), s.im(ahead.y));
            counting = ahead.advance(cx, cy);
        }
        while (lanes.ready()) {
            switch (DrawSample(p, s, hpsMemory, next, lanes.take(), cx, cy)) {
            case Drawn::kRestart:
                return false;
            case Drawn::kStale:
                lanes.start(kernel, s.limit);
                ahead = next;
                counting = true;
                continue;
            case Drawn::kDrawn:
                break;
            }
            if (next.endsRow(cx)) {
                if (p.restartRequested)
                    return false;
                CopyBand(p, hpsMemory, next.y, next.block);
                if (next.endsPass(cx, cy) && p.restartRequested)
                    return false;
            }
            if (!next.advance(cx, cy))
                return true;
        }
        if (lanes.following()) {
            lanes.follow();
            if (p.restartRequested)
                return false;
        }
    }
}

// One render, from its start region to completion or abandonment.
void RenderImage(RenderParams& p)
{
    // The bitmap and its presentation space stay the same from window
    // creation to destruction.
    const HPS hpsMemory = p.hpsMemory;
    const int cx = p.cxBitmap, cy = p.cyBitmap;
    Sampler sampler(p.cxBitmap, p.cyBitmap);
    const OrbitKernel kernel = RenderKernel();

    DosEnterCritSec();
    p.restartRequested = 0;
    // A shutdown whose restart request landed before the clear above would
    // otherwise go unseen for a whole render, drawn with objects about to go:
    // tested before the erase, which one made already need not wait for, and
    // after it.
    bool ending = p.terminateRequested != 0;
    if (!ending) {
        GpiErase(hpsMemory);
        SetUpColorTables(p.hpsWindow, hpsMemory, ReadColorCount(p));
        sampler.read(p);
        ending = p.terminateRequested != 0;
    }
    DosExitCritSec();
    if (ending)
        return;

    if (cx > 0 && cy > 0 && !RenderPasses(p, sampler, kernel, hpsMemory, cx, cy))
        return;

    // Closed by its first call (the section's "closed regions"). The gate is
    // set before the flag's test, so that a request made before the test
    // opens it again here, and one made after it opens it after this region.
    DosEnterCritSec();
    DosSemSet(&p.semStart);
    if (p.restartRequested)
        DosSemClear(&p.semStart);
    else
        WinPostMsg(p.hwndClient, WM_IMAGECOMPLETE, MPFROMLONG(0), MPFROMLONG(0));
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
        // Busy before the second test, so that semBusy is never clear while
        // a render may still begin; a shutdown that came earlier is seen by
        // the test.
        DosSemSet(&p.semBusy);
        if (p.terminateRequested)
            break;
        RenderImage(p);
        DosSemClear(&p.semBusy);
    }
    WinTerminate(hab);
    // Also when no render ever ran, so that a wait for semBusy ends here.
    // Nothing shared is touched after this.
    DosSemClear(&p.semBusy);
}
