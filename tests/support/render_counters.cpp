#include "tests/support/render_counters.h"

#include <atomic>

#include "pm/dos.h"
#include "pm/gpi.h"
#include "pm/process.h"

RenderCounters renderCounters;

namespace {

// Threads started by _beginthread (the render thread of a viewer or a rig).
thread_local bool started = false;
std::atomic<bool> idleAllowed{false};
std::atomic<unsigned short> lastClass{0};

// Written atomically: with the render thread in the idle-time class the main
// thread may read them beside its region (support::renderThreadsIdle).
std::atomic_ref<unsigned long> Count(unsigned long& c) { return std::atomic_ref<unsigned long>(c); }

struct Start {
    void (*start)(void*);
    void* arg;
};

void Trampoline(void* p)
{
    const Start s = *static_cast<Start*>(p);
    delete static_cast<Start*>(p);
    started = true;
    s.start(s.arg);
}

}  // namespace

// The real calls, by their linkage names.
int RealBeginThread(void (*)(void*), void*, unsigned, void*) __asm__("__real__Z12_beginthreadPFvPvES_jS_");
USHORT RealSetPrty(USHORT, USHORT, SHORT, USHORT) __asm__("__real__Z10DosSetPrtyttst");
LONG RealSetPel(HPS, PPOINTL) __asm__("__real__Z9GpiSetPeljP6POINTL");
LONG RealBitBlt(HPS, HPS, LONG, PPOINTL, LONG, ULONG) __asm__("__real__Z9GpiBitBltjjiP6POINTLij");
BOOL RealErase(HPS) __asm__("__real__Z8GpiErasej");

extern "C" {

int __wrap__Z12_beginthreadPFvPvES_jS_(void (*start)(void*), void* stack, unsigned size, void* arg)
{
    if (start == nullptr)
        return RealBeginThread(start, stack, size, arg);
    auto* s = new Start{start, arg};
    const int tid = RealBeginThread(Trampoline, stack, size, s);
    if (tid == -1)
        delete s;
    return tid;
}

USHORT __wrap__Z10DosSetPrtyttst(USHORT scope, USHORT priorityClass, SHORT delta, USHORT id)
{
    if (scope == PRTYS_THREAD && id > 1 && priorityClass != PRTYC_NOCHANGE) {
        lastClass = priorityClass;
        if (priorityClass == PRTYC_IDLETIME && !idleAllowed)
            priorityClass = PRTYC_NOCHANGE;
    }
    return RealSetPrty(scope, priorityClass, delta, id);
}

LONG __wrap__Z9GpiSetPeljP6POINTL(HPS hps, PPOINTL point)
{
    if (started)
        Count(renderCounters.samples).fetch_add(1, std::memory_order_relaxed);
    return RealSetPel(hps, point);
}

LONG __wrap__Z9GpiBitBltjjiP6POINTLij(HPS target, HPS source, LONG count, PPOINTL points, LONG rop, ULONG options)
{
    if (started && source == NULLHANDLE && count == 2 && rop == ROP_PATCOPY)
        Count(renderCounters.samples).fetch_add(1, std::memory_order_relaxed);
    return RealBitBlt(target, source, count, points, rop, options);
}

BOOL __wrap__Z8GpiErasej(HPS hps)
{
    if (started) {
        Count(renderCounters.renders).fetch_add(1, std::memory_order_relaxed);
        Count(renderCounters.renderStartSamples).store(Count(renderCounters.samples).load(std::memory_order_relaxed),
                                                       std::memory_order_relaxed);
    }
    return RealErase(hps);
}

}  // extern "C"

namespace support {

void renderThreadsIdle(bool idle) { idleAllowed = idle; }

RenderCounters CountersNow()
{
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

unsigned short requestedClass() { return lastClass; }

}  // namespace support
