// The process-wide critical section: one recursive lock shared by all threads.
//
// Two kinds of thread take it. A thread started by _beginthread (a "started
// thread": the render thread) enters it for short regions, millions of times
// per image. Any other thread (the "main thread" below; a plain thread is
// treated alike) holds it for its window regions, also across messages and
// inside modal loops.
//
// What the section guarantees, each by its name, and which part of the
// design keeps it:
//
// - Exclusion. Main threads exclude each other (`holders`), and started
//   threads exclude each other (`mutex`, which a started thread keeps,
//   "parks", between its regions so that its entry costs next to nothing).
// - Nesting. Every thread counts its own entries (Holder::depth): the section
//   is let go only at the last exit, and a main thread may hold it between
//   messages and inside nested modal loops.
// - Held still. While a main thread holds the section, no started thread
//   begins a region. A main thread counts in `lockWord` from its entry to its
//   exit, and a started thread enters or leaves a region without waiting only
//   while that count is 0; otherwise it gives `mutex` up and waits until the
//   count is 0. This is what holds the image still during a dialog or a
//   selection.
// - No waiting for an idle thread. A main thread never waits for a started
//   thread of the idle-time class that has no processor. Such a thread
//   notices a request only at its next entry or exit, and on a busy machine
//   it may not get there for a long time: with a region in progress, or even
//   between two, keeping `mutex`. So when the thread that keeps `mutex` is of
//   the idle-time class, a main thread waits for the hand-over only
//   kIdlePatience and then goes on beside it ("alongside", without `mutex`).
//   A region in progress then runs to its end beside the main thread's; the
//   started thread's next entry or exit sees the count and waits as under
//   "held still". A region of such a thread must therefore only do what
//   cannot be told from having been done just before the main thread entered:
//   - drawing into the memory bitmap, which the main thread never draws on
//     and shows only as it stands;
//   - band copies into a window: a window shows them from the bitmap rows
//     (WindowPixels), ordered by drawingStamp so that one made with the
//     sizes read at the region's start never covers what the main thread
//     drew after that start; the window's inversions are an overlay that no
//     copy touches, so no band can spoil a rubber band;
//   - reading values that the main thread changes only together with a
//     restart request: the render thread tests that request after such a
//     read and before it draws what it computed from it, so a value read
//     while it was being changed is never used. Everything else it does in
//     a closed region ("closed regions").
// - Closed regions. A semaphore call inside a region of a started thread
//   closes the rest of that region (closeRegion): it first waits until a main
//   thread that went alongside has left, and a main thread that comes later
//   waits for the region's end instead of going alongside. The render
//   thread's completion step (setting semStart, testing the restart flag,
//   posting WM_IMAGECOMPLETE) is such a region: no completion is signalled
//   while a dialog or a selection holds the section, and no restart request
//   falls between the test and the setting of semStart.
// - Whole regular regions. For a started thread of the regular class a main
//   thread waits for the hand-over, however long: such a thread gets its
//   share of the processor.
// - Letting go at the end. A thread that ends inside the section or keeping
//   `mutex` gives it up (releaseCritSecAtThreadEnd).
// - Suspension. A suspended started thread (DosSuspendThread) begins no
//   region, and the suspension returns once the thread is in none, without
//   waiting for the thread to run unless it was inside a region. Every
//   started thread says whether it is inside a region (`Published::state`)
//   before it tests whether it may enter, and the suspending thread reads
//   that after it has counted the suspension in `lockWord` and passed a
//   barrier on every processor that runs a thread of the process
//   (membarrier): either it sees the region, or the thread's test sees the
//   suspension. The entry's fast path keeps its cost: its one store only
//   moves before its load.
//
// Cost: a started thread's entry or exit is one thread-local test, one
// thread-local store and one load of `lockWord`: no read-modify-write, no fence
// and no call (link-time optimisation inlines the two functions into the
// render loop).
//
// ThreadSanitizer: `mutex`, `holders` and the atomics below order every
// region except those of 4, which run beside each other by design; the
// render thread's reads of that kind are annotated where they are made.
#include "dos/critsec.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "pm/dos.h"
#include "pm/layer.h"

namespace {

// The count of threads that want the section (bits 0..23: main threads from
// their entry to their exit, and started threads waiting for `mutex`), the
// count of suspended started threads (bits 24..31), and the sequence (bits
// 32..63), advanced at every outermost entry and exit of a main thread. One
// word, so that a started thread's entry reads all with one load: any count
// sends it the slow way.
constexpr std::uint64_t kCountMask = 0xFFFFFFFFu;
constexpr std::uint64_t kWantMask = 0x00FFFFFFu;
constexpr std::uint64_t kSuspendedOne = std::uint64_t(1) << 24;
constexpr unsigned kSuspendedLimit = 255;
constexpr std::uint64_t kSeqOne = std::uint64_t(1) << 32;
struct alignas(64) LockWord {
    std::atomic<std::uint64_t> value{0};
};
LockWord lockWord;

// The lock of the started threads; kept between regions by the one that
// entered last. Not on the line of `lockWord`, which the keeper reads all the
// time.
alignas(64) std::mutex mutex;
// Main threads, among themselves.
std::mutex holders;
// The id of the started thread that keeps `mutex` (0: none, or a main thread).
std::atomic<USHORT> keeper{0};
// A started thread's region is closed ("closed regions").
std::atomic<bool> closed{false};
// A main thread runs beside a started thread's region or parked lock ("no
// waiting for an idle thread").
std::atomic<bool> mainBeside{false};

// How long a main thread waits for the hand-over by a started thread of the
// idle-time class: a region of the render thread that has its processor
// takes microseconds.
constexpr auto kIdlePatience = std::chrono::microseconds(20);
// How long it waits awake for any other hand-over before it sleeps.
constexpr auto kAwakePatience = std::chrono::microseconds(200);

// What a started thread shows the others ("suspension"). `state` is also the
// entry and exit's shortcut for a parking thread: kBetween between regions
// keeping `mutex`, kInFast in a region (depth 1); while it is one of these
// it is the truth instead of `self` (owns, parks, depth state - 1), and every
// path below first takes it back with `reclaim` and leaves through `publish`.
// Otherwise kInSlow inside a region (closed or nested) and kOutside outside
// every region.
constexpr unsigned kOutside = 0, kBetween = 1, kInFast = 2, kInSlow = 3;
struct Published {
    std::atomic<unsigned> state{kOutside};
    std::atomic<bool> suspended{false};
    std::atomic<bool> stopped{false};  // waits because it is suspended
};
constinit thread_local Published published;

// The calling thread's state.
struct Holder {
    unsigned depth;   // entries not yet matched by an exit
    bool owns;        // this thread has `mutex` locked
    bool parks;       // keeps `mutex` between regions (a started thread)
    bool beside;      // a main thread inside beside a started thread (no waiting for an idle thread)
    bool closed;      // this started thread's region is closed (closed regions)
    bool holds;       // a main thread that has `holders` locked
};
constinit thread_local std::uint32_t regionSeq = 0;
constinit thread_local Holder self{0, false, false, false, false, false};

// The calling thread's state, taken back from what it published.
Holder& reclaim()
{
    Holder& t = self;
    const unsigned s = published.state.load(std::memory_order_relaxed);
    if (s == kBetween || s == kInFast) {
        t.depth = s - 1;
        t.owns = true;
        published.state.store(s == kInFast ? kInSlow : kOutside, std::memory_order_release);
    }
    return t;
}

// Publishes the calling thread's state (the shortcut where it is one) and
// returns `result`.
USHORT publish(const Holder& t, USHORT result)
{
    unsigned s = t.parks && t.depth > 0 ? kInSlow : kOutside;
    if (t.parks && t.owns && t.depth <= 1 && !t.closed)
        s = t.depth + 1;
    published.state.store(s, std::memory_order_release);
    return result;
}

// Whether a started thread may begin a region now: nobody wants the section
// and the thread is not suspended.
bool mayEnter(std::uint64_t w) { return (w & kWantMask) == 0 && !published.suspended.load(std::memory_order_acquire); }

std::uint32_t seqOf(std::uint64_t w) { return std::uint32_t(w >> 32); }
std::uint64_t countOf(std::uint64_t w) { return w & kCountMask; }

void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

void lockMutex(Holder& t)
{
    mutex.lock();
    t.owns = true;
    if (t.parks)
        keeper.store(pm::dos::currentThreadId(), std::memory_order_release);
}

void release(Holder& t)
{
    if (t.parks)
        keeper.store(0, std::memory_order_release);
    t.owns = false;
    mutex.unlock();
}

// A started thread: whoever asked for the section gets it first, then the
// started thread takes `mutex` (back).
void acquireStarted(Holder& t)
{
    for (;;) {
        for (std::uint64_t w; !mayEnter(w = lockWord.value.load(std::memory_order_acquire));) {
            if (published.suspended.load(std::memory_order_acquire))
                published.stopped.store(true, std::memory_order_release);
            lockWord.value.wait(w, std::memory_order_acquire);
        }
        if (mutex.try_lock()) {
            t.owns = true;
            keeper.store(pm::dos::currentThreadId(), std::memory_order_release);
        } else {
            lockWord.value.fetch_add(1);
            lockMutex(t);
            lockWord.value.fetch_sub(1);
            lockWord.value.notify_all();
        }
        // Keeping `mutex`, the region is shown before the test ("suspension");
        // a suspension or a main thread that came meanwhile sends it back.
        published.state.store(kInSlow, std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (mayEnter(lockWord.value.load(std::memory_order_acquire)))
            return;
        published.state.store(kOutside, std::memory_order_release);
        release(t);
    }
}

// A main thread, with `holders` locked and counted in `lockWord`: takes `mutex`,
// or goes alongside a started thread of the idle-time class ("no waiting for an idle thread").
void acquireMain(Holder& t)
{
    if (mutex.try_lock()) {
        t.owns = true;
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (unsigned i = 1;; ++i) {
        if (mutex.try_lock()) {
            t.owns = true;
            return;
        }
        cpuRelax();
        if (i % 64 != 0)
            continue;
        const auto waited = std::chrono::steady_clock::now() - start;
        // The thread that keeps `mutex` may be between taking it and saying
        // so: then any started thread of the idle-time class may be it.
        const USHORT k = keeper.load(std::memory_order_acquire);
        const bool idle = k != 0 ? pm::dos::threadIsIdle(k) : pm::dos::anyIdleThread();
        if (waited > kIdlePatience && idle) {
            // Against closeRegion: one of the two sees the other's flag.
            mainBeside.store(true);
            if (!closed.load()) {
                t.beside = true;
                return;
            }
            mainBeside.store(false);
            mainBeside.notify_all();
        }
        if (waited > kAwakePatience) {
            // A regular thread's region, or a closed one: they end soon.
            lockMutex(t);
            return;
        }
    }
}

USHORT enterMain(Holder& t)
{
    holders.lock();
    t.holds = true;
    lockWord.value.fetch_add(1 + kSeqOne);
    acquireMain(t);
    if (t.owns) {
        // No longer waiting: a started thread may now wait for `mutex`
        // itself rather than for the count.
        lockWord.value.fetch_sub(1);
        lockWord.value.notify_all();
    }
    t.depth = 1;
    return NO_ERROR;
}

void exitMain(Holder& t)
{
    if (t.beside) {
        t.beside = false;
        mainBeside.store(false);
        mainBeside.notify_all();
        lockWord.value.fetch_add(kSeqOne - 1);
        lockWord.value.notify_all();
    } else {
        release(t);
        lockWord.value.fetch_add(kSeqOne);
    }
    t.holds = false;
    holders.unlock();
}

// The started threads by id, for suspension; each entry lives as long as its
// thread, which removes it under the lock at its end.
std::mutex startedLock;
Published* startedOf[65536];

// Under startedLock: ends a suspension of `p`, if it has one.
void endSuspension(Published& p)
{
    if (p.suspended.exchange(false)) {
        lockWord.value.fetch_sub(kSuspendedOne);
        lockWord.value.notify_all();
    }
}

// The barrier below has to be asked for once per process, and asking waits
// for the kernel (a grace period of milliseconds): done when the first
// started thread starts, so that no suspension pays for it.
bool barrierRegistered()
{
    static const bool registered =
        ::syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
    return registered;
}

// A full barrier on every processor that runs a thread of this process, so
// that what each thread stored before it is seen after it ("suspension").
// False where the kernel has none to offer.
bool barrierOnAllThreads()
{
    if (pm::layer::faultActive(pm::layer::Fault::NoBarrier))
        return false;
    return barrierRegistered() && ::syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) == 0;
}

bool inRegion(const Published& p)
{
    const unsigned s = p.state.load(std::memory_order_acquire);
    return s == kInFast || s == kInSlow;
}

[[gnu::noinline]] USHORT enterSlowly()
{
    Holder& t = reclaim();
    if (t.depth != 0) {
        ++t.depth;
        return publish(t, NO_ERROR);
    }
    if (!t.parks)
        return enterMain(t);
    if (t.owns) {
        // Shown before the test ("suspension").
        published.state.store(kInSlow, std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        const std::uint64_t w = lockWord.value.load(std::memory_order_acquire);
        if (mayEnter(w)) {
            t.depth = 1;
            regionSeq = seqOf(w);
            return publish(t, NO_ERROR);
        }
        published.state.store(kOutside, std::memory_order_release);
        release(t);
    }
    acquireStarted(t);
    t.depth = 1;
    regionSeq = seqOf(lockWord.value.load(std::memory_order_acquire));
    return publish(t, NO_ERROR);
}

[[gnu::noinline]] USHORT exitSlowly()
{
    Holder& t = reclaim();
    if (t.depth == 0)
        return publish(t, ERROR_NOT_LOCKED);
    if (--t.depth != 0)
        return publish(t, NO_ERROR);
    if (!t.parks) {
        exitMain(t);
        return NO_ERROR;
    }
    if (t.closed) {
        t.closed = false;
        closed.store(false, std::memory_order_release);
    }
    if (countOf(lockWord.value.load(std::memory_order_acquire)) != 0)
        release(t);
    return publish(t, NO_ERROR);
}

}  // namespace

USHORT DosEnterCritSec(void)
{
    if (published.state.load(std::memory_order_relaxed) == kBetween) {
        // The region is shown before the test ("suspension").
        published.state.store(kInFast, std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        const std::uint64_t w = lockWord.value.load(std::memory_order_acquire);
        if (countOf(w) == 0) [[likely]] {
            regionSeq = seqOf(w);
            return NO_ERROR;
        }
        published.state.store(kBetween, std::memory_order_release);
    }
    return enterSlowly();
}

USHORT DosExitCritSec(void)
{
    if (published.state.load(std::memory_order_relaxed) == kInFast &&
        countOf(lockWord.value.load(std::memory_order_acquire)) == 0) [[likely]] {
        published.state.store(kBetween, std::memory_order_release);
        return NO_ERROR;
    }
    return exitSlowly();
}

namespace pm::dos {

void parkCritSec()
{
    Holder& t = reclaim();
    t.parks = true;
    publish(t, NO_ERROR);
    barrierRegistered();
    std::lock_guard lock(startedLock);
    startedOf[currentThreadId()] = &published;
}

void unparkCritSec()
{
    Holder& t = reclaim();
    if (t.owns && t.depth == 0)
        release(t);
    publish(t, NO_ERROR);
}

void releaseCritSecAtThreadEnd()
{
    Holder& t = reclaim();
    t.depth = 0;
    if (t.closed) {
        t.closed = false;
        closed.store(false, std::memory_order_release);
    }
    if (t.owns)
        release(t);
    t.parks = false;
    published.state.store(kOutside, std::memory_order_release);
    std::lock_guard lock(startedLock);
    if (Published*& p = startedOf[currentThreadId()]; p == &published) {
        p = nullptr;
        endSuspension(published);
    }
}

USHORT suspendStarted(USHORT id)
{
    std::unique_lock lock(startedLock);
    Published* p = startedOf[id];
    if (p == nullptr || p == &published)
        return ERROR_INVALID_THREADID;
    if (!p->suspended.load()) {
        // The count in `lockWord` changes only under startedLock.
        if (((lockWord.value.load() & kCountMask) >> 24) == kSuspendedLimit)
            return ERROR_INVALID_PARAMETER;
        p->stopped.store(false);
        p->suspended.store(true);
        lockWord.value.fetch_add(kSuspendedOne);
        // A thread that waits for the section tests again.
        lockWord.value.notify_all();
    }
    // Without the barrier only the thread itself can say that it stopped:
    // then it has to run.
    const bool seen = barrierOnAllThreads();
    for (unsigned round = 0;; ++round) {
        if (seen ? !inRegion(*p) : p->stopped.load(std::memory_order_acquire))
            return NO_ERROR;
        // Inside a region: it ends in microseconds if the thread has a
        // processor. The lock is let go meanwhile, so that the thread can
        // end; its entry is gone then.
        lock.unlock();
        if (round < 64)
            cpuRelax();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(round < 256 ? 20 : 500));
        lock.lock();
        if (startedOf[id] != p)
            return NO_ERROR;
    }
}

USHORT resumeStarted(USHORT id)
{
    std::lock_guard lock(startedLock);
    Published* p = startedOf[id];
    if (p == nullptr)
        return ERROR_INVALID_THREADID;
    endSuspension(*p);
    return NO_ERROR;
}

void closeRegion()
{
    Holder& t = reclaim();
    if (!t.parks || t.depth == 0 || t.closed) {
        publish(t, NO_ERROR);
        return;
    }
    t.closed = true;
    // Against acquireMain: one of the two sees the other's flag.
    closed.store(true);
    while (mainBeside.load()) {
        // A main thread went on beside this region: it goes first.
        closed.store(false);
        mainBeside.wait(true);
        closed.store(true);
    }
    publish(t, NO_ERROR);
}

std::uint32_t drawingStamp()
{
    const unsigned s = published.state.load(std::memory_order_relaxed);
    if (s == kInFast || s == kInSlow)
        return regionSeq;
    return seqOf(lockWord.value.load(std::memory_order_acquire));
}

}  // namespace pm::dos
