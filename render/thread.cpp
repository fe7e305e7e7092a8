#include "render/thread.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "pm/dos.h"
#include "pm/gpi.h"
#include "pm/win.h"
#include "render/colors.h"
#include "render/iterate.h"

// The regions of this thread and what each keeps of the critical section's
// purpose (pm/dos/critsec.cpp says how the section keeps its side):
//
// - A sample: the iteration runs outside the section, so that the main
//   thread never waits for it, on the parameters read in the last region. The
//   sample's own region reads them again and draws the sample only if they
//   are the same (otherwise it is computed again), so every sample drawn is
//   the one of the parameters of its region, and one computed from
//   parameters that a restart request changed is never drawn. The restart
//   flag is tested in the region, before the drawing: a restart takes effect
//   after the sample in progress, which is not drawn once the request is
//   seen. So a region that finds a request draws nothing, which is what lets
//   the shutdown release the graphics objects while this thread, suspended,
//   is still short of its next region (shell/handshake.cpp).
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
// design accepts, so
// ThreadSanitizer does not instrument them: a sample is drawn only when the
// parameters it was computed from are read again, unchanged, in a later
// region, and a band copy made with sizes read before a change never covers
// what the main thread drew after it (WindowPixels).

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
// The quotients of the bounds' differences by the bitmap's size and the
// imaginary part of the row are kept from one sample to the next and made
// afresh whenever the bounds differ, bit for bit, from the ones they were
// made of: every sample uses the bounds of its region, in the order of
// operations of the grid (difference, divided by the size, times the index,
// plus the minimum), and neither a division nor the row's part lies on the
// way into its iteration.
class Sampler {
public:
    Sampler(SHORT cx, SHORT cy) : cx_(cx), cy_(cy) {}

    // A new row of blocks begins: its imaginary part for the bounds read
    // last.
    void row(int y)
    {
        y_ = y;
        im_ = stepIm_ * y_ + imagMin_;
    }

    // In a region: the parameters of the moment. True when they differ from
    // the ones read before, which then give way to them.
    RACY_READ bool read(const RenderParams& p)
    {
        std::uint64_t words[4];
        std::memcpy(words, &p.view, sizeof words);
        const USHORT newLimit = p.maxIterations;
        const SHORT newColorCount = p.colors.colorCount;
        std::uint64_t differs = (stepsReady_ ? 0 : 1) | std::uint64_t(newLimit ^ limit) |
                                std::uint64_t(std::uint16_t(newColorCount ^ colorCount));
        for (int i = 0; i < 4; ++i)
            differs |= words[i] ^ bits_[i];
        if (differs == 0) [[likely]]
            return false;
        limit = newLimit;
        colorCount = newColorCount;
        refresh(words);
        return true;
    }

    double re(int x) const { return stepRe_ * x + realMin_; }
    double im() const { return im_; }

    USHORT limit = 0;
    SHORT colorCount = 0;

private:
    [[gnu::noinline]] void refresh(const std::uint64_t (&words)[4])
    {
        std::memcpy(bits_, words, sizeof bits_);
        ViewRect v;
        std::memcpy(&v, words, sizeof v);
        realMin_ = v.realMin;
        imagMin_ = v.imagMin;
        stepRe_ = (v.realMax - v.realMin) / cx_;
        stepIm_ = (v.imagMax - v.imagMin) / cy_;
        stepsReady_ = true;
        im_ = stepIm_ * y_ + imagMin_;
    }

    static_assert(sizeof(ViewRect) == 4 * sizeof(std::uint64_t));
    const SHORT cx_, cy_;
    std::uint64_t bits_[4] = {};  // the bounds the steps were made of
    double realMin_ = 0, imagMin_ = 0, stepRe_ = 0, stepIm_ = 0, im_ = 0;
    int y_ = 0;
    bool stepsReady_ = false;
};

// Out of line, measured: inlined into the loop below, the iteration's own
// loop gets registers moved on its critical path and runs a few per cent
// slower at high limits than the call costs at low ones.
[[gnu::noinline]] USHORT Iterate(double cRe, double cIm, USHORT limit) { return CountIterations(cRe, cIm, limit); }

// The samples of one row of blocks from left to right; false once a restart
// is requested. The last pass (block size 1) sets pels and the others fill
// blocks; which of the two is decided once for the row. The sampler holds
// the parameters read in the last region. A sample is drawn in its region
// only if they are still those of the moment; otherwise it is computed again
// from the new ones.
// Flattened: link-time optimisation brings the common cases of the lock's
// and the drawing calls into the loop.
template <bool Pels>
[[gnu::flatten]] bool RenderRow(RenderParams& p, Sampler& s, HPS hpsMemory, int cx, int y, int block, int top)
{
    for (int x = 0; x < cx;) {
        const USHORT limit = s.limit;
        const USHORT count = Iterate(s.re(x), s.im(), limit);
        const LONG color = SampleColor(count, limit, s.colorCount);
        DosEnterCritSec();
        const bool changed = s.read(p);
        const bool going = p.restartRequested == 0;
        if (!changed && going) [[likely]] {
            GpiSetColor(hpsMemory, color);
            if constexpr (Pels) {
                POINTL point = {x, y};
                GpiSetPel(hpsMemory, &point);
            } else {
                POINTL points[2] = {{x, y}, {std::min(x + block, cx), top}};
                GpiBitBlt(hpsMemory, NULLHANDLE, 2, points, ROP_PATCOPY, BBO_OR);
            }
        }
        DosExitCritSec();
        if (!going) [[unlikely]]
            return false;
        if (!changed) [[likely]]
            x += Pels ? 1 : block;
    }
    return true;
}

// One render, from its start region to completion or abandonment. Loop
// variables are wider than the 16-bit grid so that stepping past the last
// block of a 32767-pel bitmap cannot wrap around.
void RenderImage(RenderParams& p)
{
    // The bitmap and its presentation space stay the same from window
    // creation to destruction.
    const HPS hpsMemory = p.hpsMemory;
    const int cx = p.cxBitmap, cy = p.cyBitmap;
    Sampler sampler(p.cxBitmap, p.cyBitmap);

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

    for (int block = kFirstBlockSize; block > 0; block /= 2) {
        for (int y = 0; y < cy; y += block) {
            sampler.row(y);
            const int top = std::min(y + block, cy);
            const bool going = block <= 1 ? RenderRow<true>(p, sampler, hpsMemory, cx, y, block, top)
                                          : RenderRow<false>(p, sampler, hpsMemory, cx, y, block, top);
            if (!going || p.restartRequested)
                return;

            // The finished band, clipped to the image area below the status line.
            DosEnterCritSec();
            const Geometry g = ReadGeometry(p);
            if (y < g.visible && p.restartRequested == 0) {
                POINTL points[3] = {{0, y}, {g.cxClient, std::min(g.visible, y + block)}, {0, y}};
                GpiBitBlt(p.hpsWindow, hpsMemory, 3, points, ROP_SRCCOPY, BBO_OR);
            }
            DosExitCritSec();
        }
        if (p.restartRequested)
            return;
    }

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
