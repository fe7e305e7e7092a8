// The process-wide critical section: one recursive lock shared by all threads.
//
// The render thread enters the section once per sample, millions of times per
// image, so its entry must cost next to nothing. A thread started by
// _beginthread therefore keeps ("parks") the underlying mutex between its
// regions. A thread that wants the section while the mutex is parked raises
// `wanted` and blocks on the mutex; the parked thread reads `wanted` at each
// entry and exit and gives the mutex up when it is nonzero. It then lets every
// waiter go first, so the main thread waits at most for the parked thread's
// current region. An uncontended parked entry or exit is inline (pm/dos.h):
// one thread-local test and store and one load of `wanted`; no call, no
// syscall and no read-modify-write.
//
// Other threads (the main thread) never park: their mutex is unlocked when
// their count of entries returns to zero. They may hold it across messages and
// nested modal loops and enter again while holding it.
//
// Everything that orders the regions is a real mutex, which ThreadSanitizer
// follows; `wanted` only decides when the parked thread lets go.
#include "dos/critsec.h"

#include <atomic>
#include <chrono>
#include <mutex>

#include "pm/dos.h"

namespace pm::dos::detail {
constinit thread_local unsigned parkedState = 0;
WantedCount wanted{};
}  // namespace pm::dos::detail

namespace {

using pm::dos::detail::parkedState;
using pm::dos::detail::wanted;

// Not on the line of `wanted`, which the keeper reads all the time.
alignas(64) std::mutex mutex;

// The calling thread's full state. While `parkedState` is nonzero it is the
// truth instead (owns, parks, depth parkedState - 1); every path here first
// takes it back with `take` and leaves through `put`.
struct Holder {
    unsigned depth;  // entries not yet matched by an exit
    bool owns;       // this thread has `mutex` locked (depth > 0 implies owns)
    bool parks;      // keeps `mutex` between regions
};
constinit thread_local Holder self{0, false, false};

Holder& take()
{
    Holder& t = self;
    if (parkedState != 0) {
        t.depth = parkedState - 1;
        t.owns = true;
        parkedState = 0;
    }
    return t;
}

USHORT put(const Holder& t, USHORT result)
{
    if (t.parks && t.owns && t.depth <= 1)
        parkedState = t.depth + 1;
    return result;
}

void release(Holder& t)
{
    t.owns = false;
    mutex.unlock();
}

void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// A keeper lets the mutex go at its next entry or exit, within one region
// (a sample: microseconds at most). Waiting that long awake spares the
// waiter a sleep and a wake-up, which cost more than the region on a busy
// machine. Only then does it block.
bool lockSoon()
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
    for (unsigned i = 1;; ++i) {
        if (mutex.try_lock())
            return true;
        cpuRelax();
        if (i % 64 == 0 && std::chrono::steady_clock::now() > giveUp)
            return false;
    }
}

void acquire(Holder& t)
{
    if (t.parks) {
        // Whoever asked for the section gets it before we take it back;
        // otherwise a keeper that just let go could grab the mutex again
        // before the woken waiter runs, region after region.
        for (unsigned w; (w = wanted.value.load(std::memory_order_acquire)) != 0;)
            wanted.value.wait(w, std::memory_order_acquire);
    }
    if (!mutex.try_lock()) {
        wanted.value.fetch_add(1);
        // A keeper waits for the main thread's long holds (dialogs, a zoom)
        // asleep; the main thread waits awake for a keeper's region first.
        if (t.parks || !lockSoon())
            mutex.lock();
        wanted.value.fetch_sub(1);
        // A keeper that handed the mutex over waits for this.
        wanted.value.notify_all();
    }
    t.owns = true;
}

}  // namespace

namespace pm::dos::detail {

USHORT enterCritSecSlow()
{
    Holder& t = take();
    if (t.depth != 0) {
        ++t.depth;
        return put(t, NO_ERROR);
    }
    if (t.owns) {
        if (wanted.value.load(std::memory_order_acquire) == 0) {
            t.depth = 1;
            return put(t, NO_ERROR);
        }
        release(t);
    }
    acquire(t);
    t.depth = 1;
    return put(t, NO_ERROR);
}

USHORT exitCritSecSlow()
{
    Holder& t = take();
    if (t.depth == 0)
        return put(t, ERROR_NOT_LOCKED);
    if (--t.depth == 0 && (!t.parks || wanted.value.load(std::memory_order_acquire) != 0))
        release(t);
    return put(t, NO_ERROR);
}

}  // namespace pm::dos::detail

namespace pm::dos {

void parkCritSec()
{
    Holder& t = take();
    t.parks = true;
    put(t, NO_ERROR);
}

void unparkCritSec()
{
    Holder& t = take();
    if (t.owns && t.depth == 0)
        release(t);
    put(t, NO_ERROR);
}

void releaseCritSecAtThreadEnd()
{
    Holder& t = take();
    t.depth = 0;
    t.parks = false;
    if (t.owns)
        release(t);
}

}  // namespace pm::dos
