// Thread start and end, thread ids and the idle-time priority class.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "pm/dos.h"
#include "pm/layer.h"
#include "pm/process.h"
#include "port/port.h"
#include "tests/dos/threads.h"

using dostest::eventually;
using dostest::LayerThread;

namespace {

struct Probe {
    alignas(4) ULONG done = 0;
    void* arg = nullptr;
    std::uintptr_t frame = 0;
    std::atomic<bool> ran{false};
};

void probeThread(void* p)
{
    auto* probe = static_cast<Probe*>(p);
    probe->arg = p;
    probe->frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    probe->ran = true;
    DosSemClear(&probe->done);
}

// The calling thread's scheduler slice, as the kernel reports it (0 where it
// keeps none of a thread's own), from the kernel's sched_attr, which this C
// library does not declare.
struct SchedAttr {
    std::uint32_t size, policy;
    std::uint64_t flags;
    std::int32_t nice;
    std::uint32_t priority;
    std::uint64_t runtime, deadline, period;
};

std::uint64_t ownSlice()
{
    SchedAttr attr{};
    return ::syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) == 0 ? attr.runtime : 0;
}

bool within(std::uintptr_t address, const void* base, std::size_t size)
{
    const auto b = reinterpret_cast<std::uintptr_t>(base);
    return address >= b && address < b + size;
}

// The program's stack is 8192 static bytes, below any stack Linux accepts:
// the thread runs on a stack of the layer's minimum instead, with its argument.
TEST(Thread, StartsOnATooSmallStaticStackWithItsArgument)
{
    alignas(16) static unsigned char smallStack[8192];
    Probe probe;
    DosSemSet(&probe.done);
    const int tid = _beginthread(probeThread, smallStack, sizeof smallStack, &probe);
    ASSERT_NE(tid, -1);
    EXPECT_GE(tid, 2);  // 1 is the main thread
    EXPECT_LE(tid, 65535);
    ASSERT_EQ(DosSemWait(&probe.done, dostest::kLongWaitMs), NO_ERROR);
    EXPECT_EQ(probe.arg, &probe);
    EXPECT_FALSE(within(probe.frame, smallStack, sizeof smallStack));
}

// A caller's stack that is large enough is the one the thread runs on.
TEST(Thread, RunsOnALargeEnoughCallerStack)
{
    constexpr std::size_t size = 4u << 20;
    alignas(64) static unsigned char bigStack[size];
    Probe probe;
    DosSemSet(&probe.done);
    ASSERT_NE(_beginthread(probeThread, bigStack, size, &probe), -1);
    ASSERT_EQ(DosSemWait(&probe.done, dostest::kLongWaitMs), NO_ERROR);
    EXPECT_EQ(probe.arg, &probe);
    EXPECT_TRUE(within(probe.frame, bigStack, size));
}

TEST(Thread, RefusedStartsRunNothing)
{
    Probe probe;
    pm::layer::setFault(pm::layer::Fault::ThreadStart, true);
    const int faulted = _beginthread(probeThread, nullptr, 0, &probe);
    pm::layer::setFault(pm::layer::Fault::ThreadStart, false);
    EXPECT_EQ(faulted, -1);
    EXPECT_EQ(_beginthread(nullptr, nullptr, 0, &probe), -1);
    dostest::settle();
    EXPECT_FALSE(probe.ran);
}

TEST(Thread, LiveThreadsHaveDistinctIds)
{
    alignas(4) ULONG gate = 0;
    DosSemSet(&gate);
    std::vector<std::unique_ptr<LayerThread>> threads;
    std::set<int> ids;
    for (int i = 0; i < 8; ++i) {
        threads.push_back(std::make_unique<LayerThread>([&] { DosSemWait(&gate, dostest::kLongWaitMs); }));
        ASSERT_TRUE(threads.back()->started());
        EXPECT_GE(threads.back()->tid(), 2);
        ids.insert(threads.back()->tid());
    }
    EXPECT_EQ(ids.size(), threads.size());
    DosSemClear(&gate);
    for (auto& t : threads)
        EXPECT_TRUE(t->join());
}

// _endthread ends the thread on the spot, and its id is then unknown.
TEST(Thread, EndthreadEndsTheThreadAtOnce)
{
    std::atomic<bool> after{false};
    LayerThread t([&] {
        LayerThread::current().markDone();
        _endthread();
        after = true;
    });
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.join());
    EXPECT_TRUE(eventually([&] {
        return DosSetPrty(PRTYS_THREAD, PRTYC_NOCHANGE, 0, static_cast<USHORT>(t.tid())) == ERROR_INVALID_THREADID;
    }));
    EXPECT_FALSE(after);
}

int policyOfThisThread()
{
    int policy = -1;
    sched_param param{};
    if (pthread_getschedparam(pthread_self(), &policy, &param) != 0)
        return -1;
    // The kernel's view of the calling thread must agree.
    return sched_getscheduler(0) == policy ? policy : -2;
}

// The display's thread asks for a short slice, which threads it starts
// inherit; a started thread (the render thread) computes with the default.
TEST(Thread, StartedThreadsTakeTheDefaultSlice)
{
    const std::uint64_t byDefault = ownSlice();
    std::thread window([byDefault] {
        pm::port::servingDisplay();
        if (ownSlice() == byDefault)
            return;  // a kernel without slices of a thread's own (before 6.12)
        std::atomic<std::uint64_t> slice{1};
        LayerThread started([&] { slice = ownSlice(); });
        ASSERT_TRUE(started.join());
        EXPECT_EQ(slice.load(), byDefault);
    });
    window.join();
}

TEST(Thread, IdleTimeClassIsSchedIdle)
{
    alignas(4) ULONG ask = 0, answered = 0;
    DosSemSet(&ask);
    std::atomic<int> policy{-1};
    std::atomic<bool> stop{false};
    LayerThread t([&] {
        while (DosSemWait(&ask, dostest::kLongWaitMs) == NO_ERROR && !stop) {
            DosSemSet(&ask);
            policy = policyOfThisThread();
            DosSemClear(&answered);
        }
    });
    ASSERT_TRUE(t.started());
    const auto tid = static_cast<USHORT>(t.tid());
    auto observe = [&] {
        DosSemSet(&answered);
        DosSemClear(&ask);
        EXPECT_EQ(DosSemWait(&answered, dostest::kLongWaitMs), NO_ERROR);
        return policy.load();
    };
    EXPECT_EQ(observe(), SCHED_OTHER);

    EXPECT_EQ(DosSetPrty(PRTYS_THREAD, PRTYC_IDLETIME, 0, tid), NO_ERROR);
    EXPECT_EQ(observe(), SCHED_IDLE);
    EXPECT_EQ(DosSetPrty(PRTYS_THREAD, PRTYC_NOCHANGE, 0, tid), NO_ERROR);
    EXPECT_EQ(observe(), SCHED_IDLE);

    // Leaving the idle class needs privilege or a nice limit; refused, the
    // thread stays where it was.
    const USHORT back = DosSetPrty(PRTYS_THREAD, PRTYC_REGULAR, 0, tid);
    if (back == NO_ERROR)
        EXPECT_EQ(observe(), SCHED_OTHER);
    else {
        EXPECT_EQ(back, ERROR_ACCESS_DENIED);
        EXPECT_EQ(observe(), SCHED_IDLE);
    }

    stop = true;
    DosSemClear(&ask);
    EXPECT_TRUE(t.join());
}

TEST(Thread, PriorityOfTheCallingThread)
{
    std::atomic<int> policy{-1};
    std::atomic<USHORT> result{0xFFFF};
    LayerThread t([&] {
        result = DosSetPrty(PRTYS_THREAD, PRTYC_IDLETIME, 0, 0);
        policy = policyOfThisThread();
    });
    ASSERT_TRUE(t.join());
    EXPECT_EQ(result, NO_ERROR);
    EXPECT_EQ(policy, SCHED_IDLE);
    // The main thread is id 1; only asked, not changed.
    EXPECT_EQ(DosSetPrty(PRTYS_THREAD, PRTYC_NOCHANGE, 0, 1), NO_ERROR);
}

TEST(Thread, BadPriorityRequestsAreRefused)
{
    alignas(4) ULONG gate = 0;
    DosSemSet(&gate);
    LayerThread t([&] { DosSemWait(&gate, dostest::kLongWaitMs); });
    ASSERT_TRUE(t.started());
    const auto tid = static_cast<USHORT>(t.tid());
    struct Case {
        USHORT scope, priorityClass;
        SHORT delta;
        USHORT id;
        USHORT expected;
    };
    const Case cases[] = {
        {PRTYS_PROCESS, PRTYC_IDLETIME, 0, tid, ERROR_INVALID_PARAMETER},
        {PRTYS_PROCESSTREE, PRTYC_IDLETIME, 0, tid, ERROR_INVALID_PARAMETER},
        {7, PRTYC_IDLETIME, 0, tid, ERROR_INVALID_PARAMETER},
        {PRTYS_THREAD, 3, 0, tid, ERROR_INVALID_PARAMETER},
        {PRTYS_THREAD, 0xFFFF, 0, tid, ERROR_INVALID_PARAMETER},
        {PRTYS_THREAD, PRTYC_IDLETIME, 32, tid, ERROR_INVALID_PARAMETER},
        {PRTYS_THREAD, PRTYC_IDLETIME, -32, tid, ERROR_INVALID_PARAMETER},
        {PRTYS_THREAD, PRTYC_IDLETIME, 0, 65535, ERROR_INVALID_THREADID},
        {PRTYS_THREAD, PRTYC_NOCHANGE, 0, 65535, ERROR_INVALID_THREADID},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DosSetPrty(c.scope, c.priorityClass, c.delta, c.id), c.expected)
            << "scope " << c.scope << " class " << c.priorityClass << " delta " << c.delta << " id " << c.id;
    DosSemClear(&gate);
    EXPECT_TRUE(t.join());
}

}  // namespace
