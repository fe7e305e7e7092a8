// The process-wide critical section: nesting, mutual exclusion between the
// main thread, plain threads and threads that park the lock, and the hand-over
// races of parking.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "pm/dos.h"
#include "pm/layer.h"
#include "pm/process.h"
#include "tests/dos/threads.h"

using dostest::enterWithin;
using dostest::eventually;
using dostest::LayerThread;
using dostest::settle;

namespace {

#if defined(ZORVINTE_SANITIZED)
constexpr int kRounds = 3000;
#else
constexpr int kRounds = 30000;
#endif

TEST(CritSec, ExitWithoutEntryIsRefused)
{
    EXPECT_EQ(DosExitCritSec(), ERROR_NOT_LOCKED);
    EXPECT_EQ(DosEnterCritSec(), NO_ERROR);
    EXPECT_EQ(DosExitCritSec(), NO_ERROR);
    EXPECT_EQ(DosExitCritSec(), ERROR_NOT_LOCKED);

    // On a parking thread, before its first entry and while it parks the lock.
    std::atomic<int> results[4]{};
    LayerThread t([&] {
        results[0] = DosExitCritSec();
        results[1] = DosEnterCritSec();
        results[2] = DosExitCritSec();
        results[3] = DosExitCritSec();
    });
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.join());
    EXPECT_EQ(results[0], ERROR_NOT_LOCKED);
    EXPECT_EQ(results[1], NO_ERROR);
    EXPECT_EQ(results[2], NO_ERROR);
    EXPECT_EQ(results[3], ERROR_NOT_LOCKED);
    // The refused exit did not unbalance anything: the section is free.
    EXPECT_TRUE(enterWithin());
}

// A nested holder keeps everybody else out until its last exit, on either
// kind of thread.
TEST(CritSec, NestedHolderReleasesOnlyAtItsLastExit)
{
    for (const bool parking : {false, true}) {
        SCOPED_TRACE(parking ? "parking holder" : "plain holder");
        std::atomic<int> step{0};  // driven by the test: 1 exit once, 2 exit again
        std::atomic<bool> holding{false};
        auto holder = [&] {
            DosEnterCritSec();
            DosEnterCritSec();
            DosEnterCritSec();
            holding = true;
            eventually([&] { return step >= 1; });
            DosExitCritSec();
            DosExitCritSec();
            eventually([&] { return step >= 2; });
            DosExitCritSec();
            // A parking thread keeps the mutex now; the waiter is served at
            // its next boundary, so give it one.
            eventually([&] { return step >= 3; });
            DosEnterCritSec();
            DosExitCritSec();
        };
        std::unique_ptr<LayerThread> layer;
        std::thread plain;
        if (parking)
            layer = std::make_unique<LayerThread>(holder);
        else
            plain = std::thread(holder);
        ASSERT_TRUE(eventually([&] { return holding.load(); }));

        std::atomic<bool> entered{false};
        std::thread waiter([&] {
            DosEnterCritSec();
            entered = true;
            DosExitCritSec();
        });
        settle();
        EXPECT_FALSE(entered);
        step = 1;
        settle();
        EXPECT_FALSE(entered) << "two of three exits released the section";
        step = 2;
        step = 3;
        EXPECT_TRUE(eventually([&] { return entered.load(); }));
        waiter.join();
        if (parking)
            EXPECT_TRUE(layer->join());
        else
            plain.join();
    }
}

// Threads of every kind count through the section; every region is alone.
TEST(CritSec, RegionsNeverOverlap)
{
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    long counter = 0;  // plain on purpose: ThreadSanitizer checks the lock
    auto work = [&](int rounds, bool nest) {
        for (int i = 0; i < rounds; ++i) {
            DosEnterCritSec();
            if (nest)
                DosEnterCritSec();
            if (inside.fetch_add(1) != 0)
                overlapped = true;
            ++counter;
            inside.fetch_sub(1);
            if (nest)
                DosExitCritSec();
            DosExitCritSec();
        }
    };
    {
        LayerThread parkerA([&] { work(kRounds, false); });
        LayerThread parkerB([&] { work(kRounds, true); });
        std::thread plain([&] { work(kRounds / 10, true); });
        work(kRounds / 10, false);
        plain.join();
        ASSERT_TRUE(parkerA.join());
        ASSERT_TRUE(parkerB.join());
    }
    EXPECT_FALSE(overlapped);
    DosEnterCritSec();
    EXPECT_EQ(counter, 2L * kRounds + 2L * (kRounds / 10));
    DosExitCritSec();
}

// While the main thread holds the section (as across a modal dialog) a
// parking thread makes no progress at all, and resumes afterwards.
TEST(CritSec, MainThreadHoldStopsAParkingThread)
{
    std::atomic<bool> stop{false};
    std::atomic<long> regions{0};
    LayerThread parker([&] {
        while (!stop) {
            DosEnterCritSec();
            regions.fetch_add(1);
            DosExitCritSec();
        }
    });
    ASSERT_TRUE(eventually([&] { return regions > 100; }));
    DosEnterCritSec();
    const long held = regions;
    settle();
    DosEnterCritSec();  // a paint inside the dialog
    DosExitCritSec();
    settle();
    EXPECT_EQ(regions, held);
    DosExitCritSec();
    EXPECT_TRUE(eventually([&] { return regions > held + 100; }));
    stop = true;
    EXPECT_TRUE(parker.join());
}

// A waiter that arrives while the parking thread keeps the lock is served at
// the parker's next boundary (an entry, or an exit), and the parker then waits
// until the waiter has left instead of taking the lock straight back.
TEST(CritSec, WaiterIsServedAtTheParkersNextBoundary)
{
    for (const bool boundaryIsExit : {false, true}) {
        SCOPED_TRACE(boundaryIsExit ? "boundary: exit" : "boundary: entry");
        std::atomic<bool> ready{false}, go{false}, parkerInside{false}, waiterInside{false}, waiterGo{false};
        LayerThread parker([&] {
            DosEnterCritSec();
            if (!boundaryIsExit)
                DosExitCritSec();  // parked between regions from here
            ready = true;
            eventually([&] { return go.load(); });
            if (boundaryIsExit)
                DosExitCritSec();
            DosEnterCritSec();
            parkerInside = true;
            DosExitCritSec();
        });
        ASSERT_TRUE(eventually([&] { return ready.load(); }));
        std::thread waiter([&] {
            DosEnterCritSec();
            waiterInside = true;
            eventually([&] { return waiterGo.load(); });
            DosExitCritSec();
        });
        settle();
        EXPECT_FALSE(waiterInside) << "the parked lock was not kept";
        go = true;
        ASSERT_TRUE(eventually([&] { return waiterInside.load(); }));
        settle();
        EXPECT_FALSE(parkerInside) << "the parker entered during the waiter's region";
        waiterGo = true;
        EXPECT_TRUE(parker.join());
        EXPECT_TRUE(parkerInside);
        waiter.join();
    }
}

// Two plain threads and the main thread keep asking while a parker runs
// region after region: nobody starves and nobody overlaps.
TEST(CritSec, SeveralWaitersAgainstABusyParker)
{
    std::atomic<bool> stop{false};
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    long counter = 0;
    auto region = [&] {
        DosEnterCritSec();
        if (inside.fetch_add(1) != 0)
            overlapped = true;
        ++counter;
        inside.fetch_sub(1);
        DosExitCritSec();
    };
    long parkerRegions = 0;
    LayerThread parker([&] {
        while (!stop) {
            region();
            ++parkerRegions;
        }
    });
    const int each = kRounds / 30;
    auto ask = [&] {
        for (int i = 0; i < each; ++i)
            region();
    };
    std::thread a(ask), b(ask);
    ask();
    a.join();
    b.join();
    stop = true;
    ASSERT_TRUE(parker.join());
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(counter, 3L * each + parkerRegions);
}

// A parker that blocks in a semaphore wait between regions gives the lock
// up first; one that waits inside a region keeps the section.
TEST(CritSec, SemaphoreWaitOfAParker)
{
    alignas(4) ULONG gate = 0;
    DosSemSet(&gate);
    std::atomic<bool> waiting{false};
    LayerThread parker([&] {
        DosEnterCritSec();
        DosExitCritSec();
        waiting = true;
        DosSemWait(&gate, dostest::kLongWaitMs);
        DosEnterCritSec();
        DosExitCritSec();
    });
    ASSERT_TRUE(eventually([&] { return waiting.load(); }));
    EXPECT_TRUE(enterWithin()) << "the parked lock was kept across a semaphore wait";
    DosSemClear(&gate);
    EXPECT_TRUE(parker.join());

    DosSemSet(&gate);
    std::atomic<bool> inRegion{false}, waiterInside{false}, sawWaiter{true};
    std::atomic<USHORT> waitResult{0};
    LayerThread holder([&] {
        DosEnterCritSec();
        inRegion = true;
        waitResult = DosSemWait(&gate, 200);
        sawWaiter = waiterInside.load();
        DosExitCritSec();
    });
    ASSERT_TRUE(eventually([&] { return inRegion.load(); }));
    std::thread waiter([&] {
        DosEnterCritSec();
        waiterInside = true;
        DosExitCritSec();
    });
    EXPECT_TRUE(holder.join());
    EXPECT_EQ(waitResult, ERROR_SEM_TIMEOUT);
    EXPECT_FALSE(sawWaiter) << "a wait inside a region let another thread in";
    waiter.join();
    EXPECT_TRUE(waiterInside);
}

// However a parking thread ends, by returning or by _endthread, between
// regions or inside one, the section is free afterwards.
TEST(CritSec, EndingThreadLeavesTheSection)
{
    struct Case {
        const char* name;
        bool insideRegion;
        bool endthread;
    };
    const Case cases[] = {
        {"parked, returns", false, false},
        {"parked, _endthread", false, true},
        {"inside a region, returns", true, false},
        {"inside a region, _endthread", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = std::make_unique<LayerThread>([&c] {
            DosEnterCritSec();
            DosEnterCritSec();
            DosExitCritSec();
            if (!c.insideRegion)
                DosExitCritSec();
            if (c.endthread) {
                LayerThread::current().markDone();
                _endthread();
            }
        });
        ASSERT_TRUE(t->started());
        ASSERT_TRUE(t->join());
        EXPECT_TRUE(enterWithin());
    }
}

// A started thread of the idle-time class, as the render thread is; it is
// in that class when this returns.
std::unique_ptr<LayerThread> IdleThread(std::function<void()> body)
{
    auto idle = std::make_shared<std::atomic<bool>>(false);
    auto t = std::make_unique<LayerThread>([body = std::move(body), idle] {
        DosSetPrty(PRTYS_THREAD, PRTYC_IDLETIME, 0, 0);
        idle->store(true);
        body();
    });
    eventually([&] { return idle->load(); });
    return t;
}

// The main thread does not wait for an idle-time thread that does not reach
// its next entry or exit (on a busy machine: one off its processor), whether
// it is inside a region or between two keeping the lock; that thread then
// starts no region until the main thread has left.
TEST(CritSec, MainThreadGoesOnBesideAnIdleThread)
{
    for (const bool inside : {true, false}) {
        SCOPED_TRACE(inside ? "inside a region" : "between regions");
        std::atomic<bool> ready{false}, go{false}, again{false};
        const auto idle = IdleThread([&] {
            DosEnterCritSec();
            if (!inside)
                DosExitCritSec();  // keeps the lock between regions
            ready = true;
            eventually([&] { return go.load(); });
            if (inside)
                DosExitCritSec();
            DosEnterCritSec();
            again = true;
            DosExitCritSec();
        });
        ASSERT_TRUE(eventually([&] { return ready.load(); }));
        // It neither enters nor leaves now: this entry must not wait for it.
        EXPECT_EQ(DosEnterCritSec(), NO_ERROR);
        go = true;
        settle();
        EXPECT_FALSE(again) << "a region began while the main thread held the section";
        EXPECT_EQ(DosExitCritSec(), NO_ERROR);
        EXPECT_TRUE(eventually([&] { return again.load(); }));
        EXPECT_TRUE(idle->join());
    }
}

// A semaphore call closes the rest of an idle-time thread's region: a main
// thread that went on beside the region is waited for first, and one that
// comes after the call waits for the region's end.
TEST(CritSec, SemaphoreCallClosesAnIdleThreadsRegion)
{
    alignas(4) ULONG sem = 0;
    {
        std::atomic<bool> ready{false}, go{false}, past{false};
        const auto idle = IdleThread([&] {
            DosEnterCritSec();
            ready = true;
            eventually([&] { return go.load(); });
            DosSemSet(&sem);
            past = true;
            DosExitCritSec();
        });
        ASSERT_TRUE(eventually([&] { return ready.load(); }));
        DosEnterCritSec();  // beside the region
        go = true;
        settle();
        EXPECT_FALSE(past) << "the semaphore call did not wait for the main thread beside it";
        DosExitCritSec();
        EXPECT_TRUE(eventually([&] { return past.load(); }));
        EXPECT_TRUE(idle->join());
    }
    {
        std::atomic<bool> closed{false}, go{false}, entered{false};
        const auto idle = IdleThread([&] {
            DosEnterCritSec();
            DosSemClear(&sem);
            closed = true;
            eventually([&] { return go.load(); });
            DosExitCritSec();
        });
        ASSERT_TRUE(eventually([&] { return closed.load(); }));
        std::thread main([&] {
            DosEnterCritSec();
            entered = true;
            DosExitCritSec();
        });
        settle();
        EXPECT_FALSE(entered) << "a thread entered a closed region";
        go = true;
        EXPECT_TRUE(eventually([&] { return entered.load(); }));
        main.join();
        EXPECT_TRUE(idle->join());
    }
}

// A suspension does not wait for a thread outside the section, whatever it
// does there (here: held on a flag, as a thread off its processor would be),
// nor for one between regions keeping the lock; the thread then begins no
// region until it is resumed. One inside a region is waited for until that
// region ends, and no longer.
TEST(CritSec, SuspensionWaitsOnlyForARegionInProgress)
{
    for (const bool keepsTheLock : {false, true}) {
        SCOPED_TRACE(keepsTheLock ? "between regions, keeping the lock" : "never entered");
        std::atomic<bool> ready{false}, go{false}, entered{false}, resumed{false};
        const auto idle = IdleThread([&] {
            if (keepsTheLock) {
                DosEnterCritSec();
                DosExitCritSec();
            }
            ready = true;
            eventually([&] { return go.load(); });
            DosEnterCritSec();
            entered = true;
            EXPECT_TRUE(resumed) << "a region began while the thread was suspended";
            DosExitCritSec();
        });
        ASSERT_TRUE(eventually([&] { return ready.load(); }));
        EXPECT_EQ(DosSuspendThread(static_cast<USHORT>(idle->tid())), NO_ERROR);
        EXPECT_EQ(DosSuspendThread(static_cast<USHORT>(idle->tid())), NO_ERROR) << "twice is once";
        go = true;
        settle();
        EXPECT_FALSE(entered);
        // Other threads keep their way into the section meanwhile.
        EXPECT_TRUE(enterWithin());
        resumed = true;
        EXPECT_EQ(DosResumeThread(static_cast<USHORT>(idle->tid())), NO_ERROR);
        EXPECT_TRUE(eventually([&] { return entered.load(); }));
        EXPECT_TRUE(idle->join());
    }
    {
        SCOPED_TRACE("inside a region");
        std::atomic<bool> ready{false}, leave{false}, left{false}, returned{false};
        const auto idle = IdleThread([&] {
            DosEnterCritSec();
            ready = true;
            eventually([&] { return leave.load(); });
            left = true;
            DosExitCritSec();
        });
        ASSERT_TRUE(eventually([&] { return ready.load(); }));
        std::thread suspender([&] {
            EXPECT_EQ(DosSuspendThread(static_cast<USHORT>(idle->tid())), NO_ERROR);
            EXPECT_TRUE(left) << "the suspension returned while the region ran";
            returned = true;
        });
        settle();
        EXPECT_FALSE(returned);
        leave = true;
        suspender.join();
        // Outside the section, suspended, it still runs on to its end.
        EXPECT_TRUE(idle->join());
    }
}

// Without the kernel's barrier a suspension cannot tell a thread that has not
// yet begun a region from one that is about to: it waits until the thread
// itself stops at its next entry, and still keeps every region from it.
TEST(CritSec, SuspensionWithoutTheBarrierWaitsForTheThreadToStop)
{
    pm::layer::setFault(pm::layer::Fault::NoBarrier, true);
    std::atomic<bool> ready{false}, go{false}, entered{false}, returned{false}, resumed{false};
    const auto idle = IdleThread([&] {
        ready = true;
        eventually([&] { return go.load(); });
        DosEnterCritSec();
        entered = true;
        EXPECT_TRUE(resumed) << "a region began while the thread was suspended";
        DosExitCritSec();
    });
    ASSERT_TRUE(eventually([&] { return ready.load(); }));
    std::thread suspender([&] {
        EXPECT_EQ(DosSuspendThread(static_cast<USHORT>(idle->tid())), NO_ERROR);
        returned = true;
    });
    settle();
    EXPECT_FALSE(returned) << "returned before the thread could say it stopped";
    go = true;
    suspender.join();
    settle();
    EXPECT_FALSE(entered);
    resumed = true;
    EXPECT_EQ(DosResumeThread(static_cast<USHORT>(idle->tid())), NO_ERROR);
    EXPECT_TRUE(eventually([&] { return entered.load(); }));
    EXPECT_TRUE(idle->join());
    pm::layer::setFault(pm::layer::Fault::NoBarrier, false);
}

// A thread that ends suspended takes its suspension with it; threads that
// cannot be suspended are refused.
TEST(CritSec, SuspensionOfThreadsThatCannotBeSuspended)
{
    int ended = -1;
    {
        LayerThread t([] {});
        ASSERT_TRUE(t.join());
        ended = t.tid();
    }
    ASSERT_TRUE(eventually([&] {
        return DosSetPrty(PRTYS_THREAD, PRTYC_NOCHANGE, 0, static_cast<USHORT>(ended)) == ERROR_INVALID_THREADID;
    }));
    std::atomic<USHORT> ownResult{0};
    std::atomic<int> ownId{0};
    LayerThread self([&] {
        eventually([&] { return ownId.load() != 0; });
        ownResult = DosSuspendThread(static_cast<USHORT>(ownId.load()));
    });
    ownId = self.tid();
    ASSERT_TRUE(self.join());
    const struct {
        const char* what;
        USHORT result;
        USHORT expected;
    } cases[] = {
        {"an ended thread", DosSuspendThread(static_cast<USHORT>(ended)), ERROR_INVALID_THREADID},
        {"its resumption", DosResumeThread(static_cast<USHORT>(ended)), ERROR_INVALID_THREADID},
        {"the main thread", DosSuspendThread(1), ERROR_INVALID_THREADID},
        {"id 0", DosSuspendThread(0), ERROR_INVALID_THREADID},
        {"the caller itself", ownResult.load(), ERROR_INVALID_THREADID},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.what;

    // Suspended, then ended without ever entering again: the next started
    // thread is not held by the suspension it left behind.
    std::atomic<bool> go{false};
    const auto idle = IdleThread([&] { eventually([&] { return go.load(); }); });
    ASSERT_EQ(DosSuspendThread(static_cast<USHORT>(idle->tid())), NO_ERROR);
    go = true;
    ASSERT_TRUE(idle->join());
    ASSERT_TRUE(eventually([&] {
        return DosSetPrty(PRTYS_THREAD, PRTYC_NOCHANGE, 0, static_cast<USHORT>(idle->tid())) ==
               ERROR_INVALID_THREADID;
    }));
    std::atomic<bool> entered{false};
    LayerThread next([&] {
        DosEnterCritSec();
        entered = true;
        DosExitCritSec();
    });
    EXPECT_TRUE(eventually([&] { return entered.load(); }));
    EXPECT_TRUE(next.join());
}

// Every kind of thread and class keeps counting through the section without
// a deadlock, and regions of threads that may not run beside each other do
// not: started threads among themselves, main threads among themselves, and
// any main thread beside a started thread of the regular class.
TEST(CritSec, IdleThreadAmongOthers)
{
    std::atomic<bool> stop{false};
    std::atomic<int> started{0}, mains{0};
    std::atomic<bool> overlapped{false};
    long counts[2] = {0, 0};  // plain: ThreadSanitizer checks the section keeps them apart
    auto startedRegion = [&] {
        DosEnterCritSec();
        if (started.fetch_add(1) != 0)
            overlapped = true;
        ++counts[0];
        started.fetch_sub(1);
        DosExitCritSec();
    };
    auto mainRegion = [&] {
        DosEnterCritSec();
        DosEnterCritSec();
        if (mains.fetch_add(1) != 0)
            overlapped = true;
        ++counts[1];
        mains.fetch_sub(1);
        DosExitCritSec();
        DosExitCritSec();
    };
    long idleRegions = 0, regularRegions = 0;
    const auto idle = IdleThread([&] {
        while (!stop)
            startedRegion(), ++idleRegions;
    });
    LayerThread regular([&] {
        while (!stop)
            startedRegion(), ++regularRegions;
    });
    const int each = kRounds / 30;
    std::thread plain([&] {
        for (int i = 0; i < each; ++i)
            mainRegion();
    });
    for (int i = 0; i < each; ++i)
        mainRegion();
    plain.join();
    stop = true;
    ASSERT_TRUE(idle->join());
    ASSERT_TRUE(regular.join());
    EXPECT_FALSE(overlapped);
    DosEnterCritSec();
    EXPECT_EQ(counts[0], idleRegions + regularRegions);
    EXPECT_EQ(counts[1], 2L * each);
    DosExitCritSec();
}

}  // namespace
