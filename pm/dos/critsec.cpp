// The process-wide critical section: one recursive lock shared by all threads.
//
// The render thread enters the section once per sample, millions of times per
// image, so its entry must cost next to nothing. A thread started by
// _beginthread therefore keeps ("parks") the underlying mutex between its
// regions. A thread that wants the section while the mutex is parked raises
// `wanted` and blocks on the mutex; the parked thread reads `wanted` at each
// entry and exit and gives the mutex up when it is nonzero. It then lets every
// waiter go first, so the main thread waits at most for the parked thread's
// current region. An uncontended parked entry or exit is a few thread-local
// accesses and one load of `wanted`: no syscall and no read-modify-write.
//
// Other threads (the main thread) never park: their mutex is unlocked when
// their count of entries returns to zero. They may hold it across messages and
// nested modal loops and enter again while holding it.
//
// Everything that orders the regions is a real mutex, which ThreadSanitizer
// follows; `wanted` only decides when the parked thread lets go.
#include "dos/critsec.h"

#include <atomic>
#include <mutex>

#include "pm/dos.h"

namespace {

// On lines of their own: the parked thread reads `wanted` all the time and
// must not share a line with the mutex that waiters write.
struct alignas(64) Wanted {
    // Threads blocked (or about to block) on `mutex`.
    std::atomic<unsigned> count{0};
};
Wanted wanted;
alignas(64) std::mutex mutex;

struct Holder {
    unsigned depth;  // entries not yet matched by an exit
    bool owns;       // this thread has `mutex` locked (depth > 0 implies owns)
    bool parks;      // keeps `mutex` between regions
};
constinit thread_local Holder self{0, false, false};

[[gnu::noinline]] void release(Holder& t)
{
    t.owns = false;
    mutex.unlock();
}

[[gnu::noinline]] void acquire(Holder& t)
{
    if (t.parks) {
        // Whoever asked for the section gets it before we take it back;
        // otherwise a parked thread that just let go could grab the mutex
        // again before the woken waiter runs, region after region.
        for (unsigned w; (w = wanted.count.load(std::memory_order_acquire)) != 0;)
            wanted.count.wait(w, std::memory_order_acquire);
    }
    if (!mutex.try_lock()) {
        wanted.count.fetch_add(1);
        mutex.lock();
        wanted.count.fetch_sub(1);
        // A parked thread that handed the mutex over waits for this.
        wanted.count.notify_all();
    }
    t.owns = true;
}

}  // namespace

USHORT DosEnterCritSec(void)
{
    Holder& t = self;
    if (t.depth != 0) {
        ++t.depth;
        return NO_ERROR;
    }
    if (t.owns) {
        if (wanted.count.load(std::memory_order_acquire) == 0) {
            t.depth = 1;
            return NO_ERROR;
        }
        release(t);
    }
    acquire(t);
    t.depth = 1;
    return NO_ERROR;
}

USHORT DosExitCritSec(void)
{
    Holder& t = self;
    if (t.depth == 0)
        return ERROR_NOT_LOCKED;
    if (--t.depth != 0)
        return NO_ERROR;
    if (!t.parks || wanted.count.load(std::memory_order_acquire) != 0)
        release(t);
    return NO_ERROR;
}

namespace pm::dos {

void parkCritSec() { self.parks = true; }

void unparkCritSec()
{
    Holder& t = self;
    if (t.owns && t.depth == 0)
        release(t);
}

void releaseCritSecAtThreadEnd()
{
    Holder& t = self;
    t.depth = 0;
    t.parks = false;
    if (t.owns)
        release(t);
}

}  // namespace pm::dos
