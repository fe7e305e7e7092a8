/*
 * Hooks into the drawing layer during static initialisation and turns its erase and sample
 * callbacks into shared running totals that tests read or zero. A separate flag decides whether a
 * render thread is put back in the regular class.
 */
#include "tests/support/render_counters.h"

#include <atomic>

#include "pm/dos.h"
#include "pm/observe.h"

RenderCounters renderCounters;

namespace {

std::atomic<bool> idleAllowed{false};

// Written atomically: with the render thread in the idle-time class the main
// thread may read them beside its region (support::renderThreadsIdle).
std::atomic_ref<unsigned long> Count(unsigned long& c) { return std::atomic_ref<unsigned long>(c); }

class Counter final : public pm::layer::DrawingObserver {
public:
    void erasing(HPS) override
    {
        Count(renderCounters.renders).fetch_add(1, std::memory_order_relaxed);
        // Totals run on across renders: if 500 samples precede this erase, 500 is kept, and a
        // later total of 520 means 20 for this render.
        Count(renderCounters.renderStartSamples).store(Count(renderCounters.samples).load(std::memory_order_relaxed),
                                                       std::memory_order_relaxed);
    }
    void sample(HPS) override { Count(renderCounters.samples).fetch_add(1, std::memory_order_relaxed); }
};

Counter counter;
// Before main, while no thread draws.
[[maybe_unused]] const bool observing = (pm::layer::observeDrawing(&counter), true);

}  // namespace

namespace support {

void renderThreadsIdle(bool idle) { idleAllowed = idle; }

void settleRenderClass(int tid)
{
    // DosSetPrty takes thread 0 as the caller, and 1 is the main thread; neither is a render
    // thread.
    if (!idleAllowed && tid > 1)
        DosSetPrty(PRTYS_THREAD, PRTYC_REGULAR, 0, static_cast<USHORT>(tid));
}

RenderCounters CountersNow()
{
    // Three separate loads: unless the render thread is kept out, they may straddle the start of a
    // render.
    return RenderCounters{Count(renderCounters.renders).load(std::memory_order_relaxed),
                          Count(renderCounters.samples).load(std::memory_order_relaxed),
                          Count(renderCounters.renderStartSamples).load(std::memory_order_relaxed)};
}
void resetCounters()
{
    Count(renderCounters.renders).store(0, std::memory_order_relaxed);
    Count(renderCounters.samples).store(0, std::memory_order_relaxed);
    Count(renderCounters.renderStartSamples).store(0, std::memory_order_relaxed);
}

}  // namespace support
