// Costs of the critical section.
//
// - Entry+exit pairs: a parked thread of _beginthread, the main thread, and
//   std::recursive_mutex and std::mutex for comparison, in one run.
// - Samples: CountIterations over a grid with and without a region around
//   each sample, on a parked thread; reports the added fraction.
// - Waiting: the longest and typical wait of the main thread for the section
//   while a parked thread runs regions of known length, against a std::mutex
//   taken the same way.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "pm/dos.h"
#include "pm/process.h"
#include "render/iterate.h"

namespace {

using Clock = std::chrono::steady_clock;

// A body run on a thread started by _beginthread (one that parks the lock).
class LayerJob {
public:
    explicit LayerJob(std::function<void()> body) : body_(std::move(body))
    {
        DosSemSet(&done_);
        if (_beginthread(&LayerJob::run, nullptr, 0, this) == -1)
            std::abort();
    }
    void wait() { DosSemWait(&done_, SEM_INDEFINITE_WAIT); }

private:
    static void run(void* p)
    {
        auto* self = static_cast<LayerJob*>(p);
        self->body_();
        DosSemClear(&self->done_);
    }
    std::function<void()> body_;
    alignas(4) ULONG done_ = 0;
};

void onLayerThread(std::function<void()> body)
{
    LayerJob job(std::move(body));
    job.wait();
}

void BM_Pair_ParkedThread(benchmark::State& state)
{
    onLayerThread([&] {
        for (auto _ : state) {
            DosEnterCritSec();
            DosExitCritSec();
        }
    });
}
BENCHMARK(BM_Pair_ParkedThread);

void BM_Pair_MainThread(benchmark::State& state)
{
    for (auto _ : state) {
        DosEnterCritSec();
        DosExitCritSec();
    }
}
BENCHMARK(BM_Pair_MainThread);

void BM_Pair_RecursiveMutex(benchmark::State& state)
{
    static std::recursive_mutex m;
    for (auto _ : state) {
        m.lock();
        m.unlock();
    }
}
BENCHMARK(BM_Pair_RecursiveMutex);

void BM_Pair_Mutex(benchmark::State& state)
{
    static std::mutex m;
    for (auto _ : state) {
        m.lock();
        m.unlock();
    }
}
BENCHMARK(BM_Pair_Mutex);

// The four side by side in one measurement, interleaved, best of several
// rounds; counters are ns per pair and the ratios to std::recursive_mutex.
void BM_PairRatios(benchmark::State& state)
{
    constexpr int kPairs = 1 << 20;
    constexpr int kRounds = 7;
    auto perPair = [](auto&& pair) {
        double best = 1e300;
        for (int r = 0; r < kRounds; ++r) {
            const auto t0 = Clock::now();
            for (int i = 0; i < kPairs; ++i)
                pair();
            const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / kPairs;
            best = std::min(best, ns);
        }
        return best;
    };
    std::recursive_mutex rm;
    std::mutex m;
    double parked = 0, main = 0, recursive = 0, plain = 0;
    for (auto _ : state) {
        onLayerThread([&] {
            parked = perPair([] {
                DosEnterCritSec();
                DosExitCritSec();
            });
        });
        main = perPair([] {
            DosEnterCritSec();
            DosExitCritSec();
        });
        recursive = perPair([&] {
            rm.lock();
            benchmark::ClobberMemory();
            rm.unlock();
        });
        plain = perPair([&] {
            m.lock();
            benchmark::ClobberMemory();
            m.unlock();
        });
    }
    state.counters["parked_ns"] = parked;
    state.counters["main_ns"] = main;
    state.counters["recursive_mutex_ns"] = recursive;
    state.counters["mutex_ns"] = plain;
    state.counters["parked_per_recursive"] = parked / recursive;
    state.counters["main_per_recursive"] = main / recursive;
}
BENCHMARK(BM_PairRatios)->Iterations(1)->Unit(benchmark::kMillisecond);

// Sample points: the initial view on a 160 x 100 grid (arg 0), or points that
// escape at once, the cheapest samples there are (arg 1).
std::vector<std::pair<double, double>> samplePoints(bool cheap)
{
    std::vector<std::pair<double, double>> points;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 160; ++x) {
            if (cheap)
                points.emplace_back(2.5 + x * 0.01, 2.5 + y * 0.01);
            else
                points.emplace_back(-2.25 + 4.0 / 160 * x, -1.5 + 3.0 / 100 * y);
        }
    return points;
}

void BM_SampleOverhead(benchmark::State& state)
{
    const auto points = samplePoints(state.range(0) != 0);
    constexpr USHORT kLimit = 500;
    constexpr int kRounds = 15;
    auto pass = [&](bool locked) {
        unsigned sum = 0;
        const auto t0 = Clock::now();
        for (const auto& [re, im] : points) {
            if (locked)
                DosEnterCritSec();
            sum += CountIterations(re, im, kLimit);
            if (locked)
                DosExitCritSec();
        }
        benchmark::DoNotOptimize(sum);
        return std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    };
    double bare = 1e300, locked = 1e300;
    for (auto _ : state) {
        onLayerThread([&] {
            for (int r = 0; r < kRounds; ++r) {
                bare = std::min(bare, pass(false));
                locked = std::min(locked, pass(true));
            }
        });
    }
    state.counters["bare_ns_per_sample"] = bare / points.size();
    state.counters["locked_ns_per_sample"] = locked / points.size();
    state.counters["overhead_percent"] = 100.0 * (locked - bare) / bare;
}
BENCHMARK(BM_SampleOverhead)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// A parked thread (arg 1: the critical section) or a plain thread (arg 0: a
// std::mutex) runs back-to-back regions of range(1) microseconds; the main
// thread asks for the lock at irregular moments and records each wait.
void BM_ContendedWait(benchmark::State& state)
{
    const bool critSec = state.range(0) != 0;
    const auto region = std::chrono::microseconds(state.range(1));
    // A plain mutex lets its holder take it straight back, so its waits run
    // to many regions and seconds; fewer asks keep the run short.
    const int kAsks = critSec ? 300 : 40;
    std::mutex m;
    std::atomic<bool> stop{false};
    std::atomic<bool> running{false};
    auto busy = [&] {
        const auto end = Clock::now() + region;
        while (Clock::now() < end) {
        }
    };
    auto regions = [&] {
        while (!stop.load(std::memory_order_relaxed)) {
            if (critSec) {
                DosEnterCritSec();
                busy();
                DosExitCritSec();
            } else {
                m.lock();
                busy();
                m.unlock();
            }
            running = true;
        }
    };
    std::vector<double> waits;
    for (auto _ : state) {
        stop = false;
        running = false;
        std::unique_ptr<LayerJob> parked;
        std::thread plain;
        if (critSec)
            parked = std::make_unique<LayerJob>(regions);
        else
            plain = std::thread(regions);
        while (!running)
            std::this_thread::yield();
        unsigned seed = 12345;
        for (int i = 0; i < kAsks; ++i) {
            seed = seed * 1103515245u + 12345u;
            std::this_thread::sleep_for(std::chrono::microseconds(50 + (seed >> 16) % 500));
            const auto t0 = Clock::now();
            if (critSec)
                DosEnterCritSec();
            else
                m.lock();
            waits.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
            if (critSec)
                DosExitCritSec();
            else
                m.unlock();
        }
        stop = true;
        if (critSec)
            parked->wait();
        else
            plain.join();
    }
    std::sort(waits.begin(), waits.end());
    const double regionUs = static_cast<double>(state.range(1));
    state.counters["region_us"] = regionUs;
    state.counters["median_wait_us"] = waits[waits.size() / 2];
    state.counters["p99_wait_us"] = waits[waits.size() * 99 / 100];
    state.counters["max_wait_us"] = waits.back();
    state.counters["max_wait_per_region"] = waits.back() / regionUs;
}
BENCHMARK(BM_ContendedWait)
    ->ArgNames({"critsec", "region_us"})
    ->ArgsProduct({{1, 0}, {10, 100}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
