// RAM semaphores: manual-reset events on a caller's word.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "pm/dos.h"
#include "tests/dos/threads.h"

using dostest::eventually;
using dostest::LayerThread;

namespace {

TEST(Semaphore, SetClearAndWaitWithoutBlocking)
{
    alignas(4) ULONG sem = 0;
    EXPECT_EQ(DosSemWait(&sem, SEM_IMMEDIATE_RETURN), NO_ERROR);
    EXPECT_EQ(DosSemWait(&sem, SEM_INDEFINITE_WAIT), NO_ERROR);
    EXPECT_EQ(DosSemWait(&sem, 1000), NO_ERROR);

    EXPECT_EQ(DosSemSet(&sem), NO_ERROR);
    EXPECT_NE(sem, 0u);
    EXPECT_EQ(DosSemWait(&sem, SEM_IMMEDIATE_RETURN), ERROR_SEM_TIMEOUT);
    EXPECT_EQ(DosSemWait(&sem, 30), ERROR_SEM_TIMEOUT);
    EXPECT_NE(sem, 0u) << "a wait changed the state";
    EXPECT_EQ(DosSemSet(&sem), NO_ERROR);  // setting twice is still set

    EXPECT_EQ(DosSemClear(&sem), NO_ERROR);
    EXPECT_EQ(sem, 0u);
    EXPECT_EQ(DosSemClear(&sem), NO_ERROR);
    EXPECT_EQ(DosSemWait(&sem, SEM_IMMEDIATE_RETURN), NO_ERROR);

    // Any nonzero word is set.
    sem = 7;
    EXPECT_EQ(DosSemWait(&sem, SEM_IMMEDIATE_RETURN), ERROR_SEM_TIMEOUT);
}

TEST(Semaphore, BadArgumentsAreRefused)
{
    alignas(8) unsigned char bytes[8] = {};
    HSEM misaligned = bytes + 1;
    for (HSEM bad : {HSEM{nullptr}, misaligned}) {
        EXPECT_EQ(DosSemSet(bad), ERROR_INVALID_PARAMETER);
        EXPECT_EQ(DosSemClear(bad), ERROR_INVALID_PARAMETER);
        EXPECT_EQ(DosSemWait(bad, SEM_INDEFINITE_WAIT), ERROR_INVALID_PARAMETER);
    }
    for (unsigned char b : bytes)
        EXPECT_EQ(b, 0);

    alignas(4) ULONG sem = 0;
    DosSemSet(&sem);
    for (LONG timeout : {LONG{-2}, LONG{-1000}, LONG{INT32_MIN}})
        EXPECT_EQ(DosSemWait(&sem, timeout), ERROR_INVALID_PARAMETER) << timeout;
}

// One clear releases every waiter, whatever its time-out and thread kind.
TEST(Semaphore, ClearReleasesEveryWaiter)
{
    alignas(4) ULONG sem = 0;
    DosSemSet(&sem);
    constexpr int kPlain = 8;
    std::atomic<int> waiting{0};
    std::vector<USHORT> results(kPlain + 2, 0xFFFF);
    std::vector<std::thread> plain;
    for (int i = 0; i < kPlain; ++i) {
        plain.emplace_back([&, i] {
            waiting.fetch_add(1);
            results[i] = DosSemWait(&sem, i % 2 ? SEM_INDEFINITE_WAIT : 60000);
        });
    }
    LayerThread layerA([&] {
        waiting.fetch_add(1);
        results[kPlain] = DosSemWait(&sem, SEM_INDEFINITE_WAIT);
    });
    LayerThread layerB([&] {
        waiting.fetch_add(1);
        results[kPlain + 1] = DosSemWait(&sem, 60000);
    });
    ASSERT_TRUE(eventually([&] { return waiting == kPlain + 2; }));
    dostest::settle();  // let them reach the wait itself
    EXPECT_EQ(DosSemClear(&sem), NO_ERROR);
    for (auto& t : plain)
        t.join();
    ASSERT_TRUE(layerA.join());
    ASSERT_TRUE(layerB.join());
    for (USHORT r : results)
        EXPECT_EQ(r, NO_ERROR);
    EXPECT_EQ(sem, 0u) << "a wait changed the state";
}

// The shutdown handshake: one side stores a flag and then looks at the
// semaphore, the other sets the semaphore and then loads the flag. In every
// round at least one of them must see the other's store.
TEST(Semaphore, SetThenLoadAgainstStoreThenWaitNeverMissesBoth)
{
#if defined(ZORVINTE_SANITIZED)
    constexpr int kRounds = 10000;
#else
    constexpr int kRounds = 100000;
#endif
    alignas(4) ULONG sem = 0;
    std::atomic<int> flag{0};
    std::atomic<int> round{-1}, arrivedB{0};
    // Spin, and yield now and then: the two sides need to run at the same
    // time to race, but must not lock up a loaded machine.
    auto spinUntil = [](auto pred) {
        for (unsigned n = 1; !pred(); ++n) {
            if (n % 64 == 0)
                std::this_thread::yield();
        }
    };
    std::vector<unsigned char> aSawClear(kRounds), bSawNoFlag(kRounds);
    constexpr int kOver = -2;

    std::thread b([&] {
        for (int r = 0;; ++r) {
            int now;
            spinUntil([&] { return (now = round.load()) == r || now == kOver; });
            if (now == kOver)
                return;
            DosSemSet(&sem);
            bSawNoFlag[r] = flag.load() == 0;
            arrivedB.store(r + 1);
        }
    });
    // Rounds go in lock-step; on a crowded machine each may cost a time
    // slice, so the run is cut short after a few seconds of rounds.
    const auto budgetEnd = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int rounds = 0;
    for (int r = 0; r < kRounds; ++r) {
        if (r % 256 == 0 && std::chrono::steady_clock::now() > budgetEnd)
            break;
        sem = 0;
        flag.store(0);
        round.store(r);
        // B learns of the round a little later; sweep A's start across that
        // moment so that the two stores meet in the same instant.
        for (int d = r % 256; d > 0; --d)
            asm volatile("" ::: "memory");
        flag.store(1);
        aSawClear[r] = DosSemWait(&sem, SEM_IMMEDIATE_RETURN) == NO_ERROR;
        spinUntil([&] { return arrivedB.load() == r + 1; });
        rounds = r + 1;
    }
    round.store(kOver);
    b.join();
    int missedBoth = 0;
    for (int r = 0; r < rounds; ++r)
        missedBoth += aSawClear[r] && bSawNoFlag[r];
    EXPECT_EQ(missedBoth, 0);
}

}  // namespace
